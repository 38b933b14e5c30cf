// Profile writes across processes: no lost write between two writers, no half file after a kill.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/Profile.h"
#include "tests/platform/ProgramFolderFixture.h"

extern char** environ;

namespace {

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;  // the child's stdout, when asked for
};

Child Spawn(const std::vector<std::string>& args, bool captureOutput = false) {
    std::vector<char*> argv;
    std::string exe = PROFILE_WRITER_CHILD;
    argv.push_back(exe.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (captureOutput) {
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (captureOutput) {
        close(fds[1]);
        child.out = fdopen(fds[0], "r");
    }
    return child;
}

// The child's wait status.
int Wait(const Child& child) {
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (child.out) fclose(child.out);
    return status;
}

}  // namespace

using ProfileProcessTest = ProgramFolderTest;

TEST_F(ProfileProcessTest, TwoProcessesOfFourThreadsLoseNoWrite) {
    WriteBytes("shared.ini", "[Data]\r\n");
    Child a = Spawn({"write", root_.string(), "shared.ini", "a", "4", "20"});
    Child b = Spawn({"write", root_.string(), "SHARED.INI", "b", "4", "20"});
    int statusA = Wait(a), statusB = Wait(b);
    ASSERT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
    ASSERT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
    for (const char16_t* prefix : {u"a", u"b"}) {
        for (int t = 0; t < 4; ++t) {
            for (int i = 0; i < 20; ++i) {
                CString key;
                key.Format(u"%s_t%d_k%d", prefix, t, i);
                EXPECT_EQ(GetPrivateProfileInt(u"Data", key, -1, u"shared.ini"), static_cast<UINT>(i)) << key.ToUtf8();
            }
        }
    }
}

TEST_F(ProfileProcessTest, AFileChangedByAnotherProcessIsReadAgain) {
    // Files written a moment ago are kept at once, so that the second read below is a cached one.
    platform::SetProfileFilesSettledForTesting(true);
    WriteBytes("cached.ini", "[Data]\r\nvalue=1\r\n");
    auto read = [] { return GetPrivateProfileInt(u"Data", u"value", -1, u"CACHED.INI"); };
    EXPECT_EQ(read(), 1u);
    uint64_t parsed = platform::ProfileFilesParsedForTesting();
    EXPECT_EQ(read(), 1u);
    EXPECT_EQ(platform::ProfileFilesParsedForTesting(), parsed);  // taken from the cache

    struct Change {
        const char* what;
        std::vector<std::string> args;
        UINT value;
    } changes[] = {
        {"replaced by the writer of another process", {"set", root_.string(), "cached.ini", "value", "2"}, 2},
        {"rewritten in place by another process",
         {"overwrite", root_.string(), "cached.ini", "[Data]\r\nvalue=345\r\n"},
         345},
    };
    for (const Change& change : changes) {
        int status = Wait(Spawn(change.args));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << change.what;
        EXPECT_EQ(read(), change.value) << change.what;
        parsed = platform::ProfileFilesParsedForTesting();
        EXPECT_EQ(read(), change.value) << change.what;
        EXPECT_EQ(platform::ProfileFilesParsedForTesting(), parsed) << change.what;
    }
    // A write of this process drops what it replaced.
    ASSERT_TRUE(WritePrivateProfileString(u"Data", u"value", u"4", u"cached.ini"));
    EXPECT_EQ(read(), 4u);
    platform::SetProfileFilesSettledForTesting(false);
}

TEST_F(ProfileProcessTest, WriterKilledMidWriteLeavesTheOldFile) {
    std::string old = "[Data]\r\n";
    for (int i = 0; i < 200; ++i) old += "key" + std::to_string(i) + "=" + std::string(50, 'v') + "\r\n";
    WriteBytes("kill.ini", old);
    Child child = Spawn({"interrupt", root_.string(), "kill.ini"});
    int status = Wait(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(ReadBytes("kill.ini"), old);
    EXPECT_TRUE(Exists(".kill.ini.tmp"));  // the half-written temporary, never seen by readers

    // The dead writer's lock went with it; the next write succeeds and clears the temporary.
    ASSERT_TRUE(WritePrivateProfileString(u"Data", u"after", u"1", u"kill.ini"));
    EXPECT_EQ(ReadBytes("kill.ini"), old + "after=1\r\n");
    EXPECT_FALSE(Exists(".kill.ini.tmp"));
}

TEST_F(ProfileProcessTest, WriterKilledAtAnyMomentLeavesAWholeFile) {
    for (int round = 0; round < 5; ++round) {
        std::filesystem::remove(Native("loop.ini"));
        Child child = Spawn({"loop", root_.string(), "loop.ini"}, true);
        // Let it finish a few writes (a different number each round), then kill it wherever it is.
        int confirmed = -1;
        for (int i = 0; i <= 3 + round * 4; ++i) ASSERT_EQ(fscanf(child.out, "%d", &confirmed), 1);
        kill(child.pid, SIGKILL);
        Wait(child);
        // Every confirmed key is there, the file parses to the end, and each key is whole.
        std::string bytes = ReadBytes("loop.ini");
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        char16_t keys[8192];
        DWORD n = GetPrivateProfileString(u"Data", nullptr, u"", keys, 8192, u"loop.ini");
        int count = 0;
        for (DWORD i = 0; i < n; i += static_cast<DWORD>(std::u16string(keys + i).size()) + 1) ++count;
        EXPECT_GE(count, confirmed + 1);
        for (int k = 0; k < count; ++k) {
            CString key;
            key.Format(u"k%d", k);
            char16_t value[512];
            EXPECT_EQ(GetPrivateProfileString(u"Data", key, u"", value, 512, u"loop.ini"), 200u) << key.ToUtf8();
        }
    }
}
