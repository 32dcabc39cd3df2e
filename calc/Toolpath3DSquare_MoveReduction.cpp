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

std::int64_t Toolpath3DSquare_Base::MergeMovesWithinTolerance()
{
    // Only where the wall corners' check judges every move between cell
    // centres afterwards, cell by cell.
    const OperationZGrid* geometry = operation->GetZGrid();
    const CutterZGrid* cutter = operation->GetCutterZGrid();
    if (isTilted || isRotary || usesStrategyAngle || toolCentreGrid == nullptr || GetMovementCount() < 3 ||
        geometry == nullptr || cutter == nullptr || geometry->GetRowCount() == 0 || cutter->GetRowCount() == 0)
        return 0;
    const std::int64_t n = GetMovementCount();
    auto atCentre = [this](const CUTTERMOVEMENT& m) {
        return m.x == m.gridRow * gridSpacingX && m.y == m.gridColumn * gridSpacingY;
    };
    // Whether q, cells on from p in direction (sr, sc) along a row or a
    // column, may follow it in a run that one move replaces, like `first`.
    auto follows = [&](const CUTTERMOVEMENT& p, const CUTTERMOVEMENT& q, const CUTTERMOVEMENT& first, int sr,
                       int sc) {
        const int dr = q.gridRow - p.gridRow, dc = q.gridColumn - p.gridColumn;
        return (q.moveType & kMoveRapid) == 0 && q.moveType == first.moveType && q.feedFactor == first.feedFactor &&
               q.layer == first.layer && (sr != 0 ? dc == 0 && dr * sr > 0 : dr == 0 && dc * sc > 0) && atCentre(q);
    };
    // A movement that a run cannot pass over is one the walk below stops
    // at whatever came before: the first and the last, a rapid one, one off
    // its cell's centre, and one where the list turns (the steps into and
    // out of it not both along a row or a column the same way). Each block
    // of the list starts at the first such movement in it and walks up to
    // the next block's, so the blocks mark what one walk over the whole
    // list would.
    auto sureStart = [&](std::int64_t k) {
        if (k == 0 || k + 1 >= n)
            return true;
        const CUTTERMOVEMENT& p = movements[k - 1];
        const CUTTERMOVEMENT& q = movements[k];
        const CUTTERMOVEMENT& r = movements[k + 1];
        const int dr = q.gridRow - p.gridRow, dc = q.gridColumn - p.gridColumn;
        const int er = r.gridRow - q.gridRow, ec = r.gridColumn - q.gridColumn;
        return (q.moveType & kMoveRapid) != 0 || (dr != 0) == (dc != 0) || Sign(dr) != Sign(er) ||
               Sign(dc) != Sign(ec) || !atCentre(q);
    };
    const std::int64_t blocks = (n + kMergeBlock - 1) / kMergeBlock;
    std::vector<std::uint8_t> keep;
    std::vector<std::int64_t> starts, dropped;
    try {
        keep.assign(static_cast<std::size_t>(n), 1);
        starts.assign(static_cast<std::size_t>(blocks) + 1, n);
        dropped.assign(static_cast<std::size_t>(blocks), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int threads = toolCentreGrid->GetThreadCount();
    ForEachBlock(threads, blocks, 1, [&](std::int64_t block, std::int64_t) {
        std::int64_t k = block * kMergeBlock;
        const std::int64_t last = std::min(n, k + kMergeBlock);
        while (k < last && !sureStart(k))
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
            const CUTTERMOVEMENT& start = movements[a];
            const CUTTERMOVEMENT& second = movements[a + 1];
            const int sr = Sign(second.gridRow - start.gridRow), sc = Sign(second.gridColumn - start.gridColumn);
            if (!atCentre(start) || (sr != 0) == (sc != 0) || !follows(start, second, second, sr, sc)) {
                ++a;
                continue;
            }
            // The climbs per cell from the start that pass every point of
            // the run within the tolerance: never above a point by more,
            // and never below it by more where it stands at its cell's
            // height (elsewhere, on a floor or lowered beside a wall, not
            // below it).
            double low = kLowest, high = kUnbounded;
            std::int64_t end = a + 1;
            for (std::int64_t k = a + 1; k < n; ++k) {
                const CUTTERMOVEMENT& m = movements[k];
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

bool Toolpath3DSquare_Base::ClipToTiltLimits()
{
    if (GetMovementCount() < 3)
        return true;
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
    tiltZOffset = tz;

    TiltLimits limits;
    const double m = (bz - az) / (bx - ax);
    limits.slope = -1.0 / m;
    limits.lowLimit = limits.slope * az + ax;
    limits.highLimit = limits.slope * cz + cx;
    double oy = 0.0;
    operation->GetGridOrigin(&limits.originX, &oy, false, false);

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
