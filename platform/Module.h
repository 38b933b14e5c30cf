// Loading shared libraries by path: the plug-in modules and the few libraries the skins name.
// LoadLibrary never searches the system's library folders with a name from a skin or a setting: a
// path is resolved by the program's path resolver (relative paths in the program folder, names in
// any case); a plain file name is looked for only in the folder SetDllDirectory named.
#pragma once

#include <string>

#include "platform/String.h"
#include "platform/Types.h"

// Loads the library (once per path; a second load counts up and returns the same handle). Null when
// it cannot be loaded; GetLastError() is then ERROR_MOD_NOT_FOUND and platform::LastModuleError()
// tells why.
HMODULE LoadLibraryW(LPCWSTR path);
inline HMODULE LoadLibrary(LPCWSTR path) { return LoadLibraryW(path); }

// The address of an exported symbol; null (ERROR_PROC_NOT_FOUND) when the module does not export it.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Counts a load down and unloads the library at zero. FALSE for a null handle.
BOOL FreeLibrary(HMODULE module);

// The folder searched for plain library names (the program's "SYS\DLL"); null or empty clears it.
BOOL SetDllDirectoryW(LPCWSTR folder);
inline BOOL SetDllDirectory(LPCWSTR folder) { return SetDllDirectoryW(folder); }

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// A module's version information: the product version text that the build gives a library or the
// program, the way a Windows binary carries a version resource. Each binary that has one states it
// once in one of its source files: QV_DEFINE_PRODUCT_VERSION(u"1.0.0.39"); the program also exports
// the symbol from its executable (linker option --export-dynamic-symbol=QvProductVersion).
#define QV_DEFINE_PRODUCT_VERSION(text) \
    extern "C" __attribute__((visibility("default"), used)) const char16_t QvProductVersion[] = text

namespace platform {

// The product version of a loaded module (a handle from LoadLibrary), or of the program for a null
// handle; empty when the binary states none.
CString GetModuleProductVersionText(HMODULE module);

// The folder of the platform library itself (a native path): the platform's own loadable libraries
// (the built-in components, the page engines) are installed beside it.
std::string PlatformLibraryFolder();

// The loader's message for the last failed LoadLibrary or GetProcAddress of this thread.
std::string LastModuleError();

// A typed GetProcAddress: GetProcAddressAs<int (*)(int)>(module, "Name").
template <class Function>
Function GetProcAddressAs(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(::GetProcAddress(module, name));
}

}  // namespace platform
