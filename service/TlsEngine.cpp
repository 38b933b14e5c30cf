/*
 * Runs OpenSSL over two memory BIOs, so nothing here blocks or touches the network. PutInput fills
 * the input BIO; Handshake, Read and Write consume it or append records to the output BIO, which
 * the caller sends from Output and then empties with ConsumeOutput. A kWantRead result means
 * feeding more input and repeating the call. Handshake, Read and Write clear OpenSSL's per-thread
 * error queue first and pass failures to Classify, which depends on that.
 */
#include "service/TlsEngine.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>

namespace service {

struct TlsEngine::Session {
    SSL* ssl = nullptr;
    BIO* input = nullptr;   // owned by ssl
    BIO* output = nullptr;  // owned by ssl

    ~Session() {
        if (ssl) SSL_free(ssl);
    }
};

namespace {

bool IsIpAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

}  // namespace

std::unique_ptr<TlsEngine::Session> TlsEngine::NewSession(ssl_ctx_st* context) {
    if (!context) return nullptr;
    auto session = std::make_unique<TlsEngine::Session>();
    session->ssl = SSL_new(context);
    if (!session->ssl) return nullptr;
    session->input = BIO_new(BIO_s_mem());
    session->output = BIO_new(BIO_s_mem());
    if (!session->input || !session->output) {
        // The BIOs are not attached to the SSL yet, so the session's destructor would not free
        // them. BIO_free accepts null.
        BIO_free(session->input);
        BIO_free(session->output);
        return nullptr;
    }
    // An empty input buffer means "wait for the peer", not end of file.
    BIO_set_mem_eof_return(session->input, -1);
    // Ownership of both BIOs passes to the SSL here; from now on SSL_free alone releases them.
    SSL_set_bio(session->ssl, session->input, session->output);
    return session;
}

TlsEngine::TlsEngine(std::unique_ptr<Session> session) : session_(std::move(session)) {}

// Defaulted here, where Session is a complete type; the header only declares it.
TlsEngine::~TlsEngine() = default;

std::unique_ptr<TlsEngine> TlsEngine::CreateClient(ssl_ctx_st* context, const std::string& serverName) {
    if (serverName.empty()) return nullptr;
    auto session = NewSession(context);
    if (!session) return nullptr;
    SSL* ssl = session->ssl;
    SSL_set_connect_state(ssl);
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    if (IsIpAddress(serverName)) {
        // Addresses are not sent as a server name; the certificate must list the address itself.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), serverName.c_str()) != 1) return nullptr;
    } else {
        // Rejects wildcards inside a label: "*.example.com" may match, "w*.example.com" may not.
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // This sets the name the certificate is checked against; the next call only sends it to
        // the server. Neither replaces the other.
        if (SSL_set1_host(ssl, serverName.c_str()) != 1) return nullptr;
        if (SSL_set_tlsext_host_name(ssl, serverName.c_str()) != 1) return nullptr;
    }
    return std::unique_ptr<TlsEngine>(new TlsEngine(std::move(session)));
}

std::unique_ptr<TlsEngine> TlsEngine::CreateServer(ssl_ctx_st* context) {
    auto session = NewSession(context);
    if (!session) return nullptr;
    SSL_set_accept_state(session->ssl);
    return std::unique_ptr<TlsEngine>(new TlsEngine(std::move(session)));
}

// SSL_get_error looks at the error queue as well as `rc`, so a stale entry would turn a plain
// kWantRead into a failure.
TlsEngine::Result TlsEngine::Classify(int rc) {
    int error = SSL_get_error(session_->ssl, rc);
    switch (error) {
        case SSL_ERROR_WANT_READ:
            return Result::kWantRead;
        case SSL_ERROR_ZERO_RETURN:
            return Result::kClosed;
        default:
            break;
    }
    unsigned long code = ERR_peek_last_error();
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        failureText_ = text;
    } else {
        // With an empty queue only the SSL error number is left: 5 gives "TLS failure 5".
        failureText_ = "TLS failure " + std::to_string(error);
    }
    long verify = SSL_get_verify_result(session_->ssl);
    if (verify != X509_V_OK) {
        failureText_ += " (certificate: ";
        failureText_ += X509_verify_cert_error_string(verify);
        failureText_ += ")";
    }
    ERR_clear_error();
    return Result::kFailed;
}

TlsEngine::Result TlsEngine::Handshake() {
    ERR_clear_error();
    int rc = SSL_do_handshake(session_->ssl);
    if (rc == 1) return Result::kOk;
    return Classify(rc);
}

bool TlsEngine::IsHandshakeDone() const { return SSL_is_init_finished(session_->ssl) == 1; }

void TlsEngine::PutInput(const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // BIO_write counts in int; 3 GiB cast directly would become negative.
        int chunk = length > INT_MAX ? INT_MAX : static_cast<int>(length);
        int written = BIO_write(session_->input, bytes, chunk);
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

size_t TlsEngine::BufferedInput() const { return BIO_ctrl_pending(session_->input); }

size_t TlsEngine::PendingPlaintext() const {
    int pending = SSL_pending(session_->ssl);
    return pending > 0 ? static_cast<size_t>(pending) : 0;
}

TlsEngine::Result TlsEngine::Read(void* buffer, size_t capacity, size_t* read) {
    ERR_clear_error();
    size_t got = 0;
    int rc = SSL_read_ex(session_->ssl, buffer, capacity, &got);
    if (rc == 1) {
        if (read) *read = got;
        return Result::kOk;
    }
    return Classify(rc);
}

TlsEngine::Result TlsEngine::Write(const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ERR_clear_error();
        size_t written = 0;
        int rc = SSL_write_ex(session_->ssl, bytes, length, &written);
        if (rc != 1) return Classify(rc);
        bytes += written;
        length -= written;
    }
    return Result::kOk;
}

// Does not wait for the peer's close_notify. The second clear keeps a failure here from reaching
// other OpenSSL calls on this thread.
void TlsEngine::Shutdown() {
    ERR_clear_error();
    SSL_shutdown(session_->ssl);
    ERR_clear_error();
}

// The view points into the BIO's own memory: use it before any call that may add output, and
// before ConsumeOutput.
std::string_view TlsEngine::Output() const {
    char* data = nullptr;
    long length = BIO_get_mem_data(session_->output, &data);
    if (length <= 0 || !data) return {};
    return std::string_view(data, static_cast<size_t>(length));
}

// Drops everything queued, so a partly sent view must be finished first.
void TlsEngine::ConsumeOutput() { (void)BIO_reset(session_->output); }

// X509_V_OK also when the peer presented no certificate, so it proves nothing before the handshake
// is done.
long TlsEngine::VerifyResult() const { return SSL_get_verify_result(session_->ssl); }

}  // namespace service
