/*
 * Translates POSIX socket errors and getaddrinfo() failures into WinSock numbers through two
 * switches that keep no state of their own. The resolver's switch hands over to the errno one when
 * the cause is a system error.
 */
#include "service/SocketError.h"

#include <netdb.h>

#include <cerrno>

namespace service {

LONG SocketErrorFromErrno(int err) {
    switch (err) {
        case EINTR:
            return WSAEINTR;
        case EBADF:
            return WSAEBADF;
        case EACCES:
            return WSAEACCES;
        case EFAULT:
            return WSAEFAULT;
        case EINVAL:
            return WSAEINVAL;
        case EMFILE:
        case ENFILE:
            return WSAEMFILE;
        case EINPROGRESS:
            return WSAEINPROGRESS;
        case EALREADY:
            return WSAEALREADY;
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EMSGSIZE:
            return WSAEMSGSIZE;
        case EAFNOSUPPORT:
            return WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return WSAENETDOWN;
        case ENETUNREACH:
            return WSAENETUNREACH;
        case ECONNABORTED:
            return WSAECONNABORTED;
        case ECONNRESET:
        // Sending on a connection the peer has closed can give EPIPE instead of ECONNRESET; both
        // become 10054.
        case EPIPE:
            return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM:
            return WSAENOBUFS;
        case EISCONN:
            return WSAEISCONN;
        case ENOTCONN:
            return WSAENOTCONN;
        case ESHUTDOWN:
            return WSAESHUTDOWN;
        // A blocking socket reports its send or receive time-out as EAGAIN: that is a time-out, never
        // "try again" with bytes counted as sent.
        case EAGAIN:
        case ETIMEDOUT:
            return WSAETIMEDOUT;
        case ECONNREFUSED:
            return WSAECONNREFUSED;
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return WSAEHOSTUNREACH;
        // Zero also lands here and stays 0.
        default:
            return err;
    }
}

LONG SocketErrorFromResolver(int gaiError) {
    switch (gaiError) {
        case EAI_AGAIN:
            return WSATRY_AGAIN;
        case EAI_FAIL:
            return WSANO_RECOVERY;
        case EAI_NODATA:
            return WSANO_DATA;
        case EAI_MEMORY:
            return WSAENOBUFS;
        // EAI_SYSTEM only says that errno holds the cause, so convert before another call can
        // overwrite errno; ETIMEDOUT there, for example, gives 10060.
        case EAI_SYSTEM:
            return SocketErrorFromErrno(errno);
        // EAI_NONAME ends here, as does any code without a case, even 0, so call this only after
        // getaddrinfo() has failed.
        default:
            return WSAHOST_NOT_FOUND;
    }
}

}  // namespace service
