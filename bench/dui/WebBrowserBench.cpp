// Time to the first painted frame of a local page: a "webbrowser" control in a skin dialog (the page
// named "file://web/bench.html", resolved in the program folder), against the same page in a bare
// WebKitGTK window. Each iteration opens one of each, in turns, and stops its clock when the page's
// colour shows on the screen (read back from the X server).
//   webbrowser_ms, bare_ms   the mean times to the painted page
//   ratio                    webbrowser_ms / bare_ms
// Needs an X display (run it under xvfb-run with WEBKIT_DISABLE_COMPOSITING_MODE=1, as the tests run).
#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"
#include "bench/support/InTurns.h"
#include "bench/support/WebPageBench.h"

namespace {

const char kPage[] =
    "<!DOCTYPE html><html lang=\"zh-Hant\"><head><meta charset=\"utf-8\"><title>測試</title>"
    "<style>body{margin:0;background:#2060c0;color:#fff;font-size:32px}</style></head>"
    "<body><p>臺灣證券市場公告</p></body></html>";

void BM_FirstPaintedFrame(benchmark::State& state) {
    bench::WebPageProgram program;
    if (!program.Start(kPage, "<webbrowser name=\"web\" url=\"file://web/bench.html\" pos=\"0,0,400,300\"/>")) {
        state.SkipWithError("no X display");
        program.Stop();
        return;
    }
    bench::MeasureInTurns(
        state, [&] { return program.Dialog(); }, [&] { return program.Bare(); }, "webbrowser", "bare");
    program.Stop();
}
BENCHMARK(BM_FirstPaintedFrame)->UseManualTime()->Iterations(bench::Iterations(6))->Unit(benchmark::kMillisecond);

}  // namespace
