// Preloaded into the program by its leak check test (ProgramGuiTest): loses one block in the way
// QV_TEST_LOSE names, "start" as the program starts, "static", "atexit" or "thread" on its way out
// (tests/platform/LeakCheckLosses.h). The processes the program starts get neither variable.
#include <cstdlib>
#include <string>

#include "tests/platform/LeakCheckLosses.h"

namespace {

[[gnu::constructor]] void LoseAsTold() {
    const char* named = std::getenv("QV_TEST_LOSE");
    const std::string way = named ? named : "";
    unsetenv("QV_TEST_LOSE");
    unsetenv("LD_PRELOAD");
    if (way == "start") {
        leakcheck::Lose(leakcheck::kWhileRunning);
    } else if (way == "static") {
        static leakcheck::LosesAtDestruction object;
    } else if (way == "atexit") {
        leakcheck::LoseInAnExitHandler();
    } else if (way == "thread") {
        static leakcheck::ThreadEndedAtExit thread;
    }
}

}  // namespace
