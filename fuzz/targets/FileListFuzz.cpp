// The update file list of the update step.
//
// Input: the answer, or its pieces repeated (fuzz::ExpandedText), up to the 32 MiB of an HTTPS answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "service/FileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    std::string storage;
    const std::string_view answer = fuzz::ExpandedText(data, size, fuzz::kMaxAnswerBytes, storage);
    CString code;
    ParseFileList(answer, code);
    return 0;
}
