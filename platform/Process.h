// Starting programs and opening links. Programs are started with an argument vector (posix_spawn),
// never through a shell, so no text from a skin, a setting or a server can change what runs; links
// open only when they are http or https URLs. Elevation does not exist here and is refused.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

namespace platform {

// A started program. Its exit is collected by a small watcher thread, so a child that nobody waits
// for never lingers as a zombie, and dropping the object never waits for the child.
class Process {
public:
    // Starts `argv[0]` (a path, never searched for in PATH) with `argv` as its arguments and the
    // program's environment. The child keeps the standard streams and no other descriptor (except
    // `passedDescriptor`, when given, which it finds as its descriptor 3), and starts with default
    // signal handling. Null with `*error` set to the errno when it cannot start (a missing or
    // non-executable file included).
    static std::unique_ptr<Process> Spawn(const std::vector<std::string>& argv, int* error = nullptr,
                                          int passedDescriptor = -1);

    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const;
    bool HasExited() const;
    // The exit status once the child has ended: its exit code, or 128 + the signal that ended it.
    int ExitCode() const;

    // Waits up to `timeoutMs` of process-clock time (INFINITE: no limit) for the child to end; true
    // when it has. On a fake clock the time-out passes only when the test advances the clock; on the
    // UI thread messages sent to it run meanwhile.
    bool WaitFor(DWORD timeoutMs);

private:
    struct State;
    explicit Process(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// Starts the program's own executable again (the path resolved when the program started, before an
// update could replace the file) with `args` after it, and does not wait for it. The caller releases
// the single-instance lock first (SingleInstance::ReleaseAndRestart does both).
bool RestartProgram(const std::vector<std::string>& args = {});

// Splits a command line into arguments with the rules Windows programs use for their own command
// line: blanks separate arguments, double quotes group, 2n backslashes before a quote give n
// backslashes and an opening or closing quote, 2n+1 give n backslashes and a literal quote, other
// backslashes are literal. For the program starts whose parameters are one text.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

// ---- Opening links ------------------------------------------------------------------------------

// Whether `url` may be opened: an http or https URL (scheme in any case) with a host, without
// blanks or control characters. Everything else (file:, javascript:, a path, a program) is refused.
bool IsOpenableUrl(const CString& url);

// ShellExecute's "open" of a link: `verb` "open" (or empty) and an openable URL go to the desktop's
// default browser (GIO); any other verb ("runas" asks for elevation) or target is refused with a line
// to the log hook. Returns whether the link was handed to the browser.
bool ShellOpen(const CString& verb, const CString& target);

}  // namespace platform

// The Win32 shape of the same: "open" of an http or https URL gives a value above 32; a refused verb
// or target gives SE_ERR_ACCESSDENIED and a failed launch SE_ERR_NOASSOC. The window, parameters,
// folder and show state change nothing.
struct HWND__;
using HWND = HWND__*;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_NOASSOC = 31;
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
inline HINSTANCE ShellExecute(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
    return ShellExecuteW(hwnd, verb, file, parameters, directory, show);
}

namespace platform {

// Where the layer reports what it refused or could not do ("W" warnings, "E" errors). The program
// connects its application log here; by default lines go to standard error.
using SystemLogHook = std::function<void(char level, const CString& text)>;
void SetSystemLogHook(SystemLogHook hook);
void SystemLog(char level, const CString& text);

// For tests: replaces the browser launch (it receives the URL as UTF-8 and returns success); null
// restores GIO.
void SetUrlLauncherForTesting(std::function<bool(const std::string& url)> launcher);

}  // namespace platform
