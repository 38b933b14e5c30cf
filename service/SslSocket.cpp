#include "service/SslSocket.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "service/SocketError.h"
#include "service/TlsEngine.h"
#include "service/TlsSettings.h"

namespace {

// Encrypted bytes are read from the socket in pieces of this size: several full records at a time.
constexpr int kReceiveBufferSize = 64 * 1024;
// Plaintext is encrypted and sent a full record at a time: the peer reads and decrypts one record
// while the next is encrypted. Encrypting 64 KiB before the first send made a 64 KiB request over
// TLS about 10 % slower than bare SSL_write, which sends each record as it is made.
constexpr int kSendChunkSize = 16 * 1024;

// The process's client context, shared by every TLS socket and rebuilt when the trust settings
// change. Each session holds its own reference, so a rebuild never pulls it from under a socket.
std::mutex g_contextMutex;
std::shared_ptr<SSL_CTX> g_context;
std::string g_contextCaFile;

// The system's trust store into the context, from where ChooseSystemTrustStore says.
bool LoadSystemTrustStore(SSL_CTX* context) {
    const char* folder = X509_get_default_cert_dir();
    if (service::ChooseSystemTrustStore(
            X509_get_default_cert_file(), folder, std::getenv(X509_get_default_cert_file_env()),
            std::getenv(X509_get_default_cert_dir_env())) == service::SystemTrustStore::kHashedFolder) {
        return SSL_CTX_load_verify_dir(context, folder) == 1;
    }
    return SSL_CTX_set_default_verify_paths(context) == 1;
}

std::shared_ptr<SSL_CTX> ClientContext() {
    service::TlsTrustSettings trust = service::GetTlsTrustSettings();
    std::lock_guard<std::mutex> lock(g_contextMutex);
    if (g_context && g_contextCaFile == trust.caFile) return g_context;

    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    std::shared_ptr<SSL_CTX> owned(context, SSL_CTX_free);
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION) != 1) {
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    if (!LoadSystemTrustStore(context)) {
        WriteLog(u"[TLS]The system trust store cannot be read.", u'E');
    }
    if (!trust.caFile.empty() && SSL_CTX_load_verify_locations(context, trust.caFile.c_str(), nullptr) != 1) {
        WriteLog(CString(u"[TLS]The CA file cannot be read: ") + CString::FromUtf8(trust.caFile), u'E');
    }
    g_context = owned;
    g_contextCaFile = trust.caFile;
    return owned;
}

// The worker that builds the context ahead of the first connection (PrepareTlsClientContext). It is
// joined at exit, so that it never writes to the log while the log ends.
struct ContextPreparation {
    std::mutex mutex;
    std::thread worker;
};

ContextPreparation& Preparation() {
    static auto* preparation = new ContextPreparation;
    return *preparation;
}

void JoinContextPreparation() {
    ContextPreparation& p = Preparation();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.worker.joinable()) p.worker.join();
}

LONG HandshakeError(long verifyResult) {
    switch (verifyResult) {
        case X509_V_OK:
            return SEC_E_INTERNAL_ERROR;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return CERT_E_CN_NO_MATCH;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return CERT_E_UNTRUSTEDROOT;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return CERT_E_EXPIRED;
        default:
            return CERT_E_CHAINING;
    }
}

}  // namespace

namespace service {

void PrepareTlsClientContext() {
    ContextPreparation& p = Preparation();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.worker.joinable()) return;
    // OpenSSL's TLS half (its configuration file, its error texts) starts on the worker too, with the
    // context's first call: on this thread it cost the first window about 4 ms. Nothing orders it
    // before the exit handlers any more: OpenSSL frees nothing at exit (foundation/CryptoLibrary.cpp).
    std::atexit(&JoinContextPreparation);
    p.worker = std::thread([] { ClientContext(); });
}

}  // namespace service

struct CSslSocket::Tls {
    std::shared_ptr<SSL_CTX> context;
    std::unique_ptr<service::TlsEngine> engine;
    std::vector<char> receiveBuffer;
};

CSslSocket::CSslSocket() : m_tls(std::make_unique<Tls>()) {}

CSslSocket::~CSslSocket() { CSslSocket::Close(); }

BOOL CSslSocket::CreateSocket(UINT port, int socketType, LPCTSTR address) {
    if (!CBaseSocket::CreateSocket(port, socketType, address)) return FALSE;
    m_tls->context = ClientContext();
    if (!m_tls->context) {
        CloseSocket();
        RecordError(SEC_E_NO_CREDENTIALS);
        return FALSE;
    }
    return TRUE;
}

void CSslSocket::FailSession(LONG error) {
    m_bFailed = true;
    m_failedError = error;
    if (m_tls->engine) m_failureText = m_tls->engine->FailureText();
    RecordError(error);
}

bool CSslSocket::FlushOutput() {
    std::string_view pending = m_tls->engine->Output();
    if (pending.empty()) return true;
    if (pending.size() > static_cast<size_t>(INT32_MAX)) return false;
    int length = static_cast<int>(pending.size());
    if (PlainSend(pending.data(), length, 0) != length) return false;
    m_tls->engine->ConsumeOutput();
    return true;
}

bool CSslSocket::Handshake(const CString& targetName) {
    using Result = service::TlsEngine::Result;
    m_bHandshakeDone = false;
    m_bFailed = false;
    m_failureText.clear();
    m_tls->engine = service::TlsEngine::CreateClient(m_tls->context.get(), targetName.ToUtf8());
    if (!m_tls->engine) {
        m_failureText = "no TLS session for the server name";
        RecordError(SEC_E_INTERNAL_ERROR);
        return false;
    }
    if (m_tls->receiveBuffer.empty()) m_tls->receiveBuffer.resize(kReceiveBufferSize);
    for (;;) {
        Result result = m_tls->engine->Handshake();
        // Whatever the step produced goes out, also the alert that tells the server why it failed.
        bool sent = FlushOutput();
        if (result == Result::kOk && sent) break;
        if (result == Result::kFailed || result == Result::kClosed) {
            m_failureText = m_tls->engine->FailureText();
            RecordError(HandshakeError(m_tls->engine->VerifyResult()));
            m_tls->engine.reset();
            return false;
        }
        if (!sent) {
            m_failureText = "the handshake could not be sent";
            m_tls->engine.reset();
            return false;
        }
        int received = ReceiveFromPeer();
        if (received <= 0) {
            m_failureText = received == 0 ? "the server closed the connection during the handshake"
                                          : "the handshake could not be received";
            if (received == 0) RecordError(ERROR_VC_DISCONNECTED);
            m_tls->engine.reset();
            return false;
        }
    }
    if (m_tls->engine->VerifyResult() != X509_V_OK) {
        RecordError(SEC_E_WRONG_PRINCIPAL);
        m_tls->engine.reset();
        return false;
    }
    m_bHandshakeDone = true;
    return true;
}

BOOL CSslSocket::ConnectToAddress(const sockaddr* address, int length) {
    if (!CBaseSocket::ConnectToAddress(address, length)) return FALSE;
    return Handshake(HostNameOfAddress(address, length)) ? TRUE : FALSE;
}

BOOL CSslSocket::ConnectToHost(LPCTSTR host, UINT port) {
    if (!CBaseSocket::ConnectToHost(host, port)) return FALSE;
    return Handshake(CString(host)) ? TRUE : FALSE;
}

int CSslSocket::SessionState(int length) {
    if (!m_bHandshakeDone || !m_tls->engine) return 0;
    if (m_bFailed) {
        RecordError(m_failedError);
        return kSocketError;
    }
    return length <= 0 ? 0 : 1;
}

int CSslSocket::ReceiveFromPeer() {
    int received = PlainReceive(m_tls->receiveBuffer.data(), kReceiveBufferSize, 0);
    if (received > 0) m_tls->engine->PutInput(m_tls->receiveBuffer.data(), static_cast<size_t>(received));
    return received;
}

int CSslSocket::Send(const void* buffer, int length, int /*flags*/) {
    using Result = service::TlsEngine::Result;
    if (int state = SessionState(length); state != 1) return state;
    const char* data = static_cast<const char*>(buffer);
    for (int offset = 0; offset < length;) {
        int chunk = std::min(kSendChunkSize, length - offset);
        Result result = m_tls->engine->Write(data + offset, static_cast<size_t>(chunk));
        // A renegotiation started by the server must finish before more records can be written.
        while (result == Result::kWantRead) {
            if (!FlushOutput()) return kSocketError;
            int received = ReceiveFromPeer();
            if (received <= 0) {
                if (received == 0) RecordError(WSAECONNRESET);
                return kSocketError;
            }
            result = m_tls->engine->Write(data + offset, static_cast<size_t>(chunk));
        }
        if (result != Result::kOk) {
            FlushOutput();
            FailSession(SEC_E_INTERNAL_ERROR);
            return kSocketError;
        }
        if (!FlushOutput()) return kSocketError;
        offset += chunk;
    }
    return length;
}

int CSslSocket::Receive(void* buffer, int length, int /*flags*/) {
    using Result = service::TlsEngine::Result;
    if (int state = SessionState(length); state != 1) return state;
    char* out = static_cast<char*>(buffer);
    size_t wanted = static_cast<size_t>(length);
    size_t collected = 0;
    for (;;) {
        size_t read = 0;
        Result result = m_tls->engine->Read(out + collected, wanted - collected, &read);
        // Reading can produce records to send (alerts, a renegotiation's answer).
        bool sent = FlushOutput();
        if (result == Result::kOk) {
            collected += read;
            if (!sent) return static_cast<int>(collected);
            // Take in every record that is already complete, then hand out what was collected.
            if (collected == wanted) return static_cast<int>(collected);
            if (m_tls->engine->PendingPlaintext() == 0 && m_tls->engine->BufferedInput() == 0) {
                return static_cast<int>(collected);
            }
            continue;
        }
        if (collected > 0) return static_cast<int>(collected);
        if (!sent) return kSocketError;
        if (result == Result::kClosed) {
            RecordError(SEC_I_CONTEXT_EXPIRED);
            return 0;
        }
        if (result == Result::kFailed) {
            // A record that does not decrypt or authenticate ends the session at once; waiting for
            // more bytes would only run into the time-out.
            FailSession(SEC_E_DECRYPT_FAILURE);
            return kSocketError;
        }
        int received = ReceiveFromPeer();
        if (received < 0) return kSocketError;
        if (received == 0) return 0;
    }
}

void CSslSocket::Close() {
    if (m_tls->engine && m_bHandshakeDone && !m_bFailed && IsOpen()) {
        m_tls->engine->Shutdown();
        FlushOutput();
    }
    m_tls->engine.reset();
    m_bHandshakeDone = false;
    CloseSocket();
}
