/*
 * Checks the ZRN wire format and the client that speaks it, from fixed byte layouts up to whole
 * exchanges with a service run by the test. The lower tests need no network: they encode and
 * decode headers directly or put a scripted socket into the client's public socket member. The
 * exchange tests run once over plain TCP and once over TLS: ConnectWithKey opens the connection
 * and sends the key request, then RoundTrip sends encrypted requests and reads their replies. The
 * service's answers and misbehaviour are set between these steps, so their order decides which
 * exchange is affected.
 */
#include "service/ZRNTcpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "service/SocketError.h"
#include "service/SslSocket.h"
#include "tests/foundation/TestSupport.h"
#include "tests/service/ZrnTestSupport.h"

namespace {

using devservice::Misbehaviour;
using zrntest::ConnectWithKey;
using zrntest::RoundTrip;
using zrntest::ServiceUnderTest;

TEST(ZRNTCPErrorTextTest, EveryCodeHasItsFixedText) {
    // Codes 0 to 8 have a text. The neighbours on both sides, -2, -1 and 9, must give an empty
    // string, so an unlisted code is looked up without reading past the known texts.
    const std::pair<int, const char16_t*> texts[] = {
        {-1, u""},
        {0, u"Successfully"},
        {1, u"連線失敗"},
        {2, u"封包傳送失敗"},
        {3, u"封包接收失敗"},
        {4, u"封包解密失敗"},
        {5, u"封包加密失敗"},
        {6, u"金鑰產生失敗"},
        {7, u"封包解析失敗"},
        {8, u"json讀取失敗"},
        {9, u""},
        {-2, u""},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(GetZRNTCPErrorText(code), CString(text)) << code;
}

// The field values are chosen so that swapped bytes show. Request id 0x01020304 must appear as 01
// 02 03 04, and api 139 as 00 00 00 8b. The request header takes 20 bytes: magic 4, id 4, flag 2,
// api 4, version 2, length 4.
TEST(ZRNFrameTest, HeadersAreBigEndianWithTheMagicFirst) {
    zrn::RequestHeader request;
    request.requestId = 0x01020304;
    request.flag = 3;
    request.api = 139;
    request.version = 0x0104;
    request.length = 0x00010020;
    uint8_t bytes[zrn::kRequestHeaderSize];
    zrn::EncodeRequestHeader(request, bytes);
    EXPECT_EQ(ToHex(bytes, sizeof bytes),
              "88025252010203040003"
              "0000008b"
              "0104"
              "00010020");

    zrn::RequestHeader decoded;
    ASSERT_TRUE(zrn::DecodeRequestHeader(bytes, decoded));
    EXPECT_EQ(decoded.requestId, request.requestId);
    EXPECT_EQ(decoded.api, request.api);
    EXPECT_EQ(decoded.version, request.version);
    EXPECT_EQ(decoded.length, request.length);
    // Changes the third magic byte from 0x52 to 0x53 and leaves the rest valid, so the refusal can
    // only come from comparing the whole magic.
    bytes[2] = 0x53;
    EXPECT_FALSE(zrn::DecodeRequestHeader(bytes, decoded));

    // A reply header has no api or version, so it is 14 bytes long and a reply can be matched to
    // its request only by the id. Length 300 is written as 00 00 01 2c.
    zrn::ReplyHeader reply;
    reply.requestId = 7;
    reply.flag = 0;
    reply.length = 300;
    uint8_t replyBytes[zrn::kReplyHeaderSize];
    zrn::EncodeReplyHeader(reply, replyBytes);
    EXPECT_EQ(ToHex(replyBytes, sizeof replyBytes),
              "8802525200000007"
              "0000"
              "0000012c");
}

// Each routine must notice the missing socket before it touches its output, which is why the body
// still holds its old text after both receive calls.
TEST(ZRNTcpClientTest, RoutinesWithoutASocketReportIt) {
    ZRNTcpClient client;
    uint8_t request[zrn::kRequestHeaderSize] = {};
    uint8_t reply[zrn::kReplyHeaderSize] = {};
    std::string body = "unchanged";
    EXPECT_EQ(client.SendFrame(request, "x", 1), ZRNTCP_NO_SOCKET);
    EXPECT_EQ(client.ReceiveFrameHeader(body), ZRNTCP_NO_SOCKET);
    EXPECT_EQ(client.ReceiveFrameBody(reply, body), ZRNTCP_NO_SOCKET);
    EXPECT_EQ(body, "unchanged");
}

// A peer that sends what it was given and then closes; it records the largest read asked of it.
class ScriptedPeer : public CBaseSocket {
public:
    explicit ScriptedPeer(std::string bytes) : bytes_(std::move(bytes)) {}
    // Hands out at most what is left of the script, so position_ never passes the end and the
    // subtraction cannot wrap. Once the script is used up it returns 0, which a socket reader
    // takes as the peer having closed.
    int Receive(void* buffer, int length, int) override {
        largestAsk = std::max<size_t>(largestAsk, static_cast<size_t>(length));
        size_t n = std::min(static_cast<size_t>(length), bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n);
    }
    int Send(const void*, int length, int) override { return length; }
    size_t largestAsk = 0;

private:
    std::string bytes_;
    size_t position_ = 0;
};

// The announced length is separate from the body, so that a frame can promise more than it
// carries. The plain flag lets the client read the body without any key exchange.
std::string ReplyFrame(uint32_t length, const std::string& body) {
    zrn::ReplyHeader reply;
    reply.requestId = 1;
    reply.flag = zrn::kPlainBody;
    reply.length = length;
    uint8_t head[zrn::kReplyHeaderSize];
    zrn::EncodeReplyHeader(reply, head);
    return std::string(reinterpret_cast<char*>(head), sizeof head) + body;
}

TEST(ZRNTcpClientTest, ABodyTakesMemoryAsItsBytesArrive) {
    // A header that promises 64 MiB and a peer that closes after a few bytes: before, the whole
    // length was allocated and cleared before the first byte was read.
    {
        ZRNTcpClient client;
        auto peer = std::make_unique<ScriptedPeer>(ReplyFrame(zrn::kMaxBodyLength, "only this"));
        // The client takes ownership of the peer below. This raw pointer stays valid only as long
        // as the client keeps that socket, here to the end of the block.
        ScriptedPeer* seen = peer.get();
        client.socket = std::move(peer);
        std::string body;
        EXPECT_EQ(client.ReceiveFrameHeader(body), ZRNTCP_RECEIVE_FAILED);
        // The peer supplies 9 body bytes of the 64 MiB announced. The largest single read must
        // still stay within 65536 bytes, which shows that the announced length does not set the
        // size of a read.
        EXPECT_LE(seen->largestAsk, size_t{64 * 1024});
    }
    // A body longer than the first part still arrives whole, in the order sent.
    std::string large;
    // Counting numbers make each stretch of the text different, so a piece lost, repeated or out
    // of order changes the result. At 307200 bytes or more, the body needs at least five reads of
    // up to 64 KiB.
    for (int i = 0; large.size() < 300 * 1024; ++i) large += std::to_string(i) + ",";
    ZRNTcpClient client;
    client.socket = std::make_unique<ScriptedPeer>(ReplyFrame(static_cast<uint32_t>(large.size()), large));
    std::string body;
    ASSERT_EQ(client.ReceiveFrameHeader(body), ZRNTCP_SUCCESS);
    EXPECT_EQ(body, large);
}

TEST(ZRNTcpClientTest, CreatesThePlainOrTheTlsSocket) {
    zrntest::ClientPtr plain(new ZRNTcpClient);
    ASSERT_TRUE(plain->CreateClientSocket(true, 42));
    // The first argument of CreateClientSocket asks for plain TCP. Only the type of the socket
    // tells the two transports apart here, hence the cast: null for plain, non-null for TLS.
    EXPECT_EQ(dynamic_cast<CSslSocket*>(plain->socket.get()), nullptr);
    EXPECT_EQ(plain->socket->GetUserContext(), 42);
    zrntest::ClientPtr tls(new ZRNTcpClient);
    ASSERT_TRUE(tls->CreateClientSocket(false, 0));
    EXPECT_NE(dynamic_cast<CSslSocket*>(tls->socket.get()), nullptr);
}

// The same exchanges over both transports.
class ZRNExchangeTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { zrntest::TrustTestCa(); }
    // The trust settings are set through a free function and not held by the fixture, so they have
    // to be taken back here or they would carry over into later tests.
    void TearDown() override { service::SetTlsTrustSettingsForTesting(nullptr); }
    bool tls() const { return GetParam(); }

    ServiceUnderTest service_;
};

INSTANTIATE_TEST_SUITE_P(Transports, ZRNExchangeTest, testing::Bool(), zrntest::TransportName);

TEST_P(ZRNExchangeTest, EveryKindOfRequestReachesTheServiceAndIsAnswered) {
    service_.SetAnswer(2, 1, "{\"code\":\"00000\",\"dt\":\"x\"}");
    // The blanks and line breaks around this JSON are deliberate: the expected reply below has
    // none, so they must be stripped on the way to the caller, while the text inside stays as it
    // is.
    service_.SetAnswer(105, 5, "\r\n  {\"code\":\"00000\",\"data\":\"自選股\"}  \n");
    service_.SetAnswer(139, 4, "{\"code\":\"00000\",\"uid\":\"u1\"}");
    auto client = ConnectWithKey(tls(), service_.Port(tls()));
    ASSERT_TRUE(client);

    struct Case {
        uint32_t requestId, api;
        uint16_t version;
        std::string body, answer;
    } cases[] = {
        {1, 2, 1, "{\"pid\":\"PLNX\",\"device\":\"PC\"}", "{\"code\":\"00000\",\"dt\":\"x\"}"},  // heartbeat
        {2, 105, 5, "{\"t\":\"20240305070809012\",\"name\":\"台積電\"}",
         "{\"code\":\"00000\",\"data\":\"自選股\"}"},                                       // queued request
        {1004, 139, 4, "{\"uid\":\"A123456789\"}", "{\"code\":\"00000\",\"uid\":\"u1\"}"},  // direct call
        {1000000000, 77, 1, "{}", "{\"code\":\"99999\",\"message\":\"devservice has no answer for api 77 version 1\"}"},
    };
    // The cases share one connection, so each exchange must leave the stream exactly at the start
    // of the next reply. Api 77 has no answer set: the service replies with its own code 99999,
    // and the result is still ZRNTCP_SUCCESS, because an error inside the JSON is not a transport
    // failure.
    for (const Case& c : cases) {
        std::string reply;
        EXPECT_EQ(RoundTrip(*client, c.requestId, c.api, c.version, c.body, &reply), ZRNTCP_SUCCESS) << c.api;
        EXPECT_EQ(reply, c.answer) << c.api;
    }

    auto received = service_.server().ReceivedRequests();
    // The extra entry is the key request that ConnectWithKey sent first, so case i is found at
    // received[i + 1].
    ASSERT_EQ(received.size(), std::size(cases) + 1);
    EXPECT_EQ(received[0].api, zrn::kApiKeyRequest);
    EXPECT_EQ(received[0].flag, zrn::kPlainBody);
    EXPECT_EQ(received[0].body, zrntest::KeyRequestBody("20240305070809"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(received[i + 1].requestId, cases[i].requestId);
        EXPECT_EQ(received[i + 1].flag, zrn::kEncryptedBody);
        EXPECT_EQ(received[i + 1].api, cases[i].api);
        EXPECT_EQ(received[i + 1].version, cases[i].version);
        EXPECT_EQ(received[i + 1].body, cases[i].body);
        EXPECT_EQ(received[i + 1].tls, tls());
    }
}

TEST_P(ZRNExchangeTest, TheReplyFlagDecidesHowTheBodyIsRead) {
    service_.SetAnswer(9, 1, "  {\"code\":\"00000\"}\n");
    auto client = ConnectWithKey(tls(), service_.Port(tls()));
    ASSERT_TRUE(client);
    struct Case {
        uint8_t flag;
        const char* body;
    } cases[] = {{3, "{\"code\":\"00000\"}"}, {0, "{\"code\":\"00000\"}"}, {1, ""}, {7, ""}};
    uint32_t id = 1;
    // Flags 3 and 0 both yield the trimmed answer. Flags 1 and 7 yield an empty body, yet the
    // result is still success, so a caller cannot notice an unknown flag from the result code.
    // Starting from "unchanged" proves that the reply was really cleared.
    for (const Case& c : cases) {
        service_.server().SetReplyFlag(c.flag);
        std::string reply = "unchanged";
        EXPECT_EQ(RoundTrip(*client, id++, 9, 1, "{}", &reply), ZRNTCP_SUCCESS) << int{c.flag};
        EXPECT_EQ(reply, c.body) << int{c.flag};
    }
}

TEST_P(ZRNExchangeTest, LargeBodiesTravelBothWays) {
    // The answer holds 3 MiB of data and the request below 1 MiB. A TLS record carries at most 16
    // KiB of plain text, so over TLS both bodies span many records and have to be joined again,
    // while both stay well under the 64 MiB bound.
    std::string answer = "{\"code\":\"00000\",\"data\":\"" + std::string(3u << 20, 'a') + "\"}";
    service_.SetAnswer(10, 1, answer);
    auto client = ConnectWithKey(tls(), service_.Port(tls()));
    ASSERT_TRUE(client);
    std::string request = "{\"data\":\"" + std::string(1u << 20, 'b') + "\"}";
    std::string reply;
    ASSERT_EQ(RoundTrip(*client, 1, 10, 1, request, &reply), ZRNTCP_SUCCESS);
    EXPECT_EQ(reply, answer);
    EXPECT_EQ(service_.server().ReceivedRequests().back().body, request);
}

TEST_P(ZRNExchangeTest, EachMisbehaviourGivesItsResultCode) {
    service_.SetAnswer(20, 1, "{\"code\":\"00000\",\"note\":\"split\"}");
    struct Case {
        Misbehaviour misbehaviour;
        int expected;
    } cases[] = {
        // Bytes that arrive one at a time (for TLS: a record split across many reads) still make the
        // answer.
        {Misbehaviour::kSplitBytes, ZRNTCP_SUCCESS},
        // The connection closes after ten header bytes: a read never waits for bytes that cannot come.
        {Misbehaviour::kCloseMidHeader, ZRNTCP_RECEIVE_FAILED},
        {Misbehaviour::kWrongMagic, ZRNTCP_PARSE_FAILED},
        // A header announcing more than the protocol's bound is malformed, never an allocation.
        {Misbehaviour::kOversizedLength, ZRNTCP_PARSE_FAILED},
        // A body whose padding does not check out is a decryption failure, not a shorter answer.
        {Misbehaviour::kBadBody, ZRNTCP_DECRYPT_FAILED},
        {Misbehaviour::kSilent, ZRNTCP_RECEIVE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(devservice::MisbehaviourName(c.misbehaviour));
        // The service keeps the previous case's misbehaviour, so it is cleared before connecting;
        // otherwise the key exchange could fail instead of the request under test. Each case gets
        // a new client, because a failed exchange can leave unread or damaged bytes on the old
        // connection.
        service_.server().SetMisbehaviour(Misbehaviour::kNone);
        auto client = ConnectWithKey(tls(), service_.Port(tls()));
        ASSERT_TRUE(client);
        service_.server().SetMisbehaviour(c.misbehaviour);
        // A silent service never ends the read by itself, so a short time-out of 200 ms does.
        if (c.misbehaviour == Misbehaviour::kSilent) client->socket->SetReceiveTimeout(200);
        std::string reply = "unchanged";
        EXPECT_EQ(RoundTrip(*client, 1, 20, 1, "{}", &reply), c.expected);
        // The caller's string is written only on success; after any of the failures it keeps its
        // old content.
        EXPECT_EQ(reply, c.expected == ZRNTCP_SUCCESS ? "{\"code\":\"00000\",\"note\":\"split\"}" : "unchanged");
        // Silence and a closed connection give the same result code, so the socket's last error is
        // what shows that the time-out ended this read.
        if (c.misbehaviour == Misbehaviour::kSilent) {
            EXPECT_EQ(client->socket->GetLastError(), WSAETIMEDOUT);
        }
    }
}

TEST(ZRNTlsRecordTest, TwoRecordsInOneReadBothReachTheReader) {
    zrntest::TrustTestCa();
    ServiceUnderTest service;
    service.SetAnswer(21, 1, "{\"code\":\"00000\",\"records\":\"2\"}");
    service.server().SetMisbehaviour(Misbehaviour::kTwoRecords);
    auto client = ConnectWithKey(true, service.Port(true));
    ASSERT_TRUE(client);
    // Bytes of a second record that arrive with the first must be kept for the next read.
    // Repeating the exchange on one connection shows that nothing left over is lost or mixed into
    // the following reply.
    for (uint32_t id = 1; id <= 3; ++id) {
        std::string reply;
        EXPECT_EQ(RoundTrip(*client, id, 21, 1, "{}", &reply), ZRNTCP_SUCCESS);
        EXPECT_EQ(reply, "{\"code\":\"00000\",\"records\":\"2\"}");
    }
    service::SetTlsTrustSettingsForTesting(nullptr);
}

TEST(ZRNTlsRecordTest, ARecordThatFailsToDecryptIsAnErrorAtOnce) {
    zrntest::TrustTestCa();
    ServiceUnderTest service;
    // Set before connecting, unlike in the misbehaviour test above. ConnectWithKey must still
    // succeed, so the damage may only show in the reply to the request sent afterwards.
    service.server().SetMisbehaviour(Misbehaviour::kCorruptRecord);
    auto client = ConnectWithKey(true, service.Port(true));
    ASSERT_TRUE(client);
    std::string reply;
    EXPECT_EQ(RoundTrip(*client, 1, 22, 1, "{}", &reply), ZRNTCP_RECEIVE_FAILED);
    // The damaged record itself ended the read, not the receive time-out.
    EXPECT_EQ(client->socket->GetLastError(), SEC_E_DECRYPT_FAILURE);
    // The session stays failed.
    EXPECT_EQ(zrntest::SendRequest(*client, 2, zrn::kEncryptedBody, 22, 1, "{}"), ZRNTCP_SEND_FAILED);
    service::SetTlsTrustSettingsForTesting(nullptr);
}

}  // namespace
