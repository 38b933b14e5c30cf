// The update file list of the update step.
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "service/FileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    const std::string_view answer = fuzz::AsText(data, size);
    CString code;
    ParseFileList(answer, code);
    return 0;
}
