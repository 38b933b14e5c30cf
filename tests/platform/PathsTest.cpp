#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/Paths.h"
#include "tests/platform/ProgramFolderFixture.h"

using platform::ResolvePath;

using PathsTest = ProgramFolderTest;

TEST_F(PathsTest, ProgramFolderIsInTheProgramsOwnForm) {
    platform::SetProgramFolderForTesting(u"/opt/qv/");
    EXPECT_EQ(platform::GetProgramFolder(), u"\\opt\\qv");
    EXPECT_EQ(platform::GetProgramPath().Left(8), u"\\opt\\qv\\");
    // A folder built the way the code builds it resolves to the real one.
    EXPECT_EQ(ResolvePath(platform::GetProgramFolder() + u"\\SYS\\SET\\QV.ini"), "/opt/qv/SYS/SET/QV.ini");
    platform::SetProgramFolderForTesting(CString());
    // The real folder is the executable's, whatever the working directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(ResolvePath(platform::GetProgramPath()), exe);
    EXPECT_EQ(ResolvePath(u"x.ini"), std::filesystem::path(exe).parent_path().string() + "/x.ini");
}

TEST_F(PathsTest, ResolvesProgramPathsTable) {
    WriteBytes("user/set/debug.ini", "");
    WriteBytes("SYS/SET/Patch.ui", "");
    WriteBytes("雲杉七星.exe", "");
    WriteBytes("DAT/TREE/Stock.tree", "");
    std::string r = root_.string();
    CString windowsRoot = platform::ToWindowsPath(r);
    struct Case {
        CString path;
        std::string expected;  // relative to the program folder unless it starts with "/"
    } cases[] = {
        {u"USER\\SET\\DEBUG.INI", "user/set/debug.ini"},
        {u".\\SYS\\SET\\Patch.ui", "SYS/SET/Patch.ui"},
        {u"./sys/set/PATCH.UI", "SYS/SET/Patch.ui"},
        {u"USER\\\\SET\\\\\\debug.ini", "user/set/debug.ini"},
        {u"USER\\SET\\..\\SET\\.\\DEBUG.INI", "user/set/debug.ini"},
        {u"USER\\SET\\", "user/set"},
        {u"雲杉七星.EXE", "雲杉七星.exe"},
        {u"dat\\tree\\STOCK.TREE", "DAT/TREE/Stock.tree"},
        // New names keep the case the caller gave; existing folders above them are found.
        {u"USER\\SET\\NEW.INI", "user/set/NEW.INI"},
        {u"USER\\NewDir\\Sub\\File.Txt", "user/NewDir/Sub/File.Txt"},
        // Absolute paths, with or without a drive, and the program folder's own form.
        {windowsRoot + u"\\USER\\SET\\DEBUG.INI", "user/set/debug.ini"},
        {u"C:" + windowsRoot + u"\\Sys\\Set\\patch.ui", "SYS/SET/Patch.ui"},
        {u"..\\" + CString::FromUtf8(root_.filename().string()) + u"\\USER", "user"},
        {u"\\..\\..\\tmp", "/tmp"},
        {u"C:\\", "/"},
        {u".", ""},
    };
    for (const Case& c : cases) {
        std::string expected =
            c.expected.starts_with("/") ? c.expected : (c.expected.empty() ? r : r + "/" + c.expected);
        EXPECT_EQ(ResolvePath(c.path), expected) << c.path.ToUtf8();
        // The lexical part alone changes nothing the resolver finds.
        EXPECT_EQ(ResolvePath(platform::NormalizePath(c.path.View())), expected) << c.path.ToUtf8();
    }
    EXPECT_EQ(ResolvePath(u""), "");
}

TEST(NormalizePathTest, LexicalRulesInTheProgramsForm) {
    struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
        {u"C:\\a\\..\\..\\b", u"C:\\b"},  // ".." stops at the root
        {u"\\opt\\qv\\.\\SYS\\run.exe", u"\\opt\\qv\\SYS\\run.exe"},
        {u"/opt//qv/SYS/", u"\\opt\\qv\\SYS"},
        {u"SYS\\..\\Updater.exe", u"Updater.exe"},
        {u"..\\..\\x\\y", u"..\\..\\x\\y"},  // a relative path may climb out of its folder
        {u"a\\..\\..\\b", u"..\\b"},
        {u".\\", u"."},
        {u"\\..", u"\\"},
        {u"C:", u"C:"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::NormalizePath(c.in), c.out) << CString(c.in).ToUtf8();
}

TEST_F(PathsTest, ExactCaseWinsAndAmbiguityIsStable) {
    WriteBytes("Debug.ini", "a");
    WriteBytes("debug.ini", "b");
    EXPECT_EQ(ResolvePath(u"debug.ini"), Native("debug.ini"));
    EXPECT_EQ(ResolvePath(u"Debug.ini"), Native("Debug.ini"));
    // Neither spelling matches: the first in byte order.
    EXPECT_EQ(ResolvePath(u"DEBUG.INI"), Native("Debug.ini"));
}

TEST_F(PathsTest, NativeHelpers) {
    EXPECT_EQ(platform::NativeParent("/a/b/c"), "/a/b");
    EXPECT_EQ(platform::NativeParent("/c"), "/");
    EXPECT_EQ(platform::NativeFileName("/a/b/c.ini"), "c.ini");
    EXPECT_EQ(platform::ToWindowsPath("/a/雲/c"), u"\\a\\雲\\c");
}
