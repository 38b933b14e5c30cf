#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "foundation/Aes256.h"
#include "tests/foundation/TestSupport.h"

namespace {

SAes256Context ContextFor(const std::string& keyHex) {
    SAes256Context context;
    Aes256Init(&context, FromHex(keyHex).data());
    return context;
}

// The cipher's first FIPS 197 example, encrypted and decrypted; false when the library failed or
// gave another block.
bool CipherWorks() {
    SAes256Context context = ContextFor("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    std::vector<uint8_t> block = FromHex("00112233445566778899aabbccddeeff");
    uint8_t iv[16] = {};
    return Aes256CbcEncrypt(&context, block.data(), iv, block.data(), 1) &&
           ToHex(block) == "8ea2b7ca516745bfeafc49904b496089" &&
           Aes256CbcDecrypt(&context, block.data(), iv, block.data(), 1) &&
           ToHex(block) == "00112233445566778899aabbccddeeff";
}

}  // namespace

TEST(Aes256Test, MatchesTheFips197ExampleForOneBlockWithAZeroIv) {
    SAes256Context context = ContextFor("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    std::vector<uint8_t> block = FromHex("00112233445566778899aabbccddeeff");
    uint8_t iv[16] = {};
    ASSERT_TRUE(Aes256CbcEncrypt(&context, block.data(), iv, block.data(), 1));
    EXPECT_EQ(ToHex(block), "8ea2b7ca516745bfeafc49904b496089");
    ASSERT_TRUE(Aes256CbcDecrypt(&context, block.data(), iv, block.data(), 1));
    EXPECT_EQ(ToHex(block), "00112233445566778899aabbccddeeff");
}

TEST(Aes256Test, MatchesTheCbcExampleOfSp800_38A) {
    SAes256Context context = ContextFor("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    std::vector<uint8_t> iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::string plain =
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    const std::string cipher =
        "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";
    std::vector<uint8_t> in = FromHex(plain);
    std::vector<uint8_t> out(in.size());
    ASSERT_TRUE(Aes256CbcEncrypt(&context, in.data(), iv.data(), out.data(), 4));
    EXPECT_EQ(ToHex(out), cipher);
    ASSERT_TRUE(Aes256CbcDecrypt(&context, out.data(), iv.data(), out.data(), 4));  // in place
    EXPECT_EQ(ToHex(out), plain);
    EXPECT_EQ(ToHex(iv), "000102030405060708090a0b0c0d0e0f");  // the IV is only read
}

TEST(Aes256Test, InitKeepsTheKeyAndExpandsTheDecryptionKey) {
    SAes256Context context = ContextFor("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    EXPECT_EQ(ToHex(context.enckey, 32), "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    // The last round key of the FIPS 197 expansion opens the decryption key.
    EXPECT_EQ(ToHex(context.deckey, 16), "fe4890d1e6188d0b046df344706c631e");
}

TEST(Aes256Test, ProcessesMoreThan255BlocksAndNothingForZero) {
    SAes256Context context = ContextFor(std::string(64, '7'));
    std::vector<uint8_t> data(300 * 16);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    uint8_t iv[16] = {1, 2, 3};
    std::vector<uint8_t> cipher(data.size());
    ASSERT_TRUE(Aes256CbcEncrypt(&context, data.data(), iv, cipher.data(), 300));
    // CBC chains: the last block depends on every block before it.
    std::vector<uint8_t> changed = data;
    changed[0] ^= 1;
    std::vector<uint8_t> cipher2(data.size());
    ASSERT_TRUE(Aes256CbcEncrypt(&context, changed.data(), iv, cipher2.data(), 300));
    EXPECT_NE(std::vector<uint8_t>(cipher.end() - 16, cipher.end()),
              std::vector<uint8_t>(cipher2.end() - 16, cipher2.end()));
    std::vector<uint8_t> back(data.size());
    ASSERT_TRUE(Aes256CbcDecrypt(&context, cipher.data(), iv, back.data(), 300));
    EXPECT_EQ(back, data);

    uint8_t untouched[16] = {9};
    EXPECT_TRUE(Aes256CbcEncrypt(&context, data.data(), iv, untouched, 0));
    EXPECT_EQ(untouched[0], 9);
}

// Workers are not joined at exit: one may still encrypt (or open a TLS connection) while the process
// ends. The check is registered before the cipher is first used, so it runs after every exit handler
// the cipher library could have registered when it started.
TEST(Aes256DeathTest, TheCipherStillWorksAfterTheProcessBeganToExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                if (!CipherWorks()) std::_Exit(3);
            });
            if (!CipherWorks()) std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
