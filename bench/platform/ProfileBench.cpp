// Profile strings on a settings file of 500 keys against a plain read of the same file and against a
// map in memory: the price of checking on every call that the file on disk is still the one parsed
// (the parsed file is cached), and of a locked, flushed, atomic rewrite. Each run checks that it read
// (or wrote) the value it names.

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/support/BenchMain.h"
#include "platform/CaseFold.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "tests/support/TempFolder.h"

namespace {

struct SettingsFolder {
    SettingsFolder() {
        platform::SetProgramFolderForTesting(folder.Wide());
        // 10 sections of 50 keys, as an ASCII file and as a Big5 file with Chinese names and values.
        std::u16string ascii, chinese;
        for (int s = 0; s < 10; ++s) {
            ascii += u"[Section" + Utf8ToWide(std::to_string(s)) + u"]\r\n";
            chinese += u"[設定" + Utf8ToWide(std::to_string(s)) + u"]\r\n";
            for (int k = 0; k < 50; ++k) {
                std::u16string n = Utf8ToWide(std::to_string(k));
                ascii += u"Key" + n + u"=value of key " + n + u" in a settings file\r\n";
                chinese += u"項目" + n + u"=商品檔案版本 " + n + u" 雲杉七星\r\n";
            }
        }
        Write("settings.ini", WideToAnsi(ascii));
        Write("big5.ini", WideToMultiByte(chinese, CP_BIG5));
        Write("write.ini", WideToAnsi(ascii));
        // Files written a moment ago are parsed on every read until their times lie in the past;
        // the settings of a running program were written long before.
        for (const char* name : {"settings.ini", "big5.ini", "write.ini"}) {
            struct timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
            utimensat(AT_FDCWD, (folder / name).c_str(), old, 0);
        }
    }
    ~SettingsFolder() { platform::SetProgramFolderForTesting(CString()); }
    void Write(const char* name, const std::string& bytes) const { folder.Write(name, bytes); }
    TempFolder folder{"qv-bench"};
};

SettingsFolder& Folder() {
    static SettingsFolder folder;
    return folder;
}

void BM_PlainRead(benchmark::State& state) {
    std::string path = Folder().folder / "settings.ini";
    std::string bytes;
    for (auto _ : state) {
        platform::ReadFileBytes(path, bytes);
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes.size() < 10000) state.SkipWithError("the settings file was not read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainRead);

void BM_PlainReadAndDecode(benchmark::State& state) {
    std::string path = Folder().folder / "settings.ini";
    std::string bytes;
    for (auto _ : state) {
        platform::ReadFileBytes(path, bytes);
        std::u16string text = AnsiToWide(bytes);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PlainReadAndDecode);

void GetString(benchmark::State& state, const char16_t* file, const char16_t* app, const char16_t* key,
               const char16_t* expected) {
    Folder();
    char16_t buffer[2048];
    for (auto _ : state) {
        DWORD n = GetPrivateProfileString(app, key, u"", buffer, 2048, file);
        benchmark::DoNotOptimize(n);
    }
    if (std::u16string_view(buffer) != expected) state.SkipWithError("the read did not give the value");
}
BENCHMARK_CAPTURE(GetString, FirstKey, u"settings.ini", u"Section0", u"Key0", u"value of key 0 in a settings file");
BENCHMARK_CAPTURE(GetString, LastKey, u"settings.ini", u"Section9", u"Key49", u"value of key 49 in a settings file");
BENCHMARK_CAPTURE(GetString, MissingKey, u"settings.ini", u"Section9", u"Nope", u"");
BENCHMARK_CAPTURE(GetString, CaseBlindPath, u"SETTINGS.INI", u"SECTION9", u"KEY49",
                  u"value of key 49 in a settings file");
BENCHMARK_CAPTURE(GetString, Big5LastKey, u"big5.ini", u"設定9", u"項目49", u"商品檔案版本 49 雲杉七星");
// The section names, each ended by a zero: the first one is what the buffer reads as a string.
BENCHMARK_CAPTURE(GetString, SectionNames, u"settings.ini", nullptr, nullptr, u"Section0");

// The same 1,000 reads of one key, through GetPrivateProfileString and from a map in memory that
// holds the file's sections and keys with the same case-blind comparison, side by side in one run.
struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return platform::CompareNoCase(a, b) < 0;
    }
};

void BM_ThousandReads_ProfileVersusMap(benchmark::State& state) {
    Folder();
    std::map<std::u16string, std::map<std::u16string, std::u16string, NoCaseLess>, NoCaseLess> settings;
    for (int s = 0; s < 10; ++s) {
        for (int k = 0; k < 50; ++k) {
            std::u16string n = Utf8ToWide(std::to_string(k));
            settings[u"Section" + Utf8ToWide(std::to_string(s))][u"Key" + n] =
                u"value of key " + n + u" in a settings file";
        }
    }
    using Clock = std::chrono::steady_clock;
    constexpr int kReads = 1000;
    char16_t buffer[2048];
    double profileSeconds = 0, mapSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kReads; ++i) {
            benchmark::DoNotOptimize(
                GetPrivateProfileString(u"Section5", u"Key25", u"", buffer, 2048, u"settings.ini"));
        }
        auto middle = Clock::now();
        if (std::u16string_view(buffer) != u"value of key 25 in a settings file") {
            state.SkipWithError("the read did not give the value");
            break;
        }
        for (int i = 0; i < kReads; ++i) {
            const std::u16string* value = nullptr;
            auto section = settings.find(u"Section5");
            if (section != settings.end()) {
                auto key = section->second.find(u"Key25");
                if (key != section->second.end()) value = &key->second;
            }
            size_t n = value ? value->copy(buffer, 2047) : 0;
            buffer[n] = 0;
            benchmark::DoNotOptimize(n);
        }
        auto end = Clock::now();
        double profile = std::chrono::duration<double>(middle - start).count();
        profileSeconds += profile;
        mapSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(profile);
    }
    if (mapSeconds > 0) {
        state.counters["profile_us"] = profileSeconds * 1e6 / static_cast<double>(state.iterations());
        state.counters["map_us"] = mapSeconds * 1e6 / static_cast<double>(state.iterations());
        state.counters["ratio"] = profileSeconds / mapSeconds;
    }
}
BENCHMARK(BM_ThousandReads_ProfileVersusMap)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_GetPrivateProfileInt(benchmark::State& state) {
    Folder();
    for (auto _ : state) benchmark::DoNotOptimize(GetPrivateProfileInt(u"Section5", u"Key25", 0, u"settings.ini"));
    // The key is there and its value "value of key 25 ..." starts with no digit: 0, not the default.
    if (GetPrivateProfileInt(u"Section5", u"Key25", 7, u"settings.ini") != 0) state.SkipWithError("wrong value");
}
BENCHMARK(BM_GetPrivateProfileInt);

void BM_WriteChangedValue(benchmark::State& state) {
    Folder();
    int i = 0;
    for (auto _ : state) {
        const char16_t* value = (i++ % 2) ? u"one" : u"two";
        benchmark::DoNotOptimize(WritePrivateProfileString(u"Section5", u"Key25", value, u"write.ini"));
    }
    char16_t buffer[64];
    GetPrivateProfileString(u"Section5", u"Key25", u"", buffer, 64, u"write.ini");
    if (std::u16string_view(buffer) != ((i - 1) % 2 ? u"one" : u"two"))
        state.SkipWithError("the value was not written");
}
BENCHMARK(BM_WriteChangedValue);

void BM_WriteUnchangedValue(benchmark::State& state) {
    Folder();
    WritePrivateProfileString(u"Section5", u"Key26", u"same", u"write.ini");
    for (auto _ : state) {
        benchmark::DoNotOptimize(WritePrivateProfileString(u"Section5", u"Key26", u"same", u"write.ini"));
    }
    char16_t buffer[64];
    GetPrivateProfileString(u"Section5", u"Key26", u"", buffer, 64, u"write.ini");
    if (std::u16string_view(buffer) != u"same") state.SkipWithError("the value was not kept");
}
BENCHMARK(BM_WriteUnchangedValue);

}  // namespace
