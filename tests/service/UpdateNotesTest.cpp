// "USER\UPDATE\UpdateNote.ini": where each version goes, the defaults of an empty file, and names from
// the service that an ini file cannot hold.
#include "service/UpdateNotes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/HttpsTestSupport.h"

namespace {

class UpdateNotesTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("USER/UPDATE");
    }
    std::string File() const { return ReadBytes("USER/UPDATE/UpdateNote.ini"); }
};

TEST_F(UpdateNotesTest, EachVersionHasItsKey) {
    struct Case {
        const char* name;
        std::function<CString()> get;
        CString empty;  // what the getter gives before anything is written
        std::function<bool(const CString&)> set;
        std::string line;  // the section and line a write of "v1" makes
    };
    const std::vector<Case> cases = {
        {"file list", GetVerTimestamp, u"", SetVerTimestamp, "[VerInfo]\r\nvertimestamp=v1\r\n"},
        {"one file", [] { return GetFileListInfo(u"SYS\\DLL\\a.so"); }, u"",
         [](const CString& v) { return SetFileListInfo(u"SYS\\DLL\\a.so", v); },
         "[FileListInfo]\r\nSYS\\DLL\\a.so=v1\r\n"},
        {"tree list", GetAATreeTimestamp, kNoVersion, SetAATreeTimestamp, "[AATreeVerInfo]\r\nAATreetimestamp=v1\r\n"},
        {"one tree", [] { return GetAATreeVersion(u"a.tree"); }, u"",
         [](const CString& v) { return SetAATreeVersion(u"a.tree", v); }, "[AATreeVerInfo]\r\na.tree=v1\r\n"},
        {"alert conditions", GetConditionVersion, kNoVersion, SetConditionVersion,
         "[AlertSetting]\r\nCondition_Version=v1\r\n"},
        {"securities", [] { return GetJumpPointTimestamp(u"S"); }, kNoVersion,
         [](const CString& v) { return SetJumpPointTimestamp(u"S", v); },
         "[StockJumpPointVerInfo]\r\nStockJumpPointtimestamp=v1\r\n"},
        {"futures", [] { return GetJumpPointTimestamp(u"F"); }, kNoVersion,
         [](const CString& v) { return SetJumpPointTimestamp(u"F", v); },
         "[StockJumpPointVerInfo]\r\nFutureJumpPointtimestamp=v1\r\n"},
        {"options", [] { return GetJumpPointTimestamp(u"O"); }, kNoVersion,
         [](const CString& v) { return SetJumpPointTimestamp(u"O", v); },
         "[StockJumpPointVerInfo]\r\nOptionJumpPointtimestamp=v1\r\n"},
        {"any other letter is securities", [] { return GetJumpPointTimestamp(u"X"); }, kNoVersion,
         [](const CString& v) { return SetJumpPointTimestamp(u"X", v); },
         "[StockJumpPointVerInfo]\r\nStockJumpPointtimestamp=v1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Native("USER/UPDATE/UpdateNote.ini"));
        EXPECT_EQ(c.get(), c.empty);
        ASSERT_TRUE(c.set(u"v1"));
        EXPECT_EQ(File(), c.line);
        EXPECT_EQ(c.get(), u"v1");
        // An empty value reads as the default again.
        ASSERT_TRUE(c.set(u""));
        EXPECT_EQ(c.get(), c.empty);
    }
}

TEST_F(UpdateNotesTest, NamesAnIniFileCannotHoldAreNotWritten) {
    ASSERT_TRUE(SetAATreeTimestamp(u"20240301"));
    ASSERT_TRUE(SetFileListInfo(u"a.dll", u"1"));
    const std::string before = File();
    // Blanks at either end count as the ini reader counts them: a vertical tab or form feed would be
    // trimmed away on reading, and the name would read as the tree version's key.
    for (const char16_t* name : {u"", u"a=b", u"[x]", u";c", u" lead", u"trail ", u"x\r\ny=1", u"AATreetimestamp",
                                 u"aatreeTIMESTAMP", u"\vAATreetimestamp", u"AATreetimestamp\f", u"\tAATreetimestamp",
                                 // The file is written in the ANSI code page (Big5): a byte the list did not decode
                                 // and a character Big5 lacks would be written as "?" and read back as another name.
                                 u"TPEX\uFFFDtree", u"\U0001F332.tree"}) {
        SCOPED_TRACE(CString(name).ToUtf8());
        EXPECT_FALSE(SetAATreeVersion(name, u"99"));
        EXPECT_EQ(File(), before);
    }
    EXPECT_FALSE(SetFileListInfo(u"a.dll=2", u"3"));
    EXPECT_EQ(GetFileListInfo(u"a.dll"), u"1");
    EXPECT_EQ(GetAATreeTimestamp(), u"20240301");
    // A name in Big5's characters is kept under its own name.
    EXPECT_TRUE(SetAATreeVersion(u"上櫃.tree", u"7"));
    EXPECT_EQ(GetAATreeVersion(u"上櫃.tree"), u"7");
    // The timestamp's name is an ordinary file name in the file list's section.
    EXPECT_TRUE(SetFileListInfo(u"AATreetimestamp", u"5"));
}

TEST_F(UpdateNotesTest, MissingFolderIsMade) {
    std::filesystem::remove_all(Native("USER"));
    ASSERT_TRUE(SetVerTimestamp(u"7"));
    EXPECT_EQ(GetVerTimestamp(), u"7");
}

}  // namespace
