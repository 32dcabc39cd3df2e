#pragma once

// Scratch state that one thread writes in a hot loop while other threads
// write theirs. Two threads writing to one cache line make it travel between
// their cores on every write, which costs more than the work itself; a
// block that starts on a line and fills its last line keeps each thread's
// writes on lines of its own.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace kx {

inline constexpr std::size_t kCacheLine = 64;

// A fixed run of n elements on cache lines of its own. T must be trivial.
template <typename T>
class CacheLineArray {
public:
    CacheLineArray() = default;

    // False, with the array left empty, when memory cannot be had.
    bool Create(std::size_t n)
    {
        block.reset();
        count = 0;
        const std::size_t lines = (n * sizeof(T) + kCacheLine - 1) / kCacheLine;
        void* p = ::operator new(std::max<std::size_t>(lines, 1) * kCacheLine, std::align_val_t{kCacheLine},
                                 std::nothrow);
        if (p == nullptr)
            return false;
        block.reset(static_cast<T*>(p));
        count = n;
        return true;
    }
    T* Data() { return block.get(); }
    const T* Data() const { return block.get(); }
    std::size_t Size() const { return count; }
    T& operator[](std::size_t i) { return block.get()[i]; }
    const T& operator[](std::size_t i) const { return block.get()[i]; }

private:
    struct Release {
        void operator()(T* p) const { ::operator delete(p, std::align_val_t{kCacheLine}); }
    };
    std::unique_ptr<T, Release> block;
    std::size_t count = 0;
};

} // namespace kx
