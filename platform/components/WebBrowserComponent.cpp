// The web browser component ({8856F961-340A-11D0-A96B-00C04FD705A2}, "Shell.Explorer.2"): a page view
// (platform/web/WebView.h) activated in place, navigated through IWebBrowser2, raising the events of
// DWebBrowserEvents2 on every connected sink as the page does what they describe:
//   the view asks whether to navigate      BeforeNavigate2 (Cancel refuses the navigation)
//   the new page's first data arrived      NavigateComplete2
//   the page finished loading              DocumentComplete
//   loading starts / ends                  DownloadBegin / DownloadComplete
//   the title, the link under the pointer  TitleChange, StatusTextChange
//   the estimated progress                 ProgressChange (of 100)
//   a link or script asks for a window     NewWindow3 (not cancelled: the link opens in the desktop's
//                                          browser when it is an http or https link; no window opens here)
//   a response the view does not show      FileDownload (Cancel refuses; else the file is saved in the
//                                          user's download folder)
//   a script closes the window             WindowClosing (nothing closes)
// The container's document host answers whether the page shows its context menu and scroll bars, and
// gives the object behind the page's window.external: when it gives one, a page's call of any method
// of window.external reaches that object (GetIDsOfNames, then Invoke with the arguments as strings)
// and returns to the script at once without a value.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/ComComponents.h"
#include "platform/Process.h"
#include "platform/Windowing.h"
#include "platform/components/InPlaceComponent.h"
#include "platform/web/WebView.h"

namespace platform::components {

namespace {

// A BSTR owned for the length of an event.
struct OwnedBstr {
    explicit OwnedBstr(const std::u16string& text)
        : bstr(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~OwnedBstr() { ::SysFreeString(bstr); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    BSTR bstr;
};

VARIANT Bstr(BSTR text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

VARIANT Long(LONG value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT Bool(bool value) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT ByRef(VARIANT* value) {
    VARIANT v;
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = value;
    return v;
}

VARIANT Cancel(VARIANT_BOOL* cancel) {
    VARIANT v;
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = cancel;
    return v;
}

class CWebBrowser final : public CInPlaceComponent,
                          public IWebBrowser2,
                          public IConnectionPointContainer,
                          public IConnectionPoint,
                          public web::WebViewClient {
public:
    CWebBrowser() : CInPlaceComponent(CLSID_WebBrowser) { m_view = web::WebView::Create(this); }
    bool Ready() const override { return m_view != nullptr; }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        return CInPlaceComponent::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return CInPlaceComponent::AddRef(); }
    ULONG Release() override { return CInPlaceComponent::Release(); }

    // ---- IWebBrowser2 ----
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
        if (!url || !*url) return E_INVALIDARG;
        ApplyHostInfo();
        m_navigated = true;
        m_view->LoadUrl(std::u16string(url, ::SysStringLen(url)));
        return S_OK;
    }
    HRESULT Stop() override {
        m_view->Stop();
        return S_OK;
    }
    HRESULT get_LocationURL(BSTR* url) override {
        if (!url) return E_POINTER;
        std::u16string text = m_view->Url();
        *url = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
    HRESULT get_LocationName(BSTR* name) override {
        if (!name) return E_POINTER;
        std::u16string text = m_view->Title();
        *name = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
    HRESULT get_ReadyState(READYSTATE* state) override {
        if (!state) return E_POINTER;
        *state = !m_navigated          ? READYSTATE_UNINITIALIZED
                 : m_view->IsLoading() ? (m_committed ? READYSTATE_INTERACTIVE : READYSTATE_LOADING)
                                       : READYSTATE_COMPLETE;
        return S_OK;
    }

    // ---- IConnectionPointContainer / IConnectionPoint (DWebBrowserEvents2) ----
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        if (riid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
        *point = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = DIID_DWebBrowserEvents2;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
        if (!container) return E_POINTER;
        *container = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        IDispatch* events = nullptr;
        if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&events))) &&
            FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events)))) {
            return CONNECT_E_CANNOTCONNECT;
        }
        *cookie = ++m_lastCookie;
        m_sinks.push_back({*cookie, events});
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override {
        for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
            if (it->cookie == cookie) {
                IDispatch* events = it->events;
                m_sinks.erase(it);
                events->Release();
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    // ---- What the page does ----
    void OnNavigationRequested(const web::NavigationRequest& request, web::Decision decision) override {
        ApplyHostInfo();
        OwnedBstr url(request.url), target(request.targetFrame), headers(request.headers);
        VARIANT urlValue = Bstr(url.bstr), flags = Long(0), targetValue = Bstr(target.bstr), postData,
                headersValue = Bstr(headers.bstr);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        Fire(DISPID_BEFORENAVIGATE2, {Cancel(&cancel), ByRef(&headersValue), ByRef(&postData), ByRef(&targetValue),
                                      ByRef(&flags), ByRef(&urlValue), Self()});
        cancel ? decision.Refuse() : decision.Allow();
    }
    void OnNewWindowRequested(const web::NavigationRequest& request) override {
        OwnedBstr url(request.url), context(m_view->Url());
        IDispatch* opened = nullptr;
        VARIANT openedValue;
        openedValue.vt = VT_BYREF | VT_DISPATCH;
        openedValue.ppdispVal = &opened;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        Fire(DISPID_NEWWINDOW3, {Bstr(url.bstr), Bstr(context.bstr), Long(0), Cancel(&cancel), openedValue});
        if (opened) opened->Release();
        // No window opens here: a link the handler left alone goes to the desktop's browser, which
        // takes only http and https links.
        if (!cancel && !opened) platform::ShellOpen(u"open", CString(request.url));
    }
    void OnLoadStarted(const std::u16string&) override {
        m_committed = false;
        Fire(DISPID_DOWNLOADBEGIN, {});
    }
    void OnLoadCommitted(const std::u16string& url) override {
        m_committed = true;
        OwnedBstr text(url);
        VARIANT value = Bstr(text.bstr);
        Fire(DISPID_NAVIGATECOMPLETE2, {ByRef(&value), Self()});
    }
    void OnLoadFinished(const std::u16string& url) override {
        OwnedBstr text(url);
        VARIANT value = Bstr(text.bstr);
        Fire(DISPID_DOCUMENTCOMPLETE, {ByRef(&value), Self()});
        Fire(DISPID_DOWNLOADCOMPLETE, {});
    }
    void OnLoadFailed(const std::u16string&, const std::u16string&) override { Fire(DISPID_DOWNLOADCOMPLETE, {}); }
    void OnTitleChanged(const std::u16string& title) override {
        OwnedBstr text(title);
        Fire(DISPID_TITLECHANGE, {Bstr(text.bstr)});
    }
    void OnStatusTextChanged(const std::u16string& status) override {
        OwnedBstr text(status);
        Fire(DISPID_STATUSTEXTCHANGE, {Bstr(text.bstr)});
    }
    void OnProgressChanged(double fraction) override {
        constexpr LONG kMax = 100;
        Fire(DISPID_PROGRESSCHANGE, {Long(kMax), Long(static_cast<LONG>(fraction * kMax + 0.5))});
    }
    void OnDownloadRequested(const web::DownloadRequest&, web::Decision decision) override {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        Fire(DISPID_FILEDOWNLOAD, {Cancel(&cancel), Bool(false)});
        cancel ? decision.Refuse() : decision.Allow();
    }
    void OnCloseRequested() override {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        Fire(DISPID_WINDOWCLOSING, {Cancel(&cancel), Bool(false)});
    }
    void OnExternalCall(const std::u16string& name, const std::vector<std::u16string>& args) override {
        if (!m_external) return;
        IDispatch* external = m_external;
        external->AddRef();
        std::u16string method = name;
        LPOLESTR names[] = {method.data()};
        DISPID id = -1;
        if (SUCCEEDED(external->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) {
            std::vector<std::unique_ptr<OwnedBstr>> texts;
            std::vector<VARIANT> values;
            // DISPPARAMS holds the arguments last first.
            for (auto it = args.rbegin(); it != args.rend(); ++it) {
                texts.push_back(std::make_unique<OwnedBstr>(*it));
                values.push_back(Bstr(texts.back()->bstr));
            }
            DISPPARAMS params;
            params.rgvarg = values.empty() ? nullptr : values.data();
            params.cArgs = static_cast<UINT>(values.size());
            VARIANT result;
            external->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
            ::VariantClear(&result);
        }
        external->Release();
    }
    bool AllowsContextMenu() override {
        IDocHostUIHandler* host = DocumentHost();
        if (!host) return true;
        POINT point;
        bool allowed = host->ShowContextMenu(0, &point, nullptr, nullptr) != S_OK;
        host->Release();
        return allowed;
    }

protected:
    ~CWebBrowser() override {
        for (const Sink& sink : m_sinks) sink.events->Release();
        if (m_external) m_external->Release();
        // The window lets go of the page view before the view goes.
        if (Window() && ::IsWindow(Window())) platform::AttachNativeWidget(Window(), nullptr);
    }
    HRESULT QueryComponentInterface(REFIID riid, void** object) override {
        if (riid == IID_IWebBrowser2 || riid == IID_IDispatch) {
            *object = static_cast<IWebBrowser2*>(this);
        } else if (riid == IID_IConnectionPointContainer) {
            *object = static_cast<IConnectionPointContainer*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    void* NativeWidget() override { return m_view->Widget(); }
    bool WidgetTakesInput() const override { return true; }
    void OnFocus(bool focused) override { m_view->SetFocus(focused); }

private:
    struct Sink {
        DWORD cookie;
        IDispatch* events;
    };

    VARIANT Self() {
        VARIANT v;
        v.vt = VT_DISPATCH;
        v.pdispVal = static_cast<IWebBrowser2*>(this);
        return v;
    }

    IDocHostUIHandler* DocumentHost() {
        IDocHostUIHandler* host = nullptr;
        if (!ClientSite() ||
            FAILED(ClientSite()->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&host)))) {
            return nullptr;
        }
        return host;
    }

    // The container's wishes for the page: scroll bars or none; and its external object, asked for
    // once, which gives the pages their window.external.
    void ApplyHostInfo() {
        IDocHostUIHandler* host = DocumentHost();
        if (!host) return;
        DOCHOSTUIINFO info;
        if (SUCCEEDED(host->GetHostInfo(&info)))
            m_view->SetScrollbarsHidden((info.dwFlags & DOCHOSTUIFLAG_SCROLL_NO) != 0);
        if (!m_askedExternal) {
            m_askedExternal = true;
            IDispatch* external = nullptr;
            if (SUCCEEDED(host->GetExternal(&external)) && external) {
                m_external = external;
                m_view->ProvideExternal();
            }
        }
        host->Release();
    }

    // Calls every connected sink with the arguments (last first, as DISPPARAMS holds them). A sink may
    // disconnect, or its container release this component, while it runs.
    void Fire(DISPID id, std::vector<VARIANT> args) {
        if (m_sinks.empty()) return;
        AddRef();
        std::vector<Sink> sinks = m_sinks;
        for (const Sink& sink : sinks) sink.events->AddRef();
        for (const Sink& sink : sinks) {
            DISPPARAMS params;
            params.rgvarg = args.empty() ? nullptr : args.data();
            params.cArgs = static_cast<UINT>(args.size());
            VARIANT result;
            sink.events->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
            ::VariantClear(&result);
        }
        for (const Sink& sink : sinks) sink.events->Release();
        Release();
    }

    std::unique_ptr<web::WebView> m_view;
    std::vector<Sink> m_sinks;
    DWORD m_lastCookie = 0;
    IDispatch* m_external = nullptr;  // the container's, referenced
    bool m_askedExternal = false;
    bool m_navigated = false;
    bool m_committed = false;
};

}  // namespace

}  // namespace platform::components

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                            void** object) {
    using namespace platform::components;
    return GetComponentClassObject(
        CLSID_WebBrowser, []() -> CInPlaceComponent* { return new (std::nothrow) CWebBrowser(); }, clsid, riid, object);
}
