// What the program holds in memory at its login window and at its main window, against a bare GTK
// window, as the kernel counts it: the peak resident set (VmHWM of /proc/<pid>/status) and where the
// resident set lies once the window has stood painted for a while (/proc/<pid>/smaps_rollup). The
// program runs as `make run` starts it, against the local service, under a window manager (the
// benchmark starts itself again on a display of its own with openbox, scripts/with-window-manager).
// In turns: the program (login window, then the main window after a login), then the bare window.
//   login_peak_mb, main_peak_mb, bare_peak_mb   peak resident set, the median of the turns
//   login_ratio, main_ratio                     the program's peaks over the bare window's
//   <window>_anon_mb, _shmem_mb, _file_mb        the resident set by kind (private and shared anonymous
//                                                pages, X shared-memory images among them; mapped
//                                                files, fonts and libraries among them)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/ProgramRun.h"

namespace {

// How long a window stands painted before its memory is read: what its first paints and the
// start-up's late work bring in is counted.
constexpr double kStandSeconds = 3;

struct Memory {
    double peakMb = 0;
    double rssMb = 0;
    double anonMb = 0;
    double shmemMb = 0;
    double fileMb = 0;
};

// The "<key>: <n> kB" lines of a /proc file, in MB.
std::map<std::string, double> ReadKilobytes(const std::string& path) {
    std::map<std::string, double> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.find(" kB") == std::string::npos) continue;
        values[line.substr(0, colon)] = std::atof(line.c_str() + colon + 1) / 1024.0;
    }
    return values;
}

// The memory of `pid`, or a problem: a reading that says nothing is no measurement.
Memory ReadMemory(pid_t pid, std::string& problem) {
    const std::string base = "/proc/" + std::to_string(pid);
    auto status = ReadKilobytes(base + "/status");
    auto rollup = ReadKilobytes(base + "/smaps_rollup");
    Memory m;
    m.peakMb = status["VmHWM"];
    m.rssMb = rollup["Rss"];
    // Pss_Anon and Pss_File split the resident set's own share; Pss_Shmem holds shared-memory pages
    // (the X server's images the process maps). This process is their only user, so Pss is its Rss.
    m.anonMb = rollup["Pss_Anon"];
    m.shmemMb = rollup["Pss_Shmem"];
    m.fileMb = rollup["Pss_File"];
    if (m.peakMb <= 0 || m.rssMb <= 0 || m.anonMb + m.shmemMb + m.fileMb <= 0) {
        problem = "no memory could be read from " + base + "/status and smaps_rollup";
    } else if (m.rssMb > m.peakMb + 0.01) {
        problem = "the resident set is above its own peak: the readings are not of one process";
    }
    return m;
}

void Stand() { std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(kStandSeconds * 1000))); }

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Turns {
    std::vector<double> peak, anon, shmem, file;
    void Add(const Memory& m) {
        peak.push_back(m.peakMb);
        anon.push_back(m.anonMb);
        shmem.push_back(m.shmemMb);
        file.push_back(m.fileMb);
    }
    void Report(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_peak_mb"] = Median(peak);
        state.counters[name + "_anon_mb"] = Median(anon);
        state.counters[name + "_shmem_mb"] = Median(shmem);
        state.counters[name + "_file_mb"] = Median(file);
    }
};

void BM_MemoryAtTheLoginAndMainWindows(benchmark::State& state) {
    bench::ProgramUnderTest program;
    bench::DisplayPtr display = bench::ReadyDisplay(state, program);
    if (!display) return;
    Turns login, main, bare;
    std::vector<double> loginRatio, mainRatio;
    std::string problem;
    for (auto _ : state) {
        Memory atLogin, atMain, ofBare;
        {
            bench::Child child = program.Start();
            if (!bench::WaitForWindow(display.get(), child, bench::kLoginTitle, bench::Clock::now(),
                                      bench::kWindowBoundSeconds)) {
                problem = "no login window";
            } else {
                Stand();
                atLogin = ReadMemory(child.pid(), problem);
            }
            if (problem.empty() && (!bench::LogIn(display.get(), child, problem) ||
                                    !bench::StandsAlone(display.get(), child, kStandSeconds))) {
                if (problem.empty()) problem = "the main window did not stand alone";
            }
            if (problem.empty()) atMain = ReadMemory(child.pid(), problem);
            if (!problem.empty()) problem += ": " + program.Output();
        }
        if (problem.empty()) {
            bench::Child hello = bench::StartBareWindow();
            if (!bench::WaitForWindow(display.get(), hello, bench::kHelloTitle, bench::Clock::now(), 60)) {
                problem = "no bare GTK window";
            } else {
                Stand();
                ofBare = ReadMemory(hello.pid(), problem);
            }
        }
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
        std::fprintf(stderr, "memory: peak %.1f MB at the login window, %.1f MB at the main window, %.1f MB bare\n",
                     atLogin.peakMb, atMain.peakMb, ofBare.peakMb);
        login.Add(atLogin);
        main.Add(atMain);
        bare.Add(ofBare);
        loginRatio.push_back(atLogin.peakMb / ofBare.peakMb);
        mainRatio.push_back(atMain.peakMb / ofBare.peakMb);
        state.SetIterationTime(1);
    }
    if (!problem.empty()) return;
    login.Report(state, "login");
    main.Report(state, "main");
    bare.Report(state, "bare");
    state.counters["login_ratio"] = Median(loginRatio);
    state.counters["main_ratio"] = Median(mainRatio);
}
BENCHMARK(BM_MemoryAtTheLoginAndMainWindows)
    ->Iterations(bench::Iterations(5))
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunProgramBenchmarksUnderWindowManager(argc, argv); }
