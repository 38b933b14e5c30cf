// What the web views take from the program: the URL a location stands for, and where a download is
// saved: under the download folder only, with a name that cannot leave it, never over a file, never
// in the program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/WebViewSettings.h"
#include "tests/platform/ProgramFolderFixture.h"

namespace {

TEST(WebViewSettingsTest, DownloadNamesStayInsideTheirFolder) {
    struct Case {
        const char* suggested;
        const char* name;
    };
    const Case cases[] = {
        {"report.csv", "report.csv"},
        {"報表 2024.csv", "報表 2024.csv"},
        {"../../SYS/DLL/libplatform.so", "libplatform.so"},
        {"..\\..\\雲杉七星.exe", "雲杉七星.exe"},
        {"/etc/passwd", "passwd"},
        {"..", "download"},
        {".bashrc", "bashrc"},
        {"  ...hidden. ", "hidden"},
        {"a\nb\tc\x7f.txt", "abc.txt"},
        {"C:report.csv", "Creport.csv"},
        {"", "download"},
        {"dir/", "download"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SafeDownloadFileName(c.suggested), c.name) << c.suggested;
    }
    std::string longName(300, 'x');
    EXPECT_EQ(platform::SafeDownloadFileName(longName + ".csv").size(), 200u);
    // A long name is cut between characters.
    std::string chinese;
    for (int i = 0; i < 100; ++i) chinese += "臺";
    std::string cut = platform::SafeDownloadFileName(chinese);
    EXPECT_EQ(cut.size(), 198u);
}

class DownloadDestinationTest : public ProgramFolderTest {
protected:
    void TearDown() override {
        platform::SetDownloadFolderForTesting(std::string());
        ProgramFolderTest::TearDown();
    }
};

TEST_F(DownloadDestinationTest, NewFilesInTheDownloadFolderOnly) {
    TempFolder downloads;
    platform::SetDownloadFolderForTesting(downloads.Path());
    const std::filesystem::path folder = downloads.Path();
    EXPECT_EQ(platform::DownloadDestination("report.csv"), (folder / "report.csv").string());
    std::ofstream(folder / "report.csv") << "taken";
    std::ofstream(folder / "report (2).csv") << "taken";
    EXPECT_EQ(platform::DownloadDestination("report.csv"), (folder / "report (3).csv").string());
    EXPECT_EQ(platform::DownloadDestination("../../report.csv"), (folder / "report (3).csv").string());

    // A download folder in the program folder (or the program folder itself) is never used.
    for (const std::string& inside : {Native("USER"), Native("")}) {
        platform::SetDownloadFolderForTesting(inside);
        EXPECT_EQ(platform::DownloadDestination("report.csv"), "") << inside;
    }
    platform::SetDownloadFolderForTesting("relative/folder");
    EXPECT_EQ(platform::DownloadDestination("report.csv"), "");
}

TEST_F(DownloadDestinationTest, LocationsBecomeUrls) {
    EXPECT_EQ(platform::UrlForLocation(u"https://localhost/index.html"), u"https://localhost/index.html");
    EXPECT_EQ(platform::UrlForLocation(u"about:blank"), u"about:blank");
    EXPECT_EQ(platform::UrlForLocation(u"file:///tmp/a.html"), u"file:///tmp/a.html");
    WriteBytes("web/首頁.html", "<p>x</p>");
    const std::u16string expected =
        u"file://" + std::u16string(CString::FromUtf8(Native("web")).View()) + u"/%E9%A6%96%E9%A0%81.html";
    EXPECT_EQ(platform::UrlForLocation(u"web\\首頁.html"), expected);  // in the program folder
    EXPECT_EQ(platform::UrlForLocation(std::u16string(CString::FromUtf8(Native("web/首頁.html")).View())), expected);
    EXPECT_EQ(platform::UrlForLocation(u"C:\\web\\首頁.html").rfind(u"file:///", 0),
              0u);  // a drive is no scheme
    EXPECT_EQ(platform::UrlForLocation(u""), u"");
}

}  // namespace
