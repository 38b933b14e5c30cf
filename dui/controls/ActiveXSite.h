// The container side of an embedded ActiveX control: the client site CActiveXCtrl that the ActiveX
// host gives the control (in-place activation in a child window, windowless drawing, focus and
// capture, the document host's UI answers), and the small objects it hands out: the frame
// (CActiveXFrameWnd), the enumerator of the container's objects (CActiveXEnum) and the external
// object of a hosted page (CActiveXCommandHandler). Everything runs on the UI thread.
#pragma once

#include <atomic>
#include <memory>

#include "platform/Ole.h"

class CDuiActiveX;
class CActiveXWnd;

class CActiveXCtrl : public IOleClientSite,
                     public IOleInPlaceSiteWindowless,
                     public IOleControlSite,
                     public IObjectWithSite,
                     public IOleContainer,
                     public IDocHostUIHandler {
    friend class CDuiActiveX;
    friend class CActiveXWnd;

public:
    CActiveXCtrl();
    CActiveXCtrl(const CActiveXCtrl&) = delete;
    CActiveXCtrl& operator=(const CActiveXCtrl&) = delete;

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    // At 0: the window is destroyed, the site object, view object and in-place object are released
    // and the site is deleted.
    ULONG Release() override;

    // ---- IObjectWithSite ----
    HRESULT SetSite(IUnknown* pUnkSite) override;
    HRESULT GetSite(REFIID riid, void** ppvSite) override;

    // ---- IOleClientSite ----
    HRESULT SaveObject() override;
    HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
    HRESULT GetContainer(IOleContainer** ppContainer) override;
    HRESULT ShowObject() override;
    HRESULT OnShowWindow(BOOL fShow) override;
    HRESULT RequestNewObjectLayout() override;

    // ---- IOleInPlaceSiteWindowless ----
    HRESULT CanWindowlessActivate() override;
    HRESULT GetCapture() override;
    HRESULT SetCapture(BOOL fCapture) override;
    HRESULT GetFocus() override;
    HRESULT SetFocus(BOOL fFocus) override;
    HRESULT GetDC(LPCRECT pRect, DWORD grfFlags, HDC* phDC) override;
    HRESULT ReleaseDC(HDC hDC) override;
    HRESULT InvalidateRect(LPCRECT pRect, BOOL fErase) override;
    HRESULT InvalidateRgn(HRGN hRGN, BOOL fErase) override;
    HRESULT ScrollRect(INT dx, INT dy, LPCRECT pRectScroll, LPCRECT pRectClip) override;
    HRESULT AdjustRect(LPRECT prc) override;
    HRESULT OnDefWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) override;

    // ---- IOleInPlaceSiteEx ----
    HRESULT OnInPlaceActivateEx(BOOL* pfNoRedraw, DWORD dwFlags) override;
    HRESULT OnInPlaceDeactivateEx(BOOL fNoRedraw) override;
    HRESULT RequestUIActivate() override;

    // ---- IOleInPlaceSite ----
    HRESULT CanInPlaceActivate() override;
    HRESULT OnInPlaceActivate() override;
    HRESULT OnUIActivate() override;
    HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                             LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override;
    HRESULT Scroll(SIZE scrollExtant) override;
    HRESULT OnUIDeactivate(BOOL fUndoable) override;
    HRESULT OnInPlaceDeactivate() override;
    HRESULT DiscardUndoState() override;
    HRESULT DeactivateAndUndo() override;
    HRESULT OnPosRectChange(LPCRECT lprcPosRect) override;

    // ---- IOleWindow ----
    HRESULT GetWindow(HWND* phwnd) override;
    HRESULT ContextSensitiveHelp(BOOL fEnterMode) override;

    // ---- IOleControlSite ----
    HRESULT OnControlInfoChanged() override;
    HRESULT LockInPlaceActive(BOOL fLock) override;
    HRESULT GetExtendedControl(IDispatch** ppDisp) override;
    HRESULT TransformCoords(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) override;
    HRESULT TranslateAccelerator(LPMSG pMsg, DWORD grfModifiers) override;
    HRESULT OnFocus(BOOL fGotFocus) override;
    HRESULT ShowPropertyFrame() override;

    // ---- IOleContainer ----
    HRESULT EnumObjects(DWORD grfFlags, IEnumUnknown** ppenum) override;
    HRESULT LockContainer(BOOL fLock) override;

    // ---- IDocHostUIHandler ----
    HRESULT ShowContextMenu(DWORD dwID, POINT* pptPosition, IUnknown* pCommandTarget,
                            IDispatch* pDispatchObjectHit) override;
    HRESULT GetHostInfo(DOCHOSTUIINFO* pInfo) override;
    HRESULT ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IUnknown* pCommandTarget,
                   IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) override;
    HRESULT HideUI() override;
    HRESULT UpdateUI() override;
    HRESULT EnableModeless(BOOL fEnable) override;
    HRESULT OnDocWindowActivate(BOOL fActivate) override;
    HRESULT OnFrameWindowActivate(BOOL fActivate) override;
    HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) override;
    HRESULT TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) override;
    HRESULT GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw) override;
    HRESULT GetDropTarget(IUnknown* pDropTarget, IUnknown** ppDropTarget) override;
    HRESULT GetExternal(IDispatch** ppDispatch) override;
    HRESULT TranslateUrl(DWORD dwTranslate, LPOLESTR pchURLIn, LPOLESTR* ppchURLOut) override;
    HRESULT FilterDataObject(IUnknown* pDO, IUnknown** ppDORet) override;

    CDuiActiveX* GetOwner() const { return m_pOwner; }
    bool IsWindowless() const { return m_bWindowless; }
    bool IsInPlaceActive() const { return m_bInPlaceActive; }
    bool IsUIActivated() const { return m_bUIActivated; }
    bool IsFocused() const { return m_bFocused; }
    bool IsCaptured() const { return m_bCaptured; }
    bool IsLocked() const { return m_bLocked; }
    IViewObject* GetViewObject() const { return m_pViewObject; }
    CActiveXWnd* GetActiveXWnd() const { return m_pWindow.get(); }

protected:
    virtual ~CActiveXCtrl();

    // The site's window, once per site: a CActiveXWnd child of the dialog window, which becomes the
    // owner control's native window.
    HRESULT CreateActiveXWnd();
    // Destroys the site's window and deletes its object.
    void DestroyActiveXWnd();
    // The owner is gone (the host released its control) or not visible.
    bool OwnerVisible() const;

    ULONG m_dwRef = 1;
    CDuiActiveX* m_pOwner = nullptr;
    std::unique_ptr<CActiveXWnd> m_pWindow;
    IUnknown* m_pUnkSite = nullptr;
    IViewObject* m_pViewObject = nullptr;
    IOleInPlaceObject* m_pInPlaceObject = nullptr;  // IOleInPlaceObjectWindowless when windowless
    bool m_bLocked = false;
    bool m_bFocused = false;
    bool m_bCaptured = false;
    bool m_bUIActivated = false;
    bool m_bInPlaceActive = false;
    bool m_bWindowless = true;
};

// The objects of the container: the one hosted control, once.
class CActiveXEnum : public IEnumUnknown {
public:
    explicit CActiveXEnum(IUnknown* pUnk);
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) override;
    HRESULT Skip(ULONG celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumUnknown** ppenum) override;

private:
    virtual ~CActiveXEnum();
    ULONG m_dwRef = 1;
    ULONG m_iPos = 0;
    IUnknown* m_pUnk;  // referenced
};

// The frame a control in place sees: the dialog window.
class CActiveXFrameWnd : public IOleInPlaceFrame {
public:
    explicit CActiveXFrameWnd(CDuiActiveX* pOwner);
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetWindow(HWND* phwnd) override;
    HRESULT ContextSensitiveHelp(BOOL fEnterMode) override;
    HRESULT GetBorder(LPRECT lprectBorder) override;
    HRESULT RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) override;
    HRESULT SetBorderSpace(LPCBORDERWIDTHS pborderwidths) override;
    HRESULT SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) override;
    HRESULT SetStatusText(LPCOLESTR pszStatusText) override;
    HRESULT EnableModeless(BOOL fEnable) override;
    HRESULT TranslateAccelerator(LPMSG lpmsg, WORD wID) override;

private:
    virtual ~CActiveXFrameWnd();
    ULONG m_dwRef = 1;
    CDuiActiveX* m_pOwner;
    IOleInPlaceActiveObject* m_pActiveObject = nullptr;  // referenced
};

// The external object of a hosted page: script calls to it succeed and do nothing.
class CActiveXCommandHandler : public IDispatch {
public:
    CActiveXCommandHandler() = default;
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    // Keeps the first name (unless it is the one kept) and answers DISPID 1 for it.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
    const CString& GetLastName() const { return m_strName; }

private:
    virtual ~CActiveXCommandHandler() = default;
    std::atomic<ULONG> m_dwRef{1};
    CString m_strName;
};
