// The clock seam. Every time reading of the program (GetLocalTime, GetTickCount, time(), Sleep, and
// every timer of the window core, the multimedia timers and the timer queues) goes through the
// process clock, which a test replaces with a FakeClock: then "at 15:00", back-offs of 180 s and daily
// roll-overs run in milliseconds, and timers fire exactly when the test advances the time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/Types.h"

namespace platform {

class Clock {
public:
    using Monotonic = std::chrono::steady_clock::time_point;
    using Observer = std::function<void()>;

    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch (UTC).
    virtual int64_t UtcMillis() const = 0;
    // Local time = UTC plus this offset (the real clock asks the time zone; the fake clock has a fixed
    // offset, Taiwan's +8 h by default, so tests do not depend on the machine's zone).
    virtual int64_t LocalOffsetMillis(int64_t utcMillis) const = 0;
    // A monotonic time point for tick counts, time-outs and timers.
    virtual Monotonic MonotonicNow() const = 0;
    virtual bool IsFake() const = 0;

    // Observers run after every jump of a fake clock, so that threads waiting for a deadline look
    // again. They run on the thread that moved the clock, without the clock's lock held.
    int AddObserver(Observer observer);
    void RemoveObserver(int id);

protected:
    void NotifyObservers();

private:
    std::mutex observersMutex_;
    std::map<int, Observer> observers_;
    int nextObserverId_ = 1;
};

class RealClock final : public Clock {
public:
    int64_t UtcMillis() const override;
    int64_t LocalOffsetMillis(int64_t utcMillis) const override;
    Monotonic MonotonicNow() const override { return std::chrono::steady_clock::now(); }
    bool IsFake() const override { return false; }
};

class FakeClock final : public Clock {
public:
    // Starts at the given local time (default 2026-01-05 09:00:00.000, a Monday) with offset +8 h.
    FakeClock();
    explicit FakeClock(const SYSTEMTIME& local, int64_t offsetMillis = 8 * 3600 * 1000LL);

    int64_t UtcMillis() const override;
    int64_t LocalOffsetMillis(int64_t) const override { return offset_; }
    Monotonic MonotonicNow() const override;
    bool IsFake() const override { return true; }

    // Moves both the wall time and the monotonic time forward and wakes every waiter.
    void Advance(std::chrono::milliseconds delta);
    void AdvanceMs(int64_t ms) { Advance(std::chrono::milliseconds(ms)); }
    // Sets the wall time (local) without moving the monotonic time, as a user changing the clock does.
    void SetLocalTime(const SYSTEMTIME& local);

private:
    mutable std::mutex mutex_;
    int64_t utc_ = 0;
    int64_t offset_ = 0;
    Monotonic mono_{};
};

// The process clock. Tests install a FakeClock (and restore with nullptr) before starting the
// components that use it, and restore it only after the timers and waits they started have ended.
Clock& GetClock();
void SetClockForTesting(Clock* clock);

// The real clock's monotonic time, whatever the process clock is. Only for pacing what a person sees
// (the screen's frames), which follows real time even while a test runs the program on a fake clock;
// every time-out and timer of the program reads GetClock().
Clock::Monotonic MachineMonotonicNow();

// Counts replacements of the process clock. Monotonic time points of two different clocks cannot be
// compared: a waiter that sees the generation change moves its deadline with RebaseDeadline.
uint64_t ClockGeneration();

// Moves `deadline`, a time point of the clock of `generation`, onto the current process clock so that
// the time that was left at the replacement is left on the new clock; updates `generation`.
// `lastSeenNow` (the caller's last reading of the old clock) is used only when the clock was replaced
// more than once since then.
Clock::Monotonic RebaseDeadline(uint64_t& generation, Clock::Monotonic deadline, Clock::Monotonic lastSeenNow);

// Wake-ups for long-lived waiters (the timer pool, Sleep, timed joins, process waits). A subscriber
// runs after every jump of the fake process clock, after every replacement of the process clock, and
// after WakeClockWaiters(); it runs on the thread that caused it, with no lock of the clock held, and
// should only lock its own mutex and notify its condition. Subscribing here instead of on one clock
// keeps a waiter from holding an observer on a fake clock that a test destroys.
int SubscribeClockWakeups(std::function<void()> wake);
void UnsubscribeClockWakeups(int id);
void WakeClockWaiters();
// The number of current subscribers, so that a test knows when a thread has begun to wait.
int ClockWakeupSubscribersForTesting();

// Waits on `cv` until `pred` holds or the monotonic `deadline` of the process clock passes. With a
// fake clock the wait ends only through notifications (the caller's own, or the clock's observer
// that the caller registered to notify `cv`). Returns pred().
template <class Pred>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Clock::Monotonic deadline, Pred pred) {
    Clock& clock = GetClock();
    while (!pred()) {
        Clock::Monotonic now = clock.MonotonicNow();
        if (now >= deadline) return pred();
        if (clock.IsFake()) {
            cv.wait(lock);
        } else {
            cv.wait_until(lock, deadline);
        }
    }
    return true;
}

// Subscribes a waiter's mutex and condition to the clock wake-ups for its lifetime. Destroy it only
// after releasing the mutex: unsubscribing waits for a wake-up that is running.
class ScopedClockWakeup {
public:
    ScopedClockWakeup(std::mutex& mutex, std::condition_variable& cv)
        : id_(SubscribeClockWakeups([&mutex, &cv] {
              std::lock_guard<std::mutex> lock(mutex);
              cv.notify_all();
          })) {}
    ~ScopedClockWakeup() { UnsubscribeClockWakeups(id_); }
    ScopedClockWakeup(const ScopedClockWakeup&) = delete;
    ScopedClockWakeup& operator=(const ScopedClockWakeup&) = delete;

private:
    int id_;
};

// A time-out on the process clock, measured from its construction. When a test replaces the clock
// meanwhile, the time that was left then is measured on the new clock.
class ClockTimeout {
public:
    explicit ClockTimeout(std::chrono::milliseconds timeout)
        : generation_(ClockGeneration()),
          clock_(&GetClock()),
          now_(clock_->MonotonicNow()),
          deadline_(now_ + timeout) {}

    // Reads the clock; true once the time-out has passed.
    bool Expired() {
        if (ClockGeneration() != generation_) {
            deadline_ = RebaseDeadline(generation_, deadline_, now_);
            clock_ = &GetClock();
        }
        now_ = clock_->MonotonicNow();
        return now_ >= deadline_;
    }

    // The deadline on the process clock as of the last Expired(), for waits that take a time point.
    Clock::Monotonic Deadline() const { return deadline_; }

    // Blocks on `cv` until notified or, on the real clock, until the deadline. Call after Expired().
    void Wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock) {
        if (clock_->IsFake()) {
            cv.wait(lock);
        } else {
            cv.wait_until(lock, deadline_);
        }
    }

private:
    uint64_t generation_;
    Clock* clock_;
    Clock::Monotonic now_;
    Clock::Monotonic deadline_;
};

// Waits on `cv` until `pred` holds or the time-out has passed, and returns pred(). The caller holds a
// ScopedClockWakeup on the same mutex and condition, so that jumps of a fake clock end the wait. Make
// the ClockTimeout before the ScopedClockWakeup: then a waiter that is subscribed (see
// ClockWakeupSubscribersForTesting) has fixed its deadline, and a test may advance the clock.
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, ClockTimeout& timeout, Pred pred) {
    while (!pred()) {
        if (timeout.Expired()) return pred();
        timeout.Wait(cv, lock);
    }
    return true;
}

// Conversions between the wall clock and Windows' structures (local and UTC).
SYSTEMTIME MillisToSystemTime(int64_t millis);
int64_t SystemTimeToMillis(const SYSTEMTIME& st);

}  // namespace platform
