#include <gtest/gtest.h>

#include "foundation/Base64.h"
#include "foundation/CipherSettings.h"
#include "foundation/SecretCipher.h"
#include "tests/foundation/TestSupport.h"

// The expected texts were made with `openssl enc -aes-256-cbc -nopad` over the padded bytes, under the
// default settings-secret key and a zero IV.
TEST(SecretCipherTest, EncryptsWithTheDefaultKeyAsOpensslDoes) {
    EXPECT_EQ(EncryptString(u"abc"), u"esKpp/77vYaYPGMJnnp4cg==");
    EXPECT_EQ(EncryptString(u""), u"KWCY3zJffM7pF7BFVJGemg==");  // one block of padding
    EXPECT_EQ(DecryptString(u"esKpp/77vYaYPGMJnnp4cg=="), u"abc");
}

TEST(SecretCipherTest, RoundTripsAndSizesTheBufferByAnsiBytes) {
    struct Case {
        const char16_t* text;
        int base64Length;
    } cases[] = {
        {u"", 24},
        {u"abc", 24},
        {u"123456789012345", 24},           // 15 bytes: one block
        {u"1234567890123456", 44},          // 16 bytes: a whole block of padding follows
        {u"密碼測試", 24},                  // 8 Big5 bytes
        {u"交易密碼測試帳號", 44},          // 16 Big5 bytes, 8 characters
        {u"pass word=with;symbols\"", 44},  // 23 bytes
    };
    for (const auto& c : cases) {
        CString encrypted = EncryptString(c.text);
        EXPECT_EQ(encrypted.GetLength(), c.base64Length) << CString(c.text).ToUtf8();
        EXPECT_EQ(DecryptString(encrypted), c.text) << CString(c.text).ToUtf8();
    }
}

TEST(SecretCipherTest, DecryptionRemovesOnlyThePadding) {
    // A byte 0x10 inside the secret is part of it, not padding.
    const char16_t secret[] = {u'a', 0x10, u'b', 0};
    EXPECT_EQ(DecryptString(EncryptString(secret)), secret);
}

TEST(SecretCipherTest, MalformedTextsGiveAnEmptyOrPartialSecretWithoutFailing) {
    EXPECT_EQ(DecryptString(u""), u"");
    EXPECT_EQ(DecryptString(u"not base64 at all!"), u"");
    EXPECT_EQ(DecryptString(u"QUJD"), u"");  // three bytes: no whole block
    // Bytes after the last whole block are ignored.
    std::string bytes = Base64Decode(EncryptString(u"abc").ToUtf8()) + "xyz";
    EXPECT_EQ(DecryptString(CString::FromUtf8(Base64Encode(bytes))), u"abc");
}

TEST(SecretCipherTest, TheKeyIsASetting) {
    foundation::CipherSettings settings = foundation::DefaultCipherSettings();
    ASSERT_TRUE(foundation::ParseHexKey(std::string(64, 'a'), settings.secretKey));
    foundation::SetCipherSettingsForTesting(&settings);
    CString encrypted = EncryptString(u"abc");
    EXPECT_NE(encrypted, u"esKpp/77vYaYPGMJnnp4cg==");
    EXPECT_EQ(DecryptString(encrypted), u"abc");
    foundation::SetCipherSettingsForTesting(nullptr);
    EXPECT_EQ(EncryptString(u"abc"), u"esKpp/77vYaYPGMJnnp4cg==");
}

TEST(SecretCipherTest, ParseHexKeyTakesExactly64HexDigits) {
    std::array<uint8_t, 32> key{};
    EXPECT_TRUE(foundation::ParseHexKey(std::string(64, 'F'), key));
    EXPECT_EQ(key[31], 0xFF);
    key.fill(7);
    EXPECT_FALSE(foundation::ParseHexKey(std::string(63, 'a'), key));
    EXPECT_FALSE(foundation::ParseHexKey(std::string(62, 'a') + "zz", key));
    EXPECT_EQ(key[0], 7);  // a rejected text leaves the key alone
}
