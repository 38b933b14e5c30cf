// The program's own certificate rule for its page engines: a server certificate that the system's
// store does not accept is trusted only when it checks out in full (chain, host name) against one of
// the program's own certificate authorities (platform/WebViewSettings.h).
#pragma once

#include <string>

namespace platform::web {

// Whether `tlsCertificate` (a GTlsCertificate*) shown for `uri` checks out against the program's own
// authorities.
bool TrustedByProgram(void* tlsCertificate, const char* uri);
// The host of a URI, empty when it has none.
std::string HostOf(const char* uri);

}  // namespace platform::web
