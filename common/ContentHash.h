#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace kx {

// A word whose every bit depends on every bit of `word`, and two words
// that differ anywhere give different results: the last step of the hash
// below, for hashing a few numbers at a time without its stream.
inline std::uint64_t MixBits(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

// A 64-bit hash of a stream of bytes: equal streams give equal values,
// and a change anywhere in a stream changes its value but by rare chance.
// It tells whether saved data was made from the input at hand; it is no
// protection against a deliberately forged stream.
class ContentHash {
public:
    void Add(const void* data, std::size_t size);
    // The bytes of a value without padding (numbers, plain records of them).
    template <typename T>
    void AddValue(const T& value)
    {
        static_assert((std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>) ||
                      std::is_floating_point_v<T>);
        Add(&value, sizeof(T));
    }
    // The text and its length, so that two texts cannot run into each other.
    void AddText(std::string_view text);
    std::uint64_t Value() const;

private:
    void Mix(std::uint64_t word);

    std::uint64_t state_ = 0x6a09e667f3bcc908ULL;
    std::uint64_t length_ = 0;
    unsigned char pending_[8] = {};
    std::size_t pendingCount_ = 0;
};

} // namespace kx
