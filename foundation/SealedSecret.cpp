#include "foundation/SealedSecret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>

#include "foundation/Base64.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/Identity.h"
#include "platform/Paths.h"

namespace foundation {

namespace {

constexpr char16_t kPrefix[] = u"S1:";
constexpr size_t kUserSecretBytes = 32;
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr char kKdfInfo[] = "QV sealed settings secret 1";

using UserSecret = std::array<unsigned char, kUserSecretBytes>;
using Key = std::array<unsigned char, kKeyBytes>;

// Wipes a key or secret when it goes out of scope.
template <class Bytes>
struct Wiped {
    Bytes bytes{};
    ~Wiped() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

enum class ReadResult { kRead, kMissing, kUnusable };

// Reads the user's secret: a regular file of exactly 32 bytes that belongs to this user. A file that
// others could read is made the owner's alone again.
ReadResult ReadUserSecret(const std::string& path, UserSecret& secret) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kUnusable;
    struct stat st {};
    ReadResult result = ReadResult::kUnusable;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_size == static_cast<off_t>(kUserSecretBytes)) {
        if ((st.st_mode & 077) != 0) fchmod(fd, 0600);
        size_t done = 0;
        while (done < secret.size()) {
            ssize_t n = read(fd, secret.data() + done, secret.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done == secret.size()) result = ReadResult::kRead;
    }
    close(fd);
    return result;
}

// Reads the user's secret, making it first when `make` is set and there is none (or only one of the
// wrong size that this user owns). Writers of the secret take its file lock, so two processes never
// make two.
bool LoadUserSecret(UserSecret& secret, bool make) {
    const CString file = UserSecretFile();
    std::string path = platform::ResolvePath(file);
    if (path.empty()) return false;
    ReadResult read = ReadUserSecret(path, secret);
    if (read == ReadResult::kRead || !make) return read == ReadResult::kRead;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != geteuid())) return false;
    const CString folder = platform::GetProgramFolder();
    CreateDirectory(folder + u"\\USER");
    CreateDirectory(folder + u"\\USER\\SET");
    path = platform::ResolvePath(file);
    platform::FileWriteLock lock(path);
    if (!lock.Locked()) return false;
    read = ReadUserSecret(path, secret);
    if (read == ReadResult::kRead) return true;
    if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) return false;
    return platform::ReplaceFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()),
        platform::FileAccess::OwnerOnly);
}

// The machine key: the board UUID, else the installation's machine id (empty when neither is known).
std::string MachineKey() {
    platform::MachineIdentity& identity = platform::GetMachineIdentity();
    CString key = identity.BoardUuid();
    if (key.IsEmpty()) key = identity.MachineId();
    return key.ToUtf8();
}

// HKDF-SHA256 of the user's secret, salted with the machine key.
bool DeriveKey(const UserSecret& secret, Key& key) {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    if (!kdf) return false;
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    if (!context) return false;
    std::string salt = "machine:" + MachineKey();
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kKdfInfo), sizeof kKdfInfo - 1),
        OSSL_PARAM_construct_end(),
    };
    return EVP_KDF_derive(context.get(), key.data(), key.size(), params) == 1;
}

// The key of this machine and user; with `make`, the user's secret is made when there is none.
bool LoadKey(Key& key, bool make) {
    Wiped<UserSecret> userSecret;
    return LoadUserSecret(userSecret.bytes, make) && DeriveKey(userSecret.bytes, key);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

CString UserSecretFile() { return platform::GetProgramFolder() + u"\\USER\\SET\\UserSecret.key"; }

bool IsSealedSecret(const CString& value) { return value.View().substr(0, 3) == kPrefix; }

std::optional<CString> SealSecret(const CString& secret, std::u16string_view purpose) {
    Wiped<Key> key;
    if (!LoadKey(key.bytes, true)) return std::nullopt;
    const std::string plain = secret.ToUtf8();
    const std::string aad = CString(purpose).ToUtf8();
    std::string sealed(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    if (RAND_bytes(out, kNonceBytes) != 1) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int final = 0;
    bool ok =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), out) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), out + kNonceBytes, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), out + kNonceBytes + length, &final) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + kNonceBytes + plain.size()) == 1;
    if (!ok) return std::nullopt;
    return CString(kPrefix) + CString::FromUtf8(Base64Encode(sealed));
}

std::optional<CString> OpenSealedSecret(const CString& sealed, std::u16string_view purpose) {
    if (!IsSealedSecret(sealed)) return std::nullopt;
    const std::string text = CString(sealed.View().substr(3)).ToUtf8();
    std::string bytes = Base64Decode(text);
    // Only the whole text counts: anything the lenient decoder would skip makes the value another one.
    if (bytes.size() < kNonceBytes + kTagBytes || Base64Encode(bytes) != text) return std::nullopt;
    Wiped<Key> key;
    if (!LoadKey(key.bytes, false)) return std::nullopt;
    const std::string aad = CString(purpose).ToUtf8();
    auto* in = reinterpret_cast<unsigned char*>(bytes.data());
    const size_t cipherBytes = bytes.size() - kNonceBytes - kTagBytes;
    std::string plain(cipherBytes, '\0');
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int final = 0;
    bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), in) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in + kNonceBytes,
                          static_cast<int>(cipherBytes)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, in + kNonceBytes + cipherBytes) == 1 &&
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &final) == 1;
    CString secret = ok ? CString::FromUtf8(plain) : CString();
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok) return std::nullopt;
    return secret;
}

}  // namespace foundation
