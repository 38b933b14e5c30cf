/*
 * Starts child programs with posix_spawn, splits command-line text and hands web links to the
 * desktop browser. A successful spawn leaves a detached thread blocked on the child; it reports
 * the end through a state object shared with the returned Process, which the query and wait
 * methods read. A link passes the URL check, then percent-encoding, then either the test launcher
 * or GIO. Refusals and failures go to the log hook, which is kept with the launcher behind one
 * mutex.
 */
#include "platform/Process.h"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/String.h"
#include "platform/Thread.h"
#include "platform/UiLanguage.h"
#include "platform/Windowing.h"

extern char** environ;

namespace platform {

// Held by both the Process and its watcher thread, so either may go first. The pid is set before
// the thread starts and doesn't change afterwards, so it needs no atomic.
struct Process::State {
    pid_t pid = -1;
    std::atomic<bool> exited{false};
    std::atomic<int> exitCode{0};
};

namespace {

// The first number after the standard streams, so everything from 4 upwards can be closed in one
// action.
constexpr int kPassedDescriptor = 3;

// A child that returns 3 gives 3, and one killed by SIGKILL (9) gives 137. A child that itself
// exits with 137 looks the same.
int StatusToExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The log hook and the test's link launcher. Never destroyed: threads that nobody joins (timer
// callbacks, abandoned workers) may log while the process exits.
struct Hooks {
    // Guards both members below. An empty log sends lines to standard error, and an empty launcher
    // means GIO.
    std::mutex mutex;
    SystemLogHook log;
    std::function<bool(const std::string&)> launcher;
};

Hooks& TheHooks() {
    static auto* hooks = new Hooks;
    return *hooks;
}

bool LaunchWithGio(const std::string& url) {
    GError* error = nullptr;
    // The browser gets the user's own language, not the one this program set for itself.
    GAppLaunchContext* context = g_app_launch_context_new();
    if (std::optional<std::string> language = UserLanguageVariable()) {
        g_app_launch_context_setenv(context, "LANGUAGE", language->c_str());
    } else {
        // Without this the browser would inherit the LANGUAGE value of this process.
        g_app_launch_context_unsetenv(context, "LANGUAGE");
    }
    gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
    g_object_unref(context);
    if (!ok) {
        // The message belongs to the GError, so it is copied into the log text before the error is
        // freed.
        SystemLog('E', CString::FromUtf8(std::string("cannot open link: ") + (error ? error->message : "?")));
        if (error) g_error_free(error);
        return false;
    }
    return true;
}

bool IsAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Every printable ASCII mark: a URL keeps them all and only its non-ASCII characters are escaped (as
// UTF-8), so the browser gets a plain URI. Blanks and control characters never reach this point: a
// link with one is refused before it is opened.
constexpr std::string_view kUrlMarks = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

}  // namespace

Process::Process(std::shared_ptr<State> state) : state_(std::move(state)) {}

Process::~Process() = default;

std::unique_ptr<Process> Process::Spawn(const std::vector<std::string>& argv, int* error, int passedDescriptor) {
    auto fail = [error](int err) -> std::unique_ptr<Process> {
        if (error) *error = err;
        return nullptr;
    };
    if (argv.empty() || argv[0].empty()) return fail(EINVAL);

    // These pointers borrow the strings of argv, which must stay unchanged until posix_spawn
    // returns. The null entry ends the array.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // No descriptor of the program (sockets, lock files, log files) reaches the child, except the one
    // it is given on purpose.
    if (passedDescriptor >= 0) {
        // File actions run in the order they are added. With the close first, a passed descriptor
        // 7 would be gone before it could be copied to 3.
        posix_spawn_file_actions_adddup2(&actions, passedDescriptor, kPassedDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions, kPassedDescriptor + 1);
    } else {
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals survive an exec, so the child would otherwise start with those
    // of the calling thread and program. Both attributes take effect only through the flags set
    // below.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // The started program gets the user's own environment (the language this one set is its own).
    const std::vector<std::string> environment = ChildEnvironment();
    // Points into environment, which therefore has to live until after the spawn call.
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // The error number comes back as the result, not in errno, so rc is what the caller receives.
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(rc);

    auto state = std::make_shared<State>();
    state->pid = pid;
    try {
        std::thread([state] {
            pthread_setname_np(pthread_self(), "qv-child-wait");
            int status = 0;
            pid_t r;
            do {
                r = waitpid(state->pid, &status, 0);
            } while (r < 0 && errno == EINTR);
            // The code is stored before the flag, so whoever sees exited as true also reads the
            // final code. Waiters are woken last, when their condition already holds. If waitpid
            // fails, the code is -1.
            state->exitCode.store(r == state->pid ? StatusToExitCode(status) : -1);
            state->exited.store(true);
            WakeWindowWaiters();
        }).detach();
    } catch (const std::system_error&) {
        // The child runs, but its end can no longer be seen: waits for it time out.
        SystemLog('E', CString::FromUtf8("no thread to watch process " + std::to_string(pid)));
    }
    if (error) *error = 0;
    // The constructor is private, so std::make_unique can't be used here.
    return std::unique_ptr<Process>(new Process(std::move(state)));
}

pid_t Process::Pid() const { return state_->pid; }

bool Process::HasExited() const { return state_->exited.load(); }

// Gives 0 while the child still runs, which looks like success, so check HasExited first.
int Process::ExitCode() const { return state_->exitCode.load(); }

bool Process::WaitFor(DWORD timeoutMs) {
    // This copy keeps the state alive if a message handled during the wait destroys the Process.
    std::shared_ptr<State> state = state_;
    return WaitWithSentMessages([&state] { return state->exited.load(); }, timeoutMs);
}

bool RestartProgram(const std::vector<std::string>& args) {
    std::string path = ResolvePath(GetProgramPath());
    if (path.empty()) return false;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    int error = 0;
    // The returned Process is dropped at once; its watcher thread still collects the child.
    if (!Process::Spawn(argv, &error)) {
        SystemLog('E', CString::FromUtf8("restart failed: " + path + " (errno " + std::to_string(error) + ")"));
        return false;
    }
    return true;
}

// The text a\\"b c" d gives two arguments, a\b c and d: the two backslashes halve to one, and the
// quote then opens a group that keeps the blank. A quote left open runs to the end of the line,
// and a lone "" gives an empty argument.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> out;
    size_t i = 0;
    const size_t n = line.size();
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    for (;;) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        std::u16string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            if (line[i] == u'\\') {
                size_t count = 0;
                while (i < n && line[i] == u'\\') {
                    ++count;
                    ++i;
                }
                if (i < n && line[i] == u'"') {
                    arg.append(count / 2, u'\\');
                    // After an odd count the quote is literal and consumed here: three backslashes
                    // and a quote give \". After an even count it stays in place, and the next
                    // pass treats it as an opening or closing quote.
                    if (count % 2) {
                        arg.push_back(u'"');
                        ++i;
                    }
                } else {
                    arg.append(count, u'\\');
                }
            } else if (line[i] == u'"') {
                // Inside quotes, "" is a literal quote (and the quotes go on), as in the C runtime.
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    // So "a""b" gives a"b. Outside quotes the same pair just opens and closes a
                    // group.
                    arg.push_back(u'"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(line[i++]);
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

bool IsOpenableUrl(const CString& url) {
    std::u16string_view s = url.View();
    size_t colon = s.find(u':');
    if (colon == std::u16string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        if (!IsAsciiAlpha(s[i])) return false;
    }
    CString scheme(s.substr(0, colon));
    scheme.MakeLower();
    if (scheme != u"http" && scheme != u"https") return false;
    if (s.substr(colon + 1, 2) != u"//") return false;
    // The match of "//" above guarantees that colon + 3 lies within the text, so substr can't
    // throw.
    std::u16string_view rest = s.substr(colon + 3);
    size_t hostEnd = rest.find_first_of(u"/?#");
    std::u16string_view authority = rest.substr(0, hostEnd);
    size_t at = authority.rfind(u'@');
    // The host starts after the last @ of the authority: me@host:80 leaves host:80, while me@:80
    // leaves :80, which is refused for having no host.
    std::u16string_view host = at == std::u16string_view::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host[0] == u':') return false;
    // Covers the whole URL, including user part, path and query, not just the host.
    for (char16_t c : s) {
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == u'\\' || c == u'"' || c == u'<' || c == u'>') {
            return false;
        }
    }
    return true;
}

bool ShellOpen(const CString& verb, const CString& target) {
    CString v = verb;
    v.MakeLower();
    if (v == u"runas") {
        SystemLog('W', CString(u"elevation refused: ") + target);
        return false;
    }
    if (!v.IsEmpty() && v != u"open") {
        SystemLog('W', CString(u"shell verb refused: ") + verb + u" " + target);
        return false;
    }
    if (!IsOpenableUrl(target)) {
        SystemLog('W', CString(u"link refused (only http and https open): ") + target);
        return false;
    }
    std::string uri = PercentEncode(target.ToUtf8(), kUrlMarks);
    std::function<bool(const std::string&)> launcher;
    {
        Hooks& hooks = TheHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        // Copied so that the launch runs without the lock. LaunchWithGio logs its failures through
        // SystemLog, which takes the same non-recursive mutex and would deadlock.
        launcher = hooks.launcher;
    }
    return launcher ? launcher(uri) : LaunchWithGio(uri);
}

void SetSystemLogHook(SystemLogHook hook) {
    Hooks& hooks = TheHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.log = std::move(hook);
}

void SystemLog(char level, const CString& text) {
    SystemLogHook hook;
    {
        Hooks& hooks = TheHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        // Calling a copy outside the lock lets the hook log or replace itself without blocking on
        // the mutex.
        hook = hooks.log;
    }
    if (hook) {
        hook(level, text);
    } else {
        std::fprintf(stderr, "%c %s\n", level, text.ToUtf8().c_str());
    }
}

void SetUrlLauncherForTesting(std::function<bool(const std::string& url)> launcher) {
    Hooks& hooks = TheHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.launcher = std::move(launcher);
}

}  // namespace platform

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
    CString target(file);
    CString v(verb);
    CString lowered = v;
    lowered.MakeLower();
    // ShellOpen returns only a bool, so its refusal tests are repeated here to tell a refusal from
    // a failed launch; the two must stay in step. The verb "runas" gives 5, a failed launch of a
    // good link 31, and success 42, where any value above 32 would do.
    bool refusedBeforeLaunch = (!lowered.IsEmpty() && lowered != u"open") || !platform::IsOpenableUrl(target);
    bool opened = platform::ShellOpen(v, target);
    INT_PTR code = opened ? 42 : refusedBeforeLaunch ? SE_ERR_ACCESSDENIED : SE_ERR_NOASSOC;
    return reinterpret_cast<HINSTANCE>(code);
}
