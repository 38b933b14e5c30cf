// CControlBase: the base of every windowless control. It adds to CDuiObject the parent link, the
// owner window, the "pos" rules, visibility and input flags, the child controls and areas, the hot
// child (the child under the mouse), a memory DC for flicker-free drawing and the virtual operations
// that every control overrides. Controls live in the client coordinates of their owner window (inside
// a scrolling panel, in content coordinates).
#pragma once

#include <rapidjson/fwd.h>

#include <functional>
#include <memory>
#include <vector>

#include "dui/core/DuiEvent.h"
#include "dui/core/DuiObject.h"
#include "dui/core/DuiObjectRef.h"
#include "dui/core/DuiPosition.h"
#include "platform/DC.h"
#include "platform/WinUser.h"

class CDlgBase;
class CDlgPopup;

// Fixed control ids: a panel's scroll bars.
constexpr UINT DUI_ID_SCROLL_VERTICAL = 1;
constexpr UINT DUI_ID_SCROLL_HORIZONTAL = 2;

// What a control is to the containers and dialogs that hold it. Each class declares its role
// (GetRole) and a derived class keeps its base's unless it declares its own; the core decides by the
// role, never by a class's tag or id, so it names no control of the libraries above it.
enum class DuiControlRole {
    Control,    // any other control
    Area,       // a decoration drawn before the children and never hit: held in the areas list
    Backdrop,   // a filled shape under the controls: a page dropped on it goes to what lies below
    ScrollBar,  // an owner's own scroll bar: drawn over the other children, given window points
    TextField,  // a text box: a dialog's first focus goes to the first one the Tab key reaches
    Picker,     // edits in a native box like a text field, but opens a list or a calendar with the focus
};

class CControlBase : public CDuiObject {
public:
    static LPCTSTR GetClassTag() { return u"control"; }
    BOOL IsClass(LPCTSTR tag) const override;
    LPCTSTR GetClassName() const override;
    LPCTSTR GetBaseClassName() const override;
    virtual DuiControlRole GetRole() const { return DuiControlRole::Control; }

    // Short form: the id comes from the control id counter (1000 to 20000, then again from 10000).
    CControlBase(HWND hWnd, CDuiObject* pParent);
    // Full form: the id given; the counter is left alone.
    CControlBase(HWND hWnd, CDuiObject* pParent, UINT uControlID, CRect rc, BOOL bIsVisible = TRUE,
                 BOOL bIsDisable = FALSE, BOOL bResponse = TRUE);
    ~CControlBase() override;

    // ---- CDuiObject ----
    HRESULT SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) override;
    void SetRect(CRect rect) override;
    CDuiObject* GetParentObject() const override { return m_pParent; }
    CControlBase* GetControl(UINT uControlID) override;
    CControlBase* GetControl(const CString& strControlName) override;
    const std::vector<std::unique_ptr<CControlBase>>* GetChildControls() const override { return &m_vecControl; }

    // ---- The control's own virtual operations, in their order ----
    virtual CDuiObject* GetParent() const { return m_pParent; }
    // Stores the owner window, then passes it to every child.
    virtual void SetHWND(HWND hWnd);
    // Nothing when hidden or outside `rcUpdate`; else DrawControl, the areas, then DrawSubControls.
    virtual void Draw(CDC& dc, CRect rcUpdate);
    virtual void DrawControl(CDC& dc, CRect rcUpdate);
    // Every child visible through its ancestors, first to last; the scroll bars last.
    virtual BOOL DrawSubControls(CDC& dc, CRect rcUpdate);
    virtual int CheckHoverPart(CPoint point);
    // bUpdate FALSE marks the memory DC (and every child's) out of date, so the next paint redraws.
    virtual void SetUpdate(BOOL bUpdate, COLORREF clr = 0);
    virtual void SetControlRect(CRect rc);
    // Applies the stored "pos" against the current parent, then the children's, then tells the
    // handler chain the new size (message 21).
    virtual void RefreshPosition();
    virtual void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    virtual HRESULT SetPos(CString strPos, BOOL bLoading = FALSE);
    virtual void SetVisible(BOOL bIsVisible);
    // Own flag and every ancestor's, up to the nearest dialog or popup.
    virtual BOOL IsControlVisible();
    virtual void SetControlVisible(BOOL bIsVisible);
    virtual void SetDisable(BOOL bIsDisable);
    // Hit test: visible and the point inside the rect.
    virtual BOOL PtInRect(CPoint point);
    virtual BOOL SetWindowFocus();
    virtual BOOL SetControlFocus(BOOL bFocus);
    // Tab while this control has the focus: a control with keyboard places of its own (an edit and
    // an image in it that a user presses) moves to its next (previous) one and answers TRUE; FALSE
    // when there is none that way, and the focus goes on to the next control. The base has one place.
    virtual BOOL MoveFocusWithin(bool bForward);
    virtual BOOL ClearChildFocus(BOOL bFocus);
    // Input dispatch from the window's router and from the container; each returns non-zero when the
    // event was consumed. A control passes the event to its hot child (the child that last took the
    // mouse) or turns it into its own hooks and events.
    virtual BOOL OnMouseMove(UINT nFlags, CPoint point);
    virtual BOOL OnLButtonDown(UINT nFlags, CPoint point);
    virtual BOOL OnLButtonUp(UINT nFlags, CPoint point);
    virtual BOOL OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual BOOL OnScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta);
    virtual BOOL OnPageScroll(BOOL bVertical, UINT nFlags, CPoint point);
    virtual BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual BOOL OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual BOOL OnRButtonDown(UINT nFlags, CPoint point);
    virtual BOOL OnRButtonUp(UINT nFlags, CPoint point);
    virtual BOOL OnRButtonDblClk(UINT nFlags, CPoint point);
    // The window's animation tick: OnControlTimer, then every child's; TRUE when any changed. The tick
    // runs only while some control of the window animates (SetAnimating).
    virtual BOOL OnTimer();
    virtual void OnMousePointChange(CPoint& point);
    virtual BOOL OnCheckMouseResponse(UINT nFlags, CPoint point);
    virtual BOOL OnControlMouseMove(UINT nFlags, CPoint point);
    // Sets the "cursor" cursor when the point is inside; TRUE then.
    virtual BOOL OnControlSetCursor(UINT nFlags, CPoint point);
    virtual BOOL OnControlLButtonDown(UINT nFlags, CPoint point);
    virtual BOOL OnControlLButtonUp(UINT nFlags, CPoint point);
    virtual BOOL OnControlLButtonDblClk(UINT nFlags, CPoint point);
    virtual BOOL OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta);
    virtual BOOL OnControlPageScroll(BOOL bVertical, UINT nFlags, CPoint point);
    // The shortcut: key and modifier match, the parent gets messages 1 and 2 as for a click; TRUE.
    virtual BOOL OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual BOOL OnControlKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    // The window's text input while this control has the focus: WM_CHAR (the character the keyboard
    // layout made of a key) and the input method's WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION and
    // WM_IME_ENDCOMPOSITION. TRUE when taken; the base takes nothing.
    virtual BOOL OnControlTextInput(UINT message, WPARAM wParam, LPARAM lParam);
    // Turns on one raw-event switch ("mousemove", ..., "controldrag"); FALSE for another name.
    virtual BOOL EnableDuiMessage(const CString& strMessage);
    virtual BOOL OnControlRButtonDown(UINT nFlags, CPoint point);
    virtual BOOL OnControlRButtonUp(UINT nFlags, CPoint point);
    virtual BOOL OnControlRButtonDblClk(UINT nFlags, CPoint point);
    virtual BOOL OnDropFile(CPoint point, const CString& strFileName);
    virtual BOOL OnControlTimer();
    virtual BOOL OnDragMouseMove(UINT nFlags, CPoint point);
    // A scroll bar child reports its new position.
    virtual void OnScrollPosChanged(int nPos);
    virtual BOOL IsDropTarget();
    virtual BOOL OnDropPage(const CString& strXml, const CString& strKind);
    virtual void HideNativeWindows();
    virtual void ShowNativeWindows();
    // An event of this control reaches the program, always under the control's own id and name: the
    // base queues it for a "taskmsg" control, runs the control's action or standard button, else gives
    // it to the handler chain.
    virtual LRESULT OnMessage(const DuiEvent& event);
    // The one entrance from a popup this control opened (a drop-down's choice, a page number, the date
    // box's calendar) to the control: the control acts on the popup's event, then reports it as its own
    // event, under its own id and name, by SendParentMessage (its container's look, then OnMessage).
    // The base only reports it.
    virtual void OnPopupEvent(const DuiEvent& event);
    virtual void SaveState(rapidjson::Value& object,
                           rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator);
    virtual void LoadState(const rapidjson::Value& object);

    // ---- Children and areas ----
    // Takes the control as the last child and returns it, owned by this control from now on (null
    // for a null control).
    template <class T>
    T* AddControl(std::unique_ptr<T> control) {
        T* placed = control.get();
        PlaceControl(std::move(control));
        return placed;
    }
    // Deletes a child; FALSE when it is not a child. Whoever followed it (the hot child, the router's
    // hover, focus and captured control) holds a checked reference that answers null from then on.
    BOOL RemoveControl(CControlBase* pControl);
    // Takes an area (DuiControlRole::Area): drawn before the children, never hit-tested.
    void AddArea(std::unique_ptr<CControlBase> area);
    const std::vector<std::unique_ptr<CControlBase>>& GetControls() const { return m_vecControl; }
    const std::vector<std::unique_ptr<CControlBase>>& GetAreas() const { return m_vecArea; }
    CControlBase* GetHotChild() const { return m_hotChild.Get(); }
    void SetHotChild(CControlBase* pControl);
    // A new child of that tag through the control factory, for the caller to place; null for an
    // unknown tag or without an owning window.
    std::unique_ptr<CControlBase> CreateControl(LPCTSTR lpszTag);

    // Tab order over the children: the next (previous) visible, enabled tab stop after `pCurrent`,
    // searching into the hot child.
    CControlBase* GetNextTabControl(CControlBase* pCurrent);
    CControlBase* GetPrevTabControl(CControlBase* pCurrent);

    // ---- The owning window ----
    // The nearest dialog above; at a popup the walk ends with null, or goes on through the object
    // that opened it.
    CDlgBase* GetParentDialog(BOOL bThroughPopup = TRUE) const;
    BOOL IsFocusControl() const;
    HWND GetPaintHWnd() const;
    void ClientToScreen(CPoint& point) const;
    HWND GetHWND() const { return m_hWnd; }
    HWND GetNativeHWnd() const { return m_hwndNative; }
    // Asks the owning dialog to check that the caller runs on its UI thread.
    void TestMainThread() const;
    // The owning dialog's one tooltip: shown over `rc` with `strTooltip`; the maximum width is the
    // control's width with bUseControlWidth, else `nTipWidth` when positive.
    void SetTooltip(CControlBase* pControl, const CString& strTooltip, CRect rc, BOOL bUseControlWidth,
                    int nTipWidth = 0);
    void ClearTooltip();
    UINT GetTooltipControlId() const;
    void SetTooltipControlId(UINT uControlID);

    // ---- Popups ----
    // Closes the control's previous popup, then creates `popup` over the owner window at `rc` (the
    // owner window's client coordinates), with the close message `uMessageID`, and shows it when
    // asked. Once its window exists the popup owns itself (it deletes itself when its window is
    // destroyed) and the control keeps a checked reference; the popup is returned. A popup whose
    // window cannot be made is deleted here and null returned.
    CDlgPopup* OpenPopup(std::unique_ptr<CDlgPopup> popup, CRect rc, UINT uMessageID, BOOL bShow = TRUE);
    // WM_CLOSE to the control's popup while its window exists; the popup is forgotten.
    void ClosePopup();
    CDlgPopup* GetPopup() const { return m_popup.Get(); }

    // ---- Events and the handler chain ----
    // FALSE unless both are given; then whether the id or the name is this control's.
    BOOL IsThisObject(UINT uID, const CString& strName) const;
    // Reports an event of this control: the parent's OnChildMessage has the first look; an event the
    // parent leaves to its sender goes on to this control's own OnMessage. Without a parent nothing
    // happens. The answer is OnMessage's, or 0.
    LRESULT SendParentMessage(const DuiEvent& event);
    // The event as (own id, own name, message, wParam, lParam) (ToHandlerMessage) to this control's
    // handler, else the nearest ancestor's (through popups to their opener, through dialogs to their
    // parent object), through its DeliverDuiEvent; without one, to every registered handler.
    LRESULT CallDuiHandler(const DuiEvent& event);
    void SetScrollOffset(int nOffsetX, int nOffsetY);
    // A dragged tab page dropped at the point: the first child there takes it when it is a drop
    // target, else the search goes on inside it; FALSE when no child is at the point.
    BOOL DropPageAtPoint(CPoint point, const CString& strXml, const CString& strKind);
    CPoint GetScrollOffset() const { return CPoint(m_nScrollOffsetX, m_nScrollOffsetY); }
    // Removes (and so deletes) this control's handler and every descendant's from the runtime.
    void RemoveDuiHandlers();

    // ---- Animation ----
    // The control animates (TRUE) or stands still (FALSE). Animating, it asks its window (the nearest
    // dialog or popup above it) for the animation tick, which then calls OnControlTimer every 30 ms;
    // the window stops the tick after one in which no control of it animates any more. A control sets
    // it when its animation starts and clears it when the animation ends.
    void SetAnimating(BOOL bAnimating);
    BOOL IsAnimating() const { return m_bAnimating; }
    // This control or one of its children (the ones the tick reaches) animates.
    BOOL HasAnimation() const;

    // ---- State and repainting ----
    // The parent repaints the control's rect, unless it is hidden (and not forced) or has no parent.
    void UpdateControl(BOOL bUpdate = FALSE, BOOL bForce = FALSE);
    void ShowControl(BOOL bIsVisible);
    void SetControlDisable(BOOL bIsDisable);
    BOOL SetFocus(BOOL bFocus) { return SetControlFocus(bFocus); }
    BOOL GetVisible() const { return m_bIsVisible; }
    BOOL GetDisable() const { return m_bIsDisable; }
    BOOL GetResponse() const { return m_bResponse; }
    BOOL IsTabStop() const { return m_bTabStop; }
    // Whether the Tab key can give this control the keyboard: a tab stop, visible through its
    // ancestors and enabled. The one test of the Tab order and of a dialog's first keyboard place.
    bool TakesTabFocus() { return m_bTabStop && IsControlVisible() && !m_bIsDisable; }
    // Readies the memory DC for a size: current again, and a new DC and bitmap only when the size
    // differs from the last one.
    void UpdateMemDC(CDC& dc, int nWidth, int nHeight);
    BOOL IsMemDCCurrent() const { return m_bUpdate; }
    // Applies the stored "pos" against `rcParent` instead of the parent's rect (four items set all
    // edges, even to an empty rect); FALSE without a pos of two or four items.
    BOOL SetPositionWithParent(CRect rcParent);
    void SetPosStr(const CString& strPos) { m_strPos = strPos; }
    const CString& GetPosStr() const { return m_strPos; }
    void SetTooltipText(const CString& strTooltip) { m_strTooltip = strTooltip; }
    const CString& GetTooltipText() const { return m_strTooltip; }
    const CString& GetAction() const { return m_strAction; }
    // A title-bar button switched between "skin1" (maximise) and "skin2" (restore) by its dialog.
    int GetImgChange() const { return m_nImgChange; }
    void SetImgChange(int nImgChange) { m_nImgChange = nImgChange; }
    const CString& GetSkin1() const { return m_strSkin1; }
    const CString& GetSkin2() const { return m_strSkin2; }
    UINT GetShortcutKey() const { return m_nShortcutKey; }
    UINT GetShortcutFlag() const { return m_nShortcutFlag; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetMenuPosCount() const { return m_nMenuPosCount; }
    const DuiPositionItem& GetMenuPosItem(int index) const { return m_posMenu[index]; }
    BOOL GetTaskMsg() const { return m_uTaskMsg != 0; }
    HCURSOR GetCursor() const { return m_hCursor; }
    int GetImageEcm() const { return m_nImageEcm; }

    // Control ids of the short constructor.
    static constexpr UINT kFirstControlId = 1000;
    static constexpr UINT kLastControlId = 20000;
    static constexpr UINT kControlIdWrap = 10000;
    static void SetNextControlIdForTesting(UINT next);

protected:
    // Raw-event switches ("duimsg").
    enum RawEvent {
        kMouseMove,
        kMouseLDown,
        kMouseLUp,
        kMouseLDblClk,
        kMouseRDown,
        kMouseRUp,
        kMouseRDblClk,
        kKeyDown,
        kKeyUp,
        kFocusChange,
        kRawEventCount
    };

    // Asks the nearest dialog or popup above for the animation tick.
    void RequestAnimationTick() const;
    // The dialog through popups: for the forwarding operations.
    CDlgBase* OwningDialog() const { return GetParentDialog(TRUE); }
    // Whether a parent was given; the parent's OnControlUpdate(own rect, TRUE, this).
    void RepaintThroughParent(CRect rc);

    CDuiObject* m_pParent = nullptr;  // not owned
    HWND m_hWnd = nullptr;
    HWND m_hwndNative = nullptr;  // the native child window of controls that host one
    CString m_strPos;
    BOOL m_bIsVisible = TRUE;
    BOOL m_bIsDisable = FALSE;
    BOOL m_bResponse = TRUE;
    BOOL m_bTabStop = FALSE;
    BOOL m_bDblClk = FALSE;
    BOOL m_bMouseDown = FALSE;
    BOOL m_bDragEnable = FALSE;
    BOOL m_bDropFileEnable = FALSE;
    UINT m_nShortcutKey = 0;
    UINT m_nShortcutFlag = 0;
    BOOL m_bUpdate = FALSE;
    BOOL m_bAnimating = FALSE;  // the animation-running flag: the window's tick is wanted
    int m_nImageEcm = 0;
    int m_nImgChange = 0;
    CString m_strSkin2;
    CString m_strSkin1;
    std::vector<std::unique_ptr<CControlBase>> m_vecControl;
    std::vector<std::unique_ptr<CControlBase>> m_vecArea;
    DuiObjectRef<CControlBase> m_hotChild;  // the child that last took the mouse
    int m_nDCWidth = 0;
    int m_nDCHeight = 0;
    CBitmap m_bitmap;
    CDC m_memDC;
    HBITMAP m_pOldBitmap = nullptr;
    // A second memory DC for derived controls that need one.
    int m_nDCWidth2 = 0;
    int m_nDCHeight2 = 0;
    CBitmap m_bitmap2;
    CDC m_memDC2;
    HBITMAP m_pOldBitmap2 = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nMenuPosCount = 0;
    DuiPositionItem m_posMenu[4];
    CString m_strTooltip;
    int m_nTipWidth = 0;
    CString m_strAction;
    UINT m_uTaskMsg = 0;
    HCURSOR m_hCursor = nullptr;
    CPoint m_ptLastMouse;
    BOOL m_bRawEvent[kRawEventCount] = {};
    BOOL m_bMouseLeave = TRUE;
    BOOL m_bControlDrag = FALSE;
    DuiObjectRef<CControlBase> m_dragOverChild;  // the child under a dragged tab page
    std::shared_ptr<void> m_spOwnedObject;       // attached by derived controls
    int m_nScrollOffsetX = 0;
    int m_nScrollOffsetY = 0;
    DuiObjectRef<CDlgPopup> m_popup;  // the popup the control opened, while it exists

    // ---- Hooks of the routing to the children ----
    // Where a left press counts as inside this control (a scrolling panel: its whole content).
    virtual CRect GetPressArea() const;
    // The child that takes a left press, given the last child under the point (`hit`, null when none)
    // and the point before this control mapped it; a panel lets its scroll bars win.
    virtual CControlBase* ChooseLeftPressChild(CControlBase* hit, CPoint original);
    // Every pointer and key dispatch but the wheel ends here with its result (a scrolling panel
    // repaints, its content picture being drawn whole).
    virtual BOOL AfterInputRouted(BOOL bResult);
    // The edges of a pos text against a reference rect (its parent's virtual rect instead with
    // `bUseVirtual` when that is not empty), held to the skin's coordinates and extent; the item count
    // (0 without a pos).
    int ComputePos(const CString& strPos, CRect rcRef, CRect rcVirtualRef, BOOL bUseVirtual, CRect& rcOut) const;

private:
    // AddControl's work: appends the child and asks for the animation tick when it animates.
    void PlaceControl(std::unique_ptr<CControlBase> control);
    // The routing to the children, one routine for each kind of event: left and right share theirs.
    BOOL RouteMouseMove(UINT nFlags, CPoint point);
    BOOL RoutePress(UINT nFlags, CPoint point, bool bRight);
    BOOL RouteRelease(UINT nFlags, CPoint point, bool bRight);
    BOOL RouteDoubleClick(UINT nFlags, CPoint point, bool bRight);
    BOOL RouteKey(bool bDown, UINT nChar, UINT nRepCnt, UINT nFlags);
    BOOL RouteWheel(UINT nFlags, CPoint point, const std::function<BOOL(CControlBase*)>& child,
                    const std::function<BOOL()>& own);
    CControlBase* TabSearch(CControlBase* pCurrent, bool forward);
    void ReleaseMemDC(CDC& dc, CBitmap& bitmap, HBITMAP& old);
};
