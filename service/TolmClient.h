// The login-server client: one direct ZRN connection of the process to a login server of the service.
// Logins, one-time passwords, usage time and portfolios go over it as direct calls: the calling
// thread encrypts, sends and reads the reply itself, with no queue. The update step creates and
// connects the client and exchanges its key; the shell's keep-alive timer keeps it up and
// reconnects it; the closing step releases it.
//
// Every operation below holds one process-wide lock for its whole exchange, so at most one connect,
// key exchange, keep-alive or direct call uses the connection at a time.
#pragma once

#include <functional>

#include <cstdint>
#include <string>

#include "platform/String.h"
#include "service/ZRN.h"

// One direct call: its fixed request id, its api and the version of its message.
struct TolmCall {
    uint32_t requestId;
    uint32_t api;
    uint16_t version;
};

namespace tolm {

// The connection's own messages.
inline constexpr TolmCall kKeyRequest{1001, 1, 1};
inline constexpr TolmCall kKeepAlive{1002, 2, 1};

// The direct calls.
inline constexpr TolmCall kLogin{1004, 139, 4};                  // ZRNHelper::TCPLogin
inline constexpr TolmCall kRequestOtp{1005, 102, 2};             // TCPRequestOtp
inline constexpr TolmCall kOtpLogin{1006, 142, 1};               // ZRNHelper::TCPOtpLogin
inline constexpr TolmCall kConfirmLogin{1008, 140, 1};           // ZRNHelper::TCPConfirmLogin
inline constexpr TolmCall kTryLogin{1009, 141, 1};               // ZRNHelper::TCPTryLogin
inline constexpr TolmCall kUseTimeLog{1012, 127, 2};             // TCPUseTimeLog
inline constexpr TolmCall kGetPortfolio{1013, 105, 5};           // TCPGetPortfolio
inline constexpr TolmCall kSetPortfolio{1014, 106, 5};           // TCPSetPortfolio
inline constexpr TolmCall kTradePlatformLogin{1015, 104, 6};     // ZRNHelper::TCPTPLogin
inline constexpr TolmCall kTradePlatformKeyLogin{1016, 138, 1};  // TCPTPKeyLogin

}  // namespace tolm

// Creates the client record with a plain or TLS socket, chosen from "SYS\SET\ZRN.ini" as the queued
// channel chooses. False (no client) when the socket cannot be created.
bool CreateTolmClient();

// Connects to the login server at the current index of `login_servers`, on a fresh socket. Success
// records the index as `login_server_index`, starts the next connect at the first server again and
// sets the connection check's login flag; failure moves the index on to the next server and clears
// the flag. False also without servers or without a client that can be created.
bool ConnectTolm();

// The key exchange on the connected client: builds the session key, sends the plain key request and
// reads the answer. True only when the answer's "code" (copied to `code`) is "00000". A failed step
// puts its ZRNTCPErrorCode in `error` as decimal text; an unconnected client leaves both texts as
// they are.
bool TCPTolmGetKey(CString& code, CString& error);

// The keep-alive. True when the server answered it with success; otherwise the client is closed and
// released ("Tolm Disconnected!" is logged when it was connected) and the login flag cleared, so that
// the next ConnectTolm starts afresh.
bool TCPTolmHeartbeat();

// Closes and releases the client (the closing step; also after a failed reconnect).
void ReleaseTolmClient();

// The direct-call procedure. The wide JSON body goes to the server as the ANSI code page's text
// converted from "BIG5" to UTF-8; TolmDirectCallUtf8 sends bytes that are UTF-8 already. The reply
// bytes, decrypted and trimmed, go to `reply` for the operation's parser.
// Returns 0; ZRNTCP_CONNECT_FAILED at once, with nothing sent, when there is no connected client; or
// the ZRNTCPErrorCode of the step that failed. A call that failed after its request went out closes
// the connection and connects and keys it again, so that its late reply can never be read as the
// answer of the next call.
int TolmDirectCall(const TolmCall& call, const CString& body, std::string& reply);
int TolmDirectCallUtf8(const TolmCall& call, const std::string& utf8Body, std::string& reply);

// The login server being tried or in use.
ZRN::_ip_port GetCurrentLoginServer();

// For tests: whether a client exists and is connected, the index of the next connect, and a reset of
// the client and the index.
// Whether the login-server client holds a connection (the keep-alive drops it when the server stops
// answering, and the reconnection brings it back).
bool IsTolmConnected();
// Calls `listener` whenever IsTolmConnected may have changed (with the client's lock held: the
// listener must not call the client); the id unsubscribes it.
int SubscribeTolmStateChanges(std::function<void()> listener);
void UnsubscribeTolmStateChanges(int id);
bool TolmClientConnectedForTesting();
bool TolmClientExistsForTesting();
int TolmServerIndexForTesting();
void ResetTolmForTesting();
