/*
 * Serialises the writers of a file and swaps in new content by rename. A writer holds a
 * FileWriteLock, made of the path's mutex and then a flock, while it reads, changes and calls
 * ReplaceFileAtomically. The mutex map is the one state shared by the threads, and the sidecar
 * files carry the lock between processes. Failures come back as false or an unlocked object, with
 * errno kept for the caller.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "platform/Paths.h"

namespace platform {

namespace {

std::atomic<void (*)()> g_interruptHook{nullptr};

std::mutex& MutexForFile(const std::string& path) {
    // One mutex per file for the life of the process; a program touches a few dozen files at most.
    // Never destroyed: timer callbacks and abandoned workers may write settings while the process exits.
    struct FileMutexes {
        std::mutex mutex;
        std::map<std::string, std::unique_ptr<std::mutex>> byPath;
    };
    static auto* files = new FileMutexes;
    std::lock_guard<std::mutex> lock(files->mutex);
    // The map owns each mutex through a pointer that is set once and not erased, so the returned
    // reference stays valid after the map's own lock is released.
    auto& slot = files->byPath[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

// The root folder is turned into an empty string, so a file "x" in "/" gives "/.x.lock" and not
// "//.x.lock".
std::string SidecarPath(std::string_view path, std::string_view suffix) {
    std::string_view parent = NativeParent(path);
    std::string result(parent == "/" ? "" : parent);
    result += "/.";
    result += NativeFileName(path);
    result += suffix;
    return result;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The mutex is taken before the sidecar is opened and stays held for the object's life even when
// the flock fails, so callers must still check Locked().
FileWriteLock::FileWriteLock(const std::string& nativePath) : inProcess_(MutexForFile(nativePath)) {
    std::string sidecar = SidecarPath(nativePath, ".lock");
    fd_ = open(sidecar.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        close(fd_);
        fd_ = -1;
        return;
    }
}

FileWriteLock::~FileWriteLock() {
    // The members are destroyed after this body, so the flock goes first and the mutex last.
    if (fd_ >= 0) close(fd_);  // closing releases the flock
}

bool ReplaceFileAtomically(const std::string& nativePath, std::string_view bytes, FileAccess access) {
    std::string target = nativePath;
    struct stat st;
    bool exists = lstat(target.c_str(), &st) == 0;
    // Renaming over a link would replace the link itself, so its target is resolved first. A link
    // that leads nowhere makes realpath fail, and nothing is written.
    if (exists && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (!realpath(target.c_str(), real)) return false;
        target = real;
        exists = stat(target.c_str(), &st) == 0;
    }
    std::string temp = SidecarPath(target, ".tmp");
    unlink(temp.c_str());  // left by a writer that died; we hold the lock, so nobody else uses it
    const bool ownerOnly = access == FileAccess::OwnerOnly;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0) return false;
    auto fail = [&] {
        int saved = errno;
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        errno = saved;
        return false;
    };
    // The umask can cut the mode given to open, so the mode is set again here: an existing 0640
    // file stays 0640 under Keep. A new file under Keep skips this and follows the umask.
    if (ownerOnly ? fchmod(fd, 0600) != 0 : exists && fchmod(fd, st.st_mode & 07777) != 0) return fail();
    size_t half = bytes.size() / 2;
    if (!WriteAll(fd, bytes.data(), half)) return fail();
    if (void (*hook)() = g_interruptHook.load()) hook();
    if (!WriteAll(fd, bytes.data() + half, bytes.size() - half)) return fail();
    // The content must be on disk before the rename, or a crash could leave the new name on
    // incomplete data.
    if (fsync(fd) != 0) return fail();
    int closed = close(fd);
    // Cleared before the result is checked, so that fail() does not close the descriptor twice.
    fd = -1;
    if (closed != 0) return fail();
    if (rename(temp.c_str(), target.c_str()) != 0) return fail();
    SyncParentFolder(target);
    return true;
}

bool RestrictToOwner(const std::string& nativePath) {
    struct stat st;
    if (stat(nativePath.c_str(), &st) != 0) return errno == ENOENT;
    if ((st.st_mode & 07777) == 0600) return true;
    return chmod(nativePath.c_str(), 0600) == 0;
}

bool MakeOwnerOnlyFolder(const std::string& nativePath) {
    if (nativePath.empty()) return false;
    // The result is ignored because the folder may already exist; the lstat below decides, and
    // does not follow a link.
    mkdir(nativePath.c_str(), 0700);
    struct stat st;
    if (lstat(nativePath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 07777) == 0700 || chmod(nativePath.c_str(), 0700) == 0;
}

void SyncParentFolder(std::string_view nativePath) {
    std::string folder(NativeParent(nativePath));
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

void SetAtomicWriteInterruptForTesting(void (*hook)()) { g_interruptHook.store(hook); }

}  // namespace platform
