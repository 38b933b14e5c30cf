/*
 * Copies the member's two ids out of the service records in one read.
 */
#include "service/MemberCalls.h"

#include "service/ZRN.h"

namespace service {

MemberIds ReadMemberIds() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return MemberIds{records.info.mem, records.info.member_token};
    });
}

}  // namespace service
