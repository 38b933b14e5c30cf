/*
 * Provides COM basics on top of malloc and loadable modules: GUID text, BSTR and task memory,
 * VARIANT cleanup, and object creation. Creation looks first among the classes registered at run
 * time and then in a fixed table of components, whose module is loaded and asked for a class
 * factory; lookup by program ID keeps the same order. The registry is shared between threads under
 * its mutex, which is held just while the list is searched or changed. Module entry points are
 * cached under a mutex of their own.
 */
#include "platform/Com.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/Paths.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_WebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
const CLSID CLSID_WindowsMediaPlayer = {0x6BF52A52, 0x394A, 0x11D3, {0xB1, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0xFA, 0xA6}};

namespace {

// ---- GUID text --------------------------------------------------------------------------------------

// Where the hexadecimal digits of each byte stand in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr int kGuidTextLength = 38;

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The value of `digits` hexadecimal digits at `text`; nothing when one is not a digit.
std::optional<uint32_t> HexField(const char16_t* text, int digits) {
    // Eight digits fill the 32 bits; with more, the leading ones would be shifted out.
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        int v = HexValue(text[i]);
        if (v < 0) return std::nullopt;
        value = (value << 4) | static_cast<uint32_t>(v);
    }
    return value;
}

std::optional<GUID> ParseBracedGuid(std::u16string_view text) {
    // The length test comes first: it makes front(), back() and all the fixed offsets below valid.
    if (text.size() != kGuidTextLength || text.front() != u'{' || text.back() != u'}') return std::nullopt;
    // Offsets count from the first digit, after the brace, so the dashes stand at 8, 13, 18 and
    // 23.
    const char16_t* s = text.data() + 1;
    if (s[8] != u'-' || s[13] != u'-' || s[18] != u'-' || s[23] != u'-') return std::nullopt;
    GUID guid;
    auto d1 = HexField(s, 8), d2 = HexField(s + 9, 4), d3 = HexField(s + 14, 4);
    if (!d1 || !d2 || !d3) return std::nullopt;
    guid.Data1 = *d1;
    guid.Data2 = static_cast<WORD>(*d2);
    guid.Data3 = static_cast<WORD>(*d3);
    // The first two bytes of Data4 form the fourth group, at 19 and 21; the dash at 23 is stepped
    // over and the other six follow from 24.
    const int offsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        auto b = HexField(s + offsets[i], 2);
        if (!b) return std::nullopt;
        guid.Data4[i] = static_cast<BYTE>(*b);
    }
    return guid;
}

// Upper-case digits in braces, 38 characters: IID_IDispatch gives
// {00020400-0000-0000-C000-000000000046}. The text is pure ASCII, so widening it char by char is
// enough.
std::u16string GuidText(const GUID& g) {
    char buffer[kGuidTextLength + 1];
    std::snprintf(buffer, sizeof(buffer), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return std::u16string(buffer, buffer + kGuidTextLength);
}

// ---- The class registry -----------------------------------------------------------------------------

struct BuiltinComponent {
    const CLSID* clsid;
    const char16_t* progId;
    const char* module;  // file name beside the platform library
};

const BuiltinComponent kBuiltinComponents[] = {
    {&CLSID_WebBrowser, u"Shell.Explorer.2", "libwebbrowser.so"},
    {&CLSID_WindowsMediaPlayer, u"WMPlayer.OCX", "libmediaplayer.so"},
};

// A class with an empty progId can be created by its CLSID but is not found by name.
struct RegisteredClass {
    CLSID clsid;
    CString progId;
    platform::ComClassCreator creator;
};

struct ClassRegistry {
    // Guards `classes`; take it before reading or changing the list.
    std::mutex mutex;
    std::vector<RegisteredClass> classes;
};

ClassRegistry& Registry() {
    static auto* registry = new ClassRegistry;  // never destroyed: components may outlive static teardown
    return *registry;
}

// The result points into the static table, so it stays valid and is not to be freed.
const BuiltinComponent* FindBuiltin(REFCLSID clsid) {
    for (const BuiltinComponent& c : kBuiltinComponents) {
        if (*c.clsid == clsid) return &c;
    }
    return nullptr;
}

// The class factory export of a loaded module, by path; modules stay loaded for the life of the
// process (their object types stay registered with the libraries they use).
LPFNGETCLASSOBJECT LoadClassObjectExport(const CString& path) {
    static std::mutex mutex;
    static auto* loaded = new std::map<std::u16string, LPFNGETCLASSOBJECT>;
    // Held during the load as well, so that two threads asking for the same path do not both load
    // it; the second finds the cached entry.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = loaded->find(std::u16string(path.View()));
    if (it != loaded->end()) return it->second;
    LPFNGETCLASSOBJECT entry = nullptr;
    if (HMODULE module = LoadLibraryW(path)) {
        entry = platform::GetProcAddressAs<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
    }
    // Only a found export is remembered; after a failure the next call tries the module again.
    if (entry) loaded->emplace(std::u16string(path.View()), entry);
    return entry;
}

}  // namespace

// ---- Strings ----------------------------------------------------------------------------------------

LPVOID CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void CoTaskMemFree(LPVOID block) { std::free(block); }

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The byte count, then the characters and a null.
    auto* block =
        static_cast<char*>(std::malloc(sizeof(uint32_t) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    // The prefix counts bytes without the closing null. For a length of 3 the block has 4 + 8 = 12
    // bytes and the prefix holds 6.
    uint32_t bytes = length * static_cast<uint32_t>(sizeof(OLECHAR));
    std::memcpy(block, &bytes, sizeof(bytes));
    auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    // Null text gives a zeroed string for the caller to fill. Otherwise `length` characters are
    // copied, embedded nulls included.
    if (text) {
        std::memcpy(chars, text, length * sizeof(OLECHAR));
    } else {
        std::memset(chars, 0, length * sizeof(OLECHAR));
    }
    chars[length] = 0;
    // The caller gets the address of the characters, not of the block, so it has to be released
    // with SysFreeString and not with free.
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    // Steps back over the byte count to the address malloc returned; the pointer must therefore
    // come from SysAllocString or SysAllocStringLen.
    if (text) std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

// Reads the stored count instead of looking for a null, so embedded nulls are included in the
// length.
UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<char*>(text) - sizeof(uint32_t), sizeof(bytes));
    return bytes / sizeof(OLECHAR);
}

// Overwrites without releasing, so it suits a fresh variant; one that owns a string or an object
// needs VariantClear.
void VariantInit(VARIANT* variant) {
    if (!variant) return;
    variant->vt = VT_EMPTY;
    variant->llVal = 0;
}

HRESULT VariantClear(VARIANT* variant) {
    if (!variant) return E_INVALIDARG;
    // A by-reference variant only borrows its value: nothing is released, and the variant itself
    // is just reset.
    if (!(variant->vt & VT_BYREF)) {
        switch (variant->vt) {
            case VT_BSTR:
                SysFreeString(variant->bstrVal);
                break;
            case VT_DISPATCH:
                if (variant->pdispVal) variant->pdispVal->Release();
                break;
            case VT_UNKNOWN:
                if (variant->punkVal) variant->punkVal->Release();
                break;
            default:
                break;
        }
    }
    VariantInit(variant);
    return S_OK;
}

// ---- GUIDs ------------------------------------------------------------------------------------------

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
    if (!text) return E_INVALIDARG;
    std::u16string s = GuidText(clsid);
    // Belongs to the caller, who releases it with CoTaskMemFree.
    auto* block = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    *text = block;
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(block, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
    std::u16string s = GuidText(guid);
    // The size counts characters and must allow for the null, so at least 39; below that nothing
    // is written and 0 is returned.
    if (!buffer || size < static_cast<int>(s.size()) + 1) return 0;
    std::memcpy(buffer, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
    return static_cast<int>(s.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!text) return CO_E_CLASSSTRING;
    std::u16string_view view(text);
    // An opening brace decides: the text must then be a complete GUID, with no second try as a
    // program ID. Everything else is looked up by name.
    if (!view.empty() && view.front() == u'{') {
        std::optional<GUID> guid = ParseBracedGuid(view);
        if (!guid) return CO_E_CLASSSTRING;
        *clsid = *guid;
        return S_OK;
    }
    return CLSIDFromProgID(text, clsid);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!progId || !*progId) return CO_E_CLASSSTRING;
    CString name(progId);
    {
        // Registered classes are searched before the fixed table, so registering a built-in
        // program ID takes precedence over it. Both comparisons ignore case.
        ClassRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const RegisteredClass& c : registry.classes) {
            if (!c.progId.IsEmpty() && c.progId.CompareNoCase(name) == 0) {
                *clsid = c.clsid;
                return S_OK;
            }
        }
    }
    for (const BuiltinComponent& c : kBuiltinComponents) {
        if (name.CompareNoCase(c.progId) == 0) {
            *clsid = *c.clsid;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}

// ---- Creation ---------------------------------------------------------------------------------------

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Copied under the lock and called after it is released: a creator may itself register classes
    // or create objects, which would deadlock on this non-recursive mutex.
    platform::ComClassCreator creator;
    {
        ClassRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const RegisteredClass& c : registry.classes) {
            if (c.clsid == clsid) creator = c.creator;
        }
    }
    if (creator) {
        HRESULT hr = creator(riid, object);
        // A failed creator ends the call with its own error; the built-in components are not tried
        // as a substitute.
        if (FAILED(hr)) *object = nullptr;
        return hr;
    }
    CString path = platform::BuiltinComponentModulePath(clsid);
    if (path.IsEmpty()) return REGDB_E_CLASSNOTREG;
    LPFNGETCLASSOBJECT getClassObject = LoadClassObjectExport(path);
    if (!getClassObject) return CO_E_ERRORINDLL;
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A module that reports success without delivering a factory is turned into an error, so the
    // call below never goes through null.
    if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_UNEXPECTED;
    hr = factory->CreateInstance(nullptr, riid, object);
    // The factory serves this one creation and is released whether or not it succeeded.
    factory->Release();
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

namespace platform {

void RegisterComClass(REFCLSID clsid, const CString& progId, ComClassCreator creator) {
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Replacing in place keeps at most one entry per CLSID, so the search in CoCreateInstance
    // cannot meet two creators for one class.
    for (RegisteredClass& c : registry.classes) {
        if (c.clsid == clsid) {
            c.progId = progId;
            c.creator = std::move(creator);
            return;
        }
    }
    registry.classes.push_back({clsid, progId, std::move(creator)});
}

// An unknown CLSID is no error. Once a registration that covered a built-in component is gone,
// CoCreateInstance uses the module again.
void UnregisterComClass(REFCLSID clsid) {
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::erase_if(registry.classes, [&](const RegisteredClass& c) { return c.clsid == clsid; });
}

// Empty both for a CLSID outside the table and when the platform folder is unknown;
// CoCreateInstance reports either as REGDB_E_CLASSNOTREG.
CString BuiltinComponentModulePath(REFCLSID clsid) {
    const BuiltinComponent* builtin = FindBuiltin(clsid);
    if (!builtin) return CString();
    std::string folder = platform::PlatformLibraryFolder();
    if (folder.empty()) return CString();
    return CString::FromUtf8(folder + "/" + builtin->module);
}

}  // namespace platform
