/*
 * Turns grid cells and heights into cutter movements and keeps the heights at which the tool
 * travels between passes. SetupOptions has to run first: it sizes the per-row tables that the
 * other methods index by row. CalculateLayers then frames a strategy's sweep, while BeginLayer
 * refreshes the layer tables that TryLink and RemoveAirPasses read. Appended moves go through
 * AppendAndRemember, whose last row, column and height decide how the next pass is approached and
 * where EndCalculation lifts.
 */
#include "calc/Toolpath3DSquare_Base.h"

#include <algorithm>
#include <cmath>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "common/Tolerance.h"
#include "geometry/TransformationMatrix.h"
#include "model/Operation.h"

namespace kx {

Toolpath3DSquare_Base::Toolpath3DSquare_Base(Operation* owner)
    : Toolpath3D_Base(owner)
{
}

Toolpath3DSquare_Base::~Toolpath3DSquare_Base() = default;

void Toolpath3DSquare_Base::SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool strategyAngle,
                                         double lowest, double top)
{
    Setup(grid, lowest, top);
    isRotary = rotary;
    isTilted = tilted;
    // Each rotary code is the plain one plus 2: feed 0 becomes 2, rapid 1 becomes 3, approach 4
    // becomes 6 and layer top 5 becomes 7.
    feedMoveType = rotary ? 2 : 0;
    rapidMoveType = rotary ? 3 : 1;
    layerTopMoveType = rotary ? 7 : 5;
    approachMoveType = rotary ? 6 : 4;
    usesStrategyAngle = strategyAngle;
    if (rotary) {
        // On a rotary part y is an angle in degrees, so the column spacing is an angle step too.
        gridSpacingY = operation->GetRotaryAngleStep();
        turnEnd = operation->GetSegment().GetAngleSpan();
    }
    if (strategyAngle) {
        operation->GetGridOrigin(&gridOriginX, &gridOriginY, false, false);
        operation->GetGridOrigin(&unturnedOriginX, &unturnedOriginY, true, false);
        segmentMinX = operation->GetSegmentMinX();
        segmentMinY = operation->GetSegmentMinY();
        // Only the address is kept, so the matrix must stay alive for as long as GridToXY is used.
        strategyRotation = &operation->GetStrategyAnglePlus();
    }
    // A negative row count becomes 0 here; cast directly, it would wrap to a huge table size.
    const std::size_t rows = static_cast<std::size_t>(std::max(grid->GetRowCount(), 0));
    for (std::vector<double>* table :
         {&rowClearanceHeights, &freeHeights, &ambientHeights, &segmentTops, &layerBottoms, &layerTops})
        table->assign(rows, 0.0);
    if (tilted) {
        const double c = operation->GetTiltClearance(false);
        double ox = 0.0, oy = 0.0;
        operation->GetGridOrigin(&ox, &oy, false, false);
        const double m = operation->TiltedHeight(-ox, effectiveFreeMovementHeight);
        const double o = operation->TiltedHeight(-ox, topLevel);
        // Tops up the free height so that row 0 stands at least 2 plus the tilt clearance above
        // the tilted top. With o = 10 and c = 1 the target is 13: m = 12 gives g = 1, m = 15 gives
        // 0.
        const double g = o + 2.0 + c > m ? o + 2.0 + c - m : 0.0;
        // Where both heights are the same, both tables take the same addition, so they also agree
        // row by row.
        const double clearanceAdd = effectiveFreeMovementHeight == clearanceHeight ? g : c;
        FillRowTable(freeHeights, effectiveFreeMovementHeight, g);
        FillRowTable(rowClearanceHeights, clearanceHeight, clearanceAdd);
        FillRowTable(ambientHeights, toolAmbientLevel, c);
        FillRowTable(segmentTops, segmentTop, 0.0);
    } else {
        std::fill(freeHeights.begin(), freeHeights.end(), effectiveFreeMovementHeight);
        std::fill(rowClearanceHeights.begin(), rowClearanceHeights.end(), clearanceHeight);
        std::fill(ambientHeights.begin(), ambientHeights.end(), toolAmbientLevel);
        std::fill(segmentTops.begin(), segmentTops.end(), segmentTop);
    }
    maxRow = grid->GetRowCount() - 1;
    maxColumn = grid->GetColumnCount() - 1;
    tiltZOffset = 0.0;
    // Stands for no layer begun yet; RemoveAirPasses returns at once on it.
    currentLayer = 0xFFFF;
}

int Toolpath3DSquare_Base::CalculateLayers(const std::function<void()>& sweep)
{
    ClearMovements();
    try {
        BeginCalculation();
        layerCount = GetLayerCount();
        if (layerCount < 1) {
            flatCleanUpFollows = false;
            return kCalculationNoValidToolpath;
        }
        {
            // The part's facets, read once for both.
            ExactToolCentre::TriangleList triangles;
            // The tiles come first because LowerWallSamples takes the triangle list over.
            BuildSlopeTiles(triangles);
            LowerWallSamples(triangles);
        }
        BeginEarlyJoins();
        // Cleared once the setup steps are through; the early return and the catch clear it as
        // well, so the word given for this calculation does not carry into the next.
        flatCleanUpFollows = false;
        sweep();
        EndCalculation();
    } catch (const ToolpathCalculationException& e) {
        flatCleanUpFollows = false;
        // The subclass lets go of its own state first. Walls and tiles normally wait for
        // AddWallCorners, which has nothing to work on after a stopped sweep, so they are freed
        // here.
        AbandonSweep();
        exactWalls.reset();
        slopeTiles.reset();
        ClearMovements();
        return e.code;
    }
    return kCalculationDone;
}

void Toolpath3DSquare_Base::FillRowTable(std::vector<double>& table, double base, double add) const
{
    // Without tilt all rows share the base height and add is ignored, so FillLayerTables can pass
    // its clearance in either case.
    if (!isTilted) {
        std::fill(table.begin(), table.end(), base);
        return;
    }
    double ox = 0.0, oy = 0.0;
    operation->GetGridOrigin(&ox, &oy, false, false);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = operation->TiltedHeight(static_cast<double>(i) * gridSpacingX - ox, base) + add;
}

void Toolpath3DSquare_Base::FillLayerTables()
{
    const double c = operation->GetTiltClearance(false);
    FillRowTable(layerBottoms, layerBottom, c);
    FillRowTable(layerTops, layerTop, c);
}

void Toolpath3DSquare_Base::BeginLayer(int layer)
{
    // The base class goes first, so that the tables are built from the layer bounds as it leaves
    // them.
    Toolpath3D_Base::BeginLayer(layer);
    FillLayerTables();
}

void Toolpath3DSquare_Base::GridToXY(int row, int column, double& x, double& y) const
{
    x = row * gridSpacingX;
    y = column * gridSpacingY;
    // The last angle column is the first step at or past the end of the
    // range: a pass round the axis ends there, exactly, not short of it by
    // the steps' rounding nor beyond it by part of a step.
    if (isRotary && column >= maxColumn)
        y = turnEnd;
    // Turns the point about the grid's origin: shift that origin to zero, rotate, then shift to
    // the unturned origin. Changing this order would swing the whole toolpath away from its place.
    if (usesStrategyAngle && strategyRotation != nullptr) {
        x -= gridOriginX;
        y -= gridOriginY;
        strategyRotation->Transform2D(x, y);
        x += unturnedOriginX;
        y += unturnedOriginY;
    }
}

void Toolpath3DSquare_Base::FillMovement(CUTTERMOVEMENT& m, int row, int column, double z, std::int32_t moveType,
                                         float feedFactor) const
{
    GridToXY(row, column, m.x, m.y);
    m.z = z;
    m.feedFactor = feedFactor;
    m.moveType = moveType;
    // Row and column are stored in 16 bits, so indices must stay below 65536 to survive the cast.
    m.gridRow = static_cast<std::uint16_t>(row);
    m.gridColumn = static_cast<std::uint16_t>(column);
    m.layer = currentLayer;
    m.padding = 0;
    // Comes last because it shifts the finished x and y, may raise z, and reads the move type to
    // leave rapids at their height.
    ApplyBorderOffset(m, row, column);
}

void Toolpath3DSquare_Base::ApplyBorderOffset(CUTTERMOVEMENT& m, int row, int column) const
{
    if (toolCentreGrid == nullptr || !toolCentreGrid->HasActiveBorder())
        return;
    double dx, dy;
    int sideX, sideY;
    if (!toolCentreGrid->GetBorderSlope(row, column, dx, dy, sideX, sideY))
        return;
    m.x += dx;
    m.y += dy;
    // Moved off its cell's centre onto the turned working area's edge, or
    // along the axis onto the end of a part on the rotation axis, the point
    // may need more than a height sloped between its cells, but never more
    // than the highest of the cells around it.
    if ((m.moveType & kMoveRapid) != 0)
        return;
    // At the grid's edge the neighbour falls back to the cell itself: row 0 with sideX -1 stays
    // row 0.
    const int r1 = std::clamp(row + sideX, 0, maxRow);
    if (!usesStrategyAngle) {
        if (isRotary && dx != 0.0)
            m.z = std::max(m.z, CellHeight(r1, column));
        return;
    }
    const int c1 = std::clamp(column + sideY, 0, maxColumn);
    // The point lies between up to four cells, so it takes the highest of them and never drops
    // below the height asked for.
    m.z = std::max({m.z, CellHeight(r1, column), CellHeight(row, c1), CellHeight(r1, c1)});
}

void Toolpath3DSquare_Base::AppendAndRemember(const CUTTERMOVEMENT& m)
{
    lastRow = m.gridRow;
    lastColumn = m.gridColumn;
    lastZ = m.z;
    AppendMovement(m);
}

void Toolpath3DSquare_Base::AddMoveAt(int row, int column, double z, std::int32_t moveType, float feedFactor)
{
    CUTTERMOVEMENT m;
    FillMovement(m, row, column, z, moveType, feedFactor);
    AppendAndRemember(m);
}

void Toolpath3DSquare_Base::InsertMoveAt(std::int64_t index, int row, int column, double z, std::int32_t moveType,
                                         float feedFactor)
{
    CUTTERMOVEMENT m;
    FillMovement(m, row, column, z, moveType, feedFactor);
    // The remembered last position is left alone, so this suits points placed before the end of
    // the list.
    InsertMovement(m, index);
}

void Toolpath3DSquare_Base::AddRapidAtClearance(int row, int column)
{
    AddMoveAt(row, column, rowClearanceHeights[static_cast<std::size_t>(row)], rapidMoveType, 1.0f);
}

void Toolpath3DSquare_Base::AddRapidAtFreeHeight(int row, int column)
{
    AddMoveAt(row, column, freeHeights[static_cast<std::size_t>(row)], rapidMoveType, 1.0f);
}

bool Toolpath3DSquare_Base::MoveToPassStart(int row, int column)
{
    if (passStarted)
        return false;
    // A layer whose pass starts before anything was placed has no last row
    // to traverse from: it comes down from the free-movement height.
    if (atStart || lastRow == kNoMovement)
        AddRapidAtFreeHeight(row, column);
    // The step above ensures that lastRow names a real row here. A tool already above that row's
    // clearance crosses at its present height: at 20 over a clearance of 15 it stays at 20 instead
    // of dipping first.
    if (lastZ > rowClearanceHeights[static_cast<std::size_t>(lastRow)])
        AddMoveAt(row, column, lastZ, rapidMoveType, 1.0f);
    else
        AddRapidAtClearance(row, column);
    passStarted = true;
    return true;
}

void Toolpath3DSquare_Base::EndCalculation()
{
    const std::int64_t n = GetMovementCount() - 1;
    // When the list ends in a traverse at clearance, with no cut after it, the tool goes back to
    // where that traverse began, and the final lift happens there.
    if (n > 1 && movements[n].z == GetClearanceHeightOf(n) && movements[n - 1].z == GetClearanceHeightOf(n - 1))
        AddRapidAtClearance(movements[n - 1].gridRow, movements[n - 1].gridColumn);
    // With nothing placed there is no position to lift from, and the list stays empty.
    if (lastRow != kNoMovement)
        AddRapidAtFreeHeight(lastRow, lastColumn);
}

bool Toolpath3DSquare_Base::LinkToMove(CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor)
{
    return TryLink(GetMovementCount() - 1, movement, moveType, feedFactor, false, false, true, false);
}

bool Toolpath3DSquare_Base::TryLink(std::int64_t index, CUTTERMOVEMENT& m, std::int32_t moveType, float feedFactor,
                                    bool noLiftFallback, bool keepPositions, bool strict, bool force)
{
    // Expects the end of a cut at index - 2, the lift at index - 1 and the traverse at index, the
    // last two at their rows' clearance heights.
    if (index < 2)
        return false;
    const CUTTERMOVEMENT& a = movements[index];
    const CUTTERMOVEMENT& p = movements[index - 1];
    if (!DoubleEqual(a.z, rowClearanceHeights[a.gridRow]) || !DoubleEqual(p.z, rowClearanceHeights[p.gridRow]))
        return false;
    const CUTTERMOVEMENT b = movements[index - 2];
    double f1 = layerBottoms[b.gridRow];
    double f2 = layerBottoms[m.gridRow];
    // Within one layer each end keeps its own row's bottom. Across layers both take the higher
    // bottom, and neither goes below its own end: bottoms of 1 with b.z = 4 and m.z = 1 give
    // floors 4 and 1.
    if (b.layer != m.layer) {
        f1 = f2 = std::max(f1, f2);
        f1 = std::max(f1, b.z);
        f2 = std::max(f2, m.z);
    }
    double h1 = clearanceHeight, h2 = clearanceHeight;
    if (FindLinkHeights(b.gridRow, b.gridColumn, b.z, m.gridRow, m.gridColumn, m.z, f1, f2, *toolCentreGrid, h1, h2,
                        strict)) {
        // A link must be lower than clearance at both ends to be worth taking, unless forced.
        if ((h1 < rowClearanceHeights[b.gridRow] && h2 < rowClearanceHeights[m.gridRow]) || force) {
            TakeLink(m, moveType, feedFactor, index, h1, h2, keepPositions);
            return true;
        }
        return false;
    }
    // With no link found, a layer-top move becomes a rapid down to minimumLift above its target
    // and a feed for the rest. The result is still false, so the caller has yet to add m. The
    // rapid goes to the end of the list, so a caller working further inside it must set
    // noLiftFallback.
    if (!noLiftFallback && m.moveType == layerTopMoveType && m.z < clearanceHeight) {
        AddMoveAt(m.gridRow, m.gridColumn, m.z + minimumLift, rapidMoveType, 1.0f);
        m.moveType = feedMoveType;
    }
    return false;
}

bool Toolpath3DSquare_Base::FindLinkHeights(int r1, int c1, double z1, int r2, int c2, double z2, double floor1,
                                            double floor2, const DoubleArray2D& grid, double& h1, double& h2,
                                            bool strict) const
{
    const double clear1 = rowClearanceHeights[static_cast<std::size_t>(r1)];
    const double clear2 = rowClearanceHeights[static_cast<std::size_t>(r2)];
    // Both outputs start at clearance, so an early false leaves usable heights behind.
    h1 = clear1;
    h2 = clear2;
    if (!(clear1 > z1 && clear2 > z2))
        return false;
    double g1 = grid.Get(r1, c1);
    double g2 = grid.Get(r2, c2);
    if (operation->IsWaterlineOrContourStrategy()) {
        // For these strategies an end's cell counts as at least as high as the lower of the two
        // ends: z1 = 5, z2 = 3 and a cell at 2 give 3.
        g1 = std::max(g1, std::min(z1, z2));
        g2 = std::max(g2, std::min(z1, z2));
    }
    const double dx = (r2 - r1) * gridSpacingX;
    bool near = false;
    double t = 0.0;
    double lineMax = 0.0;
    if (!isRotary) {
        const double d = std::hypot(dx, (c2 - c1) * gridSpacingY);
        if (strict && !(d < closeLimit))
            return false;
        near = d < diagonalLimit;
    }
    if (!near) {
        // A rotary distance depends on the radius, so the line's height must be known before near
        // can be decided, unlike on a flat part.
        lineMax = grid.MaxAlongLine(r1, c1, r2, c2, false);
        t = std::max({lineMax, floor1, floor2, g1, g2});
        if (isRotary) {
            // Turns degrees into arc length at radius t: 10 columns of 1 degree at t = 57.3 span
            // about 10.
            const double d = std::hypot(dx, (c2 - c1) * gridSpacingY * M_PI / 180.0 * t);
            if (strict && !(d < closeLimit))
                return false;
            near = d < diagonalLimit;
        }
    }
    if (near) {
        // A short hop gets a separate height for each end; a longer one travels level at a single
        // height.
        h1 = std::max(g1, floor1);
        h2 = std::max(g2, floor2);
    } else {
        // Keeps the free-movement distance above the highest cell on the way. With lineMax = 8, a
        // distance of 2 and t = 9, t becomes 10; with lineMax = 5 it stays 9. A line no higher
        // than lowestLevel needs no such margin.
        if (lineMax > t - freeMovementHeight && lineMax > lowestLevel)
            t = lineMax + freeMovementHeight;
        h1 = h2 = t;
    }
    const bool raised = GreaterOrEqualCoarse(h1, clear1) || GreaterOrEqualCoarse(h2, clear2);
    // A strict search refuses links that reach clearance; otherwise the caller compares the
    // heights itself.
    return !(raised && strict);
}

void Toolpath3DSquare_Base::RemoveAirPasses()
{
    if (currentLayer == 0xFFFF)
        return;
    auto atClearance = [this](std::int64_t i) { return DoubleEqual(movements[i].z, GetClearanceHeightOf(i)); };
    auto inLayer = [this](std::int64_t i) { return movements[i].layer == currentLayer; };
    std::int64_t i = 0;
    while (i < GetMovementCount() && !inLayer(i))
        ++i;
    while (i <= GetMovementCount() - 3 && inLayer(i)) {
        // Finds the next lift to clearance, then the first movement below it, where a pass begins.
        // The count is read afresh each time because removals shorten the list.
        while (i <= GetMovementCount() - 3 && !atClearance(i))
            ++i;
        while (i <= GetMovementCount() - 2 && atClearance(i))
            ++i;
        if (i > GetMovementCount() - 2)
            break;
        std::int64_t next = i;
        while (next <= GetMovementCount() - 1 && !atClearance(next))
            ++next;
        // A pass that does not return to clearance is left as it stands.
        if (next > GetMovementCount() - 1)
            break;
        const std::int64_t j = next - 1;
        // The pass runs on into another layer and is kept; i stays put, and the first inner loop
        // then steps over it.
        if (!inLayer(j))
            continue;
        bool air = true;
        // One point below its row's layer top keeps the whole pass. With a top of 5, heights of
        // 5.2 and 4.9999995 count as air, 4.9 does not.
        for (std::int64_t k = i; k <= j && air; ++k)
            air = movements[k].z >= layerTops[movements[k].gridRow] - 1e-6;
        // After the removal i already names the clearance movement that followed the pass, so it
        // needs no step.
        if (air)
            movements.RemoveAt(i, j - i + 1);
        else
            i = j + 1;
    }
}

} // namespace kx
