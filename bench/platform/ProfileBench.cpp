// Profile strings on a settings file of 500 keys against a plain read of the same file: the price
// of decoding and searching on every call (there is no cache, so every call sees the file as it is
// on disk), and of a locked, flushed, atomic rewrite.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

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

void GetString(benchmark::State& state, const char16_t* file, const char16_t* app, const char16_t* key) {
    Folder();
    char16_t buffer[2048];
    for (auto _ : state) {
        DWORD n = GetPrivateProfileString(app, key, u"", buffer, 2048, file);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK_CAPTURE(GetString, FirstKey, u"settings.ini", u"Section0", u"Key0");
BENCHMARK_CAPTURE(GetString, LastKey, u"settings.ini", u"Section9", u"Key49");
BENCHMARK_CAPTURE(GetString, MissingKey, u"settings.ini", u"Section9", u"Nope");
BENCHMARK_CAPTURE(GetString, CaseBlindPath, u"SETTINGS.INI", u"SECTION9", u"KEY49");
BENCHMARK_CAPTURE(GetString, Big5LastKey, u"big5.ini", u"設定9", u"項目49");
BENCHMARK_CAPTURE(GetString, SectionNames, u"settings.ini", nullptr, nullptr);

void BM_GetPrivateProfileInt(benchmark::State& state) {
    Folder();
    for (auto _ : state) benchmark::DoNotOptimize(GetPrivateProfileInt(u"Section5", u"Key25", 0, u"settings.ini"));
}
BENCHMARK(BM_GetPrivateProfileInt);

void BM_WriteChangedValue(benchmark::State& state) {
    Folder();
    int i = 0;
    for (auto _ : state) {
        const char16_t* value = (i++ % 2) ? u"one" : u"two";
        benchmark::DoNotOptimize(WritePrivateProfileString(u"Section5", u"Key25", value, u"write.ini"));
    }
}
BENCHMARK(BM_WriteChangedValue);

void BM_WriteUnchangedValue(benchmark::State& state) {
    Folder();
    WritePrivateProfileString(u"Section5", u"Key26", u"same", u"write.ini");
    for (auto _ : state) {
        benchmark::DoNotOptimize(WritePrivateProfileString(u"Section5", u"Key26", u"same", u"write.ini"));
    }
}
BENCHMARK(BM_WriteUnchangedValue);

}  // namespace
