// The main window's software clock, its one-second tick and the daily clear-out. The quote module sets
// the clock with the service's time (message 1299 to the main window); from then on the clock counts
// the seconds of the process's monotonic clock from that setting, and at each whole second tells the
// main window the time (1300, "hh:mm:ss") and, at the clear-out time of the day, reloads the product
// tree (ReloadProductTree without a completion callback). Its log lines go to the quote module's log
// (shell::WriteQuoteLog). The clear-out time is computed once per run: [KELP] "ClearTime" (hhmm) of
// "SYS\SET\SystemSetting.ini" plus a random delay below "Random_CT" seconds, so that the clients of
// the service do not all reload at the same second.
//
// One window-less timer of the UI thread drives the clock and the main window's one-second tick
// ("WM_TIMER_SEC", the quote module's 1148): it falls due at each whole second of the clock (every
// 1000 ms before the clock is set), so a program at rest wakes once a second for both. The tick sends
// 1300 only when the clock's text has changed, so the status bar paints only then. A tick that comes
// late (the UI thread was busy) counts every second that passed: the clock never falls behind, it
// shows the time of the tick, and a clear-out second passed over still reloads.
//
// Threads: the clock runs on the UI thread (1299 and 1332 are messages of the main window, the timer
// is the UI thread's); its fields (hour, minute, second) and its time (seconds since 1970) are under
// one mutex, so that a reader on another thread sees a whole reading.
#pragma once

#include <cstdint>

#include "platform/String.h"
#include "platform/Types.h"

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

// 1299 (UI thread): `text` holds 17 digits (yyyyMMddHHmmss and milliseconds). Sets the clock and
// aligns its tick to the clock's next whole second (1000 less the milliseconds from now). FALSE,
// changing nothing, for another text or once the clock has stopped.
BOOL SetSoftwareClock(const CString& text);

// 1332: the clock's time (seconds since 1970); the current time while the clock has never been set.
int64_t ReadSoftwareClock();

// The main window's one-second tick (UI thread): from now on each tick of the clock's timer also
// reaches every DUI handler as the named timer "WM_TIMER_SEC", as long as the current main window is
// the one that exists now. A window built later (a rebuild of the main window) starts it again.
void StartMainSecondTick();

// The program's shutdown (the closing dialog): the timer ends and the clock takes no new time.
void StopSoftwareClock();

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
