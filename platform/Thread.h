// Threads with a stop flag and a timed join. No thread is ever killed: where the program used to
// terminate a worker that did not end in time, the owner requests a stop, stops waiting and leaves
// the worker to finish on its own. A worker writes its results into shared records only through its
// WaitingOwner, so an abandoned worker never changes a record after its owner moved on.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/Types.h"

namespace platform {

// The "owner still waiting" token that an owner and its worker share.
class WaitingOwner {
public:
    // Runs `write` only while the owner still waits, under the token's lock: StopWaiting() comes
    // either before it (nothing is written) or after it (all is written). Keep `write` short; it must
    // not wait for anything. Returns whether it ran.
    template <class Write>
    bool WriteIfWaiting(Write&& write) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!waiting_) return false;
        write();
        return true;
    }
    // Once this returns, no write of the worker runs any more.
    void StopWaiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = false;
    }
    bool IsWaiting() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    bool waiting_ = true;
};

// What the body of a WorkerThread gets: its stop token (a std::stop_callback on it can close a
// socket to cut a pending connect or receive short) and its owner's token.
class WorkerContext {
public:
    WorkerContext(std::stop_token stop, std::shared_ptr<WaitingOwner> owner)
        : stop_(std::move(stop)), owner_(std::move(owner)) {}
    const std::stop_token& StopToken() const { return stop_; }
    bool StopRequested() const { return stop_.stop_requested(); }
    template <class Write>
    bool WriteIfWaiting(Write&& write) const {
        return owner_->WriteIfWaiting(std::forward<Write>(write));
    }
    const std::shared_ptr<WaitingOwner>& Owner() const { return owner_; }

private:
    std::stop_token stop_;
    std::shared_ptr<WaitingOwner> owner_;
};

class WorkerThread {
public:
    using Body = std::function<void(const WorkerContext&)>;

    WorkerThread() = default;
    // A thread still running is abandoned (never waited for); one that ended is joined.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the body on a new thread (`name` shows in debuggers, at most 15 bytes). FALSE when this
    // object already has a thread or the thread cannot be created.
    BOOL Start(Body body, const char* name = nullptr);

    bool HasThread() const { return state_ != nullptr; }
    // True from Start until the body has returned (Windows' STILL_ACTIVE).
    bool IsRunning() const;
    void RequestStop();

    // Waits up to `timeoutMs` of process-clock time (INFINITE: no limit) for the body to return; true
    // when it has, and then the thread is joined and this object is empty again. On a fake clock the
    // time-out passes only when the test advances the clock. On the UI thread, messages sent to it
    // from other threads run while it waits (WaitRunningSentMessages), so a worker that sends to a
    // window can finish. True at once without a thread.
    bool JoinFor(DWORD timeoutMs);

    // The owner gives up: from now on the body's WriteIfWaiting writes nothing, a stop is requested
    // and the thread goes on alone. This object is empty afterwards.
    void Abandon();

    // The program's "stop the worker thread": wait up to `timeoutMs`, then abandon a thread that is
    // still running. Returns whether the thread had ended.
    bool StopWithin(DWORD timeoutMs);

private:
    struct State;
    std::shared_ptr<State> state_;
    std::jthread thread_;
};

// Waits like WorkerThread::JoinFor (process-clock time-out, INFINITE for none, sent messages run on
// the UI thread) until `ready()` holds; whoever makes it true calls WakeWindowWaiters().
bool WaitWithSentMessages(const std::function<bool()>& ready, DWORD timeoutMs);

}  // namespace platform
