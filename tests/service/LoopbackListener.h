// A listening TCP socket on 127.0.0.1 and a free port, for tests that play the server's side by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zrntest {

class LoopbackListener {
public:
    LoopbackListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // The next connection (blocking), or -1.
    int Accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (taken free and released).
inline int ClosedPort() {
    LoopbackListener listener;
    return listener.port();
}

// Reads until `length` bytes arrived or the connection ended; the bytes read.
inline std::string ReadBytes(int fd, size_t length) {
    std::string data;
    char buffer[65536];
    while (data.size() < length) {
        ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, length - data.size()), 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

// A server played by hand: each connection to a loopback listener is handed in turn to `serve` on a
// thread of the server's own (the server closes it afterwards), until the server goes; `stopping` is
// set when it goes, so that a `serve` that never ends by itself can look at it.
class LoopbackServer {
public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stopping)>;
    explicit LoopbackServer(Serve serve) : serve_(std::move(serve)), thread_([this] { Run(); }) {}
    ~LoopbackServer() {
        stopping_ = true;
        // Wakes the accept with a connection of our own.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(listener_.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        thread_.join();
        ::close(fd);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return listener_.port(); }
    // The connections served so far.
    int Connections() const { return connections_; }

private:
    void Run() {
        while (!stopping_) {
            int fd = listener_.Accept();
            if (fd < 0 || stopping_) {
                if (fd >= 0) ::close(fd);
                return;
            }
            ++connections_;
            serve_(fd, stopping_);
            ::close(fd);
        }
    }

    Serve serve_;
    LoopbackListener listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace zrntest
