#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Thread.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// A record on the socket: "QVI1", its length (32-bit little-endian), its bytes; the first instance
// answers one byte once it has the whole record.
constexpr char kMagic[4] = {'Q', 'V', 'I', '1'};
constexpr char kAck = 'K';

using Steady = std::chrono::steady_clock;

int MillisecondsLeft(Steady::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT32_MAX));
}

bool ValidKey(const std::string& key) {
    if (key.empty() || key.size() > 64 || key[0] == '.') return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  c == '.';
        if (!ok) return false;
    }
    return true;
}

void SetTimeouts(int fd, int ms) {
    if (ms < 1) ms = 1;
    struct timeval tv {};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The socket address of `path`. A path too long for sun_path is reached through the folder's
// descriptor (/proc/self/fd/N/name); `dirFd` keeps that descriptor open and is closed by the caller.
bool MakeAddress(const std::string& path, struct sockaddr_un* addr, socklen_t* len, int* dirFd) {
    *dirFd = -1;
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    std::string target = path;
    if (target.size() >= sizeof addr->sun_path) {
        fs::path p(path);
        *dirFd = open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (*dirFd < 0) return false;
        target = "/proc/self/fd/" + std::to_string(*dirFd) + "/" + p.filename().string();
        if (target.size() >= sizeof addr->sun_path) return false;
    }
    std::memcpy(addr->sun_path, target.c_str(), target.size() + 1);
    *len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + target.size() + 1);
    return true;
}

// Reads exactly `size` bytes before the deadline; false when the peer ends, fails or is too slow.
bool ReadAllBefore(int fd, void* data, size_t size, Steady::time_point deadline) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        struct pollfd ready = {fd, POLLIN, 0};
        int polled = poll(&ready, 1, MillisecondsLeft(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        ssize_t n = recv(fd, p, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The listener's descriptors, shared with its thread and its clock wake-up: a thread abandoned at
// Release (its callback blocked) keeps them open, so they are never reused under it.
struct ListenerFds {
    int listenFd = -1;
    int stopFd = -1;
    int wakeFd = -1;  // the process clock moved: deadlines are looked at again
    ~ListenerFds() {
        for (int fd : {listenFd, stopFd, wakeFd}) {
            if (fd >= 0) close(fd);
        }
    }
};

void Drain(int eventFd) {
    uint64_t count = 0;
    while (read(eventFd, &count, sizeof count) > 0) {
    }
}

// One connection of another instance on its way to a whole record. Each has its own deadline on the
// process clock, counted from its acceptance: however it is cut up, the whole record must arrive by
// then, and a peer that sends nothing, or a byte now and then, holds only its own connection.
class RecordConnection {
public:
    RecordConnection(int fd, std::chrono::milliseconds deadline) : fd_(fd), timeout_(deadline) {}
    ~RecordConnection() { close(fd_); }
    RecordConnection(const RecordConnection&) = delete;
    RecordConnection& operator=(const RecordConnection&) = delete;

    int Fd() const { return fd_; }
    bool Expired() { return timeout_.Expired(); }
    Clock::Monotonic Deadline() const { return timeout_.Deadline(); }

    enum class Progress { kMore, kDone, kFailed };
    // Takes what has arrived; kDone once the record is whole and acknowledged.
    Progress Read() {
        for (;;) {
            size_t wanted = (bytes_.size() < kHeaderSize ? kHeaderSize : kHeaderSize + size_) - bytes_.size();
            uint8_t buffer[16384];
            ssize_t n = recv(fd_, buffer, std::min(wanted, sizeof buffer), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::kMore;
            if (n <= 0) return Progress::kFailed;
            bytes_.insert(bytes_.end(), buffer, buffer + n);
            if (bytes_.size() == kHeaderSize) {
                if (std::memcmp(bytes_.data(), kMagic, 4) != 0) return Progress::kFailed;
                size_ = static_cast<uint32_t>(bytes_[4]) | (static_cast<uint32_t>(bytes_[5]) << 8) |
                        (static_cast<uint32_t>(bytes_[6]) << 16) | (static_cast<uint32_t>(bytes_[7]) << 24);
                if (size_ > SingleInstance::kMaxRecord) return Progress::kFailed;
            }
            if (bytes_.size() == kHeaderSize + size_) {
                // The answer is one byte on an empty connection: it always fits its buffer.
                return send(fd_, &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1 ? Progress::kDone : Progress::kFailed;
            }
        }
    }
    // Whether any byte of its record has arrived: a connection that has sent nothing is silent.
    bool Received() const { return !bytes_.empty(); }
    std::vector<uint8_t> TakeRecord() { return std::vector<uint8_t>(bytes_.begin() + kHeaderSize, bytes_.end()); }

private:
    static constexpr size_t kHeaderSize = 8;
    int fd_;
    ClockTimeout timeout_;
    std::vector<uint8_t> bytes_;
    uint32_t size_ = 0;
};

// The connections of other instances, oldest first, and what becomes of them.
class RecordConnections {
public:
    RecordConnections(const std::function<void(std::vector<uint8_t>)>& onRecord, const WorkerContext& context)
        : onRecord_(onRecord), context_(context) {}

    size_t Size() const { return connections_.size(); }
    RecordConnection& operator[](size_t i) { return *connections_[i]; }
    void DropExpired() {
        std::erase_if(connections_, [](const std::unique_ptr<RecordConnection>& c) { return c->Expired(); });
    }
    Clock::Monotonic NearestDeadline() const {
        Clock::Monotonic nearest = connections_.front()->Deadline();
        for (const auto& c : connections_) nearest = std::min(nearest, c->Deadline());
        return nearest;
    }

    // Takes what has arrived on connection `i`; false while it is still on its way. A connection that
    // has ended, with its record or without, leaves the list, and a whole record goes to the callback.
    bool ReadAndSettle(size_t i) {
        RecordConnection::Progress progress = connections_[i]->Read();
        if (progress == RecordConnection::Progress::kMore) return false;
        std::vector<uint8_t> record;
        if (progress == RecordConnection::Progress::kDone) record = connections_[i]->TakeRecord();
        connections_.erase(connections_.begin() + static_cast<ptrdiff_t>(i));
        if (progress == RecordConnection::Progress::kDone && !context_.StopRequested()) onRecord_(std::move(record));
        return true;
    }

    // A new connection; it always gets a place. While the list is full, connections past their
    // deadline leave first; else the newest that has sent nothing makes room (what has arrived on it
    // is taken first, so one whose record is already on its way is not taken for silent), so a peer
    // that opens silent connections fast closes only its own newest ones; else, when every connection
    // is sending, the oldest: a start sends its whole record at once, so one that has had the longest
    // and still has not finished holds its place only until a newcomer needs it.
    void Admit(int fd, std::chrono::milliseconds deadline) {
        if (connections_.size() >= SingleInstance::kMaxConnections) DropExpired();
        if (connections_.size() >= SingleInstance::kMaxConnections) MakeRoom();
        connections_.push_back(std::make_unique<RecordConnection>(fd, deadline));
    }

private:
    void MakeRoom() {
        for (size_t i = connections_.size(); i-- > 0;) {
            if (connections_[i]->Received()) continue;
            if (ReadAndSettle(i)) return;  // it had ended, or its record was whole
            if (connections_[i]->Received()) continue;
            connections_.erase(connections_.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
        if (!ReadAndSettle(0)) connections_.pop_front();  // a record already whole is delivered instead
    }

    const std::function<void(std::vector<uint8_t>)>& onRecord_;
    const WorkerContext& context_;
    std::deque<std::unique_ptr<RecordConnection>> connections_;
};

// Serves the socket until told to stop: accepts every connection at once and reads all of them side
// by side, so a well-formed sender is answered as soon as its record is in, whatever else is connected.
void ServeRecords(const std::shared_ptr<ListenerFds>& fds, const std::function<void(std::vector<uint8_t>)>& onRecord,
                  std::chrono::milliseconds deadline, const WorkerContext& context) {
    RecordConnections connections(onRecord, context);
    std::vector<struct pollfd> polled;
    while (!context.StopRequested()) {
        // Deadlines first: the clock may have moved while the last round ran.
        connections.DropExpired();
        polled.assign({{fds->listenFd, POLLIN, 0}, {fds->stopFd, POLLIN, 0}, {fds->wakeFd, POLLIN, 0}});
        for (size_t c = 0; c < connections.Size(); ++c) polled.push_back({connections[c].Fd(), POLLIN, 0});
        // On the real clock the nearest deadline ends the wait; a fake clock wakes the loop when it moves.
        int timeoutMs = -1;
        Clock& clock = GetClock();
        if (!clock.IsFake() && connections.Size() > 0) {
            auto left =
                std::chrono::ceil<std::chrono::milliseconds>(connections.NearestDeadline() - clock.MonotonicNow())
                    .count();
            timeoutMs = static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
        }
        if (poll(polled.data(), polled.size(), timeoutMs) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (polled[1].revents) return;
        if (polled[2].revents) Drain(fds->wakeFd);
        // The connections that were polled, in the same order as `polled` from index 3.
        for (size_t i = 3, c = 0; i < polled.size(); ++i) {
            if (!polled[i].revents || !connections.ReadAndSettle(c)) ++c;
        }
        if (polled[0].revents & POLLIN) {
            for (;;) {
                int fd = accept4(fds->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                struct ucred cred {};
                socklen_t credLen = sizeof cred;
                if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0 || cred.uid != getuid()) {
                    close(fd);
                    continue;
                }
                connections.Admit(fd, deadline);
            }
        }
    }
}

}  // namespace

struct SingleInstance::Listener {
    std::shared_ptr<ListenerFds> fds = std::make_shared<ListenerFds>();
    WorkerThread thread;
};

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() { Release(); }

SingleInstance::Role SingleInstance::Acquire(const Options& options) {
    Release();
    if (!ValidKey(options.key)) return role_ = Role::Failed;
    std::string folder = options.folder;
    if (folder.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        if (runtime && runtime[0] == '/' && fs::is_directory(runtime, ec)) folder = runtime;
    }
    if (folder.empty()) folder = options.fallbackFolder;
    if (folder.empty()) return role_ = Role::Failed;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return role_ = Role::Failed;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();

    lockPath_ = folder + "/" + options.key + ".lock";
    socketPath_ = folder + "/" + options.key + ".sock";
    int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return role_ = Role::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        return role_ = Role::First;
    }
    int err = errno;
    close(fd);
    return role_ = (err == EWOULDBLOCK ? Role::Second : Role::Failed);
}

bool SingleInstance::Listen(std::function<void(std::vector<uint8_t>)> onRecord, DWORD recordDeadlineMs) {
    if (role_ != Role::First || listener_ || !onRecord) return false;
    auto listener = std::make_unique<Listener>();
    std::shared_ptr<ListenerFds> fds = listener->fds;
    fds->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    fds->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    fds->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fds->listenFd < 0 || fds->stopFd < 0 || fds->wakeFd < 0) return false;

    // The lock is ours, so a socket left by an instance that crashed may go.
    unlink(socketPath_.c_str());
    struct sockaddr_un addr;
    socklen_t len = 0;
    int dirFd = -1;
    bool bound = MakeAddress(socketPath_, &addr, &len, &dirFd) &&
                 bind(fds->listenFd, reinterpret_cast<struct sockaddr*>(&addr), len) == 0;
    if (dirFd >= 0) close(dirFd);
    if (!bound) return false;
    if (chmod(socketPath_.c_str(), 0600) != 0 || listen(fds->listenFd, SOMAXCONN) != 0) {
        unlink(socketPath_.c_str());
        return false;
    }

    const std::chrono::milliseconds deadline(recordDeadlineMs);
    bool started = listener->thread.Start(
        [fds, onRecord = std::move(onRecord), deadline](const WorkerContext& context) {
            const int wakeup = SubscribeClockWakeups([fds] {
                uint64_t one = 1;
                ssize_t written = write(fds->wakeFd, &one, sizeof one);
                (void)written;
            });
            ServeRecords(fds, onRecord, deadline, context);
            UnsubscribeClockWakeups(wakeup);
        },
        "qv-instance");
    if (!started) {
        unlink(socketPath_.c_str());
        return false;
    }
    listener_ = std::move(listener);
    return true;
}

bool SingleInstance::SendToFirst(const std::vector<uint8_t>& record, DWORD timeoutMs) const {
    if (role_ != Role::Second || record.size() > kMaxRecord) return false;
    Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    struct sockaddr_un addr;
    socklen_t len = 0;
    int dirFd = -1;
    bool addressed = MakeAddress(socketPath_, &addr, &len, &dirFd);
    unsigned char header[8] = {'Q', 'V', 'I', '1'};
    uint32_t size = static_cast<uint32_t>(record.size());
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    bool delivered = false;
    while (addressed) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        bool connected = connect(fd, reinterpret_cast<struct sockaddr*>(&addr), len) == 0;
        int err = connected ? 0 : errno;
        if (connected) {
            SetTimeouts(fd, MillisecondsLeft(deadline));
            char ack = 0;
            delivered = WriteAll(fd, header, sizeof header) &&
                        (record.empty() || WriteAll(fd, record.data(), record.size())) &&
                        ReadAllBefore(fd, &ack, 1, deadline) && ack == kAck;
        }
        close(fd);
        // Again, within this start's own wait: while the first instance, which may have only just
        // taken the lock, is not yet listening, and whenever it closed this connection unanswered (under
        // a flood of connections it gives the place of one that is still sending to a newcomer).
        bool notYet = err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR;
        if (delivered || (!connected && !notYet) || MillisecondsLeft(deadline) <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (dirFd >= 0) close(dirFd);
    return delivered;
}

void SingleInstance::Release() {
    if (listener_) {
        uint64_t one = 1;
        ssize_t written = write(listener_->fds->stopFd, &one, sizeof one);
        (void)written;
        listener_->thread.RequestStop();
        listener_->thread.StopWithin(2000);
        unlink(socketPath_.c_str());
        listener_.reset();
    }
    if (lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
    role_ = Role::Failed;
}

bool SingleInstance::ReleaseAndRestart(const std::vector<std::string>& args) {
    Release();
    return RestartProgram(args);
}

}  // namespace platform
