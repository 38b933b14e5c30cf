// The usage-time answer.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "service/UseTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParseUseTimeReply(fuzz::AsText(data, size));
    return 0;
}
