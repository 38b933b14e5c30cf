/*
 * Turns the texts of skin attributes into booleans, directions, colours and shortcut keys.
 * ParseColor, ParseColorRef and ParseShortcutKey first bring the text to its ANSI form, and the
 * colour parsers then choose a syntax by its prefix or its commas. Malformed text raises no error:
 * a bad number reads as 0, while an unknown direction keeps the caller's value and answers false.
 * The functions share no state of their own.
 */
#include "dui/core/SkinParsers.h"
#include "dui/core/SkinAccess.h"

#include <array>
#include <utility>

namespace {

// The text as the ANSI code page holds it: characters that CP950 cannot hold become "?". Plain ASCII,
// the common case, is its own ANSI form.
CString AnsiForm(const CString& text) {
    // A single character from 0x80 up sends the whole text through the code page and back.
    for (char16_t ch : text.View()) {
        if (ch >= 0x80) return CString::FromAnsi(text.ToAnsi());
    }
    return text;
}

int HexDigit(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    return -1;
}

// The low eight bits of a decimal number (leading blanks skipped; no number reads 0).
ARGB32 DecimalByte(const CString& part) { return static_cast<ARGB32>(wtoi16(part)) & 0xFF; }

// Needs at least one comma, which ParseColor has checked. "255,0,128" gives 0xFFFF0080,
// "128,255,0,0" gives 0x80FF0000, and "10,20" gives 0xFF0A0000 because the second part is not cut
// out.
ARGB32 ParseDecimalColor(const CString& text) {
    // Cut at the first three commas. With a single comma only the first part counts.
    CString parts[4];
    int c1 = text.Find(u',');
    parts[0] = text.Left(c1);
    int c2 = text.Find(u',', c1 + 1);
    if (c2 >= 0) {
        parts[1] = text.Mid(c1 + 1, c2 - c1 - 1);
        int c3 = text.Find(u',', c2 + 1);
        if (c3 >= 0) {
            parts[2] = text.Mid(c2 + 1, c3 - c2 - 1);
            parts[3] = text.Mid(c3 + 1);
        } else {
            parts[2] = text.Mid(c2 + 1);
        }
    }
    ARGB32 p1 = DecimalByte(parts[0]), p2 = DecimalByte(parts[1]), p3 = DecimalByte(parts[2]);
    // The fourth part decides whether the first one is alpha: "1,2,3," ends in an empty part and
    // stays opaque.
    if (!parts[3].IsEmpty()) return p1 << 24 | p2 << 16 | p3 << 8 | DecimalByte(parts[3]);
    return 0xFFu << 24 | p1 << 16 | p2 << 8 | p3;
}

struct KeyName {
    const char16_t* name;
    UINT code;
};

// Windows virtual-key codes. The names are in capitals because ParseShortcutKey upper-cases the
// text before comparing.
constexpr std::array<KeyName, 29> kKeyNames{{
    {u"RETURN", 13}, {u"ESC", 27},    {u"BACK", 8},   {u"TAB", 9},     {u"SPACE", 32},  {u"PRIOR", 33},
    {u"NEXT", 34},   {u"END", 35},    {u"HOME", 36},  {u"LEFT", 37},   {u"UP", 38},     {u"RIGHT", 39},
    {u"DOWN", 40},   {u"SELECT", 41}, {u"PRINT", 42}, {u"INSERT", 45}, {u"DELETE", 46}, {u"F1", 112},
    {u"F2", 113},    {u"F3", 114},    {u"F4", 115},   {u"F5", 116},    {u"F6", 117},    {u"F7", 118},
    {u"F8", 119},    {u"F9", 120},    {u"F10", 121},  {u"F11", 122},   {u"F12", 123},
}};

}  // namespace

BOOL DuiAttributeBool(const CString& text) { return (wtoi16(text) > 0 || text == u"true") ? TRUE : FALSE; }

bool DuiAttributeDirection(const CString& text, int& direction) {
    // The pointer tells a match, not the value: "vertical" stands for 0.
    const int* value = DuiWordValue(kDuiDirectionWords, text);
    if (value) direction = *value;
    return value != nullptr;
}

int HexToInt(const CString& text, int digits) {
    int value = 0;
    for (int i = 0; i < digits && i < text.GetLength(); ++i) {
        int digit = HexDigit(text[i]);
        if (digit < 0) return 0;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        value = value << 4 | digit;
    }
    return value;
}

ARGB32 ParseHexColor(const CString& text) {
    ARGB32 alpha = 255;
    CString rgb = text;
    if (text.GetLength() == 8) {
        alpha = static_cast<ARGB32>(HexToInt(text, 2));
        rgb = text.Mid(2);
    }
    // The components are parsed separately, so a bad digit clears its own component alone:
    // "12G456" gives 0xFF120056.
    auto red = static_cast<ARGB32>(HexToInt(rgb, 2));
    auto green = static_cast<ARGB32>(HexToInt(rgb.Mid(2), 2));
    auto blue = static_cast<ARGB32>(HexToInt(rgb.Mid(4), 2));
    return alpha << 24 | red << 16 | green << 8 | blue;
}

CColor ParseColor(const CString& input, ARGB32 defaultColor) {
    CString text = AnsiForm(input);
    if (text.IsEmpty()) return CColor(defaultColor);
    if (text.Find(u"id:") >= 0) return CColor(ColorId(wtoi16(text.Mid(3))));
    if (text.Find(u"key:") >= 0) return CColor(text.Mid(4));
    if (text.Find(u',') < 0) return CColor(ParseHexColor(text));
    return CColor(ParseDecimalColor(text));
}

CColorRef ParseColorRef(const CString& input) {
    CString text = AnsiForm(input);
    if (text.Find(u"id:") >= 0) return CColorRef(ColorId(wtoi16(text.Mid(3))));
    if (text.Find(u"key:") >= 0) return CColorRef(text.Mid(4));
    // An empty text has no default here and gives black.
    int red = HexToInt(text, 2), green = HexToInt(text.Mid(2), 2), blue = HexToInt(text.Mid(4), 2);
    return CColorRef(RGB(red, green, blue));
}

void ReplaceStringKeys(CString& text) { DuiReplaceSkinStrings(text); }

void ParseShortcutKey(const CString& input, UINT& key, UINT& modifier) {
    // Cleared first, so that the early return for a missing key means no shortcut.
    key = 0;
    modifier = 0;
    CString text = AnsiForm(input);
    text.Trim();
    text.MakeUpper();
    CString modifierText;
    CString keyText = text;
    int plus = text.Find(u'+');
    if (plus >= 0) {
        modifierText = text.Left(plus);
        modifierText.Trim();
        keyText = text.Mid(plus + 1);
        keyText.Trim();
    }
    if (keyText.IsEmpty()) return;
    if (modifierText == u"CTRL") {
        modifier = DUI_SHORTCUT_CTRL;
    } else if (modifierText == u"ALT") {
        modifier = DUI_SHORTCUT_ALT;
    } else if (modifierText == u"SHIFT") {
        modifier = DUI_SHORTCUT_SHIFT;
    }
    // The names are tried first; otherwise "F5" would end up as the letter F below.
    for (const KeyName& entry : kKeyNames) {
        if (keyText == entry.name) {
            key = entry.code;
            return;
        }
    }
    char16_t first = keyText[0];
    // For digits and capital letters the virtual-key code equals the character code: "Ctrl + s"
    // gives key 83 with modifier 0x11. Another first character leaves key at 0, even if a modifier
    // was set.
    if ((first >= u'0' && first <= u'9') || (first >= u'A' && first <= u'Z')) key = first;
}
