#include "platform/Tasks.h"

#include "platform/TimerPool.h"

namespace platform {

bool PostWorkerTask(Task task) {
    if (!task) return false;
    // The pool's callbacks are copyable functions; the task has one owner, the pool's timer, which
    // runs it once (a one-shot due now is never cancelled) and frees it with the timer.
    auto owned = std::make_shared<Task>(std::move(task));
    TimerSpec spec;
    spec.due = std::chrono::milliseconds(0);
    spec.callback = [owned](uint32_t) {
        Task run = std::move(*owned);
        run();
    };
    return TimerPool::Instance().Add(std::move(spec)) != 0;
}

}  // namespace platform
