// One TLS connection as a pipe of bytes, without a socket: the caller feeds the peer's encrypted
// bytes in, takes the encrypted bytes to send out, and reads and writes plaintext in between. The TLS
// socket of the client and the local service's TLS listener both run on it, so both sides share one
// record layer; OpenSSL stays inside the source file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct ssl_ctx_st;

namespace service {

class TlsEngine {
public:
    enum class Result {
        kOk,        // done (handshake finished, bytes read or written)
        kWantRead,  // needs more bytes from the peer
        kClosed,    // the peer ended the session with close_notify
        kFailed,    // the handshake or a record failed; the session is unusable
    };

    // A client session on `context` (taken with its own reference) for the server `serverName`: a
    // host name is sent as the server name and must match the certificate; a dotted address must be
    // one of the certificate's IP addresses. Null when OpenSSL cannot make the session or the name is
    // empty.
    static std::unique_ptr<TlsEngine> CreateClient(ssl_ctx_st* context, const std::string& serverName);
    static std::unique_ptr<TlsEngine> CreateServer(ssl_ctx_st* context);
    ~TlsEngine();
    TlsEngine(const TlsEngine&) = delete;
    TlsEngine& operator=(const TlsEngine&) = delete;

    // Advances the handshake with the input fed so far.
    Result Handshake();
    bool IsHandshakeDone() const;

    // Encrypted bytes received from the peer.
    void PutInput(const void* data, size_t length);
    // Encrypted bytes fed in but not yet decrypted.
    size_t BufferedInput() const;
    // Plaintext of a record already decrypted but not yet read.
    size_t PendingPlaintext() const;

    // Reads plaintext into `buffer`; `*read` is set when the result is kOk.
    Result Read(void* buffer, size_t capacity, size_t* read);
    // Encrypts all `length` bytes into records (at most 16 KiB of plaintext each) appended to the
    // output. kWantRead only while a renegotiation waits for the peer.
    Result Write(const void* data, size_t length);
    // Queues close_notify in the output.
    void Shutdown();

    // The encrypted bytes waiting to be sent, and their removal once sent.
    std::string_view Output() const;
    void ConsumeOutput();

    // The certificate check's result code (X509_V_OK is 0) and a readable reason of the last failure.
    long VerifyResult() const;
    const std::string& FailureText() const { return failureText_; }

private:
    struct Session;
    explicit TlsEngine(std::unique_ptr<Session> session);
    static std::unique_ptr<Session> NewSession(ssl_ctx_st* context);
    Result Classify(int rc);

    std::unique_ptr<Session> session_;
    std::string failureText_;
};

}  // namespace service
