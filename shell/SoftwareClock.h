// The main window's software clock and the daily clear-out. The quote module sets the clock with the
// service's time (message 1299 to the main window); from then on a timer-queue timer adds a second
// every second, tells the main window the time (1300, sent) and, at the clear-out time of the day,
// reloads the product tree (ReloadProductTree without a completion callback, from the timer thread).
// Its log lines go to the quote module's log (shell::WriteQuoteLog). The clear-out time is computed
// once per run: [KELP] "ClearTime" (hhmm) of "SYS\SET\SystemSetting.ini" plus a random delay below
// "Random_CT" seconds, so that the clients of the service do not all reload at the same second.
//
// Threads: the clock's fields (hour, minute, second) and its time (seconds since 1970) are shared by
// the UI thread and the timer-queue thread, each under its own mutex; the tick holds neither while it
// sends. The tick reaches the main window only through its checked window handle
// (shell::CurrentMainDlgWindow): once the window is gone the tick sends nothing, and a window that
// dies while the message waits never runs it. Nothing ever waits for a tick to end (deleting the
// timer does not wait), so the UI thread never waits on a tick that is waiting for the UI thread.
#pragma once

#include <cstdint>

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

namespace shell {

struct ClearOutTime {
    int hour = 8;
    int minute = 20;
    int second = 0;
    bool operator==(const ClearOutTime&) const = default;
};

// The clear-out time of the settings: hour ClearTime / 100 (8 unless 0 to 23), minute ClearTime % 100
// (20 unless 0 to 59), plus `randomValue` modulo Random_CT seconds (Random_CT below 6 counts as 180).
// The delay carries into the minute and the hour as the clock does, so a clear-out time is always a
// time the clock shows. `randomCtUsed` receives the Random_CT after that replacement.
ClearOutTime ComputeClearOutTime(int clearTime, int randomCt, int randomValue, int* randomCtUsed = nullptr);

// Reads the settings, seeds the random generator with the current time, computes and keeps the
// clear-out time and writes both lines to the quote module's log. The main window's first build.
void InitClearOutTime();
ClearOutTime GetClearOutTime();
bool IsClearOutTimeSet();

// 1299: `text` holds 17 digits (yyyyMMddHHmmss and milliseconds). Replaces the clock timer of `queue`
// (`clockTimer` is the application's handle of it) by one aligned to the next whole second. FALSE,
// changing nothing, for another text or without a queue.
BOOL SetSoftwareClock(const CString& text, HANDLE queue, HANDLE& clockTimer);

// 1332: the clock's time (seconds since 1970); the current time while the clock has never been set.
int64_t ReadSoftwareClock();

// The timer-queue callback: one second. `parameter` is the clock setting the timer belongs to; a tick
// of a timer that a later 1299 replaced changes nothing.
void ClockTimerProc(PVOID parameter, BOOLEAN fired);

// For tests.
struct ClockFields {
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const ClockFields&) const = default;
};
ClockFields GetSoftwareClockFields();
void ResetSoftwareClockForTesting();

}  // namespace shell
