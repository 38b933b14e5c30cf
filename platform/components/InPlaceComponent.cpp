/*
 * Carries the COM side that the platform's windowed controls share: a class factory that hands out
 * components, and the base class that keeps their reference count, sites and child window. A
 * container goes from GetComponentClassObject to CreateInstance, sets its client site, and then
 * calls DoVerb, which runs Activate when no in-place site is held. The window reaches its
 * component through GWLP_USERDATA, and ComponentWndProc must cope with a zero there. m_inPlaceSite
 * marks the active state, while m_pos and m_hidden outlast the window, so a later activation picks
 * them up again.
 */
#include "platform/components/InPlaceComponent.h"

#include "platform/WindowDC.h"
#include "platform/Windowing.h"

namespace platform::components {

namespace {

constexpr char16_t kWindowClass[] = u"QvComponentWindow";

// A class already registered under this name counts as success, and proc is then ignored;
// registering the same name twice would fail.
bool RegisterComponentClass(WNDPROC proc) {
    WNDCLASSEXW existing;
    if (::GetClassInfoExW(nullptr, kWindowClass, &existing)) return true;
    WNDCLASSEXW wc;
    wc.lpfnWndProc = proc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&wc) != 0;
}

class CComponentFactory final : public IClassFactory {
public:
    explicit CComponentFactory(ComponentMaker make) : m_make(make) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override {
        ULONG ref = --m_ref;
        if (ref == 0) delete this;
        return ref;
    }
    // The maker's object starts with one reference and a successful QueryInterface adds a second,
    // so the Release below leaves the caller as sole owner (1, 2, 1). When the component is not
    // Ready or lacks the interface, the same Release takes the count from 1 to 0 and deletes it.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CInPlaceComponent* component = m_make();
        if (!component) return E_OUTOFMEMORY;
        HRESULT hr = component->Ready() ? component->QueryInterface(riid, object) : CLASS_E_CLASSNOTAVAILABLE;
        component->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ~CComponentFactory() = default;
    ComponentMaker m_make;
    ULONG m_ref = 1;
};

}  // namespace

// Uses the same counting as CreateInstance: the factory is born with one reference, and the
// closing Release either leaves the caller's or, for an interface it does not support, deletes the
// factory.
HRESULT GetComponentClassObject(REFCLSID own, ComponentMaker make, REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != own) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new CComponentFactory(make);
    HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

CInPlaceComponent::CInPlaceComponent(REFCLSID clsid) : m_clsid(clsid) {}

// The derived part is already gone here, so a focus message sent while the window is destroyed
// reaches the base OnFocus, which does nothing.
CInPlaceComponent::~CInPlaceComponent() {
    if (m_hwnd && ::IsWindow(m_hwnd)) ::DestroyWindow(m_hwnd);
    if (m_inPlaceSite) m_inPlaceSite->Release();
    if (m_site) m_site->Release();
    if (m_objectSite) m_objectSite->Release();
}

HRESULT CInPlaceComponent::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Several bases carry their own IUnknown, and COM identity needs one fixed pointer for it, so
    // IUnknown is answered through IOleObject.
    if (riid == IID_IUnknown || riid == IID_IOleObject) {
        *object = static_cast<IOleObject*>(this);
    } else if (riid == IID_IOleInPlaceObject || riid == IID_IOleWindow) {
        *object = static_cast<IOleInPlaceObject*>(this);
    } else if (riid == IID_IOleControl) {
        *object = static_cast<IOleControl*>(this);
    } else if (riid == IID_IPersistStreamInit) {
        *object = static_cast<IPersistStreamInit*>(this);
    } else if (riid == IID_IObjectWithSite) {
        *object = static_cast<IObjectWithSite*>(this);
    } else {
        // The derived class takes the reference itself on success; an AddRef here would count it
        // twice.
        return QueryComponentInterface(riid, object);
    }
    AddRef();
    return S_OK;
}

ULONG CInPlaceComponent::AddRef() { return ++m_ref; }

ULONG CInPlaceComponent::Release() {
    ULONG ref = --m_ref;
    if (ref == 0) delete this;
    return ref;
}

// The new site is referenced before the old one is released, so passing the current site again
// cannot drop its last reference. Null detaches the site.
HRESULT CInPlaceComponent::SetClientSite(IOleClientSite* site) {
    if (site) site->AddRef();
    if (m_site) m_site->Release();
    m_site = site;
    return S_OK;
}

HRESULT CInPlaceComponent::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = m_site;
    if (m_site) m_site->AddRef();
    return S_OK;
}

HRESULT CInPlaceComponent::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT CInPlaceComponent::Close(DWORD) { return InPlaceDeactivate(); }

HRESULT CInPlaceComponent::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT posRect) {
    switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE: {
            // A component that is already active skips the negotiation. A site passed with the
            // verb takes precedence over the stored one.
            if (!m_inPlaceSite) {
                HRESULT hr = Activate(site ? site : m_site, parent, posRect);
                if (FAILED(hr)) return hr;
            }
            if (verb == OLEIVERB_UIACTIVATE && m_inPlaceSite) {
                m_inPlaceSite->OnUIActivate();
                // Taking the focus sends WM_SETFOCUS, through which the derived class hears
                // OnFocus(true).
                if (m_hwnd && ::GetFocus() != m_hwnd) ::SetFocus(m_hwnd);
            }
            return S_OK;
        }
        case OLEIVERB_HIDE:
            ShowComponentWindow(false);
            return S_OK;
        default:
            return E_NOTIMPL;
    }
}

HRESULT CInPlaceComponent::Activate(IOleClientSite* site, HWND parent, LPCRECT posRect) {
    if (!site) return E_UNEXPECTED;
    IOleInPlaceSite* inPlace = nullptr;
    if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) || !inPlace) {
        return E_NOINTERFACE;
    }
    // A site refuses with S_FALSE, which SUCCEEDED would accept, hence the comparison with S_OK.
    if (inPlace->CanInPlaceActivate() != S_OK) {
        inPlace->Release();
        return E_FAIL;
    }
    // The reference from QueryInterface passes to the member. It is stored before the site is
    // notified, so a DoVerb made by the container during that call sees an active component and
    // does not activate it again.
    m_inPlaceSite = inPlace;
    IOleInPlaceSiteEx* inPlaceEx = nullptr;
    HRESULT hr;
    if (SUCCEEDED(inPlace->QueryInterface(IID_IOleInPlaceSiteEx, reinterpret_cast<void**>(&inPlaceEx))) && inPlaceEx) {
        BOOL noRedraw = FALSE;
        hr = inPlaceEx->OnInPlaceActivateEx(&noRedraw, 0);
        inPlaceEx->Release();
    } else {
        hr = inPlace->OnInPlaceActivate();
    }
    if (FAILED(hr)) {
        m_inPlaceSite = nullptr;
        inPlace->Release();
        return hr;
    }
    HWND container = nullptr;
    if (inPlace->GetWindow(&container) != S_OK || !container) container = parent;
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* doc = nullptr;
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info;
    // Only the position is used from the answer; the frame and document window come back
    // referenced and must be released.
    if (SUCCEEDED(inPlace->GetWindowContext(&frame, &doc, &pos, &clip, &info))) {
        if (frame) frame->Release();
        if (doc) doc->Release();
    } else if (posRect) {
        pos = *posRect;
    }
    // Without rects from SetObjectRects, only the size of the site's position is kept:
    // 10,20,210,120 becomes 0,0,200,100. Rects set earlier, even during the site callbacks above,
    // win.
    if (!m_hasPos) {
        m_pos = RECT{0, 0, pos.right - pos.left, pos.bottom - pos.top};
        m_hasPos = true;
    }
    if (!RegisterComponentClass(&ComponentWndProc)) return E_FAIL;
    // Messages sent during creation find GWLP_USERDATA still zero, so ComponentWndProc handles
    // them without a component. A component hidden before activation starts without WS_VISIBLE.
    m_hwnd =
        ::CreateWindowExW(0, kWindowClass, u"", WS_CHILD | (m_hidden ? 0 : WS_VISIBLE), m_pos.left, m_pos.top,
                          m_pos.right - m_pos.left, m_pos.bottom - m_pos.top, container, nullptr, nullptr, nullptr);
    if (!m_hwnd) return E_FAIL;
    ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    platform::AttachNativeWidget(m_hwnd, NativeWidget(), WidgetTakesInput());
    return S_OK;
}

HRESULT CInPlaceComponent::GetExtent(DWORD, SIZEL* size) {
    if (!size) return E_POINTER;
    *size = m_extent;
    return S_OK;
}

// The extent is only stored for GetExtent; the window's size follows SetObjectRects.
HRESULT CInPlaceComponent::SetExtent(DWORD, SIZEL* size) {
    if (!size) return E_POINTER;
    m_extent = *size;
    return S_OK;
}

HRESULT CInPlaceComponent::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_RECOMPOSEONRESIZE;
    return S_OK;
}

HRESULT CInPlaceComponent::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = m_hwnd;
    return m_hwnd ? S_OK : E_FAIL;
}

HRESULT CInPlaceComponent::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// The back pointer is cleared before DestroyWindow, so messages sent during destruction no longer
// reach the component. The window may already have gone with its container, hence the IsWindow
// test. Calling this when inactive does nothing and returns S_OK.
HRESULT CInPlaceComponent::InPlaceDeactivate() {
    if (m_hwnd) {
        if (::IsWindow(m_hwnd)) {
            ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
            ::DestroyWindow(m_hwnd);
        }
        m_hwnd = nullptr;
    }
    if (m_inPlaceSite) {
        IOleInPlaceSite* site = m_inPlaceSite;
        // Cleared before the callback, so a container that deactivates again from inside it finds
        // nothing left to do; the local pointer holds the reference until the Release.
        m_inPlaceSite = nullptr;
        site->OnInPlaceDeactivate();
        site->Release();
    }
    return S_OK;
}

HRESULT CInPlaceComponent::UIDeactivate() {
    if (m_inPlaceSite) m_inPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

// Also valid before activation: the rect is remembered and Activate creates the window there. The
// clip rect is ignored.
HRESULT CInPlaceComponent::SetObjectRects(LPCRECT posRect, LPCRECT) {
    if (!posRect) return E_POINTER;
    m_pos = *posRect;
    m_hasPos = true;
    if (m_hwnd && ::IsWindow(m_hwnd)) {
        ::MoveWindow(m_hwnd, m_pos.left, m_pos.top, m_pos.right - m_pos.left, m_pos.bottom - m_pos.top, TRUE);
    }
    return S_OK;
}

HRESULT CInPlaceComponent::ReactivateAndUndo() { return E_NOTIMPL; }

HRESULT CInPlaceComponent::GetControlInfo(CONTROLINFO*) { return E_NOTIMPL; }

HRESULT CInPlaceComponent::OnMnemonic(LPMSG) { return E_NOTIMPL; }

HRESULT CInPlaceComponent::OnAmbientPropertyChange(DISPID) { return S_OK; }

HRESULT CInPlaceComponent::FreezeEvents(BOOL) { return S_OK; }

HRESULT CInPlaceComponent::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CInPlaceComponent::InitNew() { return S_OK; }

HRESULT CInPlaceComponent::SetSite(IUnknown* site) {
    if (site) site->AddRef();
    if (m_objectSite) m_objectSite->Release();
    m_objectSite = site;
    return S_OK;
}

HRESULT CInPlaceComponent::GetSite(REFIID riid, void** site) {
    if (!site) return E_POINTER;
    *site = nullptr;
    return m_objectSite ? m_objectSite->QueryInterface(riid, site) : E_FAIL;
}

// The wish is recorded even without a window, and Activate applies it on creation.
void CInPlaceComponent::ShowComponentWindow(bool show) {
    m_hidden = !show;
    if (m_hwnd && ::IsWindow(m_hwnd)) ::ShowWindow(m_hwnd, show ? SW_SHOW : SW_HIDE);
}

LRESULT CInPlaceComponent::ComponentWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CInPlaceComponent*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_SETFOCUS:
            if (self) self->OnFocus(true);
            return 0;
        case WM_KILLFOCUS:
            if (self) self->OnFocus(false);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // A click into the widget: the window takes the keyboard, as the widget already did.
            if (::GetFocus() != hwnd) ::SetFocus(hwnd);
            return 0;
        // Reports the background as erased, so the default fill does not paint it.
        case WM_ERASEBKGND:
            return 1;
        // The empty paint validates the update region; otherwise WM_PAINT would keep coming.
        case WM_PAINT: {
            PAINTSTRUCT ps;
            ::BeginPaint(hwnd, &ps);
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_NCDESTROY:
            // Destroyed with its container: the component forgets it.
            if (self && self->m_hwnd == hwnd) self->m_hwnd = nullptr;
            break;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace platform::components
