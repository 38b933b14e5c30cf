// Tasks between threads on the headless core and the fake clock: UI tasks keep one order with posted
// messages and never reach a loop as messages; a task whose window died, or that was posted while the
// core was stopped, frees what it owns without running; a worker runs away from the UI thread without
// the clock moving, and its reply carries a move-only result or is skipped when its window is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MultimediaTimer.h"
#include "platform/Tasks.h"
#include "tests/platform/TestSync.h"
#include "tests/platform/WindowTestSupport.h"

namespace {

using wintest::Log;

constexpr UINT kProbe = WM_USER + 7;

// A payload that counts its destructions, so a test sees it freed exactly once.
struct Payload {
    explicit Payload(std::atomic<int>& freed) : freed_(freed) {}
    ~Payload() { ++freed_; }
    std::atomic<int>& freed_;
};

class TasksTest : public wintest::WindowTest {
protected:
    // What the recording windows and the tasks saw, in order: "msg:<wParam>" and "task:<n>".
    std::vector<std::string> Seen() const {
        std::vector<std::string> seen;
        size_t task = 0;
        for (const wintest::Received& r : Log()) {
            if (r.msg == kProbe) seen.push_back("msg:" + std::to_string(r.wParam));
            if (r.msg == WM_NULL) seen.push_back("task:" + std::to_string(tasks_[task++]));
        }
        return seen;
    }
    // A task that logs itself among the window's messages.
    platform::Task Marker(HWND window, int n) {
        return [this, window, n] {
            tasks_.push_back(n);
            Log().push_back(wintest::Received{window, WM_NULL, 0, 0});
        };
    }
    std::vector<int> tasks_;
};

TEST_F(TasksTest, UiTasksRunInOrderWithPostedMessagesAndNeverReachTheLoop) {
    HWND window = MakeTop(100, 100, 50, 50);
    PostMessageW(window, kProbe, 1, 0);
    ASSERT_TRUE(platform::PostUiTask(window, Marker(window, 1)));
    std::thread([&] {
        PostMessageW(window, kProbe, 2, 0);
        platform::PostUiTask(nullptr, Marker(window, 2));  // a task of the thread, from another thread
        PostMessageW(window, kProbe, 3, 0);
    }).join();

    // A retrieval with a range filter leaves the tasks queued.
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, kProbe, kProbe, PM_NOREMOVE));
    EXPECT_TRUE(tasks_.empty());

    // The loop receives only the messages; the tasks ran between them.
    std::vector<UINT> received;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message != WM_PAINT) received.push_back(m.message);
        DispatchMessageW(&m);
    }
    EXPECT_EQ(received, (std::vector<UINT>{kProbe, kProbe, kProbe}));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"msg:1", "task:1", "msg:2", "task:2", "msg:3"}));
}

TEST_F(TasksTest, ATaskWhoseWindowDiedOrThatCannotBeQueuedFreesItsPayloadWithoutRunning) {
    std::atomic<int> freed{0};
    bool ran = false;
    HWND window = MakeTop(100, 100, 50, 50);
    ASSERT_TRUE(platform::PostUiTask(window, [&ran, p = std::make_unique<Payload>(freed)] { ran = true; }));
    DestroyWindow(window);
    EXPECT_EQ(freed, 1);
    wintest::Pump();
    EXPECT_FALSE(ran);

    // The window is already gone when the task is posted.
    EXPECT_FALSE(platform::PostUiTask(window, [&ran, p = std::make_unique<Payload>(freed)] { ran = true; }));
    EXPECT_EQ(freed, 2);

    // A task still queued when the core stops, and one posted while it is stopped.
    HWND other = MakeTop(100, 100, 50, 50);
    ASSERT_TRUE(platform::PostUiTask(other, [&ran, p = std::make_unique<Payload>(freed)] { ran = true; }));
    ASSERT_TRUE(platform::PostUiTask(nullptr, [&ran, p = std::make_unique<Payload>(freed)] { ran = true; }));
    platform::ShutdownWindowing();
    EXPECT_EQ(freed, 4);
    EXPECT_FALSE(platform::PostUiTask(nullptr, [&ran, p = std::make_unique<Payload>(freed)] { ran = true; }));
    EXPECT_EQ(freed, 5);
    EXPECT_FALSE(ran);
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
}

TEST_F(TasksTest, AWorkerRunsAwayFromTheUiThreadAndItsReplyGetsTheResultOnTheUiThread) {
    HWND window = MakeTop(100, 100, 50, 50);
    std::atomic<bool> workOnUiThread{true};
    bool replyOnUiThread = false;
    std::string delivered;
    ASSERT_TRUE(platform::PostWorkerTaskAndReply(
        window,
        [&] {
            workOnUiThread = platform::IsUiThread();
            return std::make_unique<std::string>("result");
        },
        [&](std::unique_ptr<std::string> result) {
            replyOnUiThread = platform::IsUiThread();
            delivered = *result;
        }));
    // The fake clock never moved: the worker started at once.
    ASSERT_TRUE(platform::WaitForTimersIdle());
    EXPECT_TRUE(delivered.empty());  // the reply waits for the UI thread's loop
    wintest::Pump();
    EXPECT_FALSE(workOnUiThread);
    EXPECT_TRUE(replyOnUiThread);
    EXPECT_EQ(delivered, "result");
}

TEST_F(TasksTest, AReplyWhoseWindowClosedWhileTheWorkRanIsSkippedAndItsResultFreed) {
    std::atomic<int> freed{0};
    bool replied = false;
    testsync::Gate gate;
    HWND window = MakeTop(100, 100, 50, 50);
    ASSERT_TRUE(platform::PostWorkerTaskAndReply(
        window,
        [&] {
            gate.Wait();
            return std::make_unique<Payload>(freed);
        },
        [&](std::unique_ptr<Payload>) { replied = true; }));
    DestroyWindow(window);
    gate.Open();
    ASSERT_TRUE(platform::WaitForTimersIdle());
    wintest::Pump();
    EXPECT_FALSE(replied);
    EXPECT_EQ(freed, 1);

    // A void work gets a reply without arguments.
    HWND live = MakeTop(100, 100, 50, 50);
    int replies = 0;
    ASSERT_TRUE(platform::PostWorkerTaskAndReply(
        live, [] {}, [&] { ++replies; }));
    ASSERT_TRUE(platform::WaitForTimersIdle());
    wintest::Pump();
    EXPECT_EQ(replies, 1);
}

}  // namespace
