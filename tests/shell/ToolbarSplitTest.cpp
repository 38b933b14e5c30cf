// The split toolbar's per-user files: their names per user and product, the move from the older names,
// user ids that would leave "USER\SCR", and the last split button's file.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "service/ZRN.h"
#include "shell/ToolbarSplit.h"
#include "shell/UserFiles.h"
#include "tests/platform/ProgramFolderFixture.h"

namespace {

class SplitPageFilesTest : public ProgramFolderTest {
protected:
    void TearDown() override {
        SetUser(u"", u"");
        ProgramFolderTest::TearDown();
    }

    static void SetUser(const CString& uid, const CString& pid) {
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
            records.info.uid = uid;
            records.info.pid = pid;
        });
    }

    // The path of a file of "USER\SCR" as the shell names it.
    static CString ScreenFile(const CString& name) { return platform::GetProgramFolder() + u"\\USER\\SCR\\" + name; }
};

// Without the skin's "IsRenameFile" (no skin is loaded here) the maker's product "VNL" keeps the older
// names; every other product takes "W" + product + the last five characters of the user id. A user id
// or product code that is not a plain file name gives no file at all.
TEST_F(SplitPageFilesTest, NamesPerUserAndProduct) {
    struct Case {
        const char16_t* uid;
        const char16_t* pid;
        const char16_t* button;  // null: no file may be used
        const char16_t* custom3;
    };
    const Case cases[] = {
        {u"A123456789", u"VNL", u"A123456789_toolbar_split.json", u"A123456789_custom_3.json"},
        {u"A123456789", u"QV7", u"WQV756789_toolbar_split.json", u"WQV756789_custom_3.json"},
        {u"789", u"QV7", u"WQV7789_toolbar_split.json", u"WQV7789_custom_3.json"},
        {u"王小明", u"QV7", u"WQV7王小明_toolbar_split.json", u"WQV7王小明_custom_3.json"},
        {u"..", u"VNL", u".._toolbar_split.json", u".._custom_3.json"},  // a plain name after all
        {u"..\\..\\evil", u"VNL", nullptr, nullptr},
        {u"../../evil", u"VNL", nullptr, nullptr},
        {u"a/../../x", u"QV7", nullptr, nullptr},  // the last five characters still hold a separator
        {u"C:evil", u"VNL", nullptr, nullptr},
        {u"A123456789", u"..\\..", nullptr, nullptr},  // the product code is part of the current name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.uid).ToUtf8() + " / " + CString(c.pid).ToUtf8());
        SetUser(c.uid, c.pid);
        EXPECT_EQ(shell::SplitButtonFilePath(), c.button ? ScreenFile(c.button) : CString());
        EXPECT_EQ(shell::CustomPageFilePath(3), c.custom3 ? ScreenFile(c.custom3) : CString());
    }
}

TEST_F(SplitPageFilesTest, RenameRuleTable) {
    struct Case {
        const char16_t* renameFlag;
        const char16_t* pid;
        bool current;
    };
    const Case cases[] = {
        {u"", u"VNL", false}, {u"0", u"VNL", false}, {u"1", u"VNL", true},
        {u"", u"QV7", true},  {u"1", u"QV7", true},  {u"", u"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::UseCurrentUserFileNames(c.renameFlag, c.pid), c.current)
            << CString(c.renameFlag).ToUtf8() << " " << CString(c.pid).ToUtf8();
    }
}

TEST_F(SplitPageFilesTest, OlderFileMovesToTheCurrentNameWithoutOverwriting) {
    SetUser(u"A123456789", u"QV7");
    WriteBytes("USER/SCR/A123456789_toolbar_split.json", R"({"button_name":"toolbar.split.07"})");
    std::string name;
    ASSERT_TRUE(LoadSplitButtonName(name));
    EXPECT_EQ(name, "toolbar.split.07");
    EXPECT_FALSE(Exists("USER/SCR/A123456789_toolbar_split.json"));
    EXPECT_EQ(ReadBytes("USER/SCR/WQV756789_toolbar_split.json"), R"({"button_name":"toolbar.split.07"})");

    // Both present: the current file stays as it is and the older one goes.
    WriteBytes("USER/SCR/A123456789_toolbar_split.json", R"({"button_name":"toolbar.split.02"})");
    ASSERT_TRUE(LoadSplitButtonName(name));
    EXPECT_EQ(name, "toolbar.split.07");
    EXPECT_FALSE(Exists("USER/SCR/A123456789_toolbar_split.json"));

    // The maker's product keeps the older name and moves nothing.
    SetUser(u"A123456789", u"VNL");
    WriteBytes("USER/SCR/A123456789_toolbar_split.json", R"({"button_name":"toolbar.split.05"})");
    ASSERT_TRUE(LoadSplitButtonName(name));
    EXPECT_EQ(name, "toolbar.split.05");
    EXPECT_TRUE(Exists("USER/SCR/A123456789_toolbar_split.json"));
    EXPECT_EQ(ReadBytes("USER/SCR/WQV756789_toolbar_split.json"), R"({"button_name":"toolbar.split.07"})");
}

TEST_F(SplitPageFilesTest, OlderFileIsKeptWhenTheCopyFails) {
    // A folder under the current name makes the copy fail; the user's only copy must survive.
    SetUser(u"A123456789", u"QV7");
    WriteBytes("USER/SCR/A123456789_custom_1.json", R"({"splitXml":"x"})");
    MakeFolder("USER/SCR/WQV756789_custom_1.json");
    shell::ResolveUserFile(true, u"WQV756789_custom_1.json", u"A123456789_custom_1.json");
    EXPECT_EQ(ReadBytes("USER/SCR/A123456789_custom_1.json"), R"({"splitXml":"x"})");
}

TEST_F(SplitPageFilesTest, SplitButtonNameRoundTrip) {
    SetUser(u"A123456789", u"QV7");
    std::string name;
    EXPECT_FALSE(LoadSplitButtonName(name));  // no file yet
    EXPECT_FALSE(Exists("USER"));

    EXPECT_FALSE(SaveSplitButtonName(""));  // nothing to save, nothing written
    EXPECT_FALSE(Exists("USER"));

    ASSERT_TRUE(SaveSplitButtonName("toolbar.split.03"));  // makes USER and USER\SCR
    EXPECT_EQ(ReadBytes("USER/SCR/WQV756789_toolbar_split.json"), R"({"button_name":"toolbar.split.03"})");
    ASSERT_TRUE(LoadSplitButtonName(name));
    EXPECT_EQ(name, "toolbar.split.03");

    // The name travels in the ANSI code page and is stored as UTF-8.
    const std::string ansi = WideToAnsi(u"分割.頁");
    ASSERT_TRUE(SaveSplitButtonName(ansi));
    EXPECT_EQ(ReadBytes("USER/SCR/WQV756789_toolbar_split.json"), "{\"button_name\":\"分割.頁\"}");
    ASSERT_TRUE(LoadSplitButtonName(name));
    EXPECT_EQ(name, ansi);

    // Another user of the same machine has a file of their own.
    SetUser(u"B987654321", u"QV7");
    EXPECT_FALSE(LoadSplitButtonName(name));
    EXPECT_EQ(SavePressedSplitButton(nullptr), false);
}

TEST_F(SplitPageFilesTest, UnusableFilesReadAsNoSavedButton) {
    SetUser(u"A123456789", u"QV7");
    const std::string contents[] = {
        "",
        "{",
        "[\"toolbar.split.01\"]",
        R"({"button_name":3})",
        R"({"other":"toolbar.split.01"})",
        // Arrays nested deeper than any stack holds calls for.
        std::string(200000, '[') + std::string(200000, ']'),
    };
    for (const std::string& content : contents) {
        WriteBytes("USER/SCR/WQV756789_toolbar_split.json", content);
        std::string name = "kept";
        EXPECT_FALSE(LoadSplitButtonName(name)) << content.substr(0, 40);
        EXPECT_EQ(name, "kept");
    }
}

// A new user has no saved button and no custom page: that is no error, and nothing is printed for it.
TEST_F(SplitPageFilesTest, MissingFilesAreNoErrorToPrint) {
    SetUser(u"A123456789", u"QV7");
    testing::internal::CaptureStdout();
    std::string name;
    EXPECT_FALSE(LoadSplitButtonName(name));
    rapidjson::Document document;
    EXPECT_FALSE(ReadJsonFile(document, shell::CustomPageFilePath(1)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SplitPageFilesTest, UserIdWithPathCharactersWritesNothingOutsideItsFolder) {
    SetUser(u"../../evil", u"VNL");
    EXPECT_FALSE(SaveSplitButtonName("toolbar.split.01"));
    std::string name;
    EXPECT_FALSE(LoadSplitButtonName(name));
    EXPECT_FALSE(Exists("evil_toolbar_split.json"));
    EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "evil_toolbar_split.json"));
}

}  // namespace
