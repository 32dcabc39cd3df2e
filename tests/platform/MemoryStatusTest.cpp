/*
 * Checks how the memory figures are built up, from plain text to a live process. Meminfo text
 * gives the machine's numbers, fixture folders give the control group limits, and
 * ApplyProcessLimits combines the two into what this process can still use. QueryMemoryStatus is
 * tested with a scripted source and, in a child process, with a real address-space limit. The
 * scripted source is shared by the whole process, so a test that sets it must also clear it.
 */
#include "platform/MemoryStatus.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace kx {
namespace {

TEST(MemoryStatus, ParsesMeminfoInBytes)
{
    // MemAvailable wins over MemFree when both are there, and a kB is 1024 bytes.
    const char* text = "MemTotal:       24576000 kB\n"
                       "MemFree:         1000000 kB\n"
                       "MemAvailable:   20000000 kB\n"
                       "Buffers:           12345 kB\n"
                       "SwapTotal:       2097148 kB\n"
                       "SwapFree:        1048576 kB\n";
    MemoryStatus status = ParseMemInfo(text);
    EXPECT_EQ(status.totalPhysical, 24576000ULL * 1024);
    EXPECT_EQ(status.availablePhysical, 20000000ULL * 1024);
    EXPECT_EQ(status.totalSwap, 2097148ULL * 1024);
    EXPECT_EQ(status.availableSwap, 1048576ULL * 1024);
}

TEST(MemoryStatus, OldKernelWithoutAvailableUsesFreeMemory)
{
    // Without MemAvailable the free figure is used, and absent swap lines count as 0.
    MemoryStatus status = ParseMemInfo("MemTotal: 1000 kB\nMemFree: 300 kB\n");
    EXPECT_EQ(status.availablePhysical, 300ULL * 1024);
    EXPECT_EQ(status.totalSwap, 0u);
}

TEST(MemoryStatus, ScriptedSourceReplacesTheMachineUntilCleared)
{
    SetMemoryStatusSource([] { return MemoryStatus{100, 50, 10, 5}; });
    EXPECT_EQ(QueryMemoryStatus().availablePhysical, 50u);
    // An empty function brings back the real reading; left in place, the script would feed its 50
    // bytes to later callers in this process.
    SetMemoryStatusSource({});
    EXPECT_GT(QueryMemoryStatus().totalPhysical, 0u);
}

constexpr std::uint64_t kMiB = 1024 * 1024;

// Each fixture under tests/data/platform/memory is the part of a system's
// files that the reader looks at.
TEST(MemoryStatus, ControlGroupLimitLeavingTheLeastRoomCounts)
{
    const struct {
        const char* root;
        std::uint64_t limit, used;
    } cases[] = {
        // The parent has less room (100 MiB) than the job's own group (412).
        {"v2", 1024 * kMiB, 900 * kMiB},
        {"v2max", kNoMemoryLimit, 0},
        // The version 1 line wins over the unified one; the root's "no
        // limit" number leaves more room than the container's.
        {"v1", 256 * kMiB, 64 * kMiB},
        {"namespace", 2048 * kMiB, 1024 * kMiB},
        {"none", kNoMemoryLimit, 0},
    };
    // The reader takes its root folder as an argument, so a fixture folder stands in for the
    // machine's own files.
    for (const auto& c : cases) {
        const ProcessMemoryLimits limits =
            ReadProcessMemoryLimits(kxtest::DataFile(std::string("platform/memory/") + c.root).string());
        EXPECT_EQ(limits.groupLimit, c.limit) << c.root;
        EXPECT_EQ(limits.groupUsed, c.used) << c.root;
    }
}

TEST(MemoryStatus, LimitsNarrowWhatTheMachineHasFree)
{
    const MemoryStatus machine{16384 * kMiB, 8192 * kMiB, 2048 * kMiB, 2048 * kMiB};
    // A group limit caps the total, and what is left of it caps the available memory: 1024 - 900 =
    // 124. A group over its limit leaves 0, not a wrapped unsigned number. Address space is spent
    // on physical memory first and then on swap: 10000 covers the free 8192 and leaves 1808 for
    // swap, while 3000 - 1000 = 2000 leaves none. With both limits the smaller room counts: 500
    // against 1024.
    const struct {
        const char* what;
        ProcessMemoryLimits limits;
        MemoryStatus expected;
    } cases[] = {
        {"no limits", {}, machine},
        {"a group limit", {kNoMemoryLimit, 0, 1024 * kMiB, 900 * kMiB},
         {1024 * kMiB, 124 * kMiB, 2048 * kMiB, 2048 * kMiB}},
        {"a group over its limit", {kNoMemoryLimit, 0, 1024 * kMiB, 1100 * kMiB},
         {1024 * kMiB, 0, 2048 * kMiB, 2048 * kMiB}},
        {"an address space below the free memory", {3000 * kMiB, 1000 * kMiB, kNoMemoryLimit, 0},
         {16384 * kMiB, 2000 * kMiB, 2048 * kMiB, 0}},
        {"an address space leaving room for some swap", {10000 * kMiB, 0, kNoMemoryLimit, 0},
         {16384 * kMiB, 8192 * kMiB, 2048 * kMiB, 1808 * kMiB}},
        {"both", {3000 * kMiB, 2500 * kMiB, 1024 * kMiB, 0}, {1024 * kMiB, 500 * kMiB, 2048 * kMiB, 0}},
    };
    for (const auto& c : cases) {
        const MemoryStatus got = ApplyProcessLimits(machine, c.limits);
        EXPECT_EQ(got.totalPhysical, c.expected.totalPhysical) << c.what;
        EXPECT_EQ(got.availablePhysical, c.expected.availablePhysical) << c.what;
        EXPECT_EQ(got.totalSwap, c.expected.totalSwap) << c.what;
        EXPECT_EQ(got.availableSwap, c.expected.availableSwap) << c.what;
    }
}

// The address-space limit is the process's own: a child sets one and asks.
TEST(MemoryStatus, AddressSpaceLimitOfTheProcessIsHonoured)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports by exit code: 0 for a good answer, 1 for a wrong one, 2 if the limit could
    // not be set up. It leaves with _exit, so that it does not run the exit handlers or flush the
    // buffers inherited from the test program.
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // A limit far above anything first, so that the reader looks at
        // what is mapped now; then room for 256 MiB more than that.
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? (1ULL << 62) : limit.rlim_max;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        const std::uint64_t mapped = ReadProcessMemoryLimits("").addressSpaceUsed;
        limit.rlim_cur = mapped + 256 * kMiB;
        // A mapped size of 0 means that nothing was measured, and a soft limit may not exceed the
        // hard one.
        if (mapped == 0 || limit.rlim_cur > limit.rlim_max || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        // Whatever the child maps after the measurement shrinks the room, hence at most 256 MiB
        // and not exactly that. Memory and swap share the one limit, so their sum is checked too.
        const MemoryStatus status = QueryMemoryStatus();
        _exit(status.availablePhysical <= 256 * kMiB && status.availablePhysical + status.availableSwap <= 256 * kMiB
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace kx
