// The gate in front of a plug-in module: closing it waits for the calls inside, so the module can be
// freed right after, and turns every later call away.
#include "platform/ModuleGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Module.h"
#include "platform/Paths.h"
#include "tests/platform/TestSync.h"

namespace {

TEST(ModuleCallGateTest, ClosingWaitsForTheCallInsideBeforeTheModuleIsFreed) {
    HMODULE module = LoadLibrary(platform::ToWindowsPath(TEST_MODULE_PATH));
    ASSERT_NE(module, nullptr);
    auto answer = platform::GetProcAddressAs<int (*)(int)>(module, "QvTestModuleAnswer");
    ASSERT_NE(answer, nullptr);

    platform::ModuleCallGate gate;
    testsync::Gate release;
    std::atomic<bool> inside{false};
    std::atomic<int> result{0};
    std::thread caller([&] {
        platform::ModuleCallGate::Pass pass = gate.Enter();
        if (!pass) return;
        inside = true;
        release.Wait();
        result = answer(1);  // the module's code: it must still be there
    });
    ASSERT_TRUE(testsync::Eventually([&] { return inside.load(); }));

    // What the shutdown does: close the gate, then free the module.
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        EXPECT_TRUE(gate.Close(INFINITE));
        closed = true;
        FreeLibrary(module);
    });
    ASSERT_TRUE(testsync::Eventually([&] { return gate.IsClosed(); }));
    EXPECT_FALSE(closed.load()) << "the gate closed while a call was inside";
    EXPECT_FALSE(gate.Enter()) << "a closed gate lets a new call in";

    release.Open();
    caller.join();
    closer.join();
    EXPECT_EQ(result.load(), 43);
    EXPECT_TRUE(closed.load());
}

TEST(ModuleCallGateTest, AClosedGateTurnsCallsAwayUntilItOpensAgain) {
    platform::ModuleCallGate gate;
    {
        platform::ModuleCallGate::Pass pass = gate.Enter();
        ASSERT_TRUE(pass);
        // A call inside: a close that may not wait reports that the module is still in use.
        EXPECT_FALSE(gate.Close(0));
    }
    EXPECT_TRUE(gate.Close(0));
    EXPECT_FALSE(gate.Enter());
    gate.Open();
    EXPECT_TRUE(gate.Enter());
}

}  // namespace
