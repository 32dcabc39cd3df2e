// The wall corners' check of moves that leave or reach a place off the
// cells' centres, or cross them at other angles: read sample by sample
// along their length against the cutter seen from near each sample.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/InterZGrid.h"
#include "calc/Toolpath3DSquare_WallChecks.h"
#include "common/ParallelBlocks.h"
#include "calc/Toolpath3D_Base.h"

namespace kx::walls {

namespace {

// Samples an eighth of a cell apart along the line, both ends included.
int SamplesAlong(double u0, double v0, double u1, double v1)
{
    // The axis with the longer run sets the count: a move of 2.5 by 1 cells gives 8 * 3 = 24
    // intervals. The floor of one cell leaves a move of no length with 8, so callers can divide by
    // the result.
    return 8 * std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(u1 - u0), std::fabs(v1 - v0)))));
}

} // namespace

// Holds references only, so the grid, the geometry and the views must outlive this object; the
// planes are asked for once, here.
SampledMoves::SampledMoves(const InterZGrid& toolCentres, const DoubleArray2D& geometry, CutterViews& views)
    : toolCentres(toolCentres), geometry(geometry), views(views), planes(toolCentres.GetPlanes())
{
}

// Must succeed before Cuts or CutsAnywhere is called, since both read `reach` by way of Above;
// TopAlong does without it.
bool SampledMoves::BuildReach(int threads)
{
    const CutterView* any = views.Get(0, 0, kExact);
    if (any == nullptr || !reach.CreateUnfilled(geometry.GetRowCount(), geometry.GetColumnCount()))
        return false;
    // Half the cutter table's width, so a table 9 columns wide gives k = 4 and a window of 2 * 4 +
    // 1 = 9 cells about each cell.
    const int k = any->table.GetColumnCount() / 2;
    const int columns = geometry.GetColumnCount();
    // Rows on every thread, each thread first touching the rows it writes.
    ForEachBlock(threads, geometry.GetRowCount(), kReachRows, [&](std::int64_t first, std::int64_t last) {
        // Room for k cells beyond either end of a row; each block has its own scratch, as blocks
        // run at once.
        const auto padded = static_cast<std::size_t>(columns + 2 * k);
        std::vector<double> forward(padded), backward(padded);
        for (auto i = static_cast<int>(first); i < last; ++i)
            SlidingMax(geometry.Row(i), columns, k, 2 * k + 1, reach.Row(i), 1, forward, backward);
    });
    return true;
}

SampledMoves::Located SampledMoves::Locate(double u, double v, bool wide)
{
    // The nearest cell, halves going up: 3.5 gives 4 and -0.7 gives -1.
    const int r = static_cast<int>(std::floor(u + 0.5));
    const int c = static_cast<int>(std::floor(v + 0.5));
    const double fx = (u - r) * kLattice, fy = (v - c) * kLattice;
    const int qx = static_cast<int>(std::lround(fx)), qy = static_cast<int>(std::lround(fy));
    // Off the lattice by more than rounding, the point has no exact view; `wide` overrides this
    // choice.
    const bool between = std::fabs(fx - qx) > 1e-9 || std::fabs(fy - qy) > 1e-9;
    return Located{r, c, views.Get(qx, qy, wide ? kWide : between ? kBetween : kExact)};
}

bool SampledMoves::Above(double u, double v, double limit, bool wide)
{
    const auto [r, c, sampled] = Locate(u, v, wide);
    return sampled != nullptr &&
           toolCentres.AsksMoreThan(geometry, reach, sampled->table, sampled->rowMax.data(), r, c, limit,
                                    planes != nullptr ? sampled->tangents.data() : nullptr);
}

// Tests inner points only: 3 samples fall at 1/4, 1/2 and 3/4 of the move, and the ends are left
// to the caller.
bool SampledMoves::Cuts(double u0, double v0, double za, double u1, double v1, double zb, int samples)
{
    for (int s = 1; s <= samples; ++s) {
        const double t = static_cast<double>(s) / (samples + 1);
        if (Above(u0 + t * (u1 - u0), v0 + t * (v1 - v0), za + t * (zb - za) + kWallTolerance, false))
            return true;
    }
    return false;
}

bool SampledMoves::CutsAnywhere(double u0, double v0, double za, double u1, double v1, double zb)
{
    const int n = SamplesAlong(u0, v0, u1, v1);
    // Half the height change between neighbouring samples: a climb of 1.6 over 8 intervals gives
    // 0.1. Taking it off each limit tests the lowest height the move has within half an interval
    // of the sample.
    const double drop = std::fabs(zb - za) / (2.0 * n);
    for (int s = 0; s <= n; ++s) {
        const double t = static_cast<double>(s) / n;
        if (Above(u0 + t * (u1 - u0), v0 + t * (v1 - v0), za + t * (zb - za) - drop + kWallTolerance, true))
            return true;
    }
    return false;
}

double SampledMoves::TopAlong(double u0, double v0, double u1, double v1)
{
    const int n = SamplesAlong(u0, v0, u1, v1);
    double top = kLowest;
    for (int s = 0; s <= n; ++s) {
        const double t = static_cast<double>(s) / n;
        const auto [r, c, sampled] = Locate(u0 + t * (u1 - u0), v0 + t * (v1 - v0), true);
        // Without a view the top is unknown, so the answer is the unbounded one and not the
        // maximum so far.
        if (sampled == nullptr)
            return kUnbounded;
        top = std::max(top, toolCentres.DemandAt(geometry, sampled->table, r, c, sampled->tangents.data()));
    }
    return top;
}

} // namespace kx::walls
