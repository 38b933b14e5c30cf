/*
 * Derives a connection's session key and encrypts or decrypts bodies with it. AesEncrypt and
 * AesDecrypt differ only in the direction they pass to RunCipher, which checks its arguments,
 * takes a work buffer from the process's pool and runs the OpenSSL init, update and final steps in
 * that order. The caller's output is assigned only after the final step succeeds. Context and
 * buffer belong to one call and are released on every return path.
 */
#include "service/ZRNCipher.h"

#include <openssl/evp.h>

#include <memory>
#include <utility>

#include "foundation/CharPool.h"
#include "foundation/Md5.h"

namespace {

constexpr int kKeyFailed = 6;
constexpr int kBlockSize = 16;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// A block of the process's pool, returned when it goes out of scope.
class PoolBlock {
public:
    // GetBlockSize's result is kept because Free needs the class that Alloc was given. A class of
    // 0 allocates nothing, and get() then returns null.
    explicit PoolBlock(unsigned classSize)
        : size_(classSize), data_(classSize ? vnlCharPool::Instance().Alloc(classSize) : nullptr) {}
    ~PoolBlock() {
        if (data_) vnlCharPool::Instance().Free(size_, data_);
    }
    PoolBlock(const PoolBlock&) = delete;
    PoolBlock& operator=(const PoolBlock&) = delete;
    unsigned char* get() const { return reinterpret_cast<unsigned char*>(data_); }

private:
    unsigned size_;
    char* data_;
};

int RunCipher(bool encrypt, std::string& out, const char* key, int keyLength, const char* input, int inputLength) {
    if (!input || inputLength <= 0) return kAesEmptyInput;
    // OpenSSL takes no key length here and reads 32 bytes from the pointer, so a shorter key would
    // be read past its end.
    if (!key || keyLength != static_cast<int>(kSessionKeyLength)) return kAesBadKey;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context) return kAesNoContext;

    // Encryption adds up to one block of padding; decryption never yields more than it is given.
    unsigned needed = static_cast<unsigned>(inputLength) + (encrypt ? kBlockSize : 0);
    if (needed < static_cast<unsigned>(inputLength)) return kAesNoBuffer;
    PoolBlock block(vnlCharPool::GetBlockSize(needed));
    if (!block.get()) return kAesNoBuffer;

    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key);
    int ok = encrypt ? EVP_EncryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, keyBytes, nullptr)
                     : EVP_DecryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, keyBytes, nullptr);
    if (ok != 1) return kAesInitFailed;

    const auto* in = reinterpret_cast<const unsigned char*>(input);
    int produced = 0;
    // 20 input bytes encrypt to 16 here and 16 in the final step; decrypting those 32 gives 16
    // here and 4 there.
    ok = encrypt ? EVP_EncryptUpdate(context.get(), block.get(), &produced, in, inputLength)
                 : EVP_DecryptUpdate(context.get(), block.get(), &produced, in, inputLength);
    if (ok != 1) return kAesUpdateFailed;
    int last = 0;
    ok = encrypt ? EVP_EncryptFinal_ex(context.get(), block.get() + produced, &last)
                 : EVP_DecryptFinal_ex(context.get(), block.get() + produced, &last);
    if (ok != 1) return kAesFinalFailed;
    out.assign(reinterpret_cast<const char*>(block.get()), static_cast<size_t>(produced + last));
    return kAesOk;
}

}  // namespace

int MakeSessionKey(std::string& key, const std::string& pid, const std::string& ver, const std::string& os,
                   const std::string& times, const std::string& app) {
    if (pid.empty() || ver.empty() || os.empty() || app.empty()) return kKeyFailed;
    // The last character becomes the swap count, so it must be a digit: at most 9, which keeps the
    // two swapped ends of the 32 characters apart.
    if (times.size() != 14 || !IsDecimalDigit(times.back())) return kKeyFailed;

    std::string joined;
    joined.reserve(pid.size() + ver.size() + os.size() + times.size() + app.size() + 4);
    for (const std::string* field : {&pid, &ver, &os, &times, &app}) {
        if (!joined.empty()) joined += kSessionKeySeparator;
        joined += *field;
    }
    std::string hex = Md5HexString(joined);
    size_t swap = static_cast<size_t>(times.back() - '0');
    // With times ending in 3, characters 0 to 2 change places with 29 to 31; ending in 0, the
    // digest stays as it is.
    for (size_t i = 0; i < swap; ++i) std::swap(hex[i], hex[kSessionKeyLength - swap + i]);
    key = std::move(hex);
    return 0;
}

int AesEncrypt(std::string& out, const char* key, int keyLength, const char* input, int inputLength) {
    return RunCipher(true, out, key, keyLength, input, inputLength);
}

int AesDecrypt(std::string& out, const char* key, int keyLength, const char* input, int inputLength) {
    return RunCipher(false, out, key, keyLength, input, inputLength);
}
