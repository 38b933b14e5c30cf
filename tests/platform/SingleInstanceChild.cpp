// The other processes of the single-instance tests.
//   first <folder> <key> <out>      takes the lock, listens, writes "<out>.ready", then writes the first
//                                   record it receives to <out> and ends (0; 2 not first; 3 no record)
//   second <folder> <key> <text>    must find the lock taken; sends <text> as UTF-16LE (0; 4; 5 not sent)
//   restarter <folder> <key> <out>  takes the lock, releases it and starts itself as "first", then
//                                   stays alive until <out> exists (0; 2; 6 restart failed; 7 timeout)
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/SingleInstance.h"

using platform::SingleInstance;

int main(int argc, char** argv) {
    if (argc < 5) return 1;
    std::string mode = argv[1];
    SingleInstance::Options options{argv[3], argv[2], ""};
    std::string arg = argv[4];
    SingleInstance instance;
    SingleInstance::Role role = instance.Acquire(options);

    if (mode == "first") {
        if (role != SingleInstance::Role::First) return 2;
        std::mutex m;
        std::condition_variable cv;
        std::vector<uint8_t> record;
        bool received = false;
        instance.Listen([&](std::vector<uint8_t> r) {
            std::lock_guard<std::mutex> lock(m);
            record = std::move(r);
            received = true;
            cv.notify_all();
        });
        std::ofstream(arg + ".ready") << getpid();
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return received; })) return 3;
        std::ofstream(arg + ".tmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
        std::filesystem::rename(arg + ".tmp", arg);
        return 0;
    }
    if (mode == "second") {
        if (role != SingleInstance::Role::Second) return 4;
        std::u16string text = Utf8ToWide(arg);
        std::vector<uint8_t> bytes;
        for (char16_t c : text) {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        return instance.SendToFirst(bytes) ? 0 : 5;
    }
    if (mode == "restarter") {
        if (role != SingleInstance::Role::First) return 2;
        if (!instance.ReleaseAndRestart({"first", argv[2], argv[3], arg})) return 6;
        for (int i = 0; i < 4000; ++i) {
            if (std::filesystem::exists(arg)) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 7;
    }
    return 1;
}
