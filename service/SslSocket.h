// CSslSocket: a CBaseSocket with a TLS 1.2 client layer. The connect operations run the handshake
// for the host they reach; the server must present a chain that ends in a trusted CA (the system
// store and the CA file of the settings, see TlsSettings.h) and a certificate for that host name or
// address. After the handshake every byte on the wire is a TLS record.
#pragma once

#include <memory>

#include "service/BaseSocket.h"

namespace service {

// Builds the process's TLS client context (OpenSSL's start, and the system trust store where it has
// to be read whole, take a good part of a first connection's time) on a worker of its own, so that
// the first connection finds it made. Once per process; the worker is joined at exit.
void PrepareTlsClientContext();

}  // namespace service

class CSslSocket : public CBaseSocket {
public:
    CSslSocket();
    // Sends close_notify when a session is up, then closes.
    ~CSslSocket() override;

    // Creates the socket and takes the process's TLS client context (protocol TLS 1.2, trust as
    // configured). FALSE with the error recorded when either fails.
    BOOL CreateSocket(UINT port = 0, int socketType = kStreamSocket, LPCTSTR address = nullptr) override;
    // Connect, then the handshake for the address's host name (from a reverse look-up, else the
    // dotted address). TRUE only when both succeed.
    BOOL ConnectToAddress(const sockaddr* address, int length) override;
    // Connect, then the handshake with `host` as the server name.
    BOOL ConnectToHost(LPCTSTR host, UINT port) override;

    // Encrypts and sends all `length` bytes: `length`, or kSocketError when encryption or the send
    // failed. 0 before a completed handshake.
    int Send(const void* buffer, int length, int flags = 0) override;
    // Up to `length` bytes of plaintext: first what earlier records left over (without touching the
    // network), else it waits for a complete record. Every complete record already received is
    // decrypted into the result while room is left. 0 when the peer closed the session (close_notify
    // or a closed connection), kSocketError on a socket error, a time-out or a record that fails to
    // decrypt (after which the session is unusable). 0 before a completed handshake.
    int Receive(void* buffer, int length, int flags = 0) override;
    // Sends close_notify when a session is up, then closes the socket.
    void Close() override;

    bool IsHandshakeDone() const { return m_bHandshakeDone; }
    // Why the last handshake or record failed, for log lines (empty when nothing failed).
    const std::string& GetFailureText() const { return m_failureText; }

private:
    struct Tls;

    bool Handshake(const CString& targetName);
    // Sends the records waiting in the TLS layer; false when the send failed.
    bool FlushOutput();
    // Receives what the peer sent into the TLS layer: the count, 0 when the peer closed, -1.
    int ReceiveFromPeer();
    // 1 when Send and Receive may go on; otherwise their result: 0 before the handshake (or for an
    // empty request), kSocketError once the session failed.
    int SessionState(int length);
    void FailSession(LONG error);

    std::unique_ptr<Tls> m_tls;
    bool m_bHandshakeDone = false;
    bool m_bFailed = false;
    LONG m_failedError = 0;
    std::string m_failureText;
};
