// Usage-time reporting on the fake clock against the local service: the periods reported after the
// login, at the 15:00 cut and at shutdown, a failed report kept for the next start, the three resends
// of a retry series, and a period whose report reached no service kept, as it was, until a report
// takes it.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "service/TolmClient.h"
#include "service/UseTime.h"
#include "shell/UsageTime.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

class UsageTimeTest : public updatetest::UpdateShellTest {
protected:
    void SetUp() override {
        UpdateShellTest::SetUp();
        UseLocalService();
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) { r.info.mem = u"M0001"; });
    }
    void TearDown() override {
        shell::ResetUsageTimeForTesting();
        UpdateShellTest::TearDown();
    }

    // Moves the fake clock on to hh:mm:00 of the same day (or of the next day when `nextDay`).
    void MoveTo(int hour, int minute, bool nextDay = false) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        int64_t from = ((now.wHour * 60 + now.wMinute) * 60 + now.wSecond) * 1000LL + now.wMilliseconds;
        int64_t to = (hour * 60 + minute) * 60 * 1000LL + (nextDay ? 24LL * 3600 * 1000 : 0);
        ASSERT_GE(to, from);
        clock_.AdvanceMs(to - from);
    }

    // The service answers the usage reports with `body`.
    void Answer(const std::string& body) { SetFixture("https/useTimeLog.json", body); }

    // The periods the service received, as "sdt..edt".
    std::vector<std::string> Reports() {
        std::vector<std::string> periods;
        for (const auto& request : server_->Https()->RequestsTo("/v1/useTimeLog")) {
            rapidjson::Document body;
            body.Parse(request.body.c_str());
            periods.push_back(body.IsObject() && body.HasMember("sdt")
                                  ? std::string(body["sdt"].GetString()) + ".." + body["edt"].GetString()
                                  : "<no period>");
        }
        return periods;
    }

    static std::string Value(const char16_t* key) { return GetUseTimeValue(key).ToUtf8(); }
    static void Store(const char* loginTime, const char* endTime) {
        SetUseTimeValue(CString::FromUtf8(loginTime), kUseTimeLoginTimeKey);
        SetUseTimeValue(CString::FromUtf8(endTime), kUseTimeEndTimeKey);
    }

    // Runs a multimedia-timer callback now, as its timer would.
    static void Fire(void (*proc)(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)) { proc(0, 0, 0, 0, 0); }
};

TEST_F(UsageTimeTest, AStartAt1345ReportsTheStoredPeriodAndOpensItsOwn) {
    Store("2026-01-04 09:00:00", "2026-01-04 17:00:00");
    MoveTo(13, 45);
    PostUsageTime();
    EXPECT_EQ(Reports(), std::vector<std::string>{"2026-01-04 09:00:00..2026-01-04 17:00:00"});
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 13:45:00");
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "");

    // The 15:00 cut reports the short period and opens the next.
    MoveTo(15, 0);
    Fire(&UsageTimeTimerProc);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2026-01-04 09:00:00..2026-01-04 17:00:00",
                                                   "2026-01-05 13:45:00..2026-01-05 15:00:00"}));
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 15:00:00");
}

TEST_F(UsageTimeTest, The1500CutReportsTheMorningAndShutdownTheAfternoon) {
    // 09:00: nothing stored, a period opens.
    PostUsageTime();
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 09:00:00");

    // Minute 0 of another hour keeps the end time only.
    MoveTo(14, 0);
    Fire(&UsageTimeTimerProc);
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "2026-01-05 14:00:00");
    EXPECT_TRUE(Reports().empty());
    MoveTo(14, 1);
    Fire(&UsageTimeTimerProc);
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "2026-01-05 14:00:00");

    MoveTo(15, 0);
    Fire(&UsageTimeTimerProc);
    EXPECT_EQ(Reports(), std::vector<std::string>{"2026-01-05 09:00:00..2026-01-05 15:00:00"});
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 15:00:00");

    MoveTo(16, 10);
    SaveUsageTime();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2026-01-05 09:00:00..2026-01-05 15:00:00",
                                                   "2026-01-05 15:00:00..2026-01-05 16:10:00"}));
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "");
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "");
}

TEST_F(UsageTimeTest, AReportThatFailsAtShutdownIsSentAtTheNextStart) {
    PostUsageTime();
    MoveTo(17, 30);
    Answer(R"({"code":"123","message":"refused"})");
    SaveUsageTime();
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 09:00:00");
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "2026-01-05 17:30:00");
    EXPECT_FALSE(GetUseTimeValue(kUseTimePostJsonKey).IsEmpty());

    // The next morning the stored report goes out unchanged and a new period opens.
    Answer(R"({"code":"00000"})");
    MoveTo(8, 50, true);
    PostUsageTime();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2026-01-05 09:00:00..2026-01-05 17:30:00",
                                                   "2026-01-05 09:00:00..2026-01-05 17:30:00"}));
    EXPECT_TRUE(GetUseTimeValue(kUseTimePostJsonKey).IsEmpty());
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "");
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-06 08:50:00");
    EXPECT_EQ(shell::UsageTimeRetryTimerIdForTesting(), 0u);
}

TEST_F(UsageTimeTest, ARetrySeriesResendsAtMostThreeTimes) {
    Store("2026-01-04 09:00:00", "2026-01-04 17:00:00");
    Answer(R"({"code":"123","message":"refused"})");
    PostUsageTime();
    ASSERT_EQ(Reports().size(), 1u);
    ASSERT_NE(shell::UsageTimeRetryTimerIdForTesting(), 0u);
    for (int i = 0; i < 6; ++i) {
        clock_.AdvanceMs(10000);
        ASSERT_TRUE(platform::WaitForTimersIdle());
    }
    // The first report and three resends of the same body; the series has ended.
    std::vector<std::string> reports = Reports();
    EXPECT_EQ(reports, std::vector<std::string>(4, "2026-01-04 09:00:00..2026-01-04 17:00:00"));
    EXPECT_EQ(shell::UsageTimeRetryTimerIdForTesting(), 0u);
    EXPECT_FALSE(GetUseTimeValue(kUseTimePostJsonKey).IsEmpty());

    // A resend that succeeds ends the series at once.
    shell::ResetUsageTimeForTesting();
    PostUsageTime();
    Answer(R"({"code":"00000"})");
    clock_.AdvanceMs(10000);
    ASSERT_TRUE(platform::WaitForTimersIdle());
    EXPECT_EQ(shell::UsageTimeRetryTimerIdForTesting(), 0u);
    EXPECT_TRUE(GetUseTimeValue(kUseTimePostJsonKey).IsEmpty());
}

TEST_F(UsageTimeTest, APeriodWhoseReportReachedNoServiceIsKept) {
    // Over the direct message without a login-server connection nothing is sent and nothing stored.
    SetHttpSwitch(false);
    Store("2026-01-04 09:00:00", "2026-01-04 17:00:00");
    PostUsageTime();
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-04 09:00:00");
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "2026-01-04 17:00:00");
    EXPECT_TRUE(GetUseTimeValue(kUseTimePostJsonKey).IsEmpty());

    // While no report reaches the service the hourly check and a crash leave the kept period as it was.
    MoveTo(10, 0);
    ASSERT_TRUE(platform::WaitForTimersIdle());
    Fire(&UsageTimeTimerProc);
    Fire(&CrashEndTimeProc);
    KeepCrashEndTime();  // the crash handler, another process
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-04 09:00:00");
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "2026-01-04 17:00:00");

    // The next report that reaches the service reports the kept period as the closed period it was,
    // once, and then this run's own period from its start.
    SetHttpSwitch(true);
    MoveTo(16, 0);
    SaveUsageTime();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2026-01-04 09:00:00..2026-01-04 17:00:00",
                                                   "2026-01-05 09:00:00..2026-01-05 16:00:00"}));
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "");
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "");
    KeepCrashEndTime();
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "2026-01-05 16:00:00");
}

TEST_F(UsageTimeTest, AKeptPeriodGoesOutAtTheCutAndTheRunsPeriodOpensAtItsStart) {
    SetHttpSwitch(false);
    Store("2026-01-04 09:00:00", "2026-01-04 17:00:00");
    MoveTo(10, 30);
    PostUsageTime();
    SetHttpSwitch(true);
    MoveTo(15, 0);
    ASSERT_TRUE(platform::WaitForTimersIdle());
    Fire(&UsageTimeTimerProc);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2026-01-04 09:00:00..2026-01-04 17:00:00",
                                                   "2026-01-05 10:30:00..2026-01-05 15:00:00"}));
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 15:00:00");
}

TEST_F(UsageTimeTest, APeriodWhoseBodyIsKeptForResendingIsNotReportedAgain) {
    // A refused report at the start: its body is resent, and a new period opens at once.
    Store("2026-01-04 09:00:00", "2026-01-04 17:00:00");
    Answer(R"({"code":"123","message":"refused"})");
    PostUsageTime();
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 09:00:00");
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "");
    Answer(R"({"code":"00000"})");
    clock_.AdvanceMs(10000);
    ASSERT_TRUE(platform::WaitForTimersIdle());

    // A refused 15:00 cut: its body is resent, and the afternoon starts at 15:00 all the same.
    Answer(R"({"code":"123","message":"refused"})");
    MoveTo(15, 0);
    Fire(&UsageTimeTimerProc);
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 15:00:00");
    Answer(R"({"code":"00000"})");
    clock_.AdvanceMs(10000);
    ASSERT_TRUE(platform::WaitForTimersIdle());

    MoveTo(16, 10);
    SaveUsageTime();
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "2026-01-04 09:00:00..2026-01-04 17:00:00", "2026-01-04 09:00:00..2026-01-04 17:00:00",
                             "2026-01-05 09:00:00..2026-01-05 15:00:00", "2026-01-05 09:00:00..2026-01-05 15:00:00",
                             "2026-01-05 15:00:00..2026-01-05 16:10:00"}));
    EXPECT_TRUE(GetUseTimeValue(kUseTimePostJsonKey).IsEmpty());
}

// The end a crash records is in the service's format like the start, and the next start reports
// both so; an end that an earlier version recorded with a hyphen before the time goes out the same way.
TEST_F(UsageTimeTest, AfterACrashTheEndTimeIsReportedInTheServicesFormat) {
    SetHttpSwitch(false);
    Store("2026-01-05 09:00:00", "");
    MoveTo(10, 20);
    Fire(&CrashEndTimeProc);
    EXPECT_EQ(Value(kUseTimeEndTimeKey), "2026-01-05 10:20:00");
    EXPECT_EQ(Value(kUseTimeLoginTimeKey), "2026-01-05 09:00:00");

    SetHttpSwitch(true);
    MoveTo(11, 0);
    PostUsageTime();
    Store("2026-01-05 11:00:00", "2026-01-05-12:30:00");
    PostUsageTime();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2026-01-05 09:00:00..2026-01-05 10:20:00",
                                                   "2026-01-05 11:00:00..2026-01-05 12:30:00"}));
}

TEST_F(UsageTimeTest, TheSixtySecondTimerRunsUntilTheShutdownKillsIt) {
    StartUsageTimeTimer();
    UINT timer = shell::UsageTimeTimerIdForTesting();
    EXPECT_NE(timer, 0u);
    StartUsageTimeTimer();
    EXPECT_EQ(shell::UsageTimeTimerIdForTesting(), timer);
    KillUsageTimeTimers();
    EXPECT_EQ(shell::UsageTimeTimerIdForTesting(), 0u);
    EXPECT_EQ(timeKillEvent(timer), MMSYSERR_INVALPARAM);
}

}  // namespace
