// The service records (the process's record of the service: its servers, the member's login, the
// notices, the update lists) put back as a test found them when the test's guard goes, so that what
// one test wrote there never reaches the next test of the same process.
#pragma once

#include <tuple>

#include "service/ZRN.h"
#include "tests/support/SharedServicesGuard.h"

namespace zrntest {

inline void KeepServiceRecords(SharedServicesGuard& services) {
    services.AtEnd([found = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
                        return std::make_tuple(records.info, records.files, records.trees);
                    })] {
        ZRN::WriteServiceRecords(
            [&](const ZRN::ServiceRecords& records) { std::tie(records.info, records.files, records.trees) = found; });
    });
}

}  // namespace zrntest
