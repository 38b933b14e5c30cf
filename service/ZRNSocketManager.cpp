#include "service/ZRNSocketManager.h"

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <rapidjson/document.h>

#include <algorithm>
#include <new>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/Clock.h"
#include "platform/LastError.h"
#include "platform/Time.h"
#include "service/ServerLists.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/ZRN.h"
#include "service/ZRNCipher.h"
#include "service/ZRNTcpClient.h"
#include "service/ZrnSettings.h"

namespace {

// The message version of the queued channel's key request.
constexpr uint16_t kKeyRequestVersion = 2;
constexpr uint16_t kHeartbeatVersion = 1;

void ManagerLog(const CString& text, char16_t level) { WriteLog(CString(u"[ZRNSocketManager]") + text, level); }

// The debug lines of the exchanges, written only when the debug log is on. Bodies go through the
// log redaction, so no token, key material or password reaches the file.
void DebugExchangeLog(const char16_t* direction, uint32_t api, uint16_t version, std::string_view utf8Body) {
    if (!DebugLogEnabled) return;
    ManagerLog(FormatString(CString(direction) + u" api:%d ver:%d data:%s", static_cast<int>(api),
                            static_cast<int>(version), CString::FromUtf8(RedactJsonForLog(utf8Body))),
               u'M');
}

std::string Utf8(const CString& text) { return text.ToUtf8(); }

// The process clock as a clock of Boost.Asio, so that the heartbeat timer follows a fake clock.
struct ProcessClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ProcessClock, duration>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept { return time_point(platform::GetClock().MonotonicNow().time_since_epoch()); }
};

// How long the I/O thread sleeps before it looks at the clock again. On a fake clock that time
// passes only when the test moves it, and each move re-arms the timer (Heartbeat below), so the
// real-time sleep only bounds the wait.
struct ProcessClockWaitTraits {
    static ProcessClock::duration to_wait_duration(const ProcessClock::duration& d) { return d; }
    static ProcessClock::duration to_wait_duration(const ProcessClock::time_point& t) {
        return t - ProcessClock::now();
    }
};

using HeartbeatTimer = boost::asio::basic_waitable_timer<ProcessClock, ProcessClockWaitTraits>;

// The process's manager. Callers copy the pointer and keep the manager alive while they wait.
std::mutex g_managerMutex;
std::shared_ptr<ZRNSocketManager> g_manager;

std::shared_ptr<ZRNSocketManager> CurrentManager() {
    std::lock_guard<std::mutex> lock(g_managerMutex);
    return g_manager;
}

}  // namespace

// The I/O thread with its context and the heartbeat timer.
class ZRNSocketManager::Heartbeat {
public:
    explicit Heartbeat(ZRNSocketManager& owner) : owner_(owner), timer_(io_), work_(io_.get_executor()) {}

    ~Heartbeat() { Stop(); }

    void Start() {
        Arm(ProcessClock::now() + kHeartbeatPeriod);
        // Each jump of a fake clock re-arms the wait, so that a due heartbeat fires at once.
        wakeup_ = platform::SubscribeClockWakeups([this] { boost::asio::post(io_, [this] { Arm(due_); }); });
        thread_ = std::thread([this] { io_.run(); });
    }

    // Cancels the timer, stops the context and joins the thread.
    void Stop() {
        if (wakeup_) {
            platform::UnsubscribeClockWakeups(wakeup_);
            wakeup_ = 0;
        }
        if (!thread_.joinable()) return;
        boost::asio::post(io_, [this] { timer_.cancel(); });
        work_.reset();
        io_.stop();
        thread_.join();
    }

private:
    void Arm(ProcessClock::time_point due) {
        due_ = due;
        timer_.expires_at(due_);
        timer_.async_wait([this](const boost::system::error_code& error) {
            if (error) return;  // cancelled, or replaced by a re-arm
            owner_.QueueHeartbeat();
            Arm(ProcessClock::now() + kHeartbeatPeriod);
        });
    }

    ZRNSocketManager& owner_;
    boost::asio::io_context io_{1};
    HeartbeatTimer timer_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    ProcessClock::time_point due_{};
    int wakeup_ = 0;
    std::thread thread_;
};

// A caller waiting on the queue: for its reply, or for the connection to send its request itself.
struct ZRNSocketManager::Waiter {
    std::condition_variable signal;
    bool mayHold = false;  // it holds its message and may be handed the connection to send it
    bool granted = false;  // the connection was handed to it
    bool done = false;     // `reply` holds its answer
    ZrnQueuedReply reply;
};

void ZRNSocketManager::ClientDeleter::operator()(ZRNTcpClient* client) const { ZRNTcpClient::Release(client); }

ZRNSocketManager::ZRNSocketManager(std::vector<ServerEntry> servers, bool useTls, IdentityTexts identity)
    : servers_(std::move(servers)),
      useTls_(useTls),
      identity_(std::move(identity)),
      heartbeat_(std::make_unique<Heartbeat>(*this)) {}

ZRNSocketManager::~ZRNSocketManager() { Stop(); }

void ZRNSocketManager::Start() {
    worker_ = std::thread([this] { RunWorker(); });
    heartbeat_->Start();
}

void ZRNSocketManager::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    heartbeat_->Stop();
    running_ = false;
    // The stop message goes to the worker when the connection is free; a pause ends at once.
    SZRNMessage stop;
    stop.kind = SZRNMessage::kStop;
    PushMessage(std::move(stop));
    if (worker_.joinable()) {
        worker_.join();
    } else {
        AnswerQueue(true);  // never started: nothing will send what is queued
    }
}

uint32_t ZRNSocketManager::NextRequestIdLocked() {
    lastRequestId_ = lastRequestId_ >= kMaxRequestId ? 1 : lastRequestId_ + 1;
    return lastRequestId_;
}

uint32_t ZRNSocketManager::PushMessage(SZRNMessage message) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint32_t id = NextRequestIdLocked();
    message.requestId = id;
    if (queueClosed_) {
        if (message.kind == SZRNMessage::kRequest) FileReplyLocked({1, id, std::string(), false});
        return id;
    }
    const bool stop = message.kind == SZRNMessage::kStop;
    queue_.push_back(std::move(message));
    bool wakeWorker = false;
    if (lease_ == Lease::kIdle) wakeWorker = PassOnLocked(Notify::kCaller);
    lock.unlock();
    // Told after the lock is released, so that the worker does not wake only to wait for it. The stop
    // also ends a pause between connection attempts.
    if (wakeWorker || stop) workerSignal_.notify_all();
    return id;
}

ZrnQueuedReply ZRNSocketManager::Request(uint32_t api, uint16_t version, const CString& body) {
    SZRNMessage message;
    message.kind = SZRNMessage::kRequest;
    message.flag = zrn::kEncryptedBody;
    message.reserved = 0;
    message.api = api;
    message.version = version;
    message.body = body;
    Waiter waiter;
    waiter.mayHold = true;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        message.requestId = NextRequestIdLocked();
        if (queueClosed_) return {1, message.requestId, std::string(), false};
        if (lease_ == Lease::kIdle) {
            // Next on an idle connection: this thread sends it.
            lease_ = Lease::kHeld;
            lock.unlock();
            return SendHeld(message);
        }
        queue_.push_back(message);
        waiters_[message.requestId] = &waiter;
    }

    // Queued. The time-out is fixed before the wake-up subscription, and the subscription outlives the
    // lock (unsubscribing waits for a running wake-up, which takes the lock); what happened meanwhile
    // is in the waiter's flags, read under the lock.
    const uint32_t id = message.requestId;
    platform::ClockTimeout limit(kReplyPolls * kReplyPollInterval);
    platform::ScopedClockWakeup wakeup(mutex_, waiter.signal);
    std::unique_lock<std::mutex> lock(mutex_);
    platform::WaitFor(waiter.signal, lock, limit, [&] { return waiter.done || waiter.granted; });
    waiters_.erase(id);
    if (waiter.granted) {
        lock.unlock();
        return SendHeld(message);
    }
    if (waiter.done) return std::move(waiter.reply);
    return GiveUpLocked(id);
}

ZrnQueuedReply ZRNSocketManager::GiveUpLocked(uint32_t requestId) {
    // A request still queued is taken back, so that it is never sent: its caller has been told that
    // it failed. One already on its way has no reader for its reply.
    const bool withdrawn = std::erase_if(queue_, [requestId](const SZRNMessage& queued) {
                               return queued.kind == SZRNMessage::kRequest && queued.requestId == requestId;
                           }) > 0;
    if (!withdrawn) abandoned_.insert(requestId);
    return {1, requestId, std::string(), true};
}

ZrnQueuedReply ZRNSocketManager::SendHeld(const SZRNMessage& message) {
    ZrnQueuedReply reply{1, message.requestId, std::string(), false};
    const bool sent = SendOne(message, reply);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!sent) {
        HandBrokenToWorkerLocked();
        return reply;
    }
    ServeQueued(lock, false);
    return reply;
}

ZrnQueuedReply ZRNSocketManager::WaitForReply(uint32_t requestId) {
    Waiter waiter;
    platform::ClockTimeout limit(kReplyPolls * kReplyPollInterval);
    platform::ScopedClockWakeup wakeup(mutex_, waiter.signal);
    std::unique_lock<std::mutex> lock(mutex_);
    if (auto it = replies_.find(requestId); it != replies_.end()) {
        ZrnQueuedReply filed = std::move(it->second);
        replies_.erase(it);
        return filed;
    }
    waiters_[requestId] = &waiter;
    platform::WaitFor(waiter.signal, lock, limit, [&] { return waiter.done; });
    waiters_.erase(requestId);
    if (waiter.done) return std::move(waiter.reply);
    return GiveUpLocked(requestId);
}

ZRNSocketManager::ServerEntry ZRNSocketManager::GetCurrentServer() const {
    std::lock_guard<std::mutex> lock(serverMutex_);
    return currentServer_;
}

void ZRNSocketManager::SetLastRequestIdForTesting(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastRequestId_ = id;
}

void ZRNSocketManager::SetCompletedRoundsForTesting(int rounds) {
    std::lock_guard<std::mutex> lock(serverMutex_);
    completedRounds_ = rounds;
}

void ZRNSocketManager::SetPauseHookForTesting(std::function<void(std::chrono::milliseconds)> hook) {
    pauseHook_ = std::move(hook);
}

size_t ZRNSocketManager::FiledReplyCountForTesting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_.size();
}

void ZRNSocketManager::RunWorker() {
    while (running_) {
        ChooseNextServer();
        ServerEntry server = GetCurrentServer();
        ManagerLog(FormatString(u"Conneect to IP:%s PORT:%d", MaskAddressForLog(server.host), server.port), u'M');

        if (ConnectToCurrentServer()) {
            int code = ZRNTCP_SUCCESS;
            if (ExchangeKey(code)) {
                RunConnected();
            } else {
                ManagerLog(FormatString(u"Get key failed.(ZRNTCP error code:%d, last error:%ld)", code,
                                        static_cast<long>(GetLastError())),
                           u'E');
            }
        }
        CloseClient();
        ManagerLog(u"Disconnect.", u'M');
        AnswerQueue(false);
        if (running_) Pause(NextPause());
    }
    AnswerQueue(true);
}

void ZRNSocketManager::RunConnected() {
    answered_ = false;
    std::unique_lock<std::mutex> lock(mutex_);
    // The worker holds the connection first: what was queued while it connected goes out now.
    lease_ = Lease::kHeld;
    connected_ = true;
    for (;;) {
        if (ServeQueued(lock, true) != TurnEnd::kPassedOn) break;
        workerSignal_.wait(lock, [this] { return workerTurn_; });
        workerTurn_ = false;
        if (broken_) break;
    }
    // Nobody may take the connection from here until the next one is keyed.
    lease_ = Lease::kDown;
    broken_ = false;
    connected_ = false;
}

ZRNSocketManager::TurnEnd ZRNSocketManager::ServeQueued(std::unique_lock<std::mutex>& lock, bool worker) {
    // Only what is queued now: a caller that serves others returns in bounded time, and the rest goes
    // to the next caller in the queue.
    for (size_t budget = queue_.size(); budget > 0 && !queue_.empty(); --budget) {
        if (queue_.front().kind == SZRNMessage::kStop) {
            if (!worker) {
                workerTurn_ = true;
                workerSignal_.notify_all();
                return TurnEnd::kPassedOn;
            }
            queue_.pop_front();
            return TurnEnd::kStop;
        }
        SZRNMessage message = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        ZrnQueuedReply reply{1, message.requestId, std::string(), false};
        const bool sent = SendOne(message, reply);
        lock.lock();
        if (message.kind == SZRNMessage::kRequest) FileReplyLocked(std::move(reply));
        if (!sent) {
            if (worker) return TurnEnd::kBroken;
            HandBrokenToWorkerLocked();
            return TurnEnd::kPassedOn;
        }
    }
    PassOnLocked();
    return TurnEnd::kPassedOn;
}

bool ZRNSocketManager::PassOnLocked(Notify notify) {
    if (queue_.empty()) {
        lease_ = Lease::kIdle;
        return false;
    }
    lease_ = Lease::kHeld;
    const SZRNMessage& next = queue_.front();
    if (next.kind == SZRNMessage::kRequest) {
        auto waiter = waiters_.find(next.requestId);
        if (waiter != waiters_.end() && waiter->second->mayHold && !waiter->second->done) {
            waiter->second->granted = true;
            queue_.pop_front();
            // Under the lock: the waiter's signal lives on its caller's stack.
            waiter->second->signal.notify_one();
            return false;
        }
    }
    workerTurn_ = true;
    if (notify == Notify::kCaller) return true;
    workerSignal_.notify_all();
    return false;
}

void ZRNSocketManager::HandBrokenToWorkerLocked() {
    broken_ = true;
    workerTurn_ = true;
    workerSignal_.notify_all();
}

void ZRNSocketManager::ChooseNextServer() {
    std::lock_guard<std::mutex> lock(serverMutex_);
    if (servers_.empty()) {
        // Nothing to try: every attempt counts as a whole pass, so the pauses grow as they do after
        // passes over a list instead of the worker spinning without a pause.
        ++completedRounds_;
        return;
    }
    currentServer_ = servers_[static_cast<size_t>(nextServerIndex_)];
    if (++nextServerIndex_ >= static_cast<int>(servers_.size())) {
        ++completedRounds_;
        nextServerIndex_ = 0;
    }
}

bool ZRNSocketManager::ConnectToCurrentServer() {
    ServerEntry server = GetCurrentServer();
    client_.reset(new (std::nothrow) ZRNTcpClient);
    if (!client_) {
        ManagerLog(u"Create tcpClient failed.", u'E');
        return false;
    }
    if (!client_->CreateClientSocket(!useTls_, reinterpret_cast<INT_PTR>(&contextList_))) {
        ManagerLog(FormatString(u"Init tcpClient failed.(last error:%ld)", static_cast<long>(GetLastError())), u'E');
        client_.reset();
        return false;
    }
    client_->host = server.host;
    client_->port = server.port;
    client_->connected = !server.host.IsEmpty() && server.port > 0 &&
                         client_->socket->ConnectToHost(server.host, static_cast<UINT>(server.port)) == TRUE;
    if (!client_->connected) {
        ManagerLog(FormatString(u"Connect failed.(last error:%ld)", static_cast<long>(GetLastError())), u'E');
        return false;
    }
    return true;
}

bool ZRNSocketManager::ExchangeKey(int& code) {
    code = ZRNTCP_SUCCESS;
    std::string times = platform::FormatLocalTime("%Y%m%d%H%M%S");
    std::string key;
    if (MakeSessionKey(key, Utf8(identity_.pid), Utf8(identity_.ver), Utf8(identity_.os), times, Utf8(identity_.app)) !=
        0) {
        code = ZRNTCP_KEY_FAILED;
        return false;
    }
    client_->sessionKey = key;

    std::string body = service::FormatJsonTemplate(
                           u"{\"pid\":\"%s\",\"app\":\"%s\",\"ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\","
                           u"\"hid\":\"%s\",\"os\":\"%s\",\"times\":\"%s\"}",
                           identity_.pid, identity_.app, identity_.ver, identity_.platform, service::kDeviceText,
                           identity_.hid, identity_.os, CString::FromUtf8(times))
                           .ToUtf8();
    zrn::RequestHeader header;
    header.requestId = 0;
    header.flag = zrn::kPlainBody;
    header.api = zrn::kApiKeyRequest;
    header.version = kKeyRequestVersion;
    DebugExchangeLog(u"Send", header.api, header.version, body);
    code = client_->SendFrame(header, body);
    if (code != ZRNTCP_SUCCESS) return false;

    std::string reply;
    code = client_->ReceiveFrameHeader(reply);
    if (code != ZRNTCP_SUCCESS) return false;
    DebugExchangeLog(u"Receive", header.api, header.version, reply);

    // The transport worked: a refusal is logged with code 0.
    rapidjson::Document document;
    CString answerCode;
    return ParseJsonObject(reply, document) && ReadJsonString(document, service::kKeyCode, answerCode) &&
           answerCode == service::kCodeSuccess;
}

void ZRNSocketManager::NoteAnswered() {
    if (!answered_.exchange(true)) MarkHealthy();
}

void ZRNSocketManager::MarkHealthy() {
    // Keyed and answering: the pauses start again as after a fresh start from this server, so a drop
    // after a healthy spell waits the first pause, however many drops came before. The pass that
    // chose this server counts when it ended with it, as it does on a fresh start.
    std::lock_guard<std::mutex> lock(serverMutex_);
    completedRounds_ = nextServerIndex_ == 0 ? 1 : 0;
}

bool ZRNSocketManager::SendOne(const SZRNMessage& message, ZrnQueuedReply& reply) {
    if (!client_ || !client_->connected) return false;
    std::string utf8 = message.body.ToUtf8();
    DebugExchangeLog(u"Send", message.api, message.version, utf8);

    int code = ZRNTCP_SUCCESS;
    std::string encrypted;
    if (AesEncrypt(encrypted, client_->sessionKey.data(), static_cast<int>(client_->sessionKey.size()), utf8.data(),
                   static_cast<int>(utf8.size())) != kAesOk) {
        code = ZRNTCP_ENCRYPT_FAILED;
    }
    std::string answer;
    if (code == ZRNTCP_SUCCESS) {
        zrn::RequestHeader header;
        header.requestId = message.requestId;
        header.reserved = message.reserved;
        header.flag = message.flag;
        header.api = message.api;
        header.version = message.version;
        code = client_->SendFrame(header, encrypted);
        if (code == ZRNTCP_SUCCESS) code = client_->ReceiveFrameHeader(answer);
    }
    if (code != ZRNTCP_SUCCESS) {
        reply = {code, message.requestId, std::string(), false};
        ManagerLog(FormatString(u"Send message failed.(api:%d, ver:%d, ZRNTCP error code:%d, last error:%ld)",
                                static_cast<int>(message.api), static_cast<int>(message.version), code,
                                static_cast<long>(GetLastError())),
                   u'E');
        return false;
    }
    DebugExchangeLog(u"Receive", message.api, message.version, answer);
    reply = {ZRNTCP_SUCCESS, message.requestId, std::move(answer), false};
    NoteAnswered();
    return true;
}

void ZRNSocketManager::CloseClient() {
    if (!client_) return;
    client_->connected = false;
    if (client_->socket) client_->socket->Close();
    client_.reset();
}

void ZRNSocketManager::AnswerQueue(bool close) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<SZRNMessage> taken;
    taken.swap(queue_);
    if (close) queueClosed_ = true;
    for (const SZRNMessage& message : taken) {
        if (message.kind == SZRNMessage::kRequest) FileReplyLocked({1, message.requestId, std::string(), false});
    }
}

void ZRNSocketManager::FileReplyLocked(ZrnQueuedReply reply) {
    if (abandoned_.erase(reply.requestId) > 0) return;
    // Notified under the lock: the waiter's signal lives only while it is registered.
    auto waiter = waiters_.find(reply.requestId);
    if (waiter != waiters_.end()) {
        waiter->second->reply = std::move(reply);
        waiter->second->done = true;
        waiter->second->signal.notify_one();
        return;
    }
    const uint32_t id = reply.requestId;
    replies_[id] = std::move(reply);
}

std::chrono::milliseconds ZRNSocketManager::NextPause() const {
    std::lock_guard<std::mutex> lock(serverMutex_);
    if (nextServerIndex_ != 0) return kNextServerPause;
    int64_t pause = static_cast<int64_t>(kRoundPauseStep.count()) * completedRounds_;
    return std::chrono::milliseconds(std::min<int64_t>(pause, kLongestPause.count()));
}

void ZRNSocketManager::Pause(std::chrono::milliseconds pause) {
    // The stop sequence wakes the pause through the worker's signal: the program never waits for the
    // rest of a pause to end.
    platform::ClockTimeout timeout(pause);
    platform::ScopedClockWakeup wakeup(mutex_, workerSignal_);
    if (pauseHook_) pauseHook_(pause);
    std::unique_lock<std::mutex> lock(mutex_);
    platform::WaitFor(workerSignal_, lock, timeout, [this] { return !running_; });
}

void ZRNSocketManager::QueueHeartbeat() {
    if (!connected_) return;
    SZRNMessage heartbeat;
    heartbeat.kind = SZRNMessage::kHeartbeat;
    heartbeat.api = zrn::kApiHeartbeat;
    heartbeat.version = kHeartbeatVersion;
    heartbeat.body = service::FormatJsonTemplate(
        u"{\"pid\":\"%s\",\"app\":\"%s\",\"ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%s\","
        u"\"os\":\"%s\"}",
        identity_.pid, identity_.app, identity_.ver, identity_.platform, service::kDeviceText, identity_.hid,
        identity_.os);
    PushMessage(std::move(heartbeat));
}

bool StartZRNSocketManager() {
    std::lock_guard<std::mutex> lock(g_managerMutex);
    if (g_manager) return true;

    bool useTls = !UsePlainZrnSockets();
    LoadMessageServerList();
    std::vector<ZRNSocketManager::ServerEntry> servers = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) {
        std::vector<ZRNSocketManager::ServerEntry> list;
        for (int i = 0; i < r.info.message_servers.GetSize(); ++i) {
            const ZRN::_ip_port& entry = r.info.message_servers[i];
            list.push_back({entry.host, entry.port, entry.location});
        }
        return list;
    });
    for (const ZRN::_ip_port& entry : FallbackMessageServers())
        servers.push_back({entry.host, entry.port, entry.location});

    g_manager = std::make_shared<ZRNSocketManager>(std::move(servers), useTls, QueuedChannelIdentity());
    g_manager->Start();
    return true;
}

ZrnQueuedReply SendQueuedRequest(uint32_t api, uint16_t version, const CString& body) {
    std::shared_ptr<ZRNSocketManager> manager = CurrentManager();
    if (!manager) return {};
    return manager->Request(api, version, body);
}

bool GetZRNConnectState(bool& connected, ZRNSocketManager::ServerEntry& server) {
    std::shared_ptr<ZRNSocketManager> manager = CurrentManager();
    if (!manager) return false;
    connected = manager->IsConnected();
    server = manager->GetCurrentServer();
    return true;
}

void StopZRNSocketManager() {
    std::shared_ptr<ZRNSocketManager> manager;
    {
        std::lock_guard<std::mutex> lock(g_managerMutex);
        manager.swap(g_manager);
    }
    if (manager) manager->Stop();
}

void SetZRNSocketManagerForTesting(std::shared_ptr<ZRNSocketManager> manager) {
    std::lock_guard<std::mutex> lock(g_managerMutex);
    g_manager = std::move(manager);
}
