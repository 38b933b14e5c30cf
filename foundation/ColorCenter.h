// Colours by name, by number or as fixed values. Named and numbered colours resolve against the colour
// centre, the table of the two themes' colours loaded from the settings table "color.ini"; a resolved
// colour object remembers the theme it was resolved for and resolves again after the current theme
// changes, so the whole interface follows a theme switch without being rebuilt.
#pragma once

#include <cstdint>
#include <map>

#include "platform/String.h"
#include "platform/Types.h"

namespace dbquery {
struct CColorData;
}
struct HWND__;  // the window handle type of the window core, named here without pulling windows in

using ARGB32 = uint32_t;

class CColorCenter {
public:
    // Current theme 1; fills the tables from the colour table (read on first use).
    CColorCenter();

    // Adds the record's colours under its name and its id text for themes 1 and 2, in both tables.
    // A key that is already there keeps its colour.
    void AddColorRecord(unsigned int id, const dbquery::CColorData& record);

    // The colour text kept for a name, or "000000".
    CString GetFallbackColorText(const CString& name) const;

    int m_currentTheme = 1;
    std::map<int, std::map<CString, COLORREF>> m_colorRefs;
    std::map<int, std::map<CString, ARGB32>> m_argbColors;
    std::map<CString, CString> m_fallbackTexts;
    // The main window, stored by the shell each time it builds one; the foundation never reads it.
    HWND__* m_hMainWnd = nullptr;
};

// Names a colour by its numeric id (distinct from a plain colour value).
struct ColorId {
    int id;
    explicit ColorId(int value) : id(value) {}
};

class CColorObject {
public:
    virtual ~CColorObject();

    // Brings the value up to date: only when forced or when the current theme changed since the last
    // resolution. Named and numbered colours look themselves up; fixed ones keep their value.
    virtual void Resolve(bool force) = 0;

    // The value after resolving without force: one comparison when nothing changed.
    const uint32_t& GetColor() {
        Resolve(false);
        return m_value;
    }

    CString m_name;
    int m_id = 0;
    int m_themeStamp = 0;
    uint32_t m_reserved = 0;
    uint32_t m_value = 0;

protected:
    CColorObject() = default;
    CColorObject(const CColorObject&) = default;
    CColorObject& operator=(const CColorObject&) = default;
};

// A GDI colour (0x00BBGGRR).
class CColorRef : public CColorObject {
public:
    CColorRef() { m_value = 0xFFFFFF; }
    CColorRef(COLORREF value) { m_value = value; }  // NOLINT: a fixed colour reads as its value
    explicit CColorRef(const CString& name);
    explicit CColorRef(ColorId id);

    void Resolve(bool force) override;
};

// A GDI+ colour (0xAARRGGBB).
class CColor : public CColorObject {
public:
    CColor() { m_value = 0xFFFFFFFF; }
    CColor(ARGB32 value) { m_value = value; }  // NOLINT: a fixed colour reads as its value
    explicit CColor(const CString& name);
    explicit CColor(ColorId id);

    void Resolve(bool force) override;

    // The same colour as a GDI colour: the same name or id (resolved), or the fixed value with red and
    // blue exchanged and alpha dropped.
    CColorRef ToColorRef() const;
};

// "RRGGBB" to a COLORREF, two hexadecimal digits a component (a component without digits reads 0;
// characters after the sixth are ignored); 0 for an empty text.
COLORREF ParseHexColorRef(const CString& text);
// "AARRGGBB" (exactly eight characters) or "RRGGBB" with alpha 0xFF; a text without a hexadecimal
// number reads as 0.
ARGB32 ParseArgbText(const CString& text);
CString IntToCString(int value);
