#include "calc/InterZGrid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/Twister.h"
#include "calc/OperationZGrid.h"
#include "common/ParallelBlocks.h"
#include "common/CacheLine.h"
#include "common/ProgressObserver.h"
#include "geometry/Point3D.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();

// Geometry columns handed to a thread at a time. Their footprints share one
// conversion of the planes to doubles: at 8 each plane is converted about
// five times for a 31-cell cutter, at 4 nine; more columns save little and
// leave the threads less even at the end.
constexpr int kColumnBlock = 8;

// Slots for axis rows beyond the 2h + 1 under way in a column sweep's row
// bounds: the open slots move to the front once every this many rows.
constexpr int kSlotsAhead = 64;

// The cutter width in cells above which the row-interval tree's narrowing
// costs less than reading every footprint cell (measured: a 61-cell cutter
// reads its cells a third faster, a 121-cell one narrows about a fifth
// faster).
constexpr int kNarrowAbove = 80;

// How many geometry rows ahead of the one under way a sweep asks for its
// cells: enough to cover a fetch from memory in the time a few rows take.
constexpr int kRowsAhead = 8;

// The cutter cells of one footprint row, and where it stands over the
// geometry: cell c of the row lies over ground[c], whose plane lifts it to
// lifted[c] and rises riseX[c] and riseY[c] (LiftedTangentDemand).
struct FootprintRow {
    const double* ground;
    const double* cut;
    const double* lifted;
    const double* riseX;
    const double* riseY;
    const CutterTangent* tangent;
    int first;
    int last;
    // The cell under the axis of a pointed cutter, -1 elsewhere.
    int apexCell;
};

// A pointed cutter's apex: its side's steepness and half the cell's sides.
struct Apex {
    double slope = 0.0;
    double halfX = 0.0;
    double halfY = 0.0;
};

// One cutter row over the geometry column under way: its cells, their
// tangents (also a table per component), and its footprint's columns cut
// to the geometry's.
struct CutterRowSpan {
    const double* cut = nullptr;
    const CutterTangent* tangent = nullptr;
    const double* value = nullptr;
    const double* riseX = nullptr;
    const double* riseY = nullptr;
    int first = 0;
    int last = -1;
    int apexCell = -1;
    // Four cells or more, none under a pointed cutter's apex.
    bool wide = false;
};

// What cell c of the row asks: the lower of its two bounds.
inline double CellDemand(const FootprintRow& row, const Apex& apex, int c)
{
    const double loose = row.ground[c] + row.cut[c];
    double tight = LiftedTangentDemand(row.lifted[c], row.riseX[c], row.riseY[c], row.tangent[c]);
    if (c == row.apexCell)
        tight = std::min(tight, LiftedApexDemand(row.lifted[c], row.riseX[c], row.riseY[c], row.tangent[c], apex.slope,
                                                 apex.halfX, apex.halfY));
    return std::min(loose, tight);
}

// Lists the cells of the row whose first bound beats `limit` into `cells`
// (room for the row and 3 more) and gives their count. Most cells fail, four
// are tested at once, and the list is written without a branch per test.
inline int CellsAbove(const FootprintRow& row, double limit, int* cells)
{
    int n = 0;
    int c = row.first;
#if defined(__SSE2__)
    // The positions of the set bits of each 4-bit mask, and their count.
    alignas(16) static constexpr int kPositions[16][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
        {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
    static constexpr int kCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const __m128d l = _mm_set1_pd(limit);
    auto maskOf = [&](int at) {
        const __m128d low = _mm_add_pd(_mm_loadu_pd(row.ground + at), _mm_loadu_pd(row.cut + at));
        const __m128d high = _mm_add_pd(_mm_loadu_pd(row.ground + at + 2), _mm_loadu_pd(row.cut + at + 2));
        return _mm_movemask_pd(_mm_cmpgt_pd(low, l)) | (_mm_movemask_pd(_mm_cmpgt_pd(high, l)) << 2);
    };
    auto add = [&](int at, int mask) {
        const __m128i where =
            _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(kPositions[mask])), _mm_set1_epi32(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + n), where);
        n += kCounts[mask];
    };
    // Eight cells of which none beats the limit, the common case, skip the
    // listing.
    for (; c + 7 <= row.last; c += 8) {
        const int low = maskOf(c), high = maskOf(c + 4);
        if ((low | high) == 0)
            continue;
        add(c, low);
        add(c + 4, high);
    }
    for (; c + 3 <= row.last; c += 4)
        add(c, maskOf(c));
    // The last cells as the last four of the row, the ones already tested
    // left out.
    if (c <= row.last && row.last - row.first >= 3) {
        const int at = row.last - 3;
        add(at, maskOf(at) & (0xF << (c - at)) & 0xF);
        c = row.last + 1;
    }
#endif
    for (; c <= row.last; ++c) {
        cells[n] = c;
        n += row.ground[c] + row.cut[c] > limit ? 1 : 0;
    }
    return n;
}

#if defined(__SSE2__)
// The tangents of one cutter row, a table per component.
struct TangentRow {
    const double* value;
    const double* riseX;
    const double* riseY;
};

// The highest of `reached` and what the cells of the row ask, for a row of
// four cells or more without the apex cell; `found` becomes the cell that
// gave it, or stays where none beat `reached`. Four cells are read at a
// time: those whose first bounds all stay at or below the height so far,
// tested by the highest of them, are passed over, the others form both
// bounds as CellDemand does, two cells at once. The last four overlap the
// ones before: a maximum does not mind a cell read twice.
inline double RowDemand(const FootprintRow& row, const TangentRow& t, double reached, int& found)
{
    // No bound is NaN (the ground is finite or the lowest double, a cell's
    // tangent finite or +infinity), so "not at or below" is "above": the
    // test that leaves the limit's register as it is.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128d limit = _mm_set1_pd(reached);
    auto above = [&](__m128d v) __attribute__((always_inline)) {
        return _mm_movemask_pd(_mm_cmpnle_pd(v, limit)) != 0;
    };
    // Cells c .. c + 3, whose first bounds are loose0 and loose1.
    auto four = [&](int c, __m128d loose0, __m128d loose1) __attribute__((always_inline)) {
        auto tight = [&](int at) {
            const __m128d x = _mm_add_pd(_mm_loadu_pd(row.riseX + at), _mm_loadu_pd(t.riseX + at));
            const __m128d y = _mm_add_pd(_mm_loadu_pd(row.riseY + at), _mm_loadu_pd(t.riseY + at));
            return _mm_add_pd(
                _mm_add_pd(_mm_add_pd(_mm_loadu_pd(row.lifted + at), _mm_loadu_pd(t.value + at)), _mm_and_pd(x, magnitude)),
                _mm_and_pd(y, magnitude));
        };
        const __m128d demand0 = _mm_min_pd(tight(c), loose0), demand1 = _mm_min_pd(tight(c + 2), loose1);
        const __m128d pair = _mm_max_pd(demand0, demand1);
        if (above(pair)) {
            reached = _mm_cvtsd_f64(_mm_max_sd(_mm_unpackhi_pd(pair, pair), pair));
            limit = _mm_set1_pd(reached);
            const int lanes =
                _mm_movemask_pd(_mm_cmpeq_pd(demand0, limit)) | _mm_movemask_pd(_mm_cmpeq_pd(demand1, limit)) << 2;
            found = c + std::countr_zero(static_cast<unsigned>(lanes));
        }
    };
    auto read = [&](int c) __attribute__((always_inline)) {
        const __m128d loose0 = _mm_add_pd(_mm_loadu_pd(row.ground + c), _mm_loadu_pd(row.cut + c));
        const __m128d loose1 = _mm_add_pd(_mm_loadu_pd(row.ground + c + 2), _mm_loadu_pd(row.cut + c + 2));
        if (above(_mm_max_pd(loose0, loose1)))
            four(c, loose0, loose1);
    };
    int c = row.first;
    for (; c + 3 <= row.last; c += 4)
        read(c);
    if (c <= row.last)
        read(row.last - 3);
    return reached;
}
#endif

// The highest of `start` and cut[c] + ground[c] over c = first .. last.
// Every sum is formed as the narrowing's own, and a maximum does not depend
// on the order it is taken in, so this equals the narrowed maximum; nor
// does it mind a cell read twice, so the last pair may overlap the one
// before.
inline double RowMaxPlus(const double* cut, const double* ground, int first, int last, double start)
{
    int c = first;
#if defined(__SSE2__)
    if (c < last) {
        auto sum = [&](int at) { return _mm_add_pd(_mm_loadu_pd(cut + at), _mm_loadu_pd(ground + at)); };
        __m128d m0 = _mm_set1_pd(start), m1 = m0;
        for (; c + 3 <= last; c += 4) {
            m0 = _mm_max_pd(sum(c), m0);
            m1 = _mm_max_pd(sum(c + 2), m1);
        }
        if (c + 1 <= last) {
            m0 = _mm_max_pd(sum(c), m0);
            c += 2;
        }
        if (c <= last)
            m1 = _mm_max_pd(sum(last - 1), m1);
        m0 = _mm_max_pd(m1, m0);
        return _mm_cvtsd_f64(_mm_max_sd(_mm_unpackhi_pd(m0, m0), m0));
    }
#endif
    for (; c <= last; ++c) {
        const double sum = cut[c] + ground[c];
        if (sum > start)
            start = sum;
    }
    return start;
}

// Bit n - base set for each row n of first .. last (within base .. base +
// 63) whose bound in `bests` beats `limit`; bests is read four rows at a
// time from a 16-byte boundary, as far as the four that hold `last`.
inline std::uint64_t RowsAbove(const double* bests, int first, int last, int base, double limit)
{
    std::uint64_t rows = 0;
#if defined(__SSE2__)
    const __m128d l = _mm_set1_pd(limit);
    for (int q = first & ~3; q <= last; q += 4) {
        const unsigned mask = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(_mm_load_pd(bests + q), l))) |
                              static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(_mm_load_pd(bests + q + 2), l))) << 2;
        rows |= static_cast<std::uint64_t>(mask) << (q - base);
    }
    rows &= ~std::uint64_t{0} << (first - base);
#else
    for (int q = first; q <= last; ++q)
        rows |= static_cast<std::uint64_t>(bests[q] > limit ? 1 : 0) << (q - base);
#endif
    return last - base == 63 ? rows : rows & ((std::uint64_t{1} << (last - base + 1)) - 1);
}

// Whether any of values[first .. last] lies above `level`, two at a time.
// The whole range is read: where the first value above lies is hard to
// foretell, the range's length the same for every row of a column.
inline bool AnyAbove(const double* values, int first, int last, double level)
{
    int c = first;
    bool above = false;
#if defined(__SSE2__)
    const __m128d l = _mm_set1_pd(level);
    __m128d any = _mm_setzero_pd();
    for (; c < last; c += 2)
        any = _mm_or_pd(any, _mm_cmpgt_pd(_mm_loadu_pd(values + c), l));
    above = _mm_movemask_pd(any) != 0;
#endif
    for (; c <= last; ++c)
        above |= values[c] > level;
    return above;
}

// Lowers `low` and raises `high` to the lowest and highest of values[0 ..
// count - 1], as std::min and std::max taken over them in order do. Two are
// taken at a time: the order matters to neither, unless zeros of both signs
// tie, and then they are taken again one by one.
inline void WidenRange(const double* values, int count, double& low, double& high)
{
#if defined(__SSE2__)
    if (count >= 2) {
        __m128d lo = _mm_set1_pd(low), hi = _mm_set1_pd(high);
        int d = 0;
        for (; d + 1 < count; d += 2) {
            const __m128d v = _mm_loadu_pd(values + d);
            lo = _mm_min_pd(v, lo);
            hi = _mm_max_pd(v, hi);
        }
        if (d < count) {
            const __m128d v = _mm_loadu_pd(values + count - 2);
            lo = _mm_min_pd(v, lo);
            hi = _mm_max_pd(v, hi);
        }
        const double lowest = _mm_cvtsd_f64(_mm_min_sd(_mm_unpackhi_pd(lo, lo), lo));
        const double highest = _mm_cvtsd_f64(_mm_max_sd(_mm_unpackhi_pd(hi, hi), hi));
        if (lowest != 0.0 && highest != 0.0) {
            low = lowest;
            high = highest;
            return;
        }
    }
#endif
    for (int d = 0; d < count; ++d) {
        low = std::min(low, values[d]);
        high = std::max(high, values[d]);
    }
}

// The cutter's columns transposed for the sweep of narrow cutters: column
// c's half-rows d = 0 .. lanes - 1 at table[c * lanes + d], half-row d being
// cutter row h - d, the cells outside its footprint minus infinity.
// best[d] becomes the highest ground[c] + table[c * lanes + d] over c =
// first .. last: every half-row's sum over one ground cell at a time, the
// ground read once for all of them. A cell outside a footprint sums to
// minus infinity whatever the ground, so it never wins, not even over a
// footprint whose cells all lie over ground without material (the lowest
// double, whose sums may reach minus infinity themselves); every other sum
// is formed as a row by row reading forms it, and a maximum does not
// depend on the order it is taken in.
inline void HalfRowMaxima(const double* table, int lanes, const double* ground, int first, int last, double* best)
{
    std::fill_n(best, lanes, -INFINITY);
    for (int c = first; c <= last; ++c) {
        const double g = ground[c];
        const double* t = table + static_cast<std::size_t>(c) * static_cast<std::size_t>(lanes);
        for (int d = 0; d < lanes; ++d) {
            const double sum = g + t[d];
            if (sum > best[d])
                best[d] = sum;
        }
    }
}

#if defined(__SSE2__)
// HalfRowMaxima for two lanes per P, the maxima kept in registers: the
// lanes are spelt out, not looped over. table and best on 16-byte
// boundaries, first at most last. Two ground cells are taken per turn, the maxima passing
// through a second set of registers between them: with one set each new
// maximum lands in the sum's register and is copied back. Every maximum
// is still taken in the order of the cells, the sum first.
template <int... P>
void HalfRowMaximaInPairs(std::integer_sequence<int, P...>, const double* table, int lanes, const double* ground,
                          int first, int last, double* best)
{
    __m128d acc[sizeof...(P)] = {(static_cast<void>(P), _mm_set1_pd(-INFINITY))...};
    __m128d odd[sizeof...(P)];
    int c = first;
    for (; c + 1 <= last; c += 2) {
        const __m128d g = _mm_set1_pd(ground[c]), h = _mm_set1_pd(ground[c + 1]);
        const double* t = table + static_cast<std::size_t>(c) * static_cast<std::size_t>(lanes);
        const double* u = t + lanes;
        ((odd[P] = _mm_max_pd(_mm_add_pd(g, _mm_load_pd(t + 2 * P)), acc[P])), ...);
        ((acc[P] = _mm_max_pd(_mm_add_pd(h, _mm_load_pd(u + 2 * P)), odd[P])), ...);
    }
    // The last cell once more, whether or not the pairs took it: the count
    // is odd or even as the ground decides, and a cell read twice leaves
    // its maximum as it was.
    const __m128d g = _mm_set1_pd(ground[last]);
    const double* t = table + static_cast<std::size_t>(last) * static_cast<std::size_t>(lanes);
    ((acc[P] = _mm_max_pd(_mm_add_pd(g, _mm_load_pd(t + 2 * P)), acc[P])), ...);
    (_mm_store_pd(best + 2 * P, acc[P]), ...);
}

template <int Pairs>
void HalfRowMaximaIn(const double* table, int lanes, const double* ground, int first, int last, double* best)
{
    HalfRowMaximaInPairs(std::make_integer_sequence<int, Pairs>(), table, lanes, ground, first, last, best);
}
#endif

// HalfRowMaxima in runs of up to 24 lanes, as many as the registers hold.
inline void HalfRowMaximaInRuns(const double* table, int lanes, const double* ground, int first, int last,
                                double* best)
{
#if defined(__SSE2__)
    using Run = void (*)(const double*, int, const double*, int, int, double*);
    static constexpr Run kRuns[] = {HalfRowMaximaIn<1>, HalfRowMaximaIn<2>,  HalfRowMaximaIn<3>,
                                    HalfRowMaximaIn<4>, HalfRowMaximaIn<5>,  HalfRowMaximaIn<6>,
                                    HalfRowMaximaIn<7>, HalfRowMaximaIn<8>,  HalfRowMaximaIn<9>,
                                    HalfRowMaximaIn<10>, HalfRowMaximaIn<11>, HalfRowMaximaIn<12>};
    constexpr int kRun = 2 * static_cast<int>(std::size(kRuns));
    for (int d = 0; d < lanes; d += kRun)
        kRuns[std::min(lanes - d, kRun) / 2 - 1](table + d, lanes, ground, first, last, best + d);
#else
    HalfRowMaxima(table, lanes, ground, first, last, best);
#endif
}

// The state one thread needs to sweep its own geometry columns, on cache
// lines of its own: every cell of the sweep writes to it.
class alignas(kCacheLine) ColumnSweeper {
public:
    ColumnSweeper(const ToolCentreSweep& sweep, DoubleArray2D& out)
        : s(sweep), out(out), cutter(*sweep.cutter)
    {
    }

    bool Prepare()
    {
        narrow = cutter.GetColumnCount() > kNarrowAbove;
        if (!(narrow ? halfRowBest.Create(static_cast<std::size_t>(cutter.GetRowCount() / 2) + 1) : PrepareColumns()))
            return false;
        if (s.planes != nullptr) {
            const int h = cutter.GetRowCount() / 2;
            boundSlots = 2 * h + 1 + kSlotsAhead;
            boundWidth = (2 * h + 4) / 4 * 4;
            if (!bounds.Create(static_cast<std::size_t>(boundSlots) * static_cast<std::size_t>(boundWidth)))
                return false;
            std::fill_n(bounds.Data(), bounds.Size(), kLowest);
            try {
                rowCells.resize(static_cast<std::size_t>(cutter.GetColumnCount()) + 4);
                footprintFirst.resize(static_cast<std::size_t>(2 * h + 1));
                rowSpans.resize(static_cast<std::size_t>(2 * h + 1));
                footprintLast.resize(static_cast<std::size_t>(2 * h + 1));
            } catch (const std::bad_alloc&) {
                return false;
            }
            const RowIntervalTree& tree = cutter.GetTree();
            for (int hr = 0; hr <= 2 * h; ++hr) {
                const int half = hr <= h ? hr : 2 * h - hr;
                footprintFirst[static_cast<std::size_t>(hr)] = tree.FootprintFirst(half);
                footprintLast[static_cast<std::size_t>(hr)] = tree.FootprintLast(half);
            }
#if defined(__SSE2__)
            const std::size_t cells =
                static_cast<std::size_t>(cutter.GetRowCount()) * static_cast<std::size_t>(cutter.GetColumnCount());
            try {
                tangentValue.resize(cells);
                tangentRiseX.resize(cells);
                tangentRiseY.resize(cells);
            } catch (const std::bad_alloc&) {
                return false;
            }
            for (std::size_t n = 0; n < cells; ++n) {
                tangentValue[n] = cutter.GetTangents()[n].value;
                tangentRiseX[n] = cutter.GetTangents()[n].riseX;
                tangentRiseY[n] = cutter.GetTangents()[n].riseY;
            }
#endif
            // The footprints of the columns a thread takes at a time.
            planeWidth = 2 * (cutter.GetColumnCount() / 2) + kColumnBlock;
            // No column converted yet, and room to add the width.
            planeFirst = std::numeric_limits<int>::min() / 2;
            if (!convertedPlanes.Create(static_cast<std::size_t>(s.geometry->GetRowCount()) * 3 *
                                        static_cast<std::size_t>(planeWidth)))
                return false;
            apex.slope = cutter.GetApexSlope();
            apex.halfX = cutter.GetCellX() / 2.0;
            apex.halfY = cutter.GetCellY() / 2.0;
        }
        return column.Create(static_cast<std::size_t>(out.GetRowCount()) * kColumnBlock) &&
               (!narrow || query.BeginQueries(cutter.GetTree(), cutter.GetColumnCount() / 2));
    }

    // The transposed cutter of HalfRowMaxima, in pairs of half-rows, the
    // last one repeated where their count is odd.
    bool PrepareColumns()
    {
        const int h = cutter.GetRowCount() / 2;
        const int columns = cutter.GetColumnCount();
        lanes = 2 * ((h + 2) / 2);
        if (!columnTable.Create(static_cast<std::size_t>(columns) * static_cast<std::size_t>(lanes)) ||
            !halfRowBest.Create(static_cast<std::size_t>(lanes)))
            return false;
        const RowIntervalTree& tree = cutter.GetTree();
        widestFirst = columns;
        widestLast = -1;
        for (int d = 0; d < lanes; ++d) {
            const int hr = h - std::min(d, h);
            widestFirst = std::min(widestFirst, tree.FootprintFirst(hr));
            widestLast = std::max(widestLast, tree.FootprintLast(hr));
            for (int c = 0; c < columns; ++c)
                columnTable[static_cast<std::size_t>(c) * static_cast<std::size_t>(lanes) + static_cast<std::size_t>(d)] =
                    c >= tree.FootprintFirst(hr) && c <= tree.FootprintLast(hr) ? cutter.Row(hr)[c] : -INFINITY;
        }
        return true;
    }

    // The height the geometry asks of the cutter with its axis over
    // geometry cell (a, b), b the column SpanRows was last given, each cell
    // asking the lower of its two bounds. Row a's slot of the bounds
    // holds the highest first bound of each of its cutter rows, as the
    // sweep found it. The cell that gave the last
    // sample's height gives a start near the answer; then only rows whose
    // first bound beats the height so far are read, and within a row only
    // cells whose first bound does.
    double TightHeight(int a)
    {
        const DoubleArray2D& g = *s.geometry;
        const int h = cutter.GetRowCount() / 2;
        const std::ptrdiff_t under = spanUnder;
        const CutterRowSpan* spans = rowSpans.data();
        const std::ptrdiff_t width = planeWidth;
        const double* converted = convertedPlanes.Data() + (under - planeFirst);
        auto rowAt = [&](int hr) {
            const CutterRowSpan& span = spans[hr];
            const int i = a + hr - h;
            const double* lifted = converted + i * 3 * width;
            return FootprintRow{g.Row(i) + under, span.cut,   lifted,    lifted + width, lifted + 2 * width,
                                span.tangent,     span.first, span.last, span.apexCell};
        };
        int* cells = rowCells.data();
        // The running height stays in a register through the row: the
        // inner loop is the tool-centre stage's hottest. The contact is
        // kept without a branch, as the height is.
        int contactHr = -1, contactCell = 0;
        auto readRow = [&](int hr, double reached) {
            const FootprintRow row = rowAt(hr);
#if defined(__SSE2__)
            const CutterRowSpan& span = spans[hr];
            if (span.wide) {
                int found = -1;
                reached = RowDemand(row, {span.value, span.riseX, span.riseY}, reached, found);
                if (found >= 0) {
                    contactHr = hr;
                    contactCell = found;
                }
                return reached;
            }
#endif
            const int count = CellsAbove(row, reached, cells);
            int found = -1;
            for (int n = 0; n < count; ++n) {
                const int c = cells[n];
                const double value = CellDemand(row, apex, c);
                found = value > reached ? c : found;
                reached = std::max(reached, value);
            }
            if (found >= 0) {
                contactHr = hr;
                contactCell = found;
            }
            return reached;
        };
        const int firstRow = std::max(0, h - a);
        const int lastRow = std::min(2 * h, g.GetRowCount() - 1 - a + h);
        // A footprint wholly past the geometry's last row has no slot.
        if (firstRow > lastRow)
            return kLowest;
        double height = kLowest;
        // The cutter cell that touched at the last sample: over a smooth
        // ground the contact moves little from one sample to the next, so
        // the same cell, now over the ground a row on, asks about as much
        // as this sample's answer and few cells beat it. Any cell's demand
        // is a start that never exceeds the answer.
        if (contactRow >= firstRow && contactRow <= lastRow) {
            const FootprintRow row = rowAt(contactRow);
            if (contactColumn >= row.first && contactColumn <= row.last)
                height = CellDemand(row, apex, contactColumn);
        }
        // Only rows whose first bound beats the height so far. Which do is
        // hard to foretell: they are found as bits, four rows at a time,
        // in runs of 64.
        const double* bests = bounds.Data() + static_cast<std::ptrdiff_t>(a - boundBase) * boundWidth;
        for (int base = firstRow & ~63; base <= lastRow; base += 64) {
            std::uint64_t rows = RowsAbove(bests, std::max(firstRow, base), std::min(lastRow, base + 63), base, height);
            while (rows != 0) {
                const int hr = base + std::countr_zero(rows);
                rows &= rows - 1;
                if (bests[hr] > height)
                    height = readRow(hr, height);
            }
        }
        if (contactHr >= 0) {
            contactRow = contactHr;
            contactColumn = contactCell;
        }
        return height;
    }

    // The planes of geometry row i over columns planeFirst .. planeFirst +
    // planeWidth - 1 (those on the geometry) as doubles: the lifted
    // heights, the rises along X and along Y, planeWidth of each. The
    // sweep converts each row as it passes it, with the row's ground in the
    // cache, and the columns after it read the rows converted.
    void ConvertPlaneRow(int i)
    {
        const DoubleArray2D& g = *s.geometry;
        const int geometryColumns = g.GetColumnCount();
        const int from = std::max(planeFirst, 0), to = std::min(planeFirst + planeWidth, geometryColumns);
        const int rows = g.GetRowCount();
        const double* ground = g.Row(i);
        const CellPlane* plane = s.planes + static_cast<std::size_t>(i) * static_cast<std::size_t>(geometryColumns);
        // Each row lies a row's length from the last, too far apart for the
        // processor to foresee: the rows a few ahead are asked for now,
        // while this one is converted.
        if (i + kRowsAhead < rows && from < to) {
            const double* nextGround = g.Row(i + kRowsAhead);
            const CellPlane* nextPlane = plane + kRowsAhead * static_cast<std::ptrdiff_t>(geometryColumns);
            for (int c = from; c < to; c += kCacheLine / static_cast<int>(sizeof(double)))
                __builtin_prefetch(nextGround + c);
            __builtin_prefetch(nextGround + to - 1);
            for (int c = from; c < to; c += kCacheLine / static_cast<int>(sizeof(CellPlane)))
                __builtin_prefetch(nextPlane + c);
            __builtin_prefetch(nextPlane + to - 1);
        }
        double* lifted = convertedPlanes.Data() + static_cast<std::ptrdiff_t>(i) * 3 * planeWidth - planeFirst;
        double* riseX = lifted + planeWidth;
        double* riseY = riseX + planeWidth;
        for (int c = from; c < to; ++c) {
            lifted[c] = ground[c] + plane[c].lift;
            riseX[c] = plane[c].riseX;
            riseY[c] = plane[c].riseY;
        }
    }

    // The footprint rows of the cutter with its axis over geometry column
    // j, cut to the geometry's columns; whether the column's sweep is to
    // convert the planes its footprints reach, those of this column and a
    // few after it.
    bool SpanRows(int j)
    {
        const int h = cutter.GetRowCount() / 2;
        const int k = cutter.GetColumnCount() / 2;
        const int cutterColumns = cutter.GetColumnCount();
        const int low = k - j, high = s.geometry->GetColumnCount() - 1 - j + k;
        spanUnder = j - k;
        const bool convert = j - k < planeFirst || j + k >= planeFirst + planeWidth;
        if (convert)
            planeFirst = j - k;
        for (int hr = 0; hr <= 2 * h; ++hr) {
            CutterRowSpan& span = rowSpans[static_cast<std::size_t>(hr)];
            const std::size_t at = static_cast<std::size_t>(hr) * static_cast<std::size_t>(cutterColumns);
            span.cut = cutter.Row(hr);
            span.tangent = cutter.GetTangents() + at;
            span.first = std::max(footprintFirst[static_cast<std::size_t>(hr)], low);
            span.last = std::min(footprintLast[static_cast<std::size_t>(hr)], high);
            span.apexCell = hr == h && apex.slope > 0.0 ? k : -1;
#if defined(__SSE2__)
            span.value = tangentValue.data() + at;
            span.riseX = tangentRiseX.data() + at;
            span.riseY = tangentRiseY.data() + at;
            span.wide = span.apexCell < 0 && span.last - span.first >= 3;
#endif
        }
        return convert;
    }

    void SweepColumn(int j)
    {
        const DoubleArray2D& g = *s.geometry;
        const int gridRows = out.GetRowCount();
        const int target = j - s.offsetY;
        if (target < 0 || target >= out.GetColumnCount())
            return;
        const int geometryRows = g.GetRowCount();
        const int geometryColumns = g.GetColumnCount();
        const int h = cutter.GetRowCount() / 2;
        const int k = cutter.GetColumnCount() / 2;
        const int cutterColumns = cutter.GetColumnCount();

        const int clipFrom = std::max(0, k - j), clipTo = std::min(cutterColumns - 1, geometryColumns - j + k - 1);
        if (narrow) {
            query.SetGeometryOffset(j - k);
            query.ResetClipRanges(clipFrom, clipTo);
        }
        const int leftFirst = std::max(widestFirst, clipFrom), rightLast = std::min(widestLast, clipTo);
        const int leftFrom = std::max(0, j - k);
        const int rightTo = std::min(j + k, geometryColumns - 1);

        // The column is kept beside the few swept before it, next to it
        // in the grid, and written out with them (Flush).
        if (pendingCount == kColumnBlock || (pendingCount > 0 && target != pendingFirst + pendingCount))
            Flush();
        if (pendingCount == 0)
            pendingFirst = target;
        double* col = column.Data() + static_cast<std::ptrdiff_t>(pendingCount) * gridRows;
        // With planes each row's tight height is taken as soon as its last
        // geometry row is swept, while its rows are still in the cache.
        // Every cell's lower bound lies at or below its first, so the
        // tight height never exceeds the rows' highest first bound: it
        // replaces whatever the cell held, in every row of the column
        // (those whose footprints reach past the geometry's last row after
        // the sweep). Only a loose sweep, which raises the cells, reads
        // what they hold.
        const bool tight = s.planes != nullptr;
        // The grid's column is read and written a row's length apart: the
        // cells a few rows ahead are asked for first.
        if (!tight)
            for (int r = 0; r < gridRows; ++r) {
                if (r + kRowsAhead < gridRows)
                    __builtin_prefetch(out.Row(r + kRowsAhead) + target);
                col[r] = out.Row(r)[target];
            }
        auto finish = [&](int r) { col[r] = TightHeight(r + s.offsetX); };
        // The first geometry row writes to the slots of axis rows -h .. h.
        boundBase = -h;
        contactRow = -1;
        const bool convert = tight && SpanRows(j);
        // Kept in registers through the column: the rows' stores might
        // alias the members.
        double low = lowest, high = highest;

        for (int i = 0; i < geometryRows; ++i) {
            const double* row = g.Row(i);
            if (convert)
                ConvertPlaneRow(i);
            // The footprint's cells of a row a few ahead, asked for now:
            // the rows lie too far apart for the processor to foresee them.
            if (i + kRowsAhead < geometryRows) {
                const double* ahead = g.Row(i + kRowsAhead);
                __builtin_prefetch(ahead + leftFrom);
                __builtin_prefetch(ahead + j);
                __builtin_prefetch(ahead + rightTo);
            }
            const double f = row[j];
            const bool leftHigher = AnyAbove(row, leftFrom, j - 1, f);
            const bool rightHigher = AnyAbove(row, j + 1, rightTo, f);
            // The ranges are read only on a side with higher ground.
            if (narrow && (leftHigher || rightHigher))
                query.BeginCell(s.rowFloor[i]);
            if (narrow && leftHigher)
                query.NarrowLeft(row, f);
            if (narrow && rightHigher)
                query.NarrowRight(row, f);

            const int under = j - k; // row[under + c]: the geometry below cutter column c
            const int centreRow = i - s.offsetX;
            // The highest first bound of each half-row d over this
            // geometry row.
            double* maxima = halfRowBest.Data();
            if (!narrow) {
                HalfRowMaximaInRuns(columnTable.Data(), lanes, row + under, leftHigher ? leftFirst : k,
                                    rightHigher ? rightLast : k, maxima);
            } else {
                for (int hr = 0; hr <= h; ++hr) {
                    const double* cut = cutter.Row(hr);
                    double v = f + cut[k];
                    if (leftHigher)
                        v = RowMaxPlus(cut, row + under, query.LeftStart(hr), query.LeftEnd(hr), v);
                    if (rightHigher)
                        v = RowMaxPlus(cut, row + under, query.RightStart(hr), query.RightEnd(hr), v);
                    maxima[h - hr] = v;
                }
            }
            WidenRange(maxima, h + 1, low, high);
            if (tight) {
                // The rows' heights are raised when they are finished:
                // geometry row i is cutter row h - d of axis row i + d and
                // row h + d of axis row i - d, the 2h + 1 axis rows under
                // way. Once the last slot is taken, those still open move
                // to the front: every slot then lies a fixed step from the
                // one before, lane h - d of the slot d on and lane h + d of
                // the slot d back one slot less a lane each way, with no
                // end to wrap around.
                if (i + h - boundBase >= boundSlots)
                    MoveBoundsToFront(i - h);
                const std::ptrdiff_t step = boundWidth - 1;
                double* axis = bounds.Data() + static_cast<std::ptrdiff_t>(i - boundBase) * boundWidth + h;
                for (int d = 0; d <= h; ++d) {
                    axis[d * step] = maxima[d];
                    axis[-d * step] = maxima[d];
                }
            } else {
                for (int d = 0; d <= h; ++d) {
                    const double v = maxima[d];
                    const int below = centreRow - d;
                    const int above = centreRow + d;
                    if (d != 0 && below >= 0 && below < gridRows && v > col[below])
                        col[below] = v;
                    if (above >= 0 && above < gridRows && v > col[above])
                        col[above] = v;
                }
            }
            if (tight && centreRow - h >= 0 && centreRow - h < gridRows)
                finish(centreRow - h);
        }
        // The rows whose footprints reach past the geometry's last row.
        if (tight)
            for (int r = std::max(0, geometryRows - s.offsetX - h); r < gridRows; ++r)
                finish(r);
        ++pendingCount;
        lowest = low;
        highest = high;
    }

    // Writes the columns kept since the last Flush to the grid, a row's
    // cells together: the grid's rows lie a row's length apart, and a cache
    // line written a column at a time would be fetched once per column.
    void Flush()
    {
        const int gridRows = out.GetRowCount();
        const double* kept = column.Data();
        for (int r = 0; r < gridRows; ++r) {
            if (r + kRowsAhead < gridRows)
                __builtin_prefetch(out.Row(r + kRowsAhead) + pendingFirst, 1);
            double* cells = out.Row(r) + pendingFirst;
            for (int n = 0; n < pendingCount; ++n)
                cells[n] = kept[static_cast<std::ptrdiff_t>(n) * gridRows + r];
        }
        pendingCount = 0;
    }

    double lowest = std::numeric_limits<double>::max();
    double highest = kLowest;

private:
    // The slots of axis rows first .. first + 2h - 1, still open, to the
    // front of the bounds; first becomes the axis row of slot 0.
    void MoveBoundsToFront(int first)
    {
        const int h = cutter.GetRowCount() / 2;
        const double* from = bounds.Data() + static_cast<std::ptrdiff_t>(first - boundBase) * boundWidth;
        std::copy(from, from + static_cast<std::ptrdiff_t>(2 * h) * boundWidth, bounds.Data());
        boundBase = first;
    }

    const ToolCentreSweep& s;
    DoubleArray2D& out;
    const CutterZGrid& cutter;
    // Whether the cutter is wide enough for the row-interval tree to narrow
    // its rows; narrower ones read every footprint cell over the geometry
    // through the transposed table.
    bool narrow = false;
    CacheLineArray<double> columnTable;
    int lanes = 0;
    // The columns of the widest footprint row.
    int widestFirst = 0;
    int widestLast = -1;
    // The maxima of the geometry cell under way, lanes of them.
    CacheLineArray<double> halfRowBest;
    RowIntervalQuery query;
    // The columns swept since the last Flush, gridRows cells each: grid
    // columns pendingFirst .. pendingFirst + pendingCount - 1.
    CacheLineArray<double> column;
    int pendingFirst = 0;
    int pendingCount = 0;
    // For the cutter's axis over geometry row a, in slot a - boundBase of
    // boundWidth lanes, the highest first bound of each cutter row 0 .. 2h
    // over the geometry row under it; the lanes of rows off the geometry
    // and beyond the cutter's rows are not read.
    CacheLineArray<double> bounds;
    int boundSlots = 0;
    int boundWidth = 0;
    int boundBase = 0;
    // The cells of the row under way that beat the height so far.
    std::vector<int> rowCells;
#if defined(__SSE2__)
    // The cutter's tangents, a table per component: read two cells at once.
    std::vector<double> tangentValue;
    std::vector<double> tangentRiseX;
    std::vector<double> tangentRiseY;
#endif
    // The footprint's first and last column of each cutter row.
    std::vector<int> footprintFirst;
    std::vector<int> footprintLast;
    // The cutter's rows as the geometry column under way sees them, its
    // cells' geometry columns less spanUnder.
    std::vector<CutterRowSpan> rowSpans;
    std::ptrdiff_t spanUnder = 0;
    // The planes of the geometry columns that the footprints of a few
    // neighbouring columns reach, as doubles: each cell is read by many
    // samples and converted once for those columns (ConvertPlaneRow).
    CacheLineArray<double> convertedPlanes;
    int planeFirst = 0;
    int planeWidth = 0;
    Apex apex;
    // The cutter cell (row, column) that gave the last tight height of the
    // column, or none (row -1).
    int contactRow = -1;
    int contactColumn = 0;
};

// Reports the percentage only when it changes: at most one report per
// percent, whatever the grid's size.
class SweepProgress {
public:
    SweepProgress(IProgressObserver* observer, double from, double to, double total)
        : observer(observer), from(from), to(to), total(total)
    {
    }

    // False when the user cancelled.
    bool Report(double done)
    {
        if (observer == nullptr)
            return true;
        const int percent = static_cast<int>(done * (to - from) / total + from);
        if (percent == last)
            return true;
        last = percent;
        return observer->SetProgress(percent);
    }

private:
    IProgressObserver* observer;
    double from;
    double to;
    double total;
    int last = std::numeric_limits<int>::min();
};

} // namespace

InterZGrid::InterZGrid(Operation* operation, bool variant)
    : operation(operation), variant(variant)
{
}

InterZGrid::~InterZGrid() = default;

void InterZGrid::CutterBorderCells(Operation& op, int* x, int* y)
{
    int cx = 0;
    int cy = 0;
    op.GetCutterGridSize(&cx, &cy);
    if (op.IsRotaryStrategy()) {
        *x = cx / 2;
        *y = cy / 2 + 1;
        return;
    }
    *x = (cx + 1) / 2;
    *y = (cy + 1) / 2;
    if (op.GetPart() != nullptr && op.GetPart()->UsesRotationAxis()) {
        int mx, my, px, py;
        op.GetAmbientCells(&mx, &my, &px, &py, false);
        *y = my < 0 ? -my : 0;
    }
}

bool InterZGrid::FillRowLevels(DoubleArray& table, int count, double level, double add)
{
    if (!table.Create(count, level, true))
        return false;
    if (!tilted)
        return true;
    double x0 = 0.0;
    double y0 = 0.0;
    operation->GetZGridOrigin(&x0, &y0, false, false);
    for (int i = 0; i < count; ++i)
        table.Set(i, operation->TiltedHeight(i * cellX - x0, level) + add);
    return true;
}

bool InterZGrid::Setup(int newGeometryRows, int newGeometryColumns, int newGridRows, int newGridColumns,
                       double newAmbientLevel, bool newTilted)
{
    return SetupUnfilled(newGeometryRows, newGeometryColumns, newGridRows, newGridColumns, newAmbientLevel,
                         newTilted) &&
           FillInBands(kLowest, 0, -1);
}

bool InterZGrid::SetupUnfilled(int newGeometryRows, int newGeometryColumns, int newGridRows, int newGridColumns,
                               double newAmbientLevel, bool newTilted)
{
    geometryRows = newGeometryRows;
    geometryColumns = newGeometryColumns;
    gridRows = newGridRows;
    gridColumns = newGridColumns;
    ambientLevel = newAmbientLevel;
    tilted = newTilted;
    toolAmbientLevel = operation->GetAmbientToolCentreZ();
    cellX = operation->GetGridDistanceX();
    cellY = operation->GetGridDistanceY();
    if (operation->GetPart() != nullptr && operation->GetPart()->GetProject() != nullptr)
        progressObserver = operation->GetPart()->GetProject()->GetProgressObserver();

    if (!FillRowLevels(rowFloor, geometryRows, ambientLevel, 0.0)
        || !FillRowLevels(rowToolAmbient, geometryRows, toolAmbientLevel,
                          tilted ? operation->GetTiltClearance(false) : 0.0))
        return false;

    const Twister& layout = *operation->GetTwister();
    try {
        rayFirstCell.assign(layout.FirstCells(), layout.FirstCells() + layout.GetRayCount());
        rayLastCell.assign(layout.LastCells(), layout.LastCells() + layout.GetRayCount());
        stepFirstRay.clear();
        stepLastRay.clear();
        if (layout.GetRayCount() > 0) {
            for (int s = 0; s <= layout.GetMaxLastCell(); ++s) {
                stepFirstRay.push_back(layout.GetCellFirstRay(s));
                stepLastRay.push_back(layout.GetCellLastRay(s));
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    lastRay = layout.GetLastRay();
    minFirstCell = layout.GetMinFirstCell();

    if (!CreateUnfilled(gridRows, gridColumns, true) || !columnRowFirst.Create(gridColumns, 0, true)
        || !columnRowLast.Create(gridColumns, 0, true) || !rowColumnFirst.Create(gridRows, 0, true)
        || !rowColumnLast.Create(gridRows, 0, true) || !skipper.Init(operation, this))
        return false;
    keptBorder = ToolCentreBorder();
    hasTurnedLimits = false;
    usedPlanes = nullptr;
    sweptGeometry = nullptr;
    strategyAngleCos =
        operation->UsesStrategyAngle() ? std::cos(operation->GetStrategyParallelAngle() * kDegToRad) : 0.0;
    return true;
}

bool InterZGrid::Init(int newGeometryRows, int newGeometryColumns, int newGridRows, int newGridColumns,
                      int ambientMinusX, int ambientMinusY, int ambientPlusX, int ambientPlusY, double newAmbientLevel,
                      bool newTilted)
{
    ambientCells[0] = ambientMinusX;
    ambientCells[1] = ambientMinusY;
    ambientCells[2] = ambientPlusX;
    ambientCells[3] = ambientPlusY;
    if (!SetupUnfilled(newGeometryRows, newGeometryColumns, newGridRows, newGridColumns, newAmbientLevel, newTilted))
        return false;
    operation->GetCutterGridSize(&cutterCells[0], &cutterCells[1]);
    rowStart = (cutterCells[0] + 1) / 2;
    rowEnd = geometryRows - rowStart - 1;
    columnStart = (cutterCells[1] + 1) / 2;
    columnEnd = geometryColumns - columnStart - 1;
    auto shrink = [](int cells) { return cells < 0 ? -cells : 0; };
    if (operation->GetPart() != nullptr && operation->GetPart()->UsesRotationAxis()) {
        rowStart += shrink(ambientMinusX);
        rowEnd -= shrink(ambientPlusX);
        columnStart = shrink(ambientMinusY);
        columnEnd = geometryColumns - 1 - shrink(ambientPlusY);
    } else {
        rowStart += shrink(ambientMinusX);
        rowEnd -= shrink(ambientPlusX);
        columnStart += shrink(ambientMinusY);
        columnEnd -= shrink(ambientPlusY);
    }
    cutterHalf[0] = cutterCells[0] / 2;
    cutterHalf[1] = cutterCells[1] / 2;
    cutterGrid = operation->GetCutterZGrid();
    return true;
}

int InterZGrid::Calculate(const DoubleArray2D& geometry, double* lowest, double* highest, double progressFrom,
                          double progressTo, bool announce)
{
    if (announce && progressObserver != nullptr)
        progressObserver->SetOperationMessage(kMessageCutterCorrections, operation);
    int ox = 0;
    int oy = 0;
    CutterBorderCells(*operation, &ox, &oy);
    if (ambientCells[0] < 0)
        ox -= ambientCells[0];
    const bool rotationAxis = operation->GetPart() != nullptr && operation->GetPart()->UsesRotationAxis();
    if (ambientCells[1] < 0 && !rotationAxis)
        oy -= ambientCells[1];

    // Every geometry row is visited; the rows that fall beyond the grid only
    // count for the lowest and highest sums.
    rowStart = 0;
    rowEnd = geometryRows - 1;
    geometryOffsetX = ox;
    geometryOffsetY = oy;
    ToolCentreSweep sweep;
    sweep.geometry = &geometry;
    sweep.cutter = cutterGrid;
    sweep.rowFloor = rowFloor.Data();
    sweep.offsetX = ox;
    sweep.offsetY = oy;
    sweep.columnStart = columnStart;
    sweep.columnEnd = columnEnd;
    sweep.threads = GetThreadCount();
    // The planes lie in the part's frame: not with a polar grid or a tilt
    // either. The grid may have been filled for another strategy.
    const auto* zGrid = dynamic_cast<const OperationZGrid*>(&geometry);
    usedPlanes = zGrid != nullptr && !tilted && !operation->IsRotaryStrategy() &&
                         StrategyUsesCellPlanes(operation->GetStrategy()) && GridsInPartFrame(*operation) &&
                         cutterGrid->GetTangents() != nullptr
                     ? zGrid->GetPlanes()
                     : nullptr;
    sweep.planes = usedPlanes;
    // A tight sweep sets every cell of the tool-centre columns it sweeps
    // and reads none: only the other columns are filled, after it, so the
    // swept cells' fresh pages are first touched by the threads that write
    // them, and written once. A loose sweep raises the cells it finds.
    const bool tight = usedPlanes != nullptr && cutterGrid->GetRowCount() > 0 && cutterGrid->GetColumnCount() > 0;
    if (!tight)
        FillInBands(kLowest, 0, -1);
    const int result = Sweep(sweep, progressObserver, progressFrom, progressTo, *lowest, *highest);
    // Cancelled or out of memory, a tight sweep left columns unset: the
    // grid holds no cell that was never written.
    if (result != 0 && tight)
        FillInBands(kLowest, 0, -1);
    if (result != 0)
        return result;
    if (tight)
        FillInBands(kLowest, std::max(0, columnStart - oy), std::min(gridColumns - 1, columnEnd - oy));
    sweptGeometry = &geometry;
    *lowest = std::max(*lowest, LowestCellInBands());
    *lowest = std::max(*lowest, operation->GetLowestToolZ(true));
    // A cancel this report takes must stop the work, or it is lost.
    if (progressObserver != nullptr && !progressObserver->SetProgress(static_cast<int>(progressTo))) {
        Free();
        return kCalculationCancelled;
    }
    return 0;
}

bool InterZGrid::FillInBands(double value, int keepFirst, int keepLast)
{
    const int left = keepFirst <= keepLast ? std::clamp(keepFirst, 0, columnCount) : columnCount;
    const int right = keepFirst <= keepLast ? std::clamp(keepLast + 1, left, columnCount) : columnCount;
    // Each thread writes (and so first touches) a band of rows.
    const int threads = std::max(1, std::min(GetThreadCount(), rowCount / 64));
    ForEachBlock(threads, threads, 1, [this, value, threads, left, right](std::int64_t band, std::int64_t) {
        const int first = static_cast<int>(rowCount * band / threads);
        const int last = static_cast<int>(rowCount * (band + 1) / threads);
        for (int r = first; r < last; ++r) {
            std::fill_n(rows[r], left, value);
            std::fill_n(rows[r] + right, columnCount - right, value);
        }
    });
    return true;
}

double InterZGrid::LowestCellInBands() const
{
    // Each band keeps the first of its smallest cells, as the walk does, so
    // the bands' results taken in order give the walk's.
    const int threads = std::max(1, std::min(GetThreadCount(), rowCount / 64));
    std::vector<double> lowestOf(static_cast<std::size_t>(threads), std::numeric_limits<double>::max());
    ForEachBlock(threads, threads, 1, [&](std::int64_t band, std::int64_t) {
        const int first = static_cast<int>(rowCount * band / threads);
        const int last = static_cast<int>(rowCount * (band + 1) / threads);
        double low = std::numeric_limits<double>::max();
        for (int r = first; r < last; ++r)
            for (int c = 0; c < columnCount; ++c)
                low = std::min(low, rows[r][c]);
        lowestOf[static_cast<std::size_t>(band)] = low;
    });
    double low = std::numeric_limits<double>::max();
    for (const double l : lowestOf)
        low = std::min(low, l);
    return low;
}

int InterZGrid::GetThreadCount() const
{
    return threadCount > 0 ? threadCount : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool InterZGrid::AsksMoreThan(const DoubleArray2D& geometry, const DoubleArray2D& reach, const DoubleArray2D& table,
                              const double* rowMax, int row, int column, double limit,
                              const CutterTangent* tangents) const
{
    const int h = table.GetRowCount() / 2;
    const int k = table.GetColumnCount() / 2;
    const int gr = row + geometryOffsetX;
    const int gc = column + geometryOffsetY;
    if (gc < 0 || gc >= geometry.GetColumnCount())
        return false;
    const int i0 = std::max(-h, -gr);
    const int i1 = std::min(h, geometry.GetRowCount() - 1 - gr);
    const int j0 = std::max(-k, -gc);
    const int j1 = std::min(k, geometry.GetColumnCount() - 1 - gc);
    const bool planes = usedPlanes != nullptr && tangents != nullptr;
    for (int i = i0; i <= i1; ++i) {
        if (reach.Row(gr + i)[gc] + rowMax[h + i] <= limit)
            continue;
        const double* g = geometry.Row(gr + i) + gc;
        const double* c = table.Row(h + i) + k;
        if (!planes) {
            double best = kLowest;
            for (int j = j0; j <= j1; ++j)
                best = std::max(best, g[j] + c[j]);
            if (best > limit)
                return true;
            continue;
        }
        const CellPlane* p = usedPlanes + static_cast<std::size_t>(gr + i) * geometry.GetColumnCount() + gc;
        const CutterTangent* t = tangents + static_cast<std::size_t>(h + i) * table.GetColumnCount() + k;
        for (int j = j0; j <= j1; ++j)
            if (g[j] + c[j] > limit && TangentDemand(g[j], p[j], t[j]) > limit)
                return true;
    }
    return false;
}

double InterZGrid::DemandAt(const DoubleArray2D& geometry, const DoubleArray2D& table, int row, int column,
                            const CutterTangent* tangents) const
{
    const int h = table.GetRowCount() / 2;
    const int k = table.GetColumnCount() / 2;
    const int gr = row + geometryOffsetX;
    const int gc = column + geometryOffsetY;
    const int i0 = std::max(-h, -gr);
    const int i1 = std::min(h, geometry.GetRowCount() - 1 - gr);
    const int j0 = std::max(-k, -gc);
    const int j1 = std::min(k, geometry.GetColumnCount() - 1 - gc);
    const bool tight = usedPlanes != nullptr && tangents != nullptr;
    // What cell (i, j) of the footprint asks, its first bound `first`: few
    // cells are asked, and kept out of line the loop over them keeps no
    // running pointers to their planes and tangents.
    auto ask = [&](int i, int j, double first) __attribute__((noinline)) {
        if (!tight)
            return first;
        const std::size_t at = static_cast<std::size_t>(gr + i) * geometry.GetColumnCount() + gc + j;
        const CutterTangent& t = tangents[static_cast<std::size_t>(h + i) * table.GetColumnCount() + k + j];
        return std::min(first, TangentDemand(geometry.Row(gr + i)[gc + j], usedPlanes[at], t));
    };
    // A cell asks no more than its first bound. One whose first bound lies
    // below what the cell under the axis asks neither gives the answer nor
    // ties with it, so it is passed over, as is one at or below the height
    // so far. The others are taken in order, one by one, so that of equal
    // answers (zeros of both signs) the same one is kept. Most cells are
    // passed over, four are tested at a time.
    double floor = kLowest;
    if (i0 <= 0 && i1 >= 0 && j0 <= 0 && j1 >= 0)
        floor = ask(0, 0, geometry.Row(gr)[gc] + table.Row(h)[k]);
    double best = kLowest;
#if defined(__SSE2__)
    // A cell taken has its first bound above the height so far and at or
    // above the floor, so at or above the higher of the two: four cells of
    // which none is are passed over together. No bound is NaN, so "not
    // below" is "at or above".
    __m128d least = _mm_set1_pd(floor);
#endif
    for (int i = i0; i <= i1; ++i) {
        const double* g = geometry.Row(gr + i) + gc;
        const double* c = table.Row(h + i) + k;
        auto take = [&](int j) {
            const double first = g[j] + c[j];
            if (first <= best || first < floor)
                return;
            const double value = ask(i, j, first);
            if (value > best) {
                best = value;
#if defined(__SSE2__)
                least = _mm_set1_pd(std::max(best, floor));
#endif
            }
        };
        int j = j0;
#if defined(__SSE2__)
        auto any = [&](int at) {
            const __m128d most = _mm_max_pd(_mm_add_pd(_mm_loadu_pd(g + at), _mm_loadu_pd(c + at)),
                                            _mm_add_pd(_mm_loadu_pd(g + at + 2), _mm_loadu_pd(c + at + 2)));
            return _mm_movemask_pd(_mm_cmpnlt_pd(most, least)) != 0;
        };
        for (; j + 3 <= j1; j += 4)
            if (any(j))
                for (int n = j; n < j + 4; ++n)
                    take(n);
        // The last cells as the last four of the row, those already taken
        // left out.
        if (j <= j1 && j1 - j0 >= 3) {
            if (any(j1 - 3))
                for (int n = j; n <= j1; ++n)
                    take(n);
            j = j1 + 1;
        }
#endif
        for (; j <= j1; ++j)
            take(j);
    }
    return best;
}

bool InterZGrid::ApplyBorderSlopes(const ToolCentreBorder& border, const TurnedLimits* limits)
{
    keptBorder = border;
    hasTurnedLimits = limits != nullptr;
    if (limits != nullptr)
        keptLimits = *limits;
    if (!border.active)
        return true;
    int ox = 0;
    int oy = 0;
    CutterBorderCells(*operation, &ox, &oy);
    rowOffsetX = ox;
    const Part* part = operation->GetPart();
    const bool fifthAxis = part != nullptr && part->Uses5thAxis();
    const bool rotary = operation->IsRotaryStrategy();
    const bool angle = operation->UsesStrategyAngle();
    tilted = fifthAxis;
    const double segmentTop = operation->GetSegmentTopZ();
    const OperationZGrid* zGrid = operation->GetZGrid();
    if (!FillRowLevels(rowTop, zGrid->GetRowCount(), segmentTop, 0.0))
        return false;
    BorderTop top;
    top.top = segmentTop;
    top.tilted = tilted;
    if (tilted) {
        top.rowTop = rowTop.Data();
        top.rowOffset = rowOffsetX;
    }
    if (rotary)
        ApplyPolarBorder(*operation->GetTwister(), *zGrid, ambientLevel, cellX, top);
    else if (angle && limits != nullptr)
        ApplyTurnedBorder(border, *limits, cellX, cellY, top);
    else if (!angle)
        ApplyRectangularBorder(border, cellX, cellY, top);
    // An edge cell's height sloped between its own and its neighbour's
    // bounds can pass below what the ground asks at the border's edge, where
    // its point stands: beside a step a V's height falls linearly from the
    // step, and the slope cuts the corner. The demand there is read from
    // the ground this grid was swept from, with the cell planes where that
    // used them; a grid filled in slices has no such ground.
    if (!rotary && !angle && sweptGeometry == zGrid)
        return RaiseShiftedCells(*zGrid);
    return true;
}

bool InterZGrid::RaiseShiftedCells(const DoubleArray2D& geometry)
{
    // Each cell whose point stands off its centre is raised to the demand
    // at its point. The sides share a few shifts, so each shift's table is
    // sampled once.
    struct Shifted {
        DoubleArray2D table;
        std::vector<CutterTangent> tangents;
        bool built = false;
    };
    std::map<std::pair<double, double>, Shifted> tables;
    auto raise = [&](int r, int c) {
        double wx, wy;
        int sx, sy;
        if (!GetBorderSlope(r, c, wx, wy, sx, sy) || (wx == 0.0 && wy == 0.0))
            return;
        Shifted& shifted = tables[{wx, wy}];
        if (!shifted.built) {
            if (!cutterGrid->SampleShifted(wx / cellX, wy / cellY, 0.0, shifted.table, &shifted.tangents))
                throw std::bad_alloc();
            shifted.built = true;
        }
        rows[r][c] = std::max(rows[r][c], DemandAt(geometry, shifted.table, r, c, shifted.tangents.data()));
    };
    try {
        for (int c = 0; c < columnCount; ++c) {
            raise(0, c);
            if (rowCount > 1)
                raise(rowCount - 1, c);
        }
        for (int r = 1; r < rowCount - 1; ++r) {
            raise(r, 0);
            if (columnCount > 1)
                raise(r, columnCount - 1);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int InterZGrid::Sweep(const ToolCentreSweep& sweep, IProgressObserver* observer, double progressFrom,
                      double progressTo, double& lowest, double& highest)
{
    // A cutter without cells touches nothing.
    if (sweep.cutter->GetRowCount() == 0 || sweep.cutter->GetColumnCount() == 0)
        return 0;
    const int columns = sweep.columnEnd - sweep.columnStart + 1;
    const int geometryRows = sweep.geometry->GetRowCount();
    const double total = std::max(1.0, static_cast<double>(columns) * geometryRows);
    SweepProgress progress(observer, progressFrom, progressTo, total);
    const int threads = std::max(1, std::min(sweep.threads, (columns + kColumnBlock - 1) / kColumnBlock));

    std::vector<std::unique_ptr<ColumnSweeper>> sweepers;
    for (int t = 0; t < threads; ++t) {
        auto sweeper = std::unique_ptr<ColumnSweeper>(new (std::nothrow) ColumnSweeper(sweep, *this));
        if (!sweeper || !sweeper->Prepare())
            return 2;
        sweepers.push_back(std::move(sweeper));
    }

    bool cancelled = false;
    if (threads == 1) {
        ColumnSweeper& sweeper = *sweepers.front();
        for (int j = sweep.columnStart; j <= sweep.columnEnd && !cancelled; ++j) {
            sweeper.SweepColumn(j);
            cancelled = !progress.Report(static_cast<double>(j - sweep.columnStart + 1) * geometryRows);
        }
        sweeper.Flush();
    } else {
        // Each geometry column writes its own tool-centre column only, so
        // the blocks may run in any order and the cells come out the same.
        std::atomic<int> nextBlock{0};
        std::atomic<int> columnsDone{0};
        // Asked by every worker between blocks: held there while the user
        // pauses, stopped once a cancel was taken here or there.
        WorkGate gate(observer);
        std::atomic<int> running{threads};
        std::mutex mutex;
        std::condition_variable finished;
        auto work = [&](ColumnSweeper& sweeper) {
            for (;;) {
                if (gate.Stopped())
                    break;
                const int first = sweep.columnStart + nextBlock.fetch_add(1) * kColumnBlock;
                if (first > sweep.columnEnd)
                    break;
                const int last = std::min(first + kColumnBlock - 1, sweep.columnEnd);
                for (int j = first; j <= last; ++j)
                    sweeper.SweepColumn(j);
                sweeper.Flush();
                columnsDone.fetch_add(last - first + 1);
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (--running == 0)
                finished.notify_all();
        };
        std::vector<std::thread> pool;
        pool.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work, std::ref(*sweepers[static_cast<std::size_t>(t)]));
        // The calling thread alone talks to the observer.
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            const bool done = finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; });
            lock.unlock();
            if (!cancelled &&
                (gate.StopSeen() || !progress.Report(static_cast<double>(columnsDone.load()) * geometryRows))) {
                cancelled = true;
                gate.Stop();
            }
            if (done)
                break;
        }
        for (std::thread& thread : pool)
            thread.join();
    }
    if (cancelled) {
        Free();
        return 1;
    }
    for (const auto& sweeper : sweepers) {
        lowest = std::min(lowest, sweeper->lowest);
        highest = std::max(highest, sweeper->highest);
    }
    return 0;
}

double InterZGrid::SlopeHeight(const ToolCentreBorder& border, int row, int column, int f, int g, double bx,
                               double by, const BorderTop& top) const
{
    // Neighbours beyond a grid of one or two cells are read at its edge.
    auto V = [this](int r, int c) {
        return rows[std::clamp(r, 0, rowCount - 1)][std::clamp(c, 0, columnCount - 1)];
    };
    const double b = V(row, column);
    const double p = V(row + f, column);
    const double u = V(row + f, column + g);
    const int xSide = f > 0 ? 0 : 2;
    const int ySide = g > 0 ? 1 : 3;

    const bool fullWidth = (f != 0 && border.sideMode[xSide] == 2) || (g != 0 && border.sideMode[ySide] == 2);
    double height = b;
    double reference = u;
    bool sX = false;
    bool sY = false;
    if (fullWidth) {
        reference = b;
    } else {
        sX = f != 0 && border.sideClear[xSide];
        sY = g != 0 && border.sideClear[ySide];
        if (sX && sY) {
            height = u;
            if (V(row + 2 * f, column) > p)
                height += (1.0 - bx) * (u - V(row + 2 * f, column + g));
            if (V(row, column + 2 * g) > V(row, column + g))
                height += (1.0 - by) * (u - V(row + f, column + 2 * g));
        } else {
            if (sX) {
                height = p;
                if (V(row + 2 * f, column) > p)
                    height = p + (p - V(row + 2 * f, column)) * (1.0 - bx);
            }
            if (sY) {
                const double beside = V(row, column + g);
                height = beside;
                if (V(row, column + 2 * g) > beside)
                    height = beside + (beside - V(row, column + 2 * g)) * (1.0 - by);
            }
            if (f != 0 && !sX)
                height += (p - b) * bx;
            if (g != 0 && !sY)
                height += (V(row, column + g) - b) * by;
        }
    }
    height = std::min(height, top.At(row));
    if (!top.tilted && (fullWidth || sX || sY) && reference > height)
        height = reference;
    return height;
}

bool InterZGrid::RectangularSlope(const ToolCentreBorder& border, int row, int column, double& widthX,
                                  double& widthY, int& sideX, int& sideY) const
{
    int f = row == 0 ? 1 : (row == rowCount - 1 ? -1 : 0);
    int g = column == 0 ? 1 : (column == columnCount - 1 ? -1 : 0);
    if (f != 0 && border.width[f > 0 ? 0 : 2] == 0.0)
        f = 0;
    if (g != 0 && border.width[g > 0 ? 1 : 3] == 0.0)
        g = 0;
    sideX = f;
    sideY = g;
    widthX = f == 0 ? 0.0 : border.width[f > 0 ? 0 : 2];
    widthY = g == 0 ? 0.0 : border.width[g > 0 ? 1 : 3];
    if (f == 0 && g == 0)
        return false;
    return std::fabs(widthX) >= 1e-6 || std::fabs(widthY) >= 1e-6;
}

bool InterZGrid::TurnedSlope(const TurnedLimits& t, int row, int column, double& widthX, double& widthY, int& sideX,
                             int& sideY)
{
    const bool onFirstX = row == t.firstX->Get(column);
    const bool onLastX = !onFirstX && row == t.lastX->Get(column);
    const bool onFirstY = column == t.firstY->Get(row);
    const bool onLastY = !onFirstY && column == t.lastY->Get(row);

    sideX = onFirstX ? 1 : (onLastX ? -1 : 0);
    sideY = onFirstY ? 1 : (onLastY ? -1 : 0);
    widthX = 0.0;
    widthY = 0.0;
    if (sideX == 0 && sideY == 0)
        return false;
    // The wall offsets of the one limit that decides: tables 0 firstX and
    // 1 lastX are per column, 2 firstY and 3 lastY per row.
    const bool atLastY = column == t.lastY->Get(row);
    int table = 0;
    if (onFirstX)
        table = onFirstY ? 2 : 0;
    else if (onLastX)
        table = atLastY ? 3 : 1;
    else
        table = onFirstY ? 2 : 3;
    const int index = table >= 2 ? row : column;
    const double readX = t.wallX[table]->Get(index);
    const double readY = t.wallY[table]->Get(index);
    widthX = std::fabs(readX) < 1e-4 ? 0.0 : readX;
    widthY = std::fabs(readY) < 1e-4 ? 0.0 : readY;
    if (widthX == 0.0 && widthY == 0.0) {
        sideX = 0;
        sideY = 0;
    }
    return std::fabs(readX) >= 1e-6 || std::fabs(readY) >= 1e-6;
}

bool InterZGrid::GetBorderSlope(int row, int column, double& widthX, double& widthY, int& sideX, int& sideY) const
{
    if (!keptBorder.active || row < 0 || row >= rowCount || column < 0 || column >= columnCount)
        return false;
    if (hasTurnedLimits)
        return TurnedSlope(keptLimits, row, column, widthX, widthY, sideX, sideY);
    return RectangularSlope(keptBorder, row, column, widthX, widthY, sideX, sideY);
}

bool InterZGrid::GetBorderHeight(const ToolCentreBorder& border, int row, int column, double cellX, double cellY,
                                 const BorderTop& top, double& height) const
{
    double wX, wY;
    int f, g;
    if (!RectangularSlope(border, row, column, wX, wY, f, g))
        return false;
    height = SlopeHeight(border, row, column, f, g, f * wX / cellX, g * wY / cellY, top);
    return true;
}

bool InterZGrid::GetTurnedBorderHeight(const ToolCentreBorder& border, const TurnedLimits& t, int row, int column,
                                       double cellX, double cellY, const BorderTop& top, double& height) const
{
    double wX, wY;
    int f, g;
    if (!TurnedSlope(t, row, column, wX, wY, f, g))
        return false;
    height = SlopeHeight(border, row, column, f, g, f * wX / t.angleCos / cellX, g * wY / t.angleCos / cellY, top);
    return true;
}

bool InterZGrid::GetPolarBorderHeight(const Twister& layout, const DoubleArray2D& zGrid, double ambient, int row,
                                      int column, double cellX, const BorderTop& top, double& height) const
{
    const int step = row + layout.GetMinFirstCell();
    int f = 0;
    double wX = 0.0;
    double wY = 0.0;
    if (step == layout.GetFirstCellBeforeThinning(column)) {
        f = 1;
        wX = layout.GetStartCos(column);
        wY = layout.GetStartSin(column);
    } else if (step == layout.GetLastCell(column)) {
        f = -1;
        wX = layout.GetEndCos(column);
        wY = layout.GetEndSin(column);
    }
    if (f == 0 || (std::fabs(wX) < 1e-6 && std::fabs(wY) < 1e-6))
        return false;
    auto V = [this](int r, int c) { return rows[std::clamp(r, 0, rowCount - 1)][c]; };
    const double b = V(row, column);
    const double e = f > 0 ? layout.GetStartRemainder(column) : layout.GetEndRemainder(column);
    const double E = f * e / cellX;
    bool keepCell = true;
    if (row + 2 * f < 0 || row + 2 * f >= rowCount) {
        height = b;
    } else if (zGrid.Get(row + top.rowOffset, column) != ambient) {
        height = b + (V(row + f, column) - b) * E;
        keepCell = false;
    } else {
        height = V(row + f, column);
        if (V(row + 2 * f, column) > height)
            height = height + (height - V(row + 2 * f, column)) * (1.0 - E);
    }
    height = std::min(height, top.At(row));
    if (keepCell && !top.tilted && b > height)
        height = b;
    return true;
}

void InterZGrid::RaiseCells(const std::vector<std::pair<int, int>>& cells,
                            const std::function<bool(int, int, double&)>& heightOf)
{
    std::vector<double> heights(cells.size());
    std::vector<char> found(cells.size(), 0);
    for (std::size_t n = 0; n < cells.size(); ++n)
        found[n] = heightOf(cells[n].first, cells[n].second, heights[n]) ? 1 : 0;
    for (std::size_t n = 0; n < cells.size(); ++n) {
        double& cell = rows[cells[n].first][cells[n].second];
        // A height that is not a number never wins the comparison.
        if (found[n] && heights[n] > cell)
            cell = heights[n];
    }
}

void InterZGrid::ApplyRectangularBorder(const ToolCentreBorder& border, double cellX, double cellY,
                                        const BorderTop& top)
{
    std::vector<std::pair<int, int>> cells;
    for (int c = 0; c < columnCount; ++c) {
        cells.emplace_back(0, c);
        if (rowCount > 1)
            cells.emplace_back(rowCount - 1, c);
    }
    for (int r = 1; r < rowCount - 1; ++r) {
        cells.emplace_back(r, 0);
        if (columnCount > 1)
            cells.emplace_back(r, columnCount - 1);
    }
    RaiseCells(cells, [&](int r, int c, double& height) {
        return GetBorderHeight(border, r, c, cellX, cellY, top, height);
    });
}

void InterZGrid::ApplyTurnedBorder(const ToolCentreBorder& border, const TurnedLimits& limits, double cellX,
                                   double cellY, const BorderTop& top)
{
    std::vector<std::pair<int, int>> cells;
    auto add = [&](int r, int c) {
        if (r >= 0 && r < rowCount && c >= 0 && c < columnCount)
            cells.emplace_back(r, c);
    };
    for (int c = 0; c < columnCount; ++c) {
        add(limits.firstX->Get(c), c);
        add(limits.lastX->Get(c), c);
    }
    for (int r = 0; r < rowCount; ++r) {
        add(r, limits.firstY->Get(r));
        add(r, limits.lastY->Get(r));
    }
    RaiseCells(cells, [&](int r, int c, double& height) {
        return GetTurnedBorderHeight(border, limits, r, c, cellX, cellY, top, height);
    });
}

void InterZGrid::ApplyPolarBorder(const Twister& layout, const DoubleArray2D& zGrid, double ambient, double cellX,
                                  const BorderTop& top)
{
    std::vector<std::pair<int, int>> cells;
    const int rays = std::min(columnCount, layout.GetRayCount());
    for (int j = 0; j < rays; ++j) {
        for (int step : {layout.GetFirstCell(j), layout.GetLastCell(j)}) {
            const int r = step - layout.GetMinFirstCell();
            if (r >= 0 && r < rowCount)
                cells.emplace_back(r, j);
        }
    }
    RaiseCells(cells, [&](int r, int c, double& height) {
        return GetPolarBorderHeight(layout, zGrid, ambient, r, c, cellX, top, height);
    });
}

} // namespace kx
