// The wall corners of a square-grid toolpath: where a straight feed move
// between cell centres would pass below what the geometry asks, the point
// it needs first (a rise, a move over, a ridge's top or a point of its own
// before a wall). The grid judges each move (Toolpath3DSquare_WallChecks.h);
// where a move meets a wall the exact heights judge it again
// (Toolpath3DSquare_ExactWalls.cpp).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "calc/Toolpath3DSquare_WallChecks.h"
#include "common/ParallelBlocks.h"
#include "common/ProgressObserver.h"
#include "model/Cutter.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

using namespace walls;

// The points found, each with the index of the movement it goes before.
using WallInserts = std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>;
// Per movement, whether the move ending there is asked about: a byte each,
// written whole by the threads that judge the moves, not zeroed on one
// thread first.
using AskedMoves = UnsetMappedVector<std::uint8_t>;

namespace {

// Whether the steps of a ball over gentle ground are spared the
// cell-by-cell read (GentleGround): over the grid's planes, a ball without
// skin, shaft or collet.
bool BallSparesGentleSteps(const Operation& operation, const CellPlane* planes)
{
    const CutterShape shape = CutterZGrid::ShapeOf(operation);
    return planes != nullptr && shape.type == CutterType_Ball && shape.skin == 0.0 && shape.diameter > 0.0 &&
           !CutterFlutes(shape).HasShaftOrCollet();
}

// The moves ahead of the judgement whose cells are asked for, and the most
// cells asked for of one move: a long move's later cells come in while its
// first steps are judged.
constexpr std::int64_t kPrefetchedMoves = 4;
constexpr int kPrefetchedCells = 32;

} // namespace

class Toolpath3DSquare_Base::WallCornerSearch {
public:
    WallCornerSearch(Toolpath3DSquare_Base& path, const OperationZGrid& geometry, const CutterZGrid& cutter);

    // Every list and table the moves' checks read, built on the grid's
    // threads. After each of its stages (0 to kPrepareStages - 1) it asks
    // `carryOn` whether to go on. False when out of memory or told to stop.
    static constexpr int kPrepareStages = 4;
    bool Prepare(const std::function<bool(int)>& carryOn);
    // The points that the moves of the list need, in the list's order, each
    // checked against the exact heights where it meets a wall (exact, when
    // not null): the moves FindAsked asks about, with the same exact's
    // lowered samples, or with none. Every thread holds at the gate between blocks of moves; the
    // bar moves from `from` to `to` as blocks end. False when out of memory.
    bool CollectNeeds(const ExactWalls* exact, const AskedMoves& asked, WallInserts& inserts, WorkGate& gate,
                      double from, double to);
    // Which moves the judgement must ask about at all (asked[j] for the
    // move ending at movement j): those that meet a lowered sample, where
    // lowered (not null) holds them, and those the grid finds cutting. The
    // rest need nothing, the cheap questions tell. The bar moves from `from`
    // to `to`; false when out of memory.
    bool FindAsked(const ExactWalls* lowered, AskedMoves& asked, WorkGate& gate, double from, double to);
    // The cells that the exact judgement of the asked moves reads around:
    // along each asked move and the move after it, which it may be checked
    // together with; in lists of blocks of moves, left apart, as only the
    // places they mark count.
    std::vector<std::vector<std::int64_t>> AskedCells(const AskedMoves& asked) const;
    // The tiles of the facets' slopes, which the steps over gentle ground
    // are also judged by where given (BuildSlopeTiles).
    void UseSlopes(const SlopeTiles* tiles) { slopes = tiles; }
    bool OutOfMemory() const { return views.OutOfMemory(); }

private:
    // Whether a movement stands at its cell's centre.
    bool AtCentre(const CUTTERMOVEMENT& m) const;
    // Whether the list holds a move that leaves or reaches a place off the
    // cells' centres and climbs, which only the samples between the
    // lattice's points judge.
    bool HasOffCentreMove() const;
    // Whether the step from tool-centre cell (r, c) at za to its neighbour
    // (r + dr, c + dc) along a row or a column at zb lies over gentle ground
    // that cannot make the ball ask for more between them.
    bool GentleStep(int r, int c, double za, int dr, int dc, double zb) const;

    // The point, if any, that the move from `a` to `b` needs first; true
    // when one was found. Without `ridges` a ridge's top, the costly part,
    // is left out of the point: whether the move needs a point does not
    // depend on it.
    bool FirstNeed(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b, CUTTERMOVEMENT& need, bool ridges);
    // Asks the memory for the cells along the move ending at movement j,
    // a few moves before the move is judged: the steps read them in turn.
    void PrefetchMove(std::int64_t j) const;

    // FirstNeed of a move between other places than neighbouring cell
    // centres along a row, a column or a diagonal, sampled along its length.
    bool SampledNeed(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b, CUTTERMOVEMENT& need, bool ridges);
    // FirstNeed of a move along a row, a column or a diagonal: each step
    // between neighbouring cell centres in turn.
    bool StepwiseNeed(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b, CUTTERMOVEMENT& need, bool ridges);

    // The need of the move from `a` to `b`, with the exact heights' word
    // where the move meets a wall: a move that meets a lowered sample, which
    // the grid asks more of, is judged exactly; so is a move the grid finds
    // cutting, unless the cheap exact checks of a gentle one clear it (most
    // of them do), and its point is the one the exact cutter needs, never
    // the grid's. next: the move after, while this move is asked about from
    // its start; nextAsked: whether the exact heights will be asked about
    // that one too; gridCuts: the grid is known to find the move cutting
    // unless it meets a lowered sample, so it need not be asked again.
    bool JudgedNeed(const ExactWalls* exact, const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b,
                    const CUTTERMOVEMENT* next, const std::function<bool()>& nextAsked, bool gridCuts, int thread,
                    CUTTERMOVEMENT& need, bool& restClears);
    // Runs `judge` on the blocks of moves on the grid's threads, each
    // holding at the gate first; the bar moves from `from` to `to` as
    // blocks end. False when out of memory.
    bool OnMoveBlocks(WorkGate& gate, double from, double to,
                      const std::function<void(std::int64_t first, std::int64_t last, int thread)>& judge);
    // The points the move ending at movement j, one the judgement asks
    // about, needs, appended to `found`.
    void MoveNeeds(std::int64_t j, std::int64_t count, const ExactWalls* exact,
                   const std::function<bool()>& nextAsked, int thread, WallInserts& found);

    // A point at cell (row, column) at height z, moved and fed like `like`.
    CUTTERMOVEMENT Point(int row, int column, double z, const CUTTERMOVEMENT& like) const;

    Toolpath3DSquare_Base& path;
    const OperationZGrid& geometry;
    const CutterZGrid& cutter;
    // With the grid's cell planes each cell asks the lower of its two
    // bounds, as the tool-centre grid's heights do.
    const CellPlane* const planes;
    const int threads;
    // Without a strategy angle a cell's centre is its indices times the
    // spacings, unless a border offset moves it: only the grid's first and
    // last rows and columns have one.
    const bool plainCentres;
    bool offCentre = false;
    // The tool-centre grid's cells from the geometry's.
    int offsetX = 0, offsetY = 0;
    CutterViews views;
    SampledMoves sampled;
    StepCells cells;
    std::optional<PartTops> tops;
    std::optional<GentleGround> gentle;
    const SlopeTiles* slopes = nullptr;
    std::optional<StepCheck> step;
};

Toolpath3DSquare_Base::WallCornerSearch::WallCornerSearch(Toolpath3DSquare_Base& path, const OperationZGrid& geometry,
                                                          const CutterZGrid& cutter)
    : path(path), geometry(geometry), cutter(cutter), planes(path.toolCentreGrid->GetPlanes()),
      threads(path.toolCentreGrid->GetThreadCount()),
      plainCentres(!path.usesStrategyAngle && !path.toolCentreGrid->HasActiveBorder()),
      views(cutter, planes != nullptr), sampled(*path.toolCentreGrid, geometry, views)
{
}

bool Toolpath3DSquare_Base::WallCornerSearch::AtCentre(const CUTTERMOVEMENT& m) const
{
    if (plainCentres || (!path.usesStrategyAngle && m.gridRow > 0 && m.gridRow < path.maxRow && m.gridColumn > 0 &&
                         m.gridColumn < path.maxColumn))
        return m.x == m.gridRow * path.gridSpacingX && m.y == m.gridColumn * path.gridSpacingY;
    CUTTERMOVEMENT centre;
    path.FillMovement(centre, m.gridRow, m.gridColumn, m.z, m.moveType, m.feedFactor);
    return centre.x == m.x && centre.y == m.y;
}

bool Toolpath3DSquare_Base::WallCornerSearch::HasOffCentreMove() const
{
    std::atomic<bool> found{false};
    ForEachBlock(threads, path.GetMovementCount(), kMoveBlock * 4, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t j = std::max<std::int64_t>(first, 1); j < last && !found.load(std::memory_order_relaxed);
             ++j) {
            const CUTTERMOVEMENT& a = path.movements[j - 1];
            const CUTTERMOVEMENT& b = path.movements[j];
            if ((b.moveType & kMoveRapid) != 0 || (a.x == b.x && a.y == b.y) || path.usesStrategyAngle ||
                (planes == nullptr && std::fabs(b.z - a.z) <= kWallTolerance))
                continue;
            const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
            if (!AtCentre(a) || !AtCentre(b) || (dr != 0 && dc != 0 && std::abs(dr) != std::abs(dc)))
                found.store(true, std::memory_order_relaxed);
        }
    });
    return found.load();
}

bool Toolpath3DSquare_Base::WallCornerSearch::Prepare(const std::function<bool(int)>& carryOn)
{
    // Only moves that leave or reach a place off the cells' centres and
    // climb are sampled between the lattice's points, by the rows' reach
    // and, without planes, the views from between them: those are built only
    // when the list holds such a move.
    offCentre = HasOffCentreMove();
    if (!views.BuildAll(threads, offCentre && planes == nullptr) || !carryOn(0))
        return false;
    const std::ptrdiff_t groundColumns = geometry.GetColumnCount();
    if (!cells.BuildRisky(views, cutter, planes != nullptr, groundColumns, path.GetMovementCount(), threads) ||
        !carryOn(1))
        return false;
    if (!cells.BuildPassing(views, cutter, groundColumns) || !carryOn(2))
        return false;
    tops.emplace(geometry, cells.FootprintRows(), cells.FootprintColumns());
    path.toolCentreGrid->GetGeometryOffsets(offsetX, offsetY);
    step.emplace(cells, *tops, geometry, planes, offsetX, offsetY);
    // The reach of a step lies one cell beyond the footprint.
    if (BallSparesGentleSteps(*path.operation, planes)) {
        gentle.emplace(geometry.Row(0), planes, geometry.GetRowCount(), geometry.GetColumnCount(), path.gridSpacingX,
                       path.gridSpacingY, CutterZGrid::ShapeOf(*path.operation).diameter / 2.0,
                       cells.FootprintRows() + 1, cells.FootprintColumns() + 1);
        if (!gentle->Build(threads))
            return false;
    }
    return (!offCentre || sampled.BuildReach(threads)) && carryOn(3);
}

void Toolpath3DSquare_Base::BuildSlopeTiles(ExactToolCentre::TriangleList& triangles)
{
    slopeTiles.reset();
    // Where the wall corners read them: steps of a ball over gentle ground
    // in the part's own frame.
    const Part* part = operation->GetPart();
    const OperationZGrid* geometry = operation->GetZGrid();
    const CutterZGrid* cutter = operation->GetCutterZGrid();
    if (!flatCleanUpFollows || isTilted || isRotary || usesStrategyAngle || toolCentreGrid == nullptr ||
        !BallSparesGentleSteps(*operation, toolCentreGrid->GetPlanes()) || part == nullptr ||
        part->GetInverseMilling() || operation->GetNumberOfFacets() <= 0 || geometry == nullptr ||
        cutter == nullptr || geometry->GetRowCount() == 0 || cutter->GetRowCount() == 0)
        return;
    // Without the memory for them the steps are judged without.
    try {
        const int threads = toolCentreGrid->GetThreadCount();
        if (triangles.empty())
            triangles = ExactToolCentre::PartTriangles(*operation, threads);
        auto tiles = std::make_shared<SlopeTiles>(toolCentreGrid->GetRowCount(), toolCentreGrid->GetColumnCount(),
                                                  gridSpacingX, gridSpacingY,
                                                  CutterZGrid::ShapeOf(*operation).diameter / 2.0);
        if (tiles->Build(triangles, threads))
            slopeTiles = std::move(tiles);
    } catch (const std::bad_alloc&) {
        slopeTiles.reset();
    }
}

bool Toolpath3DSquare_Base::WallCornerSearch::GentleStep(int r, int c, double za, int dr, int dc, double zb) const
{
    if (!gentle || (dr != 0 && dc != 0))
        return false;
    // What the move gives away below its cells' heights.
    const double below = std::max({0.0, path.CellHeight(r, c) - za, path.CellHeight(r + dr, c + dc) - zb});
    // The lower of the two bounds settles the step where either does. The
    // facets' slopes are asked first: they settle nearly every step over
    // gently curving ground, and the ground's planes are then measured only
    // where they do not.
    if (slopes && slopes->RiseFrom(r, c, dr != 0) + below <= kWallTolerance)
        return true;
    return gentle->RiseFrom(r + offsetX, c + offsetY) + below <= kWallTolerance;
}

CUTTERMOVEMENT Toolpath3DSquare_Base::WallCornerSearch::Point(int row, int column, double z,
                                                              const CUTTERMOVEMENT& like) const
{
    CUTTERMOVEMENT m;
    path.FillMovement(m, row, column, z, like.moveType, like.feedFactor);
    m.layer = like.layer;
    return m;
}

void Toolpath3DSquare_Base::WallCornerSearch::PrefetchMove(std::int64_t j) const
{
    const CUTTERMOVEMENT& a = path.movements[j - 1];
    const CUTTERMOVEMENT& b = path.movements[j];
    const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
    // The cells a step apart from the start: along a row, a column or a
    // diagonal those the steps read, on any other move cells on its way,
    // all inside the box of its ends' cells.
    const int n = std::max(std::abs(dr), std::abs(dc));
    const int last = std::min(n, kPrefetchedCells);
    // Nearly every move runs along a row, a column or a diagonal, whose
    // cells lie one step apart each way: asked for without a division per
    // cell, which would cost more than the asking saves.
    if (dr == 0 || dc == 0 || std::abs(dr) == std::abs(dc)) {
        const int sr = Sign(dr), sc = Sign(dc);
        for (int s = 0; s <= last; ++s)
            path.PrefetchCell(a.gridRow + s * sr, a.gridColumn + s * sc);
        return;
    }
    for (int s = 0; s <= last; ++s)
        path.PrefetchCell(a.gridRow + s * dr / n, a.gridColumn + s * dc / n);
}

bool Toolpath3DSquare_Base::WallCornerSearch::FirstNeed(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b,
                                                        CUTTERMOVEMENT& need, bool ridges)
{
    if ((b.moveType & kMoveRapid) != 0 || (a.x == b.x && a.y == b.y))
        return false;
    const int dr = b.gridRow - a.gridRow;
    const int dc = b.gridColumn - a.gridColumn;
    // A move to a neighbouring cell that hardly climbs passes no cell on its
    // way and needs nothing, wherever its ends lie in their cells; with
    // planes the heights at its ends hold no margin for a ridge between
    // them.
    if (planes == nullptr && std::abs(dr) <= 1 && std::abs(dc) <= 1 && std::fabs(b.z - a.z) <= kWallTolerance)
        return false;
    if (!AtCentre(a) || !AtCentre(b) || (dr != 0 && dc != 0 && std::abs(dr) != std::abs(dc)))
        return SampledNeed(a, b, need, ridges);
    return StepwiseNeed(a, b, need, ridges);
}

bool Toolpath3DSquare_Base::WallCornerSearch::SampledNeed(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b,
                                                          CUTTERMOVEMENT& need, bool ridges)
{
    // No point near two places asks for much more than the higher of them:
    // a move that hardly climbs cannot pass below.
    if (path.usesStrategyAngle || (planes == nullptr && std::fabs(b.z - a.z) <= kWallTolerance))
        return false;
    const double u0 = a.x / path.gridSpacingX, v0 = a.y / path.gridSpacingY;
    const double u1 = b.x / path.gridSpacingX, v1 = b.y / path.gridSpacingY;
    // At least two samples per cell along the move.
    const int samples = 2 * static_cast<int>(std::ceil(std::max(std::fabs(u1 - u0), std::fabs(v1 - v0))));
    if (planes != nullptr ? !sampled.CutsAnywhere(u0, v0, a.z, u1, v1, b.z)
                          : !sampled.Cuts(u0, v0, a.z, u1, v1, b.z, samples))
        return false;
    const double level = std::max(a.z, b.z);
    const bool hasRidge = ridges && planes != nullptr && sampled.CutsAnywhere(u0, v0, level, u1, v1, level);
    const double ridge = hasRidge ? sampled.TopAlong(u0, v0, u1, v1) : kLowest;
    if (ridge > level + kWallTolerance)
        need = CornerAt(a, ridge, b);
    else
        need = b.z > a.z ? CornerAt(a, b.z, b) : CornerAt(b, a.z, b);
    return true;
}

bool Toolpath3DSquare_Base::WallCornerSearch::StepwiseNeed(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b,
                                                           CUTTERMOVEMENT& need, bool ridges)
{
    // A cell passed on the way that asks for more than the move gives
    // becomes a point of its own.
    const int dr = b.gridRow - a.gridRow;
    const int dc = b.gridColumn - a.gridColumn;
    const int n = std::max(std::abs(dr), std::abs(dc));
    const int sr = Sign(dr), sc = Sign(dc);
    for (int s = 0; s < n; ++s) {
        const double za = a.z + (b.z - a.z) * s / n;
        const double zb = s + 1 == n ? b.z : a.z + (b.z - a.z) * (s + 1) / n;
        const int r = a.gridRow + s * sr, c = a.gridColumn + s * sc;
        if (s > 0 && path.CellHeight(r, c) > za + kWallTolerance) {
            need = Point(r, c, path.CellHeight(r, c), b);
            return true;
        }
        // The cheap questions first: a step that hardly climbs without
        // planes, or one over gentle ground, needs nothing.
        if ((planes == nullptr && std::fabs(zb - za) <= kWallTolerance) || GentleStep(r, c, za, sr, sc, zb) ||
            !step->Cuts(r, c, za, sr, sc, zb))
            continue;
        // The move's own point before the wall comes first, never below its
        // cell's height: with planes that height holds no margin.
        if (s > 0) {
            need = Point(r, c, planes != nullptr ? std::max(za, path.CellHeight(r, c)) : za, b);
            return true;
        }
        // A ridge between the cells, higher than both: up to its top first.
        // Only a level move at the higher end's height that still cuts has
        // one.
        const double level = std::max(za, zb);
        const bool hasRidge = ridges && planes != nullptr && step->Cuts(r, c, level, sr, sc, level);
        const double ridge = hasRidge ? sampled.TopAlong(r, c, r + sr, c + sc) : kLowest;
        if (ridge > level + kWallTolerance)
            need = Point(r, c, ridge, b);
        else if (zb > za)
            need = Point(r, c, zb, b);
        else
            need = Point(r + sr, c + sc, planes != nullptr ? std::max(za, path.CellHeight(r + sr, c + sc)) : za, b);
        return true;
    }
    return false;
}

bool Toolpath3DSquare_Base::WallCornerSearch::JudgedNeed(const ExactWalls* exact, const CUTTERMOVEMENT& a,
                                                         const CUTTERMOVEMENT& b, const CUTTERMOVEMENT* next,
                                                         const std::function<bool()>& nextAsked, bool gridCuts,
                                                         int thread, CUTTERMOVEMENT& need, bool& restClears)
{
    if (exact != nullptr && path.MeetsLoweredSample(*exact, a, b))
        return path.ExactWallNeed(*exact, a, b, need, thread, true, restClears, next);
    if (exact == nullptr)
        return FirstNeed(a, b, need, true);
    if (!(gridCuts || FirstNeed(a, b, need, false)) ||
        (!ClimbsSteeply(a, b) && !path.ExactWallNeed(*exact, a, b, need, thread, false, restClears, next, &nextAsked)))
        return false;
    return path.ExactWallNeed(*exact, a, b, need, thread, true, restClears, next);
}

void Toolpath3DSquare_Base::WallCornerSearch::MoveNeeds(std::int64_t j, std::int64_t count, const ExactWalls* exact,
                                                        const std::function<bool()>& nextAsked, int thread,
                                                        WallInserts& found)
{
    const CUTTERMOVEMENT& b = path.movements[j];
    // Each point found shortens what is left of the move or lifts its
    // start; a few per cell crossed are the most a move can need.
    CUTTERMOVEMENT from = path.movements[j - 1];
    const int crossed = std::max(std::abs(b.gridRow - from.gridRow), std::abs(b.gridColumn - from.gridColumn));
    CUTTERMOVEMENT need;
    bool restClears = false;
    // The move after, while this move is asked about from its start.
    const CUTTERMOVEMENT* next = j + 1 < count ? &path.movements[j + 1] : nullptr;
    // The move as the list holds it was asked about for what the grid finds.
    bool gridCuts = true;
    for (int tries = 4 * crossed + 4;
         tries > 0 && !restClears && JudgedNeed(exact, from, b, next, nextAsked, gridCuts, thread, need, restClears);
         --tries) {
        found.emplace_back(j, need);
        from = need;
        next = nullptr;
        gridCuts = false;
    }
}

bool Toolpath3DSquare_Base::WallCornerSearch::OnMoveBlocks(
    WorkGate& gate, double from, double to,
    const std::function<void(std::int64_t first, std::int64_t last, int thread)>& judge)
{
    const std::int64_t count = path.GetMovementCount();
    std::atomic<bool> noMemory{false};
    std::atomic<std::int64_t> blocksDone{0};
    const auto blocks = static_cast<double>((count + kMoveBlock - 1) / kMoveBlock);
    ForEachBlockOnThreads(threads, count, kMoveBlock, [&](std::int64_t first, std::int64_t last, int thread) {
        if (gate.Stopped())
            return;
        try {
            judge(first, last, thread);
        } catch (const std::bad_alloc&) {
            noMemory.store(true);
            gate.Stop();
        }
        const auto done = static_cast<double>(++blocksDone);
        // Thread 0 is the calculation's own, the only one that talks to
        // the observer.
        if (thread == 0)
            gate.Report(static_cast<int>(from + (to - from) * done / blocks));
    });
    return !noMemory.load();
}

bool Toolpath3DSquare_Base::WallCornerSearch::FindAsked(const ExactWalls* lowered, AskedMoves& asked, WorkGate& gate,
                                                         double from, double to)
{
    try {
        asked.resize(static_cast<std::size_t>(path.GetMovementCount()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (asked.empty())
        return true;
    // The first movement ends no move.
    asked[0] = 0;
    const bool found = OnMoveBlocks(gate, from, to, [&](std::int64_t first, std::int64_t last, int) {
        for (std::int64_t j = std::max<std::int64_t>(first, 1); j < last; ++j) {
            if (j + kPrefetchedMoves < last)
                PrefetchMove(j + kPrefetchedMoves);
            const CUTTERMOVEMENT& a = path.movements[j - 1];
            const CUTTERMOVEMENT& b = path.movements[j];
            CUTTERMOVEMENT unused;
            asked[static_cast<std::size_t>(j)] =
                (lowered != nullptr && path.MeetsLoweredSample(*lowered, a, b)) || FirstNeed(a, b, unused, false);
        }
    });
    // A stop leaves blocks unwritten: then no move is asked about, and the
    // work stops at its next report.
    if (gate.StopSeen())
        std::fill(asked.begin(), asked.end(), 0);
    return found;
}

std::vector<std::vector<std::int64_t>>
Toolpath3DSquare_Base::WallCornerSearch::AskedCells(const AskedMoves& asked) const
{
    const int rows = path.toolCentreGrid->GetRowCount(), columns = path.toolCentreGrid->GetColumnCount();
    // The cells along the move to movement j, a cell apart; the cell it
    // starts at is not listed again where the list ends with it, the end of
    // the move before.
    auto along = [&](std::int64_t j, std::vector<std::int64_t>& cells) {
        const CUTTERMOVEMENT& a = path.movements[j - 1];
        const CUTTERMOVEMENT& b = path.movements[j];
        const int dr = b.gridRow - a.gridRow, dc = b.gridColumn - a.gridColumn;
        const int n = std::max({std::abs(dr), std::abs(dc), 1});
        for (int s = 0; s <= n; ++s) {
            const int r = std::clamp(a.gridRow + static_cast<int>(std::lround(static_cast<double>(s) * dr / n)), 0,
                                     rows - 1);
            const int c = std::clamp(
                a.gridColumn + static_cast<int>(std::lround(static_cast<double>(s) * dc / n)), 0, columns - 1);
            const std::int64_t cell = static_cast<std::int64_t>(r) * columns + c;
            if (cells.empty() || cells.back() != cell)
                cells.push_back(cell);
        }
    };
    // Each block of moves lists its cells.
    const auto count = static_cast<std::int64_t>(asked.size());
    std::vector<std::vector<std::int64_t>> found(static_cast<std::size_t>((count + kMoveBlock - 1) / kMoveBlock));
    std::atomic<bool> noMemory{false};
    ForEachBlock(threads, count, kMoveBlock, [&](std::int64_t first, std::int64_t last) {
        std::vector<std::int64_t>& cells = found[static_cast<std::size_t>(first / kMoveBlock)];
        try {
            for (std::int64_t j = std::max<std::int64_t>(first, 1); j < last; ++j)
                if (asked[static_cast<std::size_t>(j)] != 0) {
                    // An asked move after an asked one is listed already.
                    if (asked[static_cast<std::size_t>(j - 1)] == 0)
                        along(j, cells);
                    if (j + 1 < count)
                        along(j + 1, cells);
                }
        } catch (const std::bad_alloc&) {
            noMemory.store(true);
        }
    });
    if (noMemory.load())
        throw std::bad_alloc();
    return found;
}

bool Toolpath3DSquare_Base::WallCornerSearch::CollectNeeds(const ExactWalls* exact, const AskedMoves& asked,
                                                            WallInserts& inserts, WorkGate& gate, double from,
                                                            double to)
{
    // Each block of moves collects the points its own moves need, and the
    // blocks' lists are joined in order, so the points do not depend on the
    // threads.
    const std::int64_t count = path.GetMovementCount();
    std::vector<WallInserts> needs;
    try {
        needs.resize(static_cast<std::size_t>((count + kMoveBlock - 1) / kMoveBlock));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool judged = OnMoveBlocks(gate, from, to, [&](std::int64_t first, std::int64_t last, int thread) {
        WallInserts& found = needs[static_cast<std::size_t>(first / kMoveBlock)];
        // Whether the move after the one at `current`, gentle, will be
        // asked about the exact heights too: where the grid finds it
        // cutting, which the judgement has asked already of every move.
        std::int64_t current = 0;
        const std::function<bool()> nextAsked = [&] {
            return asked[static_cast<std::size_t>(current + 1)] != 0 &&
                   !path.MeetsLoweredSample(*exact, path.movements[current], path.movements[current + 1]);
        };
        for (std::int64_t j = std::max<std::int64_t>(first, 1); j < last; ++j)
            if (asked[static_cast<std::size_t>(j)] != 0) {
                current = j;
                MoveNeeds(j, count, exact, nextAsked, thread, found);
            }
    });
    if (!judged)
        return false;
    // All put in at once, so that no insertion shifts the rest of the list.
    try {
        std::size_t total = 0;
        for (const WallInserts& found : needs)
            total += found.size();
        inserts.reserve(total);
        for (const WallInserts& found : needs)
            inserts.insert(inserts.end(), found.begin(), found.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool Toolpath3DSquare_Base::AddWallCorners(double from, double to)
{
    wallCornerCount = 0;
    std::shared_ptr<ExactWalls> exact = std::move(exactWalls);
    const std::shared_ptr<const SlopeTiles> slopes = std::move(slopeTiles);
    if (isTilted || isRotary || toolCentreGrid == nullptr || GetMovementCount() < 2)
        return true;
    const OperationZGrid* geometry = operation->GetZGrid();
    const CutterZGrid* cutter = operation->GetCutterZGrid();
    if (geometry == nullptr || cutter == nullptr || geometry->GetRowCount() == 0 || cutter->GetRowCount() == 0)
        return true;
    // Moves left unjudged could cut the part: a cancelled clean-up keeps
    // no toolpath at all.
    WorkGate gate(observer);
    auto cancelled = [&](double percent) {
        gate.Report(static_cast<int>(percent));
        if (!gate.Stopped())
            return false;
        ClearMovements();
        return true;
    };
    // The tables and the exact heights take a few steps of the bar, the
    // moves' judgement the rest. The tables are built in stages, each with
    // its own report: on a machine short of memory one stage alone can take
    // a long while.
    const double step = (to - from) / 10.0;
    if (cancelled(from))
        return false;
    WallCornerSearch search(*this, *geometry, *cutter);
    search.UseSlopes(slopes.get());
    const bool prepared = search.Prepare([&](int stage) {
        return !cancelled(from + step * (stage + 1));
    });
    if (gate.StopSeen()) {
        ClearMovements();
        return false;
    }
    if (!prepared)
        return true;
    const double tablesEnd = from + (WallCornerSearch::kPrepareStages + 1) * step;
    if (cancelled(tablesEnd))
        return false;
    // Most moves need nothing, which the cheap questions tell; the exact
    // heights are built only around the rest, and those alone are judged.
    const double askedEnd = tablesEnd + (to - tablesEnd) * 0.6;
    AskedMoves asked;
    if (!search.FindAsked(exact.get(), asked, gate, tablesEnd, askedEnd)) {
        if (!gate.StopSeen())
            return true;
        ClearMovements();
        return false;
    }
    // Without the memory for the exact heights the grid alone judges every
    // move, as where no sample was lowered.
    if (exact != nullptr) {
        try {
            BuildExactHeights(*exact, search.AskedCells(asked));
        } catch (const std::bad_alloc&) {
            exact.reset();
        }
    }
    if (cancelled(askedEnd))
        return false;
    WallInserts inserts;
    const bool collected = search.CollectNeeds(exact.get(), asked, inserts, gate, askedEnd, to);
    if (gate.StopSeen() && !search.OutOfMemory() && collected) {
        ClearMovements();
        return false;
    }
    if (!collected || search.OutOfMemory() || inserts.empty())
        return true;
    try {
        movements.InsertEach(inserts, toolCentreGrid->GetThreadCount());
    } catch (const ToolpathCalculationException&) {
        return true;
    }
    wallCornerCount = static_cast<std::int64_t>(inserts.size());
    return true;
}

} // namespace kx
