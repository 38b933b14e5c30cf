#include "platform/TimerPool.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace platform {

namespace {

using Monotonic = Clock::Monotonic;

// More workers than this only queue callbacks; the program runs a handful of timers at most.
constexpr size_t kMaxWorkers = 64;
// Idle workers beyond this many end after kRetireAfter of real time without work.
constexpr size_t kKeptWorkers = 2;
constexpr auto kRetireAfter = std::chrono::seconds(30);

struct Timer {
    uint32_t id = 0;
    uint32_t group = 0;
    Monotonic due{};
    uint64_t clockGeneration = 0;  // the clock `due` belongs to
    std::chrono::milliseconds period{0};
    MissedTicks missed = MissedTicks::Skip;
    std::function<void(uint32_t)> callback;
    bool cancelled = false;
    bool busy = false;  // a run is queued or running
    uint64_t owed = 0;  // ticks to catch up after the running call (MissedTicks::CatchUp)
};

// A worker waiting for work is handed its next timer directly, so no notification is ever lost and
// a due timer never waits while an idle worker sleeps.
struct Worker {
    std::condition_variable cv;
    std::shared_ptr<Timer> task;
};

}  // namespace

struct TimerPool::Impl {
    std::mutex mutex;
    std::condition_variable schedulerCv;
    std::condition_variable idleCv;
    std::unordered_map<uint32_t, std::shared_ptr<Timer>> live;
    std::set<std::pair<Monotonic, uint32_t>> schedule;
    std::deque<std::shared_ptr<Timer>> overflow;  // due runs waiting for a worker (pool at its cap)
    std::vector<std::shared_ptr<Worker>> idle;
    size_t workers = 0;
    size_t pending = 0;  // runs queued, handed over or running
    uint32_t nextId = 1;
    uint64_t generation = 0;
    Monotonic lastNow{};

    // Idle workers handed a run under the lock, told once it is released: a worker told while the lock
    // is held would wake only to wait for it, a second wake-up for every run.
    std::vector<std::shared_ptr<Worker>> toWake;

    void SchedulerLoop();
    void WorkerLoop(std::shared_ptr<Worker> self, std::shared_ptr<Timer> first);
    void Fire(const std::shared_ptr<Timer>& timer, Monotonic now);
    void Enqueue(const std::shared_ptr<Timer>& timer);
    // Tells the workers in toWake, with the lock released meanwhile.
    void WakeHandedWorkers(std::unique_lock<std::mutex>& lock);
    void Run(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Timer>& timer);
    bool DispatchedLocked();
};

TimerPool& TimerPool::Instance() {
    static TimerPool* pool = new TimerPool;
    return *pool;
}

TimerPool::TimerPool() : impl_(new Impl) {
    Impl* impl = impl_;
    impl->generation = ClockGeneration();
    impl->lastNow = GetClock().MonotonicNow();
    SubscribeClockWakeups([impl] {
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->schedulerCv.notify_all();
        impl->idleCv.notify_all();
    });
    std::thread([impl] {
        pthread_setname_np(pthread_self(), "qv-timers");
        impl->SchedulerLoop();
    }).detach();
}

uint32_t TimerPool::Add(TimerSpec spec) {
    if (!spec.callback) return 0;
    if (spec.period.count() < 0 || spec.due.count() < 0) return 0;
    auto timer = std::make_shared<Timer>();
    timer->group = spec.group;
    timer->period = spec.period;
    timer->missed = spec.missed;
    timer->callback = std::move(spec.callback);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    do {
        timer->id = impl_->nextId++;
    } while (timer->id == 0 || impl_->live.count(timer->id));
    timer->clockGeneration = ClockGeneration();
    timer->due = GetClock().MonotonicNow() + spec.due;
    impl_->live.emplace(timer->id, timer);
    impl_->schedule.emplace(timer->due, timer->id);
    impl_->schedulerCv.notify_all();
    return timer->id;
}

bool TimerPool::Cancel(uint32_t id) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->live.find(id);
    if (it == impl_->live.end()) return false;
    Timer& timer = *it->second;
    timer.cancelled = true;
    impl_->schedule.erase({timer.due, timer.id});
    impl_->live.erase(it);
    impl_->idleCv.notify_all();
    return true;
}

int TimerPool::CancelGroup(uint32_t group) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    int count = 0;
    for (auto it = impl_->live.begin(); it != impl_->live.end();) {
        Timer& timer = *it->second;
        if (timer.group != group) {
            ++it;
            continue;
        }
        timer.cancelled = true;
        impl_->schedule.erase({timer.due, timer.id});
        it = impl_->live.erase(it);
        ++count;
    }
    impl_->idleCv.notify_all();
    return count;
}

bool TimerPool::WaitIdle(std::chrono::milliseconds bound, int stillRunning) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->idleCv.wait_for(lock, bound, [&] {
        return impl_->pending <= static_cast<size_t>(std::max(stillRunning, 0)) && impl_->DispatchedLocked();
    });
}

bool TimerPool::WaitDispatched(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->idleCv.wait_for(lock, bound, [this] { return impl_->DispatchedLocked(); });
}

int TimerPool::WorkerCount() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return static_cast<int>(impl_->workers);
}

bool TimerPool::Impl::DispatchedLocked() {
    return schedule.empty() || schedule.begin()->first > GetClock().MonotonicNow();
}

void TimerPool::Impl::SchedulerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        uint64_t currentGeneration = ClockGeneration();
        Clock* clock = &GetClock();
        Monotonic now = clock->MonotonicNow();
        if (currentGeneration != generation) {
            // The clock was replaced: each timer made before keeps the time it had left, on the new
            // clock.
            std::set<std::pair<Monotonic, uint32_t>> rebased;
            for (auto& [due, id] : schedule) {
                auto& timer = live.at(id);
                if (timer->clockGeneration != currentGeneration) {
                    timer->due = RebaseDeadline(timer->clockGeneration, due, lastNow);
                }
                rebased.emplace(timer->due, id);
            }
            schedule.swap(rebased);
            generation = currentGeneration;
            clock = &GetClock();
            now = clock->MonotonicNow();
        }
        lastNow = now;
        while (!schedule.empty() && schedule.begin()->first <= now) {
            uint32_t id = schedule.begin()->second;
            schedule.erase(schedule.begin());
            auto it = live.find(id);
            if (it != live.end()) Fire(it->second, now);
        }
        if (!toWake.empty()) {
            // The clock and the schedule are read again after: time passes while the lock is out.
            WakeHandedWorkers(lock);
            continue;
        }
        idleCv.notify_all();
        if (schedule.empty() || clock->IsFake()) {
            schedulerCv.wait(lock);
        } else {
            // A copy: the wait reads its deadline again after waking, by when a kill may have
            // erased the schedule's entry.
            const Monotonic deadline = schedule.begin()->first;
            schedulerCv.wait_until(lock, deadline);
        }
    }
}

void TimerPool::Impl::Fire(const std::shared_ptr<Timer>& timer, Monotonic now) {
    if (timer->period.count() == 0) {
        // Stays live (and cancellable) until a worker begins it.
        Enqueue(timer);
        return;
    }
    if (!timer->busy) {
        Enqueue(timer);
    } else if (timer->missed == MissedTicks::CatchUp) {
        ++timer->owed;
    }
    timer->due += timer->period;
    if (timer->missed == MissedTicks::Skip && timer->due <= now) {
        auto behind = (now - timer->due) / timer->period + 1;
        timer->due += behind * timer->period;
    }
    schedule.emplace(timer->due, timer->id);
}

void TimerPool::Impl::Enqueue(const std::shared_ptr<Timer>& timer) {
    timer->busy = true;
    ++pending;
    if (!idle.empty()) {
        std::shared_ptr<Worker> worker = std::move(idle.back());
        idle.pop_back();
        worker->task = timer;
        toWake.push_back(std::move(worker));
    } else if (workers < kMaxWorkers) {
        ++workers;
        auto worker = std::make_shared<Worker>();
        std::thread([this, worker, timer] {
            pthread_setname_np(pthread_self(), "qv-timer-cb");
            WorkerLoop(worker, timer);
        }).detach();
    } else {
        overflow.push_back(timer);
    }
}

void TimerPool::Impl::WakeHandedWorkers(std::unique_lock<std::mutex>& lock) {
    std::vector<std::shared_ptr<Worker>> handed;
    handed.swap(toWake);
    lock.unlock();
    for (const auto& worker : handed) worker->cv.notify_one();
    lock.lock();
}

void TimerPool::Impl::Run(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Timer>& timer) {
    for (;;) {
        if (timer->cancelled) break;
        if (timer->period.count() == 0) live.erase(timer->id);  // begun: a one-shot is no longer live
        lock.unlock();
        timer->callback(timer->id);
        lock.lock();
        if (timer->period.count() == 0 || timer->cancelled || timer->owed == 0) break;
        --timer->owed;
    }
    timer->busy = false;
    timer->owed = 0;
    --pending;
    idleCv.notify_all();
}

void TimerPool::Impl::WorkerLoop(std::shared_ptr<Worker> self, std::shared_ptr<Timer> first) {
    std::unique_lock<std::mutex> lock(mutex);
    std::shared_ptr<Timer> task = std::move(first);
    for (;;) {
        Run(lock, task);
        task.reset();
        if (!overflow.empty()) {
            task = std::move(overflow.front());
            overflow.pop_front();
            continue;
        }
        idle.push_back(self);
        bool handed = self->cv.wait_for(lock, kRetireAfter, [&] { return self->task != nullptr; });
        if (!handed && workers > kKeptWorkers) {
            // Still in the idle list (nothing was handed over under the lock): leave it and end.
            for (auto it = idle.begin(); it != idle.end(); ++it) {
                if (*it == self) {
                    idle.erase(it);
                    break;
                }
            }
            --workers;
            return;
        }
        if (!handed) {
            // A kept worker: wait on without a time limit.
            self->cv.wait(lock, [&] { return self->task != nullptr; });
        }
        task = std::move(self->task);
    }
}

}  // namespace platform
