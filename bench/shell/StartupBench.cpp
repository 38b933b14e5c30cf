// The whole start as a user meets it, from exec to windows drawn on the X display: the staged program,
// in a program folder of its own, against the local service, on a repeat start with nothing left to
// update; beside it a bare GTK window started the same way (this binary with --hello), in turns. Each
// run is a fresh process, killed once its window shows painted. Windows are found by their titles, so
// a start that shows no such window fails the benchmark.
//   first_window_s      exec to the first window (the update dialog) painted
//   login_s             exec to the login window painted
//   login_less_note_s   the same less the one second for which the update dialog shows "更新結束"
//   hello_s             exec to the bare GTK window painted
//   first_ratio, login_ratio   first_window_s and login_less_note_s over hello_s
// Needs an X display (scripts/run-bench runs it inside Xvfb); run it under scripts/with-window-manager
// for the figures with a window manager.
#include <optional>
#include <string>

#include "bench/support/ProgramRun.h"

namespace {

constexpr double kEndNoteSeconds = 1.0;

// One start of the bare window; its seconds, nothing when it showed none.
std::optional<double> StartBareWindow() {
    bench::DisplayPtr display = bench::OpenDisplay();
    if (!display) return std::nullopt;
    // The clock starts before the process, as for the program.
    const bench::Clock::time_point start = bench::Clock::now();
    bench::Child hello = bench::StartBareWindow();
    return bench::WatchWindows(display.get(), hello, start, {bench::kHelloTitle})[0];
}

// One start of the program: the seconds to the update dialog and to the login window.
std::vector<std::optional<double>> StartProgram(const bench::ProgramUnderTest& program) {
    bench::DisplayPtr display = bench::OpenDisplay();
    if (!display) return {std::nullopt, std::nullopt};
    const bench::Clock::time_point start = bench::Clock::now();
    bench::Child child = program.Start();
    return bench::WatchWindows(display.get(), child, start, {bench::kUpdateTitle, bench::kLoginTitle});
}

void BM_StartToFirstAndLoginWindow(benchmark::State& state) {
    bench::ProgramUnderTest program;
    if (!program.Problem().empty()) {
        state.SkipWithError(program.Problem().c_str());
        return;
    }
    double first = 0, login = 0, hello = 0;
    int runs = 0;
    for (auto _ : state) {
        // In turns: neither always meets the display or the file cache first.
        std::optional<double> bare;
        std::vector<std::optional<double>> seen;
        if (runs % 2 == 0) {
            seen = StartProgram(program);
            bare = StartBareWindow();
        } else {
            bare = StartBareWindow();
            seen = StartProgram(program);
        }
        if (!seen[0] || !seen[1]) {
            const std::string what = (seen[0] ? "no login window \"" + std::string(bench::kLoginTitle)
                                              : "no update dialog \"" + std::string(bench::kUpdateTitle)) +
                                     "\": " + program.Output();
            state.SkipWithError(what.c_str());
            break;
        }
        if (!bare) {
            state.SkipWithError("no bare GTK window");
            break;
        }
        state.SetIterationTime(*seen[1]);
        first += *seen[0];
        login += *seen[1];
        hello += *bare;
        ++runs;
    }
    if (runs == 0) return;
    state.counters["first_window_s"] = first / runs;
    state.counters["login_s"] = login / runs;
    state.counters["login_less_note_s"] = login / runs - kEndNoteSeconds;
    state.counters["hello_s"] = hello / runs;
    state.counters["first_ratio"] = first / hello;
    state.counters["login_ratio"] = (login / runs - kEndNoteSeconds) / (hello / runs);
}
BENCHMARK(BM_StartToFirstAndLoginWindow)
    ->Iterations(bench::Iterations(6))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunProgramBenchmarks(argc, argv); }
