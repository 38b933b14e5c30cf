#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/platform/TestSync.h"

namespace {

using platform::Process;

class ProcessTest : public ProgramFolderTest {};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged) {
    // The script's output file goes in as $0, because sh -c gives the first argument after the
    // script that name and only the rest to "$@". printf then ends each argument with a bar, so
    // the empty one shows as two bars in a row.
    std::string out = Native("args");
    // Nothing in an argument is interpreted: blanks, ";", "$(...)", quotes and empty arguments.
    auto p = Process::Spawn(
        {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "c;d", "$(rm -rf x)", "", "\"q\""});
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->Pid(), 0);
    EXPECT_TRUE(p->WaitFor(INFINITE));
    EXPECT_TRUE(p->HasExited());
    EXPECT_EQ(p->ExitCode(), 0);
    EXPECT_EQ(ReadBytes("args"), "a b|c;d|$(rm -rf x)||\"q\"|");
}

TEST_F(ProcessTest, ExitCodesSignalsAndFailures) {
    auto exits = Process::Spawn({"/bin/sh", "-c", "exit 3"});
    ASSERT_NE(exits, nullptr);
    EXPECT_TRUE(exits->WaitFor(INFINITE));
    EXPECT_EQ(exits->ExitCode(), 3);

    // The child starts with default signal handling even where the program ignores a signal.
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec, unlike one with a handler. Without a reset in
    // the child, the shell would survive its own SIGINT and exit with 0. The old action returns
    // right after the spawn, so the test program ignores SIGINT only briefly.
    sigaction(SIGINT, &ignore, &saved);
    auto interrupted = Process::Spawn({"/bin/sh", "-c", "kill -INT $$; exit 0"});
    sigaction(SIGINT, &saved, nullptr);
    ASSERT_NE(interrupted, nullptr);
    EXPECT_TRUE(interrupted->WaitFor(INFINITE));
    // Death by a signal is reported as shells do it: 128 plus the number, here 128 + 2 = 130.
    EXPECT_EQ(interrupted->ExitCode(), 128 + SIGINT);

    int error = 0;
    // A program that cannot be started gives a null pointer and an errno value at once, not a
    // child that exits with 127.
    EXPECT_EQ(Process::Spawn({Native("missing-program")}, &error), nullptr);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(Process::Spawn({}, &error), nullptr);
    EXPECT_EQ(error, EINVAL);
    // A name without a path is not looked up in PATH.
    EXPECT_EQ(Process::Spawn({"sh", "-c", "exit 0"}, &error), nullptr);
}

TEST_F(ProcessTest, TheChildInheritsNoDescriptorOfTheProgram) {
    int fd = open(Native("held").c_str(), O_CREAT | O_RDWR, 0600);  // deliberately inheritable
    // 0 to 2 are the standard streams, which a child may well have open itself; only a higher
    // number proves something about inheritance.
    ASSERT_GE(fd, 3);
    std::string out = Native("fds");
    std::string check =
        "if [ -e /proc/self/fd/" + std::to_string(fd) + " ]; then echo leaked; else echo clean; fi > " + out;
    auto p = Process::Spawn({"/bin/sh", "-c", check});
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->WaitFor(INFINITE));
    close(fd);
    EXPECT_EQ(ReadBytes("fds"), "clean\n");
}

TEST_F(ProcessTest, WaitTimesOutOnTheProcessClock) {
    platform::FakeClock fake;
    platform::SetClockForTesting(&fake);
    auto p = Process::Spawn({"/bin/sleep", "60"});
    ASSERT_NE(p, nullptr);
    bool ended = true;
    // The child sleeps for 60 real seconds, so the wait can only end early through the fake clock
    // reaching 3000 ms. The flag starts as true, so the false below has to come from WaitFor.
    uint64_t waited = testsync::FakeTimeOf(fake, [&] { ended = p->WaitFor(3000); });
    EXPECT_FALSE(ended);
    EXPECT_GE(waited, 3000u);
    EXPECT_FALSE(p->HasExited());
    kill(p->Pid(), SIGKILL);
    EXPECT_TRUE(p->WaitFor(INFINITE));  // the exit itself needs no clock
    EXPECT_EQ(p->ExitCode(), 128 + SIGKILL);
    // The fake clock is a local of this test, so it must be out of use before the test returns.
    platform::SetClockForTesting(nullptr);

    // A child nobody waits for is still collected: dropping the object leaves no zombie.
    auto dropped = Process::Spawn({"/bin/sh", "-c", "exit 0"});
    ASSERT_NE(dropped, nullptr);
    pid_t pid = dropped->Pid();
    dropped.reset();
    // Signal 0 sends nothing and only asks whether the pid exists. A zombie still holds its pid,
    // so the call starts failing only once the child has been collected.
    EXPECT_TRUE(testsync::Eventually([pid] { return kill(pid, 0) != 0; }));
}

TEST(CommandLineTest, SplitsAsWindowsProgramsReadTheirCommandLine) {
    struct Case {
        std::u16string line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"", {}},
        {u"   ", {}},
        {u"a b  c", {u"a", u"b", u"c"}},
        {u"\"C:\\Program Files\\x.exe\" -s", {u"C:\\Program Files\\x.exe", u"-s"}},
        {u"a\\\\b c\\d", {u"a\\\\b", u"c\\d"}},
        {u"\"a\\\"b\"", {u"a\"b"}},
        {u"a\\\\\\\"b", {u"a\\\"b"}},
        {u"a\\\\\"b c\"", {u"a\\b c"}},
        {u"\"\"", {u""}},
        {u"\"a\"\"b\"", {u"a\"b"}},
        {u"\t中文 參數\t", {u"中文", u"參數"}},
    };
    // Backslashes count as escapes only in front of a quote: three and a quote give one backslash
    // and a literal quote, while two and a quote give one backslash and open a quoted part. A
    // doubled quote inside quotes stands for one. The first word follows the same rules as the
    // rest, and "" is an empty argument where a blank line has none.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.args);
    }
}

TEST(ShellOpenTest, OnlyHttpAndHttpsLinksOpen) {
    struct Case {
        const char16_t* url;
        bool openable;
    } cases[] = {
        {u"http://www.example.com", true},
        {u"https://www.example.com/path?q=1&r=2#frag", true},
        {u"HTTPS://Example.com:8443/", true},
        {u"https://user@example.com/", true},
        {u"https://example.com/新聞", true},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"mailto:someone@example.com", false},
        {u"ftp://example.com/", false},
        {u"C:\\Windows\\System32\\calc.exe", false},
        {u"/usr/bin/xterm", false},
        {u"xterm", false},
        {u"", false},
        {u"http:/example.com", false},
        {u"http://", false},
        {u"https://:443/", false},
        {u"https://example.com/a b", false},
        {u"https://example.com/\n", false},
        {u" https://example.com", false},
        {u"https://example.com\\..\\x", false},
        {u"ht tp://example.com", false},
        {u"https2://example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::IsOpenableUrl(c.url), c.openable) << CString(c.url).ToUtf8();
    }
}

TEST(ShellOpenTest, RefusalsAreLoggedAndNothingIsLaunched) {
    std::vector<std::string> launched;
    std::vector<std::string> logged;
    // Records the address instead of starting a browser, so the size of this list shows whether a
    // call got as far as launching.
    platform::SetUrlLauncherForTesting([&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    platform::SetSystemLogHook(
        [&](char level, const CString& text) { logged.push_back(std::string(1, level) + " " + text.ToUtf8()); });

    EXPECT_TRUE(platform::ShellOpen(u"open", u"https://example.com/新聞?x=1"));
    EXPECT_TRUE(platform::ShellOpen(u"", u"http://example.com"));
    ASSERT_EQ(launched.size(), 2u);
    // The launcher receives plain ASCII: each of the two characters becomes its three UTF-8 bytes,
    // percent-encoded, while the query stays as it was.
    EXPECT_EQ(launched[0], "https://example.com/%E6%96%B0%E8%81%9E?x=1");
    EXPECT_TRUE(logged.empty());

    EXPECT_FALSE(platform::ShellOpen(u"runas", u"C:\\setup.exe"));
    EXPECT_FALSE(platform::ShellOpen(u"open", u"file:///etc/passwd"));
    // The link itself would pass; the verb alone gets it refused.
    EXPECT_FALSE(platform::ShellOpen(u"edit", u"https://example.com"));
    EXPECT_EQ(launched.size(), 2u);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_NE(logged[0].find("elevation refused"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("file:///etc/passwd"), std::string::npos) << logged[1];
    EXPECT_EQ(logged[2][0], 'W');

    // The Win32 shape: above 32 when handed to the browser, SE_ERR_ACCESSDENIED when refused.
    EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, u"open", u"https://example.com", nullptr, nullptr, 1)),
              32);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, u"runas", u"/bin/sh", nullptr, nullptr, 1)),
              SE_ERR_ACCESSDENIED);
    // An accepted link whose launch fails gets a code of its own, so callers can tell it from a
    // refusal.
    platform::SetUrlLauncherForTesting([](const std::string&) { return false; });
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, u"open", u"https://example.com", nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);

    // Both hooks hold references to this test's lists and must not outlive them.
    platform::SetUrlLauncherForTesting(nullptr);
    platform::SetSystemLogHook(nullptr);
}

}  // namespace
