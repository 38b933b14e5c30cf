/*
 * Checks the MD5 code against published digests, then checks that splitting the input does not
 * change the result and that Finalize fixes the digest.
 */
#include <gtest/gtest.h>

#include "foundation/Md5.h"

TEST(Md5Test, ReproducesTheRfc1321Suite) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 62-character text leaves no room in its 64-byte block for the padding and length, and
    // the 80-digit one is itself longer than a block.
    for (const auto& c : cases) EXPECT_EQ(Md5HexString(c.text), c.digest) << c.text;
}

TEST(Md5Test, PiecewiseUpdatesAcrossBlockBoundariesGiveTheSameDigest) {
    std::string data;
    // The cast wraps i * 7 modulo 256, so the data runs through all byte values, zero included.
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
    std::string whole = Md5HexString(data);
    // The sizes lie around the 64-byte block. With 65, fifteen pieces cover 975 bytes and the last
    // has 25.
    for (size_t step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        CMd5 md5;
        for (size_t at = 0; at < data.size(); at += step)
            md5.Update(data.data() + at, std::min(step, data.size() - at));
        md5.Finalize();
        EXPECT_EQ(md5.HexDigest(), whole) << step;
    }
}

TEST(Md5Test, DigestIsEmptyBeforeFinalizeAndFixedAfter) {
    CMd5 md5;
    md5.Update("abc", 3);
    EXPECT_EQ(md5.HexDigest(), "");
    md5.Finalize();
    md5.Update("more", 4);  // ignored once finalized
    md5.Finalize();         // a second call changes nothing
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}
