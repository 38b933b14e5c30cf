// A ".ui" skin package: a zip archive, read from its file or from memory. Entries are found by name
// without case and with either separator; the names are indexed once when the package opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

class DuiSkinPackage {
public:
    // Opens an archive file of `size` bytes through its descriptor, which the package keeps and closes,
    // even when it is not a zip archive (then null).
    static std::unique_ptr<DuiSkinPackage> Open(int fd, uint64_t size);
    // Opens an archive in memory that outlives the package (a resource of the program).
    static std::unique_ptr<DuiSkinPackage> OpenInPlace(const void* data, size_t size);
    ~DuiSkinPackage();
    DuiSkinPackage(const DuiSkinPackage&) = delete;
    DuiSkinPackage& operator=(const DuiSkinPackage&) = delete;

    enum class ReadResult { Ok, NotFound, Empty, TooLarge, Failed };

    // The uncompressed size of an entry; false when there is none of that name.
    bool FindEntry(std::u16string_view name, DWORD* size) const;
    // Unzips an entry into a new buffer of size + 1 bytes whose last byte is 0. Entries larger than
    // maxSize are refused, and so are empty ones; a damaged entry (bad data, wrong check sum, a size
    // that does not match) gives Failed.
    ReadResult ReadEntry(std::u16string_view name, DWORD maxSize, std::unique_ptr<BYTE[]>& buffer, DWORD& size) const;

    // The form under which names are indexed and looked up: "/" separators, letters folded.
    static std::u16string EntryKey(std::u16string_view name);

private:
    struct Impl;
    explicit DuiSkinPackage(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
