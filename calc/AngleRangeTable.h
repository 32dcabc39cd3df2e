#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace kx {

class Facet;

// Per-facet angle ranges about the rotation axis, in hundredths of a degree
// (0 to 36000): a rotary slice only rasterises the facets whose range meets
// the slice's.
class AngleRangeTable {
public:
    AngleRangeTable() = default;
    AngleRangeTable(const AngleRangeTable&) = delete;
    AngleRangeTable& operator=(const AngleRangeTable&) = delete;

    // Frees both arrays first when the count differs or reset is set, then
    // allocates the missing ones for count facets and fills each array with
    // its value where one is given. False when the memory is refused (the
    // table is then empty).
    bool Allocate(std::int64_t count, std::optional<std::uint16_t> fromFill, std::optional<std::uint16_t> toFill,
                  bool reset);
    void Clear();
    void Free() { Clear(); }

    // Stores the angle range that the facet covers seen from the X axis.
    void SetTriangle(std::int64_t index, const Facet& facet);
    void Set(std::int64_t index, std::uint16_t from, std::uint16_t to);
    // Whether the stored range of the facet meets from..to; either range may
    // wrap past 36000 (from > to).
    bool Overlaps(std::int64_t index, std::uint16_t from, std::uint16_t to) const;

    std::int64_t GetCount() const { return count; }
    std::uint16_t GetFrom(std::int64_t index) const { return from[index]; }
    std::uint16_t GetTo(std::int64_t index) const { return to[index]; }

private:
    std::unique_ptr<std::uint16_t[]> from;
    std::unique_ptr<std::uint16_t[]> to;
    std::int64_t count = 0;
};

} // namespace kx
