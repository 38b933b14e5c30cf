// The common part of the platform's built-in components (the web browser and the media player): a
// windowed OLE control activated in place. Activation asks the container's site for its window and
// makes a child window of the core there, in which the component's native widget shows; the site's
// object rects move it; deactivation (and Close) destroys it. Clicking into the widget gives the
// window the focus, which the component passes to its widget. UI thread only.
#pragma once

#include "platform/Ole.h"

namespace platform::components {

class CInPlaceComponent : public IOleObject,
                          public IOleInPlaceObject,
                          public IOleControl,
                          public IPersistStreamInit,
                          public IObjectWithSite {
public:
    explicit CInPlaceComponent(REFCLSID clsid);
    CInPlaceComponent(const CInPlaceComponent&) = delete;
    CInPlaceComponent& operator=(const CInPlaceComponent&) = delete;

    // Whether the component can show here (a display, the libraries it needs); one that cannot is
    // never handed out.
    virtual bool Ready() const = 0;

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- IOleObject ----
    HRESULT SetClientSite(IOleClientSite* site) override;
    HRESULT GetClientSite(IOleClientSite** site) override;
    HRESULT SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) override;
    HRESULT Close(DWORD saveOption) override;
    HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT posRect) override;
    HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;

    // ---- IOleInPlaceObject ----
    HRESULT GetWindow(HWND* window) override;
    HRESULT ContextSensitiveHelp(BOOL enterMode) override;
    HRESULT InPlaceDeactivate() override;
    HRESULT UIDeactivate() override;
    HRESULT SetObjectRects(LPCRECT posRect, LPCRECT clipRect) override;
    HRESULT ReactivateAndUndo() override;

    // ---- IOleControl ----
    HRESULT GetControlInfo(CONTROLINFO* info) override;
    HRESULT OnMnemonic(LPMSG msg) override;
    HRESULT OnAmbientPropertyChange(DISPID id) override;
    HRESULT FreezeEvents(BOOL freeze) override;

    // ---- IPersistStreamInit ----
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT InitNew() override;

    // ---- IObjectWithSite ----
    HRESULT SetSite(IUnknown* site) override;
    HRESULT GetSite(REFIID riid, void** site) override;

protected:
    virtual ~CInPlaceComponent();
    // The interfaces a component adds; E_NOINTERFACE for others.
    virtual HRESULT QueryComponentInterface(REFIID riid, void** object) = 0;
    // The native widget shown in the component's window.
    virtual void* NativeWidget() = 0;
    // Whether the widget handles its own keys and clicks (a page view) rather than only showing.
    virtual bool WidgetTakesInput() const { return false; }
    virtual void OnFocus(bool /*focused*/) {}

    HWND Window() const { return m_hwnd; }
    IOleClientSite* ClientSite() const { return m_site; }
    // Shows or hides the component's window (not the container's).
    void ShowComponentWindow(bool show);

private:
    static LRESULT ComponentWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HRESULT Activate(IOleClientSite* site, HWND parent, LPCRECT posRect);

    ULONG m_ref = 1;
    CLSID m_clsid;
    IOleClientSite* m_site = nullptr;
    IUnknown* m_objectSite = nullptr;
    IOleInPlaceSite* m_inPlaceSite = nullptr;  // while active
    HWND m_hwnd = nullptr;
    RECT m_pos;
    bool m_hasPos = false;
    bool m_hidden = false;
    SIZEL m_extent;
};

// What a component module's DllGetClassObject answers: for its own class `own`, a class factory
// whose instances `make` creates (a component that is not Ready is refused with
// CLASS_E_CLASSNOTAVAILABLE); CLASS_E_CLASSNOTAVAILABLE for any other class.
using ComponentMaker = CInPlaceComponent* (*)();
HRESULT GetComponentClassObject(REFCLSID own, ComponentMaker make, REFCLSID clsid, REFIID riid, void** object);

}  // namespace platform::components
