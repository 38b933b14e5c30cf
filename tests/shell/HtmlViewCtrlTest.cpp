// The HTML view control without a display: the pseudo-addresses a broker page navigates to and the
// messages and items they become (missing separators, Traditional Chinese values written out or
// percent-escaped), which pages may ask for them (the broker's https sites only, and after a redirect
// only when every page of its chain is one), the online service's string freed when the owner's
// handler has no use for it, the keys the view
// swallows, a script closing the window, and the control made by the factory.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/DuiHandler.h"
#include "platform/CodePage.h"
#include "service/ServiceEndpoints.h"
#include "shell/AppControls.h"
#include "shell/HtmlViewCtrl.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

std::string Big5(const char16_t* text) { return WideToAnsi(text); }

TEST(HtmlViewAddressTest, PseudoAddressesBecomeTheirMessagesAndItems) {
    struct Case {
        const char16_t* url;
        const char* message;  // null: an ordinary address
        std::vector<std::string> items;
    } cases[] = {
        {u"https://broker.example/$INFO(123)", "tp.e.statement.showMessage", {"123", "INFO"}},
        {u"$INFO", "tp.e.statement.showMessage", {"", "INFO"}},
        {u"$INFO(unclosed", "tp.e.statement.showMessage", {"", "INFO"}},
        {u"$FORM(EMAIL=a@b.tw,C006=1,C007=22,C008=333,FUN=W30202,)", "tp.e.statement", {"a@b.tw", "1", "22", "333"}},
        // The last value without a comma after it arrives empty, as does a key that is missing.
        {u"$FORM(FUN=W30202,EMAIL=x@y.tw,C006=1,C008=3)", "tp.e.statement", {"x@y.tw", "1", "", ""}},
        {u"$FORM(TYPE=9,FUN=W9060,)", "tp.online.service", {"W9060"}},
        {u"$FORM(FUN=W9050,ACCT=1)", "tp.online.service", {"W9050"}},
        {u"$FORM(FUN=W9050)", "tp.online.service", {""}},
        {u"$FORM(TYPE=T1,SIGN=S1,FUN=W7001,NO=55)", "tp.online.signature", {"T1", "S1", "55", "W7001"}},
        {u"$FORM(TYPE=T1)", "tp.online.signature", {"", "", "", ""}},
        {u"$GEN(a,b,,c,d)e,f)", "tp.online.signature.trade", {"a", "b", "c", "d", "f)"}},
        {u"x$GEN(1,2,3)", "tp.online.signature.trade", {"1", "2", "3)"}},
        // "$FORM" wins over "$GEN"; an address without either is ordinary.
        {u"$GEN(1,$FORM(TYPE=A,", "tp.online.signature", {"A", "", "", ""}},
        {u"https://broker.example/index.html?INFO=1", nullptr, {}},
        // Traditional Chinese values, as the page writes them and as the engine escapes them.
        {u"$INFO(臺灣證券)", "tp.e.statement.showMessage", {Big5(u"臺灣證券"), "INFO"}},
        {u"$INFO(%E8%87%BA%E7%81%A3)", "tp.e.statement.showMessage", {Big5(u"臺灣"), "INFO"}},
        {u"$FORM(EMAIL=%E7%8E%8B@b.tw,C006=%E4%B8%80,C007=,C008=%2C,FUN=W30202,)",
         "tp.e.statement",
         {Big5(u"王@b.tw"), Big5(u"一"), "", ","}},
        // Escapes that spell no UTF-8 text stay as they are.
        {u"$INFO(%FF%FE)", "tp.e.statement.showMessage", {"%FF%FE", "INFO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.url).ToUtf8());
        std::optional<HtmlViewRequest> request = ParseHtmlViewAddress(c.url);
        if (!c.message) {
            EXPECT_FALSE(request.has_value());
            continue;
        }
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->message, c.message);
        EXPECT_EQ(request->items, c.items);
    }
}

// What the owner's handler heard: each message with its items (the service's string deleted here, as
// the receiver must).
class RecordingHandler : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT uID, CString strName, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        EXPECT_EQ(uID, 0u);
        EXPECT_EQ(uMsg, 0u);
        EXPECT_EQ(wParam, 0u);
        std::vector<std::string> items;
        if (strName == u"tp.online.service") {
            std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
            items.push_back(*text);
        } else {
            items = *reinterpret_cast<std::vector<std::string>*>(lParam);
        }
        heard.push_back({strName.ToUtf8(), items});
        return 0;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> heard;
};

class HtmlViewCtrlTest : public ShellProgramTest {
protected:
    void SetUp() override {
        ShellProgramTest::SetUp();
        DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
        RegisterAppControlTypes(*DuiSystem::Instance());
        dialog_ = DuiSystem::CreateDuiDialog(u"dlg_msgbox", nullptr, CString(), FALSE, 0, 1);
        ASSERT_NE(dialog_, nullptr);
        service::ServiceEndpointSettings settings;
        settings.newsUrl = u"https://news.vornel.com.tw";
        service::SetServiceEndpointSettingsForTesting(&settings);
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
            records.info.api_servers.RemoveAll();
            CString api(u"https://127.0.0.1:8443/api");
            records.info.api_servers.Add(api);
        });
    }
    void TearDown() override {
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.api_servers.RemoveAll(); });
        service::SetServiceEndpointSettingsForTesting(nullptr);
        ShellProgramTest::TearDown();
    }
    CDlgBase* dialog_ = nullptr;
    RecordingHandler handler_;
};

TEST_F(HtmlViewCtrlTest, OnlyTheBrokersHttpsSitesMayAsk) {
    struct Case {
        const char16_t* page;
        bool broker;
    } cases[] = {
        {u"https://news.vornel.com.tw/page", true},      // the news site
        {u"https://NEWS.Vornel.com.tw:443/page", true},  // names are case-blind; 443 is https's port
        {u"https://www.vornel.com.tw/a", true},          // the default ".vornel.com.tw"
        {u"https://vornel.com.tw/", true},
        {u"https://127.0.0.1:8443/web/index.html", true},   // an API server of the service information
        {u"https://127.0.0.1:9443/web/index.html", false},  // another port is another site
        {u"http://news.vornel.com.tw/page", false},         // not over https
        {u"https://news.vornel.com.tw.example.net/", false},
        {u"https://evilvornel.com.tw/", false},
        {u"https://news.vornel.com.tw@example.net/", false},  // user information hides the host
        {u"file:///tmp/index.html", false},
        {u"about:blank", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.page).ToUtf8());
        EXPECT_EQ(IsBrokerWebPage(c.page), c.broker);
    }
    // The setting replaces the default domain; the service's own sites stay.
    WriteBytes("SYS/SET/SystemSetting.ini", "[Service]\r\nWebHosts=portal.example.tw:444, .bank.example\r\n");
    EXPECT_TRUE(IsBrokerWebPage(u"https://portal.example.tw:444/x"));
    EXPECT_FALSE(IsBrokerWebPage(u"https://portal.example.tw/x"));
    EXPECT_TRUE(IsBrokerWebPage(u"https://a.b.bank.example/x"));
    EXPECT_FALSE(IsBrokerWebPage(u"https://www.vornel.com.tw/a"));
    EXPECT_TRUE(IsBrokerWebPage(u"https://news.vornel.com.tw/page"));
    EXPECT_TRUE(IsBrokerWebPage(u"https://127.0.0.1:8443/"));
}

TEST_F(HtmlViewCtrlTest, PseudoAddressesFromBrokerPagesReachTheOwnersHandlerAndOthersAreRefused) {
    dialog_->SetDuiHandler(&handler_);
    CHtmlWebView view(dialog_);
    const CHtmlView::NavigationSource broker{u"https://127.0.0.1:8443/web/service.html"};
    EXPECT_TRUE(view.HandlePseudoAddress(u"https://127.0.0.1:8443/web/$FORM(ID=1,FUN=W9050,X=2)", broker));
    EXPECT_TRUE(view.HandlePseudoAddress(u"$INFO(%E8%87%BA)", broker));
    EXPECT_FALSE(view.HandlePseudoAddress(u"https://127.0.0.1:8443/web/next.html", broker));
    ASSERT_EQ(handler_.heard.size(), 2u);
    EXPECT_EQ(handler_.heard[0].first, "tp.online.service");
    EXPECT_EQ(handler_.heard[0].second, std::vector<std::string>{"W9050"});
    EXPECT_EQ(handler_.heard[1].first, "tp.e.statement.showMessage");
    EXPECT_EQ(handler_.heard[1].second, (std::vector<std::string>{Big5(u"臺"), "INFO"}));

    // From any other page the address is still cancelled, and nothing is sent.
    handler_.heard.clear();
    for (const char16_t* page : {u"https://127.0.0.1:9443/web/service.html", u"file:///tmp/service.html", u""}) {
        EXPECT_TRUE(view.HandlePseudoAddress(u"$FORM(FUN=W9050,)", {page}));
    }
    EXPECT_TRUE(handler_.heard.empty());

    // Navigations reach the view as the browser's events: a view without a page (no engine here) is
    // no broker page, so the address is cancelled and nothing is sent; an ordinary address goes ahead.
    BOOL cancel = FALSE;
    view.OnBeforeNavigate2(u"$GEN(1,2,3,4)", 0, u"", std::string(), u"", &cancel);
    EXPECT_TRUE(cancel);
    cancel = FALSE;
    view.OnBeforeNavigate2(u"https://127.0.0.1:8443/web/next.html", 0, u"", std::string(), u"", &cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(handler_.heard.empty());

    // A view without an owner, or whose owner has no handler: cancelled, nothing else (the online
    // service's string is made only for a handler that receives it: the leak check would show one).
    CHtmlWebView orphan(nullptr);
    EXPECT_TRUE(orphan.HandlePseudoAddress(u"$INFO(1)", broker));
    EXPECT_TRUE(orphan.HandlePseudoAddress(u"$FORM(FUN=W9050,)", broker));
    CDlgBase* bare = DuiSystem::CreateDuiDialog(u"dlg_msgbox", nullptr, CString(), FALSE, 0, 1);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->GetDuiHandler(), nullptr);
    CHtmlWebView unheard(bare);
    EXPECT_TRUE(unheard.HandlePseudoAddress(u"$FORM(FUN=W9060,)", broker));
    EXPECT_TRUE(handler_.heard.empty());
}

TEST_F(HtmlViewCtrlTest, APseudoAddressAfterARedirectCountsOnlyWhenEveryPageOfTheChainIsTheBrokers) {
    dialog_->SetDuiHandler(&handler_);
    CHtmlWebView view(dialog_);
    // The referrer of a redirect is still the broker's page that started the navigation.
    const CString start = u"https://127.0.0.1:8443";
    const CString own = u"https://127.0.0.1:8443/web/redirect?to=%24GEN(1%2C2%2C3%2C4)";
    const CString foreign = u"https://127.0.0.1:9443/web/redirect?to=%24GEN(1%2C2%2C3%2C4)";
    struct Case {
        std::vector<CString> chain;
        bool delivered;
    } cases[] = {
        {{own}, true},
        {{own, u"https://news.vornel.com.tw/go"}, true},
        {{foreign}, false},                    // the broker's page sent a frame or the view elsewhere
        {{own, foreign}, false},               // any page of the chain
        {{foreign, own}, false},               // the other site sent it back to the broker's site
        {{u"http://127.0.0.1:8443/"}, false},  // not over https
        {{}, false},                           // the view does not know the chain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain.empty() ? std::string("(unknown)") : c.chain.back().ToUtf8());
        handler_.heard.clear();
        EXPECT_TRUE(view.HandlePseudoAddress(u"$GEN(1,2,3,4)", {start, true, c.chain}));
        EXPECT_EQ(handler_.heard.size(), c.delivered ? 1u : 0u);
    }
    // Without a redirect the chain is not asked for.
    handler_.heard.clear();
    EXPECT_TRUE(view.HandlePseudoAddress(u"$GEN(1,2,3,4)", {start, false, {foreign}}));
    EXPECT_EQ(handler_.heard.size(), 1u);
}

// A handler with a table that has no row for the online service: the string it was handed goes back
// to the view, which frees it (the leak check at the end of the test would show it otherwise).
class UnconcernedHandler : public CDuiHandler {
public:
    UnconcernedHandler() { BindEvent(u"news.list", DUI_MSG_CLICKED, &UnconcernedHandler::OnList); }
    LRESULT OnList() { return 1; }
};

TEST_F(HtmlViewCtrlTest, TheOnlineServicesStringThatTheHandlerHasNoUseForIsFreedByTheView) {
    UnconcernedHandler unconcerned;
    dialog_->SetDuiHandler(&unconcerned);
    CHtmlWebView view(dialog_);
    EXPECT_TRUE(view.HandlePseudoAddress(u"$FORM(ACCT=1,FUN=W9050,)", {u"https://127.0.0.1:8443/web/service.html"}));
    // One that takes it keeps it (and deletes it).
    dialog_->SetDuiHandler(&handler_);
    EXPECT_TRUE(view.HandlePseudoAddress(u"$FORM(ACCT=1,FUN=W9060,)", {u"https://127.0.0.1:8443/web/service.html"}));
    EXPECT_EQ(handler_.heard.size(), 1u);
}

TEST_F(HtmlViewCtrlTest, RefreshOpenPrintAndNewWindowKeysAndScriptClosingDoNothing) {
    using namespace platform::web;
    CHtmlWebView view(dialog_);
    struct Case {
        unsigned key;
        unsigned modifiers;
        bool swallowed;
    } cases[] = {
        {VK_F5, 0, true},         {VK_F5, kKeyControl, true}, {'P', kKeyControl, true},
        {'O', kKeyControl, true}, {'N', kKeyControl, true},   {'P', 0, false},
        {'N', kKeyShift, false},  {'C', kKeyControl, false},  {VK_F4, 0, false},
        {VK_RETURN, 0, false},    {0, kKeyControl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(view.TranslatePageKey(c.key, c.modifiers), c.swallowed);
    }
    BOOL cancel = FALSE;
    view.OnWindowClosing(FALSE, &cancel);
    EXPECT_TRUE(cancel);
    cancel = FALSE;
    view.OnWindowClosing(TRUE, &cancel);
    EXPECT_FALSE(cancel);
}

TEST_F(HtmlViewCtrlTest, TheControlHostsItsViewHiddenAtItsPlace) {
    std::unique_ptr<CControlBase> control(
        DuiSystem::CreateControlByName(u"htmlviewctrl", dialog_->GetSafeHwnd(), dialog_));
    auto* html = dynamic_cast<CDuiHtmlViewCtrl*>(control.get());
    ASSERT_NE(html, nullptr);
    EXPECT_TRUE(html->IsClass(u"nativewnd"));
    EXPECT_EQ(DuiSystem::CreateControlByName(u"HtmlViewCtrl", dialog_->GetSafeHwnd(), dialog_), nullptr);
    html->SetPos(u"10,20,210,120");
    EXPECT_TRUE(html->OnInit());
    CHtmlWebView* view = html->GetHtmlView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetOwner(), dialog_);
    HWND hwnd = view->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(::GetParent(hwnd), dialog_->GetSafeHwnd());
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    CRect placed = html->GetRect();
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 20);
    ASSERT_GT(placed.Width(), 0);
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    POINT origin{rc.left, rc.top};
    ::ScreenToClient(dialog_->GetSafeHwnd(), &origin);
    EXPECT_EQ(origin.x, placed.left);
    EXPECT_EQ(origin.y, placed.top);
    EXPECT_EQ(rc.right - rc.left, placed.Width());
    EXPECT_EQ(rc.bottom - rc.top, placed.Height());
    // The browser window fills the view as it is sized.
    RECT browser;
    ::GetClientRect(view->GetBrowserWindow(), &browser);
    EXPECT_EQ(browser.right, placed.Width());
    EXPECT_EQ(browser.bottom, placed.Height());
    control.reset();
    EXPECT_FALSE(::IsWindow(hwnd));
}

}  // namespace
