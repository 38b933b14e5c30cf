// Usage-time reporting: how long the customer used the program, as periods from a login time to an
// end time. The open period lives in the user's update notes ([UseTime] of
// "USER\UPDATE\UpdateNote.ini"), so it survives a crash or a closed program; it is reported after the
// next successful login, at 15:00 every day and at shutdown, and a report whose sending failed is
// resent a few times. A failed report's body in "PostJson" stands for its period from then on; a
// period whose report reached no service stays in the times, as the closed period it was, until a
// later report takes it, and only then does the run's own period open. Sending is the service client's (HttpUseTimeLog
// over HTTPS when the switch "http" is on, TCPUseTimeLog as a direct message otherwise); this file decides when and
// with which times, and what happens to the stored values.
//
// Every routine runs on a thread of the timer pool (a worker task or a multimedia-timer callback);
// the values they share are the ini file, the kept period (the period routines run whole under one
// lock) and the retry timer's id and counter (atomics).
#pragma once

#include "platform/MultimediaTimer.h"
#include "platform/String.h"
#include "platform/Types.h"

// After a successful login: reports a stored period (or a stored body) and opens a new period.
void PostUsageTime();
// Every 60 s: keeps the end time once an hour and cuts the period at 15:00.
void UsageTimeTimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
// Every 10 s after a failed report: resends the stored body, at most three times a series.
void UsageTimeRetryProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
// At shutdown: reports the open period, or keeps its end for the next start.
void SaveUsageTime();
// After a crash: the same with the crash path's time format and the direct message.
void CrashEndTimeProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
// After a crash, in the crash handler (which has none of the crashed process's service state to send
// with): keeps the end of use, in the crash path's time format, for the report at the next start.
void KeepCrashEndTime();

// Starts the periodic 60-second timer (the main window's first build); a running one is kept.
void StartUsageTimeTimer();
// Stops the 60-second timer and the retry timer (the shutdown work).
void KillUsageTimeTimers();

namespace shell {
// For tests: the ids of the two timers (0 when not running) and the retry counter.
UINT UsageTimeTimerIdForTesting();
UINT UsageTimeRetryTimerIdForTesting();
int UsageTimeRetryCountForTesting();
void ResetUsageTimeForTesting();
}  // namespace shell
