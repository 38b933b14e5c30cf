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

// Where the system's trust store is read from. OpenSSL's defaults are a bundle file, read and parsed
// whole when a context is made (about 150 certificates, some 50 ms, which the update's first
// connection waited for), and a folder of the same certificates under their subject hashes
// ("5ad8a5d6.0", as c_rehash and Debian's update-ca-certificates lay them out), of which a
// verification reads only the issuers it asks for. Where that folder is laid out so, it alone is the
// store, as for the HTTPS client.
enum class SystemTrustStore {
    kHashedFolder,  // the default folder alone
    kDefaults,      // OpenSSL's defaults: the bundle, read whole, and the folder
};

// The choice for OpenSSL's default bundle and folder and the values of SSL_CERT_FILE and SSL_CERT_DIR
// (nullptr when unset). A variable that moves the store elsewhere (or is set but empty) keeps
// OpenSSL's defaults, which follow it; one naming the default itself changes nothing. A default
// folder that holds fewer hashed certificates than the bundle has certificates keeps the defaults
// too.
SystemTrustStore ChooseSystemTrustStore(const char* defaultFile, const char* defaultFolder, const char* fileVariable,
                                        const char* folderVariable);

}  // namespace service
