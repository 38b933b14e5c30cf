// Writes the minidump of a crashed process from outside it (the crash handler process): attaches to
// every thread with ptrace, reads registers and memory, detaches, and writes header and directory,
// system information (Linux on x86-64), the thread list with each thread's registers and stack memory,
// the module list with each ELF module's path, base, size and GNU build id, the exception stream (the
// signal as the exception code, its si_code as the flags, the fault address), the memory list, and the
// Linux maps, status and command-line streams.
//
// The dump holds what its type says and no more: each thread's stack (from its stack pointer to the top
// of its stack, never the memory that lies beyond it), the memory that stack words and registers point
// at (the first 64 bytes from each address into writable memory, never the bytes before it), bounded
// in all, and 256 bytes around the crashing instruction. Memory that no stack word or register points
// at, such as the heap blocks that hold a login's answer, stays out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/CrashCapture.h"

namespace platform {

// A module's write flags as the module filter sees them.
constexpr uint32_t kModuleWriteModule = 0x0001;
constexpr uint32_t kModuleReferencedByMemory = 0x0010;

struct MinidumpOptions {
    // Called for every ELF module of the process with its path and write flags (kModuleWriteModule,
    // plus kModuleReferencedByMemory when a register or a stack word of some thread points into it);
    // the module is written when kModuleWriteModule is still set afterwards. None: every module.
    std::function<void(const std::string& path, uint32_t& writeFlags)> moduleFilter;
    // Stack bytes kept per thread, from its stack pointer (less the red zone) upwards.
    size_t maxStackBytes = 256 * 1024;
    // Stack bytes kept of all threads together, the crashing thread's first: with the bound below, a
    // dump stays well under 64 MiB however many threads the process has.
    size_t maxTotalStackBytes = 32 * 1024 * 1024;
    // Upper bound of the memory kept for what stack words point into.
    size_t maxIndirectBytes = 4 * 1024 * 1024;
};

// Writes the dump of `crash` (a process this process may trace) to the open file `fd`. False, with
// the reason in `*error`, when the threads cannot be attached or the file cannot be written; the
// threads are detached in every case.
bool WriteMinidump(int fd, const CrashEvent& crash, const MinidumpOptions& options, std::string* error);

}  // namespace platform
