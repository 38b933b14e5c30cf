#include "shell/UsageTime.h"

#include <atomic>

#include "platform/Time.h"
#include "service/UseTime.h"
#include "shell/CloseDlg.h"
#include "shell/ServiceWorkers.h"

namespace {

constexpr UINT kUsageTimerPeriod = 60000;
constexpr UINT kRetryTimerPeriod = 10000;
// The retry timer stops itself at its fourth call, so a series resends at most three times.
constexpr int kRetryStopCount = 4;
// The time format of an end of use that a crash recorded.
constexpr char kCrashTimeFormat[] = "%Y-%m-%d-%H:%M:%S";

// The timer ids live in the shell's timer record, where the shutdown work kills them.
std::atomic<UINT>& UsageTimer() { return GetShellTimerIds().usageTime; }
std::atomic<UINT>& RetryTimer() { return GetShellTimerIds().usageTimeRetry; }
std::atomic<int> g_retryCount{0};
// Set by the shutdown work: no retry series starts any more.
std::atomic<bool> g_usageStopped{false};

CString NowText(const char* format) { return CString::FromUtf8(platform::FormatLocalTime(format)); }
CString NowText() { return NowText("%Y-%m-%d %H:%M:%S"); }

// The transport the switch set chooses.
int SendUsageTime(const CString& loginTime, const CString& endTime, const CString& storedBody) {
    return IsHttpSwitchOn() ? HttpUseTimeLog(loginTime, endTime, storedBody)
                            : TCPUseTimeLog(loginTime, endTime, storedBody);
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

// Between 13:31 and 14:59 no period is opened: the 15:00 cut would report only minutes.
bool IsBeforeTheCut(const SYSTEMTIME& now) { return now.wHour == 14 || (now.wHour == 13 && now.wMinute > 30); }

}  // namespace

void PostUsageTime() {
    CString endTime = GetUseTimeValue(kUseTimeEndTimeKey);
    CString loginTime = GetUseTimeValue(kUseTimeLoginTimeKey);
    CString storedBody = GetUseTimeValue(kUseTimePostJsonKey);

    if (!storedBody.IsEmpty() || (!endTime.IsEmpty() && !loginTime.IsEmpty())) {
        if (SendUsageTime(loginTime, endTime, storedBody)) {
            SetUseTimeValue(CString(), kUseTimeLoginTimeKey);
            SetUseTimeValue(CString(), kUseTimeEndTimeKey);
        } else {
            // The period stays until a report takes it: its start goes on, so the next report (the
            // 15:00 cut, shutdown or the next start) covers it, and a stored body is resent meanwhile.
            StartRetryTimer();
        }
    }

    SYSTEMTIME now;
    GetLocalTime(&now);
    if (IsBeforeTheCut(now)) return;
    // A period kept after a failed report is not overwritten by a new one.
    if (!GetUseTimeValue(kUseTimeLoginTimeKey).IsEmpty()) return;
    SetUseTimeValue(NowText(), kUseTimeLoginTimeKey);
}

void UsageTimeTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    CString loginTime = GetUseTimeValue(kUseTimeLoginTimeKey);
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (now.wMinute != 0) return;

    CString nowText = NowText();
    SetUseTimeValue(nowText, kUseTimeEndTimeKey);
    if (now.wHour != 15 || loginTime.IsEmpty()) return;
    if (SendUsageTime(loginTime, nowText, CString())) {
        SetUseTimeValue(nowText, kUseTimeLoginTimeKey);
    } else {
        StartRetryTimer();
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
    CString nowText = NowText(kCrashTimeFormat);
    CString loginTime = GetUseTimeValue(kUseTimeLoginTimeKey);
    if (!loginTime.IsEmpty() && TCPUseTimeLog(loginTime, nowText, CString())) return;
    SetUseTimeValue(nowText, kUseTimeEndTimeKey);
}

void KeepCrashEndTime() {
    SetUseTimeValue(NowText(kCrashTimeFormat), kUseTimeEndTimeKey);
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
    g_usageStopped = false;
    g_retryCount = 0;
}

}  // namespace shell
