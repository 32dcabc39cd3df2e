#include "platform/MemoryStatus.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(MemoryStatus, ParsesMeminfoInBytes)
{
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
    MemoryStatus status = ParseMemInfo("MemTotal: 1000 kB\nMemFree: 300 kB\n");
    EXPECT_EQ(status.availablePhysical, 300ULL * 1024);
    EXPECT_EQ(status.totalSwap, 0u);
}

TEST(MemoryStatus, ScriptedSourceReplacesTheMachineUntilCleared)
{
    SetMemoryStatusSource([] { return MemoryStatus{100, 50, 10, 5}; });
    EXPECT_EQ(QueryMemoryStatus().availablePhysical, 50u);
    SetMemoryStatusSource({});
    EXPECT_GT(QueryMemoryStatus().totalPhysical, 0u);
}

} // namespace
} // namespace kx
