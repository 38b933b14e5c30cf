// CDlgPopup: the popup's window procedure and its input. Messages of the window core come in here;
// the pointer and the keys go to the router of the popup's controls (CControlHost) and then to the
// popup's own hooks. What the popup does with its controls' events is in DlgPopup.cpp.
#include "dui/core/DlgBase.h"
#include "dui/core/DlgPopup.h"
#include "platform/Windowing.h"

namespace {

CPoint PointFromLParam(LPARAM lParam) { return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }

}  // namespace

LRESULT CDlgPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    ++m_nDispatchDepth;
    LRESULT result = HandleMessage(message, wParam, lParam);
    if (--m_nDispatchDepth == 0 && m_bDeletePending) delete this;
    return result;
}

LRESULT CDlgPopup::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            LRESULT result = CWnd::WindowProc(message, wParam, lParam);
            if (result != -1) OnCreate();
            return result;
        }
        case WM_DESTROY:
            RemoveAllDuiTimer();
            m_animation.Close();
            m_bCreated = FALSE;
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_CLOSE:
            OnCloseRequest();
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_ERASEBKGND:
            return TRUE;
        case WM_NCCALCSIZE:
            return 0;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_GETMINMAXINFO:
            // No resize frame is ever dragged: the popup keeps the size its skin gives, however small.
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{0, 0};
            return 0;
        case WM_NCACTIVATE:
            return OnNcActivate(static_cast<BOOL>(wParam));
        case WM_MOUSEMOVE:
            OnMouseMove(static_cast<UINT>(wParam), PointFromLParam(lParam));
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case WM_MOUSEHOVER:
            return 0;
        case WM_MOUSEWHEEL:
            return OnMouseWheel(static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)), PointFromLParam(lParam)) ? 0 : 1;
        case WM_LBUTTONDOWN:
            OnLButtonDown(static_cast<UINT>(wParam), PointFromLParam(lParam));
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(static_cast<UINT>(wParam), PointFromLParam(lParam));
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(static_cast<UINT>(wParam), PointFromLParam(lParam));
            return 0;
        case WM_RBUTTONDOWN:
            OnRButtonDown(static_cast<UINT>(wParam), PointFromLParam(lParam));
            return 0;
        case WM_RBUTTONUP:
            OnRButtonUp(static_cast<UINT>(wParam), PointFromLParam(lParam));
            return 0;
        case WM_RBUTTONDBLCLK:
            OnRButtonDblClk(static_cast<UINT>(wParam), PointFromLParam(lParam));
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP: {
            LRESULT handled = OnKey(message == WM_KEYDOWN, static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            if (handled) return 0;
            return CWnd::WindowProc(message, wParam, lParam);
        }
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

// ---- Input -------------------------------------------------------------------------------------------

void CDlgPopup::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_host.MouseMove(nFlags, point) != CControlHost::MoveResult::kKeptByHover && OnMouseMoveHook(point))
        RedrawNow();
    ClearControlsUpdate();
}

namespace {

// The popup's controls show their tips through the dialog the popup was opened from, whose window hears
// nothing of the pointer leaving the popup: a tip that one of them shows goes with the pointer, and its
// control is no longer the tip's, so coming back straight onto it shows the tip again.
void ClearPopupTip(CDlgPopup* popup) {
    CDlgBase* dialog = nullptr;
    for (CDuiObject* p = popup->GetParentObject(); p && !dialog; p = p->GetParentObject())
        dialog = DuiCast<CDlgBase>(p);
    if (!dialog) return;
    const UINT tipped = dialog->GetTooltipControlId();
    if (tipped == 0 || !popup->GetControl(tipped)) return;
    dialog->ClearTooltip();
    dialog->SetTooltipControlId(0);
}

}  // namespace

void CDlgPopup::OnMouseLeave() {
    CControlBase* hover = m_host.IsLeftButtonHeld() ? nullptr : m_host.GetHoverControl();
    m_host.MouseLeave();
    ClearPopupTip(this);
    if (hover) ClearControlsUpdate();
}

void CDlgPopup::AfterHook(BOOL bRepaint) {
    if (bRepaint) RedrawNow();
    ClearControlsUpdate();
}

void CDlgPopup::OnLButtonDown(UINT nFlags, CPoint point) {
    SetCapture();
    m_host.LeftPress(nFlags, point);
    if (OnLButtonDownHook(point)) {
        RedrawNow();
        return;
    }
    ClearControlsUpdate();
}

void CDlgPopup::OnRButtonDown(UINT nFlags, CPoint point) {
    m_host.RightPress(nFlags, point);
    if (OnRButtonDownHook(point)) {
        RedrawNow();
        return;
    }
    ClearControlsUpdate();
}

void CDlgPopup::OnLButtonUp(UINT nFlags, CPoint point) {
    m_host.LeftRelease(nFlags, point);
    AfterHook(OnLButtonUpHook(point));
}

void CDlgPopup::OnLButtonDblClk(UINT nFlags, CPoint point) {
    m_host.LeftDoubleClick(nFlags, point);
    AfterHook(OnLButtonDblClkHook(point));
}

void CDlgPopup::OnRButtonUp(UINT nFlags, CPoint point) {
    m_host.RightRelease(nFlags, point);
    AfterHook(OnRButtonUpHook(point));
}

void CDlgPopup::OnRButtonDblClk(UINT nFlags, CPoint point) {
    m_host.RightDoubleClick(nFlags, point);
    AfterHook(OnRButtonDblClkHook(point));
}

BOOL CDlgPopup::OnMouseWheel(short zDelta, CPoint ptScreen) {
    CPoint point = ptScreen;
    ScreenToClient(&point);
    return m_host.Wheel(zDelta, point);
}

LRESULT CDlgPopup::OnKey(bool down, UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_host.Key(down, nChar, nRepCnt, nFlags)) return 1;
    return down ? OnKeyDownHook(nChar, nRepCnt, nFlags) : OnKeyUpHook(nChar, nRepCnt, nFlags);
}

BOOL CDlgPopup::OnMouseMoveHook(CPoint) { return FALSE; }
BOOL CDlgPopup::OnLButtonDownHook(CPoint) { return FALSE; }
BOOL CDlgPopup::OnLButtonUpHook(CPoint) { return FALSE; }
BOOL CDlgPopup::OnLButtonDblClkHook(CPoint) { return FALSE; }
BOOL CDlgPopup::OnRButtonDownHook(CPoint) { return FALSE; }
BOOL CDlgPopup::OnRButtonUpHook(CPoint) { return FALSE; }
BOOL CDlgPopup::OnRButtonDblClkHook(CPoint) { return FALSE; }
LRESULT CDlgPopup::OnKeyDownHook(UINT, UINT, UINT) { return 0; }
LRESULT CDlgPopup::OnKeyUpHook(UINT, UINT, UINT) { return 0; }
