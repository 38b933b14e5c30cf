#include "platform/Minidump.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::minidump {

namespace {

// Finds the first stream of a type through the header and the directory of a dump of `size` bytes,
// whose bytes `read(offset, out, length)` copies (false when it cannot). False when the header is no
// minidump's, the directory or the stream lies past the end, or there is no such stream.
template <class Read>
bool FindStream(uint64_t size, const Read& read, uint32_t streamType, Location& location) {
    Header header;
    if (size < sizeof(header) || !read(0, &header, sizeof(header))) return false;
    if (header.signature != kSignature || (header.version & 0xffff) != kVersion) return false;
    const uint64_t directoryEnd = static_cast<uint64_t>(header.streamDirectoryRva) +
                                  static_cast<uint64_t>(header.numberOfStreams) * sizeof(Directory);
    if (directoryEnd > size) return false;
    // The directory is read in pieces: a file of a few bytes cannot make a large buffer.
    constexpr uint32_t kPiece = 1024;
    std::vector<Directory> entries(std::min(header.numberOfStreams, kPiece));
    for (uint32_t first = 0; first < header.numberOfStreams; first += kPiece) {
        const uint32_t count = std::min(kPiece, header.numberOfStreams - first);
        if (!read(header.streamDirectoryRva + static_cast<uint64_t>(first) * sizeof(Directory), entries.data(),
                  count * sizeof(Directory))) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (entries[i].streamType != streamType) continue;
            if (static_cast<uint64_t>(entries[i].location.rva) + entries[i].location.dataSize > size) return false;
            location = entries[i].location;
            return true;
        }
    }
    return false;
}

// Reads the bytes of a dump held in memory.
auto MemoryReader(const uint8_t* bytes, size_t size) {
    return [bytes, size](uint64_t offset, void* out, size_t length) {
        if (offset > size || length > size - offset) return false;
        std::memcpy(out, bytes + offset, length);
        return true;
    };
}

// The exception code of the dump's exception stream.
bool ExceptionCodeOf(uint64_t size, const auto& read, uint32_t* code) {
    Location location{};
    if (!FindStream(size, read, kExceptionStream, location)) return false;
    if (location.dataSize < sizeof(ExceptionStream)) return false;
    ExceptionStream exception;
    if (!read(location.rva, &exception, sizeof(exception))) return false;
    if (code) *code = exception.exceptionRecord.exceptionCode;
    return true;
}

}  // namespace

bool MiniDumpReadDumpStream(const void* data, size_t size, uint32_t streamType, const void** stream,
                            uint32_t* streamSize) {
    if (!data) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto read = MemoryReader(bytes, size);
    Location location{};
    if (!FindStream(size, read, streamType, location)) return false;
    if (stream) *stream = bytes + location.rva;
    if (streamSize) *streamSize = location.dataSize;
    return true;
}

bool ReadExceptionCode(const void* data, size_t size, uint32_t* code) {
    if (!data) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto read = MemoryReader(bytes, size);
    return ExceptionCodeOf(size, read, code);
}

bool ReadExceptionCodeFromFile(int fd, uint64_t size, uint32_t* code) {
    if (fd < 0) return false;
    auto read = [fd, size](uint64_t offset, void* out, size_t length) {
        if (offset > size || length > size - offset) return false;
        size_t done = 0;
        while (done < length) {
            ssize_t n = pread(fd, static_cast<char*>(out) + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    return ExceptionCodeOf(size, read, code);
}

}  // namespace platform::minidump
