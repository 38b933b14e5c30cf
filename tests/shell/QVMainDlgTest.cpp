// The main window on the real skin with a recording module (the application's module entry points are
// the test's functions, which record what they receive): its private messages with heap payloads
// (freed on every path, also when the window is gone before they are handled, which the sanitizer
// run checks), the default chain through both modules, the rebuild after a layout switch, the order
// bar and layout positions, and the status texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dui/controls/DuiButton.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiMenu.h"
#include "dui/core/DuiMessageBox.h"
#include "dui/core/DuiSkinChoice.h"
#include "dui/core/InterprocessRecord.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Profile.h"
#include "platform/Tasks.h"
#include "platform/Windowing.h"
#include "service/CheckConnect.h"
#include "service/JumpPoint.h"
#include "service/UpdateNotes.h"
#include "shell/AppControls.h"
#include "shell/DuiHandlerBillborad.h"
#include "shell/DuiHandlerPatch.h"
#include "shell/MainMessages.h"
#include "shell/MainWindowStage.h"
#include "shell/MemberCenter.h"
#include "shell/PriceTicks.h"
#include "shell/QVMainDlg.h"
#include "shell/QVMainHandler.h"
#include "shell/QuoteDetail.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

std::vector<std::string> g_calls;
int g_quoteAnswer = 0;
int g_tradeAnswer = 0;

std::string Number(uintptr_t value) { return std::to_string(value); }

// ---- The recording module ----
int QuoteDefWindowProc(UINT message, WPARAM, LPARAM) {
    if (message >= WM_USER) g_calls.push_back("quote " + Number(message));
    return g_quoteAnswer;
}
int TradeDefWindowProc(UINT message, WPARAM, LPARAM) {
    if (message >= WM_USER) g_calls.push_back("trade " + Number(message));
    return g_tradeAnswer;
}
int QuoteCreateDialog(UINT message, WPARAM, LPARAM) {
    if (message >= WM_USER) g_calls.push_back("quote dialogs " + Number(message));
    return 0;
}
void QuoteInit(CWnd*) { g_calls.push_back("QVDlg_Init"); }
void QuoteSetAppMainWnd(CWnd*) { g_calls.push_back("QVDlg_SetAppMainWnd"); }
void QuoteFinish(CWnd*) { g_calls.push_back("QVDlg_Finish"); }
void TradeSetDlgWnd(CWnd*) { g_calls.push_back("Ordrix_SetDlgWnd"); }
void TradeFinish(CWnd*) { g_calls.push_back("Ordrix_Finish"); }
int QuoteSetZRNInfo(ZRN::_ZRN&, checkconnect::_checkConnect&) {
    g_calls.push_back("QVDlg_SetZRNInfo");
    return 0;
}
void TradeGetAccount(std::vector<CUserDetailInfo>& accounts) {
    for (const char* type : {"S", "X", "F"}) {
        CUserDetailInfo info;
        info.marketType = type;
        info.branch = "9A00";
        info.account = std::string("acc-") + type;
        info.name = "name";
        info.subAccount = "sub";
        info.trader = "trader";
        accounts.push_back(info);
    }
}
std::vector<UINT> g_quoteTimers;
void QuoteOnTimer(UINT id) { g_quoteTimers.push_back(id); }
void TradeSendInventory(std::string text2, std::string text3, std::string text5, HWND) {
    g_calls.push_back("inventory " + text2 + "|" + text3 + "|" + text5);
}

class RecordingModuleApp : public CQVApp {
public:
    void Connect(bool tradeLoaded) {
        m_quote.DefWindowProc = &QuoteDefWindowProc;
        m_quote.CreateDialog = &QuoteCreateDialog;
        m_quote.Init = &QuoteInit;
        m_quote.SetAppMainWnd = &QuoteSetAppMainWnd;
        m_quote.Finish = &QuoteFinish;
        m_quote.SetZRNInfo = &QuoteSetZRNInfo;
        m_quote.OnTimer = &QuoteOnTimer;
        m_trade.module = tradeLoaded ? reinterpret_cast<HMODULE>(this) : nullptr;
        m_trade.DefWindowProc = &TradeDefWindowProc;
        m_trade.SetDlgWnd = &TradeSetDlgWnd;
        m_trade.Finish = &TradeFinish;
        m_trade.GetAccount = &TradeGetAccount;
        m_trade.SendInventoryStock = &TradeSendInventory;
    }
    ~RecordingModuleApp() override { m_trade.module = nullptr; }
};

// Records every DUI message broadcast to the handlers.
class BroadcastRecorder : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT, WPARAM wParam, LPARAM) override {
        g_calls.push_back("broadcast " + strName.ToUtf8() + " " + Number(wParam != 0));
        return 0;
    }
};

// A payload of 1377 that counts its destruction.
int g_objectsDeleted = 0;
class CountedObject : public CQVHeapObject {
public:
    ~CountedObject() override { ++g_objectsDeleted; }
};

class QVMainDlgTest : public ShellProgramTest {
protected:
    void SetUp() override {
        ShellProgramTest::SetUp();
        g_calls.clear();
        g_quoteAnswer = g_tradeAnswer = 0;
        g_objectsDeleted = 0;
        shell::ResetMainWindowStateForTesting();
        // The system bar's link buttons show only with their pages set.
        WritePrivateProfileString(u"Links", u"HelpUrl", u"https://help.example.test/", u"SYS\\SET\\SystemSetting.ini");
        WritePrivateProfileString(u"Links", u"VideoUrl", u"https://help.example.test/v",
                                  u"SYS\\SET\\SystemSetting.ini");
        DuiSystem::Start(nullptr, nullptr, 0, u".\\SYS\\SET\\QV.ui", kAppMessageId, kDefaultDialogTemplate, CString());
        DuiSystem::SetDlgBuilder(&app_);
        app_.Connect(true);
        RegisterAppControlTypes(*DuiSystem::Instance());
        services_.Redirect(SetDuiMessageBoxRunner,
                           DuiMessageBoxRunner([](const DuiMessageBoxRequest&) { return IDOK; }));
    }
    void TearDown() override {
        app_.m_pMainWnd = nullptr;
        ShellProgramTest::TearDown();
    }

    CQVMainDlg* Build(int mode, bool rebuild) { return BuildMainWindowForTesting(app_, mode, rebuild); }
    void Close(CQVMainDlg* dialog) { CloseMainWindowForTesting(app_, dialog); }
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    void RecordBroadcasts() { DuiSystem::Instance()->AddDuiHandler(std::make_unique<BroadcastRecorder>()); }

    // What a quote detail opened by 1537 or 1542 showed before the test closed it.
    struct DetailSeen {
        bool opened = false;
        CRect window;
        CString symbol;
        CString xmlContent;
        CString stockTitle;
    };
    // Sends the request; the detail runs modally, so a task of the UI thread looks at it from inside
    // its loop and ends it.
    DetailSeen OpenQuoteDetail(CQVMainDlg* dialog, UINT message, CControlBase* owner, const char16_t* symbol) {
        DetailSeen seen;
        platform::PostUiTask(nullptr, [&seen] {
            DuiSystem* system = DuiSystem::Instance();
            for (int i = 0; i < system->GetDuiDialogCount(); ++i) {
                CDlgBase* detail = system->GetDuiDialog(i);
                auto* handler = detail ? dynamic_cast<CDialogPrice*>(detail->GetDuiHandler()) : nullptr;
                if (!handler) continue;
                seen.opened = true;
                detail->GetWindowRect(&seen.window);
                seen.symbol = handler->GetSymbol();
                seen.xmlContent = detail->GetXmlContent();
                if (auto* title =
                        dynamic_cast<CControlBaseFont*>(detail->GetControl(CString(u"view_adstkref_stkID")))) {
                    seen.stockTitle = title->GetTitle();
                }
                detail->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
            }
        });
        dialog->SendMessage(message, reinterpret_cast<WPARAM>(owner), reinterpret_cast<LPARAM>(symbol));
        return seen;
    }

    RecordingModuleApp app_;
};

TEST_F(QVMainDlgTest, HeapPayloadRowsBroadcastAndFreeTheirPayloads) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    RecordBroadcasts();
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::string> calls;
    };
    auto text = [](const char16_t* value) { return reinterpret_cast<uintptr_t>(new CString(value)); };
    auto narrow = [](const char* value) { return reinterpret_cast<uintptr_t>(new CStringA(value)); };
    const Case cases[] = {
        {WM_QV_HTML_CALLBACK, text(u"a"), static_cast<LPARAM>(narrow("b")), {"broadcast tp.html.callback.response 1"}},
        {WM_QV_QUERY_CALLBACK,
         reinterpret_cast<uintptr_t>(new std::vector<CStringA>{"x", "y"}),
         static_cast<LPARAM>(narrow("b")),
         {"broadcast tp.query.callback.response 1"}},
        {WM_QV_QUERY_CALLBACK_MSG,
         text(u"a"),
         static_cast<LPARAM>(narrow("b")),
         {"broadcast tp.query.callback.response.msg 1"}},
        {WM_QV_SUBSCRIPT_CALLBACK,
         text(u"a"),
         static_cast<LPARAM>(narrow("b")),
         {"broadcast tp.subscript.callback.refresh 1"}},
        {WM_QV_EMAIL_CALLBACK,
         text(u"a"),
         static_cast<LPARAM>(narrow("b")),
         {"broadcast tp.email.callback.response 1"}},
        {WM_QV_W1801_CALLBACK,
         text(u"a"),
         static_cast<LPARAM>(text(u"b")),
         {"broadcast tp.maindlg.W1801.callback.response 1"}},
        {WM_QV_OTHER_CALLBACK,
         reinterpret_cast<uintptr_t>(new std::vector<std::string>{"ok"}),
         0,
         {"broadcast tp.other.callback.ok 1"}},
        {WM_QV_OTHER_CALLBACK, 0, 0, {"broadcast tp.callback.failed 0"}},
        {WM_QV_CALLBACK_OBJECT, 0, 0, {"broadcast tp.callback.failed 0"}},
        {WM_QV_SEND_INVENTORY,
         reinterpret_cast<uintptr_t>(new QVAccountRecord{{"S", "9A00", "acc", "name", "sub", "trader"}}),
         0,
         {"inventory 9A00|acc|sub"}},
        // Rows that run after both modules passed the message.
        {WM_QV_ORDER_RECORD_DROP,
         reinterpret_cast<uintptr_t>(new QVOrderRequest(MakeDefaultOrderRequest())),
         0,
         {"quote 1245", "trade 1245"}},
        {WM_QV_JUMP_POINT_LIST, text(u"2330"), 0, {"quote 1330", "trade 1330"}},
        {WM_QV_DROP_PAGE, 0, static_cast<LPARAM>(reinterpret_cast<uintptr_t>(new QVPagePair(u"page", u"xml"))), {}},
        {WM_QV_DROP_PAGE, 0, 0, {}},
        {WM_QV_ERROR_BOX, 0, static_cast<LPARAM>(text(u"錯誤")), {}},
        {WM_QV_AI_SERVER_STATE, 1, static_cast<LPARAM>(narrow("10.20.30.40:80")), {"QVDlg_SetZRNInfo"}},
        {WM_QV_FIFTH_SERVER_STATE, 0, static_cast<LPARAM>(narrow("host.example.com")), {"QVDlg_SetZRNInfo"}},
        {WM_QV_TRADE_SERVER_STATE, text(u"(10.20.30.40:9000)"), 0, {"QVDlg_SetZRNInfo"}},
        // An index outside the quote servers selects none.
        {WM_QV_QUOTE_SERVER_STATE, 1, -1, {"QVDlg_SetZRNInfo"}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(dialog->SendMessage(c.message, c.wParam, c.lParam), 1) << c.message;
        EXPECT_EQ(g_calls, c.calls) << c.message;
    }
    // 1377: the object goes through its virtual destructor after the broadcast.
    g_calls.clear();
    dialog->SendMessage(WM_QV_CALLBACK_OBJECT, reinterpret_cast<WPARAM>(new CountedObject), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"broadcast tp.callback.ok 1"});
    EXPECT_EQ(g_objectsDeleted, 1);
    // The status texts of the connections are masked.
    checkconnect::_checkConnect& check = checkconnect::GetCheckConnect();
    EXPECT_EQ(check.ai, CString(u"(**.**.30.40:80)"));
    EXPECT_EQ(check.ai_ok, 1);
    EXPECT_EQ(check.hwz, CString(u"(****.*******.com)"));
    EXPECT_EQ(check.trade, CString(u"(**.**.30.40:9000)"));
    EXPECT_EQ(check.trade_ok, 0);
    EXPECT_EQ(check.quote, CString(u"()"));
    EXPECT_EQ(check.quote_ok, 1);
    Close(dialog);
}

// The notices that several numbers share one way of reaching the handlers each keep their own name,
// and the plug-in modules do not see them.
TEST_F(QVMainDlgTest, NoticesReachEveryHandlerUnderTheirOwnNames) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    RecordBroadcasts();
    const std::pair<UINT, const char*> notices[] = {
        {WM_QV_PATCH_NOTE_END, "EndPatchNode"},
        {WM_QV_ADD_LOGIN_CA_CHECK, "tp.addlogin.ca.check"},
        {WM_QV_CE_LOGIN_CA_CHECK, "ce.addlogin.ca.check"},
        {WM_QV_CALLED_STOCK_ACCOUNT, "called.stock.account"},
        {WM_QV_ADD_ACCOUNT_REFRESH, "tp.login.addacc.refresh"},
    };
    for (const auto& [message, name] : notices) {
        g_calls.clear();
        EXPECT_EQ(dialog->SendMessage(message, 5, 6), 1) << message;
        EXPECT_EQ(g_calls, std::vector<std::string>{"broadcast " + std::string(name) + " 1"}) << message;
    }
    Close(dialog);
}

TEST_F(QVMainDlgTest, PayloadsOfMessagesLeftForAClosedWindowAreFreed) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    const HWND window = dialog->GetSafeHwnd();
    EXPECT_EQ(shell::CurrentMainDlgWindow(), window);
    ASSERT_TRUE(::PostMessage(window, WM_QV_HTML_CALLBACK, reinterpret_cast<WPARAM>(new CString(u"a")),
                              reinterpret_cast<LPARAM>(new CStringA("b"))));
    ASSERT_TRUE(::PostMessage(window, WM_QV_CALLBACK_OBJECT, reinterpret_cast<WPARAM>(new CountedObject), 0));
    ASSERT_TRUE(::PostMessage(window, WM_QV_ORDER_REQUEST,
                              reinterpret_cast<WPARAM>(new QVOrderRequest(MakeDefaultOrderRequest())), 1));
    ASSERT_TRUE(
        ::PostMessage(window, WM_QV_TRADE_SERVER_STATE, reinterpret_cast<WPARAM>(new CString(u"(1.2.3.4:5)")), 1));
    Close(dialog);
    EXPECT_EQ(shell::CurrentMainDlgWindow(), nullptr);
    Pump();
    EXPECT_EQ(g_objectsDeleted, 1);
    // A post to the closed window fails; the sender keeps (and here frees) its payload.
    auto text = std::make_unique<CString>(u"late");
    EXPECT_FALSE(::PostMessage(window, WM_QV_ERROR_BOX, 0, reinterpret_cast<LPARAM>(text.get())));
}

// 1324 hands a module's dialog and its handler over: the runtime deletes what it lists, and what it
// does not list goes with the payload; each once (AddressSanitizer sees a second delete, the references
// one left alive).
TEST_F(QVMainDlgTest, ADialogAndHandlerHandedOverToRunModallyAreDeletedOnce) {
    DuiSystem* system = DuiSystem::Instance();
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        auto madeDialog = std::make_unique<CDlgBase>(kDefaultDialogTemplate, nullptr, 1);
        auto madeHandler = std::make_unique<CDuiHandler>();
        CDlgBase* dialog = listed ? system->AddDuiDialog(std::move(madeDialog)) : madeDialog.release();
        CDuiHandler* handler = listed ? system->AddDuiHandler(std::move(madeHandler)) : madeHandler.release();
        DuiObjectRef<CDlgBase> dialogAlive(dialog);
        DuiObjectRef<CDuiHandler> handlerAlive(handler);
        FreeMainWindowPayload(WM_QV_RUN_MODAL, reinterpret_cast<WPARAM>(dialog), reinterpret_cast<LPARAM>(handler));
        EXPECT_FALSE(dialogAlive);
        EXPECT_FALSE(handlerAlive);
    }
}

// A progress note from a module reaches every handler that shows notes (the update dialog's and the
// start-up notes'), and is freed exactly once by the main window (AddressSanitizer sees a second free,
// LeakSanitizer a note nobody freed), also when the window closed before the note came.
TEST_F(QVMainDlgTest, AProgressNoteReachesEveryNoteHandlerAndIsFreedOnce) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    auto* patch = DuiSystem::Instance()->AddDuiHandler(std::make_unique<CDuiHandlerPatch>());
    auto* billboard = DuiSystem::Instance()->AddDuiHandler(std::make_unique<CDuiHandlerBillborad>());
    EXPECT_EQ(dialog->SendMessage(WM_QV_PATCH_NOTE_ADD, reinterpret_cast<WPARAM>(new CString(u"報價主機連線成功")), 0),
              1);
    ASSERT_FALSE(patch->GetNotes().empty());
    ASSERT_FALSE(billboard->GetNotes().empty());
    EXPECT_EQ(patch->GetNotes().back().ToUtf8().substr(20), "報價主機連線成功");
    EXPECT_EQ(billboard->GetNotes().back().ToUtf8().substr(20), "報價主機連線成功");
    // A note without a text adds nothing.
    const size_t notes = patch->GetNotes().size();
    dialog->SendMessage(WM_QV_PATCH_NOTE_ADD, 0, 0);
    EXPECT_EQ(patch->GetNotes().size(), notes);

    ASSERT_TRUE(
        ::PostMessage(dialog->GetSafeHwnd(), WM_QV_PATCH_NOTE_ADD, reinterpret_cast<WPARAM>(new CString(u"late")), 0));
    Close(dialog);
    Pump();
}

TEST_F(QVMainDlgTest, UnhandledMessagesGoThroughBothModulesAndTheDialogChain) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    constexpr UINT kModuleMessage = WM_USER + 900;
    struct Case {
        bool tradeLoaded;
        int quoteAnswer;
        int tradeAnswer;
        std::vector<std::string> calls;
        LRESULT result;
    };
    const std::string m = Number(kModuleMessage);
    const Case cases[] = {
        // Nobody takes it: the trading module is offered it twice (here and in the dialog chain).
        {true, 0, 0, {"quote " + m, "trade " + m, "trade " + m, "quote dialogs " + m}, 0},
        {true, 4, 0, {"quote " + m}, 1},
        {true, 0, 2, {"quote " + m, "trade " + m}, 1},
        {false, 0, 9, {"quote " + m, "quote dialogs " + m}, 0},
    };
    for (const Case& c : cases) {
        app_.Connect(c.tradeLoaded);
        g_quoteAnswer = c.quoteAnswer;
        g_tradeAnswer = c.tradeAnswer;
        g_calls.clear();
        EXPECT_EQ(dialog->SendMessage(kModuleMessage, 1, 2), c.result);
        EXPECT_EQ(g_calls, c.calls);
    }
    g_quoteAnswer = g_tradeAnswer = 0;
    app_.Connect(true);
    // 1161 goes to both modules whatever they answer; 1376 repaints and then goes down the chain.
    g_quoteAnswer = 1;
    g_calls.clear();
    EXPECT_EQ(dialog->SendMessage(WM_QV_MODULES_BOTH_A, 0, 0), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"quote 1161", "trade 1161"}));
    g_calls.clear();
    EXPECT_EQ(dialog->SendMessage(WM_QV_REFRESH_DIALOGS, 0, 0), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"quote 1376"});
    Close(dialog);
}

// A plug-in view: records the private messages posted to it.
class RecordingView : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_USER) received.push_back(Number(message) + " " + Number(wParam) + " " + Number(lParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::string> received;
};

// Every row that runs after the modules takes its message once both modules passed it (the shell dialogs'
// chain never sees it); the messages for the views reach every hosted view as they came.
TEST_F(QVMainDlgTest, RowsAfterTheModulesTakeEachOfTheirMessages) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    RecordingView view;
    ASSERT_TRUE(view.CreateEx(0, nullptr, u"", WS_POPUP, 40, 40, 1, 1, nullptr, nullptr));
    app_.Views().push_back(&view);
    struct Case {
        UINT message;
        std::vector<std::string> viewGets;
    };
    std::vector<Case> cases;
    for (UINT message : WM_QV_VIEW_BROADCASTS) cases.push_back({message, {Number(message) + " 7 8"}});
    cases.push_back({WM_QV_NOTIFY_VIEWS, {Number(WM_QV_VIEW_NOTICE) + " 7 1"}});
    // Rows that do nothing here: taken so that no module sees them, and the modules' own requests
    // without the module functions they call.
    for (UINT message : {WM_QV_SWALLOWED, WM_QV_FUZZY_SEARCH_MODE_1, WM_QV_FUZZY_SEARCH_MODE_3, WM_QV_STOCK_PROFILE}) {
        cases.push_back({message, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        g_calls.clear();
        view.received.clear();
        EXPECT_EQ(dialog->SendMessage(c.message, 7, 8), 1);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"quote " + Number(c.message), "trade " + Number(c.message)}));
        Pump();
        EXPECT_EQ(view.received, c.viewGets);
    }
    app_.Views().clear();
    view.DestroyWindow();
    Close(dialog);
}

TEST_F(QVMainDlgTest, AccountsAndRowsAfterTheModules) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    // 1280: only the accounts of market type S and F.
    std::vector<QVAccountRecord> accounts(2);
    EXPECT_EQ(dialog->SendMessage(WM_QV_GET_ACCOUNTS, reinterpret_cast<WPARAM>(&accounts), 0), 1);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].texts[2], "acc-S");
    EXPECT_EQ(accounts[1].texts[0], "F");
    // Without the trading module nothing is fetched, and the inventory record is still freed.
    app_.Connect(false);
    EXPECT_EQ(dialog->SendMessage(WM_QV_GET_ACCOUNTS, reinterpret_cast<WPARAM>(&accounts), 0), 1);
    EXPECT_EQ(accounts.size(), 2u);
    g_calls.clear();
    dialog->SendMessage(WM_QV_SEND_INVENTORY, reinterpret_cast<WPARAM>(new QVAccountRecord), 0);
    EXPECT_TRUE(g_calls.empty());
    app_.Connect(true);
    // 1242 without a 1241 leaves the count at 0; the flags follow the count.
    dialog->SendMessage(WM_QV_EMBEDDED_ORDER_LEAVE, 0, 0);
    EXPECT_EQ(dialog->GetEmbeddedOrderCount(), 0);
    dialog->SendMessage(WM_QV_EMBEDDED_ORDER_ENTER, 0, 0);
    dialog->SendMessage(WM_QV_EMBEDDED_ORDER_ENTER, 0, 0);
    dialog->SendMessage(WM_QV_EMBEDDED_ORDER_LEAVE, 0, 0);
    EXPECT_TRUE(dialog->IsEmbeddedOrder());
    EXPECT_TRUE(MainHandlerOf(dialog)->IsBusy());
    dialog->SendMessage(WM_QV_EMBEDDED_ORDER_LEAVE, 0, 0);
    EXPECT_FALSE(dialog->IsEmbeddedOrder());
    EXPECT_FALSE(MainHandlerOf(dialog)->IsBusy());
    // 1549 with an unknown kind does nothing; 1537 remembers the owner.
    g_calls.clear();
    EXPECT_EQ(dialog->SendMessage(WM_QV_TRADE_QUERY, 0, 3), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"quote 1549", "trade 1549"}));
    CControlBase* owner = dialog->GetControl(CString(u"status.text"));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(OpenQuoteDetail(dialog, WM_QV_STOCK_DETAIL, owner, u"2330").opened);
    EXPECT_EQ(dialog->GetQuoteDetailOwner(), reinterpret_cast<uintptr_t>(owner));
    // 1332 reads the software clock; 1356 without a held callback does nothing.
    int64_t clockValue = -1;
    dialog->SendMessage(WM_QV_READ_CLOCK, reinterpret_cast<WPARAM>(&clockValue), 0);
    EXPECT_NE(clockValue, -1);
    EXPECT_EQ(dialog->SendMessage(WM_QV_TREE_RELOAD_RESULT, 1, 0), 1);
    Close(dialog);
}

// The runtime may delete the main window's handler before the window (clearing its lists deletes the
// handlers first): what the window hands its handler from then on reaches none, and the result
// callback of a module's reload request is freed by the window (LeakSanitizer sees one nobody freed,
// AddressSanitizer a handler used after it was deleted).
TEST_F(QVMainDlgTest, WhatTheWindowHandsItsDeletedHandlerReachesNone) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    CMainWindowHandler* handler = dialog->GetMainHandler();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(DuiSystem::Instance()->RemoveDuiHandler(handler));
    EXPECT_EQ(dialog->GetMainHandler(), nullptr);
    dialog->SendMessage(WM_QV_EMBEDDED_ORDER_ENTER, 0, 0);
    EXPECT_TRUE(dialog->IsEmbeddedOrder());
    dialog->SendMessage(WM_QV_EMBEDDED_ORDER_LEAVE, 0, 0);
    EXPECT_FALSE(dialog->IsEmbeddedOrder());
    dialog->SendMessage(WM_QV_TREE_RELOAD_RESULT, 1, 0);
    bool called = false;
    auto callback = std::make_unique<ProductReloadCallback>([&called](bool) { called = true; });
    dialog->SendMessage(WM_SHELL_RELOAD_TREE_OVER_TCP, 0, reinterpret_cast<LPARAM>(callback.release()));
    EXPECT_FALSE(called);
    Close(dialog);
}

TEST_F(QVMainDlgTest, OrderBarAndLayoutPositions) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    CControlBase* layout = dialog->GetControl(CString(u"layout_full"));
    CControlBase* bar = dialog->GetControl(CString(u"order_bar"));
    auto* button = dynamic_cast<CControlBaseFont*>(dialog->GetControl(CString(u"statusbar_btn_order")));
    ASSERT_TRUE(layout);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(button);
    // A press on the order button (the skin enables its mouse-down event) asks for the layout with room
    // for the bar and opens it with a request that goes on to the modules.
    auto press = [&] {
        const CPoint centre = button->GetRect().CenterPoint();
        dialog->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(centre.x, centre.y));
        dialog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
        dialog->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    };
    ASSERT_FALSE(button->GetRect().IsRectEmpty());
    press();
    g_calls.clear();
    Pump();
    EXPECT_TRUE(shell::IsOrderBarOpen());
    EXPECT_EQ(layout->GetPosStr(), CString(u"3,75,-3,-176"));
    EXPECT_TRUE(bar->GetVisible());
    EXPECT_EQ(button->GetTitle(), CString(u"關閉下單"));
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "quote " + Number(WM_QV_ORDER_TO_MODULE)), g_calls.end());
    // A click does nothing; the press closes it again.
    dialog->GetMainHandler()->OnDuiMessage(0, u"statusbar_btn_order", DUI_MSG_CLICKED, 0, 0);
    Pump();
    EXPECT_TRUE(shell::IsOrderBarOpen());
    press();
    Pump();
    EXPECT_FALSE(shell::IsOrderBarOpen());
    EXPECT_EQ(layout->GetPosStr(), CString(u"3,75,-3,-33"));
    EXPECT_FALSE(bar->GetVisible());
    EXPECT_EQ(button->GetTitle(), CString(u"開啟下單"));
    // The order request that reached the modules is theirs; the one of 1233 left in the queue when the
    // window closes is freed with it.
    Close(dialog);
    Pump();
}

TEST_F(QVMainDlgTest, ModeMenuRebuildsTheWindowInTheRequestedLayout) {
    const struct {
        const char16_t* item;
        int mode;
    } cases[] = {
        {u"menuitem_mode.normal.mode", kMainModeFull},
        {u"menuitem_mode.single.line.mode", kMainModeSingleLine},
        {u"menuitem_mode.lite.mode", kMainModeLite},
    };
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"QVDlg_Init", "Ordrix_SetDlgWnd"}));
    for (const auto& c : cases) {
        g_calls.clear();
        EXPECT_EQ(dialog->GetMainHandler()->OnDuiMessage(0, c.item, DUI_MSG_CLICKED, 0, 0), 1);
        EXPECT_EQ(dialog->m_nRequestedMode, c.mode);
        // A rebuild finishes neither module and tells the quote module the new window.
        Close(dialog);
        EXPECT_EQ(g_calls, std::vector<std::string>{});
        dialog = Build(c.mode, true);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"QVDlg_SetAppMainWnd", "Ordrix_SetDlgWnd"}));
        EXPECT_EQ(dialog->GetXmlFile().Right(4), CString(u".xml"));
        EXPECT_NE(dialog->GetControl(CString(c.mode == kMainModeLite ? u"layout_lite" : u"layout_full")), nullptr);
    }
    // Closing for good finishes both modules.
    g_calls.clear();
    Close(dialog);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"QVDlg_Finish", "Ordrix_Finish"}));
}

// In every layout the main window has the keyboard once it shows, and F10 opens 選單 as a click on it
// does: the menu has the keyboard, and Escape gives it back to the window.
TEST_F(QVMainDlgTest, TheWindowHasTheKeyboardWhenShownAndF10Opens選單) {
    namespace hd = platform::headless;
    for (int mode : {kMainModeFull, kMainModeSingleLine, kMainModeLite}) {
        SCOPED_TRACE(mode);
        CQVMainDlg* dialog = Build(mode, false);
        ASSERT_NE(dialog, nullptr);
        dialog->ShowWindow(SW_SHOW);
        Pump();
        ASSERT_EQ(::GetActiveWindow(), dialog->GetSafeHwnd());
        const HWND focus = ::GetFocus();
        EXPECT_TRUE(focus == dialog->GetSafeHwnd() || ::IsChild(dialog->GetSafeHwnd(), focus));
        hd::TapKey(0xffc7);  // F10
        Pump();
        const HWND menu = ::GetActiveWindow();
        ASSERT_NE(menu, dialog->GetSafeHwnd());
        EXPECT_TRUE(platform::IsTransientPopup(menu));
        auto* opened = dynamic_cast<CDuiMenu*>(CWnd::FromHandlePermanent(menu));
        ASSERT_NE(opened, nullptr);
        EXPECT_NE(opened->GetControl(CString(u"menuitem_member")), nullptr) << "the menu is 選單";
        hd::TapKey(0xff1b);  // Escape
        Pump();
        EXPECT_FALSE(::IsWindow(menu));
        EXPECT_EQ(::GetActiveWindow(), dialog->GetSafeHwnd());
        Close(dialog);
    }
}

TEST_F(QVMainDlgTest, SystemBarButtonsThatDoNotFitAreHiddenAndListedUnderMore) {
    // The lite layout's system bar (x 100 to 356) is narrower than its five buttons: the first two
    // fit with the margin, the other three are hidden and listed, in order, in the "more" menu.
    CQVMainDlg* dialog = Build(kMainModeLite, false);
    CControlBase* panel = dialog->GetControl(CString(u"systembar.pannel"));
    ASSERT_NE(panel, nullptr);
    std::vector<int> shown;
    for (const auto& child : panel->GetControls()) {
        if (CString(child->GetClassName()) == u"textbtn" && child->GetName() != u"systembar_more")
            shown.push_back(child->GetVisible() ? 1 : 0);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 0, 0, 0}));
    // The "more" button: a text button five pixels right of the last visible button.
    CControlBase* more = dialog->GetControl(CString(u"systembar_more"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(CString(more->GetClassName()), CString(u"textbtn"));
    EXPECT_TRUE(more->GetVisible());
    EXPECT_EQ(more->GetRect().left, 100 + 148 + 5);
    EXPECT_EQ(dynamic_cast<CControlBaseFont*>(more)->GetTitle(), CString(u"更多"));
    const CString menu = dialog->GetSystemBarMenuXml();
    EXPECT_EQ(
        menu,
        CString(u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
                u"<menu title=\"Menu\" width=\"150\" item-height=\"25\" framesize=\"30\" left=\"30\" frame-width=\"0\" "
                u"img-popuparrow=\"skin:IDB_ICON_ARROW\" >\n"
                u"<menuitem name=\"systembar_reload\" title=\"重載商品\" taskmsg=\"1\" />\n"
                u"<menuitem name=\"systembar_help\" title=\"使用說明\" taskmsg=\"1\" />\n"
                u"<menuitem name=\"systembar_youtube\" title=\"教學影片\" taskmsg=\"1\" />\n"
                u"</menu>\n"));
    Close(dialog);
    // The full layout's bar takes them all: no "more" button, no menu.
    dialog = Build(kMainModeFull, true);
    panel = dialog->GetControl(CString(u"systembar.pannel"));
    for (const auto& child : panel->GetControls()) {
        if (CString(child->GetClassName()) != u"textbtn") continue;
        EXPECT_EQ(child->GetVisible() != FALSE, child->GetName() != u"systembar_more") << child->GetName().ToUtf8();
    }
    EXPECT_TRUE(dialog->GetSystemBarMenuXml().IsEmpty());
    Close(dialog);
}

TEST_F(QVMainDlgTest, HandlerTimersSplitMenuSettingsAndSecondInstance) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    CQVMainHandler* handler = MainHandlerOf(dialog);
    // The modules' periodic timers; a layout timer posts its message to the window.
    g_quoteTimers.clear();
    handler->OnTimer(1, u"WM_TIMER_SEC");
    handler->OnTimer(2, u"WM_TIMER_GET_LAST_NEWS");
    EXPECT_EQ(g_quoteTimers, (std::vector<UINT>{1148, 1198}));
    handler->OnTimer(3, u"SHOW_ORDER_LAYOUT");
    Pump();
    EXPECT_TRUE(dialog->GetControl(CString(u"order_bar"))->GetVisible());
    // A split-page menu item clicks its toolbar button: page 7 shows and its button is selected.
    EXPECT_EQ(handler->OnDuiMessage(0, u"menuitem_split.7", DUI_MSG_CLICKED, 0, 0), 1);
    auto* seven = dynamic_cast<CDuiButton*>(dialog->GetControl(CString(u"toolbar.split.07")));
    auto* one = dynamic_cast<CDuiButton*>(dialog->GetControl(CString(u"toolbar.split.01")));
    ASSERT_TRUE(seven && one);
    EXPECT_TRUE(seven->IsSelected());
    EXPECT_FALSE(one->IsSelected());
    EXPECT_NE(dialog->GetControl(CString(u"view_board_07_1")), nullptr);
    // The background settings: each kind kept is read back as it was kept; a kept type that names no
    // kind is no choice.
    for (const DuiSkinChoice& kept :
         {DuiSkinChoice::OfFile(u"D:\\背景.png"), DuiSkinChoice::OfColor(0x336699), DuiSkinChoice::OfResource(7)}) {
        EXPECT_TRUE(handler->KeepSkinChoice(kept));
        DuiSkinChoice read;
        EXPECT_TRUE(handler->ReadSkinChoice(read));
        EXPECT_EQ(read, kept);
    }
    EXPECT_FALSE(handler->KeepSkinChoice(DuiSkinChoice::OfPicture(2))) << "a picture of the skin is kept as its file";
    WritePrivateProfileString(u"Skin", u"BkType", u"5", handler->GetSettingsFile());
    DuiSkinChoice none;
    EXPECT_FALSE(handler->ReadSkinChoice(none));
    // A second instance: with arguments they are shown in a box; without, the window comes forward.
    std::vector<std::string> boxes;
    SetDuiMessageBoxRunner([&](const DuiMessageBoxRequest& request) {
        for (const DuiDialogValue& v : request.values) {
            if (v.control == u"msgbox.text") boxes.push_back(v.value.ToUtf8());
        }
        return IDOK;
    });
    auto record = std::make_unique<DuiInterprocessRecord>();
    std::u16string arguments = u"/symbol 2330";
    std::copy(arguments.begin(), arguments.end(), record->text);
    EXPECT_EQ(handler->OnDuiMessage(100, CString(), DUI_MSG_NOTICE, 0, reinterpret_cast<LPARAM>(record.get())), 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"執行了Command Line參數:/symbol 2330"});
    // It comes back as it was: maximised, whether it was minimised or only behind other windows.
    dialog->ShowWindow(SW_MAXIMIZE);
    record->text[0] = 0;
    for (const bool minimised : {true, false}) {
        SCOPED_TRACE(minimised ? "minimised" : "shown");
        if (minimised) dialog->ShowWindow(SW_MINIMIZE);
        EXPECT_EQ(handler->OnDuiMessage(100, CString(), DUI_MSG_NOTICE, 0, reinterpret_cast<LPARAM>(record.get())), 1);
        EXPECT_FALSE(dialog->IsIconic());
        EXPECT_TRUE(dialog->IsWindowVisible());
        EXPECT_TRUE(dialog->IsZoomed());
    }
    // A window the user had restored to its normal size keeps it.
    dialog->ShowWindow(SW_RESTORE);
    dialog->ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(handler->OnDuiMessage(100, CString(), DUI_MSG_NOTICE, 0, reinterpret_cast<LPARAM>(record.get())), 1);
    EXPECT_FALSE(dialog->IsIconic());
    EXPECT_FALSE(dialog->IsZoomed());
    // A tray double click in the full layout maximises the window.
    dialog->SendMessage(DUI_WM_TRAY, 0, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(dialog->IsZoomed());
    Close(dialog);
}

TEST_F(QVMainDlgTest, SymbolControlsPagesAndTheUsersProductReload) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    // 1535 registers the symbol control; 1210 gives it the symbol and tells the modules (1222).
    auto* button = dynamic_cast<CControlBaseFont*>(dialog->GetControl(CString(u"statusbar_btn_active")));
    ASSERT_NE(button, nullptr);
    dialog->SendMessage(WM_QV_SET_SYMBOL_CONTROL, reinterpret_cast<WPARAM>(button), 0);
    dialog->SendMessage(WM_QV_SET_SYMBOL_TITLE_CONTROL, reinterpret_cast<WPARAM>(button), 0);
    EXPECT_EQ(shell::QuoteSymbolControl(), button);
    g_calls.clear();
    dialog->SendMessage(WM_QV_SYMBOL_SELECTED, reinterpret_cast<WPARAM>(u"2330"), 5);
    EXPECT_EQ(button->GetTitle(), CString(u"2330"));
    dialog->SendMessage(WM_QV_SYMBOL_TITLE, reinterpret_cast<WPARAM>(u"台積電"), 0);
    EXPECT_EQ(button->GetTitle(), CString(u"台積電"));
    Pump();
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "quote " + Number(WM_QV_SYMBOL_CHANGED)), 2);
    // 1373 builds the page the pair names in the panel.
    CControlBase* layout = dialog->GetControl(CString(u"layout_full"));
    dialog->SendMessage(WM_QV_DROP_PAGE, reinterpret_cast<WPARAM>(layout),
                        reinterpret_cast<LPARAM>(new QVPagePair(u"layout_split_03", CString())));
    EXPECT_NE(dialog->GetControl(CString(u"view_board_03_3")), nullptr);
    // 1341: the user declines the reload. Nothing is asked of the service: the tree version stays (so
    // the next download fetches only what changed) and no request is marked, so the next automatic
    // reload (1246) is not reported as the one the user asked for.
    ASSERT_TRUE(SetAATreeTimestamp(u"20240101000000"));
    std::vector<std::string> boxes, icons;
    SetDuiMessageBoxRunner([&](const DuiMessageBoxRequest& request) {
        for (const DuiDialogValue& v : request.values) {
            if (v.control == u"msgbox.text") boxes.push_back(v.value.ToUtf8());
            if (v.control == u"msgbox.icon") icons.push_back(v.value.ToUtf8());
        }
        return IDCANCEL;
    });
    dialog->SendMessage(WM_QV_PRODUCT_RELOAD, 0, 0);
    EXPECT_FALSE(app_.m_bProductReloadRequested);
    EXPECT_EQ(GetAATreeTimestamp(), CString(u"20240101000000"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("是否要重新下載報價商品檔?", 0), 0u);
    // It names the button the box shows (確定), not another word.
    EXPECT_NE(boxes[0].find("按下[確定]"), std::string::npos) << boxes[0];
    // A question shows the question mark, not the check mark of a success.
    EXPECT_EQ(icons, std::vector<std::string>{"skin:IDB_ICON_QUESTION"});
    dialog->SendMessage(WM_QV_PRODUCT_RELOAD_DONE, 0, 0);
    EXPECT_EQ(boxes.size(), 1u);
    // 1246: the finished reload the user asked for is reported once.
    app_.m_bProductReloadRequested = true;
    dialog->SendMessage(WM_QV_PRODUCT_RELOAD_DONE, 0, 0);
    dialog->SendMessage(WM_QV_PRODUCT_RELOAD_DONE, 0, 0);
    EXPECT_FALSE(app_.m_bProductReloadRequested);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("商品重載完成!"), std::string::npos);
    Close(dialog);
    // The registered controls went with the window.
    EXPECT_EQ(shell::QuoteSymbolControl(), nullptr);
}

// Records the tick table a screen's handler is handed (1330).
class JumpPointRecorder : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT, WPARAM, LPARAM lParam) override {
        names.push_back(strName.ToUtf8());
        if (lParam) ranges = *reinterpret_cast<const std::vector<JumpPointRule>*>(lParam);
        return 0;
    }
    std::vector<std::string> names;
    std::vector<JumpPointRule> ranges;
};

TEST_F(QVMainDlgTest, QuoteDetailPriceStepsTickTableAndMemberCentreRows) {
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    const int screenWidth = ::GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = ::GetSystemMetrics(SM_CYFULLSCREEN);
    dialog->SetWindowPos(HWND(nullptr), 40, 40, 1100, 640, SWP_NOZORDER | SWP_SHOWWINDOW);
    auto screenRect = [&](const char16_t* name) {
        CRect rc = dialog->GetControl(CString(name))->GetRect();
        dialog->ClientToScreen(&rc);
        return rc;
    };

    // 1537 and 1542: the detail opens beside the asking control, below it in the upper half of the
    // screen and above it in the lower half, left-aligned in the left half and right-aligned in the
    // right half; the futures layout is narrower.
    ASSERT_GT(screenWidth, 1100 + 80);
    ASSERT_GT(screenHeight, 2 * 420);
    struct Case {
        UINT message;
        const char16_t* owner;
        int x;  // where the main window stands
        int y;
        int width;
        bool below;
        bool leftAligned;
    } cases[] = {
        {WM_QV_STOCK_DETAIL, u"toolbar.split.01", 40, 40, 800, true, true},
        {WM_QV_FUTURES_DETAIL, u"toolbar.split.01", 40, 40, 404, true, true},
        {WM_QV_FUTURES_DETAIL, u"statusbar_btn_order", screenWidth - 1100 - 20, -300, 404, true, false},
        {WM_QV_STOCK_DETAIL, u"status.text", 40, screenHeight - 660, 800, false, true},
        {WM_QV_STOCK_DETAIL, u"statusbar_btn_order", screenWidth - 1100 - 20, screenHeight - 660, 800, false, false},
    };
    for (const Case& c : cases) {
        dialog->SetWindowPos(HWND(nullptr), c.x, c.y, 1100, 640, SWP_NOZORDER);
        CControlBase* owner = dialog->GetControl(CString(c.owner));
        ASSERT_NE(owner, nullptr);
        const CRect rcOwner = screenRect(c.owner);
        const bool upper = rcOwner.top < screenHeight / 2;
        const DetailSeen seen = OpenQuoteDetail(dialog, c.message, owner, u"2330");
        ASSERT_TRUE(seen.opened) << CString(c.owner).ToUtf8();
        EXPECT_EQ(seen.window.Width(), c.width);
        EXPECT_EQ(seen.window.Height(), 420);
        EXPECT_EQ(upper, c.below) << CString(c.owner).ToUtf8() << " at " << rcOwner.top << " of " << screenHeight;
        if (upper) {
            EXPECT_EQ(seen.window.top, rcOwner.bottom) << CString(c.owner).ToUtf8();
        } else {
            EXPECT_EQ(seen.window.bottom, rcOwner.top) << CString(c.owner).ToUtf8();
        }
        if (c.leftAligned) {
            EXPECT_EQ(seen.window.left, rcOwner.left) << CString(c.owner).ToUtf8();
        } else {
            EXPECT_EQ(seen.window.right, rcOwner.right) << CString(c.owner).ToUtf8();
        }
        EXPECT_EQ(seen.symbol, CString(u"2330"));
        EXPECT_EQ(seen.xmlContent, CString(u"2330"));
        EXPECT_EQ(seen.stockTitle, CString(u"2330"));
    }
    // Closed, the detail and its handler are gone.
    for (int i = 0; i < DuiSystem::Instance()->GetDuiDialogCount(); ++i) {
        EXPECT_EQ(dynamic_cast<CDialogPrice*>(DuiSystem::Instance()->GetDuiDialog(i)->GetDuiHandler()), nullptr);
    }

    // 1543 and 1544 step the price control by the symbol's table; 1330 hands a screen its table.
    services_.Redirect(
        shell::SetMarketTypeSourceForTesting, shell::MarketTypeSource([](const CString& symbol) {
            return symbol == u"2330" ? CString(u"0100") : symbol == u"TXF" ? CString(u"0300") : CString();
        }));
    services_.AtEnd(service::ResetJumpPointTablesForTesting);
    {
        std::unique_lock lock(service::JumpPointTablesMutex());
        service::JumpPointTablesUnlocked().StockJumpPoints = {{u"01", {{0, 10, 100}, {10, 50, 500}}}};
        service::JumpPointTablesUnlocked().FutureJumpPoints = {{u"TX", {{0, 999999, 10000}}}};
    }
    auto* price = dynamic_cast<CControlBaseFont*>(dialog->GetControl(CString(u"status.text")));
    ASSERT_NE(price, nullptr);
    struct Step {
        const char16_t* symbol;
        const char16_t* before;
        UINT message;
        const char* after;
    } steps[] = {
        {u"2330", u"10", WM_QV_PRICE_STEP_UP, "10.05"},      {u"2330", u"10", WM_QV_PRICE_STEP_DOWN, "9.99"},
        {u"2330", u"10.03", WM_QV_PRICE_STEP_DOWN, "10.00"}, {u"TXF", u"17000", WM_QV_PRICE_STEP_UP, "17001"},
        {u"9999", u"abc", WM_QV_PRICE_STEP_UP, "0.01"},
    };
    for (const Step& st : steps) {
        price->SetTitle(st.before);
        EXPECT_EQ(dialog->SendMessage(st.message, reinterpret_cast<WPARAM>(price), reinterpret_cast<LPARAM>(st.symbol)),
                  1);
        EXPECT_EQ(price->GetTitle().ToUtf8(), st.after)
            << CString(st.symbol).ToUtf8() << " " << CString(st.before).ToUtf8();
    }
    JumpPointRecorder screen;
    dialog->SendMessage(WM_QV_JUMP_POINT_LIST, reinterpret_cast<WPARAM>(new CString(u"2330")),
                        reinterpret_cast<LPARAM>(&screen));
    EXPECT_EQ(screen.names, std::vector<std::string>{"send.Jump.Point.List"});
    ASSERT_EQ(screen.ranges.size(), 2u);
    EXPECT_EQ(screen.ranges[1].tick, 500);
    // A symbol without a table hands nothing; the text is freed all the same.
    dialog->SendMessage(WM_QV_JUMP_POINT_LIST, reinterpret_cast<WPARAM>(new CString(u"9999")),
                        reinterpret_cast<LPARAM>(&screen));
    EXPECT_EQ(screen.names.size(), 1u);

    // 1285: the member centre; closed without a change the program goes on, ended with 1 it restarts.
    for (const int end : {IDCANCEL, IDOK}) {
        // The task that looks at the centre runs inside the centre's loop; until the centre is open it
        // queues itself again (a bounded number of times).
        bool opened = false;
        int looks = 0;
        std::function<void()> look = [&] {
            DuiSystem* system = DuiSystem::Instance();
            for (int i = 0; i < system->GetDuiDialogCount(); ++i) {
                CDlgBase* centre = system->GetDuiDialog(i);
                if (!centre || !dynamic_cast<DuiHandlerMemberCenter*>(centre->GetDuiHandler())) continue;
                opened = true;
                centre->PostMessage(DUI_WM_END_DIALOG, end, 0);
                return;
            }
            if (++looks < 20) platform::PostUiTask(nullptr, [&look] { look(); });
        };
        if (end == IDOK) {
            // The main menu's item asks for it as a module's 1285 does, once the menu has closed.
            EXPECT_EQ(dialog->GetMainHandler()->OnDuiMessage(0, u"menuitem_member", DUI_MSG_CLICKED, 0, 0), 1);
            platform::PostUiTask(nullptr, [&look] { look(); });
            Pump();
        } else {
            platform::PostUiTask(nullptr, [&look] { look(); });
            dialog->SendMessage(WM_QV_MEMBER_CENTER, 0, 0);
        }
        EXPECT_TRUE(opened) << end;
        Pump();
        EXPECT_EQ(app_.GetRestart() != FALSE, end == IDOK);
    }
    Close(dialog);
}

TEST_F(QVMainDlgTest, TheMainLoopKeepsThePageAcrossARebuild) {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        records.info.uid = u"A123456789";
        records.info.pid = u"PLNX";
    });
    // Nothing saved: the full layout shows the first page.
    CQVMainDlg* dialog = Build(kMainModeFull, false);
    RestoreMainLayout(*dialog, kMainModeFull);
    EXPECT_TRUE(dynamic_cast<CDuiButton*>(dialog->GetControl(CString(u"toolbar.split.01")))->IsSelected());
    // The user picks page 4 and the single-line layout, which ends the window's loop; the page is kept
    // for the rebuilt window.
    dialog->GetMainHandler()->OnDuiMessage(0, u"menuitem_split.4", DUI_MSG_CLICKED, 0, 0);
    dialog->GetMainHandler()->OnDuiMessage(0, u"menuitem_mode.single.line.mode", DUI_MSG_CLICKED, 0, 0);
    dialog->RunModalLoop();
    EXPECT_TRUE(::IsWindow(dialog->GetSafeHwnd()));
    SaveMainLayout(*dialog);
    EXPECT_EQ(RequestedDialogMode(*dialog), kMainModeSingleLine);
    Close(dialog);
    dialog = Build(kMainModeSingleLine, true);
    RestoreMainLayout(*dialog, kMainModeSingleLine);
    EXPECT_NE(dialog->GetControl(CString(u"view_board_04_4")), nullptr);
    EXPECT_EQ(RequestedDialogMode(*dialog), kMainModeNone);
    Close(dialog);
    // The lite layout builds its own page.
    dialog = Build(kMainModeLite, true);
    RestoreMainLayout(*dialog, kMainModeLite);
    EXPECT_NE(dialog->GetControl(CString(u"view_lite_index")), nullptr);
    Close(dialog);
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        records.info.uid.Empty();
        records.info.pid.Empty();
    });
}

TEST(QVMainDlgStatusTest, TradeServerStatusAndAddressMasking) {
    EXPECT_EQ(shell::MaskAddressBeforeSecondDot(u"10.20.30.40", 0), CString(u"**.**.30.40"));
    EXPECT_EQ(shell::MaskAddressBeforeSecondDot(u"(10.20.30.40:1)", 1), CString(u"(**.**.30.40:1)"));
    EXPECT_EQ(shell::MaskAddressBeforeSecondDot(u"localhost", 0), CString(u"*********"));
    // A bracketed address keeps its closing mark however few dots it has (connection state's 交易主機).
    EXPECT_EQ(shell::MaskAddressBeforeSecondDot(u"(***************)", 1), CString(u"(***************)"));
    EXPECT_EQ(shell::MaskAddressBeforeSecondDot(u"(localhost:9000)", 1), CString(u"(**************)"));
    EXPECT_EQ(shell::MaskAddressBeforeSecondDot(u"(10.20:9000)", 1), CString(u"(**.*******)"));
    EXPECT_EQ(shell::MaskAddressBeforeSecondDot(u"()", 1), CString(u"()"));
    EXPECT_EQ(shell::TradeServerAddressPart(u"(10.20.30.40:9000)"), CString(u"(30.40)"));
    // A host name has no dots: the module's masked text shows once bracketed, not "((****))".
    EXPECT_EQ(shell::TradeServerAddressPart(u"(***************)"), CString(u"(***************)"));
    EXPECT_EQ(shell::BuildTradeServerStatus(u"(***************)", true, CString()),
              CString(u"交帳主機連線成功(***************)"));
    EXPECT_EQ(shell::TradeServerAddressPart(u"localhost:9000"), CString(u"(localhost)"));
    EXPECT_EQ(shell::BuildTradeServerStatus(u"(10.20.30.40:9000)", true, u"UAT"),
              CString(u"<#EF0000>UAT <#FFFFFF>交帳主機連線成功<#EF0000>(30.40)"));
    EXPECT_EQ(shell::BuildTradeServerStatus(u"(10.20.30.40:9000)", false, CString()),
              CString(u"交帳主機連線異常(30.40)"));
}

}  // namespace

namespace {

// The caption's maximise button shows the restore glyph while the window is maximised, and the
// maximise glyph again once it is restored.
TEST_F(QVMainDlgTest, TheMaximiseButtonShowsRestoreWhileMaximised) {
    for (int mode : {kMainModeFull, kMainModeSingleLine}) {
        CQVMainDlg* dialog = Build(mode, false);
        CControlBase* button = dialog->GetBaseControl(CString(u"button.max"));
        ASSERT_TRUE(button) << mode;
        auto* glyph = dynamic_cast<CControlBaseFont*>(button);
        ASSERT_TRUE(glyph);
        dialog->ShowWindow(SW_RESTORE);
        Pump();
        const CString maximiseLook = glyph->GetSkin();
        EXPECT_EQ(button->GetTooltipText(), CString(u"最大化")) << mode;
        dialog->ShowWindow(SW_MAXIMIZE);
        Pump();
        EXPECT_TRUE(dialog->IsZoomed());
        EXPECT_NE(glyph->GetSkin(), maximiseLook) << mode;
        EXPECT_EQ(button->GetTooltipText(), CString(u"還原")) << mode;
        dialog->ShowWindow(SW_RESTORE);
        Pump();
        EXPECT_EQ(glyph->GetSkin(), maximiseLook) << mode;
        Close(dialog);
        Pump();
    }
}

}  // namespace
