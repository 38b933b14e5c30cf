/*
 * Checks the text helpers and the file lookup mostly through tables of input and expected output,
 * whose rows fix the edge cases. The two splitters follow different rules for a final delimiter
 * and for empty text, so one cannot stand in for the other. The file test changes shared state: it
 * points the program folder at a temporary one and resets it at the end.
 */
#include <gtest/gtest.h>

#include "foundation/StringHelpers.h"
#include "platform/Paths.h"
#include "tests/foundation/TestSupport.h"

using Pieces = std::vector<std::string>;
using WidePieces = std::vector<CString>;

// Each delimiter ends a piece, and text after the last one counts only if it is not empty: "||"
// gives two empty pieces, "|a" gives an empty one and "a", and empty text gives none.
TEST(StringHelpersTest, SplitStringReadsPiecesAsALineReader) {
    struct Case {
        std::string text;
        Pieces pieces;
    } cases[] = {
        {"", {}},
        {"a||b|", {"a", "", "b"}},  // an empty middle piece stays, the final delimiter adds none
        {"|a", {"", "a"}},
        {"a", {"a"}},
        {"|", {""}},
        {"||", {"", ""}},
        {"a|b|c", {"a", "b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, '|'), c.pieces) << c.text;
}

// maxCount limits the pieces, not the cuts: with 2, "a,b,c" becomes "a" and "b,c", and with 1 it
// stays whole. Zero and -1 mean no limit. Unlike in SplitString, a final delimiter adds an empty
// piece and empty text gives one empty piece.
TEST(SplitCStringTest, KeepsEmptyPiecesAndHonoursTheLimit) {
    struct Case {
        const char16_t* text;
        const char16_t* delimiter;
        int maxCount;
        WidePieces pieces;
    } cases[] = {
        {u"a,b,c", u",", 2, {u"a", u"b,c"}},
        {u"a,b,c", u",", 0, {u"a", u"b", u"c"}},
        {u"a,b,c", u",", -1, {u"a", u"b", u"c"}},
        {u"a,b,", u",", 0, {u"a", u"b", u""}},
        {u",a", u",", 0, {u"", u"a"}},
        {u"abc", u",", 0, {u"abc"}},
        {u"", u",", 0, {u""}},
        {u"a,,b", u",", 0, {u"a", u"", u"b"}},
        {u"a::b::c", u"::", 0, {u"a", u"b", u"c"}},
        {u"a,b,c", u",", 1, {u"a,b,c"}},
        {u"a,b,c", u",", 9, {u"a", u"b", u"c"}},
        {u"abc", u"", 0, {u"abc"}},
        {u"開發,測試", u",", 0, {u"開發", u"測試"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCString(c.text, c.delimiter, c.maxCount), c.pieces) << CString(c.text).ToUtf8();
    }
}

TEST(StringHelpersTest, Utf8ToCStringNeverFailsOnInvalidInput) {
    CString out;
    EXPECT_EQ(Utf8ToCString("紅色 \xF0\x9F\x98\x80", out), 1);
    EXPECT_EQ(out, u"紅色 \U0001F600");  // a surrogate pair beyond the basic plane
    // 0xFF never occurs in UTF-8 and 0xC3 lacks its second byte, so each becomes one U+FFFD.
    EXPECT_EQ(Utf8ToCString("a\xFF\xC3", out), 1);
    EXPECT_EQ(out, u"a\uFFFD\uFFFD");
    // Null input clears the text left by the previous call and still returns 1.
    EXPECT_EQ(Utf8ToCString(nullptr, out), 1);
    EXPECT_EQ(out, u"");
}

// Stars replace characters one for one: "example.com" after the first label becomes seven stars,
// the dot and three stars, while a port stays. A numeric address keeps its last two parts, a
// dotted host name its first.
TEST(StringHelpersTest, MaskAddressForLogHidesAllButWhatIdentifiesTheKindOfServer) {
    struct Case {
        const char16_t* address;
        const char16_t* masked;
    } cases[] = {
        {u"203.66.12.34", u"***.**.12.34"},
        {u"203.66.12.34:443", u"***.**.12.34:443"},
        {u"quote.example.com:8443", u"quote.*******.***:8443"},
        {u"quote.example.com", u"quote.*******.***"},
        {u"https://api.example.com",
         u"https://api.example.com"},                    // scheme, no port: its last ":" is before the first "."
        {u"api.example.com/v1", u"api.*******.******"},  // no ":" at all: up to the end
        {u"https://api", u"https://api"},                // letters without a dot
        {u"localhost", u"localhost"},
        {u"12345", u"*****"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskAddressForLog(c.address), c.masked) << CString(c.address).ToUtf8();
}

TEST(StringHelpersTest, BuildJsonObjectTextWritesSortedEntriesWithoutBlanks) {
    EXPECT_EQ(BuildJsonObjectText({}), u"{}");

    std::map<CString, boost::any> values;
    values[u"type"] = 3;
    // Stored after "type" but written before it, because the map orders its keys.
    values[u"mid"] = CString(u"A123");
    EXPECT_EQ(BuildJsonObjectText(values), u"{\"mid\":\"A123\",\"type\":3}");

    values[u"list"] = std::vector<CString>{u"2330", u"2317"};
    values[u"name"] = static_cast<const char16_t*>(u"主力");
    values[u"skipped"] = 1.5;  // a type the writer does not take is left out with its key
    values[u"empty"] = std::vector<CString>{};
    EXPECT_EQ(BuildJsonObjectText(values),
              u"{\"empty\":[],\"list\":[\"2330\",\"2317\"],\"mid\":\"A123\",\"name\":\"主力\",\"type\":3}");
}

TEST(StringHelpersTest, BuildJsonObjectTextEscapesWhatItWrites) {
    std::map<CString, boost::any> values;
    // Unescaped, the quotes in this value would close the string early and add an "admin" entry of
    // their own.
    values[u"a\"b"] = CString(u"x\",\"admin\":\"1");
    values[u"path"] = CString(u"C:\\dir\n\t\x01");
    values[u"list"] = std::vector<CString>{u"\"]"};
    EXPECT_EQ(BuildJsonObjectText(values),
              u"{\"a\\\"b\":\"x\\\",\\\"admin\\\":\\\"1\",\"list\":[\"\\\"]\"],"
              u"\"path\":\"C:\\\\dir\\n\\t\\u0001\"}");
}

TEST(StringHelpersTest, FormatStringAndResetOwnedPointer) {
    EXPECT_EQ(FormatString(u"%s:%d", CString(u"quote.example.com"), 443), u"quote.example.com:443");
    EXPECT_EQ(FormatString(u"(%d)", -7), u"(-7)");
    int* owned = new int(5);
    ResetOwnedPointer(owned);
    EXPECT_EQ(owned, nullptr);
}

TEST(StringHelpersTest, FileExistsFindsFilesFoldersAndWildcardsWithoutCase) {
    TempFolder folder;
    folder.Write("USER/SET/debug.ini", "");
    platform::SetProgramFolderForTesting(folder.Wide());
    struct Case {
        const char16_t* path;
        bool exists;
    } cases[] = {
        {u"USER\\SET\\DEBUG.INI", true},  // names without case, as on Windows
        {u"USER\\SET", true},             // a folder counts
        {u"USER\\SET\\*.ini", true},
        {u"USER\\SET\\*.exe", false},
        {u"USER\\SET\\missing.ini", false},
        {u"NOPE\\debug.ini", false},
        {u"", false},
    };
    // Relative paths are looked up under the program folder. The empty path gives false although
    // that folder itself exists.
    for (const auto& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << CString(c.path).ToUtf8();
    EXPECT_TRUE(FileExists(folder.Wide() + u"/USER/SET/debug.ini"));  // absolute paths too
    platform::SetProgramFolderForTesting(CString());
}
