#include "calc/AngleRangeTable.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/Point3D.h"

namespace kx {

namespace {

constexpr int kFullTurn = 36000;

// Angle of (y, z) about the X axis in hundredths of a degree, 0..35999.
int AngleOf(double y, double z)
{
    double a = std::atan2(z, y) * 18000.0 / M_PI;
    if (a < 0)
        a += kFullTurn;
    int hundredths = static_cast<int>(std::lround(a));
    return hundredths >= kFullTurn ? hundredths - kFullTurn : hundredths;
}

// Range a..b as intervals of 0..36000 without wrap; returns their number.
int Unwrap(int a, int b, int intervals[2][2])
{
    if (a <= b) {
        intervals[0][0] = a;
        intervals[0][1] = b;
        return 1;
    }
    intervals[0][0] = a;
    intervals[0][1] = kFullTurn;
    intervals[1][0] = 0;
    intervals[1][1] = b;
    return 2;
}

} // namespace

bool AngleRangeTable::Allocate(std::int64_t newCount, std::optional<std::uint16_t> fromFill,
                               std::optional<std::uint16_t> toFill, bool reset)
{
    if (newCount != count || reset)
        Clear();
    if (newCount <= 0)
        return true;
    if (!from)
        from.reset(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(newCount)]);
    if (!to)
        to.reset(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(newCount)]);
    if (!from || !to) {
        Clear();
        return false;
    }
    count = newCount;
    if (fromFill)
        std::fill_n(from.get(), count, *fromFill);
    if (toFill)
        std::fill_n(to.get(), count, *toFill);
    return true;
}

void AngleRangeTable::Clear()
{
    from.reset();
    to.reset();
    count = 0;
}

void AngleRangeTable::Set(std::int64_t index, std::uint16_t a, std::uint16_t b)
{
    from[index] = a;
    to[index] = b;
}

void AngleRangeTable::SetTriangle(std::int64_t index, const Facet& facet)
{
    const Point3D* corners[3] = {&facet.vertex[0], &facet.vertex[1], &facet.vertex[2]};
    // A facet that touches or crosses the axis is seen from every angle.
    for (const Point3D* p : corners)
        if (std::fabs(p->y) < 1e-9 && std::fabs(p->z) < 1e-9) {
            Set(index, 0, kFullTurn);
            return;
        }
    int angles[3];
    for (int i = 0; i < 3; ++i)
        angles[i] = AngleOf(corners[i]->y, corners[i]->z);
    // The facet's corners span less than half a turn unless the facet
    // surrounds the axis; the smallest arc holding all three is its range.
    std::sort(angles, angles + 3);
    const int gaps[3] = {angles[1] - angles[0], angles[2] - angles[1], angles[0] + kFullTurn - angles[2]};
    const int widest = static_cast<int>(std::max_element(gaps, gaps + 3) - gaps);
    if (gaps[widest] <= kFullTurn / 2) {
        Set(index, 0, kFullTurn);
        return;
    }
    const int start = angles[(widest + 1) % 3];
    const int end = angles[widest];
    Set(index, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end));
}

bool AngleRangeTable::Overlaps(std::int64_t index, std::uint16_t a, std::uint16_t b) const
{
    int mine[2][2];
    int theirs[2][2];
    const int n = Unwrap(from[index], to[index], mine);
    const int m = Unwrap(a, b, theirs);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
            if (mine[i][0] <= theirs[j][1] && theirs[j][0] <= mine[i][1])
                return true;
    return false;
}

} // namespace kx
