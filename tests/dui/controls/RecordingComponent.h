// A component for the ActiveX host's tests, registered in the platform's component registry: an OLE
// control that records every call its container makes (as lines of text, in order), activates itself
// in place windowed or windowless as asked, draws a solid colour when windowless, and can play a web
// browser: it then offers IWebBrowser2 and the DWebBrowserEvents2 connection point, records each
// Navigate, and lets the test raise events on the connected sink.
#pragma once

#include <string>
#include <vector>

#include "platform/ComComponents.h"
#include "platform/DC.h"

struct RecordingOptions {
    // Handed out unchanged by GetMiscStatus, whatever aspect is asked for.
    DWORD miscStatus = 0;
    // Works in two places: QueryInterface offers IOleInPlaceObjectWindowless only when this is
    // set, and DoVerb then asks the site for a windowless activation.
    bool windowless = false;
    bool browser = false;
    // The result InitNew returns; a failure code here lets a test see how the container copes with
    // it.
    HRESULT initNew = S_OK;
    // Offers IWMPPlayer4. With browser set as well, IDispatch goes to the browser side, which
    // QueryInterface tries first.
    bool player = false;
    COLORREF color = RGB(0, 128, 255);
};

// The interfaces share one object and one reference count, so a reference taken through any of
// them keeps the whole alive. Instances must come from new, because the last Release deletes them.
class CRecordingComponent final : public IOleObject,
                                  public IOleInPlaceObjectWindowless,
                                  public IViewObjectEx,
                                  public IPersistStreamInit,
                                  public IObjectWithSite,
                                  public IOleControl,
                                  public IWebBrowser2,
                                  public IConnectionPointContainer,
                                  public IConnectionPoint,
                                  public IWMPPlayer4 {
public:
    // The log is borrowed and must outlive the component, which still writes "released" at its
    // end. The options are copied.
    CRecordingComponent(std::vector<std::string>* log, RecordingOptions options) : m_log(log), m_options(options) {
        Current() = this;
    }

    // The last instance made by the registered class, while it lives.
    static CRecordingComponent*& Current() {
        // A local static lets this header be included in several sources and still have one shared
        // pointer. It is returned by reference so that the constructor and destructor can set it.
        static CRecordingComponent* current = nullptr;
        return current;
    }

    // Registers the class under `clsid` (and `progId`), each instance recording into `log`.
    static void Register(REFCLSID clsid, const CString& progId, std::vector<std::string>* log,
                         const RecordingOptions& options) {
        // The options are captured by value, so changing the caller's struct after registration
        // has no effect. The log is captured as a pointer and must live as long as instances can
        // be made.
        platform::RegisterComClass(clsid, progId, [log, options](REFIID riid, void** object) -> HRESULT {
            auto* component = new CRecordingComponent(log, options);
            // A new component starts with one reference. On success QueryInterface makes it two
            // and the Release below leaves the caller's one; on failure that Release brings it to
            // zero and the component deletes itself.
            HRESULT hr = component->QueryInterface(riid, object);
            component->Release();
            return hr;
        });
    }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IUnknown is a base along several paths, so one must be chosen. COM also requires the
        // same IUnknown pointer on each request, as clients compare it to tell objects apart.
        if (riid == IID_IUnknown || riid == IID_IOleObject) {
            *object = static_cast<IOleObject*>(this);
        } else if (riid == IID_IOleInPlaceObject || riid == IID_IOleWindow) {
            *object = static_cast<IOleInPlaceObject*>(this);
        } else if (riid == IID_IOleInPlaceObjectWindowless && m_options.windowless) {
            *object = static_cast<IOleInPlaceObjectWindowless*>(this);
        } else if (riid == IID_IViewObjectEx || riid == IID_IViewObject2 || riid == IID_IViewObject) {
            *object = static_cast<IViewObjectEx*>(this);
        } else if (riid == IID_IPersistStreamInit) {
            *object = static_cast<IPersistStreamInit*>(this);
        } else if (riid == IID_IObjectWithSite) {
            *object = static_cast<IObjectWithSite*>(this);
        } else if (riid == IID_IOleControl) {
            *object = static_cast<IOleControl*>(this);
        } else if (m_options.browser && (riid == IID_IWebBrowser2 || riid == IID_IDispatch)) {
            *object = static_cast<IWebBrowser2*>(this);
        } else if (m_options.player && (riid == IID_IWMPPlayer4 || riid == IID_IDispatch)) {
            *object = static_cast<IWMPPlayer4*>(this);
        } else if (m_options.browser && riid == IID_IConnectionPointContainer) {
            *object = static_cast<IConnectionPointContainer*>(this);
        } else if (m_options.browser && riid == IID_IConnectionPoint) {
            *object = static_cast<IConnectionPoint*>(this);
        }
        // An interface switched off by the options matches no branch and ends here like an unknown
        // one, without a reference being added.
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override {
        // The count is copied out first, because m_ref no longer exists once the object has
        // deleted itself.
        ULONG ref = --m_ref;
        if (ref == 0) {
            Log("released");
            delete this;
        }
        return ref;
    }

    // ---- IOleObject ----
    HRESULT SetClientSite(IOleClientSite* site) override {
        Log(site ? "SetClientSite" : "SetClientSite null");
        // The new site gains its reference before the old one loses its own, so setting the same
        // site again cannot drop it to zero in between.
        if (site) site->AddRef();
        if (m_site) m_site->Release();
        m_site = site;
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** site) override {
        *site = m_site;
        // The caller receives its own reference and must release it. With no site set the answer
        // is null, still with S_OK.
        if (m_site) m_site->AddRef();
        return S_OK;
    }
    HRESULT SetHostNames(LPCOLESTR app, LPCOLESTR) override {
        Log("SetHostNames " + CString(app).ToUtf8());
        return S_OK;
    }
    HRESULT Close(DWORD) override {
        Log("Close");
        // An active component logs "Close" and then "InPlaceDeactivate"; an inactive one logs
        // "Close" alone. The client site is kept until SetClientSite or the destructor.
        InPlaceDeactivate();
        return S_OK;
    }
    HRESULT DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT) override {
        Log("DoVerb " + std::to_string(verb));
        // Other verbs, a missing site and a repeated activation are logged and succeed without
        // touching the site, so a second activate does not call OnInPlaceActivateEx again.
        if (verb != OLEIVERB_INPLACEACTIVATE || !site || m_active) return S_OK;
        IOleInPlaceSiteWindowless* inPlace = nullptr;
        // The windowless site interface is asked for even by a windowed component, since it also
        // carries OnInPlaceActivateEx; the flag passed there tells the two modes apart.
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSiteWindowless, reinterpret_cast<void**>(&inPlace)))) {
            return E_FAIL;
        }
        BOOL noRedraw = FALSE;
        HRESULT hr = inPlace->OnInPlaceActivateEx(&noRedraw, m_options.windowless ? ACTIVATE_WINDOWLESS : 0);
        if (SUCCEEDED(hr)) {
            m_active = true;
            // The component creates no window of its own, so it reports the one the site names.
            // The parent given to DoVerb is kept apart for tests to check.
            inPlace->GetWindow(&m_window);
            m_parent = parent;
        }
        m_inPlaceSite = inPlace;
        return hr;
    }
    HRESULT GetExtent(DWORD, SIZEL* size) override {
        *size = m_extent;
        return S_OK;
    }
    HRESULT SetExtent(DWORD, SIZEL* size) override {
        // Stored as well as logged, so both GetExtent overloads give back what the container last
        // set.
        m_extent = *size;
        Log("SetExtent " + std::to_string(size->cx) + "x" + std::to_string(size->cy));
        return S_OK;
    }
    HRESULT GetMiscStatus(DWORD, DWORD* status) override {
        *status = m_options.miscStatus;
        return S_OK;
    }

    // ---- IOleInPlaceObjectWindowless ----
    HRESULT GetWindow(HWND* window) override {
        *window = m_window;
        return m_window ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT InPlaceDeactivate() override {
        if (!m_active) return S_OK;
        // Cleared before the site is told, so a call coming back in from OnInPlaceDeactivate
        // returns at once and neither logs nor releases a second time.
        m_active = false;
        Log("InPlaceDeactivate");
        if (m_inPlaceSite) {
            m_inPlaceSite->OnInPlaceDeactivate();
            m_inPlaceSite->Release();
            m_inPlaceSite = nullptr;
        }
        return S_OK;
    }
    HRESULT UIDeactivate() override { return S_OK; }
    HRESULT SetObjectRects(LPCRECT pos, LPCRECT) override {
        // Logs the position rectangle alone; the clip rectangle is ignored.
        Log("SetObjectRects " + Rect(*pos));
        return S_OK;
    }
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
    // S_FALSE tells the container that the message was not handled here.
    HRESULT OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }

    // ---- IViewObjectEx ----
    HRESULT Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC draw, LPCRECTL bounds, LPCRECTL, ContinueDrawProc,
                 ULONG_PTR) override {
        Log("Draw " + Rect(*bounds));
        CDC dc;
        dc.Attach(draw);
        dc.FillSolidRect(bounds, m_options.color);
        // The device context belongs to the container. Without Detach, the destructor of dc would
        // delete it.
        dc.Detach();
        return S_OK;
    }
    HRESULT GetExtent(DWORD, LONG, DVTARGETDEVICE*, LPSIZEL size) override {
        *size = m_extent;
        return S_OK;
    }
    HRESULT GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }

    // ---- IPersistStreamInit ----
    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT InitNew() override {
        Log("InitNew");
        return m_options.initNew;
    }

    // ---- IObjectWithSite ----
    HRESULT SetSite(IUnknown* site) override {
        // Recorded but not stored, which is why GetSite has nothing to offer.
        Log(site ? "SetSite" : "SetSite null");
        return S_OK;
    }
    HRESULT GetSite(REFIID, void**) override { return E_NOTIMPL; }

    // ---- IOleControl ----
    HRESULT GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    HRESULT OnMnemonic(LPMSG) override { return E_NOTIMPL; }
    HRESULT OnAmbientPropertyChange(DISPID) override { return S_OK; }
    HRESULT FreezeEvents(BOOL) override { return S_OK; }

    // ---- IWebBrowser2 ----
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
        // A null address is logged as an empty one, leaving "Navigate " with nothing after it.
        Log("Navigate " + CString(url ? url : u"").ToUtf8());
        return S_OK;
    }
    HRESULT Stop() override { return S_OK; }
    HRESULT get_LocationURL(BSTR* url) override {
        *url = nullptr;
        return S_OK;
    }
    HRESULT get_LocationName(BSTR* name) override {
        *name = nullptr;
        return S_OK;
    }
    // Reports a finished page at any time, so a container that waits for loading is not held up.
    HRESULT get_ReadyState(READYSTATE* state) override {
        *state = READYSTATE_COMPLETE;
        return S_OK;
    }

    // ---- IConnectionPointContainer / IConnectionPoint ----
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        *point = nullptr;
        if (riid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
        *point = static_cast<IConnectionPoint*>(this);
        // The pointer is handed out without QueryInterface, so its reference has to be added by
        // hand.
        AddRef();
        return S_OK;
    }
    HRESULT GetConnectionInterface(IID* iid) override {
        *iid = DIID_DWebBrowserEvents2;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        // There is room for one sink, and a second Advise fails until Unadvise has run.
        // QueryInterface puts a counted reference straight into m_sink.
        if (m_sink) return E_FAIL;
        if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&m_sink)))) return E_FAIL;
        *cookie = 42;
        Log("Advise");
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override {
        // The cookie must be the 42 that Advise gives out, and a sink must be connected, so a
        // second Unadvise fails instead of releasing twice.
        if (cookie != 42 || !m_sink) return E_FAIL;
        m_sink->Release();
        m_sink = nullptr;
        Log("Unadvise");
        return S_OK;
    }

    // ---- IWMPPlayer4 ----
    HRESULT close() override {
        // In lower case, unlike the "Close" logged for IOleObject, so a log shows which of the two
        // was called.
        Log("close");
        return S_OK;
    }
    HRESULT get_URL(BSTR* url) override {
        *url = nullptr;
        return S_OK;
    }
    HRESULT put_URL(BSTR url) override {
        // The address is recorded but not kept: get_URL goes on returning null afterwards.
        Log("put_URL " + CString(url ? url : u"").ToUtf8());
        return S_OK;
    }
    HRESULT get_playState(WMPPlayState* state) override {
        *state = wmppsUndefined;
        return S_OK;
    }
    HRESULT get_uiMode(BSTR* mode) override {
        *mode = nullptr;
        return S_OK;
    }
    HRESULT put_uiMode(BSTR mode) override {
        Log("put_uiMode " + CString(mode ? mode : u"").ToUtf8());
        return S_OK;
    }

    // Raises an event on the connected sink; E_FAIL when none is connected.
    HRESULT Raise(DISPID id, DISPPARAMS* params, VARIANT* result) {
        if (!m_sink) return E_FAIL;
        // Uses the path of a real event source, IDispatch::Invoke as a method call. The sink's own
        // HRESULT comes back, and what it writes to params or result is visible to the test.
        return m_sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, params, result, nullptr, nullptr);
    }
    // The windowless site's own calls, as the control would make them.
    IOleInPlaceSiteWindowless* InPlaceSite() const { return m_inPlaceSite; }
    HWND Window() const { return m_window; }
    HWND Parent() const { return m_parent; }
    bool Active() const { return m_active; }

private:
    ~CRecordingComponent() {
        // Cleared only if no newer instance has taken the place: when A and then B are made, the
        // end of A leaves Current() at B.
        if (Current() == this) Current() = nullptr;
        if (m_site) m_site->Release();
        // Null after InPlaceDeactivate has given the site back, so this covers a component that
        // goes while still holding it.
        if (m_inPlaceSite) m_inPlaceSite->Release();
        if (m_sink) m_sink->Release();
    }
    void Log(const std::string& line) {
        if (m_log) m_log->push_back(line);
    }
    // Writes the four edges, not a size: a control at (10, 20), 100 wide and 50 high, gives
    // "10,20,110,70".
    static std::string Rect(const RECT& rc) {
        return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
               std::to_string(rc.bottom);
    }

    // Starts at 1 for the creator, who must call Release once.
    ULONG m_ref = 1;
    std::vector<std::string>* m_log;
    RecordingOptions m_options;
    IOleClientSite* m_site = nullptr;
    IOleInPlaceSiteWindowless* m_inPlaceSite = nullptr;
    // Held as IDispatch because DWebBrowserEvents2 is a dispatch-only interface, whose events are
    // told apart by DISPID.
    IDispatch* m_sink = nullptr;
    HWND m_window = nullptr;
    HWND m_parent = nullptr;
    SIZEL m_extent;
    bool m_active = false;
};
