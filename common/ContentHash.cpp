/*
 * Folds a stream of bytes into 64 bits, one eight-byte word at a time, so the value does not
 * depend on how the stream was cut into calls of Add. Bytes short of a word wait in pending_;
 * Value mixes them into a copy, so adding may go on.
 */
#include "common/ContentHash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kx {

namespace {

constexpr std::uint64_t kMultiplier1 = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4FULL;

} // namespace


void ContentHash::Mix(std::uint64_t word)
{
    state_ = std::rotl(state_ ^ (word * kMultiplier1), 31) * kMultiplier2;
}

void ContentHash::Add(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    // With 5 bytes waiting, a call with 10 gives 3 to complete the word and leaves 7 waiting.
    if (pendingCount_ > 0) {
        const std::size_t take = std::min(size, sizeof(pending_) - pendingCount_);
        std::memcpy(pending_ + pendingCount_, bytes, take);
        pendingCount_ += take;
        bytes += take;
        size -= take;
        if (pendingCount_ < sizeof(pending_))
            return;
        std::uint64_t word;
        std::memcpy(&word, pending_, sizeof(word));
        Mix(word);
        pendingCount_ = 0;
    }
    for (; size >= 8; bytes += 8, size -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof(word));
        Mix(word);
    }
    std::memcpy(pending_, bytes, size);
    pendingCount_ = size;
}

void ContentHash::AddText(std::string_view text)
{
    AddValue(static_cast<std::uint64_t>(text.size()));
    Add(text.data(), text.size());
}

std::uint64_t ContentHash::Value() const
{
    std::uint64_t h = state_;
    if (pendingCount_ > 0) {
        // The bytes not filled stay zero; length_, mixed in last, tells such padding from real
        // zero bytes.
        std::uint64_t word = 0;
        std::memcpy(&word, pending_, pendingCount_);
        h = std::rotl(h ^ (word * kMultiplier1), 31) * kMultiplier2;
    }
    return MixBits(h ^ length_);
}

} // namespace kx
