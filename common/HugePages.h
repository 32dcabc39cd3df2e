#pragma once

// Large working buffers of the hot loops, asked of the system in pages of
// 2 MB where it offers them. Filling a fresh buffer costs one page fault per
// page touched first; with 4 KB pages that is most of the time a big buffer
// takes on a virtual machine. Requests below one large page go to operator
// new as usual.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kx {

namespace hugepages {

inline constexpr std::size_t kPageSize = std::size_t{2} << 20;

// False in builds under AddressSanitizer, which watches the bounds of
// operator new's blocks only: there every buffer comes from operator new.
bool InLargePages();

// Throws std::bad_alloc when the memory is not there. large false keeps a
// block fresh from the system in small pages: where many blocks are held at
// once, the last page of each then reaches little past what it holds.
void* Allocate(std::size_t bytes, bool large = true);
// Whether Allocate gives a block of that many bytes fresh from the system,
// every byte zero.
bool FreshlyMapped(std::size_t bytes);
// bytes as given to Allocate.
void Release(void* p, std::size_t bytes) noexcept;
// Gives p (of oldBytes, as Allocate gave it) newBytes, keeping the first
// bytes of both; a block in large pages is moved by its page tables, not
// copied. Throws std::bad_alloc, p then unchanged, when the memory is not
// there. large as Allocate's, the same for the life of the block.
void* Resize(void* p, std::size_t oldBytes, std::size_t newBytes, bool large = true);

} // namespace hugepages

// With Unset, the vector's new elements are default-initialised, not
// value-initialised: a buffer that its threads fill whole is then not
// zeroed on one thread first.
template <typename T, bool Unset = false>
class HugePageAllocator {
public:
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = HugePageAllocator<U, Unset>;
    };

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U, Unset>&) noexcept
    {
    }

    template <typename U>
        requires Unset
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
        requires Unset
    void construct(U* p, Args&&... args)
    {
        std::construct_at(p, std::forward<Args>(args)...);
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(hugepages::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { hugepages::Release(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const HugePageAllocator<U, Unset>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using HugePageVector = std::vector<T, HugePageAllocator<T>>;
// For buffers whose every element is written before it is read.
template <typename T>
using UnsetHugePageVector = std::vector<T, HugePageAllocator<T, true>>;

} // namespace kx
