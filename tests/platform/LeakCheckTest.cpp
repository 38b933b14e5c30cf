// The leak checks of the sanitizer build fail a program for a block lost at any time: while it runs
// (the check at the end of its run) and on its way out (the sanitizer's check at exit), whether a
// static destructor, an exit handler or a thread ending at exit lost it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/platform/LeakCheckLosses.h"

namespace {

struct ProbeRun {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string output;
};

ProbeRun RunProbe(const std::string& test) {
    ProbeRun run;
    const std::string command = std::string(LEAK_CHECK_PROBE) + " --gtest_filter=LeakCheckProbe." + test + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    const int wait = pclose(pipe);
    if (wait != -1 && WIFEXITED(wait)) run.status = WEXITSTATUS(wait);
    return run;
}

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(LeakCheckTest, ABlockLostAtAnyTimeFailsTheProgram) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
    const struct {
        const char* test;
        size_t bytes;
    } cases[] = {
        {"LostWhileTheTestsRun", leakcheck::kWhileRunning},
        {"LostByAStaticDestructor", leakcheck::kStaticDestructor},
        {"LostByAnExitHandler", leakcheck::kExitHandler},
        {"LostByAThreadEndingAtExit", leakcheck::kThreadEndingAtExit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        const ProbeRun run = RunProbe(c.test);
        EXPECT_EQ(run.status, 1) << run.output;
        // Reported once: a block the first check found ends the program before the exit check.
        EXPECT_EQ(Count(run.output, "Direct leak of " + std::to_string(c.bytes) + " byte(s)"), 1) << run.output;
    }
    // The probe itself loses nothing.
    const ProbeRun clean = RunProbe("NothingLost");
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_EQ(Count(clean.output, "LeakSanitizer"), 0) << clean.output;
}

}  // namespace
