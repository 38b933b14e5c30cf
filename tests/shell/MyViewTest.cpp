// The application's control types and the plug-in view host: sixteen factory entries in their order
// (only built classes create), "myview" asking the quote module before the trading module, and the
// application's registry of hosted views.
#include <gtest/gtest.h>

#include "dui/core/DuiPanel.h"
#include "shell/AppControls.h"
#include "shell/DuiDateTimeCtrl.h"
#include "shell/MyView.h"
#include "shell/QVDlg.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// The view tests connect two fake modules, QuoteView and TradeView, to the application and have
// the control factory build a "myview" host. While the host is set up the fakes are asked for a
// window: they log the request in g_asked and answer by the two flags. A test then compares the
// log, the host's window and the application's lists of hosts and views. The log and flags are
// globals because the modules take plain function pointers, so SetUp must reset them before every
// test.
std::vector<std::string> g_asked;
bool g_quoteGives = false;
bool g_tradeGives = false;

// The window is created without WS_VISIBLE, so a test that later finds it visible knows that the
// host showed it. The caller receives a bare pointer to a heap object.
CWnd* MakeView(CWnd* parent) {
    auto* view = new CWnd;
    view->CreateEx(0, nullptr, u"", WS_CHILD, 0, 0, 1, 1, parent->GetSafeHwnd(), nullptr);
    return view;
}
CWnd* QuoteView(CWnd* parent, LPCWSTR type, LPCWSTR param) {
    // Logged before the flag is looked at, so a module that refuses still counts as asked. Type
    // "v" and param "p" give "quote v p".
    g_asked.push_back("quote " + CString(type).ToUtf8() + " " + CString(param).ToUtf8());
    return g_quoteGives && parent ? MakeView(parent) : nullptr;
}
CWnd* TradeView(CWnd* parent, LPCWSTR type, LPCWSTR param) {
    g_asked.push_back("trade " + CString(type).ToUtf8() + " " + CString(param).ToUtf8());
    return g_tradeGives && parent ? MakeView(parent) : nullptr;
}

class ViewApp : public CQVApp {
public:
    void Connect(bool tradeLoaded) {
        m_quote.GetView = &QuoteView;
        m_trade.GetView = &TradeView;
        // Only null or not null matters here: the object's own address stands for a loaded library
        // and is never a real module handle.
        m_trade.module = tradeLoaded ? reinterpret_cast<HMODULE>(this) : nullptr;
    }
    // Runs before the base class destructor, which therefore never sees the made-up handle.
    ~ViewApp() override { m_trade.module = nullptr; }
};

class MyViewTest : public ShellProgramTest {
protected:
    void SetUp() override {
        ShellProgramTest::SetUp();
        g_asked.clear();
        g_quoteGives = g_tradeGives = false;
        DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
        DuiSystem::SetDlgBuilder(&app_);
        // Has to come before any host is made, since the factory finds "myview" by its registered
        // name.
        RegisterAppControlTypes(*DuiSystem::Instance());
        dialog_ = DuiSystem::CreateDuiDialog(u"dlg_msgbox", nullptr, CString(), FALSE, 0, 1);
        ASSERT_NE(dialog_, nullptr);
    }
    // A "myview" of the dialog made by the factory, with its attributes, initialised.
    std::unique_ptr<CDuiMyView> MakeHost(const CString& type, const CString& param,
                                         const CString& userDelete = CString()) {
        std::unique_ptr<CControlBase> control(
            DuiSystem::CreateControlByName(u"myview", dialog_->GetSafeHwnd(), dialog_));
        auto host = std::unique_ptr<CDuiMyView>(dynamic_cast<CDuiMyView*>(control.release()));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one; the next line leaves by hand.
        EXPECT_NE(host, nullptr);
        if (!host) return host;
        // The attributes go in before OnInit, so the modules are asked with the final type and
        // param.
        EXPECT_EQ(host->SetAttribute(u"type", type, TRUE), 1);
        EXPECT_EQ(host->SetAttribute(u"param", param, TRUE), 1);
        if (!userDelete.IsEmpty()) {
            EXPECT_EQ(host->SetAttribute(u"user_delete", userDelete, TRUE), 1);
        }
        host->SetPos(u"10,10,200,100");
        EXPECT_TRUE(host->OnInit());
        return host;
    }
    ViewApp app_;
    CDlgBase* dialog_ = nullptr;
};

TEST_F(MyViewTest, ControlTypesAreAddedInOrderAndOnlyBuiltClassesCreate) {
    DuiSystem* system = DuiSystem::Instance();
    // The runtime's own entries come first; the application's sixteen follow in their order.
    const int count = system->GetControlFactoryCount();
    ASSERT_GE(count, 16);
    std::unique_ptr<CControlBase> view = DuiSystem::CreateControlByName(u"myview", nullptr, dialog_);
    EXPECT_NE(dynamic_cast<CDuiMyView*>(view.get()), nullptr);
    // Names are matched by case: "MyView" finds nothing although "myview" does.
    EXPECT_EQ(DuiSystem::CreateControlByName(u"MyView", nullptr, dialog_), nullptr);
    std::unique_ptr<CControlBase> picker = DuiSystem::CreateControlByName(u"datetimectrl", nullptr, dialog_);
    EXPECT_NE(dynamic_cast<CDuiDateTimeCtrl*>(picker.get()), nullptr);
    EXPECT_EQ(DuiSystem::CreateControlByName(u"DateTimeCtrl", nullptr, dialog_), nullptr);
    EXPECT_EQ(std::size(kAppControlTags), 16u);
    EXPECT_EQ(CString(kAppControlTags[1]).ToUtf8(), "myview");
    EXPECT_EQ(CString(kAppControlTags[10]).ToUtf8(), "wkeview");
}

// The trading module is connected as loaded here, so its absence from the log shows that a view
// from the quote module ends the search.
TEST_F(MyViewTest, TheQuoteModulesViewIsNeverAskedOfTheTradingModule) {
    app_.Connect(true);
    g_quoteGives = true;
    auto host = MakeHost(u"[MSGBOX_TITLE]", u"2330");
    // The type reaches the module with its bracketed text key already replaced by the text, while
    // the param arrives as given.
    EXPECT_EQ(g_asked, (std::vector<std::string>{"quote 訊息通知 2330"}));
    ASSERT_NE(host->GetNativeWnd(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(host->GetNativeHWnd()));
    ASSERT_EQ(app_.ViewHosts().size(), 1u);
    EXPECT_EQ(app_.ViewHosts()[0], host.get());
    // ViewHosts and Views run in parallel: the same index holds a host and its view.
    EXPECT_EQ(app_.Views()[0], host->GetNativeWnd());
    host->HideNativeWindows();
    EXPECT_FALSE(::IsWindowVisible(host->GetNativeHWnd()));
    host->ShowNativeWindows();
    EXPECT_TRUE(::IsWindowVisible(host->GetNativeHWnd()));
}

// A view in a hidden panel (the order bar until it opens) is not shown over what lies there: it shows
// when its panel does.
TEST_F(MyViewTest, AViewInAHiddenPanelShowsWithItsPanel) {
    app_.Connect(false);
    g_quoteGives = true;
    std::unique_ptr<CControlBase> made = DuiSystem::CreateControlByName(u"div", dialog_->GetSafeHwnd(), dialog_);
    auto* panel = dynamic_cast<CDuiPanel*>(made.get());
    ASSERT_NE(panel, nullptr);
    panel->SetPos(u"0,0,300,200");
    panel->SetVisible(FALSE);
    std::unique_ptr<CControlBase> control = DuiSystem::CreateControlByName(u"myview", dialog_->GetSafeHwnd(), panel);
    auto* host = dynamic_cast<CDuiMyView*>(control.get());
    ASSERT_NE(host, nullptr);
    // The panel owns the host from here on; the bare pointer taken above stays usable while the
    // panel lives.
    panel->AddControl(std::move(control));
    host->SetAttribute(u"type", u"OrderPanel", TRUE);
    host->SetPos(u"10,10,200,100");
    EXPECT_TRUE(host->OnInit());
    ASSERT_NE(host->GetNativeWnd(), nullptr);
    EXPECT_FALSE(::IsWindowVisible(host->GetNativeHWnd()));
    panel->SetVisible(TRUE);
    EXPECT_TRUE(::IsWindowVisible(host->GetNativeHWnd()));
    panel->SetVisible(FALSE);
    EXPECT_FALSE(::IsWindowVisible(host->GetNativeHWnd()));
}

// g_quoteGives stays false from SetUp, so the quote module refuses in every case and the outcome
// rests on the trading module. In the third case it would give a view, but it is not loaded and so
// is not asked.
TEST_F(MyViewTest, TheTradingModuleIsAskedOnlyWhenLoaded) {
    struct Case {
        bool tradeLoaded;
        bool tradeGives;
        std::vector<std::string> asked;
        bool hosted;
    };
    const Case cases[] = {
        {true, true, {"quote v p", "trade v p"}, true},
        {true, false, {"quote v p", "trade v p"}, false},
        {false, true, {"quote v p"}, false},
    };
    for (const Case& c : cases) {
        app_.Connect(c.tradeLoaded);
        g_tradeGives = c.tradeGives;
        g_asked.clear();
        // The host lives for one pass of the loop, which is why the registry holds exactly one
        // entry each time and none after the loop.
        auto host = MakeHost(u"v", u"p");
        EXPECT_EQ(g_asked, c.asked);
        EXPECT_EQ(host->GetNativeWnd() != nullptr, c.hosted);
        // A host without a view stays in the registry all the same.
        ASSERT_EQ(app_.ViewHosts().size(), 1u);
        // For a refused view this compares null with null: the empty place is kept so that the two
        // lists stay in step.
        EXPECT_EQ(app_.Views()[0], host->GetNativeWnd());
    }
    EXPECT_TRUE(app_.ViewHosts().empty());
}

TEST_F(MyViewTest, DeletingAHostRemovesExactlyItsPair) {
    app_.Connect(false);
    g_quoteGives = true;
    auto first = MakeHost(u"a", u"1");
    auto second = MakeHost(u"b", u"2");
    auto third = MakeHost(u"c", u"3");
    CWnd* firstView = first->GetNativeWnd();
    CWnd* thirdView = third->GetNativeWnd();
    // Removing the middle host shows that both lists close up together: the third pair moves from
    // index 2 to index 1.
    second.reset();
    ASSERT_EQ(app_.ViewHosts().size(), 2u);
    EXPECT_EQ(app_.ViewHosts()[0], first.get());
    EXPECT_EQ(app_.ViewHosts()[1], third.get());
    EXPECT_EQ(app_.Views()[0], firstView);
    EXPECT_EQ(app_.Views()[1], thirdView);
    // 1320 gives the focus mark to the host of the view.
    dialog_->SendMessage(WM_QV_FOCUS_VIEW, reinterpret_cast<WPARAM>(thirdView), 0);
    EXPECT_EQ(dialog_->GetFocusControl(), third.get());
    // The third host is destroyed when the test returns, so the dialog must not keep its focus
    // mark on it.
    dialog_->SetFocusControl(nullptr);
}

TEST_F(MyViewTest, UserDeleteClosesTheViewInsteadOfDestroyingIt) {
    app_.Connect(false);
    g_quoteGives = true;
    HWND view = nullptr;
    CWnd* object = nullptr;
    {
        auto host = MakeHost(u"v", u"p", u"1");
        EXPECT_TRUE(host->IsUserDelete());
        // Handle and object are noted while the host exists, because they are checked after the
        // inner scope has destroyed it.
        view = host->GetNativeHWnd();
        object = host->GetNativeWnd();
    }
    // The close request is posted; the module's own window handles it (here: the default destroys).
    EXPECT_TRUE(::IsWindow(view));
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_FALSE(::IsWindow(view));
    // With user_delete set the host leaves the C++ object alone, so the test frees it, and only
    // once its window is gone.
    delete object;
}

}  // namespace
