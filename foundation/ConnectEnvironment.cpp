/*
 * Decides from the server text which kind of environment is in use and gives the label for it.
 * CreateConnectEnvironment seeds both address lists with defaults, LoadSettings may replace either
 * list, and DetectEnvironment matches against whatever the lists hold at that moment, so settings
 * loaded later count only from the next detection.
 */
#include "foundation/ConnectEnvironment.h"

#include <algorithm>

#include "foundation/StringHelpers.h"
#include "platform/Profile.h"

namespace {

bool EqualsAnyOf(const CString& text, const std::vector<CString>& list) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

bool ContainsAnyOf(const CString& text, const std::vector<CString>& list) {
    for (const CString& entry : list) {
        if (text.Find(entry) >= 0) return true;
    }
    return false;
}

std::shared_ptr<CConnectEnvironment> CreateConnectEnvironment() {
    auto environment = std::make_shared<CConnectEnvironment>();
    environment->m_developList.push_back(CConnectEnvironment::kDefaultDevelopAddress);
    environment->m_uatList.push_back(CConnectEnvironment::kDefaultUatAddress);
    return environment;
}

void CConnectEnvironment::LoadSettings(const CString& path) {
    if (!FileExists(path)) return;
    // The references let one loop body change the members of either list.
    struct Entry {
        const char16_t* key;
        std::vector<CString>& list;
        bool& fromFile;
    } entries[] = {{u"develop", m_developList, m_developFromFile}, {u"UAT", m_uatList, m_uatFromFile}};
    for (Entry& entry : entries) {
        char16_t value[2048] = {};
        GetPrivateProfileString(u"ENVIR", entry.key, u"", value, 2048, path);
        // A missing or empty value keeps the default list and its substring matching.
        if (value[0] == 0) continue;
        entry.list.clear();
        for (const CString& piece : SplitCString(value, u",", 0)) entry.list.push_back(piece);
        entry.fromFile = true;
        std::sort(entry.list.begin(), entry.list.end());
    }
}

void CConnectEnvironment::DetectEnvironment(const CString& serverText) {
    int kind = kUnknown;
    // A default entry may occur anywhere in the text, such as a host inside a URL, whereas an
    // entry from the file must equal the whole text.
    bool development =
        m_developFromFile ? EqualsAnyOf(serverText, m_developList) : ContainsAnyOf(serverText, m_developList);
    if (development) kind = kDevelopment;
    bool uat = m_uatFromFile ? EqualsAnyOf(serverText, m_uatList) : ContainsAnyOf(serverText, m_uatList);
    // UAT is tested last and wins when both lists match.
    if (uat) {
        kind = kUat;
    } else if (kind == kUnknown) {
        kind = kProduction;
    }
    // The atomic is written once, so a concurrent reader does not see the interim "unknown".
    m_kind = kind;
}

CString CConnectEnvironment::GetEnvironmentLabel() const {
    CString label;
    switch (m_kind.load()) {
        case kDevelopment:
            label = u"開發";
            break;
        case kUat:
            label = u"UAT";
            break;
        default:
            return label;
    }
    // The copy keeps the argument separate from the string being formatted; "UAT" becomes "*UAT".
    if (m_override) label.Format(u"*%s", CString(label));
    return label;
}
