/*
 * Checks printf-style formatting into a CString, into a caller's fixed UTF-16 buffer and into
 * narrow text. Most checks go through F, which formats into a fresh CString, and two tests list
 * result and expected text side by side in tables that one loop compares. The expectations also
 * pin what happens when an argument is missing or does not fit its conversion: a defined text
 * comes out.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/String.h"

namespace {

template <class... A>
CString F(const char16_t* fmt, const A&... args) {
    CString s;
    s.Format(fmt, args...);
    return s;
}

}  // namespace

// The size prefix decides how many bits are read: %hd keeps the low 16 bits, so 70000 - 65536
// gives 4464, and %ld keeps 32, so 3000000000 - 4294967296 gives -1294967296.
TEST(FormatTest, IntegerConversions) {
    struct Case {
        CString got;
        const char16_t* want;
    } cases[] = {
        {F(u"%d", 42), u"42"},
        {F(u"%d", -42), u"-42"},
        {F(u"%5d|", 42), u"   42|"},
        {F(u"%-5d|", 42), u"42   |"},
        {F(u"%05d", -42), u"-0042"},
        {F(u"%+d % d", 5, 5), u"+5  5"},
        {F(u"%.3d", 7), u"007"},
        {F(u"%*d", 4, 1), u"   1"},
        {F(u"%-*d|", 3, 1), u"1  |"},
        {F(u"%u", -1), u"4294967295"},              // 32-bit unless sized
        {F(u"%d", 0xFFFFFFFFu), u"-1"},             // a DWORD read by %d
        {F(u"%ld", 3000000000LL), u"-1294967296"},  // long is 32-bit
        {F(u"%lld", 3000000000LL), u"3000000000"},
        {F(u"%I64d", -9000000000LL), u"-9000000000"},
        {F(u"%I64u", ULLONG_MAX), u"18446744073709551615"},
        {F(u"%I32d", 5), u"5"},
        {F(u"%x %X %#x %o", 255, 255, 255, 8), u"ff FF 0xff 10"},
        {F(u"%08X", 0xBEEF), u"0000BEEF"},
        {F(u"%02d:%02d:%02d %03d", 9, 5, 0, 7), u"09:05:00 007"},
        {F(u"%hd", 70000), u"4464"},
        {F(u"%d", true), u"1"},
        {F(u"%d", u'A'), u"65"},
        {F(u"%zu", size_t{12}), u"12"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatTest, FloatingConversions) {
    EXPECT_EQ(F(u"%f", 1.5), u"1.500000");
    // The double nearest 2.345 lies slightly above it, so this rounds up, while 2.5 below is an
    // exact tie and goes to the even digit, 2.
    EXPECT_EQ(F(u"%.2f", 2.345), u"2.35");
    EXPECT_EQ(F(u"%8.3f|", -3.14159), u"  -3.142|");
    EXPECT_EQ(F(u"%e", 12345.678), u"1.234568e+04");
    EXPECT_EQ(F(u"%g %g", 0.0001, 100000.0), u"0.0001 100000");
    EXPECT_EQ(F(u"%.0f", 2.5), u"2");
    EXPECT_EQ(F(u"%f", 3), u"3.000000");  // an integer for a double conversion
}

TEST(FormatTest, StringAndCharConversions) {
    CString name(u"台積電");
    // Kept in a named string because the table passes its c_str(), which must stay valid while the
    // rows are formatted. Width and precision count characters, not bytes: three characters in %5s
    // get two blanks.
    std::string big5 = name.ToAnsi();
    struct Case {
        CString got;
        const char16_t* want;
    } cases[] = {
        {F(u"%s", name), u"台積電"},
        {F(u"[%5s]", name), u"[  台積電]"},
        {F(u"[%-5s]", name), u"[台積電  ]"},
        {F(u"[%.2s]", name), u"[台積]"},
        {F(u"%s=%s", u"key", CString(u"值")), u"key=值"},
        {F(u"%S", big5.c_str()), u"台積電"},  // narrow text is ANSI (Big5)
        {F(u"%S", big5), u"台積電"},
        {F(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {F(u"%S", static_cast<const char*>(nullptr)), u"(null)"},
        {F(u"%c%c", u'台', u'A'), u"台A"},
        {F(u"[%3c]", u'x'), u"[  x]"},
        {F(u"%s", std::u16string(u"std")), u"std"},
        {F(u"100%%"), u"100%"},
        {F(u"%s|%s", u"a"), u"a|"},  // a missing argument gives nothing
        {F(u"%d", u"text"), u"0"},   // a string for %d gives 0
        {F(u"%s", 12), u"12"},       // a number for %s gives its text
        {F(u"%p", reinterpret_cast<void*>(0x1234)), u"0000000000001234"},
        {F(u"%s %s", name, 3), u"台積電 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatTest, AppendFormatAndBuffer) {
    CString s(u"a");
    s.AppendFormat(u"-%d", 1);
    s.AppendFormat(u"-%s", u"b");
    EXPECT_EQ(s, u"a-1-b");

    char16_t buf[6];
    // Six units hold five digits and the terminator, and the result leaves the terminator out. A
    // sixth digit no longer fits, so the next call returns -1.
    EXPECT_EQ(FormatToBuffer(buf, 6, u"%d", 12345), 5);
    EXPECT_EQ(CString(buf), u"12345");
    EXPECT_EQ(FormatToBuffer(buf, 6, u"%d", 123456), -1);
    EXPECT_EQ(CString(buf), u"12345");  // truncated and terminated
}

TEST(FormatTest, NarrowFormatKeepsUtf8) {
    EXPECT_EQ(FormatNarrowArgs("%s:%d;%d", "127.0.0.1", 80, 443), "127.0.0.1:80;443");
    // Wide text goes into a narrow format as UTF-8, unlike %S above, which reads narrow text as
    // ANSI.
    EXPECT_EQ(FormatNarrowArgs("%s", CString(u"台北")), "台北");
    EXPECT_EQ(FormatNarrowArgs("%04d%02d", 2026, 3), "202603");
}
