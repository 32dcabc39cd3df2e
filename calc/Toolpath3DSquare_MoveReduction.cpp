// The passes over a square-grid toolpath's list after its clean-up: lower
// links between passes, the free-movement cap of tilted work, the points of
// vertical walls, the joining of runs of moves and the limits of the tilted
// segment. The wall corners are in Toolpath3DSquare_WallCorners.cpp.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "calc/Toolpath3DSquare_WallChecks.h"
#include "common/HugePages.h"
#include "common/ParallelBlocks.h"
#include "common/Tolerance.h"
#include "model/Operation.h"

namespace kx {

using walls::kLowest;
using walls::kUnbounded;
using walls::Sign;

namespace {

// Movements whose runs one thread joins at a time.
constexpr std::int64_t kMergeBlock = 4096;
// How many movements ahead of the walk their cells are asked for.
constexpr std::int64_t kCellsAhead = 16;

} // namespace

bool Toolpath3DSquare_Base::ReduceLifts(bool useStayLow, bool allowLinks)
{
    if (GetMovementCount() < 3)
        return true;
    const bool stayLow = useStayLow && alwaysStayLow;
    if (!allowLinks && !stayLow)
        return true;
    const bool strict = allowLinks && !stayLow;
    const bool force = stayLow;
    const std::uint16_t savedLayer = currentLayer;
    auto useLayer = [this](std::uint16_t layer) {
        ComputeLayerBounds(layer == 0xFFFF ? 0 : layer);
        FillLayerTables();
    };
    std::uint16_t seen = 0;
    useLayer(0);
    for (std::int64_t j = 3; j <= GetMovementCount() - 1;) {
        CUTTERMOVEMENT m = movements[j];
        if (m.layer != seen) {
            seen = m.layer;
            useLayer(seen);
        }
        if (TryLink(j - 1, m, m.moveType, m.feedFactor, true, true, strict, force)) {
            DropMovesAfterLink(j, m);
            j += 3;
            continue;
        }
        if (j + 1 <= GetMovementCount() - 1) {
            const CUTTERMOVEMENT& p = movements[j - 1];
            const CUTTERMOVEMENT& n = movements[j + 1];
            if (DoubleEqual(p.x, m.x) && DoubleEqual(p.y, m.y) && DoubleEqual(n.x, m.x) && DoubleEqual(n.y, m.y) &&
                DoubleEqual(m.z, rowClearanceHeights[m.gridRow])) {
                movements.RemoveAt(j, 1);
                continue;
            }
        }
        ++j;
    }
    currentLayer = savedLayer;

    if (isTilted) {
        const double top = operation->GetFreeMovementHeight() + tiltZOffset;
        const double cap = top - 0.001;
        auto onLine = [top](const CUTTERMOVEMENT& from, CUTTERMOVEMENT& to) {
            const double t = (top - from.z) / (to.z - from.z);
            to.x = from.x + (to.x - from.x) * t;
            to.y = from.y + (to.y - from.y) * t;
            to.z = top;
        };
        try {
            for (std::int64_t j = 1; j <= GetMovementCount() - 2;) {
                const CUTTERMOVEMENT p = movements[j - 1];
                const CUTTERMOVEMENT n = movements[j + 1];
                CUTTERMOVEMENT& m = movements[j];
                if (!(m.z > top)) {
                    ++j;
                    continue;
                }
                cleanUpAgain = true;
                if (p.z < cap && n.z < cap) {
                    CUTTERMOVEMENT split = m;
                    onLine(p, split);
                    InsertMovement(split, j);
                    ++j;
                } else if (p.z < cap) {
                    onLine(p, m);
                    ++j;
                } else if (DoubleEqualCoarse(p.z, top)) {
                    if (n.z < cap) {
                        onLine(n, m);
                        ++j;
                    } else {
                        movements.RemoveAt(j, 1);
                    }
                } else {
                    ++j;
                }
            }
        } catch (const ToolpathCalculationException&) {
            return false;
        }
        if (CUTTERMOVEMENT* last = movements.GetLast(); last != nullptr && GetMovementCount() > 1 && last->z > top) {
            last->z = top;
            cleanUpAgain = true;
        }
    }
    return true;
}

void Toolpath3DSquare_Base::AddVerticalWallPoints()
{
    if (!(needsPassAdjustment || operation->IsWaterlineOrContourStrategy()) || GetMovementCount() < 3)
        return;
    const int n = std::max(1, operation->GetStepsizeFactor());
    auto near = [n](const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b) {
        return !SameCell(a, b) && std::abs(a.gridRow - b.gridRow) <= n && std::abs(a.gridColumn - b.gridColumn) <= n;
    };
    try {
        for (std::int64_t j = 1; j < GetMovementCount() - 1;) {
            const CUTTERMOVEMENT a = movements[j - 1];
            const CUTTERMOVEMENT b = movements[j];
            const CUTTERMOVEMENT c = movements[j + 1];
            if ((DoubleEqualCoarse(b.z, a.z) && DoubleEqualCoarse(b.z, c.z)) ||
                DoubleEqualCoarse(b.z, rowClearanceHeights[b.gridRow])) {
                ++j;
                continue;
            }
            const bool nearAB = near(a, b);
            const bool nearBC = near(b, c);
            double top = 0.0;
            // Up the wall above the lower cell, then over to the upper one.
            if (nearAB && FindVerticalPlaneTop(b.gridRow, b.gridColumn, b.z, a.gridRow, a.gridColumn, a.z, nearBC, c.z,
                                               layerBottoms[a.gridRow], top)) {
                InsertMoveAt(j, a.gridRow, a.gridColumn, top, b.moveType, b.feedFactor);
                ++j;
                continue;
            }
            if (nearBC && FindVerticalPlaneTop(b.gridRow, b.gridColumn, b.z, c.gridRow, c.gridColumn, c.z, nearAB, a.z,
                                               layerBottoms[c.gridRow], top)) {
                InsertMoveAt(j + 1, c.gridRow, c.gridColumn, top, c.moveType, c.feedFactor);
                j += 2;
                continue;
            }
            ++j;
        }
    } catch (const ToolpathCalculationException&) {
        // Out of memory ends the pass with the points placed so far.
    }
}

namespace {

// Whether a movement stands at its cell's centre.
bool AtCellCentre(const CUTTERMOVEMENT& m, double spacingX, double spacingY)
{
    return m.x == m.gridRow * spacingX && m.y == m.gridColumn * spacingY;
}

// Marks the movements an early join kept, until the clean-up's joining
// passes over them; the record's spare bytes are 0 everywhere else.
constexpr std::uint16_t kJoinedEarly = 1;
// The sweep rewrites only the last few movements of its list: its early
// joins stay this far behind the end.
constexpr std::int64_t kSettled = 1024;
// The quiet movements before and after a joined stretch: the clean-up's
// stages remove at most the first of them (the return of a lift to
// clearance just before), so a run's neighbours around the stretch stay.
constexpr std::int64_t kQuietMargin = 4;

} // namespace

bool Toolpath3DSquare_Base::RunStopsAt(std::int64_t k, std::int64_t n) const
{
    // A movement that a run cannot pass over is one the walk stops at
    // whatever came before: the first and the last, a rapid one, one off
    // its cell's centre, and one where the list turns (the steps into and
    // out of it not both along a row or a column the same way).
    if (k == 0 || k + 1 >= n)
        return true;
    const CUTTERMOVEMENT& p = movements[k - 1];
    const CUTTERMOVEMENT& q = movements[k];
    const CUTTERMOVEMENT& r = movements[k + 1];
    const int dr = q.gridRow - p.gridRow, dc = q.gridColumn - p.gridColumn;
    const int er = r.gridRow - q.gridRow, ec = r.gridColumn - q.gridColumn;
    return (q.moveType & kMoveRapid) != 0 || (dr != 0) == (dc != 0) || Sign(dr) != Sign(er) ||
           Sign(dc) != Sign(ec) || !AtCellCentre(q, gridSpacingX, gridSpacingY);
}

std::int64_t Toolpath3DSquare_Base::RunEndFrom(std::int64_t a, std::int64_t n) const
{
    if (a + 2 >= n)
        return a + 1;
    auto atCentre = [this](const CUTTERMOVEMENT& m) { return AtCellCentre(m, gridSpacingX, gridSpacingY); };
    // Whether q, cells on from p in direction (sr, sc) along a row or a
    // column, may follow it in a run that one move replaces, like `first`.
    auto follows = [&](const CUTTERMOVEMENT& p, const CUTTERMOVEMENT& q, const CUTTERMOVEMENT& first, int sr,
                       int sc) {
        const int dr = q.gridRow - p.gridRow, dc = q.gridColumn - p.gridColumn;
        return (q.moveType & kMoveRapid) == 0 && q.moveType == first.moveType && q.feedFactor == first.feedFactor &&
               q.layer == first.layer && (sr != 0 ? dc == 0 && dr * sr > 0 : dr == 0 && dc * sc > 0) && atCentre(q);
    };
    const CUTTERMOVEMENT& start = movements[a];
    const CUTTERMOVEMENT& second = movements[a + 1];
    const int sr = Sign(second.gridRow - start.gridRow), sc = Sign(second.gridColumn - start.gridColumn);
    if (!atCentre(start) || (sr != 0) == (sc != 0) || !follows(start, second, second, sr, sc))
        return a + 1;
    // The climbs per cell from the start that pass every point of the run
    // within the tolerance: never above a point by more, and never below it
    // by more where it stands at its cell's height (elsewhere, on a floor or
    // lowered beside a wall, not below it).
    double low = kLowest, high = kUnbounded;
    std::int64_t end = a + 1;
    for (std::int64_t k = a + 1; k < n; ++k) {
        const CUTTERMOVEMENT& m = movements[k];
        if (k + kCellsAhead < n)
            PrefetchCell(movements[k + kCellsAhead].gridRow, movements[k + kCellsAhead].gridColumn);
        if (k > a + 1 && !follows(movements[k - 1], m, second, sr, sc))
            break;
        const auto cells = static_cast<double>(std::abs(m.gridRow - start.gridRow) +
                                               std::abs(m.gridColumn - start.gridColumn));
        const double climb = (m.z - start.z) / cells;
        if (climb < low || climb > high)
            break;
        end = k;
        const double below = m.z == CellHeight(m.gridRow, m.gridColumn) ? kMergeTolerance : 0.0;
        low = std::max(low, (m.z - below - start.z) / cells);
        high = std::min(high, (m.z + kMergeTolerance - start.z) / cells);
    }
    return end;
}

std::int64_t Toolpath3DSquare_Base::MergeMovesWithinTolerance()
{
    // The sweep's early joins are taken as done; their marks go, whatever
    // follows.
    const bool marked = joiningEarly;
    joiningEarly = false;
    const std::int64_t total = joinedEarly + JoinRemainingRuns();
    joinedEarly = 0;
    if (marked) {
        // Each movement's own mark, so the blocks go on the threads.
        MovementListLock lock(movements);
        ForEachBlock(CleanUpThreads(), GetMovementCount(), kMergeBlock * 16,
                     [this](std::int64_t first, std::int64_t last) {
                         for (std::int64_t k = first; k < last; ++k)
                             movements[k].padding = 0;
                     });
    }
    return total;
}

std::int64_t Toolpath3DSquare_Base::JoinRemainingRuns()
{
    // Only where the wall corners' check judges every move between cell
    // centres afterwards, cell by cell.
    const OperationZGrid* geometry = operation->GetZGrid();
    const CutterZGrid* cutter = operation->GetCutterZGrid();
    if (isTilted || isRotary || usesStrategyAngle || toolCentreGrid == nullptr || GetMovementCount() < 3 ||
        geometry == nullptr || cutter == nullptr || geometry->GetRowCount() == 0 || cutter->GetRowCount() == 0)
        return 0;
    const std::int64_t n = GetMovementCount();
    // Each block of the list starts at the first movement in it that a run
    // cannot pass over and walks up to the next block's, so the blocks mark
    // what one walk over the whole list would. The stretches the sweep
    // joined are passed over: the walk stands at their first movement, a
    // run from before ending there at most, and comes out at the movement
    // after them, which no run passes either.
    const std::int64_t blocks = (n + kMergeBlock - 1) / kMergeBlock;
    // Set to keep by each block first, on the threads: a mark a movement,
    // set on one thread, stands that long alone.
    UnsetMappedVector<std::uint8_t> keep;
    std::vector<std::int64_t> starts, dropped;
    try {
        keep.resize(static_cast<std::size_t>(n));
        starts.assign(static_cast<std::size_t>(blocks) + 1, n);
        dropped.assign(static_cast<std::size_t>(blocks), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int threads = toolCentreGrid->GetThreadCount();
    ForEachBlock(threads, blocks, 1, [&](std::int64_t block, std::int64_t) {
        std::int64_t k = block * kMergeBlock;
        const std::int64_t last = std::min(n, k + kMergeBlock);
        std::fill(keep.begin() + k, keep.begin() + last, std::uint8_t{1});
        while (k < last && !RunStopsAt(k, n))
            ++k;
        // A block without one is walked by the block before.
        starts[static_cast<std::size_t>(block)] = k < last ? k : -1;
    });
    for (std::int64_t b = blocks - 1; b >= 0; --b)
        if (starts[static_cast<std::size_t>(b)] < 0)
            starts[static_cast<std::size_t>(b)] = starts[static_cast<std::size_t>(b) + 1];
    ForEachBlock(threads, blocks, 1, [&](std::int64_t block, std::int64_t) {
        const std::int64_t stop = starts[static_cast<std::size_t>(block) + 1];
        std::int64_t& droppedHere = dropped[static_cast<std::size_t>(block)];
        for (std::int64_t a = starts[static_cast<std::size_t>(block)]; a < stop && a + 2 < n;) {
            if (movements[a].padding == kJoinedEarly) {
                ++a;
                continue;
            }
            const std::int64_t end = RunEndFrom(a, n);
            for (std::int64_t k = a + 1; k < end; ++k)
                keep[static_cast<std::size_t>(k)] = 0;
            droppedHere += end - a - 1;
            a = end;
        }
    });
    // The joined list is a fraction of the sweep's: its spare storage goes
    // back before the wall corners' tables are built beside it.
    const std::int64_t total = std::accumulate(dropped.begin(), dropped.end(), std::int64_t{0});
    if (total > 0) {
        movements.Compact(keep, threads);
        movements.FreeExtra();
    }
    return total;
}

void Toolpath3DSquare_Base::BeginEarlyJoins()
{
    // The clean-up's stages before its joining then remove only movements
    // at clearance, repeated or invalid ones, and the return of a lift to
    // clearance: no link is lowered (AlwaysStayLow), no wall point added
    // (no skipped cell, no waterline or contour), nothing turned.
    const OperationZGrid* geometry = operation->GetZGrid();
    const CutterZGrid* cutter = operation->GetCutterZGrid();
    joiningEarly = flatCleanUpFollows && !alwaysStayLow && !isTilted && !isRotary && !usesStrategyAngle &&
                   toolCentreGrid != nullptr && !toolCentreGrid->GetSkipper().AnySkipped() &&
                   !needsPassAdjustment && !operation->IsWaterlineOrContourStrategy() && geometry != nullptr &&
                   cutter != nullptr && geometry->GetRowCount() > 0 && cutter->GetRowCount() > 0;
    joinedEarly = 0;
    RestartJoinsFrom(1);
}

void Toolpath3DSquare_Base::RestartJoinsFrom(std::int64_t floor)
{
    joinScan = quietFrom = std::max<std::int64_t>(floor, 1);
    joinFrom = -1;
    joinedEarly = 0;
}

bool Toolpath3DSquare_Base::QuietForJoin(std::int64_t k) const
{
    constexpr double kLargest = std::numeric_limits<double>::max();
    auto valid = [](double v) { return v > -kLargest && v < kLargest; };
    const CUTTERMOVEMENT& m = movements[k];
    const CUTTERMOVEMENT& p = movements[k - 1];
    return m.padding == 0 && valid(m.x) && valid(m.y) && valid(m.z) && m.z < GetClearanceHeightOf(k) &&
           !DoubleEqual(m.z, GetClearanceHeightOf(k)) &&
           !(DoubleEqual(m.x, p.x) && DoubleEqual(m.y, p.y) && DoubleEqual(m.z, p.z));
}

void Toolpath3DSquare_Base::JoinSettledRuns()
{
    if (joiningEarly)
        ScanJoinsTo(GetMovementCount() - kSettled);
}

void Toolpath3DSquare_Base::TakeJoinsOver(const Toolpath3DSquare_Base& copy, std::int64_t floor,
                                          std::int64_t offset)
{
    if (!joiningEarly)
        return;
    // A stretch may end anywhere a scan stops: every joined one starts and
    // ends where no run passes, so the clean-up's joining of the rest gives
    // the list it would give after any other early joins.
    const std::int64_t before = GetMovementCount();
    ScanJoinsTo(floor + offset);
    const std::int64_t shift = offset - (before - GetMovementCount());
    joinScan = copy.joinScan + shift;
    quietFrom = copy.quietFrom + shift;
    joinFrom = copy.joinFrom < 0 ? -1 : copy.joinFrom + shift;
}

void Toolpath3DSquare_Base::ScanJoinsTo(std::int64_t settled)
{
    if (settled <= joinScan)
        return;
    for (std::int64_t k = joinScan; k < settled; ++k) {
        if (QuietForJoin(k)) {
            if (joinFrom < 0 && k - quietFrom >= kQuietMargin && RunStopsAt(k, GetMovementCount()))
                joinFrom = k;
            continue;
        }
        const std::int64_t removed = CloseJoinStretch(k);
        k -= removed;
        settled -= removed;
        quietFrom = k + 1;
        joinFrom = -1;
    }
    joinScan = settled - CloseJoinStretch(settled);
}

std::int64_t Toolpath3DSquare_Base::CloseJoinStretch(std::int64_t quietEnd)
{
    if (joinFrom < 0)
        return 0;
    const std::int64_t n = GetMovementCount();
    std::int64_t last = quietEnd - kQuietMargin - 1;
    while (last > joinFrom && !RunStopsAt(last, n))
        --last;
    if (last <= joinFrom)
        return 0;
    joinKeep.assign(static_cast<std::size_t>(last - joinFrom), 1);
    std::int64_t removed = 0;
    for (std::int64_t a = joinFrom; a < last;) {
        const std::int64_t end = RunEndFrom(a, n);
        for (std::int64_t k = a + 1; k < end; ++k)
            joinKeep[static_cast<std::size_t>(k - joinFrom)] = 0;
        removed += end - a - 1;
        a = end;
    }
    for (std::int64_t k = joinFrom; k < last; ++k)
        if (joinKeep[static_cast<std::size_t>(k - joinFrom)] != 0)
            movements[k].padding = kJoinedEarly;
    if (removed > 0)
        movements.CompactFrom(joinFrom, joinKeep);
    joinedEarly += removed;
    // No run passes the stretch's last movement either: the next stretch
    // may start there.
    joinFrom = last - removed;
    return removed;
}

} // namespace kx

namespace kx {

namespace {

// One movement classified against a limit line of the tilted segment: u is
// its X from the grid origin, v the slope times its Z, and u + v is constant
// along a limit line.
struct TiltLimitState {
    std::int64_t index = -1; // -1: no movement
    double u = 0.0;
    double v = 0.0;
    bool inside = false;
    bool outside = true;
    bool onLine = false;
    bool rapid = true;
};

struct TiltLimits {
    double lowLimit = 0.0;
    double highLimit = 0.0;
    double originX = 0.0;
    double slope = 0.0;

    double Limit(bool lowSide) const { return lowSide ? lowLimit : highLimit; }

    void Classify(TiltLimitState& s, std::int64_t index, const CUTTERMOVEMENT& m, bool lowSide) const
    {
        s = TiltLimitState{};
        s.index = index;
        s.u = m.x - originX;
        s.v = slope * m.z;
        const double sum = s.u + s.v;
        s.outside = lowSide ? sum < lowLimit - 1e-4 : sum > highLimit + 1e-4;
        s.onLine = !s.outside && (lowSide ? sum < lowLimit + 1e-4 : sum > highLimit - 1e-4);
        s.inside = !s.outside && !s.onLine;
        s.rapid = (m.moveType & kMoveRapid) != 0;
    }

    void SetOnLine(TiltLimitState& s) const
    {
        s.onLine = true;
        s.inside = s.outside = s.rapid = false;
    }

    void ClipTowards(TiltLimitState& s, CUTTERMOVEMENT& m, const TiltLimitState& other, bool lowSide) const
    {
        const double limit = Limit(lowSide);
        if (other.u == s.u) {
            s.v = limit - s.u;
        } else {
            const double k = (other.v - s.v) / (other.u - s.u);
            const double e = s.v - k * s.u;
            s.u = (limit - e) / (k + 1.0);
            s.v = limit - s.u;
        }
        m.x = originX + s.u;
        m.z = s.v / slope;
        SetOnLine(s);
    }

    void ProjectOntoLimit(TiltLimitState& s, CUTTERMOVEMENT& m, bool lowSide) const
    {
        s.v = Limit(lowSide) - s.u;
        m.z = s.v / slope;
        SetOnLine(s);
    }
};

} // namespace

Toolpath3DSquare_Base::TiltLimitLines Toolpath3DSquare_Base::GetTiltLimitLines() const
{
    SegmentBox box;
    operation->GetSegmentBox(box);
    // The free-movement cap stands above the highest the tilted part
    // reaches, which on the rotation axis its turn decides.
    const BoundingBox partBox = operation->GetPartBoxUnderTilt();
    double ax = box.minX, az = box.minZ, bx = box.minX, bz = box.maxZ, cx = box.maxX, cz = box.minZ;
    double tx = partBox.maxX, tz = partBox.maxZ;
    operation->ToTiltedFrame(&ax, &az, 0.0, 0.0);
    operation->ToTiltedFrame(&bx, &bz, 0.0, 0.0);
    operation->ToTiltedFrame(&cx, &cz, 0.0, 0.0);
    operation->ToTiltedFrame(&tx, &tz, 0.0, 0.0);
    const double a = operation->GetTiltAngle() * M_PI / 180.0;
    const double b = (90.0 - operation->GetTiltAngle()) * M_PI / 180.0;
    const double h = operation->GetGridDistanceX() / 2.0;
    const double b1 = operation->GetTiltClearance(false) + std::tan(a) * h;
    const double b2 = operation->GetTiltClearance(true) + std::tan(b) * h;
    bx += -std::cos(b) * std::cos(a) * b1;
    bz += std::sin(b) * std::cos(a) * b1;
    cx += std::cos(a) * std::cos(b) * b2;
    cz += std::sin(a) * std::cos(b) * b2;
    TiltLimitLines lines;
    lines.partTop = tz;
    const double m = (bz - az) / (bx - ax);
    lines.slope = -1.0 / m;
    lines.low = lines.slope * az + ax;
    lines.high = lines.slope * cz + cx;
    double oy = 0.0;
    operation->GetGridOrigin(&lines.originX, &oy, false, false);
    return lines;
}

bool Toolpath3DSquare_Base::ClipToTiltLimits()
{
    if (GetMovementCount() < 3)
        return true;
    const TiltLimitLines lines = GetTiltLimitLines();
    tiltZOffset = lines.partTop;
    TiltLimits limits;
    limits.slope = lines.slope;
    limits.lowLimit = lines.low;
    limits.highLimit = lines.high;
    limits.originX = lines.originX;

    bool changed = false;
    try {
        for (bool lowSide : {true, false}) {
            for (std::int64_t k = GetMovementCount() - 1; k >= 0; --k) {
                const std::int64_t last = GetMovementCount() - 1;
                TiltLimitState prev, cur, next;
                limits.Classify(cur, k, movements[k], lowSide);
                if (k > 0)
                    limits.Classify(prev, k - 1, movements[k - 1], lowSide);
                if (k < last)
                    limits.Classify(next, k + 1, movements[k + 1], lowSide);
                if (!cur.outside || k == 0 || k >= last)
                    continue;
                if (!lowSide && (prev.rapid || cur.rapid || next.rapid))
                    continue;
                changed = true;
                std::int64_t at = k;
                if (prev.inside && next.inside) {
                    // Out through the line and back in through it.
                    const CUTTERMOVEMENT original = movements[k];
                    InsertMovement(original, k);
                    TiltLimitState copy = cur;
                    limits.ClipTowards(copy, movements[k], prev, lowSide);
                    at = k + 1;
                    next.index = k + 2;
                    limits.ClipTowards(cur, movements[at], next, lowSide);
                } else if (prev.inside) {
                    limits.ClipTowards(cur, movements[k], prev, lowSide);
                } else if (next.inside) {
                    limits.ClipTowards(cur, movements[k], next, lowSide);
                } else if (lowSide) {
                    limits.ProjectOntoLimit(cur, movements[k], lowSide);
                } else {
                    movements.RemoveAt(k, 1);
                    continue;
                }
                if (!lowSide && cur.onLine && next.onLine) {
                    const bool curLower = cur.v < next.v;
                    CUTTERMOVEMENT corner = curLower ? movements[at] : movements[next.index];
                    corner.z = curLower ? movements[next.index].z : movements[at].z;
                    InsertMovement(corner, at + 1);
                }
            }
        }
    } catch (const ToolpathCalculationException&) {
        return false;
    }
    cleanUpAgain = cleanUpAgain || changed;
    movements.FreeExtra();
    const int layers = GetLayerCount();
    if (layers > 1) {
        layerCount = layers;
        for (int i = 1; i < layers; ++i) {
            BeginLayer(i);
            RemoveAirPasses();
        }
    }
    return true;
}

} // namespace kx
