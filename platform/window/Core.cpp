// The bottom of the window core: the window table and its handles, lookups and checks, the UI thread
// and the hop onto it from other threads, window data and relations.
#include "platform/window/Core.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/Gdi.h"
#include "platform/String.h"

namespace platform::window {

namespace {

// Handle layout: the low 24 bits hold the slot + 1, the bits above the slot's generation.
constexpr uintptr_t kSlotBits = 24;
// With 24 slot bits the mask is 0xFFFFFF. LookupLocked uses it to split off the slot part of a
// handle, and the shift by kSlotBits gives back the generation.
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;

}  // namespace

// Only A to Z change; other letters stay as they are, so a key does not depend on the locale.
std::u16string Lower(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

// The result is a key of Core::classes, which belongs to the UI thread, so an atom must be
// resolved there. A null name and an unknown atom both give the empty key.
std::u16string ClassKey(LPCWSTR name) {
    if (name == nullptr) return {};
    if (IS_INTRESOURCE(name)) {
        // An atom: find the class that has it.
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        // The table is keyed by name, so an atom is found by walking the classes. The key returned
        // is the stored one and needs no lowering.
        for (auto& [key, cls] : TheCore().classes) {
            if (cls->atom == atom) return key;
        }
        return {};
    }
    return Lower(name);
}

// Never destroyed: threads that nobody joins post, send and wake the UI thread (WakeWindowWaiters)
// until the process has ended.
Core& TheCore() {
    static Core* core = new Core;
    return *core;
}

// The slot is stored plus one, so that a zero slot part can mean "no window" and no valid handle
// is null. Slot 0 in generation 1 gives 0x1000001; slot 4 in generation 2 gives 0x2000005.
HWND MakeHandle(int slot, uint32_t generation) {
    uintptr_t v = (static_cast<uintptr_t>(generation) << kSlotBits) | (static_cast<uintptr_t>(slot) + 1);
    return reinterpret_cast<HWND>(v);
}

// Undoes MakeHandle and accepts the handle only if its slot exists, is occupied and still has the
// same generation. A handle kept after its window went therefore finds nothing, even when a new
// window uses the slot: 0x1000001 fails once slot 0 is at generation 2.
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

// The table is written on the UI thread only, so that thread reads it without the lock. Another
// thread takes the mutex here and so must not hold it already, since std::mutex is not recursive;
// code that holds it calls LookupLocked, as QueueSentLocked does.
WindowObject* Lookup(HWND hwnd) {
    if (!OnUiThread()) {
        std::lock_guard<std::mutex> lock(TheCore().mutex);
        return LookupLocked(hwnd);
    }
    return LookupLocked(hwnd);
}

// Climbs parent links only. An owned popup is its own top-level window, and its owner is not
// followed.
WindowObject* TopLevelOf(WindowObject* w) {
    while (w && w->IsChild()) w = Lookup(w->parent);
    return w;
}

// Takes a bare slot number, not a handle, so no generation is checked: the answer is for whatever
// window is in the slot now. A slot out of range, an empty one or one with a child window gives
// null.
const Surface* TopLevelSurface(int slot) {
    Core& c = TheCore();
    if (slot < 0 || static_cast<size_t>(slot) >= c.slots.size()) return nullptr;
    const WindowObject* w = c.slots[static_cast<size_t>(slot)].get();
    return w && !w->IsChild() ? w->surface.get() : nullptr;
}

// A window counts as its own descendant here; IsChild excludes that case itself. The walk ends at
// a top-level window, or at a parent handle that no longer finds a window.
bool IsDescendant(WindowObject* ancestor, WindowObject* w) {
    for (WindowObject* p = w; p; p = p->IsChild() ? Lookup(p->parent) : nullptr) {
        if (p == ancestor) return true;
    }
    return false;
}

// False for every thread while the core is not running, even for the one that will be the UI
// thread. OnUi then goes on to RunOnUiThread, which is refused, and its caller gets the fallback.
bool OnUiThread() {
    Core& c = TheCore();
    return c.running.load(std::memory_order_acquire) && c.uiThread.load() == CurrentThreadIdForWindows();
}

// A core that is not running is no misuse: the answer is false without an abort, in debug builds
// too. Only a call from the wrong thread of a running core aborts there; with NDEBUG it just
// returns false.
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

void ReleaseZombies() {
    Core& c = TheCore();
    // A window procedure further up the stack may still use the WindowObject of a window that was
    // destroyed meanwhile, so the objects go only when no such call is left.
    if (c.callDepth == 0) c.zombies.clear();
}

// Enters a window in the table under a fresh handle (a free slot, or a new one) and hands it back.
WindowObject* AddToTable(std::unique_ptr<WindowObject> w) {
    Core& c = TheCore();
    WindowObject* raw = w.get();
    std::lock_guard<std::mutex> lock(c.mutex);
    int slot;
    // The slot freed last is used again first. Its generation was raised in RemoveFromTable, so
    // the new handle differs from the old one; a brand-new slot starts at generation 1.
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
    return raw;
}

void RemoveFromTable(WindowObject* w) {
    Core& c = TheCore();
    if (c.windowIme == w->hwnd) {
        // Its text field went with it: the input method lets the keys go.
        c.windowIme = nullptr;
        if (c.backend) c.backend->SetWindowInputMethod(nullptr, -1, false);
    }
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        // Raising the generation makes the old handles invalid at once, before the slot is offered
        // again. The object itself moves to the zombies instead of being freed, so `w` is still
        // good below and in the frames that hold it.
        c.generations[static_cast<size_t>(w->slot)]++;
        c.zombies.push_back(std::move(c.slots[static_cast<size_t>(w->slot)]));
        c.freeSlots.push_back(w->slot);
    }
    w->dead = true;
}

// Fails at the first window on the way up that lacks WS_VISIBLE, so a child with the style inside
// a hidden parent is not visible. The owner of a top-level window plays no part.
bool VisibleThrough(WindowObject* w) {
    for (WindowObject* p = w; p; p = p->IsChild() ? Lookup(p->parent) : nullptr) {
        if (!(p->style & WS_VISIBLE)) return false;
    }
    return true;
}

namespace {

// Queues a message sent from another thread; false when it cannot be delivered. The caller holds the
// core's mutex.
bool QueueSentLocked(Core& c, const std::shared_ptr<SentMessage>& s) {
    // The checks and the queueing happen under one hold of the mutex, so the window cannot leave
    // the table between them. A task from RunOnUiThread has a null hwnd and skips the window
    // check.
    if (!c.running.load() || !c.backend) return false;
    if (s->hwnd && !LookupLocked(s->hwnd)) return false;
    c.sent.push_back(s);
    c.backend->Wake();
    return true;
}

}  // namespace

// The sender blocks until the UI thread marks the message done. It must not hold the core's mutex,
// which is taken here, and both waits release it so that the UI thread can get at the queue. False
// covers three cases: never queued, withdrawn in time, or marked failed.
bool SendAcross(const std::shared_ptr<SentMessage>& s, std::optional<std::chrono::milliseconds> timeout) {
    Core& c = TheCore();
    if (!timeout) {
        std::unique_lock<std::mutex> lock(c.mutex);
        if (!QueueSentLocked(c, s)) return false;
        c.sentDone.wait(lock, [&] { return s->done; });
        return !s->failed;
    }
    // The time-out is fixed before the wake-up subscription, and the subscription outlives the lock:
    // unsubscribing waits for a wake-up that is running, and that wake-up takes the core's mutex.
    ClockTimeout limit(*timeout);
    ScopedClockWakeup wake(c.mutex, c.sentDone);
    std::unique_lock<std::mutex> lock(c.mutex);
    if (!QueueSentLocked(c, s)) return false;
    WaitFor(c.sentDone, lock, limit, [&] { return s->done; });
    // The wait can end by the time-out in two states, and the mutex held here keeps them apart. A
    // message not started can still be taken back; one that has started has to be waited for,
    // however long it takes.
    if (!s->done && !s->started) {
        // Not started in time: withdraw it, so that it never runs on memory the sender leaves.
        std::erase(c.sent, s);
        return false;
    }
    // Started: it may use the sender's memory, so it is waited for to its end.
    c.sentDone.wait(lock, [&] { return s->done; });
    return !s->failed;
}

}  // namespace platform::window

using namespace platform::window;

namespace platform {

DWORD CurrentThreadIdForWindows() {
    // The system call runs once per thread; later calls return the cached number.
    thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

bool IsWindowingStarted() { return TheCore().running.load(); }

// Gives an empty string, not null, when the core is not running, so a caller can compare the
// result without a check of its own.
const char* WindowBackendName() {
    Core& c = TheCore();
    return c.running.load() && c.backend ? c.backend->Name() : "";
}

// Returns only when the task has run or could not be delivered, so a task may capture the caller's
// locals by reference, as OnUi does with its result. On the UI thread it runs at once, inside the
// call.
bool RunOnUiThread(const std::function<void()>& task) {
    if (OnUiThread()) {
        task();
        return true;
    }
    auto s = std::make_shared<SentMessage>();
    s->task = task;
    return SendAcross(s, std::nullopt);
}

bool IsUiThread() { return OnUiThread(); }
DWORD UiThreadId() { return TheCore().uiThread.load(); }

// The number returned is the only way to remove the hook again. Numbers start at 1 and are not
// given out twice; removing an unknown one does nothing.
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
    // The filter is read once into a local, so that a SetMessageFilter(nullptr) on another thread
    // cannot come between the check and the call.
    MessageFilter filter = g_messageFilter.load();
    return filter ? filter(msg) : FALSE;
}
}  // namespace window

void* GetNativeWidget(HWND hwnd) {
    // The cast gives the null a type, from which OnUi deduces its result type; a plain nullptr
    // would make R std::nullptr_t.
    return OnUi(static_cast<void*>(nullptr), [&]() -> void* {
        WindowObject* w = Lookup(hwnd);
        return w ? w->nativeWidget : nullptr;
    });
}

}  // namespace platform

// Answers on the calling thread under the mutex, without a hop to the UI thread, so it does not
// wait for messages to be handled. Off the UI thread the window may be gone by the time the caller
// uses the answer.
BOOL IsWindow(HWND hwnd) {
    Core& c = TheCore();
    if (!c.running.load(std::memory_order_acquire)) return FALSE;
    std::lock_guard<std::mutex> lock(c.mutex);
    return LookupLocked(hwnd) != nullptr;
}

// ---- Window data -----------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    // Zero is ambiguous: it stands for a dead window, an unknown index and a stored value of zero
    // alike.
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
                // Going through the signed LONG extends the sign as Windows does: WS_POPUP,
                // 0x80000000, comes back as a negative number.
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

BOOL SetPropW(HWND hwnd, LPCWSTR name, void* data) {
    if (!name) return FALSE;
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        WindowObject* w = Lookup(hwnd);
        if (!w) return FALSE;
        // Setting a name again replaces its value, also when only the case differs. Just the
        // pointer is kept; what it points to stays the caller's to free.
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
        // A property stored as null looks the same to the caller as one that was never set.
        return it == w->props.end() ? nullptr : it->second;
    });
}

// Hands back the stored pointer, so that the caller can release what it refers to.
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

// ---- Relations -------------------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
    return OnUi(static_cast<HWND>(nullptr), [&]() -> HWND {
        WindowObject* w = Lookup(hwnd);
        if (!w) return nullptr;
        // For a top-level window this is the owner, unlike GA_PARENT in GetAncestor, which gives
        // null there.
        return w->IsChild() ? w->parent : w->owner;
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
                // From the top-level window the walk goes on through the owners. For a control in
                // a dialog owned by a main window, GA_ROOT gives the dialog and GA_ROOTOWNER the
                // main window.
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
        // Siblings are the parent's children for a child window and all top-level windows
        // otherwise. Both lists run front to back, so GW_HWNDNEXT means the window behind and
        // GW_HWNDPREV the one in front.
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
                // The frontmost match wins, and only windows owned directly by `hwnd` count; null
                // when there is none.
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

// There is no window object for the desktop. Null fits GetTopWindow, which takes it to mean the
// top-level windows.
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
        // Climbs the owners of the last active popup until it meets `w`. For a box owned by a
        // dialog owned by `w`, the first step sees the dialog and the second finds `w`. `owned`
        // can be true only if `p` was found, which is why the next line may use `p`.
        for (WindowObject* o = p ? Lookup(p->owner) : nullptr; o && !owned; o = Lookup(o->owner)) owned = o == w;
        if (owned && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED)) return p->hwnd;
        return owner;
    });
}

// A null argument matches anything. The class name is compared without regard to case, the title
// exactly, and the frontmost match is returned.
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
    // The callback may create, destroy or reorder windows, which would upset a walk over the live
    // list. So a copy is walked, and each handle is checked again before its turn.
    std::vector<HWND> tops = TheCore().topLevels;
    for (HWND t : tops) {
        if (IsWindow(t) && !proc(t, lParam)) return FALSE;
    }
    return TRUE;
}

namespace {
// Visits each child before its own children, front to back. False means the callback asked to
// stop, and it passes up through all levels. A window destroyed by its own callback is no longer
// found by the nested call, which then returns true and lets the walk go on.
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

// A dead handle gives 0 and leaves `processId` unwritten. All windows belong to the one UI thread,
// so the thread returned is the same for each of them.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (!IsWindow(hwnd)) return 0;
    if (processId) *processId = static_cast<DWORD>(::getpid());
    return TheCore().uiThread.load();
}

// Looks at the window's own WS_DISABLED only: a control in a disabled dialog still counts as
// enabled. IsWindowVisible, by contrast, asks the ancestors too.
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

// The names without the W, as the Win32 headers give them.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) { return GetWindowLongPtrW(hwnd, index); }
// Cuts the value to a LONG. Styles come through whole, but pointers such as GWLP_WNDPROC need the
// Ptr form.
LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG GetWindowLong(HWND hwnd, int index) { return GetWindowLongW(hwnd, index); }
