// CControlBase: how a control's event reaches the program. The control reports it once
// (SendParentMessage): its container has the first look (a dialog's system buttons, a popup, a
// container that acts on its children's events) and either takes it or leaves it to the control,
// whose own delivery (OnMessage) then runs here: the task queue for a "taskmsg" control, the
// control's "action", the standard dialog buttons, or the handler chain (CallDuiHandler), which hands
// it to one handler's DeliverDuiEvent (or to every handler). A popup's event enters its opener
// once, by OnPopupEvent, and goes on from there as the opener's own report.
#include "dui/core/ControlBase.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/DuiTask.h"

LRESULT CControlBase::SendParentMessage(const DuiEvent& event) {
    if (!m_pParent || m_pParent->OnChildMessage(this, event)) return 0;
    return OnMessage(event);
}

void CControlBase::OnPopupEvent(const DuiEvent& event) { SendParentMessage(event); }

LRESULT CControlBase::OnMessage(const DuiEvent& event) {
    CDlgBase* dialog = GetParentDialog(TRUE);
    if (m_uTaskMsg) {
        // The task runs after this call has returned: it holds the event's record by value.
        DuiSystem::AddDuiActionTask(event.ForTaskMessage().From(m_uID, m_strName), m_strAction, dialog);
        return 0;
    }

    const CString& action = m_strAction;
    const bool click = event.IsClick();
    if (action.Left(5) == u"menu:") {
        DuiMenuRequest request;
        request.xml = action.Mid(5);
        request.opener = this;
        request.owner = dialog;
        if (m_nMenuPosCount < 2) {
            request.point = CPoint(m_rc.left + m_rc.Width() / 2, m_rc.bottom);
        } else {
            request.point = CPoint(ComputePosItem(m_posMenu[0], m_rc.left, m_rc.right),
                                   ComputePosItem(m_posMenu[1], m_rc.top, m_rc.bottom));
        }
        ClientToScreen(request.point);
        if (m_nMenuPosCount == 4) {
            request.moveLeft = m_posMenu[2].fromFar != FALSE;
            request.moveUp = m_posMenu[3].fromFar != FALSE;
        }
        DuiOpenMenu(request);
        return 0;
    }
    // A link also opens on the release of the left button.
    if (RunCommonDuiAction(action, event.Kind(), dialog, true)) return 0;

    struct StandardButton {
        UINT id;
        const char16_t* name;
        int result;
    };
    static const StandardButton kStandardButtons[] = {{910, u"button.ok", IDOK},
                                                      {911, u"button.cancel", IDCANCEL},
                                                      {912, u"button.yes", IDYES},
                                                      {913, u"button.no", IDNO}};
    for (const StandardButton& button : kStandardButtons) {
        if (!IsThisObject(button.id, button.name)) continue;
        if (click && dialog && dialog->GetSafeHwnd()) dialog->PostMessage(DUI_WM_END_DIALOG, button.result, 0);
        return 0;
    }
    return CallDuiHandler(event);
}

LRESULT CControlBase::CallDuiHandler(const DuiEvent& event) {
    CDuiHandler* handler = m_pDuiHandler.Get();
    for (CDuiObject* p = m_pParent; !handler && p; p = p->GetParentObject()) handler = p->GetDuiHandler();
    if (!handler) {
        DuiSystem* system = DuiSystem::GetInstancePointer();
        return system ? system->CallDuiHandler(m_uID, m_strName, event) : 0;
    }
    return handler->DeliverDuiEvent(m_uID, m_strName, event);
}
