#include "calc/Toolpath_Crosswise.h"

#include <algorithm>

#include "calc/CalculationDriver.h"
#include "model/Operation.h"

namespace kx {

Toolpath_Crosswise::Toolpath_Crosswise(Operation* operation)
    : Toolpath_Parallel(operation)
{
}

Toolpath_Crosswise::~Toolpath_Crosswise() = default;

int Toolpath_Crosswise::Calculate(double from, double to)
{
    ClearMovements();
    try {
        const double mid = from + (to - from) * 0.5;
        BeginCalculation();
        layerCount = GetLayerCount();
        if (layerCount < 1)
            return kCalculationNoValidToolpath;
        const bool firstX = operation->GetCrosswiseFirstXthenY();
        CalculateCrosswisePasses(firstX, from, mid);
        // The second direction cuts the whole height as one layer.
        passStarted = false;
        layerCount = 1;
        CalculateCrosswisePasses(!firstX, mid, to);
        EndCalculation();
    } catch (const ToolpathCalculationException& e) {
        FreeVisitedMap();
        ClearMovements();
        return e.code;
    }
    return kCalculationDone;
}

void Toolpath_Crosswise::CalculateCrosswisePasses(bool alongX, double from, double to)
{
    const int d = std::max(1, operation->GetDistanceFactor());
    const int mode = operation->GetDirection();
    const int lastLine = alongX ? maxColumn : maxRow;
    const int lastAlong = alongX ? maxRow : maxColumn;
    auto cellAt = [alongX](int line, int along) { return alongX ? Cell{along, line} : Cell{line, along}; };
    for (int layer = 0; layer < layerCount; ++layer) {
        CreateVisitedMap();
        BeginLayer(layer);
        int passes = 0;
        for (int j = 0; j <= lastLine; ++j) {
            const bool lastPass = j == lastLine;
            if (j % d != 0 && !lastPass)
                continue;
            const int nextLine = std::min(lastLine, j + d);
            if (mode == 0) {
                // The sense follows the passes made, not the line index, so
                // a last line off the distance raster still alternates.
                const bool forward = passes % 2 == 0;
                const int s = forward ? 0 : lastAlong;
                const int e = forward ? lastAlong : 0;
                const Cell start = cellAt(j, s);
                const Cell end = cellAt(j, e);
                const Cell before = j == 0 ? start : cellAt(std::max(0, j - d), s);
                const Cell after = lastPass ? end : cellAt(nextLine, e);
                WalkPass(start, end, before, after);
            } else {
                // Conventional along X runs up the rows, along Y down the
                // columns; climb the other way.
                const bool up = (mode == 1) == alongX;
                const Cell start = cellAt(j, up ? 0 : lastAlong);
                const Cell end = cellAt(j, up ? lastAlong : 0);
                WalkPass(start, end, start, end);
                if (alongX || !fullCircle) {
                    RetractAt(end, false);
                    if (!lastPass)
                        RetractAt(cellAt(nextLine, up ? 0 : lastAlong), false);
                }
            }
            ++passes;
            // Counted in lines, so a grid of a single line does not divide
            // by zero and the last line reaches the end of the range.
            ReportProgress(from, to, static_cast<double>(lastLine + 1) * layer + j + 1,
                           static_cast<double>(lastLine + 1) * layerCount);
        }
        if (lastRow != kNoMovement)
            RetractAt(Cell{lastRow, lastColumn}, false);
        FreeVisitedMap();
    }
}

} // namespace kx
