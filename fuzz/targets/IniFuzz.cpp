// The ini reader: a settings file of any bytes (any encoding mark or none) read as the program reads
// its settings: the section names, each section's lines, each key's value and number, with the
// caller's buffer too small and large enough. Then one key is written and must read back, and its
// removal must read as missing.
//
// Input: a choice byte (the small buffer's size), then the file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

// The strings of a null-separated, double-null-ended list.
std::vector<CString> Strings(const std::vector<char16_t>& buffer, DWORD length) {
    std::vector<CString> strings;
    for (DWORD i = 0; i < length;) {
        std::u16string_view s(buffer.data() + i);
        if (s.empty()) break;
        strings.emplace_back(s);
        i += static_cast<DWORD>(s.size()) + 1;
    }
    return strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    fuzz::InputReader input(data, size);
    const DWORD small = input.Byte() % 16;
    fuzz::WriteProgramFile("SYS/SET/Fuzz.ini", input.Rest());
    const CString file = platform::GetProgramFolder() + u"\\SYS\\SET\\Fuzz.ini";

    std::vector<char16_t> buffer(4096);
    std::vector<char16_t> tiny(small + 1);
    const DWORD namesLength = GetPrivateProfileSectionNames(buffer.data(), static_cast<DWORD>(buffer.size()), file);
    if (namesLength >= buffer.size()) fuzz::Fail("section names past the buffer");
    GetPrivateProfileSectionNames(tiny.data(), small, file);
    int sections = 0;
    for (const CString& section : Strings(buffer, namesLength)) {
        if (++sections > 8) break;
        std::vector<char16_t> lines(4096);
        const DWORD linesLength =
            GetPrivateProfileSection(section, lines.data(), static_cast<DWORD>(lines.size()), file);
        GetPrivateProfileSection(section, tiny.data(), small, file);
        std::vector<char16_t> keys(4096);
        const DWORD keysLength =
            GetPrivateProfileString(section, nullptr, u"", keys.data(), static_cast<DWORD>(keys.size()), file);
        int count = 0;
        for (const CString& key : Strings(keys, keysLength)) {
            if (++count > 16) break;
            std::vector<char16_t> value(1024);
            GetPrivateProfileString(section, key, u"none", value.data(), static_cast<DWORD>(value.size()), file);
            GetPrivateProfileString(section, key, u"none", tiny.data(), small, file);
            GetPrivateProfileInt(section, key, -1, file);
            platform::ReadProfileValue(file, section.View(), key.View());
        }
        platform::ReadProfileSection(file, section.View());
        (void)linesLength;
    }

    if (!WritePrivateProfileString(u"Fuzz", u"Key", u"Value", file)) return 0;
    auto value = platform::ReadProfileValue(file, u"Fuzz", u"Key");
    if (!value || *value != u"Value") fuzz::Fail("a written key does not read back");
    if (!WritePrivateProfileString(u"Fuzz", u"Key", nullptr, file)) return 0;
    if (platform::ReadProfileValue(file, u"Fuzz", u"Key")) fuzz::Fail("a removed key still reads");
    return 0;
}
