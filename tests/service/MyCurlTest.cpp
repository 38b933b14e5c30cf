/*
 * Runs CMyCurl against real TLS servers on the loopback interface and checks both sides of each
 * exchange: the result code, answer and failure text the client gives, and the requests the server
 * recorded. Most tests register a path on one HTTPS service shared through the fixture, make a
 * call, then read back what arrived there. Behaviour that needs a misbehaving or outdated server
 * comes from two peers played by hand, one sending endless bodies and one limited to chosen TLS
 * versions. Trust settings, the shared client and the recorded requests outlive a single call, so
 * tests set them up and take them down around their own requests.
 */
#include "service/MyCurl.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "service/TlsEngine.h"
#include "tests/service/HttpsTestSupport.h"
#include "tests/service/LoopbackListener.h"
#include "tests/service/PlainHttpPeer.h"

namespace {

using devservice::HttpReply;
using devservice::HttpRequestRecord;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

// Sets just the status and the body, so the text need not be JSON: the retry tests send "busy" and
// "file" through it.
HttpReply JsonReply(const std::string& body, int status = 200) {
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Answers the first `failures` requests with `failStatus`, then the body.
devservice::HttpHandler FailingThen(int failures, int failStatus, const std::string& body) {
    // The counter sits behind a shared pointer because the lambda captures by value: copies of the
    // handler then count together, and the captured pointer can be used from a lambda that is not
    // mutable. It is atomic so that calls from different server threads still count correctly.
    auto count = std::make_shared<std::atomic<int>>(0);
    return [=](const HttpRequestRecord&) {
        // The old value is compared, so with `failures` = 2 the first two requests see 0 and 1 and
        // fail, and the third sees 2 and gets the body.
        if ((*count)++ < failures) return JsonReply("busy", failStatus);
        return JsonReply(body);
    };
}

// What a file holds, read through its descriptor from the start.
std::string ReadBack(int fd) {
    std::string data;
    char buffer[65536];
    // pread takes its own offset, so the position that the writer left behind does not matter and
    // is not moved. End of file and a read error both end the loop, and the caller gets what was
    // read until then.
    for (off_t at = 0;;) {
        ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return data;
}

// CMyCurl::GetFile into an anonymous file, read back into `data`.
int Download(const CString& url, std::string& data, int64_t& fileTime, CString& error, uint64_t maxBytes = 1u << 20) {
    // A memory file needs no path and no clean-up on disk. The default bound of 1u << 20 is
    // 1048576 bytes, so a larger file needs a bound of its own.
    int fd = memfd_create("download", MFD_CLOEXEC);
    int result = CMyCurl::GetFile(url, fd, maxBytes, fileTime, error);
    // Read back whatever the result was, so that a test can also check that a failed download left
    // nothing, or not too much, in the file. The descriptor stays the caller's: it is still open
    // after GetFile and is closed here.
    data = ReadBack(fd);
    close(fd);
    return result;
}

// An HTTPS server played by hand that answers every request with `head` and then body bytes without
// end, until the client goes away: a broken or hostile download server.
class EndlessHttpsPeer {
public:
    // The server is started last, in the body, because its connections run Serve, which needs
    // `head_` and a context that already has its certificate and key.
    explicit EndlessHttpsPeer(std::string head)
        : head_(std::move(head)), context_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
        SSL_CTX_use_certificate_chain_file(context_.get(), zrntest::CertPath("server.crt").c_str());
        SSL_CTX_use_PrivateKey_file(context_.get(), zrntest::CertPath("server.key").c_str(), SSL_FILETYPE_PEM);
        server_ = std::make_unique<zrntest::LoopbackServer>(
            [this](int fd, const std::atomic<bool>& stopping) { Serve(fd, stopping); });
    }
    std::string Url(const std::string& path) const {
        return "https://localhost:" + std::to_string(server_->port()) + path;
    }
    int Connections() const { return server_->Connections(); }

private:
    // Plays one connection. The engine does no socket work itself: Flush carries its output to the
    // socket and Fill brings received bytes in. The first loop takes the handshake and the request
    // head, and what follows sends until the client leaves or the server stops.
    void Serve(int fd, const std::atomic<bool>& stopping) {
        auto engine = service::TlsEngine::CreateServer(context_.get());
        std::string request;
        for (;;) {
            auto result = engine->IsHandshakeDone() ? service::TlsEngine::Result::kOk : engine->Handshake();
            // Sent before the result is looked at: a handshake step that wants more input has
            // often produced output too, and the client would wait for that while this side waits
            // for the client.
            if (!Flush(fd, *engine)) return;
            if (result == service::TlsEngine::Result::kOk) {
                char buffer[4096];
                size_t read = 0;
                result = engine->Read(buffer, sizeof buffer, &read);
                if (result == service::TlsEngine::Result::kOk) {
                    request.append(buffer, read);
                    // The blank line ends the request head. A body after it is not waited for,
                    // since the answer does not depend on it.
                    if (request.find("\r\n\r\n") != std::string::npos) break;
                    // Reads again before going back to the socket, since one receive may have
                    // brought several TLS records and waiting for more bytes then could block.
                    continue;
                }
            }
            // Wanting input is the one result that can be cured here, by receiving more. Any other
            // result, or a client that closed, ends the connection.
            if (result != service::TlsEngine::Result::kWantRead || !Fill(fd, *engine)) return;
        }
        // This only puts the head into the engine; the first Flush of the loop below sends it.
        engine->Write(head_.data(), head_.size());
        // Each round sends what is pending and then encrypts another 64 KiB. Flush is what ends it
        // on the client's side: once the client has dropped the connection a send fails.
        // `stopping` ends it when the server itself is torn down.
        const std::string chunk(64 * 1024, 'x');
        while (!stopping && Flush(fd, *engine)) engine->Write(chunk.data(), chunk.size());
    }
    // Returns false unless the whole output went out in one send. The output is consumed either
    // way, so after a false the TLS stream has a gap and the caller has to give the connection up.
    static bool Flush(int fd, service::TlsEngine& engine) {
        std::string_view out = engine.Output();
        // MSG_NOSIGNAL turns a send to a closed connection into an ordinary error. Without it
        // SIGPIPE would end the whole test process, and here the client hanging up is the expected
        // outcome.
        bool sent = out.empty() || ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
        engine.ConsumeOutput();
        return sent;
    }
    static bool Fill(int fd, service::TlsEngine& engine) {
        char buffer[16384];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the client closed its side and a negative value is an error; both end the
        // connection.
        if (n <= 0) return false;
        engine.PutInput(buffer, static_cast<size_t>(n));
        return true;
    }

    std::string head_;
    std::shared_ptr<SSL_CTX> context_;
    std::unique_ptr<zrntest::LoopbackServer> server_;  // last: it stops before the rest goes
};

// An HTTPS server played by hand with an RSA certificate of its own for "localhost", speaking only
// the TLS versions it is given and offering RSA key exchange, as old servers do; it answers each
// request with a small JSON body. `CaFile()` names its certificate, for the client to trust.
class RsaTlsPeer {
public:
    // Makes a key and a self-signed certificate in memory, limits the context to the given
    // versions, writes the certificate out for the client and then starts the server. The order
    // matters at the end: connections may arrive as soon as the server exists.
    RsaTlsPeer(int minVersion, int maxVersion) : context_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
        // The field counts from zero, so 2 means X.509 version 3, the version that may carry the
        // extensions added below.
        X509_set_version(certificate.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
        // Valid from an hour ago until 24 hours ahead, so a small difference between clocks does
        // not make the certificate look not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
        X509_NAME* name = X509_get_subject_name(certificate.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        // Issuer and subject are the same name: the certificate is its own authority, and so the
        // single file from CaFile() is enough for the client to verify it.
        X509_set_issuer_name(certificate.get(), name);
        X509_set_pubkey(certificate.get(), key.get());
        X509V3_CTX extensions;
        X509V3_set_ctx_nodb(&extensions);
        X509V3_set_ctx(&extensions, certificate.get(), certificate.get(), nullptr, nullptr, 0);
        // The client matches the host name of the URL against the alternative name, and CA:TRUE
        // lets the certificate act as the authority that signed itself.
        for (auto [nid, value] :
             {std::pair{NID_subject_alt_name, "DNS:localhost"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &extensions, nid, value);
            X509_add_ext(certificate.get(), extension, -1);
            // X509_add_ext stores a copy, so the extension made for this round still has to be
            // freed here.
            X509_EXTENSION_free(extension);
        }
        // Signed after everything else is set, because the signature covers the names, dates, key
        // and extensions; a later change would invalidate it.
        X509_sign(certificate.get(), key.get(), EVP_sha256());
        SSL_CTX_use_certificate(context_.get(), certificate.get());
        SSL_CTX_use_PrivateKey(context_.get(), key.get());
        SSL_CTX_set_min_proto_version(context_.get(), minVersion);
        SSL_CTX_set_max_proto_version(context_.get(), maxVersion);
        // Old versions need the lowest security level even to be spoken; RSA key exchange needs no
        // signature of the handshake, so a client at its default level would accept it.
        SSL_CTX_set_cipher_list(context_.get(), "AES128-SHA:AES256-SHA:AES128-GCM-SHA256:@SECLEVEL=0");
        caFile_ = folder_.Path() + "/rsa-peer.crt";
        // The file is flushed and closed when this BIO goes at the end of the constructor, before
        // a caller can ask for CaFile().
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(caFile_.c_str(), "w"), BIO_free);
        PEM_write_bio_X509(out.get(), certificate.get());
        server_ = std::make_unique<zrntest::LoopbackServer>([this](int fd, const std::atomic<bool>&) { Serve(fd); });
    }
    std::string Url(const std::string& path) const {
        return "https://localhost:" + std::to_string(server_->port()) + path;
    }
    const std::string& CaFile() const { return caFile_; }
    // The protocol version of the last handshake that completed ("" when none did).
    std::string Negotiated() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return negotiated_;
    }

private:
    // Serves one request per connection. When the handshake fails, nothing is recorded and no
    // answer is sent, so Negotiated() stays empty for a client that refused every offered version.
    void Serve(int fd) {
        SSL* ssl = SSL_new(context_.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            {
                // Serve runs on the server's side while the test reads the version from its own
                // thread. The inner block keeps the lock just for the assignment, not for the
                // blocking reads that follow.
                std::lock_guard<std::mutex> lock(mutex_);
                negotiated_ = SSL_get_version(ssl);
            }
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            // Tells the client that the stream ended on purpose. SSL_free then leaves the
            // descriptor open, since SSL_set_fd does not take it over.
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }

    // Holds the certificate file, so the path from CaFile() is valid only while the peer lives.
    // Being the first member, it is also destroyed last.
    zrntest::TempFolder folder_;
    std::shared_ptr<SSL_CTX> context_;
    std::string caFile_;
    mutable std::mutex mutex_;
    std::string negotiated_;
    std::unique_ptr<zrntest::LoopbackServer> server_;  // last: it stops before the rest goes
};

// Gives each test the shared HTTPS service and trust in its certificate. The servers that tests
// make for themselves are separate and record their own requests.
class MyCurlTest : public ::testing::Test {
protected:
    // Tests assert exact request counts, which would otherwise include what earlier tests sent.
    // Registered paths survive this call, and the redirect tests rely on that when they clear
    // between cases.
    void SetUp() override { Server().ClearRequests(); }

    static devservice::HttpsServer& Server() { return httpstest::SharedService().Https(); }
    static std::string Url(const std::string& path) { return httpstest::SharedService().Url(path); }
    static CString WideUrl(const std::string& path) { return httpstest::SharedService().WideUrl(path); }
    static std::string WriteFile(const std::string& path, const std::string& bytes) {
        return httpstest::HttpsService::WriteFile(path, bytes);
    }

    // Stays in place for the whole of each test. With the system store alone the client would
    // refuse the test certificates, as the certificate test below shows.
    httpstest::ScopedTrust trust_;
};

// ---- JSON requests ----------------------------------------------------------------------------------

TEST_F(MyCurlTest, JsonRequestSendsTheBodyAsUtf8WithTheProgramsHeadersOnly) {
    Server().AddPath("/v1/echo", [](const HttpRequestRecord&) { return JsonReply(R"({"code":"00000"})"); });
    std::string response;
    // Starts with old text to show that a successful request clears the error and does not just
    // leave it alone.
    CString error = u"stale";
    ASSERT_EQ(0, CMyCurl::RequestJSON(WideUrl("/v1/echo"), u"{\"name\":\"台積電\"}", response, error));
    EXPECT_EQ(R"({"code":"00000"})", response);
    EXPECT_TRUE(error.IsEmpty());

    auto requests = Server().RequestsTo("/v1/echo");
    ASSERT_EQ(1u, requests.size());
    const HttpRequestRecord& r = requests[0];
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ("{\"name\":\"台積電\"}", r.body);
    EXPECT_EQ("Mozilla/5.0", r.Header("User-Agent"));
    // libcurl may add "Expect: 100-continue" to a post by itself and then hold the body back until
    // the server agrees or a time limit passes.
    EXPECT_FALSE(r.HasHeader("Expect"));
    // No content type of the program's own: libcurl's default for a post.
    EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type"));
}

// A status of 400 still gives result 0 here, because the service explains a refusal inside the
// JSON body. File downloads and uploads differ: for them an error status is a failure with result
// 899.
TEST_F(MyCurlTest, JsonRequestHandsAnErrorStatusBodyToTheParser) {
    Server().AddPath("/v1/refused", [](const HttpRequestRecord&) {
        return JsonReply(R"({"code":"90001","message":"參數錯誤"})", 400);
    });
    std::string response;
    CString error;
    EXPECT_EQ(0, CMyCurl::RequestJSON(WideUrl("/v1/refused"), u"{}", response, error));
    EXPECT_EQ(R"({"code":"90001","message":"參數錯誤"})", response);
}

TEST_F(MyCurlTest, TransportFailuresGiveTheFailureTextAndNoAnswer) {
    // A port nobody listens on: take a free one and close it again.
    std::string url = httpstest::HttpsService().Url("/v1/x");

    // An answer from an earlier call must not be taken for this one's, so a failed request has to
    // empty the string.
    std::string response = "stale";
    CString error;
    EXPECT_EQ(899, CMyCurl::RequestJSON(CString::FromUtf8(url), u"{}", response, error));
    EXPECT_EQ(CString(u"CMyCurl::RequestJSON => Couldn't connect to server"), error);
    EXPECT_TRUE(response.empty());
}

TEST_F(MyCurlTest, OnlyAPeerWithATrustedCertificateForItsNameIsAcceptedAndARefusalSaysWhy) {
    struct Case {
        const char* certificate;  // of the test set
        bool systemStoreOnly;
        const char* reason;  // what the failure text says was wrong; null when accepted
    };
    // The first two rows present the same certificate and differ only in what the client trusts.
    // The "other" row comes from a trusted issuer but names another host, so the name check alone
    // refuses it.
    const Case cases[] = {
        {"server", false, nullptr},
        {"server", true, "SSL certificate problem: unable to get local issuer certificate"},  // CA not trusted
        {"unknown", false, "SSL certificate problem: unable to get local issuer certificate"},
        {"other", false, "SSL: no alternative certificate subject name matches target host name 'localhost'"},
        {"expired", false, "SSL certificate problem: certificate has expired"},
    };
    for (const Case& c : cases) {
        httpstest::HttpsService service(c.certificate);
        service.Https().AddPath("/v1/echo", [](const HttpRequestRecord&) { return JsonReply("{}"); });
        // Replaces the fixture's trust for this one round, and is set before either request so
        // that both are judged by it.
        httpstest::ScopedTrust trust(c.systemStoreOnly);
        std::string response;
        CString error;
        int64_t fileTime = 0;
        SCOPED_TRACE(std::string(c.certificate) + (c.systemStoreOnly ? ", system store only" : ""));
        if (!c.reason) {
            EXPECT_EQ(0, CMyCurl::RequestJSON(service.WideUrl("/v1/echo"), u"{}", response, error));
            EXPECT_EQ(0, Download(service.WideUrl("/v1/echo"), response, fileTime, error));
            EXPECT_EQ(2u, service.Https().RequestsTo("/v1/echo").size());
            continue;
        }
        // The general text of libcurl's error code comes first and the specific reason follows in
        // parentheses.
        const std::string text = std::string("SSL peer certificate or SSH remote key was not OK (") + c.reason + ")";
        EXPECT_EQ(899, CMyCurl::RequestJSON(service.WideUrl("/v1/echo"), u"{}", response, error));
        EXPECT_EQ(CString::FromUtf8("CMyCurl::RequestJSON => " + text), error);
        EXPECT_EQ(899, Download(service.WideUrl("/v1/echo"), response, fileTime, error));
        EXPECT_EQ(CString::FromUtf8("CMyCurl::GetFile => " + text), error);
        // The handshake fails before any HTTP is sent, so neither the path nor the body of the
        // request reaches the refused server.
        EXPECT_TRUE(service.Https().Requests().empty());
    }
}

// TLS 1.2 at least, as the ZRN connections require: a server that speaks only TLS 1.0 or 1.1 is refused
// by every request of the client (updates, the executable, the API), even with a trusted RSA
// certificate and a cipher the client could use; the same server with TLS 1.2 is accepted.
TEST_F(MyCurlTest, AServerBelowTls12IsRefused) {
    struct Case {
        const char* what;
        int minVersion;
        int maxVersion;
        bool accepted;
    } cases[] = {
        {"TLS 1.0 only", TLS1_VERSION, TLS1_VERSION, false},
        {"TLS 1.1 only", TLS1_1_VERSION, TLS1_1_VERSION, false},
        {"TLS 1.0 to 1.2", TLS1_VERSION, TLS1_2_VERSION, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RsaTlsPeer peer(c.minVersion, c.maxVersion);
        service::TlsTrustSettings trust;
        trust.caFile = peer.CaFile();
        // The trust setting is not passed to a request but set beside them, so it covers both
        // calls below and is withdrawn with nullptr once they are done.
        service::SetTlsTrustSettingsForTesting(&trust);
        std::string response;
        CString error;
        int64_t fileTime = 0;
        const int json = CMyCurl::RequestJSON(CString::FromUtf8(peer.Url("/v1/echo")), u"{}", response, error);
        // The download reuses `error`, so the text of the JSON request is kept before it is
        // overwritten.
        const CString jsonError = error;
        const int file = Download(CString::FromUtf8(peer.Url("/cdn/file")), response, fileTime, error);
        service::SetTlsTrustSettingsForTesting(nullptr);
        if (c.accepted) {
            EXPECT_EQ(0, json) << jsonError.ToUtf8();
            EXPECT_EQ(0, file) << error.ToUtf8();
            // Download put the file's content into `response`, so this checks the second answer;
            // the first is covered by its result code.
            EXPECT_EQ("{}", response);
            EXPECT_EQ("TLSv1.2", peer.Negotiated());
            continue;
        }
        EXPECT_EQ(899, json);
        EXPECT_EQ(899, file);
        // Just the beginning is compared, because the detail in parentheses comes from the TLS
        // library and its wording can differ.
        EXPECT_THAT(jsonError.ToUtf8(), StartsWith("CMyCurl::RequestJSON => SSL connect error ("));
        EXPECT_THAT(error.ToUtf8(), StartsWith("CMyCurl::GetFile => SSL connect error ("));
        // Seen from the server: no handshake completed, so the client refused the version and did
        // not merely fail after connecting.
        EXPECT_EQ("", peer.Negotiated());
        EXPECT_EQ("", response);
    }
}

TEST_F(MyCurlTest, SharedClientKeepsItsConnectionAndSerialisesItsCallers) {
    Server().AddPath("/v1/shared", [](const HttpRequestRecord& r) { return JsonReply(r.body); });
    std::string response;
    CString error;
    // Makes sure that no shared client exists, so that the next call shows what a request without
    // one does: it fails with 899 and a text, and sends nothing.
    CMyCurl::DeleteSharedClient();
    EXPECT_EQ(899, CMyCurl::RequestJSONEx(WideUrl("/v1/shared"), u"{}", response, error));
    EXPECT_THAT(error.ToUtf8(), StartsWith("CMyCurl::RequestJSON => "));

    CMyCurl::CreateSharedClient();
    std::vector<std::thread> threads;
    std::atomic<int> successes{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // Each body is different: thread 2 sends 20 to 24, thread 3 sends 30 to 34. The
                // handler echoes the body, so an answer handed to the wrong thread would not match
                // and would not be counted.
                std::string body = "{\"n\":" + std::to_string(t * 10 + i) + "}";
                std::string answer;
                CString text;
                if (CMyCurl::RequestJSONUtf8(Url("/v1/shared"), body, answer, text) == 0 && answer == body) {
                    ++successes;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(20, successes.load());
    EXPECT_EQ(0, CMyCurl::RequestJSONEx(WideUrl("/v1/shared"), u"{\"wide\":\"是\"}", response, error));
    EXPECT_EQ("{\"wide\":\"是\"}", response);
    CMyCurl::DeleteSharedClient();

    auto requests = Server().RequestsTo("/v1/shared");
    // Four threads with five requests each make 20, and the wide call adds one. The call made
    // before the client existed is not among them.
    ASSERT_EQ(21u, requests.size());
    // One connection number for all 21 shows that the connection was kept open between requests
    // and that threads waited for it and did not open more.
    for (const auto& r : requests) EXPECT_EQ(requests[0].connection, r.connection);
    // One-off requests each make their own connection.
    ASSERT_EQ(0, CMyCurl::RequestJSON(WideUrl("/v1/shared"), u"{}", response, error));
    EXPECT_NE(requests[0].connection, Server().RequestsTo("/v1/shared").back().connection);
}

// ---- Forms ------------------------------------------------------------------------------------------

TEST_F(MyCurlTest, FormPostSendsTheFormTextWithItsContentType) {
    std::string response;
    CString error;
    // The text goes out exactly as given, converted to UTF-8 but not escaped: spaces and line
    // feeds arrive raw. The caller therefore has to keep "&" out of the values or escape it, since
    // the receiver splits fields there.
    ASSERT_EQ(0, CMyCurl::PostForm(Url("/exception"), u"id=PLNX&pl=PC&st=LoginID: A1\n\n崩潰", response, error));
    EXPECT_EQ(R"({"code":"0000","message":"OK"})", response);
    auto requests = Server().RequestsTo("/exception");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("application/x-www-form-urlencoded; charset=utf-8", requests[0].Header("Content-Type"));
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
    EXPECT_EQ("id=PLNX&pl=PC&st=LoginID: A1\n\n崩潰", requests[0].body);
    EXPECT_THAT(devservice::ParseUrlEncodedForm(requests[0].body),
                ElementsAre(Pair("id", "PLNX"), Pair("pl", "PC"), Pair("st", "LoginID: A1\n\n崩潰")));
}

TEST_F(MyCurlTest, PostWithoutBodySendsTheEscapedTextPartsEachEndedByAmpersand) {
    // An empty argument to Post makes the client build the body from the added fields: keys and
    // values are both percent-encoded, so the "&" inside "1&2" becomes %26 and cannot be taken for
    // a separator.
    Server().AddPath("/form", [](const HttpRequestRecord&) { return JsonReply("{}"); });
    CMyCurl curl;
    curl.SetUrl(Url("/form"));
    curl.AddFormField("a b", "1&2");
    // A file has no place in this kind of body. The part is left out and its missing path does not
    // make the request fail.
    curl.AddFormFile("ignored", "/nonexistent", "", "");
    curl.AddFormField("名", "x=y");
    // libcurl reads a header with nothing after its colon as an order to drop that header, so
    // sending one with an empty value needs special treatment. The line feed must not reach the
    // request either.
    curl.AddHeader("X-Empty", "\n");
    ASSERT_TRUE(curl.Post(""));
    auto requests = Server().RequestsTo("/form");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("a%20b=1%262&%E5%90%8D=x%3Dy&", requests[0].body);
    EXPECT_TRUE(requests[0].HasHeader("X-Empty"));
    EXPECT_EQ("", requests[0].Header("X-Empty"));
    EXPECT_EQ(CMyCurl::kPost, curl.RequestKind());
}

TEST_F(MyCurlTest, UploadSendsTheDumpAndItsTextsAsMultipartInOrder) {
    zrntest::TempFolder folder;
    // The pattern runs through all 256 byte values, since 7 and 256 share no factor, so zero bytes
    // and line ends occur in the dump. Text handling anywhere on the way would cut or change it.
    std::string dump(70000, '\0');
    for (size_t i = 0; i < dump.size(); ++i) dump[i] = static_cast<char>(i * 7);
    SUploadFormInfo info;
    info.md5 = "0123456789abcdef0123456789abcdef";
    info.filePath = WriteFile(folder.Path() + "/20260105_090000.dmp", dump);
    info.productId = "PLNX";
    info.mac = "A1B2C3D4E5F6";
    info.reportText = "LoginID: A123\n\nErrorCode: 0xc0000005";
    info.os = "Debian 12";
    info.unused7 = "never sent";
    info.version1 = "1.0.0";
    info.version2 = "2.0.0";
    info.version3 = "3.0.0";
    std::string response;
    CString error;
    ASSERT_EQ(0, CMyCurl::UploadFile(Url("/upload"), info, response, error)) << error.ToUtf8();
    EXPECT_EQ(R"({"code":"0000","message":"OK"})", response);

    auto requests = Server().RequestsTo("/upload");
    ASSERT_EQ(1u, requests.size());
    const HttpRequestRecord& r = requests[0];
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_THAT(r.Header("Content-Type"), StartsWith("multipart/form-data; boundary="));
    auto parts = devservice::ParseMultipartForm(r.Header("Content-Type"), r.body);
    std::vector<std::pair<std::string, std::string>> fields;
    // The dump is replaced by a marker so that a failed comparison stays readable; its bytes are
    // compared separately below.
    for (const auto& part : parts) fields.emplace_back(part.name, part.fileName.empty() ? part.data : "<file>");
    // ElementsAre checks the order as well as the content. The MD5 goes out twice, as "MD5" and as
    // "pm", and `unused7` appears in no part.
    EXPECT_THAT(fields, ElementsAre(Pair("MD5", info.md5), Pair("uploadfile", "<file>"), Pair("pl", "PC"),
                                    Pair("id", "PLNX"), Pair("pn", "1.0.0"), Pair("vc", "2.0.0"), Pair("vn", "3.0.0"),
                                    Pair("pm", info.md5), Pair("os", "Debian 12"), Pair("im", "A1B2C3D4E5F6"),
                                    Pair("st", info.reportText), Pair("dev", "PC")));
    // Fatal on a wrong count, because parts[1] is used right after it.
    ASSERT_EQ(12u, parts.size());
    // The folder is not sent, only the last component of the path.
    EXPECT_EQ("20260105_090000.dmp", parts[1].fileName);
    // Compared inside EXPECT_TRUE so that a failure does not print 70000 bytes of binary data.
    EXPECT_TRUE(parts[1].data == dump);
}

TEST_F(MyCurlTest, UploadFailsWithoutSendingWhenTheDumpCannotBeRead) {
    zrntest::TempFolder folder;
    SUploadFormInfo info;
    info.md5 = "x";
    std::string response;
    CString error;
    // A link (even to a dump) and a pipe are no dump file either: nothing behind them is sent, and
    // nothing waits for a writer of the pipe.
    const std::string dump = WriteFile(folder.Path() + "/real.dmp", "dump");
    ASSERT_EQ(symlink(dump.c_str(), (folder.Path() + "/link.dmp").c_str()), 0);
    ASSERT_EQ(mkfifo((folder.Path() + "/pipe.dmp").c_str(), 0600), 0);
    // Four paths that are not a regular file: one that does not exist, a folder, a symbolic link
    // and a pipe. Opening a pipe for reading normally blocks until somebody opens it for writing,
    // so a plain open would hang this test.
    for (std::string path :
         {folder.Path() + "/missing.dmp", folder.Path(), folder.Path() + "/link.dmp", folder.Path() + "/pipe.dmp"}) {
        info.filePath = path;
        EXPECT_EQ(899, CMyCurl::UploadFile(Url("/upload"), info, response, error)) << path;
        EXPECT_THAT(error.ToUtf8(), StartsWith("CMyCurl::RequestJSON => Failed to open/read local data"));
    }
    EXPECT_TRUE(Server().RequestsTo("/upload").empty());
}

// Unlike a JSON request, an upload treats an error status as a failure even though an answer body
// came with it.
TEST_F(MyCurlTest, UploadRefusedByTheServerFails) {
    Server().AddPath("/upload-refused", [](const HttpRequestRecord&) { return JsonReply("{}", 500); });
    zrntest::TempFolder folder;
    SUploadFormInfo info;
    info.filePath = WriteFile(folder.Path() + "/a.dmp", "dump");
    std::string response;
    CString error;
    EXPECT_EQ(899, CMyCurl::UploadFile(Url("/upload-refused"), info, response, error));
    EXPECT_EQ(CString(u"CMyCurl::RequestJSON => HTTP response code said error (HTTP 500)"), error);
}

// ---- File downloads ---------------------------------------------------------------------------------

TEST_F(MyCurlTest, GetFileEscapesTheFileNameAndReportsTheServersFileTime) {
    std::string file = httpstest::SharedService().Publish("a b 台.tree", "tree data");
    // Access and modification time. The second is what the server reports for the file, and the
    // test expects it back unchanged as seconds since 1970.
    struct utimbuf times {
        1700000000, 1700000000
    };
    ASSERT_EQ(0, utime(file.c_str(), &times));

    std::string data;
    int64_t fileTime = 0;
    CString error;
    ASSERT_EQ(0, Download(WideUrl("/cdn/a b 台.tree"), data, fileTime, error)) << error.ToUtf8();
    EXPECT_EQ("tree data", data);
    EXPECT_EQ(1700000000, fileTime);
    auto requests = Server().RequestsTo("/cdn/a b 台.tree");
    ASSERT_EQ(1u, requests.size());
    // The request line carries the escaped name, with the three UTF-8 bytes of the Chinese
    // character encoded one by one, while the server looks the request up by its decoded path.
    EXPECT_EQ("/cdn/a%20b%20%E5%8F%B0.tree", requests[0].target);
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
}

TEST_F(MyCurlTest, GetFileRetriesFailedTransfersTwice) {
    struct Case {
        const char* path;
        int failures;
        int failStatus;
        int result;
        size_t requests;
        const char* error;
    };
    // At most three tries are made. Two answers of 503 are followed by a success on the third
    // request; three of them use up the tries. A 404 is final, so that row sees one request
    // although its handler would fail three times.
    const Case cases[] = {
        {"/retry/ok-third", 2, 503, 0, 3, ""},
        {"/retry/always", 3, 503, 899, 3, "CMyCurl::GetFile => HTTP response code said error (HTTP 503)"},
        {"/retry/missing", 3, 404, 899, 1, "CMyCurl::GetFile => HTTP response code said error (HTTP 404)"},
    };
    for (const Case& c : cases) {
        Server().AddPath(c.path, FailingThen(c.failures, c.failStatus, "file"));
        std::string data;
        int64_t fileTime = 0;
        CString error;
        EXPECT_EQ(c.result, Download(WideUrl(c.path), data, fileTime, error)) << c.path;
        EXPECT_EQ(c.requests, Server().RequestsTo(c.path).size()) << c.path;
        // A success must hold exactly "file": the "busy" bodies of the failed tries before it may
        // not be left in the output.
        EXPECT_EQ(c.result == 0 ? "file" : "", data) << c.path;
        if (c.result != 0) {
            EXPECT_EQ(CString::FromUtf8(c.error), error) << c.path;
        }
        // These answers carry no file time, and GetFile reports that as -1 even after a success.
        // The variable started at 0, so the value was set by the call.
        EXPECT_EQ(-1, fileTime) << c.path;
    }
}

// A file of several megabytes goes to disk in pieces as it arrives; what is written is the whole
// file, in order, to its last byte, whatever the size of the last piece.
TEST_F(MyCurlTest, ALargeFileReachesTheDiskWholeAndInOrder) {
    // 9437187 bytes: the 3 beyond a round size make the last piece short, whatever power of two
    // the pieces are.
    std::string bytes(9u * 1024 * 1024 + 3, '\0');
    // The second term shifts the pattern by one for each 4096-byte block, so a block that is
    // repeated or swapped with its neighbour changes the content.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    httpstest::SharedService().Publish("large.bin", bytes);

    zrntest::TempFolder folder;
    const std::string path = folder.Path() + "/large.bin";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    int64_t fileTime = 0;
    CString error;
    // Called directly with a bound of 64 MiB, because the default bound of Download is 1 MiB and
    // would refuse this file.
    EXPECT_EQ(0, CMyCurl::GetFile(WideUrl("/cdn/large.bin"), fd, 64u << 20, fileTime, error)) << error.ToUtf8();
    const std::string written = ReadBack(fd);
    close(fd);
    ASSERT_EQ(bytes.size(), written.size());
    EXPECT_TRUE(written == bytes);
}

TEST_F(MyCurlTest, AFileIsFetchedOverHttpsOnlyUpToItsFinalAddress) {
    // A plain HTTP server on the same machine that the redirect points at.
    zrntest::LoopbackListener plain;
    const std::string plainUrl = "http://127.0.0.1:" + std::to_string(plain.port()) + "/target";
    Server().AddRedirect("/moved", 302, "/target");
    Server().AddPath("/target", [](const HttpRequestRecord&) { return JsonReply("here"); });
    Server().AddRedirect("/to-http", 302, plainUrl);
    Server().AddRedirect("/to-file", 302, "file:///etc/passwd");

    std::string data;
    int64_t fileTime = 0;
    CString error;
    ASSERT_EQ(0, Download(WideUrl("/moved"), data, fileTime, error));
    EXPECT_EQ("here", data);
    // The refusal names scheme, host and port but not the path "/target", so what a redirect's
    // path contains does not get into the error text.
    const std::string plainOrigin = "http://127.0.0.1:" + std::to_string(plain.port());
    struct Case {
        CString url;
        const char* requested;  // the path the service saw, or null
        std::string said;
    } refused[] = {
        {WideUrl("/to-http"), "/to-http",
         "CMyCurl::GetFile => Redirect to an address that is not https refused (" + plainOrigin + ")"},
        {WideUrl("/to-file"), "/to-file",
         "CMyCurl::GetFile => Redirect to an address that is not https refused (file://)"},
        {CString::FromUtf8(plainUrl), nullptr, "CMyCurl::GetFile => Unsupported protocol"},
        {u"file:///etc/passwd", nullptr, "CMyCurl::GetFile => Unsupported protocol"},
    };
    for (const Case& c : refused) {
        // Cleared for each row so that the count below belongs to this address alone. Addresses
        // that are not https to begin with must leave it at zero.
        Server().ClearRequests();
        EXPECT_EQ(899, Download(c.url, data, fileTime, error)) << c.url.ToUtf8();
        EXPECT_EQ(c.said, error.ToUtf8()) << c.url.ToUtf8();
        EXPECT_EQ("", data);
        EXPECT_EQ(c.requested ? 1u : 0u, Server().Requests().size()) << c.url.ToUtf8();  // asked once, not again
    }
}

// Every request of the client follows redirects over https only. A 302 to a plain http address would
// take the answer of whoever is on the way for the service's, and a 307 or 308 would post the body (a
// member token, a dump) again in the clear: each is refused before anything goes there, with a text of
// its own. A redirect that stays on https is followed, a 307 or 308 with the same body.
TEST_F(MyCurlTest, EveryRequestFollowsRedirectsOverHttpsOnly) {
    httpstest::PlainHttpPeer plain;
    zrntest::TempFolder folder;
    const std::string dump = WriteFile(folder.Path() + "/a.dmp", "dump bytes");
    const std::string token = R"({"token":"member-token","acc":"A123456789"})";
    Server().AddPath("/target/x", [](const HttpRequestRecord&) { return JsonReply(R"({"code":"0000"})"); });
    // RequestJSONEx and RequestJSONUtf8 use the shared client and would fail without it, for a
    // reason that has nothing to do with redirects.
    CMyCurl::CreateSharedClient();

    // Gives the six request functions one signature so that each runs through the same checks. The
    // three JSON ones have no outcome parameter and ignore the pointer, so the outcome is checked
    // just for the other three.
    struct Kind {
        const char* name;
        const char* failureName;  // as the refusal's text names the request: the request refused
        std::function<int(const std::string& url, CString& error, CMyCurl::Outcome* outcome)> request;
    } kinds[] = {
        {"RequestJSON", "RequestJSON",
         [&](const std::string& url, CString& error, CMyCurl::Outcome*) {
             std::string response;
             return CMyCurl::RequestJSON(CString::FromUtf8(url), CString::FromUtf8(token), response, error);
         }},
        {"RequestJSONEx", "RequestJSON",
         [&](const std::string& url, CString& error, CMyCurl::Outcome*) {
             std::string response;
             return CMyCurl::RequestJSONEx(CString::FromUtf8(url), CString::FromUtf8(token), response, error);
         }},
        {"RequestJSONUtf8", "RequestJSON",
         [&](const std::string& url, CString& error, CMyCurl::Outcome*) {
             std::string response;
             return CMyCurl::RequestJSONUtf8(url, token, response, error);
         }},
        {"PostForm", "PostForm",
         [&](const std::string& url, CString& error, CMyCurl::Outcome* outcome) {
             std::string response;
             return CMyCurl::PostForm(url, u"id=PLNX&st=LoginID%3A%20A123456789", response, error, outcome);
         }},
        {"UploadFile", "UploadFile",
         [&](const std::string& url, CString& error, CMyCurl::Outcome* outcome) {
             SUploadFormInfo info;
             info.md5 = "0123456789abcdef0123456789abcdef";
             info.filePath = dump;
             std::string response;
             return CMyCurl::UploadFile(url, info, response, error, outcome);
         }},
        {"GetFile", "GetFile",
         [&](const std::string& url, CString& error, CMyCurl::Outcome* outcome) {
             int fd = memfd_create("download", MFD_CLOEXEC);
             int64_t fileTime = 0;
             int result = CMyCurl::GetFile(CString::FromUtf8(url), fd, 1u << 20, fileTime, error, outcome);
             close(fd);
             return result;
         }},
    };
    for (int status : {302, 307, 308}) {
        const std::string toHttp = "/to-http-" + std::to_string(status);
        const std::string onHttps = "/on-https-" + std::to_string(status);
        // A redirect covers the paths below its own and keeps the rest: a request for
        // /to-http-307/target/x is sent on to /target/x at the other address.
        Server().AddRedirect(toHttp, status, plain.Url(""));
        Server().AddRedirect(onHttps, status, Url(""));
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " answered " + std::to_string(status));
            Server().ClearRequests();
            CString error;
            CMyCurl::Outcome outcome;
            EXPECT_EQ(899, kind.request(Url(toHttp + "/target/x"), error, &outcome));
            EXPECT_EQ("CMyCurl::" + std::string(kind.failureName) +
                          " => Redirect to an address that is not https refused (" + plain.Url("") + ")",
                      error.ToUtf8());
            // Checked at the receiving end: the client must refuse before it sends any request
            // there, not after it has handed over the body.
            EXPECT_EQ(plain.Requests(), 0);
            EXPECT_EQ(Server().RequestsTo(toHttp + "/target/x").size(), 1u);  // asked once, not again
            if (std::string(kind.name) == "PostForm" || std::string(kind.name) == "UploadFile" ||
                std::string(kind.name) == "GetFile") {
                // The outcome separates this refusal from other failures without parsing the text,
                // and still holds the status of the redirect that caused it.
                EXPECT_EQ(outcome.refusal, CMyCurl::Refusal::kInsecureRedirect);
                EXPECT_EQ(outcome.status, status);
            }

            Server().ClearRequests();
            // Emptied so that a text printed by the next check belongs to the request that stays
            // on https.
            error.Empty();
            EXPECT_EQ(0, kind.request(Url(onHttps + "/target/x"), error, nullptr)) << error.ToUtf8();
            auto first = Server().RequestsTo(onHttps + "/target/x");
            auto then = Server().RequestsTo("/target/x");
            ASSERT_EQ(first.size(), 1u);
            ASSERT_EQ(then.size(), 1u);
            // After a 302 a client may turn a post into a GET without a body, so method and body
            // are compared for 307 and 308 only, which require both to be kept.
            if (status != 302) {
                EXPECT_EQ(then[0].method, first[0].method);
                EXPECT_TRUE(then[0].body == first[0].body);
            }
        }
    }
    // The requests that take https only refuse a plain address of their own too, naming themselves.
    for (const Kind& kind : kinds) {
        const std::string name = kind.name;
        if (name != "PostForm" && name != "UploadFile" && name != "GetFile") continue;
        SCOPED_TRACE(name + " given an http address");
        CString error;
        CMyCurl::Outcome outcome;
        EXPECT_EQ(899, kind.request(plain.Url("/target/x"), error, &outcome));
        EXPECT_EQ("CMyCurl::" + name + " => Unsupported protocol", error.ToUtf8());
        EXPECT_EQ(outcome.refusal, CMyCurl::Refusal::kNotHttps);
        EXPECT_EQ(plain.Requests(), 0);
    }
    // The shared client belongs to the whole process, so it is removed here and not left over for
    // later tests.
    CMyCurl::DeleteSharedClient();
}

TEST_F(MyCurlTest, ABodyPastItsBoundEndsTheTransferWithoutKeepingMore) {
    // 1048576 bytes, which is also the number that the failure text must quote.
    constexpr uint64_t kBound = 1u << 20;
    // Without a Content-Length the client cannot know the size beforehand and has to count bytes
    // as they arrive. The second head announces 10^12 bytes, so that transfer can be refused from
    // the head alone.
    const std::string endless = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    const std::string lying =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000000000\r\n\r\n";
    const std::string limitText = "Maximum file size exceeded (limit " + std::to_string(kBound) + " bytes)";
    for (const std::string& head : {endless, lying}) {
        SCOPED_TRACE(head == endless ? "endless body" : "lying Content-Length");
        EndlessHttpsPeer peer(head);
        // An answer kept in memory.
        CMyCurl curl;
        curl.SetUrl(peer.Url("/v1/answer"));
        curl.SetMaxBodyBytes(kBound);
        EXPECT_FALSE(curl.Post("{}"));
        EXPECT_EQ(limitText, curl.ErrorText());
        EXPECT_LE(curl.ResponseBody().size(), kBound);
        // The capacity is checked too: a string that grows by doubling could reserve well beyond
        // the bound while its size stays within it.
        EXPECT_LE(curl.ResponseBody().capacity(), kBound);
        if (head == lying) {
            EXPECT_TRUE(curl.ResponseBody().empty());  // refused before any of it
        }

        // A file: tried once, never written past the bound.
        std::string data;
        int64_t fileTime = 0;
        CString error;
        // The request above already used a connection, so the count is taken again before the
        // download. One more afterwards means that going over the bound is final and not retried
        // like a 503.
        int connections = peer.Connections();
        EXPECT_EQ(899, Download(CString::FromUtf8(peer.Url("/cdn/big.bin")), data, fileTime, error, kBound));
        EXPECT_EQ(CString::FromUtf8("CMyCurl::GetFile => " + limitText), error);
        EXPECT_LE(data.size(), kBound);
        EXPECT_EQ(connections + 1, peer.Connections());
    }
    // The answers of the service have their own bound.
    EndlessHttpsPeer peer(lying);
    std::string response;
    CString error;
    EXPECT_EQ(899, CMyCurl::RequestJSON(CString::FromUtf8(peer.Url("/v1/answer")), u"{}", response, error));
    EXPECT_EQ(CString::FromUtf8("CMyCurl::RequestJSON => Maximum file size exceeded (limit " +
                                std::to_string(CMyCurl::kMaxAnswerBytes) + " bytes)"),
              error);
}

TEST_F(MyCurlTest, AnExceptionInACallbackEndsTheTransferInsteadOfCrossingLibcurl) {
    Server().AddPath("/v1/echo", [](const HttpRequestRecord&) { return JsonReply("{}"); });
    CMyCurl curl;
    curl.SetUrl(Url("/v1/echo"));
    // libcurl is C code and an exception must not unwind through it. The client therefore has to
    // catch it inside the callback and report an abort, which is why the expected text is
    // libcurl's and the message "broken" does not show up.
    curl.SetProgressFunction([](int64_t, int64_t, int64_t, int64_t) -> int { throw std::runtime_error("broken"); });
    EXPECT_FALSE(curl.Post("{}"));
    EXPECT_EQ("Operation was aborted by an application callback", curl.ErrorText());
}

// ---- Pieces ----------------------------------------------------------------------------------------

TEST(MyCurlPieces, ResponseHeadersAreSplitAtTheFirstColon) {
    auto headers = CMyCurl::ParseHeaderText(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nLocation:  https://h:443/a \r\n\tX-Odd\t:\tv\r\n"
        "no colon here\r\n\r\n");
    EXPECT_THAT(headers, ElementsAre(Pair("Content-Type", "text/plain"), Pair("Location", "https://h:443/a"),
                                     Pair("X-Odd", "v")));
}

// The text after the last slash is treated as one file name, so "?" and "=" are escaped too and a
// query cannot be passed this way. Earlier components stay as they are, even with a space in them,
// and an address that ends in a slash has nothing to escape.
TEST(MyCurlPieces, OnlyTheLastPathComponentIsEscaped) {
    CMyCurl curl;
    EXPECT_EQ("https://h/a b/x%20y.tree", curl.EscapeLastPathComponent("https://h/a b/x y.tree"));
    EXPECT_EQ("https://h/dir/", curl.EscapeLastPathComponent("https://h/dir/"));
    EXPECT_EQ("https://h/f%3Fv%3D1", curl.EscapeLastPathComponent("https://h/f?v=1"));
}

}  // namespace
