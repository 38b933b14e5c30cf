/*
 * Hosts a native date picker inside a drawn control. Attributes must be set before OnInit, which
 * reads them while it creates the picker, gives it a font and hands it to the base class. From
 * then on the picker window passes key presses up to its control and handles its own date changes,
 * the first of which ends a blank start.
 */
#include "shell/DuiDateTimeCtrl.h"

#include <memory>

#include "dui/core/ControlSupport.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/SkinParsers.h"

// ---- The hosted picker ----------------------------------------------------------------------------------

CDateTimeCtrlDui::CDateTimeCtrlDui(CDuiDateTimeCtrl* pOwner, BYTE bNotifyKeyDown)
    : m_pOwner(pOwner), m_bNotifyKeyDown(bNotifyKeyDown) {}

LRESULT CDateTimeCtrlDui::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_KEYDOWN) return CDateTimeCtrl::WindowProc(message, wParam, lParam);
    // The handle is copied because the base handling may destroy the window. IsWindow on the copy
    // must be the first test below, before any member is read.
    HWND self = m_hWnd;
    LRESULT result = CDateTimeCtrl::WindowProc(message, wParam, lParam);
    // The picker has taken the key; a handler then hears of it (the window may have gone meanwhile).
    if (::IsWindow(self) && m_bNotifyKeyDown && m_pOwner) {
        m_pOwner->SendParentMessage(DuiEvent(DuiEventKind::KeyDown, wParam, lParam));
    }
    return result;
}

BOOL CDateTimeCtrlDui::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == DTN_DATETIMECHANGE) {
        if (m_bBlankShown) {
            m_bBlankShown = 0;
            // A null format brings back the picker's default date format, replacing the single
            // space set by ShowBlank.
            SetFormat(nullptr);
        }
        *pResult = 0;
        return TRUE;
    }
    return CDateTimeCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

void CDateTimeCtrlDui::ShowBlank() {
    SetFormat(u" ");
    m_bBlankShown = 1;
}

// ---- The control ----------------------------------------------------------------------------------------

CDuiDateTimeCtrl::CDuiDateTimeCtrl(HWND hWnd, CDuiObject* pParent) : CDuiNativeWnd(hWnd, pParent) {}

CDuiDateTimeCtrl::~CDuiDateTimeCtrl() {
    // The picker goes before its font.
    ReleaseNativeWnd();
    m_font.DeleteObject();
}

HRESULT CDuiDateTimeCtrl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiNativeWnd::SetAttribute(strName, strValue, bLoading);
    // The base class gets the first try; the rows below serve only names it did not accept.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiDateTimeCtrl>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Bool<&CDuiDateTimeCtrl::m_bNotifyKeyDown, kLoading>(u"notify_duimsg"),
        A::Bool<&CDuiDateTimeCtrl::m_bDefaultEmpty, kLoading>(u"default_empty"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

BOOL CDuiDateTimeCtrl::OnInit() {
    CWnd* parent = GetParentDlgWnd();
    if (!parent) return TRUE;
    auto picker = std::make_unique<CDateTimeCtrlDui>(this, m_bNotifyKeyDown ? 1 : 0);
    if (!picker->Create(WS_CHILD | WS_VISIBLE, CRect(), parent, m_uID)) return TRUE;
    if (!m_font.GetSafeHandle()) {
        m_font.CreateFont(DpiScaled(18), 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                          CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"微軟正黑體");
    }
    // WM_SETFONT hands over the handle without copying the font, so m_font has to outlive the
    // picker.
    picker->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    if (m_bDefaultEmpty) picker->ShowBlank();
    // The host takes the window (hidden and placed at the control's rect); it shows with the control.
    if (AttachNativeWnd(picker.get())) {
        // Ownership passes to the host only when attaching succeeds; otherwise the unique_ptr
        // still deletes the picker.
        picker.release();
        SetControlVisible(IsControlVisible());
    }
    return TRUE;
}
