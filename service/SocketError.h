// The error values that the sockets record, with the numbers the service client logs as
// "last error": WinSock codes for socket failures, security-status codes for TLS failures, and the
// system codes of platform/LastError.h (ERROR_OUTOFMEMORY, ERROR_VC_DISCONNECTED).
#pragma once

#include "platform/LastError.h"
#include "platform/Types.h"

constexpr LONG WSAEINTR = 10004;
constexpr LONG WSAEBADF = 10009;
constexpr LONG WSAEACCES = 10013;
constexpr LONG WSAEFAULT = 10014;
constexpr LONG WSAEINVAL = 10022;
constexpr LONG WSAEMFILE = 10024;
constexpr LONG WSAEWOULDBLOCK = 10035;
constexpr LONG WSAEINPROGRESS = 10036;
constexpr LONG WSAEALREADY = 10037;
constexpr LONG WSAENOTSOCK = 10038;
constexpr LONG WSAEMSGSIZE = 10040;
constexpr LONG WSAEAFNOSUPPORT = 10047;
constexpr LONG WSAEADDRINUSE = 10048;
constexpr LONG WSAEADDRNOTAVAIL = 10049;
constexpr LONG WSAENETDOWN = 10050;
constexpr LONG WSAENETUNREACH = 10051;
constexpr LONG WSAECONNABORTED = 10053;
constexpr LONG WSAECONNRESET = 10054;
constexpr LONG WSAENOBUFS = 10055;
constexpr LONG WSAEISCONN = 10056;
constexpr LONG WSAENOTCONN = 10057;
constexpr LONG WSAESHUTDOWN = 10058;
constexpr LONG WSAETIMEDOUT = 10060;
constexpr LONG WSAECONNREFUSED = 10061;
constexpr LONG WSAEHOSTUNREACH = 10065;
constexpr LONG WSAHOST_NOT_FOUND = 11001;
constexpr LONG WSATRY_AGAIN = 11002;
constexpr LONG WSANO_RECOVERY = 11003;
constexpr LONG WSANO_DATA = 11004;

// Security-status codes of the TLS layer.
constexpr LONG SEC_E_OK = 0;
constexpr LONG SEC_I_CONTEXT_EXPIRED = 0x00090317;
constexpr LONG SEC_E_INTERNAL_ERROR = static_cast<LONG>(0x80090304);
constexpr LONG SEC_E_NO_CREDENTIALS = static_cast<LONG>(0x8009030E);
constexpr LONG SEC_E_WRONG_PRINCIPAL = static_cast<LONG>(0x80090322);
constexpr LONG SEC_E_ILLEGAL_MESSAGE = static_cast<LONG>(0x80090326);
constexpr LONG SEC_E_DECRYPT_FAILURE = static_cast<LONG>(0x80090330);
constexpr LONG CERT_E_EXPIRED = static_cast<LONG>(0x800B0101);
constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109);
constexpr LONG CERT_E_CHAINING = static_cast<LONG>(0x800B010A);
constexpr LONG CERT_E_CN_NO_MATCH = static_cast<LONG>(0x800B010F);

namespace service {

// The WinSock code for a POSIX errno value of a socket call; an errno without a WinSock counterpart
// is returned unchanged.
LONG SocketErrorFromErrno(int err);
// The WinSock code for a getaddrinfo() failure.
LONG SocketErrorFromResolver(int gaiError);

}  // namespace service
