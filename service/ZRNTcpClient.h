// ZRNTcpClient: one connection of the ZRN TCP message protocol (socket, session key, connected flag,
// host, port) with its routines: create the socket, send a frame, read a reply. The queued channel
// and the login-server client own one each and use it from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/String.h"
#include "service/BaseSocket.h"
#include "service/ZRNFrame.h"

// Results of the connection routines; GetZRNTCPErrorText gives the text shown or logged for each.
enum ZRNTCPErrorCode : int {
    ZRNTCP_NO_SOCKET = -1,
    ZRNTCP_SUCCESS = 0,
    ZRNTCP_CONNECT_FAILED = 1,
    ZRNTCP_SEND_FAILED = 2,
    ZRNTCP_RECEIVE_FAILED = 3,
    ZRNTCP_DECRYPT_FAILED = 4,
    ZRNTCP_ENCRYPT_FAILED = 5,
    ZRNTCP_KEY_FAILED = 6,
    ZRNTCP_PARSE_FAILED = 7,
    ZRNTCP_JSON_FAILED = 8,
};

// The fixed text of a result code; empty for -1 and for any code outside 0 to 8.
const CString& GetZRNTCPErrorText(int code);

struct ZRNTcpClient {
    // Each socket gets these send and receive time-outs when it is created.
    static constexpr DWORD kSocketTimeoutMs = 10000;

    // The plain or TLS socket; null until CreateClientSocket succeeds.
    std::unique_ptr<CBaseSocket> socket;
    // The session key (32 characters once the key request is built; empty before).
    std::string sessionKey;
    // Set by the owner's connect step to the socket's connect result, cleared before closing.
    bool connected = false;
    CString host;
    int port = 0;

    ZRNTcpClient();
    ~ZRNTcpClient();
    ZRNTcpClient(const ZRNTcpClient&) = delete;
    ZRNTcpClient& operator=(const ZRNTcpClient&) = delete;

    // Destroys the socket (closing it) and the record.
    static void Release(ZRNTcpClient* client);

    // For tests: the time-outs of sockets created from now on (0 restores kSocketTimeoutMs), so that
    // a test of a late answer waits a fraction of a second instead of ten.
    static void SetSocketTimeoutForTesting(DWORD milliseconds);

    // Creates a CBaseSocket (plain) or a CSslSocket, owned by the record from here on, hands it the
    // opaque context, creates the stream socket and sets both time-outs to kSocketTimeoutMs. All
    // sockets of the process are created one at a time. False only when the stream socket cannot be
    // created.
    bool CreateClientSocket(bool plain, INT_PTR context);

    // Sends the header and the body as one frame with one send: 0, ZRNTCP_SEND_FAILED unless the
    // whole frame was written, or ZRNTCP_NO_SOCKET.
    int SendFrame(const uint8_t (&header)[zrn::kRequestHeaderSize], const char* body, size_t bodyLength);
    // The same with the header given by its fields; its length is set to the body's.
    int SendFrame(zrn::RequestHeader header, const std::string& body);

    // Reads the 14-byte reply header, checks the magic (ZRNTCP_PARSE_FAILED) and goes on with
    // ReceiveFrameBody. ZRNTCP_RECEIVE_FAILED on a receive error, a time-out or a closed connection.
    int ReceiveFrameHeader(std::string& body);
    // Reads the header's length of body bytes; a length above zrn::kMaxBodyLength is
    // ZRNTCP_PARSE_FAILED and nothing is read. Flag 3 decrypts with the session key
    // (ZRNTCP_DECRYPT_FAILED when that fails, padding included), flag 0 takes the bytes as they are,
    // any other flag gives an empty body. The body is trimmed of white space at both ends.
    int ReceiveFrameBody(const uint8_t (&header)[zrn::kReplyHeaderSize], std::string& body);

private:
    // Reads exactly `length` bytes; false on an error or a closed connection.
    bool ReceiveExactly(char* buffer, size_t length);
};
