#pragma once

// The grid's checks behind the wall corners of a square-grid toolpath:
// whether a straight feed move between cell centres passes below what the
// geometry asks of the cutter. Each piece answers one question:
// - CutterViews: the cutter seen from points a quarter cell apart
//   (Toolpath3DSquare_CutterViews.cpp);
// - SampledMoves: moves off the cells' centres, read sample by sample
//   along their length (Toolpath3DSquare_SampledMoves.cpp);
// - GentleGround and SlopeTiles: where a ball cannot rise above a step
//   between samples at all, the cheap question asked first, from the
//   bend of its sphere and from how little the facets' slopes vary
//   (Toolpath3DSquare_GentleGround.cpp, Toolpath3DSquare_SlopeTiles.cpp);
// - StepCells and StepCheck: the cells that can ask for more than a step
//   between neighbouring cell centres, and the step's check against them
//   (Toolpath3DSquare_StepCells.cpp, Toolpath3DSquare_StepCheck.cpp).
// The need of one move and the points added to the list are in
// Toolpath3DSquare_WallCorners.cpp; the judgement of a move against the
// exact heights in Toolpath3DSquare_ExactWalls.cpp.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "calc/ExactToolCentre.h"
#include "calc/TangentBound.h"
#include "common/HugePages.h"
#include "geometry/Arrays.h"

namespace kx {

class CutterZGrid;
class InterZGrid;

namespace walls {

// The points along a move between neighbouring cell centres where the
// geometry's demand is compared with the move's height, on the lattice of
// points kLattice to a cell.
constexpr int kWallSamples = 3;
constexpr int kLattice = 4;

constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Geometry rows and moves handed to a thread at a time: enough to outweigh
// taking them, few enough that the threads end together (and, for moves,
// that the bar moves and a cancel is seen between blocks).
constexpr std::int64_t kReachRows = 16;
constexpr std::int64_t kMoveBlock = 1024;
// The moves whose checks one band of climbs more than pays for.
constexpr std::int64_t kMovesPerBand = 16384;
// The footprint cut into kParts x kParts squares, each read against the
// highest ground under it: on a slope the lower squares' cells stop early.
constexpr int kParts = 2;
constexpr int kPartCount = kParts * kParts;
static_assert(kPartCount % 2 == 0, "the parts are checked two at a time");

inline int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// The fraction of the way between neighbouring cell centres at which
// sample s of a step is read: a point of the quarter-cell lattice.
inline double SampleFraction(int s)
{
    return static_cast<double>((s + 1) * kLattice / (kWallSamples + 1)) / kLattice;
}

// The rows or columns of a part of a footprint of half size `half`.
inline int PartSize(int half)
{
    return (2 * half + 1 + kParts - 1) / kParts;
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

// v rounded up to a float: half the memory, still a bound.
inline float RoundedUp(double v)
{
    if (!(v >= -std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    if (!(v <= std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    const auto f = static_cast<float>(v);
    if (!(static_cast<double>(f) < v))
        return f;
    // The next float up, as std::nextafter gives it, without the call that
    // the grids' millions of cells would pay: f is finite and below the
    // largest float here.
    if (f == 0.0f)
        return std::numeric_limits<float>::denorm_min();
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? bits + 1 : bits - 1);
}

// The maxima of the windows of `width` values from `lead` before each of
// the `count` values at `in`, written to `out` a stride apart; the
// window's maximum from the running maxima of blocks of its width,
// forwards and backwards: three comparisons a value whatever the width.
// `forward` and `backward` hold count + width - 1 values.
template <typename T>
void SlidingMax(const T* in, int count, int lead, int width, T* out, std::ptrdiff_t stride, std::vector<T>& forward,
                std::vector<T>& backward)
{
    const int n = count + width - 1;
    // Padded by the lowest value on either side.
    auto at = [&](int e) { return e >= lead && e < count + lead ? in[e - lead] : std::numeric_limits<T>::lowest(); };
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
        out[e * stride] = std::max(backward[static_cast<std::size_t>(e)], forward[static_cast<std::size_t>(e + width - 1)]);
}

// Seen from the lattice point exactly, from within an eighth of a cell,
// or from within a quarter.
enum Spread { kExact, kBetween, kWide, kSpreads };

// The cutter seen from one point, with the largest value of each row of
// its table and, with planes, each cell's tangent.
struct CutterView {
    DoubleArray2D table;
    std::vector<CutterTangent> tangents;
    std::vector<double> rowMax;
    bool built = false;
};

// The cutter seen from points a quarter cell apart within one cell of the
// axis, exactly (a point on that lattice) or from anywhere within an
// eighth or a quarter of a cell (a point between), each built when first
// needed.
class CutterViews {
public:
    static constexpr int kSpan = 2 * kLattice + 1;

    // tangents: the grid's cell planes are in use, so each cell asks the
    // lower of its two bounds, as the tool-centre grid's heights do.
    CutterViews(const CutterZGrid& cutter, bool tangents);

    // The view from (qx, qy) quarter cells off the axis; nullptr without
    // the memory for it. Built here when first asked, so only one thread
    // may ask for a view not yet built.
    const CutterView* Get(int qx, int qy, Spread spread);
    // Every view that the moves' checks read, built on all threads before
    // any is read: each block writes only its own view, the same whichever
    // thread builds it. Those seen from within a quarter serve the samples
    // along a ridge or a move off the centres with planes; those seen from
    // between the lattice's points only moves off the centres (`between`).
    // False when out of memory.
    bool BuildAll(int threads, bool between);
    bool OutOfMemory() const { return outOfMemory.load(); }

private:
    const CutterZGrid& cutter;
    const bool withTangents;
    std::vector<CutterView> views;
    std::atomic<bool> outOfMemory{false};
};

// Moves that leave or reach a place off the cells' centres, or cross them
// at other angles, read sample by sample along their length; and the top
// of a ridge along any move.
class SampledMoves {
public:
    SampledMoves(const InterZGrid& toolCentres, const DoubleArray2D& geometry, CutterViews& views);

    // Each geometry cell's highest neighbour in its row within the views'
    // half width: a row of the footprint whose highest cell and highest
    // cutter value together stay below a height cannot ask for more. Needed
    // before Cuts and CutsAnywhere; false when out of memory.
    bool BuildReach(int threads);
    // Whether the geometry asks for more than the move from grid position
    // (u0, v0) at za to (u1, v1) at zb (in cells of the tool-centre grid)
    // gives at any of `samples` points evenly between its ends.
    bool Cuts(double u0, double v0, double za, double u1, double v1, double zb, int samples);
    // With planes the heights hold no margin for what lies between the
    // samples: every point of the move, its ends included, lies within an
    // eighth of a cell of a sample, each checked against the move's lowest
    // height there.
    bool CutsAnywhere(double u0, double v0, double za, double u1, double v1, double zb);
    // The most the geometry asks anywhere along the straight line between
    // grid positions (u0, v0) and (u1, v1), at least: every point of it lies
    // within an eighth of a cell of a sample, each read for any position
    // within a quarter of its lattice point. +infinity without the memory.
    double TopAlong(double u0, double v0, double u1, double v1);

private:
    // The cell of grid position (u, v) and the view for it (with wide,
    // for any position within an eighth of a cell of it).
    struct Located {
        int r, c;
        const CutterView* sampled;
    };
    Located Locate(double u, double v, bool wide);
    // Whether the geometry asks for more than `limit` at grid position
    // (u, v).
    bool Above(double u, double v, double limit, bool wide);

    const InterZGrid& toolCentres;
    const DoubleArray2D& geometry;
    CutterViews& views;
    const CellPlane* const planes;
    DoubleArray2D reach;
};

// Gentle ground: a ball over ground whose planes all rise gently and meet
// their neighbours' within a hair rests on it near its axis, where its
// sphere bends little, so between two samples it cannot rise far above the
// straight move between them. Only a wall (a steep plane, or neighbouring
// planes apart) lets it rest on its rim and ask for more than the samples
// show. For every step along a row or a column from a tile of the ground,
// the most the ball can rise above the straight move of the step.
class GentleGround {
public:
    // The ground's cells (rows one after another) and their planes; the
    // spacing of the cells; the ball's radius; the step reaches
    // reachRows and reachColumns cells from its axis's cell.
    GentleGround(const double* ground, const CellPlane* planes, int rows, int columns, double spacingX,
                 double spacingY, double ballRadius, int reachRows, int reachColumns);

    // The tiles' tables, each tile measured when a step first asks about
    // it: where the facets' slopes already clear the steps, as they mostly
    // do, the ground's planes are never read. Marked unmeasured on up to
    // `threads` threads, a row of tiles at a time. False when out of memory.
    bool Build(int threads);
    // The most the ball can rise above the straight move of a step along a
    // row or a column from ground cell (row, column); +infinity where the
    // step's reach leaves the ground, or over a wall. Inline: asked for
    // nearly every step the facets' slopes leave open.
    double RiseFrom(int row, int column) const
    {
        if (row - reachRows < 0 || row + reachRows >= rows || column - reachColumns < 0 ||
            column + reachColumns >= columns)
            return kUnbounded;
        const int ti = row / kTile, tj = column / kTile;
        const float known = Known(rise, ti, tj);
        return static_cast<double>(std::isnan(known) ? MeasureRise(ti, tj) : known);
    }

private:
    static constexpr int kTile = 8;

    // A tile's entry of one of the tables: not a number until measured.
    // Threads that measure a tile at once find the same and write the same.
    float Known(UnsetMappedVector<float>& table, int ti, int tj) const
    {
        return std::atomic_ref<float>(
                   table[static_cast<std::size_t>(ti) * static_cast<std::size_t>(tileColumns) +
                         static_cast<std::size_t>(tj)])
            .load(std::memory_order_relaxed);
    }
    void Keep(UnsetMappedVector<float>& table, int ti, int tj, float value) const;
    // Tile (ti, tj)'s steepest plane and widest parting between
    // neighbouring planes, rounded up.
    void MeasureTile(int ti, int tj, float& slope, float& gap) const;
    // The rise of steps from tile (ti, tj), from the tiles around it.
    float MeasureRise(int ti, int tj) const;

    const double* ground;
    const CellPlane* planes;
    int rows, columns;
    double spacingX, spacingY;
    double ballRadius;
    int reachRows, reachColumns;
    int tileRows, tileColumns;
    // Left unset on allocation: a large grid's tiles, marked on one thread,
    // stand that long alone.
    mutable UnsetMappedVector<float> rise, tileSlope, tileGap;
};

// Over one unbroken sheet of facets that all face up, a ball's lowest
// height along a row or a column climbs at each point as steeply as its
// sphere at a point where it touches the facets, and there its sphere
// slopes as a facet it touches does, or between the facets meeting at an
// edge or a corner. So between two samples its height rises no more above
// the straight step between them than a quarter of the step times the
// spread of the facets' slopes along the step, taken over the facets
// within touching distance; far less than the sphere's own bend on gently
// curving ground. A ball touches a facet of slope s no farther from its
// axis than R s / sqrt(1 + s^2), so the footprint's steepest facet gives
// the touching distance. Where the sheet breaks (an edge of one facet or
// of more than two, a fold where both facets lie on one side of their
// edge, a facet standing upright) or where no facet lies, a ball may rest
// on an edge at any slope: the tiles there give no bound.
class SlopeTiles {
public:
    // The tool-centre grid's rows and columns, cell (r, c) at (r dx, c dy);
    // the ball's radius.
    SlopeTiles(int rows, int columns, double spacingX, double spacingY, double ballRadius);

    // From the part's facets in the grid's frame. False when out of memory.
    bool Build(const ExactToolCentre::TriangleList& triangles, int threads);
    // The most the ball can rise above the straight move of a step from
    // tool-centre cell (row, column) along the rows (alongX: to the next or
    // the previous row) or the columns; +infinity where no bound holds.
    double RiseFrom(int row, int column, bool alongX) const
    {
        const std::size_t at = static_cast<std::size_t>(row / kTile) * static_cast<std::size_t>(tileColumns) +
                               static_cast<std::size_t>(column / kTile);
        return static_cast<double>(alongX ? riseX[at] : riseY[at]);
    }

private:
    static constexpr int kTile = 4;

    // What the facets reaching a tile show, the slopes rounded outwards.
    struct Tile {
        float lowX, highX, lowY, highY;
        float steepest;
        std::uint32_t facets;
        bool broken;
    };
    // The memory the edge ends were sorted in, lent on to what follows.
    struct Room;
    // Per facet whether the sheet breaks at it, the edge ends sorted in
    // room's memory. False without the memory for it.
    bool FindBreaks(const ExactToolCentre::TriangleList& triangles, int threads, std::vector<std::uint8_t>& broken,
                    Room& room) const;
    // What the facets show in each tile; false without the memory for it.
    bool MeasureTiles(const ExactToolCentre::TriangleList& triangles, const std::vector<std::uint8_t>& broken,
                      int threads, Room& room, Tile* tiles) const;
    // The tiles whose cells' points lie within `reach` of tile (ti, tj)'s
    // cells along X and Y; false where they leave the grid.
    bool Around(int ti, int tj, double reachX, double reachY, int& i0, int& i1, int& j0, int& j1) const;

    int rows, columns;
    double spacingX, spacingY;
    double ballRadius;
    int tileRows, tileColumns;
    // Left unset: every tile's is set on the thread that bounds it.
    UnsetMappedVector<float> riseX, riseY;
};

// The highest ground under each part of the footprint, rounded up to a
// float, read where a step is checked cell by cell: the cheap questions
// spare most steps that, so a table of it over the whole grid would cost
// more than the reads, and a float for every cell of the ground.
class PartTops {
public:
    PartTops(const DoubleArray2D& geometry, int footprintRows, int footprintColumns);
    // Around the axis at ground cell (row, column), whose footprint's first
    // row and column lie on the grid; a part that reaches past the grid's
    // last row or column stands at least at the lowest float.
    void At(int row, int column, double* highest) const;

private:
    const DoubleArray2D& geometry;
    const int footprintRows, footprintColumns;
    const int partRows, partColumns;
};

// Between neighbouring cell centres A and B, at a fraction t of the way, a
// cell K can ask for more than the straight move only where the cutter's
// values there, C_t(K) - C_A(K) and C_t(K) - C_B(K), weighted 1 - t and t,
// exceed the tolerance: the heights at A and B already hold every cell's
// demand, and across the cutter's smooth middle the weighted sum is almost
// nothing. Those cells, with their C_t and the rises C_t - C_A and C_t - C_B
// (infinite where A or B does not reach the cell), per direction and
// sample, ordered from the largest rise from A, from B and the smaller of
// the two.
// With planes a cell asks at most the lower of its bounds. The tangent
// taken at A's view of the cell bounds the cutter seen from t as well,
// moved by its slope times the way from A: so from A a cell asks no more
// than za plus C_t - C_A, or plus that move, whichever bound A's height
// holds; likewise from B.
// What the step's loop reads of every listed cell stays small; the
// tangents, read only for the few cells the first bound lets through, lie
// apart (`bounds`, in the same order).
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
// Two members side by side, read and tested at once: their cutter values,
// their rises from A and B, and their offsets from the axis in the ground's
// cells (its rows lie one after another).
struct RiskyPair {
    double value[2], fromA[2], fromB[2];
    std::ptrdiff_t offset[2];
};
// A cell can ask for more only where both its rises beat the move's climb
// from the ends: at sample t of a step that climbs by d, where
// fromA > t d + tolerance and fromB > (t - 1) d + tolerance, an interval of
// climbs for each cell. The climbs are cut into bands, each listing the
// cells whose interval meets it, so a step reads about the cells that can
// ask for more and hardly any other.
struct RiskyLists {
    std::vector<Risky> cells;
    std::vector<RiskyBound> bounds;
    // The cells of band b in part p of the footprint begin at
    // members[start[q]], q = b kPartCount + p, and first[q] is the highest
    // value among them: a part that even its highest ground keeps below the
    // step is passed over at once. Each place ends in at least one member of
    // value minus infinity, which no ground lifts above a step, and fills
    // whole pairs, so the loop over a place needs no test of its end.
    std::vector<std::size_t> start;
    std::vector<double> first;
    std::vector<std::uint32_t> members;
    // What the step's loop reads of the members, in their order, member
    // 2 n + k at pair n's place k: a part's cells read straight through, two
    // at a time from the highest value down, with a branch taken only for a
    // cell that asks for more than the first bound allows.
    std::vector<RiskyPair> pairs;
};
// The samples of one direction of step share the bands of climbs, so a step
// looks its band up once: band b holds the climbs from edges[b - 1] up to
// edges[b] (the first from minus infinity, the last to plus infinity).
struct RiskyDirection {
    std::vector<double> edges;
    RiskyLists samples[kWallSamples];
};

// The cells that the cutter meets on only part of the way between two
// lattice points, entering or leaving its footprint there: the samples
// never read them where they ask the most, and beside a wall or an open
// edge that a step drops or climbs along, the straight move would cut
// them. For each quarter of a step, those cells with the cutter's highest
// surface over them seen from anywhere within the quarter, part by part of
// the footprint and the highest values first: such a cell asks no more than
// its ground plus that value over the quarter, which the move must clear at
// the lower of the quarter's ends. The surface over a cell falls with the
// cell's nearest distance from the axis, and along a row or column that
// distance only grows or only shrinks over a quarter for a cell seen at one
// end alone: there the higher of the ends' values is the highest, and the
// cell asks the most at that end, where the sample or the end's own height
// already holds it. So along a row or column only a cell leaving the
// footprint on a step that drops (the first list) or entering it on a step
// that climbs (the second) can ask for more. Along a diagonal a cell may
// pass by between the ends: all are in the first list, with the value seen
// from anywhere within a quarter of a cell of the quarter's start. With
// planes, the ground is the plane's highest over the part of the cell that
// the cutter can reach from the quarter (`reach`, its offsets from the
// cell's centre in half cells along X and Y): entering or leaving, the
// cutter meets only a strip of the cell.
struct Reach {
    double x0, x1, y0, y1;
};
// Part p's cells begin at start[p] and end in one of value minus infinity,
// which no ground lifts above a step: the loop over them needs no test of
// their end.
struct PassingList {
    std::vector<std::pair<int, int>> cells;
    std::vector<std::ptrdiff_t> offsets;
    std::vector<double> values;
    std::vector<Reach> reach;
    std::vector<std::size_t> start;
};

// The cells of the footprint that can ask for more than a step between
// neighbouring cell centres, per direction of the step: those the samples
// read and those the cutter passes on the way.
class StepCells {
public:
    // The cells read at the samples, from the views seen from the lattice's
    // points; `moves` is the length of the list, whose checks pay for the
    // bands. False when out of memory.
    bool BuildRisky(CutterViews& views, const CutterZGrid& cutter, bool planes, std::ptrdiff_t groundColumns,
                    std::int64_t moves, int threads);
    // The cells the cutter meets on part of the way. False when out of
    // memory.
    bool BuildPassing(CutterViews& views, const CutterZGrid& cutter, std::ptrdiff_t groundColumns);

    int FootprintRows() const { return footprintRows; }
    int FootprintColumns() const { return footprintColumns; }

    // Index of a direction (dr, dc) of a step.
    static int Direction(int dr, int dc) { return (dr + 1) * 3 + dc + 1; }

    RiskyDirection risky[9];
    PassingList passing[9][kLattice][2];
    // The highest value of each passing list's part over all quarters.
    double passingTop[9][2][kPartCount];

private:
    // The bands of climbs of one direction's samples, and each sample's
    // cells placed in them.
    void BandClimbs(RiskyDirection& direction, std::ptrdiff_t groundColumns, std::size_t bandCount) const;

    int footprintRows = 0, footprintColumns = 0;
};

// Whether the straight move from a tool-centre cell to its neighbour
// passes below what the geometry asks: the samples along the step read
// against the cells that can ask for more there, then the cells the cutter
// passes on the way.
class StepCheck {
public:
    StepCheck(const StepCells& cells, const PartTops& tops, const DoubleArray2D& geometry, const CellPlane* planes,
              int offsetX, int offsetY);

    // The step from tool-centre cell (r, c) at za to (r + dr, c + dc) at zb.
    bool Cuts(int r, int c, double za, int dr, int dc, double zb) const;

private:
    // Whether a cell of the sampled lists asks for more than the step from
    // the axis's cell (gr, gc) in the ground's cells, given the highest
    // ground under each part of the footprint; with Inside the footprint
    // lies wholly on the grid.
    template <bool Inside>
    bool SamplesCut(int gr, int gc, std::ptrdiff_t axis, double za, int dr, int dc, double zb,
                    const double* highest) const;
    // Whether a cell passed on the way asks for more than the step.
    bool PassingCuts(int gr, int gc, std::ptrdiff_t axis, bool inside, double za, int dr, int dc, double zb,
                     const double* highest) const;

    const StepCells& cells;
    const PartTops& tops;
    const double* const ground;
    const CellPlane* const planes;
    const int geometryRows, geometryColumns;
    const int offsetX, offsetY;
};

} // namespace walls

} // namespace kx
