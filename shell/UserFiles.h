// The per-user files of the main window in "USER\SCR" of the program folder: the last split button,
// the custom split pages and the layout mode. Each has a current name, built from the product code
// and the last five characters of the user's key, and an older name, built from the whole key.
//
// Naming rule: the older name is used as it is when the skin's string "IsRenameFile" is not "1" and
// the product code is the maker's own "VNL"; otherwise the current name is used, and a file under the
// older name is first copied to the current one (an existing current file is kept) and deleted.
//
// The user key comes from the service, so it never leaves its folder: a name that is not a plain file
// name (a folder separator, a drive colon, "." or "..") is never read, written or moved; the file then
// counts as absent and nothing is written.
#pragma once

#include <rapidjson/fwd.h>

#include "platform/String.h"

namespace shell {

// The folder of the files: "<program folder>\USER\SCR".
CString UserScreenFolder();
// Creates "USER" and then "USER\SCR" when missing.
void CreateUserScreenFolder();

// Whether `name` may name a file inside the folder.
bool IsPlainUserFileName(const CString& name);

// Whether the naming rule takes the current names: the skin string "IsRenameFile" is "1" or the
// product code is not the maker's "VNL". The first form reads both.
bool UseCurrentUserFileNames(const CString& renameFlag, const CString& pid);
bool UseCurrentUserFileNames();

// The path to use for a file with these names, after moving an older file to the current name when
// the rule takes the current names (the older file is deleted only once the current name holds a
// file); empty when the name in use is not a plain file name. The first form applies the rule.
CString ResolveUserFile(const CString& currentName, const CString& olderName);
CString ResolveUserFile(bool useCurrentNames, const CString& currentName, const CString& olderName);

// The user's key for the split-page files: the user id; for the layout-mode file: the user id, or
// "W" + product code + login id when the user id is empty.
CString SplitPageUserKey();
CString DialogModeUserKey();

// The paths of the user's files (empty when unusable, see above).
CString SplitButtonFilePath();
CString CustomPageFilePath(int index);  // index 1 to 5
CString DialogModeFilePath();           // creates the folders

// [dialog] "mode" of the layout-mode file (default 0; text that is no number reads as 0) and its
// writer ("%d"; FALSE when the file cannot be used or written).
int ReadDialogMode();
BOOL WriteDialogMode(int mode);

}  // namespace shell

// The JSON files among them (the last split button, the custom pages): the whole file as compact UTF-8
// JSON, replacing the file atomically ("create file error!\n" on the standard output and false when it
// cannot be written); the file parsed as UTF-8 JSON, true when it parses ("open file error!\n" when a
// file that is there cannot be opened; a missing file is no error).
bool WriteJsonFile(const rapidjson::Document& document, const CString& path);
bool ReadJsonFile(rapidjson::Document& document, const CString& path);
