// DUI timers: the periodic timers of the DirectUI windows. Each is a window-less thread timer of the
// window core; the one callback finds the owning CTimer through a process-wide registry, searched
// from the most recently registered owner back, and calls it without any lock held, so an owner may
// add or remove timers (or be destroyed) inside its tick.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/WinUser.h"

class CTimer {
public:
    CTimer();
    virtual ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // A tick of a named timer, after OnTimer (id).
    virtual void OnTimer(UINT uTimerID, CString strTimerName);
    // Every tick.
    virtual void OnTimer(UINT uTimerID) = 0;

    // Starts a timer of `interval` ms; with `named` set, its ticks also reach OnTimer (id, name).
    // Returns the timer id, 0 when the window core refused it (logged).
    UINT AddDuiTimer(UINT interval, CString strTimerName, int named);
    // Stop the first timer with that id (or name); return the number of timers left.
    int RemoveDuiTimer(UINT uTimerID);
    int RemoveDuiTimer(CString strTimerName);
    void RemoveAllDuiTimer();

    // The callback of every DUI timer.
    static void TimerProc(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);

    struct TimerInfo {
        UINT uTimerID = 0;
        CString strTimerName;
        int named = 0;
    };

protected:
    // Guarded by the registry's lock: changed only by the operations above; a subclass reads it on
    // the UI thread.
    std::vector<TimerInfo> m_vecTimer;

private:
    int RemoveFirst(bool (*match)(const TimerInfo&, const void*), const void* key);
    // The most recently registered owner whose list holds the id, and that entry (registry locked).
    static CTimer* FindOwnerLocked(const std::vector<CTimer*>& owners, UINT id, const TimerInfo** entry);
};
