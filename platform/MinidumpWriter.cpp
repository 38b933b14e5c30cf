#include "platform/MinidumpWriter.h"

#include <cpuid.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/ucontext.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Minidump.h"

namespace platform {

namespace {

namespace md = minidump;

constexpr uint64_t kPageSize = 4096;
constexpr uint64_t kRedZone = 128;
// What is kept of the memory a pointer points at: the bytes from the address on (an object's first
// fields, the start of a text), never those before it, which belong to whatever lies there.
constexpr uint64_t kPointedAtBytes = 64;
// The window kept around the crashing instruction.
constexpr uint64_t kAroundInstruction = 256;

struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    bool readable = false;
    bool writable = false;
    uint64_t inode = 0;
    std::string path;
};

struct Range {
    uint64_t start;
    uint64_t end;
};

struct ThreadRecord {
    pid_t tid = 0;
    md::ContextAmd64 context{};
    uint64_t threadPointer = 0;  // fs base: the thread's control block
    Range stack{0, 0};
};

struct ModuleRecord {
    std::string path;
    uint64_t base = 0;
    uint64_t end = 0;
    std::vector<uint8_t> buildId;
    uint32_t writeFlags = kModuleWriteModule;
};

struct MemoryChunk {
    uint64_t start = 0;
    std::string bytes;
};

std::string ReadWholeFile(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

uint64_t ParseHex(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) break;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return value;
}

// "start-end perms offset dev inode path" per line.
std::vector<Mapping> ParseMaps(const std::string& text) {
    std::vector<Mapping> maps;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string_view line(text.data() + pos, eol - pos);
        pos = eol + 1;
        std::vector<std::string_view> fields;
        size_t i = 0;
        while (i < line.size() && fields.size() < 5) {
            while (i < line.size() && line[i] == ' ') ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ') ++j;
            if (j > i) fields.push_back(line.substr(i, j - i));
            i = j;
        }
        if (fields.size() < 5) continue;
        Mapping m;
        size_t dash = fields[0].find('-');
        if (dash == std::string_view::npos) continue;
        m.start = ParseHex(fields[0].substr(0, dash));
        m.end = ParseHex(fields[0].substr(dash + 1));
        m.readable = !fields[1].empty() && fields[1][0] == 'r';
        m.writable = fields[1].size() > 1 && fields[1][1] == 'w';
        m.offset = ParseHex(fields[2]);
        m.inode = std::strtoull(std::string(fields[4]).c_str(), nullptr, 10);
        while (i < line.size() && line[i] == ' ') ++i;
        m.path = std::string(line.substr(i));
        if (m.end > m.start) maps.push_back(std::move(m));
    }
    return maps;
}

const Mapping* FindMapping(const std::vector<Mapping>& maps, uint64_t address) {
    auto it =
        std::upper_bound(maps.begin(), maps.end(), address, [](uint64_t a, const Mapping& m) { return a < m.start; });
    if (it == maps.begin()) return nullptr;
    --it;
    return address < it->end ? &*it : nullptr;
}

// Reads the traced process's memory.
class RemoteMemory {
public:
    explicit RemoteMemory(pid_t pid) : pid_(pid) {
        memFd_ = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~RemoteMemory() {
        if (memFd_ >= 0) close(memFd_);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    bool Read(uint64_t address, void* out, size_t size) {
        if (size == 0) return true;
        iovec local{out, size};
        iovec remote{reinterpret_cast<void*>(address), size};
        ssize_t n = process_vm_readv(pid_, &local, 1, &remote, 1, 0);
        if (n == static_cast<ssize_t>(size)) return true;
        if (memFd_ < 0) return false;
        n = pread(memFd_, out, size, static_cast<off_t>(address));
        return n == static_cast<ssize_t>(size);
    }

private:
    pid_t pid_;
    int memFd_ = -1;
};

std::vector<pid_t> ListThreads(pid_t pid) {
    std::vector<pid_t> tids;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!dir) return tids;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        tids.push_back(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
    }
    closedir(dir);
    std::sort(tids.begin(), tids.end());
    return tids;
}

// Seizes and stops every thread, looking again until no new thread has appeared.
class ThreadStopper {
public:
    explicit ThreadStopper(pid_t pid) : pid_(pid) {}
    ~ThreadStopper() {
        for (pid_t tid : attached_) ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    }
    ThreadStopper(const ThreadStopper&) = delete;
    ThreadStopper& operator=(const ThreadStopper&) = delete;

    bool StopAll(std::string* error) {
        std::set<pid_t> seen;
        for (int pass = 0; pass < 8; ++pass) {
            bool added = false;
            for (pid_t tid : ListThreads(pid_)) {
                if (!seen.insert(tid).second) continue;
                added = true;
                if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
                    if (errno == ESRCH) continue;  // the thread ended meanwhile
                    if (error) *error = "cannot trace thread " + std::to_string(tid) + ": " + std::strerror(errno);
                    return false;
                }
                attached_.push_back(tid);
                ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
                int status = 0;
                while (waitpid(tid, &status, __WALL) < 0 && errno == EINTR) {
                }
            }
            if (!added) break;
        }
        if (attached_.empty() && error) *error = "no thread of process " + std::to_string(pid_) + " could be traced";
        return !attached_.empty();
    }
    const std::vector<pid_t>& Threads() const { return attached_; }

private:
    pid_t pid_;
    std::vector<pid_t> attached_;
};

uint32_t MxCsrOf(const uint8_t* fxsave) {
    uint32_t value;
    std::memcpy(&value, fxsave + 24, sizeof(value));
    return value;
}

constexpr uint32_t kFullContext =
    md::kContextControl | md::kContextInteger | md::kContextSegments | md::kContextFloatingPoint;

md::ContextAmd64 ContextFromSignal(const CrashEvent& crash) {
    md::ContextAmd64 c{};
    const uint64_t* g = crash.gregs;
    c.contextFlags = kFullContext;
    c.r8 = g[REG_R8], c.r9 = g[REG_R9], c.r10 = g[REG_R10], c.r11 = g[REG_R11];
    c.r12 = g[REG_R12], c.r13 = g[REG_R13], c.r14 = g[REG_R14], c.r15 = g[REG_R15];
    c.rdi = g[REG_RDI], c.rsi = g[REG_RSI], c.rbp = g[REG_RBP], c.rbx = g[REG_RBX];
    c.rdx = g[REG_RDX], c.rax = g[REG_RAX], c.rcx = g[REG_RCX], c.rsp = g[REG_RSP];
    c.rip = g[REG_RIP];
    c.eFlags = static_cast<uint32_t>(g[REG_EFL]);
    const uint64_t segments = g[REG_CSGSFS];
    c.segCs = static_cast<uint16_t>(segments & 0xffff);
    c.segGs = static_cast<uint16_t>(segments >> 16 & 0xffff);
    c.segFs = static_cast<uint16_t>(segments >> 32 & 0xffff);
    c.segSs = static_cast<uint16_t>(segments >> 48 & 0xffff);
    if (crash.hasFpregs) {
        std::memcpy(c.fltSave, crash.fpregs, sizeof(c.fltSave));
        c.mxCsr = MxCsrOf(crash.fpregs);
    }
    return c;
}

// The thread's registers; `threadPointer` receives its fs base.
bool ContextFromPtrace(pid_t tid, md::ContextAmd64& c, uint64_t& threadPointer) {
    user_regs_struct r{};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &r) != 0) return false;
    threadPointer = r.fs_base;
    c = md::ContextAmd64{};
    c.contextFlags = kFullContext;
    c.rax = r.rax, c.rbx = r.rbx, c.rcx = r.rcx, c.rdx = r.rdx, c.rsi = r.rsi, c.rdi = r.rdi;
    c.rbp = r.rbp, c.rsp = r.rsp, c.r8 = r.r8, c.r9 = r.r9, c.r10 = r.r10, c.r11 = r.r11;
    c.r12 = r.r12, c.r13 = r.r13, c.r14 = r.r14, c.r15 = r.r15, c.rip = r.rip;
    c.eFlags = static_cast<uint32_t>(r.eflags);
    c.segCs = static_cast<uint16_t>(r.cs), c.segDs = static_cast<uint16_t>(r.ds);
    c.segEs = static_cast<uint16_t>(r.es), c.segFs = static_cast<uint16_t>(r.fs);
    c.segGs = static_cast<uint16_t>(r.gs), c.segSs = static_cast<uint16_t>(r.ss);
    user_fpregs_struct fp{};
    static_assert(sizeof(fp) == sizeof(c.fltSave));
    if (ptrace(PTRACE_GETFPREGS, tid, nullptr, &fp) == 0) {
        std::memcpy(c.fltSave, &fp, sizeof(c.fltSave));
        c.mxCsr = fp.mxcsr;
    }
    return true;
}

// The stack kept for a thread: from below its stack pointer (the red zone) up to the top of its stack,
// at most `limit` bytes. The top is the end of the mapping that holds the stack, or the thread's
// control block when that lies in the same mapping above the stack pointer: a thread stack's mapping
// may run on into other memory (a heap block that a stack was carved from, or an anonymous mapping
// the kernel merged with it), and that memory is no stack.
Range StackRange(const std::vector<Mapping>& maps, uint64_t sp, uint64_t threadPointer, size_t limit) {
    const Mapping* m = FindMapping(maps, sp);
    if (!m || !m->readable) return {0, 0};
    uint64_t start = sp >= m->start + kRedZone ? sp - kRedZone : m->start;
    uint64_t top = m->end;
    if (threadPointer > sp && threadPointer < m->end) top = threadPointer;
    uint64_t end = std::min<uint64_t>(top, start + limit);
    return {start, end};
}

// The GNU build id of the ELF image mapped at `base`, read from the process's memory.
std::vector<uint8_t> ReadBuildId(RemoteMemory& memory, uint64_t base) {
    Elf64_Ehdr header{};
    if (!memory.Read(base, &header, sizeof(header))) return {};
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum > 128) return {};
    std::vector<Elf64_Phdr> headers(header.e_phnum);
    if (!memory.Read(base + header.e_phoff, headers.data(), headers.size() * sizeof(Elf64_Phdr))) return {};
    uint64_t firstLoad = UINT64_MAX;
    for (const Elf64_Phdr& ph : headers) {
        if (ph.p_type == PT_LOAD) firstLoad = std::min<uint64_t>(firstLoad, ph.p_vaddr & ~(kPageSize - 1));
    }
    if (firstLoad == UINT64_MAX) return {};
    const uint64_t bias = base - firstLoad;
    for (const Elf64_Phdr& ph : headers) {
        if (ph.p_type != PT_NOTE || ph.p_memsz == 0 || ph.p_memsz > 65536) continue;
        std::string notes(ph.p_memsz, '\0');
        if (!memory.Read(bias + ph.p_vaddr, notes.data(), notes.size())) continue;
        size_t pos = 0;
        while (pos + sizeof(Elf64_Nhdr) <= notes.size()) {
            Elf64_Nhdr note;
            std::memcpy(&note, notes.data() + pos, sizeof(note));
            pos += sizeof(note);
            const size_t nameSize = (note.n_namesz + 3u) & ~3u;
            const size_t descSize = (note.n_descsz + 3u) & ~3u;
            if (nameSize > notes.size() - pos || descSize > notes.size() - pos - nameSize) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(notes.data() + pos, "GNU", 4) == 0) {
                const auto* desc = reinterpret_cast<const uint8_t*>(notes.data() + pos + nameSize);
                return std::vector<uint8_t>(desc, desc + note.n_descsz);
            }
            pos += nameSize + descSize;
        }
    }
    return {};
}

// The ELF files mapped into the process: one module from each mapping at file offset 0 to the last
// following mapping of the same file.
std::vector<ModuleRecord> FindModules(const std::vector<Mapping>& maps, RemoteMemory& memory) {
    std::vector<ModuleRecord> modules;
    for (size_t i = 0; i < maps.size(); ++i) {
        const Mapping& m = maps[i];
        if (m.offset != 0 || m.inode == 0 || m.path.empty() || m.path[0] != '/' || !m.readable) continue;
        char magic[SELFMAG];
        if (!memory.Read(m.start, magic, sizeof(magic)) || std::memcmp(magic, ELFMAG, SELFMAG) != 0) continue;
        ModuleRecord module;
        module.path = m.path;
        module.base = m.start;
        module.end = m.end;
        for (size_t j = i + 1; j < maps.size(); ++j) {
            if (maps[j].path == m.path) {
                if (maps[j].offset == 0) break;  // another mapping of the file from its start
                module.end = maps[j].end;
            } else if (!maps[j].path.empty()) {
                break;
            }
            // An anonymous mapping (the image's zero-filled data) may lie between its segments.
        }
        module.buildId = ReadBuildId(memory, module.base);
        modules.push_back(std::move(module));
    }
    return modules;
}

// Merges touching and overlapping ranges.
std::vector<Range> MergeRanges(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> merged;
    for (const Range& r : ranges) {
        if (r.end <= r.start) continue;
        if (!merged.empty() && r.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, r.end);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

// Reads the ranges; a range that cannot be read whole is read page by page and keeps what it can.
std::vector<MemoryChunk> ReadRanges(RemoteMemory& memory, const std::vector<Range>& ranges) {
    std::vector<MemoryChunk> chunks;
    for (const Range& r : ranges) {
        MemoryChunk chunk{r.start, std::string(r.end - r.start, '\0')};
        if (memory.Read(r.start, chunk.bytes.data(), chunk.bytes.size())) {
            chunks.push_back(std::move(chunk));
            continue;
        }
        MemoryChunk current{0, {}};
        for (uint64_t at = r.start; at < r.end;) {
            uint64_t next = std::min<uint64_t>(r.end, (at & ~(kPageSize - 1)) + kPageSize);
            std::string piece(next - at, '\0');
            if (memory.Read(at, piece.data(), piece.size())) {
                if (current.bytes.empty()) current.start = at;
                current.bytes += piece;
            } else if (!current.bytes.empty()) {
                chunks.push_back(std::move(current));
                current = MemoryChunk{0, {}};
            }
            at = next;
        }
        if (!current.bytes.empty()) chunks.push_back(std::move(current));
    }
    return chunks;
}

// The file being built: every record is appended and addressed by its offset.
class DumpBuffer {
public:
    uint32_t Append(const void* data, size_t size) {
        uint32_t rva = static_cast<uint32_t>(bytes_.size());
        bytes_.append(static_cast<const char*>(data), size);
        return rva;
    }
    template <class T>
    uint32_t AppendRecord(const T& record) {
        return Append(&record, sizeof(record));
    }
    uint32_t Reserve(size_t size) {
        uint32_t rva = static_cast<uint32_t>(bytes_.size());
        bytes_.append(size, '\0');
        return rva;
    }
    template <class T>
    void Patch(uint32_t rva, const T& record) {
        std::memcpy(bytes_.data() + rva, &record, sizeof(record));
    }
    void Align(size_t alignment) {
        while (bytes_.size() % alignment) bytes_.push_back('\0');
    }
    // A length-prefixed UTF-16 string with its terminating zero.
    uint32_t AppendString(std::string_view utf8) {
        Align(4);
        std::u16string text = Utf8ToWide(utf8);
        uint32_t length = static_cast<uint32_t>(text.size() * 2);
        uint32_t rva = Append(&length, sizeof(length));
        Append(text.data(), text.size() * 2);
        char16_t zero = 0;
        Append(&zero, sizeof(zero));
        return rva;
    }
    size_t Size() const { return bytes_.size(); }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

md::SystemInfo MakeSystemInfo() {
    md::SystemInfo info{};
    info.processorArchitecture = md::kProcessorArchitectureAmd64;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        std::memcpy(info.vendorId, &ebx, 4);
        std::memcpy(info.vendorId + 4, &edx, 4);
        std::memcpy(info.vendorId + 8, &ecx, 4);
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        unsigned family = eax >> 8 & 0xf;
        unsigned model = eax >> 4 & 0xf;
        if (family == 0xf) family += eax >> 20 & 0xff;
        if (family == 6 || family >= 0xf) model |= (eax >> 16 & 0xf) << 4;
        info.processorLevel = static_cast<uint16_t>(family);
        info.processorRevision = static_cast<uint16_t>(model << 8 | (eax & 0xf));
        info.versionInformation = eax;
        info.featureInformation = edx;
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) info.amdExtendedCpuFeatures = ebx;
    long processors = sysconf(_SC_NPROCESSORS_CONF);
    info.numberOfProcessors = static_cast<uint8_t>(std::clamp<long>(processors, 1, 255));
    info.platformId = md::kPlatformLinux;
    utsname name{};
    if (uname(&name) == 0) {
        unsigned major = 0, minor = 0, build = 0;
        std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
        info.majorVersion = major;
        info.minorVersion = minor;
        info.buildNumber = build;
    }
    return info;
}

std::string SystemDescription() {
    utsname name{};
    if (uname(&name) != 0) return "Linux";
    // The host name stays out of the dump.
    return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// What the dump holds of the process, read while its threads are stopped.
struct ProcessSnapshot {
    std::vector<ThreadRecord> threads;  // the crashing thread's among them
    std::vector<ModuleRecord> modules;
    // The stacks, the memory their words and the registers point at, the code around the fault.
    std::vector<MemoryChunk> chunks;
    std::string mapsText, statusText, cmdline;
};

// Every stopped thread with its registers and stack, and the crashing thread in any case (first
// when it could not be traced): its registers are those of the fault, not of its signal handler.
std::vector<ThreadRecord> ReadThreads(const std::vector<pid_t>& tids, const std::vector<Mapping>& maps,
                                      const CrashEvent& crash, size_t maxStackBytes) {
    std::vector<ThreadRecord> threads;
    for (pid_t tid : tids) {
        ThreadRecord thread;
        thread.tid = tid;
        if (!ContextFromPtrace(tid, thread.context, thread.threadPointer) && tid != crash.tid) continue;
        if (tid == crash.tid) thread.context = ContextFromSignal(crash);
        thread.stack = StackRange(maps, thread.context.rsp, thread.threadPointer, maxStackBytes);
        threads.push_back(thread);
    }
    if (std::none_of(threads.begin(), threads.end(), [&](const ThreadRecord& t) { return t.tid == crash.tid; })) {
        ThreadRecord thread;
        thread.tid = crash.tid;
        thread.context = ContextFromSignal(crash);
        thread.stack = StackRange(maps, thread.context.rsp, 0, maxStackBytes);
        threads.insert(threads.begin(), thread);
    }
    return threads;
}

// The stacks share one budget, the crashing thread's first, so that a process of many threads still
// makes a dump of a bounded size: each stack is cut to what is left of it.
void ShareStackBudget(std::vector<ThreadRecord>& threads, pid_t crashTid, uint64_t budget) {
    auto allot = [&budget](ThreadRecord& t) {
        const uint64_t size = std::min<uint64_t>(t.stack.end - t.stack.start, budget);
        t.stack.end = t.stack.start + size;
        budget -= size;
    };
    for (ThreadRecord& t : threads) {
        if (t.tid == crashTid) allot(t);
    }
    for (ThreadRecord& t : threads) {
        if (t.tid != crashTid) allot(t);
    }
}

// The words that may point somewhere, sorted and once each: every register and every aligned word of
// the stacks read.
std::vector<uint64_t> PointerCandidates(const std::vector<ThreadRecord>& threads,
                                        const std::vector<MemoryChunk>& stacks) {
    std::vector<uint64_t> words;
    for (const ThreadRecord& t : threads) {
        const md::ContextAmd64& c = t.context;
        for (uint64_t v : {c.rax, c.rbx, c.rcx, c.rdx, c.rsi, c.rdi, c.rbp, c.rsp, c.r8, c.r9, c.r10, c.r11, c.r12,
                           c.r13, c.r14, c.r15, c.rip}) {
            words.push_back(v);
        }
    }
    for (const MemoryChunk& c : stacks) {
        for (size_t i = 0; i + 8 <= c.bytes.size(); i += 8) {
            uint64_t v;
            std::memcpy(&v, c.bytes.data() + i, sizeof(v));
            words.push_back(v);
        }
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// Follows the words: a module a word points into is marked as referenced by memory, and the first
// bytes a word points at in writable memory join `wanted`, until `budget` bytes are taken.
void FollowPointers(const std::vector<uint64_t>& words, const std::vector<Mapping>& maps,
                    std::vector<ModuleRecord>& modules, size_t budget, std::vector<Range>& wanted) {
    size_t taken = 0;
    for (uint64_t v : words) {
        auto module = std::upper_bound(modules.begin(), modules.end(), v,
                                       [](uint64_t a, const ModuleRecord& m) { return a < m.base; });
        if (module != modules.begin() && v < std::prev(module)->end) {
            std::prev(module)->writeFlags |= kModuleReferencedByMemory;
        }
        const Mapping* m = FindMapping(maps, v);
        if (!m || !m->readable || !m->writable || taken >= budget) continue;
        Range r{v, std::min(m->end, v + kPointedAtBytes)};
        wanted.push_back(r);
        taken += r.end - r.start;
    }
}

// Stops every thread of the crashed process, reads what the dump holds and lets the threads go
// again (also when it fails). False, with the reason in `*error`, when no thread could be stopped.
bool CaptureProcess(const CrashEvent& crash, const MinidumpOptions& options, ProcessSnapshot& snapshot,
                    std::string* error) {
    const std::string proc = "/proc/" + std::to_string(crash.pid);
    ThreadStopper stopper(crash.pid);
    if (!stopper.StopAll(error)) return false;
    RemoteMemory memory(crash.pid);
    snapshot.mapsText = ReadWholeFile(proc + "/maps");
    snapshot.statusText = ReadWholeFile(proc + "/status");
    snapshot.cmdline = ReadWholeFile(proc + "/cmdline");
    const std::vector<Mapping> maps = ParseMaps(snapshot.mapsText);

    snapshot.threads = ReadThreads(stopper.Threads(), maps, crash, options.maxStackBytes);
    ShareStackBudget(snapshot.threads, crash.tid, options.maxTotalStackBytes);
    std::vector<Range> wanted;
    std::vector<MemoryChunk> stacks;
    for (const ThreadRecord& t : snapshot.threads) {
        wanted.push_back(t.stack);
        for (MemoryChunk& c : ReadRanges(memory, {t.stack})) stacks.push_back(std::move(c));
    }
    const std::vector<uint64_t> words = PointerCandidates(snapshot.threads, stacks);
    snapshot.modules = FindModules(maps, memory);
    FollowPointers(words, maps, snapshot.modules, options.maxIndirectBytes, wanted);
    const uint64_t ip = ContextFromSignal(crash).rip;
    if (const Mapping* m = FindMapping(maps, ip); m && m->readable) {
        wanted.push_back({std::max(m->start, ip >= kAroundInstruction ? ip - kAroundInstruction : 0),
                          std::min(m->end, ip + kAroundInstruction)});
    }
    snapshot.chunks = ReadRanges(memory, MergeRanges(std::move(wanted)));
    return true;
}

// The modules the filter keeps (every module without a filter).
void FilterModules(std::vector<ModuleRecord>& modules, const MinidumpOptions& options) {
    if (options.moduleFilter) {
        for (ModuleRecord& m : modules) options.moduleFilter(m.path, m.writeFlags);
    }
    modules.erase(std::remove_if(modules.begin(), modules.end(),
                                 [](const ModuleRecord& m) { return !(m.writeFlags & kModuleWriteModule); }),
                  modules.end());
}

// The dump's file laid out stream by stream: the header and the directory are reserved first and
// filled in by Finish, once every stream has its place.
class DumpLayout {
public:
    DumpLayout()
        : headerRva_(out_.Reserve(sizeof(md::Header))), directoryRva_(out_.Reserve(kStreams * sizeof(md::Directory))) {}

    void AddSystemInfo() {
        md::SystemInfo system = MakeSystemInfo();
        out_.Align(8);
        const uint32_t systemRva = out_.Reserve(sizeof(system));
        system.csdVersionRva = out_.AppendString(SystemDescription());
        out_.Patch(systemRva, system);
        directory_.push_back({md::kSystemInfoStream, {sizeof(system), systemRva}});
    }

    // The memory bytes come first, so that the thread list can point its stacks into them.
    void AddMemory(const std::vector<MemoryChunk>& chunks) {
        for (const MemoryChunk& c : chunks) {
            out_.Align(16);
            uint32_t rva = out_.Append(c.bytes.data(), c.bytes.size());
            memoryList_.push_back({c.start, {static_cast<uint32_t>(c.bytes.size()), rva}});
        }
    }

    // The contexts and the thread list; the crashing thread's context is kept for the exception.
    void AddThreadList(const std::vector<ThreadRecord>& threads, pid_t crashTid) {
        std::vector<md::Thread> threadList;
        for (const ThreadRecord& t : threads) {
            out_.Align(16);
            uint32_t rva = out_.AppendRecord(t.context);
            md::Thread entry{};
            entry.threadId = static_cast<uint32_t>(t.tid);
            entry.stack = Locate(t.stack);
            entry.threadContext = {sizeof(md::ContextAmd64), rva};
            if (t.tid == crashTid) crashContext_ = entry.threadContext;
            threadList.push_back(entry);
        }
        AddList(md::kThreadListStream, threadList);
    }

    // The modules' names and build ids, then the list.
    void AddModuleList(const std::vector<ModuleRecord>& modules) {
        std::vector<md::Module> moduleList;
        for (const ModuleRecord& m : modules) {
            md::Module entry{};
            entry.baseOfImage = m.base;
            entry.sizeOfImage = static_cast<uint32_t>(std::min<uint64_t>(m.end - m.base, UINT32_MAX));
            entry.moduleNameRva = out_.AppendString(m.path);
            if (!m.buildId.empty()) {
                out_.Align(4);
                uint32_t signature = md::kElfBuildIdSignature;
                uint32_t rva = out_.Append(&signature, sizeof(signature));
                out_.Append(m.buildId.data(), m.buildId.size());
                entry.cvRecord = {static_cast<uint32_t>(4 + m.buildId.size()), rva};
            }
            moduleList.push_back(entry);
        }
        AddList(md::kModuleListStream, moduleList);
    }

    void AddMemoryList() { AddList(md::kMemoryListStream, memoryList_); }

    void AddException(const CrashEvent& crash) {
        md::ExceptionStream exception{};
        exception.threadId = static_cast<uint32_t>(crash.tid);
        exception.exceptionRecord.exceptionCode = static_cast<uint32_t>(crash.signal);
        exception.exceptionRecord.exceptionFlags = static_cast<uint32_t>(crash.code);
        exception.exceptionRecord.exceptionAddress = crash.faultAddress;
        exception.threadContext = crashContext_;
        out_.Align(8);
        directory_.push_back({md::kExceptionStream, {sizeof(exception), out_.AppendRecord(exception)}});
    }

    // One of the Linux streams: a text of /proc as it was read.
    void AddText(uint32_t type, const std::string& text) {
        out_.Align(4);
        directory_.push_back({type, {static_cast<uint32_t>(text.size()), out_.Append(text.data(), text.size())}});
    }

    // The header and the directory. False, with the reason in `*error`, when the dump would be too
    // large for its 32-bit offsets.
    bool Finish(std::string* error) {
        if (out_.Size() > UINT32_MAX) {
            if (error) *error = "the dump would exceed 4 GiB";
            return false;
        }
        md::Header header{};
        header.signature = md::kSignature;
        header.version = md::kVersion;
        header.numberOfStreams = static_cast<uint32_t>(directory_.size());
        header.streamDirectoryRva = directoryRva_;
        header.timeDateStamp = static_cast<uint32_t>(time(nullptr));
        header.flags = md::kScanMemory | md::kWithIndirectlyReferencedMemory;
        out_.Patch(headerRva_, header);
        for (size_t i = 0; i < directory_.size() && i < kStreams; ++i) {
            out_.Patch(directoryRva_ + static_cast<uint32_t>(i * sizeof(md::Directory)), directory_[i]);
        }
        return true;
    }

    const std::string& Bytes() const { return out_.Bytes(); }

private:
    static constexpr uint32_t kStreams = 8;

    // A list stream: its count, then its entries.
    template <class Entry>
    void AddList(uint32_t type, const std::vector<Entry>& entries) {
        out_.Align(8);
        uint32_t count = static_cast<uint32_t>(entries.size());
        uint32_t rva = out_.Append(&count, sizeof(count));
        out_.Append(entries.data(), entries.size() * sizeof(Entry));
        directory_.push_back({type, {static_cast<uint32_t>(4 + entries.size() * sizeof(Entry)), rva}});
    }

    // Where the bytes of a range stand in the memory already written.
    md::MemoryDescriptor Locate(const Range& r) const {
        for (const md::MemoryDescriptor& d : memoryList_) {
            if (r.start >= d.startOfMemoryRange && r.start < d.startOfMemoryRange + d.memory.dataSize) {
                uint64_t offset = r.start - d.startOfMemoryRange;
                uint64_t size = std::min<uint64_t>(r.end - r.start, d.memory.dataSize - offset);
                return {r.start, {static_cast<uint32_t>(size), d.memory.rva + static_cast<uint32_t>(offset)}};
            }
        }
        return {r.start, {0, 0}};
    }

    DumpBuffer out_;
    const uint32_t headerRva_;
    const uint32_t directoryRva_;
    std::vector<md::Directory> directory_;
    std::vector<md::MemoryDescriptor> memoryList_;
    md::Location crashContext_{0, 0};
};

}  // namespace

bool WriteMinidump(int fd, const CrashEvent& crash, const MinidumpOptions& options, std::string* error) {
    ProcessSnapshot snapshot;
    if (!CaptureProcess(crash, options, snapshot, error)) return false;
    FilterModules(snapshot.modules, options);

    DumpLayout dump;
    dump.AddSystemInfo();
    dump.AddMemory(snapshot.chunks);
    dump.AddThreadList(snapshot.threads, crash.tid);
    dump.AddModuleList(snapshot.modules);
    dump.AddMemoryList();
    dump.AddException(crash);
    dump.AddText(md::kLinuxProcStatusStream, snapshot.statusText);
    dump.AddText(md::kLinuxCmdLineStream, snapshot.cmdline);
    dump.AddText(md::kLinuxMapsStream, snapshot.mapsText);
    if (!dump.Finish(error)) return false;
    if (!WriteAll(fd, dump.Bytes())) {
        if (error) *error = std::string("cannot write the dump: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace platform
