// The downloads of the update against the local service: what is installed comes over HTTPS from the
// first address to the last, and a name from the service is checked before it is asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/UpdateDownloads.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

using ::testing::StartsWith;

using UpdateDownloadsTest = updatetest::UpdateShellTest;

// The refused downloads come first and the good one last, because each refusal is checked by the
// absence of the DAT folder, which the good download creates. Both fixtures exist on the service
// before the loop, so a case cannot fail merely because its file is missing.
TEST_F(UpdateDownloadsTest, TreesAndTheExecutableComeOverHttpsToTheEndOrNotAtAll) {
    devservice::HttpsServer& https = *server_->Https();
    const std::string base = https.BaseUrl();
    SetFixture("cdn/tree/A.tree", "tree");
    SetFixture("cdn/app/QV.exe", "program");
    // Both redirect cases ask for a file below this path over https, so their first address is
    // acceptable and only the hop to http is left to refuse.
    https.AddRedirect("/moved", 302, "http://127.0.0.1:1/cdn");
    const CString refusedName = u"CUpdateHttp::Write2FILE => 檔名不合法(";
    using service::DownloadRefusal;
    // 306 characters: a folder name of 300, beyond the 255 bytes that common Linux file systems
    // allow for one name, then the 6 of "/x.bin".
    const CString longName = CString::FromUtf8(std::string(300, 'd') + "/x.bin");
    struct Case {
        const char* what;
        std::function<bool(CString&, DownloadRefusal*)> download;
        CString error;    // the start of the failure text (the log's detail)
        size_t requests;  // what reached the service
        DownloadRefusal refusal;
    } cases[] = {
        {"a tree from an http address",
         [](CString& e, DownloadRefusal* r) {
             CString part;
             return shell::DownloadTreeFile(u"http://127.0.0.1:1/cdn/tree/A.tree", u"A.tree", part, e, r);
         },
         u"CUpdateHttp::DownloadFile => 下載位址未經驗證(", 0, DownloadRefusal::kNotHttps},
        {"a tree redirected to http",
         [&](CString& e, DownloadRefusal* r) {
             CString part;
             // One request is expected here, not none: the service has to be asked before it can
             // answer with the redirect.
             return shell::DownloadTreeFile(CString::FromUtf8(base + "/moved/A.tree"), u"A.tree", part, e, r);
         },
         u"CMyCurl::GetFile => Redirect to an address that is not https refused (http://127.0.0.1:1)", 1,
         DownloadRefusal::kInsecureRedirect},
        {"the executable redirected to http",
         [&](CString& e, DownloadRefusal* r) {
             return shell::DownloadExecutable(CString::FromUtf8(base + "/moved/QV.exe"), u"QV.exe", e, r);
         },
         u"CMyCurl::GetFile => Redirect to an address that is not https refused (http://127.0.0.1:1)", 1,
         DownloadRefusal::kInsecureRedirect},
        {"a tree named outside its folder",
         [&](CString& e, DownloadRefusal* r) {
             CString part;
             return shell::DownloadTreeFile(CString::FromUtf8(base + "/cdn/tree/../A.tree"), u"tree/../A.tree", part, e,
                                            r);
         },
         refusedName, 0, DownloadRefusal::kBadName},
        {"a tree named into a subfolder",
         [&](CString& e, DownloadRefusal* r) {
             CString part;
             // The name holds a single backslash, so a Windows separator has to be refused just as
             // a slash with dots is.
             return shell::DownloadTreeFile(CString::FromUtf8(base + "/cdn/tree/x\\A.tree"), u"x\\A.tree", part, e, r);
         },
         refusedName, 0, DownloadRefusal::kBadName},
        // Named whole, not by the last part that would be its file.
        {"a program file in a folder too long for this machine",
         [&](CString& e, DownloadRefusal* r) {
             CString part;
             // The address is short and ordinary; only the name argument is too long, so the
             // refusal must come from the name.
             return shell::DownloadProgramFile(CString::FromUtf8(base + "/cdn/x.bin"), longName, part, e, r);
         },
         refusedName + longName + u")", 0, DownloadRefusal::kNameTooLong},
    };
    for (const Case& c : cases) {
        // The server keeps its list between cases, so without this the count would include the
        // requests of earlier ones.
        https.ClearRequests();
        CString error;
        // Starting from kNone makes a download that fails without giving its reason fail the
        // comparison below.
        DownloadRefusal refusal = DownloadRefusal::kNone;
        EXPECT_FALSE(c.download(error, &refusal)) << c.what;
        EXPECT_THAT(error.ToUtf8(), StartsWith(c.error.ToUtf8())) << c.what;
        EXPECT_EQ(c.refusal, refusal) << c.what;
        EXPECT_EQ(c.requests, https.Requests().size()) << c.what;
        // Not even the folder may be left behind by a refusal.
        EXPECT_FALSE(Exists("DAT")) << c.what;
        EXPECT_FALSE(Exists("QV.exe")) << c.what;
    }
    // What the user is told of each refusal: what happened, and the name, long ones by both ends.
    EXPECT_EQ(service::DownloadRefusalText(DownloadRefusal::kNone, u"A.tree"), CString());
    EXPECT_EQ(service::DownloadRefusalText(DownloadRefusal::kInsecureRedirect, u"A.tree").ToUtf8(),
              "伺服器將 A.tree 的下載轉往未加密的連線(http)，為安全起見已拒絕下載");
    EXPECT_EQ(service::DownloadRefusalText(DownloadRefusal::kNotHttps, u"A.tree").ToUtf8(),
              "A.tree 的下載位址不是加密連線(https)，為安全起見已拒絕下載");
    EXPECT_EQ(service::DownloadRefusalText(DownloadRefusal::kBadName, u"tree/../A.tree").ToUtf8(),
              "伺服器提供的檔名不合法，為保護您的電腦已拒絕下載：tree/../A.tree");
    // Of the 306 characters the first 24 and the last 24 stay, the tail being 18 letters and
    // "/x.bin"; the 258 between become one ellipsis. The 14 characters of "tree/../A.tree" above
    // are shown whole.
    EXPECT_EQ(service::DownloadRefusalText(DownloadRefusal::kNameTooLong, longName).ToUtf8(),
              "伺服器提供的檔名過長，無法存入本機，已拒絕下載：" + std::string(24, 'd') + "…" + std::string(18, 'd') +
                  "/x.bin");

    CString part, error;
    // The same server and fixture now succeed, which shows that the refusals above came from the
    // checks and not from a broken setup. The refusal argument may be left out.
    ASSERT_TRUE(shell::DownloadTreeFile(CString::FromUtf8(base + "/cdn/tree/A.tree"), u"A.tree", part, error))
        << error.ToUtf8();
    EXPECT_EQ("tree", ReadBytes("DAT/TREE/A.tree"));
}

}  // namespace
