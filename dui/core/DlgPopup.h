// CDlgPopup: the framework's borderless pop-up window, built from a popup XML (root element "popup")
// and holding windowless controls like a small skin dialog without a dialog loop. It draws itself
// off-screen and hands the picture to the window core as a layered window (per-pixel alpha or a
// black colour key), dispatches mouse and keyboard input to its controls, ticks their animations
// every 30 ms while one animates, and closes itself when it loses the activation ("autoclose") or
// when its close button is pressed. Closing always tells the owner window with the close message
// (wParam 1).
//
// A popup whose window was created deletes itself after its window is destroyed. Whoever opened it
// keeps a DuiObjectRef, never a plain pointer: the reference answers null once the popup is gone.
// The deletion waits until the popup's own window procedure has returned, so a handler that runs a
// modal loop from inside a popup's event (a menu choice that opens a dialog) returns into a whole
// object even when the popup was closed meanwhile.
//
// It is the base of the menu window CDuiMenu and of the skin chooser CDlgSkin.
#pragma once

#include <memory>
#include <vector>

#include "dui/core/AnimationTick.h"
#include "dui/core/ControlBase.h"
#include "dui/core/ControlContainer.h"
#include "dui/core/ControlHost.h"
#include "dui/core/DuiObject.h"
#include "dui/core/DuiObjectRef.h"
#include "dui/core/DuiTimer.h"
#include "platform/DC.h"
#include "platform/GdiPlus.h"
#include "platform/Wnd.h"

// Background modes of a popup ("bkmode").
constexpr int DUI_POPUP_BK_IMAGE = 0;
constexpr int DUI_POPUP_BK_FRAME = 1;
constexpr int DUI_POPUP_BK_MID = 2;

// The close button of a popup (as of a dialog).
constexpr UINT DUI_POPUP_ID_CLOSE = 902;

class CDlgPopup : public CWnd, public CTimer, public CDuiObject, public CControlContainerWindow, public IAnimationHost {
    DUI_DECLARE_CLASS(u"popup", CDuiObject)

public:
    CDlgPopup();
    ~CDlgPopup() override;

    // ---- CDuiObject ----
    // The popup's look at its controls' events, in one place: the close button's events are the
    // popup's (it closes); any other event goes to the popup's own look (OnControlEvent), and what that
    // leaves goes on to the control (its action, its handler chain).
    bool OnChildMessage(CControlBase* pSender, const DuiEvent& event) final;
    LRESULT OnControlUpdate(CRect rect, BOOL bUpdate, CControlBase* pControl) override;
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    // The attributes; with bLoadSubControl also the own rectangle (0, 0, width, height), the controls
    // of the element's children and the bound handler's OnInit.
    BOOL Load(DuiXmlNode node, BOOL bLoadSubControl = TRUE) override;
    // The controls list, then the areas, each control's descendants before the next control.
    CControlBase* GetControl(UINT uControlID) override { return m_controls.GetControl(uControlID); }
    CControlBase* GetControl(const CString& strControlName) override { return m_controls.GetControl(strControlName); }
    const std::vector<std::unique_ptr<CControlBase>>* GetChildControls() const override { return &m_vecControl; }

    // ---- CTimer ----
    // The 30 ms animation tick goes to every control; it runs only while one of them animates.
    void OnTimer(UINT uTimerID) override;
    // IAnimationHost: starts the tick (once the window is created).
    void RequestAnimationTick() override { m_animation.Request(); }
    // The animation tick's timer while some control animates, else 0.
    UINT GetAnimationTimerId() const { return m_animation.GetTimerId(); }

    // ---- The popup's own virtual operations, in their order ----
    // The object that opened the popup (a control, a dialog, a menu item); null once it is gone.
    CDuiObject* GetParentObject() const override { return m_parentObject.Get(); }
    // Gives every control and area the popup's window, and lays the content out for the window's size
    // (LayOutForWindow).
    virtual void InitWindow(CRect rcClient);
    // The content was laid out when it was loaded, for the skin's size at 96 DPI; the window has its
    // size for the display's scale, and the content is laid out again for it.
    virtual void LayOutForWindow(CRect rcClient);
    // Creates the controls from the node's children and marks the popup open.
    virtual void InitUI(CRect rcClient, DuiXmlNode node);
    // Drawn over the background, before the controls.
    virtual void DrawWindow(CDC& dc, CRect rcClient);
    virtual void DrawWindowTop(CDC& dc, CRect rcClient);
    // Client coordinates; TRUE repaints the popup at once.
    virtual BOOL OnMouseMoveHook(CPoint point);
    virtual BOOL OnLButtonDownHook(CPoint point);
    virtual BOOL OnLButtonUpHook(CPoint point);
    virtual BOOL OnLButtonDblClkHook(CPoint point);
    virtual BOOL OnRButtonDownHook(CPoint point);
    virtual BOOL OnRButtonUpHook(CPoint point);
    virtual BOOL OnRButtonDblClkHook(CPoint point);
    // Non-zero: the key was handled.
    virtual LRESULT OnKeyDownHook(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual LRESULT OnKeyUpHook(UINT nChar, UINT nRepCnt, UINT nFlags);
    // Posts the close request to the window and clears open; TRUE.
    virtual BOOL CloseWindow();
    // SetControlRect, SetControlVisible, SetControlDisable (CControlContainerWindow): each changes the
    // control (null: nothing), then the hover follows the changed layout; the by-id forms look the
    // control up with GetControl. All return the control.
    // Every area and control draws afresh; the whole window repaints.
    virtual void ClearControlsUpdate();

    // ---- Loading and the window ----
    // Loads the popup XML (a key of the XML table, an "xml:" key or a file) and its "popup" element;
    // TRUE in every case (a missing XML leaves a popup without controls).
    BOOL LoadXmlFile(const CString& strXmlFile);
    const CString& GetXmlFile() const { return m_strXmlFile; }
    // Creates the window at the rectangle's top-left corner, owned by `pOwner`; width and height are
    // the attributes' (both from the rectangle when either is 0), scaled to the display's DPI. Hidden
    // until the opener shows it. TRUE when the window exists; the popup then deletes itself after the
    // window is destroyed, else it stays the opener's.
    BOOL Create(CWnd* pOwner, CRect rc, UINT uMessageID);
    void SetParentObject(CDuiObject* pParentObject) { m_parentObject = pParentObject; }
    // Closes the window when it exists (the popup then deletes itself); otherwise deletes the object.
    // For an opener giving up on a popup that it created.
    void Discard();

    // ---- Messages ----
    // The popup's own event (a choice in its list, a page) to the control that opened it, through its
    // one entrance (CControlBase::OnPopupEvent): the control acts on it and reports it as its own, under
    // its own id and name. A popup whose parent object is no control tells nobody.
    void SendMessageToParent(const DuiEvent& event);
    // The owner window; null when there is none or it is gone.
    HWND GetOwnerWindow() const { return m_hWndOwner && ::IsWindow(m_hWndOwner) ? m_hWndOwner : nullptr; }
    UINT GetMessageID() const { return m_uMessageID; }

    // ---- State ----
    BOOL IsOpen() const { return m_bOpen; }
    BOOL GetAutoClose() const { return m_bAutoClose; }
    void SetAutoClose(BOOL bAutoClose) { m_bAutoClose = bAutoClose; }
    BOOL IsTopMost() const { return m_bTopMost; }
    BOOL IsActive() const { return m_bActive; }
    BOOL IsCreated() const { return m_bCreated; }
    CSize GetPopupSize() const { return CSize(m_nWidth, m_nHeight); }
    int GetBkMode() const { return m_nBkMode; }
    BOOL HasBkImage() const { return m_pImage != nullptr; }
    CControlBase* GetHoverControl() const { return m_host.GetHoverControl(); }
    CControlBase* GetFocusControl() const { return m_host.GetFocusControl(); }
    const std::vector<std::unique_ptr<CControlBase>>& GetControls() const { return m_vecControl; }
    const std::vector<std::unique_ptr<CControlBase>>& GetAreas() const { return m_vecArea; }
    // Draws the popup and hands the picture to the window now (what a paint does).
    void RedrawNow();

protected:
    // A subclass's look at an event of one of its controls (the close button's excepted): true when it
    // took the event, which then goes no further. The base takes none.
    virtual bool OnControlEvent(CControlBase& sender, const DuiEvent& event);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    // The popup's message map; a subclass handles its own messages first and passes the rest on.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Takes a control into the areas (the area role) or the controls list, at `index` (the end when out
    // of range).
    void TakeControl(std::unique_ptr<CControlBase> control, size_t index = SIZE_MAX) {
        m_controls.Take(m_controls.Body(), std::move(control), index);
    }
    // The hover follows the layout changed under the cursor.
    void RefreshHover() { m_controls.RefreshHover(); }

    BOOL m_bOpen = FALSE;
    DuiObjectRef<CDuiObject> m_parentObject;
    std::unique_ptr<Gdiplus::Image> m_pImage;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nX = 0;
    int m_nY = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    UINT m_uMessageID = 0;
    int m_nBkMode = DUI_POPUP_BK_FRAME;
    BOOL m_bBkAlpha = TRUE;
    int m_nTranslucent = 255;
    int m_nFrameSize = 4;
    int m_nWLT = 0;
    int m_nHLT = 0;
    int m_nWRB = 0;
    int m_nHRB = 0;
    BOOL m_bCreated = FALSE;
    BOOL m_bAutoClose = TRUE;
    BOOL m_bTopMost = TRUE;
    BOOL m_bNoFrame = FALSE;
    BOOL m_bImageEcm = FALSE;
    BOOL m_bActive = FALSE;
    // The names of the lists of the popup's one layer (m_controls).
    std::vector<std::unique_ptr<CControlBase>>& m_vecControl = m_controls.Body().controls;
    std::vector<std::unique_ptr<CControlBase>>& m_vecArea = m_controls.Body().areas;
    // The input router over the controls: a hover control that keeps a move is the only one told.
    CControlHost m_host;
    CAnimationTick m_animation{*this};
    CString m_strXmlFile;
    HWND m_hWndOwner = nullptr;

private:
    bool AnyControlAnimating() const;
    void OnCreate();
    void OnPaint();
    void Render(CDC& target);
    BOOL OnNcActivate(BOOL bActive);
    void OnCloseRequest();
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point);
    BOOL OnMouseWheel(short zDelta, CPoint ptScreen);
    LRESULT OnKey(bool down, UINT nChar, UINT nRepCnt, UINT nFlags);
    // After a hook: TRUE repaints at once; the controls draw afresh in any case.
    void AfterHook(BOOL bRepaint);

    // The window procedure's nesting; the deletion after the window is destroyed waits for 0.
    int m_nDispatchDepth = 0;
    bool m_bSelfDelete = false;
    bool m_bDeletePending = false;
};
