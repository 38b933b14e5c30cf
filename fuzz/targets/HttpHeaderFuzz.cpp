// The header text of an HTTPS answer, split into its (name, value) pairs as the HTTPS client keeps
// them. No pair may hold a line end, and no name a ":".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/MyCurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::AsText(data, size));
    for (const auto& [name, value] : CMyCurl::ParseHeaderText(text)) {
        if (name.find_first_of(":\n") != std::string::npos || value.find('\n') != std::string::npos) {
            std::fprintf(stderr, "a header pair holds a line end or a name a colon\n");
            std::abort();
        }
    }
    return 0;
}
