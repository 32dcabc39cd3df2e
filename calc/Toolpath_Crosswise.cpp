#include "calc/Toolpath_Crosswise.h"

#include <algorithm>

#include "model/Operation.h"

namespace kx {

Toolpath_Crosswise::Toolpath_Crosswise(Operation* operation)
    : Toolpath_Parallel(operation)
{
}

Toolpath_Crosswise::~Toolpath_Crosswise() = default;

int Toolpath_Crosswise::Calculate(double from, double to)
{
    const double mid = from + (to - from) * 0.5;
    const bool firstX = operation->GetCrosswiseFirstXthenY();
    return CalculateLayers([&] {
        CalculateCrosswisePasses(firstX, from, mid);
        // The second direction cuts the whole height as one layer.
        passStarted = false;
        layerCount = 1;
        CalculateCrosswisePasses(!firstX, mid, to);
    });
}

void Toolpath_Crosswise::CalculateCrosswisePasses(bool alongX, double from, double to)
{
    const int d = std::max(1, operation->GetDistanceFactor());
    const int mode = operation->GetDirection();
    const int lastLine = alongX ? maxColumn : maxRow;
    for (int layer = 0; layer < layerCount; ++layer) {
        CreateVisitedMap();
        BeginLayer(layer);
        int passes = 0;
        for (int j = 0; j <= lastLine; ++j) {
            const bool lastPass = j == lastLine;
            if (j % d != 0 && !lastPass)
                continue;
            const int nextLine = std::min(lastLine, j + d);
            // A meander's sense follows the passes made, not the line index,
            // so a last line off the distance raster still alternates.
            const auto [start, end] = WalkLinePass(alongX, mode, j, passes % 2 == 0, j == 0 ? -1 : std::max(0, j - d),
                                                   lastPass ? -1 : nextLine);
            // One-way passes leave at their end whatever the pass made.
            if (mode != 0 && (alongX || !fullCircle)) {
                RetractAt(end, false);
                if (!lastPass)
                    RetractAt(alongX ? Cell{start.row, nextLine} : Cell{nextLine, start.column}, false);
            }
            ++passes;
            // Counted in lines, so a grid of a single line does not divide
            // by zero and the last line reaches the end of the range.
            ReportProgress(from, to, static_cast<double>(lastLine + 1) * layer + j + 1,
                           static_cast<double>(lastLine + 1) * layerCount);
        }
        CloseLayer();
    }
}

} // namespace kx
