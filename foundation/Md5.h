// MD5 (RFC 1321) for the login digests and the crash reporter's file checksums. The state keeps the
// field order of the shell's MD5 object: finalized flag, block buffer, bit count (low word first),
// state words, digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CMd5 {
public:
    CMd5();

    // Adds bytes to the digest; ignored once the digest is finalized.
    void Update(const void* data, size_t length);
    // Pads, stores the digest and clears the working buffers; a second call does nothing.
    void Finalize();
    // 32 lower-case hexadecimal digits; empty before Finalize.
    std::string HexDigest() const;

    bool IsFinalized() const { return finalized_; }
    const uint8_t* Digest() const { return digest_; }

private:
    void Transform(const uint8_t block[64]);

    bool finalized_ = false;
    uint8_t buffer_[64] = {};
    uint32_t count_[2] = {0, 0};
    uint32_t state_[4];
    uint8_t digest_[16] = {};
};

// The MD5 of the string's bytes as 32 lower-case hexadecimal digits.
std::string Md5HexString(const std::string& text);
