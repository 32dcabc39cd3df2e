#include "platform/MemoryStatus.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace kx {

namespace {

std::mutex sourceMutex;
std::function<MemoryStatus()> sourceOverride;

// A "Name:   1234 kB" line's value in bytes, or false when the line is not name.
bool ReadField(const char* line, const char* name, std::uint64_t& bytes)
{
    std::size_t length = std::strlen(name);
    if (std::strncmp(line, name, length) != 0 || line[length] != ':')
        return false;
    char* end = nullptr;
    unsigned long long value = std::strtoull(line + length + 1, &end, 10);
    // Every size field of meminfo is in kB; a field without the unit is a count.
    bytes = std::strstr(end, "kB") != nullptr ? value * 1024ULL : value;
    return true;
}

} // namespace

MemoryStatus ParseMemInfo(const char* text)
{
    MemoryStatus status;
    std::uint64_t memFree = 0;
    bool haveAvailable = false;
    const char* line = text;
    while (line != nullptr && *line != '\0') {
        std::uint64_t value = 0;
        if (ReadField(line, "MemTotal", value))
            status.totalPhysical = value;
        else if (ReadField(line, "MemAvailable", value)) {
            status.availablePhysical = value;
            haveAvailable = true;
        } else if (ReadField(line, "MemFree", value))
            memFree = value;
        else if (ReadField(line, "SwapTotal", value))
            status.totalSwap = value;
        else if (ReadField(line, "SwapFree", value))
            status.availableSwap = value;
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    // Kernels before 3.14 do not report MemAvailable; free memory is the
    // cautious stand-in.
    if (!haveAvailable)
        status.availablePhysical = memFree;
    return status;
}

MemoryStatus QueryMemoryStatus()
{
    {
        std::lock_guard lock(sourceMutex);
        if (sourceOverride)
            return sourceOverride();
    }
    std::ifstream in("/proc/meminfo");
    std::stringstream text;
    text << in.rdbuf();
    return ParseMemInfo(text.str().c_str());
}

void SetMemoryStatusSource(std::function<MemoryStatus()> source)
{
    std::lock_guard lock(sourceMutex);
    sourceOverride = std::move(source);
}

} // namespace kx
