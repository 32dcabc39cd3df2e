#include "common/ParallelBlocks.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <cstdint>
#include <thread>
#include <vector>

namespace kx {
namespace {

// Every index is handed out once, in blocks of the size asked for (the last
// one shorter), whatever the number of threads, including more threads than
// blocks and no indexes at all.
TEST(ForEachBlock, EveryIndexIsDoneOnceInBlocksOfTheGivenSize)
{
    struct Case {
        int threads;
        std::int64_t count;
        std::int64_t block;
    };
    const Case cases[] = {
        {1, 1000, 64}, {4, 1000, 64}, {8, 1000, 1000}, {8, 1001, 1000}, {16, 3, 1},
        {3, 100000, 7}, {0, 50, 8},   {4, 0, 8},       {2, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " indexes, blocks of " << c.block);
        std::vector<std::atomic<int>> done(static_cast<std::size_t>(c.count));
        std::atomic<bool> badBlock{false};
        const std::int64_t size = c.block < 1 ? 1 : c.block;
        ForEachBlock(c.threads, c.count, c.block, [&](std::int64_t first, std::int64_t last) {
            if (first % size != 0 || !(first < last) || (last - first != size && last != c.count))
                badBlock = true;
            for (std::int64_t i = first; i < last; ++i)
                done[static_cast<std::size_t>(i)].fetch_add(1);
        });
        EXPECT_FALSE(badBlock.load());
        std::int64_t wrong = 0;
        for (const std::atomic<int>& d : done)
            wrong += d.load() != 1;
        EXPECT_EQ(wrong, 0);
    }
}

// With more threads than one, the blocks really run side by side: two
// blocks that each wait for the other finish.
TEST(ForEachBlock, BlocksRunOnSeveralThreadsAtOnce)
{
    std::atomic<int> arrived{0};
    std::atomic<bool> metOther{true};
    ForEachBlock(2, 2, 1, [&](std::int64_t, std::int64_t) {
        arrived.fetch_add(1);
        for (long spin = 0; arrived.load() < 2; ++spin)
            if (spin > 2000000000L) {
                metOther = false;
                return;
            }
    });
    EXPECT_TRUE(metOther.load());
}

// Each block is told its thread, one of those asked for, and no two blocks
// running at the same time are told the same one: their scratch is theirs.
TEST(ForEachBlock, BlocksRunningAtOnceAreToldThreadsOfTheirOwn)
{
    constexpr int kThreads = 4;
    std::atomic<bool> busy[kThreads] = {};
    std::atomic<bool> shared{false};
    std::atomic<bool> outside{false};
    std::atomic<std::int64_t> done{0};
    ForEachBlockOnThreads(kThreads, 4000, 1, [&](std::int64_t first, std::int64_t last, int thread) {
        if (thread < 0 || thread >= kThreads) {
            outside = true;
            return;
        }
        if (busy[thread].exchange(true))
            shared = true;
        for (volatile int spin = 0; spin < 1000; ++spin) {
        }
        done += last - first;
        busy[thread] = false;
    });
    EXPECT_FALSE(outside.load());
    EXPECT_FALSE(shared.load());
    EXPECT_EQ(done.load(), 4000);
}

// The calling thread, its blocks done, keeps calling waiting while another
// thread still works on a long block: the thread that talks to an observer
// goes on reporting. With no other thread it is never called.
TEST(ForEachBlock, TheCallingThreadKeepsWaitingWhileAnotherWorks)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> waits{0};
    std::atomic<bool> started{false};
    std::atomic<bool> elsewhere{false};
    // Each side gives up after ten seconds, so a fault fails instead of
    // hanging.
    auto until = [](const std::function<bool()>& done) {
        for (int k = 0; k < 10000 && !done(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ForEachBlockOnThreads(
        2, 2, 1,
        [&](std::int64_t, std::int64_t, int thread) {
            if (thread == 0) {
                until([&] { return started.load(); });
                return;
            }
            started = true;
            until([&] { return waits.load() >= 3; });
        },
        [&] {
            if (std::this_thread::get_id() != caller)
                elsewhere = true;
            ++waits;
        },
        std::chrono::milliseconds(1));
    EXPECT_TRUE(started.load());
    EXPECT_GE(waits.load(), 3);
    EXPECT_FALSE(elsewhere.load());

    waits = 0;
    ForEachBlockOnThreads(
        1, 4, 1, [](std::int64_t, std::int64_t, int) {}, [&] { ++waits; }, std::chrono::milliseconds(1));
    EXPECT_EQ(waits.load(), 0);
}

// Blocks that wait for each other still meet when the threads that run
// them are taken at once by other calls: from several threads side by
// side, and from within a block. A helper kept for later calls must never
// be one a call waits for while it is busy elsewhere.
TEST(ForEachBlock, CallsAtOnceAndWithinABlockEachGetThreadsThatMeet)
{
    constexpr int kCallers = 3;
    constexpr int kThreads = 4;
    // Each of the blocks waits until all of its call's blocks have begun;
    // after ten seconds it gives up, so a fault fails instead of hanging.
    auto meeting = [](std::atomic<int>& arrived, std::atomic<bool>& missed) {
        arrived.fetch_add(1);
        for (int k = 0; k < 10000 && arrived.load() < kThreads; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (arrived.load() < kThreads)
            missed = true;
    };
    std::atomic<bool> missed{false};
    std::atomic<std::int64_t> done{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&] {
            std::atomic<int> arrived{0};
            ForEachBlock(kThreads, kThreads, 1, [&](std::int64_t, std::int64_t) {
                meeting(arrived, missed);
                std::atomic<int> inner{0};
                ForEachBlock(kThreads, kThreads, 1, [&](std::int64_t first, std::int64_t last) {
                    meeting(inner, missed);
                    done += last - first;
                });
            });
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_FALSE(missed.load());
    EXPECT_EQ(done.load(), std::int64_t{kCallers} * kThreads * kThreads);
}

// Every thread that runs a block does so at the caller's priority: a
// calculation asked to yield to the user yields on all its threads, and
// one at the usual priority after it is not left on threads that an
// unprivileged process can never raise again.
TEST(ForEachBlock, BlocksRunAtTheCallersPriority)
{
    auto niceOfThisThread = [] {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        return errno == 0 ? nice : -100;
    };
    const int usual = niceOfThisThread();
    ASSERT_NE(usual, -100);
    const int lowered = std::min(usual + 5, 19);
    if (lowered == usual)
        GTEST_SKIP() << "this process already runs at the lowest priority";
    // Blocks that wait for each other, so that every thread asked for runs
    // one; each notes the priority it ran at.
    auto prioritiesSeen = [&] {
        constexpr int kThreads = 4;
        std::vector<int> seen(kThreads, -100);
        std::atomic<int> arrived{0};
        ForEachBlockOnThreads(kThreads, kThreads, 1, [&](std::int64_t, std::int64_t, int thread) {
            seen[static_cast<std::size_t>(thread)] = niceOfThisThread();
            arrived.fetch_add(1);
            for (int k = 0; k < 10000 && arrived.load() < kThreads; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        return seen;
    };
    std::vector<int> seenLowered;
    std::thread([&] {
        // Only this thread is lowered; it ends with the test.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), lowered);
        seenLowered = prioritiesSeen();
    }).join();
    EXPECT_EQ(seenLowered, std::vector<int>(4, lowered));
    std::vector<int> seenUsual;
    std::thread([&] { seenUsual = prioritiesSeen(); }).join();
    EXPECT_EQ(seenUsual, std::vector<int>(4, usual));
}

} // namespace
} // namespace kx
