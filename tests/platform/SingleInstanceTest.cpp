#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// A same-user peer that fills the listener with silent connections, and connections of real starts
// among them, on a fake clock that does not move (no deadline passes).
class SingleInstanceFloodTest : public SingleInstanceTest {
protected:
    void SetUp() override {
        SingleInstanceTest::SetUp();
        platform::SetClockForTesting(&clock_);
        ASSERT_EQ(first_.Acquire(Here()), Role::First);
        ASSERT_TRUE(first_.Listen(inbox_.Callback()));
        ASSERT_EQ(second_.Acquire(Here()), Role::Second);
    }
    void TearDown() override {
        for (int fd : fds_) close(fd);
        first_.Release();
        platform::SetClockForTesting(nullptr);
        SingleInstanceTest::TearDown();
    }
    // A raw connection to the first instance, closed at the end of the test.
    int Connect() {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, first_.SocketPath().c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
        fds_.push_back(fd);
        return fd;
    }
    // A connection that has sent the first `sent` bytes of a record of 100 bytes "x" (header included).
    int StartRecord(size_t sent) {
        int fd = Connect();
        EXPECT_EQ(send(fd, Record().data(), sent, MSG_NOSIGNAL), static_cast<ssize_t>(sent));
        return fd;
    }
    // Sends the rest of such a record; true once the first instance has answered it.
    static bool FinishRecord(int fd, size_t sent) {
        const std::string record = Record();
        if (send(fd, record.data() + sent, record.size() - sent, MSG_NOSIGNAL) !=
            static_cast<ssize_t>(record.size() - sent)) {
            return false;
        }
        struct pollfd ready = {fd, POLLIN, 0};
        char answer = 0;
        return poll(&ready, 1, 30000) > 0 && recv(fd, &answer, 1, 0) == 1 && answer == 'K';
    }
    static std::string Record() { return std::string("QVI1\x64\0\0\0", 8) + std::string(100, 'x'); }
    // Whether the first instance has closed its end (waits for it), or still holds it open (at once).
    static bool Dropped(int fd) {
        struct pollfd ready = {fd, POLLIN, 0};
        char byte = 0;
        return poll(&ready, 1, 30000) > 0 && recv(fd, &byte, 1, 0) == 0;
    }
    static bool Open(int fd) {
        struct pollfd ready = {fd, POLLIN, 0};
        return poll(&ready, 1, 0) == 0;
    }

    platform::FakeClock clock_;
    SingleInstance first_;
    SingleInstance second_;
    Inbox inbox_;
    std::vector<int> fds_;
};

TEST_F(SingleInstanceFloodTest, SilentConnectionsPastTheLimitCloseTheNewestSilentOneNeverOneThatIsSending) {
    std::vector<int> silent;
    for (size_t i = 0; i + 1 < SingleInstance::kMaxConnections; ++i) silent.push_back(Connect());
    // A start that has begun to send its record, with the table full behind it.
    const int sending = StartRecord(20);
    std::vector<int> flood;
    for (int i = 0; i < 100; ++i) flood.push_back(Connect());
    // Connections are taken in order: once this start is answered, the whole flood has been taken.
    EXPECT_TRUE(second_.SendToFirst({7}));
    // The start that was sending before the flood still has its place.
    EXPECT_TRUE(FinishRecord(sending, 20));
    ASSERT_TRUE(inbox_.arrived.WaitCount(2));
    EXPECT_EQ(inbox_.records, (std::vector<std::vector<uint8_t>>{{7}, std::vector<uint8_t>(100, 'x')}));

    // The first flood connection closed the newest silent one before it, and each later one the one
    // before it (the last one made room for the start); the older silent ones are still held.
    for (size_t i = 0; i + 1 < silent.size(); ++i) EXPECT_TRUE(Open(silent[i])) << i;
    EXPECT_TRUE(Dropped(silent.back()));
    for (size_t i = 0; i < flood.size(); ++i) EXPECT_TRUE(Dropped(flood[i])) << i;
}

// A connection that has begun its record but not finished it holds its place only until a newcomer
// needs it: with every place taken by one that is sending, a new one takes the place of the oldest.
TEST_F(SingleInstanceFloodTest, WhenEveryConnectionIsSendingANewOneTakesThePlaceOfTheOldest) {
    std::vector<int> sending;
    for (size_t i = 0; i < SingleInstance::kMaxConnections; ++i) sending.push_back(StartRecord(8));
    const int late = StartRecord(8);
    EXPECT_TRUE(Dropped(sending.front()));
    // The others keep their places and are answered when their records are whole, the newcomer too.
    for (size_t i = 1; i < sending.size(); ++i) EXPECT_TRUE(Open(sending[i])) << i;
    for (size_t i = 1; i < sending.size(); ++i) EXPECT_TRUE(FinishRecord(sending[i], 8)) << i;
    EXPECT_TRUE(FinishRecord(late, 8));
    EXPECT_TRUE(second_.SendToFirst({7}));
    ASSERT_TRUE(inbox_.arrived.WaitCount(static_cast<int>(SingleInstance::kMaxConnections) + 1));
    EXPECT_EQ(inbox_.records.back(), std::vector<uint8_t>{7});
}

// A same-user peer keeps the listener full of connections that have sent part of a record and stay
// (it opens a new one, with the same part, for each that the listener closes, and drips one byte more
// on each between starts), while ten starts hand over their records, each with one try's worth of
// connections: every start is answered, and no part of the flood ever counts as a record.
TEST_F(SingleInstanceFloodTest, StartsHandOverBesideAPeerThatHoldsEveryPlaceWithPartsOfRecords) {
    struct Flood {
        const char* what;
        size_t connections;
        size_t sent;  // bytes of the record of 108 sent on each at first
        bool drip;    // one byte more on each between starts
    } floods[] = {
        {"one byte on each of the places, staying", SingleInstance::kMaxConnections, 1, false},
        {"a hundred dripping their records", 100, 20, true},
    };
    uint8_t start = 0;
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.what);
        std::vector<std::pair<int, size_t>> peer;  // connection, bytes sent
        for (size_t i = 0; i < flood.connections; ++i) peer.emplace_back(StartRecord(flood.sent), flood.sent);
        for (int round = 0; round < 10; ++round, ++start) {
            ASSERT_TRUE(second_.SendToFirst({start}, 30000)) << round;
            // The place this start took was closed before it was answered: the peer opens a new one
            // for each it lost, and drips.
            for (auto& [fd, sent] : peer) {
                struct pollfd ready = {fd, POLLIN, 0};
                char byte = 0;
                if (poll(&ready, 1, 0) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0) {
                    fd = StartRecord(flood.sent);
                    sent = flood.sent;
                } else if (flood.drip && send(fd, Record().data() + sent, 1, MSG_NOSIGNAL) == 1) {
                    ++sent;
                }
            }
        }
    }
    ASSERT_TRUE(inbox_.arrived.WaitCount(start));
    std::vector<std::vector<uint8_t>> expected;
    for (uint8_t i = 0; i < start; ++i) expected.push_back({i});
    EXPECT_EQ(inbox_.records, expected);
}

// The flood as a peer makes it, as fast as it can on its own thread, while ten real starts hand over
// their records one after another: each arrives.
TEST_F(SingleInstanceFloodTest, TenStartsHandOverWhileAPeerOpensSilentConnectionsFast) {
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread peer([&] {
        std::deque<int> held;
        // Bounded in count; it keeps the newest 200 open, so the listener is full all the time.
        for (int i = 0; i < 200000 && !done; ++i) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            struct sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, first_.SocketPath().c_str(), sizeof addr.sun_path - 1);
            if (::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
                close(fd);
                continue;
            }
            ++opened;
            held.push_back(fd);
            if (held.size() > 200) {
                close(held.front());
                held.pop_front();
            }
        }
        for (int fd : held) close(fd);
    });
    // The peer is under way before the first start.
    ASSERT_TRUE(testsync::Eventually([&] { return opened > 1000; }));
    int delivered = 0;
    for (uint8_t start = 0; start < 10; ++start) {
        std::vector<uint8_t> record(20884, start);
        delivered += second_.SendToFirst(record, 30000) ? 1 : 0;
    }
    done = true;
    peer.join();
    EXPECT_EQ(delivered, 10);
    ASSERT_TRUE(inbox_.arrived.WaitCount(10));
    for (uint8_t start = 0; start < 10; ++start) EXPECT_EQ(inbox_.records[start], std::vector<uint8_t>(20884, start));
}

// A start whose connection the first instance closes unanswered (as it does to make room under a flood)
// tries again within its own wait. Here the test stands in for the first instance on its socket.
TEST_F(SingleInstanceTest, ASecondStartTriesAgainWhenItsConnectionIsClosedUnanswered) {
    SingleInstance first;
    ASSERT_EQ(first.Acquire(Here()), Role::First);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, first.SocketPath().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    SingleInstance second;
    ASSERT_EQ(second.Acquire(Here()), Role::Second);
    const int ended = eventfd(0, EFD_CLOEXEC);
    std::atomic<bool> delivered{false};
    std::thread start([&] {
        delivered = second.SendToFirst({7, 8}, 30000);
        uint64_t one = 1;
        EXPECT_EQ(write(ended, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    });
    // The next connection of the start, or nothing when the start has given up.
    auto nextConnection = [&] {
        struct pollfd ready[2] = {{listener, POLLIN, 0}, {ended, POLLIN, 0}};
        return poll(ready, 2, -1) > 0 && ready[0].revents ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    };
    const int refused = nextConnection();
    ASSERT_GE(refused, 0);
    close(refused);
    const int answered = nextConnection();
    if (answered >= 0) {
        std::string record;
        char buffer[16];
        for (ssize_t n = 0; record.size() < 10 && (n = recv(answered, buffer, sizeof buffer, 0)) > 0;) {
            record.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(record, std::string("QVI1\x02\0\0\0\x07\x08", 10));
        EXPECT_EQ(send(answered, "K", 1, MSG_NOSIGNAL), 1);
        close(answered);
    }
    start.join();
    close(ended);
    close(listener);
    EXPECT_GE(answered, 0) << "the start gave up after its first connection";
    EXPECT_TRUE(delivered);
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
