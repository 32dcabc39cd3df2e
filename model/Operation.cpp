/*
 * Holds the settings of a 3D or bitmap operation and owns the grids, the toolpath strategy object
 * and the simulation that depend on them. A typical setter returns early when the value is
 * unchanged, otherwise stores it, marks the dependent results through Invalidate and reports a
 * change flag through SetChanged. Two kinds of value are derived: FitDistanceToCutter turns a
 * requested spacing into one that divides the cutter width, and UpdateBorderSizes works out the
 * border from the cutter, the skin and the line angle. The flags gather in changeMask until
 * ApplyChangesToChain passes the flagged settings to the other operations of the chain and clears
 * them.
 */
#include "model/Operation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "calc/CutterZGrid.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "calc/Toolpath_Block.h"
#include "calc/Toolpath_Circular.h"
#include "calc/Toolpath_Contour.h"
#include "calc/Toolpath_Crosswise.h"
#include "calc/Toolpath_Parallel.h"
#include "calc/Toolpath_Radial.h"
#include "calc/Toolpath_Spiral.h"
#include "calc/Toolpath_Waterline.h"
#include "calc/Twister.h"
#include "calc/ZLevelContours.h"
#include "model/Cutter.h"
#include "model/FirstOperation.h"
#include "model/KxProject.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Builds the toolpath object for a strategy code; the caller owns it. A code without a case of its
// own gets a parallel toolpath, so the result is never null. Paired codes such as BlockX and
// BlockY share a class, and the code itself is not handed over.
Toolpath3D_Base* MakeStrategy(int code, Operation* operation)
{
    switch (code) {
    case Strategy_BlockX:
    case Strategy_BlockY:
        return new Toolpath_Block(operation);
    case Strategy_Crosswise:
        return new Toolpath_Crosswise(operation);
    case Strategy_WaterlineDown:
    case Strategy_WaterlineUp:
        return new Toolpath_Waterline(operation);
    case Strategy_SpiralIn:
    case Strategy_SpiralOut:
        return new Toolpath_Spiral(operation);
    case Strategy_Contour:
        return new Toolpath_Contour(operation);
    case Strategy_RadialX:
    case Strategy_RadialY:
        return new Toolpath_Radial(operation);
    case Strategy_CircularX:
    case Strategy_CircularY:
        return new Toolpath_Circular(operation);
    default:
        return new Toolpath_Parallel(operation);
    }
}

} // namespace

// The order matters: the setters called further down end in Invalidate, which uses zGrid,
// cutterGrid and strategy without a null test, so these objects must exist first. Put a new setter
// call after the objects it may mark.
Operation::Operation(const char* name_, Part* part_, Cutter* cutter_, int kind_)
    : Operation_Base(kind_, name_, part_, cutter_)
{
    zGrid = new OperationZGrid(this, 0);
    interGrid = new InterZGrid(this, false);
    sliceZGrid = new OperationZGrid(this, 1);
    sliceInterGrid = new InterZGrid(this, true);
    sliceReliefGrid = new OperationZGrid(this, 1);
    cutterGrid = new CutterZGrid(this);
    twister = new Twister;
    strategyCode = Strategy_ParallelX;
    strategy = MakeStrategy(strategyCode, this);
    workGrids[0] = new OperationZGrid(this, 0);
    workGrids[1] = new OperationZGrid(this, 0);
    angleMatrices.reserve(25);
    // An operation may be built without a part, or with a part outside a project; progressObserver
    // then keeps its initial value.
    if (part && part->GetProject())
        progressObserver = part->GetProject()->GetProgressObserver();

    SetStrategy(Strategy_ParallelX);
    strategyMachineCorners = false;
    comparisonGrid = new OperationZGrid(this, 0);
    simulationGrid = new SimulationZGrid(this);
    zLevelContours = new ZLevelContours(this);

    SetUseRoughingLayers(false);
    // Method 0 replaces the thickness passed in by the cutter's cutting length, so the 0.0 counts
    // only when there is no cutter.
    SetRoughingLayer(0, 0.0);
    SetRoughingSkin(0.0);
    roughingVerticalPlaneCheck = false;

    // A ninth of the diameter is a spacing that FitDistanceToCutter keeps as it is when there is
    // no skin: diameter 9 asks for 1.0, which gives 9 cells of 1.0. The skin is therefore set
    // before this call.
    const double diameter = cutter ? cutter->GetDiameter() : 0.0;
    SetPrecision(diameter / 9.0, diameter / 9.0, 1);
    // The first CutterShapeChanged compares with this radius to decide whether the Z-grid must be
    // rebuilt.
    noticedCornerRadius = GetCutterCornerRadius();

    segment.Set(0, 0, 0, 0, 0, 0, 0, 360, PartUsesRotationAxis());
    segmentMethod = 0;
    displayRelativeSegmentValues = false;

    SetAmbientSize(1, 0, 0, 0, 0);
    SetDirection(0);
    SetStartRate(50);
    SetFreeMovementHeight(5.0);
    SetSkipAmbient(0);
    SetSkipAmbientIgnoreEnclosed(true);
    SetColletDiameter(false);
    verticalPlaneRatio = 20;
    UpdateBorderSizes();

    crosswiseFirstXthenY = true;
    strategyCentreMethod = 1;
    strategyCentreX = 0.0;
    strategyCentreY = 0.0;
    strategyCircularSpiral = false;
    strategyParallelAngle = 0.0;
    fillHorizontalWaterlinePlanes = false;
    checkForVerticalPlanes = false;
    simulationDetailMethod = 2;
    useToleranceRemoved = false;
    useToleranceRest = false;
    usePrecisionAsToleranceRemoved = true;
    usePrecisionAsToleranceRest = true;
    // Must follow SetPrecision, which works out gridPrecision. The stored tolerances come into use
    // once the matching usePrecisionAsTolerance switch is turned off.
    toleranceRemoved = gridPrecision;
    toleranceRest = gridPrecision;
    simulating = false;

    const Preferences* preferences = ThePreferences();
    waterlineDistance = preferences && preferences->IsInch() ? 1.27 : 1.0;

    tiltAngle = 0.0;
    fifthAxisCentreX = 0.0;
    fifthAxisCentreY = 0.0;
    usedRotationAxis = false;
    used5thAxis = false;
    highestToolCentreZ = 0.0;
    strategySwitched = false;
}

// The operation owns these objects, including a toolpath and grid handed in through
// ReplaceCalculation. Pointers obtained from GetMovementList end here too.
Operation::~Operation()
{
    delete strategy;
    delete zGrid;
    delete interGrid;
    delete sliceZGrid;
    delete sliceInterGrid;
    delete sliceReliefGrid;
    delete cutterGrid;
    delete twister;
    delete workGrids[0];
    delete workGrids[1];
    delete comparisonGrid;
    delete simulationGrid;
    delete zLevelContours;
    ClearAngleMatrices();
}

// --- recalculation marks

void Operation::Invalidate(unsigned what)
{
    // The bits are independent of one another: marking the Z-grid does not mark the toolpath made
    // from it, so callers must name every result that their change affects.
    if (what & kInvalidateZGrid)
        zGrid->SetModified(true);
    if (what & kInvalidateCutterGrid)
        cutterGrid->SetModified(true);
    if (what & kInvalidateToolpath)
        strategy->Invalidate(true);
    if (what & kInvalidateSimulation)
        InvalidateSimulation();
}

// Marks the heights and the toolpath but passes neither the cutter grid bit nor the simulation
// bit.
void Operation::InvalidateGrids()
{
    Invalidate(kInvalidateZGrid | kInvalidateToolpath);
}

// Takes ownership of a toolpath and a Z-grid that were calculated elsewhere and destroys the
// present ones. Neither argument may be null or an object the operation already holds, because the
// old ones are deleted before the new ones are stored and other methods use them untested.
// strategyCode stays as it was.
void Operation::ReplaceCalculation(Toolpath3D_Base* toolpath, OperationZGrid* grid)
{
    strategy->ClearMovements();
    delete strategy;
    strategy = toolpath;
    zGrid->Free();
    delete zGrid;
    zGrid = grid;
    cachedCalculation = true;
}

// Undoes ReplaceCalculation by going back to an empty toolpath and a Z-grid marked for
// recalculation. Without a replaced calculation it does nothing, so it can be called repeatedly.
void Operation::DiscardCachedCalculation()
{
    if (!cachedCalculation)
        return;
    delete strategy;
    // While strategySwitched is set, the toolpath is rebuilt from savedStrategy instead of
    // strategyCode.
    strategy = MakeStrategy(strategySwitched ? savedStrategy : strategyCode, this);
    zGrid->Free();
    zGrid->SetModified(true);
    cachedCalculation = false;
}

// Clears the Z-level contours along with the simulation mark, since they would otherwise describe
// the old simulation.
void Operation::InvalidateSimulation()
{
    if (simulationGrid)
        simulationGrid->MarkForRecalculation();
    if (zLevelContours)
        zLevelContours->Clear();
}

bool Operation::HasSimulation() const
{
    return simulationGrid && simulationGrid->HasResult();
}

// --- Operation_Base overrides

bool Operation::SetCutter(Cutter* newCutter)
{
    // The base class reports whether the cutter was really replaced, and the marks and the flag
    // depend on that. The caller gets true in both cases.
    if (Operation_Base::SetCutter(newCutter)) {
        // Remembers the new cutter's radius, so that a later CutterShapeChanged does not compare
        // with the previous cutter.
        noticedCornerRadius = GetCutterCornerRadius();
        Invalidate(kInvalidateAll);
        // The computed borders depend on the shaft diameter, so they must be worked out after the
        // new cutter is in place.
        UpdateBorderSizes();
        SetChanged(kChangeCutter);
    }
    return true;
}

std::int64_t Operation::GetMovementCount() const
{
    return strategy ? strategy->GetMovementCount() : 0;
}

// The operation keeps ownership. The pointer becomes invalid when SetStrategy picks another code,
// or when ReplaceCalculation or DiscardCachedCalculation swaps the object, so fetch it again after
// such calls.
Toolpath23D_Base* Operation::GetMovementList() const
{
    return strategy;
}

// The input is the project's geometry; an operation without a part or project has none.
bool Operation::HasInput() const
{
    const KxProject* project = part ? part->GetProject() : nullptr;
    return project && project->IsGeometryLoaded();
}

// Marks nothing for recalculation: the toolpath is kept, and the flag lets the new rate reach the
// chain.
void Operation::SetPlungeRate(int rate)
{
    if (rate == plungeRate)
        return;
    plungeRate = rate;
    SetChanged(kChangePlungeRate);
}

// Returns true even when nothing changed; the flag is set when the base class reports a change. No
// result is marked for recalculation.
bool Operation::SetFeedrateAndSpindlespeed(double feed, int spindle)
{
    if (Operation_Base::SetFeedrateAndSpindlespeed(feed, spindle))
        SetChanged(kChangeFeed);
    return true;
}

// True when the operation is its part's first 3D or first bitmap operation, false without a part.
// The bitmap operation is compared as a bare address, so the test needs both pointers to give the
// same address for the same object.
bool IsFirstOfItsKind(const Operation& operation)
{
    const Part* part = operation.GetPart();
    return part && (part->GetFirstOperation3D() == &operation ||
                    static_cast<const void*>(part->GetFirstOperationBitmap()) == static_cast<const void*>(&operation));
}

void Operation::SetUseRoughingLayers(bool use)
{
    if (use == useRoughingLayers)
        return;
    useRoughingLayers = use;
    UpdateBorderSizes();
    Invalidate(kInvalidateZGrid | kInvalidateCutterGrid | kInvalidateToolpath);
    SetChanged(kChangeUseLayers);
}

// Method and thickness are checked and flagged separately. A method other than 0 or 1 is ignored
// while its thickness is still taken, and a negative thickness is ignored. With a cutting length
// of 20, the call (0, 2.5) stores 20, while (1, 2.5) stores 2.5.
void Operation::SetRoughingLayer(int method, double thickness)
{
    if (method == 0 && cutter)
        thickness = cutter->GetCuttingLength();
    if ((method == 0 || method == 1) && method != roughingLayerMethod) {
        roughingLayerMethod = method;
        Invalidate(kInvalidateToolpath | kInvalidateSimulation);
        SetChanged(kChangeRoughingLayer);
    }
    if (thickness != roughingLayer && thickness >= 0.0) {
        roughingLayer = thickness;
        Invalidate(kInvalidateToolpath | kInvalidateSimulation);
        SetChanged(kChangeRoughingLayer);
    }
}

// --- cutter notifications

void Operation::CutterSizeChanged()
{
    // Refreshing the radius here keeps a CutterShapeChanged for the same change from finding a
    // difference again. The cutter is still the same object, so kChangeCutter is not set.
    noticedCornerRadius = GetCutterCornerRadius();
    UpdateBorderSizes();
    Invalidate(kInvalidateAll);
}

void Operation::CutterShapeChanged()
{
    // The lowest tool Z, and with it the ambient level of the Z-grid's empty
    // cells, hangs on the corner radius: a new cutter type of the same
    // diameter (ball to flat) must rebuild the Z-grid too.
    unsigned what = kInvalidateCutterGrid | kInvalidateToolpath | kInvalidateSimulation;
    const double radius = GetCutterCornerRadius();
    // For example, a change from radius 3 to 0 adds the Z-grid, while a shape change that leaves
    // the radius at 3 keeps it.
    if (radius != noticedCornerRadius)
        what |= kInvalidateZGrid;
    noticedCornerRadius = radius;
    Invalidate(what);
}

// The free length matters to the results while the collet is taken into account; with
// colletDiameter off nothing is marked.
void Operation::CutterFreeLengthChanged()
{
    if (colletDiameter)
        Invalidate(kInvalidateCutterGrid | kInvalidateToolpath);
}

// --- parameters

void Operation::SetPrecisionValue(double precision)
{
    // The results depend on the fitted spacing, so two precisions that fit to the same spacing
    // keep them. With a width of 10, both 1.0 and 0.95 fit to 10/11. The comparison needs the old
    // value and so comes before the assignment.
    if (precision == gridPrecision)
        return;
    if (FitDistanceToCutter(precision) != FitDistanceToCutter(gridPrecision))
        Invalidate(kInvalidateAll);
    gridPrecision = precision;
    SetChanged(0);
}

// Sets step size, line distance and sub-sampling together and derives the grid precision from the
// smaller of the two distances. Returns false just for a factor below 1; unchanged values give
// true.
bool Operation::SetPrecision(double stepsize, double distance, int factor)
{
    // The factor divides the precision and indexes the simulation's
    // sub-sampling table: below 1 neither means anything.
    if (factor < 1)
        return false;
    // Differences up to 9e-4 count as no change, so small rounding differences in the inputs do
    // not throw away finished results.
    if (std::fabs(stepsize - toolpathStepsize) <= 9e-4 && std::fabs(distance - toolpathDistance) <= 9e-4 &&
        factor == subSamplingFactor)
        return true;
    toolpathStepsize = stepsize;
    toolpathDistance = distance;
    subSamplingFactor = factor;
    // With a width of 10, step 1, distance 2 and factor 2, the smaller distance gives 1 / 2 = 0.5,
    // which is fitted to 10 / 21, about 0.476.
    SetPrecisionValue(FitDistanceToCutter(std::min(stepsize, distance) / factor));
    Invalidate(kInvalidateAll);
    SetChanged(kChangePrecision);
    return true;
}

// The stored step size is the one that was asked for; fitting happens on request, so the answer
// follows a later change of cutter or skin.
double Operation::GetToolpathStepsize(bool fitted) const
{
    return fitted ? FitDistanceToCutter(toolpathStepsize) : toolpathStepsize;
}

double Operation::GetToolpathDistance(bool fitted) const
{
    return fitted ? FitDistanceToCutter(toolpathDistance) : toolpathDistance;
}

void Operation::SetSegmentMethod(int method)
{
    if (method == segmentMethod)
        return;
    SetChanged(0);
    segmentMethod = method;
}

void Operation::SetDisplayRelativeSegmentValues(bool relative)
{
    if (relative == displayRelativeSegmentValues)
        return;
    displayRelativeSegmentValues = relative;
    SetChanged(0);
}

// The four sizes count for method 3 alone, where the borders are given explicitly. For other
// methods they are ignored, and UpdateBorderSizes supplies the values for 0, 1 and 2. Switching to
// method 3 with the present sizes records the change but marks no result, because the borders stay
// the same.
void Operation::SetAmbientSize(int method, double startX, double startY, double endX, double endY)
{
    if (method != bordersizeMethod) {
        bordersizeMethod = method;
        SetChanged(kChangeBorders);
        UpdateBorderSizes();
    }
    if (method != 3)
        return;
    if (startX == borderStartX && startY == borderStartY && endX == borderEndX && endY == borderEndY)
        return;
    borderStartX = startX;
    borderStartY = startY;
    borderEndX = endX;
    borderEndY = endY;
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeBorders);
}

// Method 0 makes UpdateBorderSizes set the borders to zero; the sizes passed here are placeholders
// that this method ignores.
void Operation::DropBorders()
{
    SetAmbientSize(0, borderStartX, borderStartY, borderEndX, borderEndY);
}

void Operation::GetBordersize(int* method, double* startX, double* startY, double* endX, double* endY) const
{
    *method = bordersizeMethod;
    *startX = borderStartX;
    *startY = borderStartY;
    *endX = borderEndX;
    *endY = borderEndY;
}

void Operation::SetRoughingSkin(double skin)
{
    if (skin == roughingSkin)
        return;
    // A negative skin is accepted as long as the cutter width including the skin stays positive,
    // since FitDistanceToCutter divides that width. With diameter 6, a skin of -2.9 leaves 0.2 and
    // is taken, while -3 leaves 0 and is silently refused.
    if (cutter && cutter->GetDiameter() + 2.0 * skin <= 0.0)
        return;
    roughingSkin = skin;
    UpdateBorderSizes();
    Invalidate(kInvalidateAll);
    SetChanged(kChangeSkin);
}

void Operation::SetRoughingVerticalPlaneCheck(bool check)
{
    if (check == roughingVerticalPlaneCheck)
        return;
    roughingVerticalPlaneCheck = check;
    Invalidate(kInvalidateCutterGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeRoughingVerticalPlanes);
}

void Operation::SetStrategy(int code)
{
    // The cast turns negative codes into large numbers, so one comparison admits just 0 to 15.
    // Asking for the present code keeps the toolpath object and its movements.
    if (static_cast<unsigned>(code) > 15u || code == strategyCode)
        return;
    delete strategy;
    strategy = MakeStrategy(code, this);
    strategyCode = code;
    SetChanged(kChangeStrategy);
    // Must come after the new object is stored, because Invalidate calls into strategy.
    Invalidate(kInvalidateAll);
    // The extra for the cutter turns with the lines and follows the
    // distances along X and Y.
    UpdateBorderSizes();
}

// Ignored unless the present strategy is a spiral or a rotary one, so set the strategy first.
void Operation::SetStrategyMachineCorners(bool machine)
{
    if (machine == strategyMachineCorners)
        return;
    const int c = strategyCode;
    if (!(c == Strategy_SpiralIn || c == Strategy_SpiralOut || IsRotaryStrategy(c)))
        return;
    strategyMachineCorners = machine;
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeMachineCorners);
}

void Operation::SetCrosswiseFirstXthenY(bool firstX)
{
    if (firstX == crosswiseFirstXthenY)
        return;
    crosswiseFirstXthenY = firstX;
    Invalidate(kInvalidateToolpath);
    SetChanged(kChangeCrosswiseOrder);
}

// Has effect just under a rotary strategy (codes 12 to 15); under another one the new centre is
// dropped, not kept for later.
void Operation::SetStrategyCentre(int method, double x, double y)
{
    if (method == strategyCentreMethod && x == strategyCentreX && y == strategyCentreY)
        return;
    if (!IsRotaryStrategy())
        return;
    strategyCentreMethod = method;
    strategyCentreX = x;
    strategyCentreY = y;
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeStrategyCentre);
}

// Taken under the two circular strategies alone; the radial ones, though rotary, ignore it.
void Operation::SetStrategyCircularSpiral(bool spiral)
{
    if (spiral == strategyCircularSpiral)
        return;
    if (strategyCode != Strategy_CircularX && strategyCode != Strategy_CircularY)
        return;
    strategyCircularSpiral = spiral;
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeCircularSpiral);
}

// The angle is stored under any strategy. The borders are recomputed last because those of method
// 1 grow with the angle.
void Operation::SetStrategyParallelAngle(double degrees)
{
    if (degrees == strategyParallelAngle)
        return;
    strategyParallelAngle = degrees;
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeStrategyAngle);
    UpdateBorderSizes();
}

void Operation::SetDirection(int value)
{
    if (static_cast<unsigned>(value) > 2u || value == direction)
        return;
    direction = value;
    unsigned what = kInvalidateToolpath | kInvalidateSimulation;
    // For the circular strategies the direction also affects the Z-grid; for the others the
    // heights can stay.
    if (strategyCode == Strategy_CircularX || strategyCode == Strategy_CircularY)
        what |= kInvalidateZGrid;
    Invalidate(what);
    SetChanged(kChangeDirection);
}

// Negative heights are refused, and a difference below 1e-6 counts as no change.
void Operation::SetFreeMovementHeight(double height)
{
    if (std::fabs(height - freeMovementHeight) < 1e-6 || height < 0.0)
        return;
    freeMovementHeight = height;
    Invalidate(kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeFreeMovementHeight);
}

void Operation::SetStartRate(int percent)
{
    if (percent == startRate)
        return;
    startRate = percent;
    Invalidate(kInvalidateToolpath);
    SetChanged(kChangeStartRate);
}

void Operation::SetCheckForVerticalPlanes(bool check)
{
    if (check == checkForVerticalPlanes)
        return;
    checkForVerticalPlanes = check;
    Invalidate(kInvalidateCutterGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeVerticalPlanes);
}

void Operation::SetVerticalPlaneRatio(int ratio)
{
    if (ratio == verticalPlaneRatio)
        return;
    verticalPlaneRatio = ratio;
    Invalidate(kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeVerticalPlaneRatio);
}

void Operation::SetColletDiameter(bool useCollet)
{
    if (useCollet == colletDiameter)
        return;
    colletDiameter = useCollet;
    Invalidate(kInvalidateAll);
    SetChanged(kChangeCollet);
}

void Operation::SetSkipAmbient(int skip)
{
    if (static_cast<unsigned>(skip) > 2u || skip == skipAmbient)
        return;
    skipAmbient = skip;
    Invalidate(kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeSkipAmbient);
}

void Operation::SetSkipAmbientIgnoreEnclosed(bool ignore)
{
    if (ignore == skipAmbientIgnoreEnclosed)
        return;
    skipAmbientIgnoreEnclosed = ignore;
    Invalidate(kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeIgnoreEnclosed);
}

// Values outside 0 to 4 are stored too, and GetSimulationSubSampling then answers 1. No change
// flag is recorded, so the chain does not receive this setting.
void Operation::SetSimulationDetailMethod(int method)
{
    if (method == simulationDetailMethod)
        return;
    simulationDetailMethod = method;
    Invalidate(kInvalidateSimulation);
}

// New tolerances only recolour the simulation's removed and rest marks, and
// drop the contours sorted by them.
void Operation::MarkSimulationResults()
{
    if (simulationGrid)
        simulationGrid->MarkResultMapsChanged();
    if (zLevelContours)
        zLevelContours->Clear();
}

void Operation::SetUseSimulationPrecisionAsTolerance(bool forRemoved, bool forRest)
{
    if (forRemoved == usePrecisionAsToleranceRemoved && forRest == usePrecisionAsToleranceRest)
        return;
    usePrecisionAsToleranceRemoved = forRemoved;
    usePrecisionAsToleranceRest = forRest;
    MarkSimulationResults();
}

// The tolerance is stored even while the precision serves as tolerance.
// GetSimulationToleranceRemoved goes on returning gridPrecision until that switch is turned off.
void Operation::SetSimulationToleranceRemoved(bool use, double tolerance)
{
    if (use != useToleranceRemoved) {
        useToleranceRemoved = use;
        MarkSimulationResults();
    }
    if (tolerance != toleranceRemoved) {
        toleranceRemoved = tolerance;
        MarkSimulationResults();
    }
}

void Operation::SetSimulationToleranceRest(bool use, double tolerance)
{
    if (use != useToleranceRest) {
        useToleranceRest = use;
        MarkSimulationResults();
    }
    if (tolerance != toleranceRest) {
        toleranceRest = tolerance;
        MarkSimulationResults();
    }
}

void Operation::GetSimulationToleranceRemoved(bool* use, double* tolerance) const
{
    *use = useToleranceRemoved;
    *tolerance = usePrecisionAsToleranceRemoved ? gridPrecision : toleranceRemoved;
}

void Operation::GetSimulationToleranceRest(bool* use, double* tolerance) const
{
    *use = useToleranceRest;
    *tolerance = usePrecisionAsToleranceRest ? gridPrecision : toleranceRest;
}

void Operation::SetWaterlineDistance(double distance)
{
    if (distance == waterlineDistance)
        return;
    waterlineDistance = distance;
    Invalidate(kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeWaterlineDistance);
}

void Operation::SetFillHorizontalWaterlinePlanes(bool fill)
{
    if (fill == fillHorizontalWaterlinePlanes)
        return;
    fillHorizontalWaterlinePlanes = fill;
    Invalidate(kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeWaterlinePlanes);
}

// SetChanged gets no flag here, so ApplyChangesToChain does not pass the tilt on. The heights
// depend on the tilt, hence the Z-grid mark.
void Operation::SetTiltAngle(double degrees)
{
    if (degrees == tiltAngle)
        return;
    tiltAngle = degrees;
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(0);
}

// Changes no calculated result here, and the chain does not receive it.
void Operation::SetFifthAxisCentre(double x, double y)
{
    if (x == fifthAxisCentreX && y == fifthAxisCentreY)
        return;
    fifthAxisCentreX = x;
    fifthAxisCentreY = y;
    SetChanged(0);
}

// --- strategy classification and derived values

bool Operation::StrategyUsesAngle(int code)
{
    return (code >= 0 && code <= 4) || code == 10 || code == 11;
}

bool Operation::IsRotaryStrategy(int code)
{
    return code >= 12 && code <= 15;
}

bool Operation::IsWaterlineOrContourStrategy(int code)
{
    return code == 5 || code == 6 || code == 9;
}

// Returns a spacing that divides the cutter width, skin included, into an odd number of cells,
// which leaves one cell in the middle. The result is at most about x. Another cutter may be given,
// but the skin is still this operation's. A width of 0 gives 0.
double Operation::FitDistanceToCutter(double x, const Cutter* other) const
{
    const Cutter* c = other ? other : cutter;
    const double width = (c ? c->GetDiameter() : 0.0) + 2.0 * roughingSkin;
    // A spacing that is no positive number, or one so fine that the count
    // leaves the range of a long, is held at the finest count; validation
    // refuses what the grid cannot hold.
    constexpr double kFinestCount = 1e15;
    // The small offsets keep an exact division just under the whole number, so a spacing that is
    // already fitted stays the same: width 10 and x 10/11 give 10.99999, n 10 and divisor 11
    // again. Without them n could be 11 and the divisor 13.
    const double count = width / ((x > 0.0 ? x : 0.0) + 1e-6) - 1e-7;
    const long n = count >= 0.0 ? static_cast<long>(std::min(count, kFinestCount)) : 0;
    // The next odd number above n: width 10 and x 1 give n 9 and divisor 11, so 0.909; width 9 and
    // x 1 give n 8 and divisor 9, so exactly 1.
    const long divisor = n % 2 == 0 ? n + 1 : n + 2;
    return width / static_cast<double>(divisor);
}

namespace {

// Leaves out codes 2 to 4, which also use the strategy angle but need grid cells finer than their
// step and distance.
bool IsPlainParallel(int code)
{
    return code == 0 || code == 1 || code == 10 || code == 11;
}

} // namespace

// Number of grid cells in one step along a line, rounded to the nearest whole number. With step 1
// and precision 0.476 the quotient 2.1 gives 2; a distance of 2 gives 4.2 and so 4 in
// GetDistanceFactor.
int Operation::GetStepsizeFactor() const
{
    if (IsPlainParallel(strategyCode))
        return 1;
    return static_cast<int>(std::floor(toolpathStepsize / gridPrecision + 0.5));
}

int Operation::GetDistanceFactor() const
{
    if (IsPlainParallel(strategyCode))
        return 1;
    return static_cast<int>(std::floor(toolpathDistance / gridPrecision + 0.5));
}

int Operation::GetSimulationSubSampling() const
{
    // The detail method picks a window of four entries and the sub-sampling factor a place in it.
    // Method 2 with factor 1 reads index 2, which is 5; with factor 3 it reads index 4, which is
    // 1. Factors above 4 count as 4, and as SetPrecision refuses factors below 1 the index stays
    // within 0 to 7.
    static constexpr int kTable[8] = {13, 9, 5, 3, 1, 1, 1, 1};
    if (simulationDetailMethod < 0 || simulationDetailMethod > 4)
        return 1;
    const int i = std::min(subSamplingFactor - 1, 3);
    return kTable[i + 4 - simulationDetailMethod];
}

// Recomputes the borders for methods 0 to 2 and marks results just when they differ, so setters
// can call it freely. With shaft diameter 10, skin 1 and a strategy without an angle, method 1
// gives 6 on each side and method 2 gives -5.
void Operation::UpdateBorderSizes()
{
    const double r = cutter ? cutter->GetShaftDiameter() * 0.5 : 0.0;
    double f = 1.0;
    double gx = 0.0;
    double gy = 0.0;
    if (UsesStrategyAngle()) {
        const double a = strategyParallelAngle * kDegToRad;
        const double dX = GetGridDistanceX();
        const double dY = GetGridDistanceY();
        // A square turned by the angle reaches further along X and Y by this factor: 1 at 0
        // degrees, about 1.414 at 45. The grid distances are added on top and change places as the
        // lines turn: gx is dX at 0 degrees and dY at 90.
        f = std::sin(a) + std::cos(a);
        gx = std::fabs(std::max(std::cos(a) * dX, std::sin(a) * dY));
        gy = std::fabs(std::max(std::cos(a) * dY, std::sin(a) * dX));
    }
    double sx = borderStartX, sy = borderStartY, ex = borderEndX, ey = borderEndY;
    switch (bordersizeMethod) {
    case 0:
        sx = sy = ex = ey = 0.0;
        break;
    case 1:
        sx = ex = (roughingSkin + r) * f + gx;
        sy = ey = (roughingSkin + r) * f + gy;
        break;
    case 2:
        sx = sy = ex = ey = -r;
        break;
    default:
        // Method 3 ends here: its borders were given explicitly and must not be overwritten.
        return;
    }
    if (sx == borderStartX && sy == borderStartY && ex == borderEndX && ey == borderEndY)
        return;
    borderStartX = sx;
    borderStartY = sy;
    borderEndX = ex;
    borderEndY = ey;
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    SetChanged(kChangeBorders);
}

void Operation::CopyFrom(const Operation_Base& base)
{
    if (&base == this)
        return;
    Operation_Base::CopyFrom(base);
    // The old grids are freed and the marks set before the settings are copied, so the plain
    // assignments below need no marks of their own.
    zGrid->Free();
    zGrid->SetModified(true);
    cutterGrid->Free();
    cutterGrid->SetModified(true);
    Invalidate(kInvalidateToolpath | kInvalidateSimulation);
    // A source of another operation type has just the base settings to give; the rest of this
    // operation keeps its values.
    const auto* other = dynamic_cast<const Operation*>(&base);
    if (other == nullptr)
        return;
    gridPrecision = other->gridPrecision;
    toolpathStepsize = other->toolpathStepsize;
    toolpathDistance = other->toolpathDistance;
    subSamplingFactor = other->subSamplingFactor;
    segment.CopyFrom(other->segment);
    // The nesting is worked out anew for the polygons just copied.
    segment.UpdatePolygonNesting();
    segmentMethod = other->segmentMethod;
    displayRelativeSegmentValues = other->displayRelativeSegmentValues;
    bordersizeMethod = other->bordersizeMethod;
    borderStartX = other->borderStartX;
    borderStartY = other->borderStartY;
    borderEndX = other->borderEndX;
    borderEndY = other->borderEndY;
    // Goes through the setter because the toolpath object must match the code; copying the code
    // alone would leave an object of the old class.
    SetStrategy(other->strategyCode);
    // Written directly, since setters such as SetStrategyCentre refuse values that do not suit the
    // present strategy, and the copy must take those as well.
    strategyMachineCorners = other->strategyMachineCorners;
    crosswiseFirstXthenY = other->crosswiseFirstXthenY;
    strategyCentreMethod = other->strategyCentreMethod;
    strategyCentreX = other->strategyCentreX;
    strategyCentreY = other->strategyCentreY;
    strategyCircularSpiral = other->strategyCircularSpiral;
    strategyParallelAngle = other->strategyParallelAngle;
    roughingSkin = other->roughingSkin;
    roughingVerticalPlaneCheck = other->roughingVerticalPlaneCheck;
    direction = other->direction;
    startRate = other->startRate;
    freeMovementHeight = other->freeMovementHeight;
    skipAmbient = other->skipAmbient;
    skipAmbientIgnoreEnclosed = other->skipAmbientIgnoreEnclosed;
    colletDiameter = other->colletDiameter;
    checkForVerticalPlanes = other->checkForVerticalPlanes;
    verticalPlaneRatio = other->verticalPlaneRatio;
    waterlineDistance = other->waterlineDistance;
    fillHorizontalWaterlinePlanes = other->fillHorizontalWaterlinePlanes;
    simulationDetailMethod = other->simulationDetailMethod;
    useToleranceRemoved = other->useToleranceRemoved;
    useToleranceRest = other->useToleranceRest;
    usePrecisionAsToleranceRemoved = other->usePrecisionAsToleranceRemoved;
    usePrecisionAsToleranceRest = other->usePrecisionAsToleranceRest;
    toleranceRemoved = other->toleranceRemoved;
    toleranceRest = other->toleranceRest;
    tiltAngle = other->tiltAngle;
    fifthAxisCentreX = other->fifthAxisCentreX;
    fifthAxisCentreY = other->fifthAxisCentreY;
}

// Passes on the settings flagged since the last call. Without a part or project there is no chain
// start, the loop does not run, and the flags are cleared all the same.
void Operation::ApplyChangesToChain()
{
    KxProject* project = part ? part->GetProject() : nullptr;
    Operation_Base* first = project ? project->GetChainStart(this) : nullptr;
    const std::uint32_t mask = changeMask;
    // The members take the values through their own setters, which record
    // their own flags; only 3D and bitmap operations have these settings.
    for (Operation_Base* member = first; member != nullptr; member = member->GetChainOperation()) {
        if (member == this)
            continue;
        const int memberKind = member->GetKind();
        if (memberKind != OperationKind_3D && memberKind != OperationKind_Bitmap)
            continue;
        auto* other = dynamic_cast<Operation*>(member);
        if (other == nullptr)
            continue;
        // The cutter goes first because the settings after it depend on it: SetPrecision fits to
        // the member's cutter, and roughing layer method 0 reads its cutting length.
        if (mask & kChangeCutter)
            other->SetCutter(cutter);
        if (mask & kChangePrecision)
            other->SetPrecision(toolpathStepsize, toolpathDistance, subSamplingFactor);
        if (mask & kChangeFeed)
            other->SetFeedrateAndSpindlespeed(feedrate, spindlespeed);
        // Must come before the spiral, corner and centre settings below, whose setters ignore the
        // value unless the member already has a suitable strategy.
        if (mask & kChangeStrategy)
            other->SetStrategy(strategyCode);
        if (mask & kChangeWaterlinePlanes)
            other->SetFillHorizontalWaterlinePlanes(fillHorizontalWaterlinePlanes);
        if (mask & kChangeWaterlineDistance)
            other->SetWaterlineDistance(waterlineDistance);
        if (mask & kChangeCircularSpiral)
            other->SetStrategyCircularSpiral(strategyCircularSpiral);
        if (mask & kChangeMachineCorners)
            other->SetStrategyMachineCorners(MustMachineCorners());
        if (mask & kChangeStrategyCentre)
            other->SetStrategyCentre(strategyCentreMethod, GetStrategyCentreX(), GetStrategyCentreY());
        if (mask & kChangeCrosswiseOrder)
            other->SetCrosswiseFirstXthenY(crosswiseFirstXthenY);
        if (mask & kChangeStrategyAngle)
            other->SetStrategyParallelAngle(strategyParallelAngle);
        if (mask & kChangeRoughingLayer)
            other->SetRoughingLayer(roughingLayerMethod, GetRoughingLayer());
        if (mask & kChangeSkin)
            other->SetRoughingSkin(roughingSkin);
        if (mask & kChangeUseLayers)
            other->SetUseRoughingLayers(useRoughingLayers);
        if (mask & kChangeRoughingVerticalPlanes)
            other->SetRoughingVerticalPlaneCheck(roughingVerticalPlaneCheck);
        // For the computed methods the member ignores these sizes and derives its own from its
        // cutter, skin and angle; for method 3 it takes them as they are.
        if (mask & kChangeBorders)
            other->SetAmbientSize(bordersizeMethod, borderStartX, borderStartY, borderEndX, borderEndY);
        if (mask & kChangeDirection)
            other->SetDirection(direction);
        if (mask & kChangePlungeRate)
            other->SetPlungeRate(plungeRate);
        if (mask & kChangeStartRate)
            other->SetStartRate(startRate);
        if (mask & kChangeFreeMovementHeight)
            other->SetFreeMovementHeight(freeMovementHeight);
        if (mask & kChangeAlwaysStayLow)
            other->SetAlwaysStayLow(alwaysStayLow);
        if (mask & kChangeCollet)
            other->SetColletDiameter(colletDiameter);
        if (mask & kChangeVerticalPlaneRatio)
            other->SetVerticalPlaneRatio(verticalPlaneRatio);
        if (mask & kChangeVerticalPlanes)
            other->SetCheckForVerticalPlanes(checkForVerticalPlanes);
        if (mask & kChangeSkipAmbient)
            other->SetSkipAmbient(skipAmbient);
        if (mask & kChangeIgnoreEnclosed)
            other->SetSkipAmbientIgnoreEnclosed(skipAmbientIgnoreEnclosed);
    }
    changeMask = 0;
}

} // namespace kx
