// The attribute texts of skins: booleans, colour syntax (hexadecimal, decimal, table references), colour
// references for GDI, string-table keys in texts and keyboard shortcuts.
#include <gtest/gtest.h>

#include "dui/core/SkinParsers.h"
#include "tests/dui/core/DuiRuntimeTestSupport.h"

namespace {

struct ColorCase {
    const char16_t* text;
    ARGB32 expected;
};

class ParseColorValues : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ParseColorValues, GiveTheArgbValue) {
    const ColorCase& c = GetParam();
    CColor color = ParseColor(c.text, 0x12345678);
    EXPECT_EQ(color.GetColor(), c.expected) << CString(c.text).ToUtf8();
}

INSTANTIATE_TEST_SUITE_P(SkinColours, ParseColorValues,
                         ::testing::Values(ColorCase{u"", 0x12345678},               // the caller's default
                                           ColorCase{u"FF8000", 0xFFFF8000},         // opaque hexadecimal
                                           ColorCase{u"ff8000", 0xFFFF8000},         // either case
                                           ColorCase{u"80FF8000", 0x80FF8000},       // alpha first
                                           ColorCase{u"255,128,0", 0xFFFF8000},      // opaque decimal
                                           ColorCase{u"128,255,128,0", 0x80FF8000},  // decimal with alpha first
                                           ColorCase{u"255,128", 0xFFFF0000},        // a single comma drops the rest
                                           ColorCase{u"300,0,0", 0xFF2C0000},        // low eight bits: 300 is 44
                                           ColorCase{u" 10, 20 ,30", 0xFF0A141E},    // leading blanks skipped
                                           ColorCase{u"a,b,c", 0xFF000000},          // no numbers read 0
                                           ColorCase{u"GG0000", 0xFF000000},         // a bad digit zeroes its component
                                           ColorCase{u"FF", 0xFFFF0000},             // short text: missing components 0
                                           ColorCase{u"1,2,3,", 0xFF010203}));       // an empty fourth part is no alpha

// The one boolean rule of every skin attribute ("visible", "response", "readonly", ...).
TEST(SkinParsers, ABooleanIsAPositiveNumberOrExactlyTrue) {
    struct Case {
        const char16_t* text;
        BOOL expected;
    };
    const Case cases[] = {
        {u"1", TRUE},     {u"2", TRUE},    {u"12abc", TRUE},  // leading digits
        {u" 1", TRUE},                                        // blanks before the number skipped
        {u"true", TRUE},  {u"0", FALSE},   {u"-1", FALSE},    {u"", FALSE},
        {u"TRUE", FALSE}, {u"yes", FALSE}, {u"true ", FALSE},  // only "true" exactly
    };
    for (const Case& c : cases) EXPECT_EQ(DuiAttributeBool(c.text), c.expected) << CString(c.text).ToUtf8();
}

TEST(SkinParsers, DirectionIsVerticalOrHorizontalAndAnotherTextKeepsTheValue) {
    struct Case {
        const char16_t* text;
        bool taken;
        int direction;  // from 7
    };
    const Case cases[] = {
        {u"vertical", true, 0}, {u"horizontal", true, 1}, {u"Vertical", false, 7}, {u"", false, 7}, {u"1", false, 7},
    };
    for (const Case& c : cases) {
        int direction = 7;
        EXPECT_EQ(DuiAttributeDirection(c.text, direction), c.taken) << CString(c.text).ToUtf8();
        EXPECT_EQ(direction, c.direction) << CString(c.text).ToUtf8();
    }
}

TEST(SkinParsers, HexToIntReadsUpToTheCountAndZeroesOnABadDigit) {
    EXPECT_EQ(HexToInt(u"ff", 2), 255);
    EXPECT_EQ(HexToInt(u"1aZ", 2), 26);  // stops before the third character
    EXPECT_EQ(HexToInt(u"1G", 2), 0);
    EXPECT_EQ(HexToInt(u"A", 2), 10);  // the text ends first
    EXPECT_EQ(HexToInt(u"", 2), 0);
}

TEST(SkinParsers, ParseHexColorIsTheHexadecimalFormAlone) {
    EXPECT_EQ(ParseHexColor(u"102030"), 0xFF102030u);
    EXPECT_EQ(ParseHexColor(u"40102030"), 0x40102030u);
    EXPECT_EQ(ParseHexColor(u"10,20,3"), 0xFF100000u);   // no decimal form here
    EXPECT_EQ(ParseHexColor(u"10,20,30"), 0x10000030u);  // eight characters: alpha first
}

TEST(SkinParsers, ParseColorRefHasNoAlphaAndNoDecimalForm) {
    EXPECT_EQ(ParseColorRef(u"0000FF").GetColor(), RGB(0, 0, 255));  // blue in the third byte
    EXPECT_EQ(ParseColorRef(u"FF8000").GetColor(), RGB(255, 128, 0));
    EXPECT_EQ(ParseColorRef(u"80FF8000").GetColor(), RGB(0x80, 0xFF, 0x80));  // the first six digits
}

TEST(SkinParsers, TableReferencesMakeNamedAndNumberedColours) {
    CColor byId = ParseColor(u"id:12", 0);
    EXPECT_EQ(byId.m_id, 12);
    CColor byName = ParseColor(u"key:bg.main", 0);
    EXPECT_EQ(byName.m_name, CString(u"bg.main"));
    CColorRef refById = ParseColorRef(u"id:7");
    EXPECT_EQ(refById.m_id, 7);
    CColorRef refByName = ParseColorRef(u"key:text.up");
    EXPECT_EQ(refByName.m_name, CString(u"text.up"));
}

TEST(SkinParsers, AColourNameKeepsOnlyWhatTheAnsiPageHolds) {
    // U+00E9 has no Big5 form: it reads as "?".
    CColor color = ParseColor(u"key:caf\u00e9", 0);
    EXPECT_EQ(color.m_name, CString(u"caf?"));
    CColor chinese = ParseColor(u"key:背景", 0);
    EXPECT_EQ(chinese.m_name, CString(u"背景"));
}

struct ShortcutCase {
    const char16_t* text;
    UINT key;
    UINT modifier;
};

class ParseShortcuts : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ParseShortcuts, GiveKeyAndModifier) {
    const ShortcutCase& c = GetParam();
    UINT key = 99, modifier = 99;
    ParseShortcutKey(c.text, key, modifier);
    EXPECT_EQ(key, c.key) << CString(c.text).ToUtf8();
    EXPECT_EQ(modifier, c.modifier) << CString(c.text).ToUtf8();
}

INSTANTIATE_TEST_SUITE_P(
    SkinShortcuts, ParseShortcuts,
    ::testing::Values(ShortcutCase{u"ctrl + f5", 116, 0x11}, ShortcutCase{u"Alt+x", 0x58, 0x12},
                      ShortcutCase{u"SHIFT+TAB", 9, 0x10}, ShortcutCase{u"9", 0x39, 0}, ShortcutCase{u"Z", 0x5A, 0},
                      ShortcutCase{u"  return ", 13, 0}, ShortcutCase{u"F12", 123, 0}, ShortcutCase{u"esc", 27, 0},
                      ShortcutCase{u"PAGEUP", 0x50, 0},  // an unknown name takes its first letter
                      ShortcutCase{u"WIN+A", 0x41, 0},   // an unknown modifier keeps the key
                      ShortcutCase{u"CTRL+", 0, 0},      // no key: no shortcut at all
                      ShortcutCase{u"", 0, 0}, ShortcutCase{u"CTRL+#", 0, 0x11},
                      ShortcutCase{u"ctrl+shift+a", 0x53, 0x11}));  // one modifier only: "SHIFT+A" is the key text

class ReplaceStringKeysTest : public DuiRuntimeTest {};

TEST_F(ReplaceStringKeysTest, ReplacesKeysOfTheStringTable) {
    CString text = u"[greeting]! [missing] [who]";
    ReplaceStringKeys(text);
    EXPECT_EQ(text, CString(u"hello world! [missing] world"));
}

TEST(SkinParsers, ReplaceStringKeysWithoutARuntimeLeavesTheText) {
    ASSERT_EQ(DuiSystem::GetInstancePointer(), nullptr);
    CString text = u"[greeting]";
    ReplaceStringKeys(text);
    EXPECT_EQ(text, CString(u"[greeting]"));
}

}  // namespace
