// What every benchmark binary shares: its main, the quick mode, and a run that fails loudly.
//
// Quick mode (QV_BENCH_QUICK=1, as `make test` runs every benchmark once): each benchmark runs one
// iteration, on the smallest of its sizes where a benchmark says so, and only checks that what it
// measures happened; no timing is judged. A benchmark that cannot measure what it names (a window
// that never came, a text that lost its length, an answer of the wrong size) reports it with
// state.SkipWithError, and the binary then ends with status 1, also outside quick mode.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

bool QuickMode();
// `n`, or 1 in quick mode: for ->Iterations() and for repeat counts inside a benchmark.
int64_t Iterations(int64_t n);
// `n`, or `quick` in quick mode: for sizes and durations that would make a quick run long.
int64_t QuickOr(int64_t n, int64_t quick);

// Runs the benchmarks selected by the command line; 1 when one of them reported an error or none
// ran, else 0. Quick mode adds --benchmark_min_time=0 (one iteration of every benchmark whose
// iterations are not fixed).
int RunBenchmarks(int argc, char** argv);

}  // namespace bench
