// The usage-time answer, and the body of a failed upload as the store keeps it: the same bytes are the
// service's answer and the stored "PostJson" value (encrypted, or in the clear as an earlier version
// wrote it). A stored body that reads as a body must read as one again once written back.
//
// Input: the answer, or its pieces repeated (fuzz::ExpandedText), up to the 32 MiB of an HTTPS answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/UseTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    std::string storage;
    const std::string_view text = fuzz::ExpandedText(data, size, fuzz::kMaxAnswerBytes, storage);
    ParseUseTimeReply(text);

    fuzz::WriteProgramFile("USER/UPDATE/UpdateNote.ini", "[UseTime]\r\nPostJson=" + std::string(text) + "\r\n");
    const CString body = GetUseTimeValue(kUseTimePostJsonKey);
    if (!body.IsEmpty()) {
        SetUseTimeValue(body, kUseTimePostJsonKey);
        if (GetUseTimeValue(kUseTimePostJsonKey).IsEmpty()) {
            std::fprintf(stderr, "a stored body does not read back once written\n");
            std::abort();
        }
    }
    return 0;
}
