/*
 * Converts headers between structs and wire bytes field by field, so struct padding and host byte
 * order never reach the wire. Each decoder mirrors its encoder's offsets, so the two must change
 * together. No state is kept, and bodies are left to the caller.
 */
#include "service/ZRNFrame.h"

#include <cstring>

namespace zrn {

bool HasMagic(const uint8_t* header) { return std::memcmp(header, kMagic, sizeof kMagic) == 0; }

void EncodeRequestHeader(const RequestHeader& header, uint8_t out[kRequestHeaderSize]) {
    std::memcpy(out, kMagic, sizeof kMagic);
    PutBigEndian32(out + 4, header.requestId);
    out[8] = header.reserved;
    out[9] = header.flag;
    PutBigEndian32(out + 10, header.api);
    // High byte first: version 258 (0x0102) goes out as 01 02.
    out[14] = static_cast<uint8_t>(header.version >> 8);
    out[15] = static_cast<uint8_t>(header.version);
    PutBigEndian32(out + 16, header.length);
}

bool DecodeRequestHeader(const uint8_t in[kRequestHeaderSize], RequestHeader& header) {
    if (!HasMagic(in)) return false;
    header.requestId = GetBigEndian32(in + 4);
    header.reserved = in[8];
    header.flag = in[9];
    header.api = GetBigEndian32(in + 10);
    header.version = static_cast<uint16_t>(in[14] << 8 | in[15]);
    // Passed on as read, not compared with kMaxBodyLength here.
    header.length = GetBigEndian32(in + 16);
    return true;
}

void EncodeReplyHeader(const ReplyHeader& header, uint8_t out[kReplyHeaderSize]) {
    std::memcpy(out, kMagic, sizeof kMagic);
    PutBigEndian32(out + 4, header.requestId);
    out[8] = header.reserved;
    out[9] = header.flag;
    PutBigEndian32(out + 10, header.length);
}

bool DecodeReplyHeader(const uint8_t in[kReplyHeaderSize], ReplyHeader& header) {
    // Checked before any write, so a mismatch leaves `header` untouched.
    if (!HasMagic(in)) return false;
    header.requestId = GetBigEndian32(in + 4);
    header.reserved = in[8];
    header.flag = in[9];
    header.length = GetBigEndian32(in + 10);
    return true;
}

}  // namespace zrn
