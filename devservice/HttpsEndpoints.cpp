/*
 * Registers the service's paths on an HttpsServer: API answers from fixtures, folders of files,
 * the web redirect and the crash-report endpoints. InstallServiceEndpoints does the whole set and
 * ends by calling InstallCrashReportEndpoints, which can also be used alone. The handlers run
 * later, when requests arrive, so they hold copies of the log function instead of references to
 * the installer's parameters. The one state that changes between requests is the count of uploads
 * still to be refused.
 */
#include "devservice/HttpsEndpoints.h"

#include <atomic>
#include <memory>
#include <string_view>

#include "devservice/Fixtures.h"
#include "devservice/HttpForms.h"
#include "foundation/Md5.h"

namespace devservice {

namespace {

// Used both in the table and in the comparison that attaches the log observer, so the two cannot
// drift apart.
constexpr char kUseTimeLogPath[] = "/v1/useTimeLog";
constexpr char kWebRedirectPath[] = "/web/redirect";

// One row of the table below; a further fixed API answer needs only a row and its file.
// "/v2/login", for example, is answered from "https/login.json".
struct ApiPath {
    const char* path;
    const char* fixture;  // below "<fixtures>/https"
};

// A redirect of the web pages to the "to" of the query: an address relative to the page, or one on
// https. A redirect never leaves https.
HttpReply WebRedirect(const HttpRequestRecord& request) {
    HttpReply reply;
    reply.contentType = "text/plain; charset=utf-8";
    size_t query = request.target.find('?');
    std::string to;
    if (query != std::string::npos) {
        for (const auto& [name, value] : ParseUrlEncodedForm(std::string_view(request.target).substr(query + 1))) {
            if (name == "to") to = value;
        }
    }
    size_t colon = to.find(':');
    bool relative = colon == std::string::npos || to.find_first_of("/?#") < colon;
    if (to.empty() || to.starts_with("//") || (!relative && !to.starts_with("https://"))) {
        reply.status = 400;
        reply.body = "a redirect goes to a relative address or one on https";
        return reply;
    }
    reply.status = 302;
    reply.headers.emplace_back("Location", to);
    return reply;
}

// The service API paths and their answers, one line each.
const ApiPath kApiPaths[] = {
    {"/v3/getInfo", "getInfo.json"},      {"/v1/getFileList", "getFileList.json"},   {"/v1/getTree", "getTree.json"},
    {"/v1/getAlert", "getAlert.json"},    {"/v2/getJumpPoint", "getJumpPoint.json"}, {"/v2/login", "login.json"},
    {kUseTimeLogPath, "useTimeLog.json"},
};

}  // namespace

void InstallServiceEndpoints(HttpsServer& server, const std::string& fixtureFolder,
                             const std::function<void(const std::string&)>& log, int failedUploads) {
    for (const ApiPath& api : kApiPaths) {
        std::function<void(const HttpRequestRecord&)> observe;
        // Compared as string_view, by content; comparing the two pointers would test addresses.
        // Without a log function the observer stays empty.
        if (log && std::string_view(api.path) == kUseTimeLogPath) {
            observe = [log](const HttpRequestRecord& request) { log(UsageTimeLogLine(request.body)); };
        }
        server.AddFixturePath(api.path, std::string("https/") + api.fixture, std::move(observe));
    }
    server.ServeFiles(kCdnPrefix, fixtureFolder + "/cdn");
    server.ServeFiles(kWebPrefix, fixtureFolder + "/web");
    server.AddPath(kWebRedirectPath, &WebRedirect);
    server.ServeFiles(kNewsPrefix, fixtureFolder + "/news");
    InstallCrashReportEndpoints(server, log, failedUploads);
}

void InstallCrashReportEndpoints(HttpsServer& server, const std::function<void(const std::string&)>& log,
                                 int failedUploads) {
    // An empty log function is allowed here: the check drops the line, where calling it would
    // throw.
    auto say = [log](const std::string& line) {
        if (log) log(line);
    };
    auto accepted = [] {
        HttpReply reply;
        reply.body = R"({"code":"0000","message":"OK"})";
        return reply;
    };
    // The exception form carries no personal data: it is logged as received (its values encoded).
    server.AddPath("/exception", [say, accepted](const HttpRequestRecord& request) {
        say("crash report /exception: " + request.body);
        return accepted();
    });
    // The feedback carries the user's name, phone number and e-mail address: only its MD5 and the
    // names of its fields are logged.
    server.AddPath("/feedback", [say, accepted](const HttpRequestRecord& request) {
        std::string md5, names;
        // The body "MD5=ab&phone=1" is logged as "MD5=ab fields MD5,phone".
        for (const auto& [name, value] : ParseUrlEncodedForm(request.body)) {
            if (name == "MD5") md5 = value;
            names += (names.empty() ? "" : ",") + name;
        }
        say("crash report /feedback: MD5=" + md5 + " fields " + names);
        return accepted();
    });
    // Shared, because std::function needs a copyable handler and an atomic cannot be copied; every
    // copy counts down the same number.
    auto refused = std::make_shared<std::atomic<int>>(failedUploads);
    server.AddPath("/upload", [say, accepted, refused](const HttpRequestRecord& request) {
        std::string md5, file;
        size_t size = 0;
        // A body that is not well-formed multipart gives no parts: the upload is still answered
        // and counted, with an empty MD5 and file in the log line.
        for (const MultipartPart& part : ParseMultipartForm(request.Header("Content-Type"), request.body)) {
            if (part.name == "MD5") md5 = part.data;
            if (part.name == "uploadfile") {
                file = part.fileName;
                size = part.data.size();
                file += " " + std::to_string(size) + " bytes, MD5 of the file " + Md5HexString(part.data);
            }
        }
        // fetch_sub returns the value before the subtraction. With failedUploads 2 the first two
        // uploads see 2 and 1 and are refused, the third sees 0 and is accepted, and later ones
        // see negative numbers. Being one atomic step, it gives simultaneous uploads different
        // values.
        if (refused->fetch_sub(1) > 0) {
            say("crash report /upload refused: MD5=" + md5 + " file " + file);
            HttpReply reply;
            reply.body = R"({"code":"0001","message":"upload refused"})";
            return reply;
        }
        say("crash report /upload: MD5=" + md5 + " file " + file);
        return accepted();
    });
}

}  // namespace devservice
