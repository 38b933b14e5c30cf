#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/String.h"

TEST(CodePageTest, AnsiIsBig5ByDefault) { EXPECT_EQ(GetACP(), 950u); }

TEST(CodePageTest, RoundTripTable) {
    struct Case {
        const char16_t* wide;
        const char* big5;
    } cases[] = {
        {u"", ""},
        {u"ASCII 123", "ASCII 123"},
        {u"台北", "\xA5\x78\xA5\x5F"},
        {u"證券", "\xC3\xD2\xA8\xE9"},
        {u"訊息通知", "\xB0\x54\xAE\xA7\xB3\x71\xAA\xBE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToMultiByte(c.wide, CP_ACP), c.big5);
        EXPECT_EQ(MultiByteToWide(c.big5, CP_ACP), c.wide);
        EXPECT_EQ(Big5ToUtf8(c.big5), WideToUtf8(c.wide));
        EXPECT_EQ(Utf8ToBig5(WideToUtf8(c.wide)), c.big5);
    }
}

TEST(CodePageTest, UnmappableBecomesQuestionMark) {
    bool used = false;
    // Simplified-only and non-BMP characters have no Big5 code.
    EXPECT_EQ(WideToMultiByte(u"台湾😀x", CP_ACP, &used),
              "\xA5\x78?"
              "?x");
    EXPECT_TRUE(used);
    BOOL usedFlag = FALSE;
    char out[16] = {};
    int n = WideCharToMultiByte(CP_ACP, 0, u"é", 1, out, sizeof out, nullptr, &usedFlag);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out[0], '?');
    EXPECT_TRUE(usedFlag);
}

TEST(CodePageTest, InvalidInputNeverCrashes) {
    // A lone lead byte at the end, and an invalid trail byte.
    EXPECT_EQ(MultiByteToWide("a\xA5", CP_ACP), u"a?");
    EXPECT_EQ(MultiByteToWide("\xA5\x20x", CP_ACP), u"? x");
    // Invalid UTF-8: truncated sequence, stray continuation, overlong, surrogate.
    EXPECT_EQ(Utf8ToWide("a\xE5\x8F"), u"a\uFFFD");
    EXPECT_EQ(Utf8ToWide("\x80z"), u"\uFFFDz");
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
    EXPECT_TRUE(IsValidUtf8("台北"));
    // A lone surrogate in UTF-16 becomes U+FFFD in UTF-8.
    const char16_t lone[] = {0xD800, u'a', 0};
    EXPECT_EQ(WideToUtf8(lone),
              "\xEF\xBF\xBD"
              "a");
    // Strict decoding refuses invalid input.
    char16_t buf[8];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\x80", 1, buf, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\xA5", 2, buf, 8), 0);
}

TEST(CodePageTest, Win32BufferRules) {
    char16_t buf[4];
    // Size query, with and without the terminator (-1 counts it).
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buf, 4), 4);
    EXPECT_EQ(buf[3], 0);
    // A buffer too small gives 0.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, buf, 3), 0);
    char narrow[3];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"台", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"台", -1, narrow, 3, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"台", -1, narrow, 2, nullptr, nullptr), 0);
}

TEST(CodePageTest, AnsiPageCanBeChangedForATest) {
    SetAnsiCodePageForTesting(CP_UTF8);
    EXPECT_EQ(CString("台北"), u"台北");
    SetAnsiCodePageForTesting(0);
    EXPECT_EQ(GetACP(), 950u);
}

TEST(CodePageTest, Utf16LittleEndianBytes) {
    EXPECT_EQ(WideToUtf16LeBytes(u"A台"), std::string("A\0\xF0\x53", 4));
    EXPECT_EQ(Utf16LeBytesToWide(std::string("A\0\xF0\x53\x01", 5)), u"A台");  // odd last byte dropped
}

TEST(CodePageTest, EveryPageKeepsItsOwnConverterOnOneThread) {
    // One thread converting through every page it knows, twice over: each page answers with its own
    // table, however many others the thread used before.
    struct Case {
        UINT page;
        const char* bytes;
        const char16_t* wide;
    } cases[] = {
        {950, "\xA5\x78", u"台"}, {936, "\xCC\xA8", u"台"}, {932, "\x91\xE4", u"台"},
        {20127, "a", u"a"},       {1252, "\xE9", u"é"},     {28591, "\xE9", u"é"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            EXPECT_EQ(MultiByteToWide(c.bytes, c.page), c.wide) << c.page;
            EXPECT_EQ(WideToMultiByte(c.wide, c.page), c.bytes) << c.page;
        }
    }
}
