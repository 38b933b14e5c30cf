// Side-by-side timing of a subject against its anchor: each iteration runs one of each, in turns (so
// that neither always meets a warm engine or a warm cache first), and counts the subject's time as the
// iteration's time. Each run answers its seconds, or a negative number when it did not complete. The
// counters <subject>_<unit> and <anchor>_<unit> are the mean times (in ms or us), and ratio is
// subject / anchor.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

enum class TimeUnit { Milliseconds, Microseconds };

template <class Subject, class Anchor>
void MeasureInTurns(benchmark::State& state, Subject subject, Anchor anchor, const std::string& subjectName,
                    const std::string& anchorName, TimeUnit unit = TimeUnit::Milliseconds) {
    double subjectTotal = 0, anchorTotal = 0;
    int n = 0;
    for (auto _ : state) {
        double s, a;
        if (n % 2 == 0) {
            s = subject();
            a = anchor();
        } else {
            a = anchor();
            s = subject();
        }
        if (s < 0 || a < 0) {
            state.SkipWithError("a run did not complete");
            break;
        }
        state.SetIterationTime(s);
        subjectTotal += s;
        anchorTotal += a;
        ++n;
    }
    if (n > 0) {
        const bool ms = unit == TimeUnit::Milliseconds;
        const std::string suffix = ms ? "_ms" : "_us";
        const double scale = ms ? 1e3 : 1e6;
        state.counters[subjectName + suffix] = subjectTotal / n * scale;
        state.counters[anchorName + suffix] = anchorTotal / n * scale;
        state.counters["ratio"] = subjectTotal / anchorTotal;
    }
}

}  // namespace bench
