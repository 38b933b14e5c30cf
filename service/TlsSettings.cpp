#include "service/TlsSettings.h"

#include <mutex>
#include <optional>

#include "platform/Paths.h"
#include "platform/Profile.h"

namespace service {

namespace {

std::mutex g_mutex;
std::optional<TlsTrustSettings> g_current;

constexpr char16_t kSettingsFile[] = u"SYS\\SET\\SystemSetting.ini";

TlsTrustSettings LoadTlsTrustSettings() {
    TlsTrustSettings settings;
    std::optional<std::u16string> caFile = platform::ReadProfileValue(kSettingsFile, u"TLS", u"CAFile");
    // A relative path is taken in the program folder, like every path of the settings.
    if (caFile && !caFile->empty()) settings.caFile = platform::ResolvePath(*caFile);
    return settings;
}

}  // namespace

TlsTrustSettings GetTlsTrustSettings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current) g_current = LoadTlsTrustSettings();
    return *g_current;
}

void SetTlsTrustSettingsForTesting(const TlsTrustSettings* settings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (settings) {
        g_current = *settings;
    } else {
        g_current.reset();
    }
}

}  // namespace service
