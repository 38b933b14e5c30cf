// The announcements answer: read into the service record's list and the user's read-announcement
// file, as the update step does. The list starts empty for each input, and the file is kept between
// inputs, so that answers meet ids that earlier ones recorded.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "service/Announcements.h"
#include "service/ZRN.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.notice_list.clear(); });
    ParseAnnouncementReply(fuzz::AsText(data, size));
    return 0;
}
