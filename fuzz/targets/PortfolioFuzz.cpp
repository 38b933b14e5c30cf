// The main-force common-use list answer of the portfolio requests.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "service/Portfolio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CString> codes;
    ParseMainForceCommonUse(fuzz::AsText(data, size), codes);
    return 0;
}
