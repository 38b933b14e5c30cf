// CControlBase: how a windowless control receives input from its dialog, passes it to the right
// child and turns it into control events (ControlEvents.cpp delivers them).
#include <functional>

#include "dui/core/ControlBase.h"
#include "dui/core/DlgBase.h"
#include "dui/core/ScrollBar.h"

namespace {

// A panel's scroll bars are given the point as it was before the panel mapped it.
bool IsScrollBarChild(const CControlBase* child) { return child->GetRole() == DuiControlRole::ScrollBar; }

// A child takes a press when the point is in it, it is visible through its ancestors, enabled and
// responding.
bool IsChildHit(CControlBase* child, CPoint point) {
    return child->PtInRect(point) && child->IsControlVisible() && !child->GetDisable() && child->GetResponse();
}

// A hot child is followed only while its owner window lives.
bool HasLiveWindow(const CControlBase* control) { return ::IsWindow(control->GetHWND()) != FALSE; }

// The child of `parent` that is `descendant` or holds it, at any depth; null when none.
CControlBase* ChildHolding(const CControlBase* parent, CControlBase* descendant) {
    // Climbs from the descendant itself towards the window until it meets a control whose parent
    // object is `parent`. With the focus on B inside A inside P, ChildHolding(P, B) passes B,
    // whose parent is A, and returns A. A null descendant, or `parent` itself, gives null.
    for (CControlBase* control = descendant; control; control = DuiCast<CControlBase>(control->GetParentObject())) {
        if (control->GetParentObject() == parent) return control;
    }
    return nullptr;
}

}  // namespace

// ---- Mouse -------------------------------------------------------------------------------------------

BOOL CControlBase::OnMouseMove(UINT nFlags, CPoint point) { return AfterInputRouted(RouteMouseMove(nFlags, point)); }

// Works in two modes. A hot child that still qualifies gets the move alone, and nothing else here
// runs. Otherwise the hot child is forgotten, this control does its own work (tooltip, cursor,
// handler, drag, raw events) and then the children are searched for a new one.
BOOL CControlBase::RouteMouseMove(UINT nFlags, CPoint point) {
    if (!m_bIsVisible || !m_bResponse) return FALSE;
    const CPoint original = point;
    // From here on `point` is the mapped one, which this control's own rectangle tests use;
    // `original` is kept for the scroll bars.
    OnMousePointChange(point);
    auto pointFor = [&](const CControlBase* child) { return IsScrollBarChild(child) ? original : point; };

    if (CControlBase* hot = m_hotChild.Get(); hot && HasLiveWindow(hot)) {
        CPoint childPoint = pointFor(hot);
        // While the left button is held after a press in this control, the hot child keeps
        // receiving moves even when the pointer is outside it, so a thumb or a selection being
        // dragged doesn't lose the pointer to a sibling.
        if ((hot->PtInRect(childPoint) && hot->OnCheckMouseResponse(nFlags, childPoint)) || m_bMouseDown) {
            return hot->OnMouseMove(nFlags, childPoint);
        }
    }
    // Remembered before the reset so that the move which leaves the last hot child still answers
    // TRUE at the end, although no child is hot any more.
    const bool hadHot = m_hotChild.Get() != nullptr;
    m_hotChild.Reset();

    // The id test keeps the tip from being set again on every move within the same control.
    if (!m_strTooltip.IsEmpty() && m_rc.PtInRect(point) && OnCheckMouseResponse(nFlags, point) &&
        GetTooltipControlId() != m_uID) {
        // The tip needs the place where the control appears, so the scroll offset is taken off: a
        // top of 300 with a vertical offset of 120 puts the tip's rectangle at 180.
        CRect rcTip = m_rc;
        rcTip.OffsetRect(-m_nScrollOffsetX, -m_nScrollOffsetY);
        SetTooltip(this, m_strTooltip, rcTip, FALSE, m_nTipWidth);
        SetTooltipControlId(m_uID);
    }

    OnControlSetCursor(nFlags, point);
    BOOL result = OnControlMouseMove(nFlags, point);

    // Reached with the button down only when no live hot child took the move, so dragging a child
    // never drags its container too. Outside the parent's rectangle the control stands still and
    // m_ptLastMouse isn't updated; the first move back inside then covers the whole gap.
    if (m_bDragEnable && m_bMouseDown && m_pParent && m_pParent->GetRect().PtInRect(point)) {
        // The step is relative to the last move handled: from (100, 50) to (104, 47) it is (4,
        // -3). Storing the new point below keeps the same distance from being added twice.
        CPoint delta(point.x - m_ptLastMouse.x, point.y - m_ptLastMouse.y);
        CRect rcNew = m_rc;
        rcNew.OffsetRect(delta.x, delta.y);
        SetRect(rcNew);
        m_ptLastMouse = point;
        if (m_bControlDrag) {
            SendParentMessage(DuiEvent(DuiEventKind::ControlMoved, DuiEventDrag{delta, point}));
        }
        // Visibility and parent are tested again because the ControlMoved event has been sent
        // since the first test, and its receiver may have changed either.
        if (m_bIsVisible && m_pParent) m_pParent->OnControlUpdate(rcNew, TRUE, this);
    }

    if (m_bRawEvent[kMouseMove]) {
        // m_bMouseLeave is TRUE once the leave has been reported. Two moves inside followed by two
        // outside send MouseMove, MouseMove, MouseLeave and then nothing.
        if (m_rc.PtInRect(point)) {
            SendParentMessage(DuiEvent(DuiEventKind::MouseMove, DuiEventPointer{nFlags, point}));
            m_bMouseLeave = FALSE;
        } else if (!m_bMouseLeave) {
            SendParentMessage(DuiEvent(DuiEventKind::MouseLeave, DuiEventPointer{nFlags, point}));
            m_bMouseLeave = TRUE;
        }
    }

    // During a press on this control no new hot child is chosen, so the drag can't pass to a child
    // that comes under the pointer.
    if (m_bMouseDown) return result;

    // Every child learns of the move (and drops its hover look); the last one under the point wins.
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        CPoint childPoint = pointFor(child);
        if (child->OnMouseMove(nFlags, childPoint)) {
            result = TRUE;
            // The child's handler may have changed the list, even deleted the child. The slot is
            // compared by address first, and only a child still in place is called again and made
            // hot.
            if (i < m_vecControl.size() && m_vecControl[i].get() == child && child->PtInRect(childPoint))
                m_hotChild = child;
        }
    }
    return (m_hotChild.Get() || hadHot) ? TRUE : result;
}

BOOL CControlBase::OnLButtonDown(UINT nFlags, CPoint point) {
    return AfterInputRouted(RoutePress(nFlags, point, false));
}

BOOL CControlBase::OnRButtonDown(UINT nFlags, CPoint point) {
    return AfterInputRouted(RoutePress(nFlags, point, true));
}

// The press goes down one hot child per level. Only the control where that chain ends takes the
// focus, sends the raw event and runs its own press handler.
BOOL CControlBase::RoutePress(UINT nFlags, CPoint point, bool bRight) {
    if (!m_bIsVisible || !m_bResponse) return FALSE;
    const CPoint original = point;
    OnMousePointChange(point);
    // A right press gives every child, scroll bars too, the mapped point.
    auto pointFor = [&](const CControlBase* child) { return !bRight && IsScrollBarChild(child) ? original : point; };
    // A right press clears the flag, so it never starts a drag. For a left press the point saved
    // next is the base of the first drag step in RouteMouseMove.
    m_bMouseDown = !bRight && GetPressArea().PtInRect(point);
    if (m_bMouseDown) m_ptLastMouse = point;

    CControlBase* hit = nullptr;
    // Searched from the back so that of overlapping children the last one wins, as with moves. The
    // decrement inside the condition lets the unsigned index visit 2, 1, 0 for three children and
    // stop, and an empty list is never entered.
    for (size_t i = m_vecControl.size(); i-- > 0;) {
        CControlBase* child = m_vecControl[i].get();
        if (IsChildHit(child, pointFor(child))) {
            hit = child;
            break;
        }
    }
    // The hook gets the unmapped point and may replace the hit; the base version returns it
    // unchanged.
    if (!bRight) hit = ChooseLeftPressChild(hit, original);
    // Without a hit the hot child of the last move keeps the press.
    if (hit) m_hotChild = hit;

    if (CControlBase* hot = m_hotChild.Get()) {
        return (bRight ? hot->OnRButtonDown(nFlags, pointFor(hot)) : hot->OnLButtonDown(nFlags, pointFor(hot))) ? TRUE
                                                                                                                : FALSE;
    }
    if (!bRight) {
        if (CDlgBase* dlg = GetParentDialog(FALSE)) dlg->SetFocusControl(this);
    }
    const RawEvent raw = bRight ? kMouseRDown : kMouseLDown;
    if (m_bRawEvent[raw] && m_rc.PtInRect(point)) {
        SendParentMessage(
            DuiEvent(bRight ? DuiEventKind::RButtonDown : DuiEventKind::LButtonDown, DuiEventPointer{nFlags, point}));
    }
    return bRight ? OnControlRButtonDown(nFlags, point) : OnControlLButtonDown(nFlags, point);
}

BOOL CControlBase::OnLButtonUp(UINT nFlags, CPoint point) {
    return AfterInputRouted(RouteRelease(nFlags, point, false));
}

BOOL CControlBase::OnRButtonUp(UINT nFlags, CPoint point) {
    return AfterInputRouted(RouteRelease(nFlags, point, true));
}

// There is no hit test: the release follows the hot child chosen by the last move or press, so a
// pressed child gets its release even when the pointer has left it. Likewise the raw event below
// is sent without testing the point.
BOOL CControlBase::RouteRelease(UINT nFlags, CPoint point, bool bRight) {
    if (!m_bIsVisible || !m_bResponse) return FALSE;
    const CPoint original = point;
    OnMousePointChange(point);
    m_bMouseDown = FALSE;
    if (CControlBase* hot = m_hotChild.Get()) {
        // The scroll bars lie over the content in window coordinates (a right release: the vertical one).
        const auto* bar = dynamic_cast<const CDuiScrollBar*>(hot);
        // A scroll bar gets the unmapped point on any left release, but on a right release only if
        // it is a CDuiScrollBar that isn't horizontal.
        const bool unmapped = IsScrollBarChild(hot) && (!bRight || (bar && !bar->IsHorizontal()));
        CPoint childPoint = unmapped ? original : point;
        return (bRight ? hot->OnRButtonUp(nFlags, childPoint) : hot->OnLButtonUp(nFlags, childPoint)) ? TRUE : FALSE;
    }
    if (m_bRawEvent[bRight ? kMouseRUp : kMouseLUp]) {
        SendParentMessage(
            DuiEvent(bRight ? DuiEventKind::RButtonUp : DuiEventKind::LButtonUp, DuiEventPointer{nFlags, point}));
    }
    return bRight ? OnControlRButtonUp(nFlags, point) : OnControlLButtonUp(nFlags, point);
}

BOOL CControlBase::OnLButtonDblClk(UINT nFlags, CPoint point) {
    return AfterInputRouted(RouteDoubleClick(nFlags, point, false));
}

BOOL CControlBase::OnRButtonDblClk(UINT nFlags, CPoint point) {
    return AfterInputRouted(RouteDoubleClick(nFlags, point, true));
}

BOOL CControlBase::RouteDoubleClick(UINT nFlags, CPoint point, bool bRight) {
    using Dispatch = BOOL (CControlBase::*)(UINT, CPoint);
    const Dispatch dblClk = bRight ? &CControlBase::OnRButtonDblClk : &CControlBase::OnLButtonDblClk;
    const Dispatch press = bRight ? &CControlBase::OnRButtonDown : &CControlBase::OnLButtonDown;
    const Dispatch controlPress = bRight ? &CControlBase::OnControlRButtonDown : &CControlBase::OnControlLButtonDown;
    const Dispatch controlDblClk =
        bRight ? &CControlBase::OnControlRButtonDblClk : &CControlBase::OnControlLButtonDblClk;
    if (!m_bIsVisible || !m_bResponse) return FALSE;
    const CPoint original = point;
    OnMousePointChange(point);
    // RoutePress, which sets this flag, isn't run for this control on a double click, so the
    // second click doesn't begin a drag of it.
    m_bMouseDown = FALSE;
    if (CControlBase* hot = m_hotChild.Get()) {
        CPoint childPoint = IsScrollBarChild(hot) ? original : point;
        // The child's double click handler may delete the child. The reference is then null, and
        // testing it before `hot->m_bDblClk` keeps the deleted object from being read.
        DuiObjectRef<CControlBase> target(hot);
        // Without its own double clicks, a double click is a second press for the child.
        if (!(hot->*dblClk)(nFlags, childPoint) && target && !hot->m_bDblClk) return (hot->*press)(nFlags, childPoint);
        return FALSE;
    }
    // A control without double clicks gets its press handler directly, with no raw event.
    if (!m_bDblClk) return (this->*controlPress)(nFlags, point);
    if (m_bRawEvent[bRight ? kMouseRDblClk : kMouseLDblClk] && m_rc.PtInRect(point)) {
        SendParentMessage(DuiEvent(bRight ? DuiEventKind::RButtonDblClk : DuiEventKind::LButtonDblClk,
                                   DuiEventPointer{nFlags, point}));
    }
    return (this->*controlDblClk)(nFlags, point);
}

BOOL CControlBase::OnScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) {
    return RouteWheel(
        nFlags, point, [&](CControlBase* control) { return control->OnScroll(bVertical, nFlags, point, nDelta); },
        [&] { return OnControlScroll(bVertical, nFlags, point, nDelta); });
}

BOOL CControlBase::OnPageScroll(BOOL bVertical, UINT nFlags, CPoint point) {
    return RouteWheel(
        nFlags, point, [&](CControlBase* control) { return control->OnPageScroll(bVertical, nFlags, point); },
        [&] { return OnControlPageScroll(bVertical, nFlags, point); });
}

// Shared by line and page scrolling; `child` forwards the message and `own` is this control's
// handler.
BOOL CControlBase::RouteWheel(UINT nFlags, CPoint point, const std::function<BOOL(CControlBase*)>& child,
                              const std::function<BOOL()>& own) {
    if (!m_bIsVisible || !m_bResponse) return FALSE;
    if (CControlBase* hot = m_hotChild.Get(); hot && hot->PtInRect(point) && hot->OnCheckMouseResponse(nFlags, point)) {
        // The hot child's answer is final: when it declines, neither this control nor the other
        // children are tried.
        return child(hot) ? TRUE : FALSE;
    }
    if (!m_rc.PtInRect(point)) return FALSE;
    if (own()) return TRUE;
    // Here the first child that takes the wheel wins, in list order, unlike the search for a
    // press.
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* control = m_vecControl[i].get();
        if (control->PtInRect(point) && child(control)) return TRUE;
    }
    return FALSE;
}

// ---- Keys --------------------------------------------------------------------------------------------

BOOL CControlBase::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    return AfterInputRouted(RouteKey(true, nChar, nRepCnt, nFlags));
}

BOOL CControlBase::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    return AfterInputRouted(RouteKey(false, nChar, nRepCnt, nFlags));
}

// With four children, the focus inside child 2 and child 0 hot, the order is 2, 0, this control,
// 1, 3. When the focus control is this control itself, no child holds it and the hot child comes
// first.
BOOL CControlBase::RouteKey(bool bDown, UINT nChar, UINT nRepCnt, UINT nFlags) {
    auto send = [&](CControlBase* control) {
        return bDown ? control->OnKeyDown(nChar, nRepCnt, nFlags) : control->OnKeyUp(nChar, nRepCnt, nFlags);
    };
    // Each child is offered a key once: first the one that holds the window's focus control (its own
    // keys come before a sibling's shortcut), then the hot child, then, after this control's own
    // handling, the others in order.
    CDlgBase* dialog = OwningDialog();
    DuiObjectRef<CControlBase> first(ChildHolding(this, dialog ? dialog->GetFocusControl() : nullptr));
    // Left null when the hot child already is the first one, which would otherwise get the key
    // twice.
    DuiObjectRef<CControlBase> second(m_hotChild.Get() != first.Get() ? m_hotChild.Get() : nullptr);
    // Plain addresses taken before any handler runs, because the references turn null if their
    // control is deleted. They are only compared, never followed.
    const CControlBase* offered[] = {first.Get(), second.Get()};
    if (CControlBase* child = first.Get(); child && send(child)) return TRUE;
    if (CControlBase* child = second.Get(); child && send(child)) return TRUE;
    BOOL consumed = bDown ? OnControlKeyDown(nChar, nRepCnt, nFlags) : OnControlKeyUp(nChar, nRepCnt, nFlags);
    for (size_t i = 0; !consumed && i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        if (child != offered[0] && child != offered[1]) consumed = send(child);
    }
    // With "keydown" a key down counts as taken whether or not anything consumed it; a key up does not.
    if (m_bRawEvent[bDown ? kKeyDown : kKeyUp]) {
        // Not reached when the focus holder or the hot child took the key, but sent even if this
        // control's handler or another child did.
        SendParentMessage(DuiEvent(bDown ? DuiEventKind::KeyDown : DuiEventKind::KeyUp, nChar, nFlags));
        if (bDown) return TRUE;
    }
    return consumed ? TRUE : FALSE;
}

// ---- The container routing's hooks -------------------------------------------------------------------

CRect CControlBase::GetPressArea() const { return m_rc; }

// Overrides can redirect a left press to another child, or return null to leave it with the
// present hot child or, without one, this control.
CControlBase* CControlBase::ChooseLeftPressChild(CControlBase* hit, CPoint) { return hit; }

// Moves, presses, releases, double clicks and keys pass their result through here, even when
// routing stopped at once because the control is hidden or not responding. The wheel, file drops
// and dragged pages don't.
BOOL CControlBase::AfterInputRouted(BOOL bResult) { return bResult; }

// ---- Drops and dragged pages -------------------------------------------------------------------------

BOOL CControlBase::OnDropFile(CPoint point, const CString& strFileName) {
    if (!m_bIsVisible || !m_bResponse) return FALSE;
    // No child is searched for: the file goes to the hot child left by earlier mouse routing,
    // whose answer is final.
    if (CControlBase* hot = m_hotChild.Get(); hot && hot->PtInRect(point)) return hot->OnDropFile(point, strFileName);
    if (m_rc.PtInRect(point) && m_bDropFileEnable) {
        SendParentMessage(DuiEvent(DuiEventKind::FileDropped, DuiEventFileDrop{point, strFileName}));
        return TRUE;
    }
    return FALSE;
}

BOOL CControlBase::OnDragMouseMove(UINT nFlags, CPoint point) {
    if (CControlBase* over = m_dragOverChild.Get(); over && HasLiveWindow(over)) {
        // Told even if the point has already left it, so that it can notice the drag going away.
        // It is then fetched again, as its handler may have removed it.
        over->OnDragMouseMove(nFlags, point);
        if (CControlBase* still = m_dragOverChild.Get(); still && still->PtInRect(point)) return TRUE;
    }
    const bool existed = m_dragOverChild.Get() != nullptr;
    m_dragOverChild.Reset();
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        if (child->PtInRect(point)) {
            child->OnDragMouseMove(nFlags, point);
            m_dragOverChild = child;
        }
    }
    // Any control with children answers TRUE, even with none of them under the point.
    return (m_dragOverChild.Get() || existed || !m_vecControl.empty()) ? TRUE : FALSE;
}

BOOL CControlBase::DropPageAtPoint(CPoint point, const CString& strXml, const CString& strKind) {
    for (size_t i = 0; i < m_vecControl.size(); ++i) {
        CControlBase* child = m_vecControl[i].get();
        // The first child under the point decides alone. A drop target takes the page; any other
        // child passes the search on to its own children, and if that fails, later overlapping
        // siblings aren't tried.
        if (!child->PtInRect(point)) continue;
        if (child->IsDropTarget()) return child->OnDropPage(strXml, strKind);
        return child->DropPageAtPoint(point, strXml, strKind);
    }
    return FALSE;
}
