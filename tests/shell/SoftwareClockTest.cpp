// The software clock on the fake clock and the headless display: setting it (1299's text), its ticks
// to the main window (1300, only while the main window exists, only when the text changes), the
// main window's one-second tick on the same timer, the realignment, the reading (1332) and the daily
// clear-out time with its reload.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "dui/core/DuiSystem.h"
#include "platform/Clock.h"
#include "platform/Time.h"
#include "platform/WinUser.h"
#include "shell/MainMessages.h"
#include "shell/QVApp.h"
#include "shell/QVMainDlg.h"
#include "shell/ServiceWorkers.h"
#include "shell/SoftwareClock.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

TEST(ClearOutTimeTest, ComputedFromTheSettings) {
    struct Case {
        int clearTime, randomCt, randomValue;
        shell::ClearOutTime expected;
        int randomCtUsed;
    };
    const Case cases[] = {
        {820, 180, 0, {8, 20, 0}, 180},   {820, 180, 179, {8, 22, 59}, 180},
        {820, 180, 180, {8, 20, 0}, 180},                                      // the delay stays below Random_CT
        {820, 5, 100, {8, 21, 40}, 180},                                       // Random_CT below 6 counts as 180
        {820, 6, 7, {8, 20, 1}, 6},       {2559, 180, 0, {8, 59, 0}, 180},     // hour 25: 8
        {2599, 180, 0, {8, 20, 0}, 180},                                       // hour and minute out of range
        {1275, 180, 0, {12, 20, 0}, 180},                                      // minute 75: 20
        {-5, 180, 0, {0, 20, 0}, 180},    {1958, 600, 150, {20, 0, 30}, 600},  // the delay carries into the hour
        {2359, 180, 90, {0, 0, 30}, 180},                                      // and past midnight
    };
    for (const Case& c : cases) {
        int used = 0;
        EXPECT_EQ(shell::ComputeClearOutTime(c.clearTime, c.randomCt, c.randomValue, &used), c.expected)
            << c.clearTime << " " << c.randomCt << " " << c.randomValue;
        EXPECT_EQ(used, c.randomCtUsed);
    }
}

// What reached the quote module, in order: the clock's ticks through the main window's default chain
// (1300) as "hh:mm:ss h/m/s rest" with the sum of the tm's other fields, and the main window's
// one-second tick (1148) as "1148".
std::vector<std::string> g_ticks;
int QuoteDefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_QV_CLOCK_TICK) return 0;
    const auto* text = reinterpret_cast<const CString*>(wParam);
    const auto* tm = reinterpret_cast<const std::tm*>(lParam);
    char fields[48];
    std::snprintf(fields, sizeof fields, " %d/%d/%d %d", tm->tm_hour, tm->tm_min, tm->tm_sec,
                  tm->tm_mday + tm->tm_mon + tm->tm_year + tm->tm_wday + tm->tm_yday + tm->tm_isdst);
    g_ticks.push_back(text->ToUtf8() + fields);
    return 0;
}
void QuoteOnTimer(UINT id) { g_ticks.push_back(std::to_string(id)); }

class ClockApp : public CQVApp {
public:
    ClockApp() {
        m_quote.DefWindowProc = &QuoteDefWindowProc;
        m_quote.OnTimer = &QuoteOnTimer;
    }
};

// The real main window on the headless display and the fake clock, with a quote module that records
// what reaches it.
class SoftwareClockTest : public ShellProgramTest {
protected:
    void SetUp() override {
        ShellProgramTest::SetUp();
        shell::ResetSoftwareClockForTesting();
        shell::ResetMainWindowStateForTesting();
        g_ticks.clear();
        DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\QV.ui", kAppMessageId, kDefaultDialogTemplate, CString());
        DuiSystem::SetDlgBuilder(&app_);
        shell::SetQuoteLogWriter([this](char16_t level, const CString& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(std::u16string(1, level) + u" " + text.GetString());
        });
    }
    void TearDown() override {
        shell::ResetSoftwareClockForTesting();
        shell::SetQuoteLogWriter(nullptr);
        app_.m_pMainWnd = nullptr;
        ShellProgramTest::TearDown();
        shell::ResetMainWindowStateForTesting();
    }

    CQVMainDlg* OpenMainWindow() { return BuildMainWindowForTesting(app_, kMainModeFull, false); }
    void CloseMainWindow(CQVMainDlg* dialog) {
        DuiSystem::Instance()->RemoveDuiDialog(dialog);
        app_.m_pMainWnd = nullptr;
    }

    // Advances the fake clock and runs what the UI thread has to do by then (the clock's timer among
    // it); the clock runs on the UI thread, so nothing else is waited for.
    void Advance(int64_t ms) {
        clock_.AdvanceMs(ms);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }

    BOOL Set(const CString& text) { return shell::SetSoftwareClock(text); }

    static int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        return platform::MkTime(&tm);
    }

    std::vector<std::u16string> Log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    void ClearLog() {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.clear();
    }

    ClockApp app_;
    std::mutex mutex_;
    std::vector<std::u16string> log_;
};

TEST_F(SoftwareClockTest, OnlySeventeenDigitsSetTheClock) {
    const char16_t* const refused[] = {
        u"2024010112000000",    // 16
        u"202401011200000000",  // 18
        u"2024010112000a000",  u"2024-01-01 12:00:0", u"",
    };
    for (const char16_t* text : refused) EXPECT_FALSE(Set(text)) << CString(text).ToUtf8();
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{0, 0, 0}));
    // Never set: the reading is the current time, and no tick comes.
    EXPECT_EQ(shell::ReadSoftwareClock(), platform::Time());
    CQVMainDlg* main = OpenMainWindow();
    Advance(5000);
    EXPECT_TRUE(g_ticks.empty());
    CloseMainWindow(main);
}

TEST_F(SoftwareClockTest, TicksReachTheMainWindowOnlyWhileItExists) {
    ASSERT_TRUE(Set(u"20241231235958400"));
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{23, 59, 58}));
    const int64_t start = LocalSeconds(2024, 12, 31, 23, 59, 58);
    EXPECT_EQ(shell::ReadSoftwareClock(), start);

    // No main window yet: the tick (aligned to the next whole second, 600 ms on) only counts.
    Advance(599);
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{23, 59, 58}));
    Advance(1);
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{23, 59, 59}));
    EXPECT_TRUE(g_ticks.empty());

    // The main window opens: the next ticks reach it (and through it the quote module), wrapping at
    // midnight without a date.
    CQVMainDlg* main = OpenMainWindow();
    ASSERT_NE(shell::CurrentMainDlgWindow(), nullptr);
    Advance(1000);
    Advance(1000);
    EXPECT_EQ(g_ticks, (std::vector<std::string>{"00:00:00 0/0/0 0", "00:00:01 0/0/1 0"}));
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{0, 0, 1}));
    EXPECT_EQ(shell::ReadSoftwareClock(), start + 3);

    // The main window closes: nothing is sent any more, and the clock goes on.
    CloseMainWindow(main);
    EXPECT_EQ(shell::CurrentMainDlgWindow(), nullptr);
    Advance(3000);
    EXPECT_EQ(g_ticks.size(), 2u);
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{0, 0, 4}));
    EXPECT_EQ(shell::ReadSoftwareClock(), start + 6);
}

// The main window's one-second tick and the clock's tick fall due together, once a second at the
// clock's whole seconds, and nothing is due in between (a program at rest wakes once a second).
TEST_F(SoftwareClockTest, TheMainWindowsSecondTickRidesTheClock) {
    CQVMainDlg* main = OpenMainWindow();
    shell::StartMainSecondTick();
    // Before the clock is set the tick comes every second from its start.
    Advance(999);
    EXPECT_TRUE(g_ticks.empty());
    Advance(1);
    EXPECT_EQ(g_ticks, (std::vector<std::string>{"1148"}));
    // The quote module sets the clock 300 ms into its second: both ticks move to the clock's seconds.
    g_ticks.clear();
    Advance(100);
    ASSERT_TRUE(Set(u"20240102090000300"));
    Advance(699);
    EXPECT_TRUE(g_ticks.empty());
    Advance(1);
    EXPECT_EQ(g_ticks, (std::vector<std::string>{"09:00:01 9/0/1 0", "1148"}));
    for (int second = 2; second <= 4; ++second) {
        g_ticks.clear();
        Advance(999);
        EXPECT_TRUE(g_ticks.empty()) << second;
        Advance(1);
        EXPECT_EQ(g_ticks, (std::vector<std::string>{
                               "09:00:0" + std::to_string(second) + " 9/0/" + std::to_string(second) + " 0", "1148"}));
    }
    CloseMainWindow(main);
    g_ticks.clear();
    Advance(3000);
    EXPECT_TRUE(g_ticks.empty());
}

// A tick that comes late (the UI thread was busy) counts every second that passed, shows the time
// once, and keeps the clock's whole seconds for the next tick.
TEST_F(SoftwareClockTest, ALateTickCatchesUp) {
    CQVMainDlg* main = OpenMainWindow();
    ASSERT_TRUE(Set(u"20240102090000000"));
    clock_.AdvanceMs(3500);  // nothing runs meanwhile
    Advance(0);
    EXPECT_EQ(g_ticks, (std::vector<std::string>{"09:00:03 9/0/3 0"}));
    EXPECT_EQ(shell::ReadSoftwareClock(), LocalSeconds(2024, 1, 2, 9, 0, 3));
    g_ticks.clear();
    Advance(499);
    EXPECT_TRUE(g_ticks.empty());
    Advance(1);
    EXPECT_EQ(g_ticks, (std::vector<std::string>{"09:00:04 9/0/4 0"}));
    CloseMainWindow(main);
}

TEST_F(SoftwareClockTest, ANewTimeRealignsTheClock) {
    ASSERT_TRUE(Set(u"20240102090000000"));
    Advance(1500);
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{9, 0, 1}));
    ASSERT_TRUE(Set(u"20240102100000900"));  // due after 100 ms, then every second
    Advance(99);
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{10, 0, 0}));
    Advance(1);
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{10, 0, 1}));
    Advance(3000);  // one second a second: the earlier setting no longer counts
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{10, 0, 4}));
    EXPECT_EQ(shell::ReadSoftwareClock(), LocalSeconds(2024, 1, 2, 10, 0, 4));
}

// At shutdown the clock stops: no tick, and a new time is refused.
TEST_F(SoftwareClockTest, AStoppedClockTakesNoTime) {
    CQVMainDlg* main = OpenMainWindow();
    shell::StartMainSecondTick();
    ASSERT_TRUE(Set(u"20240102090000000"));
    shell::StopSoftwareClock();
    EXPECT_FALSE(Set(u"20240102100000000"));
    Advance(3000);
    EXPECT_TRUE(g_ticks.empty());
    EXPECT_EQ(shell::GetSoftwareClockFields(), (shell::ClockFields{9, 0, 0}));
    CloseMainWindow(main);
}

TEST_F(SoftwareClockTest, ClearOutTimeFromTheSettingsFile) {
    WriteBytes("SYS/SET/SystemSetting.ini", "[KELP]\r\nClearTime=1330\r\nRandom_CT=5\r\n");
    EXPECT_FALSE(shell::IsClearOutTimeSet());
    shell::InitClearOutTime();
    ASSERT_TRUE(shell::IsClearOutTimeSet());
    const shell::ClearOutTime time = shell::GetClearOutTime();
    const int delay = (time.hour - 13) * 3600 + (time.minute - 30) * 60 + time.second;
    EXPECT_GE(delay, 0);
    EXPECT_LT(delay, 180);  // Random_CT 5 counts as 180
    char16_t line[64];
    FormatToBuffer(line, 64, u"M 清盤斷線時間:%02d:%02d:%02d", time.hour, time.minute, time.second);
    EXPECT_EQ(Log(), (std::vector<std::u16string>{u"M 參數ClearTime:1330 Random_CT:180", line}));
}

TEST_F(SoftwareClockTest, ClearOutTimeDefaultsWithoutSettings) {
    shell::InitClearOutTime();
    const shell::ClearOutTime time = shell::GetClearOutTime();
    const int delay = (time.hour - 8) * 3600 + (time.minute - 20) * 60 + time.second;
    EXPECT_GE(delay, 0);
    EXPECT_LT(delay, 180);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log()[0], u"M 參數ClearTime:820 Random_CT:180");
}

TEST_F(SoftwareClockTest, TheClearOutTimeComesOnceADay) {
    WriteBytes("SYS/SET/SystemSetting.ini", "[KELP]\r\nClearTime=0830\r\nRandom_CT=6\r\n");
    // The main window's first build computes the clear-out time.
    CQVMainDlg* main = OpenMainWindow();
    ASSERT_TRUE(shell::IsClearOutTimeSet());
    const shell::ClearOutTime at = shell::GetClearOutTime();
    CloseMainWindow(main);
    // Two seconds before the clear-out time.
    const int before = at.hour * 3600 + at.minute * 60 + at.second - 2;
    char16_t text[32];
    FormatToBuffer(text, 32, u"20240102%02d%02d%02d000", before / 3600, before / 60 % 60, before % 60);
    ASSERT_TRUE(Set(text));
    ClearLog();
    Advance(1000);
    EXPECT_TRUE(Log().empty());
    Advance(1000);
    EXPECT_EQ(Log(), (std::vector<std::u16string>{u"M AP自發清盤"}));
    Advance(5000);
    EXPECT_EQ(Log().size(), 1u);

    // A tick that comes late over the clear-out second still reloads, once.
    ASSERT_TRUE(Set(text));
    ClearLog();
    clock_.AdvanceMs(4000);
    Advance(0);
    EXPECT_EQ(Log(), (std::vector<std::u16string>{u"M AP自發清盤"}));
    Advance(3000);
    EXPECT_EQ(Log().size(), 1u);
}

}  // namespace
