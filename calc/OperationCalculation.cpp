#include <algorithm>
#include <cmath>
#include <limits>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "calc/CutterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"

// The calculation of a 3D operation: what is outdated, the snapshots of the
// settings it depends on, the worker thread or the inline run, and the
// three-axis path that fills the operation's grids.
namespace kx {

namespace {

constexpr unsigned kNoValidToolpaths = 30901;
constexpr unsigned kErrorCaption = 288;
// The bar's share of a square-grid path's wall judgement, and of the
// clean-up passes before it.
constexpr int kWallCornerShare = 20;
constexpr int kWallCleanUpShare = 7;

} // namespace

int Operation::CalculateToolpaths(bool gridOnly)
{
    const bool gridOutdated = zGrid && zGrid->IsModified();
    const bool toolpathOutdated = strategy && strategy->IsModified();
    if (gridOnly ? !gridOutdated : !gridOutdated && !toolpathOutdated)
        return kCalculationDone;
    if (CalculationSuspended.load())
        return lastResult.load();
    KxProject* project = part ? part->GetProject() : nullptr;
    if (project && project->IsCalculating()) {
        if (CalculationThreadMode.load())
            return lastResult.load();
        // A synchronous command must not go on with results that a worker is
        // still writing: it waits for that calculation, then calculates what
        // is still outdated. Inside a calculation of this thread (a nested
        // call) there is nothing to wait for.
        WaitForCalculationWorkers();
        if (project->IsCalculating())
            return lastResult.load();
        return CalculateToolpaths(gridOnly);
    }

    // A kind of toolpath or a grid that a cache file brought in must not
    // shape the new result.
    DiscardCachedCalculation();
    calculating.store(true);
    SetCalculationSnapshots(PartUsesRotationAxis(), PartUses5thAxis());
    usesStrategyAngle = UsesStrategyAngle();
    inverseMilling = PartMilledInverse();
    gridDistanceX = GetGridDistanceX();
    gridDistanceY = GetGridDistanceY();
    rotaryStrategy = IsRotaryStrategy();
    threeAxis = !rotaryStrategy && !GetUsedRotationAxis();
    raySpiralOffset = 0.0;
    reliefOnGeometry = GetKind() == OperationKind_Bitmap && static_cast<OperationBitmap*>(this)->GetRelativeToPart();
    PrepareBorderCells();

    const CalculationArguments arguments{this, static_cast<std::uint8_t>(gridOnly ? 1 : 0)};
    if (CalculationThreadMode.load())
        StartCalculationWorker([arguments] { CalculateToolpathsThread(arguments); },
                               ThePreferences() ? ThePreferences()->GetThreadPriority() : 0);
    else
        CalculateToolpathsThread(arguments);
    return lastResult.load();
}

int CalculateToolpathsThread(const CalculationArguments& arguments)
{
    Operation& operation = *arguments.operation;
    const bool gridOnly = arguments.gridOnly != 0;
    Toolpath3D_Base* toolpath = operation.GetToolpath();

    int result;
    if (operation.IsThreeAxisCalculation())
        result = operation.CalculateThreeAxis(gridOnly);
    else if (operation.IsRoundStrategyCalculation())
        result = operation.CalculateRoundStrategy(gridOnly);
    else
        result = operation.CalculateRotationAxis(gridOnly);
    if (result == kCalculationDone && !gridOnly && toolpath && !toolpath->IsModified() &&
        toolpath->GetMovementCount() == 0)
        result = kCalculationNoValidToolpath;
    Part* part = operation.GetPart();
    if ((result == kCalculationCancelled || result == kCalculationFailed || result == kCalculationRefused) && part)
        part->ShowCalculationDrawings(false, -1);
    std::string message;
    if (result == kCalculationNoValidToolpath && !gridOnly)
        message = FormatText(LoadStr(kNoValidToolpaths),
                             {operation.GetName(), part ? part->GetName() : std::string()});

    // The result is in place and the part's state settled before the flag
    // falls, so that whoever sees the calculation ended sees all of it.
    operation.SetLastResult(result);
    operation.SetCalculating(false);
    // The user interface carries a worker's message to its own thread.
    if (!message.empty())
        ShowMessage(message, LoadStr(kErrorCaption), kMsgOk | kMsgIconError);
    return result;
}

int Operation::CalculateThreeAxis(bool gridOnly)
{
    SetGridCalculationFlag(true);
    if (!AllocateFacetFlags(GetNumberOfFacets()))
        return kCalculationFailed;
    int gridEnd = 100, interEnd = 100, strategyEnd = 100;
    if (!gridOnly)
        GetProgressPlan(&gridEnd, &interEnd, &strategyEnd);
    int xCount, yCount;
    GetZGridSize(&xCount, &yCount, false);
    IProgressObserver* progress = part ? part->GetProgressObserver() : nullptr;
    if (progress)
        progress->Begin(gridOnly ? kProgressZGrid : kProgressToolpath, true);
    if (GetUsed5thAxis())
        SetUpTilt();
    if (usesStrategyAngle)
        SetUpStrategyAngleMatrices();
    PrepareGridBox();

    int result = kCalculationDone;
    if (zGrid->IsModified()) {
        GetZGridOrigin(&gridOriginX, &gridOriginY, false, false);
        SetGridCalculationFlag(true);
        const BoundingBox partBox = part ? part->GetPartBox() : BoundingBox();
        if (!zGrid->Init(xCount, yCount, GetAmbientLevel(), GetLowestToolZ(false), inverseMilling, GetUsed5thAxis(),
                         false, partBox.minZ, partBox.maxZ, 1, false))
            result = kCalculationFailed;
        else
            result = zGrid->Calculate(0, gridEnd, true, true);
        if (result == kCalculationDone && usesStrategyAngle)
            TrimTurnedZGrid();
    }
    if (!gridOnly && result == kCalculationDone)
        result = CalculateThreeAxisToolpath(gridEnd, interEnd, strategyEnd);

    if (usesStrategyAngle && result == kCalculationDone)
        ComputeZGridLimits(*zGrid, zGrid->XFirst(), zGrid->XLast(), zGrid->YFirst(), zGrid->YLast(), gridOriginX,
                           gridOriginY);
    if (interGrid)
        interGrid->Free();
    if (progress)
        progress->End();
    return result;
}

int Operation::CalculateThreeAxisToolpath(int gridEnd, int interEnd, int strategyEnd)
{
    if (cutterGrid->IsModified()) {
        const int cutterResult = ApplyVerticalPlaneCheck();
        if (cutterResult != kCalculationDone)
            return cutterResult;
    }
    if (!strategy->IsModified() && !simulationGrid->IsModified())
        return kCalculationDone;

    int tcColumns = 0, tcRows = 0;
    GetToolCentreGridSize(&tcColumns, &tcRows);
    int ambient[4];
    GetAmbientCells(&ambient[0], &ambient[1], &ambient[2], &ambient[3], false);
    if (!interGrid->Init(zGrid->GetRowCount(), zGrid->GetColumnCount(), tcColumns, tcRows, ambient[0], ambient[1],
                         ambient[2], ambient[3], GetAmbientLevel(), used5thAxis))
        return kCalculationFailed;
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    const int gridResult = interGrid->Calculate(*zGrid, &lowest, &highest, gridEnd, interEnd, true);
    if (gridResult != kCalculationDone)
        return gridResult;
    if (usesStrategyAngle)
        ComputeTurnedLimits();
    Skipper& skipper = interGrid->GetSkipper();
    skipper.MarkOutsideSegment();
    skipper.MarkAmbient();
    skipper.MarkOutsideLimits();
    if (used5thAxis) {
        // The heights of the tilted grid in the machine's frame.
        double ox = 0.0, oy = 0.0;
        GetGridOrigin(&ox, &oy, false, false);
        lowest = std::numeric_limits<double>::max();
        highest = std::numeric_limits<double>::lowest();
        for (int i = 0; i < interGrid->GetRowCount(); ++i) {
            const double* row = interGrid->Row(i);
            for (int j = 0; j < interGrid->GetColumnCount(); ++j) {
                double x = i * gridDistanceX - ox;
                double z = row[j];
                FromTiltedFrame(&x, &z, 0.0, 0.0);
                lowest = std::min(lowest, z);
                highest = std::max(highest, z);
            }
        }
        highest += 1e-4;
    }
    SetHighestToolCentreZ(highest);

    strategy->SetAlwaysStayLow(GetAlwaysStayLow());
    auto* square = dynamic_cast<Toolpath3DSquare_Base*>(strategy);
    const double top = GetSegmentTopZ() + roughingSkin;
    if (square)
        square->SetupOptions(interGrid, false, used5thAxis, usesStrategyAngle, lowest, top);
    else
        strategy->Setup(interGrid, lowest, top);
    const TurnedLimits limits = GetTurnedLimits();
    if (!interGrid->ApplyBorderSlopes(GetToolCentreBorder(), usesStrategyAngle ? &limits : nullptr))
        return kCalculationFailed;
    const bool tilted = used5thAxis && tiltAngle > 0.0 && tiltAngle < 90.0;
    // Judging every move against the walls can take as long as the strategy
    // itself, so it gets its own stretch of the bar, taken from the
    // strategy's.
    const int wallsFrom = std::max(interEnd, strategyEnd - kWallCornerShare);
    const int pathEnd = square != nullptr && !tilted ? wallsFrom - kWallCleanUpShare : strategyEnd;
    if (square)
        square->SetFlatCleanUpFollows(!tilted);
    const int strategyResult = strategy->Calculate(interEnd, pathEnd);
    if (strategyResult != kCalculationDone || square == nullptr)
        return strategyResult;

    // The clean-up stops at the first stage that is cancelled.
    square->SetCleanUpAgain(false);
    bool ok;
    if (tilted) {
        ok = square->ClipToTiltLimits() && square->PostProcess(strategyEnd, 98) && square->ReduceLifts(true, true);
        if (ok && square->GetCleanUpAgain())
            ok = square->PostProcess(99, 100);
    } else {
        ok = square->PostProcess(pathEnd, wallsFrom - 2) && square->ReduceLifts(true, false);
        if (ok && square->GetCleanUpAgain())
            ok = square->PostProcess(wallsFrom - 1, wallsFrom);
        if (ok) {
            square->AddVerticalWallPoints();
            square->MergeMovesWithinTolerance();
            ok = square->AddWallCorners(wallsFrom, 99);
        }
    }
    return CleanUpResult(ok);
}

int Operation::CleanUpResult(bool ok)
{
    // A cancel the last report takes ends the work cancelled as well.
    if (progressObserver && !progressObserver->SetProgress(100))
        ok = false;
    if (!ok) {
        strategy->Invalidate(true);
        return kCalculationCancelled;
    }
    return kCalculationDone;
}

} // namespace kx
