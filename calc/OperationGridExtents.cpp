/*
 * Turns an operation's segment, part box and borders into grid cells, positions and index limits.
 * PrepareGridBox must come first for a Z-grid: it leaves gridBox and the X margins that
 * ComputeZGridLimits and GetGridClipCells read later. PrepareBorderCells fills the shared borders
 * record for unturned grids; with a strategy angle it stops early, and ComputeTurnedLimits
 * completes the record once the tool-centre grid has its size. GetToolCentreBorder and
 * GetTurnedLimits then hand the results to the slope step. Throughout, a cell lies at index times
 * grid distance minus origin, and for a turned grid anglePlus brings that point into the part's
 * frame.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "geometry/BoundingBox.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

// How far an operation's grids reach beyond its segment, which triangles the
// Z-grid sees, which border cells stay free of geometry and how the borders
// of the segment are treated.
namespace kx {

namespace {

// The box's corners brought into the tilted frame of the 5th axis (about Y),
// and the box of the result.
void TiltBox(const Operation& operation, BoundingBox& box)
{
    // All four X/Z corners are needed: after a tilt, any of them can hold the new minimum or
    // maximum. The empty box lets the first corner set every bound.
    BoundingBox tilted;
    tilted.SetEmpty();
    for (const double x : {box.minX, box.maxX})
        for (const double z : {box.minZ, box.maxZ}) {
            // ToTiltedFrame writes its result into its arguments, so each corner goes in as a
            // copy.
            double tx = x, tz = z;
            operation.ToTiltedFrame(&tx, &tz, 0.0, 0.0);
            tilted.minX = std::min(tilted.minX, tx);
            tilted.maxX = std::max(tilted.maxX, tx);
            tilted.minZ = std::min(tilted.minZ, tz);
            tilted.maxZ = std::max(tilted.maxZ, tz);
        }
    // Y is left alone, since a turn about Y does not change it.
    box.minX = tilted.minX;
    box.maxX = tilted.maxX;
    box.minZ = tilted.minZ;
    box.maxZ = tilted.maxZ;
}

} // namespace

// Gives, per side, how many ambient cells remain after those that already fit between segment and
// part edge. With a grid distance of 0.5, a low X margin of 1.2 takes ceil(2.4) = 3 cells; of 5
// ambient cells 2 are left. A margin wider than the ambient gives 0. The X margins are those
// PrepareGridBox stored, so it has to run before this.
void Operation::GetGridClipCells(int* minusX, int* minusY, int* plusX, int* plusY, bool unturned)
{
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    const bool bitmap = GetKind() == OperationKind_Bitmap;
    int mx0 = 0, mx1 = 0, my0 = 0, my1 = 0;
    // Operations that fail this test keep margins of 0, so their full ambient cell counts come
    // back.
    if (GetKind() == OperationKind_3D || (bitmap && GetGridCalculationFlag())) {
        SegmentBox box;
        GetSegmentBox(box);
        const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
        mx0 = static_cast<int>(std::ceil(gridMarginLowX / dx));
        mx1 = static_cast<int>(std::ceil(gridMarginHighX / dx));
        my0 = static_cast<int>(std::ceil((box.minY - partBox.minY) / dy));
        my1 = static_cast<int>(std::ceil((partBox.maxY - box.maxY) / dy));
        if (PartUsesRotationAxis())
            my0 = my1 = 0;
        else if (IsRotaryStrategy() || (UsesStrategyAngle() && !unturned))
            mx0 = mx1 = my0 = my1 = 0;
        // A segment that reaches beyond the part has a negative margin. A bitmap operation counts
        // it as 0; a 3D operation lets it add cells, so a margin of -2 with 3 ambient cells gives
        // 5.
        if (bitmap) {
            mx0 = std::max(mx0, 0);
            mx1 = std::max(mx1, 0);
            my0 = std::max(my0, 0);
            my1 = std::max(my1, 0);
        }
    }
    int a0, b0, a1, b1;
    GetAmbientCells(&a0, &b0, &a1, &b1, unturned);
    *minusX = mx0 <= a0 ? a0 - mx0 : 0;
    *plusX = mx1 <= a1 ? a1 - mx1 : 0;
    *minusY = my0 <= b0 ? b0 - my0 : 0;
    *plusY = my1 <= b1 ? b1 - my1 : 0;
    // For these strategies the result is 0 on every side, whatever the margins or unturned say.
    if (IsRotaryStrategy() || UsesStrategyAngle())
        *minusX = *minusY = *plusX = *plusY = 0;
}

// The border is half the cutter's grid, rounded up: 7 cells give 4, and 8 give 4 as well. A rotary
// strategy rounds X down instead and takes one cell more than half in Y, so 7 by 7 gives 3 and 4.
void Operation::GetCutterBorderCells(int* x, int* y)
{
    int cx, cy;
    GetCutterGridSize(&cx, &cy);
    if (IsRotaryStrategy()) {
        *x = cx / 2;
        *y = cy / 2 + 1;
        return;
    }
    *x = (cx + 1) / 2;
    *y = (cy + 1) / 2;
    // Round the axis the cutter's size does not set the Y border. Only a negative ambient count
    // does, with its sign turned; otherwise there is none.
    if (PartUsesRotationAxis()) {
        int a0, b0, a1, b1;
        GetAmbientCells(&a0, &b0, &a1, &b1, false);
        *y = b0 < 0 ? -b0 : 0;
    }
}

// Origins are subtracted from positions, so a smaller origin moves the grid's first cell inwards:
// cell 0 of the tool-centre grid lies where cell cx, cy of the Z-grid lies. gridOriginX and
// gridOriginY must be set before the call.
void Operation::GetToolCentreOrigin(double* x, double* y)
{
    int cx, cy;
    GetCutterBorderCells(&cx, &cy);
    *x = gridOriginX - GetGridDistanceX() * cx;
    *y = gridOriginY - GetGridDistanceY() * cy;
}

// Builds gridBox in steps whose order matters: segment box, thin slice on the axis, tilt, margins,
// cut to the part, then growth by the borders. The margins describe the uncut segment, and the
// growth must come after the cut or the cut would take it away again.
void Operation::PrepareGridBox()
{
    gridMarginLowX = 0.0;
    gridMarginHighX = 0.0;
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    int a0, b0, a1, b1;
    GetAmbientCells(&a0, &b0, &a1, &b1, false);
    int cx, cy;
    GetCutterGridSize(&cx, &cy);
    const bool tilted = GetUsed5thAxis();
    SegmentBox segmentBox;
    GetSegmentBox(segmentBox); // a bitmap operation's already lies relative to the part's translation
    // The tilt decides first, then a wrapped relief, then the plain part box. Without a part an
    // empty-constructed box stands in.
    BoundingBox partBox = tilted                   ? GetPartBoxUnderTilt()
                          : !wrappedRelief.empty() ? wrappedBox
                          : part                   ? part->GetPartBox()
                                                   : BoundingBox();
    BoundingBox& box = gridBox;
    box.SetMinMax(segmentBox.minX, segmentBox.minY, segmentBox.minZ, segmentBox.maxX, segmentBox.maxY,
                  segmentBox.maxZ);
    if (tilted)
        box.maxX = box.minX + GetTiltedSegmentSizeX();

    // A part on the rotation axis keeps a thin slice about the axis in Y.
    const bool onAxis = PartUsesRotationAxis();
    if (onAxis) {
        // The slice is as wide as the cutter's grid plus half a cell. With dy = 0.2 and cy = 10
        // the half width is 0.2 * 10.5 / 2 = 1.05, so Y runs from -1.05 to 1.05.
        const double halfWidth = dy * (cy + 0.5) / 2;
        box.minY = -halfWidth;
        box.maxY = halfWidth;
    }
    if (tilted) {
        // Both boxes go through the tilt, so that the margins and the cut below compare values of
        // one frame.
        TiltBox(*this, box);
        TiltBox(*this, partBox);
    }
    // Taken before the box is cut to the part: afterwards a segment reaching beyond the part would
    // no longer show as a negative margin.
    gridMarginLowX = box.minX - partBox.minX;
    gridMarginHighX = partBox.maxX - box.maxX;
    if (tilted)
        gridMarginHighX = std::max(gridMarginHighX, 0.0);
    box.minX = std::max(box.minX, partBox.minX);
    box.maxX = std::min(box.maxX, partBox.maxX);
    // The top rises to the part's top, so geometry above the segment still counts. The bottom
    // stays the segment's own.
    box.maxZ = std::max(box.maxZ, partBox.maxZ);
    // On the axis the box grows in X alone. Returning here keeps the slice from being cut to the
    // part's Y range or widened by borders.
    if (onAxis) {
        box.minX -= std::max(a0 * dx, 0.0);
        box.maxX += std::max(a1 * dx, 0.0);
        return;
    }

    box.minY = std::max(box.minY, partBox.minY);
    box.maxY = std::min(box.maxY, partBox.maxY);
    double marginLowX = std::max(a0 * dx, 0.0);
    double marginLowY = std::max(b0 * dy, 0.0);
    double marginHighX = std::max(a1 * dx, 0.0);
    double marginHighY = std::max(b1 * dy, 0.0);
    // With a strategy angle the ambient cell counts give way to the border sizes plus one tool
    // width; negative border sizes count as 0.
    if (usesStrategyAngle) {
        int method;
        double startX, startY, endX, endY;
        GetBordersize(&method, &startX, &startY, &endX, &endY);
        const double tool = GetToolWidth();
        marginLowX = std::max(startX, 0.0) + tool;
        marginLowY = std::max(startY, 0.0) + tool;
        marginHighX = std::max(endX, 0.0) + tool;
        marginHighY = std::max(endY, 0.0) + tool;
    }
    // Inverse milling takes one more cell on every side.
    if (inverseMilling) {
        box.minX -= dx;
        box.maxX += dx;
        box.minY -= dy;
        box.maxY += dy;
    }
    box.minX -= marginLowX;
    box.minY -= marginLowY;
    box.maxX += marginHighX;
    box.maxY += marginHighY;
    if (usesStrategyAngle) {
        const double t = GetStrategyParallelAngle() * kDegToRad;
        // These are the width and height of the box round one turned cell. With dx = dy = 0.1 at
        // 45 degrees both are about 0.141, and each side moves out by that much.
        const double growX = dx * std::cos(t) + dy * std::sin(t);
        const double growY = dy * std::cos(t) + dx * std::sin(t);
        box.minX -= growX;
        box.maxX += growX;
        box.minY -= growY;
        box.maxY += growY;
    }
}

// Starts from a fresh record, so nothing of an earlier calculation survives an early return. Sides
// are stored in the order low X, low Y, high X, high Y, the order every user of the record relies
// on.
void Operation::PrepareBorderCells()
{
    borders = BorderRecord();
    const int code = GetStrategy();
    if (code == Strategy_SpiralIn || code == Strategy_SpiralOut || IsRotaryStrategy())
        return;

    int a0, b0, a1, b1;
    GetAmbientCells(&a0, &b0, &a1, &b1, false);
    int gx, gy;
    GetZGridDimensions(&gx, &gy, false);
    SegmentBox box;
    GetSegmentBox(box);
    const double sx = GetSegmentSizeX();
    const double sy = box.maxY - box.minY;
    const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    int method;
    double startX, startY, endX, endY;
    GetBordersize(&method, &startX, &startY, &endX, &endY);
    // The last argument says whether the segment ends exactly at the part's edge. The comparison
    // is exact, so a side counts only when both boxes hold the same value.
    borders.sideMode[0] = GetBorderCellState(startX, sx, gx, dx, true, box.minX == partBox.minX);
    borders.sideMode[1] = GetBorderCellState(startY, sy, gy, dy, true, box.minY == partBox.minY);
    borders.sideMode[2] = GetBorderCellState(endX, sx, gx, dx, false, box.maxX == partBox.maxX);
    borders.sideMode[3] = GetBorderCellState(endY, sy, gy, dy, false, box.maxY == partBox.maxY);
    // The side modes are kept, but the widths stay at their defaults: for a turned grid
    // ComputeTurnedLimits finds a wall offset per row and column instead.
    if (UsesStrategyAngle())
        return;
    ComputeBorderWidths(true, true, true, true);
    // Rounding residue must not count as a width, or it alone would make the borders active below.
    for (double& width : borders.width)
        if (std::fabs(width) < 1e-6)
            width = 0.0;
    // Round the axis the first and last angle columns stand at the angle
    // range's ends, sliced there: their heights need no slope.
    if (PartUsesRotationAxis()) {
        borders.width[1] = 0.0;
        borders.width[3] = 0.0;
    }
    borders.active = std::any_of(std::begin(borders.width), std::end(borders.width), [](double w) { return w != 0.0; });
}

namespace {

// From v up to the next multiple of d; remainders below 1e-6 count as 0.
double UpToMultiple(double v, double d)
{
    // fmod keeps the sign of v, so for v = -0.3 and d = 0.5 the remainder is -0.3 and the way up
    // to 0 is 0.3. For v = 0.7 it is 0.2, and 0.3 is left to 1.0.
    double r = std::fmod(v, d);
    if (std::fabs(r) < 1e-6)
        r = 0.0;
    if (v < 0)
        return -r;
    // The outer fmod turns a full step d into 0 when v already is a multiple. The check after it
    // catches a remainder just under d, as fmod(1.0, 0.1) gives in floating point.
    double w = std::fmod(d - r, d);
    if (std::fabs(w) < 1e-6)
        w = 0.0;
    return w;
}

// The end side's width: how far the last cell boundary lies inside the
// border's outer edge; none below 0.01.
double EndWidth(double size, double border, double d)
{
    // With size 10, no border and d = 0.4, u is 10.20001, the remainder 0.20001 and the result
    // about -0.2. End widths are thus zero or negative, while UpToMultiple gives the start sides
    // zero or positive ones.
    const double u = size + 1e-5 + border + d / 2;
    const double rest = d - std::fmod(u, d);
    return rest < 0.01 ? 0.0 : -rest;
}

} // namespace

// Recomputes the sides asked for and leaves the other widths as they were. Both ends add half a
// cell: with startX = 1 and dx = 0.5 the low X width is the way from 1.25 to 1.5, so 0.25.
void Operation::ComputeBorderWidths(bool minusX, bool minusY, bool plusX, bool plusY)
{
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    int method;
    double startX, startY, endX, endY;
    GetBordersize(&method, &startX, &startY, &endX, &endY);
    SegmentBox box;
    GetSegmentBox(box);
    if (minusX)
        borders.width[0] = UpToMultiple(startX + dx / 2, dx);
    if (minusY)
        borders.width[1] = UpToMultiple(startY + dy / 2, dy);
    if (plusX)
        borders.width[2] = EndWidth(GetSegmentSizeX(), endX, dx);
    if (plusY)
        borders.width[3] = EndWidth(box.maxY - box.minY, endY, dy);
}

// A turned grid covers more than the part's box. Each cell is brought into the part's frame, and
// those outside the box, grown by half a turned cell, drop to the ambient level. This needs the
// finished heights and the grid's origin, so it follows the Z-grid's calculation.
void Operation::TrimTurnedZGrid()
{
    if (!zGrid || !part)
        return;
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    const double t = GetStrategyParallelAngle() * kDegToRad;
    const double f = std::cos(t) * dx / 2 + std::sin(t) * dy / 2;
    const double g = std::cos(t) * dy / 2 + std::sin(t) * dx / 2;
    BoundingBox box = part->GetPartBox();
    box.minX -= f;
    box.maxX += f;
    box.minY -= g;
    box.maxY += g;
    const double ambient = GetAmbientLevel();
    OperationZGrid& grid = *zGrid;
    // Cells lowered to the ambient level no longer lie below their planes.
    grid.DropPlanes();
    for (int i = 0; i < grid.GetRowCount(); ++i) {
        double* row = grid.Row(i);
        for (int j = 0; j < grid.GetColumnCount(); ++j) {
            // Such a cell has nothing to lose, so the transform is spared.
            if (row[j] == ambient)
                continue;
            Point2D p(i * dx - gridOriginX, j * dy - gridOriginY);
            p.Transform(anglePlus);
            if (!box.ContainsXY(p.x, p.y))
                row[j] = ambient;
        }
    }
}

namespace {

// Marks a wall offset not yet set; ComputeTurnedLimits replaces every one left over by 0 before it
// returns.
constexpr double kNoWall = std::numeric_limits<double>::max();

// The border wall offset (X, Y) of a cell whose limit a side of the working
// area decides: an X side at distance q = side - P.x, or a Y side at q =
// side - P.y. The wall runs along the turned rows where the side is crossed
// within one cell, across them otherwise.
void WallOffset(bool xSide, double q, double cell, double angle, double& wallX, double& wallY)
{
    const double c = std::cos(angle);
    const double along = std::tan(angle);
    const double across = std::tan(kPi / 2 - angle);
    // At 30 degrees with a cell of 1, a side at q = 0.5 gives 0.577, within the cell, and an X
    // side yields the wall (0.5, 0.289). At q = 0.9 it gives 1.039, beyond the cell, and the wall
    // becomes (0.9, -1.559).
    const bool withinCell = cell > std::fabs(q) / c;
    if (xSide) {
        wallX = q;
        wallY = withinCell ? q * along : -(q * across);
    } else {
        wallY = q;
        wallX = withinCell ? -(q * along) : q * across;
    }
}

} // namespace

// Walks the tool-centre grid and looks only at cells in a narrow ring round the working area. For
// each row and column the outermost ring cells become its limits, with a wall offset back to the
// side that decided. It needs the tool-centre grid's size, so interGrid must be initialised first.
void Operation::ComputeTurnedLimits()
{
    // Set here because PrepareBorderCells returns before it for turned grids. With a freeform
    // segment limits are still found, but no walls.
    borders.active = !HasFreeformSegment();
    const int rows = interGrid ? interGrid->GetRowCount() : 0;       // X indices
    const int columns = interGrid ? interGrid->GetColumnCount() : 0; // Y indices
    IntArray* tables[4] = {&turnedFirstX, &turnedLastX, &turnedFirstY, &turnedLastY};
    for (int k = 0; k < 4; ++k) {
        // The first two tables hold X indices and have one entry per Y index; the other two are
        // the reverse. An entry of -1 means that no cell has reached it.
        const int n = k < 2 ? columns : rows;
        tables[k]->Create(n, -1, true);
        turnedWallX[k].Create(n, kNoWall, true);
        turnedWallY[k].Create(n, kNoWall, true);
    }

    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    const double t = GetStrategyParallelAngle() * kDegToRad;
    SegmentBox segmentBox;
    GetSegmentBox(segmentBox);
    BoundingBox work;
    work.SetMinMax(segmentBox.minX, segmentBox.minY, segmentBox.minZ, segmentBox.maxX, segmentBox.maxY,
                   segmentBox.maxZ);
    if (inverseMilling && part) {
        const BoundingBox partBox = part->GetPartBox();
        // Mirrored before the borders are added, so startY still widens the low Y side and endY
        // the high one.
        work.MirrorY((partBox.minY + partBox.maxY) / 2);
    }
    int method;
    double startX, startY, endX, endY;
    GetBordersize(&method, &startX, &startY, &endX, &endY);
    work.minX -= startX;
    work.maxX += endX;
    work.minY -= startY;
    work.maxY += endY;
    BoundingBox outer = work;
    // The ring is as wide as the larger projection of a cell's sides: with dx = dy = 0.1 at 30
    // degrees, 0.087 rather than 0.05.
    const double j = std::fabs(std::max(std::cos(t) * dx, std::sin(t) * dy));
    const double i = std::fabs(std::max(std::cos(t) * dy, std::sin(t) * dx));
    outer.minX -= j;
    outer.maxX += j;
    outer.minY -= i;
    outer.maxY += i;

    double ox, oy;
    GetToolCentreOrigin(&ox, &oy);
    const bool walls = borders.active;
    // Table k takes index value at entry when better is true; the wall comes
    // from the side that decides: primary when P lies beyond it, else the
    // other.
    auto take = [&](int k, int entry, int value, bool better, bool xPrimary, bool beyondPrimary, double primary,
                    double secondary, const Point2D& p) {
        IntArray& table = *tables[k];
        // The test for -1 is needed for the first-index tables: no index is smaller than -1, so
        // without it they would never take a value.
        if (!(table.Get(entry) == -1 || better))
            return;
        table.Set(entry, value);
        if (!walls)
            return;
        // An X-primary table passed beyond its primary side, or a Y-primary one passed beyond its
        // other side, is decided by an X side; the two remaining cases by a Y side.
        const bool xSide = beyondPrimary == xPrimary;
        const double side = beyondPrimary ? primary : secondary;
        // Positive beyond a low side and negative beyond a high one, so the offset leads from the
        // cell back to the side.
        const double q = side - (xSide ? p.x : p.y);
        double wx, wy;
        WallOffset(xSide, q, xSide ? dx : dy, t, wx, wy);
        turnedWallX[k].Set(entry, wx);
        turnedWallY[k].Set(entry, wy);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            Point2D p(r * dx - ox, c * dy - oy);
            p.Transform(anglePlus);
            if (!outer.ContainsXY(p.x, p.y) || work.ContainsXY(p.x, p.y))
                continue;
            const bool lowX = p.x < work.minX, highX = p.x > work.maxX;
            const bool lowY = p.y < work.minY, highY = p.y > work.maxY;
            // The pairs of sides suit a turn between 0 and 90 degrees, where a line of rising X
            // index enters through low X or low Y and leaves through high X or high Y. A line of
            // rising Y index enters through low Y or high X. A corner cell can serve several
            // tables.
            if (lowX || lowY)
                take(0, c, r, r < turnedFirstX.Get(c), true, lowX, work.minX, work.minY, p);
            if (highX || highY)
                take(1, c, r, r > turnedLastX.Get(c), true, highX, work.maxX, work.maxY, p);
            if (highX || lowY)
                take(2, r, c, c < turnedFirstY.Get(r), false, lowY, work.minY, work.maxX, p);
            if (lowX || highY)
                take(3, r, c, c > turnedLastY.Get(r), false, highY, work.maxY, work.minX, p);
        }

    // The tool-centre grid's ranges come from the limits found, before the
    // entries no cell reached take their default indices.
    if (interGrid)
        SetToolCentreLimits(interGrid->ColumnRowFirst(), interGrid->ColumnRowLast(), interGrid->RowColumnFirst(),
                            interGrid->RowColumnLast());
    // Entries still at -1 now open to the full range, and unset walls become 0, because
    // GetTurnedLimits passes these tables on as they are.
    for (int k = 0; k < 4; ++k) {
        const int last = (k < 2 ? rows : columns) - 1;
        const bool first = k == 0 || k == 2;
        for (int e = 0; e < tables[k]->GetCount(); ++e) {
            if (tables[k]->Get(e) == -1)
                tables[k]->Set(e, first ? 0 : std::max(last, 0));
            if (turnedWallX[k].Get(e) == kNoWall)
                turnedWallX[k].Set(e, 0.0);
            if (turnedWallY[k].Get(e) == kNoWall)
                turnedWallY[k].Set(e, 0.0);
        }
    }
}

// Each limit cell widens both the range of its row and that of its column: a limit at X 3, Y 7
// makes row 3 include 7 and column 7 include 3. It reads -1 as "not reached", so it must run
// before ComputeTurnedLimits fills in the defaults.
void Operation::SetToolCentreLimits(IntArray& xFirst, IntArray& xLast, IntArray& yFirst, IntArray& yLast) const
{
    const int lastX = yFirst.GetCount() - 1; // one entry per X index
    const int lastY = xFirst.GetCount() - 1; // one entry per Y index
    // Empty ranges (first above last) to start with: a row or column that no
    // limit reaches lies wholly beyond the working area and its border, and
    // nothing on it is cut.
    xFirst.Fill(std::max(lastX, 0));
    xLast.Fill(0);
    yFirst.Fill(std::max(lastY, 0));
    yLast.Fill(0);
    auto widen = [&](int x, int y) {
        // With no cells the upper bound would be -1, and std::clamp is undefined when its bounds
        // are reversed.
        if (lastX < 0 || lastY < 0)
            return;
        x = std::clamp(x, 0, lastX);
        y = std::clamp(y, 0, lastY);
        yFirst.Set(x, std::min(yFirst.Get(x), y));
        yLast.Set(x, std::max(yLast.Get(x), y));
        xFirst.Set(y, std::min(xFirst.Get(y), x));
        xLast.Set(y, std::max(xLast.Get(y), x));
    };
    for (const IntArray* table : {&turnedFirstY, &turnedLastY})
        for (int i = 0; i < table->GetCount(); ++i)
            if (table->Get(i) != -1)
                widen(i, table->Get(i));
    for (const IntArray* table : {&turnedFirstX, &turnedLastX})
        for (int j = 0; j < table->GetCount(); ++j)
            if (table->Get(j) != -1)
                widen(table->Get(j), j);
}

// Copies the record as it stands, so for a turned grid it has to be called after
// ComputeTurnedLimits has decided whether the borders are active.
ToolCentreBorder Operation::GetToolCentreBorder() const
{
    ToolCentreBorder border;
    border.active = borders.active;
    for (int k = 0; k < 4; ++k) {
        border.width[k] = borders.width[k];
        border.sideClear[k] = borders.sideClear[k];
        border.sideMode[k] = borders.sideMode[k];
    }
    return border;
}

// Hands out pointers to the operation's own tables, not copies: they hold only while the operation
// lives, and another ComputeTurnedLimits changes what they show.
TurnedLimits Operation::GetTurnedLimits() const
{
    TurnedLimits limits;
    limits.firstX = &turnedFirstX;
    limits.lastX = &turnedLastX;
    limits.firstY = &turnedFirstY;
    limits.lastY = &turnedLastY;
    for (int k = 0; k < 4; ++k) {
        limits.wallX[k] = &turnedWallX[k];
        limits.wallY[k] = &turnedWallY[k];
    }
    limits.angleCos = std::cos(GetStrategyParallelAngle() * kDegToRad);
    return limits;
}

// Finds the X range of each Y index by testing cells against gridBox, then derives the Y range of
// each X index from those ranges without testing cells again. The caller's origin must be the one
// the grid was calculated with.
void Operation::ComputeZGridLimits(const OperationZGrid& grid, IntArray& xFirst, IntArray& xLast, IntArray& yFirst,
                                   IntArray& yLast, double originX, double originY)
{
    BoundingBox box = gridBox;
    if (inverseMilling && part) {
        const BoundingBox partBox = part->GetPartBox();
        box.MirrorY((partBox.minY + partBox.maxY) / 2);
    }
    const int nx = grid.GetRowCount();
    const int ny = grid.GetColumnCount();
    const double dx = GetGridDistanceX();
    const double dy = GetGridDistanceY();
    auto inside = [&](int i, int j) {
        Point2D p(i * dx - originX, j * dy - originY);
        p.Transform(anglePlus);
        return box.ContainsXY(p.x, p.y);
    };
    for (int j = 0; j < ny && j < xFirst.GetCount(); ++j) {
        int first = -1;
        for (int i = 0; i < nx && first < 0; ++i)
            if (inside(i, j))
                first = i;
        int last = first;
        // Searching from the far end is enough, since a straight line crosses a box in one
        // unbroken stretch.
        for (int i = nx - 1; first >= 0 && i > first; --i)
            if (inside(i, j)) {
                last = i;
                break;
            }
        // A line that misses the box gets the range 0 to 0.
        xFirst.Set(j, std::max(first, 0));
        xLast.Set(j, std::max(last, 0));
    }
    const int rows = std::min(ny, xFirst.GetCount());
    // The first two loops drop end columns whose range starts after i, the next two those whose
    // range ended before it. With X ranges 2-3, 1-4, 0-5 and 0-2, i = 4 drops the first and the
    // last column and gives 1 to 2.
    for (int i = 0; i < nx && i < yFirst.GetCount(); ++i) {
        int first = 0;
        int last = rows - 1;
        for (int j = 0; j < rows && xFirst.Get(j) > i; ++j)
            ++first;
        for (int j = rows - 1; j >= first && xFirst.Get(j) > i; --j)
            --last;
        // Ranges of a single index are not dropped here, which includes the 0 to 0 of a line that
        // misses the box.
        for (int j = 0; j < rows && xLast.Get(j) < i && xLast.Get(j) > xFirst.Get(j); ++j)
            ++first;
        for (int j = rows - 1; j >= first && last > first && xLast.Get(j) < i && xLast.Get(j) > xFirst.Get(j); --j)
            --last;
        yFirst.Set(i, first);
        yLast.Set(i, last);
    }
}

} // namespace kx
