// CDlgBase: the message map and the dialog's part of the input routing. The dialog has no child
// windows of its own: every control is windowless, so the dialog receives all mouse and keyboard input
// and hands it to its router (CControlHost), adding what only a dialog does: the modifier code of
// keys, Tab, dragging the window, dragging tab pages, the caption's double click and the broadcasts of
// the pre-translation.
#include <cstdlib>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiPanel.h"
#include "dui/core/DuiSystem.h"
#include "platform/DropFiles.h"
#include "platform/Edit.h"

namespace {

// Whether a control takes the pointer at a point: visible, responding and under it; a plain panel
// (a "div" that only holds controls) only where one of its controls does.
bool TakesPointerAt(CControlBase* control, CPoint point) {
    if (!control->IsControlVisible() || !control->GetResponse() || !control->PtInRect(point) ||
        !control->OnCheckMouseResponse(0, point)) {
        return false;
    }
    if (!DuiIsPlainPanel(control)) return true;
    for (const auto& child : control->GetControls()) {
        if (TakesPointerAt(child.get(), point)) return true;
    }
    return false;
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
        case WM_NCHITTEST:
            return OnNcHitTest(point);
        case WM_MOUSEACTIVATE:
            return OnMouseActivate(message, wParam, lParam);
        case WM_LBUTTONDOWN:
            OnLButtonDown(flags, point);
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(flags, point);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(flags, point);
            return 0;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_NCLBUTTONDBLCLK:
            OnNcLButtonDblClk(flags, point);
            return 0;
        case WM_RBUTTONDOWN:
            OnRButtonDown(flags, point);
            return 0;
        case WM_RBUTTONDBLCLK:
            OnRButtonDblClk(flags, point);
            return 0;
        case WM_RBUTTONUP:
            OnRButtonUp(flags, point);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(flags, point);
            return 0;
        case WM_MOUSEWHEEL:
            return OnMouseWheel(LOWORD(wParam), static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)), point);
        case WM_MOUSELEAVE:
            return OnMouseLeave();
        case WM_MOUSEHOVER:
            return 0;
        // A system key (Alt+F4, Alt alone, F10) that no control takes keeps its meaning for the window.
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (!OnKeyDown(flags, LOWORD(lParam), HIWORD(lParam)) && message == WM_SYSKEYDOWN) return Default();
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (!OnKeyUp(flags, LOWORD(lParam), HIWORD(lParam)) && message == WM_SYSKEYUP) return Default();
            return 0;
        // Typed characters and the input method's text go to the focus control (a windowless text
        // field); what it does not take keeps its default handling.
        case WM_CHAR:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_ENDCOMPOSITION:
            if (CControlBase* focus = m_host.GetFocusControl();
                focus && focus->OnControlTextInput(message, wParam, lParam)) {
                return 0;
            }
            break;
        case WM_CREATE:
            return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        case WM_SIZE:
            OnSize(flags, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case DUI_WM_END_DIALOG:
            return OnEndDialogMessage(wParam, lParam);
        case WM_CLOSE:
            DoCloseWindow();
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_NCACTIVATE:
            return OnNcActivate(static_cast<BOOL>(wParam));
        case WM_SETFOCUS:
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_NCPAINT:
            OnNcPaint();
            return 0;
        case WM_ERASEBKGND:
            return TRUE;
        case WM_DISPLAYCHANGE:
            OnDisplayChange();
            return 0;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(m_hIcon);
        case WM_NCCALCSIZE:
            return OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        case WM_GETMINMAXINFO:
            Default();
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
            return 0;
        case WM_WINDOWPOSCHANGING:
            OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
            return 0;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case DUI_WM_SKIN:
            return OnSkinMessage(wParam, lParam);
        case DUI_WM_RUN_TASK:
            return OnDuiTaskMessage(wParam, lParam);
        case DUI_WM_TRAY:
            return OnTrayMessage(wParam, lParam);
        case DUI_WM_REPAINT:
            return OnRepaintMessage(wParam, lParam);
        case WM_NCDESTROY: {
            LRESULT result = CDialog::WindowProc(message, wParam, lParam);
            if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->OnDialogWindowChanged(this);
            return result;
        }
        default:
            break;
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
    m_animation.Close();
    Default();
}

BOOL CDlgBase::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONUP) {
        m_host.RelayTooltipEvent(pMsg);
    }
    if (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_RBUTTONUP) {
        UINT message = pMsg->message == WM_LBUTTONDOWN ? DUI_MSG_DLG_LBUTTON_DOWN : DUI_MSG_DLG_RBUTTON_UP;
        if (DuiSystem* system = DuiSystem::GetInstancePointer())
            system->CallDuiHandler(m_uID, m_strName, message, 0, 0);
    }
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd != m_hWnd && ::IsChild(m_hWnd, pMsg->hwnd) &&
        IsEditWindow(pMsg->hwnd)) {
        return DialogKeyFromEdit(pMsg->hwnd, static_cast<UINT>(pMsg->wParam));
    }
    return CDialog::PreTranslateMessage(pMsg);
}

bool CDlgBase::IsEditWindow(HWND hWnd) {
    char16_t name[16] = {};
    return ::GetClassNameW(hWnd, name, 16) > 0 && CString(name).CompareNoCase(WC_EDIT) == 0;
}

// The keys of the dialog's keyboard navigation that a native edit (an edit control's text while it is
// typed) does not use: Tab and Shift+Tab move the focus as from the dialog itself, Escape goes to the
// controls' shortcuts, and so does Enter unless the edit takes it (ES_WANTRETURN). TRUE: the key was
// the dialog's and the edit never sees it.
BOOL CDlgBase::DialogKeyFromEdit(HWND hEdit, UINT nChar) {
    const UINT modifier = GetModifierCode();
    if (nChar == VK_TAB && (modifier == 0 || modifier == 0x10)) {
        if (!m_host.MoveFocusByTab(modifier == 0x10)) return FALSE;
        // A control without a native window took the focus: the keyboard comes back to the dialog
        // from the edit it left (hidden now), so that nothing is typed into it unseen.
        HWND focus = ::GetFocus();
        if (m_hWnd && ::IsWindow(m_hWnd) && (!focus || !::IsWindowVisible(focus))) ::SetFocus(m_hWnd);
        return TRUE;
    }
    if (nChar == VK_ESCAPE) return m_host.Key(true, nChar, 1, modifier);
    if (nChar == VK_RETURN && !(::GetWindowLongW(hEdit, GWL_STYLE) & (ES_WANTRETURN | ES_MULTILINE))) {
        m_host.Key(true, nChar, 1, modifier);
        return TRUE;
    }
    return FALSE;
}

// ---- Mouse -------------------------------------------------------------------------------------------

void CDlgBase::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_host.MouseMove(nFlags, point) == CControlHost::MoveResult::kMovedWindow) Default();
}

void CDlgBase::TrackControlDrag(UINT nFlags, CPoint point) {
    if (m_bDragPending && (std::abs(point.x - m_ptDragStart.x) > 3 || std::abs(point.y - m_ptDragStart.y) > 3)) {
        m_bDragging = TRUE;
        m_bDragPending = FALSE;
        m_bVisibleRectPending = true;
    }
    if (!m_bDragging) {
        m_ptDragCurrent = CPoint(-1, -1);
        return;
    }
    m_ptDragCurrent = point;
    ForEachIndex(m_vecControl, [&](CControlBase* control) {
        if (control->GetName() != u"layout_full") return false;
        if (m_bVisibleRectPending && control->GetRect().PtInRect(point)) {
            if (DuiSystem* system = DuiSystem::GetInstancePointer()) {
                system->CallDuiHandler(0, u"visibleRect", DUI_MSG_NOTICE, 0, 0);
            }
            control->UpdateControl(TRUE, FALSE);
            m_bVisibleRectPending = false;
        }
        control->OnDragMouseMove(nFlags, point);
        return false;
    });
}

void CDlgBase::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_nActivatable) SetFocus();
    if (IsEmptyCaptionSpot(point)) {
        // The caption is the window's handle, also where a panel of it has no control.
        m_host.DropFocusUnlessHovered();
        DragWindowFrom(point);
        Default();
        return;
    }
    if (m_host.LeftPress(nFlags, point)) return;
    Default();
}

bool CDlgBase::IsEmptyCaptionSpot(CPoint point) {
    CControlBase* caption = GetBaseControl(CString(u"win.caption"));
    if (!caption) caption = GetBaseControl(DUI_ID_CAPTION);
    if (!caption || !caption->GetRect().PtInRect(point)) return false;
    for (auto* list : {&m_vecBaseControl, &m_vecControl}) {
        for (size_t i = 0; i < list->size(); ++i) {
            CControlBase* control = (*list)[i].get();
            if (control != caption && TakesPointerAt(control, point)) return false;
        }
    }
    return true;
}

void CDlgBase::DragWindowFrom(CPoint point) {
    if (!m_nWndDrag) return;
    if (m_nActivatable) {
        // The non-client messages carry screen points: the window core's move loop moves the window
        // by the pointer's travel from this point.
        CPoint screen = point;
        ClientToScreen(&screen);
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    } else {
        // The window core's move loop would activate the window: it follows the pointer itself.
        m_host.BeginWindowDrag(point);
    }
}

void CDlgBase::OnLButtonUp(UINT nFlags, CPoint point) {
    m_host.LeftRelease(nFlags, point);
    Default();
}

void CDlgBase::OnLButtonDblClk(UINT nFlags, CPoint point) {
    // Only the empty caption maximises: a double click on a button of it is the button's.
    const bool caption = IsEmptyCaptionSpot(point);
    m_host.LeftDoubleClick(nFlags, point);
    if (caption) {
        CPoint screen = point;
        ClientToScreen(&screen);
        PostMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
    Default();
}

void CDlgBase::OnRButtonDown(UINT nFlags, CPoint point) {
    if (m_nActivatable) SetFocus();
    m_host.RightPress(nFlags, point);
    Default();
}

void CDlgBase::OnRButtonUp(UINT nFlags, CPoint point) {
    m_host.RightRelease(nFlags, point);
    Default();
}

void CDlgBase::OnRButtonDblClk(UINT nFlags, CPoint point) {
    m_host.RightDoubleClick(nFlags, point);
    Default();
}

void CDlgBase::OnCaptureChanged(HWND) {
    m_host.CaptureLost();
    if ((m_bDragging || m_bDragPending) && m_pDragSource) {
        ::SetCursor(m_hSavedCursor);
        EndControlDrag();
    }
    Default();
}

LRESULT CDlgBase::OnMouseLeave() {
    m_host.MouseLeave();
    return 0;
}

BOOL CDlgBase::OnMouseWheel(UINT, short zDelta, CPoint pt) {
    ScreenToClient(&pt);
    return m_host.Wheel(zDelta, pt);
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
    if (nChar == VK_TAB && (modifier == 0 || modifier == 0x10) && m_host.MoveFocusByTab(modifier == 0x10)) return TRUE;
    return m_host.Key(true, nChar, 1, modifier);
}

BOOL CDlgBase::OnKeyUp(UINT nChar, UINT, UINT nFlags) { return m_host.Key(false, nChar, 1, nFlags); }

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
    if (CControlBase* source = m_pDragSource.Get()) source->SetRect(source->GetRect());
    m_bDragging = FALSE;
    m_bDragPending = FALSE;
    m_pDragSource.Reset();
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
        if (control->GetRole() == DuiControlRole::Backdrop || !control->PtInRect(point)) continue;
        if (control->IsDropTarget()) return control->OnDropPage(strPageXml, strPageKind);
        return control->DropPageAtPoint(point, strPageXml, strPageKind);
    }
    return FALSE;
}
