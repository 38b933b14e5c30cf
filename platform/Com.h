// The component layer of the program in place of COM: GUIDs and their text forms, reference-counted
// interfaces with QueryInterface, BSTR, VARIANT and DISPPARAMS as far as control events carry them,
// the task allocator, and the class registry behind CoCreateInstance.
//
// Components are in-process only. The registry knows two kinds of class:
//   - classes that the program (or a test) registers with a function that makes an instance
//     (platform::RegisterComClass); they take precedence;
//   - the platform's built-in components (the web browser "Shell.Explorer.2" and the media player
//     "WMPlayer.OCX"), each in a module of its own beside the platform library, loaded on the first
//     CoCreateInstance of its class through the module rules (an explicit path, never a search) and
//     asked for its class factory with "DllGetClassObject", as an in-process server is.
// Everything runs on the UI thread (apartment-threaded); reference counts of the platform's own
// objects are atomic all the same.
#pragma once

#include <functional>

#include "platform/String.h"
#include "platform/Types.h"

// ---- GUIDs ------------------------------------------------------------------------------------------

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;
using LPCLSID = CLSID*;

inline constexpr GUID GUID_NULL{};
inline constexpr CLSID CLSID_NULL{};
inline constexpr IID IID_NULL{};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
inline bool InlineIsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

// ---- Results ----------------------------------------------------------------------------------------

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);

// ---- Strings and the task allocator -----------------------------------------------------------------

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// A length-prefixed string (the count of bytes stands before the first character) that ends in a
// null; made and freed only with the Sys* functions. A null BSTR is the empty string.
using BSTR = OLECHAR*;
using LCID = DWORD;
using DISPID = LONG;

LPVOID CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(LPVOID block);

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// Text of a GUID, "{8856F961-340A-11D0-A96B-00C04FD705A2}" (upper case, braces), in a block of the
// task allocator that the caller frees with CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
// The same text into a caller's buffer of `size` characters (39 are needed); the characters written,
// the null included, or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// A GUID in braces, exactly 38 characters of hexadecimal digits and dashes in their places (either
// case); anything else is taken as a program id. CO_E_CLASSSTRING, with GUID_NULL, when it is neither.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// The class of a registered program id (case-blind); CO_E_CLASSSTRING, with GUID_NULL, for an
// unknown one.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);

// The aspect of an object's drawing that controls and text services are asked for.
constexpr DWORD DVASPECT_CONTENT = 1;

// ---- Interfaces -------------------------------------------------------------------------------------

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

struct ITypeInfo;  // type information is never offered

using VARIANT_BOOL = SHORT;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
using VARTYPE = USHORT;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

struct IDispatch;
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    WORD wReserved1 = 0;
    WORD wReserved2 = 0;
    WORD wReserved3 = 0;
    union {
        LONG lVal;
        SHORT iVal;
        ULONG ulVal;
        INT intVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        VARIANT_BOOL* pboolVal;
        LONG* plVal;
        BSTR* pbstrVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
        LONGLONG llVal = 0;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// VT_EMPTY.
void VariantInit(VARIANT* variant);
// Frees what the variant owns (a BSTR, a reference to an interface; nothing for a BYREF), then
// VT_EMPTY.
HRESULT VariantClear(VARIANT* variant);

struct DISPPARAMS {
    VARIANTARG* rgvarg = nullptr;  // the arguments, last first
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    WORD wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    DWORD dwHelpContext = 0;
    void* pvReserved = nullptr;
    void* pfnDeferredFillIn = nullptr;
    HRESULT scode = 0;
};

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;

// ---- Creating components ----------------------------------------------------------------------------

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// The export of an in-process server module: its class factory (or another interface of it).
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);

// The classes of the built-in components.
extern const CLSID CLSID_WebBrowser;          // {8856F961-340A-11D0-A96B-00C04FD705A2}, "Shell.Explorer.2"
extern const CLSID CLSID_WindowsMediaPlayer;  // {6BF52A52-394A-11D3-B153-00C04F79FAA6}, "WMPlayer.OCX"

// A new instance of the class, asked for `riid`. REGDB_E_CLASSNOTREG for a class that nobody
// registered; CLASS_E_NOAGGREGATION with an outer object; CO_E_ERRORINDLL when a built-in
// component's module cannot be loaded or lacks its export; otherwise what the factory answers.
// `*object` is null after every failure. UI thread.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

namespace platform {

// Makes an instance of a registered class, asked for `riid` (the answer of CoCreateInstance).
using ComClassCreator = std::function<HRESULT(REFIID riid, void** object)>;

// Registers (or replaces) a class of the program under its class id and, when not empty, its program
// id. It takes precedence over a built-in component with the same class id until it is unregistered.
void RegisterComClass(REFCLSID clsid, const CString& progId, ComClassCreator creator);
void UnregisterComClass(REFCLSID clsid);

// The full path of a built-in component's module, beside the platform library; empty for a class that
// is not built in.
CString BuiltinComponentModulePath(REFCLSID clsid);

}  // namespace platform
