// The crashing program of the crash-capture tests, and its own crash handler.
//
//   crash_capture_child <dump> <mode>          starts its handler, then behaves as <mode> says:
//       fault   three more threads, a context text, then a write through a null pointer in
//               CrashCaptureChildFault
//       abort   abort() in CrashCaptureChildAbort
//       two     two threads fault at once (only one report may come)
//       exit    ends normally (the handler must end without a dump)
//   crash_capture_child <dump> <mode> --crash-handler <fd>
//       the handler: writes the dump to <dump>, answers, and writes "<dump>.txt": "crash <signal>
//       <code> <fault address hex> <crashing tid> <pid>" and the context on a second line, or "ended".
#include <pthread.h>
#include <signal.h>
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

#include "platform/CrashCapture.h"
#include "platform/MinidumpWriter.h"

namespace {

std::atomic<bool> g_go{false};
volatile int* g_null = nullptr;

// The sanitizer would stop at the null pointer itself; the fault must be the real one.
__attribute__((noinline, no_sanitize("undefined"))) void CrashCaptureChildFault() {
    *g_null = 42;
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void CrashCaptureChildAbort() {
    std::abort();
}

int RunHandler(const std::string& dump, int fd) {
    platform::CrashHandlerChannel channel(fd);
    platform::CrashEvent event;
    std::ofstream report(dump + ".txt");
    if (!channel.WaitForCrash(event)) {
        report << "ended\n";
        return 0;
    }
    int out = open(dump.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    std::string error;
    platform::MinidumpOptions options;
    options.moduleFilter = [](const std::string&, uint32_t& flags) {
        if (!(flags & platform::kModuleReferencedByMemory)) flags &= ~platform::kModuleWriteModule;
    };
    bool written = out >= 0 && platform::WriteMinidump(out, event, options, &error);
    if (out >= 0) close(out);
    channel.Release();
    char address[32];
    std::snprintf(address, sizeof(address), "%llx", static_cast<unsigned long long>(event.faultAddress));
    report << "crash " << event.signal << ' ' << event.code << ' ' << address << ' ' << event.tid << ' '
           << event.pid << (written ? "" : " unwritten:" + error) << '\n'
           << channel.LastContext() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[3], platform::kCrashHandlerSwitch) == 0) {
        return RunHandler(argv[1], platform::ParseCrashHandlerDescriptor(argv[4]));
    }
    if (argc != 3) return 2;
    const std::string mode = argv[2];
    if (!platform::StartCrashCapture({"/proc/self/exe", argv[1], argv[2]})) return 3;
    if (mode == "exit") return 0;
    if (mode == "abort") CrashCaptureChildAbort();
    std::vector<std::thread> threads;
    if (mode == "two") {
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([] {
                while (!g_go.load()) {
                }
                CrashCaptureChildFault();
            });
        }
        g_go.store(true);
        for (auto& t : threads) t.join();
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([] {
            while (true) pause();
        });
    }
    platform::SendCrashContext("first context");
    platform::SendCrashContext("the context of the crash");
    CrashCaptureChildFault();
    return 0;
}
