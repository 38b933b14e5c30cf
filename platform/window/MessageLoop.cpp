// The message loop: the order in which the UI thread takes its work out of the queues (sent messages,
// posted ones and tasks, input, paints, timers), the loops' functions, dispatching and character
// translation, and the waits of the UI thread.
#include <algorithm>
#include <chrono>

#include "platform/window/Core.h"

namespace platform::window {

namespace {

// Waiters outside the UI thread (WaitRunningSentMessages on a worker). Never destroyed: threads
// that nobody joins (process watchers, abandoned workers) wake them while the process exits.
struct WorkerWaiters {
    std::mutex mutex;
    std::condition_variable cv;
};

WorkerWaiters& TheWorkerWaiters() {
    static WorkerWaiters* waiters = new WorkerWaiters;
    return *waiters;
}

bool InRange(UINT msg, UINT min, UINT max) {
    if (min == 0 && max == 0) return true;
    return msg >= min && msg <= max;
}

// Whether a message for `target` passes the window filter of Get/PeekMessage.
bool MatchesWindow(HWND target, HWND filter) {
    if (filter == nullptr) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return target == nullptr;
    if (target == nullptr) return false;
    if (target == filter) return true;
    WindowObject* f = Lookup(filter);
    WindowObject* t = Lookup(target);
    return f && t && IsDescendant(f, t);
}

// Runs a task of the posted queue as the UI thread runs a window procedure.
void RunUiTask(platform::Task task) {
    Core& c = TheCore();
    ++c.callDepth;
    bool saved = c.innermostIsCoreWait;
    c.innermostIsCoreWait = false;
    task();
    task = nullptr;  // its captures are freed here, still inside the call
    c.innermostIsCoreWait = saved;
    --c.callDepth;
    ReleaseZombies();
}

// Wakes the UI thread's backend wait after every jump or replacement of the process clock while it
// lives (the clock's process-wide wake-ups), so a waiting UI thread looks at its deadlines again.
class BackendClockWake {
public:
    BackendClockWake()
        : id_(SubscribeClockWakeups([] {
              Core& c = TheCore();
              std::lock_guard<std::mutex> lock(c.mutex);
              if (c.backend) c.backend->Wake();
          })) {}
    // Unsubscribing waits for a wake-up that is running, which takes the core's mutex: never destroyed
    // while that mutex is held.
    ~BackendClockWake() { UnsubscribeClockWakeups(id_); }
    BackendClockWake(const BackendClockWake&) = delete;
    BackendClockWake& operator=(const BackendClockWake&) = delete;

private:
    int id_;
};

std::optional<Clock::Monotonic> NextTimerDue() {
    std::optional<Clock::Monotonic> due;
    for (const Timer& t : TheCore().timers) {
        if (!due || t.due < *due) due = t.due;
    }
    return due;
}

// The first window (parents before children, front to back) that needs WM_PAINT.
HWND FindPaintWindow(HWND filter) {
    Core& c = TheCore();
    std::vector<HWND> stack(c.topLevels.rbegin(), c.topLevels.rend());
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        WindowObject* w = Lookup(h);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        if ((!w->invalid.IsEmpty() || w->internalPaint) && MatchesWindow(h, filter)) return h;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

bool TakeTimer(MSG* msg, HWND filter, bool remove) {
    Core& c = TheCore();
    Clock::Monotonic now = Now();
    Timer* best = nullptr;
    for (Timer& t : c.timers) {
        if (t.due > now || !MatchesWindow(t.hwnd, filter)) continue;
        if (!best || t.due < best->due || (t.due == best->due && t.order < best->order)) best = &t;
    }
    if (!best) return false;
    msg->hwnd = best->hwnd;
    msg->message = WM_TIMER;
    msg->wParam = best->id;
    msg->lParam = reinterpret_cast<LPARAM>(best->proc);
    msg->time = TickCount();
    msg->pt = c.pointer;
    // One WM_TIMER however late: the next period starts now.
    if (remove) best->due = now + std::chrono::milliseconds(best->elapse);
    return true;
}

// Takes the first posted message that passes the filters. A task entry is taken only by a removing
// retrieval without a range filter: then `*task` holds its task and `msg` is not filled.
bool TakePosted(MSG* msg, HWND filter, UINT min, UINT max, bool remove, platform::Task* task) {
    Core& c = TheCore();
    std::vector<MSG> dead;
    std::vector<platform::Task> deadTasks;  // destroyed after the lock is released
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.posted.begin(); it != c.posted.end();) {
            if (it->hwnd && !LookupLocked(it->hwnd)) {
                if (IsTaskEntry(*it)) {
                    deadTasks.push_back(TakeTaskLocked(c, *it));
                } else {
                    dead.push_back(*it);
                }
                it = c.posted.erase(it);
                continue;
            }
            if (IsTaskEntry(*it)) {
                if (remove && min == 0 && max == 0 && MatchesWindow(it->hwnd, filter)) {
                    *task = TakeTaskLocked(c, *it);
                    c.posted.erase(it);
                    found = true;
                    break;
                }
                ++it;
                continue;
            }
            if (InRange(it->message, min, max) && MatchesWindow(it->hwnd, filter)) {
                *msg = *it;
                if (remove) c.posted.erase(it);
                found = true;
                break;
            }
            ++it;
        }
        if (!found && c.quitPosted && InRange(WM_QUIT, min, max)) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(c.quitCode);
            msg->time = TickCount();
            if (remove) c.quitPosted = false;
            found = true;
        }
    }
    RunDiscardHooks(dead);
    return found;
}

bool TakeInput(MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    Core& c = TheCore();
    for (;;) {
        for (auto it = c.readyInput.begin(); it != c.readyInput.end(); ++it) {
            if (!IsWindow(it->msg.hwnd)) continue;
            if (InRange(it->msg.message, min, max) && MatchesWindow(it->msg.hwnd, filter)) {
                *msg = it->msg;
                if (remove) {
                    const uint16_t modifiers = it->modifiers;
                    c.readyInput.erase(it);
                    UpdateKeyStateOnRetrieval(*msg, modifiers);
                }
                return true;
            }
        }
        std::erase_if(c.readyInput, [](const ReadyInput& r) { return !IsWindow(r.msg.hwnd); });
        // Converting input sends messages (hit tests, activation), which may post or send more.
        if (!ConvertNextInput()) return false;
    }
}

}  // namespace

namespace {

// When the display last had its turn (a wait in the backend, or a poll), on the machine's own clock:
// it paces the real screen, whatever clock the program's timers follow. UI thread only.
Clock::Monotonic g_displayRanAt;
// How long a busy core may keep the display waiting: about one frame.
constexpr auto kDisplayTurn = std::chrono::milliseconds(16);

// Blocks the UI thread in the backend unless `ready` (checked under the core's lock) holds already;
// posts, sends, input and jumps of a fake clock end the wait.
void WaitInBackend(std::optional<Clock::Monotonic> deadline, const std::function<bool()>& ready) {
    Core& c = TheCore();
    // Subscribed before the wait is announced: a fake clock's jump made by someone who saw the
    // announcement always wakes the backend (its wake is kept until the wait starts). Subscribed after,
    // a jump in between was lost and the thread slept past its timer.
    BackendClockWake wake;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (ready()) return;
        c.uiWaiting = true;
        ++c.uiWaits;
    }
    {
        bool saved = c.innermostIsCoreWait;
        c.innermostIsCoreWait = true;
        c.backend->Wait(deadline);
        c.innermostIsCoreWait = saved;
        g_displayRanAt = MachineMonotonicNow();
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    c.uiWaiting = false;
}

}  // namespace

// A core whose queue is never empty (a timer always due again by the time its work ends, a flood of
// posts) never waits in the backend, and the display would neither show what was drawn nor deliver
// input: once a frame it gets its turn without a wait.
void GiveDisplayItsTurn() {
    Core& c = TheCore();
    const Clock::Monotonic now = MachineMonotonicNow();
    if (!c.backend || now - g_displayRanAt < kDisplayTurn) return;
    g_displayRanAt = now;
    c.backend->Poll();
}

void WaitForWork(std::optional<Clock::Monotonic> deadline) {
    Core& c = TheCore();
    WaitInBackend(deadline, [&c] { return !c.posted.empty() || !c.sent.empty() || !c.input.empty() || c.quitPosted; });
}

bool PeekInternal(MSG* msg, HWND filter, UINT min, UINT max, UINT flags) {
    Core& c = TheCore();
    bool remove = (flags & PM_REMOVE) != 0;
    MSG m;
    for (;;) {
        RunSentMessages();
        ReleaseZombies();
        platform::Task task;
        if (TakePosted(&m, filter, min, max, remove, &task)) {
            if (task) {
                // A task runs where its place in the queue comes; then retrieval goes on.
                RunUiTask(std::move(task));
                continue;
            }
            if (m.pt.x == 0 && m.pt.y == 0) m.pt = c.pointer;
            *msg = m;
            if (remove) c.lastMessage = m;
            return true;
        }
        break;
    }
    if (TakeInput(&m, filter, min, max, remove)) {
        if (m.pt.x == 0 && m.pt.y == 0) m.pt = c.pointer;
        *msg = m;
        if (remove) c.lastMessage = m;
        return true;
    }
    CheckHover();
    for (;;) {
        platform::Task task;
        if (!TakePosted(&m, filter, min, max, remove, &task)) break;
        if (task) {
            RunUiTask(std::move(task));
            continue;
        }
        *msg = m;
        if (remove) c.lastMessage = m;
        return true;
    }
    if (InRange(WM_PAINT, min, max)) {
        if (HWND h = FindPaintWindow(filter)) {
            *msg = MSG{};
            msg->hwnd = h;
            msg->message = WM_PAINT;
            msg->time = TickCount();
            msg->pt = c.pointer;
            if (remove) c.lastMessage = *msg;
            return true;
        }
    }
    if (InRange(WM_TIMER, min, max) && TakeTimer(&m, filter, remove)) {
        *msg = m;
        if (remove) c.lastMessage = m;
        return true;
    }
    return false;
}

bool HasPendingWork() {
    Core& c = TheCore();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (!c.posted.empty() || !c.sent.empty() || !c.input.empty() || c.quitPosted) return true;
    }
    if (!c.readyInput.empty()) return true;
    std::optional<Clock::Monotonic> due = NextDeadline();
    return due && *due <= Now();
}

std::optional<Clock::Monotonic> NextDeadline() {
    std::optional<Clock::Monotonic> due = NextTimerDue();
    std::optional<Clock::Monotonic> hover = HoverDeadline();
    if (hover && (!due || *hover < *due)) due = hover;
    return due;
}

}  // namespace platform::window

using namespace platform::window;

namespace platform {

bool WaitRunningSentMessages(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    // A time-out on the process clock: a test that replaces the clock meanwhile leaves the wait the
    // time that was left, measured on the new clock.
    ClockTimeout limit(timeout);
    if (OnUiThread()) {
        Core& c = TheCore();
        for (;;) {
            RunSentMessages();
            if (ready()) return true;
            if (limit.Expired()) return ready();
            WaitInBackend(limit.Deadline(), [&c] { return !c.sent.empty(); });
        }
    }
    // The subscription outlives the lock: unsubscribing waits for a running wake-up, which takes the
    // waiters' mutex.
    WorkerWaiters& waiters = TheWorkerWaiters();
    ScopedClockWakeup wake(waiters.mutex, waiters.cv);
    std::unique_lock<std::mutex> lock(waiters.mutex);
    return WaitFor(waiters.cv, lock, limit, [&] { return ready(); });
}

UiWaitState UiWaitStateForTesting() {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    return UiWaitState{c.running.load() && c.uiWaiting, c.uiWaits};
}

void WakeWindowWaiters() {
    WorkerWaiters& waiters = TheWorkerWaiters();
    {
        std::lock_guard<std::mutex> lock(waiters.mutex);
        waiters.cv.notify_all();
    }
    WakeUi();
}

}  // namespace platform

// ---- Loops -----------------------------------------------------------------------------------------

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg || !CheckUiThread("PeekMessage")) return FALSE;
    GiveDisplayItsTurn();
    return PeekInternal(msg, hwnd, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg || !CheckUiThread("GetMessage")) return FALSE;
    for (;;) {
        GiveDisplayItsTurn();
        if (PeekInternal(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        if (!TheCore().running.load()) return FALSE;
        WaitForWork(NextDeadline());
    }
}

BOOL WaitMessage() {
    if (!CheckUiThread("WaitMessage")) return FALSE;
    MSG m;
    if (PeekInternal(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    WaitForWork(NextDeadline());
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg || !CheckUiThread("DispatchMessage")) return 0;
    Core& c = TheCore();
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a TIMERPROC of a live timer is called (lParam is not trusted otherwise).
        TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        bool live = std::any_of(c.timers.begin(), c.timers.end(), [&](const Timer& t) {
            return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
        });
        if (!live) return 0;
        ++c.callDepth;
        bool saved = c.innermostIsCoreWait;
        c.innermostIsCoreWait = false;
        proc(msg->hwnd, WM_TIMER, msg->wParam, TickCount());
        c.innermostIsCoreWait = saved;
        --c.callDepth;
        ReleaseZombies();
        return 0;
    }
    if (msg->hwnd == nullptr) return 0;
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || !CheckUiThread("TranslateMessage")) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    Core& c = TheCore();
    char32_t ch = 0;
    const MSG& k = c.lastKeyMessage;
    if (k.hwnd == msg->hwnd && k.message == msg->message && k.wParam == msg->wParam && k.lParam == msg->lParam &&
        k.time == msg->time) {
        ch = c.lastKeyCharacter;
    } else {
        // A key message that did not come from the keyboard (posted by the program): the character
        // of its virtual key on a US layout with the current modifiers.
        bool shift = (c.keyState[VK_SHIFT] & 0x80) != 0;
        bool control = (c.keyState[VK_CONTROL] & 0x80) != 0;
        int vk = static_cast<int>(msg->wParam);
        if (control && vk >= 'A' && vk <= 'Z') {
            ch = static_cast<char32_t>(vk - 'A' + 1);
        } else {
            ch = CharacterForVirtualKey(vk, shift);
            if (ch && (c.keyState[VK_CAPITAL] & 1) && vk >= 'A' && vk <= 'Z') ch ^= 0x20;
        }
    }
    if (ch == 0) return FALSE;
    UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    if (ch > 0xFFFF) {
        char32_t v = ch - 0x10000;
        PostMessageW(msg->hwnd, charMsg, 0xD800 + (v >> 10), msg->lParam);
        PostMessageW(msg->hwnd, charMsg, 0xDC00 + (v & 0x3FF), msg->lParam);
    } else {
        PostMessageW(msg->hwnd, charMsg, ch, msg->lParam);
    }
    return TRUE;
}

DWORD GetMessageTime() { return OnUiThread() ? TheCore().lastMessage.time : 0; }

DWORD GetMessagePos() {
    if (!OnUiThread()) return 0;
    POINT p = TheCore().lastMessage.pt;
    return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

// The names without the W, as the Win32 headers give them.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return GetMessageW(msg, hwnd, filterMin, filterMax);
}
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    return PeekMessageW(msg, hwnd, filterMin, filterMax, removeFlags);
}
LRESULT DispatchMessage(const MSG* msg) { return DispatchMessageW(msg); }
