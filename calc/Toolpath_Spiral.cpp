/*
 * Fills the movement list with a spiral for one roughing layer after another. CalculateSpiral
 * steps round the centre in short segments, clips them to the grid rectangle and hands SpiralPoint
 * a point with its two neighbours. SpiralPoint compares the surface heights there with the current
 * layer and chooses the movements, which SpiralMove filters, links and appends. The walk keeps
 * previousPoint, nextPoint and the points on the neighbouring turns in members, because the feed
 * factors and the ambient test read them; they must be set before a point is handed on. lastX,
 * lastY and lastZ follow the last appended movement, not the last point visited.
 */
#include "calc/Toolpath_Spiral.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "common/ProgressObserver.h"
#include "common/Tolerance.h"
#include "geometry/Point3D.h"
#include "model/Operation.h"

namespace kx {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();

// Outcode bits of a point against the grid rectangle.
constexpr int kAbove = 1;
constexpr int kBelow = 2;
constexpr int kRight = 4;
constexpr int kLeft = 8;

// The border itself counts as inside, so a point that ClipSegment has put exactly on it gets code
// 0 there.
int Outcode(Toolpath_Spiral::XY p, double width, double height)
{
    int code = 0;
    if (p.y > height)
        code |= kAbove;
    else if (p.y < 0.0)
        code |= kBelow;
    if (p.x > width)
        code |= kRight;
    else if (p.x < 0.0)
        code |= kLeft;
    return code;
}

// Clips the segment from a to b to [0, width] x [0, height]; false when no
// part of it lies inside.
bool ClipSegment(Toolpath_Spiral::XY& a, Toolpath_Spiral::XY& b, double width, double height)
{
    int codeA = Outcode(a, width, height);
    int codeB = Outcode(b, width, height);
    while (true) {
        if ((codeA | codeB) == 0)
            return true;
        // Both ends share an outer side, so the segment cannot touch the rectangle. Past this test
        // the other end is not beyond the side being clipped, which keeps the divisors below from
        // being zero.
        if ((codeA & codeB) != 0)
            return false;
        const int out = codeA != 0 ? codeA : codeB;
        Toolpath_Spiral::XY p{};
        if (out & kAbove)
            p = {a.x + (b.x - a.x) * (height - a.y) / (b.y - a.y), height};
        else if (out & kBelow)
            p = {a.x + (b.x - a.x) * (0.0 - a.y) / (b.y - a.y), 0.0};
        else if (out & kRight)
            p = {width, a.y + (b.y - a.y) * (width - a.x) / (b.x - a.x)};
        else
            p = {0.0, a.y + (b.y - a.y) * (0.0 - a.x) / (b.x - a.x)};
        // Each pass puts one end exactly on a border and computes its code anew, as that end may
        // still lie beyond another side. With width 10, a = (-2, 5) and b = (2, 5), a has kLeft
        // and becomes (0, 5), and the next pass returns true.
        if (out == codeA) {
            a = p;
            codeA = Outcode(a, width, height);
        } else {
            b = p;
            codeB = Outcode(b, width, height);
        }
    }
}

bool SamePlace(Toolpath_Spiral::XY a, Toolpath_Spiral::XY b)
{
    return DoubleEqual(a.x, b.x) && DoubleEqual(a.y, b.y);
}

} // namespace

Toolpath_Spiral::Toolpath_Spiral(Operation* operation)
    : Toolpath3DSquare_Base(operation)
{
}

Toolpath_Spiral::~Toolpath_Spiral() = default;

// The strategy angle is ignored and the base is told false. The two last coordinates start at the
// lowest double, a place no grid point can have.
void Toolpath_Spiral::SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool, double lowest, double top)
{
    Toolpath3DSquare_Base::SetupOptions(grid, rotary, tilted, false, lowest, top);
    roughingVerticalPlaneCheck = operation->GetRoughingVerticalPlaneCheck();
    checkForVerticalPlanes = operation->GetCheckForVerticalPlanes();
    verticalPlaneHeight = operation->GetVerticalPlaneRatio() * operation->GetPrecision();
    lastX = lastY = kLowest;
}

int Toolpath_Spiral::Calculate(double from, double to)
{
    return CalculateLayers([&] { CalculateSpiral(operation->GetStrategy() == Strategy_SpiralIn, from, to); });
}

double Toolpath_Spiral::LargestRadius(int rows, int columns, bool corners)
{
    // Out to the grid's corners, else to the circle inscribed in it.
    return corners ? std::hypot(columns / 2.0, rows / 2.0) : std::min(columns, rows) / 2.0;
}

// Rounds to the nearest whole number of turns: radius 50 with factor 8 gives 6.25 and so 6 turns,
// radius 52 gives 6.5 and so 7. The result is 0 when the radius is less than half the factor.
int Toolpath_Spiral::TurnCount(double radius, int distanceFactor)
{
    return static_cast<int>(std::floor(radius / std::max(1, distanceFactor) + 0.5));
}

// The length is that of a circle at the turn's mean radius, r plus or minus a / 2. Going out from
// r = 0 with a = 4 and s = 2, it is 4 * pi / 2 = 6.28, cut down to 6 segments. The result must
// stay at least 1 because the caller divides by it.
int Toolpath_Spiral::SegmentCount(double r, bool outsideIn, int a, int s)
{
    // A turn near the centre shorter than one step is still one segment.
    const int n = static_cast<int>((2.0 * r + (outsideIn ? -a : a)) * kPi / std::max(1, s));
    return std::max(n, 1);
}

void Toolpath_Spiral::CalculateSpiral(bool outsideIn, double from, double to)
{
    // X runs with the row index and Y with the column index. Radii are counted in cells and scaled
    // per axis, so unequal spacings turn the circles into ellipses that still fit the grid.
    const double widthX = gridSpacingX * maxRow;
    const double widthY = gridSpacingY * maxColumn;
    const double cX = gridSpacingX * maxRow / 2.0;
    const double cY = gridSpacingY * maxColumn / 2.0;
    const double t = LargestRadius(maxRow, maxColumn, operation->MustMachineCorners());
    const int a = std::max(1, operation->GetDistanceFactor());
    const int s = std::max(1, operation->GetStepsizeFactor());
    const int turns = TurnCount(t, a);
    // A grid narrower than one toolpath distance has no turn: its progress
    // is counted in layers.
    const double perLayer = std::max(turns, 1);
    // Progress counts turns over all layers: with 3 turns and 2 layers, the end of the second
    // layer's second turn is 5 / 6 of the way from one bound to the other. A refusal by the
    // observer leaves the whole calculation by exception.
    auto report = [&](double done) {
        progressPosition = from + (to - from) * done / (perLayer * layerCount);
        if (observer && !observer->SetProgress(static_cast<int>(progressPosition)))
            throw ToolpathCalculationException{kCalculationCancelled};
    };
    const int mode = operation->GetDirection();
    // Modes 1 and 2 turn opposite ways for inward and outward spirals. Uncut material lies towards
    // the centre going in and towards the rim going out, so the reversal keeps it on the same side
    // of the cutter.
    const bool positive = outsideIn ? mode != 2 : mode != 1;
    const double change = outsideIn ? -a : a;
    // The radius is held at 0 because the last inward turn may run past the centre: 7 turns of 8
    // cells from radius 52 start their last turn at 4 and would end at -4.
    auto at = [&](double radius, double angle) {
        radius = std::max(0.0, radius);
        return XY{std::cos(angle) * radius * gridSpacingX + cX, std::sin(angle) * radius * gridSpacingY + cY};
    };
    for (int layer = 0; layer < layerCount; ++layer) {
        // The movement record holds the layer in 16 bits, so higher layers share the number 65535
        // instead of wrapping round to 0.
        spiralLayer = static_cast<std::uint16_t>(std::min(layer, 65535));
        passStarted = false;
        ComputeLayerBounds(layer);
        FillLayerTables();
        // Takes over the cell where the layer before ended, so lastX and lastY start from a cell
        // centre rather than the exact last place.
        if (lastRow != kNoMovement) {
            lastX = lastRow * gridSpacingX;
            lastY = lastColumn * gridSpacingY;
        }
        XY previous{cX, cY};
        double r = outsideIn ? t : 0.0;
        for (int i = 0; i < turns && r >= 0.0; ++i) {
            firstTurn = i == 0;
            const int n = SegmentCount(r, outsideIn, a, s);
            const double delta = (positive ? 2.0 : -2.0) * kPi / n;
            const double k = change / n;
            for (int j = 0; j < n; ++j) {
                const double angle = j * delta;
                XY p = at(r, angle);
                // An inward spiral starts at the rim. Without this its first segment would run
                // from the centre out to it.
                if (j == 0 && firstTurn && outsideIn)
                    previous = p;
                // The turn's last segment ends at angle 0 rather than a rounded full circle, so
                // this look-ahead point is the very one the next turn starts with.
                const XY q = at(r + k, j + 1 == n ? 0.0 : (j + 1) * delta);
                // Must be saved before previousTurnPoint is replaced below: it is the point on the
                // turn before that belongs to previousPoint, and SpiralFeedFactor compares those
                // two.
                previousTurnBefore = previousTurnPoint;
                previousPoint = previous;
                nextPoint = q;
                nextTurnPoint = at(r + change, angle);
                // The first turn has no turn before it, so the point stands for itself.
                previousTurnPoint = at(firstTurn ? r : r - change, angle);
                XY from_ = previous;
                XY to_ = p;
                const bool pInside = Outcode(p, widthX, widthY) == 0;
                const bool previousInside = Outcode(previous, widthX, widthY) == 0;
                if (ClipSegment(from_, to_, widthX, widthY)) {
                    if (pInside && previousInside) {
                        SpiralPoint(p, previous, q);
                    } else if (previousInside) {
                        // The spiral leaves the grid.
                        SpiralPoint(to_, previous, q);
                        SpiralMove(to_, clearanceHeight, rapidMoveType);
                    } else if (pInside) {
                        // The spiral enters the grid: down at its border.
                        SpiralMove(from_, clearanceHeight, rapidMoveType);
                        if (!Skipped(from_)) {
                            // With clampToLayer the height is the clearance height where the
                            // surface stands above the layer, so the cutter then stays up instead
                            // of going down into material.
                            SpiralMove(from_, GridHeight(from_, true), feedMoveType);
                            SpiralPoint(p, from_, q);
                        }
                    }
                }
                previous = p;
                r += k;
            }
            report(perLayer * layer + i + 1);
        }
        if (turns == 0)
            report(perLayer * layer + 1);
        // Lifts the cutter where it stands before the next layer begins, and keeps its cell in
        // lastRow and lastColumn for that layer's start.
        if (GetMovementCount() > 0) {
            if (clearanceHeight > lastZ)
                SpiralMovePlain({lastX, lastY}, clearanceHeight, rapidMoveType, 1.0f);
            lastRow = CellRow(lastX);
            lastColumn = CellColumn(lastY);
        }
    }
}

bool Toolpath_Spiral::Skipped(XY p) const
{
    const Skipper& skipper = toolCentreGrid->GetSkipper();
    return skipper.AnySkipped() && skipper.IsSkipped(CellRow(p.x), CellColumn(p.y));
}

double Toolpath_Spiral::Width(XY a, XY b, double heightB) const
{
    if (!isRotary)
        return std::hypot(a.x - b.x, a.y - b.y);
    // Y is an angle about the rotary axis: the chord at the neighbour's
    // distance from the axis.
    return std::hypot(a.x - b.x, std::sin(std::fabs(a.y - b.y) * kDegToRad) * heightB);
}

// Here a is the point to cut, b the one before and c the one after. The unclamped height of a
// decides the case: at or below the layer, within it, or above it. In the last case the neighbours
// tell whether the spiral is leaving the layer, entering it, crossing a single peak or staying
// out.
bool Toolpath_Spiral::SpiralPoint(XY a, XY b, XY c)
{
    bool result = false;
    if (toolCentreGrid->GetSkipper().AnySkipped()) {
        if (Skipped(a)) {
            // Only the first point of a skipped stretch stores b, so beforeSkipped stays the last
            // place before the gap. The first point after it is reached by rising there and
            // crossing at the clearance height.
            if (!prevSkipped)
                beforeSkipped = b;
            prevSkipped = true;
            return false;
        }
        if (prevSkipped) {
            SpiralMove(beforeSkipped, clearanceHeight, rapidMoveType);
            result = SpiralMove(a, clearanceHeight, rapidMoveType);
            prevSkipped = false;
        }
    }
    const bool newFromB = !SamePlace(a, b);
    const bool newToC = !SamePlace(a, c);
    const double hA = GridHeight(a, false);
    const double hB = GridHeight(b, false);
    const double hC = GridHeight(c, false);
    const double wB = Width(a, b, hB);
    const double wC = Width(a, c, hC);
    // Steeper than 45 degrees, compared in single precision so that differences in the last digits
    // of a double do not decide: a rise of 3 over a run of 2 is steep, 2 over 2 is not.
    auto steep = [](double rise, double run) { return static_cast<float>(rise) > static_cast<float>(run); };

    // The surface is at or under this layer's floor, so the cut stops at the floor.
    if (hA <= layerBottom) {
        SpiralMove(a, layerBottom, feedMoveType);
        return result;
    }
    if (hA <= layerTop) {
        if (hA > hB) {
            // A wall rising from B gets a point at its top above B.
            if (roughingVerticalPlaneCheck) {
                // The extra point makes the cutter rise straight up over b and then cross at the
                // top. A direct move from b to a would slope through the wall's foot.
                if (steep(hA - hB, wB))
                    SpiralMove(b, hA, feedMoveType);
            } else if (checkForVerticalPlanes && verticalPlaneHeight < hA - hB && verticalPlaneHeight > hC - hA) {
                // Needs a rise to a above the threshold and a continuation to c below it, so a is
                // the wall's top. If the surface still climbs, its slope is carried back to b:
                // with threshold 2 and heights 0, 5 and 6 for b, a and c, the point over b is at 2
                // * 5 - 6 = 4.
                SpiralMove(b, hA < hC ? 2.0 * hA - hC : hA, feedMoveType);
            }
            SpiralMove(a, hA, feedMoveType);
            return true;
        }
        SpiralMove(a, hA, feedMoveType);
        // The mirror case, a wall falling towards c: the cutter crosses at the top and comes down
        // over c when c is cut as the next point.
        if (hC < hA) {
            if (roughingVerticalPlaneCheck) {
                if (steep(hA - hC, wC))
                    SpiralMove(c, hA, feedMoveType);
            } else if (checkForVerticalPlanes && verticalPlaneHeight < hA - hC && verticalPlaneHeight > hB - hA) {
                SpiralMove(c, hA < hB ? 2.0 * hA - hB : hA, feedMoveType);
            }
        }
        return true;
    }

    // The surface lies above the layer here.
    const bool inB = hB <= layerTop;
    const bool inC = hC <= layerTop;
    if (!newFromB && !newToC)
        return SpiralMove(a, clearanceHeight, rapidMoveType);
    // One neighbour coincides with a, as on the first point of an inward spiral, where b equals a.
    // The missing side adds no movement, and the other gives a climb out of the layer or a descent
    // into it.
    if (!newFromB || !newToC) {
        if (newFromB && inB)
            SpiralMove(a, hA, feedMoveType);
        if (inB || inC)
            SpiralMove(a, clearanceHeight, rapidMoveType);
        if (newToC && inC)
            SpiralMove(a, hA, feedMoveType);
        return result;
    }
    if (!inB && !inC)
        return result;
    // A single high point between two cut ones is crossed at its own height, without going up to
    // the clearance height.
    if (inB && inC)
        return SpiralMove(a, hA, feedMoveType);
    const bool ambientB = skipAmbient == 2 && DoubleEqualCoarse(hB, toolAmbientLevel);
    const bool ambientC = skipAmbient == 2 && DoubleEqualCoarse(hC, toolAmbientLevel);
    if (inB) {
        // The spiral leaves the layer.
        if (roughingVerticalPlaneCheck) {
            // Beside a steep wall the cutter lifts over b, clear of the wall; on a gentler slope
            // it follows the surface to a and lifts there.
            if (steep(hA - hB, wB))
                SpiralMove(b, clearanceHeight, rapidMoveType);
            else
                SpiralMove(a, hA, feedMoveType);
        } else if (checkForVerticalPlanes && verticalPlaneHeight < hA - hB && verticalPlaneHeight > hC - hA) {
            SpiralMove(b, clearanceHeight, rapidMoveType);
        } else if (!ambientB) {
            SpiralMove(a, hA, feedMoveType);
        }
        if (hA < clearanceHeight)
            SpiralMove(a, clearanceHeight, rapidMoveType);
        return result;
    }
    // The spiral enters the layer.
    if (hA < clearanceHeight)
        SpiralMove(a, clearanceHeight, rapidMoveType);
    if (roughingVerticalPlaneCheck) {
        if (steep(hA - hC, wC)) {
            SpiralMove(c, clearanceHeight, rapidMoveType);
            // Stops at the layer's top over c. The next call has c as its own point and feeds from
            // there to the height it needs.
            SpiralMove(c, layerTop, layerTopMoveType);
        } else {
            SpiralMove(a, hA, layerTopMoveType);
        }
        return result;
    }
    if (checkForVerticalPlanes && verticalPlaneHeight < hA - hC && verticalPlaneHeight > hB - hA) {
        SpiralMove(c, clearanceHeight, rapidMoveType);
        SpiralMove(c, layerTop, layerTopMoveType);
        return result;
    }
    if (!ambientC)
        SpiralMove(a, hA, layerTopMoveType);
    return result;
}

// Returns true only when the movement is appended. One dropped at the ambient level or repeating
// the last leaves lastX, lastY and lastZ alone, so a later link starts from where the cutter
// really stands.
bool Toolpath_Spiral::SpiralMove(XY p, double z, std::int32_t moveType)
{
    const float feed = firstTurn ? FirstTurnFeedFactor(p, z) : SpiralFeedFactor(p, z);
    // At or above the clearance height a move is rapid, whatever type the caller asked for.
    if (z >= clearanceHeight)
        moveType = rapidMoveType;
    CUTTERMOVEMENT m;
    FillSpiralMovement(m, p, z, moveType, feed);
    const std::int32_t linkType = moveType == layerTopMoveType ? feedMoveType : moveType;
    if (!passStarted) {
        // The first movement of all comes down from the free-movement
        // height, every later layer from the clearance height.
        const double above = GetMovementCount() == 0 ? std::max(effectiveFreeMovementHeight, clearanceHeight)
                                                     : std::max(lastZ, clearanceHeight);
        SpiralMovePlain(p, above, rapidMoveType, 1.0f);
        passStarted = true;
    }
    bool link = true;
    std::int64_t n = GetMovementCount();
    // The ambient filter and the redundancy test need two movements in the list, so the opening
    // ones are not dropped.
    if (n >= 2) {
        const int row = CellRow(p.x);
        const int column = CellColumn(p.y);
        bool atAmbient = false;
        if (skipAmbient == 2) {
            atAmbient = DoubleEqualCoarse(GridHeight(p, false), toolAmbientLevel) ||
                        toolCentreGrid->HasNeighbourAt(row, column, toolAmbientLevel, false, 0.0, 0.0);
        } else if (skipAmbient == 1) {
            atAmbient = true;
            // In this mode a point is dropped only if the last movement, its neighbours along the
            // spiral and those on both adjacent turns are at the ambient level too. Points next to
            // material are therefore kept.
            for (XY at : {XY{lastX, lastY}, p, nextTurnPoint, nextPoint, previousTurnPoint, previousPoint})
                atAmbient = atAmbient && DoubleEqualCoarse(GridHeight(at, false), toolAmbientLevel);
        }
        if (atAmbient) {
            spiralState = true;
            return false;
        }
        if (spiralState) {
            // Back from the ambient level: over the material between, or by
            // the clearance height when that is too far.
            const int lastRowHere = CellRow(lastX);
            double h1 = 0.0, h2 = 0.0;
            if (FindLinkHeights(lastRowHere, CellColumn(lastY), lastZ, row, column, z,
                                layerBottoms[static_cast<std::size_t>(lastRowHere)],
                                layerBottoms[static_cast<std::size_t>(row)], *toolCentreGrid, h1, h2, true)) {
                if (h1 > lastZ)
                    SpiralMovePlain({lastX, lastY}, h1, moveType, 1.0f);
                if (z < h2)
                    SpiralMovePlain(p, h2, moveType, 1.0f);
            } else {
                SpiralMovePlain({lastX, lastY}, clearanceHeight, rapidMoveType, 1.0f);
                SpiralMovePlain(p, clearanceHeight, rapidMoveType, 1.0f);
                // The way by the clearance height already ends above p, so LinkToMove must not add
                // a link of its own.
                link = false;
            }
        }
        spiralState = false;
        // The return from the ambient level may have appended movements, so the count is read
        // again before it indexes the last two.
        n = GetMovementCount();
        if (IsRedundantMiddle(movements[n - 2], m, movements[n - 1]))
            movements.RemoveLast();
    }
    if (const CUTTERMOVEMENT* last = movements.GetLast()) {
        // layerTopMoveType is stored as a feed move further down, so a repeat of such a move is
        // recognised only through linkType.
        if (DoubleEqual(last->x, m.x) && DoubleEqual(last->y, m.y) && DoubleEqual(last->z, m.z) &&
            (last->moveType == moveType || last->moveType == linkType))
            return false;
    }
    if (link)
        LinkToMove(m, linkType, feed);
    if (m.moveType == layerTopMoveType)
        m.moveType = feedMoveType;
    lastX = m.x;
    lastY = m.y;
    lastZ = m.z;
    AppendMovement(m);
    return true;
}

void Toolpath_Spiral::FillSpiralMovement(CUTTERMOVEMENT& m, XY p, double z, std::int32_t moveType,
                                         float feedFactor) const
{
    m.x = p.x;
    m.y = p.y;
    m.z = z;
    m.feedFactor = feedFactor;
    m.moveType = moveType;
    m.gridRow = static_cast<std::uint16_t>(CellRow(p.x));
    m.gridColumn = static_cast<std::uint16_t>(CellColumn(p.y));
    m.layer = spiralLayer;
    m.padding = 0;
}

// Appends without filters or links. SpiralMove uses it for its own connecting moves, which would
// otherwise pass through the ambient test and call themselves again.
void Toolpath_Spiral::SpiralMovePlain(XY p, double z, std::int32_t moveType, float feedFactor)
{
    CUTTERMOVEMENT m;
    FillSpiralMovement(m, p, z, moveType, feedFactor);
    lastX = p.x;
    lastY = p.y;
    lastZ = z;
    AppendMovement(m);
}

// No turn has been cut beside this one, so the depth counts from the layer's top. The smaller
// factor of the move's two ends is used, so the deeper end is not overfed; a move over
// previousPoint itself has only one end to judge.
float Toolpath_Spiral::FirstTurnFeedFactor(XY p, double z) const
{
    if (z >= clearanceHeight)
        return 1.0f;
    const float f = GetFeedFactorForDepth(layerTop - z);
    if (p.x == previousPoint.x && p.y == previousPoint.y)
        return std::min(f, 1.0f);
    return std::min(f, GetFeedFactorForDepth(layerTop - GridHeight(previousPoint, true)));
}

float Toolpath_Spiral::SpiralFeedFactor(XY p, double z) const
{
    if (z >= clearanceHeight)
        return 1.0f;
    // The depth below the turn cut before.
    const float f = GetFeedFactorForDepth(GridHeight(previousTurnPoint, true) - z);
    if (p.x == previousPoint.x && p.y == previousPoint.y)
        return std::min(f, 1.0f);
    return std::min(f, GetFeedFactorForDepth(GridHeight(previousTurnBefore, true) - GridHeight(previousPoint, true)));
}

// The nearest row, held to the grid: with spacing 0.5, x = 1.3 gives floor(2.6 + 0.5) = 3. The
// inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
int Toolpath_Spiral::CellRow(double x) const
{
    return std::clamp(static_cast<int>(std::floor(x / gridSpacingX + 0.5)), 0, std::max(maxRow, 0));
}

int Toolpath_Spiral::CellColumn(double y) const
{
    return std::clamp(static_cast<int>(std::floor(y / gridSpacingY + 0.5)), 0, std::max(maxColumn, 0));
}

double Toolpath_Spiral::GridHeight(XY p, bool clampToLayer) const
{
    // A point between cell centres needs no more than the highest of the
    // cells around it, but may need more than the nearest one.
    const double u = p.x / gridSpacingX;
    const double v = p.y / gridSpacingY;
    const int lastRow = std::max(maxRow, 0);
    const int lastColumn = std::max(maxColumn, 0);
    const int r0 = std::clamp(static_cast<int>(std::floor(u)), 0, lastRow);
    const int r1 = std::clamp(static_cast<int>(std::ceil(u)), 0, lastRow);
    const int c0 = std::clamp(static_cast<int>(std::floor(v)), 0, lastColumn);
    const int c1 = std::clamp(static_cast<int>(std::ceil(v)), 0, lastColumn);
    // At u = 2.3 and v = 4 this takes the higher of rows 2 and 3 in column 4, since floor and ceil
    // agree on a whole number.
    double h = std::max(std::max(CellHeight(r0, c0), CellHeight(r0, c1)), std::max(CellHeight(r1, c0), CellHeight(r1, c1)));
    // For a layer from 4 to 6, a height of 3 becomes 4, 5 stays, and 7 becomes the clearance
    // height.
    if (clampToLayer) {
        h = std::max(h, layerBottom);
        if (h > layerTop)
            h = clearanceHeight;
    }
    return h;
}

} // namespace kx
