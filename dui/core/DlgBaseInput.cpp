// CDlgBase: the message map and the input routing. The dialog has no child windows of its own: every
// control is windowless, so the dialog receives all mouse and keyboard input and hands it to its
// controls (the hover control, the focus control and the tab order, mouse capture, the wheel, keys
// with their modifier code, dragging the window, dragging tab pages, tooltips, pre-translation).
#include <cstdlib>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "platform/DropFiles.h"

namespace {

// A control takes part in the hit test when it is visible through its ancestors, the point is in
// it and it responds.
bool IsHit(CControlBase* control, CPoint point) {
    return control && control->IsControlVisible() && control->PtInRect(point) && control->GetResponse();
}

bool IsTabCandidate(CControlBase* control) {
    return control->IsControlVisible() && !control->GetDisable() && control->IsTabStop();
}

// Both lists are walked by index and re-read at each step: a control's handler may add or remove
// controls while it runs.
template <class List, class Fn>
void ForEachIndex(List& list, Fn fn) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (fn(list[i].get())) return;
    }
}

}  // namespace

// ---- The message map ---------------------------------------------------------------------------------

LRESULT CDlgBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    UINT flags = static_cast<UINT>(wParam);
    switch (message) {
        case WM_NCHITTEST: return OnNcHitTest(point);
        case WM_MOUSEACTIVATE: return OnMouseActivate(message, wParam, lParam);
        case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return 0;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, point); return 0;
        case WM_LBUTTONUP: OnLButtonUp(flags, point); return 0;
        case WM_CAPTURECHANGED: OnCaptureChanged(reinterpret_cast<HWND>(lParam)); return 0;
        case WM_NCLBUTTONDBLCLK: OnNcLButtonDblClk(flags, point); return 0;
        case WM_RBUTTONDOWN: OnRButtonDown(flags, point); return 0;
        case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, point); return 0;
        case WM_RBUTTONUP: OnRButtonUp(flags, point); return 0;
        case WM_MOUSEMOVE: OnMouseMove(flags, point); return 0;
        case WM_MOUSEWHEEL:
            return OnMouseWheel(LOWORD(wParam), static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)), point);
        case WM_MOUSELEAVE: return OnMouseLeave();
        case WM_MOUSEHOVER: return 0;
        // A system key (Alt+F4, Alt alone, F10) that no control takes keeps its meaning for the window.
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (!OnKeyDown(flags, LOWORD(lParam), HIWORD(lParam)) && message == WM_SYSKEYDOWN) return Default();
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (!OnKeyUp(flags, LOWORD(lParam), HIWORD(lParam)) && message == WM_SYSKEYUP) return Default();
            return 0;
        case WM_CREATE: return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        case WM_SIZE: OnSize(flags, LOWORD(lParam), HIWORD(lParam)); return 0;
        case DUI_WM_END_DIALOG: return OnEndDialogMessage(wParam, lParam);
        case WM_CLOSE: DoCloseWindow(); return 0;
        case WM_DESTROY: OnDestroy(); return 0;
        case WM_NCACTIVATE: return OnNcActivate(static_cast<BOOL>(wParam));
        case WM_SETFOCUS: return 0;
        case WM_PAINT: OnPaint(); return 0;
        case WM_NCPAINT: OnNcPaint(); return 0;
        case WM_ERASEBKGND: return TRUE;
        case WM_DISPLAYCHANGE: OnDisplayChange(); return 0;
        case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(m_hIcon);
        case WM_NCCALCSIZE: return OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        case WM_GETMINMAXINFO:
            Default();
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
            return 0;
        case WM_WINDOWPOSCHANGING: OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); return 0;
        case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
        case DUI_WM_SKIN: return OnSkinMessage(wParam, lParam);
        case DUI_WM_RUN_TASK: return OnDuiTaskMessage(wParam, lParam);
        case DUI_WM_TRAY: return OnTrayMessage(wParam, lParam);
        case DUI_WM_REPAINT: return OnRepaintMessage(wParam, lParam);
        case WM_NCDESTROY: {
            LRESULT result = CDialog::WindowProc(message, wParam, lParam);
            if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->OnDialogWindowChanged(this);
            return result;
        }
        default: break;
    }
    if (message == DuiSystem::GetApplicationMessage()) return OnInterprocessMessage(wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}

int CDlgBase::OnCreate(LPCREATESTRUCT) {
    ApplyResizeStyle();
    ::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The platform's creation hook does not call it; the framework calls it for every new window.
    PreSubclassWindow();
    return static_cast<int>(Default());
}

void CDlgBase::PreSubclassWindow() {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system || system->GetConfig(u"enableDragFile") != u"0") DragAcceptFiles(m_hWnd, TRUE);
    CDialog::PreSubclassWindow();
}

LRESULT CDlgBase::OnMouseActivate(UINT, WPARAM, LPARAM) { return m_nActivatable ? Default() : MA_NOACTIVATE; }

void CDlgBase::OnDestroy() {
    RemoveAllDuiTimer();
    Default();
}

BOOL CDlgBase::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONUP) {
        if (m_wndToolTip.GetSafeHwnd()) m_wndToolTip.RelayEvent(pMsg);
    }
    if (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_RBUTTONUP) {
        UINT message = pMsg->message == WM_LBUTTONDOWN ? DUI_MSG_DLG_LBUTTON_DOWN : DUI_MSG_DLG_RBUTTON_UP;
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->CallDuiHandler(m_uID, m_strName, message, 0, 0);
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// ---- Mouse -------------------------------------------------------------------------------------------

void CDlgBase::RefreshHover() {
    if (!GetSafeHwnd()) return;
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    OnMouseMove(0, point);
}

void CDlgBase::OnMouseMove(UINT nFlags, CPoint point) {
    if (!m_bTracking) {
        TRACKMOUSEEVENT track;
        track.cbSize = sizeof(TRACKMOUSEEVENT);
        track.dwFlags = TME_HOVER | TME_LEAVE;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = 1;
        m_bTracking = ::TrackMouseEvent(&track);
    }

    if (m_bWndDragByMouse) {
        CPoint screen = point;
        ClientToScreen(&screen);
        if (std::abs(screen.x - m_ptWndDragStart.x) > 5 || std::abs(screen.y - m_ptWndDragStart.y) > 5) {
            CRect rc;
            GetWindowRect(&rc);
            MoveWindow(m_ptWndDragOrigin.x + screen.x - m_ptWndDragStart.x,
                       m_ptWndDragOrigin.y + screen.y - m_ptWndDragStart.y, rc.Width(), rc.Height(), TRUE);
        }
        Default();
        return;
    }

    if (m_pControl && m_bTracking &&
        ((m_pControl->PtInRect(point) && m_pControl->OnCheckMouseResponse(nFlags, point)) || m_bIsLButtonDown)) {
        m_pControl->OnMouseMove(nFlags, point);
    }

    if (m_bDragPending && (std::abs(point.x - m_ptDragStart.x) > 3 || std::abs(point.y - m_ptDragStart.y) > 3)) {
        m_bDragging = TRUE;
        m_bDragPending = FALSE;
        m_bVisibleRectPending = true;
    }
    if (m_bDragging) {
        m_ptDragCurrent = point;
        ForEachIndex(m_vecControl, [&](CControlBase* control) {
            if (control->GetName() != u"layout_full") return false;
            if (m_bVisibleRectPending && control->GetRect().PtInRect(point)) {
                if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->CallDuiHandler(0, u"visibleRect", 0, 0, 0);
                control->UpdateControl(TRUE, FALSE);
                m_bVisibleRectPending = false;
            }
            control->OnDragMouseMove(nFlags, point);
            return false;
        });
    } else {
        m_ptDragCurrent = CPoint(-1, -1);
    }

    if (m_bIsLButtonDown) {
        if (m_pCapturedControl) m_pCapturedControl->OnMouseMove(nFlags, point);
        return;
    }

    CControlBase* hover = nullptr;
    if (m_bTracking) {
        ForEachIndex(m_vecBaseControl, [&](CControlBase* control) {
            control->OnMouseMove(nFlags, point);
            if (IsHit(control, point)) hover = control;
            return false;
        });
        if (!hover) {
            ForEachIndex(m_vecControl, [&](CControlBase* control) {
                control->OnMouseMove(nFlags, point);
                if (IsHit(control, point)) hover = control;
                return false;
            });
        }
    }
    m_pControl = hover;
}

void CDlgBase::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_nActivatable) SetFocus();
    m_bIsLButtonDblClk = FALSE;
    if (m_pFocusControl && m_pFocusControl != m_pControl) {
        CControlBase* old = m_pFocusControl;
        m_pFocusControl = nullptr;
        old->SetControlFocus(FALSE);
    }

    if (IsHit(m_pControl, point) && m_pControl->OnCheckMouseResponse(nFlags, point)) {
        m_bIsLButtonDown = TRUE;
        SetFocusControl(m_pControl);
        BOOL taken = m_pControl ? m_pControl->OnLButtonDown(nFlags, point) : FALSE;
        if (::GetCapture() != m_hWnd) {
            SetCapture();
            return;
        }
        if (taken) {
            Default();
            return;
        }
    }

    if (m_nWndDrag) {
        if (m_nActivatable) {
            // The non-client messages carry screen points: the window core's move loop moves the
            // window by the pointer's travel from this point.
            CPoint screen = point;
            ClientToScreen(&screen);
            PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
        } else {
            SetCapture();
            m_bWndDragByMouse = TRUE;
            m_ptWndDragStart = point;
            ClientToScreen(&m_ptWndDragStart);
            CRect rc;
            GetWindowRect(&rc);
            m_ptWndDragOrigin = rc.TopLeft();
        }
    }
    Default();
}

void CDlgBase::PassToHover(CPoint point, const std::function<void(CControlBase*)>& call) {
    if (!m_pControl) return;
    if (m_pControl->IsControlVisible() && m_pControl->GetResponse()) {
        call(m_pControl);
        // Re-read: the control's handler may have removed it.
        if (m_pControl && !m_pControl->GetRect().PtInRect(point)) m_pControl = nullptr;
    } else {
        m_pControl = nullptr;
    }
}

void CDlgBase::OnLButtonUp(UINT nFlags, CPoint point) {
    if (::GetCapture() == m_hWnd) ReleaseCapture();
    m_bIsLButtonDown = FALSE;
    PassToHover(point, [&](CControlBase* hover) { hover->OnLButtonUp(nFlags, point); });
    if (CControlBase* captured = m_pCapturedControl) {
        m_pCapturedControl = nullptr;
        captured->OnLButtonUp(nFlags, point);
    }
    m_bIsLButtonDblClk = FALSE;
    Default();
}

void CDlgBase::OnLButtonDblClk(UINT nFlags, CPoint point) {
    m_bIsLButtonDblClk = TRUE;
    PassToHover(point, [&](CControlBase* hover) { hover->OnLButtonDblClk(nFlags, point); });
    CControlBase* caption = GetBaseControl(CString(u"win.caption"));
    if (!caption) caption = GetBaseControl(DUI_ID_CAPTION);
    if (caption && caption->GetRect().PtInRect(point)) {
        CPoint screen = point;
        ClientToScreen(&screen);
        PostMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
    Default();
}

void CDlgBase::OnRButtonDown(UINT nFlags, CPoint point) {
    m_bIsRButtonDblClk = FALSE;
    if (m_nActivatable) SetFocus();
    if (m_pFocusControl && m_pFocusControl != m_pControl) {
        CControlBase* old = m_pFocusControl;
        m_pFocusControl = nullptr;
        old->SetControlFocus(FALSE);
    }
    if (IsHit(m_pControl, point) && m_pControl->OnCheckMouseResponse(nFlags, point)) {
        m_bIsRButtonDown = TRUE;
        SetFocusControl(m_pControl);
        if (m_pControl) m_pControl->OnRButtonDown(nFlags, point);
    }
    Default();
}

void CDlgBase::OnRButtonUp(UINT nFlags, CPoint point) {
    m_bIsRButtonDown = FALSE;
    PassToHover(point, [&](CControlBase* hover) { hover->OnRButtonUp(nFlags, point); });
    m_bIsRButtonDblClk = FALSE;
    Default();
}

void CDlgBase::OnRButtonDblClk(UINT nFlags, CPoint point) {
    m_bIsRButtonDblClk = TRUE;
    PassToHover(point, [&](CControlBase* hover) { hover->OnRButtonDblClk(nFlags, point); });
    Default();
}

void CDlgBase::OnCaptureChanged(HWND) {
    m_bWndDragByMouse = FALSE;
    m_ptWndDragStart = CPoint(-1, -1);
    m_ptWndDragOrigin = CPoint(-1, -1);
    if ((m_bDragging || m_bDragPending) && m_pDragSource) {
        ::SetCursor(m_hSavedCursor);
        EndControlDrag();
    }
    Default();
}

LRESULT CDlgBase::OnMouseLeave() {
    m_bTracking = FALSE;
    if (!m_bIsLButtonDown) {
        if (CControlBase* hover = m_pControl) {
            m_pControl = nullptr;
            hover->OnMouseMove(0, CPoint(-1, -1));
        }
        m_pControl = nullptr;
    }
    return 0;
}

BOOL CDlgBase::OnMouseWheel(UINT, short zDelta, CPoint pt) {
    ScreenToClient(&pt);
    int notches = zDelta / WHEEL_DELTA;
    UINT direction = notches <= 0 ? 1 : 0;
    int count = std::abs(notches);
    if (m_pControl && m_pControl->OnScroll(TRUE, direction, pt, count)) return TRUE;
    BOOL taken = FALSE;
    ForEachIndex(m_vecBaseControl, [&](CControlBase* control) { return (taken = control->OnScroll(TRUE, direction, pt, count)) != FALSE; });
    if (taken) return TRUE;
    ForEachIndex(m_vecControl, [&](CControlBase* control) { return (taken = control->OnScroll(TRUE, direction, pt, count)) != FALSE; });
    return taken;
}

// ---- Keys --------------------------------------------------------------------------------------------

UINT CDlgBase::GetModifierCode() {
    UINT code = 0;
    if (::GetKeyState(VK_MENU) < 0) {
        code = 0x12;
    } else if (::GetKeyState(VK_SHIFT) < 0) {
        code = 0x10;
    }
    if (::GetKeyState(VK_CONTROL) < 0) code |= 0x11;
    return code;
}

BOOL CDlgBase::OnKeyDown(UINT nChar, UINT, UINT) {
    UINT modifier = GetModifierCode();
    if (nChar == VK_TAB && (modifier == 0 || modifier == 0x10)) {
        CControlBase* next = modifier == 0 ? GetNextTabControl() : GetPrevTabControl();
        if (next && next != m_pFocusControl) {
            SetFocusControl(next);
            return TRUE;
        }
    }
    if (m_pControl && m_pControl->OnKeyDown(nChar, 1, modifier)) return TRUE;
    BOOL taken = FALSE;
    ForEachIndex(m_vecBaseControl, [&](CControlBase* control) { return (taken = control->OnKeyDown(nChar, 1, modifier)) != FALSE; });
    if (!taken) {
        ForEachIndex(m_vecControl, [&](CControlBase* control) { return (taken = control->OnKeyDown(nChar, 1, modifier)) != FALSE; });
    }
    return taken;
}

BOOL CDlgBase::OnKeyUp(UINT nChar, UINT, UINT nFlags) {
    if (m_pControl && m_pControl->OnKeyUp(nChar, 1, nFlags)) return TRUE;
    BOOL taken = FALSE;
    ForEachIndex(m_vecBaseControl, [&](CControlBase* control) { return (taken = control->OnKeyUp(nChar, 1, nFlags)) != FALSE; });
    if (!taken) {
        ForEachIndex(m_vecControl, [&](CControlBase* control) { return (taken = control->OnKeyUp(nChar, 1, nFlags)) != FALSE; });
    }
    return taken;
}

CControlBase* CDlgBase::GetNextTabControl() {
    bool passed = false;
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* control = m_vecControl[i].get();
        if (passed && IsTabCandidate(control)) return control;
        if (control == m_pFocusControl) passed = true;
    }
    bool wrap = passed || !m_pFocusControl;
    if (!m_pControl && !m_vecControl.empty()) m_pControl = m_vecControl.front().get();
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* control = m_vecControl[i].get();
        if (wrap && IsTabCandidate(control)) return control;
        if (control == m_pControl) {
            if (CControlBase* inside = control->GetNextTabControl(m_pFocusControl)) return inside;
        }
    }
    return nullptr;
}

CControlBase* CDlgBase::GetPrevTabControl() {
    bool passed = false;
    for (size_t i = m_vecControl.size(); i-- > 0;) {
        CControlBase* control = m_vecControl[i].get();
        if (passed && IsTabCandidate(control)) return control;
        if (control == m_pFocusControl) passed = true;
    }
    bool wrap = passed || !m_pFocusControl;
    if (!m_pControl && !m_vecControl.empty()) m_pControl = m_vecControl.front().get();
    for (size_t i = m_vecControl.size(); i-- > 0;) {
        CControlBase* control = m_vecControl[i].get();
        if (wrap && IsTabCandidate(control)) return control;
        if (control == m_pControl) {
            if (CControlBase* inside = control->GetPrevTabControl(m_pFocusControl)) return inside;
        }
    }
    return nullptr;
}

// ---- Tooltip -----------------------------------------------------------------------------------------

void CDlgBase::SetTooltip(CControlBase* pControl, const CString& strTooltip, CRect rc, BOOL bUseControlWidth,
                          int nTipWidth) {
    if (!m_wndToolTip.GetSafeHwnd()) return;
    m_wndToolTip.DelTool(this, 1);
    m_wndToolTip.Activate(FALSE);
    if (strTooltip.IsEmpty()) return;
    if (bUseControlWidth && pControl) {
        m_wndToolTip.SetMaxTipWidth(pControl->GetRect().Width());
    } else if (nTipWidth > 0) {
        m_wndToolTip.SetMaxTipWidth(nTipWidth);
    }
    m_wndToolTip.AddTool(this, strTooltip, &rc, 1);
    m_wndToolTip.Activate(TRUE);
    m_uTooltipCtrlID = pControl ? pControl->GetID() : 0;
}

void CDlgBase::ClearTooltip() {
    if (m_wndToolTip.GetSafeHwnd()) m_wndToolTip.DelTool(this, 1);
}

// ---- Control drag ------------------------------------------------------------------------------------

void CDlgBase::StartControlDrag(CControlBase* pSource, const CString& strWindowXml, const CString& strPageXml,
                                const CString& strPageKind) {
    m_pDragSource = pSource;
    m_strDragWindowXml = strWindowXml;
    m_strDragPageXml = strPageXml;
    m_strDragPageKind = strPageKind;
    m_bDragPending = TRUE;
    m_hSavedCursor = ::GetCursor();
    SetCapture();
}

void CDlgBase::EndControlDrag() {
    if (!DropControl(m_ptDragCurrent, m_strDragPageXml, m_strDragPageKind)) {
        DuiSystem::ShowDuiDialog(m_strDragWindowXml, this, CString(), FALSE, 999, nullptr);
    }
    if (m_pDragSource) m_pDragSource->SetRect(m_pDragSource->GetRect());
    m_bDragging = FALSE;
    m_bDragPending = FALSE;
    m_pDragSource = nullptr;
    m_strDragPageXml.Empty();
    m_strDragPageKind.Empty();
    ForEachIndex(m_vecControl, [](CControlBase* control) {
        control->ShowNativeWindows();
        control->UpdateControl(TRUE, FALSE);
        return false;
    });
}

BOOL CDlgBase::DropControl(CPoint point, const CString& strPageXml, const CString& strPageKind) {
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* control = m_vecControl[i].get();
        if (control->IsClass(u"rect") || !control->PtInRect(point)) continue;
        if (control->IsDropTarget()) return control->OnDropPage(strPageXml, strPageKind);
        return control->DropPageAtPoint(point, strPageXml, strPageKind);
    }
    return FALSE;
}
