#include "service/UpdateHttp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <set>

#include "platform/Clock.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/HttpsTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr time_t kServerFileTime = 1700000000;

class UpdateHttpTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        Https().ClearRequests();
    }
    void TearDown() override {
        service::SetBeforeUpdateMoveForTesting(nullptr);
        ProgramFolderTest::TearDown();
    }

    static devservice::HttpsServer& Https() { return httpstest::SharedService().Https(); }
    // Publishes a file on the local service with a known modification time.
    static void Publish(const std::string& name, const std::string& bytes) {
        std::string file = httpstest::SharedService().Publish(name, bytes);
        struct utimbuf times {kServerFileTime, kServerFileTime};
        utime(file.c_str(), &times);
    }
    static CString CdnUrl(const std::string& name) { return httpstest::SharedService().WideUrl("/cdn/" + name); }

    // Every name in a folder of the program folder (hidden ones included).
    std::set<std::string> Listing(const std::string& relative) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Native(relative))) names.insert(entry.path().filename());
        return names;
    }
    time_t ModificationTime(const std::string& relative) const {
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
    EXPECT_EQ(std::set<std::string>{"a.tree"}, Listing("DAT/TREE"));
    EXPECT_EQ(kServerFileTime, ModificationTime("DAT/TREE/a.tree"));
}

TEST_F(UpdateHttpTest, DownloadCreatesMissingFoldersAndKeepsAnExecutableExecutable) {
    MakeFolder("USER");
    Publish("lib.so", "library");
    CString error;
    ASSERT_TRUE(CUpdateHttp::DownloadFile(CdnUrl("lib.so"), u"USER\\new\\deeper", u"SYS/DLL\\lib.so", error))
        << error.ToUtf8();
    EXPECT_EQ("library", ReadBytes("USER/new/deeper/SYS/DLL/lib.so"));

    WriteBytes("program.exe", "old program");
    fs::permissions(Native("program.exe"), fs::perms(0755));
    Publish("program.exe", "new program");
    ASSERT_TRUE(CUpdateHttp::DownloadFile(CdnUrl("program.exe"), platform::GetProgramFolder(), u"program.exe", error));
    EXPECT_EQ("new program", ReadBytes("program.exe"));
    EXPECT_EQ(fs::perms(0755), fs::status(Native("program.exe")).permissions() & fs::perms::mask);
}

TEST_F(UpdateHttpTest, AMissingFileOnTheServerFailsAndKeepsThePreviousFile) {
    WriteBytes("DAT/TREE/gone.tree", "previous");
    CString error;
    EXPECT_FALSE(CUpdateHttp::DownloadFile(CdnUrl("gone.tree"), u"DAT\\TREE", u"gone.tree", error));
    EXPECT_EQ(CString(u"CMyCurl::GetFile => HTTP response code said error (HTTP 404)"), error);
    EXPECT_EQ("previous", ReadBytes("DAT/TREE/gone.tree"));
    EXPECT_EQ(std::set<std::string>{"gone.tree"}, Listing("DAT/TREE"));
    EXPECT_EQ(1u, Https().RequestsTo("/cdn/gone.tree").size());
}

TEST_F(UpdateHttpTest, AFailedMovePutsTheBackupBack) {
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

    MakeFolder("b.txt.old/inside");
    WriteBytes("b.txt", "current");
    EXPECT_EQ(899, CUpdateHttp::Write2FILE(platform::GetProgramFolder(), u"b.txt", "next", 4, error, -1));
    EXPECT_THAT(error.ToUtf8(), ::testing::StartsWith("CUpdateHttp::Write2FILE => 無法刪除舊檔("));
    EXPECT_THAT(error.ToUtf8(), ::testing::EndsWith("b.txt.old)"));
    EXPECT_EQ("current", ReadBytes("b.txt"));
}

TEST_F(UpdateHttpTest, WritesOnlyInsideTheTargetFolder) {
    MakeFolder("DAT/TREE");
    const char16_t* refused[] = {u"../escape.txt", u"..\\escape.txt", u"sub/../../escape.txt", u"/tmp/escape.txt",
                                 u"\\escape.txt", u"C:\\escape.txt", u"C:escape.txt", u"", u"..", u"sub/",
                                 u"sub//x.txt", u"./x.txt"};
    for (const char16_t* name : refused) {
        CString error;
        EXPECT_EQ(899, CUpdateHttp::Write2FILE(u"DAT\\TREE", name, "x", 1, error, -1)) << CString(name).ToUtf8();
        EXPECT_EQ(u"CUpdateHttp::Write2FILE => 檔名不合法(" + CString(name) + u")", error);
    }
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
    EXPECT_GT(ModificationTime("a.txt"), kServerFileTime);
}

TEST_F(UpdateHttpTest, UpdateWindowFollowsTheSettingsOnTheProcessClock) {
    struct Case {
        const char* settings;  // [UPDATE] lines, or null for no settings file
        WORD hour;
        WORD minute;
        bool allowed;
    };
    const char* window = "UpdateBefore=480\r\nUpdateAfter=1320\r\n";
    const Case cases[] = {
        {window, 7, 59, true},   {window, 8, 0, false},  {window, 12, 0, false},
        {window, 22, 0, false},  {window, 22, 1, true},  {"UpdateBefore=0\r\nUpdateAfter=0\r\n", 12, 0, true},
        {nullptr, 12, 0, true},  {"UpdateAfter=1320\r\n", 0, 0, false},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove(Native("SYS/SET/SystemSetting.ini"), ignored);
        if (c.settings) WriteBytes("SYS/SET/SystemSetting.ini", std::string("[UPDATE]\r\n") + c.settings);
        platform::FakeClock clock(SYSTEMTIME{2026, 1, 1, 5, c.hour, c.minute, 30, 0});
        platform::SetClockForTesting(&clock);
        EXPECT_EQ(c.allowed, IsUpdateTimeAllowed()) << (c.settings ? c.settings : "(none)") << c.hour << ":" << c.minute;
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
    WriteBytes("DAT/AlertCondition/AlertCondition.json", "a much longer previous content than the new one");
    EXPECT_TRUE(SaveJsonFile(document, u"DAT\\AlertCondition\\AlertCondition.json"));
    EXPECT_EQ(R"({"ver":"3","list":[1,2],"名":"值"})", ReadBytes("DAT/AlertCondition/AlertCondition.json"));
    EXPECT_EQ(std::set<std::string>{"AlertCondition.json"}, Listing("DAT/AlertCondition"));

    // One missing level is made, two are not; a folder in the file's place cannot be replaced.
    EXPECT_FALSE(SaveJsonFile(document, u"X\\Y\\a.json"));
    EXPECT_FALSE(Exists("X"));
    MakeFolder("DAT/taken.json");
    EXPECT_FALSE(SaveJsonFile(document, u"DAT\\taken.json"));
}

}  // namespace
