/*
 * Specialises the generic COM host for a web browser, a Flash movie and a media player. The base's
 * CreateControl drives them through virtual hooks: one sets the class, one hands over the new
 * object, one runs after activation, and OpenUrl navigates or plays. Flash and the media player
 * keep a plain pointer to the object that lives only as long as the base's reference, so their
 * destructors release the control while their overrides are still in force. The browser instead
 * connects its site as an event sink, and events go either to the parent dialog or to built-in
 * answers.
 */
#include "dui/controls/DuiActiveXControls.h"

#include <new>

#include "dui/core/ControlFactory.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiEvents.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"
#include "platform/ComComponents.h"
#include "platform/Files.h"
#include "platform/Registry.h"

// The control factory makes CDuiWebBrowserCtrl, CDuiFlashCtrl and CDuiMediaPlayer from their tags.
DUI_REGISTER_CONTROL(CDuiWebBrowserCtrl);
// Made only where the Flash player is installed.
DUI_REGISTER_CONTROL_WITH(CDuiFlashCtrl, &CDuiFlashCtrl::NewIfFlashInstalled);
DUI_REGISTER_CONTROL(CDuiMediaPlayer);

namespace {

constexpr char16_t kWebBrowserClsid[] = u"{8856F961-340A-11D0-A96B-00C04FD705A2}";
constexpr char16_t kFlashClsid[] = u"{D27CDB6E-AE6D-11CF-96B8-444553540000}";
constexpr char16_t kMediaPlayerClsid[] = u"{6BF52A52-394A-11D3-B153-00C04F79FAA6}";
constexpr char16_t kFileScheme[] = u"file://";
constexpr int kFileSchemeLength = 7;
constexpr DWORD kRegistryTextLimit = 1024;

// The browser's events reach the handler with their DISPID as the message.
static_assert(DISPID_STATUSTEXTCHANGE >= DUI_MSG_BROWSER_EVENT_FIRST &&
              DISPID_NEWWINDOW3 <= DUI_MSG_BROWSER_EVENT_LAST);

// A BSTR for the length of one call.
class CBstr {
public:
    // If the allocation fails the string is null, and that null is what the call receives. The
    // text is freed with this object, so it must not be kept beyond the call.
    explicit CBstr(const CString& text) : m_bstr(::SysAllocString(text)) {}
    ~CBstr() { ::SysFreeString(m_bstr); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr;
};

// The interface `riid` of an object, released at the end of the scope; null when not offered.
template <class T>
class CQueried {
public:
    CQueried(IUnknown* object, REFIID riid) {
        // A null object is accepted and gives an empty holder, so callers need just one test
        // before they use the pointer.
        if (object && FAILED(object->QueryInterface(riid, reinterpret_cast<void**>(&m_p)))) m_p = nullptr;
    }
    ~CQueried() {
        if (m_p) m_p->Release();
    }
    CQueried(const CQueried&) = delete;
    CQueried& operator=(const CQueried&) = delete;
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // The pointer is lent without a new reference and must not be used after the holder's scope
    // ends.
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

}  // namespace

// ---- CDuiWebBrowserCtrl -------------------------------------------------------------------------------

CDuiWebBrowserCtrl::CDuiWebBrowserCtrl(HWND hWnd, CDuiObject* pParent) : CDuiActiveX(hWnd, pParent) {}

// Releasing here, and not only in the base destructor, runs the teardown while this object is
// still a complete browser element.
CDuiWebBrowserCtrl::~CDuiWebBrowserCtrl() { ReleaseControl(); }

BOOL CDuiWebBrowserCtrl::EnableDuiMessage(const CString& strMessage) {
    if (CDuiActiveX::EnableDuiMessage(strMessage)) return TRUE;
    // The skin asks for raw browser events by this name. The flag makes CWebBrowserCtrl::Invoke
    // forward events and bypass its built-in answers.
    if (strMessage == u"invoke") {
        m_bInvoke = TRUE;
        return TRUE;
    }
    return FALSE;
}

// CreateControl calls this on each creation, so the fixed class replaces one given by a "clsid"
// attribute. Without that attribute m_clsid stays null until then, and the control comes to life
// at its first layout.
void CDuiWebBrowserCtrl::SetDefaultClsid() { ::CLSIDFromString(kWebBrowserClsid, &m_clsid); }

// OnControlCreated casts the site to this type without a check, so the two have to change
// together.
CActiveXCtrl* CDuiWebBrowserCtrl::CreateSite() { return new (std::nothrow) CWebBrowserCtrl(); }

void CDuiWebBrowserCtrl::OnControlCreated() {
    CQueried<IWebBrowser2> browser(m_pUnk, IID_IWebBrowser2);
    if (!browser) return;
    CQueried<IConnectionPointContainer> container(browser.Get(), IID_IConnectionPointContainer);
    if (!container) return;
    // The connection point is stored in the base's m_pCP with a reference of its own. It outlives
    // the local holders, and ReleaseControl uses it to end the connection.
    if (FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &m_pCP)) || !m_pCP) {
        m_pCP = nullptr;
        return;
    }
    auto* site = static_cast<CWebBrowserCtrl*>(m_pControl);
    // The cookie identifies this connection, and ReleaseControl must pass the same value to
    // Unadvise.
    if (site) m_pCP->Advise(site->GetEventSink(), &m_dwEventCookie);
}

CString CDuiWebBrowserCtrl::ResolveBrowserUrl(const CString& strUrl) {
    CString url = strUrl;
    if (url.Left(kFileSchemeLength) == kFileScheme) {
        url = url.Mid(kFileSchemeLength);
        if (url.Find(u':') < 0) url = DuiProgramFolder() + url;
    }
    return url;
}

HRESULT CDuiWebBrowserCtrl::OpenUrl(CString strUrl) {
    // Negative results mean there was no browser to ask; otherwise the result is Navigate's own.
    // That tells whether the navigation was accepted, not whether the page has loaded.
    if (!m_pUnk) return -1;
    CQueried<IWebBrowser2> browser(m_pUnk, IID_IWebBrowser2);
    if (!browser) return -1;
    // The resolved text is used for this call only. m_strUrl keeps the skin's form, so a
    // re-created control resolves it again.
    CBstr url(ResolveBrowserUrl(strUrl));
    return browser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
}

// ---- CWebBrowserCtrl ----------------------------------------------------------------------------------

HRESULT CWebBrowserCtrl::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    // The browser's connection point asks the sink for the event interface. That is a
    // dispatch-only interface, so the IDispatch pointer serves for both ids.
    if (riid == DIID_DWebBrowserEvents2 || riid == IID_IDispatch) {
        *ppvObject = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return CActiveXCtrl::QueryInterface(riid, ppvObject);
}

// The browser calls Invoke with known DISPIDs, so the sink offers no type information and no name
// lookup.
HRESULT CWebBrowserCtrl::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT CWebBrowserCtrl::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

HRESULT CWebBrowserCtrl::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT CWebBrowserCtrl::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                EXCEPINFO*, UINT*) {
    // Without a browser element as owner there is nobody to ask whether events are forwarded, so
    // the event is refused.
    auto* owner = dynamic_cast<CDuiWebBrowserCtrl*>(GetOwner());
    if (!owner) return E_UNEXPECTED;
    if (owner->IsInvoke()) {
        // The parent receives the browser's own argument block and result pointer, not copies.
        // They are valid only during this call, and the parent's answer becomes the HRESULT the
        // browser sees.
        return static_cast<HRESULT>(owner->SendParentMessage(DuiEvent::Browser(static_cast<UINT>(dispIdMember),
                                                                               reinterpret_cast<WPARAM>(pDispParams),
                                                                               reinterpret_cast<LPARAM>(pVarResult))));
    }
    switch (dispIdMember) {
        // Dispatch arguments arrive in reverse order, so rgvarg[0] is the event's last parameter,
        // the by-reference Cancel flag. Its type and pointer are tested before it is written.
        case DISPID_FILEDOWNLOAD:
            // The download goes ahead (the browser keeps it to the user's download folder).
            if (pDispParams && pDispParams->cArgs >= 1 && pDispParams->rgvarg[0].vt == (VT_BYREF | VT_BOOL) &&
                pDispParams->rgvarg[0].pboolVal) {
                *pDispParams->rgvarg[0].pboolVal = VARIANT_FALSE;
            }
            return S_OK;
        // These events are acknowledged without any action, and their by-reference arguments keep
        // the values the browser gave them.
        case DISPID_STATUSTEXTCHANGE:
        case DISPID_DOWNLOADCOMPLETE:
        case DISPID_COMMANDSTATECHANGE:
        case DISPID_DOWNLOADBEGIN:
        case DISPID_PROGRESSCHANGE:
        case DISPID_PROPERTYCHANGE:
        case DISPID_TITLECHANGE:
        case DISPID_BEFORENAVIGATE2:
        case DISPID_NEWWINDOW2:
        case DISPID_NAVIGATECOMPLETE2:
        case DISPID_ONQUIT:
        case DISPID_DOCUMENTCOMPLETE:
        case DISPID_NEWWINDOW3:
            return S_OK;
        default:
            return E_NOTIMPL;
    }
}

// ---- CDuiFlashCtrl ------------------------------------------------------------------------------------

CDuiFlashCtrl::CDuiFlashCtrl(HWND hWnd, CDuiObject* pParent) : CDuiActiveX(hWnd, pParent) {}

CDuiFlashCtrl::~CDuiFlashCtrl() { ReleaseControl(); }

std::unique_ptr<CControlBase> CDuiFlashCtrl::NewIfFlashInstalled(LPCTSTR lpszTag, HWND hWnd, CDuiObject* pParent) {
    // A null result means that this class makes no control for the tag. The cheap name test comes
    // first, so other tags never touch the registry.
    if (!DuiFactoryTagMatches(lpszTag, GetClassTag())) return nullptr;
    if (!IsFlashPlayerInstalled()) return nullptr;
    return std::unique_ptr<CControlBase>(new (std::nothrow) CDuiFlashCtrl(hWnd, pParent));
}

bool CDuiFlashCtrl::IsFlashPlayerInstalled() {
    // The registry is read at the first call and the answer is kept for the life of the process. A
    // player installed later is noticed only after a restart.
    static const bool installed = ReadFlashPlayerInstalled();
    return installed;
}

bool CDuiFlashCtrl::ReadFlashPlayerInstalled() {
    HKEY key = nullptr;
    if (::RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Macromedia\\FlashPlayerActiveX", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    bool installed = false;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kRegistryTextLimit] = {};
        WCHAR data[kRegistryTextLimit] = {};
        DWORD nameLength = kRegistryTextLimit;
        // One character is held back: 2048 - 2 = 2046 bytes. As the buffer is zeroed for each
        // value, the text stays terminated even if the registry data has no final null.
        DWORD dataSize = sizeof(data) - sizeof(WCHAR);
        DWORD type = 0;
        LSTATUS status =
            ::RegEnumValue(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<LPBYTE>(data), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // A value that cannot be read, for example one too long for the buffers, is skipped; the
        // loop moves on to the next index.
        if (status != ERROR_SUCCESS) continue;
        // The entry counts only if it is a plain string and the file it names exists, so a
        // leftover entry for a removed player does not pass.
        if (CString(name) == u"PlayerPath" && type == REG_SZ && data[0] &&
            ::GetFileAttributes(data) != INVALID_FILE_ATTRIBUTES) {
            installed = true;
            break;
        }
    }
    ::RegCloseKey(key);
    return installed;
}

HRESULT CDuiFlashCtrl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    // The base runs first and may create the control during this call. "transparent" is read when
    // the object is handed over and "vars" when a movie is opened, so later changes wait for the
    // next creation or the next url.
    HRESULT hr = CDuiActiveX::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;
    using A = DuiAttributes<CDuiFlashCtrl>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Bool<&CDuiFlashCtrl::m_bTransparent, kLoading>(u"transparent"),
        A::KeyedText<&CDuiFlashCtrl::m_strVars, kLoading>(u"vars"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

void CDuiFlashCtrl::SetDefaultClsid() { ::CLSIDFromString(kFlashClsid, &m_clsid); }

void CDuiFlashCtrl::SetControlObject(IUnknown* pObject) {
    // No reference is added. The pointer is valid while the base holds m_pUnk, and ReleaseControl
    // resets it by passing null.
    m_pFlash = pObject;
    if (!m_pFlash) return;
    CQueried<IShockwaveFlash> flash(m_pFlash, IID_IShockwaveFlash);
    if (!flash) return;
    // The window mode is set here because this hook runs before in-place activation, when the
    // player decides whether it gets a window.
    if (m_bTransparent) flash->put_WMode(CBstr(u"transparent"));
    flash->DisableLocalSecurity();
    flash->put_AllowScriptAccess(CBstr(u"always"));
}

HRESULT CDuiFlashCtrl::OpenUrl(CString strUrl) {
    // Before the object exists this does nothing and still reports success; CreateControl opens
    // the stored url later.
    if (!m_pFlash || strUrl.IsEmpty()) return 0;
    // Keeping the url lets a re-created control open the same movie again.
    m_strUrl = strUrl;
    CQueried<IShockwaveFlash> flash(m_pFlash, IID_IShockwaveFlash);
    if (!flash) return 0;
    flash->put_Movie(CBstr(ResolveMediaPath(strUrl)));
    // The variables are handed over after the movie is named and before Play is called.
    if (!m_strVars.IsEmpty()) flash->put_FlashVars(CBstr(m_strVars));
    flash->Play();
    return 0;
}

// ---- CDuiMediaPlayer ----------------------------------------------------------------------------------

CDuiMediaPlayer::CDuiMediaPlayer(HWND hWnd, CDuiObject* pParent) : CDuiActiveX(hWnd, pParent) {}

CDuiMediaPlayer::~CDuiMediaPlayer() { ReleaseControl(); }

void CDuiMediaPlayer::SetDefaultClsid() { ::CLSIDFromString(kMediaPlayerClsid, &m_clsid); }

// As with Flash, the pointer is borrowed from the base's reference and cleared through the null
// call in ReleaseControl.
void CDuiMediaPlayer::SetControlObject(IUnknown* pObject) { m_pPlayer = pObject; }

HRESULT CDuiMediaPlayer::OpenUrl(CString strUrl) {
    if (!m_pPlayer) return 0;
    CQueried<IWMPPlayer4> player(m_pPlayer, IID_IWMPPlayer4);
    if (!player) return 0;
    // The current media is closed first in any case. An empty url therefore just ends playback,
    // and m_strUrl keeps the last one that was opened.
    player->close();
    if (!strUrl.IsEmpty()) {
        m_strUrl = strUrl;
        player->put_URL(CBstr(ResolveMediaPath(strUrl)));
    }
    return 0;
}

void CDuiMediaPlayer::SetControlVisible(BOOL bIsVisible) {
    // Both the native window and the player object are required; before activation a visibility
    // change has no effect.
    if (!m_hwndNative || !m_pPlayer) return;
    CQueried<IWMPPlayer4> player(m_pPlayer, IID_IWMPPlayer4);
    if (bIsVisible) {
        ::ShowWindow(m_hwndNative, SW_SHOW);
        // Undoes the "Invisible" mode set when hiding, so the player's controls come back together
        // with its window.
        if (player) player->put_uiMode(CBstr(u"full"));
    } else if (player) {
        // Hiding goes through the player's own mode, and the native window is not hidden as it
        // would be in the base class. Playback is not stopped here.
        player->put_uiMode(CBstr(u"Invisible"));
    }
}
