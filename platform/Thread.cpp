/*
 * Runs one body on a jthread and lets its owner wait for it with a time-out or give it up. Owner
 * and thread share a State through shared_ptr, so the flag and the token outlive whichever side
 * leaves first. JoinFor waits for the flag, joins the thread and empties the object, which can
 * then be started again.
 */
#include "platform/Thread.h"

#include <pthread.h>

#include <atomic>
#include <string>
#include <system_error>

#include "platform/Windowing.h"

namespace platform {

// The waits of the window core take a time-out of process-clock time; INFINITE waits in slices of a
// day.
bool WaitWithSentMessages(const std::function<bool()>& ready, DWORD timeoutMs) {
    if (timeoutMs != INFINITE) return WaitRunningSentMessages(ready, std::chrono::milliseconds(timeoutMs));
    while (!WaitRunningSentMessages(ready, std::chrono::hours(24))) {
    }
    return true;
}

struct WorkerThread::State {
    std::atomic<bool> done{false};
    std::shared_ptr<WaitingOwner> owner = std::make_shared<WaitingOwner>();
};

WorkerThread::~WorkerThread() {
    if (!state_) return;
    if (IsRunning()) {
        Abandon();
    } else {
        thread_.join();
    }
}

BOOL WorkerThread::Start(Body body, const char* name) {
    if (state_ || !body) return FALSE;
    auto state = std::make_shared<State>();
    std::string threadName = name ? std::string(name).substr(0, 15) : std::string();
    try {
        thread_ = std::jthread([state, body = std::move(body), threadName](std::stop_token stop) {
            if (!threadName.empty()) pthread_setname_np(pthread_self(), threadName.c_str());
            body(WorkerContext(stop, state->owner));
            // Set before the wake-up; a waiter woken earlier could still see false and go back to
            // waiting.
            state->done.store(true);
            WakeWindowWaiters();
        });
    } catch (const std::system_error&) {
        return FALSE;
    }
    // Assigned only once the thread exists, so a failed Start leaves the object empty and can be
    // repeated.
    state_ = std::move(state);
    return TRUE;
}

bool WorkerThread::IsRunning() const { return state_ && !state_->done.load(); }

void WorkerThread::RequestStop() {
    if (state_) thread_.request_stop();
}

bool WorkerThread::JoinFor(DWORD timeoutMs) {
    if (!state_) return true;
    std::shared_ptr<State> state = state_;
    if (!WaitWithSentMessages([&state] { return state->done.load(); }, timeoutMs)) return false;
    thread_.join();
    state_.reset();
    return true;
}

void WorkerThread::Abandon() {
    if (!state_) return;
    // Takes the token's lock, so a write in progress ends first and none follows. The detach below
    // keeps the jthread's destructor from joining.
    state_->owner->StopWaiting();
    thread_.request_stop();
    thread_.detach();
    state_.reset();
}

bool WorkerThread::StopWithin(DWORD timeoutMs) {
    if (!state_) return true;
    if (JoinFor(timeoutMs)) return true;
    Abandon();
    return false;
}

}  // namespace platform
