#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "calc/AngleRangeTable.h"
#include "geometry/Arrays.h"
#include "model/Observers.h"
#include "model/OperationChainLink.h"
#include "model/ProjectItem.h"

namespace kx {

class Cutter;
class Part;
class OperationZGrid;
class SimulationZGrid;
class Toolpath23D_Base;

// The kinds of operation, as the project file and the value ids number them.
enum OperationKind : std::int32_t {
    OperationKind_2D = 0,
    OperationKind_3D = 1,
    OperationKind_Bitmap = 2,
};

// Which parameter groups of an operation changed since the operation sheet
// opened; applying to a chain copies exactly these.
enum OperationChangeFlag : std::uint32_t {
    kChangeCutter = 0x1,
    kChangePrecision = 0x2,
    kChangeFeed = 0x4,
    kChangeStrategy = 0x8,
    kChangeWaterlinePlanes = 0x10,
    kChangeWaterlineDistance = 0x20,
    kChangeCircularSpiral = 0x40,
    kChangeCrosswiseOrder = 0x80,
    kChangeRoughingLayer = 0x100,
    kChangeSkin = 0x200,
    kChangeUseLayers = 0x400,
    kChangeRoughingVerticalPlanes = 0x800,
    kChangeBorders = 0x1000,
    kChangeDirection = 0x2000,
    kChangePlungeRate = 0x4000,
    kChangeStartRate = 0x8000,
    kChangeFreeMovementHeight = 0x10000,
    kChangeCollet = 0x20000,
    kChangeVerticalPlaneRatio = 0x40000,
    kChangeVerticalPlanes = 0x80000,
    kChangeSkipAmbient = 0x100000,
    kChangeMachineCorners = 0x200000,
    kChangeStrategyCentre = 0x400000,
    kChangeIgnoreEnclosed = 0x800000,
    kChangeStrategyAngle = 0x1000000,
    kChangeAlwaysStayLow = 0x2000000,
};

// What every operation has whatever its kind: its part and cutter, feed,
// spindle speed and plunge rate, the roughing layers, the chain link with
// the NC steps around it, the change mask, the cached validation and the
// calculating flag. The operation observes the cutter it uses.
class Operation_Base : public ProjectItem, public Observer_Cutter {
public:
    Operation_Base(int kind, const char* name, Part* part, Cutter* cutter);
    ~Operation_Base() override;

    // ProjectItem
    bool SetName(const char* text) override;
    using ProjectItem::SetName;
    const std::string& GetName() const override { return name; }
    bool IsModified() const override { return modified; }
    bool SetSaved(bool saved) override;
    bool IsCalculating() const override { return calculating.load(); }

    // Observer_Cutter: nothing for the base; the 3D operation reacts.
    void CutterSizeChanged() override {}
    void CutterShapeChanged() override {}
    void CutterFreeLengthChanged() override {}

    // Takes the cutter (and its automatic speeds, unclamped); false when it
    // is the current one.
    virtual bool SetCutter(Cutter* cutter);
    // Copies the common settings; a copy is never chained.
    virtual void CopyFrom(const Operation_Base& other);
    virtual int Validate() = 0;
    virtual void SetFreeMovementHeight(double height) = 0;
    virtual double GetFreeMovementHeight() const = 0;
    virtual std::int64_t GetMovementCount() const = 0;
    // The toolpath whose movements the NC program, the machining time and
    // the toolpath cache take: the strategy's of a 3D or bitmap operation,
    // the 2D toolpath of a 2D operation.
    virtual Toolpath23D_Base* GetMovementList() const = 0;
    virtual bool HasInput() const = 0;
    virtual void SetPlungeRate(int rate);
    int GetPlungeRate() const { return plungeRate; }
    // False when both equal the current values.
    virtual bool SetFeedrateAndSpindlespeed(double feedrate, int spindlespeed);
    virtual double GetTiltAngle() const { return 0.0; }
    // Marks the Z-grid and the toolpath for recalculation.
    virtual void InvalidateGrids() = 0;
    virtual void SetUseRoughingLayers(bool use) = 0;
    virtual void SetRoughingLayer(int method, double thickness) = 0;
    virtual void GetSegmentRelativeToPart(double* x, double* y, double* z, double* angle) = 0;
    // What the NC writer adds to every movement coordinate: the movements
    // lie in the frame of the operation's grid, the NC program in that of
    // the part's translation (A on a rotation axis).
    void GetNCOffsets(double* x, double* y, double* z, double* a) { GetSegmentRelativeToPart(x, y, z, a); }

    Part* GetPart() const { return part; }
    Cutter* GetCutter() const { return cutter; }
    int GetSpindlespeed() const { return spindlespeed; }
    double GetFeedrate() const { return feedrate; }
    bool GetUseRoughingLayers() const { return useRoughingLayers; }
    int GetRoughingLayerMethod() const { return roughingLayerMethod; }
    // The custom thickness, or the cutter's cutting length (less what a
    // tilted tip loses on a 5th-axis part).
    double GetRoughingLayer() const;
    bool GetAlwaysStayLow() const { return alwaysStayLow; }
    void SetAlwaysStayLow(bool stayLow);
    int GetKind() const { return kind; }

    // Feed and spindle speed from the cutter and the part's machine.
    void UpdateSpeeds();
    // Height of the cutter's rounded tip; null asks about this operation's
    // cutter.
    double GetCutterCornerRadius(const Cutter* other = nullptr) const;
    bool PostProcessorUsesFeedrate() const;
    bool PostProcessorUsesSpindlespeed() const;

    // The first problem of the feed and the spindle speed against the
    // machine (when its postprocessor writes them) and the cutter; each
    // kind of operation numbers them in its own table.
    enum SpeedProblem : int {
        kSpeedsValid = 0,
        kSpeedFeedZero,
        kSpeedSpindleZero,
        kSpeedFeedOutOfMachineRange,
        kSpeedCutterSlowerThanMachine,
        kSpeedSpindleOutOfMachineRange,
        kSpeedSpindleAboveCutter,
    };
    SpeedProblem CheckSpeeds() const;
    // A range message filled with the machine's feed range, or with its
    // spindle range capped by the cutter's maximum.
    std::string FormatFeedrateRange(const std::string& text) const;
    std::string FormatSpindleRange(const std::string& text) const;

    // Records a changed parameter group, drops the cached validation and
    // marks the operation and its part modified.
    void SetChanged(std::uint32_t bits);
    std::uint32_t GetChangeMask() const { return changeMask; }
    // The operation sheet starts with an empty mask.
    void ClearChangeMask() { changeMask = 0; }
    bool IsValid();
    int GetValidationResult() const { return validationResult; }

    // Chains.
    Operation_Base* GetChainOperation() const { return chainLink.GetChainedOperation(); }
    bool IsChained() const { return GetChainOperation() != nullptr; }
    OperationChainLink* GetNCSteps() { return &chainLink; }
    const OperationChainLink* GetNCSteps() const { return &chainLink; }
    void SetNCSteps(const OperationChainLink& link) { chainLink = link; }
    void ResetChain(bool keepSuccessor, bool modifiedValue);
    // False when another operation led to the target and lost its link.
    bool SetChainOperation(Operation_Base* successor, bool modifiedValue);
    // The predecessor takes over the successor; this operation is unchained.
    void RemoveFromChain();
    // Chain names read from a project file until the chains are resolved.
    void SetPendingChainNames(const std::string& operationName, const std::string& partName);
    const std::string& GetPendingChainOperationName() const { return pendingChainOperation; }
    const std::string& GetPendingChainPartName() const { return pendingChainPart; }

    // Work tables of the calculation.
    bool AllocateFacetFlags(std::int64_t count);
    void FreeFacetFlags() { facetFlags.Free(); }
    BitArray& GetFacetFlags() { return facetFlags; }
    bool AllocateFacetAngleRanges(std::int64_t count);
    void ClearFacetAngleRanges() { facetAngleRanges.Clear(); }
    AngleRangeTable& GetFacetAngleRanges() { return facetAngleRanges; }
    void FreeCalculationBuffers();
    bool GetGridCalculationFlag() const { return gridCalculationFlag; }
    void SetGridCalculationFlag(bool flag) { gridCalculationFlag = flag; }
    // Set on the starting thread, cleared by the worker: the drawing and
    // every start on the user-interface thread read it meanwhile.
    void SetCalculating(bool value) { calculating.store(value); }

    void SetMissingCutterName(const std::string& text) { missingCutterName = text; }
    std::string GetMissingCutterName() const { return missingCutterName; }

protected:
    Part* part;
    Cutter* cutter;
    std::string pendingChainOperation;
    std::string pendingChainPart;
    std::uint32_t changeMask = 0;
    std::atomic<bool> calculating{false};
    OperationZGrid* comparisonGrid = nullptr;
    SimulationZGrid* simulationGrid = nullptr;
    OperationChainLink chainLink;
    int validationResult = -1;
    int kind;
    bool gridCalculationFlag = true;
    int plungeRate = 100;
    double feedrate = 0.0;
    int spindlespeed = 0;
    bool useRoughingLayers = false;
    int roughingLayerMethod = 0;
    double roughingLayer = 0.0;
    bool alwaysStayLow = false;
    double tiltAngle = 0.0;
    BitArray facetFlags;
    AngleRangeTable facetAngleRanges;
    std::string missingCutterName;
};

} // namespace kx
