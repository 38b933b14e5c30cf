#include "service/ZRNSocketManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "service/ZrnSettings.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/platform/TestSync.h"
#include "tests/service/ChannelTestSupport.h"
#include "tests/service/ZrnTestSupport.h"

namespace {

using namespace std::chrono_literals;
using channeltest::FakeClockScope;
using channeltest::LogCapture;
using zrntest::ServiceUnderTest;

ZRNSocketManager::IdentityTexts TestIdentity() {
    return {u"PLNX", u"com.vornel.plnx", u"39", u"WINDOWS", u"0123456789AB", u"Debian GNU/Linux 12"};
}

std::shared_ptr<ZRNSocketManager> MakeManager(const std::vector<int>& ports, bool tls = false) {
    std::vector<ZRNSocketManager::ServerEntry> servers;
    for (int port : ports) servers.push_back({u"127.0.0.1", port, 3});
    return std::make_shared<ZRNSocketManager>(servers, tls, TestIdentity());
}

// Records the worker's pauses between connection attempts. A pause for which `passes` says yes ends
// at once (the hook moves the fake clock by its length); any other is held until the test moves the
// clock or stops the manager.
class PauseRecorder {
public:
    PauseRecorder(FakeClockScope& clock, std::function<bool(size_t index)> passes)
        : clock_(clock), passes_(std::move(passes)) {}

    std::function<void(std::chrono::milliseconds)> Hook() {
        return [this](std::chrono::milliseconds pause) {
            bool pass = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                pass = passes_(pauses_.size());
                pauses_.push_back(pause);
            }
            signal_.Notify();
            if (pass) clock_.Advance(pause);
        };
    }
    bool WaitCount(int n) { return signal_.WaitCount(n); }
    std::vector<std::chrono::milliseconds> Pauses() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pauses_;
    }

private:
    FakeClockScope& clock_;
    std::function<bool(size_t)> passes_;
    std::mutex mutex_;
    std::vector<std::chrono::milliseconds> pauses_;
    testsync::Signal signal_;
};

// Runs SendQueuedRequest on a thread of its own, as a timer callback of the shell does.
class Caller {
public:
    Caller(uint32_t api, uint16_t version, CString body) {
        subscribersBefore_ = platform::ClockWakeupSubscribersForTesting();
        thread_ = std::thread([this, api, version, body = std::move(body)] {
            reply_ = SendQueuedRequest(api, version, body);
            done_.Open();
        });
    }
    ~Caller() {
        if (thread_.joinable()) thread_.join();
    }

    // Waits until the caller waits on the process clock for its first poll.
    bool WaitUntilPolling() const {
        return testsync::Eventually(
            [this] { return platform::ClockWakeupSubscribersForTesting() > subscribersBefore_; });
    }
    // Moves the fake clock one poll interval at a time until the caller has returned.
    bool FinishWithPolls(FakeClockScope& clock) {
        for (int i = 0; i < 200; ++i) {
            if (Done(20ms)) return true;
            clock.Advance(ZRNSocketManager::kReplyPollInterval);
        }
        return Done(testsync::kBound);
    }
    // Moves the fake clock past the caller's whole wait; true once it has returned.
    bool WaitOut(FakeClockScope& clock) {
        clock.Advance(ZRNSocketManager::kReplyPolls * ZRNSocketManager::kReplyPollInterval);
        return Done(testsync::kBound);
    }
    bool Done(std::chrono::milliseconds bound) { return done_.Wait(bound); }
    // True unless the caller's wait ran out.
    bool result() const { return !reply_.waitedOut; }
    const ZrnQueuedReply& reply() const { return reply_; }

private:
    ZrnQueuedReply reply_;
    int subscribersBefore_ = 0;
    testsync::Gate done_;
    std::thread thread_;
};

std::vector<devservice::ReceivedRequest> RequestsOfApi(ServiceUnderTest& service, uint32_t api) {
    std::vector<devservice::ReceivedRequest> found;
    for (const auto& request : service.server().ReceivedRequests()) {
        if (request.api == api) found.push_back(request);
    }
    return found;
}

TEST(ZRNSocketManagerTest, RequestIdsRunToOneBillionAndStartAgainAtOne) {
    ZRNSocketManager manager({}, false, TestIdentity());
    manager.SetLastRequestIdForTesting(ZRNSocketManager::kMaxRequestId - 1);
    EXPECT_EQ(manager.PushMessage({}), 1000000000u);
    EXPECT_EQ(manager.PushMessage({}), 1u);
    EXPECT_EQ(manager.PushMessage({}), 2u);
}

// Three servers that refuse: tried in order with 1-second pauses inside a pass, then 3 s after the
// first pass, 6 s after the second, ... and 180 s from the sixtieth on. Stopping in a pause returns
// at once.
TEST(ZRNSocketManagerTest, ConnectsRoundRobinWithGrowingPausesAndStopEndsAPause) {
    FakeClockScope clock;
    LogCapture log;
    const std::vector<int> ports = {channeltest::UnusedPort(), channeltest::UnusedPort(), channeltest::UnusedPort()};
    constexpr size_t kRounds = 62;
    constexpr size_t kHeldPause = 3 * kRounds - 1;
    PauseRecorder recorder(clock, [](size_t index) { return index < kHeldPause; });
    auto manager = MakeManager(ports);
    manager->SetPauseHookForTesting(recorder.Hook());
    manager->Start();
    ASSERT_TRUE(recorder.WaitCount(kHeldPause + 1));

    std::vector<std::chrono::milliseconds> pauses = recorder.Pauses();
    ASSERT_EQ(pauses.size(), kHeldPause + 1);
    for (size_t i = 0; i < pauses.size(); ++i) {
        int64_t round = static_cast<int64_t>(i / 3 + 1);
        int64_t expected = i % 3 < 2 ? 1000 : std::min<int64_t>(3000 * round, 180000);
        EXPECT_EQ(pauses[i].count(), expected) << "pause " << i;
    }
    std::vector<std::string> attempts = log.Matching("[ZRNSocketManager]Conneect to IP:");
    ASSERT_EQ(attempts.size(), kHeldPause + 1);
    for (size_t i = 0; i < attempts.size(); ++i) {
        EXPECT_EQ(channeltest::NumberAfter(attempts[i], "PORT:"), ports[i % 3]) << attempts[i];
    }
    EXPECT_EQ(log.Matching("[ZRNSocketManager]Connect failed.(last error:10061)").size(), attempts.size());
    EXPECT_FALSE(manager->IsConnected());

    // The worker now waits out a 180-second pause that the clock never reaches.
    auto stopping = std::async(std::launch::async, [&] { manager->Stop(); });
    bool returned = stopping.wait_for(testsync::kBound) == std::future_status::ready;
    if (!returned) clock.Advance(180s);  // let the thread end so that the failure is reported
    EXPECT_TRUE(returned) << "the stop waited for the pause to end";
}

TEST(ZRNSocketManagerTest, WithoutServersThePausesStillGrow) {
    FakeClockScope clock;
    PauseRecorder recorder(clock, [](size_t index) { return index < 2; });
    auto manager = MakeManager({});
    manager->SetPauseHookForTesting(recorder.Hook());
    manager->Start();
    ASSERT_TRUE(recorder.WaitCount(3));
    std::vector<std::chrono::milliseconds> pauses = recorder.Pauses();
    EXPECT_EQ(pauses[0], 3s);
    EXPECT_EQ(pauses[1], 6s);
    EXPECT_EQ(pauses[2], 9s);
    manager->Stop();
}

// The process's manager on one server that refuses, its worker held in the pause after its first
// attempt: 3 s after a fresh start, or the longest pause after many rounds.
class DisconnectedChannelTest : public testing::Test {
protected:
    void StartRefused(int completedRounds) {
        manager_ = MakeManager({channeltest::UnusedPort()});
        manager_->SetCompletedRoundsForTesting(completedRounds);
        manager_->SetPauseHookForTesting(recorder_.Hook());
        SetZRNSocketManagerForTesting(manager_);
        manager_->Start();
        ASSERT_TRUE(recorder_.WaitCount(1));
    }
    // Nothing of the channel may outlive the fake clock.
    void TearDown() override { StopZRNSocketManager(); }

    FakeClockScope clock_;
    PauseRecorder recorder_{clock_, [](size_t) { return false; }};
    std::shared_ptr<ZRNSocketManager> manager_;
};

// A request queued while no server answers: after 100 polls the caller gives up with status 1, and
// the answer that the worker files for it later is dropped, not kept. The heartbeat that fell due
// meanwhile was not queued (it would have taken request id 2).
TEST_F(DisconnectedChannelTest, ARequestGivesUpAfterAHundredPolls) {
    ASSERT_NO_FATAL_FAILURE(StartRefused(100));
    EXPECT_EQ(recorder_.Pauses()[0], 180s);

    {
        Caller caller(101, 1, u"{}");
        ASSERT_TRUE(caller.WaitUntilPolling());
        ASSERT_TRUE(caller.WaitOut(clock_));
        EXPECT_FALSE(caller.result());
        EXPECT_EQ(caller.reply().status, 1);
        EXPECT_EQ(caller.reply().requestId, 1u);
    }

    clock_.Advance(170s);
    ASSERT_TRUE(recorder_.WaitCount(2));
    EXPECT_EQ(manager_->FiledReplyCountForTesting(), 0u);
    EXPECT_EQ(manager_->PushMessage({}), 2u);
    StopZRNSocketManager();
}

// The same request while the worker is between attempts: the next failed attempt answers it with
// status 1 at once, long before the polls run out.
TEST_F(DisconnectedChannelTest, ARequestIsAnsweredByTheNextFailedAttempt) {
    ASSERT_NO_FATAL_FAILURE(StartRefused(0));
    ASSERT_EQ(recorder_.Pauses()[0], 3s);

    auto start = clock_.clock().MonotonicNow();
    Caller caller(101, 1, u"{}");
    ASSERT_TRUE(caller.WaitUntilPolling());
    clock_.Advance(3s);
    ASSERT_TRUE(recorder_.WaitCount(2));
    ASSERT_TRUE(caller.FinishWithPolls(clock_));
    EXPECT_TRUE(caller.result());
    EXPECT_EQ(caller.reply().status, 1);
    EXPECT_TRUE(caller.reply().body.empty());
    EXPECT_LT(clock_.clock().MonotonicNow() - start, 5s);
    EXPECT_EQ(manager_->FiledReplyCountForTesting(), 0u);
    StopZRNSocketManager();
}

// The closing step stops the channel while a caller still waits: the stop returns at once, the
// caller is woken with status 1 without the clock moving, and the manager lives until that caller has
// returned (the caller's own reference; AddressSanitizer sees a use after the manager was freed).
TEST_F(DisconnectedChannelTest, StoppingAnswersTheCallersStillWaiting) {
    ASSERT_NO_FATAL_FAILURE(StartRefused(100));
    std::weak_ptr<ZRNSocketManager> alive = manager_;
    manager_.reset();

    Caller caller(101, 1, u"{}");
    ASSERT_TRUE(caller.WaitUntilPolling());
    StopZRNSocketManager();
    ASSERT_TRUE(caller.Done(testsync::kBound));
    EXPECT_TRUE(caller.result());
    EXPECT_EQ(caller.reply().status, 1);
    EXPECT_TRUE(alive.expired());
}

// Connected: the key request and the heartbeat carry the client's identity (the key request's
// time only on the wire, never in the debug log), the heartbeat's reply is read and dropped, and a
// request after it gets its own reply under its own id.
TEST(ZRNSocketManagerTest, HeartbeatsGoOutEveryTenSecondsAndNeverReachTheReplyMap) {
    FakeClockScope clock;
    LogCapture log;
    DebugLogEnabled = true;
    ServiceUnderTest service;
    service.SetAnswer(101, 1, "{\"code\":\"00000\",\"token\":\"secret-token\"}");
    auto manager = MakeManager({service.Port(false)});
    manager->Start();
    ASSERT_TRUE(testsync::Eventually([&] { return manager->IsConnected(); }));

    std::vector<devservice::ReceivedRequest> keys = RequestsOfApi(service, zrn::kApiKeyRequest);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].requestId, 0u);
    EXPECT_EQ(keys[0].flag, zrn::kPlainBody);
    EXPECT_EQ(keys[0].version, 2);
    EXPECT_EQ(keys[0].body,
              "{\"pid\":\"PLNX\",\"app\":\"com.vornel.plnx\",\"ver\":\"39\",\"platform\":\"WINDOWS\",\"device\":\"PC\","
              "\"hid\":\"0123456789AB\",\"os\":\"Debian GNU/Linux 12\",\"times\":\"20260105090000\"}");

    EXPECT_TRUE(RequestsOfApi(service, zrn::kApiHeartbeat).empty());
    clock.Advance(ZRNSocketManager::kHeartbeatPeriod);
    ASSERT_TRUE(testsync::Eventually([&] { return RequestsOfApi(service, zrn::kApiHeartbeat).size() == 1; }));
    devservice::ReceivedRequest heartbeat = RequestsOfApi(service, zrn::kApiHeartbeat)[0];
    EXPECT_EQ(heartbeat.requestId, 1u);
    EXPECT_EQ(heartbeat.flag, zrn::kEncryptedBody);
    EXPECT_EQ(heartbeat.version, 1);
    EXPECT_EQ(heartbeat.body,
              "{\"pid\":\"PLNX\",\"app\":\"com.vornel.plnx\",\"ver\":\"39\",\"platform\":\"WINDOWS\",\"device\":\"PC\","
              "\"hid\":\"0123456789AB\",\"os\":\"Debian GNU/Linux 12\"}");

    SZRNMessage request;
    request.api = 101;
    request.version = 1;
    request.body = u"{\"t\":\"x\"}";
    uint32_t id = manager->PushMessage(request);
    EXPECT_EQ(id, 2u);
    ASSERT_TRUE(testsync::Eventually([&] { return manager->FiledReplyCountForTesting() > 0; }));
    const ZrnQueuedReply reply = manager->WaitForReply(id);
    ASSERT_FALSE(reply.waitedOut);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.requestId, id);
    EXPECT_EQ(reply.body, "{\"code\":\"00000\",\"token\":\"secret-token\"}");
    EXPECT_EQ(manager->FiledReplyCountForTesting(), 0u);
    EXPECT_EQ(RequestsOfApi(service, 101).at(0).requestId, id);

    clock.Advance(ZRNSocketManager::kHeartbeatPeriod);
    ASSERT_TRUE(testsync::Eventually([&] { return RequestsOfApi(service, zrn::kApiHeartbeat).size() == 2; }));
    manager->Stop();
    EXPECT_EQ(manager->FiledReplyCountForTesting(), 0u);

    // The debug lines show the exchanges without the key request's time or the token.
    EXPECT_TRUE(log.Contains("[ZRNSocketManager]Send api:1 ver:2 data:{\"pid\":\"PLNX\""));
    EXPECT_TRUE(log.Contains("\"times\":\"***\""));
    EXPECT_TRUE(log.Contains("[ZRNSocketManager]Receive api:101 ver:1 data:{\"code\":\"00000\",\"token\":\"***\"}"));
    for (const auto& [level, text] : log.Lines()) {
        EXPECT_EQ(text.find("20260105090000"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret-token"), std::string::npos) << text;
    }
    DebugLogEnabled = false;
}

// A reply that cannot be read answers its request with the failing code, closes the connection and
// starts the next round after the pause.
TEST(ZRNSocketManagerTest, AFailedReadAnswersWithItsCodeAndReconnects) {
    FakeClockScope clock;
    LogCapture log;
    ServiceUnderTest service;
    PauseRecorder recorder(clock, [](size_t) { return false; });
    auto manager = MakeManager({service.Port(false)});
    manager->SetPauseHookForTesting(recorder.Hook());
    manager->Start();
    ASSERT_TRUE(testsync::Eventually([&] { return manager->IsConnected(); }));

    service.server().SetMisbehaviour(devservice::Misbehaviour::kWrongMagic);
    SZRNMessage request;
    request.api = 101;
    request.version = 1;
    request.body = u"{}";
    uint32_t id = manager->PushMessage(request);
    ASSERT_TRUE(recorder.WaitCount(1));
    const ZrnQueuedReply reply = manager->WaitForReply(id);
    ASSERT_FALSE(reply.waitedOut);
    EXPECT_EQ(reply.status, ZRNTCP_PARSE_FAILED);
    EXPECT_FALSE(manager->IsConnected());
    EXPECT_TRUE(
        log.Contains("[ZRNSocketManager]Send message failed.(api:101, ver:1, ZRNTCP error code:7, last error:"));
    EXPECT_TRUE(log.Contains("[ZRNSocketManager]Disconnect."));

    service.server().SetMisbehaviour(devservice::Misbehaviour::kNone);
    clock.Advance(recorder.Pauses()[0]);
    ASSERT_TRUE(testsync::Eventually([&] { return manager->IsConnected(); }));
    EXPECT_EQ(RequestsOfApi(service, zrn::kApiKeyRequest).size(), 2u);
    manager->Stop();
}

// The process's manager on the local service, connected, its pauses recorded and held until the test
// moves the clock; `Fail()` makes the service answer with a broken header, so that the next exchange
// fails and the worker drops the connection.
class ConnectedChannelTest : public testing::Test {
protected:
    void SetUp() override {
        service_.SetAnswer(101, 1, R"({"code":"00000"})");
        service_.SetAnswer(102, 1, R"({"code":"00000"})");
        manager_ = MakeManager({service_.Port(false)});
        manager_->SetPauseHookForTesting(recorder_.Hook());
        SetZRNSocketManagerForTesting(manager_);
        manager_->Start();
        ASSERT_TRUE(testsync::Eventually([&] { return manager_->IsConnected(); }));
    }
    void TearDown() override {
        manager_.reset();
        StopZRNSocketManager();
    }

    // A request straight to the manager, and its reply.
    ZrnQueuedReply Exchange(uint32_t api) {
        SZRNMessage message;
        message.api = api;
        message.version = 1;
        message.body = u"{}";
        ZrnQueuedReply reply = manager_->WaitForReply(manager_->PushMessage(message));
        EXPECT_FALSE(reply.waitedOut);
        return reply;
    }
    // The service breaks the next exchange: the worker drops the connection and pauses (held).
    void Drop() {
        const int pausesBefore = static_cast<int>(recorder_.Pauses().size());
        service_.server().SetMisbehaviour(devservice::Misbehaviour::kWrongMagic);
        EXPECT_EQ(Exchange(101).status, ZRNTCP_PARSE_FAILED);
        ASSERT_TRUE(recorder_.WaitCount(pausesBefore + 1));
        service_.server().SetMisbehaviour(devservice::Misbehaviour::kNone);
    }
    // Ends the held pause; the worker connects again.
    void Reconnect() {
        clock_.Advance(recorder_.Pauses().back());
        ASSERT_TRUE(testsync::Eventually([&] { return manager_->IsConnected(); }));
    }

    FakeClockScope clock_;
    ServiceUnderTest service_;
    PauseRecorder recorder_{clock_, [](size_t) { return false; }};
    std::shared_ptr<ZRNSocketManager> manager_;
};

// A caller that gave up while the channel was down was told that its request failed: the request is
// never sent, also not after the channel is back, while later requests go out as usual.
TEST_F(ConnectedChannelTest, ARequestWhoseCallerGaveUpIsNeverSent) {
    // Many drops before: the pause is long, so the caller gives up well within it.
    manager_->SetCompletedRoundsForTesting(100);
    ASSERT_NO_FATAL_FAILURE(Drop());
    ASSERT_EQ(recorder_.Pauses().back(), 180s);
    {
        Caller caller(102, 1, u"{\"portfolio\":\"2330\"}");
        ASSERT_TRUE(caller.WaitUntilPolling());
        ASSERT_TRUE(caller.WaitOut(clock_));
        EXPECT_FALSE(caller.result());
        EXPECT_EQ(caller.reply().status, 1);
    }
    clock_.Advance(170s);
    ASSERT_TRUE(testsync::Eventually([&] { return manager_->IsConnected(); }));
    EXPECT_EQ(Exchange(101).status, 0);
    EXPECT_TRUE(RequestsOfApi(service_, 102).empty());
    EXPECT_EQ(manager_->FiledReplyCountForTesting(), 0u);
}

// Callers at once on one connection: whoever holds it sends the requests queued meanwhile and hands
// each reply to its own caller; every request goes out once and every caller gets its own answer.
TEST_F(ConnectedChannelTest, ManyCallersAtOnceEachGetTheirOwnReply) {
    constexpr int kCallers = 8;
    constexpr int kEach = 25;
    auto answer = [](int caller) { return "{\"code\":\"00000\",\"caller\":\"" + std::to_string(caller) + "\"}"; };
    for (int c = 0; c < kCallers; ++c) service_.SetAnswer(static_cast<uint32_t>(201 + c), 1, answer(c));
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int i = 0; i < kEach; ++i) {
                const ZrnQueuedReply reply = SendQueuedRequest(static_cast<uint32_t>(201 + c), 1, u"{}");
                if (!reply.Answered() || reply.body != answer(c) || reply.requestId == 0) ++wrong;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int c = 0; c < kCallers; ++c) {
        EXPECT_EQ(RequestsOfApi(service_, static_cast<uint32_t>(201 + c)).size(), static_cast<size_t>(kEach)) << c;
    }
    EXPECT_EQ(manager_->FiledReplyCountForTesting(), 0u);
}

// A reply wakes its caller at once: the fake clock never moves while the caller waits.
TEST_F(ConnectedChannelTest, AReplyWakesItsCallerAtOnce) {
    Caller caller(101, 1, u"{}");
    ASSERT_TRUE(caller.Done(testsync::kBound));
    EXPECT_TRUE(caller.result());
    EXPECT_EQ(caller.reply().status, 0);
}

// Each drop lengthens the pause by 3 s; a connection that was keyed and answered in between resets
// it: the drop after a healthy spell waits the first pause again. The fake clock stays short of the
// first heartbeat (10 s): a heartbeat queued while the channel is down goes out first on the next
// connection, and whether it would be answered before the test breaks the service is a race.
TEST_F(ConnectedChannelTest, ThePauseAfterAHealthySpellIsTheFirstPauseAgain) {
    // A connection that is keyed but fails its first exchange is no healthy spell: the pauses grow.
    ASSERT_NO_FATAL_FAILURE(Drop());
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    ASSERT_NO_FATAL_FAILURE(Drop());
    ASSERT_EQ(recorder_.Pauses(), (std::vector<std::chrono::milliseconds>{3s, 6s}));

    ASSERT_NO_FATAL_FAILURE(Reconnect());  // 9 s on the clock
    EXPECT_EQ(Exchange(101).status, 0);    // keyed and answering
    ASSERT_NO_FATAL_FAILURE(Drop());
    EXPECT_EQ(recorder_.Pauses().back(), 3s);
}

TEST(ZRNSocketManagerTest, WithoutAManagerNothingIsSentAndTheStateIsUntouched) {
    const ZrnQueuedReply typed = SendQueuedRequest(101, 1, u"{}");
    EXPECT_EQ(typed.status, 1);
    EXPECT_EQ(typed.requestId, 0u);
    EXPECT_FALSE(typed.Answered());
    EXPECT_FALSE(typed.waitedOut);
    bool connected = true;
    ZRNSocketManager::ServerEntry server{u"untouched", 1, 2};
    EXPECT_FALSE(GetZRNConnectState(connected, server));
    EXPECT_TRUE(connected);
    EXPECT_EQ(server.host, CString(u"untouched"));
}

class ZrnTransportChoiceTest : public ProgramFolderTest {};

TEST_F(ZrnTransportChoiceTest, PlainOnlyWithQdnSetAndQdnOfficialEmpty) {
    struct Case {
        const char* settings;  // null: no file
        bool plain;
    };
    const Case cases[] = {
        {nullptr, false},
        {"", false},
        {"QDN=127.0.0.1:900\r\n", true},
        {"QDN=anything\r\nQDNOfficial=\r\n", true},
        {"QDN=127.0.0.1:900\r\nQDNOfficial=127.0.0.1:901\r\n", false},
        {"QDNOfficial=127.0.0.1:901\r\n", false},
        {"QDN=\r\n", false},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        std::filesystem::remove(Native("SYS/SET/ZRN.ini"), ignored);
        if (c.settings) WriteBytes("SYS/SET/ZRN.ini", std::string("[SYS]\r\n") + c.settings);
        LogCapture log;
        EXPECT_EQ(UsePlainZrnSockets(), c.plain) << (c.settings ? c.settings : "(no file)");
        // The switch to plain TCP is never silent.
        EXPECT_EQ(log.Matching("use plain TCP, without TLS").size(), c.plain ? 1u : 0u)
            << (c.settings ? c.settings : "(no file)");
    }
}

// The whole road through the process's manager: started from the settings on the transport they
// choose, a request answered, stopped.
class ZrnStartStopTest : public ProgramFolderTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        identity_.emplace();
        zrntest::TrustTestCa();
    }
    void TearDown() override {
        StopZRNSocketManager();
        service::SetTlsTrustSettingsForTesting(nullptr);
        identity_.reset();
        ProgramFolderTest::TearDown();
    }

    std::optional<channeltest::TestClientIdentity> identity_;
    FakeClockScope clock_;
};

TEST_P(ZrnStartStopTest, StartsOnTheChosenTransportAnswersAndStops) {
    const bool tls = GetParam();
    ServiceUnderTest service;
    service.SetAnswer(101, 1, "{\"code\":\"00000\",\"名稱\":\"測試\"}");
    int port = service.Port(tls);
    WriteBytes("SYS/SET/ZRN.ini", std::string("[SYS]\r\n") + (tls ? "QDNOfficial" : "QDN") +
                                      "=127.0.0.1:" + std::to_string(port) + "\r\n");

    ASSERT_TRUE(StartZRNSocketManager());
    bool connected = false;
    ZRNSocketManager::ServerEntry server;
    ASSERT_TRUE(testsync::Eventually([&] { return GetZRNConnectState(connected, server) && connected; }));
    EXPECT_EQ(server.host, CString(u"127.0.0.1"));
    EXPECT_EQ(server.port, port);

    {
        Caller caller(101, 1, u"{\"名稱\":\"測試\"}");
        ASSERT_TRUE(caller.FinishWithPolls(clock_));
        EXPECT_TRUE(caller.result());
        EXPECT_EQ(caller.reply().status, 0);
        EXPECT_EQ(caller.reply().body, "{\"code\":\"00000\",\"名稱\":\"測試\"}");
        std::vector<devservice::ReceivedRequest> received = RequestsOfApi(service, 101);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].body, "{\"名稱\":\"測試\"}");
        EXPECT_EQ(received[0].tls, tls);
        EXPECT_EQ(received[0].requestId, caller.reply().requestId);
    }

    StopZRNSocketManager();
    EXPECT_FALSE(GetZRNConnectState(connected, server));
    const ZrnQueuedReply afterStop = SendQueuedRequest(101, 1, u"{}");
    EXPECT_EQ(afterStop.status, 1);
    EXPECT_EQ(afterStop.requestId, 0u);
    EXPECT_EQ(RequestsOfApi(service, 101).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, ZrnStartStopTest, testing::Bool(), zrntest::TransportName);

}  // namespace
