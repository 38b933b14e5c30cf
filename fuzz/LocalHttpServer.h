// A server on the loopback address that answers every HTTP request with the bytes a fuzz target gives
// it, so that the program's HTTP client reads the input as it reads a service's answer. Each request
// is read whole first (headers, a "100 Continue" when the client waits for one, then its body by its
// length or its chunks), then the answer is written and the connection closed.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace fuzz {

class LocalHttpServer {
public:
    // The process's server, listening from the first call; null when nothing can listen on the
    // loopback address (a network namespace whose loopback is down). From then on the HTTP client's
    // requests to any other address (a redirect in an input) go to it as well, through the proxy
    // variables, never to the network.
    static LocalHttpServer* Get();

    // The bytes every connection is answered with from now on.
    void SetAnswer(std::string bytes);
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;

private:
    LocalHttpServer() = default;
    void Serve();
    void Answer(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string answer_;
};

// An HTTP/1.1 answer with the status line and headers given (each ending "\r\n") and the body, framed
// by `framing`: 0 by its Content-Length, 1 in chunks (of sizes taken from the body's own bytes), 2 by
// the end of the connection.
std::string HttpAnswer(const std::string& statusAndHeaders, const std::string& body, int framing);

}  // namespace fuzz
