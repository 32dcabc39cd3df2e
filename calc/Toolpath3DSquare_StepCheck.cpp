// The grid's check of one step between neighbouring tool-centre cells:
// whether the straight move passes below what the geometry asks, read at
// the samples along the step against the cells that can ask for more
// there, then against the cells the cutter passes on the way. A cell asks
// no more than za + C_t - C_A and no more than zb + C_t - C_B, so only cells
// whose rises from both ends beat the move's own climb from them can ask
// for more: those of the band of the step's climb are read.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "calc/Toolpath3DSquare_WallChecks.h"
#include "calc/Toolpath3D_Base.h"

namespace kx::walls {

StepCheck::StepCheck(const StepCells& cells, const PartTops& tops, const DoubleArray2D& geometry,
                     const CellPlane* planes, int offsetX, int offsetY)
    : cells(cells), tops(tops), ground(geometry.Row(0)), planes(planes), geometryRows(geometry.GetRowCount()),
      geometryColumns(geometry.GetColumnCount()), offsetX(offsetX), offsetY(offsetY)
{
}

template <bool Inside>
bool StepCheck::SamplesCut(int gr, int gc, std::ptrdiff_t axis, double za, int dr, int dc, double zb,
                           const double* highest) const
{
    const RiskyDirection& direction = cells.risky[StepCells::Direction(dr, dc)];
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
        // Whether member n, which asks for more than the first bound allows,
        // asks for more through both tangents too.
        auto tangentsAsk = [&](std::size_t n, double height, std::ptrdiff_t at) {
            if (planes == nullptr)
                return true;
            const CellPlane& plane = planes[at];
            const RiskyBound& bound = lists.bounds[lists.members[n]];
            return TangentDemand(height, plane, bound.tangentA) + bound.moveA > limit &&
                   TangentDemand(height, plane, bound.tangentB) + bound.moveB > limit;
        };
        // The parts whose highest ground lifts their highest value above the
        // step, two checked at a time.
        unsigned asking = 0;
        for (int part = 0; part < kPartCount; part += 2)
            asking |= static_cast<unsigned>(_mm_movemask_pd(
                          _mm_cmpgt_pd(_mm_add_pd(_mm_loadu_pd(highest + part), _mm_loadu_pd(first + part)), limits)))
                      << part;
        for (; asking != 0; asking &= asking - 1) {
            const int part = std::countr_zero(asking);
            const double top = highest[part];
            if constexpr (Inside) {
                // Two cells at a time, the three tests of each at once,
                // without a branch on each. Past the first value that even
                // the part's highest ground keeps below the step, none asks
                // for more: the values fall, so only a pair's second place
                // can be past it alone. A cell's three tests ask "not at
                // most", which compares a fresh register in place: the same
                // as "above" for its rises, never undefined, and for a sum
                // with its ground, where an undefined ground only leaves the
                // cell to the tangents' test.
                const __m128d tops = _mm_set1_pd(top);
                for (const RiskyPair* pair = pairs + start[part] / 2;; ++pair) {
                    const __m128d value = _mm_loadu_pd(pair->value);
                    const int live = _mm_movemask_pd(_mm_cmpgt_pd(_mm_add_pd(tops, value), limits));
                    if (live == 0)
                        break;
                    const __m128d height = _mm_loadh_pd(_mm_load_sd(around + pair->offset[0]), around + pair->offset[1]);
                    const __m128d asks =
                        _mm_and_pd(_mm_cmpnle_pd(_mm_add_pd(height, value), limits),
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
}

bool StepCheck::PassingCuts(int gr, int gc, std::ptrdiff_t axis, bool inside, double za, int dr, int dc, double zb,
                            const double* highest) const
{
    // Along a row or column a level step has no cell to fear, one that
    // drops only those leaving, one that climbs only those entering.
    const bool diagonal = dr != 0 && dc != 0;
    if (!diagonal && za == zb)
        return false;
    const int kind = diagonal || zb < za ? 0 : 1;
    const int direction = StepCells::Direction(dr, dc);
    // A part whose cells that the cutter meets on the way stay below the
    // lower end of the step is passed over at once.
    const double lower = std::min(za, zb) + kWallTolerance;
    for (int part = 0; part < kPartCount; ++part) {
        if (highest[part] + cells.passingTop[direction][kind][part] <= lower)
            continue;
        for (int w = 0; w < kLattice; ++w) {
            const PassingList& list = cells.passing[direction][w][kind];
            const double limit =
                std::min(za + (zb - za) * w / kLattice, za + (zb - za) * (w + 1) / kLattice) + kWallTolerance;
            for (std::size_t n = list.start[static_cast<std::size_t>(part)]; highest[part] + list.values[n] > limit;
                 ++n) {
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
}

bool StepCheck::Cuts(int r, int c, double za, int dr, int dc, double zb) const
{
    const int gr = r + offsetX, gc = c + offsetY;
    const int footprintRows = cells.FootprintRows(), footprintColumns = cells.FootprintColumns();
    // A footprint wholly on the grid needs no check of each cell.
    const bool inside = gr - footprintRows >= 0 && gr + footprintRows < geometryRows && gc - footprintColumns >= 0 &&
                        gc + footprintColumns < geometryColumns;
    // The axis's cell in the ground's and the planes' cells, and the highest
    // ground under each part of the footprint.
    const std::ptrdiff_t axis = static_cast<std::ptrdiff_t>(gr) * geometryColumns + gc;
    double highest[kPartCount];
    if (inside) {
        tops.At(gr, gc, highest);
        if (SamplesCut<true>(gr, gc, axis, za, dr, dc, zb, highest))
            return true;
    } else {
        std::fill(highest, highest + kPartCount, kUnbounded);
        if (SamplesCut<false>(gr, gc, axis, za, dr, dc, zb, highest))
            return true;
    }
    return PassingCuts(gr, gc, axis, inside, za, dr, dc, zb, highest);
}

} // namespace kx::walls
