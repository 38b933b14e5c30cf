/*
 * Reads the service hosts and the news address from an ini section, with a built-in default behind
 * each value. The loader handed to the settings cache fills one settings object, and each value is
 * checked on its own, so one bad entry costs only that entry its configured value. Rejected values
 * add a text to the problem list instead of stopping the load. The endpoint parser is also
 * callable from outside and uses the same character rule.
 */
#include "service/ServiceEndpoints.h"

#include <optional>
#include <vector>

#include "foundation/SettingsCache.h"
#include "platform/Profile.h"

namespace service {

namespace {

constexpr char16_t kSettingsFile[] = u"SYS\\SET\\SystemSetting.ini";
constexpr char16_t kSection[] = u"Service";

bool IsHostCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ||
           c == u'_';
}

void ReadEndpoint(const char16_t* key, const char16_t* fallback, ServiceEndpoint& endpoint,
                  std::vector<CString>& problems) {
    // The default goes in first, so a missing, empty or malformed value leaves a complete
    // endpoint; only the malformed one is reported.
    endpoint = ServiceEndpoint{fallback, kDefaultServicePort};
    std::optional<std::u16string> value = platform::ReadProfileValue(kSettingsFile, kSection, key);
    if (!value || value->empty()) return;
    ServiceEndpoint read;
    if (ParseEndpointSetting(CString(*value), read)) {
        endpoint = read;
        return;
    }
    problems.push_back(CString(u"[Service]") + key + u" is not a host or host:port; the default is used.");
}

ServiceEndpointSettings LoadServiceEndpointSettings(std::vector<CString>& problems) {
    ServiceEndpointSettings settings;
    ReadEndpoint(u"InfoHost1", kDefaultInfoHost1, settings.infoEndpoints[0], problems);
    ReadEndpoint(u"InfoHost2", kDefaultInfoHost2, settings.infoEndpoints[1], problems);
    ReadEndpoint(u"MessageHost1", kDefaultMessageHost1, settings.messageServers[0], problems);
    ReadEndpoint(u"MessageHost2", kDefaultMessageHost2, settings.messageServers[1], problems);
    settings.newsUrl = kDefaultNewsUrl;
    std::optional<std::u16string> news = platform::ReadProfileValue(kSettingsFile, kSection, u"NewsUrl");
    if (news && !news->empty()) {
        CString url(*news);
        if (url.Left(8) == u"https://" && url.GetLength() > 8 && url.FindOneOf(u" \t\r\n") < 0) {
            settings.newsUrl = url;
        } else {
            problems.push_back(u"[Service]NewsUrl is not an https:// address; the default is used.");
        }
    }
    return settings;
}

foundation::SettingsCache<ServiceEndpointSettings> g_settings(LoadServiceEndpointSettings);

}  // namespace

ServiceEndpointSettings GetServiceEndpointSettings() { return g_settings.Get(); }

void SetServiceEndpointSettingsForTesting(const ServiceEndpointSettings* settings) {
    g_settings.SetForTesting(settings);
}

CString HttpsBaseAddress(const ServiceEndpoint& endpoint) {
    CString base;
    base.Format(u"https://%s:%d", endpoint.host, endpoint.port);
    return base;
}

bool ParseEndpointSetting(const CString& text, ServiceEndpoint& endpoint) {
    int colon = text.Find(u':');
    // Splitting at the first colon leaves any later one among the digits, so "a:1:2" fails there.
    CString host = colon < 0 ? text : text.Left(colon);
    if (host.IsEmpty()) return false;
    for (int i = 0; i < host.GetLength(); ++i) {
        if (!IsHostCharacter(host[i])) return false;
    }
    int port = kDefaultServicePort;
    if (colon >= 0) {
        CString digits = text.Mid(colon + 1);
        // Five digits at most keep the sum at or below 99999, within int; "host:" fails as empty.
        if (digits.IsEmpty() || digits.GetLength() > 5) return false;
        port = 0;
        for (int i = 0; i < digits.GetLength(); ++i) {
            if (digits[i] < u'0' || digits[i] > u'9') return false;
            port = port * 10 + (digits[i] - u'0');
        }
        if (port < 1 || port > 65535) return false;
    }
    // Written only after every check, so a false result leaves the caller's endpoint unchanged.
    endpoint.host = host;
    endpoint.port = port;
    return true;
}

}  // namespace service
