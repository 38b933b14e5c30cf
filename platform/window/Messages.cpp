// Messages: calling window procedures, posting and sending (also across threads), the queue's task
// entries, and timers. Taking messages out of the queues is the loop's (MessageLoop.cpp).
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/window/Core.h"

namespace platform::window {

namespace {

// The wParam of a task entry, so that a message of the same number that the program posts itself is
// never taken for one.
constexpr WPARAM kTaskMarker = 0x51565441;  // "QVTA"

}  // namespace

// For such an entry lParam is not a pointer but the key of the task in the core's table, as
// PostUiTask stores it.
bool IsTaskEntry(const MSG& m) { return m.message == kUiTaskMessage && m.wParam == kTaskMarker; }

// Takes the task of a task entry out of the table. The caller holds the core's mutex and destroys the
// task after releasing it (the task's captures may be anything).
platform::Task TakeTaskLocked(Core& c, const MSG& m) {
    auto it = c.tasks.find(static_cast<uint64_t>(m.lParam));
    // A key that is no longer in the table gives an empty task, so callers must be ready for one.
    if (it == c.tasks.end()) return nullptr;
    platform::Task task = std::move(it->second);
    c.tasks.erase(it);
    return task;
}

// Offers each message to every hook. The hooks are copied under the mutex and called after it is
// released, because a hook may post or send, and those calls lock the same non-recursive mutex.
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

Clock::Monotonic Now() { return GetClock().MonotonicNow(); }

DWORD TickCount() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps to 0 after 4294967296 ms, about 49.7
    // days. Compare two ticks by unsigned subtraction, not by which is larger.
    return static_cast<DWORD>(duration_cast<milliseconds>(Now().time_since_epoch()).count());
}

// Runs the procedure on the calling thread, with the core's mutex not held, so the procedure may
// post, send or destroy windows. An unknown window or one without a procedure gives 0, which the
// caller can't tell from a procedure that returned 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Core& c = TheCore();
    WindowObject* w = Lookup(hwnd);
    if (!w || !w->proc) return 0;
    // Copied out first: the procedure may replace itself or destroy its window while it runs, and
    // w is not used after this point.
    WNDPROC proc = w->proc;
    // Keeps the nesting state right on every way out, exceptions included. Each call saves the
    // flag it found, so nested calls restore it in reverse order.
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
            // Comes after the decrement, so that it sees the depth of the surrounding code and not
            // that of the call that just ended.
            ReleaseZombies();
        }
    } depth(c);
    return proc(hwnd, msg, wParam, lParam);
}

// Does no thread check, unlike SendMessageW: the procedure runs on whichever thread calls this.
LRESULT SendInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return CallProc(hwnd, msg, wParam, lParam); }

// Works off what other threads have sent, one entry at a time, until the queue is empty. The mutex
// is free while an entry runs, so its procedure may send, post or come back in here; a nested run
// simply takes the next entries.
void RunSentMessages() {
    Core& c = TheCore();
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (c.sent.empty()) return;
            s = c.sent.front();
            c.sent.pop_front();
            // Set under the same lock as the removal, so that whoever holds the mutex never finds
            // this entry gone from the queue but not yet started.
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
            // The window went away between sending and running. The flag tells the sender this
            // apart from a procedure that returned 0.
            failed = true;
        }
        --c.sendDepth;
        {
            // Result and failure are stored together with done under one lock, so a sender that
            // sees done under the mutex also sees the final values.
            std::lock_guard<std::mutex> lock(c.mutex);
            s->result = result;
            s->failed = failed;
            s->done = true;
        }
        // One condition serves all entries, so every waiter is woken and has to check its own
        // entry.
        c.sentDone.notify_all();
    }
}

// Takes the core's mutex itself, so it must not be called by code that already holds it.
void WakeUi() {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.backend && c.running.load()) c.backend->Wake();
}

void PostInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { PostMessageW(hwnd, msg, wParam, lParam); }

// Removes what is still queued for a window. Ordinary messages are passed to the discard hooks
// once the lock is released; tasks are dropped without being run and without the hooks hearing of
// them.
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
    // The timer list is changed without the mutex. SetTimer and KillTimer reach it through OnUi;
    // this function does not, so its caller must already be on the UI thread.
    std::erase_if(TheCore().timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

// Ends only the sends that still wait in the queue. One that RunSentMessages has already taken out
// is finished there.
void FailSendsTo(HWND hwnd) {
    Core& c = TheCore();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.sent.begin(); it != c.sent.end();) {
            // Entries that carry a task are left alone, since they run without looking up a
            // window.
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

}  // namespace platform::window

using namespace platform::window;

namespace platform {

bool PostUiTask(HWND window, Task task) {
    if (!task) return false;
    Core& c = TheCore();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        // A null window is allowed and ties the task to no window; any other handle must still be
        // known. The task is moved only inside this branch, so on refusal it is still whole and is
        // freed below.
        if (c.running.load() && c.backend && (window == nullptr || LookupLocked(window))) {
            // A MSG can carry only numbers, so the task stays in the table and its key travels in
            // lParam. Both are added under one lock, so no one can find the entry without its
            // task.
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

}  // namespace platform

// ---- Posting and sending ---------------------------------------------------------------------------

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Core& c = TheCore();
    // Must come before the lock: PostThreadMessageW takes the same mutex.
    if (hwnd == nullptr) return PostThreadMessageW(c.uiThread.load(), msg, wParam, lParam);
    DWORD time = TickCount();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running.load() || !c.backend) return FALSE;
    if (hwnd == HWND_BROADCAST) {
        // A broadcast queues a separate copy for each top-level window not being destroyed, all
        // with the same time. It succeeds even if there is no such window.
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
    // Only the UI thread has a queue here. Zero is refused separately, so that it does not match
    // while uiThread itself is still zero.
    if (!c.running.load() || !c.backend || threadId != c.uiThread.load() || threadId == 0) return FALSE;
    c.posted.push_back(MSG{nullptr, msg, wParam, lParam, time, POINT{}});
    if (c.uiWaiting || threadId != platform::CurrentThreadIdForWindows()) c.backend->Wake();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running.load()) return;
    // Quitting is a flag and not a queue entry, so repeated calls don't add up: codes 1 and then
    // 2, with nothing taken in between, leave 2.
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
    // A send that fails gives 0, the same as a procedure that returns 0; SendMessageTimeoutW tells
    // the two apart.
    if (!SendAcross(s, std::nullopt)) return 0;
    return s->result;
}

// The flags are ignored, and on the UI thread the time limit is too, since the procedure is called
// directly. The result is cleared first, so a failure leaves 0 in it.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
    if (result) *result = 0;
    std::vector<HWND> targets;
    if (hwnd == HWND_BROADCAST) {
        Core& c = TheCore();
        std::lock_guard<std::mutex> lock(c.mutex);
        // Only handles are collected under the lock. The sends follow without it, since the
        // procedures may create or destroy windows.
        for (auto& slot : c.slots) {
            if (slot && !slot->IsChild() && !slot->destroying) targets.push_back(slot->hwnd);
        }
    } else {
        if (!IsWindow(hwnd)) return 0;
        targets.push_back(hwnd);
    }
    // A broadcast reports success whatever its targets do; a single send must earn it.
    LRESULT ok = hwnd == HWND_BROADCAST ? 1 : 0;
    for (HWND target : targets) {
        if (OnUiThread()) {
            // The procedure of an earlier target may have destroyed this one.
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
        // The limit counts for each target anew: a broadcast to three windows with 100 ms may take
        // about 300 ms. The result keeps the value of the last target that answered.
        if (SendAcross(s, std::chrono::milliseconds(timeoutMs))) {
            if (result) *result = static_cast<DWORD_PTR>(s->result);
            ok = 1;
        } else if (hwnd != HWND_BROADCAST) {
            ok = 0;
        }
    }
    return ok;
}

// Direct calls on the UI thread don't raise sendDepth; only RunSentMessages does. The thread is
// checked first, so other threads never read the counter.
BOOL InSendMessage() { return OnUiThread() && TheCore().sendDepth > 0; }

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) return 0;
    Core& c = TheCore();
    std::u16string key(name);
    for (char16_t& ch : key) {
        // Folds only A to Z, so "MyMsg" and "MYMSG" share one number, while other letters keep
        // their case.
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.registeredMessages.find(key);
    if (it != c.registeredMessages.end()) return it->second;
    // 0xFFFF is the last number given out. Names registered earlier are found above and still work
    // after that.
    if (c.nextRegisteredMessage > 0xFFFF) return 0;
    UINT id = c.nextRegisteredMessage++;
    c.registeredMessages.emplace(std::move(key), id);
    return id;
}

// ---- Window text -----------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    // The pointer itself travels in lParam, also from another thread, so the text must stay valid
    // until the send returns.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Leaves an empty string if the send fails or the window writes nothing.
    buffer[0] = 0;
    return static_cast<int>(
        SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// ---- Timers ----------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    return OnUi(UINT_PTR{0}, [&]() -> UINT_PTR {
        Core& c = TheCore();
        if (hwnd && !Lookup(hwnd)) return 0;
        // An interval outside the limits is moved to the nearer one, so 0 becomes
        // USER_TIMER_MINIMUM.
        elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
        platform::Clock::Monotonic due = Now() + std::chrono::milliseconds(elapseMs);
        if (hwnd == nullptr) {
            // Without a window, the caller's id counts only if it names a running thread timer,
            // which is then set anew. Otherwise a fresh id is made, and the caller must keep the
            // returned one for KillTimer.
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
                // When the counter overflows to 0 it starts again at 0x7FF0; the check below then
                // skips ids still in use.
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
                // A window timer may have id 0, but a return of 0 means failure, so 1 is returned
                // instead. The timer is still stored under 0.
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
        // Window and id must both match what was stored: a window timer set with id 0 is removed
        // with 0, not with the 1 that SetTimer returned.
        auto it = std::find_if(c.timers.begin(), c.timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (it == c.timers.end()) return FALSE;
        c.timers.erase(it);
        return TRUE;
    });
}

// The names without the W, as the Win32 headers give them.
BOOL SetWindowText(HWND hwnd, LPCWSTR text) { return SetWindowTextW(hwnd, text); }
int GetWindowText(HWND hwnd, LPWSTR buffer, int size) { return GetWindowTextW(hwnd, buffer, size); }
int GetWindowTextLength(HWND hwnd) { return GetWindowTextLengthW(hwnd); }
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return PostMessageW(hwnd, msg, wParam, lParam); }
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageW(threadId, msg, wParam, lParam);
}
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(hwnd, msg, wParam, lParam);
}
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           DWORD_PTR* result) {
    return SendMessageTimeoutW(hwnd, msg, wParam, lParam, flags, timeoutMs, result);
}
UINT RegisterWindowMessage(LPCWSTR name) { return RegisterWindowMessageW(name); }
