// Log throughput: lines queued from four threads at once, counted when the writer has put every one of
// them into the day file. The run checks that every line is in the day's files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "bench/support/BenchMain.h"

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
        state.PauseTiming();
        long long lines = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
            if (!entry.is_regular_file() || entry.path().string().find("msg") == std::string::npos) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            lines += std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n');
        }
        state.ResumeTiming();
        if (lines < 4LL * linesPerThread) {
            state.SkipWithError(("only " + std::to_string(lines) + " lines reached the day's file").c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 4 * linesPerThread);
}
BENCHMARK(BM_LogLinesFromFourThreadsUntilWritten)->Arg(25000)->Unit(benchmark::kMillisecond)->UseRealTime();
