// The skin of the runtime: opening it (package, program resource or folder), the resource list and
// its filters, the tables it fills, the [key] substitution of strings, and what controls and windows
// read of it through SkinAccess.h.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "dui/core/DuiDpi.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinLimits.h"
#include "dui/core/SkinPackage.h"
#include "dui/core/UiThreadCheck.h"
#include "foundation/Log.h"
#include "foundation/UserSetting.h"
#include "platform/CaseFold.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Resource.h"

namespace {

const char16_t kResourceList[] = u"xml\\resource.xml";

// Bounds of the [key] substitution: a string table whose texts refer to each other in a cycle is
// broken skin data, and the substitution must still end, soon. A key on such a cycle is replaced at
// most once in a text (CyclicStrings); the bounds below catch what is left (markers made across the
// edges of replaced texts, and tables whose texts double at every level).
constexpr int kMaxSubstitutions = 256;
constexpr int kMaxSubstitutedLength = 1 << 18;

// The keys of the string table that each text names with a marker, found as ParseDuiString finds
// markers (each "[" with the first "]" after it).
std::vector<CString> MarkedKeys(const CString& text, const std::unordered_map<CString, CString>& table) {
    std::vector<CString> keys;
    for (int open = text.Find(u'['); open >= 0; open = text.Find(u'[', open + 1)) {
        int close = text.Find(u']', open + 1);
        if (close < 0) break;
        if (close == open + 1) continue;
        CString key = text.Mid(open + 1, close - open - 1);
        if (table.count(key)) keys.push_back(std::move(key));
    }
    return keys;
}

CString AttributeText(const DuiXmlNode& node, const char16_t* name) { return node.Attribute(name).Value(); }

// An os list matches when one of its comma-separated items equals the system name without case;
// the text after the last comma counts only when it is not empty.
bool OsListMatches(const CString& list, const CString& osName) {
    int start = 0;
    for (;;) {
        int comma = list.Find(u',', start);
        if (comma < 0) {
            CString last = list.Mid(start);
            return !last.IsEmpty() && platform::EqualsNoCase(last.View(), osName.View());
        }
        if (platform::EqualsNoCase(list.Mid(start, comma - start).View(), osName.View())) return true;
        start = comma + 1;
    }
}

}  // namespace

void DuiSystem::ClearTables() {
    m_bCyclicStringsKnown = false;
    m_mapCfgPool.clear();
    m_mapStylePool.clear();
    m_mapXmlPool.clear();
    m_mapSkinPool.clear();
    m_mapStringPool.clear();
    m_mapFontPool.clear();
    m_mapZipFile.clear();
}

BOOL DuiSystem::LoadResource() {
    CheckDuiUiThread("DuiSystem::LoadResource");
    ClearTables();

    CString candidate = GetPlatPath() + m_strSkin;
    CString listPath;
    if (candidate.Find(u".ui") >= 0) {
        if (FindOnDisk({candidate}).where) {
            m_package.reset();
            uint64_t size = 0;
            const int fd = platform::OpenRegularFileInside(platform::ResolvePath(candidate),
                                                           platform::ResolvePath(platform::GetProgramFolder()),
                                                           DUI_MAX_SKIN_PACKAGE_BYTES, size);
            if (fd >= 0) m_package = DuiSkinPackage::Open(fd, size);
            if (m_package) {
                listPath = kResourceList;
            } else {
                ReportDamagedPackage(candidate);
                listPath = candidate;
            }
        } else {
            m_strSkin = kResourceList;
            listPath = kResourceList;
        }
    } else if (m_strSkin.Left(4) == u"res:") {
        CString number = m_strSkin.Mid(4);
        int id = wtoi16(number);
        HRSRC resource = id != 0 ? FindResource(m_hInst, MAKEINTRESOURCE(static_cast<WORD>(id)), u"UI") : nullptr;
        if (resource) {
            m_package.reset();
            m_package = DuiSkinPackage::OpenInPlace(LockResource(::LoadResource(m_hInst, resource)),
                                                    SizeofResource(m_hInst, resource));
            if (m_package) {
                listPath = kResourceList;
            } else {
                ReportDamagedPackage(m_strSkin);
                listPath = number;
            }
        } else {
            m_strSkin = kResourceList;
            listPath = kResourceList;
        }
    } else {
        listPath = m_strSkin;
    }

    if (!m_strEdition.IsEmpty() && m_strEdition != u"VNL") {
        LoadResourceXml(listPath, m_strCurStyle);
        listPath.Format(u"xml_%s\\resource.xml", m_strEdition);
    }
    return LoadResourceXml(listPath, m_strCurStyle);
}

void DuiSystem::ReportDamagedPackage(const CString& source) {
    // The runtime's own log is not on before the first list is read: the application log hears of a
    // damaged package too.
    CString message;
    message.Format(u"DuiSystem::LoadResource %s failed, the skin package cannot be read or is damaged", source);
    LogEvent(DUI_LOG_ERROR, u"%s", message);
    WriteLog(message, u'E');
}

BOOL DuiSystem::LoadResourceXml(CString path, CString style) {
    CheckDuiUiThread("DuiSystem::LoadResourceXml");
    m_strCurStyle = style;
    m_nResourceListsRead = 0;
    return LoadResourceXmlAt(path);
}

BOOL DuiSystem::LoadResourceXmlAt(const CString& path) {
    SkinFile file = FindOnDisk({GetPlatPath() + path, GetPlatPath() + u"xml\\" + path, path});
    if (!file.where && m_package) {
        if (const BYTE* data = LoadZipFile(path, &file.size)) {
            file.where = 2;
            file.path = path;
            file.data = data;
        }
    }
    if (!file.where) return FALSE;

    // A list that includes itself, directly or through others, is refused where it comes round again;
    // lists that include several others are held to a number of lists in all.
    CDuiXmlChain chain(SkinFileIdentity(file), u"res file", path);
    if (chain.Refused()) return FALSE;
    if (++m_nResourceListsRead > DUI_MAX_RESOURCE_LISTS) {
        LogEvent(DUI_LOG_ERROR, u"DuiSystem::LoadResourceXml %s refused: the skin reads more than %d lists", path,
                 DUI_MAX_RESOURCE_LISTS);
        return FALSE;
    }
    DuiXmlDocument doc;
    if (!ParseSkinXml(doc, file)) return FALSE;
    ParseResourceList(doc);
    return TRUE;
}

void DuiSystem::ParseResourceList(const DuiXmlDocument& doc) {
    DuiXmlNode root = doc.Child(u"root");
    for (DuiXmlNode res = root.Child(u"res"); res.IsValid(); res = res.NextSibling(u"res")) {
        CString type = AttributeText(res, u"type");
        CString version = AttributeText(res, u"version");
        if (!version.IsEmpty() && !IsSwitchEnabled(version)) continue;

        if (type == u"res") {
            CString lang = AttributeText(res, u"lang");
            if (!lang.IsEmpty() && lang != GetLanguageName()) continue;
            CString file = AttributeText(res, u"file");
            LoadResourceXmlAt(m_package ? file : GetPlatPath() + file);
        } else if (type == u"api") {
            CString name = AttributeText(res, u"name");
            CString file = AttributeText(res, u"file");
            if (name == u"msftedit") {
                ms_strMsfteditPath = file;
            } else if (name == u"dwmapi" || name == u"riched20") {
                // Libraries of Windows' own that nothing here loads.
            } else if (ms_pLoadCallback) {
                ms_pLoadCallback->OnLoadValue(name, file);
            }
        } else if (type == u"cfg") {
            CString name = AttributeText(res, u"name");
            CString value = AttributeText(res, u"value");
            m_mapCfgPool[name] = value;
            if (m_strCurStyle.IsEmpty() && name == u"defaultStyle") m_strCurStyle = value;
            if (name == u"dpiAware")
                SetDpiAware(wtoi16(AttributeText(res, u"dpix")), wtoi16(AttributeText(res, u"dpiy")));
        } else if (type == u"style") {
            m_mapStylePool[AttributeText(res, u"name")] = AttributeText(res, u"value");
        } else if (type == u"xml" || type == u"img") {
            CString style = AttributeText(res, u"style");
            if (!style.IsEmpty() && style != m_strCurStyle) continue;
            auto& table = type == u"xml" ? m_mapXmlPool : m_mapSkinPool;
            table[AttributeText(res, u"name")] = AttributeText(res, u"file");
        } else if (type == u"str") {
            CString lang = AttributeText(res, u"lang");
            if (!lang.IsEmpty() && lang != GetLanguageName()) continue;
            CString style = AttributeText(res, u"style");
            if (!style.IsEmpty() && style != m_strCurStyle) continue;
            m_mapStringPool[AttributeText(res, u"name")] = AttributeText(res, u"value");
            m_bCyclicStringsKnown = false;
        } else if (type == u"font") {
            DuiFontInfo info;
            info.name = AttributeText(res, u"name");
            info.face = GetFontFace(AttributeText(res, u"font"));
            info.size = wtoi16(AttributeText(res, u"size"));
            ScaleByDpi(info.size);
            info.os = AttributeText(res, u"os");
            if (AttributeText(res, u"bold") == u"true") info.style |= DUI_FONT_BOLD;
            if (AttributeText(res, u"italic") == u"true") info.style |= DUI_FONT_ITALIC;
            if (AttributeText(res, u"underline") == u"true") info.style |= DUI_FONT_UNDERLINE;
            if (AttributeText(res, u"strikeout") == u"true") info.style |= DUI_FONT_STRIKEOUT;
            if (!info.os.IsEmpty() && !OsListMatches(info.os, GetOSName())) continue;
            m_mapFontPool[info.name] = info;
        }
    }
}

// ---- Tables ----------------------------------------------------------------------------------------

namespace {
CString Lookup(const std::unordered_map<CString, CString>& table, const CString& key) {
    auto it = table.find(key);
    return it == table.end() ? CString() : it->second;
}
}  // namespace

CString DuiSystem::GetConfig(CString name) const { return Lookup(m_mapCfgPool, name); }

CString DuiSystem::GetStyle(CString name) const { return Lookup(m_mapStylePool, name); }

CString DuiSystem::GetSkin(CString key) const {
    if (key.Left(5) == u"skin:") key = key.Mid(5);
    return Lookup(m_mapSkinPool, key);
}

CString DuiSystem::GetXmlFile(CString key) const { return Lookup(m_mapXmlPool, key); }

CString DuiSystem::GetString(CString key) const {
    auto it = m_mapStringPool.find(key);
    if (it == m_mapStringPool.end()) return CString();
    CString text = it->second;
    ParseDuiString(text);
    return text;
}

const std::unordered_set<CString>& DuiSystem::CyclicStrings() const {
    if (m_bCyclicStringsKnown) return m_setCyclicStrings;
    // The keys that lie on a cycle of "names" edges: the strongly connected components of more than
    // one key, and the keys that name themselves (Tarjan's algorithm, without recursion: a table may
    // hold any number of keys).
    m_setCyclicStrings.clear();
    std::unordered_map<CString, std::vector<CString>> edges;
    for (const auto& [key, text] : m_mapStringPool) edges.emplace(key, MarkedKeys(text, m_mapStringPool));
    struct Visit {
        int index = -1;
        int low = 0;
        bool onStack = false;
    };
    std::unordered_map<CString, Visit> visits;
    std::vector<CString> stack;
    int counter = 0;
    for (const auto& [root, unused] : edges) {
        if (visits[root].index >= 0) continue;
        std::vector<std::pair<CString, size_t>> frames{{root, 0}};
        visits[root] = Visit{counter, counter, true};
        ++counter;
        stack.push_back(root);
        while (!frames.empty()) {
            auto& [key, next] = frames.back();
            const std::vector<CString>& targets = edges[key];
            if (next < targets.size()) {
                const CString& target = targets[next++];
                Visit& visit = visits[target];
                if (visit.index < 0) {
                    visit = Visit{counter, counter, true};
                    ++counter;
                    stack.push_back(target);
                    frames.emplace_back(target, 0);
                } else if (visit.onStack) {
                    visits[key].low = std::min(visits[key].low, visit.index);
                }
                continue;
            }
            const CString done = key;
            frames.pop_back();
            if (!frames.empty())
                visits[frames.back().first].low = std::min(visits[frames.back().first].low, visits[done].low);
            if (visits[done].low != visits[done].index) continue;
            std::vector<CString> component;
            do {
                component.push_back(stack.back());
                visits[stack.back()].onStack = false;
                stack.pop_back();
            } while (component.back() != done);
            const std::vector<CString>& own = edges[done];
            if (component.size() > 1 || std::find(own.begin(), own.end(), done) != own.end()) {
                m_setCyclicStrings.insert(component.begin(), component.end());
            }
        }
    }
    m_bCyclicStringsKnown = true;
    return m_setCyclicStrings;
}

void DuiSystem::ParseDuiString(CString& text) const {
    const std::unordered_set<CString>& cyclic = CyclicStrings();
    std::unordered_set<CString> replacedCyclic;
    int substitutions = 0;
    int open = text.Find(u'[');
    while (open >= 0) {
        int close = text.Find(u']', open + 1);
        if (close < 0) break;
        // After a replacement the scan looks again at the same place, where the replacement's own
        // text begins: a marker at its very start is replaced as well.
        int next = open + 1;
        if (close > open + 1) {
            CString key = text.Mid(open + 1, close - open - 1);
            auto it = m_mapStringPool.find(key);
            if (it != m_mapStringPool.end()) {
                if (cyclic.count(key) && !replacedCyclic.insert(key).second) {
                    LogEvent(DUI_LOG_ERROR,
                             u"DuiSystem::ParseDuiString stopped at [%s]: the strings refer to each other", key);
                    return;
                }
                if (++substitutions > kMaxSubstitutions) {
                    LogEvent(DUI_LOG_ERROR,
                             u"DuiSystem::ParseDuiString stopped at [%s]: the strings refer to each other", key);
                    return;
                }
                CString marker = u"[" + key + u"]";
                CString replaced = text;
                replaced.Replace(marker, it->second);
                if (replaced.GetLength() > kMaxSubstitutedLength) {
                    LogEvent(DUI_LOG_ERROR, u"DuiSystem::ParseDuiString stopped at [%s]: the text grows without end",
                             key);
                    return;
                }
                text = replaced;
                next = open;
            }
        }
        open = text.Find(u'[', next);
    }
}

BOOL DuiSystem::GetFont(CString name, DuiFontInfo& out) const {
    auto it = m_mapFontPool.find(name);
    if (it == m_mapFontPool.end()) return FALSE;
    out = it->second;
    return TRUE;
}

CString DuiSystem::GetFontFace(CString face) {
    if (face == u"general") return GetUserFontFace();
    if (face.IsEmpty()) return GetLanguageName() == u"zh-tw" ? GetUserFontFace() : CString(u"Segoe UI");
    return face;
}

CString DuiSystem::GetLanguageName() {
    DuiSystem* system = GetInstancePointer();
    int id = system ? system->m_nLanguageId : 0;
    // The system's own language is Traditional Chinese, as its ANSI code page (950) is.
    if (id == 0) id = 1028;
    switch (id) {
        case 1028:
        case 3076:
        case 4100:
            return u"zh-tw";
        case 2052:
            return u"zh-cn";
        default:
            return u"en-us";
    }
}

CString DuiSystem::GetOSName() {
    // The system names of the font rules are those of old Windows versions; this system is none of
    // them, as current Windows versions are not.
    return CString();
}

// ---- What controls and windows read of the skin (SkinAccess.h) ----------------------------------------

CString DuiSkinValue(const CString& key) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system ? system->GetSkin(key) : CString();
}

CString DuiSkinString(const CString& key) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system ? system->GetString(key) : CString();
}

void DuiReplaceSkinStrings(CString& text) {
    if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->ParseDuiString(text);
}

BOOL DuiSkinFont(const CString& name, DuiFontInfo& out) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system && system->GetFont(name, out);
}

CString DuiFontFace(const CString& face) { return DuiSystem::GetFontFace(face); }

BOOL DuiLoadSkinXml(DuiXmlDocument& doc, const CString& name, CString* file) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system && system->LoadXmlFile(doc, name, file);
}

BOOL DuiLoadSkinFile(const CString& name, std::unique_ptr<BYTE[]>& data, DWORD& size, DWORD maxBytes) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system && system->LoadFileData(name, data, size, maxBytes);
}

BOOL DuiLoadSkinImage(const CString& name, BOOL icm, std::unique_ptr<Gdiplus::Image>& image) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    return system && system->LoadImageFile(name, icm, image);
}

void DuiForEachXmlChild(DuiXmlNode node, const std::function<void(DuiXmlNode)>& fn) {
    DuiSystem::ForEachXmlChild(node, fn);
}

CString DuiProgramFolder() { return DuiSystem::GetPlatPath(); }
