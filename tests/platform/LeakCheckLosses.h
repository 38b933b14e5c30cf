// The ways the leak check tests lose a block: each its own size, so that a report names the block the
// test expects. Shared by the leak check probe (a test program) and the library preloaded into the
// program (tests/shell/ProgramGuiTest.cpp).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace leakcheck {

constexpr size_t kWhileRunning = 4201;
constexpr size_t kStaticDestructor = 4202;
constexpr size_t kExitHandler = 4203;
constexpr size_t kThreadEndingAtExit = 4204;

// Clears the stack below the caller, where a copy of a lost block's address could stay and, within
// the range the checker scans later, keep the block from counting as lost.
[[gnu::noinline]] inline void ClearStackBelow() {
    volatile char scratch[16384];
    for (volatile char& byte : scratch) byte = 0;
}

[[gnu::noinline]] inline void AllocateAndDrop(size_t bytes) {
    [[maybe_unused]] void* volatile block = std::malloc(bytes);
    block = nullptr;
}

inline void Lose(size_t bytes) {
    AllocateAndDrop(bytes);
    ClearStackBelow();
}

// Loses its block when destroyed, at exit.
struct LosesAtDestruction {
    ~LosesAtDestruction() { Lose(kStaticDestructor); }
};

inline void LoseInAnExitHandler() {
    std::atexit([] { Lose(kExitHandler); });
}

// A thread that waits parked until the object goes (at exit), then loses a block as it ends; the
// destructor joins it.
class ThreadEndedAtExit {
public:
    ThreadEndedAtExit()
        : thread_([this] {
              {
                  std::unique_lock<std::mutex> lock(mutex_);
                  stop_.wait(lock, [this] { return stopping_; });
              }
              Lose(kThreadEndingAtExit);
          }) {}
    ~ThreadEndedAtExit() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace leakcheck
