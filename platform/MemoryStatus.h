#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How much memory the machine has and how much is free, for the questions
// asked before a calculation or a read that needs a lot of it.
namespace kx {

struct MemoryStatus {
    std::uint64_t totalPhysical = 0;     // bytes
    std::uint64_t availablePhysical = 0; // bytes a new allocation can have without swapping
    std::uint64_t totalSwap = 0;         // bytes
    std::uint64_t availableSwap = 0;     // bytes
};

// The current status: from /proc/meminfo narrowed to this process's limits,
// or from the source a test set.
MemoryStatus QueryMemoryStatus();

// Replaces the status source (tests script it); an empty function restores
// /proc/meminfo.
void SetMemoryStatusSource(std::function<MemoryStatus()> source);

// Parses the text of /proc/meminfo; fields it lacks stay 0.
MemoryStatus ParseMemInfo(const char* text);

// What this process may have beyond the machine's memory: its address-space
// limit (setrlimit RLIMIT_AS) and its control group's memory limit, with
// what it uses of each; kNoMemoryLimit where there is none.
inline constexpr std::uint64_t kNoMemoryLimit = UINT64_MAX;
struct ProcessMemoryLimits {
    std::uint64_t addressSpaceLimit = kNoMemoryLimit; // bytes
    std::uint64_t addressSpaceUsed = 0;               // bytes of virtual memory mapped now
    std::uint64_t groupLimit = kNoMemoryLimit;        // bytes
    std::uint64_t groupUsed = 0;                      // bytes the group uses now
};

// The limits of this process, the files read below root: "" for the
// running system, a folder holding proc/self/cgroup, proc/self/status and
// sys/fs/cgroup/... for a test. The control group (version 2 memory.max and
// memory.current, version 1 memory.limit_in_bytes and memory.usage_in_bytes)
// and its ancestors each set a limit; the one leaving the least room counts.
// The address-space limit is the process's own.
ProcessMemoryLimits ReadProcessMemoryLimits(const std::string& root);

// The machine's status narrowed to what the limits leave this process: no
// more memory than the group and the address space have room for, and no
// swap beyond the address space's room.
MemoryStatus ApplyProcessLimits(MemoryStatus machine, const ProcessMemoryLimits& limits);

} // namespace kx
