#include "service/MyCurl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <memory>
#include <thread>

#include "tests/service/HttpsTestSupport.h"

namespace {

using devservice::HttpReply;
using devservice::HttpRequestRecord;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

HttpReply JsonReply(const std::string& body, int status = 200) {
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Answers the first `failures` requests with `failStatus`, then the body.
devservice::HttpHandler FailingThen(int failures, int failStatus, const std::string& body) {
    auto count = std::make_shared<std::atomic<int>>(0);
    return [=](const HttpRequestRecord&) {
        if ((*count)++ < failures) return JsonReply("busy", failStatus);
        return JsonReply(body);
    };
}

class MyCurlTest : public ::testing::Test {
protected:
    void SetUp() override { Server().ClearRequests(); }

    static devservice::HttpsServer& Server() { return httpstest::SharedService().Https(); }
    static std::string Url(const std::string& path) { return httpstest::SharedService().Url(path); }
    static CString WideUrl(const std::string& path) { return httpstest::SharedService().WideUrl(path); }
    static std::string WriteFile(const std::string& path, const std::string& bytes) {
        return httpstest::HttpsService::WriteFile(path, bytes);
    }

    httpstest::ScopedTrust trust_;
};

// ---- JSON requests ----------------------------------------------------------------------------------

TEST_F(MyCurlTest, JsonRequestSendsTheBodyAsUtf8WithTheProgramsHeadersOnly) {
    Server().AddPath("/v1/echo", [](const HttpRequestRecord&) { return JsonReply(R"({"code":"00000"})"); });
    std::string response;
    CString error = u"stale";
    ASSERT_EQ(0, CMyCurl::RequestJSON(WideUrl("/v1/echo"), u"{\"name\":\"台積電\"}", response, error));
    EXPECT_EQ(R"({"code":"00000"})", response);
    EXPECT_TRUE(error.IsEmpty());

    auto requests = Server().RequestsTo("/v1/echo");
    ASSERT_EQ(1u, requests.size());
    const HttpRequestRecord& r = requests[0];
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ("{\"name\":\"台積電\"}", r.body);
    EXPECT_EQ("Mozilla/5.0", r.Header("User-Agent"));
    EXPECT_FALSE(r.HasHeader("Expect"));
    // No content type of the program's own: libcurl's default for a post.
    EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type"));
}

TEST_F(MyCurlTest, JsonRequestHandsAnErrorStatusBodyToTheParser) {
    Server().AddPath("/v1/refused", [](const HttpRequestRecord&) {
        return JsonReply(R"({"code":"90001","message":"參數錯誤"})", 400);
    });
    std::string response;
    CString error;
    EXPECT_EQ(0, CMyCurl::RequestJSON(WideUrl("/v1/refused"), u"{}", response, error));
    EXPECT_EQ(R"({"code":"90001","message":"參數錯誤"})", response);
}

TEST_F(MyCurlTest, TransportFailuresGiveTheFailureTextAndNoAnswer) {
    // A port nobody listens on: take a free one and close it again.
    std::string url = httpstest::HttpsService().Url("/v1/x");

    std::string response = "stale";
    CString error;
    EXPECT_EQ(899, CMyCurl::RequestJSON(CString::FromUtf8(url), u"{}", response, error));
    EXPECT_EQ(CString(u"CMyCurl::RequestJSON => Couldn't connect to server"), error);
    EXPECT_TRUE(response.empty());
}

TEST_F(MyCurlTest, OnlyAPeerWithATrustedCertificateForItsNameIsAccepted) {
    struct Case {
        const char* certificate;  // of the test set
        bool systemStoreOnly;
        bool accepted;
    };
    const Case cases[] = {
        {"server", false, true},
        {"server", true, false},    // the test CA is not trusted
        {"unknown", false, false},  // issued by a CA that nothing trusts
        {"other", false, false},    // a trusted CA, but for another host name
    };
    for (const Case& c : cases) {
        httpstest::HttpsService service(c.certificate);
        service.Https().AddPath("/v1/echo", [](const HttpRequestRecord&) { return JsonReply("{}"); });
        httpstest::ScopedTrust trust(c.systemStoreOnly);
        std::string response;
        CString error;
        int64_t fileTime = 0;
        SCOPED_TRACE(std::string(c.certificate) + (c.systemStoreOnly ? ", system store only" : ""));
        if (c.accepted) {
            EXPECT_EQ(0, CMyCurl::RequestJSON(service.WideUrl("/v1/echo"), u"{}", response, error));
            EXPECT_EQ(0, CMyCurl::GetFile(service.WideUrl("/v1/echo"), response, fileTime, error));
            EXPECT_EQ(2u, service.Https().RequestsTo("/v1/echo").size());
            continue;
        }
        EXPECT_EQ(899, CMyCurl::RequestJSON(service.WideUrl("/v1/echo"), u"{}", response, error));
        EXPECT_EQ(CString(u"CMyCurl::RequestJSON => SSL peer certificate or SSH remote key was not OK"), error);
        EXPECT_EQ(899, CMyCurl::GetFile(service.WideUrl("/v1/echo"), response, fileTime, error));
        EXPECT_EQ(CString(u"CMyCurl::GetFile => SSL peer certificate or SSH remote key was not OK"), error);
        EXPECT_TRUE(service.Https().Requests().empty());
    }
}

TEST_F(MyCurlTest, SharedClientKeepsItsConnectionAndSerialisesItsCallers) {
    Server().AddPath("/v1/shared", [](const HttpRequestRecord& r) { return JsonReply(r.body); });
    std::string response;
    CString error;
    CMyCurl::DeleteSharedClient();
    EXPECT_EQ(899, CMyCurl::RequestJSONEx(WideUrl("/v1/shared"), u"{}", response, error));
    EXPECT_THAT(error.ToUtf8(), StartsWith("CMyCurl::RequestJSON => "));

    CMyCurl::CreateSharedClient();
    std::vector<std::thread> threads;
    std::atomic<int> successes{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                std::string body = "{\"n\":" + std::to_string(t * 10 + i) + "}";
                std::string answer;
                CString text;
                if (CMyCurl::RequestJSONUtf8(Url("/v1/shared"), body, answer, text) == 0 && answer == body) {
                    ++successes;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(20, successes.load());
    EXPECT_EQ(0, CMyCurl::RequestJSONEx(WideUrl("/v1/shared"), u"{\"wide\":\"是\"}", response, error));
    EXPECT_EQ("{\"wide\":\"是\"}", response);
    CMyCurl::DeleteSharedClient();

    auto requests = Server().RequestsTo("/v1/shared");
    ASSERT_EQ(21u, requests.size());
    for (const auto& r : requests) EXPECT_EQ(requests[0].connection, r.connection);
    // One-off requests each make their own connection.
    ASSERT_EQ(0, CMyCurl::RequestJSON(WideUrl("/v1/shared"), u"{}", response, error));
    EXPECT_NE(requests[0].connection, Server().RequestsTo("/v1/shared").back().connection);
}

// ---- Forms ------------------------------------------------------------------------------------------

TEST_F(MyCurlTest, FormPostSendsTheFormTextWithItsContentType) {
    std::string response;
    CString error;
    ASSERT_EQ(0, CMyCurl::PostForm(Url("/exception"), u"id=PLNX&pl=PC&st=LoginID: A1\n\n崩潰", response, error));
    EXPECT_EQ(R"({"code":"0000","message":"OK"})", response);
    auto requests = Server().RequestsTo("/exception");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("application/x-www-form-urlencoded; charset=utf-8", requests[0].Header("Content-Type"));
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
    EXPECT_EQ("id=PLNX&pl=PC&st=LoginID: A1\n\n崩潰", requests[0].body);
    EXPECT_THAT(devservice::ParseUrlEncodedForm(requests[0].body),
                ElementsAre(Pair("id", "PLNX"), Pair("pl", "PC"), Pair("st", "LoginID: A1\n\n崩潰")));
}

TEST_F(MyCurlTest, PostWithoutBodySendsTheEscapedTextPartsEachEndedByAmpersand) {
    Server().AddPath("/form", [](const HttpRequestRecord&) { return JsonReply("{}"); });
    CMyCurl curl;
    curl.SetUrl(Url("/form"));
    curl.AddFormField("a b", "1&2");
    curl.AddFormFile("ignored", "/nonexistent", "", "");
    curl.AddFormField("名", "x=y");
    curl.AddHeader("X-Empty", "\n");
    ASSERT_TRUE(curl.Post(""));
    auto requests = Server().RequestsTo("/form");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("a%20b=1%262&%E5%90%8D=x%3Dy&", requests[0].body);
    EXPECT_TRUE(requests[0].HasHeader("X-Empty"));
    EXPECT_EQ("", requests[0].Header("X-Empty"));
    EXPECT_EQ(CMyCurl::kPost, curl.RequestKind());
}

TEST_F(MyCurlTest, UploadSendsTheDumpAndItsTextsAsMultipartInOrder) {
    zrntest::TempFolder folder;
    std::string dump(70000, '\0');
    for (size_t i = 0; i < dump.size(); ++i) dump[i] = static_cast<char>(i * 7);
    SUploadFormInfo info;
    info.md5 = "0123456789abcdef0123456789abcdef";
    info.filePath = WriteFile(folder.Path() + "/20260105_090000.dmp", dump);
    info.productId = "PLNX";
    info.mac = "A1B2C3D4E5F6";
    info.reportText = "LoginID: A123\n\nErrorCode: 0xc0000005";
    info.os = "Debian 12";
    info.unused7 = "never sent";
    info.version1 = "1.0.0";
    info.version2 = "2.0.0";
    info.version3 = "3.0.0";
    std::string response;
    CString error;
    ASSERT_EQ(0, CMyCurl::UploadFile(Url("/upload"), info, response, error)) << error.ToUtf8();
    EXPECT_EQ(R"({"code":"0000","message":"OK"})", response);

    auto requests = Server().RequestsTo("/upload");
    ASSERT_EQ(1u, requests.size());
    const HttpRequestRecord& r = requests[0];
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_THAT(r.Header("Content-Type"), StartsWith("multipart/form-data; boundary="));
    auto parts = devservice::ParseMultipartForm(r.Header("Content-Type"), r.body);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& part : parts) fields.emplace_back(part.name, part.fileName.empty() ? part.data : "<file>");
    EXPECT_THAT(fields, ElementsAre(Pair("MD5", info.md5), Pair("uploadfile", "<file>"), Pair("pl", "PC"),
                                    Pair("id", "PLNX"), Pair("pn", "1.0.0"), Pair("vc", "2.0.0"),
                                    Pair("vn", "3.0.0"), Pair("pm", info.md5), Pair("os", "Debian 12"),
                                    Pair("im", "A1B2C3D4E5F6"), Pair("st", info.reportText), Pair("dev", "PC")));
    ASSERT_EQ(12u, parts.size());
    EXPECT_EQ("20260105_090000.dmp", parts[1].fileName);
    EXPECT_TRUE(parts[1].data == dump);
}

TEST_F(MyCurlTest, UploadFailsWithoutSendingWhenTheDumpCannotBeRead) {
    zrntest::TempFolder folder;
    SUploadFormInfo info;
    info.md5 = "x";
    std::string response;
    CString error;
    for (std::string path : {folder.Path() + "/missing.dmp", folder.Path()}) {
        info.filePath = path;
        EXPECT_EQ(899, CMyCurl::UploadFile(Url("/upload"), info, response, error)) << path;
        EXPECT_THAT(error.ToUtf8(), StartsWith("CMyCurl::RequestJSON => Failed to open/read local data"));
    }
    EXPECT_TRUE(Server().RequestsTo("/upload").empty());
}

TEST_F(MyCurlTest, UploadRefusedByTheServerFails) {
    Server().AddPath("/upload-refused", [](const HttpRequestRecord&) { return JsonReply("{}", 500); });
    zrntest::TempFolder folder;
    SUploadFormInfo info;
    info.filePath = WriteFile(folder.Path() + "/a.dmp", "dump");
    std::string response;
    CString error;
    EXPECT_EQ(899, CMyCurl::UploadFile(Url("/upload-refused"), info, response, error));
    EXPECT_EQ(CString(u"CMyCurl::RequestJSON => HTTP response code said error (HTTP 500)"), error);
}

// ---- File downloads ---------------------------------------------------------------------------------

TEST_F(MyCurlTest, GetFileEscapesTheFileNameAndReportsTheServersFileTime) {
    std::string file = httpstest::SharedService().Publish("a b 台.tree", "tree data");
    struct utimbuf times {1700000000, 1700000000};
    ASSERT_EQ(0, utime(file.c_str(), &times));

    std::string data;
    int64_t fileTime = 0;
    CString error;
    ASSERT_EQ(0, CMyCurl::GetFile(WideUrl("/cdn/a b 台.tree"), data, fileTime, error)) << error.ToUtf8();
    EXPECT_EQ("tree data", data);
    EXPECT_EQ(1700000000, fileTime);
    auto requests = Server().RequestsTo("/cdn/a b 台.tree");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("/cdn/a%20b%20%E5%8F%B0.tree", requests[0].target);
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
}

TEST_F(MyCurlTest, GetFileRetriesFailedTransfersTwice) {
    struct Case {
        const char* path;
        int failures;
        int failStatus;
        int result;
        size_t requests;
        const char* error;
    };
    const Case cases[] = {
        {"/retry/ok-third", 2, 503, 0, 3, ""},
        {"/retry/always", 3, 503, 899, 3, "CMyCurl::GetFile => HTTP response code said error (HTTP 503)"},
        {"/retry/missing", 3, 404, 899, 1, "CMyCurl::GetFile => HTTP response code said error (HTTP 404)"},
    };
    for (const Case& c : cases) {
        Server().AddPath(c.path, FailingThen(c.failures, c.failStatus, "file"));
        std::string data;
        int64_t fileTime = 0;
        CString error;
        EXPECT_EQ(c.result, CMyCurl::GetFile(WideUrl(c.path), data, fileTime, error)) << c.path;
        EXPECT_EQ(c.requests, Server().RequestsTo(c.path).size()) << c.path;
        EXPECT_EQ(c.result == 0 ? "file" : "", data) << c.path;
        if (c.result != 0) {
            EXPECT_EQ(CString::FromUtf8(c.error), error) << c.path;
        }
        EXPECT_EQ(-1, fileTime) << c.path;
    }
}

TEST_F(MyCurlTest, RedirectsAreFollowedToHttpsOnly) {
    Server().AddPath("/moved", [](const HttpRequestRecord&) {
        HttpReply reply = JsonReply("", 302);
        reply.headers.emplace_back("Location", "/target");
        return reply;
    });
    Server().AddPath("/target", [](const HttpRequestRecord&) { return JsonReply("here"); });
    Server().AddPath("/to-file", [](const HttpRequestRecord&) {
        HttpReply reply = JsonReply("", 302);
        reply.headers.emplace_back("Location", "file:///etc/passwd");
        return reply;
    });
    std::string data;
    int64_t fileTime = 0;
    CString error;
    ASSERT_EQ(0, CMyCurl::GetFile(WideUrl("/moved"), data, fileTime, error));
    EXPECT_EQ("here", data);
    EXPECT_EQ(899, CMyCurl::GetFile(WideUrl("/to-file"), data, fileTime, error));
    EXPECT_THAT(error.ToUtf8(), HasSubstr("Unsupported protocol"));
    EXPECT_EQ("", data);
    EXPECT_EQ(899, CMyCurl::GetFile(u"file:///etc/passwd", data, fileTime, error));
}

// ---- Pieces ----------------------------------------------------------------------------------------

TEST(MyCurlPieces, ResponseHeadersAreSplitAtTheFirstColon) {
    auto headers = CMyCurl::ParseHeaderText(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nLocation:  https://h:443/a \r\n\tX-Odd\t:\tv\r\n"
        "no colon here\r\n\r\n");
    EXPECT_THAT(headers, ElementsAre(Pair("Content-Type", "text/plain"), Pair("Location", "https://h:443/a"),
                                     Pair("X-Odd", "v")));
}

TEST(MyCurlPieces, OnlyTheLastPathComponentIsEscaped) {
    CMyCurl curl;
    EXPECT_EQ("https://h/a b/x%20y.tree", curl.EscapeLastPathComponent("https://h/a b/x y.tree"));
    EXPECT_EQ("https://h/dir/", curl.EscapeLastPathComponent("https://h/dir/"));
    EXPECT_EQ("https://h/f%3Fv%3D1", curl.EscapeLastPathComponent("https://h/f?v=1"));
}

}  // namespace
