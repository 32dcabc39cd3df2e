#include "common/HugePages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace kx {
namespace {

TEST(HugePages, BuffersOnBothSidesOfTheLargePageSizeHoldWhatIsWritten)
{
    const std::size_t sizes[] = {1, 4096, hugepages::kPageSize - 1, hugepages::kPageSize, hugepages::kPageSize + 1,
                                 3 * hugepages::kPageSize + 17};
    for (const std::size_t size : sizes) {
        auto* p = static_cast<unsigned char*>(hugepages::Allocate(size));
        ASSERT_NE(p, nullptr) << size;
        if (size >= hugepages::kPageSize && hugepages::InLargePages()) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % hugepages::kPageSize, 0u) << size;
        }
        for (std::size_t i = 0; i < size; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        bool same = true;
        for (std::size_t i = 0; i < size; ++i)
            same = same && p[i] == static_cast<unsigned char>(i * 7);
        EXPECT_TRUE(same) << size;
        hugepages::Release(p, size);
    }
}

TEST(HugePages, VectorKeepsItsContentsWhileGrowingPastTheLargePageSize)
{
    constexpr std::uint64_t kFactor = 2654435761u;
    HugePageVector<std::uint64_t> values;
    const std::size_t count = 3 * hugepages::kPageSize / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(i * kFactor);
    ASSERT_EQ(values.size(), count);
    for (std::size_t i = 0; i < count; i += 4099)
        ASSERT_EQ(values[i], i * kFactor) << i;
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(values[9], 9 * kFactor);
}

// A block resized up and down across the large page size keeps the bytes
// that fit in both sizes, in large pages and in small ones.
TEST(HugePages, ResizedBlocksKeepTheirFirstBytes)
{
    const std::size_t page = hugepages::kPageSize;
    const std::size_t steps[] = {100, page + 5, 4 * page + 3, 3 * page, page - 1, 4 * page, 64};
    for (const bool large : {true, false}) {
        std::size_t size = 16;
        auto* p = static_cast<unsigned char*>(hugepages::Allocate(size, large));
        for (std::size_t i = 0; i < size; ++i)
            p[i] = static_cast<unsigned char>(i * 13 + 1);
        for (const std::size_t next : steps) {
            p = static_cast<unsigned char*>(hugepages::Resize(p, size, next, large));
            bool same = true;
            for (std::size_t i = 0; i < std::min(size, next); ++i)
                same = same && p[i] == static_cast<unsigned char>(i * 13 + 1);
            EXPECT_TRUE(same) << size << " to " << next << (large ? " in large pages" : " in small pages");
            for (std::size_t i = size; i < next; ++i)
                p[i] = static_cast<unsigned char>(i * 13 + 1);
            size = next;
        }
        hugepages::Release(p, size);
    }
}

// Pages moved into a block by their page tables hold there what they held,
// and the block, pieced together from the system's view, keeps every byte
// as it grows past where it stands or shrinks, in large pages and in small.
TEST(HugePages, BlocksWithPagesMovedInKeepTheirBytesWhenResized)
{
    if (!hugepages::InLargePages())
        GTEST_SKIP() << "blocks come from operator new, whose pages do not move";
    const std::size_t page = hugepages::kPageSize;
    auto a = [](std::size_t i) { return static_cast<unsigned char>(i * 13 + 1); };
    auto b = [](std::size_t i) { return static_cast<unsigned char>(i * 7 + 2); };
    for (const bool large : {false, true}) {
        for (const std::size_t next : {12 * page, 3 * page + 5, 5 * page, 64 * page}) {
            SCOPED_TRACE(testing::Message() << next << (large ? " in large pages" : " in small pages"));
            const std::size_t size = 6 * page;
            auto* target = static_cast<unsigned char*>(hugepages::Allocate(size, large));
            auto* source = static_cast<unsigned char*>(hugepages::Allocate(4 * page, large));
            for (std::size_t i = 0; i < size; ++i)
                target[i] = a(i);
            for (std::size_t i = 0; i < 4 * page; ++i)
                source[i] = b(i);
            ASSERT_TRUE(hugepages::MovePages(target + 2 * page, source + page, 2 * page));
            // The range the pages left stays the source's until it is
            // released: a hole there could become another thread's fresh
            // mapping, which the release would unmap from under it.
            std::vector<unsigned char> resident(2 * page / 4096);
            EXPECT_EQ(mincore(source + page, 2 * page, resident.data()), 0) << std::strerror(errno);
            hugepages::Release(source, 4 * page);
            auto expected = [&](std::size_t i) { return i >= 2 * page && i < 4 * page ? b(i - page) : a(i); };
            target = static_cast<unsigned char*>(hugepages::Resize(target, size, next, large));
            std::size_t bad = 0;
            for (std::size_t i = 0; i < std::min(size, next); ++i)
                bad += target[i] != expected(i);
            EXPECT_EQ(bad, 0u);
            // The grown part is storage of the block like the rest.
            for (std::size_t i = size; i < next; ++i)
                target[i] = a(i);
            for (std::size_t i = size; i < next; ++i)
                bad += target[i] != a(i);
            EXPECT_EQ(bad, 0u);
            hugepages::Release(target, next);
        }
    }
}

TEST(HugePages, ImpossibleSizesThrowInsteadOfWrapping)
{
    MappedAllocator<std::uint64_t> allocator;
    EXPECT_THROW(allocator.allocate(static_cast<std::size_t>(-1) / 4), std::bad_array_new_length);
    if (hugepages::InLargePages()) {
        EXPECT_THROW(hugepages::Allocate(static_cast<std::size_t>(-1) - 100), std::bad_alloc);
    }
}

} // namespace
} // namespace kx
