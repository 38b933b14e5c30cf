#include "service/TolmClient.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

#include "service/CheckConnect.h"
#include "service/ZRNTcpClient.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/ChannelTestSupport.h"
#include "tests/service/ZrnTestSupport.h"

namespace {

using channeltest::LogCapture;
using devservice::Misbehaviour;
using devservice::ZrnChannel;
using zrntest::ServiceUnderTest;

int LoginFlag() { return checkconnect::ReadCheckFlag(checkconnect::GetCheckConnect().login_ok); }

std::vector<devservice::ReceivedRequest> LoginRequests(ServiceUnderTest& service) {
    std::vector<devservice::ReceivedRequest> found;
    for (const auto& request : service.server().ReceivedRequests()) {
        if (request.channel == ZrnChannel::kLogin) found.push_back(request);
    }
    return found;
}

// The login servers of the service record, and the settings that choose the transport.
class TolmClientTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        identity_.emplace();
        zrntest::TrustTestCa();
        ResetTolmForTesting();
        UseTls(false);
    }
    void TearDown() override {
        ResetTolmForTesting();
        ZRNTcpClient::SetSocketTimeoutForTesting(0);
        service::SetTlsTrustSettingsForTesting(nullptr);
        identity_.reset();
        ProgramFolderTest::TearDown();
    }

    // Plain sockets when ZRN.ini names a "QDN" and no "QDNOfficial"; TLS without the file.
    void UseTls(bool tls) {
        std::error_code ignored;
        std::filesystem::remove(Native("SYS/SET/ZRN.ini"), ignored);
        if (!tls) WriteBytes("SYS/SET/ZRN.ini", "[SYS]\r\nQDN=127.0.0.1:1\r\n");
    }

    static void SetLoginServers(const std::vector<int>& ports) {
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
            records.info.login_servers.RemoveAll();
            for (int port : ports) {
                ZRN::_ip_port server;
                server.host = u"127.0.0.1";
                server.port = port;
                records.info.login_servers.Add(server);
            }
        });
    }
    static int RecordedLoginServerIndex() {
        return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info.login_server_index; });
    }

    // Connects to the only login server and exchanges the key.
    void ConnectWithKey(ServiceUnderTest& service, bool tls) {
        SetLoginServers({service.TolmPort(tls)});
        ASSERT_TRUE(ConnectTolm());
        CString code;
        CString error;
        ASSERT_TRUE(TCPTolmGetKey(code, error)) << error.ToUtf8();
        EXPECT_EQ(code, CString(u"00000"));
        EXPECT_TRUE(error.IsEmpty());
    }

    std::optional<channeltest::TestClientIdentity> identity_;
};

// Two servers, the first unreachable: the first connect fails and moves on, the second connects and
// resets the index, so a later reconnect starts with the first server again.
TEST_F(TolmClientTest, ConnectWalksTheServersAndStartsAgainAtTheFirstAfterASuccess) {
    LogCapture log;
    ServiceUnderTest service;
    int refused = channeltest::UnusedPort();
    SetLoginServers({refused, service.TolmPort(false)});

    EXPECT_FALSE(ConnectTolm());
    EXPECT_EQ(TolmServerIndexForTesting(), 1);
    EXPECT_EQ(LoginFlag(), 0);
    EXPECT_TRUE(ConnectTolm());
    EXPECT_TRUE(TolmClientConnectedForTesting());
    EXPECT_EQ(TolmServerIndexForTesting(), 0);
    EXPECT_EQ(RecordedLoginServerIndex(), 1);
    EXPECT_EQ(LoginFlag(), 1);
    EXPECT_EQ(GetCurrentLoginServer().port, service.TolmPort(false));

    std::vector<std::string> attempts = log.Matching("Connecting Tolm IP:");
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(channeltest::NumberAfter(attempts[0], "Port:"), refused);
    EXPECT_EQ(channeltest::NumberAfter(attempts[1], "Port:"), service.TolmPort(false));
    EXPECT_EQ(log.Matching("Tolm Connected!! IP:").size(), 1u);

    // A reconnect goes to the first server again, on a fresh socket.
    ReleaseTolmClient();
    EXPECT_EQ(LoginFlag(), 0);
    EXPECT_FALSE(ConnectTolm());
    EXPECT_EQ(channeltest::NumberAfter(log.Matching("Connecting Tolm IP:").back(), "Port:"), refused);
    EXPECT_TRUE(ConnectTolm());
    EXPECT_TRUE(TolmClientConnectedForTesting());
}

// Whoever follows the connection (the trading module's watch) hears of each change, with the state
// already changed, instead of looking on a timer; a keep-alive on a connection that stays up is no
// change, so a program at rest wakes no listener for it.
TEST_F(TolmClientTest, ListenersHearEachChangeOfTheConnection) {
    channeltest::FakeClockScope clock;
    ServiceUnderTest service;
    service.SetAnswer(ZrnChannel::kLogin, 2, 1, "{\"code\":\"00000\",\"dt\":\"20260105090000\"}");
    std::vector<bool> heard;
    std::mutex mutex;
    const int id = SubscribeTolmStateChanges([&] {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(LoginFlag() != 0);
    });
    ConnectWithKey(service, false);
    EXPECT_TRUE(TCPTolmHeartbeat());
    EXPECT_TRUE(TCPTolmHeartbeat());
    ReleaseTolmClient();
    UnsubscribeTolmStateChanges(id);
    EXPECT_TRUE(ConnectTolm());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(TolmClientTest, WithoutLoginServersNothingConnects) {
    SetLoginServers({});
    EXPECT_FALSE(ConnectTolm());
    EXPECT_FALSE(TolmClientConnectedForTesting());
}

class TolmTransportTest : public TolmClientTest, public testing::WithParamInterface<bool> {};

TEST_P(TolmTransportTest, TheKeyExchangeAndTheKeepAliveCarryTheIdentity) {
    const bool tls = GetParam();
    channeltest::FakeClockScope clock;
    UseTls(tls);
    ServiceUnderTest service;
    service.SetAnswer(ZrnChannel::kLogin, 2, 1, "{\"code\":\"00000\",\"dt\":\"20260105090000\"}");
    ConnectWithKey(service, tls);
    EXPECT_TRUE(TCPTolmHeartbeat());
    EXPECT_EQ(LoginFlag(), 1);

    std::vector<devservice::ReceivedRequest> requests = LoginRequests(service);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestId, 1001u);
    EXPECT_EQ(requests[0].flag, zrn::kPlainBody);
    EXPECT_EQ(requests[0].api, 1u);
    EXPECT_EQ(requests[0].version, 1);
    EXPECT_EQ(requests[0].tls, tls);
    // The device id: the MAC text and the board UUID without its dashes.
    const std::string identity =
        "{\"pid\":\"PLNX\",\"app\":\"com.vornel.plnx\",\"ver\":\"39\",\"platform\":\"WINDOWS\",\"device\":\"PC\","
        "\"hid\":\"0123456789AB4C4C4544003335108052B4C04F384E32\",\"os\":\"Debian GNU/Linux 12\"";
    EXPECT_EQ(requests[0].body, identity + ",\"times\":\"20260105090000\"}");
    EXPECT_EQ(requests[1].requestId, 1002u);
    EXPECT_EQ(requests[1].flag, zrn::kEncryptedBody);
    EXPECT_EQ(requests[1].api, 2u);
    EXPECT_EQ(requests[1].version, 1);
    EXPECT_EQ(requests[1].body, identity + "}");
    // The identity keeps the board UUID without dashes from the first request on; the computer
    // key's copy keeps them.
    EXPECT_EQ(GetClientIdentity().BoardUuid(), CString(u"4C4C4544003335108052B4C04F384E32"));
    EXPECT_EQ(GetClientIdentity().BoardUuidWithDashes(), CString(u"4C4C4544-0033-3510-8052-B4C04F384E32"));
}

INSTANTIATE_TEST_SUITE_P(Transports, TolmTransportTest, testing::Bool(), zrntest::TransportName);

// A keep-alive that the server refuses releases the client; a direct call made then fails at once
// and sends nothing.
TEST_F(TolmClientTest, AFailedKeepAliveReleasesTheClient) {
    LogCapture log;
    ServiceUnderTest service;
    ConnectWithKey(service, false);
    service.SetAnswer(ZrnChannel::kLogin, 2, 1, "{\"code\":\"99999\"}");

    EXPECT_FALSE(TCPTolmHeartbeat());
    EXPECT_FALSE(TolmClientExistsForTesting());
    EXPECT_EQ(LoginFlag(), 0);
    EXPECT_TRUE(log.Contains("Tolm Disconnected!"));

    size_t sent = LoginRequests(service).size();
    std::string reply = "unchanged";
    EXPECT_EQ(TolmDirectCall(tolm::kLogin, u"{}", reply), ZRNTCP_CONNECT_FAILED);
    EXPECT_EQ(reply, "unchanged");
    EXPECT_EQ(LoginRequests(service).size(), sent);

    // A keep-alive without a client fails too, without a second "Disconnected" line.
    EXPECT_FALSE(TCPTolmHeartbeat());
    EXPECT_EQ(log.Matching("Tolm Disconnected!").size(), 1u);
}

TEST_F(TolmClientTest, AKeyExchangeOnALostConnectionReportsTheFailingStep) {
    ServiceUnderTest service;
    SetLoginServers({service.TolmPort(false)});
    ASSERT_TRUE(ConnectTolm());
    service.server().Stop();
    CString code = u"kept";
    CString error;
    EXPECT_FALSE(TCPTolmGetKey(code, error));
    EXPECT_EQ(code, CString(u"kept"));
    EXPECT_TRUE(error == CString(u"2") || error == CString(u"3")) << error.ToUtf8();
    EXPECT_FALSE(TolmClientConnectedForTesting());

    // An unconnected client leaves both texts alone.
    CString untouched = u"x";
    EXPECT_FALSE(TCPTolmGetKey(untouched, untouched));
    EXPECT_EQ(untouched, CString(u"x"));
}

// A direct call sends its wide body as the ANSI page's text in UTF-8, under its fixed id, and hands
// the reply on.
TEST_F(TolmClientTest, ADirectCallSendsItsBodyAndReturnsTheReply) {
    ServiceUnderTest service;
    service.SetAnswer(ZrnChannel::kLogin, 139, 4, "{\"code\":\"00000\",\"uid\":\"會員\"}");
    ConnectWithKey(service, false);
    std::string reply;
    ASSERT_EQ(TolmDirectCall(tolm::kLogin, u"{\"name\":\"測試\"}", reply), ZRNTCP_SUCCESS);
    EXPECT_EQ(reply, "{\"code\":\"00000\",\"uid\":\"會員\"}");
    devservice::ReceivedRequest sent = LoginRequests(service).back();
    EXPECT_EQ(sent.requestId, 1004u);
    EXPECT_EQ(sent.flag, zrn::kEncryptedBody);
    EXPECT_EQ(sent.api, 139u);
    EXPECT_EQ(sent.version, 4);
    EXPECT_EQ(sent.body, "{\"name\":\"測試\"}");

    ASSERT_EQ(TolmDirectCallUtf8(tolm::kSetPortfolio, "{\"list\":\"台積電\"}", reply), ZRNTCP_SUCCESS);
    EXPECT_EQ(LoginRequests(service).back().body, "{\"list\":\"台積電\"}");
    EXPECT_EQ(LoginRequests(service).back().requestId, 1014u);
}

// A call whose reply comes too late closes the connection and keys a new one: the late reply is
// never read as the next call's answer.
TEST_F(TolmClientTest, ALateReplyIsNotReadAsTheNextCallsAnswer) {
    ZRNTcpClient::SetSocketTimeoutForTesting(300);
    ServiceUnderTest service;
    service.SetAnswer(ZrnChannel::kLogin, 139, 4, "{\"code\":\"00000\",\"call\":\"login\"}");
    service.SetAnswer(ZrnChannel::kLogin, 105, 5, "{\"code\":\"00000\",\"call\":\"portfolio\"}");
    ConnectWithKey(service, false);

    service.server().SetMisbehaviour(Misbehaviour::kLateByOne);
    std::string reply = "stale";
    EXPECT_EQ(TolmDirectCall(tolm::kLogin, u"{}", reply), ZRNTCP_RECEIVE_FAILED);
    EXPECT_TRUE(reply.empty());
    EXPECT_TRUE(TolmClientConnectedForTesting());
    service.server().SetMisbehaviour(Misbehaviour::kNone);

    ASSERT_EQ(TolmDirectCall(tolm::kGetPortfolio, u"{}", reply), ZRNTCP_SUCCESS);
    EXPECT_EQ(reply, "{\"code\":\"00000\",\"call\":\"portfolio\"}");
    size_t keyRequests = 0;
    for (const auto& request : LoginRequests(service)) keyRequests += request.api == 1;
    EXPECT_EQ(keyRequests, 2u);
}

}  // namespace
