// The user's dialog-mode file: its names (the user key, the last five characters, user ids that would
// leave the folder), the move of a file of the earlier name, the mode read from it; and the main loop,
// which leaves the file alone when the main window closes for good.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "shell/LoginStage.h"
#include "shell/QVApp.h"
#include "shell/UsageTime.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

struct NamesCase {
    const char* name;
    const char16_t* uid;
    const char16_t* productCode;
    const char16_t* loginId;
    const char16_t* isRenameFile;
    const char16_t* userKey;
    const char16_t* current;
    const char16_t* earlier;
    bool useCurrent;
};

TEST(DialogModeFileNamesTest, FollowTheUserKeyAndTheEdition) {
    const NamesCase cases[] = {
        {"the service's user id", u"U20240001", u"PLNX", u"A123456789", u"", u"U20240001",
         u"\\WPLNX40001_dialog_mode.ini", u"\\U20240001_dialog_mode.ini", true},
        {"no user id: W, product code and login id", u"", u"PLNX", u"A123456789", u"", u"WPLNXA123456789",
         u"\\WPLNX56789_dialog_mode.ini", u"\\WPLNXA123456789_dialog_mode.ini", true},
        {"a key shorter than five characters", u"U7", u"PLNX", u"", u"", u"U7", u"\\WPLNXU7_dialog_mode.ini",
         u"\\U7_dialog_mode.ini", true},
        {"the maker's edition keeps the earlier name", u"U20240001", u"VNL", u"", u"", u"U20240001",
         u"\\WVNL40001_dialog_mode.ini", u"\\U20240001_dialog_mode.ini", false},
        {"unless its skin asks for the new one", u"U20240001", u"VNL", u"", u"1", u"U20240001",
         u"\\WVNL40001_dialog_mode.ini", u"\\U20240001_dialog_mode.ini", true},
        {"separators in a user id stay in the folder", u"../../SYS/x", u"PLNX", u"", u"", u".._.._SYS_x",
         u"\\WPLNXSYS_x_dialog_mode.ini", u"\\.._.._SYS_x_dialog_mode.ini", true},
        {"and in a login id", u"", u"PLNX", u"..\\..\\a", u"", u"WPLNX.._.._a", u"\\WPLNX_.._a_dialog_mode.ini",
         u"\\WPLNX.._.._a_dialog_mode.ini", true},
    };
    for (const NamesCase& c : cases) {
        DialogModeFileNames names = MakeDialogModeFileNames(c.uid, c.productCode, c.loginId, c.isRenameFile);
        EXPECT_EQ(names.userKey, c.userKey) << c.name;
        EXPECT_EQ(names.current, c.current) << c.name;
        EXPECT_EQ(names.earlier, c.earlier) << c.name;
        EXPECT_EQ(names.useCurrent, c.useCurrent) << c.name;
    }
}

class DialogModeFileTest : public updatetest::UpdateShellTest {
protected:
    void SetUp() override {
        UpdateShellTest::SetUp();
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) {
            r.info.uid = u"U20240001";
            r.info.pid = u"PLNX";
            r.info.login_id = u"A123456789";
        });
    }
    std::filesystem::path Scr() const { return root_ / "USER" / "SCR"; }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteMode(const std::string& name, const std::string& mode) {
        std::filesystem::create_directories(Scr());
        std::ofstream(Scr() / name, std::ios::binary) << "[dialog]\r\nmode=" << mode << "\r\n";
    }
};

TEST_F(DialogModeFileTest, AFileOfTheEarlierNameMovesToTheNewOneUnlessTheNewOneExists) {
    // The first run of this version: the earlier file becomes the new one.
    WriteMode("U20240001_dialog_mode.ini", "2");
    CString file = ChooseDialogModeFile();
    EXPECT_EQ(file, platform::GetProgramFolder() + u"\\USER\\SCR\\WPLNX40001_dialog_mode.ini");
    EXPECT_EQ(ReadDialogMode(file), 2);
    EXPECT_FALSE(std::filesystem::exists(Scr() / "U20240001_dialog_mode.ini"));

    // An earlier file that turns up again does not overwrite the new one, and goes.
    WriteMode("U20240001_dialog_mode.ini", "1");
    file = ChooseDialogModeFile();
    EXPECT_EQ(ReadDialogMode(file), 2);
    EXPECT_FALSE(std::filesystem::exists(Scr() / "U20240001_dialog_mode.ini"));
}

TEST_F(DialogModeFileTest, TheMakersEditionKeepsTheEarlierFileAndMakesTheFolders) {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) { r.info.pid = u"VNL"; });
    EXPECT_FALSE(std::filesystem::exists(Scr()));
    CString file = ChooseDialogModeFile();
    EXPECT_TRUE(std::filesystem::is_directory(Scr()));
    EXPECT_EQ(file, platform::GetProgramFolder() + u"\\USER\\SCR\\U20240001_dialog_mode.ini");
}

TEST_F(DialogModeFileTest, TheModeReadsAsADecimalNumber) {
    struct {
        const char* stored;
        int mode;
    } cases[] = {{"1", 1}, {"2", 2}, {"abc", 0}, {"", 0}, {"7", 7}};
    for (const auto& c : cases) {
        WriteMode("WPLNX40001_dialog_mode.ini", c.stored);
        EXPECT_EQ(ReadDialogMode(ChooseDialogModeFile()), c.mode) << c.stored;
    }
    std::filesystem::remove(Scr() / "WPLNX40001_dialog_mode.ini");
    EXPECT_EQ(ReadDialogMode(ChooseDialogModeFile()), 0);
    WriteDialogMode(ChooseDialogModeFile(), 2);
    EXPECT_EQ(ReadDialogMode(ChooseDialogModeFile()), 2);
}

// An application whose start-up notes end at once and whose main window is closed for good as soon as
// its loop runs.
class MainLoopApp : public CQVApp {
public:
    INT_PTR RunStartupNotes() override {
        if (m_pMainWnd) m_pMainWnd->PostMessage(DUI_WM_END_DIALOG, IDOK, 0);
        ++notesRuns;
        return IDOK;
    }
    int notesRuns = 0;
};

TEST_F(DialogModeFileTest, ClosingTheMainWindowForGoodLeavesTheFileAsItWas) {
    StartRuntime(u".\\SYS\\SET\\QV.ui");
    WriteMode("WPLNX40001_dialog_mode.ini", "1");
    const std::string before = Read(Scr() / "WPLNX40001_dialog_mode.ini");
    {
        MainLoopApp app;
        app.RunMainWindow();
        KillUsageTimeTimers();
        EXPECT_EQ(app.notesRuns, 1);
        EXPECT_NE(app.m_pMainWnd, nullptr);
    }
    EXPECT_EQ(Read(Scr() / "WPLNX40001_dialog_mode.ini"), before);
}

}  // namespace
