// CString::Format against snprintf on the same formats: the price of type-safe formatting.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/String.h"

static void BM_CStringFormat_LogLine(benchmark::State& state) {
    CString text(u"ZRN connect ok");
    for (auto _ : state) {
        CString s;
        s.Format(u"%04d/%02d/%02d %02d:%02d:%02d %03d = %c = %s\r\n", 2026, 12, 14, 9, 30, 5, 123, u'M', text);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CStringFormat_LogLine);

static void BM_Snprintf_LogLine(benchmark::State& state) {
    const char* text = "ZRN connect ok";
    char buf[256];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d %03d = %c = %s\r\n", 2026, 12, 14, 9,
                              30, 5, 123, 'M', text);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Snprintf_LogLine);

static void BM_CStringFormat_Numbers(benchmark::State& state) {
    for (auto _ : state) {
        CString s;
        s.Format(u"%d %u %x %.2f %I64d", -42, 42u, 0xBEEF, 3.14159, 9000000000LL);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CStringFormat_Numbers);

static void BM_Snprintf_Numbers(benchmark::State& state) {
    char buf[128];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%d %u %x %.2f %lld", -42, 42u, 0xBEEF, 3.14159, 9000000000LL);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Snprintf_Numbers);

static void BM_CStringFormat_Strings(benchmark::State& state) {
    CString a(u"台積電"), b(u"2330");
    for (auto _ : state) {
        CString s;
        s.Format(u"%s:%s;%-10s|", a, b, u"tw");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CStringFormat_Strings);

static void BM_Snprintf_Strings(benchmark::State& state) {
    const char* a = "台積電";
    const char* b = "2330";
    char buf[128];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%s:%s;%-10s|", a, b, "tw");
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Snprintf_Strings);
