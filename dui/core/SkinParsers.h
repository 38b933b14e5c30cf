// The texts of skin attributes that are not plain numbers: booleans, directions, colours, [key] references into the
// skin's string table and keyboard shortcuts.
//
// Colour syntax: empty (the caller's default), "id:" and a colour id, "key:" and a colour name (both
// resolved against the colour table for the current theme), six hexadecimal digits RRGGBB (opaque),
// eight AARRGGBB, three decimal numbers "R,G,B" (opaque) or four "A,R,G,B".
#pragma once

#include <cstddef>

#include "foundation/ColorCenter.h"
#include "platform/String.h"
#include "platform/Types.h"

// A boolean attribute: an integer greater than 0 (leading decimal digits, as wtoi16 reads them) or
// exactly "true".
BOOL DuiAttributeBool(const CString& text);

// One word an attribute may take and the value it stands for; an attribute's words are a constant
// list of these.
template <class V>
struct DuiWord {
    const char16_t* word;
    V value;
};

// The value of `text` in the list: the word must match exactly (case and blanks count); null when the
// text is none of the words.
template <class V, size_t N>
const V* DuiWordValue(const DuiWord<V> (&words)[N], const CString& text) {
    for (const DuiWord<V>& entry : words) {
        if (text == entry.word) return &entry.value;
    }
    return nullptr;
}

// The words of a "direction" attribute: "vertical" 0, "horizontal" 1.
inline constexpr DuiWord<int> kDuiDirectionWords[] = {{u"vertical", 0}, {u"horizontal", 1}};
// A "direction" attribute by those words; any other text leaves `direction` as it is and answers false.
bool DuiAttributeDirection(const CString& text, int& direction);

// The first `digits` characters of the text as a hexadecimal number (fewer when the text ends
// first); a character that is not a hexadecimal digit makes the whole value 0.
int HexToInt(const CString& text, int digits);

// A colour attribute as a GDI+ colour (ARGB); an empty text gives `defaultColor`.
CColor ParseColor(const CString& text, ARGB32 defaultColor);
// The hexadecimal forms alone: AARRGGBB, or RRGGBB with alpha 255. Missing components read 0.
ARGB32 ParseHexColor(const CString& text);
// A colour attribute as a GDI colour (COLORREF): "id:", "key:" or RRGGBB (no alpha, no decimal form;
// an eight-digit text is read by its first six digits).
CColorRef ParseColorRef(const CString& text);

// Replaces every [key] of the skin's string table, in place (DuiSystem::ParseDuiString); without a
// runtime the text stays as it is.
void ReplaceStringKeys(CString& text);

// Modifier values of a shortcut (the virtual-key codes of the modifier keys).
constexpr UINT DUI_SHORTCUT_SHIFT = 0x10;
constexpr UINT DUI_SHORTCUT_CTRL = 0x11;
constexpr UINT DUI_SHORTCUT_ALT = 0x12;

// "[CTRL|ALT|SHIFT +] key", without regard to case or blanks around each part. The key is a name of
// the key table ("RETURN", "ESC", "F5", ...) or one digit or letter (a longer unknown name takes its
// first character). key 0 means no shortcut.
void ParseShortcutKey(const CString& text, UINT& key, UINT& modifier);
