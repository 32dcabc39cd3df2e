/*
 * Holds the state and geometric tests for turning a height grid into cutter moves. Setup copies
 * the operation's heights, rates and distances into members and derives feed factors and limits
 * from them. The layer, feed and steepness methods read those members, so their results count only
 * after Setup has run. For layered work, layerCount must also be set before BeginLayer, which
 * passes the layer index on to ComputeLayerBounds.
 */
#include "calc/Toolpath3D_Base.h"

#include <cmath>
#include <limits>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "common/ProgressObserver.h"
#include "common/Tolerance.h"
#include "model/Cutter.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

int Toolpath3D_Base::CleanUpThreads() const
{
    return toolCentreGrid != nullptr ? toolCentreGrid->GetThreadCount() : 1;
}

// A null owner is accepted here and leaves the observer null, but Setup and the layer methods
// dereference the operation unchecked.
Toolpath3D_Base::Toolpath3D_Base(Operation* owner)
    : operation(owner)
{
    observer = owner ? owner->GetProgressObserver() : nullptr;
}

Toolpath3D_Base::~Toolpath3D_Base() = default;

Operation_Base* Toolpath3D_Base::GetOperation() const
{
    return operation;
}

int Toolpath3D_Base::Calculate(double, double)
{
    return kCalculationFailed;
}

bool Toolpath3D_Base::LinkToMove(CUTTERMOVEMENT&, std::int32_t, float)
{
    return false;
}

// A rapid or layer-top link becomes a feed move in both the local type and the movement itself, so
// RewriteLink gets matching values. The end height h2 is then kept in lastZ.
void Toolpath3D_Base::TakeLink(CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor, std::int64_t index,
                               double h1, double h2, bool keepPositions)
{
    if (moveType == rapidMoveType || moveType == layerTopMoveType) {
        moveType = feedMoveType;
        movement.moveType = feedMoveType;
    }
    RewriteLink(movement, moveType, feedFactor, index, h1, h2, keepPositions);
    lastZ = h2;
}

// The index j must be at least 1 once the first bounds test passes, because the move before it is
// read. Both bounds tests stop short of the end, so the last movement is never removed.
void Toolpath3D_Base::DropMovesAfterLink(std::int64_t j, const CUTTERMOVEMENT& movement)
{
    cleanUpAgain = true;
    if (j < GetMovementCount() - 2 && movement.z > movements[j - 1].z && SameCell(movements[j + 1], movement)) {
        movements.RemoveAt(j, 1);
        // After the removal, index j refers to the move that followed. It goes too if it only
        // rises within the cell of the move before it.
        if (j < GetMovementCount() - 1 && SameCell(movements[j], movements[j - 1]) &&
            movements[j].z > movements[j - 1].z)
            movements.RemoveAt(j, 1);
    }
}

void Toolpath3D_Base::Setup(InterZGrid* grid, double lowest, double top)
{
    observer = operation->GetProgressObserver();
    if (observer) {
        observer->Begin(kProgressToolpath, true);
        observer->SetOperationMessage(kMessageCreateToolpath2, operation);
    }
    toolCentreGrid = grid;
    movements.SetTouchThreads(grid ? grid->GetThreadCount() : 1);
    reducedFeed = operation->GetStartRate() < 100 || operation->GetPlungeRate() < 100;
    clearanceHeight = operation->GetSafeHeight();
    effectiveFreeMovementHeight = operation->GetEffectiveFreeMovementHeight();
    toolAmbientLevel = operation->GetAmbientToolCentreZ();
    segmentTop = operation->GetSegmentTopZ();
    roughingSkin = operation->GetRoughingSkin();
    toolpathDistance = operation->GetToolpathDistance(true);
    toolpathStepsize = operation->GetToolpathStepsize(true);
    const Cutter* cutter = operation->GetCutter();
    const double diameter = cutter ? cutter->GetDiameter() : 0.0;
    // True when neighbouring passes lie one cutter diameter plus the skin on both sides apart.
    fullWidthPasses = DoubleEqual(toolpathDistance, diameter + 2.0 * roughingSkin);
    const double width = GetEffectiveCutterWidth();
    // Ten times the smaller of cutter width and pass distance, which gives zero for a plain conic
    // cutter or when there is no cutter.
    closeLimit = 10.0 * width > 10.0 * toolpathDistance ? 10.0 * toolpathDistance : 10.0 * width;
    // The factor is just above the square root of two, so a diagonal step of one pass distance
    // each way stays within the limit.
    diagonalLimit = 1.4143 * toolpathDistance;
    freeMovementHeight = operation->GetFreeMovementHeight();
    minimumLift = freeMovementHeight > 1.0 ? freeMovementHeight : 1.0;
    skipAmbient = operation->GetSkipAmbient();
    lowestLevel = lowest;
    topLevel = top;
    needsPassAdjustment = false;
    lastRow = lastColumn = kNoMovement;
    prevSkipped = false;
    gridSpacingX = operation->GetGridDistanceX();
    gridSpacingY = operation->GetGridDistanceY();
    cutterDiameter = diameter;
    twiceDiameter = 2.0 * diameter;
    tenthDiameter = 0.1 * diameter;
    const float u = static_cast<float>(operation->GetStartRate() / 100.0);
    startFeed = u;
    // Above 0.6 the factors close part of the gap to full feed, since multiplying by 1.5 could
    // exceed 1. A start factor of 0.7 gives 0.9 shallow and 0.8 medium; 0.4 takes the other branch
    // and gives 0.6 and 0.5.
    if (u > 0.6f) {
        const float rest = static_cast<float>(1.0 - static_cast<double>(u));
        shallowFeed = u + rest * 0.6666667f;
        mediumFeed = u + rest * 0.33333334f;
    } else {
        shallowFeed = 1.5f * u;
        mediumFeed = 1.25f * u;
    }
    startFeedReduced = u != 1.0f;
    roughingVerticalPlaneCheck = operation->GetRoughingVerticalPlaneCheck();
    checkForVerticalPlanes = operation->GetCheckForVerticalPlanes();
    atStart = true;
    verticalPlaneHeight = operation->GetVerticalPlaneRatio() * toolpathStepsize;
}

double Toolpath3D_Base::GetEffectiveCutterWidth() const
{
    const Cutter* cutter = operation->GetCutter();
    if (cutter == nullptr)
        return 0.0;
    switch (cutter->GetType()) {
    case CutterType_Conic:
        return 0.0;
    case CutterType_ConicFlatTip:
    case CutterType_ConicBallTip:
        return cutter->GetTipDiameter();
    default:
        return cutter->GetDiameter();
    }
}

// The skin is left out of the depth. With tilt, the vertical depth is divided by the cosine to get
// the length along the tool axis: 10 at 60 degrees becomes 20.
double Toolpath3D_Base::GetLayerDepth(bool tilted) const
{
    double d = topLevel - lowestLevel - roughingSkin;
    if (isTilted && tilted)
        d /= std::cos(operation->GetTiltAngle() * kDegToRad);
    return d;
}

// Capped at the full depth, so a shallow cut yields exactly one layer in GetLayerCount. The cosine
// turns the length along the axis back into a vertical height.
double Toolpath3D_Base::GetLayerThickness(bool alongToolAxis) const
{
    double t = std::min(GetLayerDepth(true), operation->GetRoughingLayer());
    if (isTilted && !alongToolAxis)
        t *= std::cos(operation->GetTiltAngle() * kDegToRad);
    return t;
}

int Toolpath3D_Base::GetLayerCount() const
{
    const Part* part = operation->GetPart();
    // The first operation of a part, or one without a part, is split into layers even when
    // roughing layers are switched off.
    const bool first = part == nullptr || part->IndexOfOperation(operation) == 0;
    if (!operation->GetUseRoughingLayers() && !first)
        return 1;
    const double d = GetLayerDepth(true);
    const double t = GetLayerThickness(true);
    if (d == t)
        return 1;
    // Layers without thickness over a depth to cut cannot be counted, nor
    // more than an int holds: a depth measured along a cutter tilted by a
    // quarter turn has no end.
    if (!(t > 0.0) || !(d / t < static_cast<double>(std::numeric_limits<int>::max())))
        return 0;
    // The small subtraction keeps an exact multiple from gaining an extra layer: depth 10 with
    // thickness 5 gives 2, while depth 11 gives 3.
    return static_cast<int>(d / t - 1e-6) + 1;
}

void Toolpath3D_Base::ComputeLayerBounds(int layer)
{
    if (layerCount == 1) {
        layerBottom = lowestLevel;
        layerTop = topLevel;
        return;
    }
    const double t = GetLayerThickness(false);
    // The first layer also takes the skin, and later ones shift down by it so that they join
    // without gaps. From top 0 to lowest -10 with skin 1 and thickness 4, the layers end at -5, -9
    // and -10.
    layerTop = topLevel - layer * t - (layer > 0 ? roughingSkin : 0.0);
    layerBottom = layer >= layerCount - 1 ? lowestLevel : topLevel - (layer + 1) * t - roughingSkin;
}

void Toolpath3D_Base::BeginLayer(int layer)
{
    currentLayer = layer <= 65535 ? static_cast<std::uint16_t>(layer) : 0;
    passStarted = false;
    atStart = atStart && layer == 0;
    aboveClearance = false;
    ComputeLayerBounds(layer);
}

// Limits are inclusive. For a diameter of 10, depths up to 1 keep full feed, up to 10 use the
// shallow factor, up to 20 the medium one, and deeper cuts the start factor.
float Toolpath3D_Base::GetFeedFactorForDepth(double depth) const
{
    if (depth <= tenthDiameter)
        return 1.0f;
    if (depth <= cutterDiameter)
        return shallowFeed;
    if (depth <= twiceDiameter)
        return mediumFeed;
    return startFeed;
}

// Steep means descending from the first point to the second at more than 45 degrees; an equal rise
// and run does not count. On a rotary job the column spacing is an angle in degrees and z2 serves
// as the radius.
bool Toolpath3D_Base::IsSteep(int row1, int column1, double z1, int row2, int column2, double z2) const
{
    const double rise = z1 - z2;
    double run;
    if (row1 == row2)
        run = isRotary ? std::sin(std::abs(column1 - column2) * gridSpacingY * kDegToRad) * z2
                       : std::abs(column1 - column2) * gridSpacingY;
    else
        run = std::abs(row1 - row2) * gridSpacingX;
    return static_cast<float>(rise) > static_cast<float>(run);
}

// On false, top is left unwritten, so callers must test the result first.
bool Toolpath3D_Base::FindVerticalPlaneTop(int row1, int column1, double z1, int row2, int column2, double z2,
                                           bool useRatio, double zNext, double floor, double& top) const
{
    if (z1 <= z2)
        return false;
    if (roughingVerticalPlaneCheck) {
        if (!IsSteep(row1, column1, z1, row2, column2, z2))
            return false;
        top = z1;
        return true;
    }
    if (useRatio && checkForVerticalPlanes && z1 - z2 > verticalPlaneHeight && zNext - z1 < verticalPlaneHeight) {
        // If the surface still climbs after z1, the top is lowered by that climb but not below
        // floor: z1 of 10 and zNext of 11 give 9.
        top = zNext <= z1 ? z1 : std::max(2.0 * z1 - zNext, floor);
        return true;
    }
    return false;
}

// The return value and isWall are separate answers: a step can return true without being a wall.
// False comes back only for a non-wall step whose z2 matches zReference while skipAmbient is 2.
bool Toolpath3D_Base::IsVerticalPlaneStep(int row1, int column1, double z1, int row2, int column2, double z2,
                                          double zNext, double zReference, bool& isWall) const
{
    if (roughingVerticalPlaneCheck) {
        isWall = IsSteep(row1, column1, z1, row2, column2, z2);
        return true;
    }
    if (checkForVerticalPlanes && z1 - z2 > verticalPlaneHeight && zNext - z1 < verticalPlaneHeight) {
        isWall = true;
        return true;
    }
    isWall = false;
    return !(skipAmbient == 2 && DoubleEqualCoarse(z2, zReference));
}

bool Toolpath3D_Base::IntersectSegments(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                        double y4, double& x, double& y)
{
    const double d1x = x2 - x1, d1y = y2 - y1;
    const double d2x = x4 - x3, d2y = y4 - y3;
    const double den = d2y * d1x - d2x * d1y;
    // Parallel segments and those of zero length have no single crossing point, and dividing by
    // zero must be avoided. On every false return x and y stay untouched.
    if (den == 0.0)
        return false;
    const double t = ((y1 - y3) * d2x - (x1 - x3) * d2y) / den;
    const double u = ((y1 - y3) * d1x - (x1 - x3) * d1y) / den;
    // Both parameters must lie within 0 to 1, so segments that merely touch at an end point count
    // as crossing.
    if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0)
        return false;
    x = x1 + t * d1x;
    y = y1 + t * d1y;
    return true;
}

} // namespace kx
