// The keys and IVs of the program's own file formats. They are settings, not constants: each has a
// default equal to the value the service and the existing files use, and the [Cipher] section of the
// program folder's "SYS\SET\SystemSetting.ini" may replace it for a deployment.
//
//   TableKey   16 characters, the AES-128 key of the encrypted settings tables
//   TableIV    16 characters, their IV
//   SecretKey  64 hexadecimal digits, the AES-256 key of the secrets kept in ini files
//   DumpListKey  32 characters, the AES-256 key of the crash reporter's dump list
//   DumpListIV   16 characters, its IV
//
// A value of the wrong form is reported in the log and the default is used instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace foundation {

struct CipherSettings {
    std::string tableKey;
    std::string tableIv;
    std::array<uint8_t, 32> secretKey{};
    std::string dumpListKey;
    std::string dumpListIv;
};

// The built-in values.
CipherSettings DefaultCipherSettings();

// The values in force, read once (on first use, from any thread) from the settings file.
CipherSettings GetCipherSettings();

// Replaces the values in force (nullptr: read the settings file again on the next use).
void SetCipherSettingsForTesting(const CipherSettings* settings);

// Parses 64 hexadecimal digits into a 32-byte key; false for any other text.
bool ParseHexKey(const std::string& hex, std::array<uint8_t, 32>& key);

}  // namespace foundation
