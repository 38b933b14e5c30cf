/*
 * Turns the pseudo-addresses a page navigates to into a message name with items, checks the
 * navigation's source against a list of https hosts, and delivers the message to the owner's
 * handler. A navigation enters at OnBeforeNavigate2 and goes with its source to
 * HandlePseudoAddress; parsing comes first, so an ordinary address reaches the base class without
 * a host check. The host rules are gathered anew for each https page checked, and nothing is
 * cached here between navigations. The hosting control creates the view in OnInit and hands it to
 * its native-window base.
 */
#include "shell/HtmlViewCtrl.h"

#include "dui/core/DuiDpi.h"
#include "dui/core/DuiEvent.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/DuiHandler.h"
#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "service/ServiceEndpoints.h"
#include "service/ZRN.h"

namespace {

constexpr char16_t kSettingsFile[] = u"SYS\\SET\\SystemSetting.ini";
constexpr char16_t kDefaultWebHosts[] = u".vornel.com.tw";

// ---- Pseudo-addresses ----

// An item of the address as the handler receives it: escapes decoded when they spell UTF-8 text (a
// page's Chinese), then in the ANSI code page.
std::string Item(const CString& text) {
    std::string utf8 = text.ToUtf8();
    std::string decoded = PercentDecode(utf8);
    // "%E4%B8%AD" spells one Chinese character and is decoded; "%A4%A4" is not valid UTF-8, so its
    // escapes stay in the item as literal text.
    if (decoded != utf8 && IsValidUtf8(decoded)) utf8 = decoded;
    return WideToAnsi(Utf8ToWide(utf8));
}

// The text after `key` up to, not including, the next `end`; empty when the key or the end is missing.
CString ValueOf(const CString& url, const char16_t* key, char16_t end) {
    int at = url.Find(key);
    if (at < 0) return CString();
    int start = at + CString(key).GetLength();
    int stop = url.Find(end, start);
    return stop < 0 ? CString() : url.Mid(start, stop - start);
}

// Splits the address at its commas: "$GEN(a,b,c,d)" gives the pieces "$GEN(a", "b", "c" and "d)",
// and then the items a, b, c and d.
HtmlViewRequest GenRequest(const CString& url) {
    HtmlViewRequest request{"tp.online.signature.trade", {}};
    std::vector<CString> pieces;
    int start = 0;
    // The bound includes the length itself: after a trailing comma, start equals the length, the
    // last piece is empty, and the loop ends at the break.
    while (start <= url.GetLength()) {
        int comma = url.Find(u',', start);
        CString piece = url.Mid(start, (comma < 0 ? url.GetLength() : comma) - start);
        // Empty pieces are dropped, so the items after one move up a place.
        if (!piece.IsEmpty()) pieces.push_back(piece);
        if (comma < 0) break;
        start = comma + 1;
    }
    if (!pieces.empty()) {
        int gen = pieces[0].Find(u"$GEN(");
        // The 5 is the length of "$GEN(", so whatever precedes the marker goes too. Without the
        // opening parenthesis the first item becomes empty but keeps its place.
        pieces[0] = gen < 0 ? CString() : pieces[0].Mid(gen + 5);
    }
    if (pieces.size() > 3) {
        int close = pieces[3].Find(u')');
        // The fourth piece ends at its first closing parenthesis; the rest of that piece is
        // dropped.
        if (close >= 0) pieces[3] = pieces[3].Left(close);
    }
    for (const CString& piece : pieces) request.items.push_back(Item(piece));
    return request;
}

// ---- The broker's web sites ----

struct HostRule {
    CString host;  // lower case; a leading "." matches the domain and every host under it
    int port = 443;
};

CString Lower(CString text) {
    text.MakeLower();
    return text;
}

// The host and port of an "https://" address; nothing for any other scheme or a host that is missing.
std::optional<HostRule> HttpsHostOf(const CString& url) {
    if (Lower(url.Left(8)) != u"https://") return std::nullopt;
    CString rest = url.Mid(8);
    // The host ends at the first slash, question mark or hash, so a host name that appears later
    // in the path or query is not taken for the page's own.
    int end = rest.FindOneOf(u"/?#");
    CString authority = end < 0 ? rest : rest.Left(end);
    if (authority.Find(u'@') >= 0) return std::nullopt;  // user information hides the real host
    service::ServiceEndpoint endpoint;
    if (!service::ParseEndpointSetting(authority, endpoint)) return std::nullopt;
    return HostRule{Lower(endpoint.host), endpoint.port};
}

// Ports must be equal for either kind of rule. A rule ".b.c" matches "b.c" and "a.b.c" but not
// "ab.c", because the suffix compared includes the dot. Both hosts were lowered when their
// HostRule was built, so a plain comparison is enough.
bool Matches(const HostRule& rule, const HostRule& page) {
    if (rule.port != page.port) return false;
    if (rule.host.Left(1) == u".") {
        CString domain = rule.host.Mid(1);
        return page.host == domain ||
               (page.host.GetLength() > rule.host.GetLength() && page.host.Right(rule.host.GetLength()) == rule.host);
    }
    return page.host == rule.host;
}

std::vector<HostRule> ReadHostRules() {
    std::vector<HostRule> rules;
    // An address that is not https, or whose host cannot be parsed, adds no rule.
    auto addUrl = [&rules](const CString& url) {
        if (auto rule = HttpsHostOf(url)) rules.push_back(*rule);
    };
    ZRN::ReadServiceRecords([&](const ZRN::ConstServiceRecords& records) {
        const ZRN::_ZRN& info = records.info;
        for (int i = 0; i < info.api_servers.GetSize(); ++i) addUrl(info.api_servers[i]);
        for (int i = 0; i < info.news_urls.GetSize(); ++i) addUrl(info.news_urls[i]);
        for (int i = 0; i < info.announcements.GetSize(); ++i) addUrl(info.announcements[i].url);
        addUrl(info.url);
        addUrl(info.app_url);
        return 0;
    });
    addUrl(service::GetServiceEndpointSettings().newsUrl);
    std::optional<std::u16string> setting = platform::ReadProfileValue(kSettingsFile, u"Service", u"WebHosts");
    // A list read from the settings replaces the default one; it does not add to it.
    CString list = setting ? CString(*setting) : CString(kDefaultWebHosts);
    int start = 0;
    while (start <= list.GetLength()) {
        int comma = list.Find(u',', start);
        CString entry = list.Mid(start, (comma < 0 ? list.GetLength() : comma) - start);
        entry.Trim();
        service::ServiceEndpoint endpoint;
        bool domain = entry.Left(1) == u".";
        // The leading dot is taken off before parsing and put back in the rule, where it marks a
        // domain. An entry whose host is empty, or still starts with a dot ("..b.c"), is skipped
        // and the loop goes on with the next.
        if (service::ParseEndpointSetting(domain ? entry.Mid(1) : entry, endpoint) && !endpoint.host.IsEmpty() &&
            endpoint.host.Left(1) != u".") {
            rules.push_back(HostRule{Lower(domain ? CString(u".") + endpoint.host : endpoint.host), endpoint.port});
        }
        if (comma < 0) break;
        start = comma + 1;
    }
    return rules;
}

}  // namespace

// The markers are tried in a fixed order and the first one found decides, wherever it stands in
// the address. The search is case-sensitive. A value that is missing becomes an empty item, so the
// items of a "$FORM" request keep their positions.
std::optional<HtmlViewRequest> ParseHtmlViewAddress(const CString& strUrl) {
    const CString& url = strUrl;
    if (url.Find(u"$INFO") >= 0) {
        return HtmlViewRequest{"tp.e.statement.showMessage", {Item(ValueOf(url, u"INFO(", u')')), "INFO"}};
    }
    if (url.Find(u"$FORM") >= 0) {
        // The particular FUN values must be tested before the general signature request below,
        // which would accept every "$FORM" address.
        if (url.Find(u"FUN=W30202") >= 0) {
            return HtmlViewRequest{"tp.e.statement",
                                   {Item(ValueOf(url, u"EMAIL=", u',')), Item(ValueOf(url, u"C006=", u',')),
                                    Item(ValueOf(url, u"C007=", u',')), Item(ValueOf(url, u"C008=", u','))}};
        }
        if (url.Find(u"FUN=W9050") >= 0 || url.Find(u"FUN=W9060") >= 0) {
            return HtmlViewRequest{"tp.online.service", {Item(ValueOf(url, u"FUN=", u','))}};
        }
        // The items follow the receiver's order, not the address's:
        // "$FORM(TYPE=1,SIGN=2,FUN=W1,NO=3)" gives 1, 2, 3, W1. NO is read up to the closing
        // parenthesis, the others up to a comma.
        return HtmlViewRequest{"tp.online.signature",
                               {Item(ValueOf(url, u"TYPE=", u',')), Item(ValueOf(url, u"SIGN=", u',')),
                                Item(ValueOf(url, u"NO=", u')')), Item(ValueOf(url, u"FUN=", u','))}};
    }
    if (url.Find(u"$GEN") >= 0) return GenRequest(url);
    return std::nullopt;
}

bool IsBrokerWebPage(const CString& strPageUrl) {
    std::optional<HostRule> page = HttpsHostOf(strPageUrl);
    // Returning here spares reading the service records and settings for a page that no rule could
    // match.
    if (!page) return false;
    for (const HostRule& rule : ReadHostRules()) {
        if (Matches(rule, *page)) return true;
    }
    return false;
}

// Each rule reads "host:port"; a domain rule keeps its leading dot, and a host named by several
// sources is listed as often.
std::vector<CString> BrokerWebHostRules() {
    std::vector<CString> texts;
    for (const HostRule& rule : ReadHostRules()) {
        CString text;
        text.Format(u"%s:%d", rule.host, rule.port);
        texts.push_back(text);
    }
    return texts;
}

// ---- CHtmlWebView ----

namespace {

// Why a pseudo-address from that source is refused; empty when it may be sent.
CString RefusalOf(const CHtmlView::NavigationSource& source) {
    CString why;
    if (!IsBrokerWebPage(source.initiator)) {
        why.Format(u"the page that asked, %s, is not one of the broker's web sites",
                   source.initiator.IsEmpty() ? CString(u"(unknown)") : source.initiator);
        return why;
    }
    if (!source.redirected) return why;
    // An empty chain has to be refused explicitly, as the loop below would find nothing to object
    // to in it.
    if (source.redirectedFrom.empty()) return u"it came through a redirect whose pages are not known";
    for (const CString& page : source.redirectedFrom) {
        if (!IsBrokerWebPage(page)) {
            why.Format(u"it came through a redirect from %s, which is not one of the broker's web sites", page);
            return why;
        }
    }
    return why;
}

}  // namespace

// True means the address was a pseudo-address, whether it was delivered, refused or had no handler
// to go to; the caller cancels the navigation in all three cases. False leaves the address to the
// browser.
bool CHtmlWebView::HandlePseudoAddress(const CString& strUrl, const NavigationSource& source) {
    std::optional<HtmlViewRequest> request = ParseHtmlViewAddress(strUrl);
    if (!request) return false;
    CString refusal = RefusalOf(source);
    if (!refusal.IsEmpty()) {
        CString line;
        // The log line names the message and the reason but not the items, which come from the
        // page.
        line.Format(u"[HtmlView] %S refused: %s", request->message.c_str(), refusal);
        WriteLog(line, u'E');
        return true;
    }
    CDuiHandler* handler = m_pOwner ? m_pOwner->GetDuiHandler() : nullptr;
    if (!handler) return true;
    CString name = CString::FromUtf8(request->message);
    if (request->message == "tp.online.service") {
        // The string is the receiver's to delete; one that no handler took is still the view's.
        auto text = std::make_unique<std::string>(request->items.empty() ? std::string() : request->items.front());
        // The watch is set on the string's address before delivery and asked afterwards: if the
        // string was taken, the unique_ptr lets go of it, otherwise it deletes it, so it is freed
        // once either way.
        DuiHandoverWatch handover(reinterpret_cast<LPARAM>(text.get()));
        handler->DeliverDuiMessage(0, name, 0, 0, reinterpret_cast<LPARAM>(text.get()));
        if (handover.Taken()) text.release();
    } else {
        // The vector belongs to the local request and is gone when this method returns; a handler
        // that needs the items later must copy them.
        handler->DeliverDuiMessage(0, name, 0, 0, reinterpret_cast<LPARAM>(&request->items));
    }
    return true;
}

void CHtmlWebView::OnBeforeNavigate2(LPCTSTR lpszURL, DWORD nFlags, LPCTSTR lpszTargetFrameName,
                                     const std::string& postedData, LPCTSTR lpszHeaders, BOOL* pbCancel) {
    // The frame that asked, not the page shown (a foreign frame inside a broker's page is refused),
    // and every page a redirect passed through.
    if (HandlePseudoAddress(CString(lpszURL), GetNavigationSource())) {
        *pbCancel = TRUE;
        return;
    }
    CHtmlView::OnBeforeNavigate2(lpszURL, nFlags, lpszTargetFrameName, postedData, lpszHeaders, pbCancel);
}

void CHtmlWebView::OnWindowClosing(BOOL bIsChildWindow, BOOL* bCancel) {
    // For a child window *bCancel is left as the caller set it.
    if (!bIsChildWindow) *bCancel = TRUE;
}

// TRUE marks the key as handled, so neither the base class nor the page acts on it.
BOOL CHtmlWebView::OnTranslateAccelerator(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN &&
        (IsPageKeyDown(VK_F5) ||
         (IsPageKeyDown(VK_CONTROL) && (IsPageKeyDown('O') || IsPageKeyDown('P') || IsPageKeyDown('N'))))) {
        return TRUE;
    }
    return CHtmlView::OnTranslateAccelerator(pMsg);
}

void CHtmlWebView::OnNavigateComplete2(LPCTSTR lpszURL) {
    CHtmlView::OnNavigateComplete2(lpszURL);
    // m_pControl is null for a view created without a hosting control, and then no one is told.
    if (m_pControl) {
        m_pControl->SendParentMessage(
            DuiEvent(DuiEventKind::WebViewEvent, DuiEventText{DUI_WEB_VIEW_URL_CHANGED, CString(lpszURL)}));
    }
}

void CHtmlWebView::OnSize(UINT nType, int cx, int cy) {
    // The page fills the view: the browser window here draws no 3-D border of its own that would
    // have to lie outside it.
    CHtmlView::OnSize(nType, cx, cy);
}

// ---- CDuiHtmlViewCtrl ----

CDuiHtmlViewCtrl::CDuiHtmlViewCtrl(HWND hWnd, CDuiObject* pParent) : CDuiNativeWnd(hWnd, pParent), m_pOwner(pParent) {}

// The release runs in the destructor body, while m_font still exists: the view was given its
// handle, and members are destroyed only after the body.
CDuiHtmlViewCtrl::~CDuiHtmlViewCtrl() { ReleaseNativeWnd(); }

BOOL CDuiHtmlViewCtrl::OnInit() {
    auto view = std::make_unique<CHtmlWebView>(m_pOwner, this);
    CWnd* parent = GetParentDlgWnd();
    if (!parent || !view->Create(u"STATIC", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, GetID())) {
        // A failed creation still reports success: the unique_ptr deletes the view and the control
        // goes on with none attached.
        return TRUE;
    }
    m_font.CreateFont(DpiScaled(18), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                      CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"微軟正黑體");
    // WM_SETFONT does not pass ownership of the font to the window, so the control keeps it as a
    // member.
    view->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
    AttachNativeWnd(view.release());
    return TRUE;
}
