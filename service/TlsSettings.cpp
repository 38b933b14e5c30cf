#include "service/TlsSettings.h"

#include <optional>
#include <vector>

#include "foundation/SettingsCache.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace service {

namespace {

constexpr char16_t kSettingsFile[] = u"SYS\\SET\\SystemSetting.ini";

TlsTrustSettings LoadTlsTrustSettings(std::vector<CString>&) {
    TlsTrustSettings settings;
    std::optional<std::u16string> caFile = platform::ReadProfileValue(kSettingsFile, u"TLS", u"CAFile");
    // A relative path is taken in the program folder, like every path of the settings.
    if (caFile && !caFile->empty()) settings.caFile = platform::ResolvePath(*caFile);
    return settings;
}

foundation::SettingsCache<TlsTrustSettings> g_settings(LoadTlsTrustSettings);

}  // namespace

TlsTrustSettings GetTlsTrustSettings() { return g_settings.Get(); }

void SetTlsTrustSettingsForTesting(const TlsTrustSettings* settings) { g_settings.SetForTesting(settings); }

}  // namespace service
