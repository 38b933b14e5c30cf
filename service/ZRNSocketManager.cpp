#include "service/ZRNSocketManager.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/basic_waitable_timer.hpp>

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
        wakeup_ = platform::SubscribeClockWakeups([this] {
            boost::asio::post(io_, [this] { Arm(due_); });
        });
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

void ZRNSocketManager::ClientDeleter::operator()(ZRNTcpClient* client) const { ZRNTcpClient::Release(client); }

ZRNSocketManager::ZRNSocketManager(std::vector<ServerEntry> servers, bool useTls, IdentityTexts identity)
    : servers_(std::move(servers)), useTls_(useTls), identity_(std::move(identity)),
      heartbeat_(std::make_unique<Heartbeat>(*this)) {}

ZRNSocketManager::~ZRNSocketManager() { Stop(); }

void ZRNSocketManager::Start() {
    worker_ = std::thread([this] { RunWorker(); });
    heartbeat_->Start();
}

void ZRNSocketManager::Stop() {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    heartbeat_->Stop();
    running_ = false;
    SZRNMessage stop;
    stop.kind = SZRNMessage::kStop;
    PushMessage(std::move(stop));
    if (worker_.joinable()) {
        worker_.join();
    } else {
        AnswerQueue(true);  // never started: nothing will send what is queued
    }
}

uint32_t ZRNSocketManager::PushMessage(SZRNMessage message) {
    uint32_t id = 0;
    bool closed = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        lastRequestId_ = lastRequestId_ >= kMaxRequestId ? 1 : lastRequestId_ + 1;
        id = lastRequestId_;
        message.requestId = id;
        closed = queueClosed_;
        if (!closed) queue_.push_back(message);
    }
    if (closed) {
        if (message.kind == SZRNMessage::kRequest) FileReply({1, id, CString()});
    } else {
        queueSignal_.notify_one();
    }
    return id;
}

bool ZRNSocketManager::WaitForReply(uint32_t requestId, SZRNReply& reply) {
    // Filing a reply wakes its caller at once; the time-out is the polls' whole span on the process
    // clock. The time-out is fixed before the wake-up subscription, and the subscription outlives the
    // lock (unsubscribing waits for a running wake-up, which takes the reply lock).
    // Each caller waits on a signal of its own, so that a reply wakes only the caller it is for.
    platform::ClockTimeout limit(kReplyPolls * kReplyPollInterval);
    std::condition_variable filed;
    platform::ScopedClockWakeup wakeup(replyMutex_, filed);
    {
        std::unique_lock<std::mutex> lock(replyMutex_);
        waiters_[requestId] = &filed;
        bool found = platform::WaitFor(filed, lock, limit, [&] { return replies_.count(requestId) > 0; });
        waiters_.erase(requestId);
        if (found) {
            auto it = replies_.find(requestId);
            reply = std::move(it->second);
            replies_.erase(it);
            return true;
        }
    }

    // Given up. A request still queued is taken back, so that it is never sent: its caller has been
    // told that it failed. One already taken by the worker is on its way; its reply has no reader.
    bool withdrawn = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        withdrawn = std::erase_if(queue_, [requestId](const SZRNMessage& message) {
                        return message.kind == SZRNMessage::kRequest && message.requestId == requestId;
                    }) > 0;
    }
    std::lock_guard<std::mutex> lock(replyMutex_);
    if (replies_.erase(requestId) == 0 && !withdrawn) abandoned_.insert(requestId);
    return false;
}

ZRNSocketManager::ServerEntry ZRNSocketManager::GetCurrentServer() const {
    std::lock_guard<std::mutex> lock(serverMutex_);
    return currentServer_;
}

void ZRNSocketManager::SetLastRequestIdForTesting(uint32_t id) {
    std::lock_guard<std::mutex> lock(queueMutex_);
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
    std::lock_guard<std::mutex> lock(replyMutex_);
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
                connected_ = true;
                RunSendLoop();
                connected_ = false;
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
    client_->connected =
        !server.host.IsEmpty() && server.port > 0 &&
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
    if (MakeSessionKey(key, Utf8(identity_.pid), Utf8(identity_.ver), Utf8(identity_.os), times,
                       Utf8(identity_.app)) != 0) {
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

void ZRNSocketManager::RunSendLoop() {
    bool answered = false;  // an exchange of this connection was answered
    for (;;) {
        SZRNMessage message;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueSignal_.wait(lock, [this] { return !queue_.empty(); });
            message = std::move(queue_.front());
            queue_.pop_front();
        }
        if (message.kind == SZRNMessage::kStop) return;
        SZRNReply reply{1, message.requestId, CString()};
        bool sent = SendOne(message, reply);
        if (message.kind == SZRNMessage::kRequest) FileReply(std::move(reply));
        if (!sent) return;
        if (!answered) {
            answered = true;
            MarkHealthy();
        }
    }
}

void ZRNSocketManager::MarkHealthy() {
    // Keyed and answering: the pauses start again as after a fresh start from this server, so a drop
    // after a healthy spell waits the first pause, however many drops came before. The pass that
    // chose this server counts when it ended with it, as it does on a fresh start.
    std::lock_guard<std::mutex> lock(serverMutex_);
    completedRounds_ = nextServerIndex_ == 0 ? 1 : 0;
}

bool ZRNSocketManager::SendOne(const SZRNMessage& message, SZRNReply& reply) {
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
        reply = {code, message.requestId, CString()};
        ManagerLog(FormatString(u"Send message failed.(api:%d, ver:%d, ZRNTCP error code:%d, last error:%ld)",
                                static_cast<int>(message.api), static_cast<int>(message.version), code,
                                static_cast<long>(GetLastError())),
                   u'E');
        return false;
    }
    reply = {ZRNTCP_SUCCESS, message.requestId, CString::FromUtf8(answer)};
    DebugExchangeLog(u"Receive", message.api, message.version, answer);
    return true;
}

void ZRNSocketManager::CloseClient() {
    if (!client_) return;
    client_->connected = false;
    if (client_->socket) client_->socket->Close();
    client_.reset();
}

void ZRNSocketManager::AnswerQueue(bool close) {
    std::deque<SZRNMessage> taken;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        taken.swap(queue_);
        if (close) queueClosed_ = true;
    }
    for (const SZRNMessage& message : taken) {
        if (message.kind == SZRNMessage::kRequest) FileReply({1, message.requestId, CString()});
    }
}

void ZRNSocketManager::FileReply(SZRNReply reply) {
    std::lock_guard<std::mutex> lock(replyMutex_);
    if (abandoned_.erase(reply.requestId) > 0) return;
    // Notified under the lock: the waiter's signal lives only while it is registered.
    auto waiter = waiters_.find(reply.requestId);
    replies_[reply.requestId] = std::move(reply);
    if (waiter != waiters_.end()) waiter->second->notify_one();
}

std::chrono::milliseconds ZRNSocketManager::NextPause() const {
    std::lock_guard<std::mutex> lock(serverMutex_);
    if (nextServerIndex_ != 0) return kNextServerPause;
    int64_t pause = static_cast<int64_t>(kRoundPauseStep.count()) * completedRounds_;
    return std::chrono::milliseconds(std::min<int64_t>(pause, kLongestPause.count()));
}

void ZRNSocketManager::Pause(std::chrono::milliseconds pause) {
    // The stop sequence wakes the pause through the queue's signal: the program never waits for the
    // rest of a pause to end.
    platform::ClockTimeout timeout(pause);
    platform::ScopedClockWakeup wakeup(queueMutex_, queueSignal_);
    if (pauseHook_) pauseHook_(pause);
    std::unique_lock<std::mutex> lock(queueMutex_);
    platform::WaitFor(queueSignal_, lock, timeout, [this] { return !running_; });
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
    for (const ZRN::_ip_port& entry : FallbackMessageServers()) servers.push_back({entry.host, entry.port, entry.location});

    g_manager = std::make_shared<ZRNSocketManager>(std::move(servers), useTls, QueuedChannelIdentity());
    g_manager->Start();
    return true;
}

bool SendRequestAndWait(SZRNMessage& message, SZRNReply& reply) {
    std::shared_ptr<ZRNSocketManager> manager = CurrentManager();
    if (!manager) return false;
    message.kind = SZRNMessage::kRequest;
    message.flag = zrn::kEncryptedBody;
    message.reserved = 0;
    uint32_t id = manager->PushMessage(message);
    message.requestId = id;
    reply.status = 1;
    reply.requestId = id;
    return manager->WaitForReply(id, reply);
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
