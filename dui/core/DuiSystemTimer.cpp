// The runtime's DUI timers: they live on the timer owner of the first listed dialog.
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/DuiTimer.h"
#include "foundation/Log.h"

// ---- DUI timers ------------------------------------------------------------------------------------

CTimer* DuiSystem::GetDuiTimerOwner() {
    // A testing owner wins before the runtime is even asked for, so the timer calls below also
    // work where no DuiSystem or dialog exists.
    if (ms_pTimerOwnerForTesting) return ms_pTimerOwnerForTesting;
    DuiSystem* system = GetInstancePointer();
    return system ? system->GetDuiDialog(0) : nullptr;
}

void DuiSystem::SetDuiTimerOwnerForTesting(CTimer* owner) { ms_pTimerOwnerForTesting = owner; }

UINT DuiSystem::AddDuiTimer(UINT elapse, CString name, int flag) {
    CTimer* owner = GetDuiTimerOwner();
    if (!owner) {
        WriteLog(u"AddDuiTimer FAILED GetDuiDialog got NULL!!", u'E');
        return 0;
    }
    // The owner returns the system timer id, which is 0 when SetTimer fails, so 0 means failure on
    // both paths.
    return owner->AddDuiTimer(elapse, name, flag);
}

void DuiSystem::RemoveDuiTimer(UINT id) {
    if (CTimer* owner = GetDuiTimerOwner()) owner->RemoveDuiTimer(id);
}

void DuiSystem::RemoveDuiTimerByName(CString name) {
    // Takes out only the first timer of that name; two timers named alike need two calls.
    if (CTimer* owner = GetDuiTimerOwner()) owner->RemoveDuiTimer(name);
}
