/*
 * Sends real HTTPS requests through CMyCurl to the local server and checks its answers, its file
 * paths and the requests it remembers; the form readers are called directly, without a server.
 * Tests that use the shared fixture write files into the service's folder and expect the next
 * request to see them. Each test that makes requests keeps a ScopedTrust alive while it does so.
 */
#include "devservice/HttpsServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devservice/HttpForms.h"
#include "service/MyCurl.h"
#include "tests/service/HttpsTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// GoogleTest builds a new object for each test, so each one starts with its own service. Members
// are destroyed in reverse order, so the trust ends before the service does.
class HttpsServerTest : public ::testing::Test {
protected:
    httpstest::HttpsService service_;
    httpstest::ScopedTrust trust_;
};

TEST_F(HttpsServerTest, ApiPathsAnswerFromTheirFixtureWithTheBaseFilledIn) {
    std::string response;
    CString error;
    // The return value 0 only says that the exchange worked; the missing fixture shows in the
    // body, which names the path asked for.
    ASSERT_EQ(0, CMyCurl::RequestJSON(service_.WideUrl("/v3/getInfo"), u"{}", response, error));
    EXPECT_EQ(R"({"code":"99999","message":"devservice has no answer for /v3/getInfo"})", response);

    // Written while the server runs, and the next request must already use it. The placeholder
    // becomes the server's own address, so the cdn entry equals Url("/cdn").
    httpstest::HttpsService::WriteFile(service_.FixtureFolder() + "/https/getInfo.json",
                                       R"({"code":"00000","cdn":["%BASE_URL%/cdn"]})");
    ASSERT_EQ(0, CMyCurl::RequestJSON(service_.WideUrl("/v3/getInfo"), u"{}", response, error));
    EXPECT_EQ(R"({"code":"00000","cdn":[")" + service_.Url("/cdn") + R"("]})", response);

    // A path that is no API path gets plain text, not the JSON given for a known path without a
    // fixture.
    ASSERT_EQ(0, CMyCurl::RequestJSON(service_.WideUrl("/v9/unknown"), u"{}", response, error));
    EXPECT_EQ("not found\n", response);
}

TEST_F(HttpsServerTest, TheFileServerStaysInsideItsFolder) {
    service_.Publish("a.tree", "tree");
    // This is a real file, so the refusals below are not tested against a name that does not
    // exist.
    httpstest::HttpsService::WriteFile(service_.FixtureFolder() + "/secret.txt", "secret");
    CMyCurl download;
    download.SetFailOnHttpError(true);
    // A published file has to load first; otherwise the failures below could come from a server
    // that serves nothing.
    ASSERT_TRUE(download.GetFileData(service_.Url("/cdn/a.tree"), "", "", nullptr));
    EXPECT_EQ("tree", download.ResponseBody());
    // libcurl would remove a plain "..", so the dots go escaped, as a hostile client can send them.
    for (const char* path :
         {"/cdn/%2e%2e/secret.txt", "/cdn/x/%2e%2e/%2e%2e/secret.txt", "/cdn//etc/passwd", "/cdn/"}) {
        // The paths climb out directly, climb out through a subfolder, look absolute after a
        // double slash, or name the folder itself. A new client for each keeps an earlier response
        // code from being read.
        CMyCurl curl;
        curl.SetFailOnHttpError(true);
        EXPECT_FALSE(curl.GetFileData(service_.Url(path), "", "", nullptr)) << path;
        // A lost connection would also make the download fail, so the 404 proves that the server
        // answered.
        EXPECT_EQ(404, curl.ResponseCode()) << path;
    }
}

TEST(HttpsServerRecordsTest, OnlyTheMostRecentRequestsAreKept) {
    // The bodies are 1, 2, 3 and 4 bytes long. A bound of 7 just holds the last two, 3 + 4, while
    // 6 leaves only the newest. Whichever bound is passed, the oldest requests go first.
    struct Case {
        size_t keptRequests;
        size_t keptRequestBytes;
        std::vector<std::string> kept;  // the bodies left of "1", "22", "333", "4444"
    } cases[] = {
        {2, 1000, {"333", "4444"}},
        {10, 7, {"333", "4444"}},
        {10, 6, {"4444"}},
        {10, 3, {"4444"}},  // the newest stays even past the bound
        {10, 1000, {"1", "22", "333", "4444"}},
    };
    httpstest::ScopedTrust trust;
    for (const Case& c : cases) {
        devservice::HttpsServer::Options options;
        options.certificateChainFile = zrntest::CertPath("server.crt");
        options.privateKeyFile = zrntest::CertPath("server.key");
        options.keptRequests = c.keptRequests;
        options.keptRequestBytes = c.keptRequestBytes;
        devservice::HttpsServer server(options);
        ASSERT_TRUE(server.Start());
        // The reply can be empty, as only the recorded requests are compared.
        server.AddPath("/echo", [](const devservice::HttpRequestRecord&) { return devservice::HttpReply{}; });
        for (const char* body : {"1", "22", "333", "4444"}) {
            std::string response;
            CString error;
            ASSERT_EQ(0, CMyCurl::RequestJSON(CString::FromUtf8(server.BaseUrl() + "/echo"), CString::FromUtf8(body),
                                              response, error));
        }
        std::vector<std::string> kept;
        for (const auto& request : server.Requests()) kept.push_back(request.body);
        EXPECT_EQ(kept, c.kept) << c.keptRequests << " requests, " << c.keptRequestBytes << " bytes";
    }
}

TEST(HttpFormsTest, ReadsUrlEncodedAndMultipartBodies) {
    // The empty piece between the two ampersands is skipped, a plus reads as a space, and a name
    // without an equals sign gets an empty value. An escape that is not hexadecimal, %ZZ, stays as
    // written.
    EXPECT_THAT(devservice::ParseUrlEncodedForm("a=1&&b=x%20y+z&c&=v&%E5%90%8D=%ZZ"),
                ElementsAre(Pair("a", "1"), Pair("b", "x y z"), Pair("c", ""), Pair("", "v"), Pair("名", "%ZZ")));

    const std::string type = "multipart/form-data; boundary=\"XyZ\"";
    // The first part tests the edges: a semicolon inside a quoted file name, and data that begins
    // with a line break and ends in --X, the start of a delimiter. The line break before the real
    // delimiter is not part of the data.
    auto parts =
        devservice::ParseMultipartForm(type,
                                       "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a;b.dmp\"\r\n"
                                       "Content-Type: application/octet-stream\r\n\r\n\r\n--X\r\n--XyZ\r\n"
                                       "Content-Disposition: form-data; name=\"t\"\r\n\r\nvalue\r\n--XyZ--\r\n");
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ("f", parts[0].name);
    EXPECT_EQ("a;b.dmp", parts[0].fileName);
    EXPECT_EQ("application/octet-stream", parts[0].contentType);
    EXPECT_EQ("\r\n--X", parts[0].data);
    EXPECT_EQ("t", parts[1].name);
    EXPECT_EQ("value", parts[1].data);

    // One bad part spoils the whole body: the second has a readable part but no closing delimiter,
    // and still nothing is returned.
    for (const char* body : {"", "--XyZ\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nno end",
                             "--XyZ\r\nno blank line\r\n--XyZ--"}) {
        EXPECT_TRUE(devservice::ParseMultipartForm(type, body).empty()) << body;
    }
    // Without a boundary in the type, a bare "--" must not be taken for a delimiter with an empty
    // name.
    EXPECT_TRUE(devservice::ParseMultipartForm("multipart/form-data", "--\r\n").empty());
}

}  // namespace
