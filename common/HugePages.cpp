#include "common/HugePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace kx::hugepages {
namespace {

// The next multiple of the large page size, for lengths and addresses.
std::uintptr_t RoundUp(std::uintptr_t value) { return (value + kPageSize - 1) / kPageSize * kPageSize; }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLargePages = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLargePages = false;
#else
constexpr bool kLargePages = true;
#endif
#else
constexpr bool kLargePages = true;
#endif

// Moves the pages of [from, from + bytes) to `to` by their page tables. The
// range they leave stays mapped, empty, until its block is released whole:
// a hole there could meanwhile become another thread's fresh mapping, which
// that release would then unmap from under it.
bool MoveMapped(void* to, void* from, std::size_t bytes) noexcept
{
    return mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to) != MAP_FAILED;
}

// A block that pages moved into (MovePages) stands in several pieces to
// the system, which resizes a block only when it is one piece: such a block
// moves into fresh room of the new size a large page at a time. Pages came
// in whole large pages from the block's start, so each large page lies
// within one piece; one that cannot move is copied.
void* MoveToFresh(void* p, std::size_t oldBytes, std::size_t newBytes, bool large)
{
    void* fresh = Allocate(newBytes, large);
    const std::size_t kept = oldBytes < newBytes ? oldBytes : newBytes;
    auto* from = static_cast<unsigned char*>(p);
    auto* to = static_cast<unsigned char*>(fresh);
    for (std::size_t at = 0; at < kept; at += kPageSize)
        if (!MoveMapped(to + at, from + at, kPageSize))
            std::memcpy(to + at, from + at, std::min(kPageSize, kept - at));
    munmap(p, RoundUp(oldBytes));
    return fresh;
}

} // namespace

bool InLargePages() { return kLargePages; }

bool FreshlyMapped(std::size_t bytes) { return bytes >= kPageSize && kLargePages; }

void* Allocate(std::size_t bytes, bool large)
{
    if (!FreshlyMapped(bytes))
        return ::operator new(bytes);
    if (bytes > static_cast<std::size_t>(-1) - 2 * kPageSize)
        throw std::bad_alloc();
    // A large page needs a start on a multiple of its size: map one page
    // more and give back what lies outside the aligned part.
    const std::size_t length = RoundUp(bytes);
    void* mapped = mmap(nullptr, length + kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = RoundUp(base);
    if (aligned > base)
        munmap(mapped, aligned - base);
    const std::uintptr_t tail = aligned + length;
    if (base + length + kPageSize > tail)
        munmap(reinterpret_cast<void*>(tail), base + length + kPageSize - tail);
    // Only advice: without large pages the memory works the same.
    madvise(reinterpret_cast<void*>(aligned), length, large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void* Resize(void* p, std::size_t oldBytes, std::size_t newBytes, bool large)
{
    if (p == nullptr)
        return Allocate(newBytes, large);
    if (!kLargePages || oldBytes < kPageSize || newBytes < kPageSize) {
        void* fresh = Allocate(newBytes, large);
        std::memcpy(fresh, p, oldBytes < newBytes ? oldBytes : newBytes);
        Release(p, oldBytes);
        return fresh;
    }
    if (newBytes > static_cast<std::size_t>(-1) - 2 * kPageSize)
        throw std::bad_alloc();
    void* moved = mremap(p, RoundUp(oldBytes), RoundUp(newBytes), MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        return MoveToFresh(p, oldBytes, newBytes, large);
    madvise(moved, RoundUp(newBytes), large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    return moved;
}

bool MovePages(void* to, void* from, std::size_t bytes) noexcept
{
    if (!kLargePages)
        return false;
    return bytes == 0 || MoveMapped(to, from, bytes);
}

void Release(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < kPageSize || !kLargePages) {
        ::operator delete(p);
        return;
    }
    munmap(p, RoundUp(bytes));
}

} // namespace kx::hugepages
