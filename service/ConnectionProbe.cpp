/*
 * Tests over TCP which servers answer and stores masked address texts and 0/1 flags in the one
 * shared check record. A probe copies the server entry it needs out of the service records, does
 * its socket work on that copy, and then writes text and flag together through its ProbeScope,
 * which refuses the write once an owner has stopped waiting. The flags must be cleared before the
 * workers start, because the workers and the checking thread write the same record in no fixed
 * order. A probe's bool result says whether its write ran, not whether the server was reached.
 */
#include "service/ConnectionProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "foundation/SingletonManager.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionControl.h"
#include "platform/Clock.h"
#include "service/CheckConnect.h"
#include "service/ServiceApi.h"
#include "service/TolmClient.h"
#include "service/ZRN.h"
#include "service/ZRNSocketManager.h"

namespace {

std::mutex g_hookMutex;
service::ConnectionProbeHooks& Hooks() {
    // Allocated once and not deleted, so a probe thread still running at process exit finds the
    // object intact.
    static auto* hooks = new service::ConnectionProbeHooks;
    return *hooks;
}
// Hands out a copy so that a hook runs after the lock is released; a hook that replaces the hooks
// therefore cannot deadlock on g_hookMutex.
service::ConnectionProbeHooks CurrentHooks() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return Hooks();
}

std::atomic<int> g_socketTimeoutMs{0};

// Zero or a negative override selects the normal bound.
int ProbeSocketTimeoutMs() {
    int forTesting = g_socketTimeoutMs.load();
    return forTesting > 0 ? forTesting : service::kProbeSocketTimeoutMs;
}

// A missing version control object counts as "http" switched off.
bool HttpEnabled() {
    std::shared_ptr<CVersionControl> versions = CSingletonManager::Instance()->GetInstance<CVersionControl>();
    return versions && versions->IsEnabled(u"http");
}

CString HostPortText(const CString& host, int port) { return FormatString(u"%s:%d", host, port); }

// The most a probe reads of an answer.
constexpr size_t kProbeReceiveLimit = 1024;

// One TCP connection of a probe. Every wait (connect, receive) also watches a wake-up that any owner's
// stop request triggers, so an abandoned probe ends at once instead of holding its socket; a probe that
// nobody stops ends after kProbeSocketTimeoutMs of real time.
class ProbeSocket {
public:
    // wake_ has to be open before the loop registers callbacks: if a stop was already requested,
    // the callback runs inside its own constructor and writes to wake_ at once.
    explicit ProbeSocket(const service::ProbeScope& scope) : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        for (const std::stop_token& stop : scope.StopTokens()) {
            // Held by pointer because a stop_callback can be neither copied nor moved, which a
            // growing vector would need.
            stopCallbacks_.emplace_back(std::make_unique<std::stop_callback<std::function<void()>>>(
                stop, std::function<void()>([this] { Wake(); })));
        }
    }
    // Destroying a stop_callback waits for a call of it in progress on another thread. Closing
    // wake_ earlier could let Wake write into a descriptor number that has since been reused.
    ~ProbeSocket() {
        // The callbacks go first: none runs while the descriptors close.
        stopCallbacks_.clear();
        Close();
        if (wake_ >= 0) ::close(wake_);
    }
    // The registered callbacks capture this, and the object owns two descriptors, so a copy would
    // wake the wrong object and close both twice.
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;

    // The stream socket; false when it cannot be made.
    bool Create() {
        // Non-blocking, so that the waiting happens in WaitFor, where a stop can interrupt it, and
        // not inside connect, send or recv.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // Without the wake-up descriptor a stop could not end a wait, so its failure counts as
        // having no socket.
        return fd_ >= 0 && wake_ >= 0;
    }

    // Connects to the first IPv4 address of `host`.
    bool Connect(const CString& host, int port) {
        if (fd_ < 0 || port <= 0 || port > 65535 || host.IsEmpty()) return false;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.ToUtf8().c_str(), nullptr, &hints, &found) != 0 || !found) return false;
        // Copied because the next call frees the list it points into. The cast holds because the
        // hints ask for AF_INET results only.
        sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        ::freeaddrinfo(found);
        // The lookup was made without a service name, so the port has to be filled in here, in
        // network byte order.
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
        if (errno != EINPROGRESS) return false;
        if (!WaitFor(POLLOUT)) return false;
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only says that the attempt has ended. A refused connection also becomes
        // writable, and SO_ERROR tells the two apart.
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }

    // Sends the probe text and reads the answer until it is complete, can no longer become the probe
    // text, or the connection ends: an echo that arrives in several pieces counts. True for an echo.
    bool Echoes() {
        size_t sent = 0;
        while (sent < service::kProbeTextLength) {
            // A short send continues from the first unsent byte. MSG_NOSIGNAL turns a connection
            // closed by the peer into an error return; otherwise SIGPIPE could end the process.
            ssize_t n = ::send(fd_, service::kProbeText + sent, service::kProbeTextLength - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!WaitFor(POLLOUT)) return false;
            } else {
                return false;
            }
        }
        const std::string_view expected(service::kProbeText, service::kProbeTextLength);
        std::string received;
        char buffer[kProbeReceiveLimit];
        for (;;) {
            // The text up to its first zero byte is what counts.
            size_t zero = received.find('\0');
            std::string_view text(received.data(), zero == std::string::npos ? received.size() : zero);
            size_t common = std::min(text.size(), expected.size());
            // With "PLNX" received, the four common characters match and the text is still short,
            // so reading goes on. "PLNXQ" differs at the fifth character and is decided as no
            // echo. "PLNXPROBE" followed by a zero byte and more data is cut to nine characters
            // and is an echo, while "PLNXPROBE!" has ten and is not.
            bool decided = zero != std::string::npos || text.size() >= expected.size() ||
                           text.substr(0, common) != expected.substr(0, common) ||
                           received.size() >= kProbeReceiveLimit;
            if (decided) return text == expected;
            // An undecided answer is below the limit, so the requested size is at least one byte.
            // A return of 0 therefore means that the peer closed the connection, which ends the
            // probe without an echo.
            ssize_t n = ::recv(fd_, buffer, kProbeReceiveLimit - received.size(), 0);
            if (n > 0) {
                received.append(buffer, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!WaitFor(POLLIN)) return false;
            } else {
                return false;
            }
        }
    }

    // Resetting to -1 makes a second call harmless: ProbeQuoteServer closes early and the
    // destructor closes again.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // Runs on the thread that requests the stop. The eventfd's count is not read back, so wake_
    // stays readable and later waits of this socket end at once too.
    void Wake() {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wake_, &one, sizeof one);
    }

    // Waits until the socket is ready for `events`; false on a stop request, an error or the time bound.
    bool WaitFor(short events) {
        // The bound starts anew with each call, so connecting and every single receive have their
        // own; an interrupted poll continues with what is left of the current one.
        platform::ClockTimeout limit{std::chrono::milliseconds(ProbeSocketTimeoutMs())};
        for (;;) {
            if (limit.Expired()) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit.Deadline() -
                                                                              platform::GetClock().MonotonicNow());
            // A remainder under one millisecond is cut to 0 and counts as expired. A negative
            // value must not reach poll, which would take it as waiting without limit.
            if (left.count() <= 0) return false;
            pollfd fds[2] = {{fd_, events, 0}, {wake_, POLLIN, 0}};
            int n = ::poll(fds, 2, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            // The wake-up is looked at before the socket, so a stop wins when both are ready.
            if (n <= 0 || fds[1].revents != 0) return false;
            // Error and hang-up count as ready, so that the caller's next getsockopt, send or recv
            // finds out what happened.
            if (fds[0].revents & (events | POLLERR | POLLHUP)) return true;
        }
    }

    int fd_ = -1;
    int wake_ = -1;
    std::vector<std::unique_ptr<std::stop_callback<std::function<void()>>>> stopCallbacks_;
};

// A connect-and-echo probe of one server: 1 for an echo, 0 otherwise; nothing when the socket cannot be
// made.
std::optional<int> ProbeEcho(const service::ProbeScope& scope, const ZRN::_ip_port& server) {
    ProbeSocket socket(scope);
    if (!socket.Create()) return std::nullopt;
    return socket.Connect(server.host, server.port) && socket.Echoes() ? 1 : 0;
}

// An index outside the list, or a socket that cannot be made, leaves both text and flag as they
// were. A failed connect still stores the address, with flag 0.
bool ProbeQuoteServer(const service::ProbeScope& scope) {
    std::optional<ZRN::_quote_server> server = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        const auto& servers = records.info.quote_servers;
        int index = records.info.quote_server_index;
        return index >= 0 && index < servers.GetSize() ? std::optional(servers[index]) : std::nullopt;
    });
    if (!server) return false;
    ProbeSocket socket(scope);
    if (!socket.Create()) return false;
    int connected = socket.Connect(server->host, server->port) ? 1 : 0;
    socket.Close();
    CString text = service::TwoDotMaskText(HostPortText(server->host, server->port));
    return scope.Write([&] {
        checkconnect::_checkConnect& record = checkconnect::GetCheckConnect();
        record.quote = text;
        checkconnect::SetCheckFlag(record.quote_ok, connected);
    });
}

// Probes the servers one after another, and one echo settles the flag at 1 whatever the others do.
// An empty list stores 0. A socket that cannot be made discards the whole result, even after an
// earlier echo.
bool ProbeAiServers(const service::ProbeScope& scope) {
    std::vector<ZRN::_ip_port> servers = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        const auto& list = records.info.ai_servers;
        return std::vector<ZRN::_ip_port>(list.begin(), list.end());
    });
    int result = 0;
    for (const ZRN::_ip_port& server : servers) {
        // Checked between servers so that an abandoned probe does not start another name lookup
        // and connection.
        if (scope.StopRequested()) return false;
        std::optional<int> echoed = ProbeEcho(scope, server);
        if (!echoed) return false;
        if (*echoed) result = 1;
    }
    return scope.Write([result] {
        checkconnect::_checkConnect& record = checkconnect::GetCheckConnect();
        record.ai.Empty();
        checkconnect::SetCheckFlag(record.ai_ok, result);
    });
}

// Unlike the quote probe, an index out of range or an empty group still writes: the text becomes
// empty, so no earlier address remains.
bool DescribeTradeServer(const service::ProbeScope& scope) {
    std::optional<ZRN::_ip_port> first = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        const auto& servers = records.info.trade_servers;
        int index = records.info.trade_server_index;
        if (index < 0 || index >= servers.GetSize() || servers[index].servers.IsEmpty()) {
            return std::optional<ZRN::_ip_port>();
        }
        return std::optional(servers[index].servers[0]);
    });
    CString text = first ? service::TwoDotMaskText(HostPortText(first->host, first->port)) : CString();
    return scope.Write([&] {
        checkconnect::_checkConnect& record = checkconnect::GetCheckConnect();
        record.trade = text;
        checkconnect::SetCheckFlag(record.trade_ok, 0);
    });
}

// An empty list leaves the record untouched. Otherwise only the flag carries the result, since the
// text is emptied.
bool ProbeHwzServer(const service::ProbeScope& scope) {
    std::optional<ZRN::_ip_port> last = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        const auto& servers = records.info.hwz_servers;
        return servers.empty() ? std::optional<ZRN::_ip_port>() : std::optional(servers.back());
    });
    if (!last) return false;
    std::optional<int> echoed = ProbeEcho(scope, *last);
    if (!echoed) return false;
    return scope.Write([&] {
        checkconnect::_checkConnect& record = checkconnect::GetCheckConnect();
        record.hwz.Empty();
        checkconnect::SetCheckFlag(record.hwz_ok, *echoed);
    });
}

}  // namespace

namespace service {

// With fewer than two dots the loop reaches the end and masks the port as well: "localhost:80"
// becomes twelve asterisks in parentheses.
CString TwoDotMaskText(const CString& hostPort) {
    CString text = hostPort;
    int dots = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == u'.') {
            if (++dots == 2) break;
        } else {
            text.SetAt(i, u'*');
        }
    }
    return u"(" + text + u")";
}

CString UrlMaskText(const CString& base) {
    int at = base.Find(u"vornel");
    // Find gives -1 for no match and 0 for a match at the start; both show the base whole. A match
    // at index 4 keeps the first four characters, and the fixed mask hides how long the rest was.
    if (at > 0) return u"(" + base.Left(at) + u"******.**:****)";
    return u"(" + base + u")";
}

CString LogMaskText(const CString& host, int port) { return FormatString(u"(%s:%d)", MaskAddressForLog(host), port); }

void SetProbeSocketTimeoutForTesting(int milliseconds) { g_socketTimeoutMs = milliseconds; }

// A thread that has already taken its copy still calls the old hook after this returns.
void SetConnectionProbeHooksForTesting(ConnectionProbeHooks hooks) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    Hooks() = std::move(hooks);
}

}  // namespace service

// The thread's context becomes the first owner in the scope, so giving up here also bars the
// nested workers from writing. False covers a thread that could not be started as well as one that
// ran out of time.
bool RunConnectionProbe(DWORD waitMs) {
    platform::WorkerThread thread;
    if (!thread.Start(
            [](const platform::WorkerContext& context) { ConnectionProbeThread(service::ProbeScope(context)); },
            "ConnectProbe")) {
        return false;
    }
    return thread.StopWithin(waitMs);
}

DWORD ConnectionProbeThread(const service::ProbeScope& scope) {
    checkconnect::_checkConnect& record = checkconnect::GetCheckConnect();
    // Done before any worker starts; later it could wipe out a result a fast worker has already
    // stored.
    scope.Write([&record] {
        checkconnect::SetCheckFlag(record.quote_ok, 0);
        checkconnect::SetCheckFlag(record.ai_ok, 0);
        checkconnect::SetCheckFlag(record.trade_ok, 0);
        checkconnect::SetCheckFlag(record.hwz_ok, 0);
    });

    using Probe = bool (*)(const service::ProbeScope&);
    // The position here is the worker number given to the hooks and also selects the name in
    // kNames, so both lists must keep the same order.
    constexpr Probe kWorkers[] = {ProbeAiServers, ProbeQuoteServer, DescribeTradeServer, ProbeHwzServer};
    constexpr const char* kNames[] = {"ProbeAi", "ProbeQuote", "ProbeTrade", "ProbeHwz"};
    platform::WorkerThread workers[std::size(kWorkers)];
    for (size_t i = 0; i < std::size(kWorkers); ++i) {
        workers[i].Start(
            [probe = kWorkers[i], parent = scope,
             worker = static_cast<int>(i)](const platform::WorkerContext& context) {
                // Adds the worker's own owner to the chain, so the write is refused when either
                // this thread gave up on the worker or the login window gave up on this thread.
                bool wrote = probe(parent.Nested(context));
                if (auto done = CurrentHooks().workerDone) done(worker, wrote);
            },
            kNames[i]);
    }

    DescribeServiceServer(scope);

    struct LoginFacts {
        bool hasLoginServers;
        CString firstOrba;
        bool hasOrba;
    };
    // Copies the values out in one read, so the later writes use no reference into the service
    // records.
    LoginFacts facts = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        const ZRN::_ZRN& info = records.info;
        return LoginFacts{!info.login_servers.IsEmpty(), info.orba_list.empty() ? CString() : info.orba_list.front(),
                          !info.orba_list.empty()};
    });
    // login_ok is not among the flags cleared above; it is read as other code left it.
    if (!HttpEnabled() && facts.hasLoginServers && checkconnect::ReadCheckFlag(record.login_ok) != 0) {
        ZRN::_ip_port server = GetCurrentLoginServer();
        CString text = service::LogMaskText(server.host, server.port);
        scope.Write([&] { record.login = text; });
    }
    if (facts.hasOrba) scope.Write([&] { record.orba = facts.firstOrba; });

    // The waits run one after another, so four slow workers cost at most 4 x 1000 ms, which stays
    // below the default 5000 ms of RunConnectionProbe. A later worker gains the time spent waiting
    // for the earlier ones.
    for (size_t i = 0; i < std::size(workers); ++i) {
        if (auto before = CurrentHooks().beforeWait) before(static_cast<int>(i));
        workers[i].StopWithin(service::kProbeWorkerWaitMs);
    }
    if (auto ended = CurrentHooks().checkEnded) ended();
    return 0;
}

DWORD DescribeServiceServer(const service::ProbeScope& scope) {
    // Stays without a value when no server is in use, which differs from an empty text: only a
    // value is written.
    std::optional<CString> text;
    if (HttpEnabled()) {
        CString base;
        if (service::GetApiBaseInUse(base)) text = service::UrlMaskText(base);
    } else {
        bool connected = false;
        ZRNSocketManager::ServerEntry server;
        // Both are needed: the call must succeed and must also report a live connection before the
        // entry is used.
        if (GetZRNConnectState(connected, server) && connected) text = service::LogMaskText(server.host, server.port);
    }
    if (text) scope.Write([&] { checkconnect::GetCheckConnect().service = *text; });
    return 0;
}

// This and the three functions below return 0 even when the probe wrote nothing; the outcome shows
// only in the record.
DWORD ProbeQuoteServerThread(const service::ProbeScope& scope) {
    ProbeQuoteServer(scope);
    return 0;
}

DWORD ProbeAiServersThread(const service::ProbeScope& scope) {
    ProbeAiServers(scope);
    return 0;
}

DWORD DescribeTradeServerThread(const service::ProbeScope& scope) {
    DescribeTradeServer(scope);
    return 0;
}

DWORD ProbeHwzServerThread(const service::ProbeScope& scope) {
    ProbeHwzServer(scope);
    return 0;
}
