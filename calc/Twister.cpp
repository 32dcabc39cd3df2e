/*
 * Lays out a fan of rays from a centre over a rectangular area and divides each ray into steps of
 * one cell size. Build runs the whole sequence: it classes the centre against the area, picks the
 * ray angles, clips the rays, turns the distances into cell ranges, optionally thins the crowded
 * inner cells and records which rays reach each distance step. The helpers share the member tables
 * and rely on that order: spiral offsets need the angles before they are wrapped, while thinning
 * and the covered box need the finished cell ranges. A Build that returns false leaves no rays
 * behind.
 */
#include "calc/Twister.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "common/Tolerance.h"

namespace kx {

namespace {

// An absolute distance in the units of the coordinates; it decides whether the centre counts as
// lying on a side of the area.
constexpr double kEdgeTolerance = 1e-6;
// Below this a unit direction's component is the rounding of a zero.
constexpr double kAxisDirection = 1e-12;

// The parameter interval [t0, t1] in which the line origin + t x (dx, dy)
// lies in the box's XY range; false when it misses the box.
bool ClipLine(const BoundingBox& box, double ox, double oy, double dx, double dy, double& t0, double& t1)
{
    // The interval starts unbounded and each axis narrows it. For a box of 0..10 by 0..4, origin
    // (5, 2) and direction (1, 0), X gives [-5, 5] and Y only tests that 2 lies within 0..4.
    // Negative parameters lie behind the origin, so callers must check the signs themselves.
    t0 = -DBL_MAX;
    t1 = DBL_MAX;
    auto slab = [&](double o, double d, double lo, double hi) {
        // A ray along an axis has the other component of its direction only
        // as a rounding error (the cosine of a right angle), which would
        // clip a ray running along the area's side, or along an area
        // without width, to nothing.
        if (std::fabs(d) < kAxisDirection)
            return o >= lo && o <= hi;
        double a = (lo - o) / d;
        double b = (hi - o) / d;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return t0 <= t1;
    };
    return slab(ox, dx, box.minX, box.maxX) && slab(oy, dy, box.minY, box.maxY);
}

bool Near(double a, double b)
{
    return std::fabs(a - b) <= kEdgeTolerance;
}

} // namespace

Twister::Twister()
    : maxAngleStep(kPi / 4.0)
{
}

Twister::~Twister()
{
    Free();
}

void Twister::Free()
{
    rayMatrices.reset();
    startDistance.Free();
    endDistance.Free();
    fullEndDistance.Free();
    firstCell.Free();
    firstCellBeforeThinning.Free();
    lastCell.Free();
    cellFirstRay.Free();
    cellLastRay.Free();
    startCos.Free();
    startSin.Free();
    startRemainder.Free();
    endCos.Free();
    endSin.Free();
    endRemainder.Free();
    spiralOffset.Free();
    rayCount = 0;
    // First ray 0 with last ray -1 is an empty range, so a loop from one to the other does nothing
    // until Build succeeds.
    firstRay = 0;
    lastRay = -1;
    minFirstCell = 0;
    maxLastCell = 0;
    cellStepBase = 0;
    boxShiftX = 0.0;
    boxShiftY = 0.0;
}

// Gives the angles from which the centre sees the area, in radians with low below high. Low may be
// negative, because Build walks down from high to low and needs a range without a wrap at zero.
void Twister::GetAngleRange(double& low, double& high) const
{
    const double cx = centre.x;
    const double cy = centre.y;
    const BoundingBox& b = areaBox;
    low = 0.0;
    high = kTwoPi;
    if (centreOnBoundary) {
        // The corners come before the sides: a centre on a corner also passes two of the side
        // tests and would get a half turn instead of its quarter turn.
        if (Near(cx, b.minX) && Near(cy, b.minY)) {
            low = 0.0;
            high = kHalfPi;
        } else if (Near(cx, b.maxX) && Near(cy, b.minY)) {
            low = kHalfPi;
            high = kPi;
        } else if (Near(cx, b.maxX) && Near(cy, b.maxY)) {
            low = kPi;
            high = kThreeHalfPi;
        } else if (Near(cx, b.minX) && Near(cy, b.maxY)) {
            low = kThreeHalfPi;
            high = kTwoPi;
        } else if (Near(cx, b.minX)) {
            // Starting at minus a quarter turn keeps the range in one piece across angle zero.
            low = -kHalfPi;
            high = kHalfPi;
        } else if (Near(cy, b.minY)) {
            low = 0.0;
            high = kPi;
        } else if (Near(cx, b.maxX)) {
            low = kHalfPi;
            high = kThreeHalfPi;
        } else if (Near(cy, b.maxY)) {
            low = kPi;
            high = kTwoPi;
        }
        return;
    }
    if (centreInside)
        return;
    auto angleTo = [&](double x, double y) { return NormalizeAngle(std::atan2(y - cy, x - cx)); };
    // The two corners that bound the box's silhouette seen from the centre.
    struct Region {
        bool holds;
        double lowX, lowY, highX, highY;
    };
    const Region regions[] = {
        {cx <= b.minX && cy < b.minY, b.maxX, b.minY, b.minX, b.maxY},
        {cx >= b.minX && cx <= b.maxX && cy < b.minY, b.maxX, b.minY, b.minX, b.minY},
        {cx >= b.maxX && cy < b.minY, b.maxX, b.maxY, b.minX, b.minY},
        {cx > b.maxX && cy >= b.minY && cy <= b.maxY, b.maxX, b.maxY, b.maxX, b.minY},
        {cx >= b.maxX && cy > b.maxY, b.minX, b.maxY, b.maxX, b.minY},
        {cx >= b.minX && cx <= b.maxX && cy > b.maxY, b.minX, b.maxY, b.maxX, b.maxY},
        {cx <= b.minX && cy > b.maxY, b.minX, b.minY, b.maxX, b.maxY},
        {cx < b.minX && cy >= b.minY && cy <= b.maxY, b.minX, b.minY, b.minX, b.maxY},
    };
    for (const Region& r : regions) {
        if (!r.holds)
            continue;
        low = angleTo(r.lowX, r.lowY);
        high = angleTo(r.highX, r.highY);
        // A range that spans angle zero comes out reversed: seen from the left of the box, a low
        // of 315 degrees with a high of 45 becomes -45 to 45.
        if (low > high)
            low -= kTwoPi;
        return;
    }
}

// Discards the previous layout before checking the arguments, so the old rays are gone even when
// it returns false. It also fails when a table cannot be allocated or no ray reaches step 0 or
// beyond.
bool Twister::Build(double cellStep_, double arcStep_, double margin_, const BoundingBox& layoutBox_,
                    const BoundingBox& areaBox_, const Point2D& centre_, bool coverCorners_, bool rayOrderFlag_,
                    bool passOrderFlag_, bool spiral_, bool thinRays_, bool halveThinning_)
{
    Free();
    // A step of 0 would never get past the first angle or cell. An area
    // turned inside out (a cutter kept within a segment narrower than
    // itself) has no place for a ray: laid out anyway, its rays would run
    // outside it or past the tables' ends.
    if (!(cellStep_ > 0.0) || !(arcStep_ > 0.0) || !(areaBox_.minX <= areaBox_.maxX) ||
        !(areaBox_.minY <= areaBox_.maxY))
        return false;
    cellStep = cellStep_;
    arcStep = arcStep_;
    margin = margin_;
    layoutBox = layoutBox_;
    areaBox = areaBox_;
    centre = centre_;
    rayOrderFlag = rayOrderFlag_;
    passOrderFlag = passOrderFlag_;
    spiral = spiral_;
    thinRays = thinRays_;
    halveThinning = halveThinning_;
    offGrid = false;

    const BoundingBox& b = areaBox;
    const double cx = centre.x;
    const double cy = centre.y;
    const bool withinX = cx >= b.minX - kEdgeTolerance && cx <= b.maxX + kEdgeTolerance;
    const bool withinY = cy >= b.minY - kEdgeTolerance && cy <= b.maxY + kEdgeTolerance;
    // The tolerance applies on both axes, so a centre a hair outside a corner still counts as on
    // the boundary. Boundary and inside exclude each other, and with both false the centre is
    // outside.
    centreOnBoundary = (withinX && (Near(cy, b.minY) || Near(cy, b.maxY)))
        || (withinY && (Near(cx, b.minX) || Near(cx, b.maxX)));
    centreInside = !centreOnBoundary && cx >= b.minX && cx <= b.maxX && cy >= b.minY && cy <= b.maxY;
    coverCorners = coverCorners_ || !centreInside;

    // 2. The reach that must be covered without corner coverage, and the
    // angle the arc step subtends there.
    const double f = std::max(std::max(std::fabs(cx - b.minX), std::fabs(cx - b.maxX)),
                              std::max(std::fabs(cy - b.minY), std::fabs(cy - b.maxY)));
    // With an arc step of 2 and a reach of 10 this is 2 atan(0.1), about 0.199 radians or 11.4
    // degrees. It limits the spacing only when corners are not covered, where the rays are also
    // cut off at that reach.
    const double g = 2.0 * std::atan(arcStep * 0.5 / f);

    // 3. and 4. Angles from high down to low.
    double low = 0.0;
    double high = 0.0;
    GetAngleRange(low, high);
    std::vector<double> rayAngles;
    double a = high;
    double u = 0.0;
    rayAngles.push_back(a);
    // Each turn shifts the ray sideways by half an arc step towards the next one and finds where
    // that line leaves the area. The next ray is placed so that this exit point lies half a step
    // from it too. Low is assigned exactly by the clamp, which ends the loop and makes low itself
    // the last ray.
    while (a > low) {
        const double side = a - kHalfPi;
        const double ox = cx + arcStep * 0.5 * std::cos(side);
        const double oy = cy + arcStep * 0.5 * std::sin(side);
        const double dx = std::cos(a);
        const double dy = std::sin(a);
        double t0 = 0.0;
        double t1 = 0.0;
        if (!ClipLine(b, ox, oy, dx, dy, t0, t1) || t1 < 0.0) {
            // Where the shifted line misses the area there is no exit point to measure. The walk
            // goes straight to low if the previous step would have passed it, and otherwise turns
            // on by at most 45 degrees.
            if (a - u < low) {
                a = low;
            } else {
                u = kPi / 4.0;
                a = std::max(a - u, low);
            }
        } else {
            const double px = ox + t1 * dx;
            const double py = oy + t1 * dy;
            const double D = std::hypot(px - cx, py - cy);
            double E = NormalizeAngle(std::atan2(py - cy, px - cx));
            // Brings the exit point's angle below the ray's, so that their difference is the small
            // turn between them even across angle zero.
            if (E > a)
                E -= kTwoPi;
            // The exit point is on a line half an arc step from the centre, so only rounding can
            // lift the ratio above 1, where asin would fail. For a centre in a box of ±10 and an
            // arc step of 2, the ray along X exits at (10, -1), and both terms are about 0.0997,
            // giving 0.199.
            u = std::asin(std::min(1.0, arcStep * 0.5 / D)) + std::fabs(a - E);
            u = std::min(u, kPi / 4.0);
            if (!coverCorners)
                u = std::min(u, g);
            a = std::max(a - u, low);
        }
        rayAngles.push_back(a);
    }

    // 5. Per-ray tables.
    const int n = static_cast<int>(rayAngles.size());
    // The non-throwing new returns null on failure, so this allocation is handled together with
    // the tables below.
    rayMatrices.reset(new (std::nothrow) TransformationMatrix[static_cast<std::size_t>(n)]);
    if (!rayMatrices || !angles.Create(n, std::nullopt, true) || !startDistance.Create(n, 0.0, true)
        || !endDistance.Create(n, 0.0, true) || !fullEndDistance.Create(n, 0.0, true) || !firstCell.Create(n, 0, true)
        || !firstCellBeforeThinning.Create(n, 0, true) || !lastCell.Create(n, 0, true) || !startCos.Create(n, 0.0, true)
        || !startSin.Create(n, 0.0, true) || !startRemainder.Create(n, 0.0, true) || !endCos.Create(n, 0.0, true)
        || !endSin.Create(n, 0.0, true) || !endRemainder.Create(n, 0.0, true) || !spiralOffset.Create(n, 0.0, true)) {
        Free();
        return false;
    }
    rayCount = n;
    for (int i = 0; i < n; ++i)
        angles.Set(i, rayAngles[static_cast<std::size_t>(i)]);

    // 6.
    ComputeSpiralOffsets();

    // 7. and 8. Where each ray enters and leaves the area.
    for (int i = 0; i < n; ++i) {
        const double angle = angles.Get(i);
        const double dx = std::cos(angle);
        const double dy = std::sin(angle);
        double t0 = 0.0;
        double t1 = 0.0;
        bool hasNear = false;
        double nearD = DBL_MAX;
        double farD = 0.0;
        bool crosses = ClipLine(b, cx, cy, dx, dy, t0, t1);
        if (!crosses && !centreInside && !centreOnBoundary) {
            // The outermost rays of a centre outside aim at the area's
            // corners and may miss them by a rounding error; such a ray
            // still reaches its corner instead of falling back to the centre.
            BoundingBox grown = b;
            grown.Inflate(kEdgeTolerance * (1.0 + std::max(b.maxX - b.minX, b.maxY - b.minY)));
            crosses = ClipLine(grown, cx, cy, dx, dy, t0, t1);
        }
        if (crosses) {
            hasNear = t0 >= 0.0;
            if (hasNear)
                nearD = t0;
            farD = std::max(t1, 0.0);
        }
        // Must be read before the spiral offset is subtracted, as zero here means that nothing of
        // the area lies ahead on this ray.
        const bool hasFar = farD != 0.0;
        double fullFar = farD;
        if (!coverCorners)
            farD = std::min(farD, f);
        const double offset = spiralOffset.Get(i);
        // The position methods add the offset back to every cell, so the cell range is counted
        // from distances without it.
        nearD -= offset;
        farD -= offset;
        fullFar -= offset;
        const double start = (centreInside || centreOnBoundary) ? 0.0 : (hasNear ? nearD : farD);
        const double end = hasFar ? farD : start;
        startDistance.Set(i, start);
        endDistance.Set(i, end);
        fullEndDistance.Set(i, hasFar ? fullFar : start);

        // Rounding outwards makes the whole cells cover the ray. With a cell step of 2, a ray from
        // 3 to 9 gets cells 1 to 5, that is 2 to 10, with remainders +1 at the start and -1 at the
        // end.
        const int first = static_cast<int>(std::floor(start / cellStep));
        const int last = static_cast<int>(std::ceil(end / cellStep));
        double startRest = start - first * cellStep;
        double endRest = end - last * cellStep;
        if (IsZeroCoarse(startRest))
            startRest = 0.0;
        if (IsZeroCoarse(endRest))
            endRest = 0.0;
        if (startRest != 0.0 || endRest != 0.0)
            offGrid = true;
        firstCell.Set(i, first);
        lastCell.Set(i, last);
        startRemainder.Set(i, startRest);
        endRemainder.Set(i, endRest);
        startCos.Set(i, dx * startRest);
        startSin.Set(i, dy * startRest);
        endCos.Set(i, dx * endRest);
        endSin.Set(i, dy * endRest);
    }

    // 9.
    minFirstCell = INT_MAX;
    maxLastCell = -2147483647;
    minStart = DBL_MAX;
    maxEnd = -DBL_MAX;
    for (int i = 0; i < n; ++i) {
        minFirstCell = std::min(minFirstCell, firstCell.Get(i));
        maxLastCell = std::max(maxLastCell, lastCell.Get(i));
        minStart = std::min(minStart, startDistance.Get(i));
        maxEnd = std::max(maxEnd, endDistance.Get(i));
    }
    minDistance = minFirstCell * cellStep;
    firstRay = 0;
    lastRay = n - 1;

    // 10. The rays' frames turn by minus their direction.
    for (int i = 0; i < n; ++i) {
        // Comes after the spiral offsets, since normalizing destroys the steady descent of the
        // angles: 2 pi and 0 would both become 0 and their full turn of difference would be lost.
        angles.Set(i, NormalizeAngle(-angles.Get(i)));
        rayMatrices[static_cast<std::size_t>(i)].SetRotation(0.0, 0.0, angles.Get(i) * kRadToDeg);
    }

    // 11.
    for (int i = 0; i < n; ++i)
        firstCellBeforeThinning.Set(i, firstCell.Get(i));
    if (thinRays)
        ThinRadialRays();

    // 12. Which rays reach each distance step. A spiral's ray may start a
    // step before the centre's ring (its offset carries it past the area's
    // near edge): the walk reaches that step too, so the tables hold it.
    cellStepBase = std::min(minFirstCell, 0);
    // With a base of -1 and a largest last cell of 9 there are 11 entries, and step s is stored at
    // s + 1. A step that no ray reaches keeps a first ray above its last ray, which marks it as
    // empty.
    const int steps = maxLastCell + 1 - cellStepBase;
    if (maxLastCell < 0 || !cellFirstRay.Create(steps, INT_MAX, true) ||
        !cellLastRay.Create(steps, -2147483647, true)) {
        Free();
        return false;
    }
    // The two tables hold only the outermost rays of a step; after thinning, a ray between them
    // may start further out and not reach it.
    for (int i = 0; i < n; ++i) {
        for (int s = firstCell.Get(i) - cellStepBase; s <= lastCell.Get(i) - cellStepBase; ++s) {
            cellFirstRay.Set(s, std::min(cellFirstRay.Get(s), i));
            cellLastRay.Set(s, std::max(cellLastRay.Get(s), i));
        }
    }

    // 13.
    ComputeCoveredBox();
    return true;
}

// Shifts each ray outwards in proportion to its angle from a reference ray, up to one cell for a
// full turn: at a cell step of 2, a ray half a turn away moves by 1. The order flags choose
// whether the last or the first ray is the reference, which keeps offset 0.
void Twister::ComputeSpiralOffsets()
{
    spiralOffset.Fill(0.0);
    if (!spiral || rayCount <= 1)
        return;
    if (rayOrderFlag != passOrderFlag) {
        const double reference = angles.Get(rayCount - 1);
        for (int i = 0; i < rayCount - 1; ++i)
            spiralOffset.Set(i, std::fabs(angles.Get(i) - reference) / kTwoPi * cellStep);
    } else {
        const double reference = angles.Get(0);
        for (int i = 1; i < rayCount; ++i)
            spiralOffset.Set(i, std::fabs(angles.Get(i) - reference) / kTwoPi * cellStep);
    }
}

// Lets rays start further out where they crowd near the centre. The first and last ray are never
// thinned, and a ray's last cell always stays, because only steps in the inner half of its range,
// or quarter when halving, are considered.
void Twister::ThinRadialRays()
{
    if (rayCount <= 0)
        return;
    const int d = rayOrderFlag ? 1 : -1;
    const int begin = rayOrderFlag ? firstRay : lastRay;
    const int e = rayOrderFlag ? lastRay : firstRay;
    const bool savedPassOrder = passOrderFlag;
    for (int ray = begin;; ray += d) {
        const int first = firstCell.Get(ray);
        const int last = lastCell.Get(ray);
        const int core = (last - minFirstCell + 1) / (halveThinning ? 4 : 2);
        // When halving, rays are handled in pairs that share one reference and one number t, so
        // both are kept or thinned together. Starting at ray 0 with the pass flag false, rays 2
        // and 3 share reference 2 and t = 1, rays 4 and 5 share t = 2.
        const int reference = (halveThinning && passOrderFlag && ray != begin) ? ray - d : ray;
        const int t = halveThinning ? (reference + 1) / 2 : ray;
        const bool mayThin = reference != begin && reference != e && ray != e;
        auto thinStep = [&](int s) {
            // Of every w rays, or pairs when halving, the one whose number divides by w keeps the
            // step. In either walking direction the ray ends up starting just past the highest
            // step it loses.
            const int w = s - minFirstCell < core ? CountThinning(s + 1, reference, e, d) : 1;
            if (mayThin && t % w != 0 && s >= firstCell.Get(ray))
                firstCell.Set(ray, s + 1);
        };
        if (passOrderFlag) {
            for (int s = first; s <= last; ++s)
                thinStep(s);
        } else {
            for (int s = last; s >= first; --s)
                thinStep(s);
        }
        // The flag alternates from ray to ray to form the pairs, so the member is changed during
        // the walk and must be restored after it.
        if (halveThinning)
            passOrderFlag = !passOrderFlag;
        if (ray == e)
            break;
    }
    passOrderFlag = savedPassOrder;
}

// Returns a count w such that keeping one ray in w still leaves neighbours closer than an arc step
// at this distance.
int Twister::CountThinning(int step, int ray, int e, int d) const
{
    int count = 1;
    // ray + d strictly before e - d in the walk's direction.
    if ((ray + d - (e - d)) * d < 0) {
        const double reference = angles.Get(ray);
        const double distance = GetRayDistance(step);
        // Starts two rays on, because dropping one ray needs the next but one to be near enough.
        // With rays 0.1 radians apart, distance 5 and arc step 2, the chord to the fourth ray is
        // 1.99 and to the fifth 2.47, so the count is 4.
        for (int other = ray + 2 * d; (other - (e - d)) * d <= 0; other += d) {
            const double difference = std::fabs(angles.Get(other) - reference);
            if (difference < maxAngleStep && 2.0 * std::sin(difference / 2.0) * distance < arcStep)
                ++count;
            else
                break;
        }
    }
    if (halveThinning && count > 1)
        count /= 2;
    // Rounds down to a power of two, such as 3 to 2 and 6 to 4. A ray kept at a larger count is
    // then also kept at the smaller counts further out, which suits a table with a single first
    // cell per ray.
    if (count > 4) {
        int power = 1;
        while (power * 2 <= count)
            power *= 2;
        count = power;
    } else if (count == 3) {
        count = 2;
    }
    return count;
}

// Needs the ray matrices and the final cell tables, so Build calls it last. Rounding to whole
// cells can carry a ray's ends past the area, which is why the box grows from the area to take
// them in before the margin is added.
void Twister::ComputeCoveredBox()
{
    coveredBox = areaBox;
    auto extend = [&](int step, int ray) {
        double x = 0.0;
        double y = 0.0;
        GetCellPositionAbsolute(step, ray, x, y);
        coveredBox.minX = std::min(coveredBox.minX, x);
        coveredBox.maxX = std::max(coveredBox.maxX, x);
        coveredBox.minY = std::min(coveredBox.minY, y);
        coveredBox.maxY = std::max(coveredBox.maxY, y);
    };
    for (int s = minFirstCell; s <= maxLastCell; ++s) {
        if (GetCellFirstRay(s) > GetCellLastRay(s))
            continue;
        extend(s, GetCellFirstRay(s));
        extend(s, GetCellLastRay(s));
    }
    for (int i = 0; i < rayCount; ++i) {
        extend(firstCell.Get(i), i);
        extend(lastCell.Get(i), i);
    }
    if (margin > 0.0)
        coveredBox.Inflate(margin);
    // The shift takes the covered box's lower corner onto that of the layout box.
    boxShiftX = layoutBox.minX - coveredBox.minX;
    boxShiftY = layoutBox.minY - coveredBox.minY;
}

// Counts steps from the smallest first cell, whereas GetCellPositionAbsolute counts from the
// centre. With a cell step of 2 and a smallest first cell of 3, step 1 here and step 4 there both
// lie at distance 8 before the spiral offset.
void Twister::GetCellPosition(int step, int ray, double& x, double& y) const
{
    const double d = step * cellStep + minDistance + spiralOffset.Get(ray);
    double px = d;
    double py = 0.0;
    rayMatrices[static_cast<std::size_t>(ray)].Transform2D(px, py);
    x = centre.x + px;
    // The ray's frame turns by the negated angle, so subtracting the rotated Y restores the
    // direction in which the ray was laid out.
    y = centre.y - py;
}

void Twister::GetCellPositionAbsolute(int step, int ray, double& x, double& y) const
{
    const double d = step * cellStep + spiralOffset.Get(ray);
    double px = d;
    double py = 0.0;
    rayMatrices[static_cast<std::size_t>(ray)].Transform2D(px, py);
    x = centre.x + px;
    y = centre.y - py;
}

} // namespace kx
