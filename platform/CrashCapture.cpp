#include "platform/CrashCapture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Process.h"

extern char** environ;

namespace platform {

namespace {

// What travels over the socket pair: one message per datagram (SOCK_SEQPACKET keeps their bounds).
constexpr uint32_t kMagic = 0x51564352;  // "QVCR"
constexpr uint32_t kKindContext = 1;
constexpr uint32_t kKindCrash = 2;
constexpr size_t kMaxContext = 60000;
constexpr size_t kMaxMessage = 65536;

struct MessageHead {
    uint32_t magic;
    uint32_t kind;
};

struct CrashMessage {
    MessageHead head;
    CrashEvent event;
};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr size_t kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
// How long a crashed process waits for its handler to take the dump before it ends anyway.
constexpr int64_t kAnswerWaitNs = 20'000'000'000;
constexpr size_t kAltStackSize = 64 * 1024;

// The state the signal handler reads: plain values set before the handlers are installed.
int g_fd = -1;
// The handler's end of the channel while no handler runs (-1 once one was started with it).
int g_childEnd = -1;
// The handler process, 0 until it is started (by StartCrashHandlerProcess, or by a crash before).
std::atomic<pid_t> g_handlerPid{0};
// The handler's argument vector for execve, made before the signal handlers are installed.
std::vector<std::string>* g_handlerArgv = nullptr;
std::vector<char*>* g_handlerArgvPointers = nullptr;
// The latest context while no handler runs; it goes to the handler when it starts.
std::string* g_pendingContext = nullptr;
std::atomic<pid_t> g_crashingTid{0};
std::atomic<bool> g_reportDone{false};
struct sigaction g_previous[kSignalCount];
CrashMessage g_message;  // static: the signal handler builds it without touching the heap

// Everything outside the signal handler goes through this lock.
std::mutex& CaptureMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::unique_ptr<Process>& HandlerProcess() {
    static auto* process = new std::unique_ptr<Process>;
    return *process;
}

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The signal's default action: the handler is reset and the signal raised again where returning would
// not repeat it (a signal sent by a call such as abort(), or a breakpoint, which does not re-execute);
// a fault repeats itself when the handler returns.
void EndWithDefaultAction(int signal, const siginfo_t* info) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    if (signal == SIGTRAP || !info || info->si_code <= 0) {
        syscall(SYS_tgkill, getpid(), CurrentTid(), signal);
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void SleepBriefly() {
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
}

// Waits for the handler's one-byte answer until the deadline; only poll and recv.
void WaitForAnswer(int fd, int64_t deadline) {
    for (;;) {
        int64_t left = deadline - MonotonicNs();
        if (left <= 0) return;
        pollfd p{fd, POLLIN, 0};
        int rc = poll(&p, 1, static_cast<int>(left / 1'000'000) + 1);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return;
        char answer = 0;
        ssize_t n = recv(fd, &answer, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;  // the answer, or the handler has gone
    }
}

// Starts the handler from the signal handler of a crash that came before it was started: a raw fork
// (the crashed process's locks may be held by any thread, so the child makes only async-signal-safe
// calls), its end of the channel as descriptor 3, nothing else open, no signal blocked, then execve.
// The handler's pid, or 0.
pid_t StartHandlerFromSignal() {
    const int childEnd = g_childEnd;
    if (childEnd < 0 || !g_handlerArgvPointers) return 0;
    const pid_t pid = static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr));
    if (pid != 0) return pid > 0 ? pid : 0;
    if (dup2(childEnd, 3) != 3) _exit(127);
    if (syscall(SYS_close_range, 4U, ~0U, 0U) != 0) {
        for (int fd = 4; fd < 4096; ++fd) close(fd);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve((*g_handlerArgvPointers)[0], g_handlerArgvPointers->data(), environ);
    _exit(127);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const int64_t start = MonotonicNs();
    const pid_t tid = CurrentTid();
    pid_t expected = 0;
    if (!g_crashingTid.compare_exchange_strong(expected, tid)) {
        // Another crash is being reported (or this thread crashed while reporting): no second report.
        if (expected != tid) {
            while (!g_reportDone.load() && MonotonicNs() - start < kAnswerWaitNs) SleepBriefly();
        }
        EndWithDefaultAction(signal, info);
        errno = savedErrno;
        return;
    }
    const int fd = g_fd;
    if (fd >= 0) {
        CrashMessage& message = g_message;
        message.head.magic = kMagic;
        message.head.kind = kKindCrash;
        CrashEvent& event = message.event;
        event.pid = getpid();
        event.tid = tid;
        event.signal = signal;
        event.code = info ? info->si_code : 0;
        event.faultAddress = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
        event.faultTimeNs = start;
        const auto* uc = static_cast<const ucontext_t*>(context);
        if (uc) {
            static_assert(sizeof(event.gregs) == sizeof(uc->uc_mcontext.gregs));
            std::memcpy(event.gregs, uc->uc_mcontext.gregs, sizeof(event.gregs));
            if (uc->uc_mcontext.fpregs) {
                static_assert(sizeof(event.fpregs) == sizeof(*uc->uc_mcontext.fpregs));
                std::memcpy(event.fpregs, uc->uc_mcontext.fpregs, sizeof(event.fpregs));
                event.hasFpregs = true;
            }
        }
        // A crash before the handler was started starts it now; the crash waits in the channel for it.
        pid_t handler = g_handlerPid.load();
        if (handler == 0) {
            handler = StartHandlerFromSignal();
            g_handlerPid.store(handler);
        }
        // The handler is this process's child, not its ancestor: it may trace us only when allowed.
        prctl(PR_SET_PTRACER, handler, 0, 0, 0);
        ssize_t sent;
        do {
            sent = send(fd, &message, sizeof(message), MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent == static_cast<ssize_t>(sizeof(message))) WaitForAnswer(fd, start + kAnswerWaitNs);
    }
    g_reportDone.store(true);
    EndWithDefaultAction(signal, info);
    errno = savedErrno;
}

void InstallHandlers() {
    for (size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(kFatalSignals[i], &action, &g_previous[i]);
    }
}

// A context message to the handler (the capture's lock held).
bool SendContextLocked(std::string_view context) {
    std::string message(sizeof(MessageHead), '\0');
    MessageHead head{kMagic, kKindContext};
    std::memcpy(message.data(), &head, sizeof(head));
    message.append(context);
    ssize_t sent;
    do {
        sent = send(g_fd, message.data(), message.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(message.size());
}

void RestoreHandlers() {
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &g_previous[i], nullptr);
}

}  // namespace

bool PrepareCrashCapture(const std::vector<std::string>& handlerArgv) {
    std::lock_guard<std::mutex> lock(CaptureMutex());
    if (g_fd >= 0) return true;
    if (handlerArgv.empty()) return false;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    // The handler's end travels as descriptor 3 of the child; keep it off the low numbers.
    int childEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    close(fds[1]);
    if (childEnd < 0) {
        close(fds[0]);
        return false;
    }
    // The argument vector is made now: a crash before the handler runs starts it without allocating.
    static auto* argv = new std::vector<std::string>;
    static auto* pointers = new std::vector<char*>;
    static auto* pending = new std::string;
    *argv = handlerArgv;
    argv->push_back(kCrashHandlerSwitch);
    argv->push_back("3");
    pointers->clear();
    for (std::string& arg : *argv) pointers->push_back(arg.data());
    pointers->push_back(nullptr);
    pending->clear();
    g_handlerArgv = argv;
    g_handlerArgvPointers = pointers;
    g_pendingContext = pending;
    g_childEnd = childEnd;
    g_handlerPid.store(0);
    g_crashingTid.store(0);
    g_reportDone.store(false);
    g_fd = fds[0];
    PrepareThreadForCrashCapture();
    InstallHandlers();
    return true;
}

bool StartCrashHandlerProcess() {
    std::lock_guard<std::mutex> lock(CaptureMutex());
    if (g_fd < 0) return false;
    if (g_handlerPid.load() != 0) return true;
    std::unique_ptr<Process> process = Process::Spawn(*g_handlerArgv, nullptr, g_childEnd);
    if (!process) return false;
    // A crash on another thread may have started a handler meanwhile: that one stays, this one goes.
    pid_t expected = 0;
    if (!g_handlerPid.compare_exchange_strong(expected, process->Pid())) {
        kill(process->Pid(), SIGKILL);
        process->WaitFor(INFINITE);
        return true;
    }
    HandlerProcess() = std::move(process);
    close(g_childEnd);
    g_childEnd = -1;
    if (!g_pendingContext->empty()) {
        std::string context;
        context.swap(*g_pendingContext);
        SendContextLocked(context);
    }
    return true;
}

bool StartCrashCapture(const std::vector<std::string>& handlerArgv) {
    if (!PrepareCrashCapture(handlerArgv)) return false;
    if (StartCrashHandlerProcess()) return true;
    StopCrashCapture();
    return false;
}

bool IsCrashCaptureRunning() {
    std::lock_guard<std::mutex> lock(CaptureMutex());
    return g_fd >= 0;
}

pid_t CrashHandlerPid() {
    std::lock_guard<std::mutex> lock(CaptureMutex());
    return g_fd >= 0 ? g_handlerPid.load() : 0;
}

bool SendCrashContext(std::string_view context) {
    if (context.size() > kMaxContext) return false;
    std::lock_guard<std::mutex> lock(CaptureMutex());
    if (g_fd < 0) return false;
    if (g_handlerPid.load() == 0) {
        // Kept for the handler: nothing waits on a channel that no process reads yet.
        g_pendingContext->assign(context);
        return true;
    }
    return SendContextLocked(context);
}

void PrepareThreadForCrashCapture() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAltStackSize) {
        return;  // the thread has a large enough one already
    }
    // A guard page below the stack, so that an overflow of the handler itself faults instead of
    // writing over whatever lies below. The stack stays with the thread until the process ends.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, kAltStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    mprotect(memory, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0) munmap(memory, kAltStackSize + page);
}

void StopCrashCapture() {
    std::lock_guard<std::mutex> lock(CaptureMutex());
    if (g_fd < 0) return;
    RestoreHandlers();
    close(g_fd);
    g_fd = -1;
    if (g_childEnd >= 0) close(g_childEnd);
    g_childEnd = -1;
    g_handlerPid.store(0);
    HandlerProcess().reset();
}

// ---- The handler's end -----------------------------------------------------------------------------

CrashHandlerChannel::CrashHandlerChannel(int fd) : fd_(fd) {
    if (fd_ >= 0) fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

CrashHandlerChannel::~CrashHandlerChannel() {
    if (fd_ >= 0) close(fd_);
}

bool CrashHandlerChannel::WaitForCrash(CrashEvent& event) {
    if (fd_ < 0) return false;
    std::string buffer(kMaxMessage, '\0');
    for (;;) {
        ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the program ended (or the channel broke)
        if (static_cast<size_t>(n) < sizeof(MessageHead)) continue;
        MessageHead head;
        std::memcpy(&head, buffer.data(), sizeof(head));
        if (head.magic != kMagic) continue;
        if (head.kind == kKindContext) {
            context_.assign(buffer.data() + sizeof(head), static_cast<size_t>(n) - sizeof(head));
        } else if (head.kind == kKindCrash && static_cast<size_t>(n) == sizeof(CrashMessage)) {
            CrashMessage message;
            std::memcpy(&message, buffer.data(), sizeof(message));
            event = message.event;
            return true;
        }
    }
}

void CrashHandlerChannel::Release() {
    if (fd_ < 0) return;
    char answer = 1;
    ssize_t sent;
    do {
        sent = send(fd_, &answer, 1, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
}

int ParseCrashHandlerDescriptor(const char* text) {
    if (!text || !*text) return -1;
    int value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || value > 100000) return -1;
        value = value * 10 + (*p - '0');
    }
    return value;
}

}  // namespace platform
