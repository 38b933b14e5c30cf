// The login window on the main skin, on the fake clock and the headless window core, against the local
// service: the table of its private messages (boxes, end codes, heap texts freed on every path), the
// trading module's login result with and without the first-login flag, the trade server's state and
// the opened announcements.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "dui/controls/DuiText.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiHandler.h"
#include "modules/PluginInterface.h"
#include "platform/CodePage.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Tasks.h"
#include "service/Announcements.h"
#include "service/CheckConnect.h"
#include "shell/AnnouncementHandlers.h"
#include "shell/AppControls.h"
#include "shell/LoginAnnouncement.h"
#include "shell/QVApp.h"
#include "shell/ServiceWorkers.h"
#include "shell/TradeLoginDlg.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

// Records the names that the runtime broadcasts to every handler.
class BroadcastRecorder : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString strName, UINT, WPARAM, LPARAM) override {
        names.push_back(strName.ToUtf8());
        return 0;
    }
    std::vector<std::string> names;
};

class TradeLoginDlgTest : public updatetest::UpdateShellTest {
protected:
    void SetUp() override {
        UpdateShellTest::SetUp();
        StartRuntime(u".\\SYS\\SET\\QV.ui");
        DuiSystem* system = DuiSystem::Instance();
        // The window's own controls (its announcement list), as the program registers them.
        RegisterAppControlTypes(*system);
        dialog_ = system->AddDuiDialog(std::make_unique<CTradeLoginDlg>(kDefaultDialogTemplate, nullptr, 1));
        dialog_->SetXmlFile(system->GetXmlFile(u"dlg_login"));
        ASSERT_TRUE(dialog_->Create(kDefaultDialogTemplate, nullptr));
        recorder_ = DuiSystem::RegisterHandler(dialog_, std::make_unique<BroadcastRecorder>(), CString(), FALSE);
        checkconnect::SetCheckFlag(checkconnect::GetCheckConnect().trade_ok, 0);
        checkconnect::GetCheckConnect().trade = CString();
    }
    void TearDown() override {
        platform::WaitForTimersIdle(0, std::chrono::seconds(30));
        Pump();
        UpdateShellTest::TearDown();
    }

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT result = dialog_->SendMessage(message, wParam, lParam);
        Pump();
        return result;
    }
    static WPARAM HeapText(const std::optional<std::string>& text) {
        return text ? reinterpret_cast<WPARAM>(new CString(CString::FromUtf8(*text))) : 0;
    }
    bool Broadcast(const std::string& name) const {
        return std::find(recorder_->names.begin(), recorder_->names.end(), name) != recorder_->names.end();
    }
    // Runs the workers until the window ended its loop (at most `rounds` rounds).
    void RunWorkers(int rounds) {
        for (int i = 0; i < rounds && endCodes_.empty(); ++i) {
            Advance(1);
            platform::WaitForTimersIdle(0, std::chrono::seconds(30));
            Pump();
        }
    }

    CTradeLoginDlg* dialog_ = nullptr;
    BroadcastRecorder* recorder_ = nullptr;
};

// ---- The keyboard ------------------------------------------------------------------------------------

// The login window opens with the keyboard in the account's field, and has it there again once a box
// shown over it (the broker's announcement) has gone: what the user types goes into the account.
TEST_F(TradeLoginDlgTest, TheAccountTakesTheKeysWhenTheWindowOpensAndAfterABoxOverIt) {
    Pump();
    ASSERT_NE(dialog_->GetFocusControl(), nullptr);
    EXPECT_EQ(dialog_->GetFocusControl()->GetName(), u"Login.edit.account");
    HWND box = ::CreateWindowExW(0, WC_DIALOG_NAME, u"公告", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100,
                                 dialog_->GetSafeHwnd(), nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    Pump();
    EXPECT_EQ(::GetActiveWindow(), box);
    EXPECT_EQ(dialog_->GetFocusControl(), nullptr);
    ::DestroyWindow(box);
    Pump();
    EXPECT_EQ(::GetActiveWindow(), dialog_->GetSafeHwnd());
    ASSERT_NE(dialog_->GetFocusControl(), nullptr);
    EXPECT_EQ(dialog_->GetFocusControl()->GetName(), u"Login.edit.account");
    for (unsigned key : {'A', '1'}) platform::headless::TapKey(key);
    Pump();
    auto* account = dynamic_cast<CControlBaseFont*>(dialog_->GetControl(CString(u"Login.edit.account")));
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->GetTitle(), u"A1");
}

// Every close of the login window takes the road of 離開 (whose handler, the trading module's, posts
// 1530): the caption's close button, the window manager's close and Alt+F4 each post the question
// whether to leave (1530, which the message table below answers), and none ends the loop by itself.
TEST_F(TradeLoginDlgTest, EveryCloseOfTheWindowAsksWhetherToLeaveAs離開Does) {
    namespace hd = platform::headless;
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"the caption's close button",
         [&] {
             dialog_->GetBaseControl(CString(u"button.close"))->SendParentMessage(DuiEvent(DuiEventKind::Clicked));
         }},
        {"the window manager's close", [&] { dialog_->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4",
         [&] {
             hd::PressKey(0xffe9);  // Alt
             hd::TapKey(0xffc1);    // F4
             hd::ReleaseKey(0xffe9);
         }},
    };
    dialog_->ShowWindow(SW_SHOW);
    dialog_->SetActiveWindow();
    Pump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted_.clear();
        endCodes_.clear();
        c.close();
        Pump();
        EXPECT_EQ(posted_, (std::vector<std::pair<UINT, std::string>>{{WM_TP_EXIT_CONFIRM, ""}}));
        EXPECT_TRUE(endCodes_.empty());
        EXPECT_TRUE(::IsWindow(dialog_->GetSafeHwnd()));
    }
}

// The login window's Tab order goes through the whole window: the account, the password, 登入, 離開,
// then the announcement list beside the form and round to the account. In the list Down and Up move
// the current announcement and Enter opens it, as a press on it does.
TEST_F(TradeLoginDlgTest, TabReachesTheAnnouncementListWhoseKeysChooseAndOpen) {
    namespace hd = platform::headless;
    CDuiLoginAnnouncement* panel = FindLoginAnnouncement(dialog_->GetBodyControls());
    ASSERT_NE(panel, nullptr);
    std::vector<ZRN::_notice> notices(3);
    for (size_t i = 0; i < notices.size(); ++i) {
        notices[i].id = CString::FromUtf8(std::to_string(i + 1));
        notices[i].t = u"公告";
        notices[i].sdt = u"2026-12-10 09:00:00";
    }
    FillLoginAnnouncements(*panel, notices, dialog_->GetSafeHwnd());
    CSliderPane* list = panel->GetList();
    std::vector<std::string> opened;
    list->OnItemClick = [&](CControlBase* control) {
        for (SliderPaneItem* item : list->DisplayedItems()) {
            if (item->control == control) opened.push_back(dynamic_cast<LoginAnnouncementItem*>(item)->id.ToUtf8());
        }
    };
    dialog_->ShowWindow(SW_SHOW);
    dialog_->SetActiveWindow();
    Pump();
    // A key through the dialog's pre-translation, as in its modal loop (Tab leaves a field's edit there).
    auto key = [](unsigned keyval) {
        hd::TapKey(keyval);
        updatetest::PumpAsModalLoop();
    };
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        key(0xff09);  // Tab
        order.push_back(dialog_->GetFocusControl() ? dialog_->GetFocusControl()->GetName().ToUtf8() : "");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Login.edit.password", "Login.btn.Login", "Login.btn.Exit",
                                               "panel.announcement", "Login.edit.account"}));
    dialog_->SetFocusControl(list);
    for (unsigned keyval : {0xff54u, 0xff54u, 0xff52u, 0xff0du}) key(keyval);  // Down, Down, Up, Enter
    EXPECT_EQ(opened, std::vector<std::string>{"1"});
    ASSERT_NE(list->GetCurrentItem(), nullptr);
    EXPECT_EQ(list->GetCurrentItem(), list->DisplayedItems()[0]->control);
    for (unsigned keyval : {0xff57u, 0xff0du}) key(keyval);  // End, Enter
    EXPECT_EQ(opened, (std::vector<std::string>{"1", "3"}));
}

// ---- The message table -------------------------------------------------------------------------------

using Step = LoginChainOutcome::Step;

struct MessageCase {
    const char* name;
    UINT message;  // 0: the login chain's outcome `step` instead of a message
    std::optional<Step> step;
    std::optional<std::string> text;  // the heap text the message carries
    std::deque<int> answers;          // the answers of the boxes, in order
    std::vector<std::string> boxes;   // the texts of the boxes shown
    int boxWidth;                     // the width asked of the first box
    int buttons;                      // the button group of the first box
    std::vector<int> endCodes;
    const char* broadcast;  // a name broadcast to the handlers, or null for none
};

TEST_F(TradeLoginDlgTest, MessagesShowTheirBoxesAndEndTheLoopAsTheTableSays) {
    const MessageCase cases[] = {
        {"tick sizes failed with a text",
         0,
         Step::kJumpPointsFailed,
         "跳點取得失敗",
         {},
         {"跳點取得失敗"},
         500,
         MB_OK,
         {7},
         nullptr},
        {"tick sizes failed without a text", 0, Step::kJumpPointsFailed, std::nullopt, {}, {}, 0, 0, {7}, nullptr},
        {"login failed with a text", 0, Step::kTradeLoginFailed, "登入失敗", {}, {"登入失敗"}, 0, MB_OK, {7}, nullptr},
        {"login failed without a text", 0, Step::kTradeLoginFailed, std::nullopt, {}, {}, 0, 0, {7}, nullptr},
        {"login succeeded", 0, Step::kTradeLoginOk, std::nullopt, {}, {}, 0, 0, {1}, nullptr},
        {"1530 answered OK",
         WM_TP_EXIT_CONFIRM,
         {},
         std::nullopt,
         {IDOK},
         {"確認是否要離開程式"},
         0,
         MB_OKCANCEL,
         {7},
         nullptr},
        {"1530 answered cancel",
         WM_TP_EXIT_CONFIRM,
         {},
         std::nullopt,
         {IDCANCEL},
         {"確認是否要離開程式"},
         0,
         MB_OKCANCEL,
         {},
         nullptr},
        {"1526 answered OK",
         WM_TP_LOGIN_ERROR_BOX,
         {},
         "帳號或密碼錯誤",
         {IDOK},
         {"帳號或密碼錯誤"},
         300,
         MB_OK,
         {},
         "tp.login.failed.response"},
        {"1526 closed",
         WM_TP_LOGIN_ERROR_BOX,
         {},
         "帳號或密碼錯誤",
         {IDCANCEL},
         {"帳號或密碼錯誤"},
         300,
         MB_OK,
         {},
         nullptr},
    };
    for (const MessageCase& c : cases) {
        boxes_.asked.clear();
        boxes_.answers = c.answers;
        endCodes_.clear();
        recorder_->names.clear();
        if (c.step) {
            dialog_->OnLoginChainDone(LoginChainOutcome{*c.step, c.text ? CString::FromUtf8(*c.text) : CString()});
            Pump();
        } else {
            // 1526 carries its text in lParam, every other message in wParam.
            const bool textInLParam = c.message == WM_TP_LOGIN_ERROR_BOX;
            WPARAM text = HeapText(c.text);
            EXPECT_EQ(Send(c.message, textInLParam ? 0 : text, textInLParam ? static_cast<LPARAM>(text) : 0), 1)
                << c.name;
        }

        ASSERT_EQ(boxes_.asked.size(), c.boxes.size()) << c.name;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(boxes_.asked[i].text, c.boxes[i]) << c.name;
            EXPECT_EQ(boxes_.asked[i].icon, "skin:IDB_ICON_ERROR") << c.name;
        }
        if (!c.boxes.empty()) {
            EXPECT_EQ(boxes_.asked[0].width, c.boxWidth) << c.name;
            EXPECT_EQ(boxes_.asked[0].buttons, c.buttons) << c.name;
        }
        EXPECT_EQ(endCodes_, c.endCodes) << c.name;
        EXPECT_EQ(c.broadcast != nullptr && Broadcast(c.broadcast), c.broadcast != nullptr) << c.name;
    }
}

// Only the user's own 離開 (confirmed) counts as the user's choice to leave: a failed login does not,
// and neither does a 離開 taken back.
TEST_F(TradeLoginDlgTest, OnlyAConfirmedExitIsTheUsersChoiceToLeave) {
    dialog_->OnLoginChainDone(LoginChainOutcome{Step::kTradeLoginFailed, CString()});
    Pump();
    EXPECT_FALSE(dialog_->UserChoseToLeave());
    boxes_.answers = {IDCANCEL};
    Send(WM_TP_EXIT_CONFIRM, 0, 0);
    EXPECT_FALSE(dialog_->UserChoseToLeave());
    boxes_.answers = {IDOK};
    Send(WM_TP_EXIT_CONFIRM, 0, 0);
    EXPECT_TRUE(dialog_->UserChoseToLeave());
}

// The important announcement shows its title, its publication date and its text; an announcement that
// comes without a date shows no date line, rather than "刊登日期：" and nothing.
TEST_F(TradeLoginDlgTest, TheImportantAnnouncementShowsItsDateWhenItHasOne) {
    for (const char16_t* sdt : {u"2026-12-10 09:00:00", u""}) {
        ZRN::WriteServiceRecords([sdt](const ZRN::ServiceRecords& r) {
            r.info.t = u"年終系統維護";
            r.info.d = u"維護期間暫停服務。";
            r.info.sdt = sdt;
        });
        CString date = u"not shown";
        platform::PostUiTask(nullptr, [&date] {
            DuiSystem* system = DuiSystem::Instance();
            for (int i = 0; i < system->GetDuiDialogCount(); ++i) {
                CDlgBase* dialog = system->GetDuiDialog(i);
                if (!dialog || !dynamic_cast<CDuiHandlerAnnouncementInportant*>(dialog->GetDuiHandler())) continue;
                date = dynamic_cast<CControlBaseFont*>(dialog->GetControl(CString(u"text.date")))->GetTitle();
                dialog->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
            }
        });
        RunAnnouncementDialog(u"dlg_announcement_important", std::make_unique<CDuiHandlerAnnouncementInportant>());
        EXPECT_EQ(date, CString(sdt).IsEmpty() ? CString() : CString(u"刊登日期：") + sdt);
    }
}

// An announcement's details show its text in the panel that no module's handler shows it in: the skin's
// own scrolling text, or, in a skin whose panel has none, one made for it. A text longer than the panel
// scrolls there.
TEST_F(TradeLoginDlgTest, AnAnnouncementsDetailsShowItsText) {
    CString content = u"親愛的客戶您好：\r\n\r\n";
    for (int line = 1; line <= 30; ++line) content.AppendFormat(u"第%d點：維護期間暫停下單服務，請留意。\r\n", line);
    ZRN::WriteServiceRecords([&content](const ZRN::ServiceRecords& r) {
        r.info.t = u"年終系統維護暨交易時段調整公告";
        r.info.d = content;
        r.info.sdt = u"2026-12-10 09:00:00";
        r.info.url = CString();
    });
    struct Shown {
        bool panel = false;
        bool text = false;
        CString title;
        bool scrolls = false;
    };
    auto read = [](CDlgBase& dialog) {
        Shown shown;
        CControlBase* panel = dialog.GetControl(CString(u"Annencement.panel"));
        shown.panel = panel && panel->IsControlVisible();
        auto* text = dynamic_cast<CDuiText*>(dialog.GetControl(CString(u"Annencement.content")));
        if (!text) return shown;
        shown.text = text->IsControlVisible() && panel->GetRect().PtInRect(text->GetRect().CenterPoint());
        shown.title = text->GetTitle();
        shown.scrolls = text->GetContentHeight() > text->GetRect().Height();
        return shown;
    };

    // The skin's details, as the login window runs them.
    Shown skin;
    platform::PostUiTask(nullptr, [&] {
        DuiSystem* system = DuiSystem::Instance();
        for (int i = 0; i < system->GetDuiDialogCount(); ++i) {
            CDlgBase* dialog = system->GetDuiDialog(i);
            if (!dialog || !dynamic_cast<CDuiHandlerAnnouncementDetail*>(dialog->GetDuiHandler())) continue;
            skin = read(*dialog);
            dialog->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
        }
    });
    RunAnnouncementDialog(u"dlg_announcement_detail", std::make_unique<CDuiHandlerAnnouncementDetail>());
    EXPECT_TRUE(skin.panel);
    EXPECT_TRUE(skin.text);
    EXPECT_EQ(skin.title, content);
    EXPECT_TRUE(skin.scrolls);

    // A skin whose panel holds nothing.
    DuiSystem* system = DuiSystem::Instance();
    auto* bare = system->AddDuiDialog(std::make_unique<CDlgBase>(kDefaultDialogTemplate, nullptr, 1));
    bare->SetXmlContent(
        u"<dlg width=\"560\" height=\"420\"><body>"
        u"<div name=\"Annencement.panel\" pos=\"20,104,-20,-64\" show=\"0\"/></body></dlg>");
    auto handler = std::make_unique<CDuiHandlerAnnouncementDetail>();
    handler->SetOwnerDialog(bare);
    CDuiHandler* bound = DuiSystem::RegisterHandler(bare, std::move(handler), CString(), FALSE);
    ASSERT_TRUE(bare->Create(kDefaultDialogTemplate, nullptr));
    Pump();
    const Shown made = read(*bare);
    EXPECT_TRUE(made.panel);
    EXPECT_TRUE(made.text);
    EXPECT_EQ(made.title, content);
    EXPECT_TRUE(made.scrolls);
    system->RemoveDuiDialog(bare);
    system->RemoveDuiHandler(bound);
    Pump();
}

// ---- The trading module's login result -------------------------------------------------------------------

// The module's record: its texts in the ANSI code page.
TradeLoginResult MakeResult(const char16_t* loginId, bool firstLogin, const char16_t* text) {
    TradeLoginResult result{};
    std::strncpy(result.loginId, WideToAnsi(loginId).c_str(), sizeof result.loginId - 1);
    result.firstLogin = firstLogin ? 1 : 0;
    std::strncpy(result.loginText, WideToAnsi(text).c_str(), sizeof result.loginText - 1);
    return result;
}

TEST_F(TradeLoginDlgTest, AFirstLoginIsStoredAndBroadcastAndStartsNoWorker) {
    TradeLoginResult result = MakeResult(u"A123456789", true, u"首次登入");
    EXPECT_EQ(Send(WM_TP_LOGIN_RESULT, reinterpret_cast<WPARAM>(&result), 0), 1);

    auto [loginId, text] = ZRN::ReadServiceRecords(
        [](const ZRN::ConstServiceRecords& r) { return std::make_pair(r.info.login_id, r.info.trade_login_text); });
    EXPECT_EQ(loginId, u"A123456789");
    EXPECT_EQ(text, u"首次登入");
    EXPECT_EQ(checkconnect::ReadCheckFlag(checkconnect::GetCheckConnect().trade_ok), 1);
    EXPECT_TRUE(Broadcast("tp.login.first"));
    RunWorkers(5);
    EXPECT_TRUE(endCodes_.empty());
}

TEST_F(TradeLoginDlgTest, ALoginStartsTheLoginChainWhichAnswersTheWindowOnce) {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) { r.info.trade_login_text = u"earlier"; });
    TradeLoginResult result = MakeResult(u"A123456789", false, u"");
    EXPECT_EQ(Send(WM_TP_LOGIN_RESULT, reinterpret_cast<WPARAM>(&result), 0), 1);
    // An empty text leaves the stored one.
    EXPECT_EQ(ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info.trade_login_text; }),
              u"earlier");
    EXPECT_FALSE(Broadcast("tp.login.first"));

    RunWorkers(20);
    // Exactly one outcome: on to the main window, or a failure that ends the program.
    ASSERT_EQ(endCodes_.size(), 1u);
    EXPECT_TRUE(endCodes_[0] == IDOK || endCodes_[0] == IDNO) << endCodes_[0];
}

// ---- The trade server and the announcements -----------------------------------------------------------

TEST_F(TradeLoginDlgTest, TheTradeServersStateIsKeptAsTheModuleReportsIt) {
    EXPECT_EQ(Send(WM_TP_TRADE_SERVER_STATE, HeapText("(***.***.0.1:9000)"), 1), 1);
    EXPECT_EQ(checkconnect::GetCheckConnect().trade, u"(***.***.0.1:9000)");
    EXPECT_EQ(checkconnect::ReadCheckFlag(checkconnect::GetCheckConnect().trade_ok), 1);

    EXPECT_EQ(Send(WM_TP_TRADE_SERVER_STATE, 0, 0), 1);
    EXPECT_EQ(checkconnect::GetCheckConnect().trade, u"");
    EXPECT_EQ(checkconnect::ReadCheckFlag(checkconnect::GetCheckConnect().trade_ok), 0);
}

TEST_F(TradeLoginDlgTest, AnOpenedAnnouncementOfKindTwoIsMarkedRead) {
    EXPECT_EQ(Send(WM_TP_ANNOUNCEMENT_OPENED, HeapText("41"), static_cast<LPARAM>(HeapText("1"))), 1);
    CString read;
    GetAnnouncementValue(read, u"ReadIDList");
    EXPECT_EQ(read, u"");

    EXPECT_EQ(Send(WM_TP_ANNOUNCEMENT_OPENED, HeapText("42"), static_cast<LPARAM>(HeapText("2"))), 1);
    GetAnnouncementValue(read, u"ReadIDList");
    EXPECT_EQ(read, u",42");
    // Both started the member-token worker; without the message channel no token comes, so no details
    // open.
    RunWorkers(5);
    platform::WaitForTimersIdle(0, std::chrono::seconds(30));
    Pump();
}

}  // namespace
