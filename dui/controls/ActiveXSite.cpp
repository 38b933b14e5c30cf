/*
 * Hosts an ActiveX control inside a DUI control: the site answers the COM calls that the hosted
 * object makes for a window, device contexts, focus and activation. It draws on the owner,
 * m_pOwner, for geometry, visibility and the object itself, and many calls return E_UNEXPECTED
 * without one. Activation takes the object's in-place interface, creates the child window and
 * passes on the rectangles; deactivation releases and destroys them again. The enumerator, frame
 * and command handler are small reference-counted objects that the site creates on request and
 * that delete themselves at their last Release.
 */
#include "dui/controls/ActiveXSite.h"

#include <new>

#include "dui/controls/ActiveXWnd.h"
#include "dui/controls/DuiActiveX.h"
#include "platform/WindowDC.h"

namespace {

// An empty accelerator table handed to in-place controls.
ACCEL g_emptyAccelerators[1];

}  // namespace

// ---- CActiveXCtrl -------------------------------------------------------------------------------------

CActiveXCtrl::CActiveXCtrl() = default;

CActiveXCtrl::~CActiveXCtrl() = default;

// Also false without an owner. The callers that test only this then answer S_FALSE, not an error.
bool CActiveXCtrl::OwnerVisible() const { return m_pOwner && m_pOwner->IsControlVisible(); }

HRESULT CActiveXCtrl::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // Each interface is a different base of this class, so the cast chooses the pointer that
    // matches the id. IUnknown must give the same pointer each time, since COM compares those
    // pointers to tell objects apart.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
        *ppvObject = static_cast<IOleClientSite*>(this);
    } else if (riid == IID_IOleInPlaceSiteWindowless || riid == IID_IOleInPlaceSiteEx || riid == IID_IOleInPlaceSite ||
               riid == IID_IOleWindow) {
        *ppvObject = static_cast<IOleInPlaceSiteWindowless*>(this);
    } else if (riid == IID_IOleControlSite) {
        *ppvObject = static_cast<IOleControlSite*>(this);
    } else if (riid == IID_IObjectWithSite) {
        *ppvObject = static_cast<IObjectWithSite*>(this);
    } else if (riid == IID_IOleContainer) {
        *ppvObject = static_cast<IOleContainer*>(this);
    } else if (riid == IID_IDocHostUIHandler) {
        *ppvObject = static_cast<IDocHostUIHandler*>(this);
    }
    if (!*ppvObject) return E_NOINTERFACE;
    // The returned pointer carries a reference that the caller has to release.
    AddRef();
    return S_OK;
}

ULONG CActiveXCtrl::AddRef() { return ++m_dwRef; }

ULONG CActiveXCtrl::Release() {
    // The count is copied because the member no longer exists after delete this.
    LONG lRef = static_cast<LONG>(--m_dwRef);
    if (lRef == 0) {
        // The window goes first: it was built with a pointer to this site, so it must not outlive
        // it.
        DestroyActiveXWnd();
        if (m_pUnkSite) m_pUnkSite->Release();
        m_pUnkSite = nullptr;
        if (m_pViewObject) m_pViewObject->Release();
        m_pViewObject = nullptr;
        if (m_pInPlaceObject) m_pInPlaceObject->Release();
        m_pInPlaceObject = nullptr;
        delete this;
    }
    return static_cast<ULONG>(lRef);
}

// The site holds one reference to the object it was given; passing null only drops the old one.
HRESULT CActiveXCtrl::SetSite(IUnknown* pUnkSite) {
    if (m_pUnkSite) {
        m_pUnkSite->Release();
        m_pUnkSite = nullptr;
    }
    if (pUnkSite) {
        m_pUnkSite = pUnkSite;
        m_pUnkSite->AddRef();
    }
    return S_OK;
}

HRESULT CActiveXCtrl::GetSite(REFIID riid, void** ppvSite) {
    if (!ppvSite) return E_POINTER;
    *ppvSite = nullptr;
    if (!m_pUnkSite) return E_FAIL;
    // QueryInterface adds the reference for the caller, so none is added here.
    return m_pUnkSite->QueryInterface(riid, ppvSite);
}

HRESULT CActiveXCtrl::SaveObject() { return E_NOTIMPL; }

HRESULT CActiveXCtrl::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
}

HRESULT CActiveXCtrl::GetContainer(IOleContainer** ppContainer) {
    if (!ppContainer) return E_POINTER;
    *ppContainer = nullptr;
    // Starting from a failure code makes the case without a site take the same fallback as a site
    // that has no container.
    HRESULT hr = E_NOTIMPL;
    if (m_pUnkSite) hr = m_pUnkSite->QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(ppContainer));
    // This object is a container itself and stands in when the outer site offers none.
    if (FAILED(hr)) hr = QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(ppContainer));
    return hr;
}

// Paints the object straight into the owner's window, outside the normal paint cycle. Without a
// view object nothing is drawn and the call still succeeds.
HRESULT CActiveXCtrl::ShowObject() {
    if (!m_pOwner) return E_UNEXPECTED;
    HWND hwnd = m_pOwner->GetNativeHWnd();
    HDC hDC = ::GetDC(hwnd);
    if (!hDC) return E_FAIL;
    CRect rc = m_pOwner->GetRect();
    if (m_pViewObject) {
        m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, hDC, &rc, &rc, nullptr, 0);
    }
    ::ReleaseDC(hwnd, hDC);
    return S_OK;
}

HRESULT CActiveXCtrl::OnShowWindow(BOOL) { return E_NOTIMPL; }

HRESULT CActiveXCtrl::RequestNewObjectLayout() { return E_NOTIMPL; }

// Allows windowless activation. Which kind the control chose arrives later, in the flags of
// OnInPlaceActivateEx.
HRESULT CActiveXCtrl::CanWindowlessActivate() { return S_OK; }

HRESULT CActiveXCtrl::GetCapture() {
    if (!OwnerVisible()) return S_FALSE;
    // Answers from the flag that SetCapture keeps and does not ask Windows who holds the mouse.
    return m_bCaptured ? S_OK : S_FALSE;
}

HRESULT CActiveXCtrl::SetCapture(BOOL fCapture) {
    if (!m_pOwner) return E_UNEXPECTED;
    m_bCaptured = (fCapture == TRUE);
    if (m_bCaptured) {
        ::SetCapture(m_pOwner->GetNativeHWnd());
    } else {
        ::ReleaseCapture();
    }
    return S_OK;
}

HRESULT CActiveXCtrl::GetFocus() {
    if (!OwnerVisible()) return S_FALSE;
    return m_bFocused ? S_OK : S_FALSE;
}

HRESULT CActiveXCtrl::SetFocus(BOOL fFocus) {
    if (!m_pOwner) return E_UNEXPECTED;
    if (!OwnerVisible()) return S_FALSE;
    // Only gaining focus is passed on to the owner; losing it just clears the flag that GetFocus
    // reads.
    if (fFocus) m_pOwner->SetControlFocus(TRUE);
    m_bFocused = (fFocus == TRUE);
    return S_OK;
}

// A successful call must be paired with ReleaseDC, which gives the context back to the same owner
// window. A hidden control gets S_FALSE and a null context.
HRESULT CActiveXCtrl::GetDC(LPCRECT, DWORD grfFlags, HDC* phDC) {
    if (!phDC) return E_POINTER;
    *phDC = nullptr;
    if (!m_pOwner) return E_UNEXPECTED;
    if (!OwnerVisible()) return S_FALSE;
    *phDC = ::GetDC(m_pOwner->GetNativeHWnd());
    if (!*phDC) return E_FAIL;
    if (grfFlags & OLEDC_PAINTBKGND) {
        CRect rc = m_pOwner->GetRect();
        // A windowless control draws in the owner's coordinates, so its rectangle stays as it is.
        // A control with its own window starts at that window's origin, so the rectangle is moved
        // to 0,0.
        if (!m_bWindowless) rc.OffsetRect(-rc.left, -rc.top);
        ::FillRect(*phDC, &rc, ::GetSysColorBrush(COLOR_WINDOW));
    }
    return S_OK;
}

HRESULT CActiveXCtrl::ReleaseDC(HDC hDC) {
    if (!m_pOwner) return E_UNEXPECTED;
    ::ReleaseDC(m_pOwner->GetNativeHWnd(), hDC);
    return S_OK;
}

// The passed rectangle is not used; the owner is asked to update the control instead.
HRESULT CActiveXCtrl::InvalidateRect(LPCRECT, BOOL) {
    if (!m_pOwner) return E_UNEXPECTED;
    if (!OwnerVisible()) return S_FALSE;
    if (!m_pOwner->GetNativeHWnd()) return E_FAIL;
    m_pOwner->UpdateControl(FALSE, FALSE);
    return S_OK;
}

HRESULT CActiveXCtrl::InvalidateRgn(HRGN hRGN, BOOL fErase) {
    if (!m_pOwner) return E_UNEXPECTED;
    // The region's bounding box is invalidated (a null region: the whole window).
    RECT box{};
    // GetRgnBox returns 0 only on an error; an empty region has its own nonzero result and goes
    // on.
    if (hRGN && ::GetRgnBox(hRGN, &box) == 0) return E_FAIL;
    return ::InvalidateRect(m_pOwner->GetNativeHWnd(), hRGN ? &box : nullptr, fErase) ? S_OK : E_FAIL;
}

HRESULT CActiveXCtrl::ScrollRect(INT, INT, LPCRECT, LPCRECT) { return S_OK; }

HRESULT CActiveXCtrl::AdjustRect(LPRECT) { return S_OK; }

// Gives the message its default handling on the owner's window. A caller that does not need the
// result may pass null for it.
HRESULT CActiveXCtrl::OnDefWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) {
    if (!m_pOwner) return E_UNEXPECTED;
    LRESULT result = ::DefWindowProcW(m_pOwner->GetNativeHWnd(), msg, wParam, lParam);
    if (plResult) *plResult = result;
    return S_OK;
}

// Both ways of activating end here. The control must already exist in the owner's m_pUnk, which is
// locked as running before its interface is fetched.
HRESULT CActiveXCtrl::OnInPlaceActivateEx(BOOL*, DWORD dwFlags) {
    if (!m_pOwner) return E_UNEXPECTED;
    if (!m_pOwner->m_pUnk) return E_UNEXPECTED;
    ::OleLockRunning(m_pOwner->m_pUnk, TRUE, FALSE);
    HRESULT hr = E_FAIL;
    // A second activation may come without a deactivation between, so the old reference is
    // released before the pointer is overwritten.
    if (m_pInPlaceObject) {
        m_pInPlaceObject->Release();
        m_pInPlaceObject = nullptr;
    }
    if (dwFlags & ACTIVATE_WINDOWLESS) {
        m_bWindowless = true;
        hr = m_pOwner->m_pUnk->QueryInterface(IID_IOleInPlaceObjectWindowless,
                                              reinterpret_cast<void**>(&m_pInPlaceObject));
    } else {
        m_bWindowless = false;
        hr = m_pOwner->m_pUnk->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_pInPlaceObject));
    }
    // Windowless controls have the window too: it gives them their device contexts.
    HRESULT created = CreateActiveXWnd();
    // A missing interface is the failure reported first; a window failure counts only when the
    // interface was found.
    if (SUCCEEDED(hr) && FAILED(created)) hr = created;
    if (m_pInPlaceObject) {
        CRect rc = m_pOwner->GetRect();
        // For an owner rectangle of 10,20,110,70 a windowed control gets 0,0,100,50, and a
        // windowless one gets the rectangle unchanged.
        if (!m_bWindowless) rc.OffsetRect(-rc.left, -rc.top);
        m_pInPlaceObject->SetObjectRects(&rc, &rc);
    }
    // Stays false if either the interface or the window failed, even though the interface pointer
    // may be held by then.
    m_bInPlaceActive = SUCCEEDED(hr);
    return hr;
}

// Releases the in-place interface and destroys the window, so a later activation has to fetch and
// create both anew.
HRESULT CActiveXCtrl::OnInPlaceDeactivateEx(BOOL) {
    m_bInPlaceActive = false;
    if (m_pInPlaceObject) {
        m_pInPlaceObject->Release();
        m_pInPlaceObject = nullptr;
    }
    DestroyActiveXWnd();
    return S_OK;
}

HRESULT CActiveXCtrl::RequestUIActivate() { return S_OK; }

HRESULT CActiveXCtrl::CanInPlaceActivate() { return S_OK; }

// The older call carries no flags, so 0 selects the branch for a control with its own window.
HRESULT CActiveXCtrl::OnInPlaceActivate() {
    BOOL bDummy = FALSE;
    return OnInPlaceActivateEx(&bDummy, 0);
}

HRESULT CActiveXCtrl::OnUIActivate() {
    m_bUIActivated = true;
    return S_OK;
}

HRESULT CActiveXCtrl::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                       LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) {
    // The frame information is optional and tested separately below; the other four pointers are
    // required.
    if (!ppFrame || !ppDoc || !lprcPosRect || !lprcClipRect) return E_POINTER;
    *ppFrame = nullptr;
    *ppDoc = nullptr;
    // Both interface results are null by now. The document window stays null even on success,
    // which tells the object that frame and document share one window.
    if (!m_pOwner) return E_UNEXPECTED;
    *ppFrame = new (std::nothrow) CActiveXFrameWnd(m_pOwner);
    if (!*ppFrame) return E_OUTOFMEMORY;
    // Position and clip are both the full owner rectangle, in the owner's coordinates, with no
    // shift to 0,0.
    CRect rc = m_pOwner->GetRect();
    *lprcPosRect = rc;
    *lprcClipRect = rc;
    if (lpFrameInfo) {
        lpFrameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
        lpFrameInfo->fMDIApp = FALSE;
        // The same window that CActiveXFrameWnd::GetWindow returns, so the object sees one frame
        // by either route.
        lpFrameInfo->hwndFrame = m_pOwner->GetPaintHWnd();
        lpFrameInfo->haccel = reinterpret_cast<HACCEL>(g_emptyAccelerators);
        lpFrameInfo->cAccelEntries = 1;
    }
    return S_OK;
}

HRESULT CActiveXCtrl::Scroll(SIZE) { return E_NOTIMPL; }

HRESULT CActiveXCtrl::OnUIDeactivate(BOOL) {
    m_bUIActivated = false;
    return S_OK;
}

// The argument makes no difference, since OnInPlaceDeactivateEx does not read it.
HRESULT CActiveXCtrl::OnInPlaceDeactivate() { return OnInPlaceDeactivateEx(TRUE); }

HRESULT CActiveXCtrl::DiscardUndoState() { return E_NOTIMPL; }

HRESULT CActiveXCtrl::DeactivateAndUndo() { return E_NOTIMPL; }

HRESULT CActiveXCtrl::OnPosRectChange(LPCRECT) { return E_NOTIMPL; }

HRESULT CActiveXCtrl::GetWindow(HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    *phwnd = nullptr;
    if (!m_pOwner) return E_UNEXPECTED;
    if (!OwnerVisible()) return S_FALSE;
    // The window is made on demand, so the object may ask for it before it is activated.
    if (!m_pWindow) CreateActiveXWnd();
    // CreateActiveXWnd keeps its window object even when Init returned no handle, so both are
    // tested.
    if (!m_pWindow || !m_pWindow->GetHWND()) return E_FAIL;
    *phwnd = m_pWindow->GetHWND();
    return S_OK;
}

HRESULT CActiveXCtrl::ContextSensitiveHelp(BOOL) { return S_OK; }

HRESULT CActiveXCtrl::OnControlInfoChanged() { return S_OK; }

HRESULT CActiveXCtrl::LockInPlaceActive(BOOL) { return S_OK; }

// Hands out the hosted object's own IDispatch, with no wrapper that adds properties of the
// container.
HRESULT CActiveXCtrl::GetExtendedControl(IDispatch** ppDisp) {
    if (!ppDisp) return E_POINTER;
    *ppDisp = nullptr;
    if (!m_pOwner) return E_UNEXPECTED;
    if (!m_pOwner->m_pUnk) return E_FAIL;
    return m_pOwner->m_pUnk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppDisp));
}

HRESULT CActiveXCtrl::TransformCoords(POINTL*, POINTF*, DWORD) { return S_OK; }

// S_FALSE says that the key was not handled here, so the control goes on with it.
HRESULT CActiveXCtrl::TranslateAccelerator(LPMSG, DWORD) { return S_FALSE; }

// The control reports a change that has already happened, so only the flag is set and the owner's
// focus is not moved as in SetFocus.
HRESULT CActiveXCtrl::OnFocus(BOOL fGotFocus) {
    m_bFocused = (fGotFocus == TRUE);
    return S_OK;
}

HRESULT CActiveXCtrl::ShowPropertyFrame() { return E_NOTIMPL; }

// The enumeration holds at most the one hosted object. The flags that could narrow it are not
// read, and an owner without an object gives an empty enumeration.
HRESULT CActiveXCtrl::EnumObjects(DWORD, IEnumUnknown** ppenum) {
    if (!ppenum) return E_POINTER;
    *ppenum = nullptr;
    if (!m_pOwner) return E_UNEXPECTED;
    *ppenum = new (std::nothrow) CActiveXEnum(m_pOwner->m_pUnk);
    return *ppenum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CActiveXCtrl::LockContainer(BOOL fLock) {
    m_bLocked = fLock != FALSE;
    return S_OK;
}

HRESULT CActiveXCtrl::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
    if (!m_pOwner) return E_NOTIMPL;
    // S_OK: the container took the menu (none shows); S_FALSE: the browser shows its own.
    return m_pOwner->m_bShowContextMenu ? S_FALSE : S_OK;
}

HRESULT CActiveXCtrl::GetHostInfo(DOCHOSTUIINFO* pInfo) {
    if (!pInfo) return E_POINTER;
    if (!m_pOwner) return E_UNEXPECTED;
    pInfo->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    // Flags are added to those already in the structure, not set in place of them.
    pInfo->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER;
    if (!m_pOwner->m_bShowScroll) pInfo->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
    return S_OK;
}

HRESULT CActiveXCtrl::ShowUI(DWORD, IOleInPlaceActiveObject*, IUnknown*, IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
    return S_OK;
}

HRESULT CActiveXCtrl::HideUI() { return S_OK; }

HRESULT CActiveXCtrl::UpdateUI() { return S_OK; }

HRESULT CActiveXCtrl::EnableModeless(BOOL) { return E_NOTIMPL; }

HRESULT CActiveXCtrl::OnDocWindowActivate(BOOL) { return E_NOTIMPL; }

HRESULT CActiveXCtrl::OnFrameWindowActivate(BOOL) { return E_NOTIMPL; }

HRESULT CActiveXCtrl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return E_NOTIMPL; }

// S_FALSE leaves the key to the browser's own handling.
HRESULT CActiveXCtrl::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }

HRESULT CActiveXCtrl::GetOptionKeyPath(LPOLESTR* pchKey, DWORD) {
    if (pchKey) *pchKey = nullptr;
    return E_NOTIMPL;
}

HRESULT CActiveXCtrl::GetDropTarget(IUnknown*, IUnknown** ppDropTarget) {
    if (ppDropTarget) *ppDropTarget = nullptr;
    return E_NOTIMPL;
}

// Each call makes a new handler, so the name that one remembers is not shared with another.
HRESULT CActiveXCtrl::GetExternal(IDispatch** ppDispatch) {
    if (!ppDispatch) return E_POINTER;
    *ppDispatch = new (std::nothrow) CActiveXCommandHandler();
    return *ppDispatch ? S_OK : E_OUTOFMEMORY;
}

// The null result with E_NOTIMPL tells the browser to use the address as it stands.
HRESULT CActiveXCtrl::TranslateUrl(DWORD, LPOLESTR, LPOLESTR* ppchURLOut) {
    if (ppchURLOut) *ppchURLOut = nullptr;
    return E_NOTIMPL;
}

HRESULT CActiveXCtrl::FilterDataObject(IUnknown*, IUnknown** ppDORet) {
    if (ppDORet) *ppDORet = nullptr;
    return E_NOTIMPL;
}

// Does nothing when the window object exists, so activation and GetWindow can both call it in
// either order.
HRESULT CActiveXCtrl::CreateActiveXWnd() {
    if (m_pWindow) return S_OK;
    m_pWindow.reset(new (std::nothrow) CActiveXWnd(this));
    if (!m_pWindow) return E_OUTOFMEMORY;
    HWND hwnd = m_pWindow->Init(m_pOwner ? m_pOwner->GetPaintHWnd() : nullptr);
    // The owner keeps the handle as well, beside the one in the window object.
    if (m_pOwner) m_pOwner->m_hwndNative = hwnd;
    return S_OK;
}

// May be called when there is no window, as in the last Release after a deactivation.
void CActiveXCtrl::DestroyActiveXWnd() {
    if (!m_pWindow) return;
    // Windows destroys child windows along with their parent, so the handle may be dead already
    // and is tested first.
    if (::IsWindow(m_pWindow->GetHWND())) ::DestroyWindow(m_pWindow->GetHWND());
    m_pWindow.reset();
}

// ---- CActiveXEnum -------------------------------------------------------------------------------------

CActiveXEnum::CActiveXEnum(IUnknown* pUnk) : m_pUnk(pUnk) {
    // The enumerator holds its own reference, so the object stays alive even if the owner lets go
    // of it meanwhile.
    if (m_pUnk) m_pUnk->AddRef();
}

CActiveXEnum::~CActiveXEnum() {
    if (m_pUnk) m_pUnk->Release();
}

HRESULT CActiveXEnum::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumUnknown) return E_NOINTERFACE;
    *ppvObject = static_cast<IEnumUnknown*>(this);
    AddRef();
    return S_OK;
}

ULONG CActiveXEnum::AddRef() { return ++m_dwRef; }

ULONG CActiveXEnum::Release() {
    ULONG ref = --m_dwRef;
    if (ref == 0) delete this;
    return ref;
}

HRESULT CActiveXEnum::Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) {
    if (pceltFetched) *pceltFetched = 0;
    if (!rgelt) return E_POINTER;
    // The position is raised before the test. After Reset the first Next sees 1 and gives the
    // object, and the second sees 2 and returns S_FALSE.
    if (++m_iPos > 1 || !m_pUnk || celt == 0) return S_FALSE;
    *rgelt = m_pUnk;
    (*rgelt)->AddRef();
    if (pceltFetched) *pceltFetched = 1;
    return S_OK;
}

// Skip(1) after Reset passes over the only object: the following Next raises the position to 2 and
// finds nothing.
HRESULT CActiveXEnum::Skip(ULONG celt) {
    m_iPos += celt;
    return S_OK;
}

HRESULT CActiveXEnum::Reset() {
    m_iPos = 0;
    return S_OK;
}

HRESULT CActiveXEnum::Clone(IEnumUnknown**) { return E_NOTIMPL; }

// ---- CActiveXFrameWnd ---------------------------------------------------------------------------------

CActiveXFrameWnd::CActiveXFrameWnd(CDuiActiveX* pOwner) : m_pOwner(pOwner) {}

// Gives back the reference taken in SetActiveObject, if the object never cleared it with a null
// pointer.
CActiveXFrameWnd::~CActiveXFrameWnd() {
    if (m_pActiveObject) m_pActiveObject->Release();
}

HRESULT CActiveXFrameWnd::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // IOleInPlaceFrame derives from the other three interfaces in one line, so a single cast
    // serves all four ids.
    if (riid != IID_IUnknown && riid != IID_IOleWindow && riid != IID_IOleInPlaceUIWindow &&
        riid != IID_IOleInPlaceFrame) {
        return E_NOINTERFACE;
    }
    *ppvObject = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    return S_OK;
}

ULONG CActiveXFrameWnd::AddRef() { return ++m_dwRef; }

ULONG CActiveXFrameWnd::Release() {
    ULONG ref = --m_dwRef;
    if (ref == 0) delete this;
    return ref;
}

HRESULT CActiveXFrameWnd::GetWindow(HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    *phwnd = nullptr;
    if (!m_pOwner) return E_UNEXPECTED;
    *phwnd = m_pOwner->GetPaintHWnd();
    return S_OK;
}

HRESULT CActiveXFrameWnd::ContextSensitiveHelp(BOOL) { return S_OK; }

HRESULT CActiveXFrameWnd::GetBorder(LPRECT) { return S_OK; }

// Refuses space for toolbars along the border, so the object has to do without them or show them
// elsewhere.
HRESULT CActiveXFrameWnd::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }

HRESULT CActiveXFrameWnd::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }

HRESULT CActiveXFrameWnd::SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR) {
    // The new object gets its reference before the old one is released. If both are the same
    // object, the other order could destroy it in between. Null just clears the active object.
    if (pActiveObject) pActiveObject->AddRef();
    if (m_pActiveObject) m_pActiveObject->Release();
    m_pActiveObject = pActiveObject;
    return S_OK;
}

HRESULT CActiveXFrameWnd::SetStatusText(LPCOLESTR) { return S_OK; }

HRESULT CActiveXFrameWnd::EnableModeless(BOOL) { return S_OK; }

HRESULT CActiveXFrameWnd::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

// ---- CActiveXCommandHandler ---------------------------------------------------------------------------

HRESULT CActiveXCommandHandler::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (riid != IID_IDispatch) return E_NOINTERFACE;
    *ppvObject = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG CActiveXCommandHandler::AddRef() { return ++m_dwRef; }

ULONG CActiveXCommandHandler::Release() {
    ULONG ref = --m_dwRef;
    if (ref == 0) delete this;
    return ref;
}

HRESULT CActiveXCommandHandler::GetTypeInfoCount(UINT*) { return S_OK; }

HRESULT CActiveXCommandHandler::GetTypeInfo(UINT, LCID, ITypeInfo**) { return S_OK; }

// Any first name is accepted and given the id 1, so a script's lookup does not fail for an unknown
// name. The name itself is kept in m_strName, because the id alone cannot tell one from another.
HRESULT CActiveXCommandHandler::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
    if (!rgszNames || cNames == 0 || !rgszNames[0] || !rgDispId) return E_INVALIDARG;
    CString name(rgszNames[0]);
    if (name != m_strName) m_strName = name;
    rgDispId[0] = 1;
    return S_OK;
}

// Reports success for any id and arguments without acting on them, and leaves the result variable
// as the caller set it.
HRESULT CActiveXCommandHandler::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return S_OK;
}
