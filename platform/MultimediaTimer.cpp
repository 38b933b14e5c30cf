/*
 * Maps the Windows multimedia timer calls onto the shared TimerPool, whose ids serve as the timer
 * ids callers get.
 */
#include "platform/MultimediaTimer.h"

#include "platform/TimerPool.h"

MMRESULT timeSetEvent(UINT delay, UINT /*resolution*/, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
    if (!callback) return 0;
    if (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) return 0;
    bool periodic = (flags & TIME_PERIODIC) != 0;
    if (periodic && delay == 0) return 0;
    platform::TimerSpec spec;
    spec.due = std::chrono::milliseconds(delay);
    // A zero period stands for a one-shot timer; a periodic delay of 0 would look the same, so it
    // is turned away above.
    spec.period = periodic ? std::chrono::milliseconds(delay) : std::chrono::milliseconds(0);
    spec.missed = platform::MissedTicks::Skip;
    spec.callback = [callback, user](uint32_t id) { callback(id, 0, user, 0, 0); };
    return platform::TimerPool::Instance().Add(std::move(spec));
}

MMRESULT timeKillEvent(UINT id) {
    if (id == 0) return MMSYSERR_INVALPARAM;
    return platform::TimerPool::Instance().Cancel(id) ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
}

namespace platform {

// The pool takes the bound first and the count second, the reverse of this function.
bool WaitForTimersIdle(int stillRunning, std::chrono::milliseconds bound) {
    return TimerPool::Instance().WaitIdle(bound, stillRunning);
}

bool WaitForTimersDispatched(std::chrono::milliseconds bound) { return TimerPool::Instance().WaitDispatched(bound); }

}  // namespace platform
