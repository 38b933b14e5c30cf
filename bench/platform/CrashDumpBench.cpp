// The crash handler's dump of a crashed program: the time from the fault to the dump written, and the
// dump's size, for a process with a main-window-sized window open on the window core and 20 threads
// waiting, as a trading session has them. Each iteration starts such a process (this program with
// the child switch), which starts its crash handler (this program with the handler switch) and then
// faults; the handler writes the dump and records how long it took since the fault.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchMain.h"
#include "platform/CrashCapture.h"
#include "platform/MinidumpWriter.h"
#include "platform/Process.h"
#include "platform/Windowing.h"
#include "platform/Wnd.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr char kChildSwitch[] = "--crashing-child";

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The handler: the dump, then "<nanoseconds from the fault to the dump written>" in "<dump>.time".
int RunHandler(const std::string& dump, int fd) {
    platform::CrashHandlerChannel channel(fd);
    platform::CrashEvent crash;
    if (!channel.WaitForCrash(crash)) return 0;
    int out = open(dump.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    platform::MinidumpOptions options;
    options.moduleFilter = [](const std::string&, uint32_t& flags) {
        if (!(flags & platform::kModuleReferencedByMemory)) flags &= ~platform::kModuleWriteModule;
    };
    std::string error;
    bool written = out >= 0 && platform::WriteMinidump(out, crash, options, &error) && close(out) == 0;
    const int64_t elapsed = MonotonicNs() - crash.faultTimeNs;
    channel.Release();
    std::ofstream(dump + ".time") << (written ? elapsed : -1) << '\n';
    return 0;
}

volatile int* volatile g_nowhere = nullptr;

__attribute__((noinline, no_sanitize("undefined"))) void Fault() { *g_nowhere = 1; }

int RunChild(const std::string& self, const std::string& dump) {
    if (!platform::StartCrashCapture({self, dump})) return 3;
    if (!platform::InitWindowing(platform::WindowBackendKind::Headless)) return 4;
    CWnd window;
    window.CreateEx(0, nullptr, u"main", WS_POPUP | WS_VISIBLE, 40, 40, 1600, 900, nullptr, nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&ready] {
            ++ready;
            for (;;) pause();
        });
    }
    while (ready.load() < 20) std::this_thread::yield();
    Fault();
    return 0;
}

void BM_CrashDumpOfAProgramWithAWindowAnd20Threads(benchmark::State& state) {
    TempFolder folder("qv-bench-crash");
    const std::string self = "/proc/self/exe";
    int round = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const std::string dump = folder / ("crash" + std::to_string(round++) + ".dmp");
        auto child = platform::Process::Spawn({self, kChildSwitch, dump});
        if (!child) {
            state.SkipWithError("the crashing program did not start");
            return;
        }
        child->WaitFor(INFINITE);
        int64_t elapsed = -1;
        for (int i = 0; i < 2000 && elapsed < 0; ++i) {
            std::ifstream in(dump + ".time");
            if (!(in >> elapsed)) elapsed = -1;
            if (elapsed < 0) usleep(5000);
        }
        if (elapsed < 0) {
            state.SkipWithError("no dump was written");
            return;
        }
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
        std::ifstream file(dump, std::ios::binary | std::ios::ate);
        bytes = static_cast<int64_t>(file.tellg());
    }
    state.counters["dump_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CrashDumpOfAProgramWithAWindowAnd20Threads)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::Iterations(10));

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[2], platform::kCrashHandlerSwitch) == 0) {
        return RunHandler(argv[1], platform::ParseCrashHandlerDescriptor(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], kChildSwitch) == 0) return RunChild("/proc/self/exe", argv[2]);
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the crashing child's fault must reach the crash capture, not the
    // sanitizer's own report.
    std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    options += std::string(options.empty() ? "" : ":") + "handle_segv=0:handle_abort=0:handle_sigbus=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
    return bench::RunBenchmarks(argc, argv);
}
