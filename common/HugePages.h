#pragma once

// Large working buffers of the hot loops, mapped fresh from the system.
// A buffer read across, down a grid's columns or at random, touches a new
// 4 KB page at nearly every read: it asks for pages of 2 MB where the
// system offers them, which the processor's address translations then
// hold. A movement list, written once in order by the million, asks for
// them too: on a virtual machine every small page's first write is a trip
// to the host, and a list's 2 MB blocks then move between lists by their
// page tables. So do the part's triangles and their edges' ends that the
// passes read before they walk: given back in whole large pages, those
// pages are the walkers' lists' next ones, already filled once. Other
// buffers read in order stay in small pages: a fresh large page can take
// longer to fill than the 512 small ones it replaces where the host takes
// free memory back in blocks of 2 MB. Requests below one large page go to
// operator new as usual.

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
// Moves the pages of [from, from + bytes) to `to` by their page tables, not
// copied: pages already written once then hold the contents where they are
// wanted, with no fresh page's first write. Addresses and bytes are whole
// multiples of kPageSize, so that whole tables of pages move: on a virtual
// machine that keeps tables of its own, small pages moved one by one cost
// about what fresh ones do. Each range lies within a block Allocate mapped
// fresh (FreshlyMapped), of the same large setting. What stood at `to` is
// given up; [from, from + bytes) is left empty but still mapped, as part of
// its block, which is released whole. False, nothing moved, where the pages
// cannot move: the caller then copies.
bool MovePages(void* to, void* from, std::size_t bytes) noexcept;

} // namespace hugepages

// With Unset, the vector's new elements are default-initialised, not
// value-initialised: a buffer that its threads fill whole is then not
// zeroed on one thread first. Large: in pages of 2 MB where offered.
template <typename T, bool Unset = false, bool Large = true>
class MappedAllocator {
public:
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = MappedAllocator<U, Unset, Large>;
    };

    MappedAllocator() = default;
    template <typename U>
    MappedAllocator(const MappedAllocator<U, Unset, Large>&) noexcept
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
        return static_cast<T*>(hugepages::Allocate(n * sizeof(T), Large));
    }
    void deallocate(T* p, std::size_t n) noexcept { hugepages::Release(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const MappedAllocator<U, Unset, Large>&) const noexcept
    {
        return true;
    }
};

// For buffers read across.
template <typename T>
using HugePageVector = std::vector<T, MappedAllocator<T>>;
// For those whose every element is written before it is read.
template <typename T>
using UnsetHugePageVector = std::vector<T, MappedAllocator<T, true>>;
// For buffers read in order, or a row at a time.
template <typename T>
using MappedVector = std::vector<T, MappedAllocator<T, false, false>>;
template <typename T>
using UnsetMappedVector = std::vector<T, MappedAllocator<T, true, false>>;

} // namespace kx
