#include "platform/Minidump.h"

#include <cstring>

namespace platform::minidump {

bool MiniDumpReadDumpStream(const void* data, size_t size, uint32_t streamType, const void** stream,
                            uint32_t* streamSize) {
    if (!data || size < sizeof(Header)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    Header header;
    std::memcpy(&header, bytes, sizeof(header));
    if (header.signature != kSignature || (header.version & 0xffff) != kVersion) return false;
    const uint64_t directoryEnd =
        static_cast<uint64_t>(header.streamDirectoryRva) + static_cast<uint64_t>(header.numberOfStreams) * sizeof(Directory);
    if (directoryEnd > size) return false;
    for (uint32_t i = 0; i < header.numberOfStreams; ++i) {
        Directory entry;
        std::memcpy(&entry, bytes + header.streamDirectoryRva + static_cast<size_t>(i) * sizeof(Directory), sizeof(entry));
        if (entry.streamType != streamType) continue;
        if (static_cast<uint64_t>(entry.location.rva) + entry.location.dataSize > size) return false;
        if (stream) *stream = bytes + entry.location.rva;
        if (streamSize) *streamSize = entry.location.dataSize;
        return true;
    }
    return false;
}

bool ReadExceptionCode(const void* data, size_t size, uint32_t* code) {
    const void* stream = nullptr;
    uint32_t streamSize = 0;
    if (!MiniDumpReadDumpStream(data, size, kExceptionStream, &stream, &streamSize)) return false;
    if (streamSize < sizeof(ExceptionStream)) return false;
    ExceptionStream exception;
    std::memcpy(&exception, stream, sizeof(exception));
    if (code) *code = exception.exceptionRecord.exceptionCode;
    return true;
}

}  // namespace platform::minidump
