// The tooltip window class ("tooltips_class32"). The tool logic (tools, relayed mouse messages, delays
// on the process clock) is the core's; the backend shows the text.
#include <algorithm>
#include <functional>
#include <map>

#include "platform/CommCtrl.h"
#include "platform/window/Core.h"

namespace platform::window {

namespace {

constexpr UINT_PTR kInitialTimer = 1;
// Wrap widths of a tip at 96 DPI: without a width asked, and the least one a width asked comes to.
constexpr int kTooltipWrapWidth = 400;
constexpr int kTooltipLeastWrapWidth = 200;
constexpr UINT_PTR kAutoPopTimer = 2;

struct Tool {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT flags = 0;
    RECT rect{};
    std::u16string text;
};

struct TooltipState {
    bool active = true;
    int maxWidth = -1;
    // Where the last relayed message had the pointer (screen): tools added or changed afterwards are
    // looked up there at once, without waiting for the next move.
    bool pointerKnown = false;
    POINT pointer{0, 0};
    UINT initialMs = 500;
    UINT autoPopMs = 5000;
    std::vector<Tool> tools;
    int current = -1;         // index of the tool under the pointer
    bool suppressed = false;  // a press hides the tip until the pointer leaves the tool
    bool shown = false;
    std::u16string shownText;
};

std::map<HWND, TooltipState>& States() {
    static std::map<HWND, TooltipState> states;
    return states;
}

std::u16string Text(LPCWSTR text) {
    if (!text || reinterpret_cast<intptr_t>(text) == -1 || IS_INTRESOURCE(text)) return {};
    return text;
}

void Hide(HWND hwnd, TooltipState& s) {
    KillTimer(hwnd, kInitialTimer);
    KillTimer(hwnd, kAutoPopTimer);
    if (s.shown && TheCore().backend) TheCore().backend->ShowTooltip(TooltipDesc{});
    s.shown = false;
    s.shownText.clear();
}

// The tip of `text` near the pointer: its wrap width, its size and its place on the screen.
TooltipDesc PlaceTooltip(const std::u16string& text, int requestedWidth, POINT pointer,
                         const std::function<SIZE(const std::u16string&, int)>& measure) {
    TooltipDesc d;
    d.visible = true;
    d.text = text;
    const int dpi = platform::GetScreenDpi();
    // A short text stays on one line whatever width was asked (a control's own width may be narrower
    // than two characters); a long one wraps at the width asked, never below the least width, and
    // without one at a width a reader takes in at a glance.
    const int wrapWidth = requestedWidth > 0 ? std::max(requestedWidth, MulDiv(kTooltipLeastWrapWidth, dpi, 96))
                                             : MulDiv(kTooltipWrapWidth, dpi, 96);
    d.size = measure(text, -1);
    if (d.size.cx > wrapWidth) {
        d.maxWidth = wrapWidth;
        d.size = measure(text, wrapWidth);
    }
    // Below the pointer, within the work area of the pointer's monitor: above the pointer where there
    // is no room below, and moved left where it would pass the right edge.
    MONITORINFO info;
    RECT work{0, 0, 1920, 1080};
    if (GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &info)) work = info.rcWork;
    const int below = pointer.y + GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
    int y = below + d.size.cy <= work.bottom ? below : pointer.y - d.size.cy - 2;
    int x = std::min<int>(pointer.x, work.right - d.size.cx);
    d.screen = POINT{std::max<int>(x, work.left), std::max<int>(y, work.top)};
    return d;
}

void Show(HWND hwnd, TooltipState& s) {
    if (s.current < 0 || !s.active || s.suppressed) return;
    const Tool& t = s.tools[static_cast<size_t>(s.current)];
    if (t.text.empty()) return;
    Backend* backend = TheCore().backend.get();
    if (backend) {
        backend->ShowTooltip(
            PlaceTooltip(t.text, s.maxWidth, TheCore().pointer,
                         [&](const std::u16string& text, int width) { return backend->MeasureTooltip(text, width); }));
    }
    s.shown = true;
    s.shownText = t.text;
    SetTimer(hwnd, kAutoPopTimer, s.autoPopMs, nullptr);
}

int ToolAt(TooltipState& s, POINT screen) {
    for (size_t i = 0; i < s.tools.size(); ++i) {
        const Tool& t = s.tools[i];
        HWND target = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
        WindowObject* w = Lookup(target);
        if (!w || !VisibleThrough(w)) continue;
        POINT o = ClientOriginScreen(w);
        POINT p{screen.x - o.x, screen.y - o.y};
        RECT r = t.rect;
        if ((t.flags & TTF_IDISHWND) || (r.right <= r.left || r.bottom <= r.top)) {
            r = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
        }
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

int FindTool(TooltipState& s, const TOOLINFOW* info) {
    for (size_t i = 0; i < s.tools.size(); ++i) {
        if (s.tools[i].hwnd == info->hwnd && s.tools[i].id == info->uId) return static_cast<int>(i);
    }
    return -1;
}

// The pointer is at `screen`: a new tool under it starts the wait for its tip.
void PointerAt(HWND hwnd, TooltipState& s, POINT screen) {
    s.pointerKnown = true;
    s.pointer = screen;
    int tool = ToolAt(s, screen);
    if (tool != s.current) {
        Hide(hwnd, s);
        s.current = tool;
        s.suppressed = false;
        if (tool >= 0 && s.active) SetTimer(hwnd, kInitialTimer, s.initialMs, nullptr);
    }
}

// The tools changed: the one under the pointer now is looked up where the pointer was last seen (a
// dialog adds the tool of a control while it handles the move into it).
void ToolsChanged(HWND hwnd, TooltipState& s) {
    if (s.pointerKnown && s.active) PointerAt(hwnd, s, s.pointer);
}

void Relay(HWND hwnd, TooltipState& s, const MSG& m) {
    POINT screen{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    ClientToScreen(m.hwnd, &screen);
    switch (m.message) {
        case WM_MOUSEMOVE:
            PointerAt(hwnd, s, screen);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
            Hide(hwnd, s);
            s.suppressed = true;
            break;
        default:
            break;
    }
}

}  // namespace

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCDESTROY) {
        auto it = States().find(hwnd);
        if (it != States().end()) {
            Hide(hwnd, it->second);
            States().erase(it);
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCCREATE) States()[hwnd] = TooltipState{};
    auto it = States().find(hwnd);
    if (it == States().end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    TooltipState& s = it->second;
    switch (msg) {
        case WM_TIMER:
            if (wParam == kInitialTimer) {
                KillTimer(hwnd, kInitialTimer);
                Show(hwnd, s);
            } else if (wParam == kAutoPopTimer) {
                Hide(hwnd, s);
            }
            return 0;
        case TTM_ACTIVATE:
            s.active = wParam != 0;
            if (!s.active) {
                Hide(hwnd, s);
                s.current = -1;
            }
            ToolsChanged(hwnd, s);
            return 0;
        case TTM_RELAYEVENT:
            if (lParam) Relay(hwnd, s, *reinterpret_cast<const MSG*>(lParam));
            return 0;
        case TTM_ADDTOOLW: {
            auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
            if (!info) return FALSE;
            Tool t{info->hwnd, info->uId, info->uFlags, info->rect, Text(info->lpszText)};
            int i = FindTool(s, info);
            if (i >= 0) {
                s.tools[static_cast<size_t>(i)] = t;
            } else {
                s.tools.push_back(t);
            }
            ToolsChanged(hwnd, s);
            return TRUE;
        }
        case TTM_DELTOOLW: {
            auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
            int i = info ? FindTool(s, info) : -1;
            if (i < 0) return 0;
            if (i == s.current) Hide(hwnd, s);
            s.tools.erase(s.tools.begin() + i);
            if (s.current == i)
                s.current = -1;
            else if (s.current > i)
                --s.current;
            return 0;
        }
        case TTM_NEWTOOLRECTW: {
            auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
            int i = info ? FindTool(s, info) : -1;
            if (i >= 0) s.tools[static_cast<size_t>(i)].rect = info->rect;
            ToolsChanged(hwnd, s);
            return 0;
        }
        case TTM_UPDATETIPTEXTW: {
            auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
            int i = info ? FindTool(s, info) : -1;
            if (i < 0) return 0;
            s.tools[static_cast<size_t>(i)].text = Text(info->lpszText);
            if (s.shown && i == s.current) Show(hwnd, s);
            return 0;
        }
        case TTM_SETMAXTIPWIDTH: {
            int old = s.maxWidth;
            s.maxWidth = static_cast<int>(static_cast<INT_PTR>(lParam));
            return old;
        }
        case TTM_GETMAXTIPWIDTH:
            return s.maxWidth;
        case TTM_SETDELAYTIME: {
            UINT ms = static_cast<UINT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
            if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC) s.initialMs = ms;
            if (wParam == TTDT_AUTOPOP) s.autoPopMs = ms;
            if (wParam == TTDT_AUTOMATIC) s.autoPopMs = ms * 10;
            return 0;
        }
        case TTM_POP:
            Hide(hwnd, s);
            return 0;
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(s.tools.size());
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::window

using namespace platform::window;

namespace platform {
std::u16string TooltipTextShown(HWND tooltip) {
    return OnUi(std::u16string{}, [&] {
        auto it = States().find(tooltip);
        return it == States().end() ? std::u16string{} : it->second.shownText;
    });
}
}  // namespace platform
