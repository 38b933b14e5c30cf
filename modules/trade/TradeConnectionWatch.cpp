/*
 * Posts the trade server's connected state to one window from a single background thread, and only
 * when it differs from what was last reported. Callers change the one shared Watch under its lock
 * and wake the thread, which does the probing and posting. Emptying `reported` makes the thread
 * report again even if the state is the same.
 */
#include "modules/trade/TradeConnectionWatch.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "modules/PluginInterface.h"
#include "service/TolmClient.h"

namespace ordrix {
namespace {

struct Watch {
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool stop = false;
    bool changed = false;  // the connection's state may have changed since the watch last looked
    HWND window = nullptr;
    CString server;
    std::optional<bool> reported;  // what the window heard last; nothing: it has heard nothing yet
    CString lastLogin;
    std::function<bool()> connected;
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

void Report(HWND window, const CString& server, bool connected) {
    auto* text = new CString(server);
    // A successful post hands the text to the receiving window, which must free it; with no window
    // or a failed post it is freed here.
    if (!window ||
        !::PostMessage(window, WM_TP_TRADE_SERVER_STATE, reinterpret_cast<WPARAM>(text), connected ? 1 : 0)) {
        delete text;
    }
}

// The watch looks at the connection when the client says it may have changed (and when a window
// needs the state), never on a timer: a program at rest is not woken by it.
void Run() {
    Watch& w = TheWatch();
    const int subscription = SubscribeTolmStateChanges([&w] {
        std::lock_guard<std::mutex> guard(w.lock);
        w.changed = true;
        w.wake.notify_all();
    });
    std::unique_lock<std::mutex> guard(w.lock);
    while (!w.stop) {
        // Cleared before the probe, so a change that arrives during the probe stays set and the
        // wait below returns at once.
        w.changed = false;
        std::function<bool()> probe = w.connected;
        // The probe runs without the lock, so callers and the change callback are not held up by
        // it.
        guard.unlock();
        const bool connected = probe ? probe() : IsTolmConnected();
        guard.lock();
        if (w.stop) break;
        // A drop and return between two looks compares true with true and posts nothing.
        if (!w.reported || *w.reported != connected) {
            w.reported = connected;
            Report(w.window, w.server, connected);
        }
        w.wake.wait(guard, [&] { return w.stop || !w.reported || w.changed; });
    }
    guard.unlock();
    UnsubscribeTolmStateChanges(subscription);
}

}  // namespace

void StartConnectionWatch(HWND window, const CString& server) {
    Watch& w = TheWatch();
    std::lock_guard<std::mutex> guard(w.lock);
    w.window = window;
    w.server = server;
    w.reported.reset();
    w.wake.notify_all();
    // A running thread is kept and just gets the new window; after a stop has joined it, a new one
    // starts.
    if (!w.thread.joinable()) {
        w.stop = false;
        w.thread = std::thread(&Run);
    }
}

void RetargetConnectionWatch(HWND window) {
    Watch& w = TheWatch();
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.thread.joinable() || w.stop) return;
    w.window = window;
    w.reported.reset();
    w.wake.notify_all();
}

void StopConnectionWatch() {
    Watch& w = TheWatch();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        w.stop = true;
        w.window = nullptr;
        w.wake.notify_all();
    }
    // Joined outside the lock, because Run must take the lock to see `stop` and leave.
    if (w.thread.joinable()) w.thread.join();
}

void RememberLoginServer(const CString& server) {
    std::lock_guard<std::mutex> guard(TheWatch().lock);
    TheWatch().lastLogin = server;
}

CString LastLoginServer() {
    std::lock_guard<std::mutex> guard(TheWatch().lock);
    return TheWatch().lastLogin;
}

// An empty function brings back the client's own state; the new source is first used at the next
// look.
void SetConnectionStateForTesting(std::function<bool()> connected) {
    std::lock_guard<std::mutex> guard(TheWatch().lock);
    TheWatch().connected = std::move(connected);
}

void ConnectionStateChangedForTesting() {
    std::lock_guard<std::mutex> guard(TheWatch().lock);
    TheWatch().changed = true;
    TheWatch().wake.notify_all();
}

}  // namespace ordrix
