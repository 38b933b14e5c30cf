// Default processing of window messages (what the program relies on of DefWindowProc and
// DefDlgProc), and the move and size loop that a caption or border press starts.
#include <algorithm>
#include <array>

#include "platform/Imm.h"
#include "platform/MessageTable.h"
#include "platform/window/Core.h"

namespace platform::window {

namespace {

// Gives window messages their default effect by looking each one up in a sorted table of small
// handlers. Several handlers answer by sending a further message, so a border press becomes a
// system command, which in turn starts the move and size loop. That loop runs nested inside the
// handler and takes over pointer input until the button is released or the drag is called off.
// Other handlers can end it through the core's shared capture and cancel flag. Dialogs treat
// closing and activation in their own way and hand the rest to the common path. Since sending can
// destroy the window, pointers are looked up again before later use.
WPARAM SizeType(const WindowObject* w) {
    if (w->style & WS_MINIMIZE) return SIZE_MINIMIZED;
    if (w->style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

bool FocusInside(WindowObject* w) {
    WindowObject* focus = Lookup(TheCore().focus);
    return focus && IsDescendant(w, focus);
}

// Climbs to the parent first, and a nonzero answer there ends the search. This lets a parent
// override the cursor of its children; otherwise the hit code in lParam picks one here.
LRESULT DefaultSetCursor(WindowObject* w, WPARAM wParam, LPARAM lParam) {
    if (w->IsChild()) {
        if (SendInternal(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
    }
    // The cast through SHORT restores the sign: HTERROR arrives as 0xFFFE in the low word and must
    // become -2 to match its case.
    int hit = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
    CursorShape shape = CursorShape::Arrow;
    switch (hit) {
        case HTCLIENT:
            if (w->cls && w->cls->cursor) {
                SetCursor(w->cls->cursor);
                return TRUE;
            }
            // Without a class cursor the current one is left alone, and FALSE lets a child's own
            // default processing go on.
            return FALSE;
        case HTLEFT:
        case HTRIGHT:
            shape = CursorShape::SizeWE;
            break;
        case HTTOP:
        case HTBOTTOM:
            shape = CursorShape::SizeNS;
            break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            shape = CursorShape::SizeNWSE;
            break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            shape = CursorShape::SizeNESW;
            break;
        case HTERROR:
        case HTNOWHERE:
            return FALSE;
        // Other hit codes, the caption among them, get the arrow.
        default:
            break;
    }
    SetCursor(StandardCursor(shape));
    return TRUE;
}

}  // namespace

// Runs a nested loop that returns when the drag is over. It refuses children, maximised or
// minimised windows, and a second drag while one is going on. The start point is where the press
// happened, in screen coordinates.
void StartMoveSize(HWND hwnd, WPARAM command, POINT start) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w || c.inMoveSize || w->IsChild()) return;
    // The low four bits of the command carry extra data. SC_MOVE with HTCAPTION is 0xF012 and
    // masks to 0xF010, which is SC_MOVE; SC_SIZE plus 8 is 0xF008 and gives edge 8,
    // WMSZ_BOTTOMRIGHT. A plain SC_SIZE has edge 0 and is refused below.
    bool move = (command & 0xFFF0) == SC_MOVE;
    int edge = static_cast<int>(command & 0x000F);
    if ((w->style & (WS_MAXIMIZE | WS_MINIMIZE))) return;
    if (!move && (edge < static_cast<int>(WMSZ_LEFT) || edge > static_cast<int>(WMSZ_BOTTOMRIGHT))) return;
    // The loop follows a held left button; a press that is over already starts nothing.
    if (!(c.keyState[VK_LBUTTON] & 0x80)) return;
    // Each step is worked out from this rectangle and the start point, not from the previous step,
    // so clamping leaves no lasting offset when the pointer comes back.
    RECT startRect = w->rect;
    MINMAXINFO limits{};
    if (!move) {
        // The limits are asked for once per drag, and for sizing alone. The handler may destroy
        // the window, hence the new lookup.
        SendGetMinMaxInfo(w, &limits);
        if (!(w = Lookup(hwnd))) return;
    }
    c.inMoveSize = true;
    c.cancelMoveSize = false;
    // Capture doubles as a sign that the drag is alive: the loop ends once another window holds it
    // or it is released.
    SetCapture(hwnd);
    SendInternal(hwnd, WM_ENTERSIZEMOVE, 0, 0);

    // Computes the rectangle for one pointer position, offers it to the window and then applies
    // it.
    auto apply = [&](POINT pt) {
        int dx = pt.x - start.x, dy = pt.y - start.y;
        RECT r = startRect;
        if (move) {
            r.left += dx;
            r.right += dx;
            r.top += dy;
            r.bottom += dy;
        } else {
            bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
            bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
            bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
            bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
            if (left) r.left += dx;
            if (right) r.right += dx;
            if (top) r.top += dy;
            if (bottom) r.bottom += dy;
            // The track limits keep the edge that does not move where it is.
            int width = std::clamp<int>(r.right - r.left, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
            int height = std::clamp<int>(r.bottom - r.top, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
            // With the left edge dragged 350 to the right on a span of 100 to 500 and a minimum
            // width of 200, left becomes 450, the width of 50 is raised to 200 and left ends at
            // 300, with right still at 500.
            if (left)
                r.left = r.right - width;
            else
                r.right = r.left + width;
            if (top)
                r.top = r.bottom - height;
            else
                r.bottom = r.top + height;
        }
        // The handler gets a pointer to r and may change it, for example to snap to a grid; the
        // changed values are the ones applied below.
        SendInternal(hwnd, move ? WM_MOVING : WM_SIZING, move ? 0 : static_cast<WPARAM>(edge),
                     reinterpret_cast<LPARAM>(&r));
        if (!IsWindow(hwnd)) return;
        // SWP_NOSIZE on a move means that a changed width or height from the handler has no
        // effect.
        SetWindowPosInternal(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0u));
    };

    bool cancelled = false;
    for (;;) {
        // Tested before each round because the dispatched messages can destroy the window, take
        // the capture, cancel the drag or stop the core.
        if (!IsWindow(hwnd) || c.capture != hwnd || c.cancelMoveSize || !c.running.load()) break;
        RunSentMessages();
        InputEvent e;
        // Raw input is taken here before it can become mouse messages, so the pointer drives the
        // rectangle and the window gets no WM_MOUSEMOVE for it.
        if (PopRawInput(&e)) {
            bool mouse = e.kind == InputEvent::Kind::PointerMove || e.kind == InputEvent::Kind::ButtonUp ||
                         e.kind == InputEvent::Kind::ButtonDown;
            if (mouse) c.pointer = e.screen;
            if (e.kind == InputEvent::Kind::PointerMove) {
                apply(e.screen);
            } else if (e.kind == InputEvent::Kind::ButtonUp && e.button == 1) {
                // The release point counts as the last step, so the window ends exactly where the
                // button came up.
                apply(e.screen);
                // The loop consumes the release itself, so it must clear the held bit in both key
                // tables. Otherwise the button would still read as down and the check at the top
                // of this function would let a finished press start a drag.
                c.keyState[VK_LBUTTON] &= 0x7F;
                c.inputKeys[VK_LBUTTON] &= 0x7F;
                break;
            } else if (e.kind == InputEvent::Kind::KeyDown && VirtualKeyFromKeyval(e.keyval) == VK_ESCAPE) {
                cancelled = true;
                break;
            }
            continue;
        }
        MSG m;
        GiveDisplayItsTurn();
        // Other messages are still dispatched during the drag, so the program's windows go on
        // painting and handling timers.
        if (PeekInternal(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // The quit message is posted again, because this nested loop has removed it and
                // the program's own loop must still see it.
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
            continue;
        }
        WaitForWork(NextDeadline());
    }
    // Escape restores both place and size from the start; the other ways out leave the window
    // where the last step put it.
    if (cancelled && IsWindow(hwnd)) {
        SetWindowPosInternal(hwnd, nullptr, startRect.left, startRect.top, startRect.right - startRect.left,
                             startRect.bottom - startRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Cleared before WM_EXITSIZEMOVE, so a handler of that message can begin a new drag without
    // being refused.
    c.inMoveSize = false;
    // Capture that has passed to another window is left with it.
    if (c.capture == hwnd) ReleaseCapture();
    if (IsWindow(hwnd)) SendInternal(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

namespace {

// One message to the default processing of a window that exists.
struct DefMessage {
    HWND hwnd;
    // Valid when the handler is entered. A handler that sends a message must look up hwnd again
    // before using this pointer.
    WindowObject* w;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A message's default processing; what it returns is DefWindowProc's result.
using DefHandler = LRESULT (*)(const DefMessage& m);

// ---- The frame: creation, hit tests, the caption and the border

LRESULT OnNcCreate(const DefMessage& m) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(m.lParam);
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) m.w->text = cs->lpszName;
    return TRUE;
}

LRESULT OnNcCalcSize(const DefMessage& m) {
    // Undecorated windows: the client area is the whole window (empty while minimised).
    RECT* r = m.wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.lParam)->rgrc[0] : reinterpret_cast<RECT*>(m.lParam);
    if (r && (m.w->style & WS_MINIMIZE) && !m.w->IsChild()) {
        r->right = r->left;
        r->bottom = r->top;
    }
    return 0;
}

// Right and bottom are exclusive: a window from 100 to 200 contains x 199 but not 200. Border and
// caption codes never come from here, so a window that wants dragging must answer the hit test
// itself.
LRESULT OnNcHitTest(const DefMessage& m) {
    POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    RECT r = ScreenRect(m.w);
    return (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) ? HTCLIENT : HTNOWHERE;
}

LRESULT OnNcLButtonDown(const DefMessage& m) {
    int hit = static_cast<int>(m.wParam);
    if (hit == HTCAPTION) {
        // HTCAPTION sits in the low bits that OnSysCommand and StartMoveSize mask off.
        SendInternal(m.hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, m.lParam);
    } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        // WMSZ_* follow the border hit codes in the same order.
        SendInternal(m.hwnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + 1), m.lParam);
    }
    return 0;
}

LRESULT OnNcLButtonDblClk(const DefMessage& m) {
    if (m.wParam == HTCAPTION && (m.w->style & WS_MAXIMIZEBOX)) {
        SendInternal(m.hwnd, WM_SYSCOMMAND, (m.w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, m.lParam);
    }
    return 0;
}

// The low four bits are masked off because they may carry an edge or a hit code. Unknown commands
// do nothing.
LRESULT OnSysCommand(const DefMessage& m) {
    switch (m.wParam & 0xFFF0) {
        case SC_CLOSE:
            // Goes through WM_CLOSE instead of destroying directly, so the window's procedure can
            // refuse or ask first.
            SendInternal(m.hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(m.hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(m.hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(m.hwnd, SW_RESTORE);
            break;
        case SC_MOVE:
        case SC_SIZE: {
            // A zero lParam means that no point was given, and the last known pointer position
            // serves instead. A press at exactly 0, 0 looks the same and takes that path too.
            POINT start = m.lParam ? POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)} : TheCore().pointer;
            StartMoveSize(m.hwnd, m.wParam, start);
            break;
        }
        default:
            break;
    }
    return 0;
}

LRESULT OnClose(const DefMessage& m) {
    DestroyWindow(m.hwnd);
    return 0;
}

LRESULT OnSysKeyDown(const DefMessage& m) {
    // Bit 29 of lParam is set while Alt is held. The close is posted to the top-level window, so
    // it runs after this key message has returned, even when a child has the focus.
    if (m.wParam == VK_F4 && (m.lParam & (LPARAM{1} << 29))) {
        PostMessageW(TopLevelOf(m.w)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return 0;
}

// ---- Activation, the cursor and the mouse

LRESULT OnMouseActivate(const DefMessage& m) {
    if (m.w->IsChild()) {
        if (LRESULT r = SendInternal(m.w->parent, WM_MOUSEACTIVATE, m.wParam, m.lParam)) return r;
    }
    return MA_ACTIVATE;
}

LRESULT OnSetCursor(const DefMessage& m) { return DefaultSetCursor(m.w, m.wParam, m.lParam); }

LRESULT OnActivate(const DefMessage& m) {
    // Focus moves when the window is becoming active, is not minimised (the high word) and does
    // not already hold the focus inside it. The last test keeps a control's focus from being lost
    // to its parent.
    if (LOWORD(m.wParam) != WA_INACTIVE && !HIWORD(m.wParam) && !FocusInside(m.w)) SetFocusInternal(m.hwnd);
    return 0;
}

LRESULT OnNcActivate(const DefMessage&) { return TRUE; }

// The wheel and the context menu go up to the parent.
LRESULT ToParent(const DefMessage& m) {
    if (m.w->IsChild()) return SendInternal(m.w->parent, m.msg, m.wParam, m.lParam);
    return 0;
}

LRESULT OnCancelMode(const DefMessage& m) {
    Core& c = TheCore();
    // The drag loop runs further up the call stack, so it cannot be stopped here directly; it
    // reads this flag on its next round.
    if (c.inMoveSize) c.cancelMoveSize = true;
    if (c.capture == m.hwnd) ReleaseCapture();
    return 0;
}

// ---- Place and size

LRESULT OnWindowPosChanging(const DefMessage& m) {
    auto* wp = reinterpret_cast<WINDOWPOS*>(m.lParam);
    WindowObject* w = m.w;
    if (wp && !(wp->flags & SWP_NOSIZE) && !w->IsChild() && (w->style & WS_THICKFRAME) &&
        !(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
        MINMAXINFO info;
        SendGetMinMaxInfo(w, &info);
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // requires. With a minimum of 300 and a maximum of 200, the width becomes 300.
        wp->cx = std::clamp<int>(wp->cx, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
        wp->cy = std::clamp<int>(wp->cy, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
    }
    return 0;
}

// Turns a finished change into WM_MOVE and WM_SIZE. A procedure that handles WM_WINDOWPOSCHANGED
// without passing it on therefore does not get these two from here.
LRESULT OnWindowPosChanged(const DefMessage& m) {
    auto* wp = reinterpret_cast<WINDOWPOS*>(m.lParam);
    if (!wp) return 0;
    WindowObject* w = m.w;
    if (!(wp->flags & kSwpNoClientMove)) {
        POINT o{w->rect.left + w->client.left, w->rect.top + w->client.top};
        SendInternal(m.hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
        // The WM_MOVE handler may have destroyed the window, and WM_SIZE reads its client area.
        if (!(w = Lookup(m.hwnd))) return 0;
    }
    if (!(wp->flags & kSwpNoClientSize)) {
        SendInternal(m.hwnd, WM_SIZE, SizeType(w),
                     MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
    }
    return 0;
}

// ---- Painting

LRESULT OnPaint(const DefMessage& m) {
    // Marks the whole window as painted; without this the update region would stay and WM_PAINT
    // would keep coming.
    ValidateRect(m.hwnd, nullptr);
    return 0;
}

LRESULT OnEraseBackground(const DefMessage& m) {
    m.w->eraseDue = false;
    return 0;
}

// ---- The text and the icons

LRESULT OnSetText(const DefMessage& m) {
    // A null pointer sets an empty text.
    m.w->text = m.lParam ? std::u16string(reinterpret_cast<LPCWSTR>(m.lParam)) : std::u16string();
    if (!m.w->IsChild()) SyncTopLevel(m.w);
    return TRUE;
}

LRESULT OnGetText(const DefMessage& m) {
    auto* buffer = reinterpret_cast<LPWSTR>(m.lParam);
    if (!buffer || m.wParam == 0) return 0;
    // The count in wParam includes the terminator: with 5, "Window" is copied as "Wind" and 4 is
    // returned. A count of 0 is turned away above, since subtracting 1 would wrap round.
    size_t n = std::min(m.w->text.size(), static_cast<size_t>(m.wParam) - 1);
    std::copy_n(m.w->text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT OnGetTextLength(const DefMessage& m) { return static_cast<LRESULT>(m.w->text.size()); }

LRESULT OnImeComposition(const DefMessage& m) {
    // A window that does not take results itself gets them as characters.
    if (m.lParam & GCS_RESULTSTR) {
        // Works on a copy, because a handler may change the stored result or destroy the window
        // during the loop. Each UTF-16 unit is sent by itself, so a character outside the basic
        // plane arrives as two messages.
        std::u16string result = m.w->imeResult;
        for (char16_t unit : result) {
            if (!Lookup(m.hwnd)) break;
            SendInternal(m.hwnd, WM_IME_CHAR, unit, 1);
        }
    }
    return 0;
}

// Second half of the path for composed text: a window that handles neither IME message still
// receives it as WM_CHAR.
LRESULT OnImeChar(const DefMessage& m) { return SendInternal(m.hwnd, WM_CHAR, m.wParam, m.lParam); }

// Returns the icon it replaces. Kinds other than ICON_BIG share the small slot.
LRESULT OnSetIcon(const DefMessage& m) {
    LPARAM& slot = m.wParam == ICON_BIG ? m.w->iconBig : m.w->iconSmall;
    LPARAM old = slot;
    slot = m.lParam;
    return old;
}

LRESULT OnGetIcon(const DefMessage& m) {
    // A missing small icon falls back to the big one, but not the other way round.
    return m.wParam == ICON_BIG ? m.w->iconBig : (m.w->iconSmall ? m.w->iconSmall : m.w->iconBig);
}

LRESULT OnQueryDragIcon(const DefMessage& m) { return m.w->cls ? reinterpret_cast<LRESULT>(m.w->cls->icon) : 0; }

// Built at compile time and sorted by message for the lookup, so rows can stay grouped by subject.
// A new handler takes effect once it has a row here.
constexpr auto kDefMessages = SortedMessageTable(std::to_array<MessageRow<DefHandler>>({
    // The frame.
    {WM_NCCREATE, OnNcCreate},
    {WM_NCCALCSIZE, OnNcCalcSize},
    {WM_NCHITTEST, OnNcHitTest},
    {WM_NCLBUTTONDOWN, OnNcLButtonDown},
    {WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk},
    {WM_SYSCOMMAND, OnSysCommand},
    {WM_CLOSE, OnClose},
    {WM_SYSKEYDOWN, OnSysKeyDown},
    // Activation, the cursor and the mouse.
    {WM_MOUSEACTIVATE, OnMouseActivate},
    {WM_SETCURSOR, OnSetCursor},
    {WM_ACTIVATE, OnActivate},
    {WM_NCACTIVATE, OnNcActivate},
    {WM_MOUSEWHEEL, ToParent},
    {WM_MOUSEHWHEEL, ToParent},
    {WM_CONTEXTMENU, ToParent},
    {WM_CANCELMODE, OnCancelMode},
    // Place and size.
    {WM_WINDOWPOSCHANGING, OnWindowPosChanging},
    {WM_WINDOWPOSCHANGED, OnWindowPosChanged},
    // Painting.
    {WM_PAINT, OnPaint},
    {WM_ERASEBKGND, OnEraseBackground},
    // The text and the icons.
    {WM_SETTEXT, OnSetText},
    {WM_GETTEXT, OnGetText},
    {WM_GETTEXTLENGTH, OnGetTextLength},
    {WM_IME_COMPOSITION, OnImeComposition},
    {WM_IME_CHAR, OnImeChar},
    {WM_SETICON, OnSetIcon},
    {WM_GETICON, OnGetIcon},
    {WM_QUERYDRAGICON, OnQueryDragIcon},
}));

}  // namespace

}  // namespace platform::window

using namespace platform::window;

// A message with no row, or a window that no longer exists, gives 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!CheckUiThread("DefWindowProc")) return 0;
    WindowObject* w = Lookup(hwnd);
    if (!w) return 0;
    const DefHandler* handler = FindMessageHandler(kDefMessages, msg);
    return handler ? (*handler)(DefMessage{hwnd, w, msg, wParam, lParam}) : 0;
}

// Handles two messages in its own way and leaves the others to DefWindowProcW. Creation also
// compares a class procedure with this function to mark a window as a dialog, so a class with its
// own procedure is not marked even if it calls this one.
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!CheckUiThread("DefDlgProc")) return 0;
    WindowObject* w = Lookup(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_CLOSE:
            // A dialog closes as if its Cancel button were pressed.
            PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam) && !FocusInside(w)) {
                // The remembered control may have been destroyed or moved elsewhere, so it must
                // still exist inside this dialog; otherwise the dialog itself takes the focus.
                WindowObject* saved = Lookup(w->dialogFocus);
                SetFocusInternal(saved && IsDescendant(w, saved) ? saved->hwnd : hwnd);
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A null procedure gives 0 instead of a call through a null pointer.
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// The names without the W, as the Win32 headers give them.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(proc, hwnd, msg, wParam, lParam);
}
