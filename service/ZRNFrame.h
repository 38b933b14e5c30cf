// The frames of the ZRN TCP message protocol, byte by byte, shared by the client and the local
// service so that both sides agree on every constant. Every multi-byte integer is big-endian.
//
// Request frame (20-byte header, then the body):
//   0 magic 88 02 52 52 | 4 request id | 8 reserved (0) | 9 body flag | 10 api | 14 version (2 bytes)
//   | 16 body length
// Reply frame (14-byte header, then the body):
//   0 magic | 4 request id (not examined by the client) | 8 reserved | 9 body flag | 10 body length
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrn {

constexpr uint8_t kMagic[4] = {0x88, 0x02, 0x52, 0x52};
constexpr size_t kRequestHeaderSize = 20;
constexpr size_t kReplyHeaderSize = 14;

// Body flags: only the key requests travel in plain text.
constexpr uint8_t kPlainBody = 0;
constexpr uint8_t kEncryptedBody = 3;

// Operations the connection itself uses.
constexpr uint32_t kApiKeyRequest = 1;
constexpr uint32_t kApiHeartbeat = 2;

// The largest body a header may announce. A header above it is malformed (a corrupt or hostile
// peer), not a reason to allocate gigabytes.
constexpr uint32_t kMaxBodyLength = 64u << 20;

struct RequestHeader {
    uint32_t requestId = 0;
    uint8_t reserved = 0;
    uint8_t flag = kEncryptedBody;
    uint32_t api = 0;
    uint16_t version = 0;
    uint32_t length = 0;
};

struct ReplyHeader {
    uint32_t requestId = 0;
    uint8_t reserved = 0;
    uint8_t flag = kEncryptedBody;
    uint32_t length = 0;
};

inline void PutBigEndian32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

inline uint32_t GetBigEndian32(const uint8_t* in) {
    return uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | uint32_t{in[3]};
}

// Whether the first four bytes are the protocol's magic.
bool HasMagic(const uint8_t* header);

void EncodeRequestHeader(const RequestHeader& header, uint8_t out[kRequestHeaderSize]);
// False when the magic is wrong (the other fields are then left alone).
bool DecodeRequestHeader(const uint8_t in[kRequestHeaderSize], RequestHeader& header);

void EncodeReplyHeader(const ReplyHeader& header, uint8_t out[kReplyHeaderSize]);
// False when the magic is wrong.
bool DecodeReplyHeader(const uint8_t in[kReplyHeaderSize], ReplyHeader& header);

}  // namespace zrn
