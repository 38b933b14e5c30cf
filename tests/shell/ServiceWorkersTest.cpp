// The background service workers against the local service on the fake clock: the login-time chain,
// the login server's reconnection series, the product-tree reload with its warnings, and the self
// update at exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dui/core/DuiHandler.h"
#include "service/TolmClient.h"
#include "service/UpdateNotes.h"
#include "shell/ServiceWorkers.h"
#include "tests/platform/TestSync.h"
#include "tests/service/ChannelTestSupport.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

using updatetest::Note;

class ServiceWorkersTest : public updatetest::UpdateShellTest {
protected:
    void SetUp() override {
        UpdateShellTest::SetUp();
        UseLocalService();
        const CString base = CString::FromUtf8(server_->Https()->BaseUrl());
        ZRN::WriteServiceRecords([&base](const ZRN::ServiceRecords& r) {
            r.info.cdn_urls.RemoveAll();
            r.info.cdn_urls.Add(base + u"/cdn");
            r.info.login_id = u"A123456789";
        });
        StartRuntime(u".\\SYS\\SET\\Patch.ui");
    }
    void TearDown() override {
        if (window_) DuiSystem::Instance()->RemoveDuiDialog(window_);
        if (handler_) DuiSystem::Instance()->RemoveDuiHandler(handler_);
        UpdateShellTest::TearDown();
    }

    // A window that receives the workers' messages.
    HWND Window() {
        if (!window_) {
            auto handler = std::make_unique<CDuiHandler>();
            handler_ = handler.get();
            window_ = OpenDialog(u"dlg_patch", std::move(handler), [](CDlgBase*) {});
        }
        return window_->GetSafeHwnd();
    }

    // Runs the timers due after `ms` and waits for their callbacks, then the messages they posted.
    void RunTimers(int ms) {
        clock_.AdvanceMs(ms);
        ASSERT_TRUE(platform::WaitForTimersIdle());
        Pump();
    }

    static void SetLoginServers(const std::vector<int>& ports, const char16_t* host = u"127.0.0.1") {
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& r) {
            r.info.login_servers.RemoveAll();
            for (int port : ports) {
                ZRN::_ip_port server;
                server.host = host;
                server.port = port;
                r.info.login_servers.Add(server);
            }
        });
    }

    // Starts the login chain for the test's window; its reply records the outcome.
    bool StartChain(HWND window) {
        return StartLoginChain(window, [this](LoginChainOutcome outcome) { outcomes_.push_back(outcome); });
    }

    // Reloads the product tree with a callback that records its results, and runs the reload's
    // worker and then its reply on this (the UI) thread.
    void ReloadAndWait(HWND mainWindow, std::vector<bool>& results) {
        ReloadProductTree(mainWindow,
                          std::make_unique<ProductReloadCallback>([&results](bool ok) { results.push_back(ok); }));
        ASSERT_TRUE(platform::WaitForTimersIdle());
        Pump();
    }

    CDlgBase* window_ = nullptr;
    CDuiHandler* handler_ = nullptr;
    std::vector<LoginChainOutcome> outcomes_;
};

// ---- Login-time chain ----

TEST_F(ServiceWorkersTest, TheJumpPointsThenTheTradingLoginReportSuccess) {
    ASSERT_TRUE(StartChain(Window()));
    for (int i = 0; i < 3; ++i) RunTimers(1);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].step, LoginChainOutcome::Step::kTradeLoginOk);
    EXPECT_EQ(server_->Https()->RequestsTo("/v2/getJumpPoint").size(), 3u);
    ASSERT_EQ(server_->Https()->RequestsTo("/v2/login").size(), 1u);
}

TEST_F(ServiceWorkersTest, AFuturesTickSizeFailureStopsTheChainBeforeTheLogin) {
    server_->Https()->AddPath("/v2/getJumpPoint", [this](const devservice::HttpRequestRecord& request) {
        devservice::HttpReply reply;
        reply.body =
            request.body.find("\"F\"") != std::string::npos ? "not json" : ReadFixture("https/getJumpPoint.json");
        return reply;
    });
    ASSERT_TRUE(StartChain(Window()));
    for (int i = 0; i < 3; ++i) RunTimers(1);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].step, LoginChainOutcome::Step::kJumpPointsFailed);
    EXPECT_NE(outcomes_[0].error.ToUtf8().find("跳動點"), std::string::npos) << outcomes_[0].error.ToUtf8();
    EXPECT_EQ(server_->Https()->RequestsTo("/v2/getJumpPoint").size(), 2u);
    EXPECT_TRUE(server_->Https()->RequestsTo("/v2/login").empty());
}

TEST_F(ServiceWorkersTest, ALoginThatReachesNoServerStillReportsAFailure) {
    SetHttpSwitch(false);  // the direct message, without a login-server connection
    LoginChainOutcome outcome = RunTradeLogin();
    EXPECT_EQ(outcome.step, LoginChainOutcome::Step::kTradeLoginFailed);
    EXPECT_EQ(outcome.error.ToUtf8(), "登入失敗");
}

TEST_F(ServiceWorkersTest, AnOutcomeForAWindowThatClosedIsNotDelivered) {
    // No window: nothing runs.
    EXPECT_FALSE(StartChain(nullptr));
    RunTimers(1);
    EXPECT_TRUE(server_->Https()->RequestsTo("/v2/login").empty());
    // The window closes while the chain runs: its outcome reaches nobody.
    ASSERT_TRUE(StartChain(Window()));
    DuiSystem::Instance()->RemoveDuiDialog(window_);
    window_ = nullptr;
    RunTimers(1);
    EXPECT_TRUE(outcomes_.empty());
}

// ---- Login-server reconnection ----

TEST_F(ServiceWorkersTest, ReconnectionTriesEachServerASecondApartThenPausesLongerAfterEachPass) {
    SetLoginServers({channeltest::UnusedPort(), channeltest::UnusedPort()});
    TolmKeepAliveProc(0, 0, 0, 0, 0);  // no connection: the keep-alive fails
    shell::TolmReconnectState state = shell::TolmReconnectStateForTesting();
    ASSERT_TRUE(state.pending);
    EXPECT_GE(state.lastDelay, 123u);
    EXPECT_LE(state.lastDelay, 245u);
    // A second failed keep-alive starts no second series.
    TolmKeepAliveProc(0, 0, 0, 0, 0);
    EXPECT_EQ(shell::TolmReconnectStateForTesting().reconnectTimer, state.reconnectTimer);

    std::vector<UINT> delays;
    UINT next = state.lastDelay;
    for (int i = 0; i < 6; ++i) {
        RunTimers(static_cast<int>(next));
        next = shell::TolmReconnectStateForTesting().lastDelay;
        delays.push_back(next);
    }
    EXPECT_EQ(delays, (std::vector<UINT>{1000, 3000, 1000, 6000, 1000, 9000}));
    EXPECT_EQ(shell::TolmReconnectStateForTesting().passes, 3);

    // The service is back: the next attempt connects, exchanges the key and ends the series.
    SetLoginServers({server_->TolmTlsPort()}, u"localhost");
    RunTimers(static_cast<int>(next));
    state = shell::TolmReconnectStateForTesting();
    EXPECT_FALSE(state.pending);
    EXPECT_EQ(state.passes, 0);
    EXPECT_TRUE(TolmClientConnectedForTesting());
}

TEST_F(ServiceWorkersTest, WithoutLoginServersTheSeriesEndsAndALaterKeepAliveStartsAnother) {
    SetLoginServers({});
    TolmKeepAliveProc(0, 0, 0, 0, 0);
    shell::TolmReconnectState state = shell::TolmReconnectStateForTesting();
    ASSERT_TRUE(state.pending);
    RunTimers(static_cast<int>(state.lastDelay));
    EXPECT_FALSE(shell::TolmReconnectStateForTesting().pending);

    // The lists have a server again: the next failed keep-alive schedules a reconnection.
    SetLoginServers({channeltest::UnusedPort()});
    TolmKeepAliveProc(0, 0, 0, 0, 0);
    state = shell::TolmReconnectStateForTesting();
    EXPECT_TRUE(state.pending);
    EXPECT_NE(state.reconnectTimer, 0u);
}

// ---- The quote module's log ----

TEST_F(ServiceWorkersTest, TheQuoteModulesLogIsCutOffAndWaitedForBeforeTheModuleGoes) {
    channeltest::LogCapture log;
    // Stands for the module's code and data: the unloading frees it, and a read of it after that is
    // what AddressSanitizer reports.
    auto module = std::make_unique<std::string>("quote module");
    testsync::Gate release;
    std::atomic<bool> inside{false};
    std::mutex writtenLock;
    std::vector<std::string> written;
    shell::SetQuoteLogWriter([&, data = module.get()](char16_t, const CString& text) {
        if (text == CString(u"下載tree檔完成")) {
            inside = true;
            release.Wait();
        }
        std::lock_guard<std::mutex> lock(writtenLock);
        written.push_back(*data + ": " + text.ToUtf8());
    });
    // A tree download on another thread (the clock's clear-out) is writing its last line.
    std::thread download([] { shell::WriteQuoteLog(u'M', u"下載tree檔完成"); });
    ASSERT_TRUE(testsync::Eventually([&] { return inside.load(); }));

    std::atomic<bool> freed{false};
    std::thread unload([&] {
        EXPECT_TRUE(shell::SetQuoteLogWriter(nullptr));
        module.reset();
        freed = true;
    });
    // Once the writer is being taken away, lines go to the application log and never into the module;
    // the unloading waits for the line still inside.
    ASSERT_TRUE(testsync::Eventually([&] {
        shell::WriteQuoteLog(u'M', u"after the close");
        return !log.Matching("after the close").empty();
    }));
    EXPECT_FALSE(freed.load());
    release.Open();
    download.join();
    unload.join();
    EXPECT_TRUE(freed.load());
    std::lock_guard<std::mutex> lock(writtenLock);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), "quote module: 下載tree檔完成");
}

// ---- Product trees ----

TEST_F(ServiceWorkersTest, AReloadWithAFailedTreeKeepsTheOldVersionAndSaysSo) {
    SetAATreeTimestamp(u"20240101000000");
    RemoveFixture("cdn/tree/TPEX.tree");
    std::vector<bool> results;
    ReloadAndWait(nullptr, results);
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(Note(u"AATreeVerInfo", u"AATreetimestamp"), "20240101000000");
    EXPECT_EQ(Note(u"AATreeVerInfo", u"TWSE.tree"), "20241201000000");
    EXPECT_EQ(Note(u"AATreeVerInfo", u"TPEX.tree"), "");

    bool cleared = false;
    WarnProductDataIncomplete(false, [&cleared] { cleared = true; });
    EXPECT_TRUE(cleared);
    EXPECT_EQ(Note(u"AATreeVerInfo", u"AATreetimestamp"), "00000000000000");
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].text, "[2026/01/05] 09:00:00\n\n商品重載失敗\n建議您退出重登， 謝謝 !!");
}

TEST_F(ServiceWorkersTest, AReloadThatLeavesAListedTreeMissingWarns) {
    std::vector<bool> results;
    ReloadAndWait(nullptr, results);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(Note(u"AATreeVerInfo", u"AATreetimestamp"), "20241201000000");
    WarnProductDataIncomplete(true, nullptr);
    EXPECT_TRUE(boxes_.asked.empty());

    std::filesystem::remove(Native("DAT/TREE/TPEX.tree"));
    WarnProductDataIncomplete(true, nullptr);
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_NE(boxes_.asked[0].text.find("商品資料尚不齊全!"), std::string::npos);
}

// Over HTTPS the tree list and the trees are fetched on a worker: the reload returns while the request
// is still unanswered, so the window keeps answering; the main window's notices and the callback come
// afterwards on the UI thread, through its message queue.
TEST_F(ServiceWorkersTest, AReloadOverHttpsLeavesTheUiThreadFreeAndAnswersOnIt) {
    testsync::Gate answer;
    std::atomic<bool> asked{false};
    server_->Https()->AddPath("/v1/getTree", [this, &answer, &asked](const devservice::HttpRequestRecord&) {
        asked = true;
        answer.Wait();
        devservice::HttpReply reply;
        reply.body = ReadFixture("https/getTree.json");
        return reply;
    });
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<bool> results;
    std::vector<std::thread::id> threads;
    ReloadProductTree(Window(), std::make_unique<ProductReloadCallback>([&](bool ok) {
                          results.push_back(ok);
                          threads.push_back(std::this_thread::get_id());
                      }));
    // Back on the UI thread with the request still unanswered.
    ASSERT_TRUE(testsync::Eventually([&] { return asked.load(); }));
    Pump();
    EXPECT_TRUE(results.empty());
    answer.Open();
    ASSERT_TRUE(platform::WaitForTimersIdle());
    // The worker is done; its result waits for the UI thread's queue.
    EXPECT_TRUE(results.empty());
    Pump();
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(threads, std::vector<std::thread::id>{uiThread});
    EXPECT_EQ(Note(u"AATreeVerInfo", u"AATreetimestamp"), "20241201000000");

    // A main window that closed before the answer hears nothing, and nothing runs for it.
    HWND closed = Window();
    DuiSystem::Instance()->RemoveDuiDialog(window_);
    window_ = nullptr;
    Pump();
    ReloadAndWait(closed, results);
    EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(ServiceWorkersTest, OverTheMessageChannelTheMainWindowRunsTheReload) {
    SetHttpSwitch(false);
    std::vector<bool> results;
    ReloadProductTree(Window(),
                      std::make_unique<ProductReloadCallback>([&results](bool ok) { results.push_back(ok); }));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, Window(), WM_SHELL_RELOAD_TREE_OVER_TCP, WM_SHELL_RELOAD_TREE_OVER_TCP, PM_REMOVE));
    std::unique_ptr<ProductReloadCallback> callback(reinterpret_cast<ProductReloadCallback*>(msg.lParam));
    ASSERT_TRUE(callback);
    (*callback)(true);
    EXPECT_EQ(results, std::vector<bool>{true});
    // Without a main window nobody runs it: the caller hears of the failure.
    ReloadProductTree(nullptr, std::make_unique<ProductReloadCallback>([&results](bool ok) { results.push_back(ok); }));
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

// ---- Self update at exit ----

TEST_F(ServiceWorkersTest, TheExitUpdateInstallsTheExecutableAndTheChangedFiles) {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) {
        r.info.app_enforce = 1;
        r.info.app_url = u"/app/QVUpdate.exe";
        r.info.app_ver = u"40";
    });
    SetFixture("cdn/app/QVUpdate.exe", "#!/bin/sh\nexit 0\n");
    SelfUpdateOnExit();
    struct stat st {};
    ASSERT_EQ(stat(Native("QVUpdate.exe").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    EXPECT_EQ(GetClientIdentity().AppVersion(), u"40");
    EXPECT_TRUE(Exists("DAT/ReleaseNotes.txt"));
    EXPECT_TRUE(Exists("DAT/Notice/Notice.txt"));
    EXPECT_EQ(Note(u"FileListInfo", u"DAT/Notice/Notice.txt"), "20241201000000");
    EXPECT_EQ(Note(u"VerInfo", u"vertimestamp"), "20241201000000");
}

TEST_F(ServiceWorkersTest, OutsideTheUpdateHoursTheExitUpdateDownloadsNothing) {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) {
        r.info.app_enforce = 1;
        r.info.app_url = u"/app/QVUpdate.exe";
    });
    SetFixture("cdn/app/QVUpdate.exe", "#!/bin/sh\nexit 0\n");
    // 09:00 lies between 08:00 and 22:00, when no update may run.
    WritePrivateProfileString(u"UPDATE", u"UpdateBefore", u"480",
                              platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini");
    WritePrivateProfileString(u"UPDATE", u"UpdateAfter", u"1320",
                              platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini");
    SelfUpdateOnExit();
    EXPECT_FALSE(Exists("QVUpdate.exe"));
    EXPECT_TRUE(Downloads().empty());
    EXPECT_EQ(GetClientIdentity().AppVersion(), u"39");
}

}  // namespace
