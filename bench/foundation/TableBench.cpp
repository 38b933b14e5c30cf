// Loading a settings table of about 1 MB: read, AES-128-CBC decryption and parsing into records. The
// run checks that every record was read.
#include "bench/support/BenchMain.h"

#include <fstream>
#include <string>

#include "foundation/CipherSettings.h"
#include "foundation/DBQuery.h"
#include "platform/Paths.h"
#include "tests/support/TempFolder.h"

// Builds one encrypted table file up front, then times loading it through the query manager. The
// program folder has to point at the temporary folder before the first load and is reset after the
// last one, since it is a setting outside this function. The record count from the last iteration
// is compared with the number of lines generated.
static void BM_LoadOneMegabyteColorTable(benchmark::State& state) {
    std::string plain;
    size_t written = 0;
    for (unsigned id = 1; plain.size() < (1u << 20); ++id, ++written) {
        // Adding 100000 keeps the number at six digits, so the four taken always exist: id 1 gives
        // 100001 and the line starts "1|FF1000|", id 100 gives "100|FF1001|".
        plain += std::to_string(id) + "|FF" + std::to_string(100000 + id % 900000).substr(0, 4) +
                 "|80112233|顏色名稱_" + std::to_string(id) + "\n";
    }
    foundation::CipherSettings settings = foundation::DefaultCipherSettings();
    std::string cipher = dbquery::AesCbcEncryptString(plain, settings.tableKey, settings.tableIv);
    TempFolder folder("qv-bench");
    std::filesystem::create_directories(folder.Path() + "/SYS/UPDATE");
    // The unnamed stream closes at the end of this statement, so the whole file is flushed before
    // any load opens it.
    std::ofstream(folder.Path() + "/SYS/UPDATE/color.ini", std::ios::binary) << cipher;
    platform::SetProgramFolderForTesting(CString::FromUtf8(folder.Path()));

    size_t records = 0;
    for (auto _ : state) {
        // A new manager for each iteration, so nothing an earlier manager holds can stand in for a
        // load.
        dbquery::CDBQueryManager manager;
        auto colors = manager.GetQuery<dbquery::CColorQuery>();
        records = colors->size();
        benchmark::DoNotOptimize(colors);
    }
    platform::SetProgramFolderForTesting(CString());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(cipher.size()));
    state.counters["records"] = static_cast<double>(records);
    if (records != written) state.SkipWithError(("read " + std::to_string(records) + " of the records").c_str());
}
BENCHMARK(BM_LoadOneMegabyteColorTable)->Unit(benchmark::kMillisecond);
