// CString::Format against snprintf on the same formats: the price of type-safe formatting. Each run
// checks the text it made.
#include <cstdio>
#include <cstring>

#include "bench/support/BenchMain.h"

#include "platform/String.h"

// Three pairs of benchmarks, each giving CString::Format and snprintf the same values: a log line,
// mixed numbers, and strings with padding. The CString side builds and destroys its string inside
// the timed loop, while the snprintf side reuses one stack buffer. The expected text is compared
// after the loop, outside the timing, and a mismatch marks the run as failed.
static void BM_CStringFormat_LogLine(benchmark::State& state) {
    CString text(u"ZRN connect ok");
    for (auto _ : state) {
        CString s;
        s.Format(u"%04d/%02d/%02d %02d:%02d:%02d %03d = %c = %s\r\n", 2026, 12, 14, 9, 30, 5, 123, u'M', text);
        benchmark::DoNotOptimize(s);
    }
    // The loop's string is gone by now, so the same call is made once more, untimed, to have a
    // text to compare.
    CString s;
    s.Format(u"%04d/%02d/%02d %02d:%02d:%02d %03d = %c = %s\r\n", 2026, 12, 14, 9, 30, 5, 123, u'M', text);
    if (s != u"2026/12/14 09:30:05 123 = M = ZRN connect ok\r\n") state.SkipWithError("wrong text");
}
BENCHMARK(BM_CStringFormat_LogLine);

static void BM_Snprintf_LogLine(benchmark::State& state) {
    const char* text = "ZRN connect ok";
    char buf[256];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d %03d = %c = %s\r\n", 2026, 12, 14, 9, 30,
                              5, 123, 'M', text);
        benchmark::DoNotOptimize(n);
        // Marking the buffer as used, and not just the length, keeps the compiler from dropping
        // the writes to it.
        benchmark::DoNotOptimize(buf);
    }
    // The buffer still holds the last iteration's text, so no extra call is needed here.
    if (std::strcmp(buf, "2026/12/14 09:30:05 123 = M = ZRN connect ok\r\n") != 0) state.SkipWithError("wrong text");
}
BENCHMARK(BM_Snprintf_LogLine);

static void BM_CStringFormat_Numbers(benchmark::State& state) {
    for (auto _ : state) {
        CString s;
        // 9000000000 does not fit in 32 bits, so the last value goes through the 64-bit
        // conversion; 3.14159 is cut to 3.14 by the precision.
        s.Format(u"%d %u %x %.2f %I64d", -42, 42u, 0xBEEF, 3.14159, 9000000000LL);
        benchmark::DoNotOptimize(s);
    }
    CString s;
    s.Format(u"%d %u %x %.2f %I64d", -42, 42u, 0xBEEF, 3.14159, 9000000000LL);
    if (s != u"-42 42 beef 3.14 9000000000") state.SkipWithError("wrong text");
}
BENCHMARK(BM_CStringFormat_Numbers);

static void BM_Snprintf_Numbers(benchmark::State& state) {
    char buf[128];
    for (auto _ : state) {
        // The same values as the CString run, with %lld in place of %I64d for the 64-bit number.
        int n = std::snprintf(buf, sizeof buf, "%d %u %x %.2f %lld", -42, 42u, 0xBEEF, 3.14159, 9000000000LL);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
    if (std::strcmp(buf, "-42 42 beef 3.14 9000000000") != 0) state.SkipWithError("wrong text");
}
BENCHMARK(BM_Snprintf_Numbers);

static void BM_CStringFormat_Strings(benchmark::State& state) {
    CString a(u"台積電"), b(u"2330");
    for (auto _ : state) {
        CString s;
        // The left-aligned width of 10 pads "tw" with eight spaces before the bar.
        s.Format(u"%s:%s;%-10s|", a, b, u"tw");
        benchmark::DoNotOptimize(s);
    }
    CString s;
    s.Format(u"%s:%s;%-10s|", a, b, u"tw");
    if (s != u"台積電:2330;tw        |") state.SkipWithError("wrong text");
}
BENCHMARK(BM_CStringFormat_Strings);

static void BM_Snprintf_Strings(benchmark::State& state) {
    const char* a = "台積電";
    const char* b = "2330";
    char buf[128];
    for (auto _ : state) {
        // snprintf counts the width in bytes, which gives the same eight spaces because "tw" is
        // ASCII; the Chinese name has no width, so its longer UTF-8 form does not matter.
        int n = std::snprintf(buf, sizeof buf, "%s:%s;%-10s|", a, b, "tw");
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
    if (std::strcmp(buf, "台積電:2330;tw        |") != 0) state.SkipWithError("wrong text");
}
BENCHMARK(BM_Snprintf_Strings);
