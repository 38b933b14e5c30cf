/*
 * Collects texts that describe the machine and chooses the key that identifies it, next to small
 * helpers for message boxes and worker threads. The key lives in one process-wide string guarded
 * by a mutex. GetMachineGuid fills it when it is empty and publishes it on every call, while
 * GetMachineKey only reads it, so the key is empty until GetMachineGuid has run.
 */
#include "shell/SystemInfo.h"

#include <mutex>

#include "dui/core/DuiMessageBox.h"
#include "platform/Identity.h"
#include "platform/Registry.h"
#include "service/ClientIdentity.h"
#include "service/ZRN.h"

namespace {

constexpr char16_t kFallbackMachineKey[] = u"3009";

// The mutex, like the key string below, is allocated once and never freed, so a thread still
// running during program exit does not meet a destroyed object.
std::mutex& MachineKeyLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

CString& MachineKey() {
    static CString* key = new CString;
    return *key;
}

// The registry's machine GUID as narrow text: empty when it cannot be read or does not fit 2048 bytes.
CString ReadRegistryMachineGuid() {
    HKEY key = nullptr;
    // KEY_WOW64_64KEY selects the 64-bit registry view; without it a 32-bit process would be
    // redirected to a different key.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS) {
        return CString();
    }
    char buffer[2048] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    LSTATUS status = RegQueryValueExA(key, "MachineGuid", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return CString();
    // String values in the registry may be stored without a terminating zero, so the last byte is
    // forced to zero before the buffer is read as text.
    buffer[sizeof(buffer) - 1] = '\0';
    return CString(buffer);
}

void PublishMachineKey(const CString& key) {
    SaveComputerKey(key);
    GetClientIdentity().SetComputerKey(key);
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) { records.info.computer_key = key; });
}

}  // namespace

int ShowDuiMessageBox(const CString& text, const CString& title, UINT type, int width, const CString& pos,
                      const CString& valign) {
    DuiMessageBoxRequest request = BuildDuiMessageBox(nullptr, text, title, type, width, 0, pos, valign);
    return RunDuiMessageBox(request);
}

CString GetModuleProductVersion(HMODULE module) { return platform::GetModuleProductVersionText(module); }

void GetOsVersionName(CString& name, CString& servicePack) {
    const platform::MachineIdentity& identity = platform::GetMachineIdentity();
    name = identity.OsName();
    CString version = identity.OsVersion();
    // "Debian" and "12" give "Debian 12"; a version alone stands as the name, and with neither the
    // name becomes "Linux".
    if (!version.IsEmpty()) name = name.IsEmpty() ? version : name + u" " + version;
    if (name.IsEmpty()) name = u"Linux";
    servicePack.Empty();
}

void GetCpuName(CString& name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    WCHAR buffer[50] = {};  // 100 bytes
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    LSTATUS status =
        RegQueryValueEx(key, u"ProcessorNameString", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return;
    // Accepted only with its terminating zero inside the buffer.
    size_t units = size / sizeof(WCHAR);
    // The size comes back in bytes: "ABC" with its terminator is 8 bytes, so 4 units, and
    // buffer[3] must be zero. An empty value has no last unit to test.
    if (units == 0 || units > std::size(buffer) || buffer[units - 1] != u'\0') return;
    name = CString(buffer);
}

void GetMemorySizeText(CString& text) {
    uint64_t bytes = platform::GetMachineIdentity().TotalMemoryBytes();
    // Whole megabytes, rounded down: 8589934592 bytes give "8192 MB".
    text.Format(u"%d MB", static_cast<int>(bytes / 1048576));
}

void GetMachineGuid() {
    CString key;
    {
        std::lock_guard<std::mutex> lock(MachineKeyLock());
        key = MachineKey();
    }
    if (key.IsEmpty()) {
        // The board UUID as read (dashes kept), else the installation's machine GUID, else the fallback.
        key = GetClientIdentity().BoardUuidWithDashes();
        if (key.IsEmpty()) key = ReadRegistryMachineGuid();
        if (key.IsEmpty()) key = kFallbackMachineKey;
        std::lock_guard<std::mutex> lock(MachineKeyLock());
        MachineKey() = key;
    }
    // Publishing happens on every call, also when the key was already chosen, and after the lock
    // is released, so saving the settings does not hold up readers of the key.
    PublishMachineKey(key);
}

CString GetMachineKey() {
    std::lock_guard<std::mutex> lock(MachineKeyLock());
    return MachineKey();
}

// Clears only the string held here, so the next GetMachineGuid chooses again; copies already
// published stay as they are.
void ResetMachineKeyForTesting() {
    std::lock_guard<std::mutex> lock(MachineKeyLock());
    MachineKey().Empty();
}

void StopWorkerThread(std::unique_ptr<platform::WorkerThread>& thread, DWORD timeoutMs) {
    if (!thread) return;
    thread->StopWithin(timeoutMs);
    thread.reset();
}
