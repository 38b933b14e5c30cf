#include "foundation/SealedSecret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "platform/AtomicFile.h"
#include "platform/Identity.h"
#include "platform/Keyring.h"
#include "platform/Paths.h"

namespace foundation {

namespace {

constexpr char16_t kPrefix[] = u"S2:";
constexpr char16_t kOlderPrefix[] = u"S1:";
constexpr size_t kPrefixLength = 3;
constexpr size_t kUserSecretBytes = 32;
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr char kKdfInfo[] = "QV sealed settings secret 2";
constexpr char kOlderKdfInfo[] = "QV sealed settings secret 1";

// The user's secret in the keyring, and its file in the user's data folder.
constexpr char kKeyringName[] = "sealed-settings";
constexpr char kKeyringLabel[] = "雲杉七星 settings seal";
constexpr char kSecretFolder[] = "/qv-shell";
constexpr char kSecretFileName[] = "/UserSecret.key";

using UserSecret = std::array<unsigned char, kUserSecretBytes>;
using Key = std::array<unsigned char, kKeyBytes>;

// Wipes a key or secret when it goes out of scope.
template <class Bytes>
struct Wiped {
    Bytes bytes{};
    ~Wiped() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// One maker of the user's secret at a time in the process (the file's lock orders processes).
std::mutex& SecretMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: a worker may seal while the process ends
    return *mutex;
}

enum class ReadResult { kRead, kMissing, kUnusable };

// Reads a user's secret file: a regular file of exactly 32 bytes that belongs to this user. A file that
// others could read is made the owner's alone again.
ReadResult ReadUserSecret(const std::string& path, UserSecret& secret) {
    if (path.empty()) return ReadResult::kUnusable;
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

std::string SecretFolder() {
    const std::string data = platform::UserDataFolder();
    return data.empty() ? std::string() : data + kSecretFolder;
}

// Makes the folder of the user's secret file: the user's data folder as the XDG rules make it (0700
// for each folder made), then the secret's own folder, which must be a folder of this user and is
// made the owner's alone.
bool MakeSecretFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return false;
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    return platform::MakeOwnerOnlyFolder(folder);
}

// The keyring's copy of the user's secret (base64 of its bytes). One of another form is not used, and
// not replaced either: the keyring then counts as none.
platform::KeyringStatus ReadKeyringSecret(UserSecret& secret) {
    std::string text;
    platform::KeyringStatus status = platform::GetKeyring().Lookup(kKeyringName, &text);
    if (status == platform::KeyringStatus::kFound) {
        std::string bytes = Base64Decode(text);
        if (bytes.size() == secret.size() && Base64Encode(bytes) == text) {
            std::copy(bytes.begin(), bytes.end(), secret.begin());
        } else {
            status = platform::KeyringStatus::kUnavailable;
        }
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    OPENSSL_cleanse(text.data(), text.size());
    return status;
}

bool MakeKeyringSecret(UserSecret& secret) {
    if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) return false;
    std::string text = Base64Encode(secret.data(), secret.size());
    const bool stored = platform::GetKeyring().Store(kKeyringName, kKeyringLabel, text);
    OPENSSL_cleanse(text.data(), text.size());
    return stored;
}

// Makes the user's secret file (the caller holds its lock); one of the wrong size that this user owns
// is replaced, anything else at its place is left alone.
bool MakeSecretFile(const std::string& path, UserSecret& secret) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != geteuid())) return false;
    if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) return false;
    return platform::ReplaceFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()),
        platform::FileAccess::OwnerOnly);
}

// The user's secret to seal with: the keyring's, else the file's; when there is none, it is made in the
// keyring when one answers, else in the file.
bool LoadSealingSecret(UserSecret& secret) {
    std::lock_guard<std::mutex> lock(SecretMutex());
    const platform::KeyringStatus keyring = ReadKeyringSecret(secret);
    if (keyring == platform::KeyringStatus::kFound) return true;
    const std::string path = UserSecretFilePath();
    if (ReadUserSecret(path, secret) == ReadResult::kRead) return true;
    const std::string folder = SecretFolder();
    if (!MakeSecretFolder(folder)) {
        return keyring == platform::KeyringStatus::kMissing && MakeKeyringSecret(secret);
    }
    // Another process of this user may be making it too: its file's lock orders the makers, and each
    // looks again once it holds the lock.
    platform::FileWriteLock fileLock(path);
    if (!fileLock.Locked()) return false;
    if (keyring == platform::KeyringStatus::kMissing) {
        switch (ReadKeyringSecret(secret)) {
            case platform::KeyringStatus::kFound:
                return true;
            case platform::KeyringStatus::kMissing:
                if (MakeKeyringSecret(secret)) return true;
                break;
            case platform::KeyringStatus::kUnavailable:
                break;
        }
    }
    if (ReadUserSecret(path, secret) == ReadResult::kRead) return true;
    return MakeSecretFile(path, secret);
}

// The machine key: the board UUID, else the installation's machine id (empty when neither is known),
// read from the system at each use.
std::string MachineKey() {
    platform::MachineIdentity& identity = platform::GetMachineIdentity();
    CString key = identity.BoardUuid();
    if (key.IsEmpty()) key = identity.MachineId();
    return key.ToUtf8();
}

// HKDF-SHA256 of the user's secret, salted with the machine key.
bool DeriveKey(const UserSecret& secret, const char* info, Key& key) {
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
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info), std::strlen(info)),
        OSSL_PARAM_construct_end(),
    };
    return EVP_KDF_derive(context.get(), key.data(), key.size(), params) == 1;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Nonce, ciphertext and tag of `plain` under `key`, with `aad` authenticated.
std::optional<std::string> Seal(const Key& key, const std::string& plain, const std::string& aad) {
    std::string sealed(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    if (RAND_bytes(out, kNonceBytes) != 1) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int final = 0;
    bool ok =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), out) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), out + kNonceBytes, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), out + kNonceBytes + length, &final) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + kNonceBytes + plain.size()) == 1;
    if (!ok) return std::nullopt;
    return sealed;
}

// The plain bytes of nonce, ciphertext and tag under `key`, when the tag proves them and `aad`.
std::optional<std::string> Open(const Key& key, std::string& bytes, const std::string& aad) {
    auto* in = reinterpret_cast<unsigned char*>(bytes.data());
    const size_t cipherBytes = bytes.size() - kNonceBytes - kTagBytes;
    std::string plain(cipherBytes, '\0');
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int final = 0;
    bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), in) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in + kNonceBytes,
                          static_cast<int>(cipherBytes)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, in + kNonceBytes + cipherBytes) == 1 &&
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &final) == 1;
    if (ok) return plain;
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
}

// Opens with the key of each user's secret given, in turn.
std::optional<CString> OpenWithSecrets(const std::vector<const UserSecret*>& secrets, const char* info,
                                       std::string& bytes, const std::string& aad) {
    for (const UserSecret* secret : secrets) {
        Wiped<Key> key;
        if (!DeriveKey(*secret, info, key.bytes)) continue;
        std::optional<std::string> plain = Open(key.bytes, bytes, aad);
        if (!plain) continue;
        CString text = CString::FromUtf8(*plain);
        OPENSSL_cleanse(plain->data(), plain->size());
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::string UserSecretFilePath() {
    const std::string folder = SecretFolder();
    return folder.empty() ? std::string() : folder + kSecretFileName;
}

CString OlderUserSecretFile() { return platform::GetProgramFolder() + u"\\USER\\SET\\UserSecret.key"; }

bool IsSealedSecret(const CString& value) {
    const std::u16string_view prefix = value.View().substr(0, kPrefixLength);
    return prefix == kPrefix || prefix == kOlderPrefix;
}

bool IsSealedInOlderForm(const CString& value) { return value.View().substr(0, kPrefixLength) == kOlderPrefix; }

std::optional<CString> SealSecret(const CString& secret, std::u16string_view purpose) {
    Wiped<Key> key;
    {
        Wiped<UserSecret> userSecret;
        if (!LoadSealingSecret(userSecret.bytes) || !DeriveKey(userSecret.bytes, kKdfInfo, key.bytes)) {
            return std::nullopt;
        }
    }
    std::string plain = secret.ToUtf8();
    std::optional<std::string> sealed = Seal(key.bytes, plain, CString(purpose).ToUtf8());
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!sealed) return std::nullopt;
    return CString(kPrefix) + CString::FromUtf8(Base64Encode(*sealed));
}

std::optional<CString> OpenSealedSecret(const CString& sealed, std::u16string_view purpose) {
    if (!IsSealedSecret(sealed)) return std::nullopt;
    const bool older = IsSealedInOlderForm(sealed);
    const std::string text = CString(sealed.View().substr(kPrefixLength)).ToUtf8();
    std::string bytes = Base64Decode(text);
    // Only the whole text counts: anything the lenient decoder would skip makes the value another one.
    if (bytes.size() < kNonceBytes + kTagBytes || Base64Encode(bytes) != text) return std::nullopt;
    const std::string aad = CString(purpose).ToUtf8();

    Wiped<UserSecret> first;
    Wiped<UserSecret> second;
    std::vector<const UserSecret*> secrets;
    if (older) {
        if (ReadUserSecret(platform::ResolvePath(OlderUserSecretFile()), first.bytes) == ReadResult::kRead) {
            secrets.push_back(&first.bytes);
        }
        return OpenWithSecrets(secrets, kOlderKdfInfo, bytes, aad);
    }
    // Sealed with the keyring's secret or with the file's (the keyring may not have answered then, or
    // may not answer now): either may open it.
    {
        std::lock_guard<std::mutex> lock(SecretMutex());
        if (ReadKeyringSecret(first.bytes) == platform::KeyringStatus::kFound) secrets.push_back(&first.bytes);
    }
    if (ReadUserSecret(UserSecretFilePath(), second.bytes) == ReadResult::kRead) secrets.push_back(&second.bytes);
    return OpenWithSecrets(secrets, kKdfInfo, bytes, aad);
}

bool RemoveOlderUserSecret() {
    const std::string path = platform::ResolvePath(OlderUserSecretFile());
    if (path.empty()) return true;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    // The lock file its maker left beside it.
    const size_t slash = path.rfind('/');
    unlink((path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".lock").c_str());
    return true;
}

}  // namespace foundation
