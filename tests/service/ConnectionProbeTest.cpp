#include "service/ConnectionProbe.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "devservice/DevService.h"
#include "foundation/SingletonManager.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionControl.h"
#include "service/CheckConnect.h"
#include "service/ZRN.h"
#include "tests/platform/TestSync.h"
#include "tests/service/ChannelTestSupport.h"
#include "tests/service/KeepServiceRecords.h"
#include "tests/service/LoopbackListener.h"
#include "tests/service/ZrnTestSupport.h"

namespace {

using devservice::ProbeBehaviour;
using namespace std::chrono_literals;

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

TEST(ConnectionProbeMaskTest, Masks) {
    struct Case {
        CString text;
        CString expected;
    } twoDot[] = {
        {u"192.168.1.10:80", u"(***.***.1.10:80)"},
        {u"quote.example.com:443", u"(*****.*******.com:443)"},
        {u"localhost:80", u"(************)"},
        {u"", u"()"},
    };
    for (const Case& c : twoDot) EXPECT_EQ(service::TwoDotMaskText(c.text), c.expected) << c.text.ToUtf8();

    // "vornel" at the 13th character: the first twelve characters stay.
    EXPECT_EQ(service::UrlMaskText(u"https://api.vornel.com.tw:8443"), CString(u"(https://api.******.**:****)"));
    EXPECT_EQ(service::UrlMaskText(u"https://localhost:8443"), CString(u"(https://localhost:8443)"));
    EXPECT_EQ(service::UrlMaskText(u"vornel.example"), CString(u"(vornel.example)"));
    EXPECT_EQ(service::LogMaskText(u"10.20.30.40", 9000), CString(u"(**.**.30.40:9000)"));
}

// The record as a test reads it.
struct CheckState {
    CString service, login, quote, ai, trade, hwz, orba;
    int quote_ok, ai_ok, trade_ok, hwz_ok;
};

CheckState ReadRecord() {
    checkconnect::_checkConnect& r = checkconnect::GetCheckConnect();
    return {r.service,
            r.login,
            r.quote,
            r.ai,
            r.trade,
            r.hwz,
            r.orba,
            checkconnect::ReadCheckFlag(r.quote_ok),
            checkconnect::ReadCheckFlag(r.ai_ok),
            checkconnect::ReadCheckFlag(r.trade_ok),
            checkconnect::ReadCheckFlag(r.hwz_ok)};
}

void PresetRecord() {
    checkconnect::_checkConnect& r = checkconnect::GetCheckConnect();
    r.service = r.login = r.quote = r.ai = r.trade = r.hwz = r.orba = u"before";
    for (int* flag : {&r.quote_ok, &r.ai_ok, &r.trade_ok, &r.hwz_ok}) checkconnect::SetCheckFlag(*flag, 7);
}

ZRN::_ip_port Server(int port) {
    ZRN::_ip_port server;
    server.host = u"127.0.0.1";
    server.port = port;
    return server;
}

// The servers of one case, as ports; -1 stands for a port where nothing listens.
struct Servers {
    std::vector<int> ai;
    int quote = 0;  // 0: no quote server
    std::vector<int> hwz;
    std::vector<CString> orba;
};

// Moves the fake clock in small steps until `check` has returned (its waits on the process clock end
// only when the clock moves), so the clock stops right after the wait that ended the check.
bool AdvanceUntilReturned(platform::FakeClock& clock, std::future<bool>& check) {
    for (int i = 0; i < 20000; ++i) {
        if (check.wait_for(1ms) == std::future_status::ready) return true;
        clock.Advance(10ms);
    }
    return false;
}

class ConnectionProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests name the servers to probe there.
        zrntest::KeepServiceRecords(services_);
        services_.AtEnd([] {
            service::SetConnectionProbeHooksForTesting({});
            service::SetProbeSocketTimeoutForTesting(0);
        });
        devservice::Options options;
        options.zrnPort = options.zrnTlsPort = options.tolmPort = options.tolmTlsPort = options.httpsPort = -1;
        options.probes = {{0, ProbeBehaviour::kEcho},
                          {0, ProbeBehaviour::kSplitEcho},
                          {0, ProbeBehaviour::kSilent},
                          {0, ProbeBehaviour::kClose}};
        server_ = std::make_unique<devservice::Server>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        echo_ = server_->ProbePort(0);
        split_ = server_->ProbePort(1);
        silent_ = server_->ProbePort(2);
        close_ = server_->ProbePort(3);
        refuse_ = channeltest::UnusedPort();
    }
    void TearDown() override {
        server_.reset();
        services_.Restore();
    }

    static void SetServers(const Servers& servers) {
        ZRN::WriteServiceRecords([&servers](const ZRN::ServiceRecords& records) {
            ZRN::_ZRN& info = records.info;
            info.ai_servers.RemoveAll();
            for (int port : servers.ai) info.ai_servers.Add(Server(port));
            info.quote_servers.RemoveAll();
            if (servers.quote != 0) info.quote_servers.Add(ZRN::_quote_server{u"127.0.0.1", servers.quote});
            info.quote_server_index = 0;
            info.hwz_servers.clear();
            for (int port : servers.hwz) info.hwz_servers.push_back(Server(port));
            info.orba_list = servers.orba;
        });
    }

    SharedServicesGuard services_;
    channeltest::FakeClockScope clock_;
    std::unique_ptr<devservice::Server> server_;
    int echo_ = 0, split_ = 0, silent_ = 0, close_ = 0, refuse_ = 0;
};

// Every listener that answers at once: the check ends without any wait running out.
TEST_F(ConnectionProbeTest, ProbeTable) {
    struct Case {
        const char* name;
        Servers servers;
        int ai_ok, quote_ok, hwz_ok;
        bool quoteText;  // the quote text is filled
        CString orba;
    } cases[] = {
        {"only the second ai server echoes", {{refuse_, echo_}, close_, {echo_}, {u"o1", u"o2"}}, 1, 1, 1, true, u"o1"},
        {"an echo split over two reads counts", {{split_}, echo_, {split_}, {}}, 1, 1, 1, true, u"before"},
        {"accepted but no echo", {{close_}, refuse_, {close_}, {}}, 0, 0, 0, true, u"before"},
        {"the last hwz server decides", {{}, 0, {echo_, close_}, {}}, 0, 0, 0, false, u"before"},
        {"a refused last hwz server", {{refuse_, refuse_}, 0, {echo_, refuse_}, {}}, 0, 0, 0, false, u"before"},
    };
    for (const Case& c : cases) {
        PresetRecord();
        SetServers(c.servers);
        EXPECT_TRUE(RunConnectionProbe()) << c.name;
        CheckState state = ReadRecord();
        EXPECT_EQ(state.ai_ok, c.ai_ok) << c.name;
        EXPECT_EQ(state.quote_ok, c.quote_ok) << c.name;
        EXPECT_EQ(state.hwz_ok, c.hwz_ok) << c.name;
        EXPECT_EQ(state.trade_ok, 0) << c.name;
        EXPECT_EQ(state.orba, c.orba) << c.name;
        // A probe that ran empties its text; one that had no server leaves it.
        EXPECT_EQ(state.ai, CString(u"")) << c.name;
        EXPECT_EQ(state.hwz, c.servers.hwz.empty() ? CString(u"before") : CString(u"")) << c.name;
        if (c.quoteText) {
            EXPECT_EQ(state.quote, FormatString(u"(***.*.0.1:%d)", c.servers.quote)) << c.name;
        } else {
            EXPECT_EQ(state.quote, CString(u"before")) << c.name;
        }
    }
}

TEST_F(ConnectionProbeTest, TradeServiceAndLoginTexts) {
    PresetRecord();
    SetServers({});
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        ZRN::_trade_server trade;
        trade.servers.Add(Server(6000));
        trade.servers[0].host = u"10.1.2.3";
        records.info.trade_servers.RemoveAll();
        records.info.trade_servers.Add(trade);
        records.info.trade_server_index = 0;
        records.info.api_servers.RemoveAll();
        records.info.api_servers.Add(u"https://api.vornel.com.tw:8443");
        records.info.api_server_index = 0;
    });
    // Without "http" and without a queued channel the service text stays; without a connected
    // login-server client so does the login text.
    EXPECT_TRUE(RunConnectionProbe());
    CheckState state = ReadRecord();
    EXPECT_EQ(state.trade, CString(u"(**.*.2.3:6000)"));
    EXPECT_EQ(state.trade_ok, 0);
    EXPECT_EQ(state.service, CString(u"before"));
    EXPECT_EQ(state.login, CString(u"before"));

    // With "http" the service text is the API base address, masked.
    CSingletonManager::Instance()->GetInstance<CVersionControl>()->m_keys.insert(u"http");
    services_.AtEnd([] { CSingletonManager::Instance()->GetInstance<CVersionControl>()->m_keys.erase(u"http"); });
    EXPECT_TRUE(RunConnectionProbe());
    EXPECT_EQ(ReadRecord().service, CString(u"(https://api.******.**:****)"));

    // An index that selects no trade server leaves the trade text empty.
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.trade_server_index = 3; });
    EXPECT_TRUE(RunConnectionProbe());
    EXPECT_EQ(ReadRecord().trade, CString(u""));
}

// The check's own wait for a worker runs out: the worker is stopped at once (its pending receive ends
// and it closes the connection) and writes nothing into the record afterwards.
TEST_F(ConnectionProbeTest, AWorkerThatOutlivesItsWaitWritesNothing) {
    // Only a stop can end a probe that waits for an answer.
    service::SetProbeSocketTimeoutForTesting(600000);
    zrntest::LoopbackListener hwz;
    PresetRecord();
    SetServers({{echo_}, echo_, {hwz.port()}, {}});

    std::promise<void> waitingForHwz;
    testsync::Signal done;
    std::atomic<bool> hwzWrote{true};
    service::SetConnectionProbeHooksForTesting({[&](int worker) {
                                                    if (worker == 3) waitingForHwz.set_value();
                                                },
                                                [&](int worker, bool wrote) {
                                                    if (worker != 3) return;
                                                    hwzWrote = wrote;
                                                    done.Notify();
                                                },
                                                {}});

    std::future<bool> check = std::async(std::launch::async, [] { return RunConnectionProbe(); });
    int connection = hwz.Accept();
    ASSERT_GE(connection, 0);
    timeval bound{static_cast<time_t>(testsync::kBound.count()), 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    EXPECT_EQ(zrntest::ReadBytes(connection, service::kProbeTextLength), std::string(service::kProbeText));
    // The other workers have been waited for; only the wait for the silent one is left, and it runs
    // out long before the login window's.
    ASSERT_EQ(waitingForHwz.get_future().wait_for(testsync::kBound), std::future_status::ready);
    ASSERT_TRUE(AdvanceUntilReturned(clock_.clock(), check));
    EXPECT_TRUE(check.get());
    // The stopped worker closed its connection; an echo that comes now reaches no one.
    char byte;
    EXPECT_EQ(::recv(connection, &byte, 1, 0), 0);
    ASSERT_TRUE(done.WaitCount(1));
    EXPECT_FALSE(hwzWrote.load());
    ::close(connection);
    CheckState state = ReadRecord();
    EXPECT_EQ(state.hwz_ok, 0);
    EXPECT_EQ(state.hwz, CString(u"before"));
    // The other workers finished within their waits.
    EXPECT_EQ(state.ai_ok, 1);
    EXPECT_EQ(state.quote_ok, 1);
}

// The login window stops waiting for the whole check: every worker still running is stopped and
// nothing more is written, though the check's own waits have not run out.
TEST_F(ConnectionProbeTest, TheLoginWindowStopsWaitingForTheCheck) {
    // Only a stop can end a probe that waits for an answer.
    service::SetProbeSocketTimeoutForTesting(600000);
    PresetRecord();
    SetServers({{silent_}, 0, {}, {}});
    constexpr DWORD kWindowWaitMs = 500;  // shorter than the check's wait for its first worker

    std::promise<void> waitingForAi;
    testsync::Signal done;
    testsync::Signal ended;
    std::atomic<bool> aiWrote{true};
    service::SetConnectionProbeHooksForTesting({[&](int worker) {
                                                    if (worker == 0) waitingForAi.set_value();
                                                },
                                                [&](int worker, bool wrote) {
                                                    if (worker == 0) aiWrote = wrote;
                                                    done.Notify();
                                                },
                                                [&] { ended.Notify(); }});

    std::future<bool> check = std::async(std::launch::async, [] { return RunConnectionProbe(kWindowWaitMs); });
    ASSERT_EQ(waitingForAi.get_future().wait_for(testsync::kBound), std::future_status::ready);
    ASSERT_TRUE(AdvanceUntilReturned(clock_.clock(), check));
    EXPECT_FALSE(check.get());

    // All four workers, and then the abandoned check, end without the clock moving further.
    ASSERT_TRUE(done.WaitCount(4));
    ASSERT_TRUE(ended.WaitCount(1));
    EXPECT_FALSE(aiWrote.load());
    CheckState state = ReadRecord();
    EXPECT_EQ(state.ai, CString(u"before"));
}

}  // namespace
