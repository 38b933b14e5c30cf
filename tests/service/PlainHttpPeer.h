// A plain HTTP server on this machine that takes every request and answers {"code":"0000"}: where a
// request of the program must never go, reached only by a redirect the program should refuse.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <string>

#include "tests/service/LoopbackListener.h"

namespace httpstest {

class PlainHttpPeer {
public:
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    // The connections made to it: each would have carried a request in the clear.
    int Requests() const { return server_.Connections(); }

private:
    static void Answer(int fd, const std::atomic<bool>&) {
        timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string request;
        char buffer[65536];
        ssize_t n;
        while (request.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            request.append(buffer, static_cast<size_t>(n));
        }
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\nConnection: close\r\n\r\n"
            R"({"code":"0000"})";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    zrntest::LoopbackServer server_{&Answer};
};

}  // namespace httpstest
