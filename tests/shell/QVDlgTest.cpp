// The shell dialog class: the window messages nothing in the shell takes go to the trading module,
// then the quote module, then the default; its own private messages; panel handlers asked from the
// quote module first and from the trading module only when it is loaded.
#include <gtest/gtest.h>

#include "dui/core/DuiHandler.h"
#include "dui/core/DuiMessageBox.h"
#include "service/ZRNSocketManager.h"
#include "shell/QVDlg.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// One log shared by both modules' hooks and the recording handler, so a single comparison checks
// who was asked and in what order. It sits at file level because the hooks are plain functions
// installed by address and can't carry a test's state.
std::vector<std::string> g_calls;
int g_tradeAnswer = 0;
int g_quoteAnswer = 0;
// Handed out at most once: the hook that returns a handler leaves null behind, so a second lookup
// can't give the same object to two panels.
CDuiHandler* g_quoteHandler = nullptr;
CDuiHandler* g_tradeHandler = nullptr;

int TradeProc(UINT, WPARAM, LPARAM) {
    g_calls.push_back("trade");
    return g_tradeAnswer;
}
int QuoteProc(UINT, WPARAM, LPARAM) {
    g_calls.push_back("quote");
    return g_quoteAnswer;
}
CDuiHandler* QuoteHandler(CControlBase*, LPCWSTR name) {
    g_calls.push_back("quote " + CString(name).ToUtf8());
    return std::exchange(g_quoteHandler, nullptr);
}
CDuiHandler* TradeHandler(CControlBase*, LPCWSTR name) {
    g_calls.push_back("trade " + CString(name).ToUtf8());
    return std::exchange(g_tradeHandler, nullptr);
}

// Logs its initialisation beside the lookups, which shows that it runs after the handler is found
// and only once.
class InitRecordingHandler : public CDuiHandler {
public:
    void OnInit() override { g_calls.push_back("OnInit"); }
};

// An application whose module entry points are the test's functions.
class HookApp : public CQVApp {
public:
    void Connect(bool tradeLoaded) {
        m_quote.CreateDialog = &QuoteProc;
        m_quote.GetPanelHandler = &QuoteHandler;
        // Any non-null value marks the module as loaded; this pointer is no real library handle.
        // The trading hooks are set in both cases, so a test with tradeLoaded false shows that the
        // module field decides, not a missing function.
        m_trade.module = tradeLoaded ? reinterpret_cast<HMODULE>(this) : nullptr;
        m_trade.DefWindowProc = &TradeProc;
        m_trade.GetPanelHandler = &TradeHandler;
    }
    // Runs before the base destructor, which therefore never sees the made-up module handle.
    ~HookApp() override { m_trade.module = nullptr; }
};

class QVDlgTest : public ShellProgramTest {
protected:
    // The builder must be set before the dialog is created, since the application decides the
    // dialog's class. The final assertion is fatal, so no test body runs with a dialog that isn't
    // a CQVDlg. The hooks are connected later, by each test.
    void SetUp() override {
        ShellProgramTest::SetUp();
        g_calls.clear();
        DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\Patch.ui", 1116, 102, CString());
        DuiSystem::SetDlgBuilder(&app_);
        dialog_ = DuiSystem::CreateDuiDialog(u"dlg_msgbox", nullptr, CString(), FALSE, 0, 1);
        ASSERT_NE(dynamic_cast<CQVDlg*>(dialog_), nullptr);
    }
    HookApp app_;
    CDlgBase* dialog_ = nullptr;
};

constexpr UINT kModuleMessage = WM_USER + 900;

// A non-zero answer ends the search and comes back as 1, whatever its value: a trading answer of 3
// gives 1 and the quote module isn't asked. With the trading module not loaded, its answer of 7 is
// never fetched and the quote module's 0 leaves the default result 0.
TEST_F(QVDlgTest, UnhandledMessagesGoToTheTradingModuleThenTheQuoteModule) {
    struct Case {
        bool tradeLoaded;
        int tradeAnswer;
        int quoteAnswer;
        std::vector<std::string> calls;
        LRESULT result;
    };
    const Case cases[] = {
        {true, 0, 0, {"trade", "quote"}, 0}, {true, 3, 0, {"trade"}, 1},  {true, 0, 5, {"trade", "quote"}, 1},
        {false, 7, 0, {"quote"}, 0},         {false, 0, 2, {"quote"}, 1},
    };
    for (const Case& c : cases) {
        app_.Connect(c.tradeLoaded);
        g_tradeAnswer = c.tradeAnswer;
        g_quoteAnswer = c.quoteAnswer;
        g_calls.clear();
        LRESULT result = dialog_->SendMessage(kModuleMessage, 1, 2);
        EXPECT_EQ(g_calls, c.calls) << c.tradeLoaded << c.tradeAnswer << c.quoteAnswer;
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(QVDlgTest, PrivateMessagesAreTheDialogsOwn) {
    app_.Connect(true);
    std::vector<std::string> boxes;
    // The runner stands in for the real box and holds a reference to the local list, so it has to
    // be removed before this test returns.
    SetDuiMessageBoxRunner([&](const DuiMessageBoxRequest& request) {
        for (const DuiDialogValue& v : request.values) {
            if (v.control == u"msgbox.text" || v.control == u"msgbox.title" || v.control == u"msgbox.icon") {
                boxes.push_back(v.value.ToUtf8());
            }
        }
        return IDOK;
    });
    // 1360: an error text in a box, then freed; null shows nothing.
    EXPECT_EQ(dialog_->SendMessage(WM_QV_ERROR_TEXT, reinterpret_cast<WPARAM>(new CString(u"連線失敗")), 0), 1);
    EXPECT_EQ(dialog_->SendMessage(WM_QV_ERROR_TEXT, 0, 0), 1);
    // Exactly three entries for two sends: the null text added none.
    EXPECT_EQ(boxes, (std::vector<std::string>{"連線失敗", "訊息通知", "skin:IDB_ICON_ERROR"}));
    // 1374 without a message channel: not connected, the record untouched.
    BYTE connected = 7;
    ZRNSocketManager::ServerEntry server;
    // This text and the 7 above are markers: the flag must change to 0 while the host must stay as
    // it is.
    server.host = u"untouched";
    EXPECT_EQ(dialog_->SendMessage(WM_QV_ZRN_CONNECT_STATE, reinterpret_cast<WPARAM>(&connected),
                                   reinterpret_cast<LPARAM>(&server)),
              1);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(server.host, CString(u"untouched"));
    // 1320 for a view nobody hosts.
    EXPECT_EQ(dialog_->SendMessage(WM_QV_FOCUS_VIEW, 0, 0), 1);
    // Both modules are connected here, so an empty log proves that none of the four sends was
    // passed on.
    EXPECT_TRUE(g_calls.empty());
    SetDuiMessageBoxRunner(nullptr);
}

TEST_F(QVDlgTest, PanelHandlersComeFromTheQuoteModuleThenTheTradingModule) {
    // Relies on the type check in SetUp.
    auto* qvdlg = static_cast<CQVDlg*>(dialog_);
    struct Case {
        bool tradeLoaded;
        bool quoteHas;
        bool tradeHas;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, true, true, {"quote Login", "OnInit"}},
        {true, false, true, {"quote Login", "trade Login", "OnInit"}},
        {false, false, true, {"quote Login"}},
        {true, false, false, {"quote Login", "trade Login"}},
    };
    for (const Case& c : cases) {
        app_.Connect(c.tradeLoaded);
        g_calls.clear();
        auto quoteHandler = std::make_unique<InitRecordingHandler>();
        auto tradeHandler = std::make_unique<InitRecordingHandler>();
        g_quoteHandler = c.quoteHas ? quoteHandler.get() : nullptr;
        g_tradeHandler = c.tradeHas ? tradeHandler.get() : nullptr;
        // Declared after the two owners, so the panel is destroyed before any handler they still
        // hold.
        CControlBase panel(dialog_->GetSafeHwnd(), dialog_);
        qvdlg->BindPanelHandler(&panel, u"Login");
        EXPECT_EQ(g_calls, c.calls);
        CDuiHandler* expected = c.quoteHas                      ? quoteHandler.get()
                                : (c.tradeLoaded && c.tradeHas) ? tradeHandler.get()
                                                                : nullptr;
        EXPECT_EQ(panel.GetDuiHandler(), expected);
        // The runtime owns a handler it was given.
        if (expected == quoteHandler.get()) quoteHandler.release();
        // A handler that wasn't bound stays with its unique_ptr and is freed at the end of the
        // round; in the last case that is both.
        if (expected == tradeHandler.get()) tradeHandler.release();
        // A handler nobody asked for, such as the trading one in the first case, would otherwise
        // leave a dangling pointer for later lookups.
        g_quoteHandler = g_tradeHandler = nullptr;
    }
}

// The match is on the whole title and is case-sensitive: a lower-case "ai" or the mere beginning
// of a known title gives 0, meaning no cursor. Two titles may share one resource, as 158 shows.
TEST(QVDlgCursorTest, DragCursorsByExactTitle) {
    EXPECT_EQ(CQVDlg::DragCursorResourceForTitle(u"報價列表"), 150u);
    EXPECT_EQ(CQVDlg::DragCursorResourceForTitle(u"AI智選"), 161u);
    EXPECT_EQ(CQVDlg::DragCursorResourceForTitle(u"帳務"), 158u);
    EXPECT_EQ(CQVDlg::DragCursorResourceForTitle(u"證券帳務"), 158u);
    EXPECT_EQ(CQVDlg::DragCursorResourceForTitle(u"ai智選"), 0u);
    EXPECT_EQ(CQVDlg::DragCursorResourceForTitle(u"報價"), 0u);
}

}  // namespace
