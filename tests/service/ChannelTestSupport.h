// Helpers of the tests of the two ZRN channels: the application log's lines as the code under test
// queued them, a fake process clock for the test's lifetime, and a loopback port nothing listens on.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "platform/Clock.h"
#include "platform/String.h"
#include "service/ClientIdentity.h"
#include "tests/service/FakeMachine.h"

namespace channeltest {

// Lets the registry's log take lines without starting its writer, so the test reads them from the
// queue. Each test runs in its own process, so the log stays in this state only for the test.
class LogCapture {
public:
    LogCapture() : log_(CSingletonManager::Instance()->GetInstance<CLog_File>()) {
        std::lock_guard<std::mutex> lock(log_->m_queueLock);
        log_->m_queue.clear();
        log_->m_nRunning = 1;
    }
    ~LogCapture() { log_->m_nRunning = 0; }

    // The lines queued so far, each as its level and its text (without the time stamp and the line
    // end that the log adds).
    std::vector<std::pair<char16_t, std::string>> Lines() const {
        std::lock_guard<std::mutex> lock(log_->m_queueLock);
        std::vector<std::pair<char16_t, std::string>> lines;
        for (const STRUCT_LOG_Q& entry : log_->m_queue) {
            std::string line = entry.line.ToUtf8();
            size_t level = line.find(" = ");
            size_t text = level == std::string::npos ? level : line.find(" = ", level + 3);
            line = text == std::string::npos ? line : line.substr(text + 3);
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
            lines.emplace_back(entry.level, line);
        }
        return lines;
    }
    // The texts of the lines that contain `part`.
    std::vector<std::string> Matching(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& [level, text] : Lines()) {
            if (text.find(part) != std::string::npos) found.push_back(text);
        }
        return found;
    }
    bool Contains(const std::string& part) const { return !Matching(part).empty(); }

private:
    std::shared_ptr<CLog_File> log_;
};

// A fake process clock installed for the object's lifetime.
class FakeClockScope {
public:
    FakeClockScope() { platform::SetClockForTesting(&clock_); }
    ~FakeClockScope() { platform::SetClockForTesting(nullptr); }
    platform::FakeClock& clock() { return clock_; }
    void Advance(std::chrono::milliseconds delta) { clock_.Advance(delta); }

private:
    platform::FakeClock clock_;
};

// The client identity of a machine with the MAC text "0123456789AB", the board UUID
// "4C4C4544-0033-3510-8052-B4C04F384E32" and the OS name "Debian GNU/Linux 12", filled as the update
// dialog fills it. Needs the test's program folder.
class TestClientIdentity {
public:
    TestClientIdentity() {
        machine_.mac = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
        machine_.uuid = u"4C4C4544-0033-3510-8052-B4C04F384E32";
        machine_.host = u"trader-pc";
        machine_.ip = u"10.0.0.5";
        platform::SetMachineIdentityForTesting(&machine_);
        GetClientIdentity().SetOsName(u"Debian GNU/Linux 12");
        InitClientIdentity();
    }
    ~TestClientIdentity() { platform::SetMachineIdentityForTesting(nullptr); }

private:
    FakeMachine machine_;
};

// A loopback port on which nothing listens: a connect to it is refused at once.
inline int UnusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    // The socket stays open, bound and not listening, until the process ends: a connection to the
    // port is refused, and no other test running at the same time can take the port meanwhile.
    if (port < 0 && fd >= 0) ::close(fd);
    return port;
}

// The number after `key` in a log line ("PORT:" in "Conneect to IP:... PORT:8080").
inline int NumberAfter(const std::string& text, const std::string& key) {
    size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

}  // namespace channeltest
