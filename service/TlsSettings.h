// Which certificate authorities the program's TLS connections trust: the system's trust store, plus
// the CA file named by the setting "CAFile" in section [TLS] of the program folder's
// "SYS\SET\SystemSetting.ini" (a deployment's private CA, or the local service's test CA; a relative
// path is taken in the program folder). Peers are always verified; the setting only adds trust, it
// never switches checking off. The ZRN TLS sockets and the HTTPS client read the same setting.
#pragma once

#include <string>

namespace service {

struct TlsTrustSettings {
    // A PEM file of extra trusted CA certificates (a file-system path); empty for none.
    std::string caFile;
};

// The values in force, read once (on first use, from any thread).
TlsTrustSettings GetTlsTrustSettings();

// Replaces the values in force (nullptr: read them again on the next use).
void SetTlsTrustSettingsForTesting(const TlsTrustSettings* settings);

}  // namespace service
