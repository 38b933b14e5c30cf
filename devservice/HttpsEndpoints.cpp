#include "devservice/HttpsEndpoints.h"

namespace devservice {

namespace {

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
    {"/v1/useTimeLog", "useTimeLog.json"},
};

}  // namespace

void InstallServiceEndpoints(HttpsServer& server, const std::string& fixtureFolder) {
    for (const ApiPath& api : kApiPaths) server.AddFixturePath(api.path, std::string("https/") + api.fixture);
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
