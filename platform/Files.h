// Files and folders with the Win32 names and results, as thin functions over POSIX. Every path goes
// through platform::ResolvePath (program-folder relative, "\" or "/", names without case); names
// that come back (FindFirstFile) are the names on disk. A failure returns the Win32 failure value
// and sets GetLastError to the Windows code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/String.h"
#include "platform/Types.h"

struct stat;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x00000004;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    char16_t cFileName[MAX_PATH] = {};
    char16_t cAlternateFileName[14] = {};
};
using WIN32_FIND_DATAW = WIN32_FIND_DATA;
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
};

// Enumeration. The pattern's folder part is a path; its last component may hold "*" and "?",
// matched without case ("*.*" is every name). Without wildcards the one entry itself is found,
// folders included. "." and ".." are never returned. Entries come in case-blind name order, taken
// when FindFirstFile runs. No match: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND when the folder is missing); FindNextFile at the end: FALSE with
// ERROR_NO_MORE_FILES.
HANDLE FindFirstFile(LPCTSTR fileName, WIN32_FIND_DATA* findData);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* findData);
BOOL FindClose(HANDLE find);

// Folders: CreateDirectory makes one level (ERROR_ALREADY_EXISTS when the name exists, in any
// case; ERROR_PATH_NOT_FOUND when the parent is missing); RemoveDirectory removes an empty one.
BOOL CreateDirectory(LPCTSTR pathName, void* securityAttributes = nullptr);
BOOL RemoveDirectory(LPCTSTR pathName);

BOOL DeleteFile(LPCTSTR fileName);
// MoveFile moves a file or folder and fails when the target exists; it moves files across file
// systems. MoveFileEx: MOVEFILE_REPLACE_EXISTING replaces an existing file (never a folder),
// MOVEFILE_COPY_ALLOWED lets a file cross file systems, MOVEFILE_WRITE_THROUGH returns only when the
// move is on disk; MOVEFILE_DELAY_UNTIL_REBOOT is not offered (ERROR_INVALID_PARAMETER). A move that
// changes only the case of a name renames it.
BOOL MoveFile(LPCTSTR existingFileName, LPCTSTR newFileName);
BOOL MoveFileEx(LPCTSTR existingFileName, LPCTSTR newFileName, DWORD flags);
// Copies contents, permissions and the last-write time; the target appears whole or not at all.
// failIfExists: ERROR_FILE_EXISTS when the target exists. Copying a file onto itself fails.
BOOL CopyFile(LPCTSTR existingFileName, LPCTSTR newFileName, BOOL failIfExists);

// FILE_ATTRIBUTE_DIRECTORY for folders; files have FILE_ATTRIBUTE_ARCHIVE, plus
// FILE_ATTRIBUTE_READONLY when the owner may not write them; names starting with "." have
// FILE_ATTRIBUTE_HIDDEN. INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD GetFileAttributes(LPCTSTR fileName);
BOOL GetFileAttributesEx(LPCTSTR fileName, GET_FILEEX_INFO_LEVELS level, void* fileInformation);

// File times by path (the Win32 forms take a handle opened for attribute access; here the path is
// the handle). A null pointer leaves that time unchanged; the creation time cannot be set on Linux
// and is ignored. GetFileTime gives the birth time where the file system keeps one, else the
// last-write time, as creation time.
BOOL SetFileTime(LPCTSTR fileName, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);
BOOL GetFileTime(LPCTSTR fileName, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime);

// Existence tests as the shell's helpers use them.
BOOL PathFileExists(LPCTSTR path);
BOOL PathIsDirectory(LPCTSTR path);
// _waccess: mode 0 existence, 2 write, 4 read, 6 both; 0 when allowed, -1 (errno set) otherwise.
int _waccess(const char16_t* path, int mode);
// _wfopen with the C library's modes ("r", "wb+", "a+", ...; "t" is accepted and ignored). Files
// are opened close-on-exec. Encoding modes ("ccs=") are refused (null, errno EINVAL).
FILE* _wfopen(const char16_t* path, const char16_t* mode);

LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace platform {

// FILETIME (100 ns since 1601-01-01 UTC) against Unix time.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;
FILETIME FileTimeFromUnixNanos(int64_t nanos);
int64_t UnixNanosFromFileTime(const FILETIME& ft);
inline FILETIME FileTimeFromUnixSeconds(int64_t seconds) { return FileTimeFromUnixNanos(seconds * 1000000000LL); }
inline ULONGLONG FileTimeToUInt64(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Opens a regular file for reading, close-on-exec, without following a link in its last component:
// a link, device, pipe, socket or folder is refused (nothing waits on a pipe), and so is a file larger
// than `maxBytes`. The descriptor is the caller's; -1 with errno when refused: ELOOP for a link, EINVAL
// for a file that is no regular file, EFBIG for one too large. `info`, when given, receives its status.
int OpenRegularFile(const std::string& nativePath, uint64_t maxBytes, struct stat* info = nullptr);
// Reads a whole regular file of at most `maxBytes` opened as OpenRegularFile opens it (false, with
// errno, when it is refused or cannot be read).
bool ReadRegularFileBytes(const std::string& nativePath, uint64_t maxBytes, std::string& bytes);

// Reads a whole file (false when it cannot be opened or read).
bool ReadFileBytes(const std::string& nativePath, std::string& bytes);
// The same, with the status of the file that was read (taken from the open file, before reading).
bool ReadFileBytes(const std::string& nativePath, std::string& bytes, struct stat& info);

// Files named by outside input (a skin names its pictures, texts and XML) are held to a folder and a
// size. A file qualifies when it is a regular file (no device, FIFO, socket or folder) that lies inside
// `folder` once every link, "." and ".." of both paths is resolved; the test is made on the opened
// file, so a link changed between the test and the read cannot lead elsewhere.
bool IsRegularFileInside(const std::string& nativePath, const std::string& folder);
// Reads such a file whole when it holds at most `maxBytes` bytes. False otherwise, with errno: ENOENT
// (or another open error), EINVAL (not a regular file), EACCES (outside the folder), EFBIG (larger).
bool ReadRegularFileInside(const std::string& nativePath, const std::string& folder, uint64_t maxBytes,
                           std::string& bytes);
bool ReadRegularFileInside(const std::string& nativePath, const std::string& folder, uint64_t maxBytes,
                           std::vector<BYTE>& bytes);
// Opens such a file for reading in parts instead (a skin package, of which a window reads a few
// entries): the descriptor is the caller's, -1 with errno as above. `size` receives the file's size.
int OpenRegularFileInside(const std::string& nativePath, const std::string& folder, uint64_t maxBytes, uint64_t& size);

}  // namespace platform
