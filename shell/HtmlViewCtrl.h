// CDuiHtmlViewCtrl ("htmlviewctrl"): a web page inside a skin dialog, hosted as a native window
// (CHtmlWebView, the framework's HTML view) by whoever holds the control's window. Besides ordinary
// pages, the view turns the pseudo-addresses that the broker's pages navigate to ("$INFO", "$FORM",
// "$GEN") into messages to the handler of the control's owner, so that a page can ask the program to
// show an electronic statement, open the online service or sign a document or a trade.
//
// Safety: only a page of one of the broker's own web sites may ask that, and what is judged is the
// document that starts the navigation, not the page shown: a frame of another site inside a broker's
// page (an advertisement, a widget) is that other site. A pseudo-address navigation started by a
// document of any other origin (a frame, a site the broker's page linked to, a local file), or by one
// the engine cannot name (no referrer), is cancelled and logged, and nothing is sent. A pseudo-address
// that a server's redirect leads to counts only when every page of the redirect chain is one of the
// broker's sites too (and is refused when the chain is not known): the referrer of a redirect is still
// that of the navigation's start, so a broker's page whose frame, or whose link, goes to another site
// would otherwise lend that site its own standing. The broker's sites are the https
// hosts that the service information names (API servers, the member-token address, the news sites, announcements, the
// application download) and the news site setting, plus [Service] "WebHosts" of "SYS\SET\SystemSetting.ini": a
// comma-separated list of host, host:port or ".domain" (the domain and every host under it), by
// default ".vornel.com.tw".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dui/controls/NativeWnd.h"
#include "platform/DC.h"
#include "platform/HtmlView.h"

// What a pseudo-address asks: the handler message and its items (narrow strings in the ANSI code
// page). "tp.online.service" carries its one item as a std::string the receiver deletes; every other
// message a std::vector<std::string> valid during the call.
struct HtmlViewRequest {
    std::string message;
    std::vector<std::string> items;
};

// The request an address carries, or nothing for an ordinary address. Values are read from the
// address as it stands; percent-escaped characters in them (a page's Chinese text) are decoded.
std::optional<HtmlViewRequest> ParseHtmlViewAddress(const CString& strUrl);

// Whether a page at that address belongs to one of the broker's web sites (https only).
bool IsBrokerWebPage(const CString& strPageUrl);
// The sites as read now (service information and settings), for the log and the tests.
std::vector<CString> BrokerWebHostRules();

class CHtmlWebView : public CHtmlView {
public:
    // `pControl`, when given, is the control hosting the view: it tells its parent of each page the
    // view shows from now on (DUI_MSG_WEB_VIEW_EVENT, DUI_WEB_VIEW_URL_CHANGED with the page's address).
    explicit CHtmlWebView(CDuiObject* pOwner, CControlBase* pControl = nullptr)
        : m_pOwner(pOwner), m_pControl(pControl) {}

    void OnBeforeNavigate2(LPCTSTR lpszURL, DWORD nFlags, LPCTSTR lpszTargetFrameName, const std::string& postedData,
                           LPCTSTR lpszHeaders, BOOL* pbCancel) override;
    // A script closing the top-level window is refused: the view stays.
    void OnWindowClosing(BOOL bIsChildWindow, BOOL* bCancel) override;
    // F5 and Ctrl+O, Ctrl+P, Ctrl+N do nothing in the page (no refresh, open, print or new window).
    BOOL OnTranslateAccelerator(MSG* pMsg) override;

    // The request of a navigation, sent to the owner's handler: whether the address was a
    // pseudo-address (and so cancelled). Nothing is sent unless the document that started the
    // navigation and, after a redirect, every page the redirect chain passed through are the broker's
    // https sites.
    bool HandlePseudoAddress(const CString& strUrl, const NavigationSource& source);

    CDuiObject* GetOwner() const { return m_pOwner; }

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnNavigateComplete2(LPCTSTR lpszURL) override;

private:
    CDuiObject* m_pOwner;
    CControlBase* m_pControl;  // the hosting control, which owns the view
};

// The control keeps its view hidden from the view's attachment on; its owner shows it once a page is
// there to show (its first page reported), so that no window stands empty while its page is on its way.
class CDuiHtmlViewCtrl : public CDuiNativeWnd {
    DUI_DECLARE_CLASS(u"htmlviewctrl", CDuiNativeWnd)

public:
    CDuiHtmlViewCtrl(HWND hWnd, CDuiObject* pParent);
    ~CDuiHtmlViewCtrl() override;

    BOOL OnInit() override;

    CHtmlWebView* GetHtmlView() const { return dynamic_cast<CHtmlWebView*>(GetNativeWnd()); }

private:
    CFont m_font;
    CDuiObject* m_pOwner;
};
