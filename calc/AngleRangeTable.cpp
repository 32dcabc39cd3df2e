/*
 * Turns the three corners of a triangle into angles with margins and packs the span they cover
 * into two parallel arrays of 16-bit hundredths. Both ways of setting a triangle measure corners
 * through VertexRange and pass them to StoreRange, which falls back to the full range where no
 * span below half a turn comes out. Allocate has to succeed first, since storing checks neither
 * the arrays nor the index.
 */
#include "calc/AngleRangeTable.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"

namespace kx {

namespace {

constexpr std::uint16_t kFullTurn = 36000;

// Into [0, 360).
double Wrap360(double a)
{
    a = std::fmod(a, 360.0);
    // fmod keeps the sign of its argument: -30 stays -30 and becomes 330 here.
    if (a < 0.0)
        a += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360, which belongs at 0.
    return a >= 360.0 ? 0.0 : a;
}

// The angle and the two margins of one vertex at distance d from the axis,
// whose angle is phi; false when it lies within a slice half-width of the
// axis (it then reaches every slice).
bool VertexRange(double d, double phi, const BoundingBox& box, double& angle, double& m1, double& m2)
{
    const double lowY = std::fabs(box.minY);
    const double highY = std::fabs(box.maxY);
    // Keeps both quotients below strictly between -1 and 1, where asin is defined; written negated
    // so that a NaN distance fails too.
    if (!(d > lowY && d > highY))
        return false;
    angle = Wrap360(phi);
    // With minY = -1, maxY = 1 and d = 2 the margins are -30 and 30 degrees.
    m1 = std::asin(box.minY / d) * kRadToDeg;
    m2 = std::asin(box.maxY / d) * kRadToDeg;
    return true;
}

} // namespace

std::uint16_t AngleHundredths(double angle, double turn, double toDegrees)
{
    double r = std::fmod(angle, turn);
    // In degrees, -90 becomes 270 and 720 becomes 360, stored as 36000; only an angle of exactly 0
    // skips this.
    if (r <= 0.0 && angle != 0.0)
        r += turn;
    return static_cast<std::uint16_t>(r * toDegrees * 100.0);
}

bool AngleRangeTable::Allocate(std::int64_t n, std::optional<std::uint16_t> lowValue,
                               std::optional<std::uint16_t> highValue, bool force)
{
    // With the same n and no force the arrays and their values survive; newly allocated ones stay
    // uninitialised unless a fill value is given.
    if (n != count || force)
        Clear();
    if (n <= 0) {
        Clear();
        return true;
    }
    const auto size = static_cast<std::size_t>(n);
    if (!low) {
        low.reset(new (std::nothrow) std::uint16_t[size]);
        if (!low)
            return false;
    }
    if (!high) {
        high.reset(new (std::nothrow) std::uint16_t[size]);
        if (!high) {
            // Drops low as well, so the arrays exist together or not at all.
            Clear();
            return false;
        }
    }
    // Set before the fills, which take their length from count.
    count = n;
    if (lowValue)
        FillLow(*lowValue);
    if (highValue)
        FillHigh(*highValue);
    return true;
}

void AngleRangeTable::Clear()
{
    low.reset();
    high.reset();
    count = 0;
}

void AngleRangeTable::FillLow(std::uint16_t value)
{
    if (low)
        std::fill_n(low.get(), count, value);
}

void AngleRangeTable::FillHigh(std::uint16_t value)
{
    if (high)
        std::fill_n(high.get(), count, value);
}

void AngleRangeTable::SetTriangleAboutX(std::int64_t index, const Facet& triangle, const BoundingBox& box)
{
    double phi[3], m1[3], m2[3];
    bool full = false;
    // Stops at the first corner that reaches every slice, leaving later entries unset; StoreRange
    // must not read them when full is true.
    for (int k = 0; k < 3 && !full; ++k) {
        const Point3D& v = triangle.vertex[k];
        const double d = std::sqrt(v.y * v.y + v.z * v.z);
        full = (v.y == 0.0 && v.z == 0.0) || !VertexRange(d, 90.0 - v.AngleAboutX(), box, phi[k], m1[k], m2[k]);
    }
    StoreRange(index, phi, m1, m2, full);
}

void AngleRangeTable::SetTriangle(std::int64_t index, const Facet& triangle, const BoundingBox& box,
                                  const Point2D* polarCentre)
{
    // Dereferenced below without a check, so polarCentre must not be null.
    centre = polarCentre;
    double phi[3], m1[3], m2[3];
    bool full = false;
    for (int k = 0; k < 3 && !full; ++k) {
        const Point3D& v = triangle.vertex[k];
        const Point3D rel(v.x - centre->x, v.y - centre->y, 0.0);
        const double d = std::sqrt(rel.x * rel.x + rel.y * rel.y);
        full = (std::fabs(rel.x) < 1e-4 && std::fabs(rel.y) < 1e-4) ||
               !VertexRange(d, -rel.AngleAboutZ(), box, phi[k], m1[k], m2[k]);
    }
    StoreRange(index, phi, m1, m2, full);
}

void AngleRangeTable::StoreRange(std::int64_t index, const double phi[3], const double m1[3], const double m2[3],
                                 bool full)
{
    if (!full) {
        // Bring the three angles onto one side of 0 degrees; each test reads
        // the angles as they came.
        double a[3] = {phi[0], phi[1], phi[2]};
        // Angles 10, 20 and 350 become 10, 20 and -10.
        if (phi[2] - phi[1] > 180.0 || phi[2] - phi[0] > 180.0)
            a[2] -= 360.0;
        if (phi[1] - phi[0] > 180.0 || phi[1] - phi[2] > 180.0)
            a[1] -= 360.0;
        if (phi[0] - phi[2] > 180.0 || phi[0] - phi[1] > 180.0)
            a[0] -= 360.0;
        // A triangle whose corners lie half a turn apart surrounds the axis.
        full = std::fabs(a[0] - a[1]) >= 180.0 || std::fabs(a[1] - a[2]) >= 180.0 || std::fabs(a[0] - a[2]) >= 180.0;
        if (!full) {
            double lower = a[0] - m2[0];
            double upper = a[0] - m1[0];
            for (int k = 1; k < 3; ++k) {
                lower = std::min(lower, a[k] - m2[k]);
                upper = std::max(upper, a[k] - m1[k]);
            }
            // A span of half a turn or more holds any angle or its opposite, so the full range
            // loses nothing in Overlaps.
            full = std::fabs(upper - lower) >= 180.0;
            if (!full) {
                // Rounds outwards. Corners at -10 to 20 with margins of 5 either way span -15 to
                // 25, stored as 34500 and 2500; low above high then reaches every angle.
                low[index] = static_cast<std::uint16_t>(std::floor(Wrap360(lower) * 100.0));
                high[index] = static_cast<std::uint16_t>(std::ceil(Wrap360(upper) * 100.0));
                return;
            }
        }
    }
    low[index] = 0;
    high[index] = kFullTurn;
}

} // namespace kx
