// The program folder and the one path resolver of the program.
//
// Paths inside the program are in the program's own form, as the code built them: "\" separators,
// relative paths meaning "in the program folder", names in any case ("USER\SET\DEBUG.INI"). The
// program folder itself is given in that form too ("\opt\qv" for /opt/qv), so that code which cuts a
// path at its last "\" works on every path it holds. Only ResolvePath turns such a path into a real
// file-system path, and every function of the layer that touches a file goes through it; code that
// hands a path to a library (XML, images, downloads) calls it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/String.h"

namespace platform {

// The folder of the executable, without a trailing separator ("" when it is the root). Resolved
// once from /proc/self/exe when the library loads, before an update can rename the file.
CString GetProgramFolder();
// The full path of the executable in the same form.
CString GetProgramPath();
// Replaces the program folder (either form) for a test; an empty text restores the real one.
void SetProgramFolderForTesting(const CString& folder);
// Changes whenever the program folder is replaced, so that a cache of resolved relative paths can
// tell that they now resolve elsewhere.
uint64_t ProgramFolderGeneration();

// The user's own data folder (UTF-8, "/"), outside every program folder: $XDG_DATA_HOME when it is an
// absolute path, else ".local/share" in $HOME, else in the account's home folder; "" when none is
// known. Read from the environment at each call. A test may put another folder in its place (an empty
// text gives the environment's again).
std::string UserDataFolder();
void SetUserDataFolderForTesting(const std::string& folder);

// Turns a path of the program into an absolute file-system path (UTF-8): "\" becomes "/"; a
// leading drive ("C:") is dropped; a relative path is taken in the program folder (never in the
// working directory); empty and "." components and doubled separators vanish and ".." removes the
// component before it; each component that does not exist with its exact case is looked up without
// case (when several match, the first in byte order wins); components that do not exist at all are
// kept as given, so a new file gets the case the caller wrote. An empty path gives "".
std::string ResolvePath(std::u16string_view path);
inline std::string ResolvePath(const char16_t* path) {
    return ResolvePath(path ? std::u16string_view(path) : std::u16string_view());
}
inline std::string ResolvePath(const CString& path) { return ResolvePath(path.View()); }
inline std::string ResolvePath(const std::u16string& path) { return ResolvePath(std::u16string_view(path)); }

// The lexical part of ResolvePath, in the program's form: "/" becomes "\"; a leading drive ("C:")
// is kept; empty and "." components vanish; ".." takes the component before it away, vanishes at the
// root and is kept at the start of a relative path, which is taken in the program folder and may
// climb out of it; a relative path that names the folder itself becomes ".". No trailing separator
// is kept. The file system is not asked.
CString NormalizePath(std::u16string_view path);

// A file-system path (UTF-8, "/") in the program's form ("\").
CString ToWindowsPath(std::string_view nativePath);

// The folder part of a resolved path ("/a/b" for "/a/b/c", "/" for "/c") and its last component.
std::string_view NativeParent(std::string_view nativePath);
std::string_view NativeFileName(std::string_view nativePath);

}  // namespace platform
