// The cells of the cutter's footprint that can ask for more than a step
// between neighbouring cell centres, listed once per direction of step
// before the moves are checked, and the highest ground under the parts of
// the footprint.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <new>
#include <vector>

#include "calc/CutterZGrid.h"
#include "calc/Toolpath3DSquare_WallChecks.h"
#include "common/ParallelBlocks.h"
#include "calc/Toolpath3D_Base.h"

namespace kx::walls {

void StepCells::BandClimbs(RiskyDirection& direction, std::ptrdiff_t groundColumns, std::size_t bandCount) const
{
    const int h = footprintRows, k = footprintColumns;
    // Each cell's interval of climbs, widened far beyond the rounding of
    // the step's own sums, so that the band of a climb lists every cell the
    // exact test of the step can let through.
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
            return static_cast<std::size_t>((cell.i + h) / PartSize(h) * kParts + (cell.j + k) / PartSize(k));
        };
        // Part by part, the highest cutter values first: read against the
        // highest ground under the part, the rest of its cells often cannot
        // ask for more. Taken in that order, each band's cells fall into
        // their places already sorted.
        std::vector<std::uint32_t> order(n);
        for (std::size_t c = 0; c < n; ++c)
            order[c] = static_cast<std::uint32_t>(c);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::size_t pa = partOf(a), pb = partOf(b);
            return pa != pb ? pa < pb : lists.cells[a].value > lists.cells[b].value;
        });
        // Each cell in every band its interval meets: counted, then placed.
        auto eachPlace = [&](auto&& f) {
            for (const std::uint32_t c : order)
                if (low[s][c] < high[s][c])
                    for (std::size_t b = BandOf(edges, low[s][c]), last = BandOf(edges, high[s][c]); b <= last; ++b)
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
}

bool StepCells::BuildRisky(CutterViews& views, const CutterZGrid& cutter, bool planes, std::ptrdiff_t groundColumns,
                           std::int64_t moves, int threads)
{
    // Narrow bands leave few cells whose rises fail the step, but list a
    // cell once in every band its interval meets: a long list of moves pays
    // for more of them than a short one.
    const auto bandCount = static_cast<std::size_t>(std::clamp<std::int64_t>(moves / kMovesPerBand, 64, 256));
    const double apexMargin = planes ? cutter.GetApexSlope() * (cutter.GetCellX() + cutter.GetCellY()) / 2.0 : 0.0;
    // The directions' lists on all threads, each written by its own block
    // from the views built before.
    const CutterView* atA = views.Get(0, 0, kExact);
    if (atA == nullptr)
        return false;
    const int h = atA->table.GetRowCount() / 2, k = atA->table.GetColumnCount() / 2;
    footprintRows = h;
    footprintColumns = k;
    std::atomic<bool> outOfMemory{false};
    ForEachBlock(threads, 9, 1, [&](std::int64_t direction, std::int64_t) {
        const int dr = static_cast<int>(direction / 3) - 1, dc = static_cast<int>(direction % 3) - 1;
        if (dr == 0 && dc == 0)
            return;
        const CutterView* atB = views.Get(kLattice * dr, kLattice * dc, kExact);
        try {
            for (int s = 0; s < kWallSamples; ++s) {
                const int q = (s + 1) * kLattice / (kWallSamples + 1);
                const double t = SampleFraction(s);
                const CutterView* atT = views.Get(q * dr, q * dc, kExact);
                RiskyLists& lists = risky[direction].samples[s];
                std::vector<Risky>& list = lists.cells;
                const int columns = atA->table.GetColumnCount();
                auto tangentOf = [&](const CutterView* at, int i, int j) {
                    return planes ? at->tangents[static_cast<std::size_t>(h + i) * columns + static_cast<std::size_t>(k + j)]
                                  : CutterTangent();
                };
                // The move of the end's tangent bound to t, `way` cells along
                // the step from the end (slope times the way; the rises are
                // slopes times half a cell).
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
                        // An end's tangent bounds the cutter seen from t where
                        // the cell lies within its flutes from t.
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
                        const double fromA = ca == kLowest ? kUnbounded : std::max(ct - ca, rise(ta, moveA) + apexA);
                        const double fromB = cb == kLowest ? kUnbounded : std::max(ct - cb, rise(tb, moveB) + apexB);
                        if (!holds) {
                            ta.value = kUnbounded;
                            tb.value = kUnbounded;
                        }
                        if (fromA == kUnbounded || fromB == kUnbounded || (1 - t) * fromA + t * fromB > kWallTolerance) {
                            list.push_back({i, j, ct, fromA, fromB});
                            lists.bounds.push_back({ta, tb, moveA, moveB});
                        }
                    }
            }
            BandClimbs(risky[direction], groundColumns, bandCount);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    return !outOfMemory.load() && !views.OutOfMemory();
}

bool StepCells::BuildPassing(CutterViews& views, const CutterZGrid& cutter, std::ptrdiff_t groundColumns)
{
    // No point of the cutter lies farther from its axis than the nearest
    // point of any cell its view leaves out.
    double reachRadius = kUnbounded;
    {
        const DoubleArray2D& own = views.Get(0, 0, kExact)->table;
        const double cellX = cutter.GetCellX(), cellY = cutter.GetCellY();
        for (int i = -footprintRows; i <= footprintRows; ++i)
            for (int j = -footprintColumns; j <= footprintColumns; ++j)
                if (own.Get(footprintRows + i, footprintColumns + j) == kLowest)
                    reachRadius = std::min(reachRadius, std::hypot(std::max(0.0, std::abs(i) - 0.5) * cellX,
                                                                   std::max(0.0, std::abs(j) - 0.5) * cellY));
    }
    const double reachX = reachRadius / cutter.GetCellX(), reachY = reachRadius / cutter.GetCellY();
    std::fill(&passingTop[0][0][0], &passingTop[0][0][0] + 9 * 2 * kPartCount, kLowest);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0)
                continue;
            const bool diagonal = dr != 0 && dc != 0;
            for (int w = 0; w < kLattice; ++w) {
                const CutterView* before = views.Get(w * dr, w * dc, kExact);
                const CutterView* after = views.Get((w + 1) * dr, (w + 1) * dc, kExact);
                const CutterView* within = diagonal ? views.Get(w * dr, w * dc, kWide) : before;
                if (before == nullptr || after == nullptr || within == nullptr)
                    return false;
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
                        // The cell's strip within the reach's box around the
                        // way, in half cells from its centre; none, and the
                        // cutter cannot meet it.
                        const Reach reach{2.0 * (std::max(i - 0.5, lowX) - i), 2.0 * (std::min(i + 0.5, highX) - i),
                                          2.0 * (std::max(j - 0.5, lowY) - j), 2.0 * (std::min(j + 0.5, highY) - j)};
                        if (reach.x0 > reach.x1 || reach.y0 > reach.y1)
                            continue;
                        const int part = (i + footprintRows) / PartSize(footprintRows) * kParts +
                                         (j + footprintColumns) / PartSize(footprintColumns);
                        found.push_back({i, j, part, value, reach, !diagonal && atStart == kLowest ? 1 : 0});
                    }
                std::stable_sort(found.begin(), found.end(), [](const Passing& a, const Passing& b) {
                    return a.list != b.list ? a.list < b.list : a.part != b.part ? a.part < b.part : a.value > b.value;
                });
                std::size_t end = 0;
                for (int kind = 0; kind < 2; ++kind) {
                    PassingList& list = passing[Direction(dr, dc)][w][kind];
                    list.start.clear();
                    for (int part = 0; part < kPartCount; ++part) {
                        list.start.push_back(list.cells.size());
                        for (; end < found.size() && found[end].list == kind && found[end].part == part; ++end) {
                            const Passing& cell = found[end];
                            // The part's first is its highest.
                            if (list.cells.size() == list.start.back())
                                passingTop[Direction(dr, dc)][kind][part] =
                                    std::max(passingTop[Direction(dr, dc)][kind][part], cell.value);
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
    return true;
}

PartTops::PartTops(const DoubleArray2D& geometry, int footprintRows, int footprintColumns)
    : geometry(geometry), footprintRows(footprintRows), footprintColumns(footprintColumns),
      partRows(PartSize(footprintRows)), partColumns(PartSize(footprintColumns))
{
}

void PartTops::At(int row, int column, double* highest) const
{
    const int rows = geometry.GetRowCount(), columns = geometry.GetColumnCount();
    for (int part = 0; part < kPartCount; ++part) {
        const int r0 = row - footprintRows + part / kParts * partRows;
        const int c0 = column - footprintColumns + part % kParts * partColumns;
        const int r1 = std::min(r0 + partRows, rows), c1 = std::min(c0 + partColumns, columns);
        // The highest ground, then rounded up: the same float as the highest
        // of the cells' own rounded up, as rounding up never reorders them.
        // Two cells at a time; a maximum keeps its second operand where the
        // first is not a number, so ground that is not a number counts as
        // none.
        __m128d pair = _mm_set1_pd(kLowest), single = pair;
        for (int i = r0; i < r1; ++i) {
            const double* g = geometry.Row(i);
            int j = c0;
            for (; j + 1 < c1; j += 2)
                pair = _mm_max_pd(_mm_loadu_pd(g + j), pair);
            if (j < c1)
                single = _mm_max_sd(_mm_load_sd(g + j), single);
        }
        const double low = _mm_cvtsd_f64(pair), high = _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
        const double top = std::max({low, high, _mm_cvtsd_f64(single)});
        float rounded = RoundedUp(top);
        if (r1 - r0 < partRows || c1 - c0 < partColumns)
            rounded = std::max(rounded, std::numeric_limits<float>::lowest());
        highest[part] = static_cast<double>(rounded);
    }
}

} // namespace kx::walls
