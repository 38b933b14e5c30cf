// Geometry and window state: positions, sizes, showing, minimising and maximising, stacking,
// activation and focus, invalidation and painting targets, layered windows, native widgets, changes
// of style and parent, monitors and metrics.
#include <algorithm>
#include <cmath>

#include "platform/window/Core.h"

namespace platform::window {

namespace {

// Minimize parks a top-level window at this point and GetWindowPlacement reports it. The display
// is not sent there: SyncTopLevel gives it minimizedFrom instead.
constexpr int kMinimizedX = -32000;
constexpr int kMinimizedY = -32000;

// Works on a copy of the rectangle. Much of the code here uses it to change coordinate systems,
// with negated offsets to go from an outer system into an inner one.
RECT Offset(RECT r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

// Rectangles that do not meet give zero width or height, not a negative one: 0..10 and 20..30 give
// 20..20. MonitorFromRect relies on this, as two negative sides would multiply to a positive area.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Takes null, so the result of Lookup can be passed straight in. A minimised window passes;
// ActivateAnotherWindow tests for that itself.
bool Activatable(WindowObject* w) {
    return w && !w->IsChild() && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
           !(w->exStyle & WS_EX_NOACTIVATE) && !w->destroying;
}

// The index in topLevels where a window of the given band goes to be frontmost in it.
size_t BandFront(bool topmost) {
    Core& c = TheCore();
    // topLevels runs from front to back with the topmost windows first. With two topmost windows
    // ahead of two normal ones, a topmost window goes to 0 and a normal one to 2. A handle that no
    // longer resolves also ends the count.
    if (topmost) return 0;
    size_t i = 0;
    while (i < c.topLevels.size()) {
        WindowObject* o = Lookup(c.topLevels[i]);
        if (!o || !(o->exStyle & WS_EX_TOPMOST)) break;
        ++i;
    }
    return i;
}

// Owned windows stay in front of their owner: moves the windows owned by `w` (recursively, keeping
// their order) just in front of it.
void RaiseOwned(WindowObject* w) {
    // The handles are gathered first because the second loop erases from and inserts into the list
    // that this one walks.
    Core& c = TheCore();
    std::vector<HWND> owned;
    for (HWND t : c.topLevels) {
        WindowObject* o = Lookup(t);
        if (o && o->owner == w->hwnd) owned.push_back(t);
    }
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        WindowObject* o = Lookup(*it);
        if (!o) continue;
        std::erase(c.topLevels, *it);
        auto pos = std::find(c.topLevels.begin(), c.topLevels.end(), w->hwnd);
        // A topmost owned window stays in the topmost band even when its owner is not topmost.
        size_t at = static_cast<size_t>(pos - c.topLevels.begin());
        // BandFront(true) is 0, so such a window goes to the very front of the list.
        if (o->exStyle & WS_EX_TOPMOST) at = std::min(at, BandFront(true));
        c.topLevels.insert(c.topLevels.begin() + static_cast<long>(at), *it);
        // The window has moved, so the windows it owns must follow to stay in front of it.
        RaiseOwned(o);
    }
}

// Moves `w` within its parent's children or within topLevels; index 0 is the front in both.
// `after` is one of the HWND_ constants or the window that `w` goes behind. The display learns of
// the new order when SyncStacking is called.
void Reorder(WindowObject* w, HWND after) {
    Core& c = TheCore();
    if (w->IsChild()) {
        WindowObject* p = Lookup(w->parent);
        if (!p) return;
        std::erase(p->children, w->hwnd);
        if (after == HWND_BOTTOM) {
            p->children.push_back(w->hwnd);
        } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            p->children.insert(p->children.begin(), w->hwnd);
        } else {
            auto it = std::find(p->children.begin(), p->children.end(), after);
            // A sibling that is not in this parent's list puts the window at the front.
            p->children.insert(it == p->children.end() ? p->children.begin() : it + 1, w->hwnd);
        }
        return;
    }
    if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    // Taken out before positions are looked up, so that BandFront and find do not count the window
    // itself and the index fits the shortened list.
    std::erase(c.topLevels, w->hwnd);
    bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
    if (after == HWND_BOTTOM) {
        // The bottom of the list lies outside the topmost band, so the window has to leave that
        // band to keep the topmost windows together at the front.
        w->exStyle &= ~WS_EX_TOPMOST;
        c.topLevels.push_back(w->hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        c.topLevels.insert(c.topLevels.begin() + static_cast<long>(BandFront(topmost)), w->hwnd);
    } else {
        auto it = std::find(c.topLevels.begin(), c.topLevels.end(), after);
        size_t at = it == c.topLevels.end() ? BandFront(topmost) : static_cast<size_t>(it - c.topLevels.begin()) + 1;
        // A normal window cannot be put among the topmost ones. With topmost T1 and T2 before A,
        // placing a normal window behind T1 asks for index 1 but gets 2.
        at = std::max(at, topmost ? size_t{0} : BandFront(false));
        c.topLevels.insert(c.topLevels.begin() + static_cast<long>(std::min(at, c.topLevels.size())), w->hwnd);
    }
    // Must come after the insertion, since owned windows are placed relative to where `w` now is.
    RaiseOwned(w);
}

}  // namespace

// A top-level rectangle is already in screen coordinates, a child's is relative to its parent's
// client area. This and ClientOriginScreen call each other up the parent chain. With a parent at
// (100,100) whose client starts at (4,27), a child at (10,10) is at (114,137) on the screen.
RECT ScreenRect(WindowObject* w) {
    if (!w->IsChild()) return w->rect;
    WindowObject* p = Lookup(w->parent);
    if (!p) return w->rect;
    POINT o = ClientOriginScreen(p);
    return Offset(w->rect, o.x, o.y);
}

POINT ClientOriginScreen(WindowObject* w) {
    RECT r = ScreenRect(w);
    // `client` is kept relative to the window's own top left corner, not to the screen, so moving
    // a window leaves it valid.
    return POINT{r.left + w->client.left, r.top + w->client.top};
}

// Sends the backend the complete state, built anew from the window's fields. Code that changes a
// field read here has to call this afterwards, or the display keeps the earlier state. Children
// have no state of their own with the display.
void SyncTopLevel(WindowObject* w) {
    Core& c = TheCore();
    if (w->IsChild() || !c.backend) return;
    TopLevelState s;
    s.rect = w->rect;
    // A minimised window stays where it was for the display (iconified there): a maximised one keeps
    // its maximised place and state with the window manager, so that it comes back as it was.
    if (w->style & WS_MINIMIZE) s.rect = w->minimizedFrom;
    s.visible = (w->style & WS_VISIBLE) != 0;
    s.minimized = (w->style & WS_MINIMIZE) != 0;
    s.topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
    // A tool window gets no taskbar entry. An owned window gets one only if WS_EX_APPWINDOW asks
    // for it.
    s.taskbar = !(w->exStyle & WS_EX_TOOLWINDOW) && (w->owner == nullptr || (w->exStyle & WS_EX_APPWINDOW));
    s.acceptsFocus = !(w->exStyle & WS_EX_NOACTIVATE);
    s.transientPopup = w->transientPopup;
    // Both style bits are needed: WS_EX_TRANSPARENT without WS_EX_LAYERED does not let clicks
    // through.
    s.clickThrough = (w->exStyle & WS_EX_TRANSPARENT) && (w->exStyle & WS_EX_LAYERED);
    if (!w->transientPopup && !s.clickThrough) {
        // A window manager knows nothing of menus: a window opened from one belongs to the window
        // the menu belongs to. A click-through window (a dialog's shadow) belongs to none: a manager
        // would keep it above its window.
        WindowObject* o = Lookup(w->owner);
        while (o && o->transientPopup) o = Lookup(o->owner);
        if (o && o != w) {
            s.owner = o->slot;
            // There is no stored modal flag: a disabled owner is what makes the window modal.
            // EnableWindow therefore syncs the owned windows when it changes the owner.
            s.modal = (o->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE);
        }
        // Minimize clears WS_MAXIMIZE and keeps the fact in restoreMaximized, so both places have
        // to be asked.
        s.maximized = (w->style & WS_MAXIMIZE) || ((w->style & WS_MINIMIZE) && w->restoreMaximized);
        if (w->style & WS_THICKFRAME) {
            // The limits are known once SendGetMinMaxInfo has run for the window; until then the
            // state goes out with its default limits.
            if (w->trackKnown) {
                s.minSize = SIZE{std::max<LONG>(w->minTrack.x, 0), std::max<LONG>(w->minTrack.y, 0)};
                // The maximum is raised to the minimum where a handler gave a smaller one, so the
                // pair is never contradictory.
                s.maxSize =
                    SIZE{std::max<LONG>(w->maxTrack.x, s.minSize.cx), std::max<LONG>(w->maxTrack.y, s.minSize.cy)};
            }
        } else {
            // Without a sizing frame only the program sizes the window.
            s.minSize = s.maxSize = SIZE{s.rect.right - s.rect.left, s.rect.bottom - s.rect.top};
        }
    }
    s.perPixelAlpha = w->perPixelAlpha && (w->exStyle & WS_EX_LAYERED);
    // The stored alpha counts only for a layered window with LWA_ALPHA set; otherwise the window
    // is sent as fully opaque.
    s.alpha = ((w->exStyle & WS_EX_LAYERED) && (w->layeredFlags & LWA_ALPHA)) ? w->alpha : 255;
    if (w->shape) s.shape = w->shape->Rects();
    s.title = w->text;
    c.backend->UpdateTopLevel(w->slot, s);
}

void SyncStacking() {
    Core& c = TheCore();
    if (!c.backend) return;
    std::vector<int> order;
    // Passes the slots from front to back and leaves out hidden windows, so it has to run after a
    // change of visibility as well as after a change of order.
    for (HWND t : c.topLevels) {
        WindowObject* w = Lookup(t);
        if (w && (w->style & WS_VISIBLE)) order.push_back(w->slot);
    }
    c.backend->Restack(order);
}

// Native widgets are placed relative to the top-level window, so a moved or hidden ancestor
// changes their place too. That is why the whole subtree is walked, including windows without a
// widget.
void SyncNativeWidgets(WindowObject* w) {
    Core& c = TheCore();
    if (!c.backend) return;
    if (w->nativeWidget) {
        WindowObject* top = TopLevelOf(w);
        RECT r = ScreenRect(w);
        RECT t = top->rect;
        RECT inTop = Offset(r, -t.left, -t.top);
        // The widget shows only if the window and its ancestors are visible and the top-level
        // window is not minimised.
        c.backend->PlaceNativeChild(w->nativeWidget, top->slot, inTop,
                                    VisibleThrough(w) && !(top->style & WS_MINIMIZE));
    }
    for (HWND ch : w->children) {
        if (WindowObject* cw = Lookup(ch)) SyncNativeWidgets(cw);
    }
}

// Adds an area to the window's invalid region without sending WM_PAINT. A null rectangle means the
// whole client area, and anything outside the client area is cut off.
void InvalidateInternal(WindowObject* w, const RECT* clientRect, bool erase, bool children) {
    RECT full{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    RECT r = clientRect ? Intersect(*clientRect, full) : full;
    if (!Empty(r)) {
        w->invalid.Add(r);
        w->invalid.FoldIfLarge(16);
        // The flag is only ever raised here: a later call without `erase` must not cancel an erase
        // that is already owed. ValidateRect drops it once nothing is left to paint.
        if (erase) w->eraseDue = true;
    }
    if (!children) return;
    for (HWND ch : w->children) {
        WindowObject* cw = Lookup(ch);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        // The child's client coordinates of the part of `r` it covers.
        RECT inChild = Offset(r, -(cw->rect.left + cw->client.left), -(cw->rect.top + cw->client.top));
        // The rectangle may reach beyond the child or miss it; the Intersect at the top of the
        // call trims it. If `r` starts at x 50 and the child is at 40 with its client 2 further
        // in, the child gets 50 - 42 = 8.
        InvalidateInternal(cw, &inChild, erase, true);
    }
}

void ResizeSurface(WindowObject* w) {
    // A minimised window keeps its surface at the former size, so its picture is still there when
    // it comes back.
    if (!w->surface || (w->style & WS_MINIMIZE)) return;
    int width = w->Width(), height = w->Height();
    if (w->surface->Width() == width && w->surface->Height() == height) return;
    auto fresh = std::make_unique<Surface>(width, height);
    int cw = std::min(width, w->surface->Width()), ch = std::min(height, w->surface->Height());
    // The common top left part is carried over, so that what was painted survives until the window
    // paints again. From 100x80 to 120x60, 60 rows of 100 pixels are copied.
    for (int y = 0; y < ch; ++y) std::copy_n(w->surface->Row(y), cw, fresh->Row(y));
    w->surface = std::move(fresh);
}

void RemoveFromTopLevels(HWND hwnd) { std::erase(TheCore().topLevels, hwnd); }

void BringToFront(WindowObject* w) { Reorder(w, HWND_TOP); }

// Fills `info` with the defaults, lets the window change them through WM_GETMINMAXINFO and records
// the tracking limits. The handler may destroy the window, so a caller must look its own pointer
// up again afterwards.
LRESULT SendGetMinMaxInfo(WindowObject* w, MINMAXINFO* info) {
    std::vector<MonitorDesc> monitors = CurrentMonitors();
    RECT mon = monitors.empty() ? RECT{0, 0, 1920, 1080} : monitors.front().monitor;
    RECT work = monitors.empty() ? mon : monitors.front().work;
    // The nearest monitor replaces the first one of the list where its data can be had.
    HMONITOR h = MonitorFromRect(&w->rect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi;
    if (h && GetMonitorInfoW(h, &mi)) {
        mon = mi.rcMonitor;
        work = mi.rcWork;
    }
    *info = MINMAXINFO{};
    info->ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    // The position is relative to the monitor, and Maximize adds the monitor's origin again. A 40
    // pixel bar along the top of the monitor gives (0,40).
    info->ptMaxPosition = POINT{work.left - mon.left, work.top - mon.top};
    info->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    HWND hwnd = w->hwnd;
    LRESULT result = SendInternal(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
    // Kept for the window manager, which is told the limits of a sizing frame.
    if ((w = Lookup(hwnd))) {
        w->trackKnown = true;
        w->minTrack = info->ptMinTrackSize;
        w->maxTrack = info->ptMaxTrackSize;
    }
    return result;
}

void SyncOwnedWindows(WindowObject* w) {
    // Walks a copy, so a change to the list during a sync cannot upset the loop.
    for (HWND t : std::vector<HWND>(TheCore().topLevels)) {
        WindowObject* o = Lookup(t);
        if (o && o->owner == w->hwnd) SyncTopLevel(o);
    }
}

// For a disabled window that the user turned to: its last active popup gets the activation
// instead. Nothing happens if there is no such popup or it cannot be activated.
void ActivateEnabledPopupOf(WindowObject* disabledTop) {
    Core& c = TheCore();
    HWND popup = GetLastActivePopup(disabledTop->hwnd);
    WindowObject* p = Lookup(popup);
    if (!p || p == disabledTop || !Activatable(p)) return;
    if (c.active != popup) {
        ActivateWindow(popup, WA_ACTIVE);
        return;
    }
    // Already the program's active window: the display (a window manager) raised the disabled window
    // over it or gave that the keyboard, so both are asked of the popup again.
    BringToFront(p);
    // ActivateWindow returns at once for the window that is already active, so order and keyboard
    // are asked for directly here.
    SyncStacking();
    if (c.backend) {
        c.backendFocus = p->slot;
        c.backend->SetKeyboardFocus(p->slot);
    }
}

// The common path for moving, sizing, showing, hiding and restacking. `stateChanged` marks a
// minimise, maximise or restore, and has the client area worked out again even if the rectangle
// stays the same. Handlers run in between and may destroy the window, hence the repeated Lookup:
// the result is FALSE if it is gone before the change is through, and TRUE afterwards.
BOOL SetWindowPosInternal(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags, bool stateChanged) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w) return FALSE;
    WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
    // The current values are filled in first, so a WM_WINDOWPOSCHANGING handler sees real
    // coordinates and not the ones the caller left unused.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->Width();
        wp.cy = w->Height();
    }
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    if (w->IsChild()) wp.flags |= SWP_NOACTIVATE;
    if (!(flags & SWP_NOSENDCHANGING)) {
        // The handler may rewrite `wp`. From here on its position and flags count, not the
        // arguments.
        SendInternal(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!(w = Lookup(hwnd))) return FALSE;
    }
    RECT oldRect = w->rect;
    // Taken before the rectangle changes, to be compared with the new client area at the end.
    RECT oldScreenClient = Offset(w->client, ScreenRect(w).left, ScreenRect(w).top);
    // A negative size is treated as 0, so right and bottom never lie before left and top.
    RECT newRect{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                 (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    w->rect = newRect;
    if (sized || moved || (wp.flags & SWP_FRAMECHANGED) || stateChanged) {
        NCCALCSIZE_PARAMS p;
        // The first rectangle goes in as the new window rectangle and comes back as the client
        // area in the same coordinates. The other two describe the window and its client area
        // before the change.
        p.rgrc[0] = newRect;
        p.rgrc[1] = oldRect;
        p.rgrc[2] = Offset(w->client, oldRect.left, oldRect.top);
        p.lppos = &wp;
        SendInternal(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        if (!(w = Lookup(hwnd))) return FALSE;
        // Made relative to the window again: for a window at (100,100) an answer of
        // (104,127)-(296,246) is stored as (4,27)-(196,146).
        w->client = Offset(p.rgrc[0], -newRect.left, -newRect.top);
    }
    if (!w->IsChild()) ResizeSurface(w);

    // Showing a visible window or hiding a hidden one is no change, so it causes no repaint or
    // change of activation further down.
    bool showing = (wp.flags & SWP_SHOWWINDOW) && !wasVisible;
    bool hiding = (wp.flags & SWP_HIDEWINDOW) && wasVisible;
    if (showing) w->style |= WS_VISIBLE;
    if (hiding) w->style &= ~WS_VISIBLE;
    bool restacked = !(wp.flags & SWP_NOZORDER);
    if (restacked) Reorder(w, wp.hwndInsertAfter);

    if (w->IsChild()) {
        if (WindowObject* p = Lookup(w->parent); p && (moved || sized || showing || hiding)) {
            const RECT& oldInParent = oldRect;
            const RECT& newInParent = newRect;
            // The parent repaints what the child uncovered; the child repaints itself.
            p->invalid.Add(
                Intersect(oldInParent, RECT{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top}));
            // A hidden child also uncovers the place that this same call may have moved it to.
            if (hiding) p->invalid.Add(newInParent);
            p->eraseDue = true;
        }
        // A child's pixels lie in the surface of its top-level window, so a mere move means
        // painting again. A top-level window takes its surface along and is spared that, as the
        // branch below shows.
        if ((w->style & WS_VISIBLE) && (sized || showing || moved)) InvalidateInternal(w, nullptr, true, true);
    } else if ((w->style & WS_VISIBLE) && (sized || showing || stateChanged)) {
        InvalidateInternal(w, nullptr, true, true);
    }

    // The display is told once rectangle, style bits and order are settled, so that it gets one
    // consistent state instead of the steps between.
    if (!w->IsChild()) SyncTopLevel(w);
    if (restacked || showing || hiding) SyncStacking();
    if (moved || sized || showing || hiding || stateChanged) SyncNativeWidgets(w);

    if (hiding) {
        WindowObject* active = Lookup(c.active);
        if (active && IsDescendant(w, active)) ActivateAnotherWindow(hwnd);
        WindowObject* focus = Lookup(c.focus);
        // For a hidden top-level window the focus is dealt with by the change of activation; a
        // child leaves its top-level window active and must give up the focus here.
        if (focus && IsDescendant(w, focus) && w->IsChild()) SetFocusInternal(nullptr);
        if (!(w = Lookup(hwnd))) return TRUE;
    }
    if (!(wp.flags & SWP_NOACTIVATE) && !w->IsChild() && (w->style & WS_VISIBLE) && c.active != hwnd &&
        !(w->style & WS_DISABLED)) {
        // Activation brings the window to the front of its band within this change.
        Reorder(w, HWND_TOP);
        SyncStacking();
        ActivateWindow(hwnd, WA_ACTIVE);
        if (!(w = Lookup(hwnd))) return TRUE;
    }

    RECT newScreenClient = Offset(w->client, ScreenRect(w).left, ScreenRect(w).top);
    // Tells WM_WINDOWPOSCHANGED handlers that the client area kept its size. A change of state
    // withholds the flag even at equal size, so that they still treat it as a resize.
    if (!stateChanged && newScreenClient.right - newScreenClient.left == oldScreenClient.right - oldScreenClient.left &&
        newScreenClient.bottom - newScreenClient.top == oldScreenClient.bottom - oldScreenClient.top) {
        wp.flags |= kSwpNoClientSize;
    }
    // `moved` compares the window's own rectangle. A resize counts as a client move as well if the
    // client origin shifted, for instance when the left edge was dragged.
    if (!moved &&
        !(sized && (newScreenClient.left != oldScreenClient.left || newScreenClient.top != oldScreenClient.top))) {
        wp.flags |= kSwpNoClientMove;
    }
    // Handlers called since may have moved the window again, so the message reports the rectangle
    // as it is now.
    wp.x = w->rect.left;
    wp.y = w->rect.top;
    wp.cx = w->Width();
    wp.cy = w->Height();
    SendInternal(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

// Makes the top-level window of `hwnd` the active one: it is raised, the old window is told, the
// new one is recorded and then told. A handler may destroy windows or activate another one at any
// message, so the state is checked again after each.
void ActivateWindow(HWND hwnd, WORD how) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w) return;
    w = TopLevelOf(w);
    hwnd = w->hwnd;
    // Nothing to do for the active window. A disabled or dying window is refused without a
    // message, and callers that depend on the outcome look at c.active.
    if (c.active == hwnd || (w->style & WS_DISABLED) || w->destroying) return;
    HWND old = c.active;
    // The window comes to the front of its band (its owned windows with it).
    Reorder(w, HWND_TOP);
    SyncStacking();
    if (WindowObject* o = Lookup(old)) {
        WindowObject* focus = Lookup(c.focus);
        // Noted before the messages go out, since their handlers can move the focus. The dialog's
        // own handle is not worth noting, only a control in it.
        if (o->isDialog && focus && focus != o && IsDescendant(o, focus)) o->dialogFocus = c.focus;
        SendInternal(old, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(hwnd));
        if (Lookup(old)) {
            SendInternal(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                         reinterpret_cast<LPARAM>(hwnd));
        }
        if (!(w = Lookup(hwnd)) || !(w->style & WS_VISIBLE) || w->destroying) {
            // The target went away or was hidden while the old window was being told. The old one
            // has already heard that it is inactive, so another window is sought.
            if (c.active == old) ActivateAnotherWindow(old);
            return;
        }
    }
    if (c.active != old) return;  // a handler of the old window activated another one meanwhile
    // Set before the new window gets its messages, so a handler that asks for the active window
    // sees the new one.
    c.active = hwnd;
    // The whole chain of owners notes the window, not just the direct owner.
    for (WindowObject* o = Lookup(w->owner); o; o = Lookup(o->owner)) o->lastActivePopup = hwnd;
    // backendFocus holds the slot last asked for, which saves asking the display again for a
    // window that already has the keyboard.
    if (c.backend && c.backendFocus != w->slot) {
        c.backendFocus = w->slot;
        c.backend->SetKeyboardFocus(w->slot);
    }
    SendInternal(hwnd, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old));
    if (!Lookup(hwnd) || c.active != hwnd) return;
    SendInternal(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0), reinterpret_cast<LPARAM>(old));
    if (!(w = Lookup(hwnd)) || c.active != hwnd) return;
    // The keyboard stays with the active window: a focus left in another window is taken away.
    WindowObject* focus = Lookup(c.focus);
    if (focus && !IsDescendant(w, focus)) SetFocusInternal(nullptr);
}

// Finds a successor for a window that is hidden, minimised or otherwise giving up activation: its
// owner first, then the frontmost suitable top-level window, and failing that none.
void ActivateAnotherWindow(HWND leaving) {
    Core& c = TheCore();
    WindowObject* l = Lookup(leaving);
    HWND next = nullptr;
    if (l) {
        l = TopLevelOf(l);
        WindowObject* owner = Lookup(l->owner);
        if (Activatable(owner) && !(owner->style & WS_MINIMIZE)) next = owner->hwnd;
    }
    if (!next) {
        for (HWND t : c.topLevels) {
            WindowObject* o = Lookup(t);
            // Windows owned by the leaving one are passed over, as they belong to the window that
            // is going.
            if (t == leaving || (l && o && o->owner == l->hwnd)) continue;
            // An owned tool window, such as a floating palette, is no successor; a tool window
            // without an owner may be one.
            if (Activatable(o) && !(o->style & WS_MINIMIZE) && !(o->exStyle & WS_EX_TOOLWINDOW && o->owner)) {
                next = t;
                break;
            }
        }
    }
    if (next) {
        ActivateWindow(next, WA_ACTIVE);
        // ActivateWindow can refuse or be undone by a handler. If the leaving window is still the
        // active one, the code below deactivates it.
        if (c.active != leaving) return;
    }
    // Nothing left to activate: the program has no active window.
    HWND old = c.active;
    if (!old) return;
    SendInternal(old, WM_NCACTIVATE, FALSE, 0);
    if (Lookup(old)) SendInternal(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    // Cleared only if the handlers did not activate some other window in the meantime.
    if (c.active == old) c.active = nullptr;
    SetFocusInternal(nullptr);
    if (c.backend && c.backendFocus != -1) {
        // Slot -1 stands for no window of the program.
        c.backendFocus = -1;
        c.backend->SetKeyboardFocus(-1);
    }
}

// Moves the keyboard focus, with null for none. Unlike SetFocus it does not test whether the
// window is disabled.
void SetFocusInternal(HWND hwnd) {
    Core& c = TheCore();
    HWND old = c.focus;
    if (old == hwnd) return;
    if (hwnd) {
        WindowObject* w = Lookup(hwnd);
        if (!w) return;
        WindowObject* top = TopLevelOf(w);
        // The focus lives inside the active window, so the top-level window is activated first. If
        // its WM_ACTIVATE handler has already set this focus, or the activation did not succeed,
        // there is nothing left to do.
        if (top->hwnd != c.active) {
            ActivateWindow(top->hwnd, WA_ACTIVE);
            if (c.focus == hwnd || c.active != top->hwnd) return;
            // Activation may have taken the focus from the window read at the start; WM_KILLFOCUS
            // must go to the current holder.
            old = c.focus;
        }
    }
    // Stored before WM_KILLFOCUS, so its handler already finds the new focus. If that handler
    // moves the focus on, the check after it drops the outdated WM_SETFOCUS.
    c.focus = hwnd;
    if (old && Lookup(old)) SendInternal(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (c.focus != hwnd) return;
    if (hwnd && Lookup(hwnd)) SendInternal(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

std::vector<MonitorDesc> CurrentMonitors() {
    Core& c = TheCore();
    // Returns a copy made under the lock, so callers can walk it without holding the mutex while
    // RefreshMonitors replaces the list.
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.monitors;
}

void RefreshMonitors() {
    Core& c = TheCore();
    // The backend is asked before the lock is taken, so the mutex is held just for the swap.
    std::vector<MonitorDesc> monitors = c.backend ? c.backend->Monitors() : std::vector<MonitorDesc>{};
    // One assumed monitor keeps the list from being empty once this has run.
    if (monitors.empty()) monitors.push_back(MonitorDesc{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}});
    std::lock_guard<std::mutex> lock(c.mutex);
    c.monitors = std::move(monitors);
}

}  // namespace platform::window

using namespace platform::window;

namespace platform {

// Windows have no surface of their own below the top level, so origin and clip are given in the
// coordinates of the top-level window's surface. On failure `target` is left untouched.
bool GetWindowPaintTarget(HWND hwnd, WindowPaintTarget* target) {
    if (!target) return false;
    return OnUi(false, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w || !VisibleThrough(w)) return false;
        WindowObject* top = TopLevelOf(w);
        if (!top->surface) return false;
        RECT screen = ScreenRect(w);
        POINT origin{screen.left + w->client.left - top->rect.left, screen.top + w->client.top - top->rect.top};
        RECT clip = Offset(w->client, screen.left - top->rect.left, screen.top - top->rect.top);
        // Clipped by every ancestor's client area.
        for (WindowObject* p = w->IsChild() ? Lookup(w->parent) : nullptr; p;
             p = p->IsChild() ? Lookup(p->parent) : nullptr) {
            RECT ps = ScreenRect(p);
            clip = Intersect(clip, Offset(p->client, ps.left - top->rect.left, ps.top - top->rect.top));
        }
        clip = Intersect(clip, RECT{0, 0, top->surface->Width(), top->surface->Height()});
        // A borrowed pointer: the window owns the surface, and ResizeSurface replaces it when the
        // size changes, so the target must not be kept beyond that.
        target->surface = top->surface.get();
        target->origin = origin;
        target->clip = clip;
        target->childRects.clear();
        if (w->style & WS_CLIPCHILDREN) {
            for (HWND ch : w->children) {
                WindowObject* cw = Lookup(ch);
                if (cw && (cw->style & WS_VISIBLE)) {
                    // A child's rectangle is relative to the client area, so adding the client
                    // origin takes it to the surface.
                    target->childRects.push_back(Offset(cw->rect, origin.x, origin.y));
                }
            }
        }
        return true;
    });
}

std::vector<RECT> GetInvalidRects(HWND hwnd, bool* erase) {
    return OnUi(std::vector<RECT>{}, [&] {
        WindowObject* w = Lookup(hwnd);
        // `erase` is written for an unknown window too, as false.
        if (erase) *erase = w && w->eraseDue;
        return w ? w->invalid.Rects() : std::vector<RECT>{};
    });
}

void PresentWindowRect(HWND hwnd, const RECT& clientRect) {
    OnUi(0, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w) return 0;
        WindowObject* top = TopLevelOf(w);
        if (!top->surface || !TheCore().backend) return 0;
        RECT screen = ScreenRect(w);
        RECT r = Offset(clientRect, screen.left + w->client.left - top->rect.left,
                        screen.top + w->client.top - top->rect.top);
        // A rectangle that reaches over the edge must not address pixels outside the surface; what
        // is empty after the cut is not sent.
        r = Intersect(r, RECT{0, 0, top->surface->Width(), top->surface->Height()});
        if (!Empty(r)) TheCore().backend->Present(top->slot, *top->surface, r);
        return 0;
    });
}

bool SetWindowShape(HWND hwnd, const std::vector<RECT>* rects, BOOL redraw) {
    return OnUi(false, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w) return false;
        // A null list takes the shape away, while an empty list is a shape without any area.
        if (rects) {
            w->shape = RectSet(*rects);
        } else {
            w->shape.reset();
        }
        // The shape is part of the state of a top-level window. A child's is just stored and the
        // child repainted.
        if (!w->IsChild()) SyncTopLevel(w);
        if (redraw) InvalidateInternal(w, nullptr, true, true);
        return true;
    });
}

bool GetWindowShape(HWND hwnd, std::vector<RECT>* rects) {
    return OnUi(false, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w || !w->shape) return false;
        if (rects) *rects = w->shape->Rects();
        return true;
    });
}

bool SetTransientPopup(HWND hwnd, bool on) {
    return OnUi(false, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w || w->IsChild()) return false;
        w->transientPopup = on;
        // The flag changes which owner and limits SyncTopLevel reports, both for this window and
        // for windows opened from it.
        SyncTopLevel(w);
        return true;
    });
}

bool IsTransientPopup(HWND hwnd) {
    return OnUi(false, [&] {
        WindowObject* w = Lookup(hwnd);
        return w && !w->IsChild() && w->transientPopup;
    });
}

bool UpdateLayeredWindowSurface(HWND hwnd, const POINT* pos, const Surface& pixels) {
    return OnUi(false, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w || w->IsChild() || !(w->exStyle & WS_EX_LAYERED)) return false;
        // The window takes the size of the picture, and this runs before the pixels are stored so
        // that the surface already has the matching size.
        if (pos || pixels.Width() != w->Width() || pixels.Height() != w->Height()) {
            int x = pos ? pos->x : w->rect.left, y = pos ? pos->y : w->rect.top;
            SetWindowPosInternal(hwnd, nullptr, x, y, pixels.Width(), pixels.Height(),
                                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
            if (!(w = Lookup(hwnd))) return false;
        }
        *w->surface = pixels;
        // From now on the pixels carry the transparency, until SetLayeredWindowAttributes goes
        // back to one alpha for the whole window.
        w->perPixelAlpha = true;
        // The picture covers the entire window, so nothing is left for WM_PAINT to do.
        w->invalid.Clear();
        SyncTopLevel(w);
        TheCore().backend->Present(w->slot, *w->surface, RECT{0, 0, pixels.Width(), pixels.Height()});
        return true;
    });
}

int GetScreenDpi() {
    Core& c = TheCore();
    // While the core is not running the answer is 96, at which GetSystemMetrics leaves its sizes
    // unscaled.
    return c.running.load() ? c.dpi : 96;
}

void AttachNativeWidget(HWND hwnd, void* widget, bool takesInput) {
    OnUi(0, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w) return 0;
        // Told to the backend before the widget is placed, so that it is known when the widget
        // first appears.
        if (widget && takesInput) TheCore().backend->SetNativeChildTakesInput(widget);
        if (w->nativeWidget && w->nativeWidget != widget) {
            // The widget replaced is detached, with slot -1 and hidden, but not destroyed here.
            // Passing a null widget does just this detaching.
            TheCore().backend->PlaceNativeChild(w->nativeWidget, -1, RECT{}, false);
        }
        w->nativeWidget = widget;
        SyncNativeWidgets(w);
        return 0;
    });
}

}  // namespace platform

// ---- Positions and sizes ---------------------------------------------------------------------------

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return OnUi(BOOL{FALSE}, [&] { return SetWindowPosInternal(hwnd, insertAfter, x, y, cx, cy, flags); });
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

namespace {

void Minimize(HWND hwnd) {
    WindowObject* w = Lookup(hwnd);
    if (!w || (w->style & WS_MINIMIZE)) return;
    // A maximised window keeps its normal rectangle and comes back maximised, as on Windows.
    w->restoreMaximized = (w->style & WS_MAXIMIZE) != 0;
    // The place before minimising, maximised or not, which SyncTopLevel goes on reporting to the
    // display.
    w->minimizedFrom = w->rect;
    // For a maximised window normalRect already holds the place from before it was maximised, and
    // must not be overwritten with the maximised one.
    if (!w->restoreMaximized) w->normalRect = w->rect;
    // Set before the move, because ResizeSurface and SyncTopLevel test the bit: one to keep the
    // surface, the other to send minimizedFrom.
    w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
    if (w->IsChild()) {
        // A child stays where it is in its parent and shrinks to nothing; only top-level windows
        // are parked off screen.
        SetWindowPosInternal(hwnd, nullptr, w->rect.left, w->rect.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE,
                             true);
        return;
    }
    SetWindowPosInternal(hwnd, nullptr, kMinimizedX, kMinimizedY, GetSystemMetrics(SM_CXMIN),
                         GetSystemMetrics(SM_CYMIN), SWP_NOZORDER | SWP_NOACTIVATE, true);
}

void Maximize(HWND hwnd) {
    WindowObject* w = Lookup(hwnd);
    if (!w) return;
    // Only a window in its normal state has a rectangle worth keeping here; a minimised or
    // maximised one saved it earlier.
    if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) w->normalRect = w->rect;
    bool wasMaximized = (w->style & WS_MAXIMIZE) != 0;
    w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    w->restoreMaximized = false;
    RECT target;
    if (w->IsChild()) {
        WindowObject* p = Lookup(w->parent);
        // A maximised child fills its parent's client area, and no WM_GETMINMAXINFO is sent for
        // it.
        target = p ? RECT{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top} : w->rect;
    } else {
        MINMAXINFO info;
        SendGetMinMaxInfo(w, &info);
        if (!(w = Lookup(hwnd))) return;
        // The normal rectangle picks the monitor, since a minimised window is parked far from all
        // of them.
        HMONITOR h = MonitorFromRect(&w->normalRect, MONITOR_DEFAULTTONEAREST);
        MONITORINFO mi;
        GetMonitorInfoW(h, &mi);
        // On a monitor starting at x 1920, position (0,0) and size 1920x1040 give the target
        // (1920,0)-(3840,1040).
        target = RECT{mi.rcMonitor.left + info.ptMaxPosition.x, mi.rcMonitor.top + info.ptMaxPosition.y, 0, 0};
        target.right = target.left + info.ptMaxSize.x;
        target.bottom = target.top + info.ptMaxSize.y;
    }
    // Maximising a window that already is maximised places it again but is not reported as a
    // change of state.
    SetWindowPosInternal(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                         SWP_NOZORDER | SWP_NOACTIVATE, !wasMaximized);
}

void Restore(HWND hwnd) {
    WindowObject* w = Lookup(hwnd);
    if (!w || !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return;
    // Restoring a window minimised while maximised gives back the maximised window.
    if ((w->style & WS_MINIMIZE) && w->restoreMaximized) {
        // Leaving through Maximize also clears restoreMaximized, so the next restore leads to the
        // normal rectangle.
        Maximize(hwnd);
        return;
    }
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    RECT r = w->normalRect;
    SetWindowPosInternal(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE, true);
}

}  // namespace

// Splits the command into a change of state and a wish to activate, then carries them out in that
// order. The result is whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND hwnd, int cmd) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        bool wasVisible = (w->style & WS_VISIBLE) != 0;
        if (cmd == SW_HIDE) {
            if (!wasVisible) return FALSE;
            // Sent while the window is still visible. If the handler destroys it, the call below
            // finds no window and does nothing.
            SendInternal(hwnd, WM_SHOWWINDOW, FALSE, 0);
            SetWindowPosInternal(hwnd, nullptr, 0, 0, 0, 0,
                                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        }
        bool activate = false;
        enum { Keep, RestoreState, MaximizeState, MinimizeState } change = Keep;
        switch (cmd) {
            case SW_SHOWNORMAL:
            case SW_RESTORE:
            case SW_SHOWDEFAULT:
                change = RestoreState;
                activate = true;
                break;
            case SW_SHOWNOACTIVATE:
                change = RestoreState;
                break;
            case SW_SHOW:
                activate = true;
                break;
            case SW_SHOWNA:
                break;
            case SW_SHOWMAXIMIZED:
                change = MaximizeState;
                activate = true;
                break;
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE:
            case SW_FORCEMINIMIZE:
                change = MinimizeState;
                break;
            default:
                return wasVisible ? TRUE : FALSE;
        }
        // A child is never activated itself, and WS_EX_NOACTIVATE overrules the command.
        if (w->IsChild() || (w->exStyle & WS_EX_NOACTIVATE)) activate = false;
        if (!wasVisible) {
            SendInternal(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if (!Lookup(hwnd)) return FALSE;
        }
        // The state changes neither show nor activate the window, so a hidden one gets its final
        // place first and then appears there.
        if (change == RestoreState) Restore(hwnd);
        if (change == MaximizeState) Maximize(hwnd);
        if (change == MinimizeState) Minimize(hwnd);
        if (!(w = Lookup(hwnd))) return wasVisible;
        if (!(w->style & WS_VISIBLE)) {
            SetWindowPosInternal(
                hwnd, nullptr, 0, 0, 0, 0,
                SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (activate ? 0u : SWP_NOACTIVATE));
        } else if (activate && c.active != hwnd) {
            // A window that was already visible gets no SWP_SHOWWINDOW, so its activation has to
            // be asked for here.
            ActivateWindow(hwnd, WA_ACTIVE);
        }
        if (change == MinimizeState && (w = Lookup(hwnd))) {
            WindowObject* active = Lookup(c.active);
            // SW_SHOWMINIMIZED leaves the minimised window active, the other minimising commands
            // pass the activation on. The focus inside it is given up in either case.
            if (active && IsDescendant(w, active) && cmd != SW_SHOWMINIMIZED) ActivateAnotherWindow(hwnd);
            WindowObject* focus = Lookup(c.focus);
            if (focus && IsDescendant(w, focus)) SetFocusInternal(nullptr);
        }
        return wasVisible ? TRUE : FALSE;
    });
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    if (!placement) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        // Tells the caller that restoring this minimised window leads back to the maximised state,
        // as Restore does.
        placement->flags = ((w->style & WS_MINIMIZE) && w->restoreMaximized) ? WPF_RESTORETOMAXIMIZED : 0;
        placement->showCmd = !(w->style & WS_VISIBLE)   ? SW_HIDE
                             : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                             : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                        : SW_SHOWNORMAL;
        // In the normal state normalRect may be out of date, because moves do not update it; the
        // current rectangle is the right one then.
        placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
        placement->ptMinPosition = POINT{kMinimizedX, kMinimizedY};
        placement->ptMaxPosition = POINT{-1, -1};
        return TRUE;
    });
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        *rect = ScreenRect(w);
        return TRUE;
    });
}

// Always starts at (0,0). A window smaller than its frame can have an inverted client area, which
// is reported as size 0.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        *rect = RECT{0, 0, std::max<LONG>(w->client.right - w->client.left, 0),
                     std::max<LONG>(w->client.bottom - w->client.top, 0)};
        return TRUE;
    });
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    if (!pt) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        POINT o = ClientOriginScreen(w);
        pt->x += o.x;
        pt->y += o.y;
        return TRUE;
    });
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    if (!pt) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        POINT o = ClientOriginScreen(w);
        pt->x -= o.x;
        pt->y -= o.y;
        return TRUE;
    });
}

// A null window stands for the screen, whose origin is (0,0). The same shift applies to all
// points, so it is worked out once.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    return OnUi(0, [&]() -> int {
        POINT a{0, 0}, b{0, 0};
        if (from) {
            WindowObject* w = Lookup(from);
            if (!w) return 0;
            a = ClientOriginScreen(w);
        }
        if (to) {
            WindowObject* w = Lookup(to);
            if (!w) return 0;
            b = ClientOriginScreen(w);
        }
        int dx = a.x - b.x, dy = a.y - b.y;
        for (UINT i = 0; points && i < count; ++i) {
            points[i].x += dx;
            points[i].y += dy;
        }
        // The shift is packed as two 16-bit halves, x in the low one. From client origin (104,127)
        // to (4,27) both halves are 100. A result of 0 can mean equal origins as well as an
        // unknown window.
        return MAKELONG(dx, dy);
    });
}

// ---- Painting --------------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        // Without a window all top-level windows and their visible children are invalidated.
        if (hwnd == nullptr) {
            for (HWND t : TheCore().topLevels) {
                if (WindowObject* w = Lookup(t)) InvalidateInternal(w, nullptr, erase != FALSE, true);
            }
            return TRUE;
        }
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        // A parent without WS_CLIPCHILDREN paints over its children, so they have to paint again
        // after it. With the style they are left out of its painting and stay as they are.
        InvalidateInternal(w, rect, erase != FALSE, !(w->style & WS_CLIPCHILDREN));
        return TRUE;
    });
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        if (rect) {
            w->invalid.Subtract(*rect);
        } else {
            w->invalid.Clear();
            // Validating the whole window also withdraws a paint requested by RDW_INTERNALPAINT;
            // validating a part does not.
            w->internalPaint = false;
        }
        if (w->invalid.IsEmpty()) w->eraseDue = false;
        return TRUE;
    });
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        // One rectangle around all invalid parts, so it may cover areas that need no painting. The
        // invalid region itself is not changed.
        RECT b = w->invalid.Bounds();
        if (rect) *rect = b;
        return w->invalid.IsEmpty() ? FALSE : TRUE;
    });
}

BOOL UpdateWindow(HWND hwnd) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        // The window, then its children, each that is visible and has something to paint.
        std::vector<HWND> order{hwnd};
        // The list grows while it is walked, so parents come before their children. It is walked
        // by index because inserting may move its storage. Children are added from back to front,
        // so the front one of overlapping siblings paints last.
        for (size_t i = 0; i < order.size(); ++i) {
            if (WindowObject* o = Lookup(order[i])) order.insert(order.end(), o->children.rbegin(), o->children.rend());
        }
        for (HWND h : order) {
            // The list holds handles, not pointers, because a WM_PAINT handler may destroy windows
            // that are still to come.
            WindowObject* o = Lookup(h);
            if (o && VisibleThrough(o) && (!o->invalid.IsEmpty() || o->internalPaint)) CallProc(h, WM_PAINT, 0, 0);
        }
        return TRUE;
    });
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, WS_CLIPCHILDREN decides as in
        // InvalidateRect.
        bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
        if (flags & RDW_INVALIDATE) InvalidateInternal(w, rect, (flags & RDW_ERASE) != 0, children);
        if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
        if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
        // Last, so that painting sees the outcome of the invalidating and validating above.
        if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
        return TRUE;
    });
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w || !(w->exStyle & WS_EX_LAYERED)) return FALSE;
        w->colorKey = key;
        w->alpha = alpha;
        w->layeredFlags = flags;
        // One alpha for the whole window and alpha in the pixels exclude each other;
        // UpdateLayeredWindowSurface switches back.
        w->perPixelAlpha = false;
        SyncTopLevel(w);
        return TRUE;
    });
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w || !(w->exStyle & WS_EX_LAYERED)) return FALSE;
        if (key) *key = w->colorKey;
        if (alpha) *alpha = w->alpha;
        if (flags) *flags = w->layeredFlags;
        return TRUE;
    });
}

// ---- State -----------------------------------------------------------------------------------------

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    // Returns the former value. An unknown window or index gives 0, which cannot be told from a
    // former value of 0.
    return OnUi(LONG_PTR{0}, [&]() -> LONG_PTR {
        WindowObject* w = Lookup(hwnd);
        if (!w) return 0;
        LONG_PTR old = 0;
        switch (index) {
            case GWLP_WNDPROC:
                old = reinterpret_cast<LONG_PTR>(w->proc);
                w->proc = reinterpret_cast<WNDPROC>(value);
                return old;
            case GWLP_HINSTANCE:
                old = reinterpret_cast<LONG_PTR>(w->instance);
                w->instance = reinterpret_cast<HINSTANCE>(value);
                return old;
            case GWLP_HWNDPARENT:
                // For a top-level window this index means the owner. A child's parent changes
                // through SetParent, which also keeps the lists of children right.
                if (w->IsChild()) return 0;
                old = reinterpret_cast<LONG_PTR>(w->owner);
                w->owner = reinterpret_cast<HWND>(value);
                return old;
            case GWLP_ID:
                old = static_cast<LONG_PTR>(w->id);
                w->id = static_cast<UINT_PTR>(value);
                return old;
            case GWL_STYLE:
            case GWL_EXSTYLE: {
                bool ex = index == GWL_EXSTYLE;
                DWORD before = ex ? w->exStyle : w->style;
                // Laid out like Win32's STYLESTRUCT, which the lParam of both messages points to.
                struct {
                    DWORD styleOld, styleNew;
                } change{before, static_cast<DWORD>(value)};
                SendInternal(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
                if (!(w = Lookup(hwnd))) return 0;
                // Read after the message, since the handler may have altered the style to be set.
                DWORD now = change.styleNew;
                if (!ex) {
                    // Visibility, the child bit and the min/max state change only through their functions.
                    constexpr DWORD kKept = WS_VISIBLE | WS_CHILD | WS_MINIMIZE | WS_MAXIMIZE;
                    // The kept bits come from the current style: writing 0 to a visible window
                    // clears its other bits but leaves it visible.
                    now = (now & ~kKept) | (w->style & kKept);
                    w->style = now;
                } else {
                    w->exStyle = now;
                }
                SendInternal(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
                if ((w = Lookup(hwnd)) && !w->IsChild()) {
                    // Without WS_EX_LAYERED the old transparency must not linger, or it would
                    // return if the style were set again later.
                    if (ex && !(now & WS_EX_LAYERED)) {
                        w->perPixelAlpha = false;
                        w->layeredFlags = 0;
                        w->alpha = 255;
                    }
                    SyncTopLevel(w);
                    if (ex && ((before ^ now) & WS_EX_TOPMOST)) SyncStacking();
                }
                // The cast through LONG extends the sign as a 32-bit value would: a style with its
                // top bit set, such as WS_POPUP, comes back negative.
                return static_cast<LONG_PTR>(static_cast<LONG>(before));
            }
            case GWLP_USERDATA:
                old = w->userData;
                w->userData = value;
                return old;
            default:
                return 0;
        }
    });
}

HWND SetParent(HWND child, HWND newParent) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        WindowObject* w = Lookup(child);
        WindowObject* p = Lookup(newParent);
        // Only a child can be moved, and not into its own subtree, which would make a loop in the
        // parent chain that ScreenRect climbs.
        if (!w || !w->IsChild() || !p || IsDescendant(w, p)) return nullptr;
        HWND old = w->parent;
        if (WindowObject* op = Lookup(old)) {
            std::erase(op->children, child);
            // The old parent repaints the place the child leaves.
            InvalidateInternal(op, nullptr, true, false);
        }
        w->parent = newParent;
        // The child comes in front of its new siblings. Its rectangle keeps its numbers, which now
        // count from the new parent's client area.
        p->children.insert(p->children.begin(), child);
        SyncNativeWidgets(w);
        InvalidateInternal(w, nullptr, true, true);
        return old;
    });
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        bool wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable && wasDisabled) {
            w->style &= ~WS_DISABLED;
            SendInternal(hwnd, WM_ENABLE, TRUE, 0);
        } else if (!enable && !wasDisabled) {
            w->style |= WS_DISABLED;
            WindowObject* focus = Lookup(c.focus);
            // A disabled window must not hold the keyboard, nor may a window inside it. The focus
            // handlers run here, which is why the window is looked up again for WM_ENABLE.
            if (focus && IsDescendant(w, focus)) SetFocusInternal(nullptr);
            if (Lookup(hwnd)) SendInternal(hwnd, WM_ENABLE, FALSE, 0);
        }
        // A window owned by it is modal while it is disabled.
        if ((w = Lookup(hwnd)) && !w->IsChild() && wasDisabled != !enable) SyncOwnedWindows(w);
        return wasDisabled ? TRUE : FALSE;
    });
}

BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    static const char16_t* const kHiddenByOwner = u"platform.hiddenByOwner";
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        if (!Lookup(owner)) return FALSE;
        // A copy, because showing and hiding run handlers that can change the list.
        std::vector<HWND> tops = TheCore().topLevels;
        for (HWND t : tops) {
            WindowObject* o = Lookup(t);
            if (!o || o->owner != owner) continue;
            if (!show && (o->style & WS_VISIBLE)) {
                // The mark separates windows hidden here from those the program had hidden itself;
                // only marked ones are shown again.
                o->props[kHiddenByOwner] = reinterpret_cast<void*>(1);
                ShowWindow(t, SW_HIDE);
            } else if (show && o->props.count(kHiddenByOwner)) {
                o->props.erase(kHiddenByOwner);
                // Shown without activation, so the windows coming back do not take the keyboard
                // from the active one.
                ShowWindow(t, SW_SHOWNA);
            }
        }
        return TRUE;
    });
}

HWND SetFocus(HWND hwnd) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        Core& c = TheCore();
        HWND old = c.focus;
        if (hwnd) {
            WindowObject* w = Lookup(hwnd);
            // Returns null on refusal, just as when no window had the focus before.
            if (!w || (w->style & WS_DISABLED)) return nullptr;
            // A minimised window shows nothing to type into, so the focus stays where it is.
            if (WindowObject* top = TopLevelOf(w); top->style & WS_MINIMIZE) return nullptr;
        }
        SetFocusInternal(hwnd);
        return old;
    });
}

HWND GetFocus() {
    // The stored handle may belong to a window that is gone; null is returned then.
    return OnUi(static_cast<HWND>(nullptr), [] { return IsWindow(TheCore().focus) ? TheCore().focus : nullptr; });
}

HWND SetActiveWindow(HWND hwnd) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        Core& c = TheCore();
        HWND old = c.active;
        WindowObject* w = Lookup(hwnd);
        if (!w) return nullptr;
        w = TopLevelOf(w);
        // Checked here because ActivateWindow itself does not refuse a hidden window.
        if (!(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return nullptr;
        ActivateWindow(w->hwnd, WA_ACTIVE);
        return old;
    });
}

HWND GetActiveWindow() {
    return OnUi(static_cast<HWND>(nullptr), [] { return IsWindow(TheCore().active) ? TheCore().active : nullptr; });
}

// SetActiveWindow also returns null when no window was active before, so the second test finds out
// whether the activation worked all the same.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd; }

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// ---- Monitors and metrics --------------------------------------------------------------------------

namespace {

// A handle is the place in the monitor list plus one, which keeps null free to mean no monitor.
// Handle 1 is the first monitor, treated as the primary one throughout.
HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1)); }

long long DistanceSquared(POINT p, const RECT& r) {
    // The right edge is not part of the rectangle, hence the + 1: with right at 1920 a point at x
    // 1920 is 1 away. Inside the rectangle both distances are 0.
    long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// Called when no monitor holds the point or rectangle, with a list that is not empty. Flags other
// than the two tested give null.
HMONITOR Fallback(const std::vector<MonitorDesc>& monitors, DWORD flags, POINT nearTo) {
    if (flags == MONITOR_DEFAULTTOPRIMARY) return MonitorHandle(0);
    if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
    size_t best = 0;
    long long bestDistance = -1;
    for (size_t i = 0; i < monitors.size(); ++i) {
        long long d = DistanceSquared(nearTo, monitors[i].monitor);
        // A tie goes to the monitor that comes first in the list.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return MonitorHandle(best);
}

}  // namespace

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
    std::vector<MonitorDesc> monitors = CurrentMonitors();
    for (size_t i = 0; i < monitors.size(); ++i) {
        const RECT& r = monitors[i].monitor;
        // Left and top belong to the monitor, right and bottom do not, so a point on the seam
        // between two monitors lies on one of them.
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return MonitorHandle(i);
    }
    return monitors.empty() ? nullptr : Fallback(monitors, flags, pt);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    if (!rect) return nullptr;
    std::vector<MonitorDesc> monitors = CurrentMonitors();
    long long bestArea = 0;
    HMONITOR best = nullptr;
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT in = Intersect(*rect, monitors[i].monitor);
        long long area = static_cast<long long>(in.right - in.left) * (in.bottom - in.top);
        // The largest overlap wins, and the earlier monitor on a tie. An area of 0 is no match, so
        // an empty rectangle goes on to the fallback by its centre.
        if (area > bestArea) {
            bestArea = area;
            best = MonitorHandle(i);
        }
    }
    if (best || monitors.empty()) return best;
    POINT centre{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
    return Fallback(monitors, flags, centre);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r;
    bool known = OnUi(false, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w) return false;
        WindowObject* top = TopLevelOf(w);
        // A minimised window is parked off screen, so its normal rectangle tells where it belongs.
        r = (top->style & WS_MINIMIZE) ? top->normalRect : ScreenRect(w);
        return true;
    });
    if (!known) {
        std::vector<MonitorDesc> monitors = CurrentMonitors();
        return monitors.empty() ? nullptr : Fallback(monitors, flags, POINT{0, 0});
    }
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) return FALSE;
    std::vector<MonitorDesc> monitors = CurrentMonitors();
    size_t index = static_cast<size_t>(reinterpret_cast<uintptr_t>(monitor));
    // Turns a handle back into a list position: 1 is the first monitor, while 0 and numbers beyond
    // the list are refused.
    if (index == 0 || index > monitors.size()) return FALSE;
    const MonitorDesc& m = monitors[index - 1];
    info->rcMonitor = m.monitor;
    info->rcWork = m.work;
    info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
    // The caller's cbSize tells which of the two structures it passed; the name is written only if
    // there is room for it.
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        auto* ex = static_cast<MONITORINFOEXW*>(info);
        std::u16string name = u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + index));
        // Zeroes the whole field first, which also ends the name copied into it.
        std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), u'\0');
        std::copy(name.begin(), name.end(), ex->szDevice);
    }
    return TRUE;
}

BOOL EnumDisplayMonitors(void*, const RECT* clip, MONITORENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    std::vector<MonitorDesc> monitors = CurrentMonitors();
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT r = monitors[i].monitor;
        if (clip) {
            // With a clip rectangle the callback gets just the part of the monitor inside it, and
            // monitors outside are skipped.
            r = Intersect(r, *clip);
            if (Empty(r)) continue;
        }
        // The callback can end the enumeration by returning 0, which makes the result FALSE.
        if (!proc(MonitorHandle(i), nullptr, &r, lParam)) return FALSE;
    }
    return TRUE;
}

BOOL EnumDisplaySettingsW(LPCWSTR, DWORD mode, DEVMODEW* out) {
    // Only the current mode is known. The device name is ignored and the first monitor described.
    if (!out || mode != ENUM_CURRENT_SETTINGS) return FALSE;
    std::vector<MonitorDesc> monitors = CurrentMonitors();
    if (monitors.empty()) return FALSE;
    out->dmBitsPerPel = 32;
    out->dmPelsWidth = static_cast<DWORD>(monitors[0].monitor.right - monitors[0].monitor.left);
    out->dmPelsHeight = static_cast<DWORD>(monitors[0].monitor.bottom - monitors[0].monitor.top);
    out->dmDisplayFrequency = 60;
    return TRUE;
}

int GetSystemMetrics(int index) {
    std::vector<MonitorDesc> monitors = CurrentMonitors();
    RECT primary = monitors.empty() ? RECT{0, 0, 1920, 1080} : monitors[0].monitor;
    RECT work = monitors.empty() ? primary : monitors[0].work;
    // Grows to the box around all monitors. One at 0..1920 and another at -1280..0 give a left
    // edge of -1280 and a width of 3200.
    RECT virt = primary;
    for (const MonitorDesc& m : monitors) {
        virt.left = std::min(virt.left, m.monitor.left);
        virt.top = std::min(virt.top, m.monitor.top);
        virt.right = std::max(virt.right, m.monitor.right);
        virt.bottom = std::max(virt.bottom, m.monitor.bottom);
    }
    int dpi = platform::GetScreenDpi();
    // The sizes are given for 96 dpi, and MulDiv rounds to the nearest: 17 at 144 dpi is 25.5 and
    // becomes 26. Borders and frames below are returned unscaled.
    auto scale = [&](int v) { return MulDiv(v, dpi, 96); };
    switch (index) {
        case SM_CXSCREEN:
            return primary.right - primary.left;
        case SM_CYSCREEN:
            return primary.bottom - primary.top;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return scale(17);
        case SM_CYCAPTION:
            return scale(23);
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return scale(32);
        case SM_CYMENU:
            return scale(20);
        case SM_CXFULLSCREEN:
            return work.right - work.left;
        case SM_CYFULLSCREEN:
            // The work area less a caption, with the same height as SM_CYCAPTION.
            return work.bottom - work.top - scale(23);
        case SM_MOUSEPRESENT:
        case SM_MOUSEWHEELPRESENT:
            return 1;
        case SM_SWAPBUTTON:
            return 0;
        case SM_CXMIN:
            return scale(160);
        case SM_CYMIN:
            return scale(28);
        case SM_CXSIZE:
        case SM_CYSIZE:
            return scale(22);
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXMINTRACK:
            return scale(136);
        case SM_CYMINTRACK:
            return scale(39);
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_CMOUSEBUTTONS:
            return 3;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return scale(16);
        case SM_CXMAXTRACK:
            // A little more than all monitors together, so a window can be sized across them with
            // its frame outside. SendGetMinMaxInfo offers this as the default limit.
            return virt.right - virt.left + 12;
        case SM_CYMAXTRACK:
            return virt.bottom - virt.top + 12;
        case SM_CXMAXIMIZED:
            return work.right - work.left;
        case SM_CYMAXIMIZED:
            return work.bottom - work.top;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return scale(13);
        case SM_XVIRTUALSCREEN:
            return virt.left;
        case SM_YVIRTUALSCREEN:
            return virt.top;
        case SM_CXVIRTUALSCREEN:
            return virt.right - virt.left;
        case SM_CYVIRTUALSCREEN:
            return virt.bottom - virt.top;
        case SM_CMONITORS:
            return static_cast<int>(monitors.size());
        case SM_REMOTESESSION:
            return 0;
        // An unknown index gives 0, as does a metric whose value is 0.
        default:
            return 0;
    }
}

BOOL SetProcessDPIAware() { return TRUE; }

// The names without the W, as the Win32 headers give them.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) { return SetWindowLongPtrW(hwnd, index, value); }
// The result is cut to 32 bits, so a pointer such as the window procedure needs the LongPtr form
// on a 64-bit build.
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}
LONG SetWindowLong(HWND hwnd, int index, LONG value) { return SetWindowLongW(hwnd, index, value); }
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) { return GetMonitorInfoW(monitor, info); }
