// CControlHost: the input router of one window of windowless controls. A skin dialog and a popup
// window each own one and hand it the pointer, wheel and key messages of their window; it finds the
// control they are for and calls that control's dispatch operation (OnMouseMove, OnLButtonDown, ...),
// from which each control routes on to its own children (CControlBase's dispatch).
//
// It keeps, as checked references, the controls the routing follows between messages: the hover
// control (under the pointer, the first to get the wheel and keys), the focus control, the captured
// control (a control that drags something of its own and gets every move and the next release) and,
// while the left button is held, the hover control keeps every move. A control that is deleted while
// any of them points at it simply stops being it: nothing has to be told.
//
// Hit testing: the window's controls come in layers (a dialog: its base layer, then its body layer; a
// popup: its controls). Every control of a layer is told of a move, and the last one under the point
// that responds becomes the hover control; the next layer is tried only when no control of the
// layers before it was under the point. The wheel goes to the hover control first, then to every
// control of every layer in order until one takes it. Keys go first to the control that holds the
// focus control (the desktop's convention: a focused button takes Space and Enter before any
// shortcut of the window), then to the hover control, then to the others; each is offered a key once.
//
// The window adds its own steps through hooks: dragging the window itself (a press that no control
// takes), dragging tab pages (every move) and closing itself when it loses the activation.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "dui/core/DuiObjectRef.h"
#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/ToolTipCtrl.h"
#include "platform/Types.h"

class CControlBase;
class CWnd;
struct MSG;

class CControlHost {
public:
    using ControlList = std::vector<std::unique_ptr<CControlBase>>;

    // What the window adds to the routing; each may be left empty.
    struct Hooks {
        // Every routed move, after the hover control got it and before the captured control and the
        // hit test (the dialog drags its tab pages here).
        std::function<void(UINT nFlags, CPoint point)> pointerMoved;
        // A left press that no control took for itself: the window may start dragging itself (by the
        // window core's move loop, or with BeginWindowDrag).
        std::function<void(CPoint point)> pressOutsideControls;
        // The window lost the activation: true when it closes itself now ("autoclose"); nothing else
        // is done then.
        std::function<bool()> autoClose;
    };

    // Where a popup's routing differs from a dialog's.
    struct Options {
        // A hover control that keeps a move is the only control told of it (a popup); otherwise the
        // move goes on to the window's own steps and the hit test (a dialog).
        bool hoverMovesAlone = false;
        // The control that takes a press is told that it has the focus (a dialog); a popup only
        // remembers it, so that the focus can be taken from it at the next press.
        bool pressTellsFocus = true;
    };
    CControlHost() = default;
    explicit CControlHost(Options options) : m_options(options) {}
    CControlHost(const CControlHost&) = delete;
    CControlHost& operator=(const CControlHost&) = delete;

    // The window the router works for, its layers of controls in hit-test order, the list the tab
    // order walks (null: Tab is a key like any other) and the window's hooks. The lists belong to the
    // window and must outlive the router's use of them.
    void Attach(CWnd* pWindow, std::initializer_list<ControlList*> layers, ControlList* pTabOrder, Hooks hooks);

    // ---- The pointer ----
    enum class MoveResult {
        kRouted,       // the move went through every step
        kKeptByHover,  // the hover control kept it and was the only one told (hoverMovesAlone)
        kMovedWindow,  // the window is being dragged with the pointer: nothing else happened
    };
    // A move at a client point. Asks for the leave notice of the window first (unless `bTrack` is
    // false: a move the router makes up itself, as after the layout changed).
    MoveResult MouseMove(UINT nFlags, CPoint point, bool bTrack = true);
    // The pointer left the window: unless the left button is held, the hover control is told of a
    // move to (-1, -1) and forgotten.
    void MouseLeave();
    // A left press. The focus leaves a focus control other than the hover control; a visible hover
    // control under the point that responds takes the press (it gets the focus, the left button is
    // held and the window takes the pointer capture). TRUE when the window's default handling must
    // not follow (the press started the capture).
    BOOL LeftPress(UINT nFlags, CPoint point);
    // A right press: the same without the capture and without the window's own steps.
    void RightPress(UINT nFlags, CPoint point);
    // The releases: the capture ends, the hover control gets the release (and stays the hover control
    // only while the point is inside it), then the captured control gets the left release and is
    // forgotten.
    void LeftRelease(UINT nFlags, CPoint point);
    void RightRelease(UINT nFlags, CPoint point);
    void LeftDoubleClick(UINT nFlags, CPoint point);
    void RightDoubleClick(UINT nFlags, CPoint point);
    // The wheel at a client point: `delta` in the window core's units (120 a notch). TRUE when a
    // control took it.
    BOOL Wheel(short delta, CPoint point);
    // The window lost the activation. The autoclose hook decides first; otherwise the pointer is given
    // up: the capture ends and the hover control gets a release at (-1, -1) when the left button was
    // held (TRUE), else a move there (FALSE).
    enum class DeactivateResult { kClosed, kReleasedPress, kLostPointer };
    DeactivateResult Deactivate();
    // The window lost the pointer capture: a drag of the window ends.
    void CaptureLost();
    // Drags the window with the pointer from a client point until the capture is lost (for a window
    // that must not take the activation, which the window core's move loop would give it).
    void BeginWindowDrag(CPoint point);
    bool IsDraggingWindow() const { return m_bWindowDrag; }

    // ---- Keys ----
    // A key for the control holding the focus control, the hover control, then every other control of
    // every layer in order; TRUE when one took it. `nFlags` is passed on as the window gives it (a
    // dialog: the modifier code).
    BOOL Key(bool bDown, UINT nChar, UINT nRepCnt, UINT nFlags);
    // Tab (Shift+Tab with `bBackward`): the focus control moves between its own keyboard places
    // first (MoveFocusWithin); else the focus moves to the next (previous) tab stop, and a control
    // reached backwards starts at its last place. TRUE when the focus moved.
    BOOL MoveFocusByTab(bool bBackward);
    // The next (previous) tab stop after the focus control in one order through the whole window: the
    // visible, enabled controls with "tabstop" among the tab-order controls and their descendants, in
    // document order, the last followed by the first. Without a hover control the first tab-order
    // control becomes the hover control. Null when nothing qualifies.
    CControlBase* GetNextTabControl();
    CControlBase* GetPrevTabControl();

    // ---- The controls the routing follows ----
    CControlBase* GetHoverControl() const { return m_hover.Get(); }
    void SetHoverControl(CControlBase* pControl);
    CControlBase* GetFocusControl() const { return m_focus.Get(); }
    // Setting another control tells the old one it lost the focus and the new one it has it.
    void SetFocusControl(CControlBase* pControl);
    // A focus control other than the hover control loses the focus.
    void DropFocusUnlessHovered();
    CControlBase* GetCapturedControl() const { return m_captured.Get(); }
    void SetCapturedControl(CControlBase* pControl);
    BOOL IsLeftButtonHeld() const { return m_bLeftHeld; }
    BOOL IsTracking() const { return m_bTracking; }

    // ---- The tooltip of the window ----
    // Makes the one tooltip of the window (a dialog's; a popup's controls use their dialog's).
    void CreateTooltip();
    // The window's mouse messages reach the tooltip so that it knows when to show and hide.
    void RelayTooltipEvent(MSG* pMsg);
    // Shows `strTooltip` over `rc` for the control; the maximum width is the control's with
    // `bUseControlWidth`, else `nTipWidth` when positive. An empty text only removes the tip.
    void SetTooltip(CControlBase* pControl, const CString& strTooltip, CRect rc, BOOL bUseControlWidth, int nTipWidth);
    void ClearTooltip();
    UINT GetTooltipControlId() const { return m_uTooltipControlId; }
    void SetTooltipControlId(UINT uControlID) { m_uTooltipControlId = uControlID; }
    HWND GetTooltipWindow() const { return m_tooltip.GetSafeHwnd(); }

private:
    HWND Window() const;
    // Asks for the window's leave notice once.
    void Track();
    // The hover control for a press at the point: visible, responding and under it; an invisible
    // hover control is forgotten. Null when there is none.
    CControlBase* PressTarget(UINT nFlags, CPoint point);
    // The target of a press takes the focus; false when that removed it.
    bool FocusPressTarget(CControlBase* target);
    // A release or double click for the hover control while it is visible and responds; it stays the
    // hover control only while the point is inside it.
    void PassToHover(CPoint point, const std::function<void(CControlBase*)>& call);
    // Every control of the layers is told of the move; the last one under the point in the first
    // layer that has one. Null when none is.
    CControlBase* HitTestLayers(UINT nFlags, CPoint point);
    CControlBase* TabSearch(bool bForward);

    CWnd* m_pWindow = nullptr;
    std::vector<ControlList*> m_layers;
    ControlList* m_pTabOrder = nullptr;
    Hooks m_hooks;
    const Options m_options{};

    DuiObjectRef<CControlBase> m_hover;
    DuiObjectRef<CControlBase> m_focus;
    DuiObjectRef<CControlBase> m_captured;
    BOOL m_bTracking = FALSE;
    BOOL m_bLeftHeld = FALSE;
    BOOL m_bLeftDouble = FALSE;
    BOOL m_bRightHeld = FALSE;
    BOOL m_bRightDouble = FALSE;

    bool m_bWindowDrag = false;
    CPoint m_ptWindowDragStart{-1, -1};   // screen coordinates
    CPoint m_ptWindowDragOrigin{-1, -1};  // the window's top-left corner when the drag began

    CToolTipCtrl m_tooltip;
    UINT m_uTooltipControlId = 0;
};
