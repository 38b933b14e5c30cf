/*
 * Computes an MD5 digest incrementally. Update gathers input in a 64-byte buffer and hands each
 * full block to Transform, which folds it into four running state words. Finalize sends the
 * padding and the bit length through the same Update path, then writes the state out as bytes for
 * HexDigest. An object serves one message: once finalized it takes no more input.
 */
#include "foundation/Md5.h"

#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// n must be 1 to 31, as in kShift; 0 would shift right by 32, which is undefined.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

CMd5::CMd5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void CMd5::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Assembling the word byte by byte gives little-endian order on any host and needs no
        // aligned input.
        x[i] = uint32_t{block[i * 4]} | (uint32_t{block[i * 4 + 1]} << 8) | (uint32_t{block[i * 4 + 2]} << 16) |
               (uint32_t{block[i * 4 + 3]} << 24);
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void CMd5::Update(const void* data, size_t length) {
    if (finalized_ || length == 0) return;
    const auto* in = static_cast<const uint8_t*>(data);
    // The bit count also tells how full the buffer is: after 70 bytes it is 560, so 560 / 8 = 70
    // and 70 & 63 = 6.
    size_t used = (count_[0] >> 3) & 63;
    uint64_t bits = (uint64_t{count_[1]} << 32 | count_[0]) + (uint64_t{length} << 3);
    count_[0] = static_cast<uint32_t>(bits);
    count_[1] = static_cast<uint32_t>(bits >> 32);

    size_t room = 64 - used;
    size_t i = 0;
    // With 60 bytes buffered and 100 arriving, 4 complete the buffer, 64 are transformed straight
    // from the input and 32 are kept.
    if (length >= room) {
        std::memcpy(buffer_ + used, in, room);
        Transform(buffer_);
        for (i = room; i + 64 <= length; i += 64) Transform(in + i);
        used = 0;
    }
    std::memcpy(buffer_ + used, in + i, length - i);
}

void CMd5::Finalize() {
    if (finalized_) return;
    uint8_t bits[8];
    // The length is saved before padding, because the Update calls below add to count_.
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<uint8_t>(count_[0] >> (8 * i));
        bits[i + 4] = static_cast<uint8_t>(count_[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    size_t used = (count_[0] >> 3) & 63;
    // Leaves exactly 8 bytes of a block for the length: 55 used bytes take 1 of padding, 56 take
    // 64.
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(kPadding, padLength);
    Update(bits, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) digest_[i * 4 + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
    }
    std::memset(buffer_, 0, sizeof(buffer_));
    count_[0] = count_[1] = 0;
    // Set last, since Update ignores input once this is true.
    finalized_ = true;
}

std::string CMd5::HexDigest() const {
    if (!finalized_) return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = kHex[digest_[i] >> 4];
        out[i * 2 + 1] = kHex[digest_[i] & 15];
    }
    return out;
}

std::string Md5HexString(const std::string& text) {
    CMd5 md5;
    md5.Update(text.data(), text.size());
    md5.Finalize();
    return md5.HexDigest();
}
