/*
 * Ties native windows to C++ objects and turns a hosted control's window messages into OLE verbs.
 * Create registers the class and passes the object as creation parameter; the class procedure
 * stores it at WM_NCCREATE, finds it again for later messages and calls WindowProc, which tries a
 * handler first and falls back to the saved procedure. WM_NCDESTROY bypasses WindowProc and ends
 * the binding in Unbind. The activation and focus handlers share the site's flags, so they depend
 * on the site outliving the window.
 */
#include "dui/controls/ActiveXWnd.h"

#include "dui/controls/ActiveXSite.h"
#include "dui/controls/DuiActiveX.h"
#include "platform/WindowDC.h"

namespace {

// Setting, lookup and removal in __ControlProc must use this same key. A superclassed window is
// bound through a property, so its user data stays untouched.
constexpr char16_t kBindingProperty[] = u"WndX";

}  // namespace

// ---- CWindowWnd ---------------------------------------------------------------------------------------

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU hMenu) {
    if (GetSuperClass() != nullptr && !RegisterSuperclass()) return nullptr;
    if (GetSuperClass() == nullptr && !RegisterWindowClass()) return nullptr;
    // Messages arrive before this call returns, so the class procedure has already set m_hWnd at
    // WM_NCCREATE; the assignment also leaves null after a failed creation.
    m_hWnd = ::CreateWindowExW(dwExStyle, GetWindowClass(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu, nullptr,
                               this);
    return m_hWnd;
}

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSEXW wc;
    wc.style = GetClassStyle();
    wc.lpfnWndProc = &CWindowWnd::__WndProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = GetWindowClass();
    // A class that exists already is taken as it is.
    WNDCLASSEXW existing;
    if (::GetClassInfoExW(nullptr, wc.lpszClassName, &existing)) return true;
    return ::RegisterClassExW(&wc) != 0;
}

bool CWindowWnd::RegisterSuperclass() {
    WNDCLASSEXW wc;
    if (!::GetClassInfoExW(nullptr, GetSuperClass(), &wc)) return false;
    // Saved before the test for an existing class, because each object needs the original
    // procedure, even when an earlier window has registered the superclass.
    m_OldWndProc = wc.lpfnWndProc;
    wc.lpfnWndProc = &CWindowWnd::__ControlProc;
    wc.lpszClassName = GetWindowClass();
    WNDCLASSEXW existing;
    if (::GetClassInfoExW(nullptr, wc.lpszClassName, &existing)) return true;
    return ::RegisterClassExW(&wc) != 0;
}

LRESULT CWindowWnd::Unbind(CWindowWnd* pThis, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The saved procedure runs while m_hWnd is still valid, and Unsubclass needs the handle too,
    // so it is cleared only afterwards. OnWindowDestroyed comes last: pThis is not touched after
    // it, and the result is held in a local.
    LRESULT result = ::CallWindowProcW(pThis->m_OldWndProc, hWnd, uMsg, wParam, lParam);
    if (pThis->m_bSubclassed) pThis->Unsubclass();
    pThis->m_hWnd = nullptr;
    pThis->OnWindowDestroyed();
    return result;
}

LRESULT CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* pThis = nullptr;
    if (uMsg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<LPCREATESTRUCT>(lParam);
        // The cast from a void pointer is right only because Create passes its `this` as a
        // CWindowWnd pointer; a derived pointer passed directly could need an adjustment that is
        // lost here.
        pThis = static_cast<CWindowWnd*>(cs->lpCreateParams);
        pThis->m_hWnd = hWnd;
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
    } else {
        pThis = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        if (uMsg == WM_NCDESTROY && pThis) {
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            return Unbind(pThis, hWnd, uMsg, wParam, lParam);
        }
    }
    if (pThis) return pThis->WindowProc(uMsg, wParam, lParam);
    // Reached by messages without a bound object, such as WM_GETMINMAXINFO, which can come before
    // WM_NCCREATE.
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::__ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* pThis = nullptr;
    if (uMsg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<LPCREATESTRUCT>(lParam);
        pThis = static_cast<CWindowWnd*>(cs->lpCreateParams);
        ::SetPropW(hWnd, kBindingProperty, pThis);
        pThis->m_hWnd = hWnd;
    } else {
        pThis = static_cast<CWindowWnd*>(::GetPropW(hWnd, kBindingProperty));
        if (uMsg == WM_NCDESTROY && pThis) {
            ::RemovePropW(hWnd, kBindingProperty);
            return Unbind(pThis, hWnd, uMsg, wParam, lParam);
        }
    }
    if (pThis) return pThis->WindowProc(uMsg, wParam, lParam);
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A handler that wants the default processing as well must set this to FALSE; its own return
    // value is then dropped in favour of the saved procedure's.
    BOOL bHandled = TRUE;
    LRESULT result = 0;
    switch (uMsg) {
        case WM_SETFOCUS:
            result = OnSetFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KILLFOCUS:
            result = OnKillFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_PAINT:
            result = OnPaint(uMsg, wParam, lParam, bHandled);
            break;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEACTIVATE:
            result = OnMouseActivate(uMsg, wParam, lParam, bHandled);
            break;
        default:
            bHandled = FALSE;
            break;
    }
    if (bHandled) return result;
    return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::Unsubclass() {
    if (!::IsWindow(m_hWnd)) return;
    if (!m_bSubclassed) return;
    ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
    m_OldWndProc = &DefWindowProcW;
    m_bSubclassed = false;
}

// ---- CActiveXWnd --------------------------------------------------------------------------------------

HWND CActiveXWnd::Init(HWND hWndParent) {
    return Create(hWndParent, u"DuiActiveX", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0);
}

void CActiveXWnd::DoVerb(LONG iVerb) {
    // Two steps up: the window's owner is the site, and the site's owner is the control, which can
    // already be gone while the window still exists.
    if (!m_pOwner || !m_pOwner->m_pOwner) return;
    IOleObject* object = m_pOwner->m_pOwner->m_pUnk;
    if (!object) return;
    CRect rc = m_pOwner->m_pOwner->GetRect();
    object->DoVerb(iVerb, nullptr, static_cast<IOleClientSite*>(m_pOwner), 0, m_hWnd, &rc);
}

LRESULT CActiveXWnd::OnMouseActivate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    IOleObject* object = (m_pOwner && m_pOwner->m_pOwner) ? m_pOwner->m_pOwner->m_pUnk : nullptr;
    DWORD status = 0;
    if (object) object->GetMiscStatus(DVASPECT_CONTENT, &status);
    // The flag stays 0 when there is no object, so the test fails and the default path runs. With
    // OLEMISC_NOUIACTIVATE the message ends here, without a verb or default processing.
    if (status & OLEMISC_NOUIACTIVATE) return 0;
    if (m_pOwner && !m_pOwner->m_bInPlaceActive) DoVerb(OLEIVERB_INPLACEACTIVATE);
    bHandled = FALSE;
    return 0;
}

LRESULT CActiveXWnd::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    if (!m_pOwner) return 0;
    m_pOwner->m_bFocused = true;
    // The focus flag is set before the verb because activation can call back into the site. The
    // test keeps a control that is already UI active from being activated again.
    if (!m_pOwner->m_bUIActivated) DoVerb(OLEIVERB_UIACTIVATE);
    return 0;
}

LRESULT CActiveXWnd::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    if (m_pOwner) m_pOwner->m_bFocused = false;
    return 0;
}

LRESULT CActiveXWnd::OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // With a view object the 1 reports the background as erased, so the default procedure does not
    // fill it. Without one the message is passed on and the 1 is dropped.
    if (!m_pOwner || !m_pOwner->m_pViewObject) bHandled = FALSE;
    return 1;
}

LRESULT CActiveXWnd::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    // Nothing is drawn here, but the BeginPaint and EndPaint pair must stay: it validates the
    // update region, without which Windows would keep sending WM_PAINT.
    PAINTSTRUCT ps;
    ::BeginPaint(m_hWnd, &ps);
    ::EndPaint(m_hWnd, &ps);
    return 1;
}
