// Window classes, the creation and destruction of windows, and the start and end of the core: the
// work that sends a window its first and last messages and ties it into every part of the core.
#include <algorithm>

#include "platform/DisplayDpiSetting.h"
#include "platform/EditControl.h"
#include "platform/window/Core.h"

namespace platform::window {

namespace {

// Turns class registrations and creation requests into live windows and takes them apart again. A
// class record lives in the core's map under its folded name, and creation copies its procedure
// into a new window object, enters that in the handle table and then sends the first messages.
// Handlers run in the middle of both creation and destruction and may destroy windows themselves,
// so the code keeps handles and looks them up again after sending. InitWindowing must run before
// windows are made, because it supplies the backend, the monitors and the built-in classes.
// Shutdown destroys the windows while the backend still exists, then empties the queues and resets
// the shared state.
std::function<void(HWND)>& CreationHook() {
    static std::function<void(HWND)> hook;
    return hook;
}

// Gives null for an unknown name. The shared pointer keeps the class alive for the caller even if
// it is unregistered meanwhile.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
    auto& classes = TheCore().classes;
    auto it = classes.find(ClassKey(name));
    return it == classes.end() ? nullptr : it->second;
}

// The map key is made with Lower here and with ClassKey in FindClass, so the two must agree on
// plain names or these classes would not be found.
void RegisterBuiltInClasses() {
    Core& c = TheCore();
    auto add = [&](const char16_t* name, UINT style, WNDPROC proc) {
        auto cls = std::make_shared<WindowClass>();
        cls->name = name;
        cls->atom = c.nextAtom++;
        cls->style = style;
        cls->proc = proc;
        cls->cursor = StandardCursor(CursorShape::Arrow);
        c.classes[Lower(name)] = cls;
    };
    add(WC_DIALOG_NAME, CS_DBLCLKS | CS_SAVEBITS, &DefDlgProcW);
    add(u"tooltips_class32", CS_DBLCLKS | CS_SAVEBITS, &TooltipProc);
    add(WC_EDIT, CS_DBLCLKS, &EditWndProc);
    // The helper gives each class the arrow, so the edit class gets its text cursor afterwards.
    c.classes[Lower(WC_EDIT)]->cursor = StandardCursor(CursorShape::IBeam);
}

// Puts a window before its children and skips handles that are no longer in the table. For P with
// children A and B, where A holds A1, the order is P, A, A1, B.
void CollectPreOrder(WindowObject* w, std::vector<HWND>& out) {
    out.push_back(w->hwnd);
    for (HWND child : w->children) {
        if (WindowObject* cw = Lookup(child)) CollectPreOrder(cw, out);
    }
}

}  // namespace

// The hook serves the next window that enters the table and is then dropped. Setting another one
// before that replaces it.
void SetCreationHook(std::function<void(HWND)> hook) { CreationHook() = std::move(hook); }

// Returns null when the class or parent is unknown, when a handler refuses the window, or when the
// window is destroyed before creation ends. The object is in the table before its first message,
// so handlers can already use the handle.
HWND CreateWindowInternal(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parentHwnd, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    Core& c = TheCore();
    std::shared_ptr<WindowClass> cls = FindClass(className);
    if (!cls) return nullptr;
    WindowObject* parent = nullptr;
    // HWND_MESSAGE leaves the parent null: a popup then has no owner, and a WS_CHILD request fails
    // at the check below.
    if (parentHwnd != nullptr && parentHwnd != HWND_MESSAGE) {
        parent = Lookup(parentHwnd);
        if (!parent) return nullptr;
    }
    if ((style & WS_CHILD) && !parent) return nullptr;

    auto w = std::make_unique<WindowObject>();
    w->cls = cls;
    w->proc = cls->proc;
    // WS_VISIBLE is held back until ShowWindow at the end, so the window stays hidden through its
    // creation messages. The handlers still see the requested bit in cs.style.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->text = windowName ? std::u16string(windowName) : std::u16string();
    w->isDialog = cls->proc == &DefDlgProcW;
    if (style & WS_CHILD) {
        w->parent = parentHwnd;
        // For a child the menu argument is its numeric id; for other windows it is just passed on
        // in the CREATESTRUCTW.
        w->id = reinterpret_cast<UINT_PTR>(menuOrId);
    } else if (parent) {
        w->owner = TopLevelOf(parent)->hwnd;  // a popup is owned by a top-level window
    }
    if (!(style & WS_CHILD)) {
        std::vector<MonitorDesc> monitors = CurrentMonitors();
        RECT work = monitors.empty() ? RECT{0, 0, 1920, 1080} : monitors.front().work;
        // A default x decides both coordinates and a default width both sizes; the y and height
        // passed with them are ignored. On a work area of 0, 0, 1920, 1080 this gives position 40,
        // 40 and size 1440 by 810.
        if (x == CW_USEDEFAULT) {
            x = work.left + 40;
            y = work.top + 40;
        }
        if (width == CW_USEDEFAULT) {
            width = (work.right - work.left) * 3 / 4;
            height = (work.bottom - work.top) * 3 / 4;
        }
    } else {
        // Children have no default placement, so they start at 0, 0 or with an empty size.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
    }
    // A negative size becomes zero, so right and bottom never lie before left and top.
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->client = RECT{0, 0, w->Width(), w->Height()};
    w->normalRect = w->minimizedFrom = w->rect;

    // The table owns the object from here on, and raw is a borrowed pointer. It may be used after
    // a message only once Lookup has confirmed that the handle still exists.
    WindowObject* raw = AddToTable(std::move(w));
    HWND hwnd = raw->hwnd;
    if (raw->IsChild()) {
        parent->children.insert(parent->children.begin(), hwnd);
    } else {
        raw->surface = std::make_unique<Surface>(raw->Width(), raw->Height());
        c.backend->CreateTopLevel(raw->slot);
        c.topLevels.insert(c.topLevels.begin(), hwnd);
        SyncTopLevel(raw);
    }
    if (auto& hook = CreationHook()) {
        // The hook is moved out and cleared before it runs, so a window created inside it does not
        // trigger it again, and it may set a new hook for later.
        auto h = std::move(hook);
        hook = nullptr;
        h(hwnd);
    }

    CREATESTRUCTW cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parentHwnd;
    // The handlers get the resolved place and size, never CW_USEDEFAULT.
    cs.x = raw->rect.left;
    cs.y = raw->rect.top;
    cs.cx = raw->Width();
    cs.cy = raw->Height();
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    if (!raw->IsChild() && (style & WS_THICKFRAME)) {
        MINMAXINFO info{};
        SendGetMinMaxInfo(raw, &info);
    }
    raw->created = true;
    // A zero answer to WM_NCCREATE abandons the window, whereas WM_CREATE refuses with -1 and lets
    // zero pass.
    if (!SendInternal(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!Lookup(hwnd)) return nullptr;
    // The handler shrinks a copy of the window rectangle, and the result is stored relative to the
    // window's corner. A window at 100, 100, 500, 400 whose handler leaves 110, 110, 490, 390 gets
    // the client area 10, 10, 390, 290.
    RECT calc = raw->rect;
    SendInternal(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
    if (!Lookup(hwnd)) return nullptr;
    raw->client = RECT{calc.left - raw->rect.left, calc.top - raw->rect.top, calc.right - raw->rect.left,
                       calc.bottom - raw->rect.top};
    if (SendInternal(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!Lookup(hwnd)) return nullptr;
    SendInternal(hwnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(raw->client.right - raw->client.left, raw->client.bottom - raw->client.top));
    if (!Lookup(hwnd)) return nullptr;
    POINT origin{raw->rect.left + raw->client.left, raw->rect.top + raw->client.top};
    SendInternal(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    if (!Lookup(hwnd)) return nullptr;
    if (style & WS_VISIBLE) {
        if (style & WS_MAXIMIZE) {
            ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        } else if (style & WS_MINIMIZE) {
            ShowWindow(hwnd, SW_SHOWMINIMIZED);
        } else {
            // Children and WS_EX_NOACTIVATE windows are shown without taking the activation.
            ShowWindow(hwnd, (raw->IsChild() || (exStyle & WS_EX_NOACTIVATE)) ? SW_SHOWNA : SW_SHOW);
        }
    }
    // Showing the window runs handlers too, so the handle is checked a last time.
    return Lookup(hwnd) ? hwnd : nullptr;
}

// Takes down owned windows, then hides the window, moves input state away, sends the last messages
// and removes the whole subtree from the core. Returns FALSE for an unknown handle or a window
// already being destroyed.
BOOL DestroyWindowInternal(HWND hwnd) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    // The flag stops re-entry: a handler that calls DestroyWindow on the same window during
    // WM_DESTROY gets FALSE and the outer call carries on.
    if (!w || w->destroying) return FALSE;
    w->destroying = true;

    // Owned windows go first, whole.
    if (!w->IsChild()) {
        // The handles are gathered first because each recursive call changes topLevels, which
        // would upset a loop running over it.
        std::vector<HWND> owned;
        for (HWND t : c.topLevels) {
            WindowObject* o = Lookup(t);
            if (o && o->owner == hwnd) owned.push_back(t);
        }
        for (HWND o : owned) DestroyWindowInternal(o);
    }

    if (w->style & WS_VISIBLE) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    }
    // Hiding the window can run handlers, so the pointer is fetched anew.
    w = Lookup(hwnd);
    if (!w) return TRUE;
    // Activation, focus and capture leave the dying windows.
    WindowObject* active = Lookup(c.active);
    if (active && IsDescendant(w, active)) ActivateAnotherWindow(hwnd);
    WindowObject* focus = Lookup(c.focus);
    if (focus && IsDescendant(w, focus)) SetFocusInternal(nullptr);
    WindowObject* capture = Lookup(c.capture);
    if (capture && IsDescendant(w, capture)) ReleaseCapture();

    // The list holds handles, not pointers, so windows that a handler destroys on the way are
    // skipped.
    std::vector<HWND> order;
    CollectPreOrder(w, order);
    // WM_DESTROY goes parent first, while the whole subtree still exists.
    for (HWND h : order) {
        if (Lookup(h)) SendInternal(h, WM_DESTROY, 0, 0);
    }
    // WM_NCDESTROY and removal go in reverse, so children leave before their parent: P, A, A1, B
    // is taken down as B, A1, A, P.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        HWND h = *it;
        if (!Lookup(h)) continue;
        SendInternal(h, WM_NCDESTROY, 0, 0);
        WindowObject* d = Lookup(h);
        if (!d) continue;
        ForgetWindowInput(h);
        KillTimersOf(h);
        if (d->nativeWidget) c.backend->PlaceNativeChild(d->nativeWidget, -1, RECT{}, false);
        if (d->IsChild()) {
            if (WindowObject* p = Lookup(d->parent)) {
                std::erase(p->children, h);
                InvalidateInternal(p, nullptr, true, false);
            }
        } else {
            RemoveFromTopLevels(h);
            c.backend->DestroyTopLevel(d->slot);
            for (HWND t : c.topLevels) {
                WindowObject* o = Lookup(t);
                if (o && o->lastActivePopup == h) o->lastActivePopup = nullptr;
            }
        }
        // Handlers may have set these again since they were moved away above, so no removed handle
        // may stay behind here.
        if (c.active == h) c.active = nullptr;
        if (c.focus == h) c.focus = nullptr;
        if (c.capture == h) c.capture = nullptr;
        d->wnd = nullptr;
        RemoveFromTable(d);
        DiscardMessagesOf(h);
        FailSendsTo(h);
    }
    SyncStacking();
    ReleaseZombies();
    return TRUE;
}

// ---- Start and end ---------------------------------------------------------------------------------

void ShutdownInternal() {
    Core& c = TheCore();
    if (!c.running.load()) return;
    while (!c.topLevels.empty()) {
        HWND h = c.topLevels.front();
        // A window already marked as destroying gives FALSE and would stay at the front for ever,
        // so it is taken off the list by hand.
        if (!DestroyWindowInternal(h)) RemoveFromTopLevels(h);
    }
    std::deque<MSG> left;
    std::deque<std::shared_ptr<SentMessage>> sends;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        left.swap(c.posted);
        sends.swap(c.sent);
        // Senders still waiting are told that their message failed; the notify after the lock is
        // released wakes them.
        for (auto& s : sends) {
            s->done = true;
            s->failed = true;
        }
        c.running.store(false, std::memory_order_release);
        c.input.clear();
        c.quitPosted = false;
    }
    c.sentDone.notify_all();
    std::vector<DiscardHook> hooks;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        // Hooks are copied under the lock and called without it, so a hook that needs the same
        // mutex does not deadlock.
        for (auto& [id, h] : c.discardHooks) hooks.push_back(h);
    }
    std::map<uint64_t, platform::Task> tasks;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        tasks.swap(c.tasks);
    }
    for (const MSG& m : left) {
        // A message whose task is still in the map is skipped, because clearing the map frees that
        // task.
        if (m.message == kUiTaskMessage && tasks.count(static_cast<uint64_t>(m.lParam))) continue;
        for (auto& h : hooks) h(m);
    }
    tasks.clear();  // tasks that never ran free what they own
    c.backend.reset();
    c.zombies.clear();
    c.slots.clear();
    c.generations.clear();
    c.freeSlots.clear();
    c.classes.clear();
    c.readyInput.clear();
    c.timers.clear();
    c.active = c.focus = c.capture = c.mouseWindow = nullptr;
    c.tracking = MouseTracking{};
    c.lastClick = LastClick{};
    c.wheelAccum = c.hwheelAccum = 0;
    c.keyState.fill(0);
    // These elements are atomics, so they are stored one by one.
    for (auto& k : c.asyncKeys) k.store(0);
    c.cursors.clear();
    c.currentCursor = nullptr;
    c.cursorShowCount = 0;
    c.lastCursorTarget = c.backendFocus = c.backendGrab = -2;
    c.monitors.clear();
    c.inMoveSize = false;
    c.uiThread.store(0);
}

}  // namespace platform::window

using namespace platform::window;

namespace platform {

// A second call while running shuts the old core down first. If no backend can be made it returns
// false and the core stays stopped.
bool InitWindowing(WindowBackendKind kind) {
    Core& c = TheCore();
    if (c.running.load()) ShutdownInternal();
    std::unique_ptr<Backend> backend = kind == WindowBackendKind::Gtk ? CreateGtkBackend() : CreateHeadlessBackend();
    if (!backend) return false;
    c.backend = std::move(backend);
    // The thread id is stored before running is released, so a thread that sees running as true
    // also sees the id.
    c.uiThread.store(CurrentThreadIdForWindows());
    c.running.store(true, std::memory_order_release);
    // The program's setting wins over what the display reports.
    const int configured = GetConfiguredDisplayDpi();
    // A configured value of zero or less counts as unset.
    c.dpi = configured > 0 ? configured : c.backend->Dpi();
    SetDisplayDpi(c.dpi);
    RefreshMonitors();
    StandardCursor(CursorShape::Arrow);
    RegisterBuiltInClasses();
    return true;
}

void ShutdownWindowing() {
    if (!TheCore().running.load()) return;
    if (!CheckUiThread("ShutdownWindowing")) return;
    ShutdownInternal();
}

}  // namespace platform

// ---- Classes ---------------------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // Names given as integer atoms are refused, since a class is stored by its string.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
    return OnUi(ATOM{0}, [&]() -> ATOM {
        Core& c = TheCore();
        std::u16string key = ClassKey(wc->lpszClassName);
        // A name already taken gives 0 and leaves the existing class untouched.
        if (c.classes.count(key)) return 0;
        auto cls = std::make_shared<WindowClass>();
        cls->name = wc->lpszClassName;
        cls->atom = c.nextAtom++;
        cls->style = wc->style;
        cls->proc = wc->lpfnWndProc ? wc->lpfnWndProc : &DefWindowProcW;
        cls->instance = wc->hInstance;
        cls->cursor = wc->hCursor;
        cls->icon = wc->hIcon;
        cls->background = wc->hbrBackground;
        c.classes[key] = cls;
        return cls->atom;
    });
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        std::u16string key = ClassKey(className);
        auto it = c.classes.find(key);
        // The dialog class cannot be removed.
        if (it == c.classes.end() || it->second->name == WC_DIALOG_NAME) return FALSE;
        // Windows of the class keep it alive through their shared pointer.
        c.classes.erase(it);
        return TRUE;
    });
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        std::shared_ptr<WindowClass> cls = FindClass(className);
        if (!cls || !out) return FALSE;
        out->style = cls->style;
        out->lpfnWndProc = cls->proc;
        out->hInstance = cls->instance;
        out->hCursor = cls->cursor;
        out->hIcon = cls->icon;
        out->hbrBackground = cls->background;
        // This pointer leads into the class record, so it is good only while the class is
        // registered or something else holds it.
        out->lpszClassName = cls->name.c_str();
        return TRUE;
    });
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
    return OnUi(0, [&]() -> int {
        WindowObject* w = Lookup(hwnd);
        if (!w || !buffer || size <= 0) return 0;
        // The size counts the terminator: with size 5, "Button" is copied as "Butt" and the result
        // is 4.
        int n = std::min(static_cast<int>(w->cls->name.size()), size - 1);
        std::copy_n(w->cls->name.data(), n, buffer);
        buffer[n] = 0;
        return n;
    });
}

// ---- Creation and destruction ----------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    return OnUi(static_cast<HWND>(nullptr), [&] {
        return CreateWindowInternal(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId,
                                    instance, param);
    });
}

BOOL DestroyWindow(HWND hwnd) {
    return OnUi(BOOL{FALSE}, [&] { return DestroyWindowInternal(hwnd); });
}

// The names without the W, as the Win32 headers give them.
ATOM RegisterClassEx(const WNDCLASSEXW* wc) { return RegisterClassExW(wc); }
HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    return CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId, instance,
                           param);
}
