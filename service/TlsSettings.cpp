#include "service/TlsSettings.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/SettingsCache.h"
#include "platform/Files.h"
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

// OpenSSL's name of a certificate in a hashed folder: eight lower-case hex digits of the subject's
// hash, a dot and a number ("5ad8a5d6.0").
bool IsHashedCertificateName(const std::string& name) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return name.size() > 9 && name[8] == '.' && std::all_of(name.begin(), name.begin() + 8, hex) &&
           std::all_of(name.begin() + 9, name.end(), digit);
}

// The certificates a folder holds under hashed names (files, or links to files).
size_t CountHashedCertificates(const char* folder) {
    std::error_code error;
    size_t count = 0;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        if (IsHashedCertificateName(it->path().filename().string()) && it->is_regular_file(ignored)) ++count;
    }
    return count;
}

// The certificates of a PEM bundle, by their opening lines; 0 when it cannot be read.
size_t CountBundleCertificates(const char* file) {
    std::string text;
    if (!platform::ReadFileBytes(file, text)) return 0;
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    size_t count = 0;
    for (size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at + kBegin.size())) ++count;
    return count;
}

// Whether an environment variable of OpenSSL's moves the store away from its default. Set but empty,
// it leaves OpenSSL with no store at all there, which is a move too.
bool MovesTheStore(const char* variable, const char* defaultPath) {
    if (!variable) return false;
    if (!*variable) return true;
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
    // The folder alone only where it holds every certificate of the bundle beside it.
    const size_t hashed = CountHashedCertificates(defaultFolder);
    return hashed > 0 && hashed >= CountBundleCertificates(defaultFile) ? SystemTrustStore::kHashedFolder
                                                                        : SystemTrustStore::kDefaults;
}

}  // namespace service
