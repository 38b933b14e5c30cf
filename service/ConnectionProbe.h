// The connection check at login: which of the service's servers the client reaches. The login window
// starts ConnectionProbeThread just before its loop (RunConnectionProbe), waits for it at most five
// seconds and hands checkconnect::_checkConnect, with ZRN::_ZRN, to the quote module.
//
// ConnectionProbeThread starts four workers (the "ai" servers, the quote server, the trade server, the
// last "hwz" server), describes the service and login servers itself, and waits for each worker at
// most a second. No thread is killed: a worker that outlives its wait, and ConnectionProbeThread itself
// when the login window stops waiting, is asked to stop (its pending connect or receive ends at once)
// and from then on writes nothing into the record.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "platform/String.h"
#include "platform/Thread.h"
#include "platform/Types.h"

namespace service {

// The probe text: nine ASCII characters, sent without a terminator; a server of the service sends the
// same nine characters back.
inline constexpr char kProbeText[] = "PLNXPROBE";
inline constexpr size_t kProbeTextLength = sizeof kProbeText - 1;
static_assert(kProbeTextLength == 9);

// The waits: each worker by ConnectionProbeThread, ConnectionProbeThread by the login window.
inline constexpr DWORD kProbeWorkerWaitMs = 1000;
inline constexpr DWORD kConnectionProbeWaitMs = 5000;
// A bound of real time on one connect or receive of a probe, for a probe that nobody stops.
inline constexpr int kProbeSocketTimeoutMs = 10000;

// Who is still waiting for a probe: the chain of owners from the login window down to the probe's own
// thread. A probe writes into the record only while every owner of the chain still waits, and stops
// as soon as any of them asks it to. A default scope has no owner (the probe runs inline).
class ProbeScope {
public:
    ProbeScope() = default;
    explicit ProbeScope(const platform::WorkerContext& context) { Add(context); }

    // This scope with one more owner: the thread that runs the nested probe.
    ProbeScope Nested(const platform::WorkerContext& context) const {
        ProbeScope scope = *this;
        scope.Add(context);
        return scope;
    }

    bool StopRequested() const {
        for (const std::stop_token& stop : stops_) {
            if (stop.stop_requested()) return true;
        }
        return false;
    }
    const std::vector<std::stop_token>& StopTokens() const { return stops_; }

    // Runs `write` only while every owner still waits (under their tokens' locks, so an owner that stops
    // waiting comes either before the whole write or after it). Returns whether it ran.
    template <class F>
    bool Write(F&& write) const {
        return WriteFrom(0, write);
    }

private:
    void Add(const platform::WorkerContext& context) {
        stops_.push_back(context.StopToken());
        owners_.push_back(context.Owner());
    }
    template <class F>
    bool WriteFrom(size_t index, F& write) const {
        if (index == owners_.size()) {
            write();
            return true;
        }
        bool written = false;
        owners_[index]->WriteIfWaiting([&] { written = WriteFrom(index + 1, write); });
        return written;
    }

    std::vector<std::stop_token> stops_;
    std::vector<std::shared_ptr<platform::WaitingOwner>> owners_;
};

// The masks of the record's texts.
// Every character before the second "." of "host:port" becomes "*" (192.168.1.10:80 gives
// ***.***.1.10:80), in parentheses.
CString TwoDotMaskText(const CString& hostPort);
// The API base address cut before "vornel" (when it comes after the first character) with
// "******.**:****" in its place, in parentheses; an address without it is shown whole.
CString UrlMaskText(const CString& base);
// "(host:port)" with the host masked as the log masks addresses.
CString LogMaskText(const CString& host, int port);

// For tests: functions called with a worker's number (0 "ai", 1 quote, 2 trade, 3 "hwz"):
// `beforeWait` by ConnectionProbeThread just before it starts waiting for that worker, `workerDone` by
// the worker as it ends, with whether it wrote its result into the record; and `checkEnded` as the last
// step of ConnectionProbeThread, after which it waits for nothing more (so a test may then restore
// the process clock).
struct ConnectionProbeHooks {
    std::function<void(int worker)> beforeWait;
    std::function<void(int worker, bool wrote)> workerDone;
    std::function<void()> checkEnded;
};
void SetConnectionProbeHooksForTesting(ConnectionProbeHooks hooks);
// For tests: replaces kProbeSocketTimeoutMs (0 restores it), so that a test can tell a probe ended by
// a stop from one that gave up.
void SetProbeSocketTimeoutForTesting(int milliseconds);

}  // namespace service

// Starts ConnectionProbeThread on a thread of its own and waits for it at most `waitMs` (process-clock
// time); a check still running then is abandoned and writes nothing more. True when it ended in time.
bool RunConnectionProbe(DWORD waitMs = service::kConnectionProbeWaitMs);

// The check: resets the workers' flags, starts the four workers, describes the service server, the
// login server (message channel in use and login-server client connected) and the first "orba" entry,
// then waits for each worker at most kProbeWorkerWaitMs. Returns 0.
DWORD ConnectionProbeThread(const service::ProbeScope& scope);

// `service`: the API base address in use (URL mask) when the switch set holds "http", otherwise the
// message server the queued channel is connected to (address mask); unchanged when there is none.
DWORD DescribeServiceServer(const service::ProbeScope& scope);

// `quote`/`quote_ok`: a TCP connect to the quote server in use.
DWORD ProbeQuoteServerThread(const service::ProbeScope& scope);
// `ai`/`ai_ok`: 1 when any "ai" server echoes the probe text.
DWORD ProbeAiServersThread(const service::ProbeScope& scope);
// `trade`/`trade_ok`: the first server of the trade servers in use (no connection is made).
DWORD DescribeTradeServerThread(const service::ProbeScope& scope);
// `hwz`/`hwz_ok`: 1 when the last "hwz" server echoes the probe text.
DWORD ProbeHwzServerThread(const service::ProbeScope& scope);
