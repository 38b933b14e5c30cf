#include "service/ZRNTcpClient.h"

#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>

#include "service/SslSocket.h"
#include "service/ZRNCipher.h"

namespace {

// Every socket of the process is created under this lock.
std::mutex g_socketCreationMutex;

// The time-outs of new sockets (tests shorten them).
std::atomic<DWORD> g_socketTimeoutMs{ZRNTcpClient::kSocketTimeoutMs};

// The initial capacity of a frame's send buffer; larger frames grow it.
constexpr size_t kFrameBufferCapacity = 8200;
// The first part of a reply body that is read before more memory is taken for the rest.
constexpr size_t kFirstBodyPart = 64 * 1024;

}  // namespace

const CString& GetZRNTCPErrorText(int code) {
    static const CString kTexts[] = {
        u"Successfully", u"連線失敗",     u"封包傳送失敗", u"封包接收失敗", u"封包解密失敗",
        u"封包加密失敗", u"金鑰產生失敗", u"封包解析失敗", u"json讀取失敗",
    };
    static const CString kEmpty;
    if (code < 0 || code >= static_cast<int>(std::size(kTexts))) return kEmpty;
    return kTexts[code];
}

ZRNTcpClient::ZRNTcpClient() = default;

ZRNTcpClient::~ZRNTcpClient() = default;

void ZRNTcpClient::Release(ZRNTcpClient* client) { delete client; }

void ZRNTcpClient::SetSocketTimeoutForTesting(DWORD milliseconds) {
    g_socketTimeoutMs = milliseconds ? milliseconds : kSocketTimeoutMs;
}

bool ZRNTcpClient::CreateClientSocket(bool plain, INT_PTR context) {
    std::lock_guard<std::mutex> lock(g_socketCreationMutex);
    if (plain) {
        socket = std::make_unique<CBaseSocket>();
    } else {
        socket = std::make_unique<CSslSocket>();
    }
    socket->SetUserContext(context);
    if (!socket->CreateSocket(0, CBaseSocket::kStreamSocket, nullptr)) return false;
    socket->SetSendTimeout(g_socketTimeoutMs);
    socket->SetReceiveTimeout(g_socketTimeoutMs);
    return true;
}

int ZRNTcpClient::SendFrame(const uint8_t (&header)[zrn::kRequestHeaderSize], const char* body, size_t bodyLength) {
    if (!socket) return ZRNTCP_NO_SOCKET;
    if (bodyLength > static_cast<size_t>(INT_MAX) - zrn::kRequestHeaderSize) return ZRNTCP_SEND_FAILED;
    std::string frame;
    frame.reserve(std::max(kFrameBufferCapacity, zrn::kRequestHeaderSize + bodyLength));
    frame.append(reinterpret_cast<const char*>(header), zrn::kRequestHeaderSize);
    if (bodyLength > 0) frame.append(body, bodyLength);
    int length = static_cast<int>(frame.size());
    // A partial write is a failure: the peer would read the next frame's bytes as this body.
    if (socket->Send(frame.data(), length) != length) return ZRNTCP_SEND_FAILED;
    return ZRNTCP_SUCCESS;
}

int ZRNTcpClient::SendFrame(zrn::RequestHeader header, const std::string& body) {
    if (body.size() > UINT32_MAX) return ZRNTCP_SEND_FAILED;
    header.length = static_cast<uint32_t>(body.size());
    uint8_t bytes[zrn::kRequestHeaderSize];
    zrn::EncodeRequestHeader(header, bytes);
    return SendFrame(bytes, body.data(), body.size());
}

bool ZRNTcpClient::ReceiveExactly(char* buffer, size_t length) {
    size_t received = 0;
    while (received < length) {
        size_t missing = std::min(length - received, static_cast<size_t>(INT_MAX));
        int n = socket->Receive(buffer + received, static_cast<int>(missing));
        if (n <= 0) {
            // A closed connection (0) ends the read too: those bytes can never come.
            std::printf("接受數據失敗：%ld\n", static_cast<long>(socket->GetLastError()));
            std::fflush(stdout);
            return false;
        }
        received += static_cast<size_t>(n);
    }
    return true;
}

int ZRNTcpClient::ReceiveFrameHeader(std::string& body) {
    if (!socket) return ZRNTCP_NO_SOCKET;
    uint8_t header[zrn::kReplyHeaderSize];
    if (!ReceiveExactly(reinterpret_cast<char*>(header), sizeof header)) return ZRNTCP_RECEIVE_FAILED;
    if (!zrn::HasMagic(header)) return ZRNTCP_PARSE_FAILED;
    return ReceiveFrameBody(header, body);
}

int ZRNTcpClient::ReceiveFrameBody(const uint8_t (&header)[zrn::kReplyHeaderSize], std::string& body) {
    if (!socket) return ZRNTCP_NO_SOCKET;
    zrn::ReplyHeader reply;
    if (!zrn::DecodeReplyHeader(header, reply)) return ZRNTCP_PARSE_FAILED;
    if (reply.length > zrn::kMaxBodyLength) return ZRNTCP_PARSE_FAILED;

    // The body's whole length is reserved once, so the string never moves or doubles past it (a
    // 64 KiB reply would otherwise grow to 128 KiB, past the allocator's mmap threshold, and pay a
    // mapping and its page faults on every reply). The bytes are still read in parts that double from
    // kFirstBodyPart, and only a part being read is written: a header's length costs touched memory
    // only as far as the peer has sent bytes, not 64 MiB for a header followed by nothing.
    std::string bytes;
    bytes.reserve(reply.length);
    while (bytes.size() < reply.length) {
        const size_t have = bytes.size();
        const size_t part = std::min<size_t>(reply.length - have, std::max(kFirstBodyPart, have));
        bytes.resize(have + part);
        if (!ReceiveExactly(bytes.data() + have, part)) return ZRNTCP_RECEIVE_FAILED;
    }

    if (reply.flag == zrn::kEncryptedBody) {
        std::string plain;
        if (AesDecrypt(plain, sessionKey.data(), static_cast<int>(sessionKey.size()), bytes.data(),
                       static_cast<int>(bytes.size())) != kAesOk) {
            return ZRNTCP_DECRYPT_FAILED;
        }
        body = std::move(plain);
    } else if (reply.flag == zrn::kPlainBody) {
        body = std::move(bytes);
    } else {
        body.clear();
    }
    boost::algorithm::trim(body);
    return ZRNTCP_SUCCESS;
}
