// Locked, atomic replacement of small files that several threads and processes of the program
// read and rewrite (ini files, the registry store). A writer takes FileWriteLock for the file (a
// mutex per file inside the process, then an advisory flock on a hidden sidecar ".<name>.lock" in
// the same folder, since the file itself is replaced and cannot carry the lock), reads, changes and
// calls ReplaceFileAtomically. Readers need no lock: the file is only ever replaced whole by a
// rename, so a reader sees the old or the new file, never part of one.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

class FileWriteLock {
public:
    // Blocks until this thread holds the file's lock. The folder must exist for the sidecar to be
    // made; Locked() says whether the lock is held (errno tells why not).
    explicit FileWriteLock(const std::string& nativePath);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

    bool Locked() const { return fd_ >= 0; }
    int Error() const { return error_; }

private:
    std::unique_lock<std::mutex> inProcess_;
    int fd_ = -1;
    int error_ = 0;
};

// Who may read and write a file that a writer replaces.
enum class FileAccess {
    Keep,       // a new file gets the usual mode (0666 less the umask); a replaced file keeps its own
    OwnerOnly,  // the file is the owner's alone (0600), new or replaced: files that hold a credential
};

// Writes the bytes to the hidden temporary ".<name>.tmp" beside the file, flushes it to disk,
// renames it over the file and flushes the folder. The caller holds the file's FileWriteLock (the
// temporary name is shared by every writer of the file). A symbolic link is followed to its
// target. With FileAccess::OwnerOnly the temporary is made 0600 before any byte is written, so the
// bytes are never readable by anyone else, not even for a moment. On failure the file is
// unchanged, the temporary is removed and errno tells why.
bool ReplaceFileAtomically(const std::string& nativePath, std::string_view bytes, FileAccess access = FileAccess::Keep);

// Makes an existing file the owner's alone (0600); true when it is so afterwards or does not exist.
bool RestrictToOwner(const std::string& nativePath);

// Makes a folder the owner's alone (0700): made so when missing (one level; its parent must exist), an
// existing folder of this user made so. False when the name holds no folder of this user (a link
// included) or the folder cannot be made so. A folder of files that are the owner's alone is one too:
// others can then neither open them nor learn their names, whatever an older program left in it.
bool MakeOwnerOnlyFolder(const std::string& nativePath);

// Flushes the folder that holds the path, so that a rename or a new name in it is on disk.
void SyncParentFolder(std::string_view nativePath);

// Test seam: called by ReplaceFileAtomically after half of the temporary file is written, so a
// test can kill a writer in the middle of a write. Null removes it.
void SetAtomicWriteInterruptForTesting(void (*hook)());

}  // namespace platform
