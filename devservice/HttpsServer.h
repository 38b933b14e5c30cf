// The local service's HTTPS listener: TLS with the server certificate of the options, HTTP/1.1 with
// keep-alive, paths answered by handlers or from fixture files (held in memory), folders served as
// files. It listens on loopback only and keeps the most recent requests it received, so that tests
// can check what the program sent. Which paths the service answers is set up in HttpsEndpoints.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devservice {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct HttpRequestRecord {
    std::string method;
    std::string target;  // as sent, percent-escapes included
    std::string path;    // the target without its query, percent-decoded
    HeaderList headers;  // in the order received
    std::string body;
    uint64_t connection = 0;  // numbers the TLS connections from 1, so tests can see reuse

    // The first header of that name (case-blind), or "" when there is none.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    HeaderList headers;  // further headers
};

using HttpHandler = std::function<HttpReply(const HttpRequestRecord&)>;

class HttpsServer {
public:
    struct Options {
        std::string certificateChainFile;       // PEM: the server certificate (and its chain)
        std::string privateKeyFile;             // PEM
        std::string fixtureFolder;              // where fixture answers are read from
        std::string bindAddress = "127.0.0.1";  // a loopback address
        uint16_t port = 0;                      // 0: a free port
        bool keptPort = false;                  // a free port is one a later run can ask for again
        int threads = 2;
        // How many of the most recent requests are kept, and how many bytes of their bodies at most
        // (the oldest go first; the newest is always kept).
        size_t keptRequests = 1024;
        size_t keptRequestBytes = 64u << 20;
    };

    explicit HttpsServer(Options options);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Listens and serves on its own threads. False (with the reason) when the address is not a
    // loopback address or the port, the certificate or the key cannot be used. Starts once.
    bool Start(std::string* error = nullptr);
    // Closes the listener and every connection and joins the threads; harmless when not started.
    void Stop();
    uint16_t Port() const;
    // "https://localhost:<port>" (the bound address instead of localhost when it is not 127.0.0.1),
    // the base the program is given.
    std::string BaseUrl() const;

    // Answers `path` with the fixture file (relative to the fixture folder), read again whenever it
    // changed; "%BASE_URL%" in it stands for BaseUrl(). Without the file the answer is the service's failure
    // {"code":"99999","message":"devservice has no answer for <path>"}. Registering a path again
    // replaces its answer. `observe`, when given, sees each request before it is answered.
    void AddFixturePath(const std::string& path, const std::string& fixtureFile,
                        std::function<void(const HttpRequestRecord&)> observe = {});
    // Further texts replaced in the fixture answers (Fixtures.h), from now on.
    void SetFixtureValues(std::vector<std::pair<std::string, std::string>> values);
    // Answers `path` with whatever the handler returns (called on a server thread).
    void AddPath(const std::string& path, HttpHandler handler);
    // Answers every request for `fromPrefix` or below it (a path that is not answered otherwise) with
    // `status` (301, 302, 303, 307 or 308) and the Location `toBase` followed by the rest of its target,
    // query included: a service that moved, or one that sends its clients on to a plain http address.
    // Adding a prefix again replaces its redirect.
    void AddRedirect(const std::string& fromPrefix, int status, const std::string& toBase);
    // Serves the files below `folder` as GET `urlPrefix` + "/" + relative path, with their
    // modification time as Last-Modified; ".html" files as pages, every other one as data. Names that would leave the
    // folder are not found. Serving a prefix again replaces its folder.
    void ServeFiles(const std::string& urlPrefix, const std::string& folder);

    // The requests received since the start (or the last ClearRequests), in order, within the bounds
    // above.
    std::vector<HttpRequestRecord> Requests() const;
    std::vector<HttpRequestRecord> RequestsTo(std::string_view path) const;
    void ClearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devservice
