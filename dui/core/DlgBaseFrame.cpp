// CDlgBase: the frame without a platform caption or border (resizing, maximising, the narrow lite
// layout at the right edge of the screen), activation and automatic closing, the system buttons, the
// DUI timers of the dialog, and the private messages through which the rest of the program talks to a
// dialog: running a task on the UI thread (1027), the tray icon (1028), ending the dialog (1029) and
// the record of a second instance of the program.
#include <algorithm>
#include <memory>

#include "dui/core/DlgBase.h"
#include "dui/core/DlgSkin.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/DuiTask.h"
#include "platform/Profile.h"
#include "platform/WindowDC.h"

namespace {

// The system buttons of the base layer.
enum class SystemButton { None, Minimize, Maximize, MaximizeLite, Close, Skin };

struct SystemButtonEntry {
    UINT id;
    const char16_t* name;
    SystemButton button;
};
constexpr SystemButtonEntry kSystemButtons[] = {{DUI_ID_BUTTON_MIN, u"button.min", SystemButton::Minimize},
                                                {DUI_ID_BUTTON_MAX, u"button.max", SystemButton::Maximize},
                                                {DUI_ID_BUTTON_MAX, u"button.max.lite", SystemButton::MaximizeLite},
                                                {DUI_ID_BUTTON_CLOSE, u"button.close", SystemButton::Close},
                                                {DUI_ID_BUTTON_SKIN, u"button.skin", SystemButton::Skin}};

// Both max buttons share id 901: a control is first recognised by its name, then by its id.
SystemButton RecogniseSystemButton(CControlBase* control) {
    for (const SystemButtonEntry& entry : kSystemButtons) {
        if (control->GetName() == entry.name) return entry.button;
    }
    for (const SystemButtonEntry& entry : kSystemButtons) {
        if (control->IsThisObject(entry.id, entry.name)) return entry.button;
    }
    return SystemButton::None;
}

void ShowNamed(CControlBase* control, BOOL show) {
    if (control) control->ShowControl(show);
}

}  // namespace

// ---- System buttons ----------------------------------------------------------------------------------

bool CDlgBase::OnChildMessage(CControlBase* pSender, const DuiEvent& event) {
    if (!pSender) return true;
    if (IsBaseLayerControl(pSender)) {
        CControlBase* base = pSender;
        switch (RecogniseSystemButton(base)) {
            case SystemButton::Minimize:
                if (event.IsClick()) {
                    OnMinimize();
                    m_bMinimizedByButton = true;
                }
                return true;
            case SystemButton::Maximize:
                if (event.IsClick()) OnMaximize();
                return true;
            case SystemButton::MaximizeLite:
                if (event.IsClick()) OnMaximizeLite();
                return true;
            case SystemButton::Skin:
                if (event.IsClick()) OnSkin();
                return true;
            case SystemButton::Close: {
                const CString& action = base->GetAction();
                if (action == u"hide-window") {
                    ShowWindow(SW_HIDE);
                } else if (event.IsClick()) {
                    // A click takes the road of every close of the window.
                    DoCloseWindow();
                } else if (action == u"close-check-window" && m_pDuiHandler) {
                    m_pDuiHandler->OnCloseCheck();
                }
                return true;
            }
            case SystemButton::None:
                break;
        }
    }
    return false;
}

bool CDlgBase::IsBaseLayerControl(const CControlBase* pControl) const {
    for (const auto* list : {&m_vecBaseControl, &m_vecBaseArea}) {
        for (const auto& control : *list) {
            if (control.get() == pControl) return true;
        }
    }
    return false;
}

void CDlgBase::DoCloseWindow() {
    if (CControlBase* close = GetBaseControl(CString(u"button.close"))) {
        const CString& action = close->GetAction();
        if (action == u"hide-window") {
            ShowWindow(SW_HIDE);
        } else if (action == u"close-check-window") {
            // A window that asks before it closes asks whichever way it is closed.
            if (m_pDuiHandler) m_pDuiHandler->OnCloseCheck();
            if (DuiSystem::ShowDuiDialog(u"dlg_CloseWindow", nullptr, CString(), TRUE, 999, nullptr) == 1)
                PostMessage(DUI_WM_END_DIALOG, IDNO, 0);
        } else {
            PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
        }
    } else if (CControlBase* quotesClose = GetBaseControl(CString(u"compositequotes.close"))) {
        quotesClose->SendParentMessage(DuiEvent(DuiEventKind::Clicked));
    } else {
        // A window without a close button (a form with its own 取消) closes as Escape closes it, as a
        // desktop's dialogs do.
        m_host.Key(true, VK_ESCAPE, 1, 0);
    }
}

void CDlgBase::OnMinimize() {
    ShowWindow(SW_MINIMIZE);
    ShowOwnedPopups(TRUE);
}

int CDlgBase::OnMaximize() {
    if (IsZoomed()) {
        ShowWindow(SW_RESTORE);
        return 0;
    }
    // The desktop here has no auto-hiding taskbar to leave room for, so the window fills the work
    // area as maximised.
    ShowWindow(SW_MAXIMIZE);
    return 1;
}

int CDlgBase::OnMaximizeLite() {
    RefreshMonitorInfo();
    CRect rc;
    GetWindowRect(&rc);
    if (IsFullHeight()) {
        SetWindowPos(HWND_NOTOPMOST, 0, 0, m_nMaxWidth, m_nHeight, SWP_NOMOVE);
        return 0;
    }
    CRect work = RecordedWorkArea();
    SetWindowPos(HWND_NOTOPMOST, rc.left, 0, m_nMaxWidth, work.Height(), SWP_SHOWWINDOW);
    return 1;
}

void CDlgBase::OnSkin() { DuiOpenSkinChooser(this); }

void CDlgBase::OnMaxRestore() {
    CControlBase* button = GetBaseControl(CString(u"button.max"));
    if (!button) return;
    const BOOL maximised = IsZoomed();
    auto* fontButton = dynamic_cast<CControlBaseFont*>(button);
    auto switchLook = [&](const CString& skin, const char16_t* tip, int imgChange) {
        button->SetTooltipText(tip);
        if (fontButton) {
            fontButton->SetImageCount(4);
            fontButton->SetSkinAttribute(skin, TRUE);
        }
        button->UpdateControl(TRUE);
        button->SetImgChange(imgChange);
    };
    // The look follows the state: a window that is still maximised at its next size (a window manager
    // sends several) keeps the restore look instead of going back to the maximise one.
    if (maximised) {
        if (button->GetImgChange() == 1 && !button->GetSkin2().IsEmpty()) switchLook(button->GetSkin2(), u"還原", 0);
    } else if (!button->GetSkin1().IsEmpty()) {
        switchLook(button->GetSkin1(), u"最大化", 1);
    }
}

void CDlgBase::OnNcLButtonDblClk(UINT, CPoint) {
    // The default maximises or restores on the caption; there is no auto-hiding taskbar to adjust for.
    Default();
}

// ---- Frame -------------------------------------------------------------------------------------------

void CDlgBase::OnSize(UINT nType, int, int) {
    Default();
    bool minimised = nType == SIZE_MINIMIZED;
    if (!minimised) {
        CRect rcWindow;
        GetWindowRect(&rcWindow);
        rcWindow.OffsetRect(-rcWindow.left, -rcWindow.top);
        // The window takes the region over.
        m_hWndRgn = ::CreateRectRgnIndirect(&rcWindow);
        ::SetWindowRgn(m_hWnd, m_hWndRgn, TRUE);
        int border = IsZoomed() ? 0 : 3;
        m_nBorderWidth = border;
        m_nBorderHeight = border;
        ApplyTransparency();
        if (CControlBase* frame = GetBaseControl(DUI_ID_FRAME)) {
            if (m_nFrameWLT == 0) frame->SetVisible(!IsZoomed());
        }
    }
    CRect rcClient;
    GetClientRect(&rcClient);
    CDuiObject::SetRect(rcClient);
    OnLayout(rcClient);
    OnMaxRestore();
    if (!minimised) {
        // Every control moves: each one's update would walk the controls drawn above it (quadratic in
        // their number), so the pass marks them all out of date once when it ends.
        m_bLayingOut = true;
        for (auto* list : {&m_vecBaseArea, &m_vecBaseControl, &m_vecArea, &m_vecControl}) {
            for (size_t i = 0; i < list->size(); ++i) (*list)[i]->RefreshPosition();
        }
        m_bLayingOut = false;
        ClearControlsUpdate();
        // The hover control follows the new layout; once: each hit test walks every control.
        RefreshHover();
    }
    InvalidateRect(nullptr);
}

void CDlgBase::OnWindowPosChanging(WINDOWPOS* lpwndpos) {
    Default();
    if (lpwndpos->flags & SWP_NOSIZE) return;
    CRect rcNew(lpwndpos->x, lpwndpos->y, lpwndpos->x + lpwndpos->cx, lpwndpos->y + lpwndpos->cy);
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromRect(&rcNew, MONITOR_DEFAULTTONEAREST), &info);
    CRect work(info.rcWork);
    if (GetStyle() & WS_MAXIMIZE) {
        lpwndpos->cy = work.Height();
        if (!GetBaseControl(CString(u"button.max.lite"))) lpwndpos->cx = work.Width();
    }
    // Never smaller than the dialog's least size, as far as the work area there allows.
    CSize minimum = MinimumSizeWithin(work);
    lpwndpos->cx = std::max(lpwndpos->cx, static_cast<int>(minimum.cx));
    lpwndpos->cy = std::max(lpwndpos->cy, static_cast<int>(minimum.cy));
}

void CDlgBase::OnDisplayChange() {
    if (!IsZoomed()) {
        Default();
        return;
    }
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
    SetWindowPos(HWND(nullptr), 0, 0, info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

LRESULT CDlgBase::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp) {
    RECT* target = bCalcValidRects ? &lpncsp->rgrc[0] : reinterpret_cast<RECT*>(lpncsp);
    if (!target) return Default();
    RECT window = *target;
    Default();
    // A minimised window keeps the empty client area the window core gives it.
    if (GetStyle() & WS_MINIMIZE) return 0;
    *target = window;
    if (bCalcValidRects && m_nResizable) ::InflateRect(target, -1, -1);
    return 0;
}

LRESULT CDlgBase::OnNcHitTest(CPoint point) {
    if (m_nResizable == 0) return HTCLIENT;
    ScreenToClient(&point);
    CRect rc;
    GetWindowRect(&rc);
    const int x = point.x, y = point.y, w = rc.Width(), h = rc.Height();
    const int bx = m_nBorderWidth, by = m_nBorderHeight;
    if (x < bx && y < by) return HTTOPLEFT;
    if (x <= bx && y >= h - by) return HTBOTTOMLEFT;
    if (x > w - bx && y < by) return HTTOPRIGHT;
    if (x >= w - bx && y >= h - by) return HTBOTTOMRIGHT;
    if (x < bx) return HTLEFT;
    if (x >= w - bx) return HTRIGHT;
    if (y < by) return HTTOP;
    if (y > h - by) return HTBOTTOM;
    return HTCLIENT;
}

// ---- Activation --------------------------------------------------------------------------------------

bool CDlgBase::CloseOnDeactivation() {
    if (!m_nAutoClose) return false;
    PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
    return true;
}

BOOL CDlgBase::OnNcActivate(BOOL bActive) {
    m_bActive = bActive;
    if (!bActive) {
        switch (m_host.Deactivate()) {
            case CControlHost::DeactivateResult::kClosed:
                return TRUE;
            case CControlHost::DeactivateResult::kReleasedPress:
                InvalidateRect(nullptr);
                return TRUE;
            case CControlHost::DeactivateResult::kLostPointer:
                break;
        }
        CPoint cursor;
        ::GetCursorPos(&cursor);
        bool report = true;
        if (HWND parent = ::GetParent(m_hWnd)) {
            CPoint inParent = cursor;
            ::ScreenToClient(parent, &inParent);
            CRect rcParent;
            ::GetClientRect(parent, &rcParent);
            if (rcParent.PtInRect(inParent)) report = false;
        }
        DuiSystem* system = DuiSystem::GetInstancePointer();
        if (report && system) {
            CPoint inClient = cursor;
            ScreenToClient(&inClient);
            if (!m_rc.PtInRect(inClient)) system->CallDuiHandler(m_uID, m_strName, DUI_MSG_DLG_LBUTTON_DOWN, 0, 0);
            CRect rcWindow;
            GetWindowRect(&rcWindow);
            if (!rcWindow.PtInRect(cursor)) {
                system->CallDuiHandler(m_uID, m_strName, DUI_MSG_DLG_LEAVE_WINDOW, 0, 0);
                if (GetBaseControl(CString(u"button.max.lite")) &&
                    GetPrivateProfileInt(u"SYS", u"HIDE_LITE", 0, m_strUserSetFile) == 1) {
                    CollapseToLiteStrip();
                }
            }
        }
    } else if (m_bLiteCollapsed && m_bMinimizedByButton) {
        m_bMinimizedByButton = false;
        CRect rc;
        GetWindowRect(&rc);
        if (rc.Width() < m_nMaxWidth) {
            ShowWindow(SW_SHOWNORMAL);
            SetWindowPos(HWND_NOTOPMOST, RecordedWorkArea().right - m_nMaxWidth, 0, m_nMaxWidth, rc.Height(),
                         SWP_SHOWWINDOW);
            SetForegroundWindow();
        }
        for (const char16_t* name : {u"button.close", u"button.max.lite", u"button.min", u"button.skin", u"title"}) {
            ShowNamed(GetBaseControl(CString(name)), TRUE);
        }
        ShowNamed(GetControl(CString(u"dlg.mode.btn")), TRUE);
        ShowNamed(GetControl(CString(u"layout_lite")), TRUE);
        ShowNamed(GetControl(CString(u"expand.lite.popup")), FALSE);
    }
    InvalidateRect(nullptr);
    return TRUE;
}

void CDlgBase::CollapseToLiteStrip() {
    CRect rc;
    GetWindowRect(&rc);
    if (rc.Width() < m_nWidth) return;
    SetWindowPos(HWND_TOPMOST, RecordedWorkArea().right - m_nWidth - 4, 0, m_nWidth, rc.Height(), SWP_SHOWWINDOW);
    for (const char16_t* name : {u"button.close", u"button.max.lite", u"button.min", u"button.skin", u"title"}) {
        ShowNamed(GetBaseControl(CString(name)), FALSE);
    }
    ShowNamed(GetControl(CString(u"dlg.mode.btn")), FALSE);
    ShowNamed(GetControl(CString(u"layout_lite")), FALSE);
    if (CControlBase* expand = GetControl(CString(u"expand.lite.popup"))) {
        expand->ShowControl(TRUE);
        expand->SetPosStr(u"0,%45,15,%55");
    }
}

// ---- Timers ------------------------------------------------------------------------------------------

void CDlgBase::OnTimer(UINT uTimerID) {
    if (!m_animation.IsTick(uTimerID)) return;
    m_controls.Tick();
    // A tick may have ended the dialog (a control's step that closes it): only a tick still running
    // looks for what animates.
    if (m_animation.IsTick(uTimerID)) m_animation.AfterTick(AnyControlAnimating());
}

bool CDlgBase::AnyControlAnimating() const {
    auto animates = [](const std::unique_ptr<CControlBase>& control) { return control->HasAnimation(); };
    return std::any_of(m_vecBaseControl.begin(), m_vecBaseControl.end(), animates) ||
           std::any_of(m_vecControl.begin(), m_vecControl.end(), animates);
}

void CDlgBase::OnTimer(UINT uTimerID, CString strTimerName) {
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->CallDuiHandlerTimer(uTimerID, strTimerName);
}

// ---- Private messages --------------------------------------------------------------------------------

LRESULT CDlgBase::OnDuiTaskMessage(WPARAM wParam, LPARAM lParam) {
    return DuiTaskManager::RunPostedTask(reinterpret_cast<DuiCore::IBaseTask*>(wParam),
                                         reinterpret_cast<DuiTaskManager*>(lParam));
}

LRESULT CDlgBase::OnEndDialogMessage(WPARAM wParam, LPARAM) {
    int code = static_cast<int>(wParam);
    // A refused OK leaves the dialog as it was: open, with its timers running.
    if (code == IDOK && m_pDuiHandler && !m_pDuiHandler->CanCloseOK()) return 0;
    RemoveAllDuiTimer();
    m_animation.Close();
    if (code == IDOK) {
        OnOK();
    } else if (code == IDCANCEL) {
        OnCancel();
    } else {
        EndDialog(code);
    }
    if (m_bModeless) {
        // The dialog is deleted here: nothing of it is touched afterwards.
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->RemoveDuiDialog(this);
    }
    return 0;
}

LRESULT CDlgBase::OnTrayMessage(WPARAM, LPARAM lParam) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    switch (static_cast<UINT>(lParam)) {
        case WM_LBUTTONDOWN:
            DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::Clicked).From(800, u"tray.icon"), CString(), this);
            break;
        case WM_LBUTTONDBLCLK:
            if (system && system->GetConfig(u"trayDbClickMsg") == u"1") {
                DuiSystem::AddDuiActionTask(DuiEvent(DuiEventKind::Pressed).From(800, u"tray.icon"), CString(), this);
            } else {
                SetForegroundWindow();
                ShowWindow(SW_SHOWNORMAL);
                ShowWindow(SW_SHOW);
                UpdateWindow();
                BringWindowToTop();
            }
            break;
        case WM_RBUTTONUP:
            ShowTrayMenu();
            break;
        default:
            break;
    }
    return 0;
}

void CDlgBase::SetTrayMenu(CDuiHandler* pHandler, const CString& strMenuName) {
    m_pTrayHandler = pHandler;
    m_strTrayMenuName = strMenuName;
}

void CDlgBase::ShowTrayMenu() {
    CString name = m_strTrayMenuName.IsEmpty() ? CString(u"menu_tray") : m_strTrayMenuName;
    if (name.IsEmpty()) return;
    SetForegroundWindow();
    DuiMenuRequest request;
    request.xml = name;
    request.opener = this;
    request.owner = this;
    request.handler = m_pTrayHandler;
    ::GetCursorPos(&request.point);
    request.message = DUI_WM_MENU_CLOSED;
    request.tray = true;
    DuiOpenMenu(request);
}

LRESULT CDlgBase::OnInterprocessMessage(WPARAM wParam, LPARAM) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system || system->GetDuiDialog(0) != this || wParam != system->GetAppMessageId()) return 0;
    // The record comes from the runtime's own copy, which the single-instance channel filled after
    // checking its size; its texts always end inside their fields.
    auto record = std::make_unique<DuiInterprocessRecord>();
    if (!system->GetInterprocessRecord(*record)) return 0;
    if (CString(record->key) != system->GetConfig(u"appMutex")) return 0;
    system->CallDuiHandler(static_cast<UINT>(record->uID), CString(record->name), static_cast<UINT>(record->msg),
                           static_cast<WPARAM>(static_cast<UINT>(record->wParam)),
                           reinterpret_cast<LPARAM>(record.get()));
    return 1;
}
