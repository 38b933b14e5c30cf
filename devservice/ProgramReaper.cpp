// qv_reap: runs the program as a child subreaper and ends with the status of the program's last
// process. A program that restarts itself (after a member login, say) starts its next process and
// ends with 0; the new process, and the program's crash handler, then become this tool's children
// once their parent has gone, so their ends are seen here too.
//
//   qv_reap [--log <file>] <program> [<argument>...]
//
// The program's processes are those whose command name is the program's (read from /proc, also from
// a process that has ended and not yet been reaped); its crash handler ("--crash-handler", noted while
// it runs) is waited for as they are, since after a crash it still reports it (uploads the dump, shows
// 錯誤回報 and sends what the user writes there), but its status is not the program's: it ends with 0
// after reporting a crash that ended the program. A handler ends once its program has ended without a
// crash. Other processes the program leaves behind (a browser it opened) are reaped while the program
// runs, and left to the system once the last of its processes and handlers has ended. With --log,
// "start <pid>" is written for the program and "exit <pid> <code>" for each of its processes that ends
// (128 + signal number for one that a signal ended). Exit status: that of the last of the program's
// processes to end; 127 when the program could not be run, 2 for a wrong call.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr char kCrashHandlerSwitch[] = "--crash-handler";

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The command name of a process: the first 15 bytes of its executable's name, as the kernel keeps it
// (also for a process that has ended and waits to be reaped).
std::string CommandName(pid_t pid) { return ReadFirstLine("/proc/" + std::to_string(pid) + "/comm"); }

std::string CommandNameOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1, 15);
}

bool IsCrashHandler(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(in, argument, '\0')) {
        if (argument == kCrashHandlerSwitch) return true;
    }
    return false;
}

// The state letter of a process ('Z' for one that has ended) and its parent; state 0 when it is gone.
struct ProcessStat {
    char state = 0;
    pid_t parent = 0;
};
ProcessStat StatOf(pid_t pid) {
    const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    ProcessStat result;
    if (close == std::string::npos || close + 2 >= stat.size()) return result;
    std::istringstream rest(stat.substr(close + 2));
    long parent = 0;
    rest >> result.state >> parent;
    result.parent = static_cast<pid_t>(parent);
    return result;
}

// A process started by this tool's program, however far down (another copy of the program that the
// user runs beside it is not one).
bool IsDescendant(pid_t pid) {
    const pid_t self = getpid();
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        pid = StatOf(pid).parent;
        if (pid == self) return true;
    }
    return false;
}

class Reaper {
public:
    Reaper(std::string name, FILE* log) : name_(std::move(name)), log_(log) {}

    void Started(pid_t pid) {
        first_ = pid;
        Log("start " + std::to_string(pid));
    }

    // Notes the crash handlers among the program's processes that run now; true while any process of
    // the program, crash handlers among them, runs or has ended without being reaped here yet. One
    // that ended after the last reaping (while this look goes over the processes) still counts: it is
    // reaped, and its end written, on the next turn, instead of this tool ending without it and leaving
    // it to the system.
    bool Look() {
        bool running = false;
        DIR* proc = opendir("/proc");
        if (!proc) return true;
        // Only the crash handlers seen now count: a number of one that has gone may name another
        // process later.
        std::set<pid_t> seen;
        while (dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long value = std::strtol(entry->d_name, &end, 10);
            if (value <= 0 || *end != '\0') continue;
            const pid_t pid = static_cast<pid_t>(value);
            if (CommandName(pid) != name_) continue;
            const char state = StatOf(pid).state;
            if (state == 0 || !IsDescendant(pid)) continue;
            if (crashHandlers_.count(pid) || IsCrashHandler(pid)) seen.insert(pid);
            running = true;
        }
        closedir(proc);
        // A handler that has ended and waits to be reaped here stays one.
        for (pid_t pid : crashHandlers_) {
            if (StatOf(pid).state == 'Z') seen.insert(pid);
        }
        crashHandlers_ = std::move(seen);
        return running;
    }

    // Reaps every child that has ended; the status of each of the program's processes is kept.
    void ReapEnded() {
        for (;;) {
            siginfo_t info{};
            if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
            const pid_t pid = info.si_pid;
            // The first child is the program even when it could not be run.
            const bool program = pid == first_ || (CommandName(pid) == name_ && !crashHandlers_.count(pid));
            int how = 0;
            if (waitpid(pid, &how, 0) != pid) return;
            crashHandlers_.erase(pid);
            if (pid == first_) firstEnded_ = true;
            if (!program) continue;
            status_ = WIFEXITED(how) ? WEXITSTATUS(how) : 128 + WTERMSIG(how);
            Log("exit " + std::to_string(pid) + " " + std::to_string(status_));
        }
    }

    // The program has ended: its first process, every later one and their crash handlers.
    bool Ended() {
        const bool running = Look();
        return firstEnded_ && !running;
    }
    int Status() const { return status_; }

private:
    void Log(const std::string& line) {
        if (!log_) return;
        std::fprintf(log_, "%s\n", line.c_str());
        std::fflush(log_);
    }

    std::string name_;
    FILE* log_;
    std::set<pid_t> crashHandlers_;
    pid_t first_ = 0;
    bool firstEnded_ = false;
    int status_ = 0;
};

int Usage() {
    std::fprintf(stderr, "usage: qv_reap [--log <file>] <program> [<argument>...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    FILE* log = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--log") == 0) {
        log = std::fopen(argv[2], "we");
        if (!log) {
            std::perror("qv_reap: log file");
            return 2;
        }
        first = 3;
    }
    if (first >= argc) return Usage();
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("qv_reap: child subreaper");
        return 2;
    }
    // The ends of children wake the wait below; it is taken, never delivered.
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    sigprocmask(SIG_BLOCK, &children, nullptr);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("qv_reap: fork");
        return 2;
    }
    if (child == 0) {
        sigprocmask(SIG_UNBLOCK, &children, nullptr);
        execv(argv[first], argv + first);
        std::perror("qv_reap: the program");
        _exit(127);
    }
    // Ctrl+C on the terminal reaches the program, which ends as it chooses; this tool waits for it.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);

    Reaper reaper(CommandNameOfPath(argv[first]), log);
    reaper.Started(child);
    for (;;) {
        reaper.ReapEnded();
        // Looked at again after each end, and once a second for crash handlers started meanwhile.
        if (reaper.Ended()) break;
        timespec second{1, 0};
        sigtimedwait(&children, nullptr, &second);
    }
    if (log) std::fclose(log);
    return reaper.Status();
}
