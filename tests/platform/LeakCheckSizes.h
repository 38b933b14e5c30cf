// The sizes of the blocks the leak check probe loses, one for each way, so that its report names the
// block the test expects.
#pragma once

#include <cstddef>

namespace leakcheck {

constexpr size_t kWhileTheTestsRun = 4201;
constexpr size_t kStaticDestructor = 4202;
constexpr size_t kExitHandler = 4203;
constexpr size_t kThreadEndingAtExit = 4204;

}  // namespace leakcheck
