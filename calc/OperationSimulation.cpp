/*
 * Brings an operation's simulation grid up to date and does only the outdated part.
 * CalculateSimulation returns early when nothing changed or calculation is held off; otherwise it
 * hands the run to a worker or does it inline. RunSimulation recalculates the stock if the grid
 * was modified, then fills the comparison grid and compares the two if the marks are outdated.
 */
#include "calc/CalculationDriver.h"
#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "common/ProgressObserver.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

// The simulation of a 3D operation: what is outdated, the worker thread or
// the inline run, and the steps from stock to marks.
namespace kx {

namespace {

bool MarksOutdated(const Operation& operation, const SimulationZGrid& grid)
{
    bool useRemoved = false;
    bool useRest = false;
    double tolerance = 0.0;
    operation.GetSimulationToleranceRemoved(&useRemoved, &tolerance);
    operation.GetSimulationToleranceRest(&useRest, &tolerance);
    // A changed map counts only while at least one of the two tolerances is in use; either change
    // goes with either use.
    return (grid.RemovedMapChanged() || grid.RestMapChanged()) && (useRemoved || useRest);
}

int CalculateSimulationThread(Operation& operation)
{
    operation.SetSimulating(true);
    const int result = operation.RunSimulation();
    operation.SetSimulating(false);
    Part* part = operation.GetPart();
    if (result == kCalculationCancelled && part)
        part->SetSimulationDrawingsShown(false, -1, false, 0);
    // Stored before the calculating flag is cleared, so that whoever waits for the flag finds this
    // run's result.
    operation.SetLastResult(result);
    operation.SetCalculating(false);
    return result;
}

} // namespace

bool Operation::IsSimulationUpToDate() const
{
    return HasSimulation() && !MarksOutdated(*this, *simulationGrid);
}

int Operation::CalculateSimulation()
{
    if (!simulationGrid || (!simulationGrid->IsModified() && !MarksOutdated(*this, *simulationGrid)))
        return kCalculationDone;
    if (CalculationSuspended.load())
        return lastResult.load();
    KxProject* project = part ? part->GetProject() : nullptr;
    if (project && project->IsCalculating())
        return lastResult.load();
    calculating.store(true);
    if (CalculationThreadMode.load())
        StartCalculationWorker([this] { CalculateSimulationThread(*this); },
                               ThePreferences() ? ThePreferences()->GetThreadPriority() : 0);
    else
        CalculateSimulationThread(*this);
    // With a worker this can still be an earlier run's result; inline it is the one just stored.
    return lastResult.load();
}

int Operation::RunSimulation()
{
    // A radial or circular path is simulated on the rectangular grid over
    // its segment.
    struct RectangularLayout {
        Operation& operation;
        // Kept from before the switch, so that the destructor restores the strategy exactly when
        // the constructor changed it.
        const bool polar;
        explicit RectangularLayout(Operation& o) : operation(o), polar(o.IsRotaryStrategy())
        {
            if (polar)
                operation.SwitchPolarToCrosswise();
        }
        ~RectangularLayout()
        {
            if (polar)
                operation.RestoreStrategy();
        }
    } rectangular(*this);
    SimulationZGrid& grid = *simulationGrid;
    const bool stock = grid.IsModified();
    const bool compare = MarksOutdated(*this, grid);
    int xCount = 0;
    int yCount = 0;
    GetZGridSize(&xCount, &yCount, true);
    const int s = GetSimulationSubSampling();
    // Init begins the progress display; every way out of the run ends it.
    struct EndProgress {
        // Null when only the marks are redone: Init is skipped then, so there is no display to
        // end.
        IProgressObserver* observer;
        ~EndProgress()
        {
            if (observer)
                observer->End();
        }
    } endProgress{stock ? progressObserver : nullptr};
    if (stock && !grid.Init(xCount, yCount, s, comparisonGrid))
        return kCalculationFailed;
    // With marks to follow, the stock takes progress 0 to 90 and the comparison grid 90 to 99;
    // without them the stock runs to 100.
    const int stockEnd = compare ? 90 : 100;
    if (compare) {
        const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
        // The counts grow by s while Init divides the cell size by s, so the area stays the same:
        // 100 cells at s = 4 become 400 of a quarter the width. A refused memory question ends the
        // run here, before the stock is calculated.
        if (!comparisonGrid->Init(s * xCount, s * yCount, GetAmbientLevel(), GetLowestToolZ(false),
                                  PartMilledInverse(), PartUses5thAxis(), false, partBox.minZ, partBox.maxZ, s, true))
            return kCalculationFailed;
    }
    if (stock) {
        const int result = grid.Run(progressObserver, true, 0, stockEnd);
        if (result != kCalculationDone)
            return result;
    }
    if (compare) {
        GetZGridOrigin(&gridOriginX, &gridOriginY, false, true);
        const int result = comparisonGrid->Calculate(stockEnd, 99, true, true);
        // A comparison grid without cells has nothing to compare with.
        if (result != kCalculationDone)
            return result;
        if (!grid.Compare())
            return kCalculationFailed;
    }
    if (progressObserver)
        progressObserver->SetProgress(100);
    return kCalculationDone;
}

} // namespace kx
