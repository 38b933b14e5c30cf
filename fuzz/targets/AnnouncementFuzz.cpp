// The announcements answer: read into the service record's list and the user's read-announcement
// file ("USER\UPDATE\User_Instructions.ini", its folder made as the program's folder has it), as the
// update step does. The list starts empty for each input, and the file is kept between inputs, so that
// answers meet ids that earlier ones recorded (until it passes 1 MiB: the read list only grows, and
// inputs of thousands of read-once announcements would grow it without end).
//
// Input: the answer (UTF-8), or its pieces repeated (fuzz::ExpandedText), up to the 64 MiB of a message
// channel's body.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/FuzzSupport.h"
#include "service/Announcements.h"
#include "service/ZRN.h"

namespace {

constexpr char kFile[] = "USER/UPDATE/User_Instructions.ini";
constexpr uintmax_t kMaxKeptFileBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = std::filesystem::path(fuzz::ProgramFolder()) / kFile;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (std::filesystem::file_size(file, error) > kMaxKeptFileBytes && !error) fuzz::RemoveProgramFile(kFile);
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.notice_list.clear(); });
    std::string storage;
    ParseAnnouncementReply(fuzz::ExpandedText(data, size, 2 * fuzz::kMaxAnswerBytes, storage));
    return 0;
}
