#pragma once

#include <cstdint>
#include <functional>

// How much memory the machine has and how much is free, for the questions
// asked before a calculation or a read that needs a lot of it.
namespace kx {

struct MemoryStatus {
    std::uint64_t totalPhysical = 0;     // bytes
    std::uint64_t availablePhysical = 0; // bytes a new allocation can have without swapping
    std::uint64_t totalSwap = 0;         // bytes
    std::uint64_t availableSwap = 0;     // bytes
};

// The current status: from /proc/meminfo, or from the source a test set.
MemoryStatus QueryMemoryStatus();

// Replaces the status source (tests script it); an empty function restores
// /proc/meminfo.
void SetMemoryStatusSource(std::function<MemoryStatus()> source);

// Parses the text of /proc/meminfo; fields it lacks stay 0.
MemoryStatus ParseMemInfo(const char* text);

} // namespace kx
