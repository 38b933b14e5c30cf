// ZRNSocketManager: the queued channel of the ZRN protocol. One long-lived connection to one of the
// service's message servers, kept up by a worker thread that connects round robin over the server
// list and exchanges the session key; requests then go out one at a time, each reply read before the
// next request is sent. An I/O thread queues a heartbeat every 10 seconds while the channel is
// connected.
//
// Who sends: the connection is held by one thread at a time (its lease). A caller whose request is
// next on an idle connection takes it and sends the request itself, on its own thread; a caller that
// finds it busy queues its request and sleeps. The thread that holds the connection, having read its
// own reply, also sends the requests queued meanwhile (at most as many as it found queued, so that it
// returns in bounded time) and hands each reply straight to the caller that waits for it; then it
// passes the connection to the next queued caller, or leaves it idle. The worker takes the
// connection only to connect, for the heartbeat and the stop, and after a failed exchange, when it
// closes the connection and connects again. A request thus costs no hand-off between threads when the
// channel is idle, and one wake-up (its caller's) when it is not.
//
// Every queued service operation calls SendQueuedRequest; the dialogs and the login probe ask
// GetZRNConnectState. The update step starts the one manager of the process
// (StartZRNSocketManager), the closing step stops it (StopZRNSocketManager).
//
// Times: every wait of the channel (the pause between connection rounds, the heartbeat, a queued
// caller's wait for its reply) runs on the process clock (platform/Clock.h), so a test drives them
// with a fake clock. The socket time-outs are the sockets' own (10 s of real time); they also bound
// the exchange of a caller that sends its request itself. A queued caller is woken the moment its
// reply is there; it gives up after the span of a hundred polls of 100 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/String.h"
#include "service/ChannelIdentity.h"

struct ZRNTcpClient;

// A queued message.
struct SZRNMessage {
    // What the worker does with the reply.
    enum Kind : int {
        kRequest = 0,    // filed in the reply map for the caller that waits for it
        kHeartbeat = 1,  // read and dropped
        kStop = 2,       // ends the send loop
    };

    int kind = kRequest;
    uint32_t requestId = 0;  // assigned by PushMessage
    uint8_t reserved = 0;    // header byte 8
    uint8_t flag = 3;        // header byte 9: the body is encrypted with the session key
    uint32_t api = 0;
    uint16_t version = 0;
    CString body;  // JSON
};

// What a queued request came back with.
struct ZrnQueuedReply {
    // 0 answered; 1 no answer (no channel, the connection ended before the request was sent, or the
    // wait ran out); otherwise the ZRNTCPErrorCode of the step that failed.
    int status = 1;
    uint32_t requestId = 0;  // 0 when no channel took the request
    std::string body;        // the reply JSON as UTF-8, empty unless status is 0
    bool waitedOut = false;  // no answer came within the caller's wait
    bool Answered() const { return status == 0; }
};

class ZRNSocketManager {
public:
    // One message server: a copy of a ZRN::_ip_port entry of the service record.
    struct ServerEntry {
        CString host;
        int port = 0;
        int location = 0;
    };

    // The identity texts of the key request and the heartbeat.
    using IdentityTexts = ChannelIdentity;

    // Request ids run from 1 to this value, then start at 1 again.
    static constexpr uint32_t kMaxRequestId = 1000000000;
    // The heartbeat period, and the first heartbeat's delay after Start.
    static constexpr std::chrono::milliseconds kHeartbeatPeriod{10000};
    // A caller waits for its reply for this many polls' span, this far apart, then gives up.
    static constexpr int kReplyPolls = 100;
    static constexpr std::chrono::milliseconds kReplyPollInterval{100};
    // Pauses between connection attempts: within a pass over the list, and after each completed pass
    // (times the number of passes completed since the last healthy connection, at most the longest
    // pause). A connection that was keyed and answered an exchange counts as healthy.
    static constexpr std::chrono::milliseconds kNextServerPause{1000};
    static constexpr std::chrono::milliseconds kRoundPauseStep{3000};
    static constexpr std::chrono::milliseconds kLongestPause{180000};

    ZRNSocketManager(std::vector<ServerEntry> servers, bool useTls, IdentityTexts identity);
    // Stops the threads when Stop has not run.
    ~ZRNSocketManager();
    ZRNSocketManager(const ZRNSocketManager&) = delete;
    ZRNSocketManager& operator=(const ZRNSocketManager&) = delete;

    // Starts the worker thread, arms the heartbeat for kHeartbeatPeriod and starts the I/O thread.
    void Start();
    // The stop sequence: ends the heartbeat and the I/O thread, clears running, queues the stop
    // message and joins the worker (a pause between connection attempts ends at once). Requests still
    // queued, and any queued later, are answered with status 1.
    void Stop();

    // Sends a request (kind 0, flag 3, reserved 0) and waits for its reply: sent on the caller's
    // thread when the connection is idle, else queued and sent by the thread that holds the
    // connection (or by this caller, when the connection is handed to it). A queued request whose
    // caller gave up (after kReplyPolls times kReplyPollInterval) is taken out of the queue and never
    // sent; a reply that comes after its caller gave up is dropped.
    ZrnQueuedReply Request(uint32_t api, uint16_t version, const CString& body);

    // Numbers the message (1 to kMaxRequestId, then 1 again) and queues a copy; on an idle connection
    // the worker takes it at once. The reply of a request is filed for WaitForReply.
    uint32_t PushMessage(SZRNMessage message);
    // Waits for the filed reply of a pushed request, woken when it is filed, at most kReplyPolls times
    // kReplyPollInterval, and takes it out of the map. When the wait runs out the reply is status 1
    // with `waitedOut` set, and the request is withdrawn as in Request.
    ZrnQueuedReply WaitForReply(uint32_t requestId);

    // True between a successful key exchange and the end of the send loop.
    bool IsConnected() const { return connected_.load(); }
    // A copy of the server in use (or last tried).
    ServerEntry GetCurrentServer() const;

    // For tests: the last id handed out; the number of completed passes over the server list; a
    // function called with each pause between connection attempts just before the worker waits (its
    // deadline is fixed by then, so the function may move a fake clock); the replies filed and not
    // yet collected.
    void SetLastRequestIdForTesting(uint32_t id);
    void SetCompletedRoundsForTesting(int rounds);
    void SetPauseHookForTesting(std::function<void(std::chrono::milliseconds)> hook);
    size_t FiledReplyCountForTesting() const;

private:
    class Heartbeat;
    struct Waiter;
    struct ClientDeleter {
        void operator()(ZRNTcpClient* client) const;
    };
    // Who holds the connection: nobody may use it (connecting, paused, closed), it is idle, or one
    // thread (a caller or the worker) is exchanging on it.
    enum class Lease { kDown, kIdle, kHeld };
    // How a holder's turn ended.
    enum class TurnEnd { kPassedOn, kStop, kBroken };

    void RunWorker();
    // Takes the next server of the round robin into the current server.
    void ChooseNextServer();
    // Creates the client and connects it to the current server; false (client released) on failure.
    bool ConnectToCurrentServer();
    // The key exchange on the connected client. False when it failed, with the code of the step that
    // failed in `code` (0 when the transport worked and the answer refused the key).
    bool ExchangeKey(int& code);
    // The worker's part while the connection is up: what was queued meanwhile, then its turns (a
    // heartbeat, the stop, a pushed request) until the stop or a failed exchange.
    void RunConnected();
    // The holder's turn (the lock held): sends what is queued now, hands each reply to its caller and
    // passes the connection on. `worker` says who holds it: the worker keeps the stop and a broken
    // connection for itself; a caller hands them to the worker.
    TurnEnd ServeQueued(std::unique_lock<std::mutex>& lock, bool worker);
    // Whether PassOnLocked tells the worker itself or leaves that to its caller.
    enum class Notify { kHere, kCaller };
    // The lock held, the connection free: to the caller of the next queued request (who sends it
    // itself), to the worker when the next message is its own, or idle when nothing is queued. With
    // Notify::kCaller, true means the worker is still to be told, which the caller does once it has
    // released the lock.
    bool PassOnLocked(Notify notify = Notify::kHere);
    // A caller's exchange failed: the connection is the worker's to close.
    void HandBrokenToWorkerLocked();
    // Sends a request on the held connection and passes the connection on afterwards.
    ZrnQueuedReply SendHeld(const SZRNMessage& message);
    // Sends one message and reads its reply into `reply`; false when a step failed.
    bool SendOne(const SZRNMessage& message, ZrnQueuedReply& reply);
    void CloseClient();
    // Takes every queued message out and answers the requests among them with status 1; `close`
    // also marks the queue closed, so that later requests are answered at once.
    void AnswerQueue(bool close);
    // The lock held, the caller's wait run out: status 1 with `waitedOut` set, the request withdrawn
    // from the queue, or its reply marked to be dropped when it is already on its way.
    ZrnQueuedReply GiveUpLocked(uint32_t requestId);
    // The lock held: the reply goes to its waiting caller, else into the map; dropped when its caller
    // gave up.
    void FileReplyLocked(ZrnQueuedReply reply);
    uint32_t NextRequestIdLocked();
    // The first answered exchange of a connection: the pauses start over.
    void NoteAnswered();
    void MarkHealthy();
    // The pause after an attempt, and the wait itself, which the stop sequence ends at once.
    std::chrono::milliseconds NextPause() const;
    void Pause(std::chrono::milliseconds pause);
    // Queues a heartbeat while connected (on the I/O thread).
    void QueueHeartbeat();

    // Used by the thread that holds the connection; made and released only by the worker while
    // nobody holds it.
    std::unique_ptr<ZRNTcpClient, ClientDeleter> client_;
    std::thread worker_;
    const std::vector<ServerEntry> servers_;
    const bool useTls_;
    const IdentityTexts identity_;
    std::atomic<bool> running_{true};

    mutable std::mutex serverMutex_;
    ServerEntry currentServer_;
    int nextServerIndex_ = 0;
    int completedRounds_ = 0;
    // The opaque context handed to each new socket.
    std::vector<CString> contextList_;

    std::atomic<bool> connected_{false};
    std::atomic<bool> answered_{false};  // an exchange of this connection was answered
    std::unique_ptr<Heartbeat> heartbeat_;

    // The queue, the connection's lease, the callers waiting and the filed replies, under one lock.
    mutable std::mutex mutex_;
    // Wakes the worker: its turn came, or the stop ends its pause.
    std::condition_variable workerSignal_;
    std::deque<SZRNMessage> queue_;
    uint32_t lastRequestId_ = 0;
    // Set when the worker has ended: nothing will send what is queued from then on.
    bool queueClosed_ = false;
    Lease lease_ = Lease::kDown;
    bool workerTurn_ = false;  // the connection was passed to the worker
    bool broken_ = false;      // a caller's exchange failed: the worker closes the connection
    // Each caller waiting for its reply (or for the connection), by request id.
    std::map<uint32_t, Waiter*> waiters_;
    // Replies of pushed requests, until WaitForReply collects them.
    std::map<uint32_t, ZrnQueuedReply> replies_;
    // Requests whose callers gave up while they were on their way: their replies are dropped.
    std::set<uint32_t> abandoned_;

    std::function<void(std::chrono::milliseconds)> pauseHook_;
    bool stopped_ = false;
};

// Starts the process's queued channel: decides plain or TLS sockets from "SYS\SET\ZRN.ini", fills the
// message servers of the service record (LoadMessageServerList) and starts a manager on them with
// the client identity. True when the manager exists (also when it was started before).
bool StartZRNSocketManager();
// A request on the process's queued channel (ZRNSocketManager::Request); status 1 and no request
// id when the process has none.
ZrnQueuedReply SendQueuedRequest(uint32_t api, uint16_t version, const CString& body);
// The connected flag and a copy of the current server; false (nothing copied) without a manager.
bool GetZRNConnectState(bool& connected, ZRNSocketManager::ServerEntry& server);
// The closing step: stops the manager and clears the process's manager. Callers still waiting keep
// the manager alive until they return; they get status 1.
void StopZRNSocketManager();

// For tests: makes `manager` (started by the test) the process's manager, or clears it with null.
void SetZRNSocketManagerForTesting(std::shared_ptr<ZRNSocketManager> manager);
