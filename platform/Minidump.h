// The minidump file format: the records a crash dump is made of, as debuggers (lldb's "-c") and crash
// services read them, for Linux on x86-64. All numbers are little-endian; a location is a byte size
// and an offset from the start of the file (an "RVA"). The records keep the packing of the format:
// several are 4-byte packed although they hold 64-bit fields.
//
// The readers at the end take bytes from anywhere (a dump on disk may be cut short or edited), so they
// check every offset and size against the file before they read or hand out a pointer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::minidump {

constexpr uint32_t kSignature = 0x504d444d;  // "MDMP"
constexpr uint32_t kVersion = 0xa793;

// Stream types.
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kMemoryListStream = 5;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
// Linux streams: the raw text of a file of /proc.
constexpr uint32_t kLinuxProcStatusStream = 0x47670004;  // /proc/<pid>/status
constexpr uint32_t kLinuxCmdLineStream = 0x47670006;     // /proc/<pid>/cmdline
constexpr uint32_t kLinuxMapsStream = 0x47670009;        // /proc/<pid>/maps

// Dump types (the header's flags): stacks scanned for the modules they reference, plus the memory
// that stack words point into.
constexpr uint64_t kScanMemory = 0x10;
constexpr uint64_t kWithIndirectlyReferencedMemory = 0x40;

// System information values.
constexpr uint16_t kProcessorArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;

// The code-view record of an ELF module: this signature ("BpEL"), then the GNU build id's bytes.
constexpr uint32_t kElfBuildIdSignature = 0x4270454c;

#pragma pack(push, 4)

struct Location {
    uint32_t dataSize;
    uint32_t rva;
};
static_assert(sizeof(Location) == 8);

struct Header {
    uint32_t signature;
    uint32_t version;
    uint32_t numberOfStreams;
    uint32_t streamDirectoryRva;
    uint32_t checksum;
    uint32_t timeDateStamp;
    uint64_t flags;
};
static_assert(sizeof(Header) == 32);

struct Directory {
    uint32_t streamType;
    Location location;
};
static_assert(sizeof(Directory) == 12);

struct MemoryDescriptor {
    uint64_t startOfMemoryRange;
    Location memory;
};
static_assert(sizeof(MemoryDescriptor) == 16);

struct Thread {
    uint32_t threadId;
    uint32_t suspendCount;
    uint32_t priorityClass;
    uint32_t priority;
    uint64_t teb;
    MemoryDescriptor stack;
    Location threadContext;
};
static_assert(sizeof(Thread) == 48);

struct FixedFileInfo {
    uint32_t fields[13];
};
static_assert(sizeof(FixedFileInfo) == 52);

struct Module {
    uint64_t baseOfImage;
    uint32_t sizeOfImage;
    uint32_t checksum;
    uint32_t timeDateStamp;
    uint32_t moduleNameRva;
    FixedFileInfo versionInfo;
    Location cvRecord;
    Location miscRecord;
    uint64_t reserved0;
    uint64_t reserved1;
};
static_assert(sizeof(Module) == 108);

struct ExceptionRecord {
    uint32_t exceptionCode;
    uint32_t exceptionFlags;
    uint64_t exceptionRecord;
    uint64_t exceptionAddress;
    uint32_t numberParameters;
    uint32_t unusedAlignment;
    uint64_t exceptionInformation[15];
};
static_assert(sizeof(ExceptionRecord) == 152);

struct ExceptionStream {
    uint32_t threadId;
    uint32_t unusedAlignment;
    ExceptionRecord exceptionRecord;
    Location threadContext;
};
static_assert(sizeof(ExceptionStream) == 168);

struct SystemInfo {
    uint16_t processorArchitecture;
    uint16_t processorLevel;
    uint16_t processorRevision;
    uint8_t numberOfProcessors;
    uint8_t productType;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    uint32_t csdVersionRva;
    uint16_t suiteMask;
    uint16_t reserved2;
    char vendorId[12];
    uint32_t versionInformation;
    uint32_t featureInformation;
    uint32_t amdExtendedCpuFeatures;
};
static_assert(sizeof(SystemInfo) == 56);

#pragma pack(pop)

// The register context of an x86-64 thread, in the layout the format shares with Windows.
struct alignas(16) ContextAmd64 {
    uint64_t p1Home, p2Home, p3Home, p4Home, p5Home, p6Home;
    uint32_t contextFlags;
    uint32_t mxCsr;
    uint16_t segCs, segDs, segEs, segFs, segGs, segSs;
    uint32_t eFlags;
    uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    uint8_t fltSave[512];  // the FXSAVE area: x87, MXCSR and the XMM registers
    uint8_t vectorRegister[26 * 16];
    uint64_t vectorControl;
    uint64_t debugControl;
    uint64_t lastBranchToRip, lastBranchFromRip, lastExceptionToRip, lastExceptionFromRip;
};
static_assert(sizeof(ContextAmd64) == 1232);
static_assert(offsetof(ContextAmd64, contextFlags) == 0x30);
static_assert(offsetof(ContextAmd64, rax) == 0x78);
static_assert(offsetof(ContextAmd64, rip) == 0xf8);
static_assert(offsetof(ContextAmd64, fltSave) == 0x100);

constexpr uint32_t kContextAmd64 = 0x00100000;
constexpr uint32_t kContextControl = kContextAmd64 | 0x1;
constexpr uint32_t kContextInteger = kContextAmd64 | 0x2;
constexpr uint32_t kContextSegments = kContextAmd64 | 0x4;
constexpr uint32_t kContextFloatingPoint = kContextAmd64 | 0x8;

// Finds a stream of the dump in `data` (the whole file): true with `stream` pointing at its bytes
// inside `data` and `streamSize` its size, when the header is a minidump's and the directory names
// the stream within the file. The first stream of that type counts.
bool MiniDumpReadDumpStream(const void* data, size_t size, uint32_t streamType, const void** stream,
                            uint32_t* streamSize);

// The exception code (the signal, on Linux) of a dump's exception stream; false when the dump has
// none or it is cut short.
bool ReadExceptionCode(const void* data, size_t size, uint32_t* code);
// The same, of a dump file of `size` bytes open as `fd`: only its header, its directory and the
// exception stream are read, so a dump file is never held in memory whole.
bool ReadExceptionCodeFromFile(int fd, uint64_t size, uint32_t* code);

}  // namespace platform::minidump
