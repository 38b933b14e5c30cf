/*
 * Hosts a COM control inside a dialog element. Creation starts from an attribute or from the first
 * layout. CreateControl first drops the previous object, gets a new one from a named module or
 * from COM, ties it to a client site, initialises it, activates it in place, and then lets the
 * subclass hooks connect events and open the stored url. SetControlRect and DrawControl afterwards
 * work through the object and the site, and branch on whether the control is windowless.
 * ReleaseControl takes the parts down in a fixed order and can be called repeatedly, because it
 * clears the pointers it releases.
 */
#include "dui/controls/DuiActiveX.h"

#include <new>

#include "dui/controls/ActiveXSite.h"
#include "dui/controls/ActiveXWnd.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "dui/core/SkinParsers.h"
#include "platform/Module.h"
#include "platform/WindowDC.h"

namespace {

// The longest "clsid" text that is read.
constexpr int kMaxClsidText = 99;
constexpr int kHimetricPerInch = 2540;

}  // namespace

CDuiActiveX::CDuiActiveX(HWND hWnd, CDuiObject* pParent) : CControlBase(hWnd, pParent) {}

// Virtual calls made from this destructor reach only this class's own SetControlObject. A subclass
// that overrides it therefore has to call ReleaseControl in its own destructor; the call here then
// finds the pointers already cleared.
CDuiActiveX::~CDuiActiveX() { ReleaseControl(); }

CLSID CDuiActiveX::ParseClsid(const CString& strValue) {
    // Text beyond 99 characters is cut off before it is converted.
    CString text = strValue.Left(kMaxClsidText);
    CLSID clsid = GUID_NULL;
    // An opening brace selects the GUID reading; other text is looked up as a program id. The
    // conversion results are not examined, so GUID_NULL is how a caller recognises text that named
    // no class.
    if (text.Left(1) == u"{") {
        ::CLSIDFromString(text, &clsid);
    } else {
        ::CLSIDFromProgID(text, &clsid);
    }
    return clsid;
}

HRESULT CDuiActiveX::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBase::SetAttribute(strName, strValue, bLoading);
    // The base class sees the name first, and a non-negative result means it took the attribute.
    // Names below are reached only when it declined.
    if (hr >= 0) return hr;
    if (strName == u"clsid") {
        if (strValue.IsEmpty()) return E_FAIL;
        CLSID clsid = ParseClsid(strValue);
        // Text that names no class leaves the current class and control untouched, yet the
        // attribute counts as handled.
        if (clsid == GUID_NULL) return bLoading;
        // Clearing the flag lets the next SetControlRect create the new class when creation is
        // delayed. Until then the old object keeps running, as only CreateControl releases it.
        m_bCreated = FALSE;
        m_clsid = clsid;
        // Without delay the object is made right here, with the module name and rect known so far.
        // "modulename" and "delaycreate" must therefore come before "clsid" to affect this
        // creation; a "url" that comes later is still opened by its own branch.
        if (!m_bDelayCreate) CreateControl();
        return bLoading;
    }
    if (strName == u"modulename") {
        m_strModuleName = strValue;
        ReplaceStringKeys(m_strModuleName);
        return bLoading;
    }
    if (strName == u"url") {
        if (strValue.IsEmpty()) return E_FAIL;
        m_strUrl = strValue;
        // Before the site exists the url is only stored, and CreateControl opens it at its end.
        if (m_pControl) OpenUrl(m_strUrl);
        return bLoading;
    }
    if (strName == u"delaycreate") {
        if (strValue.IsEmpty()) return E_FAIL;
        m_bDelayCreate = strValue == u"true" ? TRUE : FALSE;
        // Switching the delay off creates the control at once, but only if a class is known and no
        // attempt was made yet. Otherwise the first layout does it.
        if (!m_bDelayCreate && !m_bCreated && m_clsid != GUID_NULL) CreateControl();
        return bLoading;
    }
    if (strName == u"show-contextmenu") {
        m_bShowContextMenu = DuiAttributeBool(strValue);
        return bLoading;
    }
    if (strName == u"show-scroll") {
        m_bShowScroll = DuiAttributeBool(strValue);
        return bLoading;
    }
    return E_FAIL;
}

CActiveXCtrl* CDuiActiveX::CreateSite() { return new (std::nothrow) CActiveXCtrl(); }

IUnknown* CDuiActiveX::CreateFromModule() {
    // The module rules decide where a name is looked for; a loaded module stays loaded.
    HMODULE module = ::LoadLibraryW(m_strModuleName);
    if (!module) return nullptr;
    // The module's class factory is asked directly, so the class need not be registered. A null
    // result from any step sends CreateControl on to CoCreateInstance.
    auto getClassObject = platform::GetProcAddressAs<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
    if (!getClassObject) return nullptr;
    IClassFactory* factory = nullptr;
    if (FAILED(getClassObject(m_clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) {
        return nullptr;
    }
    IOleObject* object = nullptr;
    HRESULT hr = factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&object));
    // The factory is needed for one object only. The returned object carries a reference that
    // CreateControl releases.
    factory->Release();
    return SUCCEEDED(hr) ? object : nullptr;
}

BOOL CDuiActiveX::CreateControl() {
    ReleaseControl();
    // Set before anything can fail, so it records an attempt and not a success: a control that
    // failed is not tried again at each layout.
    m_bCreated = TRUE;
    SetDefaultClsid();
    // An element without a class names nothing to create: said once (the created flag keeps later
    // layouts from coming here), and nothing is tried.
    if (m_clsid == GUID_NULL) {
        DuiSystem::LogEvent(DUI_LOG_ERROR, u"activex \"%s\" has no \"clsid\": nothing is created", m_strName);
        return FALSE;
    }

    IUnknown* pObject = nullptr;
    if (!m_strModuleName.IsEmpty()) pObject = CreateFromModule();
    if (!pObject) {
        IOleControl* pOleControl = nullptr;
        HRESULT hr =
            ::CoCreateInstance(m_clsid, nullptr, CLSCTX_ALL, IID_IOleControl, reinterpret_cast<void**>(&pOleControl));
        if (FAILED(hr)) {
            LPOLESTR text = nullptr;
            ::StringFromCLSID(m_clsid, &text);
            DuiSystem::LogEvent(DUI_LOG_ERROR, u"CoCreateInstance %s failed", text ? text : u"");
            ::CoTaskMemFree(text);
            pOleControl = nullptr;
        }
        // The subclass gets the object before activation, so it can set properties that must be in
        // place by then. It also gets null after a failure, which clears what it kept from before.
        SetControlObject(pOleControl);
        if (FAILED(hr)) return FALSE;
        pObject = pOleControl;
    }

    HRESULT hr = pObject->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&m_pUnk));
    // This drops the creation reference. From here on m_pUnk's own reference keeps the object
    // alive, including for a subclass that holds a plain pointer.
    pObject->Release();
    if (FAILED(hr) || !m_pUnk) {
        m_pUnk = nullptr;
        return FALSE;
    }

    m_pControl = CreateSite();
    if (!m_pControl) return FALSE;
    // The back pointer is not counted. ReleaseControl clears it, since the site can outlive this
    // element while others still hold references to it.
    m_pControl->m_pOwner = this;

    DWORD dwMiscStatus = 0;
    m_pUnk->GetMiscStatus(DVASPECT_CONTENT, &dwMiscStatus);
    IOleClientSite* pOleClientSite = nullptr;
    m_pControl->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&pOleClientSite));
    // Objects with this status bit need their site before they are initialised, for instance to
    // read ambient properties; the others receive it after InitNew. Exactly one of the two
    // SetClientSite calls runs.
    if (dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST) m_pUnk->SetClientSite(pOleClientSite);

    IPersistStreamInit* pPersistStreamInit = nullptr;
    if (SUCCEEDED(m_pUnk->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&pPersistStreamInit))) &&
        pPersistStreamInit) {
        // There is no saved state to load, so the object is told to start with its defaults. If it
        // refuses, creation ends here, and the object and site stay held until the next
        // ReleaseControl.
        hr = pPersistStreamInit->InitNew();
        pPersistStreamInit->Release();
        if (FAILED(hr)) {
            if (pOleClientSite) pOleClientSite->Release();
            return FALSE;
        }
    }
    if (!(dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST)) m_pUnk->SetClientSite(pOleClientSite);

    // The richest view interface is tried first, then the older ones. DrawControl calls only Draw,
    // which all three have. Without any of them the pointer is null and DrawControl paints
    // nothing.
    hr = m_pUnk->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&m_pControl->m_pViewObject));
    if (FAILED(hr)) hr = m_pUnk->QueryInterface(IID_IViewObject2, reinterpret_cast<void**>(&m_pControl->m_pViewObject));
    if (FAILED(hr)) hr = m_pUnk->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&m_pControl->m_pViewObject));
    if (FAILED(hr)) m_pControl->m_pViewObject = nullptr;

    m_pUnk->SetHostNames(u"UIActiveX", nullptr);

    // A control that declares itself invisible at run time is not activated. For others the verb
    // receives the paint window as parent and the element's rect as position.
    if (!(dwMiscStatus & OLEMISC_INVISIBLEATRUNTIME)) {
        CRect rc = m_rc;
        hr = m_pUnk->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, pOleClientSite, 0, GetPaintHWnd(), &rc);
    }

    IObjectWithSite* pSite = nullptr;
    if (SUCCEEDED(m_pUnk->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&pSite))) && pSite) {
        // Some objects take their container through this second interface as well. The cast picks
        // one definite base of the site to pass on, and ReleaseControl takes it back with null.
        pSite->SetSite(static_cast<IOleClientSite*>(m_pControl));
        pSite->Release();
    }

    // The hook runs before the url is opened, so that events connected in it already cover the
    // first navigation.
    OnControlCreated();
    if (!m_strUrl.IsEmpty()) OpenUrl(m_strUrl);
    if (pOleClientSite) pOleClientSite->Release();
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

void CDuiActiveX::ReleaseControl() {
    // The event connection goes first, while the control is still whole.
    if (m_pCP) {
        m_pCP->Unadvise(m_dwEventCookie);
        m_pCP->Release();
        m_pCP = nullptr;
        m_dwEventCookie = 0;
    }
    m_hwndNative = nullptr;
    if (m_pUnk) {
        IObjectWithSite* pSite = nullptr;
        if (SUCCEEDED(m_pUnk->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&pSite))) && pSite) {
            pSite->SetSite(nullptr);
            pSite->Release();
        }
        // The object is closed while it still has its client site, because closing may call back
        // into it. Only then is the site taken away and the reference dropped.
        m_pUnk->Close(OLECLOSE_NOSAVE);
        m_pUnk->SetClientSite(nullptr);
        m_pUnk->Release();
        m_pUnk = nullptr;
    }
    if (m_pControl) {
        m_pControl->m_pOwner = nullptr;
        m_pControl->Release();
        m_pControl = nullptr;
    }
    // A subclass that kept the object without a reference of its own forgets it with the control
    // that kept it alive.
    SetControlObject(nullptr);
}

HRESULT CDuiActiveX::GetControl(REFIID riid, void** ppRet) const {
    if (!ppRet) return E_POINTER;
    *ppRet = nullptr;
    // Null is already stored for the caller at this point, so a failed call never leaves an old
    // pointer behind.
    if (!m_pUnk) return E_FAIL;
    return m_pUnk->QueryInterface(riid, ppRet);
}

void CDuiActiveX::SetControlRect(CRect rc) {
    m_rc = rc;
    if (!m_bCreated) CreateControl();
    // The rect is stored even when there is no object, so a later CreateControl activates at the
    // current position.
    if (!m_pUnk || !m_pControl) return;
    HDC screen = ::GetDC(nullptr);
    int dpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
    int dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // The extent is given in units of 0.01 mm, 2540 to the inch. At 96 dpi a width of 192 pixels
    // becomes 192 * 2540 / 96 = 5080.
    SIZEL hmSize{::MulDiv(m_rc.Width(), kHimetricPerInch, dpiX), ::MulDiv(m_rc.Height(), kHimetricPerInch, dpiY)};
    m_pUnk->SetExtent(DVASPECT_CONTENT, &hmSize);
    if (m_pControl->m_pInPlaceObject) {
        CRect rcItem = m_rc;
        // A windowed control lives in a child window that is itself moved to m_rc below, so its
        // rect is relative to that window: (10, 20, 110, 70) becomes (0, 0, 100, 50). A windowless
        // one keeps dialog coordinates.
        if (!m_pControl->m_bWindowless) rcItem.OffsetRect(-rcItem.left, -rcItem.top);
        m_pControl->m_pInPlaceObject->SetObjectRects(&rcItem, &rcItem);
    }
    if (!m_pControl->m_bWindowless && m_pControl->m_pWindow && ::IsWindow(m_pControl->m_pWindow->GetHWND())) {
        ::MoveWindow(m_pControl->m_pWindow->GetHWND(), m_rc.left, m_rc.top, m_rc.Width(), m_rc.Height(), TRUE);
    }
}

void CDuiActiveX::DrawControl(CDC& dc, CRect rcUpdate) {
    CRect rcIntersect;
    if (!rcIntersect.IntersectRect(&rcUpdate, &m_rc)) return;
    // The whole object is drawn into m_rc, not just the part that needs an update; rcUpdate only
    // decides whether to draw at all.
    if (m_pControl && m_pControl->m_bWindowless && m_pControl->m_pViewObject) {
        RECTL rcItem = m_rc;
        m_pControl->m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc.GetSafeHdc(), &rcItem,
                                        &rcItem, nullptr, 0);
    }
}

void CDuiActiveX::SetControlVisible(BOOL bIsVisible) {
    // Without a native window there is nothing to show or hide here, and the call has no effect.
    if (m_hwndNative && ::IsWindow(m_hwndNative)) ::ShowWindow(m_hwndNative, bIsVisible ? SW_SHOW : SW_HIDE);
}

CString CDuiActiveX::ResolveMediaPath(const CString& strValue) {
    CString path = strValue;
    if (path.Left(5) == u"skin:") {
        DuiSystem* system = DuiSystem::GetInstancePointer();
        // The looked-up entry goes through the tests below too, so an image-table entry may itself
        // be a relative file name.
        path = system ? system->GetSkin(path) : CString();
        if (path.IsEmpty()) return path;
    }
    // "intro.swf" has a dot and no colon and gets the program folder in front.
    // "C:\media\intro.swf" has a colon and stays as it is, and so does "intro", which has no dot.
    if (path.Find(u'.') < 0) return path;
    if (path.Find(u':') >= 0) return path;
    return DuiSystem::GetPlatPath() + path;
}
