#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/MultimediaTimer.h"
#include "platform/TimerPool.h"
#include "platform/TimerQueue.h"
#include "tests/platform/TestSync.h"

namespace {

// Every test runs on a fake clock; timers fire only when the test advances it.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClockForTesting(&fake_); }
    void TearDown() override {
        EXPECT_TRUE(platform::WaitForTimersIdle());
        platform::SetClockForTesting(nullptr);
    }
    // Advances the clock and waits until every callback that came due has run.
    void Advance(int64_t ms) {
        fake_.AdvanceMs(ms);
        ASSERT_TRUE(platform::WaitForTimersIdle());
    }
    platform::FakeClock fake_;
};

// A record of the calls of one callback, reached through the user value.
struct Calls {
    std::mutex mutex;
    std::vector<UINT> ids;
    std::vector<DWORD_PTR> users;
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    testsync::Signal entered;
    testsync::Gate* blockOnCall2 = nullptr;  // the second call waits here
    UINT killOnCall = 0;                     // the call with this number kills `killTarget`
    UINT killTarget = 0;
    MMRESULT killResult = 0xFFFF;

    int Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(ids.size());
    }
};

void RecordCall(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* calls = reinterpret_cast<Calls*>(user);
    int now = ++calls->inFlight;
    int seen = calls->maxInFlight.load();
    while (now > seen && !calls->maxInFlight.compare_exchange_weak(seen, now)) {
    }
    size_t n;
    {
        std::lock_guard<std::mutex> lock(calls->mutex);
        calls->ids.push_back(id);
        calls->users.push_back(user);
        n = calls->ids.size();
        EXPECT_EQ(msg, 0u);
    }
    calls->entered.Notify();
    if (n == 2 && calls->blockOnCall2) calls->blockOnCall2->Wait();
    if (calls->killOnCall && n == calls->killOnCall) {
        calls->killResult = timeKillEvent(calls->killTarget ? calls->killTarget : id);
    }
    --calls->inFlight;
}

TEST_F(TimerTest, OneShotFiresOnceWhenItsDelayHasPassed) {
    Calls calls;
    UINT id = timeSetEvent(100, 1, RecordCall, reinterpret_cast<DWORD_PTR>(&calls), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    Advance(99);
    EXPECT_EQ(calls.Count(), 0);
    Advance(1);
    ASSERT_EQ(calls.Count(), 1);
    EXPECT_EQ(calls.ids[0], id);
    EXPECT_EQ(calls.users[0], reinterpret_cast<DWORD_PTR>(&calls));
    Advance(1000);
    EXPECT_EQ(calls.Count(), 1);
    // Killing a timer that already fired, one never started, or id 0 is harmless.
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeKillEvent(0x7FFFFFF0), MMSYSERR_INVALPARAM);
}

TEST_F(TimerTest, ParametersThatCannotWorkAreRefused) {
    Calls calls;
    auto user = reinterpret_cast<DWORD_PTR>(&calls);
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, user, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(0, 1, RecordCall, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, RecordCall, user, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET), 0u);
    // A zero delay one-shot runs at once, without the clock moving.
    ASSERT_NE(timeSetEvent(0, 1, RecordCall, user, TIME_ONESHOT | TIME_KILL_SYNCHRONOUS), 0u);
    ASSERT_TRUE(platform::WaitForTimersIdle());
    EXPECT_EQ(calls.Count(), 1);
}

TEST_F(TimerTest, PeriodicTimerFiresEveryPeriodUntilKilled) {
    Calls calls;
    UINT id = timeSetEvent(10000, 1, RecordCall, reinterpret_cast<DWORD_PTR>(&calls), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    for (int i = 1; i <= 5; ++i) {
        Advance(9999);
        EXPECT_EQ(calls.Count(), i - 1);
        Advance(1);
        EXPECT_EQ(calls.Count(), i);
    }
    // A jump over many periods runs the timer once and keeps its grid.
    Advance(60000);
    EXPECT_EQ(calls.Count(), 6);
    Advance(10000);
    EXPECT_EQ(calls.Count(), 7);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
    Advance(50000);
    EXPECT_EQ(calls.Count(), 7);
}

TEST_F(TimerTest, KillingFromInsideCallbacksIsHarmless) {
    // A periodic timer that kills itself on its third call.
    Calls self;
    self.killOnCall = 3;
    UINT periodic = timeSetEvent(10, 1, RecordCall, reinterpret_cast<DWORD_PTR>(&self), TIME_PERIODIC);
    // A one-shot that kills itself while it runs: it is no longer live, the kill just fails.
    Calls once;
    once.killOnCall = 1;
    timeSetEvent(10, 1, RecordCall, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
    // A one-shot that kills another timer before that one is due: the other never runs.
    Calls victim;
    UINT victimId = timeSetEvent(50, 1, RecordCall, reinterpret_cast<DWORD_PTR>(&victim), TIME_ONESHOT);
    Calls killer;
    killer.killOnCall = 1;
    killer.killTarget = victimId;
    timeSetEvent(20, 1, RecordCall, reinterpret_cast<DWORD_PTR>(&killer), TIME_ONESHOT);

    for (int i = 0; i < 10; ++i) Advance(10);
    EXPECT_EQ(self.Count(), 3);
    EXPECT_EQ(self.killResult, TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(periodic), MMSYSERR_INVALPARAM);
    EXPECT_EQ(once.Count(), 1);
    EXPECT_EQ(once.killResult, MMSYSERR_INVALPARAM);
    EXPECT_EQ(killer.killResult, TIMERR_NOERROR);
    EXPECT_EQ(victim.Count(), 0);
}

TEST_F(TimerTest, KilledBeforeItsTimeATimerNeverRuns) {
    Calls calls;
    auto user = reinterpret_cast<DWORD_PTR>(&calls);
    UINT a = timeSetEvent(1, 1, RecordCall, user, TIME_ONESHOT);
    UINT b = timeSetEvent(100, 1, RecordCall, user, TIME_PERIODIC);
    EXPECT_NE(a, b);
    EXPECT_EQ(timeKillEvent(a), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(b), TIMERR_NOERROR);
    Advance(1000);
    EXPECT_EQ(calls.Count(), 0);
}

TEST_F(TimerTest, PeriodicTimerNeverOverlapsItselfWhileALongOneShotRunsBesideIt) {
    // The long one-shot: a download that blocks its worker until the test lets it go.
    testsync::Gate downloadDone;
    struct Long {
        testsync::Gate* gate;
        testsync::Signal started;
    } longJob{&downloadDone, {}};
    auto longProc = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* job = reinterpret_cast<Long*>(user);
        job->started.Notify();
        job->gate->Wait();
    };
    ASSERT_NE(timeSetEvent(1, 1, longProc, reinterpret_cast<DWORD_PTR>(&longJob), TIME_ONESHOT), 0u);
    fake_.AdvanceMs(1);
    ASSERT_TRUE(longJob.started.WaitCount(1));

    // The 10-second keep-alive keeps its pace beside it; its second call blocks (as a heartbeat
    // waiting for its answer would), and the ticks that pass meanwhile do not start it again.
    testsync::Gate heartbeatAnswered;
    Calls keepAlive;
    keepAlive.blockOnCall2 = &heartbeatAnswered;
    UINT keepAliveId = timeSetEvent(10000, 1, RecordCall, reinterpret_cast<DWORD_PTR>(&keepAlive), TIME_PERIODIC);
    fake_.AdvanceMs(10000);
    ASSERT_TRUE(platform::WaitForTimersIdle(1));  // the first call ran and returned
    ASSERT_EQ(keepAlive.Count(), 1);
    fake_.AdvanceMs(10000);
    ASSERT_TRUE(keepAlive.entered.WaitCount(2));
    for (int i = 0; i < 3; ++i) {
        fake_.AdvanceMs(10000);
        ASSERT_TRUE(platform::WaitForTimersDispatched());
    }

    heartbeatAnswered.Open();
    downloadDone.Open();
    ASSERT_TRUE(platform::WaitForTimersIdle());
    EXPECT_EQ(keepAlive.Count(), 2);
    Advance(10000);
    EXPECT_EQ(keepAlive.Count(), 3);
    EXPECT_EQ(keepAlive.maxInFlight.load(), 1);
    timeKillEvent(keepAliveId);
}

TEST_F(TimerTest, PoolGrowsWhileEveryWorkerIsBlocked) {
    constexpr int kBlocked = 6;
    testsync::Gate release;
    struct Job {
        testsync::Gate* gate;
        testsync::Signal started;
    } job{&release, {}};
    auto proc = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* j = reinterpret_cast<Job*>(user);
        j->started.Notify();
        j->gate->Wait();
    };
    for (int i = 0; i < kBlocked; ++i) timeSetEvent(1, 1, proc, reinterpret_cast<DWORD_PTR>(&job), TIME_ONESHOT);
    fake_.AdvanceMs(1);
    EXPECT_TRUE(job.started.WaitCount(kBlocked));  // all run at the same time
    EXPECT_GE(platform::TimerPool::Instance().WorkerCount(), kBlocked);
    release.Open();
    EXPECT_TRUE(platform::WaitForTimersIdle());
}

// Timer-queue callbacks, as the main window's software clock uses them.
struct ClockTicks {
    std::atomic<int> ticks{0};
    testsync::Signal entered;
    testsync::Gate* blockFirst = nullptr;
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
};

void ClockProc(PVOID parameter, BOOLEAN fired) {
    auto* clock = static_cast<ClockTicks*>(parameter);
    EXPECT_EQ(fired, TRUE);
    int now = ++clock->inFlight;
    clock->maxInFlight = std::max(clock->maxInFlight.load(), now);
    int n = ++clock->ticks;
    clock->entered.Notify();
    if (n == 1 && clock->blockFirst) clock->blockFirst->Wait();
    --clock->inFlight;
}

TEST_F(TimerTest, TimerQueueTimerRunsEveryTickAndStopsWhenDeleted) {
    HANDLE queue = CreateTimerQueue();
    ASSERT_NE(queue, nullptr);
    ClockTicks clock;
    HANDLE timer = nullptr;
    // Aligned as the software clock does it: a server time of hh:mm:ss.300 makes the first tick due
    // after 700 ms, then one every second.
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, ClockProc, &clock, 700, 1000, WT_EXECUTEDEFAULT));
    Advance(699);
    EXPECT_EQ(clock.ticks.load(), 0);
    Advance(1);
    EXPECT_EQ(clock.ticks.load(), 1);
    Advance(1000);
    EXPECT_EQ(clock.ticks.load(), 2);
    // A clock counts its ticks: a jump of three seconds runs three of them, one after another.
    Advance(3000);
    EXPECT_EQ(clock.ticks.load(), 5);
    EXPECT_EQ(clock.maxInFlight.load(), 1);

    EXPECT_FALSE(DeleteTimerQueueTimer(queue, timer, INVALID_HANDLE_VALUE));  // no waiting deletes
    EXPECT_TRUE(DeleteTimerQueueTimer(queue, timer, nullptr));
    EXPECT_FALSE(DeleteTimerQueueTimer(queue, timer, nullptr));  // a stale handle is refused
    Advance(5000);
    EXPECT_EQ(clock.ticks.load(), 5);
    EXPECT_TRUE(DeleteTimerQueueEx(queue, nullptr));
    EXPECT_FALSE(DeleteTimerQueueEx(queue, nullptr));
    EXPECT_FALSE(CreateTimerQueueTimer(&timer, queue, ClockProc, &clock, 1, 1, 0));
}

TEST_F(TimerTest, DeletingNeverWaitsForACallbackBlockedOnTheDeletingThread) {
    HANDLE queue = CreateTimerQueue();
    ClockTicks clock;
    testsync::Gate uiAnswers;
    clock.blockFirst = &uiAnswers;
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, ClockProc, &clock, 1000, 1000, 0));
    fake_.AdvanceMs(1000);
    ASSERT_TRUE(clock.entered.WaitCount(1));  // blocked, as in a send to the UI thread
    fake_.AdvanceMs(3000);                    // three ticks owed meanwhile
    ASSERT_TRUE(platform::WaitForTimersDispatched());
    // The "UI thread" deletes the timer and the queue while the callback waits for it.
    EXPECT_TRUE(DeleteTimerQueueTimer(queue, timer, nullptr));
    EXPECT_TRUE(DeleteTimerQueue(queue));
    uiAnswers.Open();
    ASSERT_TRUE(platform::WaitForTimersIdle());
    EXPECT_EQ(clock.ticks.load(), 1);  // the owed ticks died with the timer
}

TEST_F(TimerTest, QueuesAreIndependentAndOneShotTimersStayDeletable) {
    HANDLE first = CreateTimerQueue();
    HANDLE second = CreateTimerQueue();
    ASSERT_NE(first, second);
    ClockTicks a, b, once;
    HANDLE ta = nullptr, tb = nullptr, tonce = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&ta, first, ClockProc, &a, 100, 100, 0));
    ASSERT_TRUE(CreateTimerQueueTimer(&tb, second, ClockProc, &b, 100, 100, 0));
    ASSERT_TRUE(CreateTimerQueueTimer(&tonce, nullptr, ClockProc, &once, 100, 100, WT_EXECUTEONLYONCE));
    Advance(200);
    EXPECT_EQ(a.ticks.load(), 2);
    EXPECT_EQ(b.ticks.load(), 2);
    EXPECT_EQ(once.ticks.load(), 1);
    EXPECT_FALSE(DeleteTimerQueueTimer(second, ta, nullptr));  // not that queue's timer
    EXPECT_TRUE(DeleteTimerQueueEx(first, nullptr));
    Advance(100);
    EXPECT_EQ(a.ticks.load(), 2);
    EXPECT_EQ(b.ticks.load(), 3);
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, tonce, nullptr));  // fired, still deletable once
    EXPECT_FALSE(DeleteTimerQueueEx(nullptr, nullptr));           // the default queue stays
    EXPECT_TRUE(DeleteTimerQueue(second));
}

}  // namespace

namespace {

// On the real clock the pool's scheduler sleeps until its earliest timer. Cancelling that timer while
// it sleeps and adding another wakes it without reading the cancelled timer's deadline again (a use
// of freed memory that the sanitizers report).
TEST(TimerPoolRealClockTest, CancellingTheTimerTheSchedulerSleepsForIsSafe) {
    platform::TimerPool& pool = platform::TimerPool::Instance();
    std::atomic<int> fired{0};
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        platform::TimerSpec far;
        far.due = std::chrono::hours(1);
        far.callback = [](uint32_t) {};
        const uint32_t id = pool.Add(std::move(far));
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(pool.WaitDispatched(std::chrono::seconds(5)));
        ASSERT_TRUE(pool.Cancel(id));
        platform::TimerSpec now;
        now.callback = [&fired](uint32_t) { ++fired; };
        ASSERT_NE(pool.Add(std::move(now)), 0u);
    }
    ASSERT_TRUE(pool.WaitIdle(std::chrono::seconds(10), 0));
    EXPECT_EQ(fired.load(), kRounds);
}

}  // namespace
