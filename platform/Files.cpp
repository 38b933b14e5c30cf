/*
 * Carries out the Win32 file calls and the wide C runtime openers with Linux system calls. A
 * caller's path is first resolved to a native one; the Win32 calls then report failures through
 * the last error, the C runtime ones through errno. A search collects its whole listing in
 * FindFirstFile, and FindNextFile hands it out until FindClose. CopyFile and moves between file
 * systems share one copy routine that builds a temporary and renames it. The readers in the
 * platform namespace take native paths, report through errno and check the opened descriptor
 * rather than the path.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/CaseFold.h"
#include "platform/Paths.h"

using platform::FailWith;
using platform::FailWithErrno;

namespace {

// What QueryFile learns about a file, in Win32 terms; FillRecord spreads it over the public
// structures.
struct FileInfo {
    DWORD attributes = 0;
    uint64_t size = 0;
    FILETIME creation;
    FILETIME access;
    FILETIME write;
};

FILETIME FromTimestamp(const statx_timestamp& t) {
    return platform::FileTimeFromUnixNanos(t.tv_sec * 1000000000LL + t.tv_nsec);
}

// Follows symbolic links; a dangling link is described as itself.
bool QueryFile(const std::string& path, FileInfo& info) {
    struct statx stx;
    // The birth time is not among the basic fields and must be asked for. Not every file system
    // has it, so stx_mask is checked before it is used.
    unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    // The second call runs only when following the link failed. If both fail, errno comes from the
    // second, and callers report that.
    if (statx(AT_FDCWD, path.c_str(), 0, mask, &stx) != 0 &&
        statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &stx) != 0) {
        return false;
    }
    std::string_view name = platform::NativeFileName(path);
    info.attributes = 0;
    if (S_ISDIR(stx.stx_mode)) {
        info.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        info.attributes |= FILE_ATTRIBUTE_ARCHIVE;
        // Only the owner's write bit decides: a file of mode 0444 is read-only, one of mode 0200
        // is not. Folders are not marked read-only.
        if (!(stx.stx_mode & S_IWUSR)) info.attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name[0] == '.') info.attributes |= FILE_ATTRIBUTE_HIDDEN;
    info.size = S_ISDIR(stx.stx_mode) ? 0 : stx.stx_size;
    info.write = FromTimestamp(stx.stx_mtime);
    info.access = FromTimestamp(stx.stx_atime);
    // Without a birth time the last write stands in for the creation time.
    info.creation = (stx.stx_mask & STATX_BTIME) ? FromTimestamp(stx.stx_btime) : info.write;
    return true;
}

// Fills the fields that WIN32_FIND_DATA and WIN32_FILE_ATTRIBUTE_DATA share.
template <class Record>
void FillRecord(const FileInfo& info, Record& out) {
    out.dwFileAttributes = info.attributes;
    out.ftCreationTime = info.creation;
    out.ftLastAccessTime = info.access;
    out.ftLastWriteTime = info.write;
    // The 64-bit size is split in two: 0x100000005 gives high 1 and low 5.
    out.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    out.nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFFu);
}

// Looks at the name itself without following a link, so a dangling link counts as existing.
// IsFolder below does follow links.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT means a missing file when its folder exists, a missing path otherwise.
BOOL FailMissingOr(int err, const std::string& path) {
    // The error arrives as a parameter because the stat inside IsFolder may overwrite errno.
    if (err == ENOENT && !IsFolder(std::string(platform::NativeParent(path)))) return FailWith(ERROR_PATH_NOT_FOUND);
    return FailWithErrno(err);
}

// Sets the last error itself for a null or empty path, so callers just return their failure value.
bool Resolve(LPCTSTR path, std::string& resolved) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    resolved = platform::ResolvePath(path);
    return true;
}

// --- enumeration ---

struct FindState {
    std::vector<std::unique_ptr<WIN32_FIND_DATA>> entries;
    // Index of the entry to hand out next; equal to the number of entries once the search is used
    // up.
    size_t next = 0;
};

// The live search handles. Never destroyed: threads that nobody joins may search folders while the
// process exits.
struct LiveFindTable {
    std::mutex mutex;
    std::unordered_set<FindState*> handles;
};

LiveFindTable& LiveFinds() {
    static auto* table = new LiveFindTable;
    return *table;
}

bool FillFindData(const std::string& path, std::u16string_view name, WIN32_FIND_DATA& data) {
    // The name must fit with its terminator. A longer one is refused, not cut, since a cut name
    // would point at no file.
    if (name.size() >= static_cast<size_t>(MAX_PATH)) return false;
    FileInfo info;
    if (!QueryFile(path, info)) return false;
    data = WIN32_FIND_DATA{};
    FillRecord(info, data);
    std::copy(name.begin(), name.end(), data.cFileName);
    data.cFileName[name.size()] = 0;
    return true;
}

void CopyOut(const WIN32_FIND_DATA& from, WIN32_FIND_DATA* to) {
    if (to) *to = from;
}

// Null offsets make both calls move the descriptors' own positions, so each round, and the
// fallback too, continues where the last one stopped. A source that ends early still counts as
// success.
bool CopyContents(int in, int out, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, size - done, 0);
        // These errors mean that the kernel cannot copy directly between the two files; sendfile
        // then moves the rest through the page cache.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            n = sendfile(out, in, nullptr, size - done);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;  // the file shrank while we copied
        done += static_cast<uint64_t>(n);
    }
    return true;
}

// Copies a regular file to `target` through a temporary beside it, so the target appears whole.
// noReplace: fail with EEXIST when the target exists by then.
bool CopyRegularFile(const std::string& source, const std::string& target, bool noReplace) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (fstat(in, &st) != 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return false;
    }
    std::string parent(platform::NativeParent(target));
    // The temporary lies in the target's folder so that the final rename stays within one file
    // system. "/d/x.txt" gives "/d/.x.txt.copy-XXXXXX"; a parent of "/" is emptied first to avoid
    // a double slash.
    std::string temp = (parent == "/" ? std::string() : parent) + "/." + std::string(platform::NativeFileName(target)) +
                       ".copy-XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return false;
    }
    // mkostemp creates the file for its owner only, so the source's permission bits are applied
    // explicitly.
    bool ok = CopyContents(in, out, static_cast<uint64_t>(st.st_size)) && fchmod(out, st.st_mode & 07777) == 0;
    if (ok) {
        // Set after the contents are written, because writing would move the modification time
        // again.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = futimens(out, times) == 0;
    }
    int saved = errno;
    close(in);
    // close can report a write error that was held back, so its result counts. An earlier failure
    // keeps its own errno.
    if (close(out) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) {
        int r = noReplace ? renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                          : rename(temp.c_str(), target.c_str());
        if (r != 0 && noReplace && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without RENAME_NOREPLACE: a hard link fails when the target exists.
            r = link(temp.c_str(), target.c_str());
        }
        if (r != 0) {
            ok = false;
            saved = errno;
        }
    }
    unlink(temp.c_str());  // gone after a rename; removes the copy after a link or a failure
    // The unlink normally fails after a successful rename, and callers test errno for EEXIST, so
    // the saved value is put back.
    errno = saved;
    return ok;
}

}  // namespace

// Splits the text at the last separator: wildcards work in the last component only. "a\*.txt"
// lists folder "a\" for "*.txt"; a text without a separator searches the current folder. Matches
// are gathered at once, so later changes in the folder do not affect a running search.
HANDLE FindFirstFile(LPCTSTR fileName, WIN32_FIND_DATA* findData) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view text(fileName);
    size_t sep = text.find_last_of(u"\\/");
    std::u16string_view pattern = sep == std::u16string_view::npos ? text : text.substr(sep + 1);
    std::u16string_view folderPart =
        sep == std::u16string_view::npos ? std::u16string_view(u".") : text.substr(0, sep + 1);
    // A path that ends in a separator names nothing to find.
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto state = std::make_unique<FindState>();
    if (platform::HasWildcard(pattern)) {
        std::string folder = platform::ResolvePath(folderPart);
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            SetLastError(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                                             : platform::Win32ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        std::vector<std::pair<std::u16string, std::string>> names;
        while (dirent* e = readdir(dir)) {
            std::string_view name(e->d_name);
            // The two dot entries are not reported, so searching an empty folder for "*" fails
            // with ERROR_FILE_NOT_FOUND.
            if (name == "." || name == "..") continue;
            std::u16string wide = Utf8ToWide(name);
            if (platform::MatchesWildcard(pattern, wide)) names.emplace_back(std::move(wide), std::string(name));
        }
        closedir(dir);
        // readdir gives no useful order. Names are sorted without case, and the native bytes
        // decide between names that differ only in case, so the order is fixed.
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
            int c = platform::CompareNoCase(a.first, b.first);
            return c != 0 ? c < 0 : a.second < b.second;
        });
        std::string prefix = folder == "/" ? std::string() : folder;
        for (const auto& [wide, native] : names) {
            auto data = std::make_unique<WIN32_FIND_DATA>();
            // An entry that vanished since the listing, or whose name is too long, is left out
            // without failing the search.
            if (FillFindData(prefix + "/" + native, wide, *data)) state->entries.push_back(std::move(data));
        }
    } else {
        std::string path = platform::ResolvePath(text);
        auto data = std::make_unique<WIN32_FIND_DATA>();
        std::u16string name = Utf8ToWide(platform::NativeFileName(path));
        // The reported name comes from the resolved path, not from the caller's text. The root has
        // no name and is not found.
        if (path != "/" && FillFindData(path, name, *data)) state->entries.push_back(std::move(data));
    }
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The first entry goes out here, so FindNextFile starts at index 1.
    CopyOut(*state->entries[0], findData);
    state->next = 1;
    LiveFindTable& finds = LiveFinds();
    std::lock_guard<std::mutex> lock(finds.mutex);
    // Registered while the unique_ptr still owns the state, so an exception from the insert frees
    // it; only then is ownership given to the caller.
    finds.handles.insert(state.get());
    SetLastError(ERROR_SUCCESS);
    return state.release();
}

// The lock is held through the copy, so a FindClose on another thread cannot delete the state
// midway. The pointer is followed only after it was found in the table.
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* findData) {
    auto* state = static_cast<FindState*>(find);
    LiveFindTable& finds = LiveFinds();
    std::lock_guard<std::mutex> lock(finds.mutex);
    if (!finds.handles.count(state)) return FailWith(ERROR_INVALID_HANDLE);
    if (state->next >= state->entries.size()) return FailWith(ERROR_NO_MORE_FILES);
    CopyOut(*state->entries[state->next++], findData);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    auto* state = static_cast<FindState*>(find);
    {
        LiveFindTable& finds = LiveFinds();
        std::lock_guard<std::mutex> lock(finds.mutex);
        // Whoever erases the handle owns the state: a second close finds nothing and fails, and
        // the delete can run outside the lock.
        if (!finds.handles.erase(state)) return FailWith(ERROR_INVALID_HANDLE);
    }
    delete state;
    return TRUE;
}

BOOL CreateDirectory(LPCTSTR pathName, void*) {
    std::string path;
    if (!Resolve(pathName, path)) return FALSE;
    if (Exists(path)) return FailWith(ERROR_ALREADY_EXISTS);
    if (mkdir(path.c_str(), 0777) != 0) {
        // A missing parent and a parent that is not a folder are both a missing path to Win32
        // callers.
        return errno == ENOENT || errno == ENOTDIR ? FailWith(ERROR_PATH_NOT_FOUND) : FailWithErrno(errno);
    }
    return TRUE;
}

BOOL RemoveDirectory(LPCTSTR pathName) {
    std::string path;
    if (!Resolve(pathName, path)) return FALSE;
    if (rmdir(path.c_str()) != 0) {
        if (errno == ENOTDIR) return FailWith(ERROR_DIRECTORY);
        return FailMissingOr(errno, path);
    }
    return TRUE;
}

BOOL DeleteFile(LPCTSTR fileName) {
    std::string path;
    if (!Resolve(fileName, path)) return FALSE;
    struct stat st;
    // Does not follow links: deleting a link removes the link and leaves its target.
    if (lstat(path.c_str(), &st) != 0) return FailMissingOr(errno, path);
    if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    if (unlink(path.c_str()) != 0) return FailWithErrno(errno);
    return TRUE;
}

BOOL MoveFile(LPCTSTR existingFileName, LPCTSTR newFileName) {
    return MoveFileEx(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

// Tries a rename first and copies only when the two names lie on different file systems. An
// existing target needs MOVEFILE_REPLACE_EXISTING, except when both names resolve to the same
// path. The source is examined without following links, so a link is moved as a link.
BOOL MoveFileEx(LPCTSTR existingFileName, LPCTSTR newFileName, DWORD flags) {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return FailWith(ERROR_INVALID_PARAMETER);
    std::string source, target;
    if (!Resolve(existingFileName, source) || !Resolve(newFileName, target)) return FALSE;
    struct stat sourceStat;
    if (lstat(source.c_str(), &sourceStat) != 0) return FailMissingOr(errno, source);

    struct stat targetStat;
    if (lstat(target.c_str(), &targetStat) == 0) {
        if (target == source) {
            // The new name found the source itself without case: the move changes the case of the
            // name (or nothing).
            std::u16string_view given(newFileName);
            size_t sep = given.find_last_of(u"\\/");
            // Taken from the caller's text because the resolved path carries the old case. Moving
            // "a.txt" to "A.TXT" resolves both to "a.txt", and the rename must use "A.TXT".
            std::string wanted = WideToUtf8(sep == std::u16string_view::npos ? given : given.substr(sep + 1));
            std::string parent(platform::NativeParent(target));
            std::string renamed = (parent == "/" ? std::string() : parent) + "/" + wanted;
            if (renamed == source) return TRUE;
            if (rename(source.c_str(), renamed.c_str()) != 0) return FailWithErrno(errno);
            if (flags & MOVEFILE_WRITE_THROUGH) platform::SyncParentFolder(renamed);
            return TRUE;
        }
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return FailWith(ERROR_ALREADY_EXISTS);
        // Only a file may replace a file; a folder on either side is refused even with the replace
        // flag.
        if (S_ISDIR(targetStat.st_mode) || S_ISDIR(sourceStat.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
        if (rename(source.c_str(), target.c_str()) != 0) {
            // EXDEV is not a failure yet: control falls through to the copy below.
            if (errno != EXDEV) return FailWithErrno(errno);
        } else {
            if (flags & MOVEFILE_WRITE_THROUGH) platform::SyncParentFolder(target);
            return TRUE;
        }
    } else {
        // The target was absent a moment ago; RENAME_NOREPLACE makes the kernel refuse one created
        // since, which is reported as already existing.
        int r = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) r = rename(source.c_str(), target.c_str());
        if (r == 0) {
            if (flags & MOVEFILE_WRITE_THROUGH) {
                // The move changed two folders, so both are synced, the one that gained the name
                // first.
                platform::SyncParentFolder(target);
                platform::SyncParentFolder(source);
            }
            return TRUE;
        }
        if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
        // The source was found above, so what is missing here is normally the target's folder.
        if (errno == ENOENT) return FailWith(ERROR_PATH_NOT_FOUND);
        if (errno != EXDEV) return FailWithErrno(errno);
    }
    // Another file system: files may be copied and removed, folders may not.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(sourceStat.st_mode)) return FailWith(ERROR_NOT_SAME_DEVICE);
    // Without the replace flag the copy itself refuses a target that appeared in the meantime.
    if (!CopyRegularFile(source, target, !(flags & MOVEFILE_REPLACE_EXISTING))) {
        return errno == EEXIST ? FailWith(ERROR_ALREADY_EXISTS) : FailWithErrno(errno);
    }
    // Runs only once the complete copy has its final name. If the removal fails, both files remain
    // and the call reports failure.
    if (unlink(source.c_str()) != 0) return FailWithErrno(errno);
    if (flags & MOVEFILE_WRITE_THROUGH) {
        platform::SyncParentFolder(target);
        platform::SyncParentFolder(source);
    }
    return TRUE;
}

// Follows a link in the source and copies the contents it leads to. The target appears only when
// the copy is complete.
BOOL CopyFile(LPCTSTR existingFileName, LPCTSTR newFileName, BOOL failIfExists) {
    std::string source, target;
    if (!Resolve(existingFileName, source) || !Resolve(newFileName, target)) return FALSE;
    struct stat sourceStat;
    if (stat(source.c_str(), &sourceStat) != 0) return FailMissingOr(errno, source);
    if (!S_ISREG(sourceStat.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    struct stat targetStat;
    if (stat(target.c_str(), &targetStat) == 0) {
        // Equal device and inode mean one file under two names, such as hard links or a link to
        // the source.
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) {
            return FailWith(ERROR_SHARING_VIOLATION);
        }
        // An existing target is ERROR_FILE_EXISTS here, while the move functions answer
        // ERROR_ALREADY_EXISTS.
        if (failIfExists) return FailWith(ERROR_FILE_EXISTS);
        if (S_ISDIR(targetStat.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    }
    // Passing failIfExists on covers a target created after the check above.
    if (!CopyRegularFile(source, target, failIfExists)) {
        if (errno == EEXIST) return FailWith(ERROR_FILE_EXISTS);
        return FailMissingOr(errno, target);
    }
    return TRUE;
}

DWORD GetFileAttributes(LPCTSTR fileName) {
    std::string path;
    if (!Resolve(fileName, path)) return INVALID_FILE_ATTRIBUTES;
    FileInfo info;
    if (!QueryFile(path, info)) {
        // Called for the last error it sets; its FALSE is dropped because this function fails with
        // another value.
        FailMissingOr(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.attributes;
}

BOOL GetFileAttributesEx(LPCTSTR fileName, GET_FILEEX_INFO_LEVELS level, void* fileInformation) {
    if (level != GetFileExInfoStandard || !fileInformation) return FailWith(ERROR_INVALID_PARAMETER);
    std::string path;
    if (!Resolve(fileName, path)) return FALSE;
    FileInfo info;
    if (!QueryFile(path, info)) return FailMissingOr(errno, path);
    FillRecord(info, *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(fileInformation));
    return TRUE;
}

// The creation time is ignored, as Linux offers no call to set it. A null time leaves the file's
// value alone.
BOOL SetFileTime(LPCTSTR fileName, const FILETIME*, const FILETIME* lastAccessTime, const FILETIME* lastWriteTime) {
    std::string path;
    if (!Resolve(fileName, path)) return FALSE;
    auto toTimespec = [](const FILETIME* ft) {
        struct timespec ts {};
        if (!ft) {
            ts.tv_nsec = UTIME_OMIT;
            return ts;
        }
        int64_t nanos = platform::UnixNanosFromFileTime(*ft);
        ts.tv_sec = nanos / 1000000000LL;
        ts.tv_nsec = nanos % 1000000000LL;
        // Division truncates toward zero, but tv_nsec must not be negative. For -1.5 s the
        // division gives -1 s and -500000000 ns, corrected to -2 s and 500000000 ns.
        if (ts.tv_nsec < 0) {
            ts.tv_nsec += 1000000000LL;
            ts.tv_sec -= 1;
        }
        return ts;
    };
    struct timespec times[2] = {toTimespec(lastAccessTime), toTimespec(lastWriteTime)};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return FailMissingOr(errno, path);
    return TRUE;
}

BOOL GetFileTime(LPCTSTR fileName, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime) {
    std::string path;
    if (!Resolve(fileName, path)) return FALSE;
    FileInfo info;
    if (!QueryFile(path, info)) return FailMissingOr(errno, path);
    if (creationTime) *creationTime = info.creation;
    if (lastAccessTime) *lastAccessTime = info.access;
    if (lastWriteTime) *lastWriteTime = info.write;
    return TRUE;
}

// Built on GetFileAttributes, so a dangling link exists here, and a failure leaves the last error
// set.
BOOL PathFileExists(LPCTSTR path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

BOOL PathIsDirectory(LPCTSTR path) {
    DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int _waccess(const char16_t* path, int mode) {
    // Modes 0, 2, 4 and 6 (existence, write, read, both) have the same bits in access; any other
    // bit is EINVAL. A null or empty path is ENOENT.
    if (!path || !*path || (mode & ~6)) {
        errno = path && *path ? EINVAL : ENOENT;
        return -1;
    }
    std::string native = platform::ResolvePath(path);
    return access(native.c_str(), mode) == 0 ? 0 : -1;
}

// Rebuilds the mode for fopen from the letters it knows: "rt+" becomes "r+e". An unknown letter
// fails instead of being dropped.
FILE* _wfopen(const char16_t* path, const char16_t* mode) {
    if (!path || !*path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::u16string_view modeText(mode);
    if (modeText.find(u',') != std::u16string_view::npos || modeText.find(u'=') != std::u16string_view::npos) {
        errno = EINVAL;  // "ccs=UTF-8" and friends: the caller writes the encoding itself
        return nullptr;
    }
    std::string narrow;
    for (char16_t c : modeText) {
        switch (c) {
            case u'r':
            case u'w':
            case u'a':
            case u'+':
            case u'b':
            case u'x':
                narrow.push_back(static_cast<char>(c));
                break;
            case u't':
            case u'c':
            case u'n':
            case u'S':
            case u'R':
            case u'T':
            case u'D':
            case u'N':
                break;  // text mode and the caching hints have no meaning here
            default:
                errno = EINVAL;
                return nullptr;
        }
    }
    // Checked after the filtering, so a mode made only of ignored letters is refused as empty.
    if (narrow.empty() || (narrow[0] != 'r' && narrow[0] != 'w' && narrow[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    // The C library's "e" opens the file close-on-exec, so child programs do not inherit it.
    narrow.push_back('e');
    std::string native = platform::ResolvePath(path);
    return std::fopen(native.c_str(), narrow.c_str());
}

// Compares whole 64-bit values; a subtraction could wrap or not fit in the LONG result.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    ULONGLONG x = platform::FileTimeToUInt64(*a);
    ULONGLONG y = platform::FileTimeToUInt64(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace platform {

FILETIME FileTimeFromUnixNanos(int64_t nanos) {
    // Floor division keeps times before 1970 right.
    int64_t ticks = nanos / 100;
    // -50 ns divides to 0 ticks with remainder -50, so the tick becomes -1, the 100 ns interval
    // that holds the moment.
    if (nanos % 100 < 0) --ticks;
    auto value = static_cast<uint64_t>(ticks + kFileTimeUnixEpoch);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

// The result is a multiple of 100, so the part of a Unix time below one tick is lost on the way
// there and back.
int64_t UnixNanosFromFileTime(const FILETIME& ft) {
    return (static_cast<int64_t>(FileTimeToUInt64(ft)) - kFileTimeUnixEpoch) * 100;
}

namespace {

// Appends what is left of an open file to `bytes`, stopping once more than `limit` bytes are held, and
// closes it; false, with errno, on a read error.
bool ReadToEndAndClose(int fd, std::string& bytes, uint64_t limit = UINT64_MAX) {
    char buffer[65536];
    while (bytes.size() <= limit) {
        const uint64_t room = limit - bytes.size();
        // Asks for at most one byte beyond the limit, enough to show that it was passed: with
        // limit 10 and 4 bytes held, room is 6 and 7 are wanted. Comparing first keeps the
        // addition from overflowing when the limit is UINT64_MAX.
        const size_t want = room >= sizeof buffer ? sizeof buffer : static_cast<size_t>(room) + 1;
        ssize_t n = read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

}  // namespace

int OpenRegularFile(const std::string& nativePath, uint64_t maxBytes, struct stat* info) {
    // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from waiting
    // on a FIFO with no writer.
    int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    // Type and size are read from the open descriptor, so they belong to the file that will be
    // read even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        error = EFBIG;
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    // `info` is written only on success. The caller owns the returned descriptor and must close
    // it.
    if (info) *info = st;
    return fd;
}

bool ReadRegularFileBytes(const std::string& nativePath, uint64_t maxBytes, std::string& bytes) {
    bytes.clear();
    struct stat st {};
    int fd = OpenRegularFile(nativePath, maxBytes, &st);
    if (fd < 0) return false;
    bytes.reserve(static_cast<size_t>(st.st_size));
    // A file that grows while it is read is read no further than one byte past the bound.
    if (!ReadToEndAndClose(fd, bytes, maxBytes)) return false;
    // The size passed the check when the file was opened, so more bytes than allowed means it grew
    // since. The contents are dropped, not cut to the bound.
    if (bytes.size() > maxBytes) {
        bytes.clear();
        errno = EFBIG;
        return false;
    }
    return true;
}

bool ReadFileBytes(const std::string& nativePath, std::string& bytes) {
    struct stat st;
    return ReadFileBytes(nativePath, bytes, st);
}

// Has no size bound and follows links; only folders are refused. `st` describes the descriptor
// that was read, so it matches the bytes and can serve for a FileIdentity.
bool ReadFileBytes(const std::string& nativePath, std::string& bytes, struct stat& st) {
    bytes.clear();
    int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int statResult = fstat(fd, &st);
    if (statResult != 0 || S_ISDIR(st.st_mode)) {
        int saved = statResult != 0 ? errno : EISDIR;
        close(fd);
        errno = saved;
        return false;
    }
    // The size is only a hint for the reservation: files under /proc report 0 and are still read
    // to their end.
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    return ReadToEndAndClose(fd, bytes);
}

namespace {

// Opens a file for reading without blocking on a FIFO and without taking a terminal; -1 with errno
// when it is no regular file inside the folder.
int OpenRegularFileInside(const std::string& nativePath, const std::string& folder, struct stat& st) {
    // Links are followed here, unlike in OpenRegularFile; what counts is where the opened file
    // really lies, checked below.
    int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    // Takes the error by value, so refuse(errno) keeps the code that close might overwrite.
    auto refuse = [fd](int error) {
        close(fd);
        errno = error;
        return -1;
    };
    if (fstat(fd, &st) != 0) return refuse(errno);
    if (!S_ISREG(st.st_mode)) return refuse(EINVAL);
    // Where the opened file really is, and where the folder really is.
    char link[64];
    // This link names the file behind the descriptor, so the check holds for what will be read,
    // even if the path is pointed elsewhere after the open.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string real(4096, '\0');
    ssize_t n = readlink(link, real.data(), real.size());
    // readlink adds no terminator and cuts long results without an error, so a completely filled
    // buffer is treated as cut and refused.
    if (n <= 0 || static_cast<size_t>(n) >= real.size()) return refuse(EACCES);
    real.resize(static_cast<size_t>(n));
    // realpath resolves links in the folder's own path too, so both sides are compared in real
    // form. Its result comes from malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&free)> base(realpath(folder.c_str(), nullptr), &free);
    if (!base) return refuse(EACCES);
    std::string root = base.get();
    // The closing slash stops at a component border: with folder "/s/a" the prefix is "/s/a/",
    // which "/s/ab/x" does not match. The root already ends in one.
    if (root != "/") root += '/';
    if (real.compare(0, root.size(), root) != 0) return refuse(EACCES);
    return fd;
}

}  // namespace

// Answers by opening the file and closing it again. A later read must check once more, since the
// path may lead elsewhere by then.
bool IsRegularFileInside(const std::string& nativePath, const std::string& folder) {
    struct stat st;
    int fd = OpenRegularFileInside(nativePath, folder, st);
    if (fd < 0) return false;
    close(fd);
    return true;
}

namespace {

// Reads straight into `bytes` (sized from the file's status, grown if the file grows meanwhile): a
// skin picture of a megabyte is copied and faulted in once.
template <typename Bytes>
bool ReadRegularFileInsideInto(const std::string& nativePath, const std::string& folder, uint64_t maxBytes,
                               Bytes& bytes) {
    bytes.clear();
    struct stat st;
    int fd = OpenRegularFileInside(nativePath, folder, st);
    if (fd < 0) return false;
    // Empties `bytes`, so a failed read leaves no partial contents with the caller.
    auto fail = [&](int error) {
        close(fd);
        bytes.clear();
        errno = error;
        return false;
    };
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) return fail(EFBIG);
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        ssize_t n;
        // While the expected size is not reached, data lands directly in its final place; `done`
        // counts the bytes that are valid.
        if (done < bytes.size()) {
            n = read(fd, reinterpret_cast<char*>(bytes.data()) + done, bytes.size() - done);
        } else {
            // The size the file had is read: its end is found with a small buffer of its own, so a
            // skin file is never grown (and cleared) past its size for it. A file that grows while it
            // is read is appended to and held to the bound too: one byte past it fails.
            char more[4096];
            n = read(fd, more, sizeof more);
            if (n > 0) {
                // Checked before the insert, so `bytes` does not grow past the bound.
                if (static_cast<uint64_t>(done) + static_cast<uint64_t>(n) > maxBytes) return fail(EFBIG);
                bytes.insert(bytes.end(), more, more + n);
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        // After an insert this brings `done` level with bytes.size() again, so the next round
        // looks for the end once more.
        done += static_cast<size_t>(n);
        if (done > maxBytes) return fail(EFBIG);
    }
    // A file that shrank while it was read leaves unread zero bytes at the end; they are cut off
    // here.
    bytes.resize(done);
    close(fd);
    return true;
}

}  // namespace

bool ReadRegularFileInside(const std::string& nativePath, const std::string& folder, uint64_t maxBytes,
                           std::string& bytes) {
    return ReadRegularFileInsideInto(nativePath, folder, maxBytes, bytes);
}

bool ReadRegularFileInside(const std::string& nativePath, const std::string& folder, uint64_t maxBytes,
                           std::vector<BYTE>& bytes) {
    return ReadRegularFileInsideInto(nativePath, folder, maxBytes, bytes);
}

// For callers that read by themselves: the descriptor stands at the start of the file and is
// theirs to close. `size` is the length at the time of opening and is left untouched on failure.
int OpenRegularFileInside(const std::string& nativePath, const std::string& folder, uint64_t maxBytes, uint64_t& size) {
    struct stat st;
    int fd = OpenRegularFileInside(nativePath, folder, st);
    if (fd < 0) return -1;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        errno = EFBIG;
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

}  // namespace platform
