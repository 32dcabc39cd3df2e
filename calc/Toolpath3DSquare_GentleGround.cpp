// Where a ball cannot rise above the straight step between two samples:
// the cheap question the wall corners ask of a step before reading its
// footprint cell by cell.
//
// Within the reach W of a step, let every plane rise at most S and
// neighbouring planes part by at most J where they meet. Crossing n cell
// edges, the ground of the planes G changes by at most S times the way
// plus n J, so it lies within 2 J above the function L = inf over y in W
// of G(y) + s |x - y|, s = S + J (1 / cellX + 1 / cellY), which rises by at
// most s. A ball resting on L touches it at most r0 = R s / sqrt(1 + s^2)
// from its axis (nearer the rim its sphere falls more steeply towards the
// axis than L can). On G it may rest farther out, on a ledge as high as a
// parting, but not much: with the ball's lower surface f, f' = s at r0 and
// f'' >= 1 / R, a point of G met r > r0 from the axis asks at most what L
// asks at the point r0 from the axis on the same ray, plus 2 J, less
// (r - r0)^2 / (2 R); beyond r1 = r0 + 2 sqrt(R J) that is less than L, and
// so than G, asks anyway. So the height the ball asks along the step is the
// highest of spheres met at most r1 + d from their axes over a step of
// length d, each bending by at most K = R^2 / (R^2 - (r1 + d)^2)^(3/2): none
// rises more than K d^2 / 8 above its chord, so nor does their highest.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "calc/Toolpath3DSquare_WallChecks.h"
#include "common/ParallelBlocks.h"

namespace kx::walls {

GentleGround::GentleGround(const double* ground, const CellPlane* planes, int rows, int columns, double spacingX,
                           double spacingY, double ballRadius, int reachRows, int reachColumns)
    : ground(ground), planes(planes), rows(rows), columns(columns), spacingX(spacingX), spacingY(spacingY),
      ballRadius(ballRadius), reachRows(reachRows), reachColumns(reachColumns), tileRows((rows + kTile - 1) / kTile),
      tileColumns((columns + kTile - 1) / kTile)
{
}

void GentleGround::Keep(UnsetMappedVector<float>& table, int ti, int tj, float value) const
{
    std::atomic_ref<float>(table[static_cast<std::size_t>(ti) * static_cast<std::size_t>(tileColumns) +
                                 static_cast<std::size_t>(tj)])
        .store(value, std::memory_order_relaxed);
}

void GentleGround::MeasureTile(int ti, int tj, float& tileSlopeOut, float& tileGapOut) const
{
    const double halfX = spacingX / 2.0, halfY = spacingY / 2.0;
    // A cell's plane at its four corners, (u, v) = (-1, -1), (-1, 1),
    // (1, -1), (1, 1) half cells from its centre; not a number where the
    // cell holds no ground.
    auto corners = [this](int i, int j, double* at) {
        const std::ptrdiff_t cell = static_cast<std::ptrdiff_t>(i) * columns + j;
        const CellPlane& plane = planes[cell];
        const double centre = plane.lift == -std::numeric_limits<float>::max()
                                  ? std::numeric_limits<double>::quiet_NaN()
                                  : ground[cell] + plane.lift;
        at[0] = centre - plane.riseX - plane.riseY;
        at[1] = centre - plane.riseX + plane.riseY;
        at[2] = centre + plane.riseX - plane.riseY;
        at[3] = centre + plane.riseX + plane.riseY;
    };
    const int first = ti * kTile, last = std::min(first + kTile, rows);
    const int j0 = tj * kTile, j1 = std::min(j0 + kTile, columns);
    float s = 0.0f, g = 0.0f;
    for (int i = first; i < last; ++i) {
        const bool more = i + 1 < rows;
        // The highest squared slope and parting over the row's cells of the
        // tile, rounded up into it at the row's end.
        double steepest = 0.0, widest = 0.0;
        auto part = [&widest](double a, double b) {
            const double d = std::fabs(a - b);
            widest = d <= widest ? widest : std::isnan(d) ? kUnbounded : d;
        };
        for (int j = j0; j < j1; ++j) {
            const CellPlane& plane = planes[static_cast<std::ptrdiff_t>(i) * columns + j];
            const double x = plane.riseX / halfX, y = plane.riseY / halfY;
            const double slope = x * x + y * y;
            steepest = slope <= steepest ? steepest : std::isnan(slope) ? kUnbounded : slope;
            // Where the plane meets its neighbours' along +Y, +X and both
            // diagonals beyond +X; not a number counts as a wall.
            double own[4], near[4];
            corners(i, j, own);
            if (j + 1 < columns) {
                corners(i, j + 1, near);
                part(own[1], near[0]);
                part(own[3], near[2]);
            }
            if (more) {
                corners(i + 1, j, near);
                part(own[2], near[0]);
                part(own[3], near[1]);
                if (j + 1 < columns) {
                    corners(i + 1, j + 1, near);
                    part(own[3], near[0]);
                }
                if (j > 0) {
                    corners(i + 1, j - 1, near);
                    part(own[2], near[1]);
                }
            }
        }
        s = std::max(s, RoundedUp(std::sqrt(steepest)));
        g = std::max(g, RoundedUp(widest));
    }
    tileSlopeOut = s;
    tileGapOut = g;
}

float GentleGround::MeasureRise(int ti, int tj) const
{
    // The highest S and J of the tiles around: the ground of the tiles that
    // hold the reach of a step from any of the tile's cells, a few cells
    // more than it needs.
    const int aroundRows = (reachRows + kTile - 1) / kTile;
    const int aroundColumns = (reachColumns + kTile - 1) / kTile;
    double slope = 0.0, gapAt = 0.0;
    for (int i = std::max(0, ti - aroundRows); i <= std::min(tileRows - 1, ti + aroundRows); ++i)
        for (int j = std::max(0, tj - aroundColumns); j <= std::min(tileColumns - 1, tj + aroundColumns); ++j) {
            float s = Known(tileSlope, i, j), g = Known(tileGap, i, j);
            if (std::isnan(s) || std::isnan(g)) {
                MeasureTile(i, j, s, g);
                Keep(tileSlope, i, j, s);
                Keep(tileGap, i, j, g);
            }
            slope = std::max(slope, static_cast<double>(s));
            gapAt = std::max(gapAt, static_cast<double>(g));
        }
    const double d = std::max(spacingX, spacingY);
    const double perGap = 1.0 / spacingX + 1.0 / spacingY;
    const double s = slope + gapAt * perGap;
    const double reach = ballRadius * s / std::sqrt(1.0 + s * s) + 2.0 * std::sqrt(ballRadius * gapAt) + d;
    const double room = ballRadius * ballRadius - reach * reach;
    // A hair for the rounding of these sums.
    const float measured = room > 0.0
                               ? RoundedUp(ballRadius * ballRadius / (room * std::sqrt(room)) * d * d / 8.0 + 1e-6)
                               : std::numeric_limits<float>::infinity();
    Keep(rise, ti, tj, measured);
    return measured;
}

bool GentleGround::Build(int threads)
{
    try {
        const std::size_t count = static_cast<std::size_t>(tileRows) * static_cast<std::size_t>(tileColumns);
        tileSlope.resize(count);
        tileGap.resize(count);
        rise.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto columns = static_cast<std::ptrdiff_t>(tileColumns);
    ForEachBlock(threads, tileRows, 1, [&](std::int64_t row, std::int64_t) {
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(row) * columns;
        for (UnsetMappedVector<float>* table : {&tileSlope, &tileGap, &rise})
            std::fill(table->begin() + first, table->begin() + first + columns,
                      std::numeric_limits<float>::quiet_NaN());
    });
    return true;
}

} // namespace kx::walls
