#include "foundation/SecretCipher.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Aes256.h"
#include "foundation/Base64.h"
#include "foundation/CipherSettings.h"

namespace {

constexpr uint8_t kPadByte = 0x10;
constexpr uint8_t kZeroIv[16] = {};

SAes256Context SecretContext() {
    SAes256Context context;
    Aes256Init(&context, foundation::GetCipherSettings().secretKey.data());
    return context;
}

}  // namespace

bool Aes256CbcEncryptPadded(const uint8_t* data, size_t length, uint8_t* out, size_t outLength) {
    if (outLength % 16 != 0 || outLength < length || outLength / 16 > INT32_MAX) return false;
    if (length > 0 && out != data) std::memmove(out, data, length);
    std::memset(out + length, kPadByte, outLength - length);
    SAes256Context context = SecretContext();
    return Aes256CbcEncrypt(&context, out, kZeroIv, out, static_cast<int32_t>(outLength / 16));
}

size_t Aes256CbcDecryptUnpadded(const uint8_t* data, size_t length, uint8_t* out) {
    size_t whole = length / 16 * 16;
    if (whole / 16 > INT32_MAX) return 0;
    SAes256Context context = SecretContext();
    if (!Aes256CbcDecrypt(&context, data, kZeroIv, out, static_cast<int32_t>(whole / 16))) return 0;
    // The padding is one to sixteen bytes 0x10 at the end of the last block.
    size_t padding = 0;
    while (padding < 16 && padding < whole && out[whole - 1 - padding] == kPadByte) ++padding;
    std::memset(out + whole - padding, 0, padding);
    return whole - padding;
}

// Both work on the text's bytes in place: a long value (the saved server lists) costs a few copies of
// itself, its conversions and its base64 text, and no more.
CString EncryptString(const CString& text) {
    std::string ansi = text.ToAnsi();
    const size_t length = ansi.size();
    const size_t padded = (length / 16 + 1) * 16;
    ansi.resize(padded);
    auto* bytes = reinterpret_cast<uint8_t*>(ansi.data());
    if (!Aes256CbcEncryptPadded(bytes, length, bytes, padded)) return CString();
    return CString::FromUtf8(Base64Encode(bytes, padded));
}

CString DecryptString(const CString& text) {
    std::string bytes = Base64Decode(text.ToUtf8());
    if (bytes.size() < 16) return CString();
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    size_t length = Aes256CbcDecryptUnpadded(data, bytes.size(), data);
    // The secret is an ANSI text: it ends at its first zero byte.
    std::string_view secret(bytes.data(), length);
    return CString::FromAnsi(secret.substr(0, secret.find('\0')));
}
