#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "platform/Windowing.h"
#include "tests/platform/TestSync.h"

namespace {

using platform::WorkerContext;
using platform::WorkerThread;

// Blocks a worker body until its stop is requested.
void WaitForStop(const WorkerContext& context) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, context.StopToken(), [] { return false; });
}

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClockForTesting(&fake_); }
    void TearDown() override { platform::SetClockForTesting(nullptr); }

    platform::FakeClock fake_;
};

TEST_F(ThreadTest, JoinForReturnsWhenTheBodyEnds) {
    WorkerThread thread;
    EXPECT_TRUE(thread.JoinFor(0));  // no thread: nothing to wait for
    std::atomic<int> result{0};
    ASSERT_TRUE(thread.Start([&](const WorkerContext&) { result = 7; }, "qv-test-worker"));
    EXPECT_FALSE(thread.Start([](const WorkerContext&) {}));  // one thread per object
    EXPECT_TRUE(thread.JoinFor(INFINITE));
    EXPECT_EQ(result.load(), 7);
    EXPECT_FALSE(thread.HasThread());
    EXPECT_FALSE(thread.IsRunning());
    // The object can start a new thread once the old one is joined.
    ASSERT_TRUE(thread.Start([&](const WorkerContext&) { result = 8; }));
    EXPECT_TRUE(thread.JoinFor(INFINITE));
    EXPECT_EQ(result.load(), 8);
}

TEST_F(ThreadTest, TimedJoinEndsAfterItsTimeOnTheProcessClock) {
    WorkerThread thread;
    ASSERT_TRUE(thread.Start(WaitForStop));
    bool joined = true;
    uint64_t waited = testsync::FakeTimeOf(fake_, [&] { joined = thread.JoinFor(5000); });
    EXPECT_FALSE(joined);
    EXPECT_GE(waited, 5000u);
    EXPECT_TRUE(thread.IsRunning());
    // The stop flag ends a body that watches it.
    thread.RequestStop();
    EXPECT_TRUE(thread.JoinFor(INFINITE));
}

TEST_F(ThreadTest, AnAbandonedWorkerWritesNothingAfterItsOwnerStoppedWaiting) {
    struct Record {
        int quoteOk = 0;
        int aiOk = 0;
    } record;
    testsync::Gate slowServerAnswers;
    testsync::Signal firstWritten, finished;
    std::atomic<bool> stopSeen{false};
    std::atomic<bool> lateWriteRan{true};

    WorkerThread probe;
    ASSERT_TRUE(probe.Start([&](const WorkerContext& context) {
        EXPECT_TRUE(context.WriteIfWaiting([&] { record.quoteOk = 1; }));  // in time
        firstWritten.Notify();
        slowServerAnswers.Wait();
        stopSeen = context.StopRequested();
        lateWriteRan = context.WriteIfWaiting([&] { record.aiOk = 1; });  // too late
        finished.Notify();
    }));
    ASSERT_TRUE(firstWritten.WaitCount(1));
    EXPECT_FALSE(probe.StopWithin(0));  // the owner waits no longer and abandons it
    EXPECT_FALSE(probe.HasThread());
    slowServerAnswers.Open();
    ASSERT_TRUE(finished.WaitCount(1));
    EXPECT_TRUE(stopSeen.load());
    EXPECT_FALSE(lateWriteRan.load());
    EXPECT_EQ(record.quoteOk, 1);
    EXPECT_EQ(record.aiOk, 0);
}

TEST_F(ThreadTest, DestroyingARunningThreadNeverWaitsForIt) {
    testsync::Signal stopped;
    {
        WorkerThread thread;
        ASSERT_TRUE(thread.Start([&](const WorkerContext& context) {
            WaitForStop(context);
            stopped.Notify();
        }));
    }  // returns at once; the worker is told to stop and ends on its own
    EXPECT_TRUE(stopped.WaitCount(1));

    WorkerThread ended;
    testsync::Signal ran;
    ASSERT_TRUE(ended.Start([&](const WorkerContext&) { ran.Notify(); }));
    ASSERT_TRUE(ran.WaitCount(1));
    EXPECT_TRUE(testsync::Eventually([&] { return !ended.IsRunning(); }));
    EXPECT_TRUE(ended.StopWithin(0));  // a thread that has ended is simply joined
}

TEST_F(ThreadTest, TheUiThreadRunsSentMessagesWhileItJoinsAWorker) {
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    // The worker hands its result to the UI thread and waits for it, as a worker that sends a
    // message to a window does; the UI thread is meanwhile waiting to join that worker.
    std::atomic<bool> ranOnUi{false};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(
        [&](const WorkerContext&) { platform::RunOnUiThread([&] { ranOnUi = platform::IsUiThread(); }); }));
    EXPECT_TRUE(worker.JoinFor(INFINITE));
    EXPECT_TRUE(ranOnUi.load());
    platform::ShutdownWindowing();
}

}  // namespace
