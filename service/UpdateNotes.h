// The client's memory of what it installed: "USER\UPDATE\UpdateNote.ini" under the program folder.
// The versioned downloads (update files, product trees, alert conditions, jump points) send the
// version they hold and record the version they installed here; these values persist between runs
// and are the only memory of installed versions.
//
//   [VerInfo]               "vertimestamp"        the file list installed completely
//   [FileListInfo]          <file name>           the installed version of each update file
//   [AATreeVerInfo]         "AATreetimestamp"     the tree list installed completely
//                           <tree file name>      the installed version of each tree (empty: removed)
//   [AlertSetting]          "Condition_Version"   the alert conditions in the local file
//   [StockJumpPointVerInfo] "StockJumpPointtimestamp", "FutureJumpPointtimestamp",
//                           "OptionJumpPointtimestamp"  the jump-point tables of each market
//
// Every value is read with a buffer of 2,048 characters. File names come from the service; a name
// that an ini file cannot hold as a key of its own (see IsStorableNoteKey) is never written, so no
// answer can change another key or add a line of its own.
#pragma once

#include <utility>
#include <vector>

#include "platform/String.h"

// The version every versioned request sends when nothing is installed yet.
inline constexpr char16_t kNoVersion[] = u"00000000000000";

// "<program folder>\USER\UPDATE\UpdateNote.ini".
CString UpdateNotePath();

// [VerInfo] "vertimestamp" (empty when none).
CString GetVerTimestamp();
bool SetVerTimestamp(const CString& version);

// [FileListInfo] value of the file's key (empty when none).
CString GetFileListInfo(const CString& fileName);
// Writes [FileListInfo] fileName = version; false, with nothing written, when the name cannot be a
// key of its own or the file cannot be written.
bool SetFileListInfo(const CString& fileName, const CString& version);

// [AATreeVerInfo] "AATreetimestamp", or kNoVersion when it is empty.
CString GetAATreeTimestamp();
bool SetAATreeTimestamp(const CString& version);
// [AATreeVerInfo] value of a tree file's key (empty when none).
CString GetAATreeVersion(const CString& fileName);
// Writes [AATreeVerInfo] fileName = version, with the rules of SetFileListInfo; the name of the
// section's own timestamp key is refused as a file name.
bool SetAATreeVersion(const CString& fileName, const CString& version);

// Every line of [AATreeVerInfo] that holds "=", as (text before the first "=", text after it), in
// file order. `pairs` is replaced.
using NoteVersionPair = std::pair<CString, CString>;
void LoadAATreeVersions(std::vector<NoteVersionPair>& pairs);

// [AlertSetting] "Condition_Version", or kNoVersion when it is empty.
CString GetConditionVersion();
bool SetConditionVersion(const CString& version);

// [StockJumpPointVerInfo]: "FutureJumpPointtimestamp" for "F", "OptionJumpPointtimestamp" for "O",
// "StockJumpPointtimestamp" for "S" and any other letter. The getter gives kNoVersion when empty.
CString GetJumpPointTimestamp(const CString& letter);
bool SetJumpPointTimestamp(const CString& letter, const CString& version);

// Whether a name from the service can be a key of UpdateNote.ini that reads back as itself and as no
// other key: not empty, no line break, no "=", no blank at either end (the blanks the ini reader trims,
// platform::IsProfileBlank), not starting with "[" or ";".
bool IsStorableNoteKey(const CString& name);
