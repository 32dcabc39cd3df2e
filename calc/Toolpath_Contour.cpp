#include "calc/Toolpath_Contour.h"

#include <algorithm>
#include <cmath>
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
    // A level may take long to trace without any progress to report.
    settings.cancelRequested = [this]() { return observer != nullptr && observer->PollCancel() != 0; };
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

void Toolpath_Contour::RemoveContourLoops()
{
    auto sameZ = [](const CUTTERMOVEMENT& p, const CUTTERMOVEMENT& q) { return std::abs(p.z - q.z) < 1e-5; };
    for (std::int64_t j = 1; j - 1 < GetMovementCount() - 4; ++j) {
        const CUTTERMOVEMENT& a = movements[j - 1];
        const CUTTERMOVEMENT& b = movements[j];
        const CUTTERMOVEMENT& c = movements[j + 1];
        const CUTTERMOVEMENT& d = movements[j + 2];
        if (!sameZ(b, a) || !sameZ(c, a) || !sameZ(d, a))
            continue;
        double x = 0.0, y = 0.0;
        if (!IntersectSegments(a.x, a.y, b.x, b.y, d.x, d.y, c.x, c.y, x, y))
            continue;
        CUTTERMOVEMENT crossing = b;
        crossing.x = x;
        crossing.y = y;
        crossing.z = a.z;
        crossing.gridRow = static_cast<std::uint16_t>(static_cast<int>(x / gridSpacingX));
        crossing.gridColumn = static_cast<std::uint16_t>(static_cast<int>(y / gridSpacingY));
        movements.RemoveAt(j, 2);
        movements.InsertAt(j, crossing);
    }
}

} // namespace kx
