/*
 * Supplies the process clock, its fake for tests, and the wake-ups that make waiters look at the
 * time again. A jump of the installed fake clock runs its observers, one of which calls
 * WakeClockWaiters, and that calls each live subscriber. Replacing the clock also raises a
 * generation number, by which a waiter learns that its deadline must be rebased. Locks on the
 * clock and on the subscriber list are released before callbacks run, so a callback can read the
 * time. The calendar conversions at the end use plain integer arithmetic.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Never destroyed: the timer threads read the clock until the process has ended.
RealClock& TheRealClock() {
    static RealClock* clock = new RealClock;
    return *clock;
}

// Null stands for the real clock.
std::atomic<Clock*> g_clock{nullptr};
std::atomic<uint64_t> g_clockGeneration{0};

// The subscribers of WakeClockWaiters and the one observer that forwards the jumps of a fake process
// clock to them. Never destroyed: timer threads may still use it while the process exits.
struct WakeSubscriber {
    std::mutex mutex;  // held while the subscriber runs, so that unsubscribing waits for a running call
    // WakeClockWaiters works on a copy of the list, so it can still reach a subscriber that has
    // been removed; this flag stops the call.
    bool alive = true;
    std::function<void()> wake;
};

struct WakeHub {
    std::mutex mutex;
    std::map<int, std::shared_ptr<WakeSubscriber>> subscribers;
    int nextId = 1;
    std::mutex replaceMutex;  // serialises SetClockForTesting
    Clock* observed = nullptr;
    int observerId = 0;
    // The latest replacement: both clocks' monotonic times at that moment.
    Clock::Monotonic oldNowAtSwitch{};
    Clock::Monotonic newNowAtSwitch{};
};

WakeHub& Hub() {
    static WakeHub* hub = new WakeHub;
    return *hub;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The 153 formula gives the days before each month counted from March: April is month 1, and
    // (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years. For 1970-01-01 the first two terms are 584388 +
    // 135080 = 719468, so the result is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

int Clock::AddObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(observersMutex_);
    int id = nextObserverId_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void Clock::RemoveObserver(int id) {
    std::lock_guard<std::mutex> lock(observersMutex_);
    observers_.erase(id);
}

void Clock::NotifyObservers() {
    std::vector<Observer> copy;
    {
        std::lock_guard<std::mutex> lock(observersMutex_);
        // Copied so that an observer may add or remove observers without locking this mutex twice.
        // One removed meanwhile may therefore still run once.
        for (auto& [id, o] : observers_) copy.push_back(o);
    }
    for (auto& o : copy) o();
}

int64_t RealClock::UtcMillis() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t RealClock::LocalOffsetMillis(int64_t utcMillis) const {
    time_t t = static_cast<time_t>(utcMillis / 1000);
    struct tm local {};
    localtime_r(&t, &local);
    // The offset is the one in force at the given moment, so daylight saving is included.
    return static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

// The third field is the day of the week and the fourth the day: 1 is Monday, 5 the fifth.
FakeClock::FakeClock() : FakeClock(SYSTEMTIME{2026, 1, 1, 5, 9, 0, 0, 0}) {}

// A start of 09:00 with an offset of +8 h is stored as 01:00 UTC.
FakeClock::FakeClock(const SYSTEMTIME& local, int64_t offsetMillis)
    : utc_(SystemTimeToMillis(local) - offsetMillis), offset_(offsetMillis), mono_(std::chrono::hours(1000)) {}

int64_t FakeClock::UtcMillis() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return utc_;
}

Clock::Monotonic FakeClock::MonotonicNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mono_;
}

void FakeClock::Advance(std::chrono::milliseconds delta) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        utc_ += delta.count();
        mono_ += delta;
    }
    // Called after the lock's scope has ended, because observers may read this clock, which takes
    // the same mutex.
    NotifyObservers();
}

void FakeClock::SetLocalTime(const SYSTEMTIME& local) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        utc_ = SystemTimeToMillis(local) - offset_;
    }
    NotifyObservers();
}

Clock& GetClock() {
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : TheRealClock();
}

Clock::Monotonic MachineMonotonicNow() { return TheRealClock().MonotonicNow(); }

void SetClockForTesting(Clock* clock) {
    WakeHub& hub = Hub();
    {
        std::lock_guard<std::mutex> lock(hub.replaceMutex);
        if (hub.observed) hub.observed->RemoveObserver(hub.observerId);
        hub.observed = nullptr;
        // GetClock() still gives the old clock here, so that clock must be alive until the
        // replacement is done. Both readings must precede the rise in generation, as
        // RebaseDeadline relies on them.
        hub.oldNowAtSwitch = GetClock().MonotonicNow();
        hub.newNowAtSwitch = (clock ? *clock : static_cast<Clock&>(TheRealClock())).MonotonicNow();
        g_clock.store(clock, std::memory_order_release);
        g_clockGeneration.fetch_add(1, std::memory_order_acq_rel);
        if (clock && clock->IsFake()) {
            hub.observerId = clock->AddObserver([] { WakeClockWaiters(); });
            hub.observed = clock;
        }
    }
    // Outside replaceMutex, since a woken waiter may call RebaseDeadline, which locks it.
    WakeClockWaiters();
}

uint64_t ClockGeneration() { return g_clockGeneration.load(std::memory_order_acquire); }

Clock::Monotonic RebaseDeadline(uint64_t& generation, Clock::Monotonic deadline, Clock::Monotonic lastSeenNow) {
    WakeHub& hub = Hub();
    std::lock_guard<std::mutex> lock(hub.replaceMutex);
    uint64_t current = ClockGeneration();
    if (current == generation) return deadline;
    // After a single replacement the time left is exact: a deadline of 100 s, replaced at 70 s
    // with the new clock at 5 s, becomes 35 s. After several, oldNowAtSwitch belongs to a
    // different clock, so the caller's last reading is used. A deadline already past becomes due
    // at once.
    Clock::Monotonic from = current == generation + 1 ? hub.oldNowAtSwitch : lastSeenNow;
    auto left = deadline > from ? deadline - from : Clock::Monotonic::duration::zero();
    generation = current;
    return hub.newNowAtSwitch + left;
}

int SubscribeClockWakeups(std::function<void()> wake) {
    WakeHub& hub = Hub();
    std::lock_guard<std::mutex> lock(hub.mutex);
    int id = hub.nextId++;
    auto subscriber = std::make_shared<WakeSubscriber>();
    subscriber->wake = std::move(wake);
    hub.subscribers.emplace(id, std::move(subscriber));
    return id;
}

// A subscriber must not unsubscribe itself from inside its wake function, as its mutex is held
// during the call. The caller must not hold a lock that the wake function needs either.
void UnsubscribeClockWakeups(int id) {
    std::shared_ptr<WakeSubscriber> subscriber;
    {
        WakeHub& hub = Hub();
        std::lock_guard<std::mutex> lock(hub.mutex);
        auto it = hub.subscribers.find(id);
        if (it == hub.subscribers.end()) return;
        subscriber = std::move(it->second);
        hub.subscribers.erase(it);
    }
    // Once this returns the subscriber neither runs nor will run, so its owner may be destroyed.
    std::lock_guard<std::mutex> lock(subscriber->mutex);
    subscriber->alive = false;
}

int ClockWakeupSubscribersForTesting() {
    WakeHub& hub = Hub();
    std::lock_guard<std::mutex> lock(hub.mutex);
    return static_cast<int>(hub.subscribers.size());
}

void WakeClockWaiters() {
    WakeHub& hub = Hub();
    std::vector<std::shared_ptr<WakeSubscriber>> copy;
    {
        std::lock_guard<std::mutex> lock(hub.mutex);
        copy.reserve(hub.subscribers.size());
        for (auto& [id, subscriber] : hub.subscribers) copy.push_back(subscriber);
    }
    for (auto& subscriber : copy) {
        std::lock_guard<std::mutex> lock(subscriber->mutex);
        if (subscriber->alive) subscriber->wake();
    }
}

SYSTEMTIME MillisToSystemTime(int64_t millis) {
    // Rounds down for times before 1970 too: -1 ms gives day -1 and a rest of 86399999, which is
    // 23:59:59.999.
    int64_t days = millis >= 0 ? millis / 86400000 : -((-millis + 86399999) / 86400000);
    int64_t rest = millis - days * 86400000;
    // Civil date from days since the epoch.
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days, so that dividing by 365 gives the year within the 400-year era, 0
    // to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Turns months counted from March back into calendar months: 0 is March, 9 December, 10
    // January. The year is raised by one for January and February.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(y + (m <= 2));
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // Adding 11, which is 4 + 7, keeps the sum positive for negative days: day -1 gives 10 % 7 =
    // 3, a Wednesday.
    st.wDayOfWeek = static_cast<WORD>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday (4)
    st.wHour = static_cast<WORD>(rest / 3600000);
    st.wMinute = static_cast<WORD>(rest / 60000 % 60);
    st.wSecond = static_cast<WORD>(rest / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(rest % 1000);
    return st;
}

// The day of the week is not read, so a caller may leave it unset. The fields are taken as they
// stand, with no time zone applied.
int64_t SystemTimeToMillis(const SYSTEMTIME& st) {
    int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
    return days * 86400000 + st.wHour * 3600000LL + st.wMinute * 60000LL + st.wSecond * 1000LL + st.wMilliseconds;
}

}  // namespace platform
