#pragma once

#include "calc/Skipper.h"
#include "geometry/Arrays.h"

namespace kx {

class Operation;
class CutterZGrid;
class IProgressObserver;

// One max-plus sweep of a geometry grid by a cutter grid into a tool-centre
// grid: geometry cell (r, c) lies under tool-centre cell (r - offsetX,
// c - offsetY) when the cutter's axis stands there.
struct ToolCentreSweep {
    const DoubleArray2D* geometry = nullptr;
    const CutterZGrid* cutter = nullptr;
    // The floor level of every geometry row (the narrowing's floor cut).
    const double* rowFloor = nullptr;
    int offsetX = 0;
    int offsetY = 0;
    // The geometry columns over which the cutter's axis moves.
    int columnStart = 0;
    int columnEnd = -1;
    // Threads that share the columns; 1 runs on the calling thread alone.
    int threads = 1;
};

// The border record of the operation as the border treatment reads it; the
// sides in the order -X, -Y, +X, +Y.
struct ToolCentreBorder {
    double width[4] = {0, 0, 0, 0};
    bool sideClear[4] = {false, false, false, false};
    int sideMode[4] = {0, 0, 0, 0};
};

// The tool-centre grid of a 3D operation: for each cell the lowest height of
// the cutter tip that touches the geometry and does not cut into it.
class InterZGrid : public DoubleArray2D {
public:
    // variant false is the main grid, true the second one.
    InterZGrid(Operation* operation, bool variant);
    ~InterZGrid() override;

    void SetModified(bool modified) { needsRecalculation = modified; }
    bool IsModified() const { return needsRecalculation; }
    const Skipper& GetSkipper() const { return skipper; }
    Skipper& GetSkipper() { return skipper; }

    // Raises every cell of this grid (sized beforehand, the lowest double
    // where nothing is known) to the largest geometry-plus-cutter sum under
    // the cutter's footprint. The result does not depend on the thread
    // count. Progress runs from progressFrom to progressTo at a bounded
    // rate; lowest and highest take in every sum formed. 0 done, 1 cancelled
    // (the cells are freed), 2 out of memory.
    int Sweep(const ToolCentreSweep& sweep, IProgressObserver* observer, double progressFrom, double progressTo,
              double& lowest, double& highest);

    // The border treatment of a rectangular grid: the height an edge cell
    // takes from the slope of its neighbours, false where the cell has no
    // border side. top limits the height; tilted leaves the lower limit out.
    bool GetBorderHeight(const ToolCentreBorder& border, int row, int column, double cellX, double cellY,
                         double top, bool tilted, double& height) const;
    // Raises the edge cells of a rectangular grid to their border heights,
    // all computed from the grid before any edge changes; never lowers one.
    // rowTop gives the top per row (offset by rowOffset), or null for top.
    void ApplyRectangularBorder(const ToolCentreBorder& border, double cellX, double cellY, double top,
                                const double* rowTop, int rowOffset, bool tilted);

protected:
    bool GetBorderSides(const ToolCentreBorder& border, int row, int column, int& sideX, int& sideY,
                        double& widthX, double& widthY) const;

    Operation* operation;
    bool variant;
    bool needsRecalculation = true;
    Skipper skipper;
};

} // namespace kx
