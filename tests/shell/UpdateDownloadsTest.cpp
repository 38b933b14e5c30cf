// The downloads of the update against the local service: what is installed comes over HTTPS from the
// first address to the last, and a name from the service is checked before it is asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/UpdateDownloads.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

using ::testing::StartsWith;

using UpdateDownloadsTest = updatetest::UpdateShellTest;

TEST_F(UpdateDownloadsTest, TreesAndTheExecutableComeOverHttpsToTheEndOrNotAtAll) {
    devservice::HttpsServer& https = *server_->Https();
    const std::string base = https.BaseUrl();
    SetFixture("cdn/tree/A.tree", "tree");
    SetFixture("cdn/app/QV.exe", "program");
    for (const char* moved : {"/moved/A.tree", "/moved/QV.exe"}) {
        https.AddPath(moved, [](const devservice::HttpRequestRecord& request) {
            devservice::HttpReply reply;
            reply.status = 302;
            reply.headers.emplace_back("Location", "http://127.0.0.1:1/cdn" + request.path.substr(6));
            return reply;
        });
    }
    const CString refusedName = u"CUpdateHttp::Write2FILE => 檔名不合法(";
    struct Case {
        const char* what;
        std::function<bool(CString&)> download;
        CString error;       // the start of the failure text
        size_t requests;     // what reached the service
    } cases[] = {
        {"a tree from an http address",
         [](CString& e) { CString part; return shell::DownloadTreeFile(u"http://127.0.0.1:1/cdn/tree/A.tree", u"A.tree", part, e); },
         u"CUpdateHttp::DownloadFile => 下載位址未經驗證(", 0},
        {"a tree redirected to http",
         [&](CString& e) { CString part; return shell::DownloadTreeFile(CString::FromUtf8(base + "/moved/A.tree"), u"A.tree", part, e); },
         u"CMyCurl::GetFile => Unsupported protocol", 1},
        {"the executable redirected to http",
         [&](CString& e) { return shell::DownloadExecutable(CString::FromUtf8(base + "/moved/QV.exe"), u"QV.exe", e); },
         u"CMyCurl::GetFile => Unsupported protocol", 1},
        {"a tree named outside its folder",
         [&](CString& e) { CString part; return shell::DownloadTreeFile(CString::FromUtf8(base + "/cdn/tree/../A.tree"), u"tree/../A.tree", part, e); },
         refusedName, 0},
        {"a tree named into a subfolder",
         [&](CString& e) { CString part; return shell::DownloadTreeFile(CString::FromUtf8(base + "/cdn/tree/x\\A.tree"), u"x\\A.tree", part, e); },
         refusedName, 0},
    };
    for (const Case& c : cases) {
        https.ClearRequests();
        CString error;
        EXPECT_FALSE(c.download(error)) << c.what;
        EXPECT_THAT(error.ToUtf8(), StartsWith(c.error.ToUtf8())) << c.what;
        EXPECT_EQ(c.requests, https.Requests().size()) << c.what;
        EXPECT_FALSE(Exists("DAT")) << c.what;
        EXPECT_FALSE(Exists("QV.exe")) << c.what;
    }

    CString part, error;
    ASSERT_TRUE(shell::DownloadTreeFile(CString::FromUtf8(base + "/cdn/tree/A.tree"), u"A.tree", part, error)) << error.ToUtf8();
    EXPECT_EQ("tree", ReadBytes("DAT/TREE/A.tree"));
}

}  // namespace
