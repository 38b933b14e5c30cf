// The runtime's log: switched on and tuned by the resource list, its line format, the level
// threshold, and its rotation into dated backups.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <set>
#include <string>

#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "platform/Files.h"
#include "tests/dui/core/SkinTestSupport.h"

namespace {

// Runs the log against real files in the fixture's folder. A test makes the Log folder, writes
// xml/resource.xml with the settings it needs, starts the system, logs a few lines and then reads
// dui.log and its backups from disk. The list has to be written before Open, since the settings
// come from it. Expected lines and backup names hold a literal time, so these tests depend on the
// clock standing at 2026-01-05 09:00:00. The last test sets up the log manager directly instead of
// through a list.
class DuiLogTest : public SkinTest {
protected:
    // A resource list with the given cfg entries (name, value) and the strings of the banner.
    void WriteList(const std::vector<std::pair<std::string, std::string>>& cfg) {
        // Names and values go into the XML unescaped, so an entry must not hold quotes or markup
        // characters.
        std::string xml =
            "<root><res type='str' name='APP_NAME' value='雲杉七星'/><res type='str' name='APP_VER' value='2.5'/>";
        for (const auto& [name, value] : cfg) xml += "<res type='cfg' name='" + name + "' value='" + value + "'/>";
        WriteText("xml/resource.xml", xml + "</root>");
    }
    DuiSystem* Open() { return &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString()); }

    std::string Log() const { return ReadBytes("Log/dui.log"); }
    // The Log folder must exist, because directory_iterator throws otherwise. The sorted set makes
    // comparisons independent of the order in which the directory lists its files.
    std::set<std::string> Backups() const {
        std::set<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(Native("Log"))) {
            std::string name = item.path().filename().string();
            if (name.rfind("dui.logbak.", 0) == 0) names.insert(name);
        }
        return names;
    }
    // Sets a file's last-write time to `seconds` after 2020-01-01.
    void Age(const std::string& relative, int seconds) const {
        FILETIME time = platform::FileTimeFromUnixSeconds(1577836800LL + seconds);
        CString path = DuiSystem::GetPlatPath() + CString::FromUtf8(relative);
        path.Replace(u'/', u'\\');
        // A failed assertion only leaves this helper; the calling test goes on.
        ASSERT_TRUE(SetFileTime(path, nullptr, nullptr, &time));
    }
};

TEST_F(DuiLogTest, WithoutLogFileNothingIsWritten) {
    MakeFolder("Log");
    // Level 1 lets even the banner through, so only the absent logfile entry can keep the folder
    // empty.
    WriteList({{"loglevel", "1"}});
    Open();
    DuiSystem::LogEvent(DUI_LOG_CRITICAL, u"never");
    EXPECT_TRUE(std::filesystem::is_empty(Native("Log")));
}

TEST_F(DuiLogTest, LevelThresholdDecidesWhatIsWritten) {
    // The banner ranks below an info line: level 2 drops the banner but keeps the info. An empty
    // level filters neither, just like level 1.
    struct {
        const char* level;
        bool banner;
        bool info;
    } cases[] = {{"4", false, false}, {"2", false, true}, {"1", true, true}, {"", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Lines left by the previous case would otherwise satisfy this one's searches.
        std::filesystem::remove_all(Native("Log"));
        MakeFolder("Log");
        WriteList({{"logfile", "Log\\dui.log"}, {"loglevel", c.level}});
        Open();
        DuiSystem::LogEvent(DUI_LOG_INFO, u"info line");
        DuiSystem::LogEvent(DUI_LOG_ERROR, u"error line");
        DuiSystem::Release();
        DuiLogManager::Close();
        std::string log = Log();
        EXPECT_EQ(log.find("------------------雲杉七星-2.5 Start-------------------") != std::string::npos, c.banner);
        EXPECT_EQ(log.find("info line") != std::string::npos, c.info);
        EXPECT_NE(log.find("error line"), std::string::npos);
    }
}

TEST_F(DuiLogTest, LineFormat) {
    MakeFolder("Log");
    WriteList({{"logfile", "Log\\dui.log"}, {"loglevel", "4"}});
    Open();
    DuiSystem::LogEvent(DUI_LOG_ERROR, u"value %d of %s", 7, CString(u"單價"));
    DuiSystem::LogEvent(DUI_LOG_CRITICAL, u"own line feed\n");
    // The message text is cut to 519 characters, and the line feed is still added after the cut.
    // The message before this one brings its own line feed and gets no second one.
    DuiSystem::LogEvent(DUI_LOG_ERROR, u"%s", CString(u'x', 600));
    std::string tid = std::to_string(gettid());
    std::string expected = "ERROR 2026-01-05 09:00:00[" + tid + "] : value 7 of 單價\n" +
                           "CRITICAL 2026-01-05 09:00:00[" + tid + "] : own line feed\n" +
                           "ERROR 2026-01-05 09:00:00[" + tid + "] : " + std::string(519, 'x') + "\n";
    EXPECT_EQ(Log(), expected);
}

TEST_F(DuiLogTest, FullFileIsRotatedBeforeTheNextLine) {
    MakeFolder("Log");
    WriteList({{"logfile", "Log\\dui.log"}, {"loglevel", "4"}, {"logFileSize", "1"}, {"logFileNumber", "2"}});
    Open();
    // Each line takes a little over 130 bytes, so the eighth passes the 1024 bytes that a
    // logFileSize of 1 stands for.
    std::string line(100, 'a');
    while (Log().size() <= 1024) DuiSystem::LogEvent(DUI_LOG_ERROR, u"%S", line);
    std::string full = Log();
    // The size is checked before a line is written, so the line that crosses the limit stays in
    // the old file.
    EXPECT_TRUE(Backups().empty());
    DuiSystem::LogEvent(DUI_LOG_ERROR, u"first of the new file");
    ASSERT_EQ(Backups(), std::set<std::string>{"dui.logbak.2026-01-05-09-00-00.log"});
    EXPECT_EQ(ReadBytes("Log/dui.logbak.2026-01-05-09-00-00.log"), full);
    EXPECT_EQ(Log().find("ERROR"), 0u);
    EXPECT_NE(Log().find("first of the new file"), std::string::npos);
    EXPECT_EQ(Log().find("aaaa"), std::string::npos);
}

TEST_F(DuiLogTest, MissingSizeSettingKeepsTheDefaultLimit) {
    MakeFolder("Log");
    WriteList({{"logfile", "Log\\dui.log"}, {"loglevel", "4"}});
    Open();
    // These lines add up to roughly 2 KB, which would already rotate under a logFileSize of 1.
    for (int i = 0; i < 50; ++i) DuiSystem::LogEvent(DUI_LOG_ERROR, u"line %d", i);
    EXPECT_TRUE(Backups().empty());
    EXPECT_NE(Log().find("line 0\n"), std::string::npos);
}

TEST_F(DuiLogTest, RotationKeepsTheNewestBackups) {
    MakeFolder("Log");
    WriteList({{"logfile", "Log\\dui.log"}, {"loglevel", "4"}, {"logFileSize", "1"}, {"logFileNumber", "5"}});
    Open();
    // Six older backups whose names do not sort as their times do, and a file of another log.
    const char* old[] = {"dui.logbak.2025-12-31-00-00-06.log", "dui.logbak.2025-12-31-00-00-01.log",
                         "dui.logbak.2025-12-31-00-00-05.log", "dui.logbak.2025-12-31-00-00-02.log",
                         "dui.logbak.2025-12-31-00-00-04.log", "dui.logbak.2025-12-31-00-00-03.log"};
    // Times follow the array index: old[0], named 06, is the oldest and old[1], named 01, the
    // next. Pruning by name would remove 01 and 02 instead of 06 and 01.
    for (int i = 0; i < 6; ++i) {
        WriteBytes(std::string("Log/") + old[i], "old");
        Age(std::string("Log/") + old[i], i);
    }
    // As old as the oldest backup, so pruning that ignored the base name could take it.
    WriteBytes("Log/other.logbak.2025-01-01-00-00-00.log", "not ours");
    Age("Log/other.logbak.2025-01-01-00-00-00.log", 0);
    // Already past 1024 bytes, so the very next event rotates.
    WriteBytes("Log/dui.log", std::string(2000, 'z'));

    DuiSystem::LogEvent(DUI_LOG_ERROR, u"after rotation");
    // Seven backups after the rename: the two oldest by time go.
    EXPECT_EQ(Backups(), (std::set<std::string>{old[2], old[3], old[4], old[5], "dui.logbak.2026-01-05-09-00-00.log"}));
    EXPECT_TRUE(Exists("Log/other.logbak.2025-01-01-00-00-00.log"));
}

TEST_F(DuiLogTest, TwoRotationsWithinOneSecondKeepBothBackups) {
    MakeFolder("Log");
    WriteList({{"logfile", "Log\\dui.log"}, {"loglevel", "4"}, {"logFileSize", "1"}, {"logFileNumber", "5"}});
    Open();
    WriteBytes("Log/dui.log", std::string(2000, '1'));
    DuiSystem::LogEvent(DUI_LOG_ERROR, u"after the first");
    WriteBytes("Log/dui.log", std::string(2000, '2'));
    DuiSystem::LogEvent(DUI_LOG_ERROR, u"after the second");
    // Backup names resolve only to the second; without the _1 suffix the second rotation would
    // collide with the first backup.
    EXPECT_EQ(Backups(),
              (std::set<std::string>{"dui.logbak.2026-01-05-09-00-00.log", "dui.logbak.2026-01-05-09-00-00_1.log"}));
    EXPECT_EQ(ReadBytes("Log/dui.logbak.2026-01-05-09-00-00.log"), std::string(2000, '1'));
    EXPECT_EQ(ReadBytes("Log/dui.logbak.2026-01-05-09-00-00_1.log"), std::string(2000, '2'));
}

TEST_F(DuiLogTest, FirstPathFixesTheBackupFolderAndName) {
    MakeFolder("Log");
    MakeFolder("Other");
    DuiLogManager& log = DuiLogManager::Instance();
    // A path without a folder is refused and the log stays off.
    log.SetLogFile(u"no-folder.log");
    EXPECT_FALSE(log.IsOn());
    log.SetLogFile(DuiSystem::GetPlatPath() + u"Log\\dui.v2.log");
    EXPECT_TRUE(log.IsOn());
    log.SetLogFile(DuiSystem::GetPlatPath() + u"Other\\second.log");
    log.SetLevel(DUI_LOG_DEBUG);
    // The setter counts bytes, unlike the list's logFileSize: the two bytes written below already
    // exceed it.
    log.SetFileSize(1);
    WriteBytes("Other/second.log", "xx");
    DuiSystem::LogEvent(DUI_LOG_DEBUG, u"line");
    // The line went to the new file; the backup took the first folder and base name.
    EXPECT_NE(ReadBytes("Other/second.log").find("DEBUG"), std::string::npos);
    // Only the last extension is dropped from the base name, so dui.v2.log gives dui.v2.
    EXPECT_TRUE(Exists("Log/dui.v2.logbak.2026-01-05-09-00-00.log"));
}

}  // namespace
