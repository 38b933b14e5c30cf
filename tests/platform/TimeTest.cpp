#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "platform/Time.h"
#include "tests/platform/TestSync.h"

namespace {

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClockForTesting(&fake_); }
    void TearDown() override { platform::SetClockForTesting(nullptr); }
    platform::FakeClock fake_{SYSTEMTIME{2026, 1, 1, 5, 9, 0, 0, 250}};
};

TEST_F(TimeTest, WallTimeAndTickCountFollowTheFakeClock) {
    SYSTEMTIME local, utc;
    GetLocalTime(&local);
    GetSystemTime(&utc);
    EXPECT_EQ(local.wYear, 2026);
    EXPECT_EQ(local.wHour, 9);
    EXPECT_EQ(local.wMilliseconds, 250);
    EXPECT_EQ(local.wDayOfWeek, 1);  // Monday
    EXPECT_EQ(utc.wHour, 1);
    EXPECT_EQ(utc.wDay, 5);

    ULONGLONG ticks = GetTickCount64();
    DWORD ticks32 = GetTickCount();
    fake_.AdvanceMs(15 * 3600 * 1000LL - 250 - 1);  // to 23:59:59.999 local
    EXPECT_EQ(GetTickCount64() - ticks, 15 * 3600 * 1000ULL - 251);
    EXPECT_EQ(static_cast<DWORD>(GetTickCount() - ticks32), 15 * 3600 * 1000u - 251);
    GetLocalTime(&local);
    EXPECT_EQ(local.wDay, 5);
    EXPECT_EQ(local.wMilliseconds, 999);
    fake_.AdvanceMs(1);  // the local day rolls over; UTC is still the 5th
    GetLocalTime(&local);
    GetSystemTime(&utc);
    EXPECT_EQ(local.wDay, 6);
    EXPECT_EQ(local.wHour, 0);
    EXPECT_EQ(utc.wDay, 5);
    EXPECT_EQ(utc.wHour, 16);
}

TEST_F(TimeTest, CRuntimeStyleHelpersUseTheClockOffset) {
    int64_t now = platform::Time();
    EXPECT_EQ(now, (platform::SystemTimeToMillis({2026, 1, 1, 5, 1, 0, 0, 0})) / 1000);
    std::tm local = platform::LocalTime(now);
    EXPECT_EQ(local.tm_year, 126);
    EXPECT_EQ(local.tm_mon, 0);
    EXPECT_EQ(local.tm_mday, 5);
    EXPECT_EQ(local.tm_hour, 9);
    EXPECT_EQ(local.tm_wday, 1);
    EXPECT_EQ(local.tm_isdst, 0);
    EXPECT_EQ(platform::GmTime(now).tm_hour, 1);
    EXPECT_EQ(platform::FormatLocalTime("%Y-%m-%d %H:%M:%S"), "2026-01-05 09:00:00");
    EXPECT_EQ(platform::FormatLocalTime("%Y-%m-%d-%H:%M:%S"), "2026-01-05-09:00:00");

    // mktime of the local breakdown gives the instant back, and normalises fields out of range.
    EXPECT_EQ(platform::MkTime(&local), now);
    struct Case {
        std::tm in;
        int64_t delta;  // seconds from `now`
        int year, mon, mday, hour, min, sec, wday;
    } cases[] = {
        {{60, 59, 8, 5, 0, 126, 0, 0, 0, 0, nullptr}, 0, 126, 0, 5, 9, 0, 0, 1},          // second 60
        {{0, 0, 9, 32, 0, 126, 0, 0, 0, 0, nullptr}, 27 * 86400, 126, 1, 1, 9, 0, 0, 0},  // 32 January
        {{0, 0, 24, 4, 0, 126, 0, 0, 0, 0, nullptr}, -9 * 3600, 126, 0, 5, 0, 0, 0, 1},   // hour 24
        {{0, 0, 9, 5, 12, 125, 0, 0, 0, 0, nullptr}, 0, 126, 0, 5, 9, 0, 0, 1},           // month 12
    };
    for (auto& c : cases) {
        std::tm tm = c.in;
        EXPECT_EQ(platform::MkTime(&tm), now + c.delta);
        EXPECT_EQ(tm.tm_year, c.year);
        EXPECT_EQ(tm.tm_mon, c.mon);
        EXPECT_EQ(tm.tm_mday, c.mday);
        EXPECT_EQ(tm.tm_hour, c.hour);
        EXPECT_EQ(tm.tm_min, c.min);
        EXPECT_EQ(tm.tm_sec, c.sec);
        EXPECT_EQ(tm.tm_wday, c.wday);
    }
    EXPECT_EQ(platform::MkTime(nullptr), -1);
}

// Waits until one more thread than `before` waits on the clock.
bool SleeperWaiting(int before) {
    return testsync::Eventually([&] { return platform::ClockWakeupSubscribersForTesting() > before; });
}

TEST_F(TimeTest, SleepReturnsWhenTheFakeClockPassesItsDeadline) {
    std::atomic<bool> woke{false};
    int before = platform::ClockWakeupSubscribersForTesting();
    std::thread sleeper([&] {
        Sleep(500);
        woke = true;
    });
    ASSERT_TRUE(SleeperWaiting(before));
    fake_.AdvanceMs(499);
    EXPECT_FALSE(woke.load());
    fake_.AdvanceMs(1);
    sleeper.join();
    EXPECT_TRUE(woke.load());
    Sleep(0);  // only yields, even on a fake clock that nobody advances
}

TEST_F(TimeTest, ReplacingTheClockEndsNoSleepEarly) {
    // A sleeper keeps its remaining time across a replacement of the clock by another fake clock.
    platform::FakeClock other;
    std::atomic<bool> woke{false};
    int before = platform::ClockWakeupSubscribersForTesting();
    std::thread sleeper([&] {
        Sleep(1000);
        woke = true;
    });
    ASSERT_TRUE(SleeperWaiting(before));
    fake_.AdvanceMs(400);
    platform::SetClockForTesting(&other);
    other.AdvanceMs(500);
    EXPECT_FALSE(woke.load());
    other.AdvanceMs(100);  // the 600 ms left at the replacement have passed on `other`
    sleeper.join();
    EXPECT_TRUE(woke.load());
    platform::SetClockForTesting(&fake_);  // before `other` goes away
}

TEST(RealTimeTest, LocalBreakdownRoundTripsThroughMkTime) {
    int64_t now = platform::Time();
    std::tm local = platform::LocalTime(now);
    EXPECT_EQ(platform::MkTime(&local), now);
    SYSTEMTIME st;
    GetLocalTime(&st);
    EXPECT_GE(st.wYear, 2024);
}

}  // namespace
