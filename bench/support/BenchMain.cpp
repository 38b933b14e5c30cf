/*
 * Runs the registered benchmarks and turns their errors into an exit status: RunBenchmarks hands
 * the library its arguments, CheckingReporter counts failed runs as they are reported, and that
 * count decides the result.
 */
#include "bench/support/BenchMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

namespace {

// The console's report, remembering whether any run reported an error.
class CheckingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred) {
                ++errors_;
                std::fprintf(stderr, "benchmark %s failed: %s\n", run.benchmark_name().c_str(),
                             run.error_message.c_str());
            }
        }
        ++runs_;
        ConsoleReporter::ReportRuns(reports);
    }
    int errors() const { return errors_; }
    int runs() const { return runs_; }

private:
    int errors_ = 0;
    int runs_ = 0;
};

}  // namespace

// The environment is read once, at the first call; unset, empty and "0" mean off, and other
// values, even "no", mean on.
bool QuickMode() {
    static const bool quick = [] {
        const char* value = std::getenv("QV_BENCH_QUICK");
        return value && std::strcmp(value, "0") != 0 && *value != '\0';
    }();
    return quick;
}

int64_t Iterations(int64_t n) { return QuickMode() ? 1 : n; }

int64_t QuickOr(int64_t n, int64_t quick) { return QuickMode() ? quick : n; }

int RunBenchmarks(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char minTime[] = "--benchmark_min_time=0";
    // Coming last, it overrides a --benchmark_min_time from the command line, since the library
    // parses flags in order.
    if (QuickMode()) args.push_back(minTime);
    // Taken before the null terminator goes in, which must not count as an argument.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    CheckingReporter reporter;
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark ran\n");
        return 1;
    }
    // An exit status keeps only 8 bits, so a raw count of 256 errors would read as 0.
    return reporter.errors() > 0 ? 1 : 0;
}

}  // namespace bench
