// Multimedia timers: periodic timers drive keep-alives and usage reports, one-shot timers delayed
// work. Work handed to another thread at once goes through platform/Tasks.h, which owns its payload.
//
// Callbacks run on the timer pool (platform/TimerPool.h): callbacks of different timers may run at
// the same time as each other and as the UI thread, and one that blocks for seconds never delays
// another timer. A periodic timer never overlaps itself: a tick that falls due while its previous
// callback still runs is dropped, and the timer keeps its period grid. timeKillEvent never waits for a
// running callback (which may itself be blocked sending to the thread that kills it); it is harmless
// from inside any callback, for a one-shot timer that already fired, and for id 0. A callback that
// has not begun when its timer is killed never runs.
//
// Times are process-clock times: with a FakeClock installed, timers fire when the test advances the
// clock (a jump runs each due timer once; advance in steps of the period to see every tick).
#pragma once

#include <chrono>

#include "platform/Types.h"

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;
constexpr UINT TIME_CALLBACK_EVENT_PULSE = 0x0020;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

// Starts a timer that calls `callback(id, 0, user, 0, 0)` after `delay` ms (TIME_ONESHOT) or every
// `delay` ms (TIME_PERIODIC). `resolution` is accepted and ignored. Returns the timer id, or 0 when
// the callback is null, a periodic delay is 0, or an event callback kind is asked for (only function
// callbacks exist). TIME_KILL_SYNCHRONOUS is accepted: killing always stops a callback not yet begun.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);

// Stops the timer. TIMERR_NOERROR when it was live, MMSYSERR_INVALPARAM otherwise (already fired
// one-shot, killed before, never started); neither case does anything else.
MMRESULT timeKillEvent(UINT id);

namespace platform {

// For tests: waits in real time, at most `bound`, until no timer (multimedia or timer queue) is due at
// the current process-clock time and at most `stillRunning` callbacks (those the test keeps blocked)
// are queued or running. False when the bound passed first.
bool WaitForTimersIdle(int stillRunning = 0, std::chrono::milliseconds bound = std::chrono::seconds(20));
// For tests: waits until every tick due at the current process-clock time has been started, skipped
// (a periodic timer still running) or owed, while callbacks may still run.
bool WaitForTimersDispatched(std::chrono::milliseconds bound = std::chrono::seconds(20));

}  // namespace platform
