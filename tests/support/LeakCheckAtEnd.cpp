// Every test program runs its leak check once its tests and their tear-downs are done, before its
// static destructors end the threads it started (platform/LeakCheck.h says why).
#include <gtest/gtest.h>

#include "platform/LeakCheck.h"

namespace {

class LeakCheckAtEnd : public testing::Environment {
public:
    void TearDown() override { platform::CheckLeaksNow(); }
};

// gtest owns the environment.
[[maybe_unused]] testing::Environment* const registered = testing::AddGlobalTestEnvironment(new LeakCheckAtEnd);

}  // namespace
