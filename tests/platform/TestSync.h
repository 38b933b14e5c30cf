// Small helpers for tests that wait for real threads: every wait has a generous bound, so a fault
// fails the test instead of hanging it, and no test waits for real time to pass.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/MultimediaTimer.h"
#include "platform/Time.h"
#include "platform/Windowing.h"

namespace testsync {

constexpr auto kBound = std::chrono::seconds(20);

// A gate that callbacks block on until the test opens it, and a counter of events the test can wait
// for.
class Signal {
public:
    void Notify() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        cv_.notify_all();
    }
    // Waits until Notify() has been called at least n times in total.
    bool WaitCount(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, kBound, [&] { return count_ >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
};

class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // Waits until the gate is open, at most `bound`.
    bool Wait(std::chrono::milliseconds bound = kBound) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, bound, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Polls a condition that no one signals (a file appearing, a process state) until it holds.
inline bool Eventually(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + kBound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Moves the fake clock on in steps while the program is idle: the UI thread is blocked waiting for
// work and no timer callback is due, queued or running. After each step it waits until the UI
// thread has looked at the new time and is waiting again. Fake time therefore passes only when
// nothing else can happen, however slow the machine: a time-out inside the program fires only when
// the program really waited that long in fake time, never because a busy machine was slow to run it.
class IdleClockDriver {
public:
    explicit IdleClockDriver(platform::FakeClock& clock, std::chrono::milliseconds step = std::chrono::milliseconds(50))
        : thread_([this, &clock, step] { Run(clock, step); }) {}
    ~IdleClockDriver() {
        stop_ = true;
        thread_.join();
    }
    IdleClockDriver(const IdleClockDriver&) = delete;
    IdleClockDriver& operator=(const IdleClockDriver&) = delete;

private:
    void Run(platform::FakeClock& clock, std::chrono::milliseconds step) {
        auto pause = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
        while (!stop_) {
            const platform::UiWaitState before = platform::UiWaitStateForTesting();
            if (!before.waiting || !platform::WaitForTimersIdle(0, std::chrono::milliseconds(0))) {
                pause();
                continue;
            }
            clock.Advance(step);
            // The jump wakes the UI thread; the next step waits until it has run what fell due and
            // waits again.
            while (!stop_) {
                const platform::UiWaitState after = platform::UiWaitStateForTesting();
                if (after.waits != before.waits && after.waiting) break;
                pause();
            }
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs `wait` on this thread while another thread advances the fake clock in steps of 100 ms, but
// only while `wait` is blocked on the process clock (it has subscribed to the clock's wake-ups), so
// fake time passes only for the waiter; gives the fake time that passed during the wait. For
// time-outs on the process clock, whose waiter fixes its deadline at a moment the test cannot see.
inline uint64_t FakeTimeOf(platform::FakeClock& fake, const std::function<void()>& wait) {
    std::atomic<bool> returned{false};
    const int idleSubscribers = platform::ClockWakeupSubscribersForTesting();
    std::thread advancer([&] {
        while (!returned.load()) {
            if (platform::ClockWakeupSubscribersForTesting() > idleSubscribers) fake.AdvanceMs(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    uint64_t before = GetTickCount64();
    wait();
    uint64_t after = GetTickCount64();
    returned = true;
    advancer.join();
    return after - before;
}

}  // namespace testsync
