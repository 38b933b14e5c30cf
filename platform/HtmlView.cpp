/*
 * Shows a web page inside a window by placing the page's native widget in a child browser window.
 * The page object comes from a factory in a shared library loaded at run time, and the view passes
 * itself as the page's client. Requests such as Navigate2 go down to the page; its events come
 * back through the client methods, which turn them into the On... handlers. Without a page the
 * requests do nothing and the getters return empty strings.
 */
#include "platform/HtmlView.h"

#include <utility>

#include "platform/Module.h"
#include "platform/Windowing.h"
#include "platform/web/PageView.h"

namespace platform::web {

std::unique_ptr<PageView> CreatePageView(WebViewClient* client) {
    using Factory = PageView* (*)(WebViewClient*);
    // Looked up once, on the first call. A failure is remembered too, so later views get no page
    // either and the load is not tried again.
    static Factory factory = [] {
        std::string folder = platform::PlatformLibraryFolder();
        if (folder.empty()) return Factory{};
        HMODULE module = ::LoadLibraryW(CString::FromUtf8(folder + "/libwebview.so"));
        return module ? platform::GetProcAddressAs<Factory>(module, "QvCreatePageView") : Factory{};
    }();
    return std::unique_ptr<PageView>(factory ? factory(client) : nullptr);
}

}  // namespace platform::web

CHtmlView::CHtmlView() = default;

// The handle is checked with IsWindow as well, since the child may already have been destroyed
// along with its parent.
CHtmlView::~CHtmlView() {
    // The browser window lets go of the page's widget before the page goes.
    if (m_wndBrowser.GetSafeHwnd() && ::IsWindow(m_wndBrowser.GetSafeHwnd())) {
        platform::AttachNativeWidget(m_wndBrowser.GetSafeHwnd(), nullptr);
        m_wndBrowser.DestroyWindow();
    }
    m_page.reset();
}

// FALSE means that the outer window failed. If the browser window or the page cannot be made, the
// result is still TRUE and the view stays blank.
BOOL CHtmlView::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                       void*) {
    if (!CWnd::CreateEx(0, nullptr, lpszWindowName, dwStyle, rect, pParentWnd, nID)) return FALSE;
    CRect client;
    GetClientRect(&client);
    if (!m_wndBrowser.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, client, this, 0)) return TRUE;
    m_page = platform::web::CreatePageView(this);
    if (m_page) platform::AttachNativeWidget(m_wndBrowser.GetSafeHwnd(), m_page->Widget(), true);
    return TRUE;
}

void CHtmlView::Navigate2(LPCTSTR lpszURL) {
    if (m_page && lpszURL && *lpszURL) m_page->LoadUrl(lpszURL);
}

void CHtmlView::LoadFromString(LPCTSTR lpszHtml, LPCTSTR lpszBaseUrl) {
    // A null text is ignored, but an empty one is loaded; a null base address is passed on as an
    // empty string.
    if (m_page && lpszHtml) m_page->LoadHtml(lpszHtml, lpszBaseUrl ? lpszBaseUrl : u"");
}

void CHtmlView::Stop() {
    if (m_page) m_page->Stop();
}

void CHtmlView::Refresh() {
    if (m_page) m_page->Reload();
}

CString CHtmlView::GetLocationURL() const { return m_page ? CString(m_page->Url()) : CString(); }

CString CHtmlView::GetLocationName() const { return m_page ? CString(m_page->Title()) : CString(); }

// The default handlers leave the cancel flags alone, so navigation is allowed and closing goes
// ahead.
void CHtmlView::OnBeforeNavigate2(LPCTSTR, DWORD, LPCTSTR, const std::string&, LPCTSTR, BOOL*) {}
void CHtmlView::OnNavigateComplete2(LPCTSTR) {}
void CHtmlView::OnDocumentComplete(LPCTSTR) {}
void CHtmlView::OnTitleChange(LPCTSTR) {}
void CHtmlView::OnWindowClosing(BOOL, BOOL*) {}
BOOL CHtmlView::OnTranslateAccelerator(MSG*) { return FALSE; }

LRESULT CHtmlView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // The new client size is packed in lParam: 0x012C0190 gives a width of 400 and a height of
        // 300.
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return result;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CHtmlView::OnSize(UINT, int cx, int cy) {
    // A size message that arrives before Create has made the browser window finds no handle and is
    // skipped.
    if (m_wndBrowser.GetSafeHwnd() && ::IsWindow(m_wndBrowser.GetSafeHwnd())) {
        m_wndBrowser.SetWindowPos(static_cast<HWND>(nullptr), 0, 0, cx, cy, SWP_NOACTIVATE | SWP_NOZORDER);
    }
}

// Answers from the key that TranslatePageKey is handling, not from the keyboard's state. Modifiers
// are read from the mask alone; another key matches just the one being translated.
BOOL CHtmlView::IsPageKeyDown(int nVirtKey) const {
    using namespace platform::web;
    if (nVirtKey == VK_CONTROL) return (m_pageKeyModifiers & kKeyControl) != 0;
    if (nVirtKey == VK_SHIFT) return (m_pageKeyModifiers & kKeyShift) != 0;
    if (nVirtKey == VK_MENU) return (m_pageKeyModifiers & kKeyAlt) != 0;
    return m_pageKey != 0 && static_cast<unsigned>(nVirtKey) == m_pageKey;
}

void CHtmlView::OnNavigationRequested(const platform::web::NavigationRequest& request,
                                      platform::web::Decision decision) {
    BOOL cancel = FALSE;
    CString url(request.url), target(request.targetFrame), headers(request.headers);
    NavigationSource source{CString(request.initiatorOrigin), request.redirect, {}};
    // Must be complete before the handler runs, because the source reaches it through
    // m_navigationSource and not as an argument.
    for (const std::u16string& page : request.redirectedFrom) source.redirectedFrom.emplace_back(page);
    // A handler may run a dialog, and with it the decision of another navigation, inside the call.
    NavigationSource outer = std::exchange(m_navigationSource, std::move(source));
    OnBeforeNavigate2(url, 0, target, request.postData, headers, &cancel);
    // Puts back the outer navigation's source, so its handler still reads its own values after a
    // nested decision returns.
    m_navigationSource = std::move(outer);
    cancel ? decision.Refuse() : decision.Allow();
}

void CHtmlView::OnLoadCommitted(const std::u16string& url) { OnNavigateComplete2(CString(url)); }

void CHtmlView::OnLoadFinished(const std::u16string& url) { OnDocumentComplete(CString(url)); }

void CHtmlView::OnTitleChanged(const std::u16string& title) { OnTitleChange(CString(title)); }

// Unless the handler sets cancel, the browser window and the page go while the view's own window
// stays.
void CHtmlView::OnCloseRequested() {
    BOOL cancel = FALSE;
    OnWindowClosing(FALSE, &cancel);
    if (cancel) return;
    if (m_wndBrowser.GetSafeHwnd() && ::IsWindow(m_wndBrowser.GetSafeHwnd())) {
        platform::AttachNativeWidget(m_wndBrowser.GetSafeHwnd(), nullptr);
        m_wndBrowser.DestroyWindow();
    }
    m_page.reset();
}

bool CHtmlView::SwallowsKey(unsigned virtualKey, unsigned modifiers) { return TranslatePageKey(virtualKey, modifiers); }

// Presents a page's key to the accelerator handler as a WM_KEYDOWN. The key and modifiers are
// stored first so that the handler can ask IsPageKeyDown: for Ctrl+F it sees wParam 'F' and
// VK_CONTROL down. TRUE from the handler means that the key is taken.
bool CHtmlView::TranslatePageKey(unsigned virtualKey, unsigned modifiers) {
    m_pageKey = virtualKey;
    m_pageKeyModifiers = modifiers;
    MSG msg{};
    msg.hwnd = m_wndBrowser.GetSafeHwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = virtualKey;
    BOOL taken = OnTranslateAccelerator(&msg);
    // Cleared so that IsPageKeyDown reports nothing held once the key is dealt with.
    m_pageKey = 0;
    m_pageKeyModifiers = 0;
    return taken != FALSE;
}
