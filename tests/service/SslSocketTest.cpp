/*
 * Drives a TLS client socket against peers on the loopback interface and checks certificate
 * checking, record handling, timeouts and how a connection ends. Three kinds of peer are used: a
 * full test service with a chosen certificate, a bare listener that accepts without speaking TLS,
 * and a hand-played TLS server for the close_notify cases. Which CA the client trusts is a setting
 * outside the socket, so it has to be in place before a connect. Peers played by hand run on their
 * own thread, because the connect blocks until the handshake ends, and that thread is joined
 * before its results are read.
 */
#include "service/SslSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>

#include <thread>

#include "service/SocketError.h"
#include "service/TlsEngine.h"
#include "tests/service/LoopbackListener.h"
#include "tests/service/ZrnTestSupport.h"

namespace {

using devservice::Misbehaviour;
using zrntest::CertPath;
using zrntest::ServiceUnderTest;

// Each test starts with the test CA trusted and ends with the setting cleared. The setting
// outlives the test object, so without the reset it would carry over into whatever test runs next
// in the process.
class SslSocketTest : public testing::Test {
protected:
    void SetUp() override { zrntest::TrustTestCa(); }
    void TearDown() override { service::SetTlsTrustSettingsForTesting(nullptr); }
};

// Both timeouts are set so that a silent peer makes a test fail instead of blocking it. Tests that
// expect a timeout lower the receive one afterwards.
std::unique_ptr<CSslSocket> NewSocket() {
    auto socket = std::make_unique<CSslSocket>();
    EXPECT_TRUE(socket->CreateSocket());
    socket->SetSendTimeout(5000);
    socket->SetReceiveTimeout(5000);
    return socket;
}

TEST_F(SslSocketTest, TheServerMustProveTheNameAndAChainToATrustedCa) {
    struct Case {
        const char* certificate;
        const char16_t* host;
        bool trustTestCa;
        LONG expectedError;  // SEC_E_OK: the connect succeeds
    } cases[] = {
        {"server", u"localhost", true, SEC_E_OK},
        {"server", u"127.0.0.1", true, SEC_E_OK},
        // A certificate for another name fails, whether the host is asked by name or by address.
        {"other", u"localhost", true, CERT_E_CN_NO_MATCH},
        {"other", u"127.0.0.1", true, CERT_E_CN_NO_MATCH},
        // A chain from a CA that nothing trusts fails.
        {"unknown", u"localhost", true, CERT_E_UNTRUSTEDROOT},
        // The test CA is trusted only through the setting, never by default.
        {"server", u"localhost", false, CERT_E_UNTRUSTEDROOT},
    };
    // Trust is set anew in each round, in both directions, because the setting of the round before
    // still stands. The last case needs the explicit null: SetUp and the earlier rounds have left
    // the test CA trusted.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " for " + CString(c.host).ToUtf8());
        if (c.trustTestCa) {
            zrntest::TrustTestCa();
        } else {
            service::SetTlsTrustSettingsForTesting(nullptr);
        }
        ServiceUnderTest service(c.certificate);
        auto socket = NewSocket();
        BOOL connected = socket->ConnectToHost(c.host, static_cast<UINT>(service.Port(true)));
        EXPECT_EQ(connected, c.expectedError == SEC_E_OK ? TRUE : FALSE) << socket->GetFailureText();
        // A refused certificate must also leave the handshake marked as not done, not merely make
        // the connect return FALSE.
        EXPECT_EQ(socket->IsHandshakeDone(), connected == TRUE);
        if (c.expectedError != SEC_E_OK) {
            EXPECT_EQ(socket->GetLastError(), c.expectedError) << socket->GetFailureText();
        }
    }
}

TEST_F(SslSocketTest, ConnectByAddressChecksTheAddressHostName) {
    ServiceUnderTest service;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(service.Port(true)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto socket = NewSocket();
    EXPECT_TRUE(socket->ConnectToAddress(reinterpret_cast<sockaddr*>(&address), sizeof address))
        << socket->GetFailureText();
}

TEST_F(SslSocketTest, NothingMovesBeforeTheHandshake) {
    auto socket = NewSocket();
    char buffer[8];
    // Before a handshake both calls give 0, which is not the kSocketError that a timed-out read
    // gives.
    EXPECT_EQ(socket->Send("x", 1), 0);
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 0);

    // The certificate for another name makes the connect fail during the handshake, so the same
    // socket is now tried after a refused server rather than before any connect.
    ServiceUnderTest service("other");
    EXPECT_FALSE(socket->ConnectToHost(u"localhost", static_cast<UINT>(service.Port(true))));
    EXPECT_EQ(socket->Send("x", 1), 0);
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 0);
}

// Sends a request with a plain answer of `answer`'s size and returns the client with the answer on
// its way.
zrntest::ClientPtr AskForPlainAnswer(ServiceUnderTest& service, const std::string& answer) {
    // The answer is registered under 30 and 1, the same pair the request below carries. The body
    // goes out plain so that its length on the wire equals answer.size(), which the callers count
    // on.
    service.SetAnswer(30, 1, answer);
    service.server().SetReplyFlag(zrn::kPlainBody);
    auto client = zrntest::ConnectWithKey(true, service.Port(true), u"localhost");
    if (client) {
        EXPECT_EQ(zrntest::SendRequest(*client, 1, zrn::kEncryptedBody, 30, 1, "{}"), ZRNTCP_SUCCESS);
    }
    // Null when the connection failed, so callers assert the pointer before using it.
    return client;
}

TEST_F(SslSocketTest, ARecordLargerThanTheReadIsHandedOutInPieces) {
    ServiceUnderTest service;
    std::string answer(300, 'p');
    auto client = AskForPlainAnswer(service, answer);
    ASSERT_TRUE(client);
    char header[zrn::kReplyHeaderSize];
    // This read takes the header alone. The 300 body bytes must then come out as 100 + 100 + 100,
    // with nothing lost or repeated between reads.
    ASSERT_EQ(client->socket->Receive(header, sizeof header), static_cast<int>(sizeof header));
    std::string body;
    for (int i = 0; i < 3; ++i) {
        char piece[100];
        ASSERT_EQ(client->socket->Receive(piece, sizeof piece), 100) << i;
        body.append(piece, sizeof piece);
    }
    EXPECT_EQ(body, answer);
    // Everything came from the one record: nothing more is on the way.
    client->socket->SetReceiveTimeout(100);
    char more;
    // With all 300 bytes handed out, one more read has to wait and time out. An error with
    // WSAETIMEDOUT tells an idle connection from an ended one, where Receive gives 0.
    EXPECT_EQ(client->socket->Receive(&more, 1), CBaseSocket::kSocketError);
    EXPECT_EQ(client->socket->GetLastError(), WSAETIMEDOUT);
}

TEST_F(SslSocketTest, TwoRecordsReceivedTogetherAreReadTogether) {
    ServiceUnderTest service;
    service.server().SetMisbehaviour(Misbehaviour::kTwoRecords);
    std::string answer(500, 'q');
    auto client = AskForPlainAnswer(service, answer);
    ASSERT_TRUE(client);
    char buffer[4096];
    // A single Receive must return the header plus all 500 body bytes. A read that stopped at the
    // first record's end would return fewer and fail here.
    ASSERT_EQ(client->socket->Receive(buffer, sizeof buffer), static_cast<int>(zrn::kReplyHeaderSize + answer.size()));
    EXPECT_EQ(std::string(buffer + zrn::kReplyHeaderSize, answer.size()), answer);
}

TEST_F(SslSocketTest, AServerThatNeverAnswersTheHandshakeTimesOut) {
    zrntest::LoopbackListener listener;  // the kernel accepts, nobody speaks
    auto socket = NewSocket();
    // The wait for the server's handshake bytes is bounded by the receive timeout, so a short one
    // keeps the test quick.
    socket->SetReceiveTimeout(150);
    EXPECT_FALSE(socket->ConnectToHost(u"127.0.0.1", static_cast<UINT>(listener.port())));
    EXPECT_EQ(socket->GetLastError(), WSAETIMEDOUT);
}

TEST_F(SslSocketTest, AServerThatHangsUpDuringTheHandshakeFailsIt) {
    zrntest::LoopbackListener listener;
    std::thread server([&] {
        int peer = listener.Accept();
        // Taking in the client's first bytes before the shutdown makes the connection end in the
        // middle of the handshake.
        char hello[512];
        (void)::recv(peer, hello, sizeof hello, 0);
        ::shutdown(peer, SHUT_WR);
        char rest;
        // Reads on until the client closes. Closing a socket with unread data can send a reset,
        // and the client would then see a different error from an orderly end.
        while (::recv(peer, &rest, 1, 0) > 0) {
        }
        ::close(peer);
    });
    auto socket = NewSocket();
    EXPECT_FALSE(socket->ConnectToHost(u"127.0.0.1", static_cast<UINT>(listener.port())));
    EXPECT_EQ(socket->GetLastError(), static_cast<LONG>(ERROR_VC_DISCONNECTED));
    // Must come before the join: the server thread leaves its read loop when this side closes.
    socket->Close();
    server.join();
}

// The server's side of one TLS connection played by hand over blocking socket calls.
class ManualTlsServer {
public:
    ManualTlsServer() : context_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
        SSL_CTX_use_certificate_chain_file(context_.get(), CertPath("server.crt").c_str());
        SSL_CTX_use_PrivateKey_file(context_.get(), CertPath("server.key").c_str(), SSL_FILETYPE_PEM);
    }
    ~ManualTlsServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return listener_.port(); }

    // Must run before the other TLS calls, since it creates the engine they use.
    bool AcceptAndHandshake() {
        fd_ = listener_.Accept();
        engine_ = service::TlsEngine::CreateServer(context_.get());
        for (;;) {
            auto result = engine_->Handshake();
            // Output is sent before the result is looked at, since the step that finishes or fails
            // the handshake may also have left bytes for the client.
            Flush();
            if (result == service::TlsEngine::Result::kOk) return true;
            if (result != service::TlsEngine::Result::kWantRead || !Fill()) return false;
        }
    }
    // Write leaves the encrypted bytes in the engine; they reach the client through Flush.
    void Send(const std::string& plain) {
        engine_->Write(plain.data(), plain.size());
        Flush();
    }
    void SendCloseNotify() {
        engine_->Shutdown();
        Flush();
    }
    // Reads until the client's close_notify (true) or the end of the connection without it (false).
    bool ReadUntilCloseNotify() {
        for (;;) {
            char buffer[1024];
            size_t read = 0;
            // Application data read here is dropped and the loop goes on. The socket is read again
            // when the engine has run out of input.
            auto result = engine_->Read(buffer, sizeof buffer, &read);
            if (result == service::TlsEngine::Result::kClosed) return true;
            if (result == service::TlsEngine::Result::kFailed) return false;
            if (result == service::TlsEngine::Result::kWantRead && !Fill()) return false;
        }
    }

private:
    void Flush() {
        std::string_view out = engine_->Output();
        // The view does not own its bytes, so they are sent before the engine is told to discard
        // them. MSG_NOSIGNAL turns a write to a vanished client into an error instead of a SIGPIPE
        // that would kill the test process.
        if (!out.empty()) ::send(fd_, out.data(), out.size(), MSG_NOSIGNAL);
        engine_->ConsumeOutput();
    }
    // False for an ended connection (0) as well as for an error (-1); callers treat both as the
    // end.
    bool Fill() {
        char buffer[16384];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        engine_->PutInput(buffer, static_cast<size_t>(n));
        return true;
    }

    zrntest::LoopbackListener listener_;
    std::shared_ptr<SSL_CTX> context_;
    std::unique_ptr<service::TlsEngine> engine_;
    // -1 until a client is accepted, which keeps the destructor from closing a descriptor it never
    // had.
    int fd_ = -1;
};

TEST_F(SslSocketTest, CloseSendsCloseNotify) {
    ManualTlsServer server;
    bool sawCloseNotify = false;
    std::thread peer([&] {
        if (server.AcceptAndHandshake()) sawCloseNotify = server.ReadUntilCloseNotify();
    });
    auto socket = NewSocket();
    ASSERT_TRUE(socket->ConnectToHost(u"localhost", static_cast<UINT>(server.port())));
    socket->Close();
    // The join also makes the plain bool safe to read here: the thread's write to it happens
    // before the join returns.
    peer.join();
    EXPECT_TRUE(sawCloseNotify);
}

TEST_F(SslSocketTest, TheServersCloseNotifyEndsTheStreamAfterItsData) {
    ManualTlsServer server;
    std::thread peer([&] {
        if (!server.AcceptAndHandshake()) return;
        server.Send("last words");
        server.SendCloseNotify();
    });
    auto socket = NewSocket();
    ASSERT_TRUE(socket->ConnectToHost(u"localhost", static_cast<UINT>(server.port())));
    // Once the thread is done, both the data and the close_notify have been sent. The first read
    // must still deliver the 10 bytes of "last words", and the end of the stream may show no
    // earlier than the second.
    peer.join();
    char buffer[64];
    ASSERT_EQ(socket->Receive(buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), "last words");
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(socket->GetLastError(), SEC_I_CONTEXT_EXPIRED);
}

}  // namespace
