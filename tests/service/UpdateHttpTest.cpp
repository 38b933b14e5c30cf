/*
 * Checks how update files reach the program folder: downloads from a local HTTPS service, writes
 * that go through a temporary file and a backup, the hours in which updates may run, and the
 * saving of JSON. Tests prepare files in the fixture's program folder, make the call, then compare
 * contents and often the whole folder listing, so that a leftover temporary or backup shows up as
 * an extra name. Write2FILE answers 0 for success and 899 for the failures tested here, with the
 * reason in its error text. The HTTPS service is shared between tests, so its recorded requests
 * are cleared before each one.
 */
#include "service/UpdateHttp.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>

#include "platform/Clock.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/HttpsTestSupport.h"

// POSIX leaves this declaration to the program; the spawned processes get their environment
// through it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A fixed time in the past, so a file carrying it cannot be mistaken for one stamped when it was
// written.
constexpr time_t kServerFileTime = 1700000000;

class UpdateHttpTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        Https().ClearRequests();
    }
    // Runs even when an assertion ends a test early, so a hook that makes moves fail cannot reach
    // the next test.
    void TearDown() override {
        service::SetBeforeUpdateMoveForTesting(nullptr);
        ProgramFolderTest::TearDown();
    }

    static devservice::HttpsServer& Https() { return httpstest::SharedService().Https(); }
    // Publishes a file on the local service with a known modification time.
    static void Publish(const std::string& name, const std::string& bytes) {
        std::string file = httpstest::SharedService().Publish(name, bytes);
        struct utimbuf times {
            kServerFileTime, kServerFileTime
        };
        // Must follow the publishing, because writing the file sets its modification time to the
        // present.
        utime(file.c_str(), &times);
    }
    static CString CdnUrl(const std::string& name) { return httpstest::SharedService().WideUrl("/cdn/" + name); }

    // Every name in a folder of the program folder (hidden ones included).
    std::set<std::string> Listing(const std::string& relative) const {
        std::set<std::string> names;
        // Goes one level deep and yields neither "." nor "..", so an empty folder gives an empty
        // set.
        for (const auto& entry : fs::directory_iterator(Native(relative))) names.insert(entry.path().filename());
        return names;
    }
    time_t ModificationTime(const std::string& relative) const {
        // Zeroed first, so a file that cannot be examined gives time 0 and fails the comparison.
        struct stat st {};
        stat(Native(relative).c_str(), &st);
        return st.st_mtime;
    }

    httpstest::ScopedTrust trust_;
};

TEST_F(UpdateHttpTest, DownloadReplacesTheFileWithTheServersTimeAndLeavesNothingBehind) {
    WriteBytes("DAT/TREE/a.tree", "old tree");
    Publish("a.tree", "new tree");
    CString error;
    ASSERT_TRUE(CUpdateHttp::DownloadFile(CdnUrl("a.tree"), u"DAT\\TREE", u"a.tree", error)) << error.ToUtf8();
    EXPECT_EQ("new tree", ReadBytes("DAT/TREE/a.tree"));
    // A temporary or an .old backup left behind would be a second name here.
    EXPECT_EQ(std::set<std::string>{"a.tree"}, Listing("DAT/TREE"));
    EXPECT_EQ(kServerFileTime, ModificationTime("DAT/TREE/a.tree"));
}

TEST_F(UpdateHttpTest, DownloadCreatesMissingFoldersAndKeepsAnExecutableExecutable) {
    MakeFolder("USER");
    Publish("lib.so", "library");
    CString error;
    // The file name may bring folders of its own, with either separator. Only USER exists
    // beforehand; new, deeper, SYS and DLL all have to be made.
    ASSERT_TRUE(CUpdateHttp::DownloadFile(CdnUrl("lib.so"), u"USER\\new\\deeper", u"SYS/DLL\\lib.so", error))
        << error.ToUtf8();
    EXPECT_EQ("library", ReadBytes("USER/new/deeper/SYS/DLL/lib.so"));

    WriteBytes("program.exe", "old program");
    // The new file takes over the mode of the one it replaces; without that an updated program
    // could no longer be started.
    fs::permissions(Native("program.exe"), fs::perms(0755));
    Publish("program.exe", "new program");
    ASSERT_TRUE(CUpdateHttp::DownloadFile(CdnUrl("program.exe"), platform::GetProgramFolder(), u"program.exe", error));
    EXPECT_EQ("new program", ReadBytes("program.exe"));
    EXPECT_EQ(fs::perms(0755), fs::status(Native("program.exe")).permissions() & fs::perms::mask);
}

TEST_F(UpdateHttpTest, AFailedDownloadLeavesNothingNewNotEvenItsFolders) {
    WriteBytes("SYS/SET/SystemSetting.ini", "[UPDATE]\r\nMaxDownloadMB=1\r\n");
    // MaxDownloadMB=1 allows 1048576 bytes, and this file has 1048577, one too many.
    Publish("big.bin", std::string((1u << 20) + 1, 'b'));
    Publish("small.bin", "small");
    struct Case {
        const char* name;
        const char* error;
    } cases[] = {
        {"missing.bin", "CMyCurl::GetFile => HTTP response code said error (HTTP 404)"},
        {"big.bin", "CMyCurl::GetFile => Maximum file size exceeded (limit 1048576 bytes)"},
    };
    for (const Case& c : cases) {
        CString error;
        EXPECT_FALSE(CUpdateHttp::DownloadFile(CdnUrl(c.name), u"DAT\\new\\deeper", CString::FromUtf8(c.name), error));
        EXPECT_EQ(CString::FromUtf8(c.error), error);
        // SYS holds the settings file written above. DAT must be absent, so a failure may not
        // leave even the outermost folder of the target.
        EXPECT_EQ((std::set<std::string>{"SYS"}), Listing("")) << c.name;
    }
    CString error;
    // The same target works with a good file, so the failures above were not caused by the folder.
    ASSERT_TRUE(CUpdateHttp::DownloadFile(CdnUrl("small.bin"), u"DAT\\new\\deeper", u"small.bin", error));
    EXPECT_EQ(std::set<std::string>{"small.bin"}, Listing("DAT/new/deeper"));
}

TEST_F(UpdateHttpTest, ARefusedNameIsNeitherRequestedNorGivenAFolder) {
    Publish("x.bin", "x");
    std::string deep;
    // 815 times six characters is 4890, more than the 4096 that Linux allows for a path.
    for (int i = 0; i < 815; ++i) deep += "level/";
    // The names climb out of the folder, start at a root or a drive, or are too long. A part of
    // 256 bytes exceeds the usual limit of 255. The last name has only 240, but its temporary adds
    // a dot and ".part-", making 247 and leaving eight for the process number, a dash and the
    // counter.
    const std::string refused[] = {"../x.bin",
                                   "sub/../../x.bin",
                                   "/x.bin",
                                   "C:x.bin",
                                   deep + "x.bin",
                                   std::string(256, 'n') + "/x.bin",
                                   "sub/" + std::string(240, 'f')};
    for (const std::string& name : refused) {
        CString error;
        EXPECT_FALSE(CUpdateHttp::DownloadFile(CdnUrl("x.bin"), u"DAT", CString::FromUtf8(name), error));
        // The download reports the writer's own message, so both entry points apply the same rule
        // to names.
        EXPECT_EQ(u"CUpdateHttp::Write2FILE => 檔名不合法(" + CString::FromUtf8(name) + u")", error);
        EXPECT_EQ(899, CUpdateHttp::Write2FILE(u"DAT", CString::FromUtf8(name), "x", 1, error, -1));
    }
    EXPECT_FALSE(Exists("DAT"));
    // Nothing was requested, so the name is checked before the network is used. This relies on
    // SetUp having cleared the record.
    EXPECT_TRUE(Https().Requests().empty());
}

TEST_F(UpdateHttpTest, TheNextWriterRemovesTheTemporariesOfWritersThatDied) {
    // A process that has ended, whose number is not in use.
    pid_t ended = -1;
    char* trueArgs[] = {const_cast<char*>("true"), nullptr};
    ASSERT_EQ(0, posix_spawn(&ended, "/bin/true", nullptr, nullptr, trueArgs, environ));
    // Until it is waited for, an ended child stays a zombie and its number still counts as in use.
    ASSERT_EQ(ended, waitpid(ended, nullptr, 0));
    const std::string dead = std::to_string(ended);
    // The parent of this process serves as a writer that is still running.
    const std::string alive = std::to_string(getppid());
    const std::string stale[] = {".a.tree.part-" + dead + "-0", ".a.tree.part-" + dead + "-17"};
    // The last two do not fit the pattern of a temporary: one has no process number, the other no
    // leading dot.
    const std::string kept[] = {".a.tree.part-" + alive + "-3",  // its writer is still at work
                                ".b.tree.part-" + dead + "-0",   // another file's
                                ".a.tree.part-x", "a.tree.partial"};
    for (const auto& name : stale) WriteBytes("DAT/" + name, "half");
    for (const auto& name : kept) WriteBytes("DAT/" + name, "other");
    CString error;
    ASSERT_EQ(0, CUpdateHttp::Write2FILE(u"DAT", u"a.tree", "tree", 4, error, -1));
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert("a.tree");
    EXPECT_EQ(expected, Listing("DAT"));
}

// A helper process starts writers that replace prog.bin over and over, and reports through a pipe:
// "w" for a write, a line with the writer's process number, and "reaped" once a killed writer is
// gone. Each round kills one writer and then examines the file.
TEST_F(UpdateHttpTest, AWriterKilledAtAnyMomentLeavesTheWholeOldOrNewFile) {
    constexpr int kKills = 200;
    constexpr size_t kSize = 8192;
    // Every version of the file is one repeated letter, so a mixture of old and new bytes can be
    // recognised.
    WriteBytes("prog.bin", std::string(kSize, 'a'));
    // The helper process, with a pipe each way.
    int toChild[2], fromChild[2];
    // Close-on-exec keeps this process's pipe ends out of the helper; the copies made by dup2 for
    // its standard input and output stay open. A helper holding the writing end of its own input
    // would never see that input end.
    ASSERT_EQ(0, pipe2(toChild, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(fromChild, O_CLOEXEC));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<std::string> args = {UPDATE_WRITER_CHILD, root_.string(), "prog.bin", std::to_string(kSize)};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // list has to end with a null.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t helper = -1;
    ASSERT_EQ(0, posix_spawn(&helper, argv[0], &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    // The helper has its own copies. With fromChild[1] still open here, reading would block
    // forever if the helper died, instead of reaching the end.
    close(toChild[0]);
    close(fromChild[1]);
    FILE* in = fdopen(fromChild[0], "r");
    FILE* out = fdopen(toChild[1], "w");
    // Gives an empty string at the end of the pipe, so the loops that skip "w" lines stop and the
    // next assertion fails instead of hanging.
    auto readLine = [&] {
        char line[64] = {};
        return std::fgets(line, sizeof line, in) ? std::string(line) : std::string();
    };

    // The fixed seed repeats the same sequence of write counts; where exactly a kill lands still
    // depends on timing.
    std::mt19937 random(20260305);
    int incomplete = 0;
    for (int round = 0; round < kKills; ++round) {
        std::fputs("start\n", out);
        std::fflush(out);
        std::string line;
        while ((line = readLine()) == "w\n") {
        }
        // Text that is no number becomes 0 and fails the check below. That check must come before
        // kill, which would take 0 as this process's whole group.
        pid_t writer = static_cast<pid_t>(std::atoi(line.c_str()));
        ASSERT_GT(writer, 0) << "round " << round << ": " << line;
        // Let it finish a few writes (none, often), then kill it wherever it is.
        for (int writes = static_cast<int>(random() % 3); writes > 0; --writes) ASSERT_EQ("w\n", readLine());
        // SIGKILL cannot be caught, so the writer gets no chance to tidy up.
        ASSERT_EQ(0, kill(writer, SIGKILL));
        std::fputs("killed\n", out);
        std::fflush(out);
        // Writes reported before the kill may still be waiting in the pipe.
        while ((line = readLine()) == "w\n") {
        }
        // Only after this line is the writer certain to be gone, so the file can be read without
        // it changing.
        ASSERT_EQ("reaped\n", line) << "round " << round;

        std::string bytes = ReadBytes("prog.bin");
        ASSERT_EQ(kSize, bytes.size()) << "round " << round;
        // The size check above also ensures that there is a first byte to compare with.
        ASSERT_EQ(std::string::npos, bytes.find_first_not_of(bytes[0])) << "round " << round;
        // Anything beside prog.bin is what an interrupted write left.
        if (Listing("").size() > 1) ++incomplete;
    }
    // Ends the helper's input, which lets it finish. Waiting for it first could block both sides.
    std::fclose(out);
    int status = 0;
    waitpid(helper, &status, 0);
    std::fclose(in);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Some kills landed inside a write; the next writer clears what they left.
    EXPECT_GT(incomplete, 0);
    CString error;
    std::string last(kSize, 'z');
    ASSERT_EQ(0,
              CUpdateHttp::Write2FILE(platform::GetProgramFolder(), u"prog.bin", last.data(), last.size(), error, -1));
    // The killed writers' processes have ended, so this write removes their temporaries along with
    // its own.
    EXPECT_EQ(std::set<std::string>{"prog.bin"}, Listing(""));
    EXPECT_EQ(last, ReadBytes("prog.bin"));
}

TEST_F(UpdateHttpTest, AMissingFileOnTheServerFailsAndKeepsThePreviousFile) {
    WriteBytes("DAT/TREE/gone.tree", "previous");
    CString error;
    EXPECT_FALSE(CUpdateHttp::DownloadFile(CdnUrl("gone.tree"), u"DAT\\TREE", u"gone.tree", error));
    EXPECT_EQ(CString(u"CMyCurl::GetFile => HTTP response code said error (HTTP 404)"), error);
    EXPECT_EQ("previous", ReadBytes("DAT/TREE/gone.tree"));
    EXPECT_EQ(std::set<std::string>{"gone.tree"}, Listing("DAT/TREE"));
    // Exactly one request: a missing file is not asked for again.
    EXPECT_EQ(1u, Https().RequestsTo("/cdn/gone.tree").size());
}

TEST_F(UpdateHttpTest, AFailedMovePutsTheBackupBack) {
    // Returning false from the hook makes the move into place fail, a moment that is hard to bring
    // about otherwise.
    service::SetBeforeUpdateMoveForTesting([] { return false; });
    WriteBytes("SYS/SET/switch.ini", "previous");
    CString error;
    EXPECT_EQ(899, CUpdateHttp::Write2FILE(u"SYS\\SET", u"switch.ini", "next", 4, error, -1));
    EXPECT_EQ(CString(u"CUpdateHttp::Write2FILE => 無法開檔案(SYS\\SET\\switch.ini)"), error);
    EXPECT_EQ("previous", ReadBytes("SYS/SET/switch.ini"));
    EXPECT_EQ(std::set<std::string>{"switch.ini"}, Listing("SYS/SET"));

    // Without a previous file nothing is left at all.
    EXPECT_EQ(899, CUpdateHttp::Write2FILE(u"SYS\\SET", u"new.ini", "next", 4, error, -1));
    EXPECT_EQ(std::set<std::string>{"switch.ini"}, Listing("SYS/SET"));
}

TEST_F(UpdateHttpTest, AStaleBackupIsReplacedAndOneThatCannotBeRemovedStopsTheWrite) {
    WriteBytes("a.txt", "current");
    WriteBytes("a.txt.old", "stale");
    CString error;
    ASSERT_EQ(0, CUpdateHttp::Write2FILE(platform::GetProgramFolder(), u"a.txt", "next", 4, error, -1));
    EXPECT_EQ("next", ReadBytes("a.txt"));
    EXPECT_FALSE(Exists("a.txt.old"));

    // A folder with something in it cannot be deleted like a file, so the backup's place stays
    // taken. The write has to stop before it touches b.txt.
    MakeFolder("b.txt.old/inside");
    WriteBytes("b.txt", "current");
    EXPECT_EQ(899, CUpdateHttp::Write2FILE(platform::GetProgramFolder(), u"b.txt", "next", 4, error, -1));
    // Only the ends of the message are compared, because the path between them depends on the
    // test's folder.
    EXPECT_THAT(error.ToUtf8(), ::testing::StartsWith("CUpdateHttp::Write2FILE => 無法刪除舊檔("));
    EXPECT_THAT(error.ToUtf8(), ::testing::EndsWith("b.txt.old)"));
    EXPECT_EQ("current", ReadBytes("b.txt"));
}

TEST_F(UpdateHttpTest, WritesOnlyInsideTheTargetFolder) {
    MakeFolder("DAT/TREE");
    // Both separators count as such, also on Linux, where a backslash could be an ordinary
    // character of a name. Empty parts, a lone dot and a name that ends in a separator are refused
    // too.
    const char16_t* refused[] = {u"../escape.txt",
                                 u"..\\escape.txt",
                                 u"sub/../../escape.txt",
                                 u"/tmp/escape.txt",
                                 u"\\escape.txt",
                                 u"C:\\escape.txt",
                                 u"C:escape.txt",
                                 u"",
                                 u"..",
                                 u"sub/",
                                 u"sub//x.txt",
                                 u"./x.txt"};
    for (const char16_t* name : refused) {
        CString error;
        EXPECT_EQ(899, CUpdateHttp::Write2FILE(u"DAT\\TREE", name, "x", 1, error, -1)) << CString(name).ToUtf8();
        EXPECT_EQ(u"CUpdateHttp::Write2FILE => 檔名不合法(" + CString(name) + u")", error);
    }
    // Catches a refused name that was taken literally and became an oddly named file inside the
    // target; the next line catches one that got out of it.
    EXPECT_TRUE(Listing("DAT/TREE").empty());
    EXPECT_EQ(std::set<std::string>{"DAT"}, Listing(""));
    EXPECT_FALSE(fs::exists("/tmp/escape.txt"));

    for (const char16_t* name : {u"plain.tree", u"sub/x.tree", u"sub\\y.tree"}) {
        CString error;
        EXPECT_EQ(0, CUpdateHttp::Write2FILE(u"DAT\\TREE", name, "x", 1, error, -1)) << CString(name).ToUtf8();
    }
    EXPECT_EQ((std::set<std::string>{"plain.tree", "sub"}), Listing("DAT/TREE"));
    EXPECT_EQ((std::set<std::string>{"x.tree", "y.tree"}), Listing("DAT/TREE/sub"));
}

TEST_F(UpdateHttpTest, NoDataIsRefusedAndAnUnknownTimeKeepsTheTimeOfWriting) {
    CString error;
    EXPECT_EQ(899, CUpdateHttp::Write2FILE(platform::GetProgramFolder(), u"a.txt", nullptr, 0, error, -1));
    EXPECT_EQ(CString(u"CUpdateHttp::Write2FILE => fdat->File_Data==NULL"), error);
    EXPECT_FALSE(Exists("a.txt"));

    ASSERT_EQ(0, CUpdateHttp::Write2FILE(platform::GetProgramFolder(), u"a.txt", "x", 1, error, kServerFileTime));
    EXPECT_EQ(kServerFileTime, ModificationTime("a.txt"));
    ASSERT_EQ(0, CUpdateHttp::Write2FILE(platform::GetProgramFolder(), u"a.txt", "y", 1, error, -1));
    // The file replaced here carried the server's time, so this also shows that the old time is
    // not passed on.
    EXPECT_GT(ModificationTime("a.txt"), kServerFileTime);
}

TEST_F(UpdateHttpTest, UpdateWindowFollowsTheSettingsOnTheProcessClock) {
    struct Case {
        const char* settings;  // [UPDATE] lines, or null for no settings file
        WORD hour;
        WORD minute;
        bool allowed;
    };
    // Minutes since midnight: 480 is 8:00 and 1320 is 22:00. Updates may run strictly before the
    // first or strictly after the second, so 7:59 (479) and 22:01 (1321) are allowed while 8:00
    // and 22:00 are not. A missing UpdateBefore acts as 0, and 0:00 is not before that.
    const char* window = "UpdateBefore=480\r\nUpdateAfter=1320\r\n";
    const Case cases[] = {
        {window, 7, 59, true},  {window, 8, 0, false},
        {window, 12, 0, false}, {window, 22, 0, false},
        {window, 22, 1, true},  {"UpdateBefore=0\r\nUpdateAfter=0\r\n", 12, 0, true},
        {nullptr, 12, 0, true}, {"UpdateAfter=1320\r\n", 0, 0, false},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // Without this the case with no settings file would run on the settings of the case
        // before.
        fs::remove(Native("SYS/SET/SystemSetting.ini"), ignored);
        if (c.settings) WriteBytes("SYS/SET/SystemSetting.ini", std::string("[UPDATE]\r\n") + c.settings);
        // The third field is the weekday and the fourth the day: Monday, 5 January.
        platform::FakeClock clock(SYSTEMTIME{2026, 1, 1, 5, c.hour, c.minute, 30, 0});
        platform::SetClockForTesting(&clock);
        EXPECT_EQ(c.allowed, IsUpdateTimeAllowed())
            << (c.settings ? c.settings : "(none)") << c.hour << ":" << c.minute;
        // The clock is a local of this loop, so it must be taken out of use before it is
        // destroyed. The check above is an EXPECT, which lets a failing case still get here.
        platform::SetClockForTesting(nullptr);
    }
}

TEST_F(UpdateHttpTest, SaveJsonFileWritesCompactTextAndReportsFailures) {
    rapidjson::Document document;
    document.Parse(R"({ "ver" : "3", "list" : [ 1, 2 ], "名" : "值" })");
    ASSERT_FALSE(document.HasParseError());
    MakeFolder("DAT");

    EXPECT_TRUE(SaveJsonFile(document, u"DAT\\AlertCondition\\AlertCondition.json"));
    EXPECT_EQ(R"({"ver":"3","list":[1,2],"名":"值"})", ReadBytes("DAT/AlertCondition/AlertCondition.json"));
    // Being longer than the new text, it would leave a tail if the file were overwritten without
    // being cut.
    WriteBytes("DAT/AlertCondition/AlertCondition.json", "a much longer previous content than the new one");
    EXPECT_TRUE(SaveJsonFile(document, u"DAT\\AlertCondition\\AlertCondition.json"));
    EXPECT_EQ(R"({"ver":"3","list":[1,2],"名":"值"})", ReadBytes("DAT/AlertCondition/AlertCondition.json"));
    EXPECT_EQ(std::set<std::string>{"AlertCondition.json"}, Listing("DAT/AlertCondition"));

    // The same text again leaves the file in place (no rewrite); another text replaces it.
    struct stat before {};
    ASSERT_EQ(0, stat((root_ / "DAT/AlertCondition/AlertCondition.json").c_str(), &before));
    EXPECT_TRUE(SaveJsonFile(document, u"DAT\\AlertCondition\\AlertCondition.json"));
    struct stat after {};
    ASSERT_EQ(0, stat((root_ / "DAT/AlertCondition/AlertCondition.json").c_str(), &after));
    // A file moved into place would bring its own inode number, so an equal number shows that no
    // replacement took place.
    EXPECT_EQ(before.st_ino, after.st_ino);
    document["ver"].SetString("4");
    EXPECT_TRUE(SaveJsonFile(document, u"DAT\\AlertCondition\\AlertCondition.json"));
    EXPECT_EQ(R"({"ver":"4","list":[1,2],"名":"值"})", ReadBytes("DAT/AlertCondition/AlertCondition.json"));

    // One missing level is made, two are not; a folder in the file's place cannot be replaced.
    EXPECT_FALSE(SaveJsonFile(document, u"X\\Y\\a.json"));
    EXPECT_FALSE(Exists("X"));
    MakeFolder("DAT/taken.json");
    EXPECT_FALSE(SaveJsonFile(document, u"DAT\\taken.json"));
}

}  // namespace
