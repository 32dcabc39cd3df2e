#include "common/HugePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace kx::hugepages {
namespace {

// The system's own page.
constexpr std::size_t kSmallPageSize = 4096;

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

// A block that pages moved into (MovePages) stands in several pieces to
// the system, which grows a block in place only when it is one piece: such
// a block moves whole into fresh room of the new size, all its pieces at
// once where the system moves several. A move of several pieces may stop
// part way: what it left where it was is copied, a page at a time.
void* MoveToFresh(void* p, std::size_t oldBytes, std::size_t newBytes, bool large)
{
    void* fresh = Allocate(newBytes, large);
    const std::size_t kept = oldBytes < newBytes ? oldBytes : newBytes;
    if (newBytes < oldBytes ||
        mremap(p, RoundUp(oldBytes), RoundUp(oldBytes), MREMAP_MAYMOVE | MREMAP_FIXED, fresh) == MAP_FAILED) {
        auto* from = static_cast<unsigned char*>(p);
        auto* to = static_cast<unsigned char*>(fresh);
        for (std::size_t at = 0; at < kept; at += kSmallPageSize) {
            // Fails only where the page has moved.
            unsigned char resident = 0;
            if (mincore(from + at, kSmallPageSize, &resident) == 0)
                std::memcpy(to + at, from + at, std::min(kSmallPageSize, kept - at));
        }
        munmap(p, RoundUp(oldBytes));
    }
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
    return bytes == 0 || mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED;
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
