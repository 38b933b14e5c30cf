// Messages: posting and sending (also across threads), the retrieval order, dispatching, character
// translation, timers, and the waits of the UI thread.
#include <algorithm>
#include <chrono>
#include <cstring>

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

// The wParam of a task entry, so that a message of the same number that the program posts itself is
// never taken for one.
constexpr WPARAM kTaskMarker = 0x51565441;  // "QVTA"

bool IsTaskEntry(const MSG& m) { return m.message == kUiTaskMessage && m.wParam == kTaskMarker; }

// Takes the task of a task entry out of the table. The caller holds the core's mutex and destroys the
// task after releasing it (the task's captures may be anything).
platform::Task TakeTaskLocked(Core& c, const MSG& m) {
    auto it = c.tasks.find(static_cast<uint64_t>(m.lParam));
    if (it == c.tasks.end()) return nullptr;
    platform::Task task = std::move(it->second);
    c.tasks.erase(it);
    return task;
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

void RunDiscardHooks(const std::vector<MSG>& messages) {
    if (messages.empty()) return;
    Core& c = TheCore();
    std::vector<DiscardHook> hooks;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto& [id, h] : c.discardHooks) hooks.push_back(h);
    }
    for (const MSG& m : messages) {
        for (auto& h : hooks) h(m);
    }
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

// Queues a message sent from another thread; false when it cannot be delivered. The caller holds the
// core's mutex.
bool QueueSentLocked(Core& c, const std::shared_ptr<SentMessage>& s) {
    if (!c.running.load() || !c.backend) return false;
    if (s->hwnd && !LookupLocked(s->hwnd)) return false;
    c.sent.push_back(s);
    c.backend->Wake();
    return true;
}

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
    if (!s->done && !s->started) {
        // Not started in time: withdraw it, so that it never runs on memory the sender leaves.
        std::erase(c.sent, s);
        return false;
    }
    // Started: it may use the sender's memory, so it is waited for to its end.
    c.sentDone.wait(lock, [&] { return s->done; });
    return !s->failed;
}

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

Clock::Monotonic Now() { return GetClock().MonotonicNow(); }

DWORD TickCount() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(Now().time_since_epoch()).count());
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w || !w->proc) return 0;
    WNDPROC proc = w->proc;
    struct Depth {
        Core& c;
        bool saved;
        explicit Depth(Core& core) : c(core), saved(core.innermostIsCoreWait) {
            ++c.callDepth;
            c.innermostIsCoreWait = false;
        }
        ~Depth() {
            c.innermostIsCoreWait = saved;
            --c.callDepth;
            ReleaseZombies();
        }
    } depth(c);
    return proc(hwnd, msg, wParam, lParam);
}

LRESULT SendInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return CallProc(hwnd, msg, wParam, lParam); }

void RunSentMessages() {
    Core& c = TheCore();
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (c.sent.empty()) return;
            s = c.sent.front();
            c.sent.pop_front();
            s->started = true;
        }
        LRESULT result = 0;
        bool failed = false;
        ++c.sendDepth;
        if (s->task) {
            ++c.callDepth;
            s->task();
            --c.callDepth;
            ReleaseZombies();
        } else if (Lookup(s->hwnd)) {
            result = CallProc(s->hwnd, s->msg, s->wParam, s->lParam);
        } else {
            failed = true;
        }
        --c.sendDepth;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            s->result = result;
            s->failed = failed;
            s->done = true;
        }
        c.sentDone.notify_all();
    }
}

void WakeUi() {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.backend && c.running.load()) c.backend->Wake();
}

void PostInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { PostMessageW(hwnd, msg, wParam, lParam); }

void DiscardMessagesOf(HWND hwnd) {
    Core& c = TheCore();
    std::vector<MSG> dead;
    std::vector<platform::Task> deadTasks;  // destroyed after the lock is released
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.posted.begin(); it != c.posted.end();) {
            if (it->hwnd == hwnd) {
                if (IsTaskEntry(*it)) {
                    deadTasks.push_back(TakeTaskLocked(c, *it));
                } else {
                    dead.push_back(*it);
                }
                it = c.posted.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::erase_if(c.readyInput, [&](const ReadyInput& r) { return r.msg.hwnd == hwnd; });
    RunDiscardHooks(dead);
}

void KillTimersOf(HWND hwnd) {
    std::erase_if(TheCore().timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

void FailSendsTo(HWND hwnd) {
    Core& c = TheCore();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.sent.begin(); it != c.sent.end();) {
            if ((*it)->hwnd == hwnd && !(*it)->task) {
                (*it)->done = true;
                (*it)->failed = true;
                it = c.sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    c.sentDone.notify_all();
}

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

bool PostUiTask(HWND window, Task task) {
    if (!task) return false;
    Core& c = TheCore();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.running.load() && c.backend && (window == nullptr || LookupLocked(window))) {
            uint64_t key = c.nextTaskKey++;
            c.tasks.emplace(key, std::move(task));
            c.posted.push_back(
                MSG{window, kUiTaskMessage, kTaskMarker, static_cast<LPARAM>(key), TickCount(), POINT{}});
            if (c.uiWaiting || c.uiThread.load() != CurrentThreadIdForWindows()) c.backend->Wake();
            return true;
        }
    }
    // Not queued: the task and what it owns are freed here, outside the core's lock.
    task = nullptr;
    return false;
}

bool RunOnUiThread(const std::function<void()>& task) {
    if (OnUiThread()) {
        task();
        return true;
    }
    auto s = std::make_shared<SentMessage>();
    s->task = task;
    return SendAcross(s, std::nullopt);
}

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

// ---- Posting and sending ---------------------------------------------------------------------------

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Core& c = TheCore();
    if (hwnd == nullptr) return PostThreadMessageW(c.uiThread.load(), msg, wParam, lParam);
    DWORD time = TickCount();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running.load() || !c.backend) return FALSE;
    if (hwnd == HWND_BROADCAST) {
        for (auto& slot : c.slots) {
            if (slot && !slot->IsChild() && !slot->destroying) {
                c.posted.push_back(MSG{slot->hwnd, msg, wParam, lParam, time, POINT{}});
            }
        }
    } else {
        WindowObject* w = LookupLocked(hwnd);
        if (!w) return FALSE;
        c.posted.push_back(MSG{hwnd, msg, wParam, lParam, time, POINT{}});
    }
    // Another thread wakes the UI thread also when it is not in a core wait: it may be running a
    // loop of the backend's own (a native dialog), which must see the message too.
    if (c.uiWaiting || c.uiThread.load() != platform::CurrentThreadIdForWindows()) c.backend->Wake();
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    Core& c = TheCore();
    DWORD time = TickCount();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running.load() || !c.backend || threadId != c.uiThread.load() || threadId == 0) return FALSE;
    c.posted.push_back(MSG{nullptr, msg, wParam, lParam, time, POINT{}});
    if (c.uiWaiting || threadId != platform::CurrentThreadIdForWindows()) c.backend->Wake();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running.load()) return;
    c.quitPosted = true;
    c.quitCode = exitCode;
    if (c.uiWaiting && c.backend) c.backend->Wake();
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(hwnd, msg, wParam, lParam, SMTO_NORMAL, 0xFFFFFFFF, &ignored);
        return 0;
    }
    if (OnUiThread()) return CallProc(hwnd, msg, wParam, lParam);
    auto s = std::make_shared<SentMessage>();
    s->hwnd = hwnd;
    s->msg = msg;
    s->wParam = wParam;
    s->lParam = lParam;
    if (!SendAcross(s, std::nullopt)) return 0;
    return s->result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
    if (result) *result = 0;
    std::vector<HWND> targets;
    if (hwnd == HWND_BROADCAST) {
        Core& c = TheCore();
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto& slot : c.slots) {
            if (slot && !slot->IsChild() && !slot->destroying) targets.push_back(slot->hwnd);
        }
    } else {
        if (!IsWindow(hwnd)) return 0;
        targets.push_back(hwnd);
    }
    LRESULT ok = hwnd == HWND_BROADCAST ? 1 : 0;
    for (HWND target : targets) {
        if (OnUiThread()) {
            if (!IsWindow(target)) continue;
            LRESULT r = CallProc(target, msg, wParam, lParam);
            if (result) *result = static_cast<DWORD_PTR>(r);
            ok = 1;
            continue;
        }
        auto s = std::make_shared<SentMessage>();
        s->hwnd = target;
        s->msg = msg;
        s->wParam = wParam;
        s->lParam = lParam;
        if (SendAcross(s, std::chrono::milliseconds(timeoutMs))) {
            if (result) *result = static_cast<DWORD_PTR>(s->result);
            ok = 1;
        } else if (hwnd != HWND_BROADCAST) {
            ok = 0;
        }
    }
    return ok;
}

BOOL InSendMessage() { return OnUiThread() && TheCore().sendDepth > 0; }

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) return 0;
    Core& c = TheCore();
    std::u16string key(name);
    for (char16_t& ch : key) {
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.registeredMessages.find(key);
    if (it != c.registeredMessages.end()) return it->second;
    if (c.nextRegisteredMessage > 0xFFFF) return 0;
    UINT id = c.nextRegisteredMessage++;
    c.registeredMessages.emplace(std::move(key), id);
    return id;
}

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

// ---- Timers ----------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    return OnUi(UINT_PTR{0}, [&]() -> UINT_PTR {
        Core& c = TheCore();
        if (hwnd && !Lookup(hwnd)) return 0;
        elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
        platform::Clock::Monotonic due = Now() + std::chrono::milliseconds(elapseMs);
        if (hwnd == nullptr) {
            auto existing = std::find_if(c.timers.begin(), c.timers.end(),
                                         [&](const Timer& t) { return t.hwnd == nullptr && t.id == id && id != 0; });
            if (existing != c.timers.end()) {
                existing->elapse = elapseMs;
                existing->proc = proc;
                existing->due = due;
                return id;
            }
            // A fresh id for a thread timer, never 0 and never one in use.
            UINT_PTR fresh = 0;
            for (;;) {
                fresh = c.nextThreadTimerId++;
                if (c.nextThreadTimerId == 0) c.nextThreadTimerId = 0x7FF0;
                if (fresh != 0 && std::none_of(c.timers.begin(), c.timers.end(),
                                               [&](const Timer& t) { return t.hwnd == nullptr && t.id == fresh; }))
                    break;
            }
            c.timers.push_back(Timer{nullptr, fresh, elapseMs, proc, due, c.timerOrder++});
            return fresh;
        }
        for (Timer& t : c.timers) {
            if (t.hwnd == hwnd && t.id == id) {
                t.elapse = elapseMs;
                t.proc = proc;
                t.due = due;
                return id == 0 ? 1 : id;
            }
        }
        c.timers.push_back(Timer{hwnd, id, elapseMs, proc, due, c.timerOrder++});
        return id == 0 ? 1 : id;
    });
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    return OnUi(BOOL{FALSE}, [&]() -> BOOL {
        Core& c = TheCore();
        auto it = std::find_if(c.timers.begin(), c.timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (it == c.timers.end()) return FALSE;
        c.timers.erase(it);
        return TRUE;
    });
}
