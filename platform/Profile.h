// Profile strings: the ini files of the program, read and written with Windows' rules.
//
// - Section and key names compare without case; only the first section of a name is searched and
//   the first of two equal keys in it wins.
// - Names and values in the file are trimmed of blanks (spaces, tabs, vertical tabs, form feeds);
//   the caller's section and key names lose only spaces. One pair of matching quotes ("..." or
//   '...') around a value is removed on read. A value may hold "=" (the line splits at the first one).
// - Lines starting with ";" are comments: kept on write, never read as keys.
// - A missing file, section or key gives the default, with its trailing spaces trimmed.
// - The caller's buffer limit truncates: a value returns size - 1, a null-separated list (section
//   names, keys, a section's lines) returns size - 2 and ends with two nulls.
// - Writing a null key deletes the whole section, a null value deletes the key. A write creates the
//   file, never its folder. Lines are written with "\r\n"; "\r\n", "\n" and "\r" are read.
// - Files without a byte-order mark are in the ANSI code page (CP950); files with a UTF-16LE mark
//   are UTF-16, files with a UTF-8 mark UTF-8; a write keeps the file's encoding, a new file is ANSI.
// - Each call is atomic with respect to the other threads and processes of the program: writers
//   hold the file's lock (platform/AtomicFile.h) for the whole read-change-write and replace the file
//   whole; readers always see a whole file. A crash loses no setting that a finished call wrote.
// - Reads keep the parsed file and use it again while the file on disk is the same one (checked on
//   every call against its identity, size and times), so a file changed by another process is read
//   again; the writer drops what it replaced.
// - A name or value holding a line break is refused (ERROR_INVALID_PARAMETER), so that a value can
//   never add lines of its own to the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/LastError.h"
#include "platform/String.h"
#include "platform/Types.h"

DWORD GetPrivateProfileString(LPCTSTR appName, LPCTSTR keyName, LPCTSTR defaultValue, LPTSTR returnedString, DWORD size,
                              LPCTSTR fileName);
// The key's value as an integer: decimal, or hexadecimal after "0x", with an optional sign; reading
// stops at the first character that does not fit; a key with no digits gives 0. A missing or empty
// value gives the default.
UINT GetPrivateProfileInt(LPCTSTR appName, LPCTSTR keyName, INT defaultValue, LPCTSTR fileName);
// The section's lines as "key=value" strings (names and values trimmed, quotes kept), each ended by
// a null, the list by a second null.
DWORD GetPrivateProfileSection(LPCTSTR appName, LPTSTR returnedString, DWORD size, LPCTSTR fileName);
DWORD GetPrivateProfileSectionNames(LPTSTR returnedBuffer, DWORD size, LPCTSTR fileName);
BOOL WritePrivateProfileString(LPCTSTR appName, LPCTSTR keyName, LPCTSTR value, LPCTSTR fileName);
// Replaces the lines of the section with the given null-separated, double-null-ended "key=value"
// strings (written as given); creates the section when missing; a null list deletes it.
BOOL WritePrivateProfileSection(LPCTSTR appName, LPCTSTR lines, LPCTSTR fileName);

namespace platform {

// The blanks the ini reader trims from the names and values of a file's lines: space, tab, vertical
// tab and form feed. Code that must know whether a name survives the trimming asks this.
bool IsProfileBlank(char16_t c);

enum class ProfileEncoding { Ansi, Utf16Le, Utf8 };

// The same store for code of the layer that wants whole values instead of buffers.
// The value of a key (nullopt when the file, section or key is missing).
std::optional<std::u16string> ReadProfileValue(const CString& fileName, std::u16string_view app,
                                               std::u16string_view key);
// The keys and values of the first section of that name, in file order (values as read: trimmed,
// quotes removed). nullopt when the file or the section is missing.
std::optional<std::vector<std::pair<std::u16string, std::u16string>>> ReadProfileSection(const CString& fileName,
                                                                                         std::u16string_view app);
std::vector<std::u16string> ReadProfileSectionNames(const CString& fileName);
// WritePrivateProfileString with the encoding a new file gets and who may read the file: a file that
// holds a credential or a token is written FileAccess::OwnerOnly, which makes it 0600 whether it is
// new, replaced or left as it was.
BOOL WriteProfileString(const CString& fileName, const char16_t* app, const char16_t* key, const char16_t* value,
                        ProfileEncoding newFileEncoding, FileAccess access = FileAccess::Keep);

// One key of a section and the value to write there (null deletes the key).
struct ProfileKeyValue {
    const char16_t* key;
    const char16_t* value;
};
// Writes several keys of one section, each as WritePrivateProfileString writes it, in one change of the
// file: it is read and replaced once (or not at all when nothing changes), whatever the count. Refused
// as a whole (ERROR_INVALID_PARAMETER, nothing written) when the section or a key is null or any name
// or value holds a line break.
BOOL WriteProfileStrings(const CString& fileName, const char16_t* app, std::span<const ProfileKeyValue> values,
                         ProfileEncoding newFileEncoding = ProfileEncoding::Ansi, FileAccess access = FileAccess::Keep);

// Test seams: how many times a read parsed a file from disk instead of taking it from the cache;
// and whether a file written a moment ago may be kept at once (normally its times must first lie
// clearly in the past, which a test would have to wait for).
uint64_t ProfileFilesParsedForTesting();
void SetProfileFilesSettledForTesting(bool settled);

}  // namespace platform
