// The crash reporter's records: the encrypted dump list ("dmp.list") as the start-up check reads it,
// its members read, marked, removed and written back (the list written must read back the same), the
// report record that travels to the crash handler (it must read back as it was written), and a dump
// file as the start-up check reads it (its exception code read from a file must be the one read from
// the same bytes in memory).
//
// Input: a choice byte, then the list. Choice bit 0 set: the rest is the list's JSON text, encrypted
// here as the reporter writes it; clear: the rest is the file's bytes as they are. The same rest is
// read as a report record and as a dump.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Minidump.h"
#include "shell/CrashReporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    fuzz::InputReader input(data, size);
    const uint8_t choice = input.Byte();
    const std::string rest(input.Rest());
    std::string file = rest;
    if (choice & 1) EncryptDumpList(rest, file);

    CDumpList list;
    if (list.Load(file)) {
        std::string text;
        bool state = false;
        for (const std::string& name : list.Names()) {
            for (const char* key : {"date", "code", "loginid", "os", "mac", "qv", "quote", "ordrix"})
                list.GetText(name, key, text);
            list.GetState(name, state);
        }
        const std::vector<std::string> names = list.Names();
        if (!names.empty()) {
            list.SetDumpState(names.front());
            list.Remove(names.back());
        }
        std::string written;
        EncryptDumpList(list.Json(), written);
        CDumpList again;
        if (!again.Load(written) || again.Json() != list.Json())
            fuzz::Fail("a dump list does not read back as written");
    }

    CrashReportInfo info;
    if (CrashReportInfo::Parse(rest, info)) {
        CrashReportInfo again;
        if (!CrashReportInfo::Parse(info.Serialize(), again) || again.Serialize() != info.Serialize()) {
            fuzz::Fail("a report record does not read back as written");
        }
    }

    uint32_t inMemory = 0, fromFile = 0;
    const bool memoryRead = platform::minidump::ReadExceptionCode(rest.data(), rest.size(), &inMemory);
    int fd = memfd_create("dump", MFD_CLOEXEC);
    if (fd >= 0) {
        const bool written = write(fd, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
        const bool fileRead = written && platform::minidump::ReadExceptionCodeFromFile(fd, rest.size(), &fromFile);
        close(fd);
        if (written && (fileRead != memoryRead || fromFile != inMemory))
            fuzz::Fail("a dump file reads otherwise than its bytes");
    }
    return 0;
}
