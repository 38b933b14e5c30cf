// Download of a 100 MB file from the local service over HTTPS: CUpdateHttp::DownloadFile (streamed
// into a temporary beside the target as it arrives, flushed, and moved into place with the previous
// file kept as a backup meanwhile) beside the curl command writing the same file, as a ratio of their
// times. Each run checks that both wrote the whole file. Quick mode downloads 4 MiB.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "devservice/DevService.h"
#include "devservice/HttpsServer.h"
#include "platform/Paths.h"
#include "service/UpdateHttp.h"
#include "tests/support/TempFolder.h"

// Times one large HTTPS download through two clients in turn and reports how their times compare.
// The setup object builds a temporary program folder, fills a file with generated bytes and starts
// a local server that publishes it; both clients then fetch the same URL into the same output
// folder. The setup is made once per run, outside the timed loop, so creating the file and
// starting the server are not measured. A failed server start shows only as an empty URL, which
// the loop turns into a benchmark error.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 100 << 20 is 104,857,600 bytes and 4 << 20 is 4,194,304. Both divide by 8, so the fill loop,
// which writes 8 bytes at a time, leaves no tail unfilled.
const size_t kFileSize = static_cast<size_t>(bench::QuickOr(100 << 20, 4 << 20));

// A program folder that trusts the test CA through its settings file, and a published file.
struct DownloadSetup {
    DownloadSetup() {
        fs::create_directories(root + "/SYS/SET");
        fs::create_directories(root + "/fixtures/cdn");
        fs::create_directories(root + "/out");
        std::ofstream(root + "/SYS/SET/SystemSetting.ini") << "[TLS]\r\nCAFile=" << caFile << "\r\n";
        platform::SetProgramFolderForTesting(CString::FromUtf8(root));

        std::vector<char> data(kFileSize);
        // The fixed seed gives the same bytes on every run.
        std::mt19937_64 random(1);
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            uint64_t value = random();
            std::memcpy(&data[i], &value, 8);
        }
        std::ofstream(root + "/fixtures/cdn/big.bin", std::ios::binary).write(data.data(), data.size());

        devservice::Options options;
        options.fixtureFolder = root + "/fixtures";
        options.zrnPort = -1;
        options.zrnTlsPort = -1;
        options.certificateFile = certificateFile;
        options.privateKeyFile = keyFile;
        server = std::make_unique<devservice::Server>(options);
        std::string error;
        if (server->Start(&error)) {
            url = server->Https()->BaseUrl() + "/cdn/big.bin";
        } else {
            std::fprintf(stderr, "devservice: %s\n", error.c_str());
        }
    }
    ~DownloadSetup() {
        // The server reads from the temporary folder, so it goes first, before the folder member
        // is destroyed.
        server.reset();
        platform::SetProgramFolderForTesting(CString());
    }

    // Runs curl as a child process and waits for it; true only on a normal exit with status 0.
    // With --fail an HTTP error status also gives a nonzero exit.
    bool RunCurlCommand(const std::string& output) const {
        std::vector<std::string> args = {"curl", "--silent", "--show-error", "--fail", "--cacert",
                                         caFile, "--output", output,         url};
        std::vector<char*> argv;
        // These pointers lead into the strings of args, so args must not change until the spawn
        // has returned.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string caFile = QV_DEVSERVICE_CERT_DIR "/ca.crt";
    std::string certificateFile = QV_DEVSERVICE_CERT_DIR "/server.crt";
    std::string keyFile = QV_DEVSERVICE_CERT_DIR "/server.key";
    TempFolder folder{"qv-bench"};
    // Initialized from folder, so it must stay declared after it.
    std::string root = folder.Path();
    std::string url;
    std::unique_ptr<devservice::Server> server;
};

void BM_Download100MB_UpdateHttpVersusCurl(benchmark::State& state) {
    DownloadSetup setup;
    double updateSeconds = 0;
    double curlSeconds = 0;
    for (auto _ : state) {
        CString error;
        auto start = Clock::now();
        bool downloaded = CUpdateHttp::DownloadFile(CString::FromUtf8(setup.url),
                                                    CString::FromUtf8(setup.root + "/out"), u"big.bin", error);
        auto middle = Clock::now();
        bool fetched = setup.RunCurlCommand(setup.root + "/out/curl.bin");
        auto end = Clock::now();
        // The order matters: fs::file_size throws for a missing file, so the sizes are read only
        // once both downloads have reported success.
        if (setup.url.empty() || !downloaded || !fetched || fs::file_size(setup.root + "/out/big.bin") != kFileSize ||
            fs::file_size(setup.root + "/out/curl.bin") != kFileSize) {
            state.SkipWithError(("download failed: " + error.ToUtf8()).c_str());
            break;
        }
        double update = std::chrono::duration<double>(middle - start).count();
        updateSeconds += update;
        curlSeconds += std::chrono::duration<double>(end - middle).count();
        // Only the DownloadFile time becomes the benchmark's own time; curl's, which includes
        // starting the process, goes into the counters alone.
        state.SetIterationTime(update);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    if (state.iterations() > 0 && curlSeconds > 0) {
        state.counters["UpdateHttp_s"] = updateSeconds / state.iterations();
        state.counters["curl_s"] = curlSeconds / state.iterations();
        // Above 1 means DownloadFile was slower: 1.5 s against 1.2 s gives 1.25.
        state.counters["ratio"] = updateSeconds / curlSeconds;
    }
}
BENCHMARK(BM_Download100MB_UpdateHttpVersusCurl)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::Iterations(3));

}  // namespace
