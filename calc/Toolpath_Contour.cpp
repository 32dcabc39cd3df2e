#include "calc/Toolpath_Contour.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "calc/CalculationDriver.h"
#include "calc/Contourline.h"
#include "calc/InterZGrid.h"
#include "common/ProgressObserver.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

Toolpath_Contour::Toolpath_Contour(Operation* operation)
    : Toolpath3DSquare_Base(operation)
{
}

Toolpath_Contour::~Toolpath_Contour() = default;

void Toolpath_Contour::SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool, double lowest, double top)
{
    Toolpath3DSquare_Base::SetupOptions(grid, rotary, tilted, false, lowest, top);
}

int Toolpath_Contour::RunGuarded(const std::function<void(PositionAllocRegistry&)>& body)
{
    ClearMovements();
    // The run's own registry: tracings of other runs never free its lists.
    PositionAllocRegistry registry;
    int result = kCalculationDone;
    try {
        body(registry);
    } catch (const ToolpathCalculationException& e) {
        result = e.code;
    } catch (const TracingCancelled&) {
        result = kCalculationCancelled;
    } catch (const std::bad_alloc&) {
        result = kCalculationFailed;
    }
    registry.FreeAll();
    if (result != kCalculationDone)
        ClearMovements();
    return result;
}

void Toolpath_Contour::ReportProgress(double position)
{
    progressPosition = position;
    if (observer && !observer->SetProgress(static_cast<int>(position)))
        throw ToolpathCalculationException{kCalculationCancelled};
}

TracingSettings Toolpath_Contour::MakeTracingSettings(int thinningFactor)
{
    TracingSettings settings;
    settings.thinningFactor = thinningFactor;
    settings.direction = operation->GetDirection();
    // A level may take long to trace without any progress to report: the
    // tracing looks for a cancel, and holds while the user pauses.
    settings.cancelRequested = [gate = std::make_shared<WorkGate>(observer)]() { return gate->Stopped(); };
    return settings;
}

int Toolpath_Contour::Calculate(double from, double to)
{
    return RunGuarded([&](PositionAllocRegistry& registry) {
        ReportProgress(from);
        BeginCalculation();
        layerCount = GetLayerCount();
        CalculateContourPasses(registry);
        EndCalculation();
        ReportProgress(from);
        RemoveContourLoops();
        ReportProgress(to);
    });
}

void Toolpath_Contour::CalculateContourPasses(PositionAllocRegistry& registry)
{
    const Part* part = operation->GetPart();
    if (part != nullptr && part->GetInverseMilling())
        return;
    const float feedFactor = static_cast<float>(operation->GetStartRate() / 100.0);
    const double contourLevel = operation->GetAmbientLevel() + roughingSkin;
    Contourline tracer(registry, MakeTracingSettings(operation->GetDistanceFactor()));
    tracer.Trace(*toolCentreGrid, contourLevel, &toolCentreGrid->GetSkipper());
    tracer.SortContours();
    const int direction = operation->GetDirection();
    // Meander has no sense to go round an outline in: it cuts nothing.
    if (direction != 1 && direction != 2)
        return;
    const bool climb = direction == 2;
    for (int layer = 0; layer < layerCount; ++layer) {
        BeginLayer(layer);
        const double z = std::max(contourLevel, layerBottom);
        for (std::int64_t i = 0; i < tracer.GetContourCount(); ++i) {
            const ArrayPositionList& contour = tracer.GetContour(i);
            const std::int64_t count = contour.GetCount();
            if (count == 0)
                continue;
            const ArrayPosition start = climb ? contour[count - 1] : contour[0];
            if (layer == 0 || start.row != lastRow || start.column != lastColumn) {
                // Rise where the cutter is before crossing to the next start.
                if (lastRow != kNoMovement)
                    ContourMove(lastRow, lastColumn, clearanceHeight, rapidMoveType, 1.0f);
                ContourMove(start.row, start.column, clearanceHeight, rapidMoveType, 1.0f);
            }
            for (std::int64_t k = 0; k < count; ++k) {
                const ArrayPosition& p = contour[climb ? count - 1 - k : k];
                ContourMove(p.row, p.column, z, feedMoveType, feedFactor);
            }
        }
        // The layers end with the first one that reaches the contour level.
        if (contourLevel > layerBottom)
            break;
    }
}

void Toolpath_Contour::BeginMove(int row, int column, double& z, std::int32_t& moveType, float& feedFactor)
{
    MoveToPassStart(row, column);
    if (z >= clearanceHeight && lastZ > clearanceHeight) {
        // The cutter stays at the higher height it already has.
        z = lastZ;
        moveType = rapidMoveType;
        feedFactor = 1.0f;
    }
}

void Toolpath_Contour::ContourMove(int row, int column, double z, std::int32_t moveType, float feedFactor)
{
    BeginMove(row, column, z, moveType, feedFactor);
    AddMoveAt(row, column, z, moveType, feedFactor);
}

void Toolpath_Contour::RemoveContourLoops(const std::function<void(double)>& progress)
{
    auto sameZ = [](const CUTTERMOVEMENT& p, const CUTTERMOVEMENT& q) { return std::abs(p.z - q.z) < 1e-5; };
    const std::int64_t n = GetMovementCount();
    if (n < 5)
        return;
    // One pass in place: the list as cut so far is [0, j) followed by
    // [r, n), j never passes r, and a loop cut off leaves its crossing where
    // its second movement stood, so that a crossing can start the next loop.
    std::int64_t j = 1;
    std::int64_t r = 1;
    {
        MovementListLock lock(movements);
        auto at = [this](std::int64_t i) -> CUTTERMOVEMENT& { return movements[i]; };
        std::int64_t nextReport = kLoopsReportEvery;
        for (; r + 3 < n; ++j) {
            if (r >= nextReport) {
                nextReport = r + kLoopsReportEvery;
                if (progress)
                    progress(static_cast<double>(r) / static_cast<double>(n));
            }
            const CUTTERMOVEMENT a = at(j - 1), b = at(r), c = at(r + 1), d = at(r + 2);
            double x = 0.0, y = 0.0;
            if (!sameZ(b, a) || !sameZ(c, a) || !sameZ(d, a) ||
                !IntersectSegments(a.x, a.y, b.x, b.y, d.x, d.y, c.x, c.y, x, y)) {
                at(j) = b;
                ++r;
                continue;
            }
            CUTTERMOVEMENT crossing = b;
            crossing.x = x;
            crossing.y = y;
            crossing.z = a.z;
            crossing.gridRow = static_cast<std::uint16_t>(static_cast<int>(x / gridSpacingX));
            crossing.gridColumn = static_cast<std::uint16_t>(static_cast<int>(y / gridSpacingY));
            at(j) = crossing;
            r += 2;
        }
        if (j == r)
            return;
        for (; r < n; ++r, ++j)
            at(j) = at(r);
    }
    movements.RemoveAt(j, n - j);
}

} // namespace kx
