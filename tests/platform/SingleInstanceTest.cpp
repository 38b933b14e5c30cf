#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/platform/TestSync.h"

namespace {

namespace fs = std::filesystem;
using platform::Process;
using platform::SingleInstance;
using Role = SingleInstance::Role;

std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
    std::string bytes = WideToUtf16LeBytes(text);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class SingleInstanceTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        dir_ = root_.string();
    }
    std::vector<uint8_t> Bytes(const std::string& relative) const {
        std::string bytes = ReadBytes(relative);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    SingleInstance::Options Here(const std::string& key = "PLNX") { return {key, dir_ + "/run", ""}; }

    // Collects the records a first instance receives.
    struct Inbox {
        std::mutex mutex;
        std::vector<std::vector<uint8_t>> records;
        testsync::Signal arrived;
        std::function<void(std::vector<uint8_t>)> Callback() {
            return [this](std::vector<uint8_t> r) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    records.push_back(std::move(r));
                }
                arrived.Notify();
            };
        }
    };

    std::string dir_;
};

TEST_F(SingleInstanceTest, TheSecondInstanceFindsTheLockAndItsRecordReachesTheFirst) {
    SingleInstance first;
    ASSERT_EQ(first.Acquire(Here()), Role::First);
    EXPECT_EQ(first.LockPath(), dir_ + "/run/PLNX.lock");
    Inbox inbox;
    ASSERT_TRUE(first.Listen(inbox.Callback()));
    struct stat st {};
    ASSERT_EQ(stat(first.SocketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SingleInstance second;
    ASSERT_EQ(second.Acquire(Here()), Role::Second);
    EXPECT_FALSE(second.Listen(inbox.Callback()));  // only the first listens
    // The program's record: about 20 KB of UTF-16 text and integers.
    std::vector<uint8_t> record(20884, 0);
    std::vector<uint8_t> text = Utf16Bytes(u"/autologin 台北");
    std::copy(text.begin(), text.end(), record.begin() + 400);
    EXPECT_TRUE(second.SendToFirst(record));
    EXPECT_TRUE(second.SendToFirst({}));
    EXPECT_FALSE(second.SendToFirst(std::vector<uint8_t>(SingleInstance::kMaxRecord + 1)));
    EXPECT_FALSE(first.SendToFirst(record));  // the first has no one to send to
    ASSERT_TRUE(inbox.arrived.WaitCount(2));
    EXPECT_EQ(inbox.records[0], record);
    EXPECT_TRUE(inbox.records[1].empty());

    // Released, the lock goes to the next instance, and the socket is gone with it.
    first.Release();
    EXPECT_FALSE(fs::exists(first.SocketPath()));
    EXPECT_FALSE(second.SendToFirst(record, 100));
    SingleInstance third;
    EXPECT_EQ(third.Acquire(Here()), Role::First);
}

TEST_F(SingleInstanceTest, AStrangerOnTheSocketDoesNotStopTheListener) {
    SingleInstance first;
    ASSERT_EQ(first.Acquire(Here()), Role::First);
    Inbox inbox;
    ASSERT_TRUE(first.Listen(inbox.Callback()));
    // A connection that sends something else, and one that claims a record larger than allowed.
    for (std::string junk : {std::string("GET / HTTP/1.0\r\n\r\n"), std::string("QVI1\xff\xff\xff\x7f", 8)}) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, first.SocketPath().c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
        char answer = 0;
        EXPECT_LE(read(fd, &answer, 1), 0);  // closed without an answer
        close(fd);
    }
    SingleInstance second;
    ASSERT_EQ(second.Acquire(Here()), Role::Second);
    EXPECT_TRUE(second.SendToFirst({1, 2, 3}));
    ASSERT_TRUE(inbox.arrived.WaitCount(1));
    EXPECT_EQ(inbox.records.size(), 1u);
}

TEST_F(SingleInstanceTest, APeerThatDripsItsRecordCannotHoldTheChannelPastOneDeadline) {
    constexpr DWORD kDeadlineMs = 300;
    SingleInstance first;
    ASSERT_EQ(first.Acquire(Here()), Role::First);
    Inbox inbox;
    ASSERT_TRUE(first.Listen(inbox.Callback(), kDeadlineMs));
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, first.SocketPath().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);

    // A real second start comes while the peer holds the listener, with its own time limit.
    SingleInstance second;
    ASSERT_EQ(second.Acquire(Here()), Role::Second);
    std::atomic<bool> delivered{false};
    // Its limit is generous: what is tested is the peer's deadline, not how soon a loaded machine
    // serves the second start after it.
    std::thread start([&] { delivered = second.SendToFirst({7}, 30000); });

    // The peer sends a well-formed record a byte at a time, each after waiting (at most 100 ms, far
    // less than the per-read limit of old) to see whether the listener has dropped it.
    const std::string record = std::string("QVI1\x64\0\0\0", 8) + std::string(100, 'x');
    size_t sent = 0;
    bool dropped = false;
    while (sent < record.size() && !dropped) {
        // A send that fails finds the listener's end closed: dropped as well.
        if (send(fd, record.data() + sent, 1, MSG_NOSIGNAL) != 1) {
            dropped = true;
            break;
        }
        ++sent;
        struct pollfd ready = {fd, POLLIN, 0};
        char answer = 0;
        if (poll(&ready, 1, 100) > 0) dropped = recv(fd, &answer, 1, 0) <= 0;
    }
    start.join();
    close(fd);
    EXPECT_TRUE(dropped);
    EXPECT_LT(sent, record.size());
    EXPECT_TRUE(delivered);
    ASSERT_TRUE(inbox.arrived.WaitCount(1));
    EXPECT_EQ(inbox.records, std::vector<std::vector<uint8_t>>{{7}});
}

// Silent peers hold only their own connections: a real second start beside twenty of them is answered
// at once, without any of their deadlines passing (the process clock is a fake one that does not move
// until the test moves it); then each is dropped when its own deadline has passed.
TEST_F(SingleInstanceTest, ASenderIsAnsweredBesideTwentySilentPeersEachDroppedOnItsOwnDeadline) {
    constexpr DWORD kDeadlineMs = 2000;
    platform::FakeClock clock;
    platform::SetClockForTesting(&clock);
    SingleInstance first;
    ASSERT_EQ(first.Acquire(Here()), Role::First);
    Inbox inbox;
    ASSERT_TRUE(first.Listen(inbox.Callback(), kDeadlineMs));
    auto connect = [&] {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, first.SocketPath().c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    };
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) silent.push_back(connect());
    SingleInstance second;
    ASSERT_EQ(second.Acquire(Here()), Role::Second);
    EXPECT_TRUE(second.SendToFirst({7}));
    ASSERT_TRUE(inbox.arrived.WaitCount(1));
    EXPECT_EQ(inbox.records, std::vector<std::vector<uint8_t>>{{7}});

    // Half a deadline later ten more come, and another start is answered beside all thirty. (Each
    // start also shows that the peers before it have been taken: connections are taken in order.)
    clock.AdvanceMs(kDeadlineMs / 2);
    for (int i = 0; i < 10; ++i) silent.push_back(connect());
    EXPECT_TRUE(second.SendToFirst({8}));
    ASSERT_TRUE(inbox.arrived.WaitCount(2));
    EXPECT_EQ(inbox.records[1], std::vector<uint8_t>{8});

    // Whether the listener has dropped a peer: its end of the connection is closed.
    auto dropped = [](int fd) {
        struct pollfd ready = {fd, POLLIN, 0};
        char byte = 0;
        return poll(&ready, 1, 30000) > 0 && recv(fd, &byte, 1, 0) == 0;
    };
    auto open = [](int fd) {
        struct pollfd ready = {fd, POLLIN, 0};
        return poll(&ready, 1, 0) == 0;
    };
    for (int fd : silent) EXPECT_TRUE(open(fd));
    // The first twenty reach their deadline; the last ten still have half of theirs.
    clock.AdvanceMs(kDeadlineMs / 2);
    for (size_t i = 0; i < 20; ++i) EXPECT_TRUE(dropped(silent[i])) << i;
    for (size_t i = 20; i < silent.size(); ++i) EXPECT_TRUE(open(silent[i])) << i;
    clock.AdvanceMs(kDeadlineMs / 2);
    for (size_t i = 20; i < silent.size(); ++i) EXPECT_TRUE(dropped(silent[i])) << i;
    for (int fd : silent) close(fd);

    first.Release();
    platform::SetClockForTesting(nullptr);
}

TEST_F(SingleInstanceTest, WhereTheLockLives) {
    struct Case {
        const char* key;
        bool ok;
    } keys[] = {{"PLNX", true}, {"plnx-2.test_1", true}, {"", false},      {"../PLNX", false},
                {"a/b", false}, {".hidden", false},      {"PL NX", false}, {"台北", false}};
    for (const Case& c : keys) {
        SingleInstance instance;
        EXPECT_EQ(instance.Acquire(Here(c.key)) == Role::First, c.ok) << c.key;
    }

    // No folder given: the runtime folder, else the fallback (the program's USER folder).
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string savedValue = saved ? saved : "";
    fs::create_directories(dir_ + "/xdg");
    setenv("XDG_RUNTIME_DIR", (dir_ + "/xdg").c_str(), 1);
    SingleInstance inRuntime;
    EXPECT_EQ(inRuntime.Acquire({"PLNX", "", dir_ + "/USER"}), Role::First);
    EXPECT_EQ(inRuntime.LockPath(), dir_ + "/xdg/PLNX.lock");
    unsetenv("XDG_RUNTIME_DIR");
    SingleInstance inUser;
    EXPECT_EQ(inUser.Acquire({"PLNX", "", dir_ + "/USER"}), Role::First);  // made when missing
    EXPECT_EQ(inUser.LockPath(), dir_ + "/USER/PLNX.lock");
    SingleInstance nowhere;
    EXPECT_EQ(nowhere.Acquire({"PLNX", "", ""}), Role::Failed);
    if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);

    // A folder too long for a socket address still works.
    std::string deep = dir_ + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    SingleInstance first, second;
    ASSERT_EQ(first.Acquire({"PLNX", deep, ""}), Role::First);
    Inbox inbox;
    ASSERT_TRUE(first.Listen(inbox.Callback()));
    ASSERT_EQ(second.Acquire({"PLNX", deep, ""}), Role::Second);
    EXPECT_TRUE(second.SendToFirst({42}));
    EXPECT_TRUE(inbox.arrived.WaitCount(1));
}

TEST_F(SingleInstanceTest, TwoRealProcesses) {
    std::string folder = dir_ + "/run";
    std::string out = dir_ + "/record";
    auto first = Process::Spawn({SINGLE_INSTANCE_CHILD, "first", folder, "PLNX", out});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(testsync::Eventually([&] { return fs::exists(out + ".ready") || first->HasExited(); }));
    ASSERT_FALSE(first->HasExited()) << "first ended with " << first->ExitCode();

    auto second = Process::Spawn({SINGLE_INSTANCE_CHILD, "second", folder, "PLNX", "/autologin 台北"});
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->WaitFor(INFINITE));
    EXPECT_EQ(second->ExitCode(), 0);
    ASSERT_TRUE(first->WaitFor(INFINITE));
    EXPECT_EQ(first->ExitCode(), 0);
    EXPECT_EQ(Bytes("record"), Utf16Bytes(u"/autologin 台北"));

    // The lock ended with the first process: the next one is first again.
    auto next = Process::Spawn({SINGLE_INSTANCE_CHILD, "second", folder, "PLNX", "x"});
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->WaitFor(INFINITE));
    EXPECT_EQ(next->ExitCode(), 4);  // it was not a second instance
}

TEST_F(SingleInstanceTest, ARestartReleasesTheLockBeforeTheNewProcessStarts) {
    std::string folder = dir_ + "/run";
    std::string out = dir_ + "/record";
    // The restarter stays alive until the new process has received a record, so the new process
    // took the lock while the old one still ran.
    auto restarter = Process::Spawn({SINGLE_INSTANCE_CHILD, "restarter", folder, "PLNX", out});
    ASSERT_NE(restarter, nullptr);
    ASSERT_TRUE(testsync::Eventually([&] { return fs::exists(out + ".ready") || restarter->HasExited(); }));
    ASSERT_FALSE(restarter->HasExited()) << "restarter ended with " << restarter->ExitCode();
    auto second = Process::Spawn({SINGLE_INSTANCE_CHILD, "second", folder, "PLNX", "again"});
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->WaitFor(INFINITE));
    EXPECT_EQ(second->ExitCode(), 0);
    ASSERT_TRUE(restarter->WaitFor(INFINITE));
    EXPECT_EQ(restarter->ExitCode(), 0);
    EXPECT_EQ(Bytes("record"), Utf16Bytes(u"again"));
}

}  // namespace
