/*
 * Checks how a session key is derived from client details and a time, and how message bodies are
 * encrypted and decrypted with a 32-byte key. Fixed expected values pin the exact key text and
 * cipher bytes, so a change that still round-trips but would no longer match a peer is caught. The
 * tests share only a constant key and can run in any order. Failure cases fill the output
 * beforehand to prove that a refused call leaves it untouched.
 */
#include "service/ZRNCipher.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/TestSupport.h"

namespace {

// These 32 characters are the key bytes themselves, not hex to decode into 16, the same form
// MakeSessionKey gives its result.
const std::string kKey = "0123456789abcdef0123456789abcdef";

// The last digit sets how many characters move at each end. With 5, the middle 22 of 32 stay put;
// even 9 would leave 14, so the ends never overlap.
TEST(SessionKeyTest, IsTheDigestWithEndsExchangedByTheLastDigitOfTheTime) {
    struct Case {
        const char* times;
        const char* key;
    } cases[] = {
        // MD5 of "PLNX|39|Windows 10 Pro|<times>|QVAPPKEY"; a last digit 0 leaves it as it is.
        {"20240305070800", "6fc5f5bfd195e18f360bb6e8d3ea1ddb"},
        // digest 0aada14db1702f7b3573841f83ccae0a: the first five and the last five change places.
        {"20240305070805", "cae0a14db1702f7b3573841f83c0aada"},
    };
    for (const Case& c : cases) {
        std::string key;
        EXPECT_EQ(MakeSessionKey(key, "PLNX", "39", "Windows 10 Pro", c.times, "QVAPPKEY"), 0) << c.times;
        EXPECT_EQ(key, c.key) << c.times;
    }
}

// Covers each text field empty, then times of 13 and 15 characters, and one of 14 whose last
// character is no digit and so gives no exchange count.
TEST(SessionKeyTest, RefusesFieldsThatCannotMakeAKey) {
    struct Case {
        const char *pid, *ver, *os, *times, *app;
    } cases[] = {
        {"", "39", "os", "20240305070800", "app"},     {"PLNX", "", "os", "20240305070800", "app"},
        {"PLNX", "39", "", "20240305070800", "app"},   {"PLNX", "39", "os", "20240305070800", ""},
        {"PLNX", "39", "os", "2024030507080", "app"},  {"PLNX", "39", "os", "202403050708000", "app"},
        {"PLNX", "39", "os", "2024030507080x", "app"},
    };
    for (const Case& c : cases) {
        std::string key = "unchanged";
        EXPECT_EQ(MakeSessionKey(key, c.pid, c.ver, c.os, c.times, c.app), 6)
            << c.pid << "/" << c.times << "/" << c.app;
        EXPECT_EQ(key, "unchanged");
    }
}

TEST(BodyCipherTest, EncryptsWithPkcs7PaddingInEcbMode) {
    std::string out;
    ASSERT_EQ(AesEncrypt(out, kKey.data(), 32, "a", 1), kAesOk);
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(out.data()), out.size()), "6037a93293ea1d54006d242ab4dcfc64");
    // A whole block gains a whole block of padding; ECB encrypts equal blocks alike.
    ASSERT_EQ(AesEncrypt(out, kKey.data(), 32, "0123456789abcdef", 16), kAesOk);
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(out.data()), out.size()),
              "f83c9a60dc0cdb98219f79d6d5db16358aa36241fde8df054dc325c6c695b89e");
}

TEST(BodyCipherTest, DecryptsWhatItEncrypted) {
    // Lengths sit on both sides of a block edge; 0 is left out because empty input is refused.
    for (size_t length : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{5000}, size_t{70000}}) {
        std::string plain(length, '\0');
        // The pattern repeats every 256 bytes and includes zero, first at index 219, so the long
        // bodies fail if a length is taken from a terminator.
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i * 7 + 3);
        std::string cipher;
        ASSERT_EQ(AesEncrypt(cipher, kKey.data(), 32, plain.data(), static_cast<int>(plain.size())), kAesOk);
        // Padding is always added: 15 bytes give 16, but 16 and 17 both give 32.
        EXPECT_EQ(cipher.size(), (length / 16 + 1) * 16);
        std::string back;
        ASSERT_EQ(AesDecrypt(back, kKey.data(), 32, cipher.data(), static_cast<int>(cipher.size())), kAesOk);
        EXPECT_EQ(back, plain) << length;
    }
}

TEST(BodyCipherTest, ReportsEveryFailureAndLeavesTheOutputAlone) {
    std::string cipher;
    ASSERT_EQ(AesEncrypt(cipher, kKey.data(), 32, "{\"code\":\"00000\"}", 16), kAesOk);
    // Only the padding reveals a wrong key, and roughly one in 256 would pass by chance, so
    // replacing either key can break that case.
    const std::string otherKey = "fedcba9876543210fedcba9876543210";
    const std::string shortKey = kKey.substr(0, 31);
    const std::string longKey = kKey + "x";
    struct Case {
        const char* name;
        bool encrypt;
        const std::string* key;
        std::string input;
        int expected;
    } cases[] = {
        {"empty input", true, &kKey, "", kAesEmptyInput},
        {"empty input to decrypt", false, &kKey, "", kAesEmptyInput},
        {"31-byte key", true, &shortKey, "x", kAesBadKey},
        {"33-byte key", false, &longKey, cipher, kAesBadKey},
        {"not whole blocks", false, &kKey, cipher.substr(0, 17), kAesFinalFailed},
        {"another key's body", false, &otherKey, cipher, kAesFinalFailed},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        int rc = c.encrypt ? AesEncrypt(out, c.key->data(), static_cast<int>(c.key->size()), c.input.data(),
                                        static_cast<int>(c.input.size()))
                           : AesDecrypt(out, c.key->data(), static_cast<int>(c.key->size()), c.input.data(),
                                        static_cast<int>(c.input.size()));
        EXPECT_EQ(rc, c.expected) << c.name;
        EXPECT_EQ(out, "unchanged") << c.name;
    }
}

TEST(BodyCipherTest, InputsBeyondTheLargestPoolBlockFail) {
    std::string big(8u << 20, 'x');
    std::string out;
    // 8 MiB plus a block of padding needs more than the largest class.
    EXPECT_EQ(AesEncrypt(out, kKey.data(), 32, big.data(), static_cast<int>(big.size())), kAesNoBuffer);
    // 8388592 bytes plus 16 of padding make exactly 8 MiB, which must still fit.
    big.resize((8u << 20) - 16);
    EXPECT_EQ(AesEncrypt(out, kKey.data(), 32, big.data(), static_cast<int>(big.size())), kAesOk);
    EXPECT_EQ(out.size(), 8u << 20);
}

}  // namespace
