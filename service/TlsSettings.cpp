#include "service/TlsSettings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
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

bool IsHashedCertificateName(const std::string& name) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    return name.size() > 9 && name[8] == '.' && std::all_of(name.begin(), name.begin() + 8, hex) &&
           std::all_of(name.begin() + 9, name.end(), digit);
}

bool HasHashedCertificates(const char* folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (IsHashedCertificateName(entry.path().filename().string())) return true;
    }
    return false;
}

bool MovesTheStore(const char* variable, const char* defaultPath) {
    if (!variable || !*variable) return false;
    std::error_code error;
    return !std::filesystem::equivalent(variable, defaultPath, error);
}

}  // namespace

TlsTrustSettings GetTlsTrustSettings() { return g_settings.Get(); }

void SetTlsTrustSettingsForTesting(const TlsTrustSettings* settings) { g_settings.SetForTesting(settings); }

SystemTrustStore ChooseSystemTrustStore(const char* defaultFile, const char* defaultFolder, const char* fileVariable,
                                        const char* folderVariable) {
    if (MovesTheStore(fileVariable, defaultFile) || MovesTheStore(folderVariable, defaultFolder)) {
        return SystemTrustStore::kDefaults;
    }
    return HasHashedCertificates(defaultFolder) ? SystemTrustStore::kHashedFolder : SystemTrustStore::kDefaults;
}

}  // namespace service
