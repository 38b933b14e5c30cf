// The pool behind the multimedia timers and the timer queues: one scheduler thread that waits for the
// next due time on the process clock, and worker threads that run the callbacks. Callbacks of
// different timers run at the same time as each other and as the UI thread; the pool grows while
// every worker is busy, so a callback that blocks for seconds never delays another timer. A periodic
// timer never overlaps itself. Cancelling never waits for a running callback and is harmless from
// inside any callback, for a timer that already fired, or for one that never existed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

// What a periodic timer does with ticks that fall due while its previous callback still runs (or
// that a jump of a fake clock passed over).
enum class MissedTicks {
    Skip,     // dropped: the next run is the next tick of the period grid after the late one
    CatchUp,  // kept: each runs, one after another, as soon as the previous run returns
};

struct TimerSpec {
    std::chrono::milliseconds due{0};     // first run after this much process-clock time
    std::chrono::milliseconds period{0};  // 0: run once
    MissedTicks missed = MissedTicks::Skip;
    uint32_t group = 0;  // timers deleted together (a timer queue); 0 for none
    std::function<void(uint32_t id)> callback;
};

class TimerPool {
public:
    // The process-wide pool. It lives until the process ends.
    static TimerPool& Instance();

    // Returns the timer's id (never 0, not reused while the timer lives), or 0 for a periodic timer
    // with a zero period or an empty callback.
    uint32_t Add(TimerSpec spec);

    // Stops the timer: a run that has not begun never begins, a running callback goes on and is not
    // waited for. False when no such timer is live (already fired, cancelled, or never made).
    bool Cancel(uint32_t id);
    // Cancels every live timer of the group; returns how many.
    int CancelGroup(uint32_t group);

    // For tests: waits (in real time, at most `bound`) until no timer is due at the current
    // process-clock time and at most `stillRunning` callbacks (the test's deliberately blocked ones)
    // are queued or running. False when the bound passed first.
    bool WaitIdle(std::chrono::milliseconds bound, int stillRunning = 0);
    // For tests: waits until the scheduler has handled every tick due at the current process-clock
    // time (started it, skipped it or owed it), whether or not callbacks still run.
    bool WaitDispatched(std::chrono::milliseconds bound);

    // The number of worker threads (for tests of the growth rule).
    int WorkerCount();

    TimerPool(const TimerPool&) = delete;
    TimerPool& operator=(const TimerPool&) = delete;

private:
    TimerPool();
    ~TimerPool() = delete;  // lives until the process ends: workers may still run at exit
    struct Impl;
    Impl* impl_;
};

}  // namespace platform
