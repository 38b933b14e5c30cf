/*
 * Shows a web page in a dialog control by letting the engine paint into a memory bitmap that is
 * then copied to a child window. CreateWebView makes the engine's view, hooks its callbacks, loads
 * the stored address or HTML, then makes the child window and ties the two together. From there
 * window messages pass through WkeViewWindowProc to HandleWindowMessage and on to the engine,
 * while engine callbacks go out to the parent as events. Frames are copied only when the engine
 * calls the page dirty, so code that needs a full redraw marks it dirty first. A paint report
 * turns the control's animation on, and the next tick draws and turns it off.
 */
#include "shell/WkeView.h"

#include <cstdlib>
#include <cstring>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"
#include "platform/WindowDC.h"

namespace {

constexpr char16_t kWindowClass[] = u"class::wkeWebView";

// Shared by all views of the process: the first constructor sets it and FinalizeWkeEngine clears
// it, so a view made after that starts the engine again.
bool g_engineInitialized = false;

CString Text(wkeString string) {
    const char16_t* text = wkeGetStringW(string);
    return text ? CString(text) : CString();
}

// The key flags of a key message as the engine takes them: the extended-key and repeat bits.
unsigned KeyFlags(LPARAM lParam) { return HIWORD(static_cast<DWORD_PTR>(lParam)) & (WKE_EXTENDED | WKE_REPEAT); }

// The user's messages: keys, the mouse, the focus, the context menu, commands and the input method.
bool IsUserInput(UINT uMsg) {
    // The composition range also holds the end message, which lies between the two named ones;
    // WM_IME_CHAR has a number outside it and is tested by itself. The wheel falls into the mouse
    // range.
    return (uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) || (uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST) ||
           (uMsg >= WM_IME_STARTCOMPOSITION && uMsg <= WM_IME_COMPOSITION) || uMsg == WM_IME_CHAR ||
           uMsg == WM_SETFOCUS || uMsg == WM_KILLFOCUS || uMsg == WM_CONTEXTMENU || uMsg == WM_COMMAND;
}

}  // namespace

// ---- CRenderGDI ----

CRenderGDI::~CRenderGDI() {
    // The bitmap has to leave the device context before either of them is deleted, so Release
    // comes first.
    Release();
    if (m_hDC) ::DeleteDC(m_hDC);
}

void CRenderGDI::Release() {
    // GDI does not delete a bitmap that is still selected, so the context gets its original one
    // back first.
    if (m_hDC && m_hOldBitmap) ::SelectObject(m_hDC, m_hOldBitmap);
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_hOldBitmap = nullptr;
    // The pixels belong to the deleted bitmap. The null pointer is also what tells Render to make
    // a new buffer.
    m_pPixels = nullptr;
}

void CRenderGDI::Init(HWND hWnd) {
    m_hView = hWnd;
    // The context is made once and kept when a later call brings another window.
    if (!m_hDC) m_hDC = ::CreateCompatibleDC(nullptr);
    RECT rc{};
    ::GetClientRect(hWnd, &rc);
    Resize(rc.right - rc.left, rc.bottom - rc.top);
}

void CRenderGDI::Resize(int width, int height) {
    // An unchanged size keeps the buffer and the last frame in it.
    if (width == m_nWidth && height == m_nHeight) return;
    m_nWidth = width;
    m_nHeight = height;
    Release();
}

void CRenderGDI::Render(wkeWebView webView) {
    if (!webView || !wkeIsDirty(webView) || !m_hDC || m_nWidth <= 0 || m_nHeight <= 0) return;
    // The buffer is made on the first render after a size change, so a run of resizes without a
    // render between them allocates nothing.
    if (!m_pPixels) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = m_nWidth;
        info.bmiHeader.biHeight = -m_nHeight;  // top row first
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a row needs no padding: 100 pixels take exactly 400 bytes.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        HBITMAP bitmap = ::CreateDIBSection(m_hDC, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (!bitmap || !pixels) {
            if (bitmap) ::DeleteObject(bitmap);
            return;  // this frame is skipped; the next render tries again
        }
        Release();
        m_hBitmap = bitmap;
        m_hOldBitmap = ::SelectObject(m_hDC, bitmap);
        m_pPixels = pixels;
    }
    // The page is painted before the window is checked, so GetPixels has the frame even when there
    // is no window to copy it to.
    wkePaint2(webView, m_pPixels, 0);
    if (!m_hView || !::IsWindow(m_hView)) return;
    HDC dc = ::GetDC(m_hView);
    if (!dc) return;
    ::BitBlt(dc, 0, 0, m_nWidth, m_nHeight, m_hDC, 0, 0, SRCCOPY);
    ::ReleaseDC(m_hView, dc);
}

// ---- CDuiWkeView ----

CDuiWkeView::CDuiWkeView(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {
    m_bTabStop = TRUE;
    if (!g_engineInitialized) {
        wkeInitialize();
        wkeSettings settings{};
        wkeConfigure(&settings);
        g_engineInitialized = true;
    }
}

CDuiWkeView::~CDuiWkeView() {
    // The window goes before the engine's view, because messages sent while it is being destroyed
    // can still reach HandleWindowMessage, which uses that view. WM_DESTROY then cuts the window's
    // link to this object.
    if (m_hwndNative && ::IsWindow(m_hwndNative)) ::DestroyWindow(m_hwndNative);
    m_hwndNative = nullptr;
    if (m_pWebView) wkeDestroyWebView(m_pWebView);
    m_pWebView = nullptr;
}

void CDuiWkeView::FinalizeWkeEngine() {
    // A second call, or a call when no view was ever made, does nothing.
    if (!g_engineInitialized) return;
    wkeFinalize();
    g_engineInitialized = false;
}

HRESULT CDuiWkeView::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    // The base class has first say; the table below is tried only for a name or value it answered
    // with a failure code.
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiWkeView>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Custom(u"delaycreate",
                  [](CDuiWkeView& view, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      bool delay = value == u"true";
                      // Only the change from true to false creates the view here. Setting "false"
                      // on a control that was not delayed creates nothing.
                      bool released = view.m_bDelayCreate && !delay;
                      view.m_bDelayCreate = delay;
                      if (released) view.CreateWebView();
                      // Both values of the flag are success codes: TRUE equals S_FALSE and FALSE
                      // equals S_OK.
                      return loading;
                  }),
        A::Custom(u"url",
                  [](CDuiWkeView& view, const CString& value, BOOL loading) -> HRESULT {
                      if (value.IsEmpty()) return E_FAIL;
                      // Before the view exists the address is only stored; CreateWebView loads it
                      // later.
                      view.m_strURL = value;
                      if (view.m_pWebView) view.LoadURL(view.m_strURL);
                      return loading;
                  }),
        A::KeyedText<&CDuiWkeView::m_strHTML>(u"html"),
        A::Bool<&CDuiWkeView::m_bTransparent>(u"transparent"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

bool CDuiWkeView::CreateWebView() {
    // Stops a nested call, for instance from SetControlRect while a creation is still running,
    // from making a second window.
    if (m_bCreating) return false;
    // A view that exists already stays: a second one would never be released.
    if (m_pWebView && m_bCreated) return true;
    m_bCreating = true;
    m_bCreated = false;
    // A null result does not end the creation: the window is still made, and a later call may try
    // for the engine's view again.
    if (!m_pWebView) m_pWebView = wkeCreateWebView();
    if (m_pWebView) {
        wkeSetTransparent(m_pWebView, m_bTransparent);
        // The callbacks get this object as their parameter and are hooked before anything is
        // loaded, so that the first page's events are reported too.
        wkeOnTitleChanged(m_pWebView, &CDuiWkeView::OnTitleChanged, this);
        wkeOnURLChanged(m_pWebView, &CDuiWkeView::OnURLChanged, this);
        wkeOnNavigation(m_pWebView, &CDuiWkeView::OnNavigation, this);
        wkeOnPaintUpdated(m_pWebView, &CDuiWkeView::OnPaintUpdated, this);
        wkeOnConsoleMessage(m_pWebView, &CDuiWkeView::OnConsoleMessage, this);
        wkeOnDocumentReady(m_pWebView, &CDuiWkeView::OnDocumentReady, this);
        wkeOnLoadingFinish(m_pWebView, &CDuiWkeView::OnLoadingFinish, this);
        // An address wins over HTML text when both are set. On a first creation the Render inside
        // the load draws nothing, because m_render has no device context until Init below.
        if (!m_strURL.IsEmpty()) {
            LoadURL(m_strURL);
        } else if (!m_strHTML.IsEmpty()) {
            LoadHTML(m_strHTML);
        }
    }

    // Registered each time; a repeated registration fails harmlessly.
    WNDCLASSEXW wc{};
    wc.cbSize = 48;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &CDuiWkeView::WkeViewWindowProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    ::RegisterClassExW(&wc);
    // The child first covers the parent's whole client area; SetControlRect moves it to the
    // control's rectangle. Without a parent window no child is made.
    RECT client{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &client);
    // The last argument carries this object to WkeViewWindowProc, which stores it with the window
    // at WM_NCCREATE.
    HWND child = m_hWnd ? ::CreateWindowExW(0, kWindowClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                            client.right - client.left, client.bottom - client.top, m_hWnd, nullptr,
                                            nullptr, this)
                        : nullptr;
    if (child) {
        // An older child exists when an earlier creation got a window but no engine view. It is
        // removed here so that one window remains.
        if (m_hwndNative && m_hwndNative != child) ReleaseWindow();
        m_hwndNative = child;
    }
    if (m_pWebView) wkeSetHostWindow(m_pWebView, m_hwndNative);
    // Init takes the buffer size from the child's client area, so the child has to exist by now.
    if (m_hwndNative) m_render.Init(m_hwndNative);
    // Set even if the engine's view or the child could not be made, so SetControlRect does not
    // start a new attempt at each placement.
    m_bCreated = true;
    m_bCreating = false;
    // The first frame of the page comes on the window's ticks.
    SetAnimating(TRUE);
    return true;
}

// Both links are cut before the window is destroyed, so its last messages get default handling and
// do not reach this object.
void CDuiWkeView::ReleaseWindow() {
    HWND old = m_hwndNative;
    m_hwndNative = nullptr;
    if (old && ::IsWindow(old)) {
        ::SetWindowLongPtr(old, GWLP_USERDATA, 0);
        ::DestroyWindow(old);
    }
}

void CDuiWkeView::Render() {
    // The page commands call this right after acting; it costs little when the page is not dirty.
    if (m_pWebView) m_render.Render(m_pWebView);
}

void CDuiWkeView::SetControlRect(CRect rc) {
    m_rc = rc;
    // The first placement creates the view if nothing did so earlier. The move below then leads to
    // WM_SIZE, which fits the page and the buffer to the new size.
    if (!m_bCreated) CreateWebView();
    if (m_hwndNative && ::IsWindow(m_hwndNative))
        ::MoveWindow(m_hwndNative, rc.left, rc.top, rc.Width(), rc.Height(), TRUE);
}

// The given device context is unused, since the page is copied straight to the child window. The
// update rectangle only decides whether to draw; the page is then drawn whole.
void CDuiWkeView::DrawControl(CDC&, CRect rcUpdate) {
    CRect overlap;
    if (!overlap.IntersectRect(&rcUpdate, &m_rc) || !m_hwndNative || !m_pWebView) return;
    // Without this mark Render would skip a page that has not changed since its last frame.
    wkeSetDirty(m_pWebView, true);
    Render();
}

void CDuiWkeView::SetControlVisible(BOOL bIsVisible) {
    if (m_hwndNative && ::IsWindow(m_hwndNative)) ::ShowWindow(m_hwndNative, bIsVisible ? SW_SHOW : SW_HIDE);
}

// Passes on Enter and Escape while this is the dialog's focus control and nFlags is 0. Their key
// codes, 13 and 27, are also their character codes, so they can be fired as key presses. Other
// keys are left to the caller with FALSE.
BOOL CDuiWkeView::OnControlKeyDown(UINT nChar, UINT, UINT nFlags) {
    if (!m_pWebView || !IsFocusControl() || (nChar != VK_RETURN && nChar != VK_ESCAPE) || nFlags != 0) return FALSE;
    wkeFireKeyPressEvent(m_pWebView, nChar, 0, false);
    Render();
    return TRUE;
}

BOOL CDuiWkeView::OnControlTimer() {
    if (IsControlVisible() && m_bCreated && m_hwndNative && ::IsWindow(m_hwndNative)) {
        ::SendMessage(m_hwndNative, WM_TIMER, 0, 0);
    }
    // Rendered what was new: the next change of the page (its paint report) asks for the tick again.
    SetAnimating(FALSE);
    return TRUE;
}

// The parameter is a copy on purpose of the call in CreateWebView: it passes m_strURL, which
// OnURLChanged may overwrite as the page loads. The member itself is not set here but by that
// callback.
void CDuiWkeView::LoadURL(CString strUrl) {
    if (!m_pWebView) return;
    if (strUrl.Left(7) != u"file://") {
        wkeLoadURLW(m_pWebView, strUrl);
    } else {
        CString path = strUrl.Mid(7);
        // A relative path is a file of the program folder; a drive path is taken as it is.
        if (path.Find(u':') < 0) path = DuiProgramFolder() + path;
        wkeLoadFileW(m_pWebView, path);
    }
    Render();
}

// The text is not kept: m_strHTML holds what the "html" attribute gave.
void CDuiWkeView::LoadHTML(CString strHtml) {
    if (!m_pWebView) return;
    wkeLoadHTMLW(m_pWebView, strHtml);
    Render();
}

void CDuiWkeView::LoadFile(CString strFile) {
    if (!m_pWebView) return;
    wkeLoadFileW(m_pWebView, strFile);
    Render();
}

void CDuiWkeView::StopLoading() {
    if (!m_pWebView) return;
    wkeStopLoading(m_pWebView);
    Render();
}

bool CDuiWkeView::CanGoBack() { return m_pWebView && wkeCanGoBack(m_pWebView); }

void CDuiWkeView::GoBack() {
    if (!m_pWebView) return;
    wkeGoBack(m_pWebView);
    Render();
}

bool CDuiWkeView::CanGoForward() { return m_pWebView && wkeCanGoForward(m_pWebView); }

void CDuiWkeView::GoForward() {
    if (!m_pWebView) return;
    wkeGoForward(m_pWebView);
    Render();
}

void CDuiWkeView::Reload() {
    if (!m_pWebView) return;
    wkeReload(m_pWebView);
    Render();
}

LRESULT CDuiWkeView::WkeViewWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // This message brings the object given to CreateWindowExW. Until it is stored, and again after
    // WM_DESTROY, messages find no view and get default handling.
    if (uMsg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtr(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    auto* view = reinterpret_cast<CDuiWkeView*>(::GetWindowLongPtr(hWnd, GWLP_USERDATA));
    if (uMsg == WM_DESTROY) {
        ::SetWindowLongPtr(hWnd, GWLP_USERDATA, 0);
        // The parent may destroy the child too, so the handle is cleared here as well. The
        // comparison keeps an older window from clearing the handle of a newer one.
        if (view && view->m_hwndNative == hWnd) view->m_hwndNative = nullptr;
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    if (!view) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    return view->HandleWindowMessage(hWnd, uMsg, wParam, lParam);
}

LRESULT CDuiWkeView::HandleWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A control that takes no input ("response" off) ignores the user's messages, but its window
    // still does everything else: it paints (a paint that left the window invalid would come back at
    // once for ever, ahead of every timer of the dialog), refreshes, and follows its placement (the
    // default handling of a move or resize is what sizes the page to the control).
    if (!m_bResponse && IsUserInput(uMsg)) return 0;
    const bool engine = m_pWebView != nullptr;
    // Input the engine did not take goes to default handling, which for instance passes an unused
    // wheel or context menu message to the parent window.
    auto answer = [&](bool handled) { return handled ? 0 : ::DefWindowProcW(hWnd, uMsg, wParam, lParam); };
    switch (uMsg) {
        case WM_PAINT: {
            // The page is drawn again whole: the window has no picture of its own to show.
            PAINTSTRUCT ps;
            ::BeginPaint(hWnd, &ps);
            ::EndPaint(hWnd, &ps);
            // BeginPaint and EndPaint above only mark the window as painted; the picture comes
            // from Render, which needs the dirty mark.
            if (engine) wkeSetDirty(m_pWebView, true);
            Render();
            return 0;
        }
        case WM_SIZE: {
            int width = LOWORD(static_cast<DWORD_PTR>(lParam)), height = HIWORD(static_cast<DWORD_PTR>(lParam));
            // The engine and the buffer have to change size together, because the engine paints
            // into a buffer made with m_render's width and height.
            if (engine) wkeResize(m_pWebView, width, height);
            m_render.Resize(width, height);
            return 0;
        }
        case WM_SETFOCUS:
            if (engine) wkeSetFocus(m_pWebView);
            Render();
            // Keeps the dialog's focus control in step with the window focus, for example after a
            // click into the page.
            if (CDlgBase* dialog = GetParentDialog(TRUE)) dialog->SetFocusControl(this);
            return 0;
        case WM_KILLFOCUS:
            if (engine) wkeKillFocus(m_pWebView);
            Render();
            return 0;
        // OnControlTimer sends this message itself to draw a pending frame.
        case WM_TIMER:
            Render();
            return 0;
        case WM_CONTEXTMENU: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // An lParam of -1 means the menu was asked for by keyboard. It carries no screen
            // position, so the point stays at -1, -1.
            if (lParam != -1) ::ScreenToClient(hWnd, &pt);
            bool handled = engine && wkeFireContextMenuEvent(m_pWebView, pt.x, pt.y, 0);
            Render();
            return answer(handled);
        }
        case WM_KEYDOWN:
            // The answer is 0 whatever the engine did with the key. Keys pressed with Alt arrive
            // as system key messages and get the default handling below.
            OnWindowKeyDown(hWnd, static_cast<UINT>(wParam), lParam);
            return 0;
        case WM_KEYUP: {
            bool handled =
                engine && wkeFireKeyUpEvent(m_pWebView, static_cast<unsigned>(wParam), KeyFlags(lParam), false);
            Render();
            return answer(handled);
        }
        case WM_CHAR:
        case WM_IME_CHAR: {
            // Here wParam is a character, not a key code, for both the keyboard and the input
            // method.
            bool handled =
                engine && wkeFireKeyPressEvent(m_pWebView, static_cast<unsigned>(wParam), KeyFlags(lParam), false);
            Render();
            return answer(handled);
        }
        case WM_COMMAND:
            if (m_hWnd) ::SendMessage(m_hWnd, WM_COMMAND, wParam, lParam);
            return 0;
        // SetFocus sends WM_SETFOCUS at once, so the engine has the focus before it sees the
        // click. The capture keeps moves and the release coming when a drag leaves the window; the
        // button-up case ends it.
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            ::SetFocus(hWnd);
            ::SetCapture(hWnd);
            [[fallthrough]];
        case WM_MOUSEMOVE:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: {
            // The mask keeps the left, right and middle button, Shift and Ctrl bits and drops the
            // extra buttons: Ctrl (8) with the left button (1) arrives as 9.
            bool handled = engine && wkeFireMouseEvent(m_pWebView, uMsg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam),
                                                       static_cast<unsigned>(wParam & 0x1F));
            Render();
            return answer(handled);
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            ::ReleaseCapture();
            bool handled = engine && wkeFireMouseEvent(m_pWebView, uMsg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam),
                                                       static_cast<unsigned>(wParam & 0x1F));
            Render();
            return answer(handled);
        }
        case WM_MOUSEWHEEL: {
            // Unlike the other mouse messages, the wheel reports screen coordinates, so they are
            // converted first.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ScreenToClient(hWnd, &pt);
            // The cast keeps the sign: a high word of 0xFF88 becomes -120, one notch towards the
            // user.
            int delta = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(wParam)));
            bool handled =
                engine && wkeFireMouseWheelEvent(m_pWebView, pt.x, pt.y, delta,
                                                 static_cast<unsigned>(LOWORD(static_cast<DWORD_PTR>(wParam))));
            Render();
            return answer(handled);
        }
        default:
            return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

// Fires the key-down only; the character follows as its own WM_CHAR. F5 shows why: its key code
// 0x74 is also the code of "t", so firing it as a key press would type that letter.
void CDuiWkeView::OnWindowKeyDown(HWND, UINT nKey, LPARAM lParam) {
    // A key the input method took is part of its composition, not a key of the page.
    if (!m_pWebView || nKey == VK_PROCESSKEY) return;
    // Function keys reach the page once, as keys (F5 is no "t"); unfocused, nothing further happens.
    wkeFireKeyDownEvent(m_pWebView, nKey, KeyFlags(lParam), false);
    Render();
}

// ---- Engine callbacks ----

void CDuiWkeView::OnTitleChanged(wkeWebView, void* param, wkeString title) {
    auto* view = static_cast<CDuiWkeView*>(param);
    if (!view) return;
    CString text = Text(title);
    view->SendParentMessage(DuiEvent(DuiEventKind::WebViewEvent, DuiEventText{DUI_WEB_VIEW_TITLE_CHANGED, text}));
}

void CDuiWkeView::OnURLChanged(wkeWebView, void* param, wkeString url) {
    auto* view = static_cast<CDuiWkeView*>(param);
    if (!view) return;
    // Follows the page through links and redirects, so GetURL gives the address last reported and
    // not the one first set.
    view->m_strURL = Text(url);
    // A copy of its own: a receiver that sets a new "url" during the send changes the member, not
    // the text being reported.
    CString text = view->m_strURL;
    view->SendParentMessage(DuiEvent(DuiEventKind::WebViewEvent, DuiEventText{DUI_WEB_VIEW_URL_CHANGED, text}));
}

bool CDuiWkeView::OnNavigation(wkeWebView, void* param, wkeNavigationType, wkeString url) {
    auto* view = static_cast<CDuiWkeView*>(param);
    if (!view) return true;
    CString text = Text(url);
    view->SendParentMessage(DuiEvent(DuiEventKind::WebViewEvent, DuiEventText{DUI_WEB_VIEW_NAVIGATION, text}));
    // The parent is told of the navigation but cannot refuse it here, since its answer is not
    // used.
    return true;
}

// Turns the changed part of the page into the parent's coordinates. With the control at 100, 50, a
// change at 10, 20 of size 30 by 40 invalidates 110, 70 to 140, 110. The animation started at the
// end gets the frame drawn on the next tick.
void CDuiWkeView::OnPaintUpdated(wkeWebView, void* param, HDC, int x, int y, int cx, int cy) {
    auto* view = static_cast<CDuiWkeView*>(param);
    if (!view || !view->m_hWnd) return;
    // The page's rectangle lies inside the control's child window, which stands at the control's place.
    RECT rc{view->m_rc.left + x, view->m_rc.top + y, view->m_rc.left + x + cx, view->m_rc.top + y + cy};
    ::InvalidateRect(view->m_hWnd, &rc, TRUE);
    view->SetAnimating(TRUE);
}

void CDuiWkeView::OnDocumentReady(wkeWebView, void* param, wkeWebFrameHandle frame) {
    auto* view = static_cast<CDuiWkeView*>(param);
    if (!view) return;
    view->SendParentMessage(DuiEvent(DuiEventKind::WebViewEvent,
                                     DuiEventBorrowed{DUI_WEB_VIEW_DOCUMENT_READY, reinterpret_cast<LPARAM>(frame)}));
}

void CDuiWkeView::OnLoadingFinish(wkeWebView, void* param, wkeString url, wkeLoadingResult result,
                                  wkeString failedReason) {
    auto* view = static_cast<CDuiWkeView*>(param);
    if (!view) return;
    CString urlText = Text(url), reasonText = Text(failedReason);
    // The extra unit holds the closing zero. A 20-character address with an empty reason takes 21
    // + 1 = 22 units, or 44 bytes behind the record.
    size_t urlUnits = static_cast<size_t>(urlText.GetLength()) + 1;
    size_t reasonUnits = static_cast<size_t>(reasonText.GetLength()) + 1;
    // One block: the record, then its two texts, so that one free releases everything.
    void* block = std::malloc(sizeof(DuiWebViewLoadResult) + (urlUnits + reasonUnits) * sizeof(char16_t));
    // Without memory the event is not sent at all.
    if (!block) return;
    auto* record = static_cast<DuiWebViewLoadResult*>(block);
    auto* texts = reinterpret_cast<char16_t*>(record + 1);
    std::memcpy(texts, urlText.GetString(), urlUnits * sizeof(char16_t));
    std::memcpy(texts + urlUnits, reasonText.GetString(), reasonUnits * sizeof(char16_t));
    // Both pointers lead into the same block, so they end with the record; a receiver that needs
    // the texts longer has to copy them.
    record->url = texts;
    record->result = static_cast<int>(result);
    record->failedReason = texts + urlUnits;
    // The record is the receiver's; one that no handler took is still the view's.
    DuiHandoverWatch handover(reinterpret_cast<LPARAM>(record));
    view->SendParentMessage(DuiEvent(
        DuiEventKind::WebViewEvent, DuiEventBorrowed{DUI_WEB_VIEW_LOADING_FINISHED, reinterpret_cast<LPARAM>(record)}));
    // The block comes from malloc, so a receiver that takes it has to release it with free as
    // well.
    if (!handover.Taken()) std::free(record);
}
