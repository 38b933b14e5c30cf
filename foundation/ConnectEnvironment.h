// CConnectEnvironment: whether the server in use is a development, UAT or production server, shown as
// a label in the main window. The address lists have deployment defaults and may be replaced from
// "SYS\SET\CoverEnvir.ini".
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/SingletonManager.h"
#include "platform/String.h"

class CConnectEnvironment {
public:
    enum Kind { kUnknown = 0, kDevelopment = 1, kUat = 2, kProduction = 3 };

    // The default addresses of the deployment's development and UAT servers.
    static constexpr const char16_t* kDefaultDevelopAddress = u"192.168.100.20";
    static constexpr const char16_t* kDefaultUatAddress = u"uat-api.qv-test.internal";

    // Reads [ENVIR] "develop" and "UAT" (comma-separated addresses) of the file; a value that is not
    // empty replaces its list, which is then sorted and matched exactly. Nothing happens when the
    // file does not exist.
    void LoadSettings(const CString& path);

    // Classifies the server text in use (an API base URL, or host and port). Every detection starts
    // from "unknown", so a later production server is not taken for an earlier test server.
    void DetectEnvironment(const CString& serverText);

    // "開發", "UAT" or empty; with a star in front when a server entry was overridden from the
    // settings files.
    CString GetEnvironmentLabel() const;

    std::atomic<int> m_kind{kUnknown};
    std::atomic<bool> m_override{false};
    bool m_developFromFile = false;
    bool m_uatFromFile = false;
    std::vector<CString> m_developList;
    std::vector<CString> m_uatList;
};

// The connection environment with its defaults (the registry's builder for it).
std::shared_ptr<CConnectEnvironment> CreateConnectEnvironment();

template <>
struct SingletonFactory<CConnectEnvironment> {
    static std::shared_ptr<CConnectEnvironment> Create() { return CreateConnectEnvironment(); }
};

// True when any entry occurs in the text (an empty entry always does).
bool ContainsAnyOf(const CString& text, const std::vector<CString>& list);
