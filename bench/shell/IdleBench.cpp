// The program at rest: logged in at its main window, with nothing happening (no input, no market
// data), against a bare GTK window that idles as long. A program at rest should let the machine sleep:
// every wake-up of one of its threads costs the machine a wake-up of its own, and a trader's program
// stays open all day.
//   wakeups_per_s, wakeups_per_min   the program's threads going to sleep again (their voluntary
//                                    context switches, summed over its threads and child processes)
//   cpu_percent                      the CPU time the program took, in percent of one core (each
//                                    thread's time on a CPU as the scheduler counts it, in
//                                    nanoseconds: the processes' tick counts are charged a whole tick
//                                    at a time, and a program at rest runs a millisecond a second)
//   bare_wakeups_per_s, bare_cpu_percent   the same for the bare GTK window
//   wakeup_ratio                     wakeups over the bare window's (at least one wake-up counted)
// The period is 60 seconds (3 in quick mode), taken after the main window has stood alone for 5 s.
// Both run as on a user's desktop, under a window manager: the benchmark starts itself again on a
// display of its own with openbox (scripts/with-window-manager). Without one, GDK asks the server at
// every paint whether a manager has appeared, a round trip no desktop pays.
#include <dirent.h>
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

// What a process and its children have used so far: each thread's voluntary context switches and
// its time on a CPU.
struct Usage {
    std::map<std::string, long long> switches;  // by "pid/tid"
    std::map<std::string, std::string> names;   // the thread's name, by "pid/tid"
    std::map<std::string, long long> runNs;     // by "pid/tid", from the thread's schedstat
};

void AddProcess(pid_t pid, Usage& usage) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::string line;
    DIR* tasks = opendir((base + "/task").c_str());
    if (!tasks) return;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = base + "/task/" + entry->d_name;
        const std::string thread = std::to_string(pid) + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        long long runNs = 0;
        if (schedstat >> runNs) usage.runNs[thread] = runNs;
        std::ifstream status(task + "/status");
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) usage.switches[thread] = std::atoll(line.c_str() + 24);
            if (line.rfind("Name:", 0) == 0) usage.names[thread] = line.substr(line.find_first_not_of(" \t", 5));
        }
        std::ifstream children(task + "/children");
        pid_t child = 0;
        while (children >> child) AddProcess(child, usage);
    }
    closedir(tasks);
}

Usage ReadUsage(pid_t pid) {
    Usage usage;
    AddProcess(pid, usage);
    return usage;
}

struct Rest {
    double wakeupsPerSecond = 0;
    double cpuPercent = 0;
    bool measured = false;                          // the threads' CPU times could be read
    std::map<std::string, long long> byThreadName;  // wake-ups over the period
};

// The wake-ups and the CPU time of `pid` over `seconds`; threads that ended meanwhile count what they
// did until they were last seen.
Rest Measure(pid_t pid, double seconds) {
    const Usage before = ReadUsage(pid);
    const bench::Clock::time_point start = bench::Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    const Usage after = ReadUsage(pid);
    const double elapsed = std::chrono::duration<double>(bench::Clock::now() - start).count();
    // What each thread did over the period: from its first reading, or from its start if it began
    // meanwhile.
    auto grown = [](const std::map<std::string, long long>& earlier, const std::string& thread, long long now) {
        auto it = earlier.find(thread);
        return now - (it == earlier.end() ? 0 : it->second);
    };
    long long wakeups = 0;
    Rest rest;
    for (const auto& [thread, count] : after.switches) {
        const long long woken = grown(before.switches, thread, count);
        wakeups += woken;
        auto name = after.names.find(thread);
        if (woken > 0) rest.byThreadName[name == after.names.end() ? thread : name->second] += woken;
    }
    long long runNs = 0;
    for (const auto& [thread, ns] : after.runNs) runNs += grown(before.runNs, thread, ns);
    rest.measured = !after.runNs.empty();
    rest.wakeupsPerSecond = static_cast<double>(wakeups) / elapsed;
    rest.cpuPercent = 100.0 * static_cast<double>(runNs) / 1e9 / elapsed;
    return rest;
}

void BM_IdleAtTheMainWindow(benchmark::State& state) {
    const double period = static_cast<double>(bench::QuickOr(60, 3));
    bench::ProgramUnderTest program;
    bench::DisplayPtr display = bench::ReadyDisplay(state, program);
    if (!display) return;
    Rest subject, bare;
    for (auto _ : state) {
        {
            bench::Child child = program.Start();
            std::string problem;
            if (!bench::LogIn(display.get(), child, problem) || !bench::StandsAlone(display.get(), child, 5)) {
                state.SkipWithError(
                    ((problem.empty() ? "the main window did not stand alone" : problem) + ": " + program.Output())
                        .c_str());
                break;
            }
            // A profiler may attach to the process for the period (perf record -p).
            std::fprintf(stderr, "idle: the program (pid %d) at rest for %.0f s\n", static_cast<int>(child.pid()),
                         period);
            subject = Measure(child.pid(), period);
            // Where the wake-ups come from, for whoever looks into a figure.
            std::fprintf(stderr, "wake-ups over %.0f s by thread:", period);
            for (const auto& [name, count] : subject.byThreadName)
                std::fprintf(stderr, " %s=%lld", name.c_str(), count);
            std::fprintf(stderr, "\n");
            if (child.Ended()) {
                state.SkipWithError(("the program ended while it idled: " + program.Output()).c_str());
                break;
            }
        }
        bench::Child hello = bench::StartBareWindow();
        if (!bench::WaitForWindow(display.get(), hello, bench::kHelloTitle, bench::Clock::now(), 60)) {
            state.SkipWithError("no bare GTK window");
            break;
        }
        bare = Measure(hello.pid(), period);
        if (!subject.measured || !bare.measured) {
            state.SkipWithError("no thread's time on a CPU could be read (/proc/<pid>/task/<tid>/schedstat)");
            break;
        }
        state.SetIterationTime(period);
    }
    state.counters["wakeups_per_s"] = subject.wakeupsPerSecond;
    state.counters["wakeups_per_min"] = subject.wakeupsPerSecond * 60;
    state.counters["cpu_percent"] = subject.cpuPercent;
    state.counters["bare_wakeups_per_s"] = bare.wakeupsPerSecond;
    state.counters["bare_cpu_percent"] = bare.cpuPercent;
    state.counters["wakeup_ratio"] = subject.wakeupsPerSecond / std::max(bare.wakeupsPerSecond, 1.0 / period);
}
BENCHMARK(BM_IdleAtTheMainWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunProgramBenchmarksUnderWindowManager(argc, argv); }
