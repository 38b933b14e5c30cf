/*
 * Each call asks the profile again and nothing is kept here, so UsePlainZrnSockets can answer
 * differently, and log again, on a later call.
 */
#include "service/ZrnSettings.h"

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

constexpr DWORD kValueBufferSize = 2048;

CString ZrnSettingsPath() { return platform::GetProgramFolder() + u"\\SYS\\SET\\ZRN.ini"; }

}  // namespace

bool ZrnSettingsFileExists() { return FileExists(ZrnSettingsPath()); }

CString ReadZrnSetting(const char16_t* key) {
    char16_t buffer[kValueBufferSize] = {};
    DWORD length = GetPrivateProfileString(u"SYS", key, u"", buffer, kValueBufferSize, ZrnSettingsPath());
    return CString(buffer, static_cast<int>(length));
}

bool UsePlainZrnSockets() {
    // The tests stop at the first that fails: without the file neither key is read, and a filled
    // QDNOfficial gives TLS whatever QDN holds.
    const bool plain =
        ZrnSettingsFileExists() && ReadZrnSetting(u"QDNOfficial").IsEmpty() && !ReadZrnSetting(u"QDN").IsEmpty();
    // Messages then travel without TLS: whoever reads the log must be able to see why.
    if (plain) {
        WriteLog(u"ZRN.ini: QDN is set and QDNOfficial is empty; the ZRN channels use plain TCP, without TLS.", u'W');
    }
    return plain;
}
