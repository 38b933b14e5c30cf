/*
 * Wraps one blocking IPv4 descriptor and reports failed operations as WinSock-style codes.
 * CreateSocket has to succeed first: setting time-outs, connecting and transferring data all
 * refuse a descriptor of -1 with WSAENOTSOCK. ConnectToHost resolves a name and hands the address
 * on to ConnectToAddress, while Send and Receive go straight to the plain functions. CloseSocket
 * puts the descriptor back to -1, after which the same object can create a new socket.
 */
#include "service/BaseSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/SocketError.h"

// The header states the value itself, so its users need no system socket header; the build stops
// here if the two ever differ.
static_assert(CBaseSocket::kStreamSocket == SOCK_STREAM);

CBaseSocket::CBaseSocket() = default;

CBaseSocket::~CBaseSocket() { CloseSocket(); }

void CBaseSocket::RecordError(LONG error) {
    // A successful call leaves this value in place, so it describes the latest failure, not the
    // latest call.
    m_lastError = error;
    ::SetLastError(static_cast<DWORD>(error));
}

BOOL CBaseSocket::CreateSocket(UINT port, int socketType, LPCTSTR address) {
    // An open socket is kept as it is; the owner has to close it before creating another.
    if (m_hSocket >= 0) {
        RecordError(WSAEISCONN);
        return FALSE;
    }
    // The descriptor stays local until binding has succeeded, so a failure in the binding step has
    // to close it and leaves the object without a socket.
    int fd = ::socket(AF_INET, socketType | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        RecordError(service::SocketErrorFromErrno(errno));
        return FALSE;
    }
    if (socketType == SOCK_STREAM) {
        // Frames are written with one call each and answered at once: waiting to fill a segment
        // would only add latency to every request.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // A port alone binds on all local interfaces. An address alone leaves port 0, for which the
    // system picks a free one. With neither, nothing is bound and the connect chooses both.
    if (port != 0 || (address && *address)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (address && *address) {
            std::string text = CString(address).ToUtf8();
            if (::inet_pton(AF_INET, text.c_str(), &local.sin_addr) != 1) {
                ::close(fd);
                // inet_pton reports malformed text through its result and not through errno, hence
                // the fixed code.
                RecordError(WSAEINVAL);
                return FALSE;
            }
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            // Recorded before the close, which may overwrite errno.
            RecordError(service::SocketErrorFromErrno(errno));
            ::close(fd);
            return FALSE;
        }
    }
    m_hSocket = fd;
    return TRUE;
}

BOOL CBaseSocket::SetTimeout(int option, DWORD milliseconds) {
    if (m_hSocket < 0) {
        RecordError(WSAENOTSOCK);
        return FALSE;
    }
    // 1500 ms becomes 1 s and 500000 microseconds. 0 ms gives a zero timeval, which the system
    // takes as no time-out.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    if (::setsockopt(m_hSocket, SOL_SOCKET, option, &tv, sizeof tv) != 0) {
        RecordError(service::SocketErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CBaseSocket::SetSendTimeout(DWORD milliseconds) { return SetTimeout(SO_SNDTIMEO, milliseconds); }

BOOL CBaseSocket::SetReceiveTimeout(DWORD milliseconds) { return SetTimeout(SO_RCVTIMEO, milliseconds); }

BOOL CBaseSocket::ConnectToAddress(const sockaddr* address, int length) {
    if (m_hSocket < 0) {
        RecordError(WSAENOTSOCK);
        return FALSE;
    }
    if (!address || length < static_cast<int>(sizeof(sockaddr_in)) || address->sa_family != AF_INET) {
        RecordError(WSAEAFNOSUPPORT);
        return FALSE;
    }
    if (::connect(m_hSocket, address, static_cast<socklen_t>(length)) == 0) return TRUE;
    int err = errno;
    if (err == EINTR) {
        // The connect goes on in the background; wait for it within the send time-out.
        timeval tv{};
        socklen_t tvLength = sizeof tv;
        ::getsockopt(m_hSocket, SOL_SOCKET, SO_SNDTIMEO, &tv, &tvLength);
        // A zero timeval means no limit, which poll expects as -1; 2 s and 500000 microseconds
        // become 2500 ms.
        int timeoutMs =
            (tv.tv_sec == 0 && tv.tv_usec == 0) ? -1 : static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
        pollfd pfd{m_hSocket, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&pfd, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            RecordError(WSAETIMEDOUT);
            return FALSE;
        }
        socklen_t errLength = sizeof err;
        // SO_ERROR puts the outcome of the finished attempt into `err` in place of EINTR, and 0
        // means connected. errno counts only when the poll or this query itself failed.
        if (ready < 0 || ::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &err, &errLength) != 0) err = errno;
        if (err == 0) return TRUE;
    }
    // The send time-out ends a blocking connect with EINPROGRESS.
    RecordError(err == EINPROGRESS ? WSAETIMEDOUT : service::SocketErrorFromErrno(err));
    return FALSE;
}

BOOL CBaseSocket::ConnectToHost(LPCTSTR host, UINT port) {
    if (m_hSocket < 0) {
        RecordError(WSAENOTSOCK);
        return FALSE;
    }
    if (!host || !*host || port > 0xFFFF) {
        RecordError(WSAEINVAL);
        return FALSE;
    }
    std::string name = CString(host).ToUtf8();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        RecordError(service::SocketErrorFromResolver(rc));
        return FALSE;
    }
    // Copied out because freeaddrinfo releases the list. The AF_INET hint makes the entry a
    // sockaddr_in, and its port is filled in below because the look-up was given no service.
    sockaddr_in target{};
    std::memcpy(&target, found->ai_addr, sizeof target);
    ::freeaddrinfo(found);
    target.sin_port = htons(static_cast<uint16_t>(port));
    // The qualified name bypasses virtual dispatch, so a derived class's ConnectToAddress is not
    // run from here.
    return CBaseSocket::ConnectToAddress(reinterpret_cast<sockaddr*>(&target), sizeof target);
}

int CBaseSocket::PlainSend(const void* buffer, int length, int flags) {
    if (m_hSocket < 0) {
        RecordError(WSAENOTSOCK);
        return kSocketError;
    }
    if (length <= 0) return 0;
    const char* data = static_cast<const char*>(buffer);
    int sent = 0;
    while (sent < length) {
        // The system may take only part of the data: of 1000 bytes it may accept 600, and the next
        // round sends 400 from offset 600. MSG_NOSIGNAL turns a closed peer into an error code
        // instead of a SIGPIPE that could end the process.
        ssize_t n = ::send(m_hSocket, data + sent, static_cast<size_t>(length - sent), flags | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            RecordError(service::SocketErrorFromErrno(errno));
            // Earlier rounds may already have sent bytes, and the caller does not learn how many,
            // so the same buffer cannot simply be sent again on this connection.
            return kSocketError;
        }
        sent += static_cast<int>(n);
    }
    return sent;
}

int CBaseSocket::PlainReceive(void* buffer, int length, int flags) {
    if (m_hSocket < 0) {
        RecordError(WSAENOTSOCK);
        return kSocketError;
    }
    if (length <= 0) return 0;
    for (;;) {
        ssize_t n = ::recv(m_hSocket, buffer, static_cast<size_t>(length), flags);
        // One successful read ends the call, even with fewer bytes than asked for; a caller that
        // needs a full record has to loop. 0 means the peer closed, as a `length` of 0 or less
        // returned earlier.
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        RecordError(service::SocketErrorFromErrno(errno));
        return kSocketError;
    }
}

int CBaseSocket::Send(const void* buffer, int length, int flags) { return PlainSend(buffer, length, flags); }

int CBaseSocket::Receive(void* buffer, int length, int flags) { return PlainReceive(buffer, length, flags); }

void CBaseSocket::CloseSocket() {
    if (m_hSocket < 0) return;
    ::close(m_hSocket);
    // Makes a second close do nothing; the system may by then have given the old number to another
    // descriptor.
    m_hSocket = -1;
}

void CBaseSocket::Close() { CloseSocket(); }

CString CBaseSocket::HostNameOfAddress(const sockaddr* address, int length) {
    char host[1025] = {};
    if (::getnameinfo(address, static_cast<socklen_t>(length), host, sizeof host, nullptr, 0, 0) != 0) return CString();
    return CString::FromUtf8(host);
}
