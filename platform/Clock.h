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
// components that use it.
Clock& GetClock();
void SetClockForTesting(Clock* clock);

// Waits on `cv` until `pred` holds or the monotonic `deadline` of the process clock passes. With a
// fake clock the wait ends only through notifications (the caller's own, or the clock's observer
// that the caller registered to notify `cv`). Returns pred().
template <class Pred>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Clock::Monotonic deadline,
               Pred pred) {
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

// Conversions between the wall clock and Windows' structures (local and UTC).
SYSTEMTIME MillisToSystemTime(int64_t millis);
int64_t SystemTimeToMillis(const SYSTEMTIME& st);

}  // namespace platform
