#include "service/TlsSettings.h"

#include <mutex>
#include <optional>

namespace service {

namespace {

std::mutex g_mutex;
std::optional<TlsTrustSettings> g_current;

// Until the platform's profile functions are in, no file is read and only the system store is
// trusted.
TlsTrustSettings LoadTlsTrustSettings() { return TlsTrustSettings{}; }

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
