// The trading module's account login, built into the test with the module's sources and a login
// function of the test's own: the login runs away from the UI thread, and its outcome reaches the
// login window as the reports the window expects (1525 and 1527 on success, 1526 with the error text
// otherwise); one login at a time; the module's record is read in the ANSI code page.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <atomic>

#include "modules/PluginInterface.h"
#include "modules/trade/TradeConnectionWatch.h"
#include "modules/trade/TradeLoginHandler.h"
#include "modules/trade/TradeModule.h"
#include "platform/CodePage.h"
#include "platform/Windowing.h"
#include "platform/Wnd.h"

namespace {

struct Report {
    UINT message;
    std::string text;     // the heap text it carried
    LPARAM flag = 0;      // 1525's connected flag
    std::string loginId;  // 1527's record
};

// The login window as the module sees it: records the reports.
class LoginWindow : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_TP_TRADE_SERVER_STATE: {
                std::unique_ptr<CString> text(reinterpret_cast<CString*>(wParam));
                reports.push_back({message, text ? text->ToUtf8() : std::string(), lParam, {}});
                return 1;
            }
            case WM_TP_LOGIN_ERROR_BOX: {
                std::unique_ptr<CString> text(reinterpret_cast<CString*>(lParam));
                reports.push_back({message, text ? text->ToUtf8() : std::string(), 0, {}});
                return 1;
            }
            case WM_TP_LOGIN_RESULT: {
                const auto* record = reinterpret_cast<const TradeLoginResult*>(wParam);
                std::string id(record->loginId, strnlen(record->loginId, sizeof record->loginId));
                reports.push_back({message, {}, 0, CString::FromAnsi(id).ToUtf8()});
                return 1;
            }
            default:
                return CWnd::WindowProc(message, wParam, lParam);
        }
    }
    std::vector<Report> reports;
};

class TradeLoginHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
        ASSERT_TRUE(window_.CreateEx(0, nullptr, u"login", WS_POPUP, 0, 0, 400, 320, nullptr, nullptr));
        Ordrix_Init(&window_);
    }
    void TearDown() override {
        ordrix::StopConnectionWatch();
        ordrix::SetConnectionStateForTesting(nullptr);
        ordrix::WaitForLoginWork();
        ordrix::SetAccountLoginForTesting(nullptr);
        ordrix::ModuleState() = ordrix::TradeModuleState();
        window_.DestroyWindow();
        platform::ShutdownWindowing();
    }

    // Runs the window's messages until it has `count` reports (at most 20 seconds: a thread timer
    // bounds every wait). A report that came as a queued message is counted in `queued`.
    void RunUntilReports(size_t count, std::vector<UINT>* queued = nullptr) { RunUntilReports(window_, count, queued); }
    static void RunUntilReports(LoginWindow& window, size_t count, std::vector<UINT>* queued = nullptr) {
        const UINT_PTR bound = ::SetTimer(nullptr, 0, 20000, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (window.reports.size() < count && std::chrono::steady_clock::now() < end) {
            WaitMessage();
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                bool report = msg.message == WM_TP_TRADE_SERVER_STATE || msg.message == WM_TP_LOGIN_ERROR_BOX ||
                              msg.message == WM_TP_LOGIN_RESULT;
                if (report && queued) queued->push_back(msg.message);
                DispatchMessage(&msg);
            }
        }
        ::KillTimer(nullptr, bound);
    }

    LoginWindow window_;
};

TEST_F(TradeLoginHandlerTest, ASuccessfulLoginReportsTheServerAndTheResult) {
    std::string seenAccount, seenPassword;
    ordrix::SetAccountLoginForTesting([&](const CString& account, const CString& password) {
        seenAccount = account.ToUtf8();
        seenPassword = password.ToUtf8();
        return CString();
    });
    ASSERT_TRUE(ordrix::StartAccountLogin(window_.GetSafeHwnd(), u"A123456789", u"demo1234"));
    RunUntilReports(2);
    ordrix::WaitForLoginWork();
    EXPECT_EQ(seenAccount, "A123456789");
    EXPECT_EQ(seenPassword, "demo1234");
    ASSERT_EQ(window_.reports.size(), 2u);
    EXPECT_EQ(window_.reports[0].message, WM_TP_TRADE_SERVER_STATE);
    EXPECT_EQ(window_.reports[0].flag, 1);
    EXPECT_EQ(window_.reports[1].message, WM_TP_LOGIN_RESULT);
    EXPECT_EQ(window_.reports[1].loginId, "A123456789");
}

TEST_F(TradeLoginHandlerTest, ARefusedLoginReportsItsTextAndAllowsTheNextLogin) {
    ordrix::SetAccountLoginForTesting([](const CString&, const CString&) { return CString(u"帳號或密碼錯誤"); });
    ASSERT_TRUE(ordrix::StartAccountLogin(window_.GetSafeHwnd(), u"A123456789", u"wrong"));
    RunUntilReports(1);
    ASSERT_EQ(window_.reports.size(), 1u);
    EXPECT_EQ(window_.reports[0].message, WM_TP_LOGIN_ERROR_BOX);
    EXPECT_EQ(window_.reports[0].text, "帳號或密碼錯誤");

    // The login has ended: the next one starts.
    ordrix::SetAccountLoginForTesting([](const CString&, const CString&) { return CString(); });
    EXPECT_TRUE(ordrix::StartAccountLogin(window_.GetSafeHwnd(), u"A123456789", u"demo1234"));
    RunUntilReports(3);
    EXPECT_EQ(window_.reports.size(), 3u);
}

// Each report reaches the window from a task that owns its payload: no heap text or record address
// waits in the message queue, where a window that closed first would leave it to somebody to free.
TEST_F(TradeLoginHandlerTest, NoReportWaitsInTheQueueWithAnAddress) {
    struct Case {
        const char16_t* error;
        size_t reports;
    };
    for (const Case& c : {Case{u"", 2}, Case{u"帳號或密碼錯誤", 1}}) {
        SCOPED_TRACE(CString(c.error).ToUtf8());
        window_.reports.clear();
        CString error = c.error;
        ordrix::SetAccountLoginForTesting([error](const CString&, const CString&) { return error; });
        ASSERT_TRUE(ordrix::StartAccountLogin(window_.GetSafeHwnd(), u"A123456789", u"demo1234"));
        std::vector<UINT> queued;
        RunUntilReports(c.reports, &queued);
        ordrix::WaitForLoginWork();
        EXPECT_EQ(window_.reports.size(), c.reports);
        EXPECT_TRUE(queued.empty());
    }
}

TEST_F(TradeLoginHandlerTest, OneLoginAtATime) {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    ordrix::SetAccountLoginForTesting([&](const CString&, const CString&) {
        std::unique_lock<std::mutex> held(lock);
        changed.wait_for(held, std::chrono::seconds(20), [&] { return release; });
        return CString();
    });
    ASSERT_TRUE(ordrix::StartAccountLogin(window_.GetSafeHwnd(), u"A123456789", u"demo1234"));
    EXPECT_FALSE(ordrix::StartAccountLogin(window_.GetSafeHwnd(), u"A123456789", u"demo1234"));
    {
        std::lock_guard<std::mutex> held(lock);
        release = true;
    }
    changed.notify_all();
    RunUntilReports(2);
    EXPECT_EQ(window_.reports.size(), 2u);
}

// Once the main window runs, it hears the trade server's state from the module (the server the account
// logged in on), and again when the connection drops and when it comes back.
TEST_F(TradeLoginHandlerTest, TheMainWindowHearsTheTradeServersStateAndItsChanges) {
    ordrix::SetAccountLoginForTesting([](const CString&, const CString&) { return CString(); });
    ASSERT_TRUE(ordrix::StartAccountLogin(window_.GetSafeHwnd(), u"A123456789", u"demo1234"));
    RunUntilReports(2);
    const std::string server = window_.reports[0].text;

    std::atomic<bool> connected{true};
    ordrix::SetConnectionStateForTesting([&] { return connected.load(); });
    LoginWindow main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, u"main", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr));
    Ordrix_SetDlgWnd(&main);
    Ordrix_OnLoginDone();
    RunUntilReports(main, 1);
    connected = false;
    ordrix::ConnectionStateChangedForTesting();
    RunUntilReports(main, 2);
    connected = true;
    ordrix::ConnectionStateChangedForTesting();
    RunUntilReports(main, 3);
    ASSERT_EQ(main.reports.size(), 3u);
    const LPARAM flags[] = {1, 0, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(main.reports[i].message, WM_TP_TRADE_SERVER_STATE);
        EXPECT_EQ(main.reports[i].flag, flags[i]) << i;
        EXPECT_EQ(main.reports[i].text, server);
    }
    // A main window built again (another layout) hears the current state at once.
    LoginWindow rebuilt;
    ASSERT_TRUE(rebuilt.CreateEx(0, nullptr, u"main", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr));
    Ordrix_SetDlgWnd(&rebuilt);
    RunUntilReports(rebuilt, 1);
    ASSERT_EQ(rebuilt.reports.size(), 1u);
    EXPECT_EQ(rebuilt.reports[0].flag, 1);
    ordrix::StopConnectionWatch();
    rebuilt.DestroyWindow();
    main.DestroyWindow();
}

}  // namespace
