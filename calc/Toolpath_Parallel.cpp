/*
 * Turns the tool-centre heights of the grid into a movement list, one pass per grid line, repeated
 * for each roughing layer. Control runs from Calculate through the layer and line walks down to
 * ProcessCell, which compares a cell and its two neighbours with the layer's heights and chooses
 * whether to cut, link or lift. The resulting points go through EmitPoint, RetractAt and
 * CrossHighLevel, which also look back at the end of the list. The walk shares the last position,
 * the pass flags and a map of visited cells, from which the feed factors are taken. A layer needs
 * its map created before the first line, and CloseLayer after the last.
 */
#include "calc/Toolpath_Parallel.h"

#include <bit>
#include <cmath>
#include <new>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "common/ProgressObserver.h"
#include "common/Tolerance.h"
#include "model/Operation.h"

namespace kx {

Toolpath_Parallel::Toolpath_Parallel(Operation* operation)
    : Toolpath3DSquare_Base(operation)
{
    aboveClearance = false;
}

// The map and its count, base, missed flag and reach keep their initial values, so a copy holds no
// marks until it is given a map. The strides are copied, so a mark's index is the same as in the
// source's layer.
Toolpath_Parallel::Toolpath_Parallel(const Toolpath_Parallel& other)
    : Toolpath3DSquare_Base(other),
      visitedRows(other.visitedRows),
      visitedColumns(other.visitedColumns),
      rowStride(other.rowStride),
      columnStride(other.columnStride),
      fullCircle(other.fullCircle),
      passOrientation(other.passOrientation),
      justReEntered(other.justReEntered)
{
}

Toolpath_Parallel::~Toolpath_Parallel() = default;

void Toolpath_Parallel::SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool strategyAngle, double lowest,
                                     double top)
{
    Toolpath3DSquare_Base::SetupOptions(grid, rotary, tilted, strategyAngle, lowest, top);
    // Suppresses the retracts between one-way passes along Y; passes along X keep theirs.
    fullCircle = operation->IsFullCircleRotaryParallel();
}

int Toolpath_Parallel::Calculate(double from, double to)
{
    const int code = operation->GetStrategy();
    const bool alongX = code == Strategy_ParallelX || code == Strategy_ParallelXReverse;
    const bool reversed = code == Strategy_ParallelXReverse || code == Strategy_ParallelYReverse;
    return CalculateLayers([&] { CalculateParallelPasses(alongX, reversed, from, to); });
}

void Toolpath_Parallel::CalculateParallelPasses(bool alongX, bool reversed, double from, double to)
{
    int mode = operation->GetDirection();
    // Walking the lines in the opposite order puts the uncut side on the other hand, so modes 1
    // and 2 change places to keep the kind of cut. Mode 0, back and forth, stays as it is.
    if (reversed && (mode == 1 || mode == 2))
        mode = 3 - mode;
    // Pass lines are columns for passes along X, rows otherwise.
    const LineWalk walk{alongX, reversed, mode, alongX ? maxColumn : maxRow};
    const double lines = static_cast<double>(walk.lastLine + 1);
    chunkCounts = {};
    for (int layer = 0; layer < layerCount; ++layer) {
        CreateVisitedMap(alongX);
        BeginLayer(layer);
        // Counted in lines done, so a grid of a single line does not
        // divide by zero.
        const double done = lines * layer;
        // With 101 lines and 2 layers the total is 202; the last line of the second layer reports
        // 101 + 100 + 1 = 202, the end of the range.
        const double total = lines * layerCount;
        bool chunked = false;
        try {
            chunked = WalkLinesInChunks(walk, from, to, done, total);
        } catch (const std::bad_alloc&) {
            // A shortage of memory leaves by the same exception and code that CreateVisitedMap
            // uses.
            throw ToolpathCalculationException{kCalculationFailed};
        }
        if (!chunked) {
            for (int ordinal = 0; ordinal <= walk.lastLine; ++ordinal) {
                WalkLine(walk, ordinal);
                JoinSettledRuns();
                ReportProgress(from, to, done + ordinal + 1, total);
            }
        }
        CloseLayer();
    }
}

void Toolpath_Parallel::WalkLine(const LineWalk& walk, int ordinal)
{
    const int v = walk.LineOf(ordinal);
    const bool lastPass = ordinal == walk.lastLine;
    const int nextLine = walk.reversed ? v - 1 : v + 1;
    const int previousLine = walk.reversed ? v + 1 : v - 1;
    // The sense follows the line's own parity, so neighbouring lines alternate in either walking
    // order. The first and last ordinals pass -1, because the line beyond them lies outside the
    // grid.
    const auto [start, end] = WalkLinePass(walk.alongX, walk.mode, v, v % 2 == 0, ordinal == 0 ? -1 : previousLine,
                                           lastPass ? -1 : nextLine);
    // The retract is made just when the last movement stands on the pass's end cell; a pass that
    // stopped short, for example at skipped cells, gets none.
    if (walk.mode != 0 && (walk.alongX || !fullCircle) && lastRow == end.row && lastColumn == end.column) {
        RetractAt(end, false);
        const Cell nextStart = walk.alongX ? Cell{start.row, nextLine} : Cell{nextLine, start.column};
        // SkipCell does more than answer: it updates prevSkipped and may link back in after a
        // skipped stretch. The test for the last pass must come first, since nextLine is then no
        // line of the grid.
        if (!lastPass && !SkipCell(nextStart))
            RetractAt(nextStart, false);
    }
}

std::pair<Toolpath_Parallel::Cell, Toolpath_Parallel::Cell>
Toolpath_Parallel::WalkLinePass(bool alongX, int mode, int line, bool forward, int previousLine, int nextLine)
{
    const int lastAlong = alongX ? maxRow : maxColumn;
    auto cellAt = [alongX](int onLine, int along) { return alongX ? Cell{along, onLine} : Cell{onLine, along}; };
    // For one-way passes the caller's sense is overridden: mode 1 runs forward along X and
    // backward along Y, mode 2 the reverse of both.
    if (mode != 0)
        forward = (mode == 1) == alongX;
    const int s = forward ? 0 : lastAlong;
    const int e = forward ? lastAlong : 0;
    const Cell start = cellAt(line, s);
    const Cell end = cellAt(line, e);
    // Back and forth, the previous line ended on the side where this one starts, and the next
    // starts where this one ends, hence s for the one and e for the other. Handing over start or
    // end itself tells WalkPass that there is no neighbour.
    if (mode == 0)
        WalkPass(start, end, previousLine < 0 ? start : cellAt(previousLine, s), nextLine < 0 ? end : cellAt(nextLine, e));
    else
        WalkPass(start, end, start, end);
    return {start, end};
}

void Toolpath_Parallel::CloseLayer()
{
    // Without a movement there is no cell to lift from, and lastRow would be no valid index. The
    // retract must precede freeing the map, because EmitPoint marks cells and reads marks.
    if (lastRow != kNoMovement)
        RetractAt(Cell{lastRow, lastColumn}, false);
    FreeVisitedMap();
}

// Visits the first cell, each g-th one and the last: with n = 8 and g = 3, k takes 0, 3, 6 and 7.
// Returns the number of cells on the line, not of those visited.
int Toolpath_Parallel::WalkPass(Cell start, Cell end, Cell before, Cell after)
{
    const bool alongRow = start.column == end.column && start.row != end.row;
    const int from = alongRow ? start.row : start.column;
    const int to = alongRow ? end.row : end.column;
    const int step = to >= from ? 1 : -1;
    const int n = std::abs(to - from) + 1;
    const int g = std::max(1, operation->GetStepsizeFactor());
    auto cellAt = [&](int k) {
        const int along = from + step * k;
        return alongRow ? Cell{along, start.column} : Cell{start.row, along};
    };
    for (int k = 0; k < n; ++k) {
        if (k != 0 && k != n - 1 && k % g != 0)
            continue;
        const Cell cell = cellAt(k);
        const Cell previous = k == 0 ? before : cellAt(std::max(k - g, 0));
        Cell next;
        if (k == n - 1)
            next = n == 1 ? cell : after;
        else
            next = cellAt(std::min(k + g, n - 1));
        // A neighbour equal to the cell itself stands for none, so the flags turn false at the
        // open ends of a pass.
        const bool begin = k == 0 ? !(before == start) : true;
        const bool end_ = k == n - 1 ? !(after == end) : true;
        ProcessCell(cell, begin, end_, previous, next);
    }
    return n;
}

void Toolpath_Parallel::ProcessCell(Cell x, bool begin, bool end, Cell p, Cell q)
{
    // This comes before everything else because SkipCell may append the link back in and sets
    // justReEntered, which is read below. A skipped cell is neither marked nor cut.
    if (SkipCell(x)) {
        needsPassAdjustment = true;
        return;
    }
    MarkVisited(x);
    MoveToPassStart(x.row, x.column);
    // Steps within a row give 1 or 3, steps that change the row 0 or 2; the feed factors use this
    // to look for neighbours across the pass.
    if (p.row == x.row)
        passOrientation = p.column < x.column || x.column < q.column ? 1 : 3;
    else
        passOrientation = p.row < x.row || x.row < q.row ? 0 : 2;

    const double z = Height(x);
    const double zP = Height(p);
    const double zQ = Height(q);
    const std::size_t xr = static_cast<std::size_t>(x.row);
    double px = 0.0, py = 0.0;
    GridToXY(x.row, x.column, px, py);
    const CUTTERMOVEMENT* last = movements.GetLast();
    // Compares positions rather than cells, since CrossHighLevel can leave a movement that belongs
    // to a cell but lies off its centre.
    const bool atLast = last != nullptr && last->x == px && last->y == py;
    // After a re-entry the link to this cell has been made already, so the previous cell no longer
    // counts as a neighbour.
    const bool beginEff = begin && !justReEntered;
    const bool highP = beginEff && zP > HighLevel(p.row);
    const bool highX = z > HighLevel(x.row);
    double top = 0.0;

    // The surface lies at or under the layer's floor, so the cut stops at the floor and leaves the
    // rest to a deeper layer.
    if (z <= layerBottoms[xr]) {
        if (highP && !atLast)
            CrossHighLevel(x, layerBottoms[xr], p, zP, false, false);
        EmitPoint(x, layerBottoms[xr], feedMoveType);
        return;
    }
    if (z <= layerTops[xr]) {
        if (highP && !atLast)
            CrossHighLevel(x, z, p, zP, false, false);
        else if (beginEff &&
                 FindVerticalPlaneTop(x.row, x.column, z, p.row, p.column, zP, true, zQ, layerBottoms[p.row], top))
            EmitPoint(p, top, feedMoveType);
        EmitPoint(x, z, feedMoveType);
        if (FindVerticalPlaneTop(x.row, x.column, z, q.row, q.column, zQ, beginEff, zP, layerBottoms[q.row], top))
            EmitPoint(q, top, feedMoveType);
        return;
    }

    // The surface lies above the current layer here.
    if (z > rowClearanceHeights[xr] && effectiveFreeMovementHeight > clearanceHeight)
        aboveClearance = true;
    // linkIn and linkOut tell whether the neighbour on that side reaches into this layer. The path
    // has to leave the material on the one side and come down into it on the other.
    bool linkIn;
    if (beginEff) {
        linkIn = zP <= layerTops[p.row];
    } else if (end) {
        linkIn = false;
    } else {
        RetractAt(x, false);
        return;
    }
    const bool linkOut = end && zQ <= layerTops[q.row];
    bool wall = false;
    if (beginEff && end) {
        // Both neighbours are above the layer too, so nothing is cut here and no point is needed.
        if (!linkIn && !linkOut)
            return;
        if (linkOut && !linkIn) {
            RetractAt(x, false);
            // On a rotary part a step within one row uses the plain feed type and gets no separate
            // descent at a wall.
            const bool descend = !(q.row == x.row && isRotary);
            if (!IsVerticalPlaneStep(x.row, x.column, z, q.row, q.column, zQ, zP, ambientHeights[q.row], wall))
                return;
            if (wall) {
                RetractAt(q, false);
                if (descend)
                    EmitPoint(q, layerTops[q.row], layerTopMoveType);
            } else if (!highX) {
                EmitPoint(x, z, descend ? layerTopMoveType : feedMoveType);
            }
            return;
        }
        // A single high cell between two low ones: it is crossed on the surface while it stays
        // within the high level, otherwise the tool leaves at the crossing and lifts.
        if (linkIn && linkOut) {
            if (!highX) {
                EmitPoint(x, z, feedMoveType);
                return;
            }
            CrossHighLevel(x, z, p, zP, true, false);
            RetractAt(x, false);
            return;
        }
        // The path came up from the previous cell and ends here: straight up over that cell at a
        // wall, at the crossing if this cell is too high, otherwise along the surface. The retract
        // over this cell follows in each case.
        if (IsVerticalPlaneStep(x.row, x.column, z, p.row, p.column, zP, zQ, ambientHeights[p.row], wall)) {
            if (wall)
                RetractAt(p, false);
            else if (highX)
                CrossHighLevel(x, z, p, zP, true, false);
            else
                EmitPoint(x, z, feedMoveType);
        }
        RetractAt(x, false);
        return;
    }
    // One side of the pass is open here. Without linkIn the tool arrives from above, if the next
    // cell needs it at all; with linkIn it follows the surface to the cell and then lifts.
    if (!linkIn) {
        if (!linkOut)
            return;
        RetractAt(x, aboveClearance);
        if (!highX)
            EmitPoint(x, z, feedMoveType);
        return;
    }
    if (highX)
        CrossHighLevel(x, z, p, zP, true, true);
    else
        EmitPoint(x, z, feedMoveType);
    RetractAt(x, aboveClearance);
}

// Returns false when the list already ends in an equal point. A redundant movement may have been
// removed even then, so false does not mean that the list is unchanged.
bool Toolpath_Parallel::EmitPoint(Cell cell, double z, std::int32_t moveType, bool noLink)
{
    MarkVisited(cell);
    CUTTERMOVEMENT m;
    // Taken before the point is appended, because FeedFactor compares the cell with the last
    // position, which the append replaces.
    const float feed = FeedFactor(cell, z);
    FillMovement(m, cell.row, cell.column, z, moveType, feed);
    const std::int32_t linkType = moveType == layerTopMoveType ? feedMoveType : moveType;
    std::int64_t n = GetMovementCount();
    // Runs before the duplicate test, so that the test sees the movement the list really ends in.
    // n must follow the removal or it would index past the end.
    if (n >= 2 && IsRedundantMiddle(movements[n - 2], m, movements[n - 1])) {
        RemoveLastMovement();
        --n;
    }
    if (n >= 1) {
        const CUTTERMOVEMENT& last = movements[n - 1];
        if (DoubleEqual(last.x, m.x) && DoubleEqual(last.y, m.y) && DoubleEqual(last.z, m.z) &&
            (last.moveType == moveType || last.moveType == linkType))
            return false;
    }
    if (!noLink)
        LinkToMove(m, linkType, feed);

    // Coming down from the clearance height: fast to just above this layer's
    // uncut material, the rest at the plunge feed.
    const std::size_t row = static_cast<std::size_t>(cell.row);
    // Read again after the link step, so that the tests below look at the list as it ends now.
    n = GetMovementCount();
    if (lastRow != kNoMovement && lastZ >= rowClearanceHeights[static_cast<std::size_t>(lastRow)] &&
        z < rowClearanceHeights[row]) {
        bool fromClearance = true;
        // The last two movements must both be rapids at the clearance height; a shorter list is
        // judged by what it holds.
        for (std::int64_t i = std::max<std::int64_t>(0, n - 2); i < n && fromClearance; ++i)
            fromClearance = movements[i].moveType == rapidMoveType && movements[i].z >= GetClearanceHeightOf(i);
        if (fromClearance) {
            // With clearance 5, layer top 0, lift 0.5 and z = -2, the rapid stops at 0.5, the
            // approach at 0 under reduced feed, and the point itself follows at -2. With z = 1 the
            // rapid stops at 1.5.
            if (z < layerTops[row] + minimumLift) {
                AddMoveAt(cell.row, cell.column, std::min(rowClearanceHeights[row], layerTops[row] + minimumLift),
                          rapidMoveType, 1.0f);
                if (reducedFeed && layerTops[row] > z)
                    AddMoveAt(cell.row, cell.column, layerTops[row], approachMoveType, 1.0f);
            } else {
                AddMoveAt(cell.row, cell.column,
                          std::min(rowClearanceHeights[row], std::max(z, layerTops[row]) + minimumLift),
                          rapidMoveType, 1.0f);
            }
        }
    }
    // The layer-top type steers the tests above; the list stores such a point as an ordinary feed
    // move.
    if (m.moveType == layerTopMoveType)
        m.moveType = feedMoveType;
    AppendAndRemember(m);
    return true;
}

bool Toolpath_Parallel::RetractAt(Cell cell, bool high)
{
    const std::vector<double>& h = high ? freeHeights : rowClearanceHeights;
    const std::int64_t n = GetMovementCount();
    if (n > 0) {
        // A copy, not a reference, because EmitPoint may remove or append movements while it is in
        // use.
        const CUTTERMOVEMENT last = movements[n - 1];
        const Cell lastCell{last.gridRow, last.gridColumn};
        if (!(lastCell == cell)) {
            // Lifts over the old cell first, so that the way to the new cell is not a slanted
            // rapid through material.
            if (!DoubleEqual(last.z, h[last.gridRow]) && last.z < freeHeights[last.gridRow]) {
                EmitPoint(lastCell, h[last.gridRow], rapidMoveType);
            } else if (DoubleEqual(last.z, h[last.gridRow]) && n >= 2) {
                // If the last two movements are both at height over different cells, the later is
                // a mere stopover. Going A, B, C at clearance drops B and leaves one move from A
                // to C.
                const CUTTERMOVEMENT& before = movements[n - 2];
                const Cell beforeCell{before.gridRow, before.gridColumn};
                if (!(beforeCell == cell) && !(beforeCell == lastCell) && before.z >= h[before.gridRow] &&
                    last.z >= h[last.gridRow])
                    RemoveLastMovement();
            }
        }
    }
    return EmitPoint(cell, h[static_cast<std::size_t>(cell.row)], rapidMoveType);
}

// Places a point where the straight line between two cells meets the high level, then lifts there
// (up) or comes down there. The two heights must lie on opposite sides of their rows' levels,
// which keeps m between 0 and 1.
void Toolpath_Parallel::CrossHighLevel(Cell x, double zX, Cell nb, double zN, bool up, bool useHigh)
{
    const double hX = HighLevel(x.row);
    const double hN = HighLevel(nb.row);
    // With both levels at 10, zN = 8 and zX = 14, m = 2 / (4 + 2) = 1/3 and zc = 8 + 6/3 = 10, a
    // third of the way from the neighbour.
    const double m = (hN - zN) / ((zX - hX) + (hN - zN));
    const double zc = zN + (zX - zN) * m;
    double xx = 0.0, xy = 0.0, nx = 0.0, ny = 0.0;
    GridToXY(x.row, x.column, xx, xy);
    GridToXY(nb.row, nb.column, nx, ny);
    const double cx = nx + (xx - nx) * m;
    const double cy = ny + (xy - ny) * m;
    const bool high = useHigh && aboveClearance;
    if (up) {
        if (!EmitPoint(nb, zc, feedMoveType))
            return;
        // The point is emitted on the neighbour's cell and then shifted, so it keeps that cell's
        // row and column. The retract above it needs the same shift to be vertical.
        SetLastMovementXY(cx, cy);
        if (RetractAt(nb, high)) {
            SetLastMovementXY(cx, cy);
            return;
        }
        // No lift was added, so the crossing point serves nothing and the path goes straight to
        // the cell.
        RemoveLastMovement();
        EmitPoint(x, zX, feedMoveType);
        return;
    }
    if (!RetractAt(x, high))
        return;
    auto atX = [this, x](std::int64_t i) { return movements[i].gridRow == x.row && movements[i].gridColumn == x.column; };
    if (EmitPoint(x, zc, layerTopMoveType)) {
        // The descent may consist of several movements over this cell, so the whole run at the end
        // of the list is moved to the crossing. i ends at the first movement not touched but read,
        // which NoteReach records.
        std::int64_t i = GetMovementCount() - 1;
        for (; i >= 0 && atX(i); --i)
            SetMovementXY(i, cx, cy);
        NoteReach(i);
        return;
    }
    while (GetMovementCount() > 0 && atX(GetMovementCount() - 1))
        RemoveLastMovement();
    EmitPoint(x, zX, feedMoveType);
}

// Also keeps the state of the skipping: the first usable cell after a skipped stretch gets its
// link here, before ProcessCell emits anything for it.
bool Toolpath_Parallel::SkipCell(Cell x)
{
    justReEntered = false;
    const Skipper& skipper = toolCentreGrid->GetSkipper();
    if (!skipper.AnySkipped())
        return false;
    if (skipper.IsSkipped(x.row, x.column)) {
        prevSkipped = true;
        return true;
    }
    if (prevSkipped) {
        if (!MoveToPassStart(x.row, x.column)) {
            ReEnter(x);
            justReEntered = true;
        }
    }
    prevSkipped = false;
    return false;
}

// Links from the last position to the cell, at the heights found if there are such, otherwise over
// the clearance height, and returns true for the latter. A last movement must exist, since lastRow
// indexes the layer bottoms.
bool Toolpath_Parallel::ReEnter(Cell x)
{
    const double z = Height(x);
    double h1 = 0.0, h2 = 0.0;
    if (FindLinkHeights(lastRow, lastColumn, lastZ, x.row, x.column, z, layerBottoms[static_cast<std::size_t>(lastRow)],
                        layerBottoms[static_cast<std::size_t>(x.row)], *toolCentreGrid, h1, h2, true)) {
        if (h1 > lastZ)
            AddMoveAt(lastRow, lastColumn, h1, feedMoveType, 1.0f);
        if (z < h2)
            AddMoveAt(x.row, x.column, h2, feedMoveType, 1.0f);
        return false;
    }
    AddRapidAtClearance(lastRow, lastColumn);
    AddRapidAtClearance(x.row, x.column);
    return true;
}

float Toolpath_Parallel::NeighbourFeedFactor(int row, int column, double z, int d) const
{
    const bool acrossColumns = passOrientation == 0 || passOrientation == 2;
    float f = 1.0f;
    for (int sign : {1, -1}) {
        const int r = acrossColumns ? row : row + sign * d;
        const int c = acrossColumns ? column + sign * d : column;
        if (r < 0 || r > maxRow || c < 0 || c > maxColumn || !Visited(r, c))
            continue;
        // A visited neighbour stands at its own height or at the layer's floor, whichever is
        // higher. With top 0, floor -5, height -3 and z = -5 it stands 2 above the tool. If both
        // sides exceed the threshold, the second one tested decides.
        const double h = std::max(CellHeight(r, c), layerBottoms[static_cast<std::size_t>(r)]);
        const double depth = std::min(layerTops[static_cast<std::size_t>(r)], h) - z;
        if (depth > tenthDiameter)
            f = GetFeedFactorForDepth(depth);
    }
    return f;
}

float Toolpath_Parallel::FeedFactor(Cell x, double z) const
{
    if (!startFeedReduced || DoubleEqual(z, rowClearanceHeights[static_cast<std::size_t>(x.row)]))
        return 1.0f;
    const bool inner = x.row > 0 && x.row < maxRow && x.column > 0 && x.column < maxColumn;
    // With its four direct neighbours visited, the cell has no uncut side. The inner test keeps
    // the indexes within the grid.
    if (inner && Visited(x.row - 1, x.column) && Visited(x.row + 1, x.column) && Visited(x.row, x.column - 1) &&
        Visited(x.row, x.column + 1))
        return 1.0f;
    const int d = std::max(1, operation->GetDistanceFactor());
    float f = NeighbourFeedFactor(x.row, x.column, z, d);
    if (lastRow != kNoMovement)
        f = std::min(f, NeighbourFeedFactor(lastRow, lastColumn, lastZ, d));
    const bool acrossColumns = passOrientation == 0 || passOrientation == 2;
    bool open = true;
    for (int sign : {1, -1}) {
        const int r = acrossColumns ? x.row : x.row + sign * d;
        const int c = acrossColumns ? x.column + sign * d : x.column;
        if (r >= 0 && r <= maxRow && c >= 0 && c <= maxColumn && Visited(r, c))
            open = false;
    }
    const int across = acrossColumns ? x.column : x.row;
    const int lastAcross = acrossColumns ? lastColumn : lastRow;
    // On a new line, with no visited line on either side or before the pass has started, the tool
    // meets the layer's full depth, so this factor replaces the one from the neighbours.
    if (across != lastAcross || open || !passStarted) {
        const double depth = layerTops[static_cast<std::size_t>(x.row)] - z;
        if (std::fabs(depth) > tenthDiameter)
            f = GetFeedFactorForDepth(depth);
    }
    return f;
}

void Toolpath_Parallel::ReportProgress(double from, double to, double done, double total)
{
    // From 0 to 50 with 25 of 100 done gives 12.5; the observer hears 12.
    progressPosition = from + (to - from) * done / total;
    if (observer && !observer->SetProgress(static_cast<int>(progressPosition)))
        throw ToolpathCalculationException{kCalculationCancelled};
}

void Toolpath_Parallel::CreateVisitedMap(bool byColumn)
{
    // The old map goes first, so that two are not held at once.
    FreeVisitedMap();
    try {
        ClearMarks(static_cast<std::size_t>(maxRow + 1) * static_cast<std::size_t>(maxColumn + 1));
    } catch (const std::bad_alloc&) {
        throw ToolpathCalculationException{kCalculationFailed};
    }
    visitedRows = maxRow + 1;
    visitedColumns = maxColumn + 1;
    // In a grid of 3 rows and 4 columns, cell (2, 1) has index 2 * 4 + 1 = 9 by rows and 2 + 1 * 3
    // = 5 by columns.
    rowStride = byColumn ? 1 : static_cast<std::size_t>(visitedColumns);
    columnStride = byColumn ? static_cast<std::size_t>(visitedRows) : 1;
}

bool Toolpath_Parallel::PassState::operator==(const PassState& o) const
{
    // lastZ to the bit: it is written into movements as it is.
    return lastRow == o.lastRow && lastColumn == o.lastColumn && std::bit_cast<std::uint64_t>(lastZ) ==
           std::bit_cast<std::uint64_t>(o.lastZ) && passOrientation == o.passOrientation &&
           passStarted == o.passStarted && atStart == o.atStart && aboveClearance == o.aboveClearance &&
           prevSkipped == o.prevSkipped && justReEntered == o.justReEntered;
}

Toolpath_Parallel::PassState Toolpath_Parallel::GetPassState() const
{
    // The values are matched by position, so their order must be that of the struct's fields; two
    // swapped flags would still compile. A new field also belongs in the comparison and in
    // SetPassState.
    return {lastRow,   lastColumn, lastZ,          passOrientation, passStarted,
            atStart,   aboveClearance, prevSkipped, justReEntered};
}

void Toolpath_Parallel::SetPassState(const PassState& state)
{
    lastRow = state.lastRow;
    lastColumn = state.lastColumn;
    lastZ = state.lastZ;
    passOrientation = state.passOrientation;
    passStarted = state.passStarted;
    atStart = state.atStart;
    aboveClearance = state.aboveClearance;
    prevSkipped = state.prevSkipped;
    justReEntered = state.justReEntered;
}

void Toolpath_Parallel::RemoveLastMovement()
{
    movements.RemoveLast();
    // What reads behind the end of the list (EmitPoint, RetractAt, the
    // link) reaches at most three movements back.
    NoteReach(GetMovementCount() - 3);
}

void Toolpath_Parallel::FreeVisitedMap()
{
    visited.clear();
    // clear alone would keep the memory. With markCount at 0, later questions read as clear and
    // set markMissed.
    visited.shrink_to_fit();
    markCount = 0;
    visitedRows = 0;
    visitedColumns = 0;
    rowStride = 0;
    columnStride = 0;
    markBase = 0;
}

} // namespace kx
