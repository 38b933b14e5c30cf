// ZRNSocketManager: the queued channel of the ZRN protocol. One long-lived connection to one of the
// service's message servers, kept up by a worker thread that connects round robin over the server
// list, exchanges the session key, then sends queued requests one at a time and files their replies
// by request id. An I/O thread queues a heartbeat every 10 seconds while the channel is connected.
//
// Every queued service operation calls SendRequestAndWait; the dialogs and the login probe ask
// GetZRNConnectState. The update step starts the one manager of the process
// (StartZRNSocketManager), the closing step stops it (StopZRNSocketManager).
//
// Times: every wait of the channel (the pause between connection rounds, the heartbeat, the caller's
// wait for its reply) runs on the process clock (platform/Clock.h), so a test drives them with a
// fake clock. The socket time-outs are the sockets' own (10 s of real time). A caller is woken the
// moment its reply is filed; it gives up after the span of a hundred polls of 100 ms.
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

// A filed reply.
struct SZRNReply {
    // 0 success; 1 no answer (the connection ended before the message was sent, or the wait ran
    // out); otherwise the ZRNTCPErrorCode of the step that failed.
    int status = 0;
    uint32_t requestId = 0;
    CString body;  // the reply JSON, empty unless status is 0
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

    // Numbers the message (1 to kMaxRequestId, then 1 again), queues a copy and wakes the worker.
    uint32_t PushMessage(SZRNMessage message);
    // Waits for the reply of `requestId`, woken when it is filed, at most kReplyPolls times
    // kReplyPollInterval. True with the reply taken out of the map; false when the wait ran out. A
    // request whose caller gave up is taken out of the queue and never sent; a reply that comes after
    // its caller gave up is dropped, never kept.
    bool WaitForReply(uint32_t requestId, SZRNReply& reply);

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
    struct ClientDeleter {
        void operator()(ZRNTcpClient* client) const;
    };

    void RunWorker();
    // Takes the next server of the round robin into the current server.
    void ChooseNextServer();
    // Creates the client and connects it to the current server; false (client released) on failure.
    bool ConnectToCurrentServer();
    // The key exchange on the connected client. False when it failed, with the code of the step that
    // failed in `code` (0 when the transport worked and the answer refused the key).
    bool ExchangeKey(int& code);
    // Sends queued messages until the stop message or a failed exchange.
    void RunSendLoop();
    // Sends one message and reads its reply into `reply`; false when a step failed.
    bool SendOne(const SZRNMessage& message, SZRNReply& reply);
    void CloseClient();
    // Takes every queued message out and answers the requests among them with status 1; `close`
    // also marks the queue closed, so that later requests are answered at once.
    void AnswerQueue(bool close);
    void FileReply(SZRNReply reply);
    // The connection was keyed and answered: the pauses start over.
    void MarkHealthy();
    // The pause after an attempt, and the wait itself, which the stop sequence ends at once.
    std::chrono::milliseconds NextPause() const;
    void Pause(std::chrono::milliseconds pause);
    // Queues a heartbeat while connected (on the I/O thread).
    void QueueHeartbeat();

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
    std::unique_ptr<Heartbeat> heartbeat_;

    std::mutex queueMutex_;
    std::condition_variable queueSignal_;
    std::deque<SZRNMessage> queue_;
    uint32_t lastRequestId_ = 0;
    // Set when the worker has ended: nothing will send what is queued from then on.
    bool queueClosed_ = false;

    mutable std::mutex replyMutex_;
    std::map<uint32_t, SZRNReply> replies_;
    // The signal of each caller waiting for its reply, by request id.
    std::map<uint32_t, std::condition_variable*> waiters_;
    // Requests whose callers gave up: their replies are dropped when they come.
    std::set<uint32_t> abandoned_;

    std::function<void(std::chrono::milliseconds)> pauseHook_;
    bool stopped_ = false;
};

// Starts the process's queued channel: decides plain or TLS sockets from "SYS\SET\ZRN.ini", fills the
// message servers of the service record (LoadMessageServerList) and starts a manager on them with
// the client identity. True when the manager exists (also when it was started before).
bool StartZRNSocketManager();
// Sends a request (kind 0, flag 3, reserved 0 whatever the caller set) and waits for its reply. False
// at once, the reply untouched, when there is no manager; otherwise the reply's status is preset to
// 1 and the result is false when no reply came within the time-out (the request, still queued, is
// then never sent).
bool SendRequestAndWait(SZRNMessage& message, SZRNReply& reply);
// The connected flag and a copy of the current server; false (nothing copied) without a manager.
bool GetZRNConnectState(bool& connected, ZRNSocketManager::ServerEntry& server);
// The closing step: stops the manager and clears the process's manager. Callers still waiting keep
// the manager alive until they return; they get status 1.
void StopZRNSocketManager();

// For tests: makes `manager` (started by the test) the process's manager, or clears it with null.
void SetZRNSocketManagerForTesting(std::shared_ptr<ZRNSocketManager> manager);
