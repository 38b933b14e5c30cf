/*
 * Serves the Win32 registry calls from an ini file, with a few values answered by installed
 * callbacks instead. Opening a key only builds its full path and records a handle; each later
 * query, enumeration or write looks the handle up again, checks its access bits and goes to the
 * store by that path. The type of a value travels inside its text, encoded on write and decoded on
 * read. One mutex guards the handle set and the callback table. It is not recursive, so it is
 * released before a callback runs, the file is touched or another locking helper is called.
 */
#include "platform/Registry.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/CaseFold.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

using platform::EqualsNoCase;

namespace {

// What a handle from RegOpenKeyEx points to. The path is complete from the root, so a key stays
// usable after the key it was opened from is closed.
struct OpenKey {
    std::u16string path;
    REGSAM access = 0;
};

// Guards the live handles and the value sources. Never destroyed, as the tables it guards: threads
// that nobody joins may read the registry while the process exits.
std::mutex& RegistryMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Holds addresses only, so an unknown or closed handle can be looked up without reading the memory
// it points to.
std::unordered_set<OpenKey*>& LiveKeys() {
    static auto* live = new std::unordered_set<OpenKey*>;
    return *live;
}

struct SystemValue {
    std::u16string_view keyPath;
    std::u16string_view valueName;
    std::function<CString()> source;
};

// The order is fixed: SetRegistrySystemValueSource picks entry 0 or 1 by position, and the loops
// over this table count to 2. An empty source means that none is installed.
SystemValue* SystemValues() {
    static SystemValue* values = new SystemValue[2]{
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography", u"MachineGuid", {}},
        {u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", u"ProcessorNameString", {}},
    };
    return values;
}

// The root keys are plain constants, not addresses of OpenKey objects, so callers test for them
// before treating a handle as a pointer.
std::optional<std::u16string> PredefinedName(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return u"HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS) return u"HKEY_USERS";
    return std::nullopt;
}

// The key's path and access, or nullopt for a handle that is not open.
std::optional<OpenKey> Describe(HKEY key) {
    if (auto name = PredefinedName(key)) return OpenKey{*name, KEY_ALL_ACCESS};
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto* open = reinterpret_cast<OpenKey*>(key);
    if (!LiveKeys().count(open)) return std::nullopt;
    // Returned as a copy made under the lock, so a thread that closes the handle afterwards cannot
    // take the path away from the caller.
    return *open;
}

// "a\\b\" -> "a\b": empty components vanish.
std::u16string NormaliseSubKey(std::u16string_view subKey) {
    std::u16string result;
    size_t pos = 0;
    while (pos <= subKey.size()) {
        size_t next = subKey.find(u'\\', pos);
        if (next == std::u16string_view::npos) next = subKey.size();
        // A separator with nothing before it adds nothing. In "a\\b\" the pieces found are "a", an
        // empty one, "b" and an empty one, and the separator is added only between the two kept.
        if (next > pos) {
            if (!result.empty()) result += u'\\';
            result += subKey.substr(pos, next - pos);
        }
        pos = next + 1;
    }
    return result;
}

// The source answering this value, if any is installed.
std::function<CString()> SourceFor(std::u16string_view keyPath, std::u16string_view valueName) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (int i = 0; i < 2; ++i) {
        SystemValue& v = SystemValues()[i];
        // Hands out a copy of the function, so that ReadValue can run it after the lock is gone
        // and a source may itself read the registry.
        if (v.source && EqualsNoCase(v.keyPath, keyPath) && EqualsNoCase(v.valueName, valueName)) return v.source;
    }
    return {};
}

// With requireSource, only values that can answer now make their key count, as KeyExists needs.
// Without it the path matches even before start-up installs a source, as the write check needs.
// The character after the prefix must be a backslash: "HKEY_LOCAL_MACHINE\SOFTWARE" matches,
// "HKEY_LOCAL_MACHINE\SOFT" does not.
bool IsSystemKey(std::u16string_view keyPath, bool requireSource) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (int i = 0; i < 2; ++i) {
        SystemValue& v = SystemValues()[i];
        if (requireSource && !v.source) continue;
        // The key itself or one of its parents.
        if (v.keyPath.size() >= keyPath.size() && EqualsNoCase(v.keyPath.substr(0, keyPath.size()), keyPath) &&
            (v.keyPath.size() == keyPath.size() || v.keyPath[keyPath.size()] == u'\\')) {
            return true;
        }
    }
    return false;
}

bool KeyExists(std::u16string_view keyPath) {
    if (IsSystemKey(keyPath, true)) return true;
    for (const std::u16string& section : platform::ReadProfileSectionNames(platform::GetRegistryStorePath())) {
        // Keeps the index below in range: past this line the section is either as long as the path
        // or has a character after it.
        if (section.size() < keyPath.size()) continue;
        if (!EqualsNoCase(std::u16string_view(section).substr(0, keyPath.size()), keyPath)) continue;
        if (section.size() == keyPath.size() || section[keyPath.size()] == u'\\') return true;
    }
    return false;
}

// --- typed values in the store ---

struct Value {
    DWORD type = REG_NONE;
    std::string bytes;  // as RegQueryValueEx returns them (text: UTF-16LE with a terminating null)
};

// The terminator is part of the value and of its size: "AB" gives 6 bytes, 41 00 42 00 00 00.
std::string TextBytes(std::u16string_view text) { return WideToUtf16LeBytes(text) + std::string(2, '\0'); }

// Callers may pass text with or without its terminator; trailing nulls are dropped, so both are
// stored alike. The size is in bytes, not characters.
std::u16string BytesToText(const BYTE* data, DWORD size) {
    std::u16string text = Utf16LeBytesToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

bool StartsWith(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::optional<uint64_t> ParseHexNumber(std::u16string_view s) {
    // Sixteen hex digits fill 64 bits exactly, so the sum below cannot overflow.
    if (s.empty() || s.size() > 16) return std::nullopt;
    uint64_t v = 0;
    for (char16_t c : s) {
        int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    return v;
}

// Reverses EncodeValue. A prefix whose rest does not parse is no error: the text falls through to
// the last line and comes back whole as REG_SZ, so "dword:xyz" reads as that very text.
// "dword:00002af8" gives the number 11000 in four bytes.
Value DecodeValue(std::u16string_view text) {
    Value value;
    if (StartsWith(text, u"sz:")) return {REG_SZ, TextBytes(text.substr(3))};
    if (StartsWith(text, u"expand_sz:")) return {REG_EXPAND_SZ, TextBytes(text.substr(10))};
    if (StartsWith(text, u"dword:")) {
        if (auto v = ParseHexNumber(text.substr(6)); v && *v <= 0xFFFFFFFFu) {
            auto d = static_cast<uint32_t>(*v);
            return {REG_DWORD, std::string(reinterpret_cast<const char*>(&d), 4)};
        }
    }
    if (StartsWith(text, u"qword:")) {
        if (auto v = ParseHexNumber(text.substr(6))) {
            uint64_t q = *v;
            return {REG_QWORD, std::string(reinterpret_cast<const char*>(&q), 8)};
        }
    }
    if (StartsWith(text, u"hex(")) {
        size_t close = text.find(u"):");
        // Without a "):" the number is parsed from an empty string and fails, so the code inside
        // never computes with a missing position.
        if (auto type = ParseHexNumber(text.substr(4, close == std::u16string_view::npos ? 0 : close - 4))) {
            Value hex{static_cast<DWORD>(*type), {}};
            std::u16string_view digits = text.substr(close + 2);
            bool ok = true;
            // Each step takes two digits and the comma after them: "01,ff" is read at 0 and 3. A
            // bad digit still pushes a byte, but ok is then false and the whole result is dropped.
            // No digits at all give a value of zero bytes.
            for (size_t i = 0; i < digits.size() && ok; i += 3) {
                int hi = HexDigitValue(digits[i]);
                int lo = i + 1 < digits.size() ? HexDigitValue(digits[i + 1]) : -1;
                ok = hi >= 0 && lo >= 0 && (i + 2 >= digits.size() || digits[i + 2] == u',');
                hex.bytes.push_back(static_cast<char>(hi * 16 + lo));
            }
            if (ok) return hex;
        }
    }
    return {REG_SZ, TextBytes(text)};  // a plain line, as a person may write it
}

bool SafeAsIniText(std::u16string_view text) {
    // The length 3 is given because the list itself contains a null, at which a plain literal
    // would be cut short.
    if (text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos) return false;
    // Blanks at the end would be trimmed when the file is read. Blanks at the start of a value do
    // no harm, since the type prefix stands before them.
    return text.empty() ||
           (text.back() != u' ' && text.back() != u'\t' && text.back() != u'\v' && text.back() != u'\f');
}

// Picks the readable form when it loses nothing and the hex form otherwise. The text "a " with its
// terminator ends in a blank, so it becomes hex(1):61,00,20,00,00,00. Types without a form of
// their own, such as REG_MULTI_SZ, are written as hex too.
std::u16string EncodeValue(DWORD type, const BYTE* data, DWORD size) {
    CString text;
    if ((type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::u16string s = BytesToText(data, size);
        // The prefix also protects quotes: text that begins and ends with a quote no longer starts
        // with one in the file, so the ini reader does not strip the pair.
        if (SafeAsIniText(s)) return (type == REG_SZ ? u"sz:" : u"expand_sz:") + s;
    } else if (type == REG_DWORD && size == 4) {
        uint32_t d;
        std::memcpy(&d, data, 4);
        text.Format(u"dword:%08x", d);
        return text.Str();
    } else if (type == REG_QWORD && size == 8) {
        uint64_t q;
        std::memcpy(&q, data, 8);
        text.Format(u"qword:%016llx", static_cast<unsigned long long>(q));
        return text.Str();
    }
    text.Format(u"hex(%x):", type);
    for (DWORD i = 0; i < size; ++i) text.AppendFormat(i ? u",%02x" : u"%02x", static_cast<unsigned>(data[i]));
    return text.Str();
}

// The ini name of a value: "@" for the default value. Names an ini line cannot carry are refused.
std::optional<std::u16string> IniName(std::u16string_view valueName) {
    if (valueName.empty()) return u"@";
    // A value really named "@" would be taken for the default value. A "=" would split the line
    // too early, a leading ";" would make it a comment and a leading "[" a section header.
    if (valueName == u"@" || !SafeAsIniText(valueName) || valueName.find(u'=') != std::u16string_view::npos ||
        valueName.front() == u' ' || valueName.front() == u'\t' || valueName.front() == u';' ||
        valueName.front() == u'[') {
        return std::nullopt;
    }
    return std::u16string(valueName);
}

std::u16string ValueNameFromIni(std::u16string_view iniName) {
    return iniName == u"@" ? std::u16string() : std::u16string(iniName);
}

// An installed source has the last word: an empty answer means that the value is missing, and the
// file is not asked. A name that IniName refuses cannot be in the file, so it counts as missing
// too.
std::optional<Value> ReadValue(std::u16string_view keyPath, std::u16string_view valueName) {
    if (auto source = SourceFor(keyPath, valueName)) {
        CString answer = source();
        if (answer.IsEmpty()) return std::nullopt;
        return Value{REG_SZ, TextBytes(answer.View())};
    }
    std::optional<std::u16string> iniName = IniName(valueName);
    if (!iniName) return std::nullopt;
    auto text = platform::ReadProfileValue(platform::GetRegistryStorePath(), keyPath, *iniName);
    if (!text) return std::nullopt;
    return DecodeValue(*text);
}

// Text values in the ANSI code page, for the A functions.
Value ToAnsi(Value value) {
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return value;
    std::string ansi = WideToAnsi(
        BytesToText(reinterpret_cast<const BYTE*>(value.bytes.data()), static_cast<DWORD>(value.bytes.size())));
    // BytesToText has removed the terminator, so one ANSI null is put back and counted in the
    // size.
    ansi.push_back('\0');
    value.bytes = std::move(ansi);
    return value;
}

// Follows the Win32 size rules. Without a data buffer the call succeeds and reports the size; with
// one that is too small it copies nothing, reports the size needed and returns ERROR_MORE_DATA.
// For a value of 6 bytes, a 4-byte buffer gets that error and the number 6. The type is set in
// each of these cases.
LSTATUS CopyOut(const Value& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (type) *type = value.type;
    auto size = static_cast<DWORD>(value.bytes.size());
    // With neither buffer nor size the call just tells that the value exists, and its type.
    if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (!data) {
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.bytes.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS Query(HKEY key, std::u16string_view valueName, LPDWORD type, LPBYTE data, LPDWORD dataSize, bool ansi) {
    std::optional<OpenKey> open = Describe(key);
    if (!open) return ERROR_INVALID_HANDLE;
    // KEY_READ contains this bit and KEY_WRITE does not, so a handle opened for writing alone
    // cannot query.
    if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    std::optional<Value> value = ReadValue(open->path, valueName);
    if (!value) return ERROR_FILE_NOT_FOUND;
    // The conversion comes before CopyOut, so the A form reports and checks sizes in ANSI bytes.
    return CopyOut(ansi ? ToAnsi(std::move(*value)) : *value, type, data, dataSize);
}

}  // namespace

// Opens existing keys only; nothing is created. An empty subkey gives a second, independent handle
// to the same key without looking for it in the store, so a root can be opened while the file does
// not exist. Each handle opened here has to be given to RegCloseKey, which frees it.
LSTATUS RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::optional<OpenKey> base = Describe(key);
    if (!base) return ERROR_INVALID_HANDLE;
    std::u16string sub = NormaliseSubKey(subKey ? std::u16string_view(subKey) : std::u16string_view());
    std::u16string path = sub.empty() ? base->path : base->path + u"\\" + sub;
    if (!sub.empty() && !KeyExists(path)) return ERROR_FILE_NOT_FOUND;
    // The two view flags are removed so that the stored access holds only bits that are tested or
    // ignored alike in both views.
    auto* open = new OpenKey{std::move(path), desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY)};
    std::lock_guard<std::mutex> lock(RegistryMutex());
    LiveKeys().insert(open);
    *result = reinterpret_cast<HKEY>(open);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM desired, PHKEY result) {
    std::u16string wide = subKey ? AnsiToWide(subKey) : std::u16string();
    return RegOpenKeyEx(key, subKey ? wide.c_str() : nullptr, options, desired, result);
}

LSTATUS RegQueryValueEx(HKEY key, LPCTSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    return Query(key, valueName ? std::u16string_view(valueName) : std::u16string_view(), type, data, dataSize, false);
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    std::u16string name = valueName ? AnsiToWide(valueName) : std::u16string();
    return Query(key, name, type, data, dataSize, true);
}

LSTATUS RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    std::optional<OpenKey> open = Describe(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // Null data with size 0 is allowed and stores an empty value.
    if (!data && dataSize) return ERROR_INVALID_PARAMETER;
    // Queries hand out numbers as exactly 4 or 8 bytes, so other sizes are refused before anything
    // is written.
    if ((type == REG_DWORD && dataSize != 4) || (type == REG_QWORD && dataSize != 8)) return ERROR_INVALID_PARAMETER;
    std::u16string_view name = valueName ? std::u16string_view(valueName) : std::u16string_view();
    // IsSystemKey also says yes for parent keys, so the loop compares the full path and name;
    // other values of these keys can still be written. It takes the mutex itself and therefore has
    // to return before the lock below.
    if (IsSystemKey(open->path, false)) {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        for (int i = 0; i < 2; ++i) {
            if (EqualsNoCase(SystemValues()[i].keyPath, open->path) &&
                EqualsNoCase(SystemValues()[i].valueName, name)) {
                return ERROR_ACCESS_DENIED;
            }
        }
    }
    std::optional<std::u16string> iniName = IniName(name);
    if (!iniName) return ERROR_INVALID_PARAMETER;
    std::u16string text = EncodeValue(type, data, dataSize);
    CString store = platform::GetRegistryStorePath();
    CString folder = store.Left(store.ReverseFind(u'\\'));
    // Writing a profile creates the file but not its folder, so the first write on a new
    // installation needs this.
    if (!PathIsDirectory(folder)) CreateDirectory(folder);
    // A new store is made UTF-16 so that names and text outside the ANSI code page survive.
    if (!platform::WriteProfileString(store, open->path.c_str(), iniName->c_str(), text.c_str(),
                                      platform::ProfileEncoding::Utf16Le)) {
        return static_cast<LSTATUS>(GetLastError());
    }
    return ERROR_SUCCESS;
}

// Index 0 starts with the values answered by sources and goes on into the section of the file. For
// a key with one such value, index 1 is the first line of the section. The store is asked anew on
// each call; no position is kept between calls.
LSTATUS RegEnumValue(HKEY key, DWORD index, LPTSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                     LPBYTE data, LPDWORD dataSize) {
    std::optional<OpenKey> open = Describe(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (!valueName || !valueNameLength) return ERROR_INVALID_PARAMETER;
    // Machine-identity values first, then the store's values in file order.
    std::vector<std::pair<std::u16string, Value>> values;
    {
        // Only the names are collected under the lock. ReadValue takes the same mutex through
        // SourceFor, so calling it inside the block would deadlock.
        std::vector<std::u16string_view> names;
        {
            std::lock_guard<std::mutex> lock(RegistryMutex());
            for (int i = 0; i < 2; ++i) {
                if (SystemValues()[i].source && EqualsNoCase(SystemValues()[i].keyPath, open->path)) {
                    names.push_back(SystemValues()[i].valueName);
                }
            }
        }
        for (std::u16string_view name : names) {
            if (auto v = ReadValue(open->path, name)) values.emplace_back(std::u16string(name), std::move(*v));
        }
    }
    if (index >= values.size()) {
        auto section = platform::ReadProfileSection(platform::GetRegistryStorePath(), open->path);
        DWORD storeIndex = index - static_cast<DWORD>(values.size());
        if (!section || storeIndex >= section->size()) return ERROR_NO_MORE_ITEMS;
        const auto& [iniName, text] = (*section)[storeIndex];
        // The chosen line is appended to the list and the index moved to it, so the code below
        // serves both origins.
        values.emplace_back(ValueNameFromIni(iniName), DecodeValue(text));
        index = static_cast<DWORD>(values.size() - 1);
    }
    const auto& [name, value] = values[index];
    // The length counts characters, with the null on the way in and without it on the way out. A
    // name of 5 characters needs room for 6; with 5 the call fails and reports 6.
    if (*valueNameLength <= name.size()) {
        *valueNameLength = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), valueName);
    valueName[name.size()] = 0;
    *valueNameLength = static_cast<DWORD>(name.size());
    // The name is already stored here, so ERROR_MORE_DATA from this call concerns the data buffer.
    return CopyOut(value, type, data, dataSize);
}

LSTATUS RegCloseKey(HKEY key) {
    // Root keys were never allocated, so closing one does nothing and succeeds.
    if (PredefinedName(key)) return ERROR_SUCCESS;
    auto* open = reinterpret_cast<OpenKey*>(key);
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        // Erasing decides who frees the object: if two threads close the same handle at once, one
        // succeeds and the other gets ERROR_INVALID_HANDLE.
        if (!LiveKeys().erase(open)) return ERROR_INVALID_HANDLE;
    }
    // No reader can still be using the object, because Describe copies it while holding the lock.
    delete open;
    return ERROR_SUCCESS;
}

namespace platform {

// May be called while another thread runs the old source, since that thread works on its own copy.
void SetRegistrySystemValueSource(RegistrySystemValue value, std::function<CString()> source) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    SystemValues()[value == RegistrySystemValue::MachineGuid ? 0 : 1].source = std::move(source);
}

CString GetRegistryStorePath() { return GetProgramFolder() + u"\\USER\\Registry.ini"; }

}  // namespace platform
