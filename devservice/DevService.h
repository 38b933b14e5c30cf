// The local service: a stand-in for the service's servers that runs on this machine's loopback
// interface, for tests and for running the program on one machine. It speaks the ZRN protocol, plain
// and over TLS, answers from a fixture folder, and can be told to misbehave the ways a network and a
// broken server do. Boost.Asio and OpenSSL stay inside its source files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace devservice {

class HttpsServer;

// How the service answers requests (the key exchange is always answered properly).
enum class Misbehaviour {
    kNone,
    kSplitBytes,       // every byte of the answer in its own write, with a short pause between them
    kCloseMidHeader,   // ten bytes of the answer's header, then the connection is closed
    kWrongMagic,       // the answer's header starts with other bytes than the magic
    kOversizedLength,  // the header announces one byte more than the protocol's bound, no body
    kBadBody,          // an encrypted body whose padding is invalid under the session key
    kSilent,           // the request is read and never answered
    kTwoRecords,       // TLS: header and body in two records sent with one write
    kCorruptRecord,    // TLS: the answer's record is damaged on the wire, so it fails to decrypt
    kLateByOne,        // each answer is held back and sent just before the next request's answer
};

// The two ZRN channels: the queued channel of the message servers and the direct channel of the
// login servers. Each has its own listeners and its own answers (Fixtures.h).
enum class ZrnChannel { kQueued, kLogin };

// The names used on the command line ("none", "split-bytes", "close-mid-header", "wrong-magic",
// "oversized-length", "bad-body", "silent", "two-records", "corrupt-record", "late-by-one").
const char* MisbehaviourName(Misbehaviour misbehaviour);
bool ParseMisbehaviour(std::string_view name, Misbehaviour* misbehaviour);

// How a probe port answers the login's connection check (ProbeListener.h).
enum class ProbeBehaviour {
    kEcho,       // sends back what it receives, as it arrives
    kSplitEcho,  // sends back what it receives in two writes with a pause between them
    kSilent,     // reads and never answers
    kClose,      // accepts the connection and closes it at once
};

// The names used on the command line ("echo", "split-echo", "silent", "close").
const char* ProbeBehaviourName(ProbeBehaviour behaviour);
bool ParseProbeBehaviour(std::string_view name, ProbeBehaviour* behaviour);

// One probe port: 0 takes a free port.
struct ProbeListenerOptions {
    int port = 0;
    ProbeBehaviour behaviour = ProbeBehaviour::kEcho;
};

struct Options {
    // The fixture folder; see Fixtures.h for its layout.
    std::string fixtureFolder;
    // Listeners bind to this address, which must be a loopback address.
    std::string bindAddress = "127.0.0.1";
    // The ZRN listeners' ports: 0 takes a free port, -1 switches the listener off.
    int zrnPort = 0;
    int zrnTlsPort = 0;
    // The login-server channel's listeners, the same way.
    int tolmPort = 0;
    int tolmTlsPort = 0;
    // The HTTPS listener's port (API paths, file downloads, crash reports; HttpsEndpoints.h): 0 takes a
    // free port, -1 switches it off.
    int httpsPort = 0;
    // Free ports are picked where the kernel gives none (ListenPort.h), so that a later run can ask
    // for them again: a program folder's service.
    bool keptPorts = false;
    // The first this many crash-dump uploads are refused ({"code":"0001"}).
    int failedUploads = 0;
    // The probe ports of the connection check, one listener each; by default one echo on a free port.
    std::vector<ProbeListenerOptions> probes{ProbeListenerOptions{}};
    // The server certificate (PEM, chain allowed) and its private key, for the TLS listeners.
    std::string certificateFile;
    std::string privateKeyFile;
    Misbehaviour misbehaviour = Misbehaviour::kNone;
    // The body flag of the answers: 3 encrypted (the default), 0 plain, any other value is sent as it
    // is with the plain body.
    uint8_t replyFlag = 3;
    // The program only: a program folder whose endpoint and trust settings are pointed at the service
    // once it runs (ProgramFolder.h); none when empty.
    std::string programFolder;
    // Where the service's own log lines go; none when empty.
    std::function<void(const std::string&)> log;
};

// A request as the service received it, its body decrypted.
struct ReceivedRequest {
    uint32_t requestId = 0;
    uint8_t flag = 0;
    uint32_t api = 0;
    uint16_t version = 0;
    std::string body;
    bool tls = false;
    ZrnChannel channel = ZrnChannel::kQueued;
};

class Server {
public:
    // The number of most recent requests that ReceivedRequests keeps.
    static constexpr size_t kKeptRequests = 256;

    explicit Server(Options options);
    // Stops the service.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the listeners and starts the service's thread. False with a reason when an address, a
    // port, the certificate or the key cannot be used.
    bool Start(std::string* error);
    // Closes every listener and connection and joins the thread; harmless when not started.
    void Stop();

    // The bound ports (-1 when the listener is off or the service has not started).
    int ZrnPort() const;
    int ZrnTlsPort() const;
    int TolmPort() const;
    int TolmTlsPort() const;
    // The port of the probe listener at `index` of Options::probes (-1 when there is none).
    int ProbePort(size_t index) const;
    int HttpsPort() const;
    // The HTTPS side while the service runs with it (null otherwise): its base address, the paths it
    // answers, the requests it received.
    HttpsServer* Https();

    // Changes the behaviour for the answers that follow, on every connection.
    void SetMisbehaviour(Misbehaviour misbehaviour);
    void SetReplyFlag(uint8_t flag);

    // The most recent requests, oldest first.
    std::vector<ReceivedRequest> ReceivedRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devservice
