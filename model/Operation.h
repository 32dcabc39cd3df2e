#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/Arrays.h"
#include "geometry/BoundingBox.h"
#include "geometry/FreeformSegment.h"
#include "geometry/TransformationMatrix.h"
#include "model/Operation_Base.h"

namespace kx {

class CutterZGrid;
class InterZGrid;
class IProgressObserver;
class MillingMachine;
class OperationZGrid;
class Toolpath3D_Base;
class Toolpath3DSquare_Base;
class Twister;
class ZLevelContours;
struct ReliefRun;
struct ToolCentreBorder;
struct TurnedLimits;

// The strategy codes 0 to 15 of a 3D operation.
enum StrategyCode : std::int32_t {
    Strategy_ParallelX = 0,
    Strategy_ParallelY = 1,
    Strategy_BlockX = 2,
    Strategy_BlockY = 3,
    Strategy_Crosswise = 4,
    Strategy_WaterlineDown = 5,
    Strategy_WaterlineUp = 6,
    Strategy_SpiralIn = 7,
    Strategy_SpiralOut = 8,
    Strategy_Contour = 9,
    Strategy_ParallelXReverse = 10,
    Strategy_ParallelYReverse = 11,
    Strategy_RadialX = 12,
    Strategy_RadialY = 13,
    Strategy_CircularX = 14,
    Strategy_CircularY = 15,
};

// The 3D milling operation: the part's placed mesh is carved within a
// segment with one of sixteen strategies, a toolpath distance and stepsize,
// borders, roughing and simulation settings and an optional 5th-axis tilt.
// Every setter compares, stores, records its change flag and marks for
// recalculation exactly the results that depend on the value.
class Operation : public Operation_Base {
public:
    // kind is 1 for a 3D operation, 2 when the bitmap operation builds on it.
    Operation(const char* name, Part* part, Cutter* cutter, int kind = OperationKind_3D);
    ~Operation() override;

    // ProjectItem
    std::string GetValidationMessage(int code) const override;

    // Operation_Base
    bool SetCutter(Cutter* cutter) override;
    void CopyFrom(const Operation_Base& other) override;
    int Validate() override;
    void SetFreeMovementHeight(double height) override;
    double GetFreeMovementHeight() const override { return freeMovementHeight; }
    std::int64_t GetMovementCount() const override;
    Toolpath23D_Base* GetMovementList() const override;
    bool HasInput() const override;
    void SetPlungeRate(int rate) override;
    bool SetFeedrateAndSpindlespeed(double feedrate, int spindlespeed) override;
    double GetTiltAngle() const override { return tiltAngle; }
    void InvalidateGrids() override;
    void SetUseRoughingLayers(bool use) override;
    void SetRoughingLayer(int method, double thickness) override;
    void GetSegmentRelativeToPart(double* x, double* y, double* z, double* angle) override;

    // Observer_Cutter
    void CutterSizeChanged() override;
    void CutterShapeChanged() override;
    void CutterFreeLengthChanged() override;

    // --- parameters
    void SetPrecisionValue(double precision);
    // False when the sub-sampling factor is below 1: nothing is stored then.
    bool SetPrecision(double stepsize, double distance, int subSamplingFactor);
    double GetPrecision() const { return gridPrecision; }
    int GetToolpathSubSamplingFactor() const { return subSamplingFactor; }
    double GetToolpathStepsize(bool fitted) const;
    double GetToolpathDistance(bool fitted) const;
    void SetSegmentMethod(int method);
    int GetSegmentMethod() const { return segmentMethod; }
    void SetDisplayRelativeSegmentValues(bool relative);
    bool GetDisplayRelativeSegmentValues() const { return displayRelativeSegmentValues; }
    void SetAmbientSize(int method, double startX, double startY, double endX, double endY);
    void GetBordersize(int* method, double* startX, double* startY, double* endX, double* endY) const;
    // No borders, as the project file reads them for a freeform segment and
    // on the 5th axis: method 0, the four sizes kept.
    void DropBorders();
    void SetRoughingSkin(double skin);
    double GetRoughingSkin() const { return roughingSkin; }
    void SetRoughingVerticalPlaneCheck(bool check);
    bool GetRoughingVerticalPlaneCheck() const { return roughingVerticalPlaneCheck; }
    void SetStrategy(int code);
    int GetStrategy() const { return strategyCode; }
    Toolpath3D_Base* GetToolpath() const { return strategy; }
    void SetStrategyMachineCorners(bool machine);
    bool GetStrategyMachineCorners() const { return strategyMachineCorners; }
    void SetCrosswiseFirstXthenY(bool firstX);
    bool GetCrosswiseFirstXthenY() const { return crosswiseFirstXthenY; }
    void SetStrategyCentre(int method, double x, double y);
    int GetStrategyCentreMethod() const { return strategyCentreMethod; }
    void SetStrategyCircularSpiral(bool spiral);
    bool GetStrategyCircularSpiral() const { return strategyCircularSpiral; }
    void SetStrategyParallelAngle(double degrees);
    double GetStrategyParallelAngle() const { return strategyParallelAngle; }
    void SetDirection(int direction);
    int GetDirection() const { return direction; }
    void SetStartRate(int percent);
    int GetStartRate() const { return startRate; }
    void SetCheckForVerticalPlanes(bool check);
    bool GetCheckForVerticalPlanes() const { return checkForVerticalPlanes; }
    void SetVerticalPlaneRatio(int ratio);
    int GetVerticalPlaneRatio() const { return verticalPlaneRatio; }
    void SetColletDiameter(bool useCollet);
    bool GetColletDiameter() const { return colletDiameter; }
    void SetSkipAmbient(int skip);
    int GetSkipAmbient() const { return skipAmbient; }
    void SetSkipAmbientIgnoreEnclosed(bool ignore);
    bool GetSkipAmbientIgnoreEnclosed() const { return skipAmbientIgnoreEnclosed; }
    void SetSimulationDetailMethod(int method);
    int GetSimulationDetailMethod() const { return simulationDetailMethod; }
    void SetUseSimulationPrecisionAsTolerance(bool forRemoved, bool forRest);
    bool GetUseSimulationPrecisionAsToleranceForRemoved() const { return usePrecisionAsToleranceRemoved; }
    bool GetUseSimulationPrecisionAsToleranceForRest() const { return usePrecisionAsToleranceRest; }
    void SetSimulationToleranceRemoved(bool use, double tolerance);
    void SetSimulationToleranceRest(bool use, double tolerance);
    // The use flag, and the grid precision or the stored tolerance.
    void GetSimulationToleranceRemoved(bool* use, double* tolerance) const;
    void GetSimulationToleranceRest(bool* use, double* tolerance) const;
    void SetWaterlineDistance(double distance);
    double GetWaterlineDistance() const { return waterlineDistance; }
    void SetFillHorizontalWaterlinePlanes(bool fill);
    bool GetFillHorizontalWaterlinePlanes() const { return fillHorizontalWaterlinePlanes; }
    void SetTiltAngle(double degrees);
    void SetFifthAxisCentre(double x, double y);
    double GetFifthAxisCentreX() const { return fifthAxisCentreX; }
    double GetFifthAxisCentreY() const { return fifthAxisCentreY; }

    // --- strategy classification
    static bool StrategyUsesAngle(int code);
    static bool IsRotaryStrategy(int code);
    static bool IsWaterlineOrContourStrategy(int code);
    bool StrategyUsesAngle() const { return StrategyUsesAngle(strategyCode); }
    bool IsRotaryStrategy() const { return IsRotaryStrategy(strategyCode); }
    bool IsWaterlineOrContourStrategy() const { return IsWaterlineOrContourStrategy(strategyCode); }

    // The largest spacing not above x that divides the cutter's width with
    // skin into an odd number of steps; null means this operation's cutter.
    double FitDistanceToCutter(double x, const Cutter* cutter = nullptr) const;
    int GetStepsizeFactor() const;
    int GetDistanceFactor() const;
    int GetSimulationSubSampling() const;
    void UpdateBorderSizes();
    // Copies the changed parameter groups to the other 3D and bitmap
    // operations of this operation's chain, then clears the change mask.
    void ApplyChangesToChain();

    // --- segment and grid ranges
    virtual bool SetSegment(int method, const FreeformSegment* record, bool force);
    bool SetSegmentValues(int method, double minX, double minY, double minZ, double maxX, double maxY, double maxZ,
                          double minAngle, double maxAngle);
    void ResetSegmentToPart();
    bool HasFreeformSegment() const { return segmentMethod == 2; }
    const FreeformSegment& GetSegment() const { return segment; }
    // The outlines' triangles again, after the part's placement changed.
    void TriangulateSegment() { segment.TriangulatePolygons(); }
    // A copy of the segment box, in part coordinates.
    void GetSegmentBox(SegmentBox& box) const;
    // A copy of the whole segment with its outlines, in part coordinates:
    // what SetSegment takes to give the segment the operation holds.
    void GetSegmentAsSet(FreeformSegment& out) const;
    double GetSegmentMinX() const;
    double GetSegmentMinY() const;
    double GetSegmentMaxY() const;
    double GetSegmentBottomZ() const;
    double GetSegmentMaxZ() const;
    double GetSegmentYCentreOffset() const;
    double MirrorYInSegment(double* y) const;
    double GetGridDistanceX() const;
    double GetGridDistanceY() const;
    double GetZGridDistanceX() const;
    double GetZGridDistanceY() const;
    double GetToolWidth() const;
    void GetCutterGridSize(int* columns, int* rows) const;
    double GetSegmentSizeX() const;
    void GetZGridDimensions(int* columns, int* rows, bool ignoreAngle) const;
    // Border cells beyond the segment on the sides -X, -Y, +X, +Y; unturned
    // leaves the strategy angle out.
    void GetAmbientCells(int* minusX, int* minusY, int* plusX, int* plusY, bool unturned);
    void GetZGridSize(int* columns, int* rows, bool plain);
    void GetToolCentreGridSize(int* columns, int* rows);
    void GetZGridOrigin(double* x, double* y, bool noTilt, bool noAngle);
    void GetZGridExtent(double* x, double* y, double* z, double* cx, double* cy, double* cz, bool noAngle);
    virtual void GetPartZRange(double* bottom, double* top) const;
    void GetGridOrigin(double* x, double* y, bool noAngle, bool noTilt);
    void GetGridOriginInMachine(double* x, double* y, double* z);
    void GetToolCentreGridExtent(double* x, double* y, double* z, double* cx, double* cy, double* cz);
    int GetRememberedZGridColumns() const { return zGridColumns; }
    int GetRememberedZGridRows() const { return zGridRows; }
    double GetRotaryAngleStep() const;
    int GetNumberOfRotarySteps() const;
    int GetNumberOfRotarySegmentSteps() const;
    double GetStrategyCentreX() const;
    double GetStrategyCentreY() const;
    bool MustMachineCorners() const;
    bool IsFullCircleRotaryParallel() const;
    bool UsesStrategyAngle() const;
    bool IsDistanceCutterWidth() const;
    // Outlines of a freeform segment as text: "x;y|" per point, "END" when
    // there is no further outline.
    std::string GetFirstOutlineText();
    std::string GetNextOutlineText();
    // A text holding a number that is no finite number adds nothing and
    // answers false.
    bool SetFirstOutlineText(const char* text);
    bool AddOutlineText(const char* text);
    // The segment becomes a copy of source, the segment with outlines added
    // (imported or given point by point); whatever the segment bounds is
    // calculated again.
    void TakeSegmentOutlines(const FreeformSegment& source);

    // --- heights, tilt and calculation helpers
    double GetLowestToolZ(bool withSkin) const;
    virtual double GetAmbientLevel() const;
    double GetAmbientToolCentreZ() const;
    double GetSegmentTopZ() const;
    double GetSafeHeight() const;
    double GetEffectiveFreeMovementHeight() const;
    void SetUpTilt();
    double ToTiltedFrame(double* x, double* z, double dx, double dz) const;
    double FromTiltedFrame(double* x, double* z, double dx, double dz) const;
    double TiltedHeight(double x, double z) const;
    double GetTiltedSegmentStartX() const;
    double GetTiltedSegmentSizeX() const;
    double GetTiltClearance(bool complement) const;
    // The part's box before the tilt, as far as the part can reach under it:
    // a part on the rotation axis turns, so its Z range is what its farthest
    // point from the axis sweeps.
    BoundingBox GetPartBoxUnderTilt() const;
    void SetUpStrategyAngleMatrices();
    const TransformationMatrix& GetStrategyAngleMinus() const { return angleMinus; }
    const TransformationMatrix& GetStrategyAnglePlus() const { return anglePlus; }
    void GetProgressPlan(int* gridEnd, int* interEnd, int* strategyEnd) const;
    static void RecordCellLimits(int maxColumn, int maxRow, int column, int row, IntArray& lowestRow,
                                 IntArray& highestRow, IntArray& lowestColumn, IntArray& highestColumn);
    int GetBorderCellState(double border, double other, double cells, double spacing, bool plain, bool full) const;
    int GetBorderSizeKind(double size) const;
    void SwitchPolarToCrosswise();
    int RestoreStrategy();
    bool IsPolarSwitched() const { return strategySwitched; }
    void GetZGridExtentForSimulation(double* x, double* y, double* z);
    // The triangles the calculation machines: the part's placed mesh, or
    // while a picture's relief is wrapped round the rotation axis, that
    // relief.
    std::int64_t GetNumberOfFacets() const;
    void GetPlacedFacet(std::int64_t index, Facet& facet) const;
    // The farthest those triangles reach from the rotation axis.
    double FarthestPlacedFromAxisX() const;
    void ClearAngleMatrices();
    std::vector<TransformationMatrix*>& GetAngleMatrices() { return angleMatrices; }
    // Builds the cutter grid (each cell the cutter's highest surface over
    // it, whatever the vertical-plane options); 0 done, 2 out of memory.
    int ApplyVerticalPlaneCheck();
    // The polar layout's placement of a crosswise grid; (0, 0) unless the
    // polar strategy is switched to crosswise.
    void GetPolarGridShift(double* x, double* y);
    bool IsSimulating() const { return simulating; }
    void SetSimulating(bool value) { simulating = value; }
    bool HasSimulation() const;
    // A simulation result whose removed and rest marks follow the
    // tolerances in use.
    bool IsSimulationUpToDate() const;
    void InvalidateSimulation();

    // --- calculation
    // Calculates what is outdated: the Z-grid and, unless gridOnly, the
    // toolpath; on a worker thread or inline as CalculationThreadMode says.
    // Returns the operation's last result (a CalculationResult).
    int CalculateToolpaths(bool gridOnly);
    // The three-axis path of the calculation body.
    int CalculateThreeAxis(bool gridOnly);
    // The rotary paths: a part on the rotation axis, one angle step per
    // column, and the radial and circular strategies, one ray per column;
    // both build their grids slice by slice.
    int CalculateRotationAxis(bool gridOnly);
    int CalculateRoundStrategy(bool gridOnly);
    // One rotation about X per angle step of the rotation axis.
    void BuildAngleMatrices();
    // The polar layout of the radial and circular strategies; false when it
    // cannot be had.
    bool BuildPolarLayout();
    // Whether the running calculation is a radial or circular one.
    bool IsRoundStrategyCalculation() const { return rotaryStrategy; }
    // Simulates the toolpath's material removal when the simulation or its
    // marks are outdated, on a worker thread or inline; the last result.
    int CalculateSimulation();
    // The simulation's steps: stock, comparison grid and marks.
    int RunSimulation();
    // The stages after the Z-grid: cutter grid, tool-centre grid, skip map,
    // strategy and clean-up.
    int CalculateThreeAxisToolpath(int gridEnd, int interEnd, int strategyEnd);
    int GetLastResult() const { return lastResult.load(); }
    void SetLastResult(int result) { lastResult.store(result); }
    // Neither a rotary strategy nor a part on the rotation axis, as the
    // running calculation found.
    bool IsThreeAxisCalculation() const { return threeAxis; }
    // Whether facet index of the project mesh enters the Z-grid, and the
    // facet in grid coordinates; keepFrame leaves out the strategy angle.
    // Only reads, so that several threads may fetch at once.
    bool FacetForZGrid(std::int64_t index, Facet& facet, bool keepFrame) const;
    // The Z-grid fetch of every path: the three-axis one above, or on a
    // rotary slice the triangle turned into the slice's frame, skipped when
    // its angle range reaches neither the slice's angle nor the opposite.
    // The first rotary slice stores the ranges.
    bool GetGridTriangle(std::int64_t index, Facet& facet, bool unturned);
    // Fetches of different triangles only read: three-axis work, and rotary
    // slices once the angle ranges are known.
    bool CanFetchConcurrently() const { return threeAxis || anglesKnown; }

    // --- grid extents, borders and strategy angles
    // The border record: sides in the order -X, -Y, +X, +Y.
    struct BorderRecord {
        double width[4] = {0.0, 0.0, 0.0, 0.0};
        bool sideClear[4] = {false, false, false, false};
        int sideMode[4] = {0, 0, 0, 0};
        bool active = false;
    };
    void GetGridClipCells(int* minusX, int* minusY, int* plusX, int* plusY, bool unturned);
    void GetCutterBorderCells(int* x, int* y);
    void GetToolCentreOrigin(double* x, double* y);
    void PrepareGridBox();
    void PrepareBorderCells();
    void ComputeBorderWidths(bool minusX, bool minusY, bool plusX, bool plusY);
    void TrimTurnedZGrid();
    // Where the tool-centre grid, turned by the strategy angle, leaves the
    // working area: per row and column the outermost cells just outside it,
    // with the border wall offsets at those cells, and the tool-centre
    // grid's index ranges from them. Decides whether the border record is
    // active.
    void ComputeTurnedLimits();
    // The turned limits as index ranges of the tool-centre grid: per Y index
    // the first and last X index, per X index the first and last Y index.
    void SetToolCentreLimits(IntArray& xFirst, IntArray& xLast, IntArray& yFirst, IntArray& yLast) const;
    // The border record and the turned limits as the tool-centre grid's
    // border treatment reads them.
    ToolCentreBorder GetToolCentreBorder() const;
    TurnedLimits GetTurnedLimits() const;
    void ComputeZGridLimits(const OperationZGrid& grid, IntArray& xFirst, IntArray& xLast, IntArray& yFirst,
                            IntArray& yLast, double originX, double originY);
    const BorderRecord& GetBorders() const { return borders; }
    const BoundingBox& GetGridBox() const { return gridBox; }
    double GetGridMarginLowX() const { return gridMarginLowX; }
    double GetGridMarginHighX() const { return gridMarginHighX; }
    double GetGridOriginX() const { return gridOriginX; }
    double GetGridOriginY() const { return gridOriginY; }

    // --- grids and snapshots of the calculation
    OperationZGrid* GetZGrid() const { return zGrid; }
    InterZGrid* GetInterZGrid() const { return interGrid; }
    OperationZGrid* GetSliceZGrid() const { return sliceZGrid; }
    InterZGrid* GetSliceInterZGrid() const { return sliceInterGrid; }
    // A bitmap operation's relief under the current ray of a radial or
    // circular strategy.
    OperationZGrid* GetSliceReliefGrid() const { return sliceReliefGrid; }
    CutterZGrid* GetCutterZGrid() const { return cutterGrid; }
    Twister* GetTwister() const { return twister; }
    OperationZGrid* GetWorkZGrid(int index) const { return workGrids[index]; }
    OperationZGrid* GetComparisonZGrid() const { return comparisonGrid; }
    SimulationZGrid* GetSimulationZGrid() const { return simulationGrid; }
    // The simulated surface as meshes, cleared with the simulation and
    // with its tolerance settings.
    ZLevelContours* GetZLevelContours() const { return zLevelContours; }
    // Takes a toolpath and geometry Z-grid read back from the toolpath cache
    // in place of the current ones, which are deleted. Nothing of them
    // outlives the next calculation: it starts from a new toolpath of the
    // operation's strategy and a new Z-grid.
    void ReplaceCalculation(Toolpath3D_Base* toolpath, OperationZGrid* grid);
    bool HoldsCachedCalculation() const { return cachedCalculation; }
    IProgressObserver* GetProgressObserver() const { return progressObserver; }
    void SetCalculationSnapshots(bool rotationAxis, bool fifthAxis)
    {
        usedRotationAxis = rotationAxis;
        used5thAxis = fifthAxis;
    }
    bool GetUsedRotationAxis() const { return usedRotationAxis; }
    bool GetUsed5thAxis() const { return used5thAxis; }
    void SetHighestToolCentreZ(double z) { highestToolCentreZ = z; }
    double GetHighestToolCentreZ() const { return highestToolCentreZ; }

protected:
    // What a change marks for recalculation.
    enum Invalidation : unsigned {
        kInvalidateZGrid = 1,
        kInvalidateCutterGrid = 2,
        kInvalidateToolpath = 4,
        kInvalidateSimulation = 8,
        kInvalidateAll = 15,
    };
    void Invalidate(unsigned what);
    // Before a calculation: drops what the toolpath cache gave.
    void DiscardCachedCalculation();
    // The grid spacing in X (or Y) for a strategy code.
    double GridDistanceFor(int code, bool x) const;
    const MillingMachine* Machine() const;
    bool PartUsesRotationAxis() const;
    bool PartUses5thAxis() const;
    bool PartMilledInverse() const;
    const SegmentBox& PartSegment() const;
    // The part's translation, for the bitmap operation's shifted segment.
    void SegmentShift(double* x, double* y, double* z) const;
    std::string FormatDiameter() const;
    // A length in the user's unit, for messages.
    static std::string FormatLength(double length);
    // The smallest toolpath step size and distance whose grids fit the
    // segment, its borders and the cutter.
    double GetSmallestToolpathSpacing() const;
    SegmentBox ShiftedSegment() const;
    Point2D StrategyCentre() const;
    void MarkSimulationResults();
    // The strategy and the clean-up of a rotary path, on the main grids its
    // slices filled.
    int FinishRotaryToolpath(int sliceEnd, int strategyEnd, double lowest, double highest);
    // Where a straight move round or along the axis would cut into the
    // turned part, the corner it needs, the bar moving from `from` to `to`;
    // false when memory runs out or the user cancelled.
    bool AddAxisWallCorners(Toolpath3DSquare_Base& toolpath, int from, int to);
    // The end of a toolpath's clean-up, ok when no stage was cancelled: the
    // result, the strategy's toolpath dropped when cancelled.
    int CleanUpResult(bool ok);
    // Rasterises the current rotary slice; candidates holds the triangles
    // it reads once their angle ranges are known.
    int FillSlice(double progress, std::vector<std::int64_t>& candidates);
    // The slice grids of sliceWidth cells across, the main grids and room
    // for the candidate list; false when memory runs out.
    bool SetUpSliceGrids(int sliceWidth, bool borderRing, bool tilted, bool rotarySlice,
                         std::vector<std::int64_t>& candidates);
    // The slices of the rotation-axis path, over the placed triangles.
    int CalculateRotationAxisSlices(bool gridOnly);
    // The buffers and the cutter grid of a rotary path, and their release.
    int StartRotaryPath();
    void EndRotaryPath();
    // The progress of a rotary path's slices, opened for the Z values alone
    // or for the toolpath; null when nobody watches.
    IProgressObserver* BeginSliceProgress(bool gridOnly);
    // The tool-centre heights of the slice's Z-grid into column of the main
    // tool-centre grid; lowest and highest take in the slice's.
    int ToolCentreSlice(const OperationZGrid& slice, int column, double from, double to, double& lowest,
                        double& highest);
    // A bitmap operation's relief under the current ray into
    // sliceReliefGrid; runs is the ray's scratch list of pixel runs.
    int FillReliefSlice(double progress, std::vector<ReliefRun>& runs);
    // Mirrors an upside-down part's facet about the segment's middle Y and
    // turns it by minus the strategy angle.
    void TurnToStrategyFrame(Facet& facet) const;

    IProgressObserver* progressObserver = nullptr;
    // The cutter's corner radius when the operation last heard of it.
    double noticedCornerRadius = 0.0;
    OperationZGrid* zGrid = nullptr;
    InterZGrid* interGrid = nullptr;
    OperationZGrid* sliceZGrid = nullptr;
    InterZGrid* sliceInterGrid = nullptr;
    OperationZGrid* sliceReliefGrid = nullptr;
    CutterZGrid* cutterGrid = nullptr;
    Twister* twister = nullptr;
    ZLevelContours* zLevelContours = nullptr;
    Toolpath3D_Base* strategy = nullptr;
    OperationZGrid* workGrids[2] = {nullptr, nullptr};
    std::vector<TransformationMatrix*> angleMatrices;
    // On the rotation axis, the turn to the angle range's end, for a last
    // column that whole steps do not reach exactly.
    TransformationMatrix rangeEndTurn;
    TransformationMatrix tiltMinus;
    TransformationMatrix tiltPlus;
    TransformationMatrix angleMinus;
    TransformationMatrix anglePlus;
    FreeformSegment segment;

    double gridPrecision = 0.0;
    int subSamplingFactor = 1;
    double toolpathStepsize = 0.0;
    double toolpathDistance = 0.0;
    int segmentMethod = 0;
    bool displayRelativeSegmentValues = false;
    int bordersizeMethod = 0;
    double borderStartX = 0.0;
    double borderStartY = 0.0;
    double borderEndX = 0.0;
    double borderEndY = 0.0;
    double roughingSkin = 0.0;
    bool roughingVerticalPlaneCheck = false;
    int strategyCode = 0;
    bool strategyMachineCorners = false;
    bool crosswiseFirstXthenY = true;
    double strategyCentreX = 0.0;
    double strategyCentreY = 0.0;
    int strategyCentreMethod = 1;
    bool strategyCircularSpiral = false;
    double strategyParallelAngle = 0.0;
    int direction = 0;
    double freeMovementHeight = 0.0;
    int startRate = 0;
    bool checkForVerticalPlanes = false;
    int verticalPlaneRatio = 20;
    bool colletDiameter = false;
    int skipAmbient = 0;
    bool skipAmbientIgnoreEnclosed = false;
    int simulationDetailMethod = 2;
    bool useToleranceRemoved = false;
    bool useToleranceRest = false;
    bool usePrecisionAsToleranceRemoved = true;
    bool usePrecisionAsToleranceRest = true;
    double toleranceRemoved = 0.0;
    double toleranceRest = 0.0;
    double waterlineDistance = 1.0;
    bool fillHorizontalWaterlinePlanes = false;
    double fifthAxisCentreX = 0.0;
    double fifthAxisCentreY = 0.0;

    int outlineCursor = -1;
    int zGridColumns = 0;
    int zGridRows = 0;

    // 5th-axis tilt frame.
    double tiltCentreX = 0.0;
    double tiltCentreZ = 0.0;
    double tiltedOriginX = 0.0;
    double tiltedOriginZ = 0.0;
    double tanTilt = 0.0;
    double inverseCosTilt = 1.0;

    // Snapshots of the calculation.
    bool usedRotationAxis = false;
    bool used5thAxis = false;
    double highestToolCentreZ = 0.0;
    int savedStrategy = 0;
    bool strategySwitched = false;
    // The toolpath and Z-grid came from the toolpath cache.
    bool cachedCalculation = false;
    bool simulating = false;

    // The running calculation's result and snapshots. The result is read on
    // the user-interface thread while a worker writes it.
    std::atomic<int> lastResult{0};
    bool usesStrategyAngle = false;
    bool inverseMilling = false;
    double gridDistanceX = 0.0;
    double gridDistanceY = 0.0;
    bool rotaryStrategy = false;
    bool threeAxis = true;
    // A bitmap operation's relief stands on the part's mesh.
    bool reliefOnGeometry = false;
    // A bitmap operation's relief wrapped round the rotation axis, in the
    // part's frame, while a rotation-axis path machines it; how far it
    // reaches from the axis, and its box, which stands for the part's.
    std::vector<Facet> wrappedRelief;
    double wrappedReach = 0.0;
    BoundingBox wrappedBox;
    double gridOriginX = 0.0;
    double gridOriginY = 0.0;
    double raySpiralOffset = 0.0;
    // The current slice of a rotary path.
    double currentAngle = 0.0;
    std::uint16_t currentAngleLow = 0;
    std::uint16_t currentAngleHigh = 0;
    const TransformationMatrix* currentMatrix = nullptr;
    bool anglesKnown = false;
    // The slice's half-width either side of its centre line, and the
    // extent along the rays that reaches a radial or circular slice.
    BoundingBox sliceBox;
    BorderRecord borders;
    // The turned limits: first and last X index per Y index, first and last
    // Y index per X index, -1 where none; the wall offsets beside them in
    // the order firstX, lastX, firstY, lastY.
    IntArray turnedFirstX;
    IntArray turnedLastX;
    IntArray turnedFirstY;
    IntArray turnedLastY;
    DoubleArray turnedWallX[4];
    DoubleArray turnedWallY[4];
    BoundingBox gridBox;
    double gridMarginLowX = 0.0;
    double gridMarginHighX = 0.0;
};

} // namespace kx
