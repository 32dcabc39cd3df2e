/*
 * Builds the map of tool-centre cells that need no machining, and answers from it which cells to
 * skip. One Init gathers settings from an operation and its grid and hands them to the other,
 * which allocates the bit grids; only after it succeeds may the marking passes run. The passes
 * only ever set bits, and none reads what another marked, so their order does not change the map.
 * The ambient pass sends each cell through Visit, either over the whole grid or along a work list
 * that spreads from the border.
 */
#include "calc/Skipper.h"

#include <algorithm>
#include <cmath>

#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Twister.h"
#include "common/Tolerance.h"
#include "geometry/FreeformSegment.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

// Defined here, where FreeformSegment is a complete type: the unique_ptr member cannot delete one
// that is only forward-declared, as in the header.
Skipper::~Skipper() = default;

void Skipper::Reset()
{
    anySkipped = false;
    settings = SkipperSettings{};
    rowCount = 0;
    columnCount = 0;
    ambientOn = false;
    mode1 = false;
    mode2 = false;
    rotaryFirstRow = nullptr;
    rotaryLastRow = nullptr;
    rotaryRowOffset = 0;
    visited.Free();
    skipped.Free();
    // clear() alone would keep the capacity a large flood had grown.
    pending.clear();
    pending.shrink_to_fit();
    segmentCopy.reset();
}

bool Skipper::Init(const SkipperSettings& newSettings)
{
    // Also wipes the stored settings and frees segmentCopy, so newSettings must be neither this
    // object's own settings nor point at its old segment.
    Reset();
    settings = newSettings;
    rowCount = settings.toolCentreGrid->GetRowCount();
    columnCount = settings.toolCentreGrid->GetColumnCount();
    mode1 = settings.skipAmbient == 1;
    mode2 = settings.skipAmbient == 2;
    // Mode 2 reads the geometry under every cell; without a Z-grid that
    // covers the tool-centre grid nothing can be told to be at the floor.
    if (mode2 && (settings.zGrid == nullptr || settings.zGrid->GetRowCount() < settings.offsetX + rowCount
                  || settings.zGrid->GetColumnCount() < settings.offsetY + columnCount))
        mode2 = false;
    ambientOn = mode1 || mode2;
    if (settings.rotary) {
        rotaryFirstRow = settings.rotaryFirstRow;
        rotaryLastRow = settings.rotaryLastRow;
        rotaryRowOffset = settings.rotaryRowOffset;
    }
    // Created only when some pass can mark a cell. Otherwise its row count stays 0, InUse() is
    // false and IsSkipped() answers false without reading a bit.
    if ((settings.segmentFreeform || ambientOn || settings.strategyAngle)
        && !skipped.Create(rowCount, columnCount, false, true))
        return false;
    if (ambientOn && !visited.Create(rowCount, columnCount, false, true))
        return false;
    return true;
}

// The operation and grid must not be null; a null part merely means no rotation axis, translation
// or mirroring. The settings keep pointers into the grid, Z-grid and layout, so these must outlive
// the marking passes.
bool Skipper::Init(Operation* operation, InterZGrid* grid)
{
    Operation& op = *operation;
    const Part* part = op.GetPart();
    const bool rotationAxis = part != nullptr && part->UsesRotationAxis();
    SkipperSettings s;
    s.zGrid = op.GetZGrid();
    s.toolCentreGrid = grid;
    s.skipAmbient = op.GetSkipAmbient();
    s.levelTable = s.skipAmbient == 2 ? grid->RowFloor() : grid->RowToolAmbient();
    // Waterline and contour strategies test every cell, even when enclosed ambient areas are to be
    // ignored.
    s.floodFromBorder = op.GetSkipAmbientIgnoreEnclosed() && !op.IsWaterlineOrContourStrategy();
    s.seedSideColumns = !(rotationAxis && std::fabs(op.GetSegment().GetAngleSpan() - 360.0) <= 1e-4);
    s.segmentFreeform = op.HasFreeformSegment();
    s.strategyAngle = op.UsesStrategyAngle();
    s.rotary = op.IsRotaryStrategy();
    InterZGrid::CutterBorderCells(op, &s.offsetX, &s.offsetY);
    // Must come before y0 is formed below, which uses offsetY.
    if (s.rotary || rotationAxis)
        s.offsetY = 0;
    s.rowColumnFirst = &grid->RowColumnFirst();
    s.rowColumnLast = &grid->RowColumnLast();
    s.columnRowFirst = &grid->ColumnRowFirst();
    s.columnRowLast = &grid->ColumnRowLast();
    const Twister* layout = op.GetTwister();
    if (s.rotary) {
        s.rotaryFirstRow = layout->FirstCells();
        s.rotaryLastRow = layout->LastCells();
        s.rotaryRowOffset = layout->GetMinFirstCell();
        s.centreInside = layout->IsCentreInside();
    }
    if (s.segmentFreeform) {
        auto copy = std::make_unique<FreeformSegment>();
        copy->CopyFrom(op.GetSegment());
        // Moves, turns and mirrors the copy in this order; the steps do not commute, so swapping
        // them would put the outline elsewhere.
        if (op.GetKind() == OperationKind_Bitmap && part != nullptr) {
            double tx = 0.0, ty = 0.0, tz = 0.0;
            part->GetTranslation(&tx, &ty, &tz);
            copy->Translate(-tx, -ty, -tz);
        }
        if (s.strategyAngle)
            copy->Transform(op.GetStrategyAngleMinus());
        if (part != nullptr && part->GetInverseMilling()) {
            // Taken once, before any point moves, so that all points mirror about the same line.
            // With bounds 10 and 30 the centre is 20, and a point at 12 goes to 28.
            const double centreY = (copy->minY + copy->maxY) / 2.0;
            for (int i = 0; i < copy->GetNumPolygons(); ++i) {
                Polygon2D* polygon = copy->GetPolygon(i);
                for (int j = 0; j < polygon->GetCount(); ++j) {
                    Point2D* point = polygon->GetPoint(j);
                    point->y = 2.0 * centreY - point->y;
                }
            }
            copy->UpdateBoundsFromPolygons(true);
        }
        copy->UpdatePolygonNesting();
        s.segment = copy.get();
        double originX = 0.0;
        double originY = 0.0;
        op.GetZGridOrigin(&originX, &originY, false, false);
        const double cellX = op.GetGridDistanceX();
        const double cellY = op.GetGridDistanceY();
        // The tool-centre grid's first cell lies the cutter border further in.
        const double x0 = originX - cellX * s.offsetX;
        const double y0 = originY - cellY * s.offsetY;
        if (s.rotary) {
            s.cellPosition = [layout](int row, int column, double& x, double& y) {
                layout->GetCellPosition(row, column, x, y);
            };
        } else {
            // Captured by value, because these locals are gone when the passes call it. With
            // originX 10, cellX 0.5 and offsetX 4, x0 is 8, so row 20 lies at 10 - 8 = 2.
            s.cellPosition = [x0, y0, cellX, cellY](int row, int column, double& x, double& y) {
                x = row * cellX - x0;
                y = column * cellY - y0;
            };
        }
        if (!Init(s))
            return false;
        // Handed over only now, since Init resets segmentCopy. The move leaves the object where it
        // is, so settings.segment still points at it.
        segmentCopy = std::move(copy);
        return true;
    }
    return Init(s);
}

void Skipper::Mark(int row, int column)
{
    skipped.Set(row, column, true);
    anySkipped = true;
}

// The level is looked up by geometry row in both modes, but the height comes from different grids.
// With offsets 3 and 2, cell (5, 4) uses level 8 and reads the Z-grid at (8, 6) in mode 2, the
// tool-centre grid at (5, 4) in mode 1.
bool Skipper::IsAtAmbient(int row, int column) const
{
    const int g = settings.offsetX + row;
    const double level = settings.levelTable[g];
    if (mode2)
        return DoubleEqualCoarse(settings.zGrid->Get(g, column + settings.offsetY), level);
    return DoubleEqualCoarse(settings.toolCentreGrid->Get(row, column), level);
}

// True tells only that the cell is new, not that it is ambient or was marked. The floods therefore
// test the level again, and in mode 1 they spread through margin cells that stay unmarked.
bool Skipper::Visit(int row, int column)
{
    if (visited.Get(row, column))
        return false;
    visited.Set(row, column, true);
    if (!IsAtAmbient(row, column))
        return true;
    if (mode2) {
        Mark(row, column);
    } else if (mode1) {
        // A cell beside material keeps its pass, so a margin of ambient
        // cells stays machined around the part.
        for (int r = row - 1; r <= row + 1; ++r) {
            for (int c = column - 1; c <= column + 1; ++c) {
                // Neighbours beyond the map do not count as material, so ambient cells on its edge
                // can still be marked.
                if ((r != row || c != column) && visited.IsInside(r, c) && !IsAtAmbient(r, c))
                    return true;
            }
        }
        Mark(row, column);
    }
    return true;
}

void Skipper::MarkOutsideSegment()
{
    if (!settings.segmentFreeform || settings.segment == nullptr || !settings.cellPosition || !InUse())
        return;
    for (int i = 0; i < rowCount; ++i) {
        for (int j = 0; j < columnCount; ++j) {
            double x = 0.0;
            double y = 0.0;
            settings.cellPosition(i, j, x, y);
            if (!settings.segment->ContainsXY(x, y))
                Mark(i, j);
        }
    }
}

void Skipper::MarkAmbient()
{
    if (!ambientOn)
        return;
    if (settings.rotary) {
        if (settings.floodFromBorder) {
            FloodRotary();
            return;
        }
        // A ray's range may reach past the map's rows, hence the check before each visit.
        for (int j = 0; j < columnCount; ++j)
            for (int r = FirstRow(j); r <= LastRow(j); ++r)
                if (r >= 0 && r < rowCount)
                    Visit(r, j);
        return;
    }
    if (settings.floodFromBorder) {
        Flood();
        return;
    }
    for (int i = 0; i < rowCount; ++i)
        for (int j = 0; j < columnCount; ++j)
            Visit(i, j);
}

void Skipper::MarkOutsideLimits()
{
    if (!settings.strategyAngle || !InUse() || settings.rowColumnFirst == nullptr)
        return;
    for (int i = 0; i < rowCount; ++i) {
        // The limits are inclusive: with 10 columns, first 3 and last 6, columns 0 to 2 and 7 to 9
        // are marked. The clamps keep both loops inside the map when a limit lies beyond it.
        const int first = std::min(settings.rowColumnFirst->Get(i), columnCount);
        for (int j = 0; j < first; ++j)
            Mark(i, j);
        for (int j = std::max(settings.rowColumnLast->Get(i) + 1, 0); j < columnCount; ++j)
            Mark(i, j);
    }
    // A cell within its row's limits may still lie outside its column's, so both directions are
    // marked.
    for (int j = 0; j < columnCount; ++j) {
        const int first = std::min(settings.columnRowFirst->Get(j), rowCount);
        for (int i = 0; i < first; ++i)
            Mark(i, j);
        for (int i = std::max(settings.columnRowLast->Get(j) + 1, 0); i < rowCount; ++i)
            Mark(i, j);
    }
}

// The border flood spreads through 4-neighbours at the ambient level, as
// repeated sweeps over the rows would: inner rows are reached from the row
// above or below and from their left and right neighbours, except that the
// first and last column are reached only from above or below. A work list
// visits each cell once, so the fill is linear in the grid's size.
void Skipper::Flood()
{
    pending.clear();
    // Only a first visit at the ambient level is queued, so no cell enters the list twice. The
    // index is 64-bit because 50000 by 50000 cells already exceed an int; with 100 columns, cell
    // (3, 7) is stored as 307.
    auto reach = [this](int r, int c) {
        if (Visit(r, c) && IsAtAmbient(r, c))
            pending.push_back(static_cast<std::int64_t>(r) * columnCount + c);
    };
    const int lastRow = rowCount - 1;
    const int lastColumn = columnCount - 1;
    if (settings.seedSideColumns) {
        // The corners are left to the loop over the first and last row, which runs whatever
        // seedSideColumns says.
        for (int r = 1; r <= lastRow - 1; ++r) {
            reach(r, 0);
            reach(r, lastColumn);
        }
    }
    for (int c = 0; c < columnCount; ++c) {
        reach(0, c);
        reach(lastRow, c);
    }
    while (!pending.empty()) {
        // Taking the newest cell first is harmless: what Visit marks depends on the grids, not on
        // the order of visits.
        const std::int64_t cell = pending.back();
        pending.pop_back();
        const int r = static_cast<int>(cell / columnCount);
        const int c = static_cast<int>(cell % columnCount);
        // The first and last row were seeded in full, so only the rows between them are left to
        // reach.
        if (r - 1 >= 1 && r - 1 <= lastRow - 1)
            reach(r - 1, c);
        if (r + 1 >= 1 && r + 1 <= lastRow - 1)
            reach(r + 1, c);
        if (r >= 1 && r <= lastRow - 1) {
            if (c - 1 >= 1 && c - 1 <= lastColumn - 1)
                reach(r, c - 1);
            if (c + 1 >= 1 && c + 1 <= lastColumn - 1)
                reach(r, c + 1);
        }
    }
}

// The polar flood: across neighbouring rays at the same distance step and,
// unless the centre lies inside the area, along a ray between its ends.
void Skipper::FloodRotary()
{
    pending.clear();
    // Neighbouring rays can have different ranges, so a step sideways may land outside the next
    // ray's range.
    auto inColumn = [this](int r, int j) { return r >= FirstRow(j) && r <= LastRow(j) && r >= 0 && r < rowCount; };
    auto reach = [&](int r, int j) {
        if (inColumn(r, j) && Visit(r, j) && IsAtAmbient(r, j))
            pending.push_back(static_cast<std::int64_t>(r) * columnCount + j);
    };
    const int lastColumn = columnCount - 1;
    // With the centre inside, only each ray's last row is a border; otherwise both ends are, and
    // the first and last ray along their whole length.
    if (settings.centreInside) {
        for (int j = 0; j <= lastColumn; ++j)
            reach(LastRow(j), j);
    } else {
        for (int j = 0; j <= lastColumn; ++j) {
            if (j == 0 || j == lastColumn) {
                for (int r = FirstRow(j); r <= LastRow(j); ++r)
                    reach(r, j);
            } else {
                reach(FirstRow(j), j);
                reach(LastRow(j), j);
            }
        }
    }
    while (!pending.empty()) {
        const std::int64_t cell = pending.back();
        pending.pop_back();
        const int r = static_cast<int>(cell / columnCount);
        const int j = static_cast<int>(cell % columnCount);
        if (j - 1 >= 0)
            reach(r, j - 1);
        if (j + 1 <= lastColumn)
            reach(r, j + 1);
        if (!settings.centreInside) {
            // The ray's ends were seeded already. With rows 2 to 9, only 3 to 8 are reached this
            // way.
            if (r - 1 >= FirstRow(j) + 1 && r - 1 <= LastRow(j) - 1)
                reach(r - 1, j);
            if (r + 1 >= FirstRow(j) + 1 && r + 1 <= LastRow(j) - 1)
                reach(r + 1, j);
        }
    }
}

} // namespace kx
