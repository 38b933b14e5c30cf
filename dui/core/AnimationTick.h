// The animation tick of a window (a skin dialog or a popup): a 30 ms DUI timer whose ticks call every
// control's OnTimer, running only while some control of the window animates. A control asks for it
// when an animation starts (CControlBase::SetAnimating(TRUE)) and lets it go when the animation ends
// (SetAnimating(FALSE)); the window starts the timer at the first request once it is initialised and
// stops it after a tick that finds no control animating. A window whose controls all stand still is
// never woken by it.
#pragma once

#include "dui/core/DuiTimer.h"

// A window that ticks its controls' animations: what a control's request reaches, found by walking up
// the control's parents.
class IAnimationHost {
public:
    // A control of the window animates: the tick runs from now on (once the window is initialised).
    virtual void RequestAnimationTick() = 0;

protected:
    ~IAnimationHost() = default;
};

class CAnimationTick {
public:
    static constexpr UINT kInterval = 30;

    explicit CAnimationTick(CTimer& owner) : m_owner(owner) {}
    CAnimationTick(const CAnimationTick&) = delete;
    CAnimationTick& operator=(const CAnimationTick&) = delete;

    // The window is ready: requests start the timer from now on; `animating` tells whether a control
    // asked before (while the window was being built).
    void Open(bool animating);
    // The window ends or its timers were all removed: the timer is forgotten, and no request starts
    // one again until the next Open.
    void Close();
    void Request();
    // After a tick: the timer stops when no control animates any more.
    void AfterTick(bool animating);
    // Whether `id` is the running tick's timer.
    bool IsTick(UINT id) const { return id != 0 && id == m_uTimerID; }
    // The running tick's timer; 0 while nothing animates.
    UINT GetTimerId() const { return m_uTimerID; }

private:
    CTimer& m_owner;
    UINT m_uTimerID = 0;
    bool m_bOpen = false;
};
