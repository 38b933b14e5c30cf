// The percent decoding of the disclaimer text (UTF-8 after decoding). Decoding never lengthens the
// text: each byte gives at most one UTF-16 unit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "service/ServiceInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString text = service::UrlDecodeUtf8(fuzz::AsText(data, size));
    if (static_cast<size_t>(text.GetLength()) > size) {
        std::fprintf(stderr, "the decoded text is longer than the input\n");
        std::abort();
    }
    return 0;
}
