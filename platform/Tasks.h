// Handing work between the UI thread and the timer pool's threads, with ownership in the types.
//
// A task owns what it captured: a task that runs frees its captures when it is destroyed after the
// run, and a task that never runs (its window died, the window core stopped) is destroyed all the
// same, so a payload carried by a task is freed exactly once whatever happens. Nothing crosses a
// thread as a raw address.
//
//   PostUiTask(window, task)       runs `task` on the UI thread from its message loop, in one order
//                                  with the messages posted before and after it; skipped (destroyed)
//                                  when `window` is gone by its turn.
//   PostWorkerTask(task)           runs `task` on a thread of the timer pool, away from the UI thread.
//   PostWorkerTaskAndReply(window, work, reply)
//                                  runs `work` on the pool, then `reply(result)` on the UI thread;
//                                  the reply is skipped (the result destroyed) when `window` is gone.
//
// A worker starts at once, without waiting for the process clock, and counts as a timer callback for
// WaitForTimersIdle, so a test on the fake clock knows when it has ended. A UI task runs inside the
// retrieval of messages (GetMessage, PeekMessage with PM_REMOVE and no range filter), like a message
// sent from another thread: no loop of the program ever sees it as a message.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/WinUser.h"

namespace platform {

// A move-only callable: it may capture move-only values (unique_ptr payloads), and it cannot be
// copied, so what it owns has one owner.
template <class Signature>
class UniqueFunction;

template <class R, class... Args>
class UniqueFunction<R(Args...)> {
public:
    UniqueFunction() = default;
    UniqueFunction(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    UniqueFunction(F&& f) : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;
    UniqueFunction(const UniqueFunction&) = delete;
    UniqueFunction& operator=(const UniqueFunction&) = delete;

    explicit operator bool() const { return impl_ != nullptr; }
    R operator()(Args... args) { return impl_->Call(std::forward<Args>(args)...); }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual R Call(Args&&... args) = 0;
    };
    template <class F>
    struct Model final : Concept {
        explicit Model(F&& f) : fn(std::move(f)) {}
        explicit Model(const F& f) : fn(f) {}
        R Call(Args&&... args) override {
            if constexpr (std::is_void_v<R>) {
                std::invoke(fn, std::forward<Args>(args)...);  // a result of a void signature is dropped
            } else {
                return std::invoke(fn, std::forward<Args>(args)...);
            }
        }
        F fn;
    };
    std::unique_ptr<Concept> impl_;
};

using Task = UniqueFunction<void()>;

// Queues `task` for the UI thread. `window` null: a task of the thread, run while the window core
// runs. False, with the task destroyed on the calling thread, when the window core is not running or
// `window` is not a live window. Any thread, the UI thread included.
bool PostUiTask(HWND window, Task task);

// Runs `task` on a thread of the timer pool. False (task destroyed) only for an empty task.
bool PostWorkerTask(Task task);

// Runs `work` on a thread of the timer pool, then `reply` with what `work` returned (nothing for a
// void `work`) on the UI thread, unless `window` is gone by then. False when nothing was started.
template <class Work, class Reply>
bool PostWorkerTaskAndReply(HWND window, Work work, Reply reply) {
    using Result = std::invoke_result_t<Work&>;
    return PostWorkerTask([window, work = std::move(work), reply = std::move(reply)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
            PostUiTask(window, std::move(reply));
        } else {
            PostUiTask(window, [reply = std::move(reply), result = work()]() mutable { reply(std::move(result)); });
        }
    });
}

}  // namespace platform
