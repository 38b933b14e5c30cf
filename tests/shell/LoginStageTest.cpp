// The user's dialog-mode file as the main loop uses it: its names (the user key, the last five
// characters, user ids that would leave the folder), the move of a file of the earlier name, the mode
// read from it; and the main loop, which leaves the file alone when the main window closes for good.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "shell/QVApp.h"
#include "shell/UsageTime.h"
#include "shell/UserFiles.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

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

TEST_F(DialogModeFileTest, NamesFollowTheUserKeyAndStayInTheFolder) {
    const struct {
        const char* name;
        const char16_t* uid;
        const char16_t* productCode;
        const char16_t* loginId;
        const char16_t* file;  // the file in "USER\SCR", empty when none may be used
    } cases[] = {
        {"the service's user id", u"U20240001", u"PLNX", u"A123456789", u"WPLNX40001_dialog_mode.ini"},
        {"no user id: W, product code and login id", u"", u"PLNX", u"A123456789", u"WPLNX56789_dialog_mode.ini"},
        {"a key shorter than five characters", u"U7", u"PLNX", u"", u"WPLNXU7_dialog_mode.ini"},
        {"the maker's edition keeps the whole key", u"U20240001", u"VNL", u"", u"U20240001_dialog_mode.ini"},
        {"a user id with separators", u"../../SYS/x", u"PLNX", u"", u""},
        {"a login id with separators", u"", u"PLNX", u"..\\..\\a", u""},
    };
    for (const auto& c : cases) {
        ZRN::WriteServiceRecords([&c](const ZRN::ServiceRecords& r) {
            r.info.uid = c.uid;
            r.info.pid = c.productCode;
            r.info.login_id = c.loginId;
        });
        const CString expected =
            CString(c.file).IsEmpty() ? CString() : platform::GetProgramFolder() + u"\\USER\\SCR\\" + c.file;
        EXPECT_EQ(shell::DialogModeFilePath(), expected) << c.name;
        if (!expected.IsEmpty()) continue;
        // A file that may not be used reads as the full layout and takes no write.
        EXPECT_EQ(shell::ReadDialogMode(), 0) << c.name;
        EXPECT_FALSE(shell::WriteDialogMode(2)) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "SYS" / "x_dialog_mode.ini"));
}

TEST_F(DialogModeFileTest, AFileOfTheEarlierNameMovesToTheNewOneUnlessTheNewOneExists) {
    // The first run of this version: the earlier file becomes the new one.
    WriteMode("U20240001_dialog_mode.ini", "2");
    EXPECT_EQ(shell::ReadDialogMode(), 2);
    EXPECT_TRUE(std::filesystem::exists(Scr() / "WPLNX40001_dialog_mode.ini"));
    EXPECT_FALSE(std::filesystem::exists(Scr() / "U20240001_dialog_mode.ini"));

    // An earlier file that turns up again does not overwrite the new one, and goes.
    WriteMode("U20240001_dialog_mode.ini", "1");
    EXPECT_EQ(shell::ReadDialogMode(), 2);
    EXPECT_FALSE(std::filesystem::exists(Scr() / "U20240001_dialog_mode.ini"));
}

TEST_F(DialogModeFileTest, TheModeReadsAsADecimalNumber) {
    struct {
        const char* stored;
        int mode;
    } cases[] = {{"1", 1}, {"2", 2}, {"abc", 0}, {"", 0}, {"7", 7}};
    for (const auto& c : cases) {
        WriteMode("WPLNX40001_dialog_mode.ini", c.stored);
        EXPECT_EQ(shell::ReadDialogMode(), c.mode) << c.stored;
    }
    std::filesystem::remove(Scr() / "WPLNX40001_dialog_mode.ini");
    EXPECT_EQ(shell::ReadDialogMode(), 0);
    EXPECT_TRUE(shell::WriteDialogMode(2));
    EXPECT_EQ(shell::ReadDialogMode(), 2);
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
    // The main window opens the usage time's period; the next test finds none.
    services_.AtEnd(shell::ResetUsageTimeForTesting);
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
