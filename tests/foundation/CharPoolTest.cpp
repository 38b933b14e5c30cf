#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/CharPool.h"

TEST(CharPoolTest, ChoosesTheSmallestClassThatHoldsTheRequest) {
    struct Case {
        unsigned requested;
        unsigned block;
    } cases[] = {
        {0, 512},
        {1, 512},
        {512, 512},
        {513, 1024},
        {2048, 2048},
        {4096, 4096},
        {4097, 8192},
        {16384, 16384},
        {16385, 1 << 20},
        {1 << 20, 1 << 20},
        {(1 << 20) + 1, 2 << 20},
        {4 << 20, 4 << 20},
        {8 << 20, 8 << 20},
        {(8 << 20) + 1, 0},
        {0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(vnlCharPool::GetBlockSize(c.requested), c.block) << c.requested;
}

TEST(CharPoolTest, HandsOutWholeBlocksOfEveryClassAndReusesThem) {
    vnlCharPool pool;
    for (size_t size : vnlCharPool::kClassSizes) {
        unsigned classSize = static_cast<unsigned>(size);
        char* block = pool.Alloc(classSize);
        ASSERT_NE(block, nullptr) << size;
        std::memset(block, 0x5A, size);  // the whole class size is usable
        pool.Free(classSize, block);
        EXPECT_EQ(pool.Alloc(classSize), block) << size;  // a returned block is handed out again
        pool.Free(classSize, block);
    }
    EXPECT_EQ(pool.Alloc(1000), nullptr);  // not a class
}

TEST(CharPoolTest, IgnoresBlocksReturnedToTheWrongClassOrFromElsewhere) {
    vnlCharPool pool;
    char* small = pool.Alloc(512);
    char* other = pool.Alloc(1024);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(other, nullptr);

    pool.Free(1024, small);  // belongs to 512: ignored
    pool.Free(1000, small);  // not a class: ignored
    char local[512];
    pool.Free(512, local);  // not from the pool: ignored
    pool.Free(512, nullptr);

    // The 1024 class did not take the foreign block: its next block is a fresh one.
    char* next = pool.Alloc(1024);
    EXPECT_NE(next, small);
    // The 512 class still counts `small` as handed out.
    char* second = pool.Alloc(512);
    EXPECT_NE(second, small);
    pool.Free(512, small);
    pool.Free(512, second);
    pool.Free(1024, other);
    pool.Free(1024, next);
}

TEST(CharPoolTest, ThreadsShareThePoolSafely) {
    vnlCharPool& pool = vnlCharPool::Instance();
    EXPECT_EQ(&pool, &vnlCharPool::Instance());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 2000; ++i) {
                unsigned size = (i % 2) ? 512u : 2048u;
                char* block = pool.Alloc(size);
                ASSERT_NE(block, nullptr);
                std::memset(block, t, size);
                for (unsigned k = 0; k < size; k += 97) ASSERT_EQ(block[k], t);
                pool.Free(size, block);
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

TEST(CharPoolDeathTest, AThreadStillUsingThePoolWhileTheProcessExitsFindsItIntact) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Timer callbacks are never joined: one may take and return a buffer while the process exits.
    EXPECT_EXIT(
        {
            vnlCharPool& pool = vnlCharPool::Instance();
            std::atomic<bool> running{false};
            std::thread([&pool, &running] {
                for (;;) {
                    pool.Free(512, pool.Alloc(512));
                    running = true;
                }
            }).detach();
            while (!running) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
