// CHtmlView: the framework's HTML view, reduced to what the program uses. A child window that shows
// a web page in a browser window of its own (a child filling the view), and tells the class that
// derives from it what the page does through the framework's virtual calls: a navigation about to
// happen (which it may cancel), a page that the view shows from now on, a page that finished loading,
// its title, a script closing the window, and every key that goes down in the page before the page
// sees it (accelerators).
//
// The page engine is loaded only when the first view is created (libwebview.so beside the platform
// library), so the program does not load it at start-up. Without the engine (no gtk display, as in
// the headless tests) the view is an empty window: navigations do nothing. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Wnd.h"
#include "platform/web/WebView.h"

namespace platform::web {
class PageView;
}

class CHtmlView : public CWnd, private platform::web::WebViewClient {
public:
    CHtmlView();
    ~CHtmlView() override;

    // Who asked for a navigation, as far as the engine tells it.
    struct NavigationSource {
        // The origin ("https://host[:port]") of the document that started the navigation (the frame
        // whose script, link or form asked, which may be a frame inside the page shown); empty when the
        // engine does not say (Navigate2, a page that sends no referrer).
        CString initiator;
        // A server's redirect led here; the initiator is then still that of the navigation's start.
        bool redirected = false;
        // For a redirect: the pages the navigation passed through on its way (its first address and
        // each a redirect sent it to; with several loads under way, those of all of them). Empty when
        // they are not known.
        std::vector<CString> redirectedFrom;
    };

    // Creates the view window (the framework's own class: the class name is not used) and in it the
    // browser window with the page. FALSE when the view window cannot be made; a view without the
    // engine is still made.
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, void* pContext);
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) override {
        return Create(className, windowName, style, rect, parent, id, nullptr);
    }

    // A URL with a scheme, or a file path in the program's form.
    void Navigate2(LPCTSTR lpszURL);
    void LoadFromString(LPCTSTR lpszHtml, LPCTSTR lpszBaseUrl = u"");
    void Stop();
    void Refresh();
    CString GetLocationURL() const;
    CString GetLocationName() const;
    // Whether the page engine runs in this view.
    bool HasBrowser() const { return m_page != nullptr; }
    HWND GetBrowserWindow() const { return m_wndBrowser.GetSafeHwnd(); }

    // ---- The browser's events ----
    // A navigation is about to start (from a link, a script, a form or Navigate2); setting *pbCancel
    // refuses it and the page stays. GetNavigationSource tells, during the call, who asked.
    virtual void OnBeforeNavigate2(LPCTSTR lpszURL, DWORD nFlags, LPCTSTR lpszTargetFrameName,
                                   const std::string& postedData, LPCTSTR lpszHeaders, BOOL* pbCancel);
    // The page of a navigation committed: the view shows it from now on (its first paint follows).
    virtual void OnNavigateComplete2(LPCTSTR lpszURL);
    virtual void OnDocumentComplete(LPCTSTR lpszURL);
    virtual void OnTitleChange(LPCTSTR lpszText);
    // A script asked to close the window; not cancelled, the browser window and its page go.
    virtual void OnWindowClosing(BOOL bIsChildWindow, BOOL* bCancel);
    // Every key that goes down in the page, first: TRUE swallows it.
    virtual BOOL OnTranslateAccelerator(MSG* pMsg);
    // A key going down in the page with the modifiers held (platform::web::KeyModifier bits): offered
    // to OnTranslateAccelerator; true when it swallowed the key.
    bool TranslatePageKey(unsigned virtualKey, unsigned modifiers);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Keeps the browser window over the view's client area.
    virtual void OnSize(UINT nType, int cx, int cy);
    // During OnTranslateAccelerator: whether the key of that virtual-key code is held with the key
    // being translated (the key itself, VK_CONTROL, VK_SHIFT, VK_MENU). The page has the keyboard, so
    // the program's own key state does not see these keys.
    BOOL IsPageKeyDown(int nVirtKey) const;
    // During OnBeforeNavigate2: who asked for the navigation.
    const NavigationSource& GetNavigationSource() const { return m_navigationSource; }

    CWnd m_wndBrowser;

private:
    // ---- What the page does ----
    void OnNavigationRequested(const platform::web::NavigationRequest& request,
                               platform::web::Decision decision) override;
    void OnLoadCommitted(const std::u16string& url) override;
    void OnLoadFinished(const std::u16string& url) override;
    void OnTitleChanged(const std::u16string& title) override;
    void OnCloseRequested() override;
    bool SwallowsKey(unsigned virtualKey, unsigned modifiers) override;

    std::unique_ptr<platform::web::PageView> m_page;
    unsigned m_pageKey = 0;
    unsigned m_pageKeyModifiers = 0;
    NavigationSource m_navigationSource;
};
