#include "devservice/HttpsEndpoints.h"

#include <string_view>

namespace devservice {

namespace {

constexpr char kUseTimeLogPath[] = "/v1/useTimeLog";

struct ApiPath {
    const char* path;
    const char* fixture;  // below "<fixtures>/https"
};

// The service API paths and their answers, one line each.
const ApiPath kApiPaths[] = {
    {"/v3/getInfo", "getInfo.json"},
    {"/v1/getFileList", "getFileList.json"},
    {"/v1/getTree", "getTree.json"},
    {"/v1/getAlert", "getAlert.json"},
    {"/v2/getJumpPoint", "getJumpPoint.json"},
    {"/v2/login", "login.json"},
    {kUseTimeLogPath, "useTimeLog.json"},
};

}  // namespace

void InstallServiceEndpoints(HttpsServer& server, const std::string& fixtureFolder,
                             const std::function<void(const std::string&)>& log) {
    for (const ApiPath& api : kApiPaths) {
        std::function<void(const HttpRequestRecord&)> observe;
        if (log && std::string_view(api.path) == kUseTimeLogPath) {
            observe = [log](const HttpRequestRecord& request) { log("usage time: " + request.body); };
        }
        server.AddFixturePath(api.path, std::string("https/") + api.fixture, std::move(observe));
    }
    server.ServeFiles(kCdnPrefix, fixtureFolder + "/cdn");
    for (const char* path : {"/exception", "/feedback", "/upload"}) {
        server.AddPath(path, [](const HttpRequestRecord&) {
            HttpReply reply;
            reply.body = R"({"code":"0000","message":"OK"})";
            return reply;
        });
    }
}

}  // namespace devservice
