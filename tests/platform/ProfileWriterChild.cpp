// A second process for the profile tests: writes keys into one ini file.
//   write <program folder> <file> <prefix> <threads> <keys>   each thread writes <prefix>_t<i>_k<j>
//   interrupt <program folder> <file>                          dies (SIGKILL) in the middle of one write
//   loop <program folder> <file>                               writes k0, k1, ... forever, printing each
//                                                              index to stdout once it is written
//   set <program folder> <file> <key> <value>                  writes [Data] <key>=<value>
//   overwrite <program folder> <file> <text>                   rewrites the file in place with <text>
//                                                              (as an editor that keeps the file does)
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string mode = argv[1];
    platform::SetProgramFolderForTesting(CString::FromUtf8(argv[2]));
    CString file = CString::FromUtf8(argv[3]);
    if (mode == "write" && argc == 7) {
        CString prefix = CString::FromUtf8(argv[4]);
        int threads = std::atoi(argv[5]), keys = std::atoi(argv[6]);
        std::vector<std::thread> workers;
        bool ok = true;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < keys; ++i) {
                    CString key, value;
                    key.Format(u"%s_t%d_k%d", prefix, t, i);
                    value.Format(u"%d", i);
                    if (!WritePrivateProfileString(u"Data", key, value, file)) ok = false;
                }
            });
        }
        for (auto& w : workers) w.join();
        return ok ? 0 : 1;
    }
    if (mode == "set" && argc == 6) {
        return WritePrivateProfileString(u"Data", CString::FromUtf8(argv[4]), CString::FromUtf8(argv[5]), file) ? 0 : 1;
    }
    if (mode == "overwrite" && argc == 5) {
        FILE* out = std::fopen(platform::ResolvePath(file).c_str(), "r+");
        if (!out) return 1;
        size_t length = std::strlen(argv[4]);
        bool written =
            std::fwrite(argv[4], 1, length, out) == length && ftruncate(fileno(out), static_cast<off_t>(length)) == 0;
        return std::fclose(out) == 0 && written ? 0 : 1;
    }
    if (mode == "interrupt") {
        platform::SetAtomicWriteInterruptForTesting([] { raise(SIGKILL); });
        WritePrivateProfileString(u"Data", u"interrupted", u"new", file);
        return 3;  // never reached
    }
    if (mode == "loop") {
        std::u16string filler(200, u'x');
        for (int i = 0;; ++i) {
            CString key;
            key.Format(u"k%d", i);
            if (!WritePrivateProfileString(u"Data", key, filler.c_str(), file)) return 1;
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
    }
    return 2;
}
