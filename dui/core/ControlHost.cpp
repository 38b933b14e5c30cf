#include "dui/core/ControlHost.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dui/core/ControlBase.h"
#include "platform/Wnd.h"

namespace {

// A control is under the point for the routing when it is visible through its ancestors, the point
// is in it and it takes the mouse.
bool IsUnderPoint(CControlBase* control, UINT nFlags, CPoint point) {
    return control->IsControlVisible() && control->PtInRect(point) && control->GetResponse() &&
           control->OnCheckMouseResponse(nFlags, point);
}

}  // namespace

void CControlHost::Attach(CWnd* pWindow, std::initializer_list<ControlList*> layers, ControlList* pTabOrder,
                          Hooks hooks) {
    m_pWindow = pWindow;
    m_layers.assign(layers.begin(), layers.end());
    m_pTabOrder = pTabOrder;
    m_hooks = std::move(hooks);
}

HWND CControlHost::Window() const { return m_pWindow ? m_pWindow->GetSafeHwnd() : nullptr; }

void CControlHost::Track() {
    if (m_bTracking) return;
    TRACKMOUSEEVENT track;
    track.cbSize = sizeof(TRACKMOUSEEVENT);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = Window();
    track.dwHoverTime = 1;
    m_bTracking = ::TrackMouseEvent(&track);
}

// ---- The pointer ---------------------------------------------------------------------------------------

CControlHost::MoveResult CControlHost::MouseMove(UINT nFlags, CPoint point, bool bTrack) {
    if (bTrack) Track();

    if (m_bWindowDrag) {
        CPoint screen = point;
        ::ClientToScreen(Window(), &screen);
        if (std::abs(screen.x - m_ptWindowDragStart.x) > 5 || std::abs(screen.y - m_ptWindowDragStart.y) > 5) {
            CRect rc;
            ::GetWindowRect(Window(), &rc);
            ::MoveWindow(Window(), m_ptWindowDragOrigin.x + screen.x - m_ptWindowDragStart.x,
                         m_ptWindowDragOrigin.y + screen.y - m_ptWindowDragStart.y, rc.Width(), rc.Height(), TRUE);
        }
        return MoveResult::kMovedWindow;
    }

    // The hover control keeps the move while the point is in it, and while the left button is held.
    if (CControlBase* hover = m_hover.Get();
        hover && m_bTracking &&
        ((hover->PtInRect(point) && hover->OnCheckMouseResponse(nFlags, point)) || m_bLeftHeld)) {
        hover->OnMouseMove(nFlags, point);
        if (m_options.hoverMovesAlone) return MoveResult::kKeptByHover;
    }

    if (m_hooks.pointerMoved) m_hooks.pointerMoved(nFlags, point);

    if (m_bLeftHeld) {
        if (CControlBase* captured = m_captured.Get()) captured->OnMouseMove(nFlags, point);
        return MoveResult::kRouted;
    }
    m_hover = m_bTracking ? HitTestLayers(nFlags, point) : nullptr;
    return MoveResult::kRouted;
}

CControlBase* CControlHost::HitTestLayers(UINT nFlags, CPoint point) {
    for (ControlList* layer : m_layers) {
        DuiObjectRef<CControlBase> hit;
        // Walked by index and re-read at each step: a control's handler may add or remove controls.
        for (size_t i = 0; i < layer->size(); ++i) {
            CControlBase* control = (*layer)[i].get();
            control->OnMouseMove(nFlags, point);
            if (i >= layer->size() || (*layer)[i].get() != control) continue;
            if (IsUnderPoint(control, nFlags, point)) hit = control;
        }
        if (CControlBase* found = hit.Get()) return found;
    }
    return nullptr;
}

void CControlHost::MouseLeave() {
    m_bTracking = FALSE;
    // The pointer left the window: a tip goes with it at once (no move inside tells the tooltip), and
    // the control is no longer the tip's, so coming back onto it shows the tip again.
    ClearTooltip();
    m_uTooltipControlId = 0;
    if (m_bLeftHeld) return;
    CControlBase* hover = m_hover.Get();
    m_hover.Reset();
    if (hover) hover->OnMouseMove(0, CPoint(-1, -1));
}

CControlBase* CControlHost::PressTarget(UINT nFlags, CPoint point) {
    CControlBase* hover = m_hover.Get();
    if (!hover) return nullptr;
    if (!hover->IsControlVisible()) {
        m_hover.Reset();
        return nullptr;
    }
    return IsUnderPoint(hover, nFlags, point) ? hover : nullptr;
}

bool CControlHost::FocusPressTarget(CControlBase* target) {
    if (!m_options.pressTellsFocus) {
        m_focus = target;
        return true;
    }
    DuiObjectRef<CControlBase> pressed(target);
    SetFocusControl(target);
    // Telling the old focus control may have run handlers that removed this one.
    return pressed.Get() != nullptr;
}

BOOL CControlHost::LeftPress(UINT nFlags, CPoint point) {
    m_bLeftDouble = FALSE;
    DropFocusUnlessHovered();
    if (CControlBase* target = PressTarget(nFlags, point)) {
        m_bLeftHeld = TRUE;
        BOOL taken = FocusPressTarget(target) ? target->OnLButtonDown(nFlags, point) : FALSE;
        if (::GetCapture() != Window()) {
            ::SetCapture(Window());
            return TRUE;
        }
        if (taken) return FALSE;
    }
    if (m_hooks.pressOutsideControls) m_hooks.pressOutsideControls(point);
    return FALSE;
}

void CControlHost::RightPress(UINT nFlags, CPoint point) {
    m_bRightDouble = FALSE;
    DropFocusUnlessHovered();
    if (CControlBase* target = PressTarget(nFlags, point)) {
        m_bRightHeld = TRUE;
        if (FocusPressTarget(target)) target->OnRButtonDown(nFlags, point);
    }
}

void CControlHost::PassToHover(CPoint point, const std::function<void(CControlBase*)>& call) {
    CControlBase* hover = m_hover.Get();
    if (!hover) return;
    if (!hover->IsControlVisible() || !hover->GetResponse()) {
        m_hover.Reset();
        return;
    }
    call(hover);
    // Re-read: the control's handler may have removed it or moved the pointer's control.
    if (CControlBase* now = m_hover.Get(); now && !now->GetRect().PtInRect(point)) m_hover.Reset();
}

void CControlHost::LeftRelease(UINT nFlags, CPoint point) {
    if (::GetCapture() == Window()) ::ReleaseCapture();
    m_bLeftHeld = FALSE;
    PassToHover(point, [&](CControlBase* hover) { hover->OnLButtonUp(nFlags, point); });
    if (CControlBase* captured = m_captured.Get()) {
        m_captured.Reset();
        captured->OnLButtonUp(nFlags, point);
    }
    m_bLeftDouble = FALSE;
}

void CControlHost::RightRelease(UINT nFlags, CPoint point) {
    m_bRightHeld = FALSE;
    PassToHover(point, [&](CControlBase* hover) { hover->OnRButtonUp(nFlags, point); });
    m_bRightDouble = FALSE;
}

void CControlHost::LeftDoubleClick(UINT nFlags, CPoint point) {
    m_bLeftDouble = TRUE;
    PassToHover(point, [&](CControlBase* hover) { hover->OnLButtonDblClk(nFlags, point); });
}

void CControlHost::RightDoubleClick(UINT nFlags, CPoint point) {
    m_bRightDouble = TRUE;
    PassToHover(point, [&](CControlBase* hover) { hover->OnRButtonDblClk(nFlags, point); });
}

BOOL CControlHost::Wheel(short delta, CPoint point) {
    const int notches = delta / WHEEL_DELTA;
    // 1 when the wheel turns towards the user; a part of a notch counts as that too.
    const UINT direction = notches <= 0 ? 1 : 0;
    const int count = std::abs(notches);
    if (CControlBase* hover = m_hover.Get(); hover && hover->OnScroll(TRUE, direction, point, count)) return TRUE;
    for (ControlList* layer : m_layers) {
        for (size_t i = 0; i < layer->size(); ++i) {
            if ((*layer)[i]->OnScroll(TRUE, direction, point, count)) return TRUE;
        }
    }
    return FALSE;
}

CControlHost::DeactivateResult CControlHost::Deactivate() {
    if (m_hooks.autoClose && m_hooks.autoClose()) return DeactivateResult::kClosed;
    if (m_bTracking) {
        TRACKMOUSEEVENT track;
        track.cbSize = sizeof(TRACKMOUSEEVENT);
        track.dwFlags = TME_LEAVE | TME_CANCEL;
        track.hwndTrack = Window();
        ::TrackMouseEvent(&track);
        m_bTracking = FALSE;
    }
    if (Window() && ::GetCapture() == Window()) ::ReleaseCapture();
    m_bLeftDouble = FALSE;
    CControlBase* hover = m_hover.Get();
    m_hover.Reset();
    if (m_bLeftHeld) {
        m_bLeftHeld = FALSE;
        if (hover) hover->OnLButtonUp(0, CPoint(-1, -1));
        return DeactivateResult::kReleasedPress;
    }
    if (hover) hover->OnMouseMove(0, CPoint(-1, -1));
    return DeactivateResult::kLostPointer;
}

void CControlHost::CaptureLost() {
    m_bWindowDrag = false;
    m_ptWindowDragStart = CPoint(-1, -1);
    m_ptWindowDragOrigin = CPoint(-1, -1);
}

void CControlHost::BeginWindowDrag(CPoint point) {
    HWND window = Window();
    if (!window) return;
    ::SetCapture(window);
    m_bWindowDrag = true;
    m_ptWindowDragStart = point;
    ::ClientToScreen(window, &m_ptWindowDragStart);
    CRect rc;
    ::GetWindowRect(window, &rc);
    m_ptWindowDragOrigin = rc.TopLeft();
}

// ---- Keys ----------------------------------------------------------------------------------------------

BOOL CControlHost::Key(bool bDown, UINT nChar, UINT nRepCnt, UINT nFlags) {
    auto send = [&](CControlBase* control) {
        return bDown ? control->OnKeyDown(nChar, nRepCnt, nFlags) : control->OnKeyUp(nChar, nRepCnt, nFlags);
    };
    // Each control is offered a key once (a control that reports its keys would report it twice):
    // first the one that holds the focus control, whose own keys come before any shortcut of the
    // window (a focused button presses on Enter), then the hover control, then the others in order.
    CControlBase* holding = m_focus.Get();
    while (holding) {
        auto* up = DuiCast<CControlBase>(holding->GetParentObject());
        if (!up) break;
        holding = up;
    }
    DuiObjectRef<CControlBase> first(holding);
    DuiObjectRef<CControlBase> second(m_hover.Get() != holding ? m_hover.Get() : nullptr);
    const CControlBase* offered[] = {first.Get(), second.Get()};
    if (CControlBase* control = first.Get(); control && send(control)) return TRUE;
    // Re-read: the first one's handler may have removed the second.
    if (CControlBase* control = second.Get(); control && send(control)) return TRUE;
    for (ControlList* layer : m_layers) {
        for (size_t i = 0; i < layer->size(); ++i) {
            CControlBase* control = (*layer)[i].get();
            if (control != offered[0] && control != offered[1] && send(control)) return TRUE;
        }
    }
    return FALSE;
}

BOOL CControlHost::MoveFocusByTab(bool bBackward) {
    // A control with keyboard places of its own (an edit and the image a user presses in it) moves
    // between them first.
    if (CControlBase* focus = m_focus.Get(); focus && focus->MoveFocusWithin(!bBackward)) return TRUE;
    CControlBase* next = bBackward ? GetPrevTabControl() : GetNextTabControl();
    if (!next || next == m_focus.Get()) return FALSE;
    DuiObjectRef<CControlBase> gaining(next);
    SetFocusControl(next);
    // Shift+Tab comes into a control from after it: at its last place.
    if (CControlBase* control = gaining.Get(); control && bBackward && control == m_focus.Get())
        control->MoveFocusWithin(true);
    return TRUE;
}

namespace {

// Every tab stop of the controls and their descendants in document order (a control before its
// children), with the focus control in its place among them even when it is no tab stop (a list
// pressed with the pointer): Tab goes on from where the focus is.
void CollectTabStops(const CControlHost::ControlList& list, const CControlBase* focus,
                     std::vector<CControlBase*>& stops) {
    for (size_t i = 0; i < list.size(); ++i) {
        CControlBase* control = list[i].get();
        if (control == focus || control->TakesTabFocus()) stops.push_back(control);
        CollectTabStops(control->GetControls(), focus, stops);
    }
}

}  // namespace

CControlBase* CControlHost::TabSearch(bool bForward) {
    if (!m_pTabOrder) return nullptr;
    if (!m_hover.Get() && !m_pTabOrder->empty()) m_hover = m_pTabOrder->front().get();
    // One order through the whole window, as a desktop's windows keep it: the stops inside a panel
    // (a form's fields and buttons) are followed by the stops after the panel, and the last stop by
    // the first.
    CControlBase* focus = m_focus.Get();
    std::vector<CControlBase*> stops;
    CollectTabStops(*m_pTabOrder, focus, stops);
    if (!bForward) std::reverse(stops.begin(), stops.end());
    auto at = std::find(stops.begin(), stops.end(), focus);
    const size_t start = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin()) + 1;
    for (size_t n = 0; n < stops.size(); ++n) {
        CControlBase* control = stops[(start + n) % stops.size()];
        if (control != focus) return control;
    }
    return nullptr;
}

CControlBase* CControlHost::GetNextTabControl() { return TabSearch(true); }
CControlBase* CControlHost::GetPrevTabControl() { return TabSearch(false); }

// ---- The controls the routing follows --------------------------------------------------------------------

void CControlHost::SetHoverControl(CControlBase* pControl) { m_hover = pControl; }

void CControlHost::SetCapturedControl(CControlBase* pControl) { m_captured = pControl; }

void CControlHost::SetFocusControl(CControlBase* pControl) {
    CControlBase* old = m_focus.Get();
    if (pControl == old) return;
    m_focus = pControl;
    DuiObjectRef<CControlBase> gaining(pControl);
    if (old) old->SetControlFocus(FALSE);
    // The old control's handler may have removed the new one.
    if (CControlBase* control = gaining.Get()) control->SetControlFocus(TRUE);
}

void CControlHost::DropFocusUnlessHovered() {
    CControlBase* focus = m_focus.Get();
    if (!focus || focus == m_hover.Get()) return;
    m_focus.Reset();
    focus->SetControlFocus(FALSE);
}

// ---- The tooltip ---------------------------------------------------------------------------------------

void CControlHost::CreateTooltip() {
    if (m_pWindow && !m_tooltip.GetSafeHwnd()) m_tooltip.Create(m_pWindow);
}

void CControlHost::RelayTooltipEvent(MSG* pMsg) {
    if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(pMsg);
}

void CControlHost::SetTooltip(CControlBase* pControl, const CString& strTooltip, CRect rc, BOOL bUseControlWidth,
                              int nTipWidth) {
    if (!m_tooltip.GetSafeHwnd()) return;
    m_tooltip.DelTool(m_pWindow, 1);
    m_tooltip.Activate(FALSE);
    if (strTooltip.IsEmpty()) return;
    if (bUseControlWidth && pControl) {
        m_tooltip.SetMaxTipWidth(pControl->GetRect().Width());
    } else if (nTipWidth > 0) {
        m_tooltip.SetMaxTipWidth(nTipWidth);
    } else {
        // The width another control asked for its own tip is not this one's.
        m_tooltip.SetMaxTipWidth(-1);
    }
    m_tooltip.AddTool(m_pWindow, strTooltip, &rc, 1);
    m_tooltip.Activate(TRUE);
    m_uTooltipControlId = pControl ? pControl->GetID() : 0;
}

void CControlHost::ClearTooltip() {
    if (m_tooltip.GetSafeHwnd()) m_tooltip.DelTool(m_pWindow, 1);
}
