#include "shell/UsageTime.h"

#include <atomic>
#include <mutex>

#include "platform/Time.h"
#include "service/UseTime.h"
#include "shell/ServiceWorkers.h"
#include "shell/ShellTimers.h"

namespace {

constexpr UINT kUsageTimerPeriod = 60000;
constexpr UINT kRetryTimerPeriod = 10000;
// The retry timer stops itself at its fourth call, so a series resends at most three times.
constexpr int kRetryStopCount = 4;
// Every time of a period, also the end a crash records, in the service's format.
constexpr char kTimeFormat[] = "%Y-%m-%d %H:%M:%S";

// The timer ids live in the shell's timer record, where the shutdown work kills them.
std::atomic<UINT>& UsageTimer() { return GetShellTimerIds().usageTime; }
std::atomic<UINT>& RetryTimer() { return GetShellTimerIds().usageTimeRetry; }
std::atomic<int> g_retryCount{0};
// Set by the shutdown work: no retry series starts any more.
std::atomic<bool> g_usageStopped{false};

CString NowText() { return CString::FromUtf8(platform::FormatLocalTime(kTimeFormat)); }

// A stored time in the service's format: an end that a crash recorded with a hyphen between the date
// and the time ("2026-12-15-14:40:09", as earlier versions wrote it) becomes "2026-12-15 14:40:09".
CString InServiceFormat(CString time) {
    if (time.GetLength() == 19 && time[4] == u'-' && time[7] == u'-' && time[10] == u'-' && time[13] == u':') {
        time.SetAt(10, u' ');
    }
    return time;
}

// The transport the switch set chooses.
int SendUsageTime(const CString& loginTime, const CString& endTime, const CString& storedBody) {
    const CString start = InServiceFormat(loginTime);
    const CString end = InServiceFormat(endTime);
    return IsHttpSwitchOn() ? HttpUseTimeLog(start, end, storedBody) : TCPUseTimeLog(start, end, storedBody);
}

// Starts a retry series: one retry timer at a time, its counter from 0.
void StartRetryTimer() {
    if (g_usageStopped) return;
    g_retryCount = 0;
    UINT id = timeSetEvent(kRetryTimerPeriod, 1, &UsageTimeRetryProc, 0, TIME_PERIODIC);
    UINT previous = RetryTimer().exchange(id);
    if (previous) timeKillEvent(previous);
}

// A retry timer ends its own series; a newer series keeps its id.
void StopRetryTimer(UINT id) {
    timeKillEvent(id);
    UINT expected = id;
    RetryTimer().compare_exchange_strong(expected, 0);
}

// The period routines below (login, the hourly check, shutdown) run on different timer callbacks and
// may meet at shutdown; each runs whole under the lock, which also guards the kept period. Created on
// first use and never destroyed, so a callback still running while the process ends finds it whole.
//
// A kept period is a closed period of an earlier run whose report reached no service and left no body
// to resend: it stays in "LoginTime" and "EndTime" as it was, and this run's own period, which began
// at `sessionStart`, opens only once the kept one is reported (or its body is kept for resending).
struct PeriodState {
    std::mutex lock;
    bool kept = false;
    CString sessionStart;
};
PeriodState& Period() {
    static auto* state = new PeriodState;
    return *state;
}

// The kept period is marked in the store too ([UseTime] "KeptPeriod" = "1"), so that the crash
// handler, another process, leaves its end alone.
constexpr char16_t kKeptPeriodKey[] = u"KeptPeriod";
void SetKept(bool kept) {
    Period().kept = kept;
    SetUseTimeValue(kept ? CString(u"1") : CString(), kKeptPeriodKey);
}

// Sends the period (or resends a stored body). A failed report whose body the transport kept in
// "PostJson" is settled too: the resends carry that period from now on. Only a report that reached
// no service leaves nothing behind, and then the caller still holds the period in its times.
enum class Report { Accepted, BodyKept, NothingKept };
Report SendPeriod(const CString& loginTime, const CString& endTime, const CString& storedBody) {
    CString bodyBefore = GetUseTimeValue(kUseTimePostJsonKey);
    if (SendUsageTime(loginTime, endTime, storedBody)) return Report::Accepted;
    StartRetryTimer();
    if (!storedBody.IsEmpty()) return Report::BodyKept;
    CString bodyAfter = GetUseTimeValue(kUseTimePostJsonKey);
    return !bodyAfter.IsEmpty() && bodyAfter != bodyBefore ? Report::BodyKept : Report::NothingKept;
}

// Reports the kept period as the closed period it was; once it is off the times, this run's period
// opens from its real start. False while the period is still kept. Called under the period lock.
bool SettleKeptPeriod() {
    PeriodState& period = Period();
    if (!period.kept) return true;
    if (SendPeriod(GetUseTimeValue(kUseTimeLoginTimeKey), GetUseTimeValue(kUseTimeEndTimeKey), CString()) ==
        Report::NothingKept) {
        return false;
    }
    SetKept(false);
    SetUseTimeValue(CString(), kUseTimeEndTimeKey);
    SetUseTimeValue(period.sessionStart, kUseTimeLoginTimeKey);
    return true;
}

}  // namespace

void PostUsageTime() {
    std::lock_guard lock(Period().lock);
    CString endTime = GetUseTimeValue(kUseTimeEndTimeKey);
    CString loginTime = GetUseTimeValue(kUseTimeLoginTimeKey);
    CString storedBody = GetUseTimeValue(kUseTimePostJsonKey);
    CString nowText = NowText();

    if (!storedBody.IsEmpty() || (!endTime.IsEmpty() && !loginTime.IsEmpty())) {
        // A stored body is the report of the stored times (the body of the failed report that wrote
        // them), so it is resent in their place.
        if (SendPeriod(loginTime, endTime, storedBody) == Report::NothingKept) {
            SetKept(true);
            Period().sessionStart = nowText;
            return;
        }
        SetUseTimeValue(CString(), kUseTimeEndTimeKey);
        if (Period().kept || !GetUseTimeValue(kKeptPeriodKey).IsEmpty()) SetKept(false);
    }
    // A new period opens at every start, also shortly before the 15:00 cut, which then reports it.
    SetUseTimeValue(nowText, kUseTimeLoginTimeKey);
}

void UsageTimeTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (now.wMinute != 0) return;

    std::lock_guard lock(Period().lock);
    // The hourly end belongs to this run's period: a kept period's end stays as it was.
    if (!SettleKeptPeriod()) return;
    CString loginTime = GetUseTimeValue(kUseTimeLoginTimeKey);
    CString nowText = NowText();
    SetUseTimeValue(nowText, kUseTimeEndTimeKey);
    if (now.wHour != 15 || loginTime.IsEmpty()) return;
    // The morning is reported, or its body kept for resending: either way the next period starts at
    // 15:00. Only when the report reached no service does the period run on to the next report.
    if (SendPeriod(loginTime, nowText, CString()) != Report::NothingKept) {
        SetUseTimeValue(nowText, kUseTimeLoginTimeKey);
    }
}

void UsageTimeRetryProc(UINT uTimerID, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (++g_retryCount >= kRetryStopCount) {
        StopRetryTimer(uTimerID);
        return;
    }
    CString storedBody = GetUseTimeValue(kUseTimePostJsonKey);
    if (storedBody.IsEmpty()) {
        StopRetryTimer(uTimerID);
        return;
    }
    if (SendUsageTime(CString(), CString(), storedBody)) StopRetryTimer(uTimerID);
}

void SaveUsageTime() {
    std::lock_guard lock(Period().lock);
    // A period still kept stays for the next start; this run's own use cannot be stored beside it.
    if (!SettleKeptPeriod()) return;
    CString nowText = NowText();
    CString loginTime = GetUseTimeValue(kUseTimeLoginTimeKey);
    if (loginTime.IsEmpty()) return;
    if (SendUsageTime(loginTime, nowText, CString())) {
        SetUseTimeValue(CString(), kUseTimeLoginTimeKey);
        SetUseTimeValue(CString(), kUseTimeEndTimeKey);
    } else {
        SetUseTimeValue(nowText, kUseTimeEndTimeKey);
    }
}

void CrashEndTimeProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    // The crash path never waits: a period routine busy on another thread keeps the store as it is.
    std::unique_lock lock(Period().lock, std::try_to_lock);
    if (!lock.owns_lock() || Period().kept) return;
    CString nowText = NowText();
    CString loginTime = GetUseTimeValue(kUseTimeLoginTimeKey);
    if (!loginTime.IsEmpty() && TCPUseTimeLog(loginTime, nowText, CString())) return;
    SetUseTimeValue(nowText, kUseTimeEndTimeKey);
}

void KeepCrashEndTime() {
    if (!GetUseTimeValue(kKeptPeriodKey).IsEmpty()) return;
    SetUseTimeValue(NowText(), kUseTimeEndTimeKey);
}

void StartUsageTimeTimer() {
    if (UsageTimer()) return;
    UINT id = timeSetEvent(kUsageTimerPeriod, 1, &UsageTimeTimerProc, 0, TIME_PERIODIC);
    UINT expected = 0;
    if (!UsageTimer().compare_exchange_strong(expected, id)) timeKillEvent(id);
}

void KillUsageTimeTimers() {
    g_usageStopped = true;
    if (UINT id = UsageTimer().exchange(0)) timeKillEvent(id);
    if (UINT id = RetryTimer().exchange(0)) timeKillEvent(id);
}

namespace shell {

UINT UsageTimeTimerIdForTesting() { return UsageTimer(); }
UINT UsageTimeRetryTimerIdForTesting() { return RetryTimer(); }
int UsageTimeRetryCountForTesting() { return g_retryCount; }
void ResetUsageTimeForTesting() {
    KillUsageTimeTimers();
    {
        std::lock_guard lock(Period().lock);
        Period().kept = false;
        Period().sessionStart.Empty();
    }
    g_usageStopped = false;
    g_retryCount = 0;
}

}  // namespace shell
