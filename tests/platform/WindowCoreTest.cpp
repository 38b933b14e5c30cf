// Handles, messages, loops, timers and the order of the notifications the core sends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Dialog.h"
#include "platform/Wnd.h"
#include "platform/window/Core.h"
#include "tests/platform/TestSync.h"
#include "tests/platform/WindowTestSupport.h"

using namespace wintest;
using namespace std::chrono_literals;

namespace {

// The filter handed to Trace by the order tests. A message outside this list, such as WM_PAINT,
// does not show up in their expected strings.
const std::vector<UINT> kNotifications = {
    WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE,
    WM_SIZE,       WM_NCACTIVATE,        WM_ACTIVATE,      WM_SETFOCUS,   WM_KILLFOCUS,        WM_DESTROY,
    WM_NCDESTROY,  WM_CAPTURECHANGED,    WM_CLOSE,         WM_CREATE,     WM_NCCREATE};

TEST_F(WindowTest, StaleHandlesAreNeverWindows) {
    HWND a = MakeTop(10, 10, 100, 100);
    ASSERT_TRUE(IsWindow(a));
    ASSERT_TRUE(DestroyWindow(a));
    HWND b = MakeTop(10, 10, 100, 100);  // takes the freed slot
    EXPECT_FALSE(IsWindow(a));
    EXPECT_TRUE(IsWindow(b));
    // The slot is the same but the values differ, so a handle must carry more than its slot for
    // the stale one to be told apart.
    EXPECT_NE(a, b);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345678))));
    // Calls on the stale handle fail instead of reaching the new window.
    EXPECT_FALSE(SetWindowTextW(a, u"x"));
    RECT r;
    EXPECT_FALSE(GetWindowRect(a, &r));
    // A hide that reached b through the shared slot would return true here, because b was visible,
    // and would fail the next check too.
    EXPECT_FALSE(ShowWindow(a, SW_HIDE));
    EXPECT_TRUE(IsWindowVisible(b));
}

TEST_F(WindowTest, CreationSendsItsMessagesInOrder) {
    HWND w = MakeTop(10, 20, 300, 200, WS_POPUP | WS_THICKFRAME);
    // The log keeps handles, so messages sent before MakeTop returned can still be given a name
    // afterwards.
    std::map<HWND, std::string> names{{w, "W"}};
    EXPECT_EQ(Trace(names, kNotifications), "W:GETMINMAXINFO W:NCCREATE W:NCCALCSIZE W:CREATE W:SIZE W:MOVE");
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 0, 300, 200}));  // client = window
}

// The notifications of ShowWindow, SetWindowPos, activation and DestroyWindow, in Windows' order.
struct OrderCase {
    // Becomes part of the gtest case name, so it must be unique and made of characters gtest
    // accepts there.
    const char* name;
    // Receives a visible and active, b hidden. An action that needs more preparation clears the
    // log itself before the step under test.
    std::function<void(HWND a, HWND b)> act;
    const char* expected;
};

class NotificationOrderTest : public WindowTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(NotificationOrderTest, Order) {
    HWND a = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    HWND b = MakeTop(300, 0, 200, 200, WS_POPUP | WS_THICKFRAME);
    // The expected strings start from this state. If a were not active, showing b would send no
    // A:NCACTIVATE or A:KILLFOCUS.
    ASSERT_EQ(GetActiveWindow(), a);
    ASSERT_EQ(GetFocus(), a);
    // Drops the creation and activation messages of the two windows, so the trace begins with the
    // action.
    Log().clear();
    GetParam().act(a, b);
    EXPECT_EQ(Trace({{a, "A"}, {b, "B"}}, kNotifications), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Window, NotificationOrderTest,
    ::testing::Values(
        OrderCase{"ShowActivates", [](HWND, HWND b) { ShowWindow(b, SW_SHOW); },
                  "B:SHOWWINDOW B:POSCHANGING A:NCACTIVATE A:ACTIVATE B:NCACTIVATE B:ACTIVATE A:KILLFOCUS "
                  "B:SETFOCUS B:POSCHANGED"},
        OrderCase{"ShowNoActivate", [](HWND, HWND b) { ShowWindow(b, SW_SHOWNOACTIVATE); },
                  "B:SHOWWINDOW B:POSCHANGING B:POSCHANGED"},
        OrderCase{"HideActiveActivatesNext",
                  [](HWND a, HWND b) {
                      // Shows b without activating it, which leaves a active and gives the later
                      // hide a visible window to hand activation to.
                      ShowWindow(b, SW_SHOWNA);
                      Log().clear();
                      ShowWindow(a, SW_HIDE);
                  },
                  "A:SHOWWINDOW A:POSCHANGING A:NCACTIVATE A:ACTIVATE B:NCACTIVATE B:ACTIVATE A:KILLFOCUS "
                  "B:SETFOCUS A:POSCHANGED"},
        OrderCase{"MoveAndSize",
                  [](HWND a, HWND) { SetWindowPos(a, nullptr, 5, 6, 250, 260, SWP_NOZORDER | SWP_NOACTIVATE); },
                  "A:POSCHANGING A:GETMINMAXINFO A:NCCALCSIZE A:POSCHANGED A:MOVE A:SIZE"},
        OrderCase{"MoveOnly", [](HWND a, HWND) { SetWindowPos(a, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
                  "A:POSCHANGING A:NCCALCSIZE A:POSCHANGED A:MOVE"},
        OrderCase{"SetActiveWindow",
                  [](HWND, HWND b) {
                      // With b already visible, the trace holds only the activation and focus
                      // change, without show or position messages.
                      ShowWindow(b, SW_SHOWNA);
                      Log().clear();
                      SetActiveWindow(b);
                  },
                  "A:NCACTIVATE A:ACTIVATE B:NCACTIVATE B:ACTIVATE A:KILLFOCUS B:SETFOCUS"},
        OrderCase{"DestroyActiveWithChild",
                  [](HWND a, HWND) {
                      // The child also belongs to the recording class, but the map given to Trace
                      // names only a and b, so its messages stay out of the expected string.
                      CreateWindowExW(0, RecordingClass(), u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, nullptr,
                                      nullptr, nullptr);
                      Log().clear();
                      // b is still hidden, so nothing takes over the activation: the trace shows A
                      // losing it and no B at all.
                      DestroyWindow(a);
                  },
                  "A:POSCHANGING A:NCACTIVATE A:ACTIVATE A:KILLFOCUS A:POSCHANGED A:DESTROY A:NCDESTROY"},
        OrderCase{"CloseDestroys", [](HWND a, HWND) { SendMessageW(a, WM_CLOSE, 0, 0); },
                  "A:CLOSE A:POSCHANGING A:NCACTIVATE A:ACTIVATE A:KILLFOCUS A:POSCHANGED A:DESTROY A:NCDESTROY"}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// WM_DESTROY travels down the tree while the whole tree still exists, so a parent can still reach
// its children in its handler. WM_NCDESTROY comes back up, which makes it the last of the two for
// the parent.
TEST_F(WindowTest, DestroySendsDestroyParentFirstAndNcDestroyChildFirst) {
    HWND a = MakeTop(0, 0, 200, 200);
    HWND child = MakeChild(a, 0, 0, 50, 50);
    HWND grandchild = MakeChild(child, 0, 0, 10, 10);
    Log().clear();
    DestroyWindow(a);
    EXPECT_EQ(Trace({{a, "A"}, {child, "C"}, {grandchild, "G"}}, {WM_DESTROY, WM_NCDESTROY}),
              "A:DESTROY C:DESTROY G:DESTROY G:NCDESTROY C:NCDESTROY A:NCDESTROY");
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowTest, OwnedWindowsGoBeforeTheirOwner) {
    HWND owner = MakeTop(0, 0, 200, 200);
    HWND owned = MakeTop(10, 10, 50, 50, WS_POPUP | WS_VISIBLE, 0, owner);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    // For a popup, GetParent gives the owner, although the window is no child of it.
    EXPECT_EQ(GetParent(owned), owner);
    Log().clear();
    DestroyWindow(owner);
    // Unlike a child, an owned window is finished completely, WM_NCDESTROY included, before its
    // owner gets WM_DESTROY.
    EXPECT_EQ(Trace({{owner, "O"}, {owned, "P"}}, {WM_DESTROY, WM_NCDESTROY}),
              "P:DESTROY P:NCDESTROY O:DESTROY O:NCDESTROY");
}

TEST_F(WindowTest, PostedMessagesAreFifoAndRegisteredIdsStartAt0xC000) {
    HWND w = MakeTop(0, 0, 10, 10);
    for (UINT i = 0; i < 5; ++i) PostMessageW(w, WM_USER + i, i, 0);
    Log().clear();
    Pump();
    std::vector<UINT> got;
    // The pump may deliver other messages as well, so only the five posted ids are picked out, in
    // order of arrival.
    for (const Received& r : Log()) {
        if (r.msg >= WM_USER && r.msg < WM_USER + 5) got.push_back(r.msg - WM_USER);
    }
    EXPECT_EQ(got, (std::vector<UINT>{0, 1, 2, 3, 4}));

    UINT first = RegisterWindowMessageW(u"##DUICORE_APPLICATION##");
    EXPECT_GE(first, 0xC000u);
    // Names are compared without regard to case, so both spellings share one id.
    EXPECT_EQ(RegisterWindowMessageW(u"##duicore_application##"), first);
    EXPECT_NE(RegisterWindowMessageW(u"another"), first);
    // An empty name is refused; 0 is the failure value and can never be a registered id, since
    // those start at 0xC000.
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

TEST_F(WindowTest, PostToDeadWindowFailsAndPayloadsOfDyingWindowsReachTheDiscardHook) {
    std::vector<MSG> discarded;
    // The hook gets posted messages that are dropped undelivered, and takes over their payload.
    // This one frees wParam for whatever it is given, so the test must post nothing to a dying
    // window except messages carrying such a string.
    int hook = platform::AddDiscardHook([&](const MSG& m) {
        discarded.push_back(m);
        delete reinterpret_cast<std::u16string*>(m.wParam);  // the private message frees its payload
    });
    HWND dead = MakeTop(0, 0, 10, 10);
    DestroyWindow(dead);
    auto* payload = new std::u16string(u"錯誤");
    // A refused post leaves ownership with the sender: the hook is not called, and the test
    // deletes the string itself. If both freed it, that would be a double delete.
    EXPECT_FALSE(PostMessageW(dead, WM_USER + 36, reinterpret_cast<WPARAM>(payload), 0));
    EXPECT_TRUE(discarded.empty());  // the caller still owns it
    delete payload;

    HWND dying = MakeTop(0, 0, 10, 10);
    ASSERT_TRUE(PostMessageW(dying, WM_USER + 36, reinterpret_cast<WPARAM>(new std::u16string(u"x")), 7));
    // Destroying the window empties its part of the queue through the hook, which deletes the
    // string. The copied MSG still has a dangling wParam, so only message and lParam are read
    // below.
    DestroyWindow(dying);
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0].message, WM_USER + 36);
    EXPECT_EQ(discarded[0].lParam, 7);
    // Nothing is left to dispatch, so the dropped message cannot also arrive.
    EXPECT_EQ(Pump(), 0);
    // The hook refers to the local vector and must be gone before the test returns.
    platform::RemoveDiscardHook(hook);
}

// The work is created in the reverse of the expected order: timer, paint, input, then post. The
// trace therefore comes from the ranking of the sources and not from the order in which they
// became ready.
TEST_F(WindowTest, RetrievalOrderIsSentPostedInputPaintTimer) {
    HWND w = MakeTop(0, 0, 100, 100);
    // Clears what creation left behind, so that the paint seen later is the one asked for below.
    Pump();
    SetTimer(w, 9, 10, nullptr);
    clock_.AdvanceMs(10);
    InvalidateRect(w, nullptr, FALSE);
    platform::headless::MovePointer(5, 5);
    PostMessageW(w, WM_USER, 0, 0);
    Log().clear();
    Handlers()[w] = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        // An area that stays invalid keeps producing WM_PAINT, and as paint ranks above timers,
        // WM_TIMER would never get its turn. Returning true marks the paint as handled.
        if (m == WM_PAINT) ValidateRect(h, nullptr);
        return m == WM_PAINT;
    };
    Pump();
    // WM_USER is 1024; Trace prints an id without a name as its number.
    EXPECT_EQ(Trace({{w, "W"}}, {WM_USER, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}), "W:1024 W:MOVEMOUSE W:PAINT W:TIMER");
}

TEST_F(WindowTest, QuitComesAfterThePostedMessages) {
    HWND w = MakeTop(0, 0, 10, 10);
    // The quit request is remembered apart from the queue and handed out once no posted message is
    // left, so the later post still overtakes it.
    PostQuitMessage(3);
    PostMessageW(w, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    // GetMessageW returns false for WM_QUIT, which is what ends an ordinary message loop; the exit
    // code travels in wParam.
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

// ---- Timers on the fake clock ----

TEST_F(WindowTest, WindowTimersFireOnTheFakeClockAndCoalesce) {
    HWND w = MakeTop(0, 0, 10, 10);
    Pump();
    // With a window given, the timer keeps the id the caller chose.
    ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
    // Pumps once and counts the ticks of timer 7 since the previous call. Clearing the log first
    // keeps earlier ticks out of the count.
    auto timers = [&] {
        Log().clear();
        Pump();
        int n = 0;
        for (const Received& r : Log()) n += r.msg == WM_TIMER && r.wParam == 7;
        return n;
    };
    clock_.AdvanceMs(99);
    EXPECT_EQ(timers(), 0);
    clock_.AdvanceMs(1);
    EXPECT_EQ(timers(), 1);
    clock_.AdvanceMs(1000);  // late by ten periods: still one WM_TIMER
    EXPECT_EQ(timers(), 1);
    // The late tick came at 1100 ms and the missed periods are not made up. The next is due at
    // 1200, so 1199 is silent and 1200 ticks.
    clock_.AdvanceMs(99);
    EXPECT_EQ(timers(), 0);
    clock_.AdvanceMs(1);
    EXPECT_EQ(timers(), 1);
    EXPECT_TRUE(KillTimer(w, 7));
    clock_.AdvanceMs(500);
    EXPECT_EQ(timers(), 0);
    // The timer is already gone, so a second kill reports failure.
    EXPECT_FALSE(KillTimer(w, 7));
}

// The timer procedure is a plain function pointer and cannot capture, so it shares its record and
// its instructions with the test through these globals.
std::vector<UINT_PTR> g_threadTicks;
UINT_PTR g_killOnSecondTick = 0;
void ThreadTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(hwnd, nullptr);
    EXPECT_EQ(msg, WM_TIMER);
    g_threadTicks.push_back(id);
    // Killing a timer inside its own tick is harmless.
    if (id == g_killOnSecondTick && std::count(g_threadTicks.begin(), g_threadTicks.end(), id) == 2)
        KillTimer(nullptr, id);
}

TEST_F(WindowTest, ThreadTimersGetFreshIdsAndCallTheirProc) {
    g_threadTicks.clear();
    // Without a window the id passed in is not used; the core picks one and returns it.
    UINT_PTR a = SetTimer(nullptr, 0, 30, &ThreadTimerProc);
    UINT_PTR b = SetTimer(nullptr, 0, 50, &ThreadTimerProc);
    // The id is known only now. Setting it after SetTimer is early enough, because no tick can
    // come before the fake clock moves.
    g_killOnSecondTick = a;
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    clock_.AdvanceMs(30);
    Pump();
    EXPECT_EQ(g_threadTicks, (std::vector<UINT_PTR>{a}));
    clock_.AdvanceMs(30);  // b was due at 50, a at 60: the earlier due time first
    Pump();
    EXPECT_EQ(g_threadTicks, (std::vector<UINT_PTR>{a, b, a}));
    // At 160 ms b is due again and ticks once. Timer a was killed during its second tick and stays
    // silent.
    clock_.AdvanceMs(100);
    Pump();
    EXPECT_EQ(g_threadTicks, (std::vector<UINT_PTR>{a, b, a, b}));
    // A thread timer has no window whose destruction would end it, so b must be killed by hand.
    KillTimer(nullptr, b);
}

TEST_F(WindowTest, GetMessageWaitsForATimerOnTheFakeClock) {
    HWND w = MakeTop(0, 0, 10, 10);
    Pump();
    SetTimer(w, 1, 200, nullptr);
    // Read before the thread starts, so that an earlier wait of the UI thread is not mistaken for
    // the one in GetMessageW below.
    const uint64_t waitsBefore = platform::UiWaitStateForTesting().waits;
    // The clock moves once the UI thread has begun to wait for the timer.
    std::thread advancer([&] {
        // If the clock moved before the wait began, the timer would already be due and GetMessageW
        // would return without waiting. The test would then pass without checking that a clock
        // jump wakes the wait.
        const bool waiting = testsync::Eventually([&] {
            const platform::UiWaitState state = platform::UiWaitStateForTesting();
            return state.waiting && state.waits > waitsBefore;
        });
        EXPECT_TRUE(waiting);
        clock_.AdvanceMs(200);
    });
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    advancer.join();
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 1u);
}

// ---- Threads ----

class WindowThreadTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Must follow the base SetUp, which installs the fake clock; in the other order the fake
        // clock would stay in force.
        platform::SetClockForTesting(nullptr);  // real waits between real threads
    }
};

// Counts the messages sent from other threads that the UI thread has not yet taken. Workers add to
// the list at the same time, so it is read under the core's mutex.
size_t PendingSends() {
    auto& c = platform::window::TheCore();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.sent.size();
}

TEST_F(WindowThreadTest, PostedVersusSentAcrossThreads) {
    HWND w = MakeTop(0, 0, 10, 10);
    Pump();
    DWORD ui = platform::CurrentThreadIdForWindows();
    std::atomic<DWORD> ranOn{0};
    Handlers()[w] = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m == WM_USER + 2) {
            ranOn = platform::CurrentThreadIdForWindows();
            *r = 42;
            return true;
        }
        return false;
    };
    Log().clear();
    std::atomic<bool> postReturned{false};
    std::atomic<LRESULT> sendResult{0};
    std::thread worker([&] {
        EXPECT_TRUE(PostMessageW(w, WM_USER + 1, 0, 0));
        postReturned = true;  // a post does not wait for the UI thread
        // Blocks here until the UI thread has run the handler, which supplies the 42 as the
        // result.
        sendResult = SendMessageW(w, WM_USER + 2, 0, 0);
    });
    // Both are queued before the UI thread looks: the sent one runs first.
    EXPECT_TRUE(testsync::Eventually([] { return PendingSends() != 0; }));
    // Exactly one: the post went to another queue and is not counted here.
    ASSERT_EQ(PendingSends(), 1u);
    EXPECT_TRUE(postReturned);
    // Has to come before the join, because the worker cannot finish until its sent message has
    // been run.
    Pump();
    worker.join();
    EXPECT_EQ(sendResult.load(), 42);
    EXPECT_EQ(ranOn.load(), ui);
    // 1026 is the sent WM_USER + 2 and 1025 the posted WM_USER + 1. The sent one runs first
    // although it was queued later.
    EXPECT_EQ(Trace({{w, "W"}}, {WM_USER + 1, WM_USER + 2}), "W:1026 W:1025");
}

TEST_F(WindowThreadTest, WorkerSendCompletesWhileTheUiThreadWaitsForTheWorker) {
    HWND w = MakeTop(0, 0, 10, 10);
    Handlers()[w] = [](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
        if (m != WM_USER + 5) return false;
        *r = static_cast<LRESULT>(wp * 2);
        return true;
    };
    std::atomic<bool> done{false};
    std::atomic<LRESULT> result{0};
    std::thread worker([&] {
        result = SendMessageW(w, WM_USER + 5, 21, 0);
        // Window calls from a worker are carried to the UI thread too.
        SetWindowTextW(w, u"from worker");
        done = true;
        // Setting done wakes nobody. The waiter tests its condition again when woken, so the flag
        // must be set before this call.
        platform::WakeWindowWaiters();
    });
    // Runs the messages sent by the worker while it waits for the condition. A plain join here
    // would deadlock, as the worker is itself waiting for this thread. The ten seconds only bound
    // a failing run.
    EXPECT_TRUE(platform::WaitRunningSentMessages([&] { return done.load(); }, 10s));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    char16_t text[32];
    GetWindowTextW(w, text, 32);
    EXPECT_EQ(std::u16string(text), u"from worker");
}

TEST_F(WindowThreadTest, SendToAWindowThatDiesReturnsZero) {
    HWND w = MakeTop(0, 0, 10, 10);
    // Starts at a value no outcome should give, so the 0 checked below must have come from the
    // send.
    std::atomic<LRESULT> result{-5};
    std::thread worker([&] { result = SendMessageW(w, WM_USER, 0, 0); });
    // The send has to be waiting before the window dies; otherwise it would meet a stale handle,
    // which is a different case.
    EXPECT_TRUE(testsync::Eventually([] { return PendingSends() != 0; }));
    DestroyWindow(w);
    worker.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(WindowThreadTest, SendMessageTimeoutWithdrawsAMessageNotStartedInTime) {
    HWND w = MakeTop(0, 0, 10, 10);
    Log().clear();
    std::atomic<LRESULT> ok{-1};
    std::thread worker([&] {
        DWORD_PTR r = 0;
        ok = SendMessageTimeoutW(w, WM_USER + 9, 0, 0, SMTO_ABORTIFHUNG, 50, &r);
    });
    // Joining without pumping is possible because the timeout of 50 ms lets the worker go by
    // itself.
    worker.join();  // the UI thread never pumped
    EXPECT_EQ(ok.load(), 0);
    // Pumping after the timeout proves that the message was withdrawn, since one left in the queue
    // would run now and appear in the trace.
    Pump();
    EXPECT_EQ(Trace({{w, "W"}}, {WM_USER + 9}), "");
}

// The window core's timed waits keep the time that was left when a test replaces the process clock
// (here by one far behind the first), measured on the new clock, and the new clock's jumps wake them.
class WindowClockReplacementTest : public WindowTest {
protected:
    void TearDown() override {
        platform::SetClockForTesting(&clock_);  // `later_` goes before the fixture's teardown
        WindowTest::TearDown();
    }

    // Waits until a waiter has subscribed to the clock's wake-ups, moves the first clock 400 ms,
    // replaces it, and moves the new clock to 1 ms before the end of a 1000 ms wait; true when the
    // wait is still running then. The caller then moves the new clock the last millisecond.
    bool ReplaceDuringTheWait(int subscribersBefore, const std::atomic<int>& result) {
        // The first clock may move only once the wait is running. Time that passes before the wait
        // starts would not count towards it, and the sum below would be wrong.
        if (!testsync::Eventually([&] { return platform::ClockWakeupSubscribersForTesting() > subscribersBefore; })) {
            return false;
        }
        clock_.AdvanceMs(400);
        platform::SetClockForTesting(&later_);
        // 400 ms on the first clock and 599 on this one make 999 of 1000, so exactly one
        // millisecond must be left.
        later_.AdvanceMs(599);
        return result.load() == -1;
    }

    platform::FakeClock later_;  // its monotonic time starts where the first clock's did
};

TEST_F(WindowClockReplacementTest, AWorkersWaitForTheUiThread) {
    // A deadline kept as an absolute time of the first clock would lie about ten hours ahead of
    // the new one, and the last millisecond would not end the wait.
    clock_.AdvanceMs(10 * 3600 * 1000);  // far ahead of the clock that replaces it
    // A way out for the worker: if the wait fails to end, the test sets this and wakes it, so that
    // the join below cannot hang.
    std::atomic<bool> giveUp{false};
    std::atomic<int> result{-1};
    int before = platform::ClockWakeupSubscribersForTesting();
    std::thread worker(
        [&] { result = platform::WaitRunningSentMessages([&] { return giveUp.load(); }, 1000ms) ? 1 : 0; });
    EXPECT_TRUE(ReplaceDuringTheWait(before, result));
    later_.AdvanceMs(1);
    bool ended = testsync::Eventually([&] { return result.load() != -1; });
    if (!ended) {
        giveUp = true;
        platform::WakeWindowWaiters();
    }
    worker.join();
    EXPECT_TRUE(ended);
    // 0 means the wait ran out of time with its condition still false; 1 would mean that giveUp
    // had ended it.
    EXPECT_EQ(result.load(), 0);
}

TEST_F(WindowClockReplacementTest, AWorkersTimedSendToAUiThreadThatDoesNotPump) {
    HWND w = MakeTop(0, 0, 10, 10);
    Pump();
    Log().clear();
    clock_.AdvanceMs(10 * 3600 * 1000);
    // -1 marks a send still under way, and 0 is the failure value SendMessageTimeoutW returns
    // after a timeout.
    std::atomic<int> result{-1};
    int before = platform::ClockWakeupSubscribersForTesting();
    std::thread worker([&] {
        DWORD_PTR r = 0;
        result = static_cast<int>(SendMessageTimeoutW(w, WM_USER + 9, 0, 0, SMTO_NORMAL, 1000, &r));
    });
    EXPECT_TRUE(ReplaceDuringTheWait(before, result));
    later_.AdvanceMs(1);
    bool ended = testsync::Eventually([&] { return result.load() != -1; });
    if (!ended) Pump();  // runs the message, which ends the send
    worker.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result.load(), 0);
    Pump();
    EXPECT_EQ(Trace({{w, "W"}}, {WM_USER + 9}), "");  // withdrawn, never run
}

// The roles are swapped here: the UI thread is the one that waits, so changing the clocks and the
// rescue through giveUp move to a second thread.
TEST_F(WindowClockReplacementTest, TheUiThreadsWaitForAWorker) {
    clock_.AdvanceMs(10 * 3600 * 1000);
    std::atomic<int> result{-1};
    std::atomic<bool> giveUp{false};
    int before = platform::ClockWakeupSubscribersForTesting();
    std::thread replacer([&] {
        EXPECT_TRUE(ReplaceDuringTheWait(before, result));
        later_.AdvanceMs(1);
        if (!testsync::Eventually([&] { return result.load() != -1; })) {
            giveUp = true;
            platform::WakeWindowWaiters();
        }
    });
    // The store happens once the wait has returned, and that is how the other thread learns that
    // it ended.
    result = platform::WaitRunningSentMessages([&] { return giveUp.load(); }, 1000ms) ? 1 : 0;
    replacer.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(WindowThreadTest, PostThreadMessageReachesOnlyTheUiThread) {
    // The id belongs to no thread with a message queue of this core, so the post is refused.
    EXPECT_FALSE(PostThreadMessageW(platform::UiThreadId() + 1, WM_USER, 0, 0));
    std::thread worker([] { EXPECT_TRUE(PostThreadMessageW(platform::UiThreadId(), WM_USER + 3, 1, 2)); });
    worker.join();
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // A thread message has no window, so dispatching alone would bring it to no window procedure.
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, WM_USER + 3);
    EXPECT_EQ(m.lParam, 2);
}

// ---- Modal loops ----

class LoopWnd : public CWnd {
public:
    // Called for messages from WM_USER up, before the base class handles them. It only observes:
    // the message goes on to CWnd either way.
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (onMessage && msg >= WM_USER) onMessage(msg, wParam, lParam);
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

// The path is: the outer loop runs WM_USER + 1, which starts the inner loop; that loop runs
// WM_USER + 2, which ends the outer loop with 5 and posts WM_USER + 3; this ends the inner loop
// with 7. The outer loop can return only after the inner call has unwound, hence "inner:7" before
// "outer:5".
TEST_F(WindowTest, NestedModalLoopsEndInnermostFirstWithTheirCodes) {
    LoopWnd outer, inner;
    ASSERT_TRUE(outer.CreateEx(0, nullptr, u"outer", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    ASSERT_TRUE(inner.CreateEx(0, nullptr, u"inner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    std::vector<std::string> ended;
    outer.onMessage = [&](UINT msg, WPARAM, LPARAM) {
        if (msg != WM_USER + 1) return;
        // Ending the outer loop first does not end the inner one; the outer returns after it.
        outer.PostMessage(WM_USER + 2);
        // Does not return until the inner loop ends, so the WM_USER + 2 posted just before is
        // dispatched by this nested loop.
        int code = inner.RunModalLoop();
        ended.push_back("inner:" + std::to_string(code));
    };
    // Wraps the handler set above. The capture copies the old function before the assignment
    // replaces it, so the wrapper does not end up calling itself.
    outer.onMessage = [&, first = outer.onMessage](UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_USER + 2) {
            outer.EndModalLoop(5);
            inner.PostMessage(WM_USER + 3);
        }
        first(msg, wp, lp);
    };
    inner.onMessage = [&](UINT msg, WPARAM, LPARAM) {
        if (msg == WM_USER + 3) {
            // The outer loop is already marked as ended, though its RunModalLoop call is still
            // further up the stack.
            EXPECT_FALSE(outer.ContinueModal());
            inner.EndModalLoop(7);
        }
    };
    // Posted before the loop starts, so that it finds a message to begin with.
    outer.PostMessage(WM_USER + 1);
    int code = outer.RunModalLoop();
    ended.push_back("outer:" + std::to_string(code));
    EXPECT_EQ(ended, (std::vector<std::string>{"inner:7", "outer:5"}));
}

TEST_F(WindowTest, AModalLoopOfADyingWindowEnds) {
    LoopWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr));
    w.onMessage = [&](UINT msg, WPARAM, LPARAM) {
        if (msg == WM_USER) w.DestroyWindow();
    };
    w.PostMessage(WM_USER);
    // No one called EndModalLoop, so the loop reports -1 when its window disappears.
    EXPECT_EQ(w.RunModalLoop(), -1);
}

// A dialog that ends itself: OnInitDialog records the state of its owner and posts a message to
// the dialog, and the handler of that message calls EndDialog. The test thus needs no input from
// outside, and the end comes from within the running loop.
class EndingDialog : public CDialog {
public:
    using CDialog::CDialog;
    // Must be set before the dialog is created, because OnInitDialog copies it into the posted
    // message.
    int endWith = IDOK;
    // Starts as true so that a test expecting a disabled owner fails if OnInitDialog never ran.
    bool ownerWasEnabled = true;
    HWND ownerSeen = nullptr;
    BOOL OnInitDialog() override {
        ShowWindow(SW_SHOW);
        ownerSeen = ::GetWindow(m_hWnd, GW_OWNER);
        // Sampled here because DoModal has enabled the owner again by the time it returns.
        ownerWasEnabled = ::IsWindowEnabled(ownerSeen);
        // Posted and not called directly, so that the end code is delivered by the loop. For a
        // modeless dialog the message waits in the queue until RunModalLoop is called.
        PostMessage(WM_USER + 5, endWith);
        return TRUE;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER + 5) {
            EndDialog(static_cast<int>(wParam));
            return 0;
        }
        return CDialog::WindowProc(msg, wParam, lParam);
    }
};

TEST_F(WindowTest, DoModalOwnsAndDisablesTheMainWindowAndReturnsTheEndCode) {
    CWinApp app;
    LoopWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, u"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    // The dialog is given no parent, so the application's main window becomes its owner.
    app.m_pMainWnd = &main;
    EndingDialog dlg(102);
    dlg.endWith = 5;
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(dlg.ownerSeen, main.m_hWnd);
    EXPECT_FALSE(dlg.ownerWasEnabled);
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_EQ(GetActiveWindow(), main.m_hWnd);
    // DoModal destroys the window before it returns; only the C++ object is left.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    // Destroying the window that m_pMainWnd points to posts WM_QUIT, so the pointer is cleared
    // before main goes out of scope.
    app.m_pMainWnd = nullptr;
}

TEST_F(WindowTest, RunModalLoopOnAModelessDialogDisablesNothing) {
    LoopWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    EndingDialog dlg;
    dlg.endWith = IDOK;
    ASSERT_TRUE(dlg.Create(102, &other));
    // Create has already run OnInitDialog, so the recorded state is available before any loop
    // starts.
    EXPECT_TRUE(dlg.ownerWasEnabled);
    EXPECT_EQ(dlg.RunModalLoop(), IDOK);
    EXPECT_TRUE(other.IsWindowEnabled());
    EXPECT_FALSE(dlg.IsWindowVisible());  // an ended dialog is hidden
}

TEST_F(WindowTest, ClosingADialogCancelsIt) {
    EndingDialog dlg;
    dlg.endWith = 0;  // ends only through WM_CLOSE below
    ASSERT_TRUE(dlg.Create(102));
    dlg.PostMessage(WM_CLOSE);
    // The queue holds WM_USER + 5 from OnInitDialog, then WM_CLOSE. The loop below takes messages
    // out up to and including WM_USER + 5 and stops without dispatching that one, so EndDialog(0)
    // does not run and WM_CLOSE is left for RunModalLoop.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_USER + 5) DispatchMessageW(&m);
    EXPECT_EQ(dlg.RunModalLoop(), IDCANCEL);
}

// In-memory templates give place and size in dialog units of the default GUI font; a dialog whose
// template gives no place (0, 0) stands centred over its owner, or over the work area without one,
// unless its template says its (0, 0) is meant (DS_ABSALIGN).
TEST_F(WindowTest, InMemoryTemplatesUseDialogUnitsOfTheDefaultGuiFont) {
    LoopWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 300, 200, 800, 600, nullptr, nullptr));
    // The expected sizes follow from base units of 6 by 13 pixels: x * 6 / 4 and y * 13 / 8,
    // halves rounded up. So 10, 20 becomes 15, 33 (from 32.5), and 150 by 100 becomes 225 by 163
    // (from 162.5). The first rectangle ends at 15 + 225 = 240 and 33 + 163 = 196.
    struct Case {
        short x, y;
        DWORD style;
        CWnd* owner;
        // Centring rounds halves up as well. In the work area, (1920 - 225) / 2 = 847.5 gives 848
        // and (1040 - 163) / 2 = 438.5 gives 439. Over the owner at 300, 200, the left edge is 300
        // + 287.5, giving 588, and the top 200 + 218.5, giving 419.
        RECT expected;
    } cases[] = {
        {10, 20, 0, nullptr, {15, 33, 240, 196}},
        {10, 20, 0, &owner, {315, 233, 540, 396}},  // from the owner's client area
        {0, 0, 0, nullptr, {848, 439, 1073, 602}},  // centred in the work area (0, 0, 1920, 1040)
        {0, 0, 0, &owner, {588, 419, 813, 582}},    // centred over the owner
        {0, 0, DS_ABSALIGN, nullptr, {0, 0, 225, 163}},
    };
    for (const Case& c : cases) {
        // The second element is only room for the words that follow the header, where zero means
        // none. The style lacks DS_SETFONT, so no font description is expected after them.
        DLGTEMPLATE t[2] = {};  // the header, then zero menu, class and title words
        t[0].style = WS_POPUP | WS_BORDER | WS_SYSMENU | DS_MODALFRAME | DS_FIXEDSYS | c.style;
        t[0].x = c.x;
        t[0].y = c.y;
        t[0].cx = 150;
        t[0].cy = 100;
        EndingDialog dlg;
        dlg.endWith = IDCANCEL;
        ASSERT_TRUE(dlg.CreateIndirect(t, c.owner));
        RECT r;
        dlg.GetWindowRect(&r);
        EXPECT_EQ(r, c.expected) << c.x << "," << c.y << " style " << c.style << (c.owner ? " owned" : "");
        // No loop runs in this test, so the message that would end the dialog is never dispatched;
        // it goes with the window.
        dlg.DestroyWindow();
    }
}

// Pre-translation: the window and its parents up to the main window, then the main window; thread
// messages reach only the application object.
class TranslatingWnd : public LoopWnd {
public:
    std::string name;
    // Must be set before WM_USER + 7 arrives, as it is used without a check.
    std::vector<std::string>* seen = nullptr;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_USER + 7) seen->push_back(name);
        // FALSE lets the message go on to the next window. TRUE would claim it, and the windows
        // after this one would not see it.
        return FALSE;
    }
};

class RecordingApp : public CWinApp {
public:
    std::vector<std::string>* seen = nullptr;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->hwnd == nullptr && msg->message == WM_USER + 8) seen->push_back("app:thread");
        return CWinApp::PreTranslateMessage(msg);
    }
};

TEST_F(WindowTest, PreTranslationWalksUpThenGivesTheMainWindowItsChance) {
    std::vector<std::string> seen;
    RecordingApp app;
    app.seen = &seen;
    TranslatingWnd main, popup, child;
    for (auto* w : {&main, &popup, &child}) w->seen = &seen;
    main.name = "main";
    popup.name = "popup";
    child.name = "child";
    ASSERT_TRUE(main.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    // The popup has no tie to main, so walking up from the child ends at the popup, and main gets
    // the message only through its separate turn.
    ASSERT_TRUE(popup.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    ASSERT_TRUE(child.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, popup.m_hWnd, nullptr));
    app.m_pMainWnd = &main;
    child.PostMessage(WM_USER + 7);
    PostThreadMessageW(platform::UiThreadId(), WM_USER + 8, 0, 0);
    // One call handles one message, and a third would wait, as only two were posted. Paints still
    // pending for the new windows do not use up a call, because posted messages come first.
    for (int i = 0; i < 2; ++i) AfxPumpMessage();
    EXPECT_EQ(seen, (std::vector<std::string>{"child", "popup", "main", "app:thread"}));
    app.m_pMainWnd = nullptr;
}

TEST_F(WindowTest, DestroyingTheMainWindowPostsQuit) {
    CWinApp app;
    LoopWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    app.m_pMainWnd = &main;
    main.DestroyWindow();
    // The application forgets the window as it dies, so no pointer to a destroyed main window
    // stays behind.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    MSG m;
    // False means that WM_QUIT was waiting.
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
}

}  // namespace
