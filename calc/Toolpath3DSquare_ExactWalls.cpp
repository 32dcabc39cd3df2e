// The samples of a square-grid toolpath beside walls, lowered to the exact
// height of the cutter over the part, and the exact judgement of the moves
// that meet them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calc/CutterZGrid.h"
#include "calc/ExactToolCentre.h"
#include "calc/InterZGrid.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "common/ParallelBlocks.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

// A sample whose height parts from a neighbour's more steeply than this
// may stand well above the exact cutter: a cell that the cutter's rim
// crosses asks for its highest ground, so beside a wall the bound grows
// with the cutter's slope at its rim times the cell. Over smooth ground,
// however steep, the planes' bound stays close to exact, and ground
// steeper than this is a wall more often than not.
constexpr double kSteep = 1.5;
// The neighbours around a sample.
constexpr std::pair<int, int> kAround[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
// A sample whose bound stands less than this above exact keeps it, and
// its moves the grid's judgement, far cheaper than the exact one.
constexpr double kGain = 0.1;
// A gentle move the grid finds cutting is cleared by the exact heights in
// up to this many pieces, each at its lower end's height: a climb checked
// exactly along its slope costs far more over a fine mesh, and rounded
// flutes' bound holds a margin there.
constexpr int kPieces = 4;
// A check that stands in for several lies this much lower than they do:
// far more than a rounding of the points along the moves, even where a
// ball's rim stands vertical, and far less than any margin.
constexpr double kRoundingRoom = 1e-6;
// Flutes whose side at the rim stands less steeply than this end at an
// edge; whose side at the axis falls more steeply than its inverse, at a
// point.
constexpr double kEdge = 1e3;

// Rows looked over and samples lowered per block: enough to outweigh
// taking them, few enough that the threads end together.
constexpr std::int64_t kRowBlock = 16;
constexpr std::int64_t kSampleBlock = 64;
// Triangles a thread judges at a time for their nearness to the cells.
constexpr std::int64_t kTriangleBlock = 16384;

constexpr double kLowest = std::numeric_limits<double>::lowest();
// A corner before or after a wall stands no more than this above the
// lowest height from which the move on clears: far less than the
// tolerance.
constexpr double kNeedStep = kWallTolerance / 4.0;
// The move cut into this many parts, at whose inner points the exact
// heights give a floor under its corner's height. The corner's own place
// adds nothing: the move's end there already stands on or above its exact
// height.
constexpr int kFloorParts = 4;

// The lowest height, to within kNeedStep above it, of a corner at (fx, fy)
// from which the straight move to (gx, gy) at gz clears the exact cutter
// (towards it where cornerFirst, else from it): it does not from below
// `cuts`, and it does from gz, as the level move there clears. No point
// along the move may stand below its exact height less the tolerance,
// which gives a floor under the corner's, seldom far below it: the search
// climbs from there in doubling steps and halves the last, a few checks
// of the move even beside a tall wall.
double LowestCorner(const ExactToolCentre& heights, ExactToolCentre::Scratch& scratch, double fx, double fy,
                    double cuts, double gx, double gy, double gz, bool cornerFirst)
{
    auto clears = [&](double z) {
        return cornerFirst ? heights.ClearsSloped(fx, fy, z + kWallTolerance, gx, gy, gz + kWallTolerance, scratch)
                           : heights.ClearsSloped(gx, gy, gz + kWallTolerance, fx, fy, z + kWallTolerance, scratch);
    };
    double floor = cuts;
    // Neighbouring points mostly rest on one triangle: each is read first
    // from the one before's.
    ExactToolCentre::TriangleIndex contact = ExactToolCentre::kNoTriangle;
    for (int k = 1; k < kFloorParts; ++k) {
        const double u = static_cast<double>(k) / kFloorParts;
        const double exact = heights.At(fx + u * (gx - fx), fy + u * (gy - fy), scratch,
                                        std::numeric_limits<double>::infinity(), contact);
        floor = std::max(floor, (exact - kWallTolerance - u * gz) / (1.0 - u));
    }
    double below = std::min(floor, gz), above = gz;
    for (double step = 0.0; floor + step < gz; step = step == 0.0 ? kNeedStep : 2.0 * step) {
        if (clears(floor + step)) {
            above = floor + step;
            break;
        }
        below = floor + step;
    }
    while (above - below > kNeedStep) {
        const double middle = below + (above - below) / 2.0;
        (clears(middle) ? above : below) = middle;
    }
    return above;
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Whether a triangle's box comes within `reach` of the centre of a listed
// cell (cell n at row n / columns, column n % columns, cell (r, c) at
// (r dx, c dy)): no other sets the exact height there. Beside a few walls
// of a large part that is a small share of its facets, and their look-up
// is built for those alone.
class CellsReach {
public:
    // The cells in lists, whose order does not count.
    CellsReach(std::span<const std::vector<std::int64_t>> lists, int rows, int columns, double dx, double dy,
               double reach)
        : rows(rows), columns(columns), dx(dx), dy(dy), reach(reach), tileRows((rows + kTile - 1) / kTile),
          tileColumns((columns + kTile - 1) / kTile), stride(static_cast<std::size_t>(tileColumns) + 1),
          marked((static_cast<std::size_t>(tileRows) + 1) * stride, 0)
    {
        // The cells are marked by tiles, and the marked tiles counted in
        // sums from the grid's corner, so that each triangle asks about the
        // tiles its box reaches in four reads.
        for (const std::vector<std::int64_t>& cells : lists)
            for (const std::int64_t cell : cells)
                marked[static_cast<std::size_t>(cell / columns / kTile + 1) * stride +
                       static_cast<std::size_t>(cell % columns / kTile + 1)] = 1;
        for (int i = 1; i <= tileRows; ++i)
            for (int j = 1; j <= tileColumns; ++j) {
                const std::size_t at = static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j);
                marked[at] += marked[at - 1] + marked[at - stride] - marked[at - stride - 1];
            }
    }

    bool Near(const ExactToolCentre::Triangle& t) const
    {
        // The tile of the cell `v` cells on, kept on the grid.
        auto tileOf = [](double v, int count) {
            return static_cast<std::size_t>(std::clamp(v, 0.0, static_cast<double>(count - 1)) / kTile);
        };
        const double x0 = std::min({t.p[0][0], t.p[1][0], t.p[2][0]}) - reach;
        const double x1 = std::max({t.p[0][0], t.p[1][0], t.p[2][0]}) + reach;
        const double y0 = std::min({t.p[0][1], t.p[1][1], t.p[2][1]}) - reach;
        const double y1 = std::max({t.p[0][1], t.p[1][1], t.p[2][1]}) + reach;
        const double r0 = std::floor(x0 / dx), r1 = std::ceil(x1 / dx);
        const double c0 = std::floor(y0 / dy), c1 = std::ceil(y1 / dy);
        // A box wholly beside the grid reaches no cell; one that is not a
        // number counts as reaching every cell.
        if (std::isnan(r0 + r1 + c0 + c1))
            return true;
        if (!(r1 >= 0.0 && c1 >= 0.0 && r0 <= rows - 1 && c0 <= columns - 1))
            return false;
        const std::size_t i0 = tileOf(r0, rows), i1 = tileOf(r1, rows) + 1;
        const std::size_t j0 = tileOf(c0, columns), j1 = tileOf(c1, columns) + 1;
        return marked[i1 * stride + j1] - marked[i0 * stride + j1] - marked[i1 * stride + j0] +
                   marked[i0 * stride + j0] >
               0;
    }

private:
    static constexpr int kTile = 16;
    int rows, columns;
    double dx, dy, reach;
    int tileRows, tileColumns;
    std::size_t stride;
    std::vector<std::int64_t> marked;
};

// The triangles of `all`, in their order, that reach a listed cell, judged
// in blocks on `threads` threads.
ExactToolCentre::TriangleList TrianglesNear(ExactToolCentre::TriangleList all, const CellsReach& reach, int threads)
{
    // Each block gathers its near triangles at its own start; then, in
    // order, they are moved down after those of the blocks before.
    const auto count = static_cast<std::int64_t>(all.size());
    const std::int64_t blocks = (count + kTriangleBlock - 1) / kTriangleBlock;
    std::vector<std::size_t> keptIn(static_cast<std::size_t>(blocks));
    ForEachBlock(threads, blocks, 1, [&](std::int64_t block, std::int64_t) {
        const auto first = static_cast<std::size_t>(block * kTriangleBlock);
        const auto last = static_cast<std::size_t>(std::min(count, (block + 1) * kTriangleBlock));
        std::size_t kept = first;
        for (std::size_t n = first; n < last; ++n)
            if (reach.Near(all[n]))
                all[kept++] = all[n];
        keptIn[static_cast<std::size_t>(block)] = kept - first;
    });
    std::size_t kept = 0;
    for (std::int64_t block = 0; block < blocks; ++block) {
        const auto first = all.begin() + static_cast<std::ptrdiff_t>(block * kTriangleBlock);
        const std::size_t k = keptIn[static_cast<std::size_t>(block)];
        if (all.begin() + static_cast<std::ptrdiff_t>(kept) != first)
            std::copy(first, first + static_cast<std::ptrdiff_t>(k), all.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += k;
    }
    all.resize(kept);
    all.shrink_to_fit();
    return all;
}

} // namespace

struct Toolpath3DSquare_Base::ExactWalls {
    std::unique_ptr<CutterFlutes> flutes;
    std::unique_ptr<ExactToolCentre> heights;
    // The grid's extent, and per square of kLoweredTile cells a side 0
    // where none of its cells was lowered, else one more than its place
    // among the squares that hold one: most moves lie far from every wall,
    // which one read tells.
    static constexpr int kLoweredTile = 64;
    static_assert(kLoweredTile == 64, "a row of a square is one 64-bit word");
    int rows = 0, columns = 0;
    std::vector<std::uint32_t> loweredTiles;
    int loweredTileColumns = 0;
    // Per cell of those squares whether it was lowered: a bit each, a word
    // per row of a square, as the sweep's movements are built beside them.
    // Only the squares beside walls hold bits: a bit for every cell of the
    // grid costs a page fault for every 4 KB of it to set up.
    std::vector<std::uint64_t> loweredBits;
    // Flutes that come to a point or end at an edge, as a V or a flat end
    // does: their tangents bound gentle ground well above exact, and the
    // climbs the grid finds cutting there are judged along their slope.
    bool edged = false;
    // A move known to clear along its slope, from a check of it together
    // with the move before.
    struct Cleared {
        double from[3] = {0.0, 0.0, 0.0};
        double to[3] = {0.0, 0.0, 0.0};
        bool any = false;
        bool Is(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b) const
        {
            return any && a.x == from[0] && a.y == from[1] && a.z == from[2] && b.x == to[0] && b.y == to[1] &&
                   b.z == to[2];
        }
    };
    // One per thread of the grid.
    mutable std::vector<ExactToolCentre::Scratch> scratch;
    mutable std::vector<Cleared> cleared;

    std::size_t TileAt(int row, int column) const
    {
        return static_cast<std::size_t>(row / kLoweredTile) * static_cast<std::size_t>(loweredTileColumns) +
               static_cast<std::size_t>(column / kLoweredTile);
    }
    // The word of a cell's row in its square, which must hold one.
    std::size_t WordAt(std::uint32_t tile, int row) const
    {
        return static_cast<std::size_t>(tile - 1) * kLoweredTile + static_cast<std::size_t>(row % kLoweredTile);
    }
    bool Lowered(int row, int column) const
    {
        if (row < 0 || column < 0 || row >= rows || column >= columns)
            return false;
        const std::uint32_t tile = loweredTiles[TileAt(row, column)];
        return tile != 0 && ((loweredBits[WordAt(tile, row)] >> (column % kLoweredTile)) & 1U) != 0;
    }
    void MarkLowered(int row, int column)
    {
        std::uint32_t& tile = loweredTiles[TileAt(row, column)];
        if (tile == 0) {
            loweredBits.resize(loweredBits.size() + kLoweredTile, 0);
            tile = static_cast<std::uint32_t>(loweredBits.size() / kLoweredTile);
        }
        loweredBits[WordAt(tile, row)] |= std::uint64_t{1} << (column % kLoweredTile);
    }
    // Whether a cell of rows r0 to r1 and columns c0 to c1 may have been
    // lowered: false where none of the squares they touch holds one.
    bool MayBeLowered(int r0, int r1, int c0, int c1) const
    {
        r0 = std::max(r0, 0);
        c0 = std::max(c0, 0);
        r1 = std::min(r1, rows - 1);
        c1 = std::min(c1, columns - 1);
        for (int i = r0 / kLoweredTile; i <= r1 / kLoweredTile && r0 <= r1; ++i)
            for (int j = c0 / kLoweredTile; j <= c1 / kLoweredTile && c0 <= c1; ++j)
                if (loweredTiles[static_cast<std::size_t>(i) * static_cast<std::size_t>(loweredTileColumns) +
                                 static_cast<std::size_t>(j)] != 0)
                    return true;
        return false;
    }
};

void Toolpath3DSquare_Base::LowerWallSamples(ExactToolCentre::TriangleList& triangles)
{
    exactWalls.reset();
    loweredSampleCount = 0;
    const Part* part = operation->GetPart();
    if (toolCentreGrid == nullptr || toolCentreGrid->GetPlanes() == nullptr || isTilted || isRotary ||
        usesStrategyAngle || part == nullptr || part->GetInverseMilling() || operation->GetNumberOfFacets() <= 0)
        return;
    const int rows = toolCentreGrid->GetRowCount(), columns = toolCentreGrid->GetColumnCount();
    if (rows < 2 || columns < 2)
        return;
    try {
        auto exact = std::make_shared<ExactWalls>();
        exact->flutes = std::make_unique<CutterFlutes>(CutterZGrid::ShapeOf(*operation));
        if (exact->flutes->HasShaftOrCollet() || !(exact->flutes->Radius() > 0.0))
            return;
        const double radius = exact->flutes->Radius();
        exact->edged = exact->flutes->Slope(radius * 1e-9) < -1.0 / kEdge ||
                       exact->flutes->Slope(radius * (1.0 - 1e-9)) > -kEdge;
        const int threads = toolCentreGrid->GetThreadCount();
        const Skipper& skipper = toolCentreGrid->GetSkipper();
        const bool border = toolCentreGrid->HasActiveBorder();
        // How far each neighbour's height may part from a sample's before
        // the two part as steeply as a wall.
        double steepest[std::size(kAround)];
        for (std::size_t n = 0; n < std::size(kAround); ++n)
            steepest[n] = kSteep * std::hypot(kAround[n].first * gridSpacingX, kAround[n].second * gridSpacingY);
        // The samples to lower, found on the heights as the grid gave them:
        // each block of rows lists its own, joined in order.
        std::vector<std::vector<std::int64_t>> found(static_cast<std::size_t>((rows + kRowBlock - 1) / kRowBlock));
        ForEachBlock(threads, rows, kRowBlock, [&](std::int64_t first, std::int64_t last) {
            std::vector<std::int64_t>& list = found[static_cast<std::size_t>(first / kRowBlock)];
            for (auto i = static_cast<int>(first); i < last; ++i) {
                const double* row = toolCentreGrid->Row(i);
                // The rows before, at and after this one; none off the grid.
                const double* const near[3] = {i > 0 ? toolCentreGrid->Row(i - 1) : nullptr, row,
                                               i + 1 < rows ? toolCentreGrid->Row(i + 1) : nullptr};
                // Where the heights part from a neighbour's more steeply
                // than smooth ground's.
                auto steepTo = [&](std::size_t n, int j) {
                    const double zn = near[kAround[n].first + 1][j + kAround[n].second];
                    return zn != kLowest && std::fabs(zn - row[j]) > steepest[n];
                };
                auto steepAt = [&](int j) {
                    for (std::size_t n = 0; n < std::size(kAround); ++n) {
                        const int c = j + kAround[n].second;
                        if (near[kAround[n].first + 1] != nullptr && c >= 0 && c < columns && steepTo(n, j))
                            return true;
                    }
                    return false;
                };
                // A steep cell is lowered unless it holds no height, is
                // skipped, or is a border cell whose move leaves its centre
                // for the edge.
                auto take = [&](int j) {
                    double wx, wy;
                    int sx, sy;
                    if (row[j] == kLowest || skipper.IsSkipped(i, j) ||
                        (border && (i == 0 || j == 0 || i == rows - 1 || j == columns - 1) &&
                         toolCentreGrid->GetBorderSlope(i, j, wx, wy, sx, sy)))
                        return;
                    list.push_back(static_cast<std::int64_t>(i) * columns + j);
                };
                if (i == 0 || i + 1 == rows) {
                    for (int j = 0; j < columns; ++j)
                        if (steepAt(j))
                            take(j);
                    continue;
                }
                if (steepAt(0))
                    take(0);
                // Inside the grid all eight neighbours at once, and nearly
                // every cell smooth: two cells a test where the processor
                // offers it, each neighbour's parting without a branch.
                int j = 1;
#if defined(__SSE2__)
                const __m128d lowest = _mm_set1_pd(kLowest), sign = _mm_set1_pd(-0.0);
                __m128d limits[std::size(kAround)];
                for (std::size_t n = 0; n < std::size(kAround); ++n)
                    limits[n] = _mm_set1_pd(steepest[n]);
                for (; j + 2 < columns; j += 2) {
                    const __m128d z = _mm_loadu_pd(row + j);
                    // All ones where the two heights from `at` on, the two
                    // cells' neighbours n, part from the cells' own more
                    // steeply than smooth ground's.
                    auto parts = [&](const double* at, std::size_t n) {
                        const __m128d zn = _mm_loadu_pd(at);
                        const __m128d parting = _mm_andnot_pd(sign, _mm_sub_pd(zn, z));
                        return _mm_and_pd(_mm_cmpneq_pd(zn, lowest), _mm_cmpgt_pd(parting, limits[n]));
                    };
                    const double* const up = near[0] + j;
                    const double* const down = near[2] + j;
                    const __m128d above = _mm_or_pd(_mm_or_pd(parts(up - 1, 0), parts(up, 1)), parts(up + 1, 2));
                    const __m128d beside = _mm_or_pd(parts(row + j - 1, 3), parts(row + j + 1, 4));
                    const __m128d below = _mm_or_pd(_mm_or_pd(parts(down - 1, 5), parts(down, 6)), parts(down + 1, 7));
                    const __m128d any = _mm_or_pd(_mm_or_pd(above, beside), below);
                    const int mask = _mm_movemask_pd(any);
                    if ((mask & 1) != 0)
                        take(j);
                    if ((mask & 2) != 0)
                        take(j + 1);
                }
#endif
                for (; j + 1 < columns; ++j) {
                    bool steep = false;
                    for (std::size_t n = 0; n < std::size(kAround); ++n)
                        steep |= steepTo(n, j);
                    if (steep)
                        take(j);
                }
                if (steepAt(columns - 1))
                    take(columns - 1);
            }
        });
        std::vector<std::int64_t> cells;
        for (const std::vector<std::int64_t>& list : found)
            cells.insert(cells.end(), list.begin(), list.end());
        found.clear();
        if (cells.empty())
            return;
        // The samples are lowered by the facets near them alone; the
        // clean-up builds the exact heights over every facet.
        if (triangles.empty())
            triangles = ExactToolCentre::PartTriangles(*operation, threads);
        exact->heights = std::make_unique<ExactToolCentre>(
            *exact->flutes,
            TrianglesNear(std::move(triangles),
                          CellsReach(std::span(&cells, 1), rows, columns, gridSpacingX, gridSpacingY,
                                     radius + std::max(gridSpacingX, gridSpacingY)),
                          threads),
            threads);
        exact->scratch.resize(static_cast<std::size_t>(std::max(threads, 1)));
        exact->cleared.resize(exact->scratch.size());
        // Never below what the grid's floor or the ambient ground asks,
        // which the facets do not hold; only ever lowered.
        const double floor = std::max(lowestLevel, toolAmbientLevel);
        std::vector<double> heights(cells.size());
        ForEachBlockOnThreads(threads, static_cast<std::int64_t>(cells.size()), kSampleBlock,
                              [&](std::int64_t first, std::int64_t last, int thread) {
                                  ExactToolCentre::Scratch& scratch = exact->scratch[static_cast<std::size_t>(thread)];
                                  // Each block starts afresh, whichever
                                  // thread takes it.
                                  ExactToolCentre::TriangleIndex contact = ExactToolCentre::kNoTriangle;
                                  for (std::int64_t n = first; n < last; ++n) {
                                      const std::int64_t cell = cells[static_cast<std::size_t>(n)];
                                      const double x = static_cast<double>(cell / columns) * gridSpacingX;
                                      const double y = static_cast<double>(cell % columns) * gridSpacingY;
                                      // A height that will not be taken need
                                      // not be known exactly, and one the
                                      // floor would hold above the grid's
                                      // less the gain is never taken.
                                      const double taken = toolCentreGrid->Row(static_cast<int>(cell / columns))
                                                               [cell % columns] - kGain;
                                      heights[static_cast<std::size_t>(n)] =
                                          taken > floor
                                              ? std::max(exact->heights->At(x, y, scratch, taken, contact), floor)
                                              : floor;
                                  }
                              });
        exact->rows = rows;
        exact->columns = columns;
        exact->loweredTileColumns = (columns + ExactWalls::kLoweredTile - 1) / ExactWalls::kLoweredTile;
        exact->loweredTiles.assign(static_cast<std::size_t>((rows + ExactWalls::kLoweredTile - 1) /
                                                            ExactWalls::kLoweredTile) *
                                       static_cast<std::size_t>(exact->loweredTileColumns),
                                   0);
        for (std::size_t n = 0; n < cells.size(); ++n) {
            double& z = toolCentreGrid->Row(static_cast<int>(cells[n] / columns))[cells[n] % columns];
            if (heights[n] < z - kGain) {
                z = heights[n];
                exact->MarkLowered(static_cast<int>(cells[n] / columns), static_cast<int>(cells[n] % columns));
                ++loweredSampleCount;
            }
        }
        // The sweep never reads the exact heights: let go for it, they and
        // the sweep's movements are never held at once.
        exact->heights.reset();
        if (loweredSampleCount > 0)
            exactWalls = std::move(exact);
    } catch (const std::bad_alloc&) {
        // The grid's heights stand as they are, safe if higher.
        loweredSampleCount = 0;
    }
}

void Toolpath3DSquare_Base::BuildExactHeights(ExactWalls& exact, std::vector<std::vector<std::int64_t>> cells) const
{
    // The cells list the moves' points a cell apart: a cell more of reach
    // covers the points between.
    const double cell = std::max(gridSpacingX, gridSpacingY);
    const CellsReach reach(cells, toolCentreGrid->GetRowCount(), toolCentreGrid->GetColumnCount(), gridSpacingX,
                           gridSpacingY, exact.flutes->Radius() + 2.0 * cell);
    // Let go before the facets are read: the room they held serves those.
    cells = {};
    const int threads = toolCentreGrid->GetThreadCount();
    exact.heights = std::make_unique<ExactToolCentre>(
        *exact.flutes,
        ExactToolCentre::PartTrianglesWhere(*operation, threads,
                                            [&reach](const ExactToolCentre::Triangle& t) { return reach.Near(t); }),
        threads);
}

bool Toolpath3DSquare_Base::MeetsLoweredSample(const ExactWalls& exact, const CUTTERMOVEMENT& a,
                                               const CUTTERMOVEMENT& b) const
{
    if ((b.moveType & kMoveRapid) != 0)
        return false;
    // Every cell asked about lies in the box of the move's ends.
    if (!exact.MayBeLowered(std::min(a.gridRow, b.gridRow), std::max(a.gridRow, b.gridRow),
                            std::min(a.gridColumn, b.gridColumn), std::max(a.gridColumn, b.gridColumn)))
        return false;
    const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
    if (dr != 0 && dc != 0 && std::abs(dr) != std::abs(dc))
        return exact.Lowered(a.gridRow, a.gridColumn) || exact.Lowered(b.gridRow, b.gridColumn);
    const int n = std::max(std::abs(dr), std::abs(dc));
    for (int s = 0; s <= n; ++s)
        if (exact.Lowered(a.gridRow + s * Sign(dr), a.gridColumn + s * Sign(dc)))
            return true;
    return false;
}

bool Toolpath3DSquare_Base::ClimbsSteeply(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b)
{
    return std::fabs(b.z - a.z) > kSteep * std::hypot(b.x - a.x, b.y - a.y);
}

bool Toolpath3DSquare_Base::ExactWallNeed(const ExactWalls& exact, const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b,
                                          CUTTERMOVEMENT& need, int thread, bool whole, bool& restClears,
                                          const CUTTERMOVEMENT* next, const std::function<bool()>* nextAsked) const
{
    restClears = false;
    if ((b.moveType & kMoveRapid) != 0 || (a.x == b.x && a.y == b.y))
        return false;
    ExactToolCentre::Scratch& scratch = exact.scratch[static_cast<std::size_t>(thread)];
    auto atCentre = [this](const CUTTERMOVEMENT& m) {
        double x, y;
        GridToXY(m.gridRow, m.gridColumn, x, y);
        return m.x == x && m.y == y;
    };
    // Whether the move goes on in line from b to c, a, b and c each at its
    // cell's centre: how many cells it takes from a to b and from b to c.
    auto inLine = [&](const CUTTERMOVEMENT& c, int& along, int& on) {
        const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
        const int er = c.gridRow - b.gridRow, ec = c.gridColumn - b.gridColumn;
        if ((c.moveType & kMoveRapid) != 0 || dr * ec != dc * er || dr * er + dc * ec <= 0)
            return false;
        for (const CUTTERMOVEMENT* m : {&a, &b, &c})
            if (!atCentre(*m))
                return false;
        along = std::max(std::abs(dr), std::abs(dc));
        on = std::max(std::abs(er), std::abs(ec));
        return true;
    };
    ExactWalls::Cleared& known = exact.cleared[static_cast<std::size_t>(thread)];
    // Moves that run on in line mostly clear: one check of the straight
    // move from a to the next one's end, lowered by `drop` below each
    // move's own check and below both wherever they bend down at b,
    // settles the two where it clears. Where they bend more than the
    // margin, it seldom does; where the next move will not be asked about
    // (`asked`, found out last), it settles only this one. The caller makes
    // sure that the next move will be judged as the check assumes.
    auto clearsWithNext = [&](double drop, const std::function<bool()>* asked) {
        int along = 0, on = 0;
        if (!inLine(*next, along, on))
            return false;
        const double t = static_cast<double>(along) / (along + on);
        const double bend = a.z + t * (next->z - a.z) - b.z;
        const double below = std::max(0.0, bend) + drop + kRoundingRoom;
        if (!(std::fabs(bend) < kWallTolerance) || (asked != nullptr && !(*asked)()) ||
            !exact.heights->ClearsSloped(a.x, a.y, a.z + kWallTolerance - below, next->x, next->y,
                                         next->z + kWallTolerance - below, scratch))
            return false;
        known = {{b.x, b.y, b.z}, {next->x, next->y, next->z}, true};
        return true;
    };
    if (!whole) {
        if (known.Is(a, b))
            return false;
        // A gentle next move is judged as this one.
        const bool gentleNext = next != nullptr && !ClimbsSteeply(b, *next);
        // A move over several cells, as one joined over a long slope or
        // between samples several cells apart, is cleared along its slope
        // before it is judged whole: that would break it at a cell passed
        // whose height on the grid stands above it, a point between its
        // samples. A move to a neighbouring cell is checked along its slope
        // first thing when judged whole.
        const bool severalCells = std::max(std::abs(b.gridRow - a.gridRow), std::abs(b.gridColumn - a.gridColumn)) > 1;
        auto cutsAlongSlope = [&] {
            return !severalCells || !exact.heights->ClearsSloped(a.x, a.y, a.z + kWallTolerance, b.x, b.y,
                                                                 b.z + kWallTolerance, scratch);
        };
        // With edged flutes the grid asks for rises the exact cutter seldom
        // needs, and level pieces would seldom settle them. Nearly every next
        // move in line is asked about too: finding out would cost more than
        // it saves.
        if (exact.edged)
            return !(gentleNext && clearsWithNext(0.0, nullptr)) && cutsAlongSlope();
        // Otherwise unless each piece clears at its lower end's height.
        auto piecesOf = [](const CUTTERMOVEMENT& from, const CUTTERMOVEMENT& to) {
            return std::clamp(static_cast<int>(std::ceil(std::fabs(to.z - from.z) / kWallTolerance)), 1, kPieces);
        };
        const int pieces = piecesOf(a, b);
        auto pieceClears = [&](int k) {
            const double t0 = static_cast<double>(k) / pieces, t1 = static_cast<double>(k + 1) / pieces;
            return exact.heights->Clears(a.x + t0 * (b.x - a.x), a.y + t0 * (b.y - a.y), a.x + t1 * (b.x - a.x),
                                         a.y + t1 * (b.y - a.y),
                                         std::min(a.z + t0 * (b.z - a.z), a.z + t1 * (b.z - a.z)) + kWallTolerance,
                                         scratch);
        };
        // The lowest piece first: it is the one that cuts most often.
        const bool climbs = b.z >= a.z;
        const int lowest = climbs ? 0 : pieces - 1;
        if (!pieceClears(lowest))
            return cutsAlongSlope();
        // Each move's pieces stand no lower than its slope less a piece's
        // climb.
        auto pieceClimb = [&](const CUTTERMOVEMENT& from, const CUTTERMOVEMENT& to) {
            return std::fabs(to.z - from.z) / piecesOf(from, to);
        };
        if (gentleNext && nextAsked != nullptr &&
            clearsWithNext(std::max(pieceClimb(a, b), pieceClimb(b, *next)), nextAsked))
            return false;
        if (pieces == 1)
            return false;
        // The rest along its slope, lowered by a piece's climb and a
        // rounding's room: that line stands nowhere above the pieces'
        // levels, so where it clears they all do, in one check where the
        // pieces take one each.
        const double drop = pieceClimb(a, b) + kRoundingRoom;
        const double t = climbs ? 1.0 / pieces : 1.0 - 1.0 / pieces;
        const double mx = a.x + t * (b.x - a.x), my = a.y + t * (b.y - a.y);
        const double mz = a.z + t * (b.z - a.z) + kWallTolerance - drop;
        if (climbs ? exact.heights->ClearsSloped(mx, my, mz, b.x, b.y, b.z + kWallTolerance - drop, scratch)
                   : exact.heights->ClearsSloped(a.x, a.y, a.z + kWallTolerance - drop, mx, my, mz, scratch))
            return false;
        for (int k = 0; k < pieces; ++k)
            if (k != lowest && !pieceClears(k))
                return cutsAlongSlope();
        return false;
    }
    // Along a row, a column or a diagonal: step by step between the cells
    // passed, each a point of its own where the move cuts after it.
    auto stepsOf = [](const CUTTERMOVEMENT& from, const CUTTERMOVEMENT& to) {
        const int dr = to.gridRow - from.gridRow, dc = to.gridColumn - from.gridColumn;
        const int n = std::max(std::abs(dr), std::abs(dc));
        return n > 1 && (dr == 0 || dc == 0 || std::abs(dr) == std::abs(dc)) ? n : 1;
    };
    const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
    const int steps = stepsOf(a, b);
    // A single step is judged by its check along the slope alone, and so
    // is a next one judged whole.
    if (steps == 1) {
        if (known.Is(a, b))
            return false;
        if (next != nullptr && stepsOf(b, *next) == 1 &&
            (MeetsLoweredSample(exact, b, *next) || ClimbsSteeply(b, *next)) && clearsWithNext(0.0, nullptr))
            return false;
    }
    // The point of the move at step s, its cell that step's.
    auto on = [&](int s, double z) {
        if (s == 0 || s == steps) {
            CUTTERMOVEMENT m = s == 0 ? a : b;
            m.z = z;
            m.moveType = b.moveType;
            m.feedFactor = b.feedFactor;
            m.layer = b.layer;
            return m;
        }
        // A point of a cell passed: never below the cell's own height.
        const int row = a.gridRow + s * Sign(dr), column = a.gridColumn + s * Sign(dc);
        CUTTERMOVEMENT m;
        FillMovement(m, row, column, std::max(z, CellHeight(row, column)), b.moveType, b.feedFactor);
        m.layer = b.layer;
        return m;
    };
    auto height = [&](int s) { return s == steps ? b.z : a.z + (b.z - a.z) * s / steps; };
    // Where every point stands at its cell's centre and no cell passed asks
    // more than the move gives, the steps are pieces of one straight move:
    // one check of it along its slope settles them all where it clears, as
    // it mostly does.
    if (steps > 1) {
        bool apart = false;
        for (int s = 0; s <= steps && !apart; ++s) {
            const CUTTERMOVEMENT m = on(s, height(s));
            apart = !atCentre(m) || m.z > height(s) + kWallTolerance;
        }
        if (!apart && exact.heights->ClearsSloped(a.x, a.y, a.z + kWallTolerance - kRoundingRoom, b.x, b.y,
                                                 b.z + kWallTolerance - kRoundingRoom, scratch))
            return false;
    }
    for (int s = 0; s < steps; ++s) {
        const double za = height(s), zb = height(s + 1);
        const CUTTERMOVEMENT from = on(s, za), to = on(s + 1, zb);
        // A cell passed that asks more than the move gives there becomes a
        // point of its own.
        if (from.z > za + kWallTolerance) {
            need = from;
            return true;
        }
        // Tested along its slope straight away: a level test at its lower
        // end settles only steps this one settles too, and most steps here
        // climb too steeply to pass it.
        if (exact.heights->ClearsSloped(from.x, from.y, za + kWallTolerance, to.x, to.y, zb + kWallTolerance, scratch))
            continue;
        if (s > 0) {
            need = from;
            return true;
        }
        // Over a ridge higher than both ends, up to its top first.
        // Otherwise the level at the higher end's height clears, and the
        // corner stands only as high as the move on needs: where the move
        // climbs, up first and then on along the slope that clears, which
        // is then the whole move's rest where it takes one step; where it
        // drops, on along the slope that clears and down after.
        const double level = std::max(za, zb);
        if (!exact.heights->Clears(from.x, from.y, to.x, to.y, level + kWallTolerance, scratch)) {
            need = on(0, exact.heights->Along(from.x, from.y, to.x, to.y, scratch));
        } else if (zb > za) {
            need = on(0, LowestCorner(*exact.heights, scratch, from.x, from.y, za, to.x, to.y, zb, true));
            restClears = steps == 1;
        } else {
            need = on(1, LowestCorner(*exact.heights, scratch, to.x, to.y, zb, from.x, from.y, za, false));
        }
        return true;
    }
    return false;
}

} // namespace kx
