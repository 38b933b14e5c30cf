/*
 * Pins down what CString and the free functions beside it return, above all at the edges:
 * positions outside the text, empty needles, null pointers, numbers out of range and embedded
 * NULs. Each test builds its own strings and shares no state with the others. Where many inputs
 * take the same call, they stand in a table that a loop checks, with a message that identifies the
 * failing row. The editing, tokenizing and buffer tests are sequences instead, in which a step
 * starts from the string or position the step before it left.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/String.h"

TEST(CStringTest, SearchTable) {
    // Positions count UTF-16 units: the commas are at 3 and 8, the second 台積電 starts at 9 and the
    // length is 12. Position 12 is therefore still a valid start for an empty needle, and 13 is
    // not.
    const CString s(u"台積電,2330,台積電");
    struct Case {
        int got, want;
        const char* what;
    } cases[] = {
        {s.Find(u','), 3, "first comma"},
        {s.Find(u',', 4), 8, "comma after start"},
        {s.Find(u"台積電"), 0, "substring"},
        {s.Find(u"台積電", 1), 9, "substring after start"},
        {s.Find(u"xyz"), -1, "missing"},
        {s.Find(u',', 100), -1, "start past the end"},
        {s.Find(u"", 12), 12, "empty needle at the end"},
        {s.Find(u"", 13), -1, "empty needle past the end"},
        {s.ReverseFind(u','), 8, "last comma"},
        {s.ReverseFind(u'x'), -1, "reverse missing"},
        {s.FindOneOf(u"0123456789"), 4, "first digit"},
        {s.FindOneOf(u"xyz"), -1, "none of the set"},
        {CString().Find(u'a'), -1, "empty string"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Positions and counts outside the text are cut to fit and never fail.
TEST(CStringTest, ExtractionClampsLikeMfc) {
    const CString s(u"ABCDEF");
    EXPECT_EQ(s.Mid(2), u"CDEF");
    EXPECT_EQ(s.Mid(2, 2), u"CD");
    // A negative start becomes 0 and the count stays 2. Were the count shortened by the three
    // missing places, the result would be empty.
    EXPECT_EQ(s.Mid(-3, 2), u"AB");
    EXPECT_EQ(s.Mid(4, 100), u"EF");
    EXPECT_EQ(s.Mid(6), u"");
    EXPECT_EQ(s.Mid(2, -1), u"");
    EXPECT_EQ(s.Left(2), u"AB");
    EXPECT_EQ(s.Left(-1), u"");
    EXPECT_EQ(s.Left(99), u"ABCDEF");
    EXPECT_EQ(s.Right(2), u"EF");
    EXPECT_EQ(s.Right(99), u"ABCDEF");
    // The argument is a set, so its order does not matter: A and B both belong to it, and C ends
    // the span.
    EXPECT_EQ(s.SpanIncluding(u"BA"), u"AB");
    EXPECT_EQ(s.SpanExcluding(u"D"), u"ABC");
    EXPECT_EQ(s.GetAt(99), 0);
}

// Blanks, tabs and line ends are trimmed, inner blanks stay. The ideographic space U+3000 is not
// trimmed, as the last row shows.
TEST(CStringTest, TrimTable) {
    struct Case {
        const char16_t* in;
        const char16_t* both;
        const char16_t* left;
        const char16_t* right;
    } cases[] = {
        {u"  a b  ", u"a b", u"a b  ", u"  a b"},
        {u"\t\r\n x \r\n", u"x", u"x \r\n", u"\t\r\n x"},
        {u"", u"", u"", u""},
        {u"   ", u"", u"", u""},
        {u"\u3000中文\u3000", u"\u3000中文\u3000", u"\u3000中文\u3000", u"\u3000中文\u3000"},
    };
    for (const auto& c : cases) {
        // One copy for each call, so that a trim cannot change the input of the next.
        CString a(c.in), b(c.in), r(c.in);
        EXPECT_EQ(a.Trim(), c.both);
        EXPECT_EQ(b.TrimLeft(), c.left);
        EXPECT_EQ(r.TrimRight(), c.right);
    }
    CString q(u"\"value\"");
    EXPECT_EQ(q.Trim(u'"'), u"value");
    CString set(u"xyabcyx");
    // The ends are stripped while they hold any character of the set, in whatever order: "xy" goes
    // from the front and "yx" from the back.
    EXPECT_EQ(set.Trim(u"xy"), u"abc");
}

// The order of the steps matters, since each edits the result of the one before. Replace and
// Remove return how many places they changed, Insert and Delete the new length.
TEST(CStringTest, EditingOperations) {
    CString s(u"a.b.c");
    EXPECT_EQ(s.Replace(u'.', u'/'), 2);
    EXPECT_EQ(s, u"a/b/c");
    EXPECT_EQ(s.Replace(u"/", u"::"), 2);
    EXPECT_EQ(s, u"a::b::c");
    // An empty needle matches nowhere, so nothing is replaced.
    EXPECT_EQ(s.Replace(u"", u"x"), 0);
    EXPECT_EQ(s.Remove(u':'), 4);
    EXPECT_EQ(s, u"abc");
    EXPECT_EQ(s.Insert(1, u"台"), 4);
    EXPECT_EQ(s, u"a台bc");
    // A position past the end appends.
    EXPECT_EQ(s.Insert(99, u'!'), 5);
    EXPECT_EQ(s, u"a台bc!");
    EXPECT_EQ(s.Delete(1, 2), 3);
    EXPECT_EQ(s, u"ac!");
    // A start past the end deletes nothing, and the unchanged length of 3 comes back.
    EXPECT_EQ(s.Delete(10, 2), 3);
    CString m(u"MiXeD 中");
    EXPECT_EQ(m.MakeUpper(), u"MIXED 中");
    EXPECT_EQ(m.MakeLower(), u"mixed 中");
    EXPECT_EQ(m.MakeReverse(), u"中 dexim");
}

TEST(CStringTest, CompareAndOrdering) {
    EXPECT_EQ(CString(u"abc").Compare(u"abc"), 0);
    EXPECT_LT(CString(u"abc").Compare(u"abd"), 0);
    EXPECT_GT(CString(u"b").Compare(u"abc"), 0);
    EXPECT_EQ(CString(u"DEBUG.INI").CompareNoCase(u"debug.ini"), 0);
    // By plain code units B (66) comes before a (97); the result is negative only because case is
    // folded first.
    EXPECT_LT(CString(u"a").CompareNoCase(u"B"), 0);
    EXPECT_NE(CString(u"Ä").CompareNoCase(u"ä"), 0);  // only ASCII folds, as in the C locale
    // Both containers depend on the ordering operator: the map puts "a" first though it was given
    // second, and the set sees two equal strings as one.
    std::map<CString, int> m{{CString(u"b"), 2}, {CString(u"a"), 1}};
    EXPECT_EQ(m.begin()->second, 1);
    std::set<CString> set{CString(u"x"), CString(u"x")};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(CString(u"x") == u"x");
    EXPECT_TRUE(u"x" == CString(u"x"));
    EXPECT_TRUE(CString(u"x") != u"y");
}

TEST(CStringTest, TokenizeWalksTokens) {
    CString s(u";;a;bb;;c;");
    int pos = 0;
    std::vector<CString> tokens;
    // pos is tested after the call, not before: it turns -1 only when no token was left, so the
    // empty string returned then is not collected. Runs of separators give no empty tokens.
    for (CString t = s.Tokenize(u";", pos); pos != -1; t = s.Tokenize(u";", pos)) tokens.push_back(t);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], u"a");
    EXPECT_EQ(tokens[1], u"bb");
    EXPECT_EQ(tokens[2], u"c");
    int bad = 99;
    EXPECT_TRUE(s.Tokenize(u";", bad).IsEmpty());
    EXPECT_EQ(bad, -1);
}

TEST(CStringTest, BufferAccess) {
    CString s(u"abc");
    char16_t* p = s.GetBuffer(10);
    p[3] = u'd';
    // The terminator is needed: ReleaseBuffer without an argument takes the length up to the first
    // NUL.
    p[4] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"abcd");
    // Asking for less than the four characters held does not cut the text; the explicit length
    // given to ReleaseBuffer below does.
    p = s.GetBuffer(2);
    EXPECT_EQ(p[0], u'a');
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, u"ab");
    // The text "ab" survives the growth to 5. With x at 2 and the NUL at 3, the release finds a
    // length of 3.
    char16_t* q = s.GetBufferSetLength(5);
    q[2] = u'x';
    q[3] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"abx");
}

TEST(CStringTest, NarrowConversions) {
    CString s = CString::FromUtf8("台北 101");
    EXPECT_EQ(s, u"台北 101");
    EXPECT_EQ(s.ToUtf8(), "台北 101");
    std::string big5 = s.ToAnsi();
    // In Big5 each of the two Chinese characters takes two bytes, while the blank and the digits
    // take one. The narrow constructor below reads the same code page, which makes the round trip
    // exact.
    EXPECT_EQ(big5, std::string("\xA5\x78\xA5\x5F 101"));
    EXPECT_EQ(CString(big5.c_str()), s);
    EXPECT_EQ(CString(static_cast<const char16_t*>(nullptr)), u"");
    EXPECT_EQ(CString(u'-', 3), u"---");
    EXPECT_EQ(CString(u"a") + u"b" + u'c' + CString(u"d"), u"abcd");
}

// Leading blanks and a sign are accepted and parsing stops at the first character that is no
// digit. Text without a number, or a null pointer, gives 0.
TEST(CStringTest, WideNumberParsing) {
    EXPECT_EQ(wtoi16(u"  -42abc"), -42);
    EXPECT_EQ(wtoi16(u"+7"), 7);
    EXPECT_EQ(wtoi16(u"x1"), 0);
    EXPECT_EQ(wtoi16(nullptr), 0);
    EXPECT_EQ(wtoi64_16(u"123456789012"), 123456789012LL);
    // Numbers beyond the range saturate at its limits, however many digits follow.
    struct Case {
        const char16_t* text;
        long long value;
    } cases64[] = {
        {u"9223372036854775807", INT64_MAX},      {u"9223372036854775808", INT64_MAX},
        {u"-9223372036854775808", INT64_MIN},     {u"-9223372036854775809", INT64_MIN},
        {u"18446744073709551616", INT64_MAX},     {u"46116860184273879030", INT64_MAX},
        {u"-99999999999999999999999", INT64_MIN},
    };
    // The longer rows catch a sum that wraps: 18446744073709551616 is 2^64 and would come out as
    // 0, and 46116860184273879030 would wrap to 9223372036854775798, a plausible positive number.
    for (const auto& c : cases64) EXPECT_EQ(wtoi64_16(c.text), c.value) << CString(c.text).ToUtf8();
    EXPECT_EQ(wtoi16(u"2147483648"), INT32_MAX);
    EXPECT_EQ(wtoi16(u"-2147483649"), INT32_MIN);
    // The limit must be that of 32 bits: INT64_MAX cut down to an int would be -1.
    EXPECT_EQ(wtoi16(u"18446744073709551616"), INT32_MAX);
    EXPECT_DOUBLE_EQ(wtof16(u"3.25"), 3.25);
    EXPECT_EQ(wcsicmp16(u"ABC", u"abc"), 0);
    EXPECT_EQ(wcslen16(u"中文"), 2u);
}

TEST(CStringTest, PercentEncoding) {
    struct {
        std::string_view bytes;
        // The marks that stay as they are, besides letters and digits.
        std::string_view keptMarks;
        const char* encoded;
    } cases[] = {
        {"AZaz09-._~", kUrlUnreservedMarks, "AZaz09-._~"},
        {"a b&c=d+e/f?g%h", kUrlUnreservedMarks, "a%20b%26c%3Dd%2Be%2Ff%3Fg%25h"},
        {"\xE5\xA0\xB1\xE5\x83\xB9", kUrlUnreservedMarks, "%E5%A0%B1%E5%83%B9"},  // UTF-8 of 報價, upper-case digits
        {std::string_view("a\0b\x7F", 4), kUrlUnreservedMarks, "a%00b%7F"},
        {"", kUrlUnreservedMarks, ""},
        {"a b", "", "a%20b"},  // no marks kept: only letters and digits
        {"-._~", "", "%2D%2E%5F%7E"},
        {"https://h/p?q=1&r=%41#\xE4\xB8\xAD", "!#$%&'()*+,-./:;=?@[]^_`{|}~",  // a whole URL made ASCII
         "https://h/p?q=1&r=%41#%E4%B8%AD"},
        {std::string_view("\0", 1), std::string_view("\0", 1), "%00"},  // a NUL never stands bare
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.bytes, c.keptMarks), c.encoded) << c.bytes;
    // With no marks kept, "%" and "+" are escaped as well, so every one of the 256 byte values
    // must come back unchanged.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(PercentDecode(PercentEncode(one, "")), one) << byte;
    }
}

TEST(CStringTest, PercentDecoding) {
    struct {
        const char* text;
        bool plusIsBlank;
        const char* decoded;
    } cases[] = {
        {"a%20b%2Fc", false, "a b/c"}, {"%E5%A0%B1%e5%83%b9", false, "報價"},  // either case of hexadecimal digit
        {"x+y", false, "x+y"},         {"x+y", true, "x y"},
        {"100%", false, "100%"},  // a "%" without two digits stays
        {"%4", false, "%4"},           {"%zz%41", false, "%zzA"},
    };
    // A malformed escape is copied and decoding goes on behind it: in "%zz%41" the first part
    // stays and the second becomes A.
    for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.text, c.plusIsBlank), c.decoded) << c.text;
    // Outside the table because the result contains a NUL, at which a plain C string would end.
    // Both lengths are given for that reason.
    EXPECT_EQ(PercentDecode(std::string_view("a%00b", 5)), std::string("a\0b", 3));
}
