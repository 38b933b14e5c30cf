// The crashing program of the crash-capture tests, and its own crash handler.
//
//   crash_capture_child <dump> <mode>          starts its handler, then behaves as <mode> says:
//       fault   three more threads, a context text, then a write through a null pointer in
//               CrashCaptureChildFault
//       budget  the same, dumped by a handler that keeps 4 KiB of stack for all threads together
//       abort   abort() in CrashCaptureChildAbort
//       two     two threads fault at once (only one report may come)
//       exit    ends normally (the handler must end without a dump)
//       secret  heap texts that no stack points at, each beside memory a stack does point at: one
//               right before and one right after a small block the crashing thread's stack points
//               at, and one above the stack of a parked thread whose stack was carved from the same
//               heap block; then the fault. "<dump>.secrets" gets the secrets, one a line, then the
//               text of the block the stack points at.
//       early   catches fatal signals without starting its handler, then faults: the crash starts it
//       late    catches fatal signals, sends a context, then starts its handler and faults
//   crash_capture_child <dump> <mode> --crash-handler <fd>
//       the handler: writes the dump to <dump>, answers, and writes "<dump>.txt": "crash <signal>
//       <code> <fault address hex> <crashing tid> <pid>" and the context on a second line, or "ended".
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <sys/mman.h>

#include <algorithm>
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

__attribute__((noinline)) void CrashCaptureChildAbort() { std::abort(); }

// The texts are made at run time, straight into their blocks, so that neither the program file nor
// a copy elsewhere holds them.
void MakeText(char* out, const char* kind, unsigned seed) {
    std::snprintf(out, 64, "%s-%08x-%08x-%08x", kind, seed * 2654435761u, seed * 40503u + 7, ~seed);
}

constexpr size_t kBlock = 64;
constexpr size_t kParkedStack = 128 * 1024;
constexpr size_t kAboveStack = 4096;
std::atomic<char*> g_referenced{nullptr};
std::atomic<char*> g_parkedStackBlock{nullptr};
std::string g_secretsFile;

// Runs on a thread of its own whose stack is unmapped once it ended, so that no stack word is left
// pointing at the secrets.
void* PlaceSecrets(void*) {
    // Blocks of one size lie side by side: take three neighbours, the middle one referenced.
    char* blocks[48];
    for (char*& block : blocks) block = static_cast<char*>(std::malloc(kBlock));
    std::sort(std::begin(blocks), std::end(blocks));
    size_t first = std::size(blocks);
    for (size_t i = 0; i + 2 < std::size(blocks) && first == std::size(blocks); ++i) {
        const size_t stride = static_cast<size_t>(blocks[i + 1] - blocks[i]);
        if (stride <= 2 * kBlock && static_cast<size_t>(blocks[i + 2] - blocks[i + 1]) == stride) first = i;
    }
    if (first == std::size(blocks)) return nullptr;
    char* before = blocks[first];
    char* referenced = blocks[first + 1];
    char* after = blocks[first + 2];
    MakeText(before, "SECRET-BEFORE", 11);
    MakeText(referenced, "REFERENCED", 14);
    MakeText(after, "SECRET-AFTER", 12);
    // A heap block whose lower part becomes a thread's stack and whose upper part holds a secret.
    char* block = static_cast<char*>(std::malloc(kParkedStack + 2 * kAboveStack));
    std::memset(block, 0, kParkedStack + 2 * kAboveStack);
    char* above = block + kParkedStack + kAboveStack;
    MakeText(above, "SECRET-ABOVE-STACK", 13);
    int fd = open(g_secretsFile.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    for (const char* text : {before, after, above, referenced}) {
        if (write(fd, text, std::strlen(text)) < 0 || write(fd, "\n", 1) < 0) return nullptr;
    }
    close(fd);
    g_referenced.store(referenced);
    g_parkedStackBlock.store(block);
    return nullptr;
}

bool RunOnOwnStack(void* (*function)(void*)) {
    const size_t size = 256 * 1024;
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    pthread_t thread;
    bool ran = pthread_create(&thread, &attr, function, nullptr) == 0 && pthread_join(thread, nullptr) == 0;
    pthread_attr_destroy(&attr);
    munmap(stack, size);
    return ran;
}

void* Park(void*) {
    while (true) pause();
    return nullptr;
}

constexpr size_t kSmallStackBudget = 4 * 1024;

int RunHandler(const std::string& dump, const std::string& mode, int fd) {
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
    if (mode == "budget") options.maxTotalStackBytes = kSmallStackBudget;
    bool written = out >= 0 && platform::WriteMinidump(out, event, options, &error);
    if (out >= 0) close(out);
    channel.Release();
    char address[32];
    std::snprintf(address, sizeof(address), "%llx", static_cast<unsigned long long>(event.faultAddress));
    report << "crash " << event.signal << ' ' << event.code << ' ' << address << ' ' << event.tid << ' ' << event.pid
           << (written ? "" : " unwritten:" + error) << '\n'
           << channel.LastContext() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[3], platform::kCrashHandlerSwitch) == 0) {
        return RunHandler(argv[1], argv[2], platform::ParseCrashHandlerDescriptor(argv[4]));
    }
    if (argc != 3) return 2;
    const std::string mode = argv[2];
    if (mode == "early" || mode == "late") {
        if (!platform::PrepareCrashCapture({"/proc/self/exe", argv[1], argv[2]})) return 3;
        if (platform::CrashHandlerPid() != 0) return 4;
        platform::SendCrashContext("kept until the handler starts");
        if (mode == "late" && (!platform::StartCrashHandlerProcess() || platform::CrashHandlerPid() == 0)) return 5;
        CrashCaptureChildFault();
        return 0;
    }
    if (!platform::StartCrashCapture({"/proc/self/exe", argv[1], argv[2]})) return 3;
    if (mode == "exit") return 0;
    if (mode == "abort") CrashCaptureChildAbort();
    if (mode == "secret") {
        g_secretsFile = std::string(argv[1]) + ".secrets";
        if (!RunOnOwnStack(&PlaceSecrets) || !g_referenced.load()) return 4;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstack(&attr, g_parkedStackBlock.load(), kParkedStack);
        pthread_t parked;
        if (pthread_create(&parked, &attr, &Park, nullptr) != 0) return 5;
        // The crashing thread's stack points at the middle block, and only there.
        char* volatile referenced = g_referenced.exchange(nullptr);
        g_parkedStackBlock.store(nullptr);
        CrashCaptureChildFault();
        return referenced ? 0 : 1;
    }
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
