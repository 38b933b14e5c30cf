// The update file list: which program files changed since the version the client last installed.
// The update step asks for it at start-up (and once more for the exit-time update), downloads the
// changed files and records what it installed (UpdateNotes.h: [VerInfo], [FileListInfo]).
//
// The request carries "file_ver", the stored "vertimestamp" ("0" when none). The answer fills
// ZRN::PatchFileList: "00000" with the list's "ver", "path" and entries (each answer replaces the
// entries of the one before), "80009" when nothing changed.
#pragma once

#include <string_view>

#include "platform/String.h"

// POST "/v1/getFileList" to the API server in use (the shared HTTPS client). The result is the
// parser's: a failed transfer, or an API server index that selects no server (nothing is sent), gives
// false with an empty code.
bool HttpGetFileList(CString& code);

// The same request on the queued channel (api 203, version 2). False when the channel failed or the
// answer was refused (its code neither "00000" nor "80009", an answer without "code" included);
// `error` is then the channel's status as a decimal number ("0": the answer was refused).
bool TCPZRNGetFileList(CString& code, CString& error);

// Applies a file-list answer (UTF-8 JSON) to the process's ZRN::PatchFileList. False for a text that
// is not a JSON object, a code other than "00000" and "80009", or a "00000" answer without "ver" or
// "path". "80009", or no "code", is true without reading anything.
bool ParseFileList(std::string_view answer, CString& code);

namespace service {

// The fixed 15-digit "uid" of the HTTPS request: [Service] "FileListUid" of
// "SYS\SET\SystemSetting.ini", read once; a value that is not 15 decimal digits is logged and the
// default used.
inline constexpr char16_t kDefaultFileListUid[] = u"100000000000001";
CString GetFileListUid();
// Replaces the value in force (nullptr: read the setting again on the next use).
void SetFileListUidForTesting(const CString* uid);

}  // namespace service
