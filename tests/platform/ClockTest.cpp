/*
 * Checks the conversion between calendar fields and milliseconds since 1970 in both directions,
 * then a timed wait on another thread that ends by moving a fake clock instead of sleeping.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/Clock.h"

using platform::FakeClock;

TEST(ClockTest, CivilDateConversionsRoundTrip) {
    struct Case {
        // The day of week comes before the day: {1969, 12, 3, 31, ...} is Wednesday the 31st,
        // whose last millisecond is -1.
        SYSTEMTIME st;
        int64_t millis;
    } cases[] = {
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 0},
        {{2000, 2, 2, 29, 12, 34, 56, 789}, 951827696789LL},
        {{2026, 12, 1, 14, 23, 59, 59, 999}, 1797292799999LL},
        {{1969, 12, 3, 31, 23, 59, 59, 999}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::SystemTimeToMillis(c.st), c.millis);
        SYSTEMTIME back = platform::MillisToSystemTime(c.millis);
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
}

TEST(ClockTest, FakeClockAdvancesAndWakesWaiters) {
    FakeClock fake;
    platform::SetClockForTesting(&fake);
    std::mutex m;
    std::condition_variable cv;
    int observer = fake.AddObserver([&] {
        // Taking the waiter's mutex keeps the notification from falling between its deadline check
        // and its sleep.
        std::lock_guard<std::mutex> l(m);
        cv.notify_all();
    });
    auto deadline = fake.MonotonicNow() + std::chrono::seconds(180);
    bool woke = false;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> l(m);
        // The predicate never holds, so only the deadline can end this wait.
        platform::WaitUntil(cv, l, deadline, [] { return false; });
        woke = true;
    });
    fake.Advance(std::chrono::seconds(179));
    fake.Advance(std::chrono::seconds(1));
    waiter.join();
    EXPECT_TRUE(woke);
    SYSTEMTIME local = platform::MillisToSystemTime(fake.UtcMillis() + fake.LocalOffsetMillis(0));
    EXPECT_EQ(local.wHour, 9);
    EXPECT_EQ(local.wMinute, 3);
    // The observer captures m and cv by reference, so it goes before they do.
    fake.RemoveObserver(observer);
    platform::SetClockForTesting(nullptr);
}
