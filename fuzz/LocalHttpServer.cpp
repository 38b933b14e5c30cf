/*
 * Serves one preset answer over HTTP on the loopback address to clients in the same process. Get
 * makes the listener once, points the proxy variables at it and starts a detached thread. There
 * Serve takes connections one at a time, and Answer reads a request and sends the bytes last given
 * to SetAnswer; a mutex guards them because they are set and read on different threads. HttpAnswer
 * builds such bytes with one of three body framings.
 */
#include "fuzz/LocalHttpServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fuzz {
namespace {

// The value of a header of the request (lower-case name), empty when it has none.
std::string HeaderValue(const std::string& head, const std::string& name) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The leading line break ties the name to the start of a line, so "length" does not match
    // inside "content-length". The value comes back in lower case too.
    const std::string key = "\r\n" + name + ":";
    size_t at = lower.find(key);
    if (at == std::string::npos) return std::string();
    at += key.size();
    size_t end = lower.find("\r\n", at);
    std::string value = lower.substr(at, end == std::string::npos ? std::string::npos : end - at);
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the client into an error instead of a signal that would end the process.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

LocalHttpServer* LocalHttpServer::Get() {
    static LocalHttpServer* server = [] {
        auto* made = new LocalHttpServer;  // lives until the process ends
        made->listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0, so the system picks a free one and getsockname reads it back. If
        // a step fails, null is kept and later calls do not try again.
        socklen_t length = sizeof address;
        if (made->listener_ < 0 || bind(made->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(made->listener_, 16) != 0 ||
            getsockname(made->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "local HTTP server: cannot listen on the loopback address\n");
            return static_cast<LocalHttpServer*>(nullptr);
        }
        made->port_ = ntohs(address.sin_port);
        // Clients that honour these variables send requests for other hosts here as well, while
        // no_proxy lets requests to the loopback address go direct.
        const std::string proxy = made->Url("");
        setenv("http_proxy", proxy.c_str(), 1);
        setenv("https_proxy", proxy.c_str(), 1);
        setenv("no_proxy", "127.0.0.1", 1);
        std::thread([made] { made->Serve(); }).detach();
        return made;
    }();
    return server;
}

void LocalHttpServer::SetAnswer(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(bytes);
}

std::string LocalHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::Serve() {
    for (;;) {
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Each receive or send gives up after two seconds, since a stalled client would otherwise
        // hold the only serving thread.
        timeval timeout{2, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        Answer(connection);
        close(connection);
    }
}

void LocalHttpServer::Answer(int connection) {
    std::string request;
    char buffer[16384];
    auto receive = [&]() {
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        request.append(buffer, static_cast<size_t>(n));
        return true;
    };
    size_t headEnd;
    while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
        if (request.size() > (1u << 20) || !receive()) return;
    }
    // The head keeps one line break so that its last header is ended like the others. What follows
    // the blank line is already the start of the body.
    const std::string head = request.substr(0, headEnd + 2);
    std::string body = request.substr(headEnd + 4);
    request = std::move(body);
    // Such a client may hold its body back until it sees this interim answer, so it goes out
    // before more is read.
    if (HeaderValue(head, "expect").rfind("100-continue", 0) == 0 &&
        !SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n")) {
        return;
    }
    if (HeaderValue(head, "transfer-encoding").find("chunked") != std::string::npos) {
        // The closing zero chunk stands at the very start when the body is empty, otherwise after
        // a line break. The chunks are not decoded.
        while (request.rfind("0\r\n\r\n", 0) != 0 && request.find("\r\n0\r\n\r\n") == std::string::npos) {
            if (request.size() > (64u << 20) || !receive()) return;
        }
    } else {
        // A missing header gives an empty text, which strtoull reads as 0, so no body is awaited.
        const size_t length = std::strtoull(HeaderValue(head, "content-length").c_str(), nullptr, 10);
        while (request.size() < length) {
            if (request.size() > (64u << 20) || !receive()) return;
        }
    }
    std::string answer;
    {
        // Copied under the lock, so that a slow send does not hold up SetAnswer.
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
    }
    SendAll(connection, answer);
    // The client reads the answer to its end before the connection goes.
    shutdown(connection, SHUT_WR);
    // Closing with unread bytes could reset the connection and lose the answer, so input is
    // drained until the client closes or the receive times out.
    while (recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
}

// The status and headers must end with a line break, because the framing header is appended
// directly.
std::string HttpAnswer(const std::string& statusAndHeaders, const std::string& body, int framing) {
    std::string out = statusAndHeaders;
    if (framing == 0) {
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else if (framing == 1) {
        out += "Transfer-Encoding: chunked\r\n\r\n";
        size_t at = 0;
        while (at < body.size()) {
            // The chunk size comes from the body itself, 1 to 61 bytes and no more than is left:
            // 'A' is 65, 65 % 61 is 4, so 5 bytes. It is never 0, which would end the body early.
            size_t n = std::min<size_t>(body.size() - at, 1 + static_cast<unsigned char>(body[at]) % 61);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            out += size + body.substr(at, n) + "\r\n";
            at += n;
        }
        out += "0\r\n\r\n";
    } else {
        // Without a length the body ends where the connection does.
        out += "Connection: close\r\n\r\n" + body;
    }
    return out;
}

}  // namespace fuzz
