// Program resources: files of the source tree that the build puts into a program or library (the
// CMake function qv_resources), found the way Win32 finds resources: by id or name, and by type
// ("PNG", "BMP", "UI", ...). Names and types compare without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace platform {

struct ResourceEntry {
    WORD id;               // used when `name` is null
    const char16_t* name;  // a named resource, or null
    const char16_t* type;
    const uint8_t* data;
    size_t size;
};

// Called by the generated resource table of each module when it is loaded; the entries must live as
// long as the module. A later registration of the same id or name and type hides an earlier one.
bool RegisterResources(const ResourceEntry* entries, size_t count);
// Called when that module is unloaded.
void UnregisterResources(const ResourceEntry* entries, size_t count);

}  // namespace platform

using HRSRC = const platform::ResourceEntry*;

inline LPCWSTR MAKEINTRESOURCE(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCWSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// Every module's resources are found through any module handle (null included): the program's
// resources form one table.
HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL loaded);
