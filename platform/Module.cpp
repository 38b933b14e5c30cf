/*
 * Puts the Windows library calls on top of dlopen, dlsym and dlclose, with the dlopen handle
 * itself cast to HMODULE. A load first settles on a path, reading the shared folder under its
 * mutex for plain names, and calls dlopen only after that lock is released, so library
 * constructors never run under it. Failed loads and symbol lookups leave a Windows error code and
 * a message text, the text kept per thread.
 */
#include "platform/Module.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/LastError.h"
#include "platform/Paths.h"

namespace {

// The folder SetDllDirectory named. Never destroyed: threads that nobody joins may load a library
// while the process exits.
struct DllDirectory {
    std::mutex mutex;
    CString folder;
};

DllDirectory& TheDllDirectory() {
    static auto* directory = new DllDirectory;
    return *directory;
}
thread_local std::string t_lastModuleError;

// A drive prefix counts as a path too: "C:a.dll" has no slash but is not plain, so the library
// folder is not put before it.
bool IsPlainName(std::u16string_view path) {
    return path.find(u'/') == std::u16string_view::npos && path.find(u'\\') == std::u16string_view::npos &&
           path.find(u':') == std::u16string_view::npos;
}

// Reading dlerror also clears it, so the text is saved at once; a null result becomes an empty
// string.
void RecordDlError(DWORD code) {
    const char* message = dlerror();
    t_lastModuleError = message ? message : "";
    SetLastError(code);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR path) {
    std::u16string_view name = path ? std::u16string_view(path) : std::u16string_view();
    if (name.empty()) {
        t_lastModuleError = "empty library path";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    CString full(name);
    if (IsPlainName(name)) {
        DllDirectory& directory = TheDllDirectory();
        std::lock_guard<std::mutex> lock(directory.mutex);
        if (directory.folder.IsEmpty()) {
            t_lastModuleError = "no library folder set for " + full.ToUtf8();
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        full = directory.folder + u"\\" + full;
    }
    // Always a path with a "/", so dlopen never searches the system's folders.
    std::string native = platform::ResolvePath(full);
    // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call;
    // RTLD_LOCAL keeps the module's exports from resolving symbols of libraries loaded later.
    void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        RecordDlError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) {
        t_lastModuleError = "no module or no name";
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Drops an older error, so that a symbol whose address is null is not reported with a stale
    // message.
    dlerror();
    void* symbol = dlsym(reinterpret_cast<void*>(module), name);
    if (!symbol) {
        RecordDlError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) return FALSE;
    return dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}

BOOL SetDllDirectoryW(LPCWSTR folder) {
    DllDirectory& directory = TheDllDirectory();
    std::lock_guard<std::mutex> lock(directory.mutex);
    CString& kept = directory.folder;
    kept = CString(folder);
    // Cuts trailing separators, so "SYS\DLL\" is kept as "SYS\DLL" and the join in LoadLibraryW
    // adds just one; a lone "/" stays, as it is the root.
    while (kept.GetLength() > 1 && (kept.Right(1) == u"\\" || kept.Right(1) == u"/")) {
        kept = kept.Left(kept.GetLength() - 1);
    }
    return TRUE;
}

namespace platform {

std::string LastModuleError() { return t_lastModuleError; }

std::string PlatformLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PlatformLibraryFolder), &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

CString GetModuleProductVersionText(HMODULE module) {
    // A module's own handle searches the module first; the program's handle searches the executable's
    // exported symbols first.
    void* handle = module ? reinterpret_cast<void*>(module) : dlopen(nullptr, RTLD_NOW);
    if (!handle) return CString();
    dlerror();
    const auto* text = static_cast<const char16_t*>(dlsym(handle, "QvProductVersion"));
    // Gives back only the count that dlopen(nullptr) added; the program itself stays loaded, so
    // the text remains readable.
    if (!module) dlclose(handle);
    return text ? CString(text) : CString();
}

}  // namespace platform
