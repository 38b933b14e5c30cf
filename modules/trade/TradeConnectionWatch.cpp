#include "modules/trade/TradeConnectionWatch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>

#include "modules/PluginInterface.h"
#include "platform/Clock.h"
#include "service/TolmClient.h"

namespace ordrix {
namespace {

// How often the watch looks at the connection: well within the keep-alive's ten seconds.
constexpr std::chrono::milliseconds kWatchPeriod{1000};

struct Watch {
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool stop = false;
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
    if (!window || !::PostMessage(window, WM_TP_TRADE_SERVER_STATE, reinterpret_cast<WPARAM>(text), connected ? 1 : 0)) {
        delete text;
    }
}

void Run() {
    Watch& w = TheWatch();
    platform::ScopedClockWakeup clockWakeup(w.lock, w.wake);
    std::unique_lock<std::mutex> guard(w.lock);
    while (!w.stop) {
        std::function<bool()> probe = w.connected;
        guard.unlock();
        const bool connected = probe ? probe() : IsTolmConnected();
        guard.lock();
        if (w.stop) break;
        if (!w.reported || *w.reported != connected) {
            w.reported = connected;
            Report(w.window, w.server, connected);
        }
        platform::ClockTimeout timeout(kWatchPeriod);
        platform::WaitFor(w.wake, guard, timeout, [&] { return w.stop || !w.reported; });
    }
}

}  // namespace

void StartConnectionWatch(HWND window, const CString& server) {
    Watch& w = TheWatch();
    std::lock_guard<std::mutex> guard(w.lock);
    w.window = window;
    w.server = server;
    w.reported.reset();
    w.wake.notify_all();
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

void SetConnectionStateForTesting(std::function<bool()> connected) {
    std::lock_guard<std::mutex> guard(TheWatch().lock);
    TheWatch().connected = std::move(connected);
}

}  // namespace ordrix
