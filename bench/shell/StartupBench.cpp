// The whole start as a user meets it, from exec to the login window drawn on the X display: the staged
// program, in a program folder of its own, against the local service (started as `make run` starts
// it), on a repeat start with nothing left to update; beside it a GTK hello window started the same
// way (this binary with --hello). Each run is a fresh process, killed once its window shows painted.
//   seconds (real time)  exec to the window mapped and painted
//   less_end_note_s      the start less the one second for which the update dialog shows "更新結束"
// Needs an X display (run it under xvfb-run, as scripts/run-tests does for the tests).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"
// Xlib after the project's headers: its macros clash with the layer's.
#include <X11/Xutil.h>
#include "tests/shell/ProgramWindows.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr char kProgramName[] = "雲杉七星.exe";
constexpr int kLoginWidth = 400;
constexpr int kLoginHeight = 320;
constexpr double kEndNoteSeconds = 1.0;

pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The display, given a few seconds: a display server that was just started may not take clients yet.
Display* OpenDisplay() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// Painted: more than one colour, and not mostly the black of a window that has not drawn yet.
bool Painted(Display* display, const guitest::MappedWindow& w) {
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

// Waits (every 2 ms) until `pid` shows a painted window of the given size; the time it took.
std::optional<double> WaitForWindow(Display* display, pid_t pid, Clock::time_point start, int width, int height,
                                    double boundSeconds) {
    const auto end = start + std::chrono::milliseconds(static_cast<long>(boundSeconds * 1000));
    while (Clock::now() < end) {
        for (const guitest::MappedWindow& w : guitest::MappedWindowsOf(display, pid, 50, 50)) {
            if (w.width == width && w.height == height && Painted(display, w)) {
                return std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;  // it ended without the window
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

// The program folder with the staged program and the local service pointed at it; the first start has
// brought every file up to date.
class ProgramUnderTest {
public:
    ProgramUnderTest() {
        const fs::path stage = QV_STAGE_DIR;
        const fs::path program = folder_.Path();
        fs::create_directories(program / "SYS");
        fs::create_hard_link(stage / kProgramName, program / kProgramName);
        for (const auto& entry : fs::directory_iterator(stage / "SYS")) {
            fs::copy(entry.path(), program / "SYS" / entry.path().filename(), fs::copy_options::recursive);
        }
        service_ = Spawn({QV_DEVSERVICE_PROGRAM, "--program-folder", program.string()}, folder_ / "service.out");
        try {
            PrepareFirstStart(program);
        } catch (...) {
            Kill(service_);
            throw;
        }
    }
    ~ProgramUnderTest() { Kill(service_); }

    // One start to the login window; the seconds it took, nothing when it did not come.
    std::optional<double> Start(double boundSeconds) {
        Display* display = OpenDisplay();
        if (!display) throw std::runtime_error("no X display");
        const Clock::time_point start = Clock::now();
        pid_t pid = Spawn({folder_ / kProgramName}, folder_ / "program.out");
        std::optional<double> seconds = WaitForWindow(display, pid, start, kLoginWidth, kLoginHeight, boundSeconds);
        Kill(pid);
        XCloseDisplay(display);
        return seconds;
    }

private:
    void PrepareFirstStart(const fs::path& program) {
        const auto bound = Clock::now() + std::chrono::seconds(30);
        while (folder_.Read("service.out").find("misbehaviour ") == std::string::npos) {
            if (Clock::now() > bound) throw std::runtime_error("the local service did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ofstream(program / "SYS" / "SET" / "SystemSetting.ini", std::ios::app)
            << "[Instance]\r\nLockFolder=USER\\LOCK\r\n";
        // The customer consented on an earlier start.
        fs::create_directories(program / "USER" / "UPDATE");
        std::ofstream(program / "USER" / "UPDATE" / "UpdateNote.ini", std::ios::app) << "[VerInfo]\r\nlicenseCheck=1\r\n";
        // The first start downloads what the service lists; the starts measured find it all there.
        if (!Start(60)) throw std::runtime_error("the first start showed no login window: see " + folder_.Path());
    }

    TempFolder folder_{"qv-start-bench"};
    pid_t service_ = 0;
};

std::string g_self;

void BM_StartToLoginWindow(benchmark::State& state) {
    static ProgramUnderTest program;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        std::optional<double> seconds = program.Start(60);
        if (!seconds) {
            state.SkipWithError("no login window");
            break;
        }
        state.SetIterationTime(*seconds);
        total += *seconds;
        ++runs;
    }
    if (runs > 0) state.counters["less_end_note_s"] = total / runs - kEndNoteSeconds;
}
BENCHMARK(BM_StartToLoginWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartHelloWindow(benchmark::State& state) {
    for (auto _ : state) {
        Display* display = OpenDisplay();
        if (!display) {
            state.SkipWithError("no X display");
            break;
        }
        const Clock::time_point start = Clock::now();
        pid_t pid = Spawn({g_self, "--hello"}, "/dev/null");
        std::optional<double> seconds = WaitForWindow(display, pid, start, kLoginWidth, kLoginHeight, 30);
        Kill(pid);
        XCloseDisplay(display);
        if (!seconds) {
            state.SkipWithError("no hello window");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_StartHelloWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The hello window: a GTK window of the login window's size with a line of text, nothing more.
int RunHello(int argc, char** argv) {
    setenv("GDK_BACKEND", "x11", 0);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(window, kLoginWidth, kLoginHeight);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Hello, 你好"));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--hello") == 0) return RunHello(argc, argv);
    g_self = fs::canonical("/proc/self/exe").string();
    // A window that goes while its picture is taken is no error of the measurement.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
