// The program of the leak check tests, built as every test program is (with LeakCheckAtEnd.cpp). Each
// test loses one block of its own size in one way; run alone, it must end the program with a failure.
//
//   leak_check_probe --gtest_filter=LeakCheckProbe.<test>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tests/platform/LeakCheckSizes.h"

namespace {

// Clears the stack below the caller, where a copy of a lost block's address could stay and, within
// the range the checker scans later, keep the block from counting as lost.
[[gnu::noinline]] void ClearStackBelow() {
    volatile char scratch[16384];
    for (volatile char& byte : scratch) byte = 0;
}

[[gnu::noinline]] void AllocateAndDrop(size_t bytes) {
    void* volatile block = std::malloc(bytes);
    block = nullptr;
}

void Lose(size_t bytes) {
    AllocateAndDrop(bytes);
    ClearStackBelow();
}

// Loses its block when destroyed, at exit.
struct LosesAtDestruction {
    ~LosesAtDestruction() { Lose(leakcheck::kStaticDestructor); }
};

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
              Lose(leakcheck::kThreadEndingAtExit);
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

TEST(LeakCheckProbe, NothingLost) {}

TEST(LeakCheckProbe, LostWhileTheTestsRun) { Lose(leakcheck::kWhileTheTestsRun); }

TEST(LeakCheckProbe, LostByAStaticDestructor) { static LosesAtDestruction object; }

TEST(LeakCheckProbe, LostByAnExitHandler) {
    std::atexit([] { Lose(leakcheck::kExitHandler); });
}

TEST(LeakCheckProbe, LostByAThreadEndingAtExit) { static ThreadEndedAtExit thread; }

}  // namespace
