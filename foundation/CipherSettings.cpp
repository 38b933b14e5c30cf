/*
 * Supplies the cipher keys and IVs by laying the [Cipher] section of the settings file over the
 * built-in defaults. LoadCipherSettings is the loader given to the cache g_settings, and
 * GetCipherSettings and the testing override both go through that cache. Each value is checked by
 * itself, so one malformed entry does not affect the others.
 */
#include "foundation/CipherSettings.h"

#include <tuple>
#include <vector>

#include "foundation/SettingsCache.h"
#include "platform/Profile.h"

namespace foundation {

namespace {

constexpr char kDefaultTableKey[] = "qelvor1987061411";
constexpr char kDefaultTableIv[] = "7315946282957164";
constexpr char kDefaultDumpListKey[] = "Qv7sPl2nX9crAshR3port5DmpL1stK8y";
constexpr char kDefaultDumpListIv[] = "Dm9L1st4IvQv2026";
constexpr char kDefaultSecretKey[] = "b7d412424b2374f043612ca6236a732cce1ea770c2b07cd9f5ec81e147530758";

constexpr char16_t kSettingsFile[] = u"SYS\\SET\\SystemSetting.ini";
constexpr char16_t kSection[] = u"Cipher";

// The settings file's values over the defaults; `problems` receives a line for each value of the
// wrong form, which keeps its default.
CipherSettings LoadCipherSettings(std::vector<CString>& problems) {
    CipherSettings settings = DefaultCipherSettings();
    auto read = [](const char16_t* key) { return platform::ReadProfileValue(kSettingsFile, kSection, key); };
    auto reject = [&problems](const char16_t* key) {
        problems.push_back(CString(u"[Cipher]") + key + u" 格式不符，使用預設值");
    };
    // The targets point into the local settings object, so an accepted value overwrites its
    // default directly. The size is the exact length required, in bytes.
    for (auto [key, target, size] : {std::tuple{u"TableKey", &settings.tableKey, size_t{16}},
                                     std::tuple{u"TableIV", &settings.tableIv, size_t{16}},
                                     std::tuple{u"DumpListKey", &settings.dumpListKey, size_t{32}},
                                     std::tuple{u"DumpListIV", &settings.dumpListIv, size_t{16}}}) {
        if (auto value = read(key)) {
            // The length is measured after the conversion to UTF-8, so a character outside ASCII
            // counts as two or more bytes.
            std::string bytes = WideToUtf8(*value);
            if (bytes.size() == size) {
                *target = bytes;
            } else {
                reject(key);
            }
        }
    }
    if (auto value = read(u"SecretKey")) {
        // A rejected text leaves secretKey at its default, because ParseHexKey writes its output
        // only on success.
        if (!ParseHexKey(WideToUtf8(*value), settings.secretKey)) reject(u"SecretKey");
    }
    return settings;
}

SettingsCache<CipherSettings> g_settings(LoadCipherSettings);

}  // namespace

bool ParseHexKey(const std::string& hex, std::array<uint8_t, 32>& key) {
    if (hex.size() != 64) return false;
    // Digits are collected in a local array so that a bad digit halfway through cannot leave the
    // caller's key partly overwritten.
    std::array<uint8_t, 32> parsed{};
    for (size_t i = 0; i < 32; ++i) {
        int hi = HexDigitValue(hex[i * 2]);
        int lo = HexDigitValue(hex[i * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        // The first digit of a pair is the high half: "3f" gives 3 << 4 | 15 = 63.
        parsed[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    key = parsed;
    return true;
}

CipherSettings DefaultCipherSettings() {
    CipherSettings settings;
    settings.tableKey = kDefaultTableKey;
    settings.tableIv = kDefaultTableIv;
    settings.dumpListKey = kDefaultDumpListKey;
    settings.dumpListIv = kDefaultDumpListIv;
    // The literal must stay 64 hexadecimal digits, since the result is not examined here.
    ParseHexKey(kDefaultSecretKey, settings.secretKey);
    return settings;
}

CipherSettings GetCipherSettings() { return g_settings.Get(); }

void SetCipherSettingsForTesting(const CipherSettings* settings) { g_settings.SetForTesting(settings); }

}  // namespace foundation
