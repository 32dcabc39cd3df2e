#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace kx {

class BoundingBox;
class Facet;
class Point2D;

// An angle in hundredths of a degree, 0 to 36000: a whole turn other than 0
// itself is 36000. turn: a whole turn in the angle's unit; toDegrees: that
// unit in degrees.
std::uint16_t AngleHundredths(double angle, double turn, double toDegrees);

// Per-triangle angle ranges of a rotary calculation, in hundredths of a
// degree: the angles at which a triangle can reach a narrow slice, about the
// X axis (parts on the rotation axis) or about the vertical axis through the
// strategy centre (radial and circular strategies). A slice only rasterises
// the triangles whose range reaches its angle or the opposite one.
//
// A range with low below high covers low..high inclusive; one whose low is at
// or above its high (it wraps past 0 degrees, or is empty) reaches every
// angle. The full range is 0..36000.
class AngleRangeTable {
public:
    AngleRangeTable() = default;
    AngleRangeTable(const AngleRangeTable&) = delete;
    AngleRangeTable& operator=(const AngleRangeTable&) = delete;

    // Frees both arrays first when n differs from the count or force is set,
    // allocates the missing ones for n triangles and fills each array with
    // its value where one is given. False when the memory is refused (the
    // table is then empty).
    bool Allocate(std::int64_t n, std::optional<std::uint16_t> lowValue, std::optional<std::uint16_t> highValue,
                  bool force);
    void Clear();
    void Free() { Clear(); }
    void FillLow(std::uint16_t value);
    void FillHigh(std::uint16_t value);

    // The range of a triangle about the X axis; only the box's minimum and
    // maximum Y are read: the slice's half-widths either side of its centre
    // line.
    void SetTriangleAboutX(std::int64_t index, const Facet& triangle, const BoundingBox& box);
    // The range about the vertical axis through centre (kept, not owned).
    void SetTriangle(std::int64_t index, const Facet& triangle, const BoundingBox& box, const Point2D* centre);
    // Whether the triangle's range reaches the angle or the opposite angle.
    bool Overlaps(std::int64_t index, std::uint16_t angle, std::uint16_t opposite) const
    {
        const std::uint16_t l = low[index];
        const std::uint16_t h = high[index];
        if (l >= h)
            return true;
        return (angle >= l && angle <= h) || (opposite >= l && opposite <= h);
    }

    std::int64_t GetCount() const { return count; }
    std::uint16_t GetLow(std::int64_t index) const { return low[index]; }
    std::uint16_t GetHigh(std::int64_t index) const { return high[index]; }

private:
    // Stores the range of three vertex angles (degrees, [0, 360)) with their
    // margins; full when any vertex is marked full.
    void StoreRange(std::int64_t index, const double phi[3], const double m1[3], const double m2[3], bool full);

    std::unique_ptr<std::uint16_t[]> low;
    std::unique_ptr<std::uint16_t[]> high;
    std::int64_t count = 0;
    const Point2D* centre = nullptr;
};

} // namespace kx
