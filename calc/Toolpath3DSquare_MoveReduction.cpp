// The passes over a square-grid toolpath's list after its clean-up: lower
// links between passes, the free-movement cap of tilted work, the corner
// points of vertical walls and the limits of the tilted segment.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <emmintrin.h>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "common/ParallelBlocks.h"
#include "common/Tolerance.h"
#include "model/Cutter.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

// The points along a move between neighbouring cell centres where the
// geometry's demand is compared with the move's height, on the lattice of
// points kLattice to a cell.
constexpr int kWallSamples = 3;
constexpr int kLattice = 4;

constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Geometry rows and moves handed to a thread at a time: enough to outweigh
// taking them, few enough that the threads end together.
constexpr std::int64_t kReachRows = 16;
constexpr std::int64_t kMoveBlock = 8192;
// The moves whose checks one band of climbs more than pays for.
constexpr std::int64_t kMovesPerBand = 16384;
// The footprint cut into kParts x kParts squares, each read against the
// highest ground under it: on a slope the lower squares' cells stop early.
constexpr int kParts = 2;
constexpr int kPartCount = kParts * kParts;
static_assert(kPartCount % 2 == 0, "the parts are checked two at a time");

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// The fraction of the way between neighbouring cell centres at which
// sample s of a step is read: a point of the quarter-cell lattice.
double SampleFraction(int s)
{
    return static_cast<double>((s + 1) * kLattice / (kWallSamples + 1)) / kLattice;
}

// The number of `edges` (ascending) at or below `climb`, where
// std::upper_bound would stop, without a branch that the climbs of the
// steps in turn would mispredict.
inline std::size_t BandOf(const std::vector<double>& edges, double climb)
{
    if (edges.empty())
        return 0;
    const double* base = edges.data();
    std::size_t n = edges.size();
    while (n > 1) {
        const std::size_t half = n / 2;
        base = base[half] <= climb ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - edges.data()) + (*base <= climb ? 1 : 0);
}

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
    std::vector<std::uint8_t> keep;
    try {
        keep.assign(static_cast<std::size_t>(n), 1);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::int64_t dropped = 0;
    for (std::int64_t a = 0; a + 2 < n;) {
        const CUTTERMOVEMENT& start = movements[a];
        const CUTTERMOVEMENT& second = movements[a + 1];
        const int sr = Sign(second.gridRow - start.gridRow), sc = Sign(second.gridColumn - start.gridColumn);
        if (!atCentre(start) || (sr != 0) == (sc != 0) || !follows(start, second, second, sr, sc)) {
            ++a;
            continue;
        }
        // The climbs per cell from the start that pass every point of the
        // run within the tolerance: never above a point by more, and never
        // below it by more where it stands at its cell's height (elsewhere,
        // on a floor or lowered beside a wall, not below it).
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
        dropped += end - a - 1;
        a = end;
    }
    if (dropped > 0)
        movements.Compact(keep);
    return dropped;
}

std::int64_t Toolpath3DSquare_Base::AddWallCorners()
{
    wallCornerCount = 0;
    std::shared_ptr<ExactWalls> exact = std::move(exactWalls);
    if (isTilted || isRotary || toolCentreGrid == nullptr || GetMovementCount() < 2)
        return 0;
    const OperationZGrid* geometry = operation->GetZGrid();
    const CutterZGrid* cutter = operation->GetCutterZGrid();
    if (geometry == nullptr || cutter == nullptr || geometry->GetRowCount() == 0 || cutter->GetRowCount() == 0)
        return 0;

    // The cutter seen from points a quarter cell apart within one cell of
    // the axis, exactly (a point on that lattice) or from anywhere within an
    // eighth of a cell (a point between), with the largest value of each of
    // its rows, built when first needed.
    constexpr int kSpan = 2 * kLattice + 1;
    struct Shifted {
        DoubleArray2D table;
        std::vector<CutterTangent> tangents;
        std::vector<double> rowMax;
        bool built = false;
    };
    // Seen from the lattice point exactly, from within an eighth of a cell,
    // or from within a quarter.
    enum Spread { kExact, kBetween, kWide, kSpreads };
    std::vector<Shifted> tables(kSpreads * kSpan * kSpan);
    std::atomic<bool> outOfMemory{false};
    // With the grid's cell planes each cell asks the lower of its two
    // bounds, as the tool-centre grid's heights do.
    const CellPlane* planes = toolCentreGrid->GetPlanes();
    auto table = [&](int qx, int qy, Spread spread) -> const Shifted* {
        Shifted& t = tables[static_cast<std::size_t>((spread * kSpan + qx + kLattice) * kSpan + qy + kLattice)];
        if (!t.built) {
            if (!cutter->SampleShifted(static_cast<double>(qx) / kLattice, static_cast<double>(qy) / kLattice,
                                       static_cast<int>(spread) * 0.5 / kLattice, t.table,
                                       planes != nullptr ? &t.tangents : nullptr)) {
                outOfMemory = true;
                return nullptr;
            }
            t.rowMax.assign(static_cast<std::size_t>(t.table.GetRowCount()), kLowest);
            for (int i = 0; i < t.table.GetRowCount(); ++i)
                for (int j = 0; j < t.table.GetColumnCount(); ++j)
                    t.rowMax[static_cast<std::size_t>(i)] = std::max(t.rowMax[static_cast<std::size_t>(i)], t.table.Get(i, j));
            t.built = true;
        }
        return &t;
    };
    // Without a strategy angle a cell's centre is its indices times the
    // spacings, unless a border offset moves it: only the grid's first and
    // last rows and columns have one.
    const bool plainCentres = !usesStrategyAngle && !toolCentreGrid->HasActiveBorder();
    auto atCentre = [this, plainCentres](const CUTTERMOVEMENT& m) {
        if (plainCentres || (!usesStrategyAngle && m.gridRow > 0 && m.gridRow < maxRow && m.gridColumn > 0 &&
                             m.gridColumn < maxColumn))
            return m.x == m.gridRow * gridSpacingX && m.y == m.gridColumn * gridSpacingY;
        CUTTERMOVEMENT centre;
        FillMovement(centre, m.gridRow, m.gridColumn, m.z, m.moveType, m.feedFactor);
        return centre.x == m.x && centre.y == m.y;
    };
    // Only moves that leave or reach a place off the cells' centres and
    // climb are sampled between the lattice's points, by the rows' reach and,
    // without planes, the tables seen from between them: those are built
    // only when the list holds such a move.
    bool offCentre = false;
    for (std::int64_t j = 1; j < GetMovementCount() && !offCentre; ++j) {
        const CUTTERMOVEMENT& a = movements[j - 1];
        const CUTTERMOVEMENT& b = movements[j];
        if ((b.moveType & kMoveRapid) != 0 || (a.x == b.x && a.y == b.y) || usesStrategyAngle ||
            (planes == nullptr && std::fabs(b.z - a.z) <= kWallTolerance))
            continue;
        const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
        offCentre = !atCentre(a) || !atCentre(b) || (dr != 0 && dc != 0 && std::abs(dr) != std::abs(dc));
    }
    const int threads = toolCentreGrid->GetThreadCount();
    // Every table that the moves' checks read, built on all threads before
    // any is read: each block writes only its own table, the same whichever
    // thread builds it. The wide ones serve the samples along a ridge or a
    // move off the centres with planes; the few that the lists below read
    // without planes are built when first asked.
    const bool betweenTables = offCentre && planes == nullptr;
    ForEachBlock(threads, (planes != nullptr ? kSpreads : kWide) * kSpan * kSpan, 1,
                 [&](std::int64_t first, std::int64_t last) {
                     for (std::int64_t n = first; n < last; ++n)
                         if (n / (kSpan * kSpan) != kBetween || betweenTables)
                             table(static_cast<int>(n / kSpan % kSpan) - kLattice,
                                   static_cast<int>(n % kSpan) - kLattice, static_cast<Spread>(n / (kSpan * kSpan)));
                 });
    if (outOfMemory.load())
        return 0;
    // Each geometry cell's highest neighbour in its row within the tables'
    // half width: a row of the footprint whose highest cell and highest
    // cutter value together stay below a height cannot ask for more.
    // The maxima of the windows of `width` values from `lead` before each
    // of the `count` values at `in`, written to `out` a stride apart; the
    // window's maximum from the running maxima of blocks of its width,
    // forwards and backwards: three comparisons a value whatever the width.
    // `forward` and `backward` hold count + width - 1 values.
    auto slidingMax = []<typename T>(const T* in, int count, int lead, int width, T* out, std::ptrdiff_t stride,
                                     std::vector<T>& forward, std::vector<T>& backward) {
        const int n = count + width - 1;
        // Padded by the lowest value on either side.
        auto at = [&](int e) {
            return e >= lead && e < count + lead ? in[e - lead] : std::numeric_limits<T>::lowest();
        };
        // Block by block, without a division for each value.
        T* const ahead = forward.data();
        T* const behind = backward.data();
        for (int first = 0; first < n; first += width) {
            const int last = std::min(first + width, n) - 1;
            ahead[first] = at(first);
            for (int e = first + 1; e <= last; ++e)
                ahead[e] = std::max(ahead[e - 1], at(e));
            behind[last] = at(last);
            for (int e = last - 1; e >= first; --e)
                behind[e] = std::max(behind[e + 1], at(e));
        }
        for (int e = 0; e < count; ++e)
            out[e * stride] =
                std::max(backward[static_cast<std::size_t>(e)], forward[static_cast<std::size_t>(e + width - 1)]);
    };
    DoubleArray2D reach;
    auto buildReach = [&]() -> bool {
        const Shifted* any = table(0, 0, kExact);
        if (any == nullptr || !reach.CreateUnfilled(geometry->GetRowCount(), geometry->GetColumnCount()))
            return false;
        const int k = any->table.GetColumnCount() / 2;
        const int columns = geometry->GetColumnCount();
        // Rows on every thread, each thread first touching the rows it
        // writes.
        ForEachBlock(threads, geometry->GetRowCount(), kReachRows, [&](std::int64_t first, std::int64_t last) {
            const auto padded = static_cast<std::size_t>(columns + 2 * k);
            std::vector<double> forward(padded), backward(padded);
            for (auto i = static_cast<int>(first); i < last; ++i)
                slidingMax(geometry->Row(i), columns, k, 2 * k + 1, reach.Row(i), 1, forward, backward);
        });
            return true;
    };
    // Whether the geometry asks for more than `limit` at grid position
    // (u, v) in cells of the tool-centre grid.
    // The cell of grid position (u, v) and the table for it (with wide,
    // for any position within an eighth of a cell of it).
    struct Located {
        int r, c;
        const Shifted* sampled;
    };
    auto locate = [&](double u, double v, bool wide) {
        const int r = static_cast<int>(std::floor(u + 0.5));
        const int c = static_cast<int>(std::floor(v + 0.5));
        const double fx = (u - r) * kLattice, fy = (v - c) * kLattice;
        const int qx = static_cast<int>(std::lround(fx)), qy = static_cast<int>(std::lround(fy));
        const bool between = std::fabs(fx - qx) > 1e-9 || std::fabs(fy - qy) > 1e-9;
        return Located{r, c, table(qx, qy, wide ? kWide : between ? kBetween : kExact)};
    };
    auto above = [&](double u, double v, double limit, bool wide) {
        const auto [r, c, sampled] = locate(u, v, wide);
        return sampled != nullptr &&
               toolCentreGrid->AsksMoreThan(*geometry, reach, sampled->table, sampled->rowMax.data(), r, c, limit,
                                            planes != nullptr ? sampled->tangents.data() : nullptr);
    };
    // The sample fractions of a move between neighbouring cell centres, or
    // at least two per cell along any other move.
    auto cuts = [&](double u0, double v0, double za, double u1, double v1, double zb, int samples) {
        for (int s = 1; s <= samples; ++s) {
            const double t = static_cast<double>(s) / (samples + 1);
            if (above(u0 + t * (u1 - u0), v0 + t * (v1 - v0), za + t * (zb - za) + kWallTolerance, false))
                return true;
        }
        return false;
    };
    // The most the geometry asks anywhere along the straight line between
    // grid positions (u0, v0) and (u1, v1), at least: every point of it lies
    // within an eighth of a cell of a sample, each read for any position
    // within a quarter of its lattice point.
    // Samples an eighth of a cell apart along the line, both ends included.
    auto samplesAlong = [](double u0, double v0, double u1, double v1) {
        return 8 * std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(u1 - u0), std::fabs(v1 - v0)))));
    };
    auto topAlong = [&](double u0, double v0, double u1, double v1) {
        const int n = samplesAlong(u0, v0, u1, v1);
        double top = kLowest;
        for (int s = 0; s <= n; ++s) {
            const double t = static_cast<double>(s) / n;
            const auto [r, c, sampled] = locate(u0 + t * (u1 - u0), v0 + t * (v1 - v0), true);
            if (sampled == nullptr)
                return kUnbounded;
            top = std::max(top, toolCentreGrid->DemandAt(*geometry, sampled->table, r, c, sampled->tangents.data()));
        }
        return top;
    };
    // With planes the heights hold no margin for what lies between the
    // samples: every point of the move, its ends included, lies within an
    // eighth of a cell of a sample, each checked against the move's lowest
    // height there.
    auto cutsAnywhere = [&](double u0, double v0, double za, double u1, double v1, double zb) {
        const int n = samplesAlong(u0, v0, u1, v1);
        const double drop = std::fabs(zb - za) / (2.0 * n);
        for (int s = 0; s <= n; ++s) {
            const double t = static_cast<double>(s) / n;
            if (above(u0 + t * (u1 - u0), v0 + t * (v1 - v0), za + t * (zb - za) - drop + kWallTolerance, true))
                return true;
        }
        return false;
    };
    // Between neighbouring cell centres A and B, at a fraction t of the way,
    // a cell K can ask for more than the straight move only where the
    // cutter's values there, C_t(K) - C_A(K) and C_t(K) - C_B(K), weighted
    // 1 - t and t, exceed the tolerance: the heights at A and B already
    // hold every cell's demand, and across the cutter's smooth middle the
    // weighted sum is almost nothing. Those cells, with their C_t and the
    // rises C_t - C_A and C_t - C_B (infinite where A or B does not reach
    // the cell), per direction and sample, ordered from the largest rise
    // from A, from B and the smaller of the two.
    // With planes a cell asks at most the lower of its bounds. The tangent
    // taken at A's view of the cell bounds the cutter seen from t as well,
    // moved by its slope times the way from A: so from A a cell asks no
    // more than za plus C_t - C_A, or plus that move, whichever bound A's
    // height holds; likewise from B.
    // What the step's loop reads of every listed cell stays small; the
    // tangents, read only for the few cells the first bound lets through,
    // lie apart (`bounds`, in the same order).
    struct Risky {
        int i, j;
        double value;
        double fromA, fromB;
    };
    // A's and B's tangents, and the moves of their bounds to t; the value
    // +infinity where the bound does not hold at t.
    struct RiskyBound {
        CutterTangent tangentA, tangentB;
        double moveA, moveB;
    };
    // Two members side by side, read and tested at once: their cutter
    // values, their rises from A and B, and their offsets from the axis in
    // the ground's cells (its rows lie one after another).
    struct RiskyPair {
        double value[2], fromA[2], fromB[2];
        std::ptrdiff_t offset[2];
    };
    // A cell can ask for more only where both its rises beat the move's
    // climb from the ends: at sample t of a step that climbs by d, where
    // fromA > t d + tolerance and fromB > (t - 1) d + tolerance, an interval
    // of climbs for each cell. The climbs are cut into bands, each listing
    // the cells whose interval meets it, so a step reads about the cells
    // that can ask for more and hardly any other.
    struct RiskyLists {
        std::vector<Risky> cells;
        std::vector<RiskyBound> bounds;
        // The cells of band b in part p of the footprint begin at
        // members[start[q]], q = b kPartCount + p, and first[q] is the
        // highest value among them: a part that even its highest ground
        // keeps below the step is passed over at once. Each place ends in
        // at least one member of value minus infinity, which no ground lifts
        // above a step, and fills whole pairs, so the loop over a place
        // needs no test of its end.
        std::vector<std::size_t> start;
        std::vector<double> first;
        std::vector<std::uint32_t> members;
        // What the step's loop reads of the members, in their order, member
        // 2 n + k at pair n's place k: a part's cells read straight through,
        // two at a time from the highest value down, with a branch taken
        // only for a cell that asks for more than the first bound allows.
        std::vector<RiskyPair> pairs;
    };
    // The samples of one direction of step share the bands of climbs, so a
    // step looks its band up once: band b holds the climbs from
    // edges[b - 1] up to edges[b] (the first from minus infinity, the last
    // to plus infinity).
    struct RiskyDirection {
        std::vector<double> edges;
        RiskyLists samples[kWallSamples];
    };
    // Each cell's interval of climbs, widened far beyond the rounding of
    // the step's own sums, so that the band of a climb lists every cell the
    // exact test below can let through.
    const std::ptrdiff_t groundColumns = geometry->GetColumnCount();
    // The rows and columns of a part of the footprint of half sizes h, k.
    auto partSize = [](int half) { return (2 * half + 1 + kParts - 1) / kParts; };
    // Narrow bands leave few cells whose rises fail the step, but list a
    // cell once in every band its interval meets: a long list of moves
    // pays for more of them than a short one.
    const auto bandCount =
        static_cast<std::size_t>(std::clamp<std::int64_t>(GetMovementCount() / kMovesPerBand, 64, 256));
    auto BandClimbs = [groundColumns, partSize, bandCount](RiskyDirection& direction, int h, int k) {
        constexpr double kMargin = 1e-6;
        std::vector<double> low[kWallSamples], high[kWallSamples];
        std::vector<double> ends;
        for (int s = 0; s < kWallSamples; ++s) {
            const double t = SampleFraction(s);
            const std::vector<Risky>& cells = direction.samples[s].cells;
            const std::size_t n = cells.size();
            low[s].resize(n);
            high[s].resize(n);
            for (std::size_t c = 0; c < n; ++c) {
                low[s][c] = (kWallTolerance - cells[c].fromB) / (1.0 - t) - kMargin;
                high[s][c] = (cells[c].fromA - kWallTolerance) / t + kMargin;
                for (const double e : {low[s][c], high[s][c]})
                    if (std::isfinite(e))
                        ends.push_back(e);
            }
        }
        std::sort(ends.begin(), ends.end());
        std::vector<double>& edges = direction.edges;
        edges.clear();
        for (std::size_t b = 1; b < bandCount && !ends.empty(); ++b) {
            const double e = ends[b * (ends.size() - 1) / bandCount];
            if (edges.empty() || e > edges.back())
                edges.push_back(e);
        }
        const std::size_t places = (edges.size() + 1) * kPartCount;
        for (int s = 0; s < kWallSamples; ++s) {
            RiskyLists& lists = direction.samples[s];
            const std::size_t n = lists.cells.size();
            auto partOf = [&](std::size_t c) {
                const Risky& cell = lists.cells[c];
                return static_cast<std::size_t>((cell.i + h) / partSize(h) * kParts + (cell.j + k) / partSize(k));
            };
            // Part by part, the highest cutter values first: read against
            // the highest ground under the part, the rest of its cells often
            // cannot ask for more. Taken in that order, each band's cells
            // fall into their places already sorted.
            std::vector<std::uint32_t> order(n);
            for (std::size_t c = 0; c < n; ++c)
                order[c] = static_cast<std::uint32_t>(c);
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                const std::size_t pa = partOf(a), pb = partOf(b);
                return pa != pb ? pa < pb : lists.cells[a].value > lists.cells[b].value;
            });
            // Each cell in every band its interval meets: counted, then
            // placed.
            auto eachPlace = [&](auto&& f) {
                for (const std::uint32_t c : order)
                    if (low[s][c] < high[s][c])
                        for (std::size_t b = BandOf(edges, low[s][c]), last = BandOf(edges, high[s][c]); b <= last;
                             ++b)
                            f(c, b * kPartCount + partOf(c));
            };
            lists.start.assign(places + 1, 0);
            eachPlace([&](std::uint32_t, std::size_t q) { ++lists.start[q + 1]; });
            for (std::size_t q = 0; q < places; ++q)
                lists.start[q + 1] = lists.start[q] + (lists.start[q + 1] + 2) / 2 * 2;
            lists.members.assign(lists.start[places], 0);
            lists.pairs.assign(lists.start[places] / 2, RiskyPair{{-kUnbounded, -kUnbounded}, {}, {}, {}});
            std::vector<std::size_t> next(lists.start.begin(), lists.start.end() - 1);
            eachPlace([&](std::uint32_t c, std::size_t q) {
                const Risky& cell = lists.cells[c];
                const std::size_t n = next[q]++;
                lists.members[n] = c;
                RiskyPair& pair = lists.pairs[n / 2];
                pair.value[n % 2] = cell.value;
                pair.fromA[n % 2] = cell.fromA;
                pair.fromB[n % 2] = cell.fromB;
                pair.offset[n % 2] = static_cast<std::ptrdiff_t>(cell.i) * groundColumns + cell.j;
            });
            lists.first.resize(places);
            for (std::size_t q = 0; q < places; ++q)
                lists.first[q] = lists.pairs[lists.start[q] / 2].value[0];
        }
    };
    RiskyDirection risky[9];
    const double apexMargin =
        planes != nullptr ? cutter->GetApexSlope() * (cutter->GetCellX() + cutter->GetCellY()) / 2.0 : 0.0;
    {
        // The directions' lists on all threads, each written by its own
        // block from the tables built above.
        const Shifted* atA = table(0, 0, kExact);
        const int h = atA->table.GetRowCount() / 2, k = atA->table.GetColumnCount() / 2;
        ForEachBlock(threads, 9, 1, [&](std::int64_t direction, std::int64_t) {
            const int dr = static_cast<int>(direction / 3) - 1, dc = static_cast<int>(direction % 3) - 1;
            if (dr == 0 && dc == 0)
                return;
            const Shifted* atB = table(kLattice * dr, kLattice * dc, kExact);
            try {
                for (int s = 0; s < kWallSamples; ++s) {
                    const int q = (s + 1) * kLattice / (kWallSamples + 1);
                    const double t = SampleFraction(s);
                    const Shifted* atT = table(q * dr, q * dc, kExact);
                    RiskyLists& lists = risky[direction].samples[s];
                    std::vector<Risky>& list = lists.cells;
                    const int columns = atA->table.GetColumnCount();
                    auto tangentOf = [&](const Shifted* at, int i, int j) {
                        return planes != nullptr
                                   ? at->tangents[static_cast<std::size_t>(h + i) * columns + static_cast<std::size_t>(k + j)]
                                   : CutterTangent();
                    };
                    // The move of the end's tangent bound to t, `way` cells
                    // along the step from the end (slope times the way; the
                    // rises are slopes times half a cell).
                    auto tangentMove = [&](const CutterTangent& from, double way) {
                        return -2.0 * way * (from.riseX * dr + from.riseY * dc);
                    };
                    for (int i = -h; i <= h; ++i)
                        for (int j = -k; j <= k; ++j) {
                            const double ct = atT->table.Get(h + i, k + j);
                            const double ca = atA->table.Get(h + i, k + j);
                            const double cb = atB->table.Get(h + i, k + j);
                            if (ct == kLowest)
                                continue;
                            // An end's tangent bounds the cutter seen from t
                            // where the cell lies within its flutes from t.
                            const bool holds = !std::isinf(tangentOf(atT, i, j).value);
                            CutterTangent ta = tangentOf(atA, i, j), tb = tangentOf(atB, i, j);
                            const double moveA = tangentMove(ta, t), moveB = tangentMove(tb, t - 1.0);
                            // The rise from an end: -infinity where the end's
                            // height held the first bound alone.
                            auto rise = [&](const CutterTangent& end, double move) {
                                return std::isinf(end.value) ? -kUnbounded : holds ? move : kUnbounded;
                            };
                            // The cell under an end's axis may hold a height
                            // lowered by the apex's own slopes.
                            const double apexA = i == 0 && j == 0 ? apexMargin : 0.0;
                            const double apexB = i == dr && j == dc ? apexMargin : 0.0;
                            const double fromA =
                                ca == kLowest ? kUnbounded : std::max(ct - ca, rise(ta, moveA) + apexA);
                            const double fromB =
                                cb == kLowest ? kUnbounded : std::max(ct - cb, rise(tb, moveB) + apexB);
                            if (!holds) {
                                ta.value = kUnbounded;
                                tb.value = kUnbounded;
                            }
                            if (fromA == kUnbounded || fromB == kUnbounded ||
                                (1 - t) * fromA + t * fromB > kWallTolerance)
                            {
                                list.push_back({i, j, ct, fromA, fromB});
                                lists.bounds.push_back({ta, tb, moveA, moveB});
                            }
                        }
                }
                BandClimbs(risky[direction], h, k);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        });
        if (outOfMemory.load())
            return 0;
    }
    const int geometryRows = geometry->GetRowCount(), geometryColumns = geometry->GetColumnCount();
    // The listed cells' offsets reach this far from the axis.
    const int footprintRows = table(0, 0, kExact)->table.GetRowCount() / 2;
    const int footprintColumns = table(0, 0, kExact)->table.GetColumnCount() / 2;
    // The cells that the cutter meets on only part of the way between two
    // lattice points, entering or leaving its footprint there: the samples
    // never read them where they ask the most, and beside a wall or an open
    // edge that a step drops or climbs along, the straight move would cut
    // them. For each quarter of a step, those cells with the cutter's
    // highest surface over them seen from anywhere within the quarter, part
    // by part of the footprint and the highest values first: such a cell
    // asks no more than its ground plus that value over the quarter, which
    // the move must clear at the lower of the quarter's ends. The surface
    // over a cell falls with the cell's nearest distance from the axis, and
    // along a row or column that distance only grows or only shrinks over a
    // quarter for a cell seen at one end alone: there the higher of the
    // ends' values is the highest, and the cell asks the most at that end,
    // where the sample or the end's own height already holds it. So along
    // a row or column only a cell leaving the footprint on a step that
    // drops (the first list) or entering it on a step that climbs (the
    // second) can ask for more. Along a diagonal a cell may pass by between
    // the ends: all are in the first list, with the value seen from
    // anywhere within a quarter of a cell of the quarter's start. With
    // planes, the ground is the plane's highest over the part of the cell
    // that the cutter can reach from the quarter (`reach`, its offsets from
    // the cell's centre in half cells along X and Y): entering or leaving,
    // the cutter meets only a strip of the cell.
    struct Reach {
        double x0, x1, y0, y1;
    };
    // Part p's cells begin at start[p] and end in one of value minus
    // infinity, which no ground lifts above a step: the loop over them
    // needs no test of their end.
    struct PassingList {
        std::vector<std::pair<int, int>> cells;
        std::vector<std::ptrdiff_t> offsets;
        std::vector<double> values;
        std::vector<Reach> reach;
        std::vector<std::size_t> start;
    };
    // No point of the cutter lies farther from its axis than the nearest
    // point of any cell its table leaves out.
    double reachRadius = kUnbounded;
    {
        const DoubleArray2D& own = table(0, 0, kExact)->table;
        const double cellX = cutter->GetCellX(), cellY = cutter->GetCellY();
        for (int i = -footprintRows; i <= footprintRows; ++i)
            for (int j = -footprintColumns; j <= footprintColumns; ++j)
                if (own.Get(footprintRows + i, footprintColumns + j) == kLowest)
                    reachRadius = std::min(reachRadius, std::hypot(std::max(0.0, std::abs(i) - 0.5) * cellX,
                                                                   std::max(0.0, std::abs(j) - 0.5) * cellY));
    }
    const double reachX = reachRadius / cutter->GetCellX(), reachY = reachRadius / cutter->GetCellY();
    PassingList passing[9][kLattice][2];
    // The highest value of each list's part over all quarters.
    double passingTop[9][2][kPartCount];
    std::fill(&passingTop[0][0][0], &passingTop[0][0][0] + 9 * 2 * kPartCount, kLowest);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0)
                continue;
            const bool diagonal = dr != 0 && dc != 0;
            for (int w = 0; w < kLattice; ++w) {
                const Shifted* before = table(w * dr, w * dc, kExact);
                const Shifted* after = table((w + 1) * dr, (w + 1) * dc, kExact);
                const Shifted* within = diagonal ? table(w * dr, w * dc, kWide) : before;
                if (before == nullptr || after == nullptr || within == nullptr)
                    return 0;
                struct Passing {
                    int i, j, part;
                    double value;
                    Reach reach;
                    int list;
                };
                // The axis's way over the quarter, in cells.
                const double t0 = static_cast<double>(w) / kLattice, t1 = static_cast<double>(w + 1) / kLattice;
                const double lowX = std::min(t0 * dr, t1 * dr) - reachX, highX = std::max(t0 * dr, t1 * dr) + reachX;
                const double lowY = std::min(t0 * dc, t1 * dc) - reachY, highY = std::max(t0 * dc, t1 * dc) + reachY;
                std::vector<Passing> found;
                for (int i = -footprintRows; i <= footprintRows; ++i)
                    for (int j = -footprintColumns; j <= footprintColumns; ++j) {
                        const double atStart = before->table.Get(footprintRows + i, footprintColumns + j);
                        const double atEnd = after->table.Get(footprintRows + i, footprintColumns + j);
                        const double value = diagonal ? within->table.Get(footprintRows + i, footprintColumns + j)
                                                      : std::max(atStart, atEnd);
                        if (value == kLowest || (atStart != kLowest && atEnd != kLowest))
                            continue;
                        // The cell's strip within the reach's box around the way,
                        // in half cells from its centre; none, and the cutter
                        // cannot meet it.
                        const Reach reach{2.0 * (std::max(i - 0.5, lowX) - i), 2.0 * (std::min(i + 0.5, highX) - i),
                                          2.0 * (std::max(j - 0.5, lowY) - j), 2.0 * (std::min(j + 0.5, highY) - j)};
                        if (reach.x0 > reach.x1 || reach.y0 > reach.y1)
                            continue;
                        const int part = (i + footprintRows) / partSize(footprintRows) * kParts +
                                         (j + footprintColumns) / partSize(footprintColumns);
                        found.push_back({i, j, part, value, reach, !diagonal && atStart == kLowest ? 1 : 0});
                    }
                std::stable_sort(found.begin(), found.end(), [](const Passing& a, const Passing& b) {
                    return a.list != b.list ? a.list < b.list : a.part != b.part ? a.part < b.part : a.value > b.value;
                });
                std::size_t end = 0;
                for (int kind = 0; kind < 2; ++kind) {
                    PassingList& list = passing[(dr + 1) * 3 + dc + 1][w][kind];
                    list.start.clear();
                    for (int part = 0; part < kPartCount; ++part) {
                        list.start.push_back(list.cells.size());
                        for (; end < found.size() && found[end].list == kind && found[end].part == part; ++end) {
                            const Passing& cell = found[end];
                            // The part's first is its highest.
                            if (list.cells.size() == list.start.back())
                                passingTop[(dr + 1) * 3 + dc + 1][kind][part] =
                                    std::max(passingTop[(dr + 1) * 3 + dc + 1][kind][part], cell.value);
                            list.cells.emplace_back(cell.i, cell.j);
                            list.offsets.push_back(static_cast<std::ptrdiff_t>(cell.i) * groundColumns + cell.j);
                            list.values.push_back(cell.value);
                            list.reach.push_back(cell.reach);
                        }
                        list.cells.emplace_back(0, 0);
                        list.offsets.push_back(0);
                        list.values.push_back(-kUnbounded);
                        list.reach.push_back({});
                    }
                }
            }
        }
    int offsetX = 0, offsetY = 0;
    toolCentreGrid->GetGeometryOffsets(offsetX, offsetY);
    // The highest ground of the square of a part of the footprint from each
    // cell on, rounded up to a float (half the memory, still a bound):
    // along the rows, then down the columns.
    const int partRows = partSize(footprintRows), partColumns = partSize(footprintColumns);
    UnsetHugePageVector<float> partTops;
    try {
        partTops.resize(static_cast<std::size_t>(geometryRows) * static_cast<std::size_t>(geometryColumns));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Each part's square from the axis's cell.
    std::ptrdiff_t partOffsets[kPartCount];
    for (int part = 0; part < kPartCount; ++part)
        partOffsets[part] = static_cast<std::ptrdiff_t>(part / kParts * partRows - footprintRows) * groundColumns +
                            (part % kParts * partColumns - footprintColumns);
    auto roundedUp = [](double v) {
        if (!(v >= -std::numeric_limits<float>::max()))
            return -std::numeric_limits<float>::infinity();
        if (!(v <= std::numeric_limits<float>::max()))
            return std::numeric_limits<float>::infinity();
        const auto f = static_cast<float>(v);
        return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
    };
    ForEachBlock(threads, geometryRows, kReachRows, [&](std::int64_t first, std::int64_t last) {
        const auto padded = static_cast<std::size_t>(geometryColumns + partColumns);
        std::vector<float> row(static_cast<std::size_t>(geometryColumns)), forward(padded), backward(padded);
        for (auto i = static_cast<int>(first); i < last; ++i) {
            const double* g = geometry->Row(i);
            for (int j = 0; j < geometryColumns; ++j)
                row[static_cast<std::size_t>(j)] = roundedUp(g[j]);
            slidingMax(row.data(), geometryColumns, 0, partColumns,
                       partTops.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(geometryColumns), 1,
                       forward, backward);
        }
    });
    // Down the columns a block of them at a time, copied side by side and
    // back, so that each row's cells are read and written together.
    ForEachBlock(threads, geometryColumns, kReachRows, [&](std::int64_t first, std::int64_t last) {
        const auto padded = static_cast<std::size_t>(geometryRows + partRows);
        const auto rows = static_cast<std::size_t>(geometryRows);
        const auto width = static_cast<std::size_t>(last - first);
        std::vector<float> columns(rows * width), tops(rows * width), forward(padded), backward(padded);
        for (std::size_t i = 0; i < rows; ++i)
            for (std::size_t k = 0; k < width; ++k)
                columns[k * rows + i] = partTops[i * static_cast<std::size_t>(geometryColumns) +
                                                 static_cast<std::size_t>(first) + k];
        for (std::size_t k = 0; k < width; ++k)
            slidingMax(columns.data() + k * rows, geometryRows, 0, partRows, tops.data() + k * rows, 1, forward,
                       backward);
        for (std::size_t i = 0; i < rows; ++i)
            for (std::size_t k = 0; k < width; ++k)
                partTops[i * static_cast<std::size_t>(geometryColumns) + static_cast<std::size_t>(first) + k] =
                    tops[k * rows + i];
    });
    // Gentle ground: a ball over ground whose planes all rise gently and
    // meet their neighbours' within a hair rests on it near its axis, where
    // its sphere bends little, so between two samples it cannot rise far
    // above the straight move between them. Only a wall (a steep plane, or
    // neighbouring planes apart) lets it rest on its rim and ask for more
    // than the samples show: only there is a step read cell by cell.
    //
    // Within the reach W of a step, let every plane rise at most S and
    // neighbouring planes part by at most J where they meet. Crossing n
    // cell edges, the ground of the planes G changes by at most S times the
    // way plus n J, so it lies within 2 J above the function L = inf over y
    // in W of G(y) + s |x - y|, s = S + J (1 / cellX + 1 / cellY), which
    // rises by at most s. A ball resting on L touches it at most
    // r0 = R s / sqrt(1 + s^2) from its axis (nearer the rim its sphere
    // falls more steeply towards the axis than L can). On G it may rest
    // farther out, on a ledge as high as a parting, but not much: with the
    // ball's lower surface f, f' = s at r0 and f'' >= 1 / R, a point of G
    // met r > r0 from the axis asks at most what L asks at the point r0
    // from the axis on the same ray, plus 2 J, less (r - r0)^2 / (2 R);
    // beyond r1 = r0 + 2 sqrt(R J) that is less than L, and so than G,
    // asks anyway. So the height the ball asks along the step is the
    // highest of spheres met at most r1 + d from their axes over a step of
    // length d, each bending by at most K = R^2 / (R^2 - (r1 + d)^2)^(3/2):
    // none rises more than K d^2 / 8 above its chord, so nor does their
    // highest. The samples stand at or above what G asks there, less what
    // the move gives away below its cells' heights.
    const double* const ground = geometry->Row(0);
    const CutterShape shape = CutterZGrid::ShapeOf(*operation);
    const double ballRadius = shape.diameter / 2.0;
    const bool gentleBall = planes != nullptr && shape.type == CutterType_Ball && shape.skin == 0.0 &&
                            ballRadius > 0.0 && !CutterFlutes(shape).HasShaftOrCollet();
    // The bound on how far the ball can rise above the straight move of a
    // step along a row or a column, from S and J over the ground within
    // reach of such a step (one cell beyond the footprint), for every
    // step from a tile of kGentleTile x kGentleTile ground cells: the
    // ground of the tiles around it, a few cells more than it needs.
    constexpr int kGentleTile = 8;
    const int gentleRows = footprintRows + 1, gentleColumns = footprintColumns + 1;
    const int tileRows = (geometryRows + kGentleTile - 1) / kGentleTile;
    const int tileColumns = (geometryColumns + kGentleTile - 1) / kGentleTile;
    std::vector<float> gentleRise;
    if (gentleBall) {
        // Each tile's highest S and J, then the highest of the tiles
        // around it.
        std::vector<float> tileSlope, tileGap;
        try {
            tileSlope.assign(static_cast<std::size_t>(tileRows) * static_cast<std::size_t>(tileColumns), 0.0f);
            tileGap.assign(tileSlope.size(), 0.0f);
            gentleRise.assign(tileSlope.size(), 0.0f);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        const double halfX = gridSpacingX / 2.0, halfY = gridSpacingY / 2.0;
        // A cell's plane at its four corners, (u, v) = (-1, -1), (-1, 1),
        // (1, -1), (1, 1) half cells from its centre; not a number where
        // the cell holds no ground.
        auto corners = [&](int i, int j, double* at) {
            const std::ptrdiff_t cell = static_cast<std::ptrdiff_t>(i) * groundColumns + j;
            const CellPlane& plane = planes[cell];
            const double centre = plane.lift == -std::numeric_limits<float>::max()
                                      ? std::numeric_limits<double>::quiet_NaN()
                                      : ground[cell] + plane.lift;
            at[0] = centre - plane.riseX - plane.riseY;
            at[1] = centre - plane.riseX + plane.riseY;
            at[2] = centre + plane.riseX - plane.riseY;
            at[3] = centre + plane.riseX + plane.riseY;
        };
        ForEachBlock(threads, tileRows, 1, [&](std::int64_t tile, std::int64_t) {
            const int first = static_cast<int>(tile) * kGentleTile;
            const int last = std::min(first + kGentleTile, geometryRows);
            float* const slopes = tileSlope.data() + tile * tileColumns;
            float* const gaps = tileGap.data() + tile * tileColumns;
            // The corners of a row's cells and of the next row's.
            std::vector<double> row(4 * static_cast<std::size_t>(geometryColumns)), below(row.size());
            for (int j = 0; j < geometryColumns; ++j)
                corners(first, j, &row[4 * static_cast<std::size_t>(j)]);
            for (int i = first; i < last; ++i) {
                const bool more = i + 1 < geometryRows;
                if (more)
                    for (int j = 0; j < geometryColumns; ++j)
                        corners(i + 1, j, &below[4 * static_cast<std::size_t>(j)]);
                // The highest squared slope and parting over the row's
                // cells of a tile, rounded up into it at the tile's end.
                double steepest = 0.0, widest = 0.0;
                auto part = [&widest](double a, double b) {
                    const double d = std::fabs(a - b);
                    widest = d <= widest ? widest : std::isnan(d) ? kUnbounded : d;
                };
                for (int j = 0; j < geometryColumns; ++j) {
                    const CellPlane& plane = planes[static_cast<std::ptrdiff_t>(i) * groundColumns + j];
                    const double x = plane.riseX / halfX, y = plane.riseY / halfY;
                    const double slope = x * x + y * y;
                    steepest = slope <= steepest ? steepest : std::isnan(slope) ? kUnbounded : slope;
                    // Where the plane meets its neighbours' along +Y, +X
                    // and both diagonals beyond +X; not a number counts as
                    // a wall.
                    const double* own = &row[4 * static_cast<std::size_t>(j)];
                    if (j + 1 < geometryColumns) {
                        part(own[1], own[4]);
                        part(own[3], own[6]);
                    }
                    if (more) {
                        const double* next = &below[4 * static_cast<std::size_t>(j)];
                        part(own[2], next[0]);
                        part(own[3], next[1]);
                        if (j + 1 < geometryColumns)
                            part(own[3], next[4]);
                        if (j > 0)
                            part(own[2], next[-3]);
                    }
                    if ((j + 1) % kGentleTile == 0 || j + 1 == geometryColumns) {
                        float& s = slopes[j / kGentleTile];
                        float& g = gaps[j / kGentleTile];
                        s = std::max(s, roundedUp(std::sqrt(steepest)));
                        g = std::max(g, roundedUp(widest));
                        steepest = widest = 0.0;
                    }
                }
                row.swap(below);
            }
        });
        // The tiles that hold the reach of a step from any cell of a tile.
        const int aroundRows = (gentleRows + kGentleTile - 1) / kGentleTile;
        const int aroundColumns = (gentleColumns + kGentleTile - 1) / kGentleTile;
        const double d = std::max(gridSpacingX, gridSpacingY);
        const double perGap = 1.0 / gridSpacingX + 1.0 / gridSpacingY;
        ForEachBlock(threads, tileRows, 1, [&](std::int64_t tile, std::int64_t) {
            const auto ti = static_cast<int>(tile);
            for (int tj = 0; tj < tileColumns; ++tj) {
                double slope = 0.0, gapAt = 0.0;
                for (int i = std::max(0, ti - aroundRows); i <= std::min(tileRows - 1, ti + aroundRows); ++i)
                    for (int j = std::max(0, tj - aroundColumns); j <= std::min(tileColumns - 1, tj + aroundColumns);
                         ++j) {
                        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(tileColumns) +
                                               static_cast<std::size_t>(j);
                        slope = std::max(slope, static_cast<double>(tileSlope[at]));
                        gapAt = std::max(gapAt, static_cast<double>(tileGap[at]));
                    }
                const double s = slope + gapAt * perGap;
                const double reach =
                    ballRadius * s / std::sqrt(1.0 + s * s) + 2.0 * std::sqrt(ballRadius * gapAt) + d;
                const double room = ballRadius * ballRadius - reach * reach;
                // A hair for the rounding of these sums.
                gentleRise[static_cast<std::size_t>(ti) * static_cast<std::size_t>(tileColumns) +
                           static_cast<std::size_t>(tj)] =
                    room > 0.0 ? roundedUp(ballRadius * ballRadius / (room * std::sqrt(room)) * d * d / 8.0 + 1e-6)
                               : std::numeric_limits<float>::infinity();
            }
        });
    }
    // Whether the step from tool-centre cell (r, c) at za to its neighbour
    // (r + dr, c + dc) along a row or a column at zb lies over gentle ground
    // that cannot make the ball ask for more between them (see above).
    auto gentleStep = [&](int r, int c, double za, int dr, int dc, double zb) {
        if (!gentleBall || (dr != 0 && dc != 0))
            return false;
        const int gr = r + offsetX, gc = c + offsetY;
        if (gr - gentleRows < 0 || gr + gentleRows >= geometryRows || gc - gentleColumns < 0 ||
            gc + gentleColumns >= geometryColumns)
            return false;
        const double rise = gentleRise[static_cast<std::size_t>(gr / kGentleTile) * static_cast<std::size_t>(tileColumns) +
                                       static_cast<std::size_t>(gc / kGentleTile)];
        // What the move gives away below its cells' heights.
        return rise + std::max({0.0, CellHeight(r, c) - za, CellHeight(r + dr, c + dc) - zb}) <= kWallTolerance;
    };
    // Whether a cell of the risky lists asks for more than the straight
    // move from the axis's cell (gr, gc) in the ground's cells at za to its
    // neighbour at zb, given the highest ground under each part of the
    // footprint; with Inside the footprint lies wholly on the grid.
    auto risksCut = [&]<bool Inside>(std::bool_constant<Inside>, int gr, int gc, std::ptrdiff_t axis, double za,
                                     int dr, int dc, double zb, const double* highest) {
        const RiskyDirection& direction = risky[(dr + 1) * 3 + dc + 1];
        const std::size_t band = BandOf(direction.edges, zb - za) * kPartCount;
        const double* const around = ground + axis;
        for (int s = 0; s < kWallSamples; ++s) {
            const double t = SampleFraction(s);
            const double limit = za + t * (zb - za) + kWallTolerance;
            const double overA = limit - za, overB = limit - zb;
            const __m128d limits = _mm_set1_pd(limit);
            const __m128d oversA = _mm_set1_pd(overA), oversB = _mm_set1_pd(overB);
            const RiskyLists& lists = direction.samples[s];
            const std::size_t* start = lists.start.data() + band;
            const double* first = lists.first.data() + band;
            const RiskyPair* const pairs = lists.pairs.data();
            // Whether member n, which asks for more than the first bound
            // allows, asks for more through both tangents too.
            auto tangentsAsk = [&](std::size_t n, double height, std::ptrdiff_t at) {
                if (planes == nullptr)
                    return true;
                const CellPlane& plane = planes[at];
                const RiskyBound& bound = lists.bounds[lists.members[n]];
                return TangentDemand(height, plane, bound.tangentA) + bound.moveA > limit &&
                       TangentDemand(height, plane, bound.tangentB) + bound.moveB > limit;
            };
            // The parts whose highest ground lifts their highest value
            // above the step, two checked at a time.
            unsigned asking = 0;
            for (int part = 0; part < kPartCount; part += 2)
                asking |= static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(
                              _mm_add_pd(_mm_loadu_pd(highest + part), _mm_loadu_pd(first + part)), limits)))
                          << part;
            for (; asking != 0; asking &= asking - 1) {
                const int part = std::countr_zero(asking);
                const double top = highest[part];
                if constexpr (Inside) {
                    // Two cells at a time, the three tests of each at once,
                    // without a branch on each. Past the first value that
                    // even the part's highest ground keeps below the step,
                    // none asks for more: the values fall, so only a pair's
                    // second place can be past it alone. A cell's three
                    // tests ask "not at most", which compares a fresh
                    // register in place: the same as "above" for its rises,
                    // never undefined, and for a sum with its ground, where
                    // an undefined ground only leaves the cell to the
                    // tangents' test.
                    const __m128d tops = _mm_set1_pd(top);
                    for (const RiskyPair* pair = pairs + start[part] / 2;; ++pair) {
                        const __m128d value = _mm_loadu_pd(pair->value);
                        const int live = _mm_movemask_pd(_mm_cmpgt_pd(_mm_add_pd(tops, value), limits));
                        if (live == 0)
                            break;
                        const __m128d height =
                            _mm_loadh_pd(_mm_load_sd(around + pair->offset[0]), around + pair->offset[1]);
                        const __m128d asks = _mm_and_pd(
                            _mm_cmpnle_pd(_mm_add_pd(height, value), limits),
                            _mm_and_pd(_mm_cmpnle_pd(_mm_loadu_pd(pair->fromA), oversA),
                                       _mm_cmpnle_pd(_mm_loadu_pd(pair->fromB), oversB)));
                        const int both = _mm_movemask_pd(asks) & live;
                        if (both != 0) {
                            const std::size_t n = 2 * static_cast<std::size_t>(pair - pairs);
                            for (int k = 0; k < 2; ++k)
                                if ((both >> k & 1) != 0 &&
                                    tangentsAsk(n + static_cast<std::size_t>(k), around[pair->offset[k]],
                                                axis + pair->offset[k]))
                                    return true;
                        }
                        if (live != 3)
                            break;
                    }
                } else {
                    // One cell at a time, those off the grid passed over.
                    for (std::size_t n = start[part]; top + pairs[n / 2].value[n % 2] > limit; ++n) {
                        const RiskyPair& pair = pairs[n / 2];
                        const std::size_t k = n % 2;
                        const Risky& cell = lists.cells[lists.members[n]];
                        if (gr + cell.i < 0 || gr + cell.i >= geometryRows || gc + cell.j < 0 ||
                            gc + cell.j >= geometryColumns)
                            continue;
                        const std::ptrdiff_t at = axis + pair.offset[k];
                        const double height = ground[at];
                        if (pair.fromA[k] > overA && pair.fromB[k] > overB && height + pair.value[k] > limit &&
                            tangentsAsk(n, height, at))
                            return true;
                    }
                }
            }
        }
        return false;
    };
    // Whether the straight move from cell (r, c) at za to its neighbour
    // (r + dr, c + dc) at zb passes below what the geometry asks. A cell
    // asks no more than za + C_t - C_A and no more than zb + C_t - C_B, so
    // only cells whose rises from both ends beat the move's own climb from
    // them can ask for more: those of the band of the step's climb are read.
    auto stepCuts = [&](int r, int c, double za, int dr, int dc, double zb) {
        const int gr = r + offsetX, gc = c + offsetY;
        // A footprint wholly on the grid needs no check of each cell.
        const bool inside = gr - footprintRows >= 0 && gr + footprintRows < geometryRows &&
                            gc - footprintColumns >= 0 && gc + footprintColumns < geometryColumns;
        // The axis's cell in the ground's and the planes' cells, and the
        // highest ground under each part of the footprint.
        const std::ptrdiff_t axis = static_cast<std::ptrdiff_t>(gr) * groundColumns + gc;
        double highest[kPartCount];
        if (inside) {
            const float* tops = partTops.data() + axis;
            for (int part = 0; part < kPartCount; ++part)
                highest[part] = static_cast<double>(tops[partOffsets[part]]);
            if (risksCut(std::true_type{}, gr, gc, axis, za, dr, dc, zb, highest))
                return true;
        } else {
            std::fill(highest, highest + kPartCount, kUnbounded);
            if (risksCut(std::false_type{}, gr, gc, axis, za, dr, dc, zb, highest))
                return true;
        }
        // Along a row or column a level step has no cell to fear, one that
        // drops only those leaving, one that climbs only those entering.
        const bool diagonal = dr != 0 && dc != 0;
        if (!diagonal && za == zb)
            return false;
        const int kind = diagonal || zb < za ? 0 : 1;
        // A part whose cells that the cutter meets on the way stay below the
        // lower end of the step is passed over at once.
        const double lower = std::min(za, zb) + kWallTolerance;
        for (int part = 0; part < kPartCount; ++part) {
            if (highest[part] + passingTop[(dr + 1) * 3 + dc + 1][kind][part] <= lower)
                continue;
            for (int w = 0; w < kLattice; ++w) {
                const PassingList& list = passing[(dr + 1) * 3 + dc + 1][w][kind];
                const double limit =
                    std::min(za + (zb - za) * w / kLattice, za + (zb - za) * (w + 1) / kLattice) + kWallTolerance;
                for (std::size_t n = list.start[static_cast<std::size_t>(part)];
                     highest[part] + list.values[n] > limit; ++n) {
                    if (!inside) {
                        const auto [i, j] = list.cells[n];
                        if (gr + i < 0 || gr + i >= geometryRows || gc + j < 0 || gc + j >= geometryColumns)
                            continue;
                    }
                    const std::ptrdiff_t at = axis + list.offsets[n];
                    const double height = ground[at];
                    if (height + list.values[n] <= limit)
                        continue;
                    if (planes == nullptr)
                        return true;
                    const CellPlane& plane = planes[at];
                    const Reach& reach = list.reach[n];
                    if (height + plane.lift + std::max(plane.riseX * reach.x0, plane.riseX * reach.x1) +
                            std::max(plane.riseY * reach.y0, plane.riseY * reach.y1) + list.values[n] >
                        limit)
                        return true;
                }
            }
        }
        return false;
    };
    auto point = [this](int row, int column, double z, const CUTTERMOVEMENT& like) {
        CUTTERMOVEMENT m;
        FillMovement(m, row, column, z, like.moveType, like.feedFactor);
        m.layer = like.layer;
        return m;
    };
    auto corner = [](const CUTTERMOVEMENT& at, double z, const CUTTERMOVEMENT& like) {
        CUTTERMOVEMENT m = at;
        m.z = z;
        m.moveType = like.moveType;
        m.feedFactor = like.feedFactor;
        m.layer = like.layer;
        return m;
    };

    // The point, if any, that the move from `a` to `b` needs first; true
    // when one was found. Without `ridges` a ridge's top, the costly part,
    // is left out of the point and `ridgeLeft` says so: whether the move
    // needs a point does not depend on it.
    auto firstNeed = [&](const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b, CUTTERMOVEMENT& need, bool ridges,
                         bool& ridgeLeft) {
        ridgeLeft = false;
        if ((b.moveType & kMoveRapid) != 0 || (a.x == b.x && a.y == b.y))
            return false;
        const int dr = b.gridRow - a.gridRow;
        const int dc = b.gridColumn - a.gridColumn;
        // A move to a neighbouring cell that hardly climbs passes no cell
        // on its way and needs nothing, wherever its ends lie in their cells;
        // with planes the heights at its ends hold no margin for a ridge
        // between them.
        if (planes == nullptr && std::abs(dr) <= 1 && std::abs(dc) <= 1 && std::fabs(b.z - a.z) <= kWallTolerance)
            return false;
        if (!atCentre(a) || !atCentre(b) || (dr != 0 && dc != 0 && std::abs(dr) != std::abs(dc))) {
            // A move between other places, sampled along its length. No
            // point near two places asks for much more than the higher of
            // them: a move that hardly climbs cannot pass below.
            if (usesStrategyAngle || (planes == nullptr && std::fabs(b.z - a.z) <= kWallTolerance))
                return false;
            const double u0 = a.x / gridSpacingX, v0 = a.y / gridSpacingY;
            const double u1 = b.x / gridSpacingX, v1 = b.y / gridSpacingY;
            const int samples = 2 * static_cast<int>(std::ceil(std::max(std::fabs(u1 - u0), std::fabs(v1 - v0))));
            if (planes != nullptr ? !cutsAnywhere(u0, v0, a.z, u1, v1, b.z) : !cuts(u0, v0, a.z, u1, v1, b.z, samples))
                return false;
            const double level = std::max(a.z, b.z);
            const bool hasRidge = planes != nullptr && cutsAnywhere(u0, v0, level, u1, v1, level);
            ridgeLeft = hasRidge && !ridges;
            const double ridge = hasRidge && ridges ? topAlong(u0, v0, u1, v1) : kLowest;
            if (ridge > level + kWallTolerance)
                need = corner(a, ridge, b);
            else
                need = b.z > a.z ? corner(a, b.z, b) : corner(b, a.z, b);
            return true;
        }
        // Along a row, a column or a diagonal: each step between
        // neighbouring cell centres in turn. A cell passed on the way that
        // asks for more than the move gives becomes a point of its own.
        const int n = std::max(std::abs(dr), std::abs(dc));
        const int sr = Sign(dr), sc = Sign(dc);
        for (int s = 0; s < n; ++s) {
            const double za = a.z + (b.z - a.z) * s / n;
            const double zb = s + 1 == n ? b.z : a.z + (b.z - a.z) * (s + 1) / n;
            const int r = a.gridRow + s * sr, c = a.gridColumn + s * sc;
            if (s > 0 && CellHeight(r, c) > za + kWallTolerance) {
                need = point(r, c, CellHeight(r, c), b);
                return true;
            }
            if ((planes == nullptr && std::fabs(zb - za) <= kWallTolerance) || gentleStep(r, c, za, sr, sc, zb) ||
                !stepCuts(r, c, za, sr, sc, zb))
                continue;
            // The move's own point before the wall comes first, never below
            // its cell's height: with planes that height holds no margin.
            if (s > 0) {
                need = point(r, c, planes != nullptr ? std::max(za, CellHeight(r, c)) : za, b);
                return true;
            }
            // A ridge between the cells, higher than both: up to its top
            // first. Only a level move at the higher end's height that
            // still cuts has one.
            const double level = std::max(za, zb);
            const bool hasRidge = planes != nullptr && stepCuts(r, c, level, sr, sc, level);
            ridgeLeft = hasRidge && !ridges;
            const double ridge = hasRidge && ridges ? topAlong(r, c, r + sr, c + sc) : kLowest;
            if (ridge > level + kWallTolerance)
                need = point(r, c, ridge, b);
            else if (zb > za)
                need = point(r, c, zb, b);
            else
                need = point(r + sr, c + sc, planes != nullptr ? std::max(za, CellHeight(r + sr, c + sc)) : za, b);
            return true;
        }
        return false;
    };
    if (offCentre && !buildReach())
        return 0;
    // Without the memory for the exact heights the grid alone judges every
    // move, as where no sample was lowered.
    if (exact != nullptr) {
        try {
            BuildExactHeights(*exact);
        } catch (const std::bad_alloc&) {
            exact.reset();
        }
    }
    // Each block of moves collects the points its own moves need, and the
    // blocks' lists are joined in order, so the points do not depend on the
    // threads.
    const std::int64_t count = GetMovementCount();
    using Inserts = std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>;
    std::vector<Inserts> needs;
    try {
        needs.resize(static_cast<std::size_t>((count + kMoveBlock - 1) / kMoveBlock));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::atomic<bool> noMemory{false};
    ForEachBlockOnThreads(threads, count, kMoveBlock, [&](std::int64_t first, std::int64_t last, int thread) {
        Inserts& found = needs[static_cast<std::size_t>(first / kMoveBlock)];
        try {
            // Whether the move after the one at `current`, gentle, will be
            // asked about the exact heights too: where the grid finds it
            // cutting.
            std::int64_t current = 0;
            const std::function<bool()> nextAsked = [&] {
                const CUTTERMOVEMENT& b = movements[current];
                const CUTTERMOVEMENT& c = movements[current + 1];
                CUTTERMOVEMENT unused;
                bool ridgeLeft = false;
                return !MeetsLoweredSample(*exact, b, c) && firstNeed(b, c, unused, false, ridgeLeft);
            };
            for (std::int64_t j = std::max<std::int64_t>(first, 1); j < last; ++j) {
                current = j;
                const CUTTERMOVEMENT& b = movements[j];
                // Each point found shortens what is left of the move or lifts
                // its start; a few per cell crossed are the most a move can
                // need.
                CUTTERMOVEMENT from = movements[j - 1];
                const int cells =
                    std::max(std::abs(b.gridRow - from.gridRow), std::abs(b.gridColumn - from.gridColumn));
                CUTTERMOVEMENT need;
                // A move that meets a lowered sample, which the grid asks
                // more of, is judged exactly; a need the grid finds is
                // checked against the exact heights, which may also find
                // the rest of the move clear.
                bool restClears = false;
                bool fromStart = true;
                // The grid's point is asked for its ridge only once the
                // exact heights leave it standing: a steep move's point
                // comes from them alone, and most others they clear.
                auto nextNeed = [&](const CUTTERMOVEMENT& a) {
                    // The move after, while this move is asked about from its start.
                    const CUTTERMOVEMENT* next = j + 1 < count && fromStart ? &movements[j + 1] : nullptr;
                    if (exact != nullptr && MeetsLoweredSample(*exact, a, b))
                        return ExactWallNeed(*exact, a, b, need, thread, true, restClears, next);
                    bool ridgeLeft = false;
                    if (exact == nullptr)
                        return firstNeed(a, b, need, true, ridgeLeft);
                    const bool whole = ClimbsSteeply(a, b);
                    if (!firstNeed(a, b, need, false, ridgeLeft) ||
                        !ExactWallNeed(*exact, a, b, need, thread, whole, restClears, next, &nextAsked))
                        return false;
                    return whole || !ridgeLeft || firstNeed(a, b, need, true, ridgeLeft);
                };
                for (int tries = 4 * cells + 4; tries > 0 && !restClears && nextNeed(from); --tries) {
                    found.emplace_back(j, need);
                    from = need;
                    fromStart = false;
                }
            }
        } catch (const std::bad_alloc&) {
            noMemory.store(true);
        }
    });
    if (noMemory.load())
        return 0;
    // All put in at once, so that no insertion shifts the rest of the list.
    Inserts inserts;
    try {
        std::size_t total = 0;
        for (const Inserts& found : needs)
            total += found.size();
        inserts.reserve(total);
        for (const Inserts& found : needs)
            inserts.insert(inserts.end(), found.begin(), found.end());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (outOfMemory.load() || inserts.empty())
        return 0;
    try {
        movements.InsertEach(inserts);
    } catch (const ToolpathCalculationException&) {
        return 0;
    }
    const auto added = static_cast<std::int64_t>(inserts.size());
    wallCornerCount = added;
    return added;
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
    const BoundingBox partBox = operation->GetPart() ? operation->GetPart()->GetPartBox() : BoundingBox();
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
