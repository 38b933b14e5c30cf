// The window table, window classes, creation and destruction, window data and relations, and the
// start and end of the core.
#include "platform/window/Core.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/DisplayDpiSetting.h"
#include "platform/Edit.h"
#include "platform/Gdi.h"
#include "platform/String.h"

namespace platform::window {

namespace {

// Handle layout: the low 24 bits hold the slot + 1, the bits above the slot's generation.
constexpr uintptr_t kSlotBits = 24;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;

std::function<void(HWND)>& CreationHook() {
    static std::function<void(HWND)> hook;
    return hook;
}

std::u16string Lower(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

std::u16string ClassKey(LPCWSTR name) {
    if (name == nullptr) return {};
    if (IS_INTRESOURCE(name)) {
        // An atom: find the class that has it.
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& [key, cls] : TheCore().classes) {
            if (cls->atom == atom) return key;
        }
        return {};
    }
    return Lower(name);
}

}  // namespace

// Never destroyed: threads that nobody joins post, send and wake the UI thread (WakeWindowWaiters)
// until the process has ended.
Core& TheCore() {
    static Core* core = new Core;
    return *core;
}

HWND MakeHandle(int slot, uint32_t generation) {
    uintptr_t v = (static_cast<uintptr_t>(generation) << kSlotBits) | (static_cast<uintptr_t>(slot) + 1);
    return reinterpret_cast<HWND>(v);
}

WindowObject* LookupLocked(HWND hwnd) {
    Core& c = TheCore();
    uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    uintptr_t slotPlusOne = v & kSlotMask;
    if (slotPlusOne == 0) return nullptr;
    size_t slot = slotPlusOne - 1;
    uint32_t generation = static_cast<uint32_t>(v >> kSlotBits);
    if (slot >= c.slots.size() || !c.slots[slot] || c.generations[slot] != generation) return nullptr;
    return c.slots[slot].get();
}

WindowObject* Lookup(HWND hwnd) {
    if (!OnUiThread()) {
        std::lock_guard<std::mutex> lock(TheCore().mutex);
        return LookupLocked(hwnd);
    }
    return LookupLocked(hwnd);
}

WindowObject* TopLevelOf(WindowObject* w) {
    while (w && w->IsChild()) w = Lookup(w->parent);
    return w;
}

bool IsDescendant(WindowObject* ancestor, WindowObject* w) {
    for (WindowObject* p = w; p; p = p->IsChild() ? Lookup(p->parent) : nullptr) {
        if (p == ancestor) return true;
    }
    return false;
}

bool OnUiThread() {
    Core& c = TheCore();
    return c.running.load(std::memory_order_acquire) && c.uiThread.load() == CurrentThreadIdForWindows();
}

bool CheckUiThread(const char* function) {
    Core& c = TheCore();
    if (!c.running.load(std::memory_order_acquire)) return false;
    if (c.uiThread.load() == CurrentThreadIdForWindows()) return true;
#ifndef NDEBUG
    std::fprintf(stderr,
                 "window core: %s was called on thread %u, but windows and their message loops belong to the "
                 "UI thread %u\n",
                 function, CurrentThreadIdForWindows(), c.uiThread.load());
    std::abort();
#else
    (void)function;
    return false;
#endif
}

void SetCreationHook(std::function<void(HWND)> hook) { CreationHook() = std::move(hook); }

void ReleaseZombies() {
    Core& c = TheCore();
    if (c.callDepth == 0) c.zombies.clear();
}

namespace {

std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
    auto& classes = TheCore().classes;
    auto it = classes.find(ClassKey(name));
    return it == classes.end() ? nullptr : it->second;
}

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
    c.classes[Lower(WC_EDIT)]->cursor = StandardCursor(CursorShape::IBeam);
}

// Removes a window from the table: its handle stops being a window from here on.
void RemoveFromTable(WindowObject* w) {
    Core& c = TheCore();
    if (c.windowIme == w->hwnd) {
        // Its text field went with it: the input method lets the keys go.
        c.windowIme = nullptr;
        if (c.backend) c.backend->SetWindowInputMethod(nullptr, -1, false);
    }
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.generations[static_cast<size_t>(w->slot)]++;
        c.zombies.push_back(std::move(c.slots[static_cast<size_t>(w->slot)]));
        c.freeSlots.push_back(w->slot);
    }
    w->dead = true;
}

void CollectPreOrder(WindowObject* w, std::vector<HWND>& out) {
    out.push_back(w->hwnd);
    for (HWND child : w->children) {
        if (WindowObject* cw = Lookup(child)) CollectPreOrder(cw, out);
    }
}

}  // namespace

HWND CreateWindowInternal(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parentHwnd, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    Core& c = TheCore();
    std::shared_ptr<WindowClass> cls = FindClass(className);
    if (!cls) return nullptr;
    WindowObject* parent = nullptr;
    if (parentHwnd != nullptr && parentHwnd != HWND_MESSAGE) {
        parent = Lookup(parentHwnd);
        if (!parent) return nullptr;
    }
    if ((style & WS_CHILD) && !parent) return nullptr;

    auto w = std::make_unique<WindowObject>();
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->text = windowName ? std::u16string(windowName) : std::u16string();
    w->isDialog = cls->proc == &DefDlgProcW;
    if (style & WS_CHILD) {
        w->parent = parentHwnd;
        w->id = reinterpret_cast<UINT_PTR>(menuOrId);
    } else if (parent) {
        w->owner = TopLevelOf(parent)->hwnd;  // a popup is owned by a top-level window
    }
    if (!(style & WS_CHILD)) {
        std::vector<MonitorDesc> monitors = CurrentMonitors();
        RECT work = monitors.empty() ? RECT{0, 0, 1920, 1080} : monitors.front().work;
        if (x == CW_USEDEFAULT) {
            x = work.left + 40;
            y = work.top + 40;
        }
        if (width == CW_USEDEFAULT) {
            width = (work.right - work.left) * 3 / 4;
            height = (work.bottom - work.top) * 3 / 4;
        }
    } else {
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
    }
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->client = RECT{0, 0, w->Width(), w->Height()};
    w->normalRect = w->rect;

    WindowObject* raw = w.get();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        int slot;
        if (!c.freeSlots.empty()) {
            slot = c.freeSlots.back();
            c.freeSlots.pop_back();
        } else {
            slot = static_cast<int>(c.slots.size());
            c.slots.emplace_back();
            c.generations.push_back(1);
        }
        raw->slot = slot;
        raw->hwnd = MakeHandle(slot, c.generations[static_cast<size_t>(slot)]);
        c.slots[static_cast<size_t>(slot)] = std::move(w);
    }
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
        auto h = std::move(hook);
        hook = nullptr;
        h(hwnd);
    }

    CREATESTRUCTW cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parentHwnd;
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
    if (!SendInternal(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!Lookup(hwnd)) return nullptr;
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
            ShowWindow(hwnd, (raw->IsChild() || (exStyle & WS_EX_NOACTIVATE)) ? SW_SHOWNA : SW_SHOW);
        }
    }
    return Lookup(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindowInternal(HWND hwnd) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;

    // Owned windows go first, whole.
    if (!w->IsChild()) {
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
    w = Lookup(hwnd);
    if (!w) return TRUE;
    // Activation, focus and capture leave the dying windows.
    WindowObject* active = Lookup(c.active);
    if (active && IsDescendant(w, active)) ActivateAnotherWindow(hwnd);
    WindowObject* focus = Lookup(c.focus);
    if (focus && IsDescendant(w, focus)) SetFocusInternal(nullptr);
    WindowObject* capture = Lookup(c.capture);
    if (capture && IsDescendant(w, capture)) ReleaseCapture();

    std::vector<HWND> order;
    CollectPreOrder(w, order);
    for (HWND h : order) {
        if (Lookup(h)) SendInternal(h, WM_DESTROY, 0, 0);
    }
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
        if (!DestroyWindowInternal(h)) RemoveFromTopLevels(h);
    }
    std::deque<MSG> left;
    std::deque<std::shared_ptr<SentMessage>> sends;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        left.swap(c.posted);
        sends.swap(c.sent);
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
        for (auto& [id, h] : c.discardHooks) hooks.push_back(h);
    }
    std::map<uint64_t, platform::Task> tasks;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        tasks.swap(c.tasks);
    }
    for (const MSG& m : left) {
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

DWORD CurrentThreadIdForWindows() {
    thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

bool InitWindowing(WindowBackendKind kind) {
    Core& c = TheCore();
    if (c.running.load()) ShutdownInternal();
    std::unique_ptr<Backend> backend = kind == WindowBackendKind::Gtk ? CreateGtkBackend() : CreateHeadlessBackend();
    if (!backend) return false;
    c.backend = std::move(backend);
    c.uiThread.store(CurrentThreadIdForWindows());
    c.running.store(true, std::memory_order_release);
    // The program's setting wins over what the display reports.
    const int configured = GetConfiguredDisplayDpi();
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

bool IsWindowingStarted() { return TheCore().running.load(); }

const char* WindowBackendName() {
    Core& c = TheCore();
    return c.running.load() && c.backend ? c.backend->Name() : "";
}

bool IsUiThread() { return OnUiThread(); }
DWORD UiThreadId() { return TheCore().uiThread.load(); }

int AddDiscardHook(DiscardHook hook) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    int id = c.nextDiscardHook++;
    c.discardHooks.emplace(id, std::move(hook));
    return id;
}

void RemoveDiscardHook(int id) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.discardHooks.erase(id);
}

namespace {
std::atomic<MessageFilter> g_messageFilter{nullptr};
}  // namespace

void SetMessageFilter(MessageFilter filter) { g_messageFilter.store(filter); }

namespace window {
BOOL FilterMessage(MSG* msg) {
    MessageFilter filter = g_messageFilter.load();
    return filter ? filter(msg) : FALSE;
}
}  // namespace window

void AttachNativeWidget(HWND hwnd, void* widget, bool takesInput) {
    OnUi(0, [&] {
        WindowObject* w = Lookup(hwnd);
        if (!w) return 0;
        if (widget && takesInput) TheCore().backend->SetNativeChildTakesInput(widget);
        if (w->nativeWidget && w->nativeWidget != widget) {
            TheCore().backend->PlaceNativeChild(w->nativeWidget, -1, RECT{}, false);
        }
        w->nativeWidget = widget;
        SyncNativeWidgets(w);
        return 0;
    });
}

void* GetNativeWidget(HWND hwnd) {
    return OnUi(static_cast<void*>(nullptr), [&]() -> void* {
        WindowObject* w = Lookup(hwnd);
        return w ? w->nativeWidget : nullptr;
    });
}

}  // namespace platform

// ---- Classes ---------------------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
    return OnUi(ATOM{0}, [&]() -> ATOM {
        Core& c = TheCore();
        std::u16string key = ClassKey(wc->lpszClassName);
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
        out->lpszClassName = cls->name.c_str();
        return TRUE;
    });
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
    return OnUi(0, [&]() -> int {
        WindowObject* w = Lookup(hwnd);
        if (!w || !buffer || size <= 0) return 0;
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

BOOL IsWindow(HWND hwnd) {
    Core& c = TheCore();
    if (!c.running.load(std::memory_order_acquire)) return FALSE;
    std::lock_guard<std::mutex> lock(c.mutex);
    return LookupLocked(hwnd) != nullptr;
}

// ---- Window data -----------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    return OnUi(LONG_PTR{0}, [&]() -> LONG_PTR {
        WindowObject* w = Lookup(hwnd);
        if (!w) return 0;
        switch (index) {
            case GWLP_WNDPROC:
                return reinterpret_cast<LONG_PTR>(w->proc);
            case GWLP_HINSTANCE:
                return reinterpret_cast<LONG_PTR>(w->instance);
            case GWLP_HWNDPARENT:
                return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent : w->owner);
            case GWLP_ID:
                return static_cast<LONG_PTR>(w->id);
            case GWL_STYLE:
                return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
            case GWL_EXSTYLE:
                return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
            case GWLP_USERDATA:
                return w->userData;
            default:
                return 0;
        }
    });
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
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
                struct {
                    DWORD styleOld, styleNew;
                } change{before, static_cast<DWORD>(value)};
                SendInternal(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
                if (!(w = Lookup(hwnd))) return 0;
                DWORD now = change.styleNew;
                if (!ex) {
                    // Visibility, the child bit and the min/max state change only through their functions.
                    constexpr DWORD kKept = WS_VISIBLE | WS_CHILD | WS_MINIMIZE | WS_MAXIMIZE;
                    now = (now & ~kKept) | (w->style & kKept);
                    w->style = now;
                } else {
                    w->exStyle = now;
                }
                SendInternal(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
                if ((w = Lookup(hwnd)) && !w->IsChild()) {
                    if (ex && !(now & WS_EX_LAYERED)) {
                        w->perPixelAlpha = false;
                        w->layeredFlags = 0;
                        w->alpha = 255;
                    }
                    SyncTopLevel(w);
                    if (ex && ((before ^ now) & WS_EX_TOPMOST)) SyncStacking();
                }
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

BOOL SetPropW(HWND hwnd, LPCWSTR name, void* data) {
    if (!name) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        w->props[Lower(name)] = data;
        return TRUE;
    });
}

void* GetPropW(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    return OnUi(static_cast<void*>(nullptr), [&]() -> void* {
        WindowObject* w = Lookup(hwnd);
        if (!w) return nullptr;
        auto it = w->props.find(Lower(name));
        return it == w->props.end() ? nullptr : it->second;
    });
}

void* RemovePropW(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    return OnUi(static_cast<void*>(nullptr), [&]() -> void* {
        WindowObject* w = Lookup(hwnd);
        if (!w) return nullptr;
        auto it = w->props.find(Lower(name));
        if (it == w->props.end()) return nullptr;
        void* v = it->second;
        w->props.erase(it);
        return v;
    });
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    return static_cast<int>(
        SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// ---- Relations -------------------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        WindowObject* w = Lookup(hwnd);
        if (!w) return nullptr;
        return w->IsChild() ? w->parent : w->owner;
    });
}

HWND SetParent(HWND child, HWND newParent) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        WindowObject* w = Lookup(child);
        WindowObject* p = Lookup(newParent);
        if (!w || !w->IsChild() || !p || IsDescendant(w, p)) return nullptr;
        HWND old = w->parent;
        if (WindowObject* op = Lookup(old)) {
            std::erase(op->children, child);
            InvalidateInternal(op, nullptr, true, false);
        }
        w->parent = newParent;
        p->children.insert(p->children.begin(), child);
        SyncNativeWidgets(w);
        InvalidateInternal(w, nullptr, true, true);
        return old;
    });
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        WindowObject* w = Lookup(hwnd);
        if (!w) return nullptr;
        switch (flags) {
            case GA_PARENT:
                return w->IsChild() ? w->parent : nullptr;
            case GA_ROOT:
                return TopLevelOf(w)->hwnd;
            case GA_ROOTOWNER: {
                WindowObject* t = TopLevelOf(w);
                while (WindowObject* o = Lookup(t->owner)) t = o;
                return t->hwnd;
            }
            default:
                return nullptr;
        }
    });
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        Core& c = TheCore();
        WindowObject* w = Lookup(hwnd);
        if (!w) return nullptr;
        const std::vector<HWND>* siblings = &c.topLevels;
        if (w->IsChild()) {
            WindowObject* p = Lookup(w->parent);
            if (!p) return nullptr;
            siblings = &p->children;
        }
        auto it = std::find(siblings->begin(), siblings->end(), hwnd);
        switch (cmd) {
            case GW_HWNDFIRST:
                return siblings->empty() ? nullptr : siblings->front();
            case GW_HWNDLAST:
                return siblings->empty() ? nullptr : siblings->back();
            case GW_HWNDNEXT:
                return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
            case GW_HWNDPREV:
                return (it == siblings->end() || it == siblings->begin()) ? nullptr : *(it - 1);
            case GW_OWNER:
                return w->IsChild() ? nullptr : w->owner;
            case GW_CHILD:
                return w->children.empty() ? nullptr : w->children.front();
            case GW_ENABLEDPOPUP:
                for (HWND t : c.topLevels) {
                    WindowObject* o = Lookup(t);
                    if (o && o->owner == hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return t;
                }
                return nullptr;
            default:
                return nullptr;
        }
    });
}

HWND GetTopWindow(HWND hwnd) {
    if (hwnd == nullptr) {
        return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
            auto& tops = TheCore().topLevels;
            return tops.empty() ? nullptr : tops.front();
        });
    }
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetDesktopWindow() { return nullptr; }

BOOL IsChild(HWND parent, HWND hwnd) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* p = Lookup(parent);
        WindowObject* w = Lookup(hwnd);
        return p && w && w != p && IsDescendant(p, w);
    });
}

HWND GetLastActivePopup(HWND owner) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        WindowObject* w = Lookup(owner);
        if (!w) return nullptr;
        // A popup owned through others counts too: a box over a dialog over this window.
        WindowObject* p = Lookup(w->lastActivePopup);
        bool owned = false;
        for (WindowObject* o = p ? Lookup(p->owner) : nullptr; o && !owned; o = Lookup(o->owner)) owned = o == w;
        if (owned && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED)) return p->hwnd;
        return owner;
    });
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        std::u16string key = className ? ClassKey(className) : std::u16string();
        for (HWND t : TheCore().topLevels) {
            WindowObject* w = Lookup(t);
            if (!w) continue;
            if (className && Lower(w->cls->name) != key) continue;
            if (windowName && w->text != windowName) continue;
            return t;
        }
        return nullptr;
    });
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc || !CheckUiThread("EnumWindows")) return FALSE;
    std::vector<HWND> tops = TheCore().topLevels;
    for (HWND t : tops) {
        if (IsWindow(t) && !proc(t, lParam)) return FALSE;
    }
    return TRUE;
}

namespace {
bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    WindowObject* p = Lookup(parent);
    if (!p) return true;
    std::vector<HWND> children = p->children;
    for (HWND ch : children) {
        if (!IsWindow(ch)) continue;
        if (!proc(ch, lParam)) return false;
        if (!EnumChildren(ch, proc, lParam)) return false;
    }
    return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc || !CheckUiThread("EnumChildWindows")) return FALSE;
    return EnumChildren(parent, proc, lParam) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (!IsWindow(hwnd)) return 0;
    if (processId) *processId = static_cast<DWORD>(::getpid());
    return TheCore().uiThread.load();
}

BOOL IsWindowEnabled(HWND hwnd) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        return w && !(w->style & WS_DISABLED);
    });
}

BOOL IsWindowVisible(HWND hwnd) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        return w && VisibleThrough(w);
    });
}

BOOL IsIconic(HWND hwnd) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        return w && (w->style & WS_MINIMIZE);
    });
}

BOOL IsZoomed(HWND hwnd) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        return w && (w->style & WS_MAXIMIZE);
    });
}
