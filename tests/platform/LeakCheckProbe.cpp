// The program of the leak check tests, built as every test program is (with LeakCheckAtEnd.cpp). Each
// test loses one block of its own size in one way; run alone, it must end the program with a failure.
//
//   leak_check_probe --gtest_filter=LeakCheckProbe.<test>
#include <gtest/gtest.h>

#include "tests/platform/LeakCheckLosses.h"

namespace {

TEST(LeakCheckProbe, NothingLost) {}

TEST(LeakCheckProbe, LostWhileTheTestsRun) { leakcheck::Lose(leakcheck::kWhileRunning); }

TEST(LeakCheckProbe, LostByAStaticDestructor) { static leakcheck::LosesAtDestruction object; }

TEST(LeakCheckProbe, LostByAnExitHandler) { leakcheck::LoseInAnExitHandler(); }

TEST(LeakCheckProbe, LostByAThreadEndingAtExit) { static leakcheck::ThreadEndedAtExit thread; }

}  // namespace
