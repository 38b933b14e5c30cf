// The main-force common-use list answer of the portfolio requests.
//
// Input: the answer, or its pieces repeated (fuzz::ExpandedText), up to the 64 MiB of a message channel's
// body.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "service/Portfolio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CString> codes;
    std::string storage;
    ParseMainForceCommonUse(fuzz::ExpandedText(data, size, 2 * fuzz::kMaxAnswerBytes, storage), codes);
    return 0;
}
