/*
 * Builds the movements of toolpaths laid out in rays about a centre, where a grid column is a ray
 * and a grid row a distance along it. After Setup, Calculate walks the passes; HandlePoint turns a
 * cell's height into cuts, retracts and links, mostly through PlacePassPoint, which works from the
 * last stored move. ReduceLifts can replace lifts in the list by lower links. PolarWallSteps takes
 * the rays' height slices one by one and records which straight moves between cells stay above the
 * ground; AddWallCorners then asks it and splits the sloping moves it cannot clear.
 */
#include "calc/Toolpath3DRound_Base.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/Twister.h"
#include "common/ProgressObserver.h"
#include "common/Tolerance.h"
#include "geometry/TransformationMatrix.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

// Compares in 16 bits because FillMovement stores the cell that way: an index below zero or above
// 65535 would otherwise not equal its own stored value.
bool AtCell(const CUTTERMOVEMENT& m, int row, int column)
{
    return m.gridRow == static_cast<std::uint16_t>(row) && m.gridColumn == static_cast<std::uint16_t>(column);
}

} // namespace

Toolpath3DRound_Base::Toolpath3DRound_Base(Operation* owner)
    : Toolpath3D_Base(owner)
{
}

Toolpath3DRound_Base::~Toolpath3DRound_Base() = default;

// The base setup runs first, so the move types and the clearance height written here have the last
// word.
void Toolpath3DRound_Base::Setup(InterZGrid* grid, double lowest, double top)
{
    Toolpath3D_Base::Setup(grid, lowest, top);
    feedMoveType = 0;
    rapidMoveType = 1;
    // This type is a request to PlacePassPoint and TryLink, which turn it into feedMoveType before
    // the move is stored.
    layerTopMoveType = 5;
    approachMoveType = 4;
    isRotary = false;
    isTilted = false;

    const Twister& layout = *operation->GetTwister();
    boxShiftX = layout.GetBoxShiftX();
    boxShiftY = layout.GetBoxShiftY();
    negSegmentMinX = -operation->GetSegmentMinX();
    negSegmentMinY = -operation->GetSegmentMinY();
    const Part* part = operation->GetPart();
    inverseMilling = part != nullptr && part->GetInverseMilling();
    segmentSizeY = operation->GetSegmentMaxY() - operation->GetSegmentMinY();
    // These tables are indexed by ray, the grid column. The cell numbers in them count along the
    // ray, and subtracting minFirstCell gives the grid row.
    firstCell = layout.FirstCells();
    lastCell = layout.LastCells();
    cellFirstRay = layout.CellFirstRays();
    cellLastRay = layout.CellLastRays();
    spiralOffset = layout.SpiralOffsets();
    angles = layout.Angles();
    rayMatrices = layout.RayMatrices();
    rayOrderFlag = layout.GetRayOrderFlag();
    passOrderFlag = layout.GetPassOrderFlag();
    centreInside = layout.IsCentreInside();
    spiral = layout.IsSpiral();
    coverCorners = layout.CoversCorners();
    lastRayIndex = layout.GetRayCount() - 1;
    minDistance = layout.GetMinDistance();
    centreX = layout.GetCentre().x;
    centreY = layout.GetCentre().y;
    minFirstCell = layout.GetMinFirstCell();
    maxLastCell = layout.GetMaxLastCell();
    firstRay = layout.GetFirstRay();
    lastRay = layout.GetLastRay();
    currentFeed = 1.0f;
    hasPrevious = hasNext = false;
    // With a top above the clearance height, rapids could meet the part, so the clearance rises to
    // the free movement height if that is higher. It is not lowered here.
    if (top > clearanceHeight && effectiveFreeMovementHeight > clearanceHeight)
        clearanceHeight = effectiveFreeMovementHeight;
}

// Cancellations and failures arrive as ToolpathCalculationException; the partial list is then
// cleared and the exception's code returned. Other exceptions, such as std::bad_alloc, pass on to
// the caller.
int Toolpath3DRound_Base::Calculate(double progressStart, double progressEnd)
{
    ClearMovements();
    try {
        BeginCalculation();
        layerCount = GetLayerCount();
        if (layerCount < 1)
            return kCalculationNoValidToolpath;
        WalkPasses(progressStart, progressEnd);
        EndCalculation();
    } catch (const ToolpathCalculationException& e) {
        ClearMovements();
        return e.code;
    }
    return kCalculationDone;
}

void Toolpath3DRound_Base::BeginLayer(int layer)
{
    Toolpath3D_Base::BeginLayer(layer);
}

// The indexes are not checked, so the row must already lie within the grid, as MaxAlongRay ensures
// by clamping.
double Toolpath3DRound_Base::Height(int row, int column) const
{
    return toolCentreGrid->Row(row)[column];
}

// Throwing lets a cancellation leave WalkPasses from whatever depth and end in Calculate's catch.
void Toolpath3DRound_Base::AdvanceProgress(double step)
{
    progressPosition += step;
    if (observer && !observer->SetProgress(static_cast<int>(progressPosition)))
        throw ToolpathCalculationException{kCalculationCancelled};
}

// With minFirstCell at 3, row 2 is cell 5, which a ray covering cells 4 to 9 reaches.
bool Toolpath3DRound_Base::RayReachesRow(int column, int row) const
{
    const int step = row + minFirstCell;
    // The column tests come first because they guard the table lookups after them.
    return column >= firstRay && column <= lastRay && step >= firstCell[column] && step <= lastCell[column];
}

// Places the cell on an unturned ray, turns it by the ray's matrix and moves it to the centre.
// With a spacing of 0.5, a minimum distance of 2 and no spiral offset, row 4 lies at distance 4. Y
// is subtracted, which is why MaxAlongPolarPath negates the angles.
void Toolpath3DRound_Base::CellToTwisterXY(int row, int column, double& x, double& y) const
{
    double px = row * gridSpacingX + minDistance + spiralOffset[column];
    double py = 0.0;
    rayMatrices[column].Transform2D(px, py);
    x = px + centreX;
    y = centreY - py;
}

void Toolpath3DRound_Base::RoundGridToXY(int row, int column, double& x, double& y) const
{
    CellToTwisterXY(row, column, x, y);
    x += negSegmentMinX;
    y += negSegmentMinY;
    // Mirroring needs Y measured from the segment's lower edge, so it stands between the segment
    // shift and the box shift. In a segment 30 high, Y 5 becomes 25.
    if (inverseMilling)
        y = segmentSizeY - y;
    x += boxShiftX;
    y += boxShiftY;
}

// Inverts the distance formula of CellToTwisterXY: with a spacing of 0.5, a minimum distance of 2
// and no offset, distance 4.2 gives 4.4 and so rows 4 and 5. A distance exactly on a cell gives
// equal rows. Neither is held to the ray's range; MaxAlongRay does that.
void Toolpath3DRound_Base::DistanceToCells(double distance, int column, int& low, int& high) const
{
    const double q = (distance - spiralOffset[column] - minDistance) / gridSpacingX;
    low = static_cast<int>(std::floor(q));
    high = static_cast<int>(std::ceil(q));
}

float Toolpath3DRound_Base::FeedFor(double z) const
{
    return DoubleEqual(z, clearanceHeight) ? 1.0f : currentFeed;
}

// Takes the factor for the deeper of two cuts, from e down to f and from d down to z; in fresh
// material both start at the layer top. For a fresh layer from 0 to -2, z = -3 is raised to -2 and
// f = -1 stays, so the depths are 2 and 1, and 2 decides.
float Toolpath3DRound_Base::FeedForDepths(double z, double f, double d, double e, bool fresh) const
{
    z = std::max(z, layerBottom);
    f = std::max(f, layerBottom);
    const double depth1 = (fresh ? layerTop : std::max(e, layerBottom)) - f;
    const double depth2 = (fresh ? layerTop : std::max(d, layerBottom)) - z;
    return GetFeedFactorForDepth(std::max(depth1, depth2));
}

void Toolpath3DRound_Base::FillMovement(CUTTERMOVEMENT& m, int row, int column, double x, double y, double z,
                                        std::int32_t moveType, float feedFactor) const
{
    m.x = x;
    m.y = y;
    m.z = z;
    m.feedFactor = feedFactor;
    m.moveType = moveType;
    m.gridRow = static_cast<std::uint16_t>(row);
    m.gridColumn = static_cast<std::uint16_t>(column);
    m.layer = currentLayer;
    m.padding = 0;
}

// PlacePassPoint and BridgeGap take the last* fields as the cutter's present place, so a move
// appended without them would leave those methods with a stale position.
void Toolpath3DRound_Base::AppendAndRemember(const CUTTERMOVEMENT& m, int row, int column)
{
    AppendMovement(m);
    lastRow = row;
    lastColumn = column;
    lastX = m.x;
    lastY = m.y;
    lastZ = m.z;
}

// Appends without PlacePassPoint's checks for duplicates, redundant points and links, which is
// what makes it usable from within that method.
void Toolpath3DRound_Base::AddMoveAt(int row, int column, double z, std::int32_t moveType, float feedFactor)
{
    double x, y;
    RoundGridToXY(row, column, x, y);
    CUTTERMOVEMENT m;
    FillMovement(m, row, column, x, y, z, moveType, feedFactor);
    AppendAndRemember(m, row, column);
}

void Toolpath3DRound_Base::AddRapidAtClearance(int row, int column)
{
    AddMoveAt(row, column, clearanceHeight, rapidMoveType, 1.0f);
}

// Adds a point of a pass together with the descent needed to reach it, and returns false if the
// cutter is already there with a matching move type. WallCrossing relies on that answer to know
// whether there is a new move to shift.
bool Toolpath3DRound_Base::PlacePassPoint(int row, int column, double z, std::int32_t moveType, bool noLink)
{
    const float feed = FeedFor(z);
    double x, y;
    RoundGridToXY(row, column, x, y);
    CUTTERMOVEMENT m;
    FillMovement(m, row, column, x, y, z, moveType, feed);
    const std::int32_t compareType = moveType == layerTopMoveType ? feedMoveType : moveType;

    std::int64_t n = GetMovementCount();
    // The new point may make the last stored one needless between its neighbours. That one goes
    // before the duplicate test, which has to look at the move that stays.
    if (n >= 2 && IsRedundantMiddle(movements[n - 2], m, movements[n - 1])) {
        movements.RemoveLast();
        --n;
    }
    if (n > 0) {
        const CUTTERMOVEMENT& last = movements[n - 1];
        if (DoubleEqual(m.x, last.x) && DoubleEqual(m.y, last.y) && DoubleEqual(m.z, last.z) &&
            (last.moveType == m.moveType || last.moveType == compareType))
            return false;
    }
    // May replace a lift and travel at the end of the list by a low link, and may change the type
    // of m.
    if (!noLink)
        LinkToMove(m, compareType, feed);
    // The rapid down stops minimumLift above the layer top, or above the point itself once that
    // reaches this level. With the layer top at 0, a lift of 1 and z at -3, it stops at 1, goes on
    // to 0 as an approach move if reducedFeed is set, and cuts from there. For z at 4 it stops at
    // 5.
    if (lastZ >= clearanceHeight && m.z < clearanceHeight) {
        const double t = layerTop;
        const double l = minimumLift;
        if (t + l > m.z) {
            AddMoveAt(row, column, std::min(t + l, clearanceHeight), rapidMoveType, 1.0f);
            if (reducedFeed && t > z)
                AddMoveAt(row, column, t, approachMoveType, 1.0f);
        } else {
            AddMoveAt(row, column, std::min(clearanceHeight, l + std::max(m.z, t)), rapidMoveType, 1.0f);
        }
    }
    if (m.moveType == layerTopMoveType)
        m.moveType = feedMoveType;
    AppendAndRemember(m, row, column);
    return true;
}

// Lifts over the cell the cutter stands at before travelling to the new one, so the travel itself
// runs level. The result is that of PlacePassPoint: false if the cutter was already there.
bool Toolpath3DRound_Base::RetractTo(int row, int column, bool toFreeHeight)
{
    const double h = toFreeHeight ? effectiveFreeMovementHeight : clearanceHeight;
    const std::int64_t n = GetMovementCount();
    if (n > 0 && !AtCell(movements[n - 1], row, column)) {
        // Copied, because the calls below change the list that a reference would point into.
        const CUTTERMOVEMENT last = movements[n - 1];
        if (last.z == h) {
            if (n >= 2) {
                const CUTTERMOVEMENT& p = movements[n - 2];
                // The move before is also up at this height over yet another cell, so the stop
                // between is dropped and one travel remains.
                if (!AtCell(p, row, column) && !SameCell(p, last) && p.z >= h)
                    movements.RemoveLast();
            }
        } else if (effectiveFreeMovementHeight > last.z) {
            PlacePassPoint(last.gridRow, last.gridColumn, h, rapidMoveType, false);
        }
    }
    return PlacePassPoint(row, column, h, rapidMoveType, false);
}

// Returns true just for the call that starts the pass. SkipCheck then leaves out its bridge, since
// the retract has already brought the cutter over the cell.
bool Toolpath3DRound_Base::StartPass(int row, int column, double z)
{
    if (passStarted)
        return false;
    if (atStart)
        AddRapidAtClearance(row, column);
    prevRow = row;
    prevColumn = column;
    prevZ = z;
    RetractTo(row, column, false);
    passStarted = true;
    return true;
}

// Returns true for a skipped cell, which gets no move. At the first cell after a gap BridgeGap
// leads the cutter across, and bridgedGap tells HandlePoint that the cutter did not come from the
// previous cell.
bool Toolpath3DRound_Base::SkipCheck(int row, int column, double z, bool noBridge)
{
    bridgedGap = false;
    const Skipper& skipper = toolCentreGrid->GetSkipper();
    if (!skipper.AnySkipped())
        return false;
    if (skipper.IsSkipped(row, column)) {
        prevSkipped = true;
        return true;
    }
    if (!noBridge && prevSkipped && !StartPass(row, column, z)) {
        BridgeGap(row, column, z, feedMoveType);
        bridgedGap = true;
    }
    prevSkipped = false;
    return false;
}

// Crosses to the new cell low if FindLinkHeights allows it, and otherwise by way of clearance
// height, returning true for the latter. The point at z is left to the caller. With lastZ at -2, z
// at -3 and link heights of -1, two moves at -1 are added, one over each cell.
bool Toolpath3DRound_Base::BridgeGap(int row, int column, double z, std::int32_t moveType)
{
    double h1, h2;
    if (lastRow != kNoMovement &&
        FindLinkHeights(lastRow, lastColumn, lastZ, row, column, z, layerBottom, *toolCentreGrid, h1, h2, true)) {
        const int fromRow = lastRow, fromColumn = lastColumn;
        if (h1 > lastZ)
            AddMoveAt(fromRow, fromColumn, h1, moveType, 1.0f);
        if (h2 > z)
            AddMoveAt(row, column, h2, moveType, 1.0f);
        return false;
    }
    if (lastRow != kNoMovement)
        AddRapidAtClearance(lastRow, lastColumn);
    AddRapidAtClearance(row, column);
    return true;
}

// Leaves or enters the cut where the straight line between the two cells passes height h, instead
// of over either cell. Going up, the cutter feeds to that point and retracts there; going down, it
// comes down at that point.
void Toolpath3DRound_Base::WallCrossing(int row, int column, double z, int otherRow, int otherColumn, double otherZ,
                                        bool upward, bool allowFreeHeight)
{
    const double h = minimumLift + segmentTop + roughingSkin;
    double x1, y1, x2, y2;
    RoundGridToXY(row, column, x1, y1);
    RoundGridToXY(otherRow, otherColumn, x2, y2);
    // With the other cell at -2, this one at 8 and h at 3, v is 0.5 and the crossing lies halfway.
    // Equal heights would divide by zero, so they take the other cell's position.
    const double v = z != otherZ ? (h - otherZ) / (z - otherZ) : 0.0;
    const double cx = x2 + v * (x1 - x2);
    const double cy = y2 + v * (y1 - y2);
    const bool free = allowFreeHeight && aboveClearance;
    if (upward) {
        if (!PlacePassPoint(otherRow, otherColumn, h, feedMoveType, false))
            return;
        // Shifting afterwards changes only the coordinates; the move keeps the other cell's grid
        // position, by which AtCell still finds it.
        SetLastMovementXY(cx, cy);
        if (RetractTo(otherRow, otherColumn, free)) {
            SetLastMovementXY(cx, cy);
        } else {
            // No retract was added, so the move at h is taken back and the point is cut directly.
            movements.RemoveLast();
            PlacePassPoint(row, column, z, feedMoveType, false);
        }
        return;
    }
    if (!RetractTo(row, column, free))
        return;
    if (PlacePassPoint(row, column, h, layerTopMoveType, false)) {
        // The descent can consist of several moves at this cell. Each of them is shifted, so that
        // the cutter drops straight down at the crossing.
        for (std::int64_t i = GetMovementCount() - 1; i >= 0 && AtCell(movements[i], row, column); --i)
            SetMovementXY(i, cx, cy);
    } else {
        while (GetMovementCount() > 0 && AtCell(movements[GetMovementCount() - 1], row, column))
            movements.RemoveLast();
        PlacePassPoint(row, column, z, feedMoveType, false);
    }
}

// Decides what a cell's height means for the current layer: at or below the bottom the cut is held
// to the bottom, within the layer the surface is followed, and above it the cutter leaves or
// enters the cut. The previous and next neighbours must be set beforehand, since they choose
// between cutting on, climbing a wall and lifting.
void Toolpath3DRound_Base::HandlePoint(int row, int column, double z)
{
    if (SkipCheck(row, column, z, false))
        return;
    // After a bridge the cutter stands beyond the gap, so no wall may be worked out from the
    // previous cell.
    if (bridgedGap)
        hasPrevious = false;
    // Must come before the last move is looked up, because starting a pass appends moves.
    StartPass(row, column, z);

    // Whether the cutter already stands over this very cell: polar cells are
    // told apart by their grid position, not by coordinates.
    const CUTTERMOVEMENT* last = GetMovementCount() > 0 ? &movements[GetMovementCount() - 1] : nullptr;
    const bool atLast = last != nullptr && AtCell(*last, row, column);
    const double h = minimumLift + segmentTop + roughingSkin;
    const bool prevHigh = hasPrevious && prevZ > h;
    const bool curHigh = z > h;

    if (z <= layerBottom) {
        if (prevHigh && !atLast)
            WallCrossing(row, column, layerBottom, prevRow, prevColumn, prevZ, false, false);
        PlacePassPoint(row, column, layerBottom, feedMoveType, false);
        return;
    }
    if (z <= layerTop) {
        double top;
        if (prevHigh && !atLast)
            WallCrossing(row, column, z, prevRow, prevColumn, prevZ, false, false);
        else if (hasPrevious &&
                 FindVerticalPlaneTop(row, column, z, prevRow, prevColumn, prevZ, true, nextZ, layerBottom, top))
            PlacePassPoint(prevRow, prevColumn, top, feedMoveType, false);
        PlacePassPoint(row, column, z, feedMoveType, false);
        // The extra point over the next cell follows this one, as the one over the previous cell
        // came before it, which keeps the list in the order of travel.
        if (hasNext &&
            FindVerticalPlaneTop(row, column, z, nextRow, nextColumn, nextZ, hasPrevious, prevZ, layerBottom, top))
            PlacePassPoint(nextRow, nextColumn, top, feedMoveType, false);
        return;
    }

    // Lets the lifts at the ends of a pass go to the free movement height instead of the clearance
    // height.
    if (z > clearanceHeight && effectiveFreeMovementHeight > clearanceHeight)
        aboveClearance = true;
    const bool prevLow = hasPrevious && prevZ <= layerTop;
    const bool nextLow = hasNext && nextZ <= layerTop;
    if (!hasPrevious && !hasNext) {
        RetractTo(row, column, false);
    } else if (hasPrevious && hasNext) {
        // With both neighbours above the layer none of the branches below applies, and the cell
        // gets no move.
        bool wall = false;
        // A single cell rises out of the layer between two cells within it. Above h the cutter
        // climbs to the crossing and lifts; a lower one is simply cut over.
        if (prevLow && nextLow) {
            if (curHigh) {
                WallCrossing(row, column, z, prevRow, prevColumn, prevZ, true, false);
                RetractTo(row, column, false);
            } else {
                PlacePassPoint(row, column, z, feedMoveType, false);
            }
        } else if (prevLow) {
            // Leaving the cut: without a step the cutter lifts from its last move, with a wall it
            // lifts over the previous cell, and otherwise it first cuts up towards this cell.
            if (!IsVerticalPlaneStep(row, column, z, prevRow, prevColumn, prevZ, nextZ, toolAmbientLevel, wall)) {
                RetractTo(row, column, false);
            } else if (wall) {
                RetractTo(prevRow, prevColumn, false);
                RetractTo(row, column, false);
            } else {
                if (curHigh)
                    WallCrossing(row, column, z, prevRow, prevColumn, prevZ, true, false);
                else
                    PlacePassPoint(row, column, z, feedMoveType, false);
                RetractTo(row, column, false);
            }
        } else if (nextLow) {
            // Entering the cut: the cutter travels here at clearance height first. If there is a
            // step, it then goes on to the next cell and down to the layer top there in front of a
            // wall, or comes down at this cell unless that lies above h.
            RetractTo(row, column, false);
            if (IsVerticalPlaneStep(row, column, z, nextRow, nextColumn, nextZ, prevZ, toolAmbientLevel, wall)) {
                if (wall) {
                    RetractTo(nextRow, nextColumn, false);
                    PlacePassPoint(nextRow, nextColumn, layerTop, layerTopMoveType, false);
                } else if (!curHigh) {
                    PlacePassPoint(row, column, z, layerTopMoveType, false);
                }
            }
        }
    } else if (hasPrevious) {
        // At the last point of a pass the cut comes before the lift; at the first point, in the
        // branch after this, the order is reversed.
        if (prevLow) {
            if (curHigh)
                WallCrossing(row, column, z, prevRow, prevColumn, prevZ, true, true);
            else
                PlacePassPoint(row, column, z, feedMoveType, false);
            RetractTo(row, column, aboveClearance);
        }
    } else if (nextLow) {
        RetractTo(row, column, aboveClearance);
        if (!curHigh)
            PlacePassPoint(row, column, z, feedMoveType, false);
    }
}

// Rows are held to the cells of the ray and then to the grid, so callers may ask for a row too
// many on either side. Both ends are read. A step of 0, or one leading away from the end, yields
// the height of the start alone.
double Toolpath3DRound_Base::MaxAlongRay(int column, int fromRow, int toRow, int step) const
{
    const int low = firstCell[column] - minFirstCell;
    const int high = lastCell[column] - minFirstCell;
    const int rows = toolCentreGrid->GetRowCount();
    auto clamp = [&](int r) { return std::clamp(std::clamp(r, low, high), 0, rows - 1); };
    int r = clamp(fromRow);
    const int to = clamp(toRow);
    double best = Height(r, column);
    if (step == 0 || (to - r) * step < 0)
        return best;
    for (r += step; step > 0 ? r <= to : r >= to; r += step)
        best = std::max(best, Height(r, column));
    return best;
}

// Finds the highest cell under a straight line between two cells by intersecting it with the rays
// between them and reading the rows about each crossing, plus one on either side. On one ray, or
// between neighbouring rays, the row range is read directly.
double Toolpath3DRound_Base::MaxAlongPolarPath(int row1, int column1, int row2, int column2, double x1, double y1,
                                               double x2, double y2, bool wrapped) const
{
    // Puts the inner end first, since MaxAlongRay is called with a step of 1 and would otherwise
    // read just one cell.
    if (row1 > row2) {
        std::swap(row1, row2);
        std::swap(column1, column2);
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (column1 == column2)
        return MaxAlongRay(column1, row1, row2, 1);
    if (std::abs(column1 - column2) == 1)
        return std::max(MaxAlongRay(column1, row1 - 1, row2 + 1, 1), MaxAlongRay(column2, row1 - 1, row2 + 1, 1));

    double best = std::numeric_limits<double>::lowest();
    // INT_MAX lets the first crossed ray start at its own low row. Later rays start no further out
    // than the previous one ended, which closes the gap between two crossings.
    int previousHigh = INT_MAX;
    int lastCrossed = -1;
    int from = 0;
    auto crossRay = [&](int ray) {
        // The segment against the half-line from the centre along the ray.
        const double theta = -angles[ray];
        const double dx = std::cos(theta), dy = std::sin(theta);
        const double ex = x2 - x1, ey = y2 - y1;
        // With the centre at 0, a ray along X and a line from (2, -1) to (2, 1), the denominator
        // is -2, s is 0.5 and t is 2.
        const double denominator = ex * dy - ey * dx;
        if (std::fabs(denominator) < 1e-12)
            return;
        const double qx = centreX - x1, qy = centreY - y1;
        const double s = (qx * dy - qy * dx) / denominator; // along the segment
        const double t = (qx * ey - qy * ex) / denominator; // along the ray
        // The crossing lies outside the segment, or behind the centre where the ray does not run.
        if (s < -1e-9 || s > 1.0 + 1e-9 || t < 0.0)
            return;
        int low, high;
        DistanceToCells(t, ray, low, high);
        from = std::min(low, previousHigh);
        best = std::max(best, MaxAlongRay(ray, from - 1, high + 1, 1));
        previousHigh = high;
        lastCrossed = ray;
    };
    const int a = std::min(column1, column2);
    const int b = std::max(column1, column2);
    if (!wrapped) {
        for (int ray = a; ray <= b; ++ray)
            crossRay(ray);
    } else {
        // The line crosses the seam between the last ray and the first, so it meets the rays
        // outside a to b.
        for (int ray = firstRay; ray <= a; ++ray)
            crossRay(ray);
        for (int ray = b; ray <= lastRay; ++ray)
            crossRay(ray);
    }
    // The line may run further out after its last crossing; that ray is read on to row2 for the
    // remainder.
    if (lastCrossed >= 0 && previousHigh < row2)
        best = std::max(best, MaxAlongRay(lastCrossed, from - 1, row2 + 1, 1));
    if (best == std::numeric_limits<double>::lowest())
        best = Height(row1, column1);
    return best;
}

// Finds the height needed over each end to travel between them. Returns false, with both heights
// at clearance height, if an end is already up there or, in strict mode, if the ends are too far
// apart. Heights found are not held to the clearance height; TryLink compares them.
bool Toolpath3DRound_Base::FindLinkHeights(int row1, int column1, double z1, int row2, int column2, double z2,
                                           double floor, const DoubleArray2D& grid, double& h1, double& h2,
                                           bool strict) const
{
    h1 = h2 = clearanceHeight;
    if (!(z1 < clearanceHeight && z2 < clearanceHeight))
        return false;
    const double g1 = grid.Get(row1, column1);
    const double g2 = grid.Get(row2, column2);
    double x1, y1, x2, y2;
    // The centre and the ray angles used for the path belong to the layout's own frame, so
    // RoundGridToXY would give the wrong coordinates here.
    CellToTwisterXY(row1, column1, x1, y1);
    CellToTwisterXY(row2, column2, x2, y2);
    const double d = std::hypot(x2 - x1, y2 - y1);
    if (strict && !IsCloserThanLimit(d))
        return false;
    if (IsCloserThanDiagonal(d)) {
        // Neighbouring cells: the link keeps to the layer as every cut does.
        h1 = std::max(g1, floor);
        h2 = std::max(g2, floor);
        return true;
    }
    // Half a turn or more means that the short way crosses the seam. Rising rays at 0.2 and 6.0
    // are 5.8 apart, so the rays beyond both are searched and not those between.
    double a = 0.0;
    if (column1 != column2) {
        a = std::fabs(angles[column1] - angles[column2]);
        if ((column2 > column1) != (angles[column2] > angles[column1]))
            a = 2.0 * kPi - a;
    }
    const double m = MaxAlongPolarPath(row1, column1, row2, column2, x1, y1, x2, y2, a >= kPi);
    double t = std::max({m, floor, g1, g2});
    // Keeps the link freeMovementHeight above the highest cell unless the floor already gives that
    // much. With m = -2 and a free height of 1, a floor of -5 leads to -1, while a floor of 3
    // leaves 3. An m at lowestLevel gets no such raise.
    if (t - freeMovementHeight < m && m > lowestLevel)
        t = m + freeMovementHeight;
    h1 = h2 = t;
    return true;
}

// Expects a cutting move followed by two moves at clearance height, the second of them at index,
// and lets TakeLink replace the lift on the way to m. Returns true only then, yet m can also
// change on a false return, through the fallback at the end.
bool Toolpath3DRound_Base::TryLink(std::int64_t index, CUTTERMOVEMENT& m, std::int32_t moveType, float feedFactor,
                                   bool noLiftFallback, bool keepPositions, bool strict, bool force)
{
    if (index < 2)
        return false;
    const CUTTERMOVEMENT& a = movements[index];
    const CUTTERMOVEMENT& p = movements[index - 1];
    if (!DoubleEqual(a.z, clearanceHeight) || !DoubleEqual(p.z, clearanceHeight))
        return false;
    const CUTTERMOVEMENT b = movements[index - 2];
    double floor = layerBottom;
    // A link from one layer to another stays at or above both of its ends.
    if (b.layer != m.layer)
        floor = std::max({floor, b.z, m.z});
    double h1, h2;
    if (FindLinkHeights(b.gridRow, b.gridColumn, b.z, m.gridRow, m.gridColumn, m.z, floor, *toolCentreGrid, h1, h2,
                        strict)) {
        // With force a link is taken even if it reaches clearance height.
        if ((h1 < clearanceHeight && h2 < clearanceHeight) || force) {
            TakeLink(m, moveType, feedFactor, index, h1, h2, keepPositions);
            return true;
        }
        return false;
    }
    // Without a link the cutter goes down by a rapid to minimumLift above the point, and a feed
    // move does the rest.
    if (!noLiftFallback && m.moveType == layerTopMoveType && m.z < clearanceHeight) {
        AddMoveAt(m.gridRow, m.gridColumn, m.z + minimumLift, rapidMoveType, 1.0f);
        m.moveType = feedMoveType;
    }
    return false;
}

// While a pass is being built the two clearance moves stand at the end of the list, so the search
// starts there.
bool Toolpath3DRound_Base::LinkToMove(CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor)
{
    return TryLink(GetMovementCount() - 1, movement, moveType, feedFactor, false, false, true, false);
}

// Goes over the stored list again and replaces lifts by links. Staying low both drops the distance
// limit and forces each link found; allowLinks alone keeps the limit.
bool Toolpath3DRound_Base::ReduceLifts(bool useStayLow, bool allowLinks)
{
    if (GetMovementCount() < 3)
        return true;
    const bool stayLow = useStayLow && alwaysStayLow;
    if (!allowLinks && !stayLow)
        return true;
    const bool strict = allowLinks && !stayLow;
    const std::uint16_t savedLayer = currentLayer;
    std::uint16_t seen = 0;
    ComputeLayerBounds(0);
    // TryLink reads back to the third move before m, so the loop starts at 3. The count is read
    // anew each time because a link changes the list.
    for (std::int64_t j = 3; j <= GetMovementCount() - 1;) {
        CUTTERMOVEMENT m = movements[j];
        if (m.layer != seen) {
            // TryLink reads layerBottom, so the bounds have to follow the layer of the move at
            // hand.
            seen = m.layer;
            ComputeLayerBounds(seen == 0xFFFF ? 0 : seen);
        }
        if (TryLink(j - 1, m, m.moveType, m.feedFactor, true, true, strict, stayLow)) {
            DropMovesAfterLink(j, m);
            j += 3;
            continue;
        }
        ++j;
    }
    currentLayer = savedLayer;
    return true;
}

void Toolpath3DRound_Base::EndCalculation()
{
    const std::int64_t n = GetMovementCount() - 1;
    if (n > 1 && movements[n].z == clearanceHeight && movements[n - 1].z == clearanceHeight)
        AddRapidAtClearance(movements[n - 1].gridRow, movements[n - 1].gridColumn);
    // lastRow still holds kNoMovement if no move was made, and then there is nothing to lift from.
    if (lastRow != kNoMovement && lastColumn != kNoMovement)
        AddRapidAtClearance(lastRow, lastColumn);
}

} // namespace kx

namespace kx {

namespace {

// In the cutter tables this marks a cell that the cutter does not reach.
constexpr double kLowestValue = std::numeric_limits<double>::lowest();
// The rise from an end that does not reach a cell.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
// Sample points a quarter cell apart.
constexpr int kLattice = 4;
// The samples fall on 1/4, 1/2 and 3/4 of a step; its ends are covered by the heights of the cells
// themselves.
constexpr int kStepSamples = 3;
// Points off the ray are taken to a sixteenth of a cell, each footprint
// holding the cutter from anywhere within half a step of its lattice point;
// within one cell of the axis the sampled cells still hold the footprint.
constexpr int kAcrossLattice = 16;
// Offsets from -15 to 15 sixteenths stay below one cell and give 31 by 31 slots for footprints.
constexpr int kAcrossReach = kAcrossLattice - 1;
constexpr int kAcrossSpan = 2 * kAcrossReach + 1;

// Sorts the cells by their rise from the start, from the end and the
// smaller of the two; ties keep the row order, so the lists do not depend on
// the sort.
void SortCells(PolarWallSteps::Cells& cells)
{
    cells.byB = cells.byLow = cells.byA;
    using Cell = PolarWallSteps::Cell;
    std::stable_sort(cells.byA.begin(), cells.byA.end(), [](const Cell& p, const Cell& q) { return p.fromA > q.fromA; });
    std::stable_sort(cells.byB.begin(), cells.byB.end(), [](const Cell& p, const Cell& q) { return p.fromB > q.fromB; });
    std::stable_sort(cells.byLow.begin(), cells.byLow.end(),
                     [](const Cell& p, const Cell& q) { return p.Low() > q.Low(); });
}

// Whether a cell of `cells` asks for more than the line from za to zb at
// the fraction t of the way, plus the tolerance, with the cutter at the
// start over the geometry cell (gr, gc); also true when a cell that might
// lies outside the rows filled. A cell asks no more than za + its rise from
// the start, nor more than zb + its rise from the end, so only cells whose
// rises from both ends beat the line's own climb from them are read, from
// the shortest of the orderings. A cell's value may bound the cutter's from
// above: `exact` gives the cutter's own where the bound asks.
template <class Exact>
bool StepAsks(const PolarWallSteps::Cells& cells, double t, const DoubleArray2D& geometry, int firstRow, int lastRow,
              int gr, int gc, double za, double zb, Exact exact)
{
    using Cell = PolarWallSteps::Cell;
    // With za = 0, zb = 4 and t = 0.5 the line stands at 2, so a cell asks only if it rises more
    // than 2 from the start and more than -2 from the end, each plus the tolerance.
    const double limit = za + t * (zb - za) + kWallTolerance;
    const double overA = limit - za, overB = limit - zb;
    auto past = [](const std::vector<Cell>& list, double over, double (*key)(const Cell&)) {
        // The lists are sorted with the largest key first, so the cells beyond the threshold form
        // a prefix, whose length is found by halving.
        return std::partition_point(list.begin(), list.end(), [&](const Cell& cell) { return key(cell) > over; }) -
               list.begin();
    };
    const std::vector<Cell>* list = &cells.byA;
    auto count = past(cells.byA, overA, [](const Cell& cell) { return cell.fromA; });
    // Footprints between rays fill byA alone, and then that list is the one to read.
    if (!cells.byB.empty()) {
        const auto inB = past(cells.byB, overB, [](const Cell& cell) { return cell.fromB; });
        const auto inLow = past(cells.byLow, std::min(overA, overB), [](const Cell& cell) { return cell.Low(); });
        if (inB < count)
            list = &cells.byB, count = inB;
        if (inLow < count)
            list = &cells.byLow, count = inLow;
    }
    const int columns = geometry.GetColumnCount();
    for (auto n = decltype(count){0}; n < count; ++n) {
        const Cell& cell = (*list)[static_cast<std::size_t>(n)];
        if (!(cell.fromA > overA && cell.fromB > overB))
            continue;
        const int i = gr + cell.i, j = gc + cell.j;
        if (i < firstRow || i > lastRow || j < 0 || j >= columns)
            return true;
        if (geometry.Row(i)[j] + cell.value > limit && geometry.Row(i)[j] + exact(cell) > limit)
            return true;
    }
    return false;
}

} // namespace

PolarWallSteps::PolarWallSteps() = default;

PolarWallSteps::~PolarWallSteps() = default;

// Swapping with empty vectors gives the memory back. With valid unset, Clears answers no and
// TakeRay does nothing until the next successful Begin.
void PolarWallSteps::Free()
{
    valid = false;
    std::vector<double>().swap(height);
    std::vector<std::uint8_t>().swap(alongClear);
    std::vector<std::uint8_t>().swap(acrossClear);
    std::vector<std::uint16_t>().swap(stepDown);
    std::vector<std::uint16_t>().swap(stepUp);
    for (Cells& cells : along)
        cells = Cells();
    std::vector<std::unique_ptr<Footprint>>().swap(across);
    centred.Free();
    for (KeptSlice& slice : kept) {
        slice.ray = -1;
        slice.cells.Free();
        std::vector<double>().swap(slice.rowTop);
    }
    std::vector<double>().swap(currentRowTop);
}

// Returns false with valid unset if memory or a cutter table cannot be had, after which Clears
// answers no to each move. The layout and the cutter grid are kept by pointer and must outlive the
// calls to TakeRay.
bool PolarWallSteps::Begin(const CutterZGrid& cutterGrid, const Twister& polar, int rowCount, double sizeX,
                           double sizeY, bool acrossEveryStep)
{
    Free();
    layout = &polar;
    cutter = &cutterGrid;
    rows = rowCount;
    rays = polar.GetRayCount();
    cellX = sizeX;
    cellY = sizeY;
    everyStep = acrossEveryStep;
    const CutterZGrid& cutter = cutterGrid;
    // The cutter seen from points a quarter cell apart on the way from a
    // cell to the next one along the ray (one cell on in the slice's rows).
    DoubleArray2D tables[kLattice + 1];
    for (int q = 0; q <= kLattice; ++q)
        if (!cutter.SampleShifted(static_cast<double>(q) / kLattice, 0.0, 0.0, tables[q]))
            return false;
    const DoubleArray2D& atA = tables[0];
    const DoubleArray2D& atB = tables[kLattice];
    try {
        const std::size_t n = static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(std::max(rays, 0));
        // Infinity stands for a cell not yet taken: no finite height reaches it, so Clears cannot
        // pass a move there.
        height.assign(n, std::numeric_limits<double>::infinity());
        alongClear.assign(n, 0);
        acrossClear.assign(n, 0);
        // Empty step tables mean passes along the rays, and Clears tells the two kinds of pass
        // apart by that.
        stepDown.assign(everyStep ? n : 0, 0);
        stepUp.assign(everyStep ? n : 0, 0);
        if (everyStep)
            FindRingSteps();
        across.resize(static_cast<std::size_t>(kAcrossSpan) * kAcrossSpan);
        if (!centred.Create(atA.GetRowCount(), atA.GetColumnCount()))
            throw std::bad_alloc();
        for (int i = 0; i < atA.GetRowCount(); ++i)
            for (int j = 0; j < atA.GetColumnCount(); ++j)
                centred.Row(i)[j] = atA.Get(i, j);
        const int h = atA.GetRowCount() / 2, k = atA.GetColumnCount() / 2;
        for (int s = 0; s < kStepSamples; ++s) {
            const int q = (s + 1) * kLattice / (kStepSamples + 1);
            const double t = static_cast<double>(q) / kLattice;
            const DoubleArray2D& atT = tables[q];
            // Across the cutter's smooth middle the rises from the two ends,
            // weighted by the distances, hardly exceed the tolerance: the
            // heights at the ends already hold those cells.
            for (int i = -h; i <= h; ++i)
                for (int j = -k; j <= k; ++j) {
                    const double ct = atT.Get(h + i, k + j);
                    const double ca = atA.Get(h + i, k + j);
                    const double cb = atB.Get(h + i, k + j);
                    if (ct == kLowestValue)
                        continue;
                    // The line between the ends lies at least (1 - t) * ca + t * cb above the
                    // ground here, so the sum is the most by which the cutter at t can exceed it.
                    // With t = 0.25, ct = 1, ca = 0.5 and cb = 1.5 it is 0.375 - 0.125 = 0.25.
                    if (ca == kLowestValue || cb == kLowestValue ||
                        (1 - t) * (ct - ca) + t * (ct - cb) > kWallTolerance)
                        along[s].byA.push_back({i, j, ct, ca == kLowestValue ? kUnbounded : ct - ca,
                                                cb == kLowestValue ? kUnbounded : ct - cb});
                }
            SortCells(along[s]);
        }
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    valid = true;
    return true;
}

// Records for one ray which steps along it, and which steps back to lower rays, clear the ground.
// Rays should come in rising order, because a lower ray not yet taken still has infinite heights
// and its pair counts as unknown.
void PolarWallSteps::TakeRay(int ray, const DoubleArray2D& slice, int firstRow, int lastRow, int offsetRow,
                             int offsetColumn, const DoubleArray2D& toolCentre)
{
    if (!valid || ray < 0 || ray >= rays)
        return;
    const int minFirst = layout->GetMinFirstCell();
    const int first = std::max(0, layout->GetFirstCell(ray) - minFirst);
    const int last = std::min(rows - 1, layout->GetLastCell(ray) - minFirst);
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, slice.GetRowCount() - 1);
    for (int r = first; r <= last; ++r)
        height[Index(ray, r)] = toolCentre.Row(r)[ray];
    // Entry r stands for the step from r to r + 1, so the last cell has none.
    for (int r = first; r < last; ++r) {
        const double za = toolCentre.Row(r)[ray], zb = toolCentre.Row(r + 1)[ray];
        bool asks = false;
        for (int s = 0; s < kStepSamples && !asks; ++s) {
            const double t = static_cast<double>((s + 1) * kLattice / (kStepSamples + 1)) / kLattice;
            asks = StepAsks(along[s], t, slice, firstRow, lastRow, r + offsetRow, offsetColumn, za, zb,
                            [](const Cell& cell) { return cell.value; });
        }
        alongClear[Index(ray, r)] = asks ? 0 : 1;
    }
    // Each row's highest cell, for the moves between rays.
    if (currentRowTop.size() != static_cast<std::size_t>(slice.GetRowCount()))
        currentRowTop.assign(static_cast<std::size_t>(slice.GetRowCount()), kLowestValue);
    // Rows outside the filled range may hold older values; AcrossClears checks the range before it
    // reads a top.
    for (int r = firstRow; r <= lastRow; ++r)
        currentRowTop[static_cast<std::size_t>(r)] =
            *std::max_element(slice.Row(r), slice.Row(r) + slice.GetColumnCount());
    const Slice current{&slice, currentRowTop.data(), firstRow, lastRow, offsetRow, offsetColumn};
    const int beforeFirst = ray > 0 ? layout->GetFirstCell(ray - 1) - minFirst : 0;
    const int beforeLast = ray > 0 ? layout->GetLastCell(ray - 1) - minFirst : 0;
    // Passes along the rays link at their ends; rings step from ray to ray,
    // over several near the centre.
    for (int r = first; r <= last && ray > 0 && !everyStep; ++r)
        if ((r == first || r == last || r == beforeFirst || r == beforeLast) && PairClears(ray, ray - 1, r, current))
            acrossClear[Index(ray, r)] = kAcrossNext;
    for (int r = first; r <= last && everyStep; ++r) {
        const std::size_t at = Index(ray, r);
        // Steps are looked up at the higher ray of a pair and lead back to the lower one.
        const bool down = stepDown[at] != 0 && PairClears(ray, ray - stepDown[at], r, current);
        // Equal steps in both directions join the same two cells, so one test serves both.
        const bool up = stepUp[at] == stepDown[at] ? down : stepUp[at] != 0 && PairClears(ray, ray - stepUp[at], r, current);
        acrossClear[at] = (down ? kAcrossDown : 0) | (up ? kAcrossUp : 0);
    }
    // Kept for the rays to come; a copy that fails keeps nothing.
    KeptSlice& keep = kept[static_cast<std::size_t>(ray % kKeptSlices)];
    // Unset while the slot is rewritten, so an incomplete copy cannot pass for the slice of a ray.
    keep.ray = -1;
    if ((keep.cells.GetRowCount() != slice.GetRowCount() || keep.cells.GetColumnCount() != slice.GetColumnCount()) &&
        !keep.cells.Create(slice.GetRowCount(), slice.GetColumnCount()))
        return;
    for (int r = current.firstRow; r <= current.lastRow; ++r)
        std::copy(slice.Row(r), slice.Row(r) + slice.GetColumnCount(), keep.cells.Row(r));
    keep.rowTop = currentRowTop;
    keep.slice = current;
    // The copied description still points at the caller's slice and at currentRowTop, which the
    // next ray overwrites, so it is redirected to the slot's own data.
    keep.slice.cells = &keep.cells;
    keep.slice.rowTop = keep.rowTop.data();
    keep.ray = ray;
}

bool PolarWallSteps::PairClears(int ray, int other, int row, const Slice& current)
{
    const double za = height[Index(ray, row)], zb = height[Index(other, row)];
    // A move within the tolerance is never split.
    if (!std::isfinite(za) || !std::isfinite(zb) || std::fabs(zb - za) <= kWallTolerance)
        return false;
    // Slots are shared by rays kKeptSlices apart, hence the check that this one still holds the
    // ray wanted. The test runs from the lower cell if its slice is at hand, and otherwise from
    // the current ray.
    const KeptSlice& lower = kept[static_cast<std::size_t>(other % kKeptSlices)];
    if (zb < za && lower.ray == other)
        return AcrossClears(other, ray, row, lower.slice);
    return AcrossClears(ray, other, row, current);
}

// Builds the footprint for an offset in sixteenths of a cell on first use and keeps it. Returns
// null for a whole cell or more, or if the table cannot be made. A footprint that touches the
// table's edge is kept as unusable, so it is not built again.
const PolarWallSteps::Footprint* PolarWallSteps::Across(int qx, int qy)
{
    if (std::abs(qx) > kAcrossReach || std::abs(qy) > kAcrossReach)
        return nullptr;
    std::unique_ptr<Footprint>& slot =
        across[static_cast<std::size_t>((qx + kAcrossReach) * kAcrossSpan + qy + kAcrossReach)];
    if (slot == nullptr) {
        try {
            auto built = std::make_unique<Footprint>();
            DoubleArray2D atT;
            if (!cutter->SampleShifted(static_cast<double>(qx) / kAcrossLattice, static_cast<double>(qy) / kAcrossLattice,
                                       0.5 / kAcrossLattice, atT))
                return nullptr;
            const int h = atT.GetRowCount() / 2, k = atT.GetColumnCount() / 2;
            // The outer ring stays clear of the cutter, or cells beyond the
            // table might ask too.
            bool inside = true;
            for (int i = -h; i <= h && inside; ++i)
                for (int j = -k; j <= k && inside; ++j)
                    if ((std::abs(i) == h || std::abs(j) == k) && atT.Get(h + i, k + j) != kLowestValue)
                        inside = false;
            if (inside) {
                // Every cell the cutter reaches from there, by its rise from
                // the axis, where the ray's own height already holds it.
                double low = std::numeric_limits<double>::max(), high = kLowestValue;
                for (int i = -h; i <= h; ++i)
                    for (int j = -k; j <= k; ++j)
                        if (const double ct = atT.Get(h + i, k + j); ct != kLowestValue) {
                            low = std::min(low, ct);
                            high = std::max(high, ct);
                            built->reach = std::max(built->reach, std::abs(i));
                            built->reachColumns = std::max(built->reachColumns, std::abs(j));
                        }
                for (double& top : built->top)
                    top = kLowestValue;
                for (int i = -h; i <= h; ++i)
                    for (int j = -k; j <= k; ++j) {
                        const double ct = atT.Get(h + i, k + j);
                        if (ct == kLowestValue)
                            continue;
                        const double ca = centred.Get(h + i, k + j);
                        // Band 0 takes the highest cells. The lowest one works out to kBands and
                        // is held to the last band, and a flat footprint goes wholly into band 0.
                        const int band = high > low ? std::min(kBands - 1, static_cast<int>((high - ct) / (high - low) * kBands)) : 0;
                        built->bands[band].byA.push_back({i, j, ct, ca == kLowestValue ? kUnbounded : ct - ca, kUnbounded});
                        built->top[band] = std::max(built->top[band], ct);
                    }
                for (Cells& cells : built->bands)
                    std::stable_sort(cells.byA.begin(), cells.byA.end(),
                                     [](const Cell& p, const Cell& q) { return p.fromA > q.fromA; });
                built->usable = true;
            }
            slot = std::move(built);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return slot->usable ? slot.get() : nullptr;
}

// Picks the farthest ray whose angle from this one spans a chord of at most cellY at this radius.
// With a radius of 2 and cellY of 1 the angle is about 0.505, so rays 0.2 apart are taken two at a
// time. The result is at least one ray on, which ends the walks in FindRingSteps.
int PolarWallSteps::RingStep(int ray, int row, int last) const
{
    const int direction = last > ray ? 1 : -1;
    const double radius = layout->GetRayDistance(row) + layout->GetSpiralOffset(ray);
    // Nearer the centre than half a cell the argument of asin would exceed 1, so half a turn is
    // used.
    const double step = radius <= cellY / 2 ? kPi : 2.0 * std::asin(cellY / (2.0 * radius));
    // Away from the centre a ring takes single rays.
    if (ray + 2 * direction != last + direction &&
        std::fabs(layout->GetAngle(ray + 2 * direction) - layout->GetAngle(ray)) > step)
        return ray + direction;
    // The first ray beyond the step, found by halving: the angles run one
    // way from ray to ray.
    int inside = ray, outside = last + direction;
    // inside stays within the step, while outside is beyond it or past the last ray, until the two
    // are neighbours.
    while (std::abs(outside - inside) > 1) {
        const int mid = inside + (outside - inside) / 2;
        if (std::fabs(layout->GetAngle(mid) - layout->GetAngle(ray)) <= step)
            inside = mid;
        else
            outside = mid;
    }
    // Where every ray up to `last` lies within, the walk takes single rays.
    return outside != last && outside != last + direction && inside != ray ? inside : ray + direction;
}

// Walks each ring both ways, as the steps up need not meet the same rays as the steps down. Both
// are filed at the higher ray of the pair: a step up from ray 10 to 13 puts 3 at ray 13. Zero
// means that no such step is known.
void PolarWallSteps::FindRingSteps()
{
    const int minFirst = layout->GetMinFirstCell();
    for (int row = 0; row < rows; ++row) {
        const int step = row + minFirst;
        if (step > layout->GetMaxLastCell())
            break;
        const int low = layout->GetCellFirstRay(step), high = layout->GetCellLastRay(step);
        if (low < 0 || high >= rays || low >= high)
            continue;
        for (int ray = low; ray != high;) {
            const int next = RingStep(ray, row, high);
            // A step too long for 16 bits stays at zero and so counts as unknown.
            if (next - ray <= std::numeric_limits<std::uint16_t>::max())
                stepUp[Index(next, row)] = static_cast<std::uint16_t>(next - ray);
            ray = next;
        }
        for (int ray = high; ray != low;) {
            const int next = RingStep(ray, row, low);
            if (ray - next <= std::numeric_limits<std::uint16_t>::max())
                stepDown[Index(ray, row)] = static_cast<std::uint16_t>(ray - next);
            ray = next;
        }
    }
}

// Tests the cutter at three points of the move against the slice of the ray it starts from, and
// returns false as soon as one cannot be shown to clear. Both heights must be finite, which
// PairClears checks.
bool PolarWallSteps::AcrossClears(int from, int to, int row, const Slice& slice)
{
    if (slice.firstRow > slice.lastRow)
        return false;
    // The other cell as the slice sees it: the part frame turned so that
    // the slice's ray runs along the rows.
    double ax, ay, bx, by;
    layout->GetCellPosition(row, from, ax, ay);
    layout->GetCellPosition(row, to, bx, by);
    const Point2D& centre = layout->GetCentre();
    ax -= centre.x, ay -= centre.y, bx -= centre.x, by -= centre.y;
    const TransformationMatrix& turn = layout->GetRayMatrix(from);
    turn.Transform2D(ax, ay);
    turn.Transform2D(bx, by);
    // The move in cells, along the ray and across it. With u = 0.2 and v = 0.9 the middle sample
    // falls at 1.6 and 7.2 sixteenths and uses the footprint at 2 and 7.
    const double u = (bx - ax) / cellX, v = (by - ay) / cellY;
    const double za = height[Index(from, row)], zb = height[Index(to, row)];
    const int gr = row + slice.offsetRow;
    for (int s = 0; s < kStepSamples; ++s) {
        const double t = static_cast<double>((s + 1) * kLattice / (kStepSamples + 1)) / kLattice;
        const Footprint* footprint = Across(static_cast<int>(std::lround(t * u * kAcrossLattice)),
                                            static_cast<int>(std::lround(t * v * kAcrossLattice)));
        if (footprint == nullptr)
            return false;
        // The ground under the footprint; cells beyond those filled leave
        // every band to be read (and to ask).
        double ground = std::numeric_limits<double>::infinity();
        if (gr - footprint->reach >= slice.firstRow && gr + footprint->reach <= slice.lastRow &&
            slice.offsetColumn - footprint->reachColumns >= 0 &&
            slice.offsetColumn + footprint->reachColumns < slice.cells->GetColumnCount())
            ground = *std::max_element(slice.rowTop + gr - footprint->reach, slice.rowTop + gr + footprint->reach + 1);
        const double limit = za + t * (zb - za) + kWallTolerance;
        // The lattice point's footprint bounds the cutter at the point itself.
        auto exact = [&](const Cell& cell) { return cutter->ShiftedValue(t * u, t * v, cell.i, cell.j); };
        // A band whose highest cell stays within the limit even over the highest ground cannot
        // ask, so its cells are not read.
        for (int b = 0; b < kBands; ++b)
            if (ground + footprint->top[b] > limit &&
                StepAsks(footprint->bands[b], t, *slice.cells, slice.firstRow, slice.lastRow, gr, slice.offsetColumn,
                         za, zb, exact))
                return false;
    }
    return true;
}

// Answers yes only where the tables show that the move clears. A move that changes both ray and
// row, or neither, gets no, as does one over cells not taken.
bool PolarWallSteps::Clears(int row1, int column1, double z1, int row2, int column2, double z2) const
{
    if (!valid || std::min(column1, column2) < 0 || std::max(column1, column2) >= rays || std::min(row1, row2) < 0 ||
        std::max(row1, row2) >= rows)
        return false;
    if (row1 == row2 && column1 != column2) {
        // A move at or above the tool-centre heights at both ends is at or
        // above the straight move between them all the way.
        const std::size_t at = Index(std::max(column1, column2), row1);
        // The flags hold for the recorded step lengths, so a move across another number of rays
        // matches neither.
        const int apart = std::abs(column1 - column2);
        const std::uint8_t known = stepDown.empty()
                                       ? (apart == 1 ? kAcrossNext : 0)
                                       : (apart == stepDown[at] ? kAcrossDown : 0) | (apart == stepUp[at] ? kAcrossUp : 0);
        return z1 >= height[Index(column1, row1)] && z2 >= height[Index(column2, row2)] &&
               (acrossClear[at] & known) != 0;
    }
    if (column1 != column2 || row1 == row2)
        return false;
    // Each step of the move between neighbouring cells: a move at or above
    // the tool-centre heights at both ends of a step is at or above the
    // straight move between them all the way. The pass keeps only one of
    // points in line, so the move passes the cells between within rounding
    // of their heights.
    constexpr double kRounding = 1e-6;
    const int n = std::abs(row2 - row1);
    const int direction = row2 > row1 ? 1 : -1;
    for (int s = 0; s <= n; ++s) {
        const int row = row1 + s * direction;
        const double z = s == n ? z2 : z1 + (z2 - z1) * s / n;
        if (z + (s == 0 || s == n ? 0.0 : kRounding) < height[Index(column1, row)])
            return false;
        // A step is filed under its lower row, so going from row 6 to 3 reads entries 5, 4 and 3.
        if (s < n && alongClear[Index(column1, std::min(row, row + direction))] == 0)
            return false;
    }
    return true;
}

// Splits sloping feed moves into a vertical and a level part unless wallSteps clears them, and
// returns the number of corners added, or 0 on failure. The wall tables are released on each way
// out, so one Begin serves one call.
std::int64_t Toolpath3DRound_Base::AddWallCorners()
{
    // A cell's height holds the cutter clear of everything over that cell;
    // between two cells along a ray, or at the same step of rays a ring or
    // a link steps between, a ray's slice told whether the ground may rise
    // above a straight move. Where it may, or where nothing is known of it (the
    // demand may jump to the higher height anywhere on the way, as a flat
    // cutter's does at an edge), climbing first and descending last keeps
    // every point of the move at or above the height of the cell it passes
    // over.
    wallCornerCount = 0;
    const std::int64_t count = GetMovementCount();
    // WallCrossing shifts moves off their cell, and the wall tables know nothing of such places.
    // An exact comparison works because an unshifted move got its coordinates from the same
    // formula.
    auto atCentre = [this](const CUTTERMOVEMENT& m) {
        double x, y;
        RoundGridToXY(m.gridRow, m.gridColumn, x, y);
        return x == m.x && y == m.y;
    };
    std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>> inserts;
    try {
        for (std::int64_t j = 1; j < count; ++j) {
            const CUTTERMOVEMENT& a = movements[j - 1];
            const CUTTERMOVEMENT& b = movements[j];
            if ((b.moveType & kMoveRapid) != 0 || (a.x == b.x && a.y == b.y) || std::fabs(b.z - a.z) <= kWallTolerance)
                continue;
            if (atCentre(a) && atCentre(b) &&
                wallSteps.Clears(a.gridRow, a.gridColumn, a.z, b.gridRow, b.gridColumn, b.z))
                continue;
            // Climbing from 0 to 5 puts the corner over a at 5, and descending from 5 to 0 puts it
            // over b at 5. It takes type, feed and layer from b, as it is part of the move that
            // ends there.
            CUTTERMOVEMENT corner = b.z > a.z ? a : b;
            corner.z = std::max(a.z, b.z);
            corner.moveType = b.moveType;
            corner.feedFactor = b.feedFactor;
            corner.layer = b.layer;
            // Gathered with indexes into the unchanged list and inserted together, so one
            // insertion does not shift the place of the next.
            inserts.emplace_back(j, corner);
        }
        movements.InsertEach(inserts);
    } catch (const std::bad_alloc&) {
        wallSteps.Free();
        return 0;
    } catch (const ToolpathCalculationException&) {
        wallSteps.Free();
        return 0;
    }
    wallSteps.Free();
    wallCornerCount = static_cast<std::int64_t>(inserts.size());
    return wallCornerCount;
}

} // namespace kx
