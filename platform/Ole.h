// The OLE control interfaces between a container and an embedded control, as far as the program's
// ActiveX host and the platform's components use them: the object and its in-place activation, the
// container's site (with windowless drawing and focus), the document host's UI handler, view objects,
// initialisation, and connection points for events. Methods that neither side calls are left out.
#pragma once

#include "platform/Com.h"
#include "platform/Gdi.h"
#include "platform/WinUser.h"

// ---- Structures and constants -----------------------------------------------------------------------

using SIZEL = SIZE;
using LPSIZEL = SIZEL*;
using RECTL = RECT;
using LPRECTL = RECT*;
using LPCRECTL = const RECT*;
using POINTL = POINT;
struct POINTF {
    FLOAT x = 0;
    FLOAT y = 0;
};
using BORDERWIDTHS = RECT;
using LPCBORDERWIDTHS = const RECT*;
// Left incomplete here, so that HACCEL is a pointer type of its own and does not convert from
// other handle types.
struct HACCEL__;
using HACCEL = HACCEL__*;
struct ACCEL {
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};

// The size field is preset by its initialiser; clearing the struct with memset would wipe it. The
// handle alone does not tell the table's length, so haccel and cAccelEntries are set together.
struct OLEINPLACEFRAMEINFO {
    UINT cb = sizeof(OLEINPLACEFRAMEINFO);
    BOOL fMDIApp = FALSE;
    HWND hwndFrame = nullptr;
    HACCEL haccel = nullptr;
    UINT cAccelEntries = 0;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

struct DOCHOSTUIINFO {
    ULONG cbSize = sizeof(DOCHOSTUIINFO);
    DWORD dwFlags = 0;
    DWORD dwDoubleClick = 0;
    OLECHAR* pchHostCss = nullptr;
    OLECHAR* pchHostNS = nullptr;
};

struct CONTROLINFO {
    ULONG cb = sizeof(CONTROLINFO);
    HACCEL hAccel = nullptr;
    USHORT cAccel = 0;
    DWORD dwFlags = 0;
};

// Zero and the negative numbers are verbs that OLE defines; positive ones are the object's own.
// INPLACEACTIVATE stops at being active in place, while UIACTIVATE goes on to take the user
// interface as well.
constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_OPEN = -2;
constexpr LONG OLEIVERB_HIDE = -3;
constexpr LONG OLEIVERB_UIACTIVATE = -4;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;

constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;

// Bits of the status that IOleObject::GetMiscStatus returns, to be tested by mask: 0x180, for
// example, is INSIDEOUT with ACTIVATEWHENVISIBLE.
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
// Asks the container to call SetClientSite before it initialises the object, not after; a control
// that reads ambient properties while initialising needs this order.
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;
constexpr DWORD OLEMISC_NOUIACTIVATE = 0x4000;

constexpr DWORD ACTIVATE_WINDOWLESS = 1;
constexpr DWORD OLEDC_NODRAW = 0x1;
constexpr DWORD OLEDC_PAINTBKGND = 0x2;
constexpr DWORD OLEDC_OFFSCREEN = 0x4;

// Bits for DOCHOSTUIINFO::dwFlags; no 3D border and no scroll bars together give 0x4 | 0x8 = 0xC.
constexpr DWORD DOCHOSTUIFLAG_DIALOG = 0x1;
constexpr DWORD DOCHOSTUIFLAG_DISABLE_HELP_MENU = 0x2;
constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x4;
constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;
constexpr DWORD DOCHOSTUIDBLCLK_DEFAULT = 0;

// The set top bit makes these failure codes; written as unsigned, the values need the cast to
// HRESULT.
constexpr HRESULT INPLACE_E_NOTOOLSPACE = static_cast<HRESULT>(0x800401A1u);
constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004u);

// ---- Interfaces -------------------------------------------------------------------------------------

struct IOleClientSite;
// The interfaces name each other through pointers only, so declarations are enough; IMoniker gets
// no definition in this header at all.
struct IOleContainer;
struct IOleInPlaceActiveObject;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct IEnumUnknown;
struct IMoniker;

// The order of the virtual methods is the call layout. It leaves out some methods of the Windows
// interface, so the slots differ from Windows and both sides must be built against this header;
// adding or moving a method means rebuilding both. The protected non-virtual destructor, as in the
// interfaces below, stops callers from deleting through the pointer: they give up a reference with
// Release.
struct IOleObject : IUnknown {
    // The object keeps a reference to its site while the container keeps one to the object, so the
    // container passes null at teardown to break the cycle.
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    virtual HRESULT SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) = 0;
    virtual HRESULT Close(DWORD saveOption) = 0;
    virtual HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT posRect) = 0;
    // HIMETRIC by OLE convention, hundredths of a millimetre: 2540 is one inch, or 96 pixels at 96
    // dpi.
    virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
    virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
    virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;

protected:
    ~IOleObject() = default;
};

// Base of interfaces on both sides, inherited non-virtually. A class that implements two of them,
// such as IOleInPlaceObject and IOleInPlaceActiveObject, holds two IOleWindow bases, and a cast to
// IOleWindow or IUnknown must go through one of them.
struct IOleWindow : IUnknown {
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;

protected:
    ~IOleWindow() = default;
};

struct IOleInPlaceObject : IOleWindow {
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    // posRect is the object's full area and clipRect the part that may show, both in the parent
    // window's client coordinates; the object draws in their intersection.
    virtual HRESULT SetObjectRects(LPCRECT posRect, LPCRECT clipRect) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;

protected:
    ~IOleInPlaceObject() = default;
};

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
    // An object without a window gets its input here from the container. S_FALSE means not
    // handled, and result then holds nothing of use.
    virtual HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

protected:
    ~IOleInPlaceObjectWindowless() = default;
};

struct IOleInPlaceActiveObject : IOleWindow {
    virtual HRESULT TranslateAccelerator(LPMSG msg) = 0;
    virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
    virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
    virtual HRESULT EnableModeless(BOOL enable) = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};

struct IOleInPlaceUIWindow : IOleWindow {
    virtual HRESULT GetBorder(LPRECT border) = 0;
    // Widths are thicknesses per side, not a rectangle's corners: {0, 30, 0, 0} is a strip of 30
    // pixels along the top. This call only asks; SetBorderSpace takes the space.
    virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS widths) = 0;
    virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS widths) = 0;
    virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) = 0;

protected:
    ~IOleInPlaceUIWindow() = default;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
    virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
    virtual HRESULT EnableModeless(BOOL enable) = 0;
    virtual HRESULT TranslateAccelerator(LPMSG msg, WORD id) = 0;

protected:
    ~IOleInPlaceFrame() = default;
};

struct IOleClientSite : IUnknown {
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
    virtual HRESULT GetContainer(IOleContainer** container) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};

struct IOleContainer : IUnknown {
    virtual HRESULT EnumObjects(DWORD flags, IEnumUnknown** enumerator) = 0;
    virtual HRESULT LockContainer(BOOL lock) = 0;

protected:
    ~IOleContainer() = default;
};

struct IEnumUnknown : IUnknown {
    virtual HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown** enumerator) = 0;

protected:
    ~IEnumUnknown() = default;
};

struct IOleInPlaceSite : IOleWindow {
    // Activation runs from this question through OnInPlaceActivate to OnUIActivate, and
    // deactivation goes back in reverse, with OnUIDeactivate before OnInPlaceDeactivate.
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT posRect,
                                     LPRECT clipRect, LPOLEINPLACEFRAMEINFO frameInfo) = 0;
    virtual HRESULT Scroll(SIZE extent) = 0;
    virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;
    virtual HRESULT DiscardUndoState() = 0;
    virtual HRESULT DeactivateAndUndo() = 0;
    // The object asks for a new place here and leaves it to the container to call SetObjectRects,
    // rather than moving itself.
    virtual HRESULT OnPosRectChange(LPCRECT posRect) = 0;

protected:
    ~IOleInPlaceSite() = default;
};

struct IOleInPlaceSiteEx : IOleInPlaceSite {
    // Takes the place of OnInPlaceActivate when the site supports this interface; flags carries
    // ACTIVATE_WINDOWLESS for an object that will create no window.
    virtual HRESULT OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) = 0;
    virtual HRESULT OnInPlaceDeactivateEx(BOOL noRedraw) = 0;
    virtual HRESULT RequestUIActivate() = 0;

protected:
    ~IOleInPlaceSiteEx() = default;
};

// Inside a class derived from this one, names such as GetDC and SetFocus hide global functions of
// the same name, which then need a leading "::".
struct IOleInPlaceSiteWindowless : IOleInPlaceSiteEx {
    virtual HRESULT CanWindowlessActivate() = 0;
    // The answer is the HRESULT itself, S_OK or S_FALSE, not a window handle.
    virtual HRESULT GetCapture() = 0;
    virtual HRESULT SetCapture(BOOL capture) = 0;
    virtual HRESULT GetFocus() = 0;
    virtual HRESULT SetFocus(BOOL focus) = 0;
    virtual HRESULT GetDC(LPCRECT rect, DWORD flags, HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT InvalidateRect(LPCRECT rect, BOOL erase) = 0;
    virtual HRESULT InvalidateRgn(HRGN region, BOOL erase) = 0;
    virtual HRESULT ScrollRect(INT dx, INT dy, LPCRECT scroll, LPCRECT clip) = 0;
    virtual HRESULT AdjustRect(LPRECT rect) = 0;
    virtual HRESULT OnDefWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

protected:
    ~IOleInPlaceSiteWindowless() = default;
};

struct IOleControl : IUnknown {
    virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
    virtual HRESULT OnMnemonic(LPMSG msg) = 0;
    virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
    virtual HRESULT FreezeEvents(BOOL freeze) = 0;

protected:
    ~IOleControl() = default;
};

struct IOleControlSite : IUnknown {
    virtual HRESULT OnControlInfoChanged() = 0;
    virtual HRESULT LockInPlaceActive(BOOL lock) = 0;
    virtual HRESULT GetExtendedControl(IDispatch** control) = 0;
    // The flags choose the direction, so either point can be the input and the other the output.
    virtual HRESULT TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) = 0;
    virtual HRESULT TranslateAccelerator(LPMSG msg, DWORD modifiers) = 0;
    virtual HRESULT OnFocus(BOOL gotFocus) = 0;
    virtual HRESULT ShowPropertyFrame() = 0;

protected:
    ~IOleControlSite() = default;
};

struct IObjectWithSite : IUnknown {
    virtual HRESULT SetSite(IUnknown* site) = 0;
    virtual HRESULT GetSite(REFIID riid, void** site) = 0;

protected:
    ~IObjectWithSite() = default;
};

// What a hosted browser asks its container about its user interface.
struct IDocHostUIHandler : IUnknown {
    // S_OK tells the browser that the host has dealt with the menu; S_FALSE lets it show its own.
    virtual HRESULT ShowContextMenu(DWORD id, POINT* point, IUnknown* commandTarget, IDispatch* object) = 0;
    virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info) = 0;
    virtual HRESULT ShowUI(DWORD id, IOleInPlaceActiveObject* active, IUnknown* commandTarget, IOleInPlaceFrame* frame,
                           IOleInPlaceUIWindow* doc) = 0;
    virtual HRESULT HideUI() = 0;
    virtual HRESULT UpdateUI() = 0;
    virtual HRESULT EnableModeless(BOOL enable) = 0;
    virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
    virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
    virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) = 0;
    virtual HRESULT TranslateAccelerator(LPMSG msg, const GUID* group, DWORD id) = 0;
    virtual HRESULT GetOptionKeyPath(LPOLESTR* key, DWORD reserved) = 0;
    virtual HRESULT GetDropTarget(IUnknown* dropTarget, IUnknown** replacement) = 0;
    virtual HRESULT GetExternal(IDispatch** external) = 0;
    virtual HRESULT TranslateUrl(DWORD translate, LPOLESTR url, LPOLESTR* translated) = 0;
    virtual HRESULT FilterDataObject(IUnknown* data, IUnknown** filtered) = 0;

protected:
    ~IDocHostUIHandler() = default;
};

using DVTARGETDEVICE = void;
using ContinueDrawProc = BOOL (*)(ULONG_PTR);

struct IViewObject : IUnknown {
    virtual HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDev, HDC draw,
                         LPCRECTL bounds, LPCRECTL wBounds, ContinueDrawProc cont, ULONG_PTR continueArg) = 0;

protected:
    ~IViewObject() = default;
};

struct IViewObject2 : IViewObject {
    // Differs from IOleObject::GetExtent in its parameters, so a class with both interfaces needs
    // two overrides.
    virtual HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) = 0;

protected:
    ~IViewObject2() = default;
};

struct IViewObjectEx : IViewObject2 {
    virtual HRESULT GetRect(DWORD aspect, LPRECTL rect) = 0;

protected:
    ~IViewObjectEx() = default;
};

struct IPersistStreamInit : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

struct IConnectionPoint;
struct IConnectionPointContainer : IUnknown {
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // The point keeps a reference to the sink until Unadvise gets the same cookie back. A sink
    // that owns the control must therefore unadvise first, or neither is ever freed.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

// Declarations only: each identifier that is used needs one definition in a source file, and a new
// interface needs its own before QueryInterface can ask for it.
extern const IID IID_IOleObject;
extern const IID IID_IOleWindow;
extern const IID IID_IOleInPlaceObject;
extern const IID IID_IOleInPlaceObjectWindowless;
extern const IID IID_IOleInPlaceActiveObject;
extern const IID IID_IOleInPlaceUIWindow;
extern const IID IID_IOleInPlaceFrame;
extern const IID IID_IOleClientSite;
extern const IID IID_IOleContainer;
extern const IID IID_IEnumUnknown;
extern const IID IID_IOleInPlaceSite;
extern const IID IID_IOleInPlaceSiteEx;
extern const IID IID_IOleInPlaceSiteWindowless;
extern const IID IID_IOleControl;
extern const IID IID_IOleControlSite;
extern const IID IID_IObjectWithSite;
extern const IID IID_IDocHostUIHandler;
extern const IID IID_IViewObject;
extern const IID IID_IViewObject2;
extern const IID IID_IViewObjectEx;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;

// Keeps a control running while its container holds it in place; nothing needs to be done here
// beyond checking the object.
HRESULT OleLockRunning(IUnknown* object, BOOL lock, BOOL lastUnlockCloses);
