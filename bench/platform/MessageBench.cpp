// Messages per second posted from another thread and dispatched on the UI thread (headless display,
// real clock): the cost of the queue, the wake-up of a waiting loop and dispatching. Each run checks
// that every message arrived.
#include "bench/support/BenchMain.h"

#include <atomic>
#include <thread>

#include "platform/WinUser.h"
#include "platform/Windowing.h"

namespace {

// Shared by both benchmarks: the window procedure adds to it, and each iteration sets it to zero
// before its worker starts, so that it can be compared with the batch size afterwards.
std::atomic<int64_t> g_received{0};

// Counts only WM_USER, so other messages the window receives do not disturb the totals.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        g_received.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Starts a headless window core with one window that counts WM_USER.
HWND StartWithCountingWindow() {
    platform::InitWindowing(platform::WindowBackendKind::Headless);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &CountingProc;
    wc.lpszClassName = u"BenchCounter";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"BenchCounter", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// The worker posts without waiting for handling, while this thread takes messages from its queue
// until the whole batch is counted.
void BM_PostFromWorkerAndDispatch(benchmark::State& state) {
    HWND w = StartWithCountingWindow();
    const int64_t batch = state.range(0);
    for (auto _ : state) {
        g_received = 0;
        std::thread worker([&] {
            for (int64_t i = 0; i < batch; ++i) PostMessageW(w, WM_USER, static_cast<WPARAM>(i), 0);
        });
        MSG m;
        // The count is tested before GetMessageW, since asking for another message after the last
        // one could block on an empty queue. A quit message also ends the loop, and the check
        // below then reports the shortfall.
        while (g_received.load(std::memory_order_relaxed) < batch && GetMessageW(&m, nullptr, 0, 0)) {
            DispatchMessageW(&m);
        }
        worker.join();
        if (g_received.load() != batch) {
            state.SkipWithError("not every posted message was dispatched");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    // A rate counter is divided by the elapsed time: 3 iterations of 10000 in 0.1 s would show
    // 300000 per second.
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
    platform::ShutdownWindowing();
}
// Wall-clock time is used because part of the work runs on the worker, which this thread's CPU
// time would leave out.
BENCHMARK(BM_PostFromWorkerAndDispatch)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Here the worker has to wait for each message to be handled before it sends the next, so an
// iteration costs a full round trip per message.
void BM_SendFromWorker(benchmark::State& state) {
    HWND w = StartWithCountingWindow();
    const int64_t batch = state.range(0);
    for (auto _ : state) {
        g_received = 0;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int64_t i = 0; i < batch; ++i) SendMessageW(w, WM_USER, 0, 0);
            // The flag is set before the wake-up so that the waiting thread finds its condition
            // true when it looks again; without the wake-up it could sleep on after the last send.
            done = true;
            platform::WakeWindowWaiters();
        });
        platform::WaitRunningSentMessages([&] { return done.load(); }, std::chrono::seconds(60));
        // Joining before the end of the iteration keeps the flag alive for as long as the worker
        // uses it.
        worker.join();
        if (g_received.load() != batch) {
            state.SkipWithError("not every sent message was handled");
            break;
        }
    }
    state.counters["sends/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
    platform::ShutdownWindowing();
}
BENCHMARK(BM_SendFromWorker)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
