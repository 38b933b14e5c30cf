// Timer queues, which carry the main window's one-second software clock.
//
// Timer-queue callbacks run on the timer pool (platform/TimerPool.h) beside the multimedia timers. A
// periodic timer never overlaps itself, and it loses no tick: a tick that falls due while the
// previous callback still runs (the clock's callback waits while it sends to the UI thread) runs as
// soon as that callback returns, so a clock that counts its ticks stays right. Deleting a timer or a
// queue never waits for a running callback; this layer has no completion events, so the
// CompletionEvent argument must be null (anything else is refused and nothing is deleted), which keeps
// the UI thread from waiting on a callback that is waiting on the UI thread.
//
// Times are process-clock times: with a FakeClock installed, timers fire when the test advances the
// clock, and a jump of n periods runs n ticks.
#pragma once

#include "platform/Types.h"

using WAITORTIMERCALLBACK = void (*)(PVOID parameter, BOOLEAN timerOrWaitFired);

constexpr ULONG WT_EXECUTEDEFAULT = 0x00000000;
constexpr ULONG WT_EXECUTEINTIMERTHREAD = 0x00000020;
constexpr ULONG WT_EXECUTELONGFUNCTION = 0x00000010;
constexpr ULONG WT_EXECUTEONLYONCE = 0x00000008;

// A new, empty queue; null only when no handle is left.
HANDLE CreateTimerQueue();

// Starts a timer on `queue` (null: the default queue) that calls `callback(parameter, TRUE)` after
// `dueTime` ms and then every `period` ms (period 0 or WT_EXECUTEONLYONCE: once). Other flags are
// accepted and change nothing. FALSE for an unknown queue, a null callback or a null out-handle.
BOOL CreateTimerQueueTimer(PHANDLE newTimer, HANDLE queue, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD dueTime,
                           DWORD period, ULONG flags);

// Deletes a timer of the queue (also one that already fired); a running callback goes on. FALSE when
// the timer does not belong to that queue or `completionEvent` is not null.
BOOL DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent);

// Deletes every timer of the queue and the queue itself (the default queue cannot be deleted).
BOOL DeleteTimerQueueEx(HANDLE queue, HANDLE completionEvent);
BOOL DeleteTimerQueue(HANDLE queue);
