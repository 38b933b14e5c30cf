// The usage-time answer, and the body of a failed upload as the store keeps it: the same bytes are the
// service's answer and the stored "PostJson" value (encrypted, or in the clear as an earlier version
// wrote it). A stored body that reads as a body must read as one again once written back.
//
// Input: the answer, or its pieces repeated (fuzz::ExpandedText), up to the 32 MiB of an HTTPS answer.
// The stored body is its first MiB: the program stores only the record it sent (a few hundred bytes),
// and 1 MiB is far past that, as for the other files the program writes itself. A stored body of
// 32 MiB, read, decrypted and parsed in turn, took the fuzz build 25 s on a busy machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/UseTime.h"

namespace {

constexpr size_t kMaxStoredBodyBytes = size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    std::string storage;
    const std::string_view text = fuzz::ExpandedText(data, size, fuzz::kMaxAnswerBytes, storage);
    ParseUseTimeReply(text);

    fuzz::WriteProgramFile("USER/UPDATE/UpdateNote.ini",
                           "[UseTime]\r\nPostJson=" + std::string(text.substr(0, kMaxStoredBodyBytes)) + "\r\n");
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
