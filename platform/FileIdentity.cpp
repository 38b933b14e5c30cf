/*
 * Condenses a stat record into comparable values and judges whether a read began long enough after
 * the file's last change.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>
#include <time.h>

namespace platform {

namespace {

// Longer than the coarsest tick of the clock that stamps file times.
constexpr int64_t kSettledNs = 100'000'000;

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

int64_t RealTimeNanoseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

// A read begun at 1,000,000,000 ns accepts times up to 900,000,000. The change time counts too,
// because a program can set the modification time back.
bool IsSettled(const FileIdentity& identity, int64_t readStartNs) {
    int64_t settled = readStartNs - kSettledNs;
    return identity.modifiedNs <= settled && identity.changedNs <= settled;
}

}  // namespace platform
