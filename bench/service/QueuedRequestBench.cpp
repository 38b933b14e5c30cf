// 1000 requests through the queued channel (SendQueuedRequest) against the local service on
// loopback, from 1, 10 and 100 caller threads, beside the same 1000 requests sent straight through
// one connection. A caller that finds the connection idle sends its request itself, and the thread
// that holds the connection sends the requests queued meanwhile and hands each reply to its caller,
// so the channel should cost little more than the wire:
//   latency_ms  mean time of one SendQueuedRequest (or one round trip), in milliseconds
//   max_ms      the slowest one
//   total_s     the whole batch, in seconds
//   req/s       requests answered per second
// BM_QueuedVersusDirect runs both in each iteration, so that a loaded machine weighs on both alike,
// and reports their ratio (queued time over direct time). Every answer is checked: a request that
// failed or came back with another body fails the benchmark.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchMain.h"
#include "devservice/DevService.h"
#include "service/ZRNCipher.h"
#include "service/ZRNFrame.h"
#include "service/ZRNSocketManager.h"
#include "service/ZRNTcpClient.h"
#include "tests/support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;
constexpr uint32_t kApi = 101;
const std::string kAnswer = "{\"code\":\"00000\",\"message\":\"a short answer of the queued channel\"}";

devservice::Server& Service() {
    // Destroyed after the server, which was made after it.
    static TempFolder folder("qv-queue-bench");
    static bool written = [] {
        folder.Write("zrn/" + std::to_string(kApi) + "-1.json", kAnswer);
        return true;
    }();
    (void)written;
    static devservice::Server server([] {
        devservice::Options options;
        options.fixtureFolder = folder.Path();
        options.zrnTlsPort = -1;
        options.tolmPort = -1;
        options.tolmTlsPort = -1;
        options.httpsPort = -1;
        return options;
    }());
    static bool started = [] {
        std::string error;
        if (!server.Start(&error)) throw std::runtime_error(error);
        return true;
    }();
    (void)started;
    return server;
}

struct Timings {
    std::vector<double> seconds;
    double total = 0;
};

void Report(benchmark::State& state, const Timings& timings) {
    double sum = 0;
    double slowest = 0;
    for (double s : timings.seconds) {
        sum += s;
        slowest = std::max(slowest, s);
    }
    double count = static_cast<double>(timings.seconds.size());
    state.counters["latency_ms"] = count > 0 ? sum / count * 1000 : 0;
    state.counters["max_ms"] = slowest * 1000;
    state.counters["total_s"] = timings.total;
    state.counters["req/s"] = timings.total > 0 ? count / timings.total : 0;
}

std::shared_ptr<ZRNSocketManager> StartChannel() {
    auto manager = std::make_shared<ZRNSocketManager>(
        std::vector<ZRNSocketManager::ServerEntry>{{u"127.0.0.1", Service().ZrnPort(), 0}}, false,
        ZRNSocketManager::IdentityTexts{u"PLNX", u"com.vornel.plnx", u"39", u"WINDOWS", u"0123456789AB",
                                        u"Debian GNU/Linux 12"});
    SetZRNSocketManagerForTesting(manager);
    manager->Start();
    auto connectBound = Clock::now() + std::chrono::seconds(10);
    while (!manager->IsConnected() && Clock::now() < connectBound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return manager->IsConnected() ? manager : nullptr;
}

// The 1000 requests through SendQueuedRequest from `callers` threads; false when one failed or was
// answered with another body.
bool RunQueued(int callers, Timings& timings) {
    std::vector<std::vector<double>> perCaller(static_cast<size_t>(callers));
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    Clock::time_point start = Clock::now();
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            for (int i = c; i < kRequests; i += callers) {
                Clock::time_point sent = Clock::now();
                const ZrnQueuedReply reply =
                    SendQueuedRequest(kApi, 1, u"{\"pid\":\"PLNX\",\"t\":\"20260105090000000\"}");
                bool ok = reply.Answered() && reply.body == kAnswer;
                perCaller[static_cast<size_t>(c)].push_back(std::chrono::duration<double>(Clock::now() - sent).count());
                if (!ok) ++failed;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    timings.total = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& list : perCaller) timings.seconds.insert(timings.seconds.end(), list.begin(), list.end());
    return failed == 0;
}

void BM_QueuedRequests(benchmark::State& state) {
    const int callers = static_cast<int>(state.range(0));
    if (!StartChannel()) state.SkipWithError("the queued channel did not connect");
    Timings timings;
    for (auto _ : state) {
        if (!RunQueued(callers, timings)) state.SkipWithError("requests failed");
    }
    StopZRNSocketManager();
    Report(state, timings);
}
BENCHMARK(BM_QueuedRequests)
    ->ArgName("callers")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The wire alone: one keyed connection on which requests go one after another.
class DirectConnection {
public:
    DirectConnection() {
        client_.CreateClientSocket(true, 0);
        client_.connected = client_.socket->ConnectToHost(u"127.0.0.1", static_cast<UINT>(Service().ZrnPort())) == TRUE;
        MakeSessionKey(client_.sessionKey, "PLNX", "39", "Debian GNU/Linux 12", kTimes, "com.vornel.plnx");
        keyed_ = client_.connected &&
                 Exchange(0, zrn::kPlainBody, zrn::kApiKeyRequest, 2,
                          "{\"pid\":\"PLNX\",\"app\":\"com.vornel.plnx\",\"ver\":\"39\",\"platform\":\"WINDOWS\","
                          "\"device\":\"PC\",\"hid\":\"0123456789AB\",\"os\":\"Debian GNU/Linux 12\",\"times\":\"" +
                              std::string(kTimes) + "\"}");
    }
    bool Keyed() const { return keyed_; }

    // The 1000 requests one after another; false when a round trip failed.
    bool Run(Timings& timings) {
        Clock::time_point start = Clock::now();
        for (uint32_t id = 1; id <= kRequests; ++id) {
            Clock::time_point sent = Clock::now();
            std::string answer;
            if (!Exchange(id, zrn::kEncryptedBody, kApi, 1, "{\"pid\":\"PLNX\",\"t\":\"20260105090000000\"}",
                          &answer) ||
                answer != kAnswer) {
                return false;
            }
            timings.seconds.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
        }
        timings.total = std::chrono::duration<double>(Clock::now() - start).count();
        return true;
    }

private:
    static constexpr const char* kTimes = "20260105090000";
    bool Exchange(uint32_t id, uint8_t flag, uint32_t api, uint16_t version, const std::string& body,
                  std::string* answer = nullptr) {
        std::string wire = body;
        if (flag == zrn::kEncryptedBody) {
            AesEncrypt(wire, client_.sessionKey.data(), 32, body.data(), static_cast<int>(body.size()));
        }
        zrn::RequestHeader header;
        header.requestId = id;
        header.flag = flag;
        header.api = api;
        header.version = version;
        std::string reply;
        if (client_.SendFrame(header, wire) != 0 || client_.ReceiveFrameHeader(reply) != 0) return false;
        if (answer) *answer = std::move(reply);
        return true;
    }
    ZRNTcpClient client_;
    bool keyed_ = false;
};

void BM_DirectRoundTrips(benchmark::State& state) {
    DirectConnection direct;
    if (!direct.Keyed()) state.SkipWithError("no keyed connection");
    Timings timings;
    for (auto _ : state) {
        if (!direct.Run(timings)) state.SkipWithError("a round trip failed");
    }
    Report(state, timings);
}
BENCHMARK(BM_DirectRoundTrips)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The two side by side: each iteration sends the 1000 requests straight on the connection, then
// through the queued channel, so both meet the same load of the machine. `ratio` is the queued
// channel's time over the direct time.
void BM_QueuedVersusDirect(benchmark::State& state) {
    const int callers = static_cast<int>(state.range(0));
    DirectConnection direct;
    if (!direct.Keyed()) state.SkipWithError("no keyed connection");
    if (!StartChannel()) state.SkipWithError("the queued channel did not connect");
    double queuedSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        Timings wire, queued;
        if (!direct.Run(wire) || !RunQueued(callers, queued)) {
            state.SkipWithError("a request failed");
            break;
        }
        directSeconds += wire.total;
        queuedSeconds += queued.total;
        state.SetIterationTime(queued.total);
    }
    StopZRNSocketManager();
    if (directSeconds > 0 && queuedSeconds > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["queued_req/s"] = kRequests * n / queuedSeconds;
        state.counters["direct_req/s"] = kRequests * n / directSeconds;
        state.counters["ratio"] = queuedSeconds / directSeconds;
    }
}
BENCHMARK(BM_QueuedVersusDirect)
    ->ArgName("callers")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(bench::Iterations(20))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
