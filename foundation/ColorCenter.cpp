/*
 * Turns colour names and ids into values for the current theme. The colour centre keeps two
 * parallel tables, one of GDI values and one of ARGB values, which AddColorRecord fills from the
 * same record texts. Colour objects go through ResolveAgainst, which picks the table and the
 * parser for their kind and stamps the object with the theme, so that later reads cost a
 * comparison until the theme changes.
 */
#include "foundation/ColorCenter.h"

#include "foundation/DBQuery.h"
#include "foundation/SingletonManager.h"

namespace {

// The hexadecimal number at the start of the text, reading at most `maxDigits` digits and stopping at
// the first other character; saturates at 32 bits.
uint32_t LeadingHex(std::u16string_view text, size_t maxDigits) {
    uint64_t value = 0;
    for (size_t i = 0; i < text.size() && i < maxDigits; ++i) {
        int digit = HexDigitValue(text[i]);
        if (digit < 0) break;
        value = value * 16 + static_cast<uint64_t>(digit);
        // The value was at most 0xFFFFFFFF before this digit, so the 64-bit sum cannot overflow.
        // "100000000" returns 0xFFFFFFFF, while leading zeros do no harm.
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

CColorCenter& TheColorCenter() {
    CSingletonManager* registry = CSingletonManager::Instance();
    return registry->m_pColorCenter ? *registry->m_pColorCenter : *registry->GetInstance<CColorCenter>();
}

// Brings a colour object up to date against one of the centre's tables: the name (or the id text) is
// looked up for the current theme; an unknown key takes the parse of its fallback text ("000000",
// black, unless one was added); a fixed colour keeps its value.
template <class Value>
void ResolveAgainst(CColorObject& color, bool force, const std::map<int, std::map<CString, Value>> CColorCenter::*table,
                    Value (*parse)(const CString&)) {
    CColorCenter& center = TheColorCenter();
    // A new object has stamp 0 and the centre starts with theme 1, so the first unforced call does
    // resolve.
    if (!force && color.m_themeStamp == center.m_currentTheme) return;
    // A name takes precedence over an id, and id 0 means that there is none. With neither, the key
    // is empty and only the stamp changes.
    CString key = !color.m_name.IsEmpty() ? color.m_name : color.m_id != 0 ? IntToCString(color.m_id) : CString();
    if (!key.IsEmpty()) {
        const auto& themes = center.*table;
        const Value* found = nullptr;
        auto theme = themes.find(center.m_currentTheme);
        if (theme != themes.end()) {
            auto entry = theme->second.find(key);
            if (entry != theme->second.end()) found = &entry->second;
        }
        color.m_value = found ? *found : parse(center.GetFallbackColorText(key));
    }
    // The stamp is set even when the key was unknown, so a record added later is not noticed until
    // the theme changes or a forced resolve runs.
    color.m_themeStamp = center.m_currentTheme;
}

}  // namespace

COLORREF ParseHexColorRef(const CString& text) {
    if (text.IsEmpty()) return 0;
    std::u16string_view view = text.View();
    // The bounds test is needed because substr throws when it starts past the end, as component(4)
    // would for "FF". For "FF8000" the components are 0xFF, 0x80 and 0, which combine to
    // 0x000080FF.
    auto component = [&](size_t at) { return at < view.size() ? LeadingHex(view.substr(at), 2) : 0u; };
    return component(0) | (component(2) << 8) | (component(4) << 16);
}

ARGB32 ParseArgbText(const CString& text) {
    uint32_t value = LeadingHex(text.View(), text.View().size());
    // The length of the text decides, not the number of digits read: "80FF8000" keeps its alpha
    // 0x80, while "FF8000" becomes 0xFFFF8000.
    if (text.GetLength() == 8) return value;
    return (value & 0x00FFFFFFu) | 0xFF000000u;
}

CString IntToCString(int value) {
    CString text;
    text.Format(u"%d", value);
    return text;
}

CColorCenter::CColorCenter() {
    auto manager = CSingletonManager::Instance()->GetInstance<dbquery::CDBQueryManager>();
    std::shared_ptr<dbquery::CColorQuery> colors = manager->GetQuery<dbquery::CColorQuery>();
    // Without the colour table the maps stay empty, and each lookup then ends in the fallback
    // text.
    if (!colors) return;
    for (const auto& [id, record] : *colors) AddColorRecord(id, record);
}

void CColorCenter::AddColorRecord(unsigned int id, const dbquery::CColorData& record) {
    CString idText = IntToCString(static_cast<int>(id));
    COLORREF ref1 = ParseHexColorRef(record.m_theme1Color);
    COLORREF ref2 = ParseHexColorRef(record.m_theme2Color);
    // Names and id texts share one map for each theme, and emplace never overwrites, so the first
    // record to claim a key wins.
    m_colorRefs[1].emplace(record.m_name, ref1);
    m_colorRefs[1].emplace(idText, ref1);
    m_colorRefs[2].emplace(record.m_name, ref2);
    m_colorRefs[2].emplace(idText, ref2);
    ARGB32 argb1 = ParseArgbText(record.m_theme1Color);
    ARGB32 argb2 = ParseArgbText(record.m_theme2Color);
    m_argbColors[1].emplace(record.m_name, argb1);
    m_argbColors[1].emplace(idText, argb1);
    m_argbColors[2].emplace(record.m_name, argb2);
    m_argbColors[2].emplace(idText, argb2);
}

CString CColorCenter::GetFallbackColorText(const CString& name) const {
    auto it = m_fallbackTexts.find(name);
    return it == m_fallbackTexts.end() ? CString(u"000000") : it->second;
}

CColorObject::~CColorObject() = default;

CColorRef::CColorRef(const CString& name) {
    m_name = name;
    Resolve(true);
}

CColorRef::CColorRef(ColorId id) {
    m_id = id.id;
    Resolve(true);
}

void CColorRef::Resolve(bool force) { ResolveAgainst(*this, force, &CColorCenter::m_colorRefs, &ParseHexColorRef); }

CColor::CColor(const CString& name) {
    // Opaque black is set first because an empty name leads to no lookup, and this value then
    // stays.
    m_value = 0xFF000000;
    m_name = name;
    Resolve(true);
}

CColor::CColor(ColorId id) {
    m_value = 0xFF000000;
    m_id = id.id;
    Resolve(true);
}

void CColor::Resolve(bool force) { ResolveAgainst(*this, force, &CColorCenter::m_argbColors, &ParseArgbText); }

CColorRef CColor::ToColorRef() const {
    // The name or id is passed on instead of the value, so the result still follows theme changes.
    if (!m_name.IsEmpty()) return CColorRef(m_name);
    if (m_id != 0) return CColorRef(ColorId(m_id));
    uint32_t v = m_value;
    // The fixed value 0xFF112233 becomes 0x00332211.
    return CColorRef(static_cast<COLORREF>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16)));
}
