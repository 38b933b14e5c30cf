// What the benchmarks of the whole program share: a started process killed with its object, the X
// display, windows found by their titles once painted, the program in a program folder of its own
// against the local service (as `make run` starts it), its login driven as a user types it, and a
// bare GTK window to compare with. Include it after the project's headers: Xlib's macros clash with
// the layer's.
#pragma once

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchMain.h"
#include "tests/support/TempFolder.h"

#include <X11/Xutil.h>
#include "tests/shell/ProgramWindows.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline constexpr char kProgramName[] = "雲杉七星.exe";
inline constexpr char kUpdateTitle[] = "雲杉七星 檔案更新";
inline constexpr char kLoginTitle[] = "雲杉七星 登入";
inline constexpr char kAnnouncementTitle[] = "公告訊息";
inline constexpr char kMainTitle[] = "雲杉七星";
inline constexpr char kHelloTitle[] = "hello";
// The login window's size, which the bare window takes.
inline constexpr int kHelloWidth = 760;
inline constexpr int kHelloHeight = 320;
inline constexpr double kWindowBoundSeconds = 120;

// A started process, killed (and waited for) when the object goes; pid 0 when it could not be started.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& output) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool Ended() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = 0;
        return pid_ <= 0;
    }

private:
    pid_t pid_ = 0;
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The display, given a few seconds: a display server that was just started may not take clients yet.
inline DisplayPtr OpenDisplay() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return DisplayPtr(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// Painted: more than one colour, and not mostly the black of a window that has not drawn yet.
inline bool Painted(Display* display, const guitest::MappedWindow& w) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), w.x, w.y, static_cast<unsigned>(w.width),
                              static_cast<unsigned>(w.height), AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long first = XGetPixel(image, 0, 0) & 0xFFFFFF;
    long black = 0;
    bool twoColours = false;
    for (int y = 0; y < w.height; y += 2) {
        for (int x = 0; x < w.width; x += 2) {
            unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
            if (p == 0) ++black;
            if (p != first) twoColours = true;
        }
    }
    XDestroyImage(image);
    return twoColours && black < static_cast<long>(w.width / 2) * (w.height / 2) / 2;
}

// The painted window of `child` with that title, looked for every 2 ms until `seconds` have passed
// since `start` or the process ended.
inline std::optional<guitest::MappedWindow> WaitForWindow(Display* display, Child& child, const std::string& title,
                                                          Clock::time_point start, double seconds) {
    const auto end = start + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < end) {
        for (const guitest::MappedWindow& w : guitest::MappedWindowsOf(display, child.pid(), 50, 50)) {
            if (guitest::WindowTitle(display, w.window) == title && Painted(display, w)) return w;
        }
        if (child.Ended()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

// Watches `child` until it shows each title painted (the last one ends the watch): the seconds from
// `start` to each, nothing for a title that did not come.
inline std::vector<std::optional<double>> WatchWindows(Display* display, Child& child, Clock::time_point start,
                                                       const std::vector<std::string>& titles) {
    std::vector<std::optional<double>> seen(titles.size());
    const auto end = start + std::chrono::milliseconds(static_cast<long>(kWindowBoundSeconds * 1000));
    while (Clock::now() < end && !seen.back()) {
        for (const guitest::MappedWindow& w : guitest::MappedWindowsOf(display, child.pid(), 50, 50)) {
            const std::string title = guitest::WindowTitle(display, w.window);
            for (size_t i = 0; i < titles.size(); ++i) {
                if (!seen[i] && title == titles[i] && Painted(display, w)) {
                    seen[i] = std::chrono::duration<double>(Clock::now() - start).count();
                }
            }
        }
        if (child.Ended()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return seen;
}

// ---- The user's hands ----------------------------------------------------------------------------------

inline void Click(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Types letters and digits key by key.
inline void Type(Display* display, const std::string& text) {
    for (char c : text) {
        // Printable ASCII keysyms are the characters themselves.
        guitest::PressKey(display, static_cast<KeySym>(static_cast<unsigned char>(c)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Whether `window` disappears within the bound.
inline bool WaitGone(Display* display, Child& child, Window window, double seconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < end) {
        bool shown = false;
        for (const guitest::MappedWindow& w : guitest::MappedWindowsOf(display, child.pid(), 50, 50)) {
            shown = shown || w.window == window;
        }
        if (!shown) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// ---- The program -----------------------------------------------------------------------------------------

// The program folder with the staged program and the local service pointed at it; the first start
// (which downloads what the service lists) has come to the login window. The folder goes with the
// object, also when the preparation failed.
class ProgramUnderTest {
public:
    ProgramUnderTest() {
        namespace fs = std::filesystem;
        const fs::path stage = QV_STAGE_DIR;
        const fs::path program = folder_.Path();
        std::error_code error;
        fs::create_directories(program / "SYS", error);
        fs::create_hard_link(stage / kProgramName, program / kProgramName, error);
        if (error) fs::copy_file(stage / kProgramName, program / kProgramName, error);
        for (const auto& entry : fs::directory_iterator(stage / "SYS", error)) {
            fs::copy(entry.path(), program / "SYS" / entry.path().filename(), fs::copy_options::recursive, error);
        }
        if (error) {
            problem_ = "cannot copy the staged program: " + error.message();
            return;
        }
        service_ = std::make_unique<Child>(
            std::vector<std::string>{QV_DEVSERVICE_PROGRAM, "--program-folder", program.string()},
            folder_ / "service.out");
        const auto bound = Clock::now() + std::chrono::seconds(60);
        while (folder_.Read("service.out").find("misbehaviour ") == std::string::npos) {
            if (Clock::now() > bound || service_->Ended()) {
                problem_ = "the local service did not start: " + folder_.Read("service.out");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ofstream(program / "SYS" / "SET" / "SystemSetting.ini", std::ios::app)
            << "[Instance]\r\nLockFolder=USER\\LOCK\r\n";
        // The customer consented on an earlier start.
        fs::create_directories(program / "USER" / "UPDATE", error);
        std::ofstream(program / "USER" / "UPDATE" / "UpdateNote.ini", std::ios::app)
            << "[VerInfo]\r\nlicenseCheck=1\r\n";
        DisplayPtr display = OpenDisplay();
        if (!display) {
            problem_ = "no X display";
            return;
        }
        Child first = Start();
        if (!WaitForWindow(display.get(), first, kLoginTitle, Clock::now(), kWindowBoundSeconds)) {
            problem_ = "the first start showed no login window \"" + std::string(kLoginTitle) + "\": " + Output();
        }
    }

    // Empty when the program folder is ready.
    const std::string& Problem() const { return problem_; }
    // Starts the program (ended with the returned object).
    Child Start() const { return Child({folder_ / kProgramName}, folder_ / "program.out"); }
    // The end of what the program wrote.
    std::string Output() const {
        std::string out = folder_.Read("program.out");
        return out.size() > 2000 ? out.substr(out.size() - 2000) : out;
    }

private:
    TempFolder folder_{"qv-program-bench"};
    std::unique_ptr<Child> service_;  // stops before the folder goes
    std::string problem_;
};

// The X display for a benchmark of the program, once the program folder is ready; nothing, with the
// benchmark skipped saying what is missing, otherwise.
inline DisplayPtr ReadyDisplay(benchmark::State& state, const ProgramUnderTest& program) {
    if (!program.Problem().empty()) {
        state.SkipWithError(program.Problem().c_str());
        return nullptr;
    }
    DisplayPtr display = OpenDisplay();
    if (!display) state.SkipWithError("no X display");
    return display;
}

// From the login window to the main window, as a user does it: the broker's announcement closed, the
// service's demo account and its password typed into their fields, 登入 pressed. The main window, or
// an empty result with `problem` saying what did not come.
inline std::optional<guitest::MappedWindow> LogIn(Display* display, Child& program, std::string& problem) {
    auto login = WaitForWindow(display, program, kLoginTitle, Clock::now(), kWindowBoundSeconds);
    if (!login) {
        problem = "no login window";
        return std::nullopt;
    }
    auto announcement = WaitForWindow(display, program, kAnnouncementTitle, Clock::now(), 60);
    if (!announcement) {
        problem = "no announcement over the login window";
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        Click(display, announcement->x + announcement->width - 16, announcement->y + 16);
        if (WaitGone(display, program, announcement->window, 30)) break;
    }
    // The fields and the button stand where the login skin puts them.
    Click(display, login->x + 200, login->y + 36 + 46);
    const auto keyboardBound = Clock::now() + std::chrono::seconds(30);
    while (!guitest::KeyboardIsIn(display, login->window) && Clock::now() < keyboardBound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Type(display, "A123456789");
    Click(display, login->x + 200, login->y + 36 + 90);
    Type(display, "demo1234");
    Click(display, login->x + 100, login->y + 36 + 193);
    auto main = WaitForWindow(display, program, kMainTitle, Clock::now(), kWindowBoundSeconds);
    if (!main) problem = "no main window after the login";
    return main;
}

// Waits until `child` shows only one window for `seconds` in a row (the start-up notes have closed).
inline bool StandsAlone(Display* display, Child& child, double seconds) {
    const auto bound = Clock::now() + std::chrono::seconds(120);
    auto aloneSince = Clock::now();
    bool alone = false;
    while (Clock::now() < bound) {
        if (child.Ended()) return false;
        const bool now = guitest::MappedWindowsOf(display, child.pid(), 50, 50).size() == 1;
        if (now && !alone) aloneSince = Clock::now();
        alone = now;
        if (alone && Clock::now() - aloneSince >= std::chrono::milliseconds(static_cast<long>(seconds * 1000))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// ---- The bare window and the main -------------------------------------------------------------------------

// The main of a bare GTK window of the login window's size with a line of text, nothing more: what
// the program's windows are measured against. Its title is kHelloTitle.
inline int RunBareWindow(int argc, char** argv) {
    setenv("GDK_BACKEND", "x11", 0);
    // Started as the program starts GTK (without the OpenGL probe), so that the two differ only in
    // what the program does itself.
    setenv("GDK_GL", "disable", 0);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), kHelloTitle);
    gtk_widget_set_size_request(window, kHelloWidth, kHelloHeight);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Hello, 你好"));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// This binary, which is also the bare window (with --hello).
inline std::string& SelfPath() {
    static std::string path;
    return path;
}

// The main of a benchmark of the whole program: the bare window with --hello, else the benchmarks.
inline int RunProgramBenchmarks(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--hello") return RunBareWindow(argc, argv);
    SelfPath() = std::filesystem::canonical("/proc/self/exe").string();
    // A window that goes while it is looked at is no error of the measurement.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return RunBenchmarks(argc, argv);
}

// The main of a benchmark of the program as it runs on a user's desktop, under a window manager: it
// starts itself again on a display of its own with openbox (scripts/with-window-manager), then runs
// as RunProgramBenchmarks. Without a manager, GDK asks the server at every paint whether one has
// appeared, a round trip no desktop pays.
inline int RunProgramBenchmarksUnderWindowManager(int argc, char** argv) {
    if (std::getenv("QV_WITH_WINDOW_MANAGER")) return RunProgramBenchmarks(argc, argv);
    std::vector<char*> args{const_cast<char*>(QV_SOURCE_DIR "/scripts/with-window-manager"),
                            const_cast<char*>("/proc/self/exe")};
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        args[1] = self;
    }
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::perror("cannot start the benchmark under a window manager");
    return 1;
}

// The bare window started; killed with the object.
inline Child StartBareWindow() { return Child({SelfPath(), "--hello"}, "/dev/null"); }

}  // namespace bench
