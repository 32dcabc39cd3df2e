/*
 * Walks the cutter in rings, or one spiral, over a polar grid: a row is a ring at a fixed distance
 * from the centre, a column a ray at a fixed angle. Setup must come first, as it decides whether
 * successive rings change direction. For each layer the walk goes ring by ring, picks the rays
 * whose spacing keeps chords short, records the neighbouring points and the feed in members, and
 * only then hands the point to HandlePoint. Where a ring leaves the area, or the next one starts
 * too far off, the cutter is lifted first. A separate step thins flat stretches of the finished
 * movement list.
 */
#include "calc/Toolpath_Circular.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "common/Tolerance.h"
#include "geometry/Point3D.h"
#include "model/Operation.h"

namespace kx {

// Rings 0 and 1 are capped at 22.5 degrees a step, the others at 45; the caps matter only where
// the radius is small against the grid spacing.
Toolpath_Circular::Toolpath_Circular(Operation* operation)
    : Toolpath3DRound_Base(operation), maxAngleStepOuter(kPi / 4), maxAngleStepInner(kPi / 8)
{
}

Toolpath_Circular::~Toolpath_Circular() = default;

void Toolpath_Circular::Setup(InterZGrid* grid, double lowest, double top)
{
    Toolpath3DRound_Base::Setup(grid, lowest, top);
    // A spiral never meanders: turning round after each ring would break its continuous run.
    meanderPasses = operation->GetDirection() == 0 && !spiral;
}

void Toolpath_Circular::WalkPasses(double progressStart, double progressEnd)
{
    CalculateCircles(progressStart, progressEnd);
}

// Solves chord = 2 * radius * sin(angle / 2) for the angle whose chord is w, then applies the cap.
// With w = 0.2 and a radius of 5 the step is 2 * asin(0.1 / 5), about 0.04 rad or 2.3 degrees.
double Toolpath_Circular::MaxAngleStep(int ring, int ray) const
{
    const double limit = ring <= 1 ? maxAngleStepInner : maxAngleStepOuter;
    const double w = fullWidthPasses ? gridSpacingY / 4 : gridSpacingY;
    // In a spiral the radius grows or shrinks along the ring, so the ray's own offset counts.
    const double radius = ring * gridSpacingX + spiralOffset[ray];
    // Near the centre every angle keeps the chord within w.
    if (radius <= w / 2)
        return limit;
    return std::min(limit, 2.0 * std::asin(w / 2 / radius));
}

// Predicts the next ring's first ray and measures the straight distance to it from the last
// movement. Answers true when there is no link to judge: after the last ring, before any movement,
// or when the next ring has no ray in the area. The last-ring test must come first, because
// nextRing then lies outside the ring tables.
bool Toolpath_Circular::NextRingStartsBeside(int nextRing, bool lastRingOfOrder) const
{
    if (lastRingOfOrder || lastRow == kNoMovement || lastColumn == kNoMovement)
        return true;
    const bool nextRayOrder = meanderPasses ? !rayOrderFlag : rayOrderFlag;
    const int start = nextRayOrder ? cellFirstRay[nextRing] : cellLastRay[nextRing];
    if (start < firstRay || start > lastRay)
        return true;
    double x1, y1, x2, y2;
    CellToTwisterXY(lastRow, lastColumn, x1, y1);
    CellToTwisterXY(nextRing - minFirstCell, start - firstRay, x2, y2);
    return IsCloserThanDiagonal(std::hypot(x2 - x1, y2 - y1));
}

// Counts rays from ray towards walkLastRay and stops at the first one beyond angle a; the answer
// is at least 1, so the walk always advances. When walkLastRay comes up before the angle is used
// up the answer is 1, so the end of a ring is walked ray by ray. With room for 4 rays and a last
// ray of 10, ray 4 steps by 4 but ray 5 by 1. The caller must not pass the last ray itself, since
// the loop would run past it.
int Toolpath_Circular::RaysWithinAngle(double a, int ray, int walkLastRay, int step) const
{
    int count = 0;
    for (int r = ray + step; r != walkLastRay; r += step) {
        if (std::fabs(angles[r] - angles[ray]) > a)
            return std::max(count, 1);
        ++count;
    }
    return 1;
}

void Toolpath_Circular::CalculateCircles(double progressStart, double progressEnd)
{
    // Besides skipping an empty area, this keeps the ring count that divides the progress range at
    // 1 or more.
    if (lastRay < firstRay || maxLastCell < minFirstCell)
        return;
    const int ringDirection = passOrderFlag ? 1 : -1;
    const int firstRing = passOrderFlag ? minFirstCell : maxLastCell;
    const int lastRing = passOrderFlag ? maxLastCell : minFirstCell;
    const double progressStep = (progressEnd - progressStart) / (layerCount * (maxLastCell - minFirstCell + 1));
    progressPosition = progressStart;
    auto reaches = [&](int ring, int ray) { return ring >= firstCell[ray] && ring <= lastCell[ray]; };

    for (int layer = 0; layer < layerCount; ++layer) {
        BeginLayer(layer);
        // INT_MIN matches no row, so the first point of a layer counts as fresh material.
        prevRow = prevColumn = INT_MIN;
        hasPrevious = hasNext = false;
        bool retracted = false;
        for (int ring = firstRing;; ring += ringDirection) {
            const int rayDirection = rayOrderFlag ? 1 : -1;
            const int walkFirst = rayOrderFlag ? cellFirstRay[ring] : cellLastRay[ring];
            const int walkLast = rayOrderFlag ? cellLastRay[ring] : cellFirstRay[ring];
            const int reference = spiral && passOrderFlag ? walkLast : walkFirst;
            const bool lastRingOfOrder = ring == lastRing;
            double a = walkFirst <= lastRay && walkFirst >= firstRay ? MaxAngleStep(ring, reference) : maxAngleStepOuter;
            const int row = ring - minFirstCell;
            // The condition depends only on walkFirst: it skips a ring that has no ray in the
            // area, while a ring that has one ends through the breaks at walkLast.
            for (int ray = walkFirst; walkFirst >= firstRay && walkFirst <= lastRay;) {
                if (!reaches(ring, ray)) {
                    // Lifts once per gap, at the last position cut, and drops the previous point
                    // so that nothing is judged across the gap. No lift is made for a gap at the
                    // very last ray when the centre is inside, where the ring can run on into the
                    // next.
                    if (passStarted && !retracted && !(ray == walkLast && centreInside)) {
                        AddRapidAtClearance(lastRow, lastColumn);
                        hasPrevious = false;
                        retracted = true;
                    }
                    if (ray == walkLast)
                        break;
                    ray += rayDirection;
                    continue;
                }
                // On ring 0 the radius is the spiral offset alone, so the step has to be worked
                // out again at each ray.
                if (spiral && ring == 0)
                    a = MaxAngleStep(0, ray);
                const int column = ray - firstRay;
                const double z = Height(row, column);
                const int ringStartOfRay = passOrderFlag ? firstCell[ray] : lastCell[ray];
                const int previousRay = ray - rayDirection;
                const bool ringStartOfPrevious =
                    previousRay >= firstRay && previousRay <= lastRay &&
                    ring == (passOrderFlag ? firstCell[previousRay] : lastCell[previousRay]);
                freshMaterial = fullWidthPasses || ring == ringStartOfRay || ringStartOfPrevious ||
                                (!spiral && ray == walkFirst) || row != prevRow || !passStarted;
                // The lifted state is kept over skipped cells, so the cutter is brought across
                // only at the first cell that is to be cut.
                if (retracted && !SkipCheck(row, column, 0.0, true)) {
                    RetractTo(row, column, false);
                    retracted = false;
                }
                const int increment = ray == walkLast ? 1 : RaysWithinAngle(a, ray, walkLast, rayDirection);

                // The previous point counts only while it lies on its ray.
                hasPrevious = hasPrevious && prevColumn >= firstRay - firstRay && RayReachesRow(prevColumn, prevRow);
                if (ray != walkLast) {
                    int next = ray + increment * rayDirection;
                    bool skipped = false;
                    // Looks past rays this ring does not reach. A point found beyond such a gap
                    // gives a position, but hasNext stays false because the path does not run
                    // straight on to it.
                    while (!reaches(ring, next) && next != walkLast) {
                        next += rayDirection;
                        skipped = true;
                    }
                    nextRow = row;
                    nextColumn = next - firstRay;
                    hasNext = !skipped && reaches(ring, next);
                } else if (!lastRingOfOrder) {
                    const int nextRing = ring + ringDirection;
                    // rayOrderFlag is turned only at the end of the ring, so the turn is
                    // anticipated here.
                    const bool nextRayOrder = meanderPasses ? !rayOrderFlag : rayOrderFlag;
                    const int start = nextRayOrder ? cellFirstRay[nextRing] : cellLastRay[nextRing];
                    nextRow = nextRing - minFirstCell;
                    nextColumn = start - firstRay;
                    hasNext = true;
                } else {
                    nextRow = row;
                    nextColumn = column;
                    hasNext = false;
                }
                // Without a previous point the cell stands in for its own predecessor, which also
                // keeps INT_MIN out of the Height call below.
                if (!hasPrevious) {
                    prevRow = row;
                    prevColumn = column;
                }
                prevZ = Height(prevRow, prevColumn);
                nextZ = Height(nextRow, nextColumn);
                // Must run before prevRow and prevColumn move on to this point, as it reads the
                // previous ray from them.
                CircularFeedFactor(row, column, z, ringDirection, ring, ray == walkFirst);
                HandlePoint(row, column, z);
                prevZ = z;
                prevRow = row;
                prevColumn = column;
                hasPrevious = true;
                if (ray == walkLast)
                    break;
                ray += increment * rayDirection;
                if ((rayDirection > 0 && ray > walkLast) || (rayDirection < 0 && ray < walkLast))
                    ray = walkLast;
            }
            // Around a centre inside the area one ring runs on into the next;
            // where the area cuts the rings into arcs, the next ring may start
            // far away, and a straight cut there would pass through whatever
            // stands between. The lift leaves that link to be judged as any.
            if (!retracted && GetMovementCount() > 0 &&
                (!centreInside || !NextRingStartsBeside(ring + ringDirection, lastRingOfOrder))) {
                RetractTo(lastRow, lastColumn, false);
                hasPrevious = false;
                retracted = true;
            }
            // Has to follow the lift decision above, which already allows for this turn.
            if (meanderPasses)
                rayOrderFlag = !rayOrderFlag;
            AdvanceProgress(progressStep);
            if (lastRingOfOrder)
                break;
        }
        if (GetMovementCount() > 0)
            RetractTo(lastRow, lastColumn, false);
    }
}

// Sets currentFeed from four heights: this point and the previous one on the ring, and the
// neighbouring ring at the same two rays. Above the clearance height, or when no reduced feed is
// set, the factor is 1.
void Toolpath_Circular::CircularFeedFactor(int row, int column, double z, int ringDirection, int ring,
                                           bool firstRayOfRing)
{
    if (z >= clearanceHeight || !startFeedReduced) {
        currentFeed = 1.0f;
        return;
    }
    // The neighbouring ring already cut, where it reaches the ray.
    const int otherRow = ring - ringDirection - minFirstCell;
    // Where the neighbouring ring is off the grid or does not reach the ray, this ring's own
    // height is used instead.
    auto neighbourAt = [&](int atColumn) {
        if (otherRow >= 0 && otherRow < toolCentreGrid->GetRowCount() && RayReachesRow(atColumn, otherRow))
            return Height(otherRow, atColumn);
        return Height(row, atColumn);
    };
    const double d = neighbourAt(column);
    double e = d;
    double f = z;
    // On a ring's first ray the previous point belongs to another ring, so this point's own values
    // serve for both.
    if (!firstRayOfRing && prevColumn != INT_MIN && prevColumn >= 0) {
        e = neighbourAt(prevColumn);
        f = RayReachesRow(prevColumn, row) ? Height(row, prevColumn) : z;
    }
    currentFeed = FeedForDepths(z, f, d, e, freshMaterial);
}

void Toolpath_Circular::RemoveFlatRingPoints()
{
    // The height one ring further in on a ray, or the ray's own first ring
    // when that lies further out.
    auto innerHeight = [&](int row, int column) {
        int inner = row - 1;
        const int first = firstCell[column] - minFirstCell;
        if (inner < first)
            inner = first;
        return Height(inner, column);
    };
    // Walked from the end, each point judged against its predecessor and
    // the nearest point after it that stays; the removals are marked and the
    // list closed up once, so a long ring costs no more than a short one.
    const std::int64_t count = GetMovementCount();
    if (count < 3)
        return;
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(count), 1);
    // m is the middle point under judgement and next the nearest later point that stays; the first
    // and last movements are never candidates.
    std::int64_t m = count - 2;
    std::int64_t next = count - 1;
    bool removed = false;
    while (m > 0) {
        const CUTTERMOVEMENT& p = movements[m - 1];
        const CUTTERMOVEMENT& c = movements[m];
        const CUTTERMOVEMENT& n = movements[next];
        const int dc = static_cast<int>(c.gridColumn) - static_cast<int>(p.gridColumn);
        int step = 0;
        if (!DoubleEqual(n.z, c.z) || n.gridRow != c.gridRow || std::abs(dc) != 1 ||
            static_cast<int>(n.gridColumn) - static_cast<int>(c.gridColumn) != dc ||
            !DoubleEqual(innerHeight(n.gridRow, n.gridColumn), c.z)) {
            // The step is how far back the walk can jump because no triple holding the failing
            // point could pass: 1 leaves n behind, 2 leaves c, 3 leaves p. Each test must
            // therefore stay with its step.
            step = 1;
        } else if (!DoubleEqual(p.z, c.z) || p.gridRow != c.gridRow || c.gridRow + minFirstCell < 2 ||
                   !DoubleEqual(innerHeight(c.gridRow, c.gridColumn), c.z)) {
            step = 2;
        } else if (!DoubleEqual(innerHeight(p.gridRow, p.gridColumn), c.z)) {
            step = 3;
        } else {
            keep[static_cast<std::size_t>(m)] = 0;
            removed = true;
            // After a removal the predecessor is kept and becomes the next triple's far end, so
            // neighbours are not both dropped: a flat run of points 0 to 6 loses 5, 3 and 1. Near
            // the start, next stays as it is, and the gap left at m makes the ray test keep point
            // 1.
            if (m <= 2) {
                m -= 1;
            } else {
                m -= 2;
                next = m + 1;
            }
            continue;
        }
        m -= step;
        next = m + 1;
    }
    if (removed)
        movements.Compact(keep);
}

} // namespace kx
