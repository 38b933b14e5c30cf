// Every test program runs its first leak check once its tests and their tear-downs are done, while the
// threads it started wait parked; the sanitizer checks again at exit (platform/LeakCheck.h).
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
