/*
 * Ties a real child window to a place in the control tree, passing position, visibility and two
 * keys on to its handle. AttachNativeWnd releases the former window before it takes the new one,
 * and the destructor releases the last. The handle is tested with IsWindow before use, since a
 * window can be destroyed while its handle is still recorded here.
 */
#include "dui/controls/NativeWnd.h"

#include "dui/core/ControlFactory.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CDuiNativeWnd from its tag.
DUI_REGISTER_CONTROL(CDuiNativeWnd);

CDuiNativeWnd::CDuiNativeWnd(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}

CDuiNativeWnd::~CDuiNativeWnd() { ReleaseNativeWnd(); }

HRESULT CDuiNativeWnd::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiNativeWnd>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::KeyedText<&CDuiNativeWnd::m_strTitle, kLoading>(u"title"),
        A::Custom(u"delaycreate",
                  [](CDuiNativeWnd& window, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      // Only the exact text "true" turns the flag on; any other non-empty value
                      // turns it off.
                      window.m_bDelayCreate = value == u"true";
                      // FALSE and TRUE become 0 and 1, both of which count as success for a caller
                      // that tests hr >= 0.
                      return loading;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

void CDuiNativeWnd::DrawControl(CDC&, CRect) {}

void CDuiNativeWnd::SetControlRect(CRect rc) {
    // Without a window the control is inert: not even the rectangle is kept.
    if (!m_hwndNative) return;
    if (rc == m_rc) return;
    m_rc = rc;
    if (::IsWindow(m_hwndNative)) ::MoveWindow(m_hwndNative, rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
}

void CDuiNativeWnd::SetControlVisible(BOOL bIsVisible) {
    if (m_hwndNative && ::IsWindow(m_hwndNative)) ::ShowWindow(m_hwndNative, bIsVisible ? SW_SHOW : SW_HIDE);
}

BOOL CDuiNativeWnd::OnControlKeyDown(UINT nChar, UINT, UINT nFlags) {
    if ((nChar == VK_RETURN || nChar == VK_ESCAPE) && m_hwndNative && ::IsWindow(m_hwndNative)) {
        return ::SendMessage(m_hwndNative, WM_CHAR, nChar, nFlags) != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL CDuiNativeWnd::AttachNativeWnd(CWnd* pWnd) {
    if (!pWnd || !pWnd->GetSafeHwnd()) return FALSE;
    ReleaseNativeWnd();
    // Recorded before the calls below, because SetControlVisible and SetControlRect do nothing
    // without a handle.
    m_hwndNative = pWnd->GetSafeHwnd();
    if (!::IsWindow(m_hwndNative)) return FALSE;
    SetControlVisible(FALSE);
    SetPos(m_strPos, FALSE);
    m_pNativeWnd = pWnd;
    if (!m_bUserDelete) m_ownedNativeWnd.reset(pWnd);
    return TRUE;
}

CWnd* CDuiNativeWnd::GetParentDlgWnd() const {
    CDlgBase* dialog = GetParentDialog(TRUE);
    return dialog && dialog->GetSafeHwnd() ? dialog : nullptr;
}

void CDuiNativeWnd::ReleaseNativeWnd() {
    if (m_bUserDelete) {
        // Posted, not sent, so the window closes later from its message loop, and this call does
        // not wait for it.
        if (m_hwndNative && ::IsWindow(m_hwndNative)) ::PostMessage(m_hwndNative, WM_CLOSE, 0, 0);
        return;
    }
    if (m_hwndNative && ::IsWindow(m_hwndNative)) ::DestroyWindow(m_hwndNative);
    m_hwndNative = nullptr;
    m_pNativeWnd = nullptr;
    // Moved to a local first, so that the members are already empty while the window object's
    // destructor runs.
    std::unique_ptr<CWnd> owned = std::move(m_ownedNativeWnd);
    owned.reset();
}
