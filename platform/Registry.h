// The registry of the program: the few values it reads and writes (the browser-emulation level,
// the Flash player path, the machine GUID, the processor name) with the Win32 functions' shapes.
//
// Values live in a per-user ini file, "USER\Registry.ini" in the program folder (UTF-16), one
// section per key with its full path ("HKEY_CURRENT_USER\Software\..."), one line per value:
//   name=sz:text   expand_sz:text   dword:00002af8   qword:0000000000000001   hex(3):01,ff,...
// (the default value is named "@"; text that an ini line cannot carry is written in the hex form;
// a line without a type prefix reads as REG_SZ). Key names compare without case. A key exists when
// its section, or a section of one of its subkeys, exists.
//
// Two values of HKEY_LOCAL_MACHINE answer from the machine identity instead of the file, through
// sources that start-up installs (SetRegistrySystemValueSource): "MachineGuid" of
// "SOFTWARE\Microsoft\Cryptography" and "ProcessorNameString" of
// "HARDWARE\DESCRIPTION\System\CentralProcessor\0". Without a source, or with an empty answer,
// they do not exist; they cannot be written.
#pragma once

#include <functional>

#include "platform/LastError.h"
#include "platform/String.h"
#include "platform/Types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;  // accepted and ignored: there is one view
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Results are Win32 error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value),
// ERROR_MORE_DATA (the buffer is too small; the size needed is returned), ERROR_NO_MORE_ITEMS (end
// of an enumeration), ERROR_ACCESS_DENIED (a handle without the access, or a machine-identity
// value), ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER.
LSTATUS RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM desired, PHKEY result);
// Text values come back as UTF-16 with a terminating null (the A form: ANSI with a null).
LSTATUS RegQueryValueEx(HKEY key, LPCTSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
LSTATUS RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS RegEnumValue(HKEY key, DWORD index, LPTSTR valueName, LPDWORD valueNameLength, LPDWORD reserved, LPDWORD type,
                     LPBYTE data, LPDWORD dataSize);
LSTATUS RegCloseKey(HKEY key);

namespace platform {

enum class RegistrySystemValue { MachineGuid, ProcessorName };
// Installs (or, with an empty function, removes) the source of a machine-identity value.
void SetRegistrySystemValueSource(RegistrySystemValue value, std::function<CString()> source);
// The store file, in the program's path form.
CString GetRegistryStorePath();

}  // namespace platform
