/*
 * Closes the start-up notes by timer. OnInit starts the guard, and OnTimer posts IDOK when either
 * the end timer or the guard fires, whichever comes first.
 */
#include "shell/DuiHandlerBillborad.h"

#include <memory>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "foundation/Log.h"

CDuiHandlerBillborad::~CDuiHandlerBillborad() {
    if (m_uGuardTimer) DuiSystem::RemoveDuiTimer(m_uGuardTimer);
    if (m_uEndTimer) DuiSystem::RemoveDuiTimer(m_uEndTimer);
    m_pDlg = nullptr;
}

void CDuiHandlerBillborad::OnInit() {
    AddNote(u"報價主機連線中.......");
    m_uGuardTimer = DuiSystem::AddDuiTimer(kGuardPeriod, kGuardTimerName, 1);
}

void CDuiHandlerBillborad::OnTimer(UINT uTimerID, CString strTimerName) {
    // An id of 0 marks a timer that is not running, so it must not match the members below.
    if (uTimerID == 0 || !m_pDlg) return;
    if (uTimerID == m_uEndTimer && strTimerName == kEndTimerName) {
        m_pDlg->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
        return;
    }
    if (uTimerID == m_uGuardTimer && strTimerName == kGuardTimerName) {
        DuiSystem::RemoveDuiTimer(m_uGuardTimer);
        // Zeroed so that the destructor does not remove it again.
        m_uGuardTimer = 0;
        WriteLog(u"[Billboard]no end of the start-up notes came; they close by themselves", u'W');
        m_pDlg->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
    }
}
