#include "dui/core/SkinPackage.h"

#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dui/core/DuiLog.h"
#include "platform/CaseFold.h"
#include "platform/CodePage.h"

namespace {

// The archive as a stream for minizip: bytes in memory (a resource of the program), or a file read in
// parts through its descriptor, so that a window reads the directory and its own entries and not the
// whole package. minizip reads the directory a byte at a time: the file is read a block at a time
// into a window of its own. The program's update replaces a package by a rename, so the open file
// stays whole.
struct Stream {
    const BYTE* data = nullptr;
    int fd = -1;
    uint64_t size = 0;
    uint64_t position = 0;
    std::vector<BYTE> block;  // the file's bytes from blockStart on
    uint64_t blockStart = 0;
};

constexpr size_t kBlockBytes = 32 * 1024;

// Copies the `n` bytes of the file at `at`: false when the file ends sooner (cut short meanwhile).
bool ReadFileAt(Stream& s, uint64_t at, BYTE* out, size_t n) {
    if (at < s.blockStart || at + n > s.blockStart + s.block.size()) {
        // A read larger than a block goes straight to the caller's buffer.
        const size_t want = n > kBlockBytes ? n : static_cast<size_t>(std::min<uint64_t>(kBlockBytes, s.size - at));
        BYTE* target = out;
        if (n <= kBlockBytes) {
            s.block.resize(want);
            target = s.block.data();
        }
        size_t done = 0;
        while (done < want) {
            ssize_t r = pread(s.fd, target + done, want - done, static_cast<off_t>(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
        if (n > kBlockBytes) return done == n;
        s.block.resize(done);
        s.blockStart = at;
        if (done < n) return false;
    }
    std::memcpy(out, s.block.data() + (at - s.blockStart), n);
    return true;
}

voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* s = static_cast<Stream*>(stream);
    uint64_t left = s->size - s->position;
    size_t n = size < left ? size : static_cast<size_t>(left);
    if (n == 0) return 0;  // an empty package has no bytes at all (a null data pointer)
    if (s->data) {
        std::memcpy(buffer, s->data + s->position, n);
    } else if (!ReadFileAt(*s, s->position, static_cast<BYTE*>(buffer), n)) {
        return 0;  // minizip fails the entry
    }
    s->position += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->position; }

long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<Stream*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = s->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = s->size;
            break;
        default:
            return -1;
    }
    if (offset > s->size - base) return -1;
    s->position = static_cast<size_t>(base + offset);
    return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }
int ZCALLBACK StreamError(voidpf, voidpf) { return 0; }

// Entry names are UTF-8 when the archive says so (general-purpose flag bit 11) or when they read as
// UTF-8; otherwise they are in the ANSI code page, as Windows archivers write them. The name is the
// directory's count of bytes, never read up to a terminator that a damaged archive need not have.
std::u16string EntryName(std::string_view bytes, uLong flags) {
    if ((flags & 0x800) || IsValidUtf8(bytes)) return Utf8ToWide(bytes);
    return AnsiToWide(bytes);
}

// The longest entry name a package may hold (bytes).
constexpr size_t kMaxEntryName = 1024;

struct EntryRecord {
    unz64_file_pos position{};
    ZPOS64_T size = 0;
};

}  // namespace

struct DuiSkinPackage::Impl {
    Stream stream;
    zlib_filefunc64_def functions{};
    unzFile zip = nullptr;
    std::unordered_map<std::u16string, EntryRecord> entries;

    ~Impl() {
        if (zip) unzClose(zip);
        if (stream.fd >= 0) close(stream.fd);
    }

    bool Open() {
        functions.zopen64_file = OpenStream;
        functions.zread_file = ReadStream;
        functions.zwrite_file = WriteStream;
        functions.ztell64_file = TellStream;
        functions.zseek64_file = SeekStream;
        functions.zclose_file = CloseStream;
        functions.zerror_file = StreamError;
        functions.opaque = &stream;
        zip = unzOpen2_64("", &functions);
        if (!zip) return false;
        // Index every entry once; the first of two entries that differ only in case wins, as a
        // search through the archive would find it.
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
            unz_file_info64 info;
            char name[kMaxEntryName];
            if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
            if (info.size_filename >= sizeof name) {
                // No skin file has such a name; the entry is left out, as a folder is.
                CString start(EntryName(std::string_view(name, 64), info.flag));
                DuiLogEvent(DUI_LOG_ERROR, u"Skin package entry %s... left out: its name is %d bytes long", start,
                            static_cast<int>(info.size_filename));
                continue;
            }
            EntryRecord record;
            if (unzGetFilePos64(zip, &record.position) != UNZ_OK) return false;
            record.size = info.uncompressed_size;
            std::u16string key = EntryKey(EntryName(std::string_view(name, info.size_filename), info.flag));
            if (key.empty() || key.back() == u'/') continue;  // folders
            entries.emplace(std::move(key), record);
        }
        return true;
    }
};

DuiSkinPackage::DuiSkinPackage(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

DuiSkinPackage::~DuiSkinPackage() = default;

std::unique_ptr<DuiSkinPackage> DuiSkinPackage::Open(int fd, uint64_t size) {
    if (fd < 0) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->stream.fd = fd;
    impl->stream.size = size;
    if (!impl->Open()) return nullptr;
    return std::unique_ptr<DuiSkinPackage>(new DuiSkinPackage(std::move(impl)));
}

std::unique_ptr<DuiSkinPackage> DuiSkinPackage::OpenInPlace(const void* data, size_t size) {
    if (!data) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->stream.data = static_cast<const BYTE*>(data);
    impl->stream.size = size;
    if (!impl->Open()) return nullptr;
    return std::unique_ptr<DuiSkinPackage>(new DuiSkinPackage(std::move(impl)));
}

std::u16string DuiSkinPackage::EntryKey(std::u16string_view name) {
    std::u16string key(name);
    for (char16_t& c : key) c = c == u'\\' ? u'/' : platform::FoldCase(c);
    return key;
}

bool DuiSkinPackage::FindEntry(std::u16string_view name, DWORD* size) const {
    auto it = m_impl->entries.find(EntryKey(name));
    if (it == m_impl->entries.end()) return false;
    if (size) *size = it->second.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(it->second.size);
    return true;
}

DuiSkinPackage::ReadResult DuiSkinPackage::ReadEntry(std::u16string_view name, DWORD maxSize,
                                                     std::unique_ptr<BYTE[]>& buffer, DWORD& size) const {
    buffer.reset();
    size = 0;
    auto it = m_impl->entries.find(EntryKey(name));
    if (it == m_impl->entries.end()) return ReadResult::NotFound;
    const EntryRecord& record = it->second;
    if (record.size == 0) return ReadResult::Empty;
    if (record.size > maxSize) return ReadResult::TooLarge;

    unzFile zip = m_impl->zip;
    unz64_file_pos position = record.position;
    if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) return ReadResult::Failed;
    auto bytes = std::make_unique<BYTE[]>(static_cast<size_t>(record.size) + 1);  // zero-filled
    unsigned want = static_cast<unsigned>(record.size);
    unsigned done = 0;
    bool ok = true;
    while (done < want) {
        int n = unzReadCurrentFile(zip, bytes.get() + done, want - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<unsigned>(n);
    }
    // The entry must end where its directory says, so that the check sum is verified.
    BYTE extra;
    if (ok && unzReadCurrentFile(zip, &extra, 1) != 0) ok = false;
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    if (!ok) return ReadResult::Failed;
    buffer = std::move(bytes);
    size = want;
    return ReadResult::Ok;
}
