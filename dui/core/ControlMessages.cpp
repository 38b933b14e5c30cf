// CControlBase: how a windowless control receives input from its dialog, passes it to the right
// child, turns it into numbered control events, and how an event reaches the program: through the
// control's "action", the standard dialog buttons, the task queue, or the handler chain.
#include <cstdlib>
#include <functional>

#include "dui/core/ControlBase.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/DuiTask.h"

namespace {

// Control events.
constexpr UINT kMsgLButtonDblClk = 3;
constexpr UINT kMsgMouseMove = 7;
constexpr UINT kMsgMouseLeave = 8;
constexpr UINT kMsgLButtonDown = 9;
constexpr UINT kMsgLButtonUp = 10;
constexpr UINT kMsgRButtonDown = 11;
constexpr UINT kMsgRButtonUp = 12;
constexpr UINT kMsgRButtonDblClk = 15;
constexpr UINT kMsgDropFile = 18;
constexpr UINT kMsgControlMoved = 23;

// A panel's scroll bars (ids 1 and 2) are given the point as it was before the panel mapped it.
bool IsScrollBarChild(const CControlBase* child) {
    return child->GetID() == DUI_ID_SCROLL_VERTICAL || child->GetID() == DUI_ID_SCROLL_HORIZONTAL;
}

// A child takes a press when the point is in it, it is visible through its ancestors, enabled and
// responding.
bool IsChildHit(CControlBase* child, CPoint point) {
    return child->PtInRect(point) && child->IsControlVisible() && !child->GetDisable() && child->GetResponse();
}

// A hot child is followed only while its owner window lives.
bool HasLiveWindow(const CControlBase* control) { return ::IsWindow(control->GetHWND()) != FALSE; }

// Events whose wParam or lParam are addresses of the dispatcher's own data.
bool CarriesAddresses(UINT message) {
    return message == kMsgLButtonDblClk || (message >= kMsgMouseMove && message <= kMsgRButtonUp) ||
           message == kMsgRButtonDblClk || message == kMsgDropFile || message == kMsgControlMoved;
}

}  // namespace

// ---- Mouse -------------------------------------------------------------------------------------------

BOOL CControlBase::OnMouseMove(UINT nFlags, CPoint point) {
    if (!m_bIsVisible || !m_bRresponse) return FALSE;
    const CPoint original = point;
    OnMousePointChange(point);
    auto pointFor = [&](const CControlBase* child) { return IsScrollBarChild(child) ? original : point; };

    if (m_pControl && HasLiveWindow(m_pControl)) {
        CPoint childPoint = pointFor(m_pControl);
        if ((m_pControl->PtInRect(childPoint) && m_pControl->OnCheckMouseResponse(nFlags, childPoint)) || m_bMouseDown) {
            return m_pControl->OnMouseMove(nFlags, childPoint);
        }
    }
    CControlBase* oldHot = m_pControl;
    m_pControl = nullptr;

    if (!m_strTooltip.IsEmpty() && m_rc.PtInRect(point) && OnCheckMouseResponse(nFlags, point) &&
        GetTooltipControlId() != m_uID) {
        CRect rcTip = m_rc;
        rcTip.OffsetRect(-m_nScrollOffsetX, -m_nScrollOffsetY);
        SetTooltip(this, m_strTooltip, rcTip, FALSE, m_nTipWidth);
        SetTooltipControlId(m_uID);
    }

    OnControlSetCursor(nFlags, point);
    BOOL result = OnControlMouseMove(nFlags, point);

    if (m_bDragEnable && m_bMouseDown && m_pParent && m_pParent->GetRect().PtInRect(point)) {
        CPoint delta(point.x - m_ptLastMouse.x, point.y - m_ptLastMouse.y);
        CRect rcNew = m_rc;
        rcNew.OffsetRect(delta.x, delta.y);
        SetRect(rcNew);
        m_ptLastMouse = point;
        if (m_bControlDrag) {
            SendParentMessage(kMsgControlMoved, reinterpret_cast<WPARAM>(&delta), reinterpret_cast<LPARAM>(&point));
        }
        if (m_bIsVisible && m_pParent) m_pParent->OnControlUpdate(rcNew, TRUE, this);
    }

    if (m_bRawEvent[kMouseMove]) {
        if (m_rc.PtInRect(point)) {
            SendParentMessage(kMsgMouseMove, nFlags, reinterpret_cast<LPARAM>(&point));
            m_bMouseLeave = FALSE;
        } else if (!m_bMouseLeave) {
            SendParentMessage(kMsgMouseLeave, nFlags, reinterpret_cast<LPARAM>(&point));
            m_bMouseLeave = TRUE;
        }
    }

    if (m_bMouseDown) return result;

    // Every child learns of the move (and drops its hover look); the last one under the point wins.
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        CPoint childPoint = pointFor(child);
        if (child->OnMouseMove(nFlags, childPoint)) {
            result = TRUE;
            if (i < m_vecControl.size() && m_vecControl[i].get() == child && child->PtInRect(childPoint)) m_pControl = child;
        }
    }
    return (m_pControl || oldHot) ? TRUE : result;
}

BOOL CControlBase::OnLButtonDown(UINT nFlags, CPoint point) {
    if (!m_bIsVisible || !m_bRresponse) return FALSE;
    const CPoint original = point;
    OnMousePointChange(point);
    m_bMouseDown = m_rc.PtInRect(point);
    if (m_bMouseDown) m_ptLastMouse = point;
    for (size_t i = m_vecControl.size(); i-- > 0;) {
        CControlBase* child = m_vecControl[i].get();
        if (IsChildHit(child, IsScrollBarChild(child) ? original : point)) {
            m_pControl = child;
            break;
        }
    }
    if (m_pControl) return m_pControl->OnLButtonDown(nFlags, IsScrollBarChild(m_pControl) ? original : point) ? TRUE : FALSE;
    if (CDlgBase* dlg = GetParentDialog(FALSE)) dlg->SetFocusControl(this);
    if (m_bRawEvent[kMouseLDown] && m_rc.PtInRect(point)) {
        SendParentMessage(kMsgLButtonDown, nFlags, reinterpret_cast<LPARAM>(&point));
    }
    return OnControlLButtonDown(nFlags, point);
}

BOOL CControlBase::OnLButtonUp(UINT nFlags, CPoint point) {
    if (!m_bIsVisible || !m_bRresponse) return FALSE;
    const CPoint original = point;
    OnMousePointChange(point);
    m_bMouseDown = FALSE;
    if (m_pControl) return m_pControl->OnLButtonUp(nFlags, IsScrollBarChild(m_pControl) ? original : point) ? TRUE : FALSE;
    if (m_bRawEvent[kMouseLUp]) SendParentMessage(kMsgLButtonUp, nFlags, reinterpret_cast<LPARAM>(&point));
    return OnControlLButtonUp(nFlags, point);
}

BOOL CControlBase::OnLButtonDblClk(UINT nFlags, CPoint point) { return RouteDoubleClick(nFlags, point, false); }

BOOL CControlBase::OnRButtonDblClk(UINT nFlags, CPoint point) { return RouteDoubleClick(nFlags, point, true); }

BOOL CControlBase::RouteDoubleClick(UINT nFlags, CPoint point, bool bRight) {
    using Dispatch = BOOL (CControlBase::*)(UINT, CPoint);
    const Dispatch dblClk = bRight ? &CControlBase::OnRButtonDblClk : &CControlBase::OnLButtonDblClk;
    const Dispatch press = bRight ? &CControlBase::OnRButtonDown : &CControlBase::OnLButtonDown;
    const Dispatch controlPress = bRight ? &CControlBase::OnControlRButtonDown : &CControlBase::OnControlLButtonDown;
    const Dispatch controlDblClk = bRight ? &CControlBase::OnControlRButtonDblClk : &CControlBase::OnControlLButtonDblClk;
    if (!m_bIsVisible || !m_bRresponse) return FALSE;
    const CPoint original = point;
    OnMousePointChange(point);
    m_bMouseDown = FALSE;
    if (CControlBase* hot = m_pControl) {
        CPoint childPoint = IsScrollBarChild(hot) ? original : point;
        // Without its own double clicks, a double click is a second press for the child.
        if (!(hot->*dblClk)(nFlags, childPoint) && !hot->m_bDblClk) return (hot->*press)(nFlags, childPoint);
        return FALSE;
    }
    if (!m_bDblClk) return (this->*controlPress)(nFlags, point);
    if (m_bRawEvent[bRight ? kMouseRDblClk : kMouseLDblClk] && m_rc.PtInRect(point)) {
        SendParentMessage(bRight ? kMsgRButtonDblClk : kMsgLButtonDblClk, nFlags, reinterpret_cast<LPARAM>(&point));
    }
    return (this->*controlDblClk)(nFlags, point);
}

BOOL CControlBase::OnRButtonDown(UINT nFlags, CPoint point) {
    if (!m_bIsVisible || !m_bRresponse) return FALSE;
    OnMousePointChange(point);
    m_bMouseDown = FALSE;
    for (size_t i = m_vecControl.size(); i-- > 0;) {
        CControlBase* child = m_vecControl[i].get();
        if (IsChildHit(child, point)) {
            m_pControl = child;
            break;
        }
    }
    if (m_pControl) return m_pControl->OnRButtonDown(nFlags, point) ? TRUE : FALSE;
    if (m_bRawEvent[kMouseRDown] && m_rc.PtInRect(point)) {
        SendParentMessage(kMsgRButtonDown, nFlags, reinterpret_cast<LPARAM>(&point));
    }
    return OnControlRButtonDown(nFlags, point);
}

BOOL CControlBase::OnRButtonUp(UINT nFlags, CPoint point) {
    if (!m_bIsVisible || !m_bRresponse) return FALSE;
    const CPoint original = point;
    OnMousePointChange(point);
    m_bMouseDown = FALSE;
    if (m_pControl) {
        CPoint childPoint = m_pControl->GetID() == DUI_ID_SCROLL_VERTICAL ? original : point;
        return m_pControl->OnRButtonUp(nFlags, childPoint) ? TRUE : FALSE;
    }
    if (m_bRawEvent[kMouseRUp]) SendParentMessage(kMsgRButtonUp, nFlags, reinterpret_cast<LPARAM>(&point));
    return OnControlRButtonUp(nFlags, point);
}

BOOL CControlBase::OnScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) {
    return RouteWheel(nFlags, point, [&](CControlBase* control) { return control->OnScroll(bVertical, nFlags, point, nDelta); },
                      [&] { return OnControlScroll(bVertical, nFlags, point, nDelta); });
}

BOOL CControlBase::OnPageScroll(BOOL bVertical, UINT nFlags, CPoint point) {
    return RouteWheel(nFlags, point, [&](CControlBase* control) { return control->OnPageScroll(bVertical, nFlags, point); },
                      [&] { return OnControlPageScroll(bVertical, nFlags, point); });
}

BOOL CControlBase::RouteWheel(UINT nFlags, CPoint point, const std::function<BOOL(CControlBase*)>& child,
                              const std::function<BOOL()>& own) {
    if (!m_bIsVisible || !m_bRresponse) return FALSE;
    if (m_pControl && m_pControl->PtInRect(point) && m_pControl->OnCheckMouseResponse(nFlags, point)) {
        return child(m_pControl) ? TRUE : FALSE;
    }
    if (!m_rc.PtInRect(point)) return FALSE;
    if (own()) return TRUE;
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* control = m_vecControl[i].get();
        if (control->PtInRect(point) && child(control)) return TRUE;
    }
    return FALSE;
}

// ---- Keys --------------------------------------------------------------------------------------------

BOOL CControlBase::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_pControl && m_pControl->OnKeyDown(nChar, nRepCnt, nFlags)) return TRUE;
    BOOL consumed = OnControlKeyDown(nChar, nRepCnt, nFlags);
    for (size_t i = 0; !consumed && i < m_vecControl.size(); ++i) consumed = m_vecControl[i]->OnKeyDown(nChar, nRepCnt, nFlags);
    if (m_bRawEvent[kKeyDown]) {
        SendParentMessage(DUI_MSG_KEY_DOWN, nChar, nFlags);
        return TRUE;
    }
    return consumed ? TRUE : FALSE;
}

BOOL CControlBase::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_pControl && m_pControl->OnKeyUp(nChar, nRepCnt, nFlags)) return TRUE;
    BOOL consumed = OnControlKeyUp(nChar, nRepCnt, nFlags);
    for (size_t i = 0; !consumed && i < m_vecControl.size(); ++i) consumed = m_vecControl[i]->OnKeyUp(nChar, nRepCnt, nFlags);
    if (m_bRawEvent[kKeyUp]) SendParentMessage(DUI_MSG_KEY_UP, nChar, nFlags);
    return consumed ? TRUE : FALSE;
}

// ---- Drops and dragged pages -------------------------------------------------------------------------

BOOL CControlBase::OnDropFile(CPoint point, const CString& strFileName) {
    if (!m_bIsVisible || !m_bRresponse) return FALSE;
    if (m_pControl && m_pControl->PtInRect(point)) return m_pControl->OnDropFile(point, strFileName);
    if (m_rc.PtInRect(point) && m_bDropFileEnable) {
        CString file = strFileName;
        SendParentMessage(kMsgDropFile, reinterpret_cast<WPARAM>(&point), reinterpret_cast<LPARAM>(&file));
        return TRUE;
    }
    return FALSE;
}

BOOL CControlBase::OnDragMouseMove(UINT nFlags, CPoint point) {
    if (m_pDragOverControl && HasLiveWindow(m_pDragOverControl)) {
        m_pDragOverControl->OnDragMouseMove(nFlags, point);
        if (m_pDragOverControl && m_pDragOverControl->PtInRect(point)) return TRUE;
    }
    bool existed = m_pDragOverControl != nullptr;
    m_pDragOverControl = nullptr;
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        if (child->PtInRect(point)) {
            child->OnDragMouseMove(nFlags, point);
            m_pDragOverControl = child;
        }
    }
    return (m_pDragOverControl || existed || !m_vecControl.empty()) ? TRUE : FALSE;
}

BOOL CControlBase::DropPageAtPoint(CPoint point, const CString& strXml, const CString& strKind) {
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        if (!child->PtInRect(point)) continue;
        if (child->IsDropTarget()) return child->OnDropPage(strXml, strKind);
        return child->DropPageAtPoint(point, strXml, strKind);
    }
    return FALSE;
}

// ---- The event reaches the program -------------------------------------------------------------------

LRESULT CControlBase::OnMessage(UINT uID, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CDlgBase* dialog = GetParentDialog(TRUE);
    if (m_uTaskMsg) {
        // The task runs after this call has returned: the addresses some events carry would point
        // at nothing by then, so they travel as 0.
        if (CarriesAddresses(uMsg)) wParam = lParam = 0;
        DuiSystem::AddDuiActionTask(uID, uMsg, wParam, lParam, m_strName, m_strAction, dialog);
        return 0;
    }

    const CString& action = m_strAction;
    const bool click = uMsg == DUI_MSG_BUTTON_UP;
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
    if (RunCommonDuiAction(action, uMsg, dialog, kMsgLButtonUp)) return 0;

    struct StandardButton {
        UINT id;
        const char16_t* name;
        int result;
    };
    static const StandardButton kStandardButtons[] = {
        {910, u"button.ok", IDOK}, {911, u"button.cancel", IDCANCEL}, {912, u"button.yes", IDYES}, {913, u"button.no", IDNO}};
    for (const StandardButton& button : kStandardButtons) {
        if (!IsThisObject(button.id, button.name)) continue;
        if (click && dialog && dialog->GetSafeHwnd()) dialog->PostMessage(DUI_WM_END_DIALOG, button.result, 0);
        return 0;
    }
    return CallDuiHandler(uMsg, wParam, lParam);
}
