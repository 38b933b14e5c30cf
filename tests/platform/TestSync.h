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
#include "platform/Time.h"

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

// Runs `wait` on this thread while another thread advances the fake clock in steps of 100 ms until
// it returns; gives the fake time that passed during the wait. For time-outs on the process clock,
// whose waiter fixes its deadline at a moment the test cannot see.
inline uint64_t FakeTimeOf(platform::FakeClock& fake, const std::function<void()>& wait) {
    std::atomic<bool> returned{false};
    std::thread advancer([&] {
        while (!returned.load()) {
            fake.AdvanceMs(100);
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
