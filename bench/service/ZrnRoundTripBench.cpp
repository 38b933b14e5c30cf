// Request and answer round trips of the ZRN protocol over loopback against the local service, plain
// and over TLS, for bodies of 200 B and 64 KiB. Each benchmark also runs the same transfer (the same
// frames, the same body cipher) with the bare system calls, or with bare OpenSSL (SSL_write and
// SSL_read on the socket), and reports the transport's throughput as a ratio of that:
//   rt/s, MB/s          through ZRNTcpClient with CBaseSocket or CSslSocket
//   raw rt/s, raw MB/s  through send/recv or SSL_write/SSL_read
//   ratio               rt/s divided by raw rt/s (1.0: no cost over the bare calls)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/algorithm/string/trim.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "devservice/DevService.h"
#include "service/TlsSettings.h"
#include "service/ZRNCipher.h"
#include "service/ZRNFrame.h"
#include "service/ZRNTcpClient.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr uint32_t kApiBase = 50;  // api 50 + size index answers with a body of that size
constexpr int kSizes[] = {200, 64 * 1024};
const std::string kTimes = "20240305070809";
const std::string kCertDir = QV_DEVSERVICE_CERT_DIR;

// The fixed opening is 24 characters and the closing 2, so a size of 200 gets 174 fill characters
// and the result is exactly 200 bytes. The size must be at least 26: below that the unsigned
// subtraction wraps round and append throws.
std::string BodyOfSize(size_t size, char fill) {
    std::string body = "{\"code\":\"00000\",\"data\":\"";
    body.append(size - body.size() - 2, fill);
    body += "\"}";
    return body;
}

// Carries the same values that SessionKey() passes to MakeSessionKey, so a change in one has to be
// made in the other too.
std::string KeyRequestBody() {
    return "{\"pid\":\"PLNX\",\"app\":\"QVAPPKEY\",\"ver\":\"39\",\"platform\":\"WINDOWS\",\"device\":\"PC\","
           "\"hid\":\"0123456789AB\",\"os\":\"Windows 10 Pro\",\"times\":\"" +
           kTimes + "\"}";
}

// Each client works the key out here from constants and takes none from the server's answer. The
// AES calls read 32 bytes from it, so it must be at least that long.
std::string SessionKey() {
    std::string key;
    MakeSessionKey(key, "PLNX", "39", "Windows 10 Pro", kTimes, "QVAPPKEY");
    return key;
}

// The request frame as both clients send it: header and the body encrypted when flagged.
std::string RequestFrame(const std::string& key, uint32_t id, uint8_t flag, uint32_t api, const std::string& body) {
    std::string wire = body;
    // Reads from body and writes to wire, so source and destination are separate strings. A plain
    // frame skips this and keeps the copy made above.
    if (flag == zrn::kEncryptedBody) AesEncrypt(wire, key.data(), 32, body.data(), static_cast<int>(body.size()));
    zrn::RequestHeader header;
    header.requestId = id;
    header.flag = flag;
    header.api = api;
    header.version = 1;
    // Counts the bytes that follow the header on the wire, so it is set after encryption, which
    // can change the length.
    header.length = static_cast<uint32_t>(wire.size());
    uint8_t bytes[zrn::kRequestHeaderSize];
    zrn::EncodeRequestHeader(header, bytes);
    // The explicit length keeps the zero bytes in the header, at which a plain C string would end.
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes) + wire;
}

// The local service on free ports with an answer of each size, for the whole run.
devservice::Server& Service() {
    static TempFolder folder("qv-zrn-bench");
    // The initialiser of a static runs once, so the answers are written on the first call only,
    // and before the server below is started.
    static bool written = [] {
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            folder.Write("zrn/" + std::to_string(kApiBase + i) + "-1.json",
                         BodyOfSize(static_cast<size_t>(kSizes[i]), 'a'));
        }
        return true;
    }();
    (void)written;
    static devservice::Server* server = [] {
        devservice::Options options;
        options.fixtureFolder = folder.Path();
        options.certificateFile = kCertDir + "/server.crt";
        options.privateKeyFile = kCertDir + "/server.key";
        auto* started = new devservice::Server(options);
        std::string error;
        if (!started->Start(&error)) throw std::runtime_error(error);
        // Points the project's TLS sockets at the authority in the test certificate folder.
        // RawClient loads the same file itself. BM_ZrnRoundTrip calls Service() before it makes
        // either client, so this is in place before the first handshake.
        service::TlsTrustSettings trust{kCertDir + "/ca.crt"};
        service::SetTlsTrustSettingsForTesting(&trust);
        // Stopped before the folder goes (registered after the folder was made).
        std::atexit([] { server->Stop(); });
        return started;
    }();
    return *server;
}

// The project's client: ZRNTcpClient with CBaseSocket or CSslSocket.
class ProjectClient {
public:
    // Connecting, the TLS handshake and the key exchange all happen here, so the timed RoundTrip
    // calls pay for none of them.
    ProjectClient(bool tls, int port) {
        client_ = std::make_unique<ZRNTcpClient>();
        if (!client_->CreateClientSocket(!tls, 0) || !client_->socket->ConnectToHost(u"localhost", port)) {
            throw std::runtime_error("connect failed");
        }
        // Set before the first answer is read: RawClient, talking to the same server, decrypts
        // even the answer to the key request with this key.
        client_->sessionKey = SessionKey();
        std::string frame =
            RequestFrame(client_->sessionKey, 0, zrn::kPlainBody, zrn::kApiKeyRequest, KeyRequestBody());
        std::string reply;
        if (Send(frame) != 0 || client_->ReceiveFrameHeader(reply) != 0)
            throw std::runtime_error("key exchange failed");
    }
    // One request and its answer; the answer's length.
    size_t RoundTrip(uint32_t id, uint32_t api, const std::string& body) {
        std::string reply;
        // The frame is built and encrypted inside the timed call, as in RawClient, so both sides
        // carry the cost of the cipher.
        if (Send(RequestFrame(client_->sessionKey, id, zrn::kEncryptedBody, api, body)) != 0 ||
            client_->ReceiveFrameHeader(reply) != 0) {
            throw std::runtime_error("round trip failed");
        }
        // The caller compares this with the full body size, so the string filled by
        // ReceiveFrameHeader has to hold the whole answer body.
        return reply.size();
    }

private:
    // Takes the frame apart again because SendFrame wants header and body separately. The frame
    // must hold at least a whole header, which RequestFrame guarantees.
    int Send(const std::string& frame) {
        uint8_t header[zrn::kRequestHeaderSize];
        std::copy_n(reinterpret_cast<const uint8_t*>(frame.data()), sizeof header, header);
        return client_->SendFrame(header, frame.data() + sizeof header, frame.size() - sizeof header);
    }

    std::unique_ptr<ZRNTcpClient> client_;
};

// The same transfer over the bare calls: send/recv, or SSL_write/SSL_read on the socket.
class RawClient {
public:
    RawClient(bool tls, int port) : key_(SessionKey()) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // TCP_NODELAY sends a small frame at once; otherwise the kernel could hold it back until
        // earlier data is acknowledged, and the raw figure would include that wait.
        int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("raw connect failed");
        }
        if (tls) {
            context_ = SSL_CTX_new(TLS_client_method());
            // Equal minimum and maximum pin the connection to TLS 1.2, so the raw figure does not
            // depend on what the two ends would otherwise negotiate.
            SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
            SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
            SSL_CTX_load_verify_locations(context_, (kCertDir + "/ca.crt").c_str(), nullptr);
            // With peer verification on, SSL_connect fails if the server's certificate does not
            // lead to the loaded authority. The host set below adds the check of the name. Both
            // must be set before the handshake.
            SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
            ssl_ = SSL_new(context_);
            // The SSL object uses the descriptor without owning it, so SSL_free leaves it open and
            // the destructor closes it.
            SSL_set_fd(ssl_, fd_);
            SSL_set1_host(ssl_, "localhost");
            SSL_set_tlsext_host_name(ssl_, "localhost");
            if (SSL_connect(ssl_) != 1) throw std::runtime_error("raw TLS handshake failed");
        }
        Write(RequestFrame(key_, 0, zrn::kPlainBody, zrn::kApiKeyRequest, KeyRequestBody()));
        // The answer's length is not needed, but it has to be taken off the stream, or the first
        // RoundTrip would read it as its own.
        ReadAnswer();
    }
    ~RawClient() {
        if (ssl_) {
            // Sends the closing alert over the socket, so it comes before close. It is called once
            // and does not wait for the server's alert.
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        if (context_) SSL_CTX_free(context_);
        ::close(fd_);
    }
    size_t RoundTrip(uint32_t id, uint32_t api, const std::string& body) {
        Write(RequestFrame(key_, id, zrn::kEncryptedBody, api, body));
        return ReadAnswer();
    }

private:
    void Write(const std::string& frame) {
        size_t done = 0;
        // Either call may take only part of the frame, so the loop goes on from done until all of
        // it is sent.
        while (done < frame.size()) {
            size_t n = 0;
            if (ssl_) {
                if (SSL_write_ex(ssl_, frame.data() + done, frame.size() - done, &n) != 1) n = 0;
            } else {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return; without
                // it SIGPIPE would end the benchmark.
                ssize_t sent = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
                n = sent > 0 ? static_cast<size_t>(sent) : 0;
            }
            if (n == 0) throw std::runtime_error("raw send failed");
            done += n;
        }
    }
    // TCP keeps no message borders, so one read may bring only part of a header or body. A closed
    // connection and an error both leave n at 0 and throw, and a length of 0 returns at once.
    void ReadExactly(char* buffer, size_t length) {
        size_t done = 0;
        while (done < length) {
            size_t n = 0;
            if (ssl_) {
                if (SSL_read_ex(ssl_, buffer + done, length - done, &n) != 1) n = 0;
            } else {
                ssize_t got = ::recv(fd_, buffer + done, length - done, 0);
                n = got > 0 ? static_cast<size_t>(got) : 0;
            }
            if (n == 0) throw std::runtime_error("raw receive failed");
            done += n;
        }
    }
    size_t ReadAnswer() {
        uint8_t header[zrn::kReplyHeaderSize];
        ReadExactly(reinterpret_cast<char*>(header), sizeof header);
        zrn::ReplyHeader reply;
        if (!zrn::DecodeReplyHeader(header, reply)) throw std::runtime_error("raw answer has a wrong magic");
        // The header's length sizes the buffer, so exactly one answer is consumed and the next
        // read starts at a header.
        std::string body(reply.length, '\0');
        ReadExactly(body.data(), body.size());
        std::string plain;
        if (AesDecrypt(plain, key_.data(), 32, body.data(), static_cast<int>(body.size())) != kAesOk) {
            throw std::runtime_error("raw answer does not decrypt");
        }
        // Whitespace around the decrypted text is not part of the answer; left in, it would make
        // the length differ from the size the benchmark expects.
        boost::algorithm::trim(plain);
        return plain.size();
    }

    std::string key_;
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
};

void BM_ZrnRoundTrip(benchmark::State& state) {
    bool tls = state.range(0) != 0;
    // An index into kSizes, not a number of bytes; it also picks the api, so index 1 asks api 51
    // for the 64 KiB answer.
    size_t sizeIndex = static_cast<size_t>(state.range(1));
    size_t size = static_cast<size_t>(kSizes[sizeIndex]);
    uint32_t api = kApiBase + static_cast<uint32_t>(sizeIndex);
    devservice::Server& server = Service();
    int port = tls ? server.ZrnTlsPort() : server.ZrnPort();
    ProjectClient project(tls, port);
    RawClient raw(tls, port);
    std::string request = BodyOfSize(size, 'b');

    using Clock = std::chrono::steady_clock;
    Clock::duration projectTime{}, rawTime{};
    // The key exchange used id 0. Both clients send the same id, each on its own connection, and
    // its parity decides who goes first.
    uint32_t id = 1;
    for (auto _ : state) {
        // The two take turns at going first, so that neither always meets the server just after the
        // other's round trip.
        size_t answer = 0, rawAnswer = 0;
        Clock::duration projectTrip{}, rawTrip{};
        auto timed = [&](auto& client, size_t& got, Clock::duration& trip) {
            auto start = Clock::now();
            got = client.RoundTrip(id, api, request);
            trip = Clock::now() - start;
        };
        if (id % 2 == 1) {
            timed(project, answer, projectTrip);
            timed(raw, rawAnswer, rawTrip);
        } else {
            timed(raw, rawAnswer, rawTrip);
            timed(project, answer, projectTrip);
        }
        // Checked before the times are added, so a failed trip does not enter the sums.
        if (answer != size || rawAnswer != size) {
            state.SkipWithError("an answer of the wrong size");
            break;
        }
        projectTime += projectTrip;
        rawTime += rawTrip;
        // Only the project's trip counts as the iteration's time; the raw trip shows up in the
        // counters alone.
        state.SetIterationTime(std::chrono::duration<double>(projectTrip).count());
        ++id;
    }
    double projectSeconds = std::chrono::duration<double>(projectTime).count();
    double rawSeconds = std::chrono::duration<double>(rawTime).count();
    double trips = static_cast<double>(state.iterations());
    // Request and answer bodies are the same size, hence the factor 2: a 64 KiB trip counts 131072
    // bytes. Headers and TLS overhead are left out.
    double bytes = trips * 2.0 * static_cast<double>(size);
    if (projectSeconds > 0 && rawSeconds > 0) {
        state.counters["rt/s"] = trips / projectSeconds;
        state.counters["MB/s"] = bytes / projectSeconds / 1e6;
        state.counters["raw rt/s"] = trips / rawSeconds;
        state.counters["raw MB/s"] = bytes / rawSeconds / 1e6;
        // The number of trips cancels out of the two rates. With 40 µs raw and 50 µs through the
        // project the ratio is 0.8.
        state.counters["ratio"] = rawSeconds / projectSeconds;
    }
    state.SetLabel(std::string(tls ? "tls" : "plain") + " " + std::to_string(size) + " B");
}

BENCHMARK(BM_ZrnRoundTrip)
    ->ArgNames({"tls", "size"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
