// Crash capture, out of process. Nothing in a crashed process can be trusted (its heap, its locks, its
// threads), so the program runs a crash handler: the same executable with the handler switch,
// connected by a socket pair, started with an argument vector and no shell. The handler waits quietly
// and ends when the program ends. The program may catch fatal signals before its handler runs
// (PrepareCrashCapture), so that the handler's start does not compete with its first window: a crash
// before StartCrashHandlerProcess starts the handler itself from the signal handler (a raw fork and
// execve, nothing else), and the crash waits in the channel until the handler reads it.
//
// In the program, fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP) are caught on an
// alternate stack by code that makes only async-signal-safe calls: it sends the crashing thread's id,
// the signal, its code, the fault address and the thread's registers to the handler, allows the handler
// to trace the process (PR_SET_PTRACER), and waits a bounded time for the handler's answer; then the
// signal's default action ends the process. Only the first crash of a process is reported; a thread
// that crashes while another one is being reported waits for that report, then ends the process too.
//
// Besides the crash, the program hands the handler an opaque context text whenever what the handler
// needs to report a crash changes (the handler keeps the latest one), so that the handler never has to
// read the crashed process's state beyond its threads and memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// argv[1] of the handler process; argv[2] is the number of its socket descriptor.
inline constexpr char kCrashHandlerSwitch[] = "--crash-handler";

// A crash as the signal handler saw it.
struct CrashEvent {
    pid_t pid = 0;
    pid_t tid = 0;
    int signal = 0;
    int code = 0;  // si_code
    uint64_t faultAddress = 0;
    int64_t faultTimeNs = 0;   // CLOCK_MONOTONIC when the signal handler started
    uint64_t gregs[23] = {};   // the crashing thread's registers, in the order of mcontext_t's gregs
    uint8_t fpregs[512] = {};  // its FXSAVE area (x87, MXCSR, XMM)
    bool hasFpregs = false;
};

// ---- In the program -------------------------------------------------------------------------------

// Makes the channel and installs the fatal-signal handlers with an alternate stack for the calling
// thread; the handler (`handlerArgv` followed by the switch and the descriptor number; argv[0] is the
// executable's path) starts with StartCrashHandlerProcess or with the first crash. False, and
// nothing installed, when the socket pair cannot be made. A second call while capture runs does
// nothing and returns true.
bool PrepareCrashCapture(const std::vector<std::string>& handlerArgv);
// Starts the handler of a prepared capture; true when it runs (also when it ran already).
bool StartCrashHandlerProcess();
// Both at once: false, and nothing installed, when the socket pair or the process cannot be made.
bool StartCrashCapture(const std::vector<std::string>& handlerArgv);
bool IsCrashCaptureRunning();
// The handler process's id (0 when capture is not running).
pid_t CrashHandlerPid();
// Hands the handler the context it keeps for the report of a crash (at most 60000 bytes; kept for the
// handler until it starts); false when capture is not running or the handler has gone.
bool SendCrashContext(std::string_view context);
// Gives the calling thread an alternate signal stack, so that a crash by stack overflow on that thread
// is reported too. Threads without one report other crashes on their own stack.
void PrepareThreadForCrashCapture();
// Restores the signal handlers and closes the channel (the handler then ends). For tests and for a
// process that hands itself over to another program.
void StopCrashCapture();

// ---- In the handler --------------------------------------------------------------------------------

// The handler's end of the socket pair.
class CrashHandlerChannel {
public:
    // Takes the descriptor over (it is closed with the object).
    explicit CrashHandlerChannel(int fd);
    ~CrashHandlerChannel();
    CrashHandlerChannel(const CrashHandlerChannel&) = delete;
    CrashHandlerChannel& operator=(const CrashHandlerChannel&) = delete;

    // Waits for the program: true with the crash when it crashed; false when it ended without one (or
    // the channel broke). Context texts that arrive meanwhile are kept.
    bool WaitForCrash(CrashEvent& event);
    // The last context text the program sent (empty when none).
    const std::string& LastContext() const { return context_; }
    // Tells the crashed process that its report is taken, so it goes on to its end.
    void Release();

private:
    int fd_;
    std::string context_;
};

// The descriptor number of argv[2] of a handler process; -1 when it is no number.
int ParseCrashHandlerDescriptor(const char* text);

}  // namespace platform
