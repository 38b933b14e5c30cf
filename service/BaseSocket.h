// CBaseSocket: the blocking stream socket under a ZRN connection. Every call blocks until it is done,
// the peer closes, or the socket's send or receive time-out runs out; a time-out is an error, never a
// short success. The owner hands in an opaque context value before creation that no operation reads.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

struct sockaddr;

class CBaseSocket {
public:
    // The socket types of CreateSocket (the system's SOCK_STREAM).
    static constexpr int kStreamSocket = 1;
    // The result of Send and Receive on an error.
    static constexpr int kSocketError = -1;

    CBaseSocket();
    // Closes the socket.
    virtual ~CBaseSocket();
    CBaseSocket(const CBaseSocket&) = delete;
    CBaseSocket& operator=(const CBaseSocket&) = delete;

    // Creates the IPv4 socket; binds it when a port or a local address is given. TRUE on success.
    virtual BOOL CreateSocket(UINT port = 0, int socketType = kStreamSocket, LPCTSTR address = nullptr);
    virtual void SetUserContext(INT_PTR value) { m_userContext = value; }
    INT_PTR GetUserContext() const { return m_userContext; }

    // Connects to an address (an IPv4 sockaddr_in). TRUE on success.
    virtual BOOL ConnectToAddress(const sockaddr* address, int length);
    // Resolves the host (a name or a dotted address) and connects to its first IPv4 address.
    virtual BOOL ConnectToHost(LPCTSTR host, UINT port);

    // Sends all `length` bytes: returns `length`, or kSocketError when the peer is gone, the send
    // time-out ran out or the socket failed (the error is recorded). Never a partial count.
    virtual int Send(const void* buffer, int length, int flags = 0);
    // Receives what is there, waiting for at least one byte: the count, 0 when the peer closed the
    // connection, kSocketError on an error or a time-out.
    virtual int Receive(void* buffer, int length, int flags = 0);
    // Closes the socket; harmless when it is not open.
    virtual void Close();

    // Send and receive time-outs in milliseconds (0: wait for ever). The send time-out also bounds
    // the connect.
    BOOL SetSendTimeout(DWORD milliseconds);
    BOOL SetReceiveTimeout(DWORD milliseconds);

    bool IsOpen() const { return m_hSocket >= 0; }
    // The last error this socket recorded (a WinSock or security-status code), 0 when none.
    LONG GetLastError() const { return m_lastError; }

protected:
    // The plain socket operations, also used by the TLS layer for its own records.
    int PlainSend(const void* buffer, int length, int flags);
    int PlainReceive(void* buffer, int length, int flags);
    void CloseSocket();
    // Records an error in the socket and as the thread's last error (GetLastError).
    void RecordError(LONG error);
    // The host name that a connect by address reached (for checking a server's certificate): the
    // name from a reverse look-up, else the dotted address.
    static CString HostNameOfAddress(const sockaddr* address, int length);

private:
    BOOL SetTimeout(int option, DWORD milliseconds);

    int m_hSocket = -1;
    INT_PTR m_userContext = 0;
    LONG m_lastError = 0;
};
