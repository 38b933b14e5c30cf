#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Minidump.h"
#include "platform/Process.h"
#include "tests/platform/TestSync.h"
#include "tests/support/TempFolder.h"

namespace {

namespace md = platform::minidump;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The child's sanitizer must leave the fatal signals to the program's own handler.
void LeaveSignalsToTheProgram() {
    const char* current = std::getenv("ASAN_OPTIONS");
    std::string options = current ? current : "";
    if (options.find("handle_segv=0") == std::string::npos) {
        options += std::string(options.empty() ? "" : ":") +
                   "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
}

struct ChildRun {
    int exitCode = -1;
    std::string report;
    std::string dump;
    // The report's first line, "crash <signal> <code> <fault address hex> <crashing tid> <pid>", and
    // the context on its second.
    std::string word;
    int signal = 0;
    int code = 0;
    std::string fault;
    uint32_t tid = 0;
    std::string context;
};

ChildRun RunChild(const TempFolder& folder, const std::string& mode) {
    LeaveSignalsToTheProgram();
    ChildRun run;
    const std::string dump = folder / (mode + ".dmp");
    auto child = platform::Process::Spawn({CRASH_CAPTURE_CHILD, dump, mode});
    if (!child) return run;
    child->WaitFor(INFINITE);
    run.exitCode = child->ExitCode();
    // The handler writes its report after it has let the child go; wait for it to finish (the checks
    // on the report tell what is missing when it does not).
    testsync::Eventually([&] {
        const std::string text = ReadFile(dump + ".txt");
        return !text.empty() && text.back() == '\n' &&
               (text.rfind("ended", 0) == 0 || std::count(text.begin(), text.end(), '\n') >= 2);
    });
    run.report = ReadFile(dump + ".txt");
    run.dump = ReadFile(dump);
    std::istringstream report(run.report);
    report >> run.word >> run.signal >> run.code >> run.fault >> run.tid;
    std::getline(report, run.context);
    std::getline(report, run.context);
    return run;
}

template <class T>
std::vector<T> ReadList(const std::string& dump, uint32_t type) {
    const void* stream = nullptr;
    uint32_t size = 0;
    std::vector<T> list;
    if (!md::MiniDumpReadDumpStream(dump.data(), dump.size(), type, &stream, &size) || size < 4) return list;
    uint32_t count;
    std::memcpy(&count, stream, 4);
    if (4 + static_cast<uint64_t>(count) * sizeof(T) > size) return list;
    list.resize(count);
    std::memcpy(list.data(), static_cast<const char*>(stream) + 4, count * sizeof(T));
    return list;
}

std::string ReadStringAt(const std::string& dump, uint32_t rva) {
    uint32_t length;
    std::memcpy(&length, dump.data() + rva, 4);
    std::string out;
    for (uint32_t i = 0; i < length / 2; ++i) {
        char16_t c;
        std::memcpy(&c, dump.data() + rva + 4 + i * 2, 2);
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

TEST(CrashCaptureTest, AFaultIsDumpedWithEveryThreadTheModulesAndTheException) {
    TempFolder folder("qv-crash");
    ChildRun run = RunChild(folder, "fault");
    EXPECT_EQ(run.exitCode, 128 + SIGSEGV);
    ASSERT_EQ(run.word, "crash") << run.report;
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_EQ(run.code, SEGV_MAPERR);
    EXPECT_EQ(run.fault, "0");
    EXPECT_EQ(run.context, "the context of the crash");  // the latest context counts
    const uint32_t tid = run.tid;
    ASSERT_GT(run.dump.size(), 32u);

    // Exception: the signal, its code and the fault address, on the crashing thread.
    uint32_t exceptionCode = 0;
    ASSERT_TRUE(md::ReadExceptionCode(run.dump.data(), run.dump.size(), &exceptionCode));
    EXPECT_EQ(exceptionCode, static_cast<uint32_t>(SIGSEGV));
    const void* stream = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(md::MiniDumpReadDumpStream(run.dump.data(), run.dump.size(), md::kExceptionStream, &stream, &size));
    md::ExceptionStream exception;
    std::memcpy(&exception, stream, sizeof(exception));
    EXPECT_EQ(exception.threadId, tid);
    EXPECT_EQ(exception.exceptionRecord.exceptionFlags, static_cast<uint32_t>(SEGV_MAPERR));
    EXPECT_EQ(exception.exceptionRecord.exceptionAddress, 0u);

    // Threads: the main thread and the three others, each with its registers and its stack.
    std::vector<md::Thread> threads = ReadList<md::Thread>(run.dump, md::kThreadListStream);
    EXPECT_GE(threads.size(), 4u);
    bool crashingFound = false;
    for (const md::Thread& t : threads) {
        EXPECT_EQ(t.threadContext.dataSize, sizeof(md::ContextAmd64));
        EXPECT_GT(t.stack.memory.dataSize, 0u);
        md::ContextAmd64 context;
        std::memcpy(&context, run.dump.data() + t.threadContext.rva, sizeof(context));
        EXPECT_GE(context.rsp + 128, t.stack.startOfMemoryRange);
        if (t.threadId == tid) {
            crashingFound = true;
            EXPECT_EQ(t.threadContext.rva, exception.threadContext.rva);
        }
    }
    EXPECT_TRUE(crashingFound);

    // Modules: the program itself with its build id (it holds the crashing instruction).
    std::vector<md::Module> modules = ReadList<md::Module>(run.dump, md::kModuleListStream);
    bool programFound = false;
    for (const md::Module& m : modules) {
        if (ReadStringAt(run.dump, m.moduleNameRva) != CRASH_CAPTURE_CHILD) continue;
        programFound = true;
        EXPECT_GT(m.cvRecord.dataSize, 4u);
        uint32_t signature;
        std::memcpy(&signature, run.dump.data() + m.cvRecord.rva, 4);
        EXPECT_EQ(signature, md::kElfBuildIdSignature);
    }
    EXPECT_TRUE(programFound);
    EXPECT_FALSE(ReadList<md::MemoryDescriptor>(run.dump, md::kMemoryListStream).empty());
    for (uint32_t type :
         {md::kSystemInfoStream, md::kLinuxMapsStream, md::kLinuxProcStatusStream, md::kLinuxCmdLineStream}) {
        EXPECT_TRUE(md::MiniDumpReadDumpStream(run.dump.data(), run.dump.size(), type, nullptr, nullptr)) << type;
    }

    // A debugger opens it and walks the crashing thread's stack into the faulting function.
    // (scripts/install-deps installs lldb.)
    ASSERT_EQ(access("/usr/bin/lldb", X_OK), 0) << "lldb is not installed";
    std::string out =
        RunCommand("timeout 120 lldb --batch -c '" + folder / "fault.dmp" + "' -o 'thread list' -o 'bt' 2>&1");
    EXPECT_NE(out.find("CrashCaptureChildFault"), std::string::npos) << out;
    EXPECT_NE(out.find("stop reason = signal SIGSEGV"), std::string::npos) << out;
}

TEST(CrashCaptureTest, AbortIsReportedAndOnlyOneOfTwoCrashes) {
    TempFolder folder("qv-crash");
    ChildRun aborted = RunChild(folder, "abort");
    EXPECT_EQ(aborted.exitCode, 128 + SIGABRT);
    EXPECT_EQ(aborted.report.rfind("crash " + std::to_string(SIGABRT) + " ", 0), 0u) << aborted.report;
    uint32_t code = 0;
    ASSERT_TRUE(md::ReadExceptionCode(aborted.dump.data(), aborted.dump.size(), &code));
    EXPECT_EQ(code, static_cast<uint32_t>(SIGABRT));

    ChildRun two = RunChild(folder, "two");
    EXPECT_EQ(two.exitCode, 128 + SIGSEGV);
    EXPECT_EQ(two.report.rfind("crash " + std::to_string(SIGSEGV) + " ", 0), 0u) << two.report;
}

// A program may catch fatal signals before its handler runs: a crash then starts the handler, which
// still dumps it; a handler started later receives the context sent before it ran.
TEST(CrashCaptureTest, ACrashBeforeTheHandlerStartsIsDumpedAndAContextWaitsForTheHandler) {
    TempFolder folder("qv-crash");
    for (const char* mode : {"early", "late"}) {
        ChildRun run = RunChild(folder, mode);
        EXPECT_EQ(run.exitCode, 128 + SIGSEGV) << mode;
        std::istringstream report(run.report);
        std::string word, context;
        int signal = 0;
        report >> word >> signal;
        EXPECT_EQ(word, "crash") << mode << ": " << run.report;
        EXPECT_EQ(signal, SIGSEGV) << mode;
        std::getline(report, context);
        std::getline(report, context);
        EXPECT_EQ(context, std::string(mode) == "late" ? "kept until the handler starts" : "") << mode;
        uint32_t code = 0;
        ASSERT_TRUE(md::ReadExceptionCode(run.dump.data(), run.dump.size(), &code)) << mode;
        EXPECT_EQ(code, static_cast<uint32_t>(SIGSEGV)) << mode;
    }
}

TEST(CrashCaptureTest, TheHandlerEndsQuietlyWithTheProgram) {
    TempFolder folder("qv-crash");
    ChildRun run = RunChild(folder, "exit");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report, "ended\n");
    EXPECT_TRUE(run.dump.empty());
}

TEST(CrashCaptureTest, TheStacksShareOneBudgetTheCrashingThreadsFirst) {
    TempFolder folder("qv-crash");
    ChildRun run = RunChild(folder, "budget");
    ASSERT_EQ(run.exitCode, 128 + SIGSEGV);
    ASSERT_EQ(run.word, "crash") << run.report;
    const uint32_t tid = run.tid;
    std::vector<md::Thread> threads = ReadList<md::Thread>(run.dump, md::kThreadListStream);
    EXPECT_GE(threads.size(), 4u);
    uint64_t total = 0;
    for (const md::Thread& t : threads) {
        total += t.stack.memory.dataSize;
        // The crashing thread's stack is far larger than the budget: it takes all of it.
        if (t.threadId == tid) {
            EXPECT_EQ(t.stack.memory.dataSize, 4u * 1024) << "crashing thread";
        }
    }
    EXPECT_LE(total, 4u * 1024);
}

TEST(CrashCaptureTest, ADumpHoldsWhatTheStacksPointAtButNoHeapTheyDoNot) {
    TempFolder folder("qv-crash");
    ChildRun run = RunChild(folder, "secret");
    ASSERT_EQ(run.exitCode, 128 + SIGSEGV);
    ASSERT_EQ(run.report.rfind("crash ", 0), 0u) << run.report;
    // Secrets beside referenced memory (right before it, right after it, above a thread's stack),
    // then the text of the block the crashing thread's stack points at.
    std::istringstream texts(ReadFile(folder / "secret.dmp.secrets"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(texts, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        // Neither the whole text nor a part of it.
        for (const std::string& part : {lines[i], lines[i].substr(0, 16), lines[i].substr(lines[i].size() - 16)}) {
            EXPECT_EQ(run.dump.find(part), std::string::npos) << part;
        }
    }
    EXPECT_NE(run.dump.find(lines[3]), std::string::npos) << "the block the stack points at is missing";
}

// The exception code as each reader gets it: from the bytes in memory, and from a file of them.
struct ReadBoth {
    bool inMemory;
    uint32_t memoryCode = 0;
    bool fromFile;
    uint32_t fileCode = 0;
};
ReadBoth ReadExceptionBothWays(const std::string& bytes) {
    ReadBoth both{};
    both.inMemory = md::ReadExceptionCode(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &both.memoryCode);
    int fd = memfd_create("dump", MFD_CLOEXEC);
    both.fromFile = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    md::ReadExceptionCodeFromFile(fd, bytes.size(), &both.fileCode);
    if (fd >= 0) close(fd);
    return both;
}

TEST(MinidumpReaderTest, DamagedFilesAreRefused) {
    md::Header header{md::kSignature, md::kVersion, 1, 32, 0, 0, 0};
    md::Directory entry{md::kExceptionStream, {sizeof(md::ExceptionStream), 44}};
    std::string file(reinterpret_cast<const char*>(&header), sizeof(header));
    file.append(reinterpret_cast<const char*>(&entry), sizeof(entry));
    md::ExceptionStream exception{};
    exception.exceptionRecord.exceptionCode = 7;
    std::string whole = file + std::string(reinterpret_cast<const char*>(&exception), sizeof(exception));
    ReadBoth good = ReadExceptionBothWays(whole);
    EXPECT_TRUE(good.inMemory);
    EXPECT_TRUE(good.fromFile);
    EXPECT_EQ(good.memoryCode, 7u);
    EXPECT_EQ(good.fileCode, 7u);
    // Cut short, a stream that points past the end, a directory past the end, another signature.
    std::string far = whole;
    entry.location.rva = 0xfffffff0;
    std::memcpy(far.data() + 32, &entry, sizeof(entry));
    std::string many = whole;
    header.numberOfStreams = 0x40000000;
    std::memcpy(many.data(), &header, sizeof(header));
    std::string other = whole;
    other[0] = 'X';
    for (const std::string& damaged : {whole.substr(0, whole.size() - 1), far, many, other, std::string()}) {
        ReadBoth both = ReadExceptionBothWays(damaged);
        EXPECT_FALSE(both.inMemory) << damaged.size();
        EXPECT_FALSE(both.fromFile) << damaged.size();
    }
    // A file read through a bad descriptor.
    uint32_t code = 0;
    EXPECT_FALSE(md::ReadExceptionCodeFromFile(-1, whole.size(), &code));
}

}  // namespace
