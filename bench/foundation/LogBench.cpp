// Log throughput: lines queued from four threads at once, counted when the writer has put every one of
// them into the day file.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "tests/support/TempFolder.h"

static void BM_LogLinesFromFourThreadsUntilWritten(benchmark::State& state) {
    const int linesPerThread = static_cast<int>(state.range(0));
    const CString text(u"ZRN 連線成功 Conneect to IP:***.**.12.34 PORT:443");
    for (auto _ : state) {
        TempFolder folder("qv-bench");
        CLog_File log;
        log.Start(CString::FromUtf8(folder.Path()));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < linesPerThread; ++i) log.AddLog(text, (i % 10 == 0) ? u'E' : u'M');
            });
        }
        for (auto& thread : threads) thread.join();
        log.Shutdown();  // returns once every queued line is in the files
    }
    state.SetItemsProcessed(state.iterations() * 4 * linesPerThread);
}
BENCHMARK(BM_LogLinesFromFourThreadsUntilWritten)->Arg(25000)->Unit(benchmark::kMillisecond)->UseRealTime();
