// The local settings file "SYS\SET\ZRN.ini" of the program folder (section "SYS"): server overrides
// for a test or a private deployment, and through "QDN" and "QDNOfficial" the choice between plain
// and TLS sockets for both ZRN channels.
#pragma once

#include "platform/String.h"

// Whether "SYS\SET\ZRN.ini" exists in the program folder.
bool ZrnSettingsFileExists();
// The value of `key` in section "SYS" (at most 2,047 characters), empty when missing.
CString ReadZrnSetting(const char16_t* key);
// Plain sockets only when the file exists, "QDNOfficial" is empty and "QDN" is not; TLS otherwise.
// Choosing plain sockets writes a warning line to the application log.
bool UsePlainZrnSockets();
