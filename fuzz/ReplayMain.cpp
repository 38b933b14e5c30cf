// The replay driver of a fuzz target in the normal build: it feeds every file of the folders (and the
// files) named on the command line to the target's entry once, in a stable order, and fails when
// none was found or when an input took more than kMaxInputSeconds of processor time. The tests run it
// over each target's seeds, its kept corpus, its saved crash inputs and its slow inputs, so that a
// mended crash or time-out stays mended without clang or new fuzzing.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// Under AddressSanitizer, an input that makes a single allocation past 256 MB fails the replay as
// `make fuzz` fails it (-malloc_limit_mb=256): the inputs kept are held to that. Options given in
// ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

namespace {

// The processor time one input may take (all the process's threads together, so that a busy machine,
// which only stretches the time on the clock, fails no input). The slowest kept inputs take well under
// a second in the test build; libFuzzer's time-out in `make fuzz` is 25 s on the clock.
constexpr double kMaxInputSeconds = 5.0;

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Collect(const std::filesystem::path& path, std::vector<std::filesystem::path>& files) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        files.push_back(path);
        return;
    }
    if (!std::filesystem::is_directory(path, error)) {
        std::fprintf(stderr, "replay: %s is neither a file nor a folder, skipped\n", path.c_str());
        return;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
        // Notes beside the inputs (README files) are not inputs.
        if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) Collect(argv[i], files);
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 1;
    }
    size_t slow = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 1;
        }
        // An input that crashes ends the process here with the sanitizer's report; its name is
        // printed first so that the report can be traced to it.
        std::fprintf(stderr, "replay: %s\n", file.c_str());
        const double start = ProcessorSeconds();
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        const double seconds = ProcessorSeconds() - start;
        if (seconds > kMaxInputSeconds) {
            std::fprintf(stderr, "replay: %s took %.1f s of processor time, more than the %.0f s an input may take\n",
                         file.c_str(), seconds, kMaxInputSeconds);
            ++slow;
        }
    }
    if (slow > 0) {
        std::fprintf(stderr, "replay: %zu of %zu inputs too slow\n", slow, files.size());
        return 1;
    }
    std::fprintf(stderr, "replay: %zu inputs, all passed\n", files.size());
    return 0;
}
