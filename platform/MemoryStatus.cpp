#include "platform/MemoryStatus.h"

#include <sys/resource.h>

#include <algorithm>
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

// The whole text of a small file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A limit file's number; kNoMemoryLimit for "max", an unreadable file or a
// text that is no number.
std::uint64_t ReadLimitFile(const std::string& path)
{
    const std::string text = ReadSmallFile(path);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || text[0] == '-')
        return kNoMemoryLimit;
    return value;
}

// The group's path in the hierarchy of the memory controller, and the
// folder the hierarchy is mounted on; false without one.
bool FindMemoryGroup(const std::string& root, std::string& mount, std::string& path)
{
    std::istringstream lines(ReadSmallFile(root + "/proc/self/cgroup"));
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string controller;
        std::istringstream list(controllers);
        bool memory = false;
        while (std::getline(list, controller, ','))
            memory = memory || controller == "memory";
        if (memory) {
            // Version 1 names the controller; it wins over the unified line.
            mount = root + "/sys/fs/cgroup/memory";
            path = line.substr(second + 1);
            return true;
        }
        if (controllers.empty() && line.compare(0, first, "0") == 0) {
            mount = root + "/sys/fs/cgroup";
            path = line.substr(second + 1);
            found = true;
        }
    }
    return found;
}

} // namespace

ProcessMemoryLimits ReadProcessMemoryLimits(const std::string& root)
{
    ProcessMemoryLimits limits;
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        limits.addressSpaceLimit = addressSpace.rlim_cur;
        const std::string status = ReadSmallFile(root + "/proc/self/status");
        for (const char* line = status.c_str(); line != nullptr && *line != '\0';) {
            std::uint64_t value = 0;
            if (ReadField(line, "VmSize", value))
                limits.addressSpaceUsed = value;
            line = std::strchr(line, '\n');
            if (line != nullptr)
                ++line;
        }
    }

    std::string mount, path;
    if (!FindMemoryGroup(root, mount, path))
        return limits;
    const bool version1 = mount.size() >= 7 && mount.compare(mount.size() - 7, 7, "/memory") == 0;
    const char* limitName = version1 ? "/memory.limit_in_bytes" : "/memory.max";
    const char* usageName = version1 ? "/memory.usage_in_bytes" : "/memory.current";
    // From the process's own group up to the root of the hierarchy: a
    // parent's limit binds its children too.
    std::uint64_t leastRoom = kNoMemoryLimit;
    while (true) {
        const std::string folder = mount + (path == "/" ? "" : path);
        const std::uint64_t limit = ReadLimitFile(folder + limitName);
        if (limit != kNoMemoryLimit) {
            const std::uint64_t used = ReadLimitFile(folder + usageName);
            const std::uint64_t usedKnown = used == kNoMemoryLimit ? 0 : used;
            const std::uint64_t room = limit > usedKnown ? limit - usedKnown : 0;
            if (room < leastRoom) {
                leastRoom = room;
                limits.groupLimit = limit;
                limits.groupUsed = usedKnown;
            }
        }
        if (path.empty() || path == "/")
            break;
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
    return limits;
}

MemoryStatus ApplyProcessLimits(MemoryStatus machine, const ProcessMemoryLimits& limits)
{
    const auto room = [](std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; };
    if (limits.groupLimit != kNoMemoryLimit) {
        machine.totalPhysical = std::min(machine.totalPhysical, limits.groupLimit);
        machine.availablePhysical = std::min(machine.availablePhysical, room(limits.groupLimit, limits.groupUsed));
    }
    if (limits.addressSpaceLimit != kNoMemoryLimit) {
        // Swap is no way around the address space: it holds both.
        const std::uint64_t space = room(limits.addressSpaceLimit, limits.addressSpaceUsed);
        machine.availablePhysical = std::min(machine.availablePhysical, space);
        machine.availableSwap = std::min(machine.availableSwap, space - machine.availablePhysical);
    }
    return machine;
}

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
    return ApplyProcessLimits(ParseMemInfo(ReadSmallFile("/proc/meminfo").c_str()), ReadProcessMemoryLimits(""));
}

void SetMemoryStatusSource(std::function<MemoryStatus()> source)
{
    std::lock_guard lock(sourceMutex);
    sourceOverride = std::move(source);
}

} // namespace kx
