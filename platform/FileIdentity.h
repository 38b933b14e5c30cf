// What tells one version of a file from another without reading it, for caches of what was read
// from a file: the file itself (device and inode, which a replacing rename changes), its size, and
// its modification and change times.
#pragma once

#include <sys/types.h>

#include <cstdint>

struct stat;

namespace platform {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    static FileIdentity Of(const struct stat& info);
    bool operator==(const FileIdentity&) const = default;
};

// The real-time clock in nanoseconds, the clock that stamps file times.
int64_t RealTimeNanoseconds();

// Whether what was read from a file of this identity, the reading having begun at `readStartNs`
// (RealTimeNanoseconds), may be kept and checked against the identity later. File times move in
// clock ticks, so a change within the tick of the read could leave every compared value as it was:
// a file is kept only once its times lie clearly before the read.
bool IsSettled(const FileIdentity& identity, int64_t readStartNs);

}  // namespace platform
