#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "calc/Skipper.h"
#include "calc/TangentBound.h"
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
    // The geometry's cell planes (row by row as its cells): each cell then
    // asks the lower of its two bounds, the cell's highest ground under the
    // cutter's highest surface over it and the plane under the cutter's
    // tangent. nullptr: the first bound alone.
    const CellPlane* planes = nullptr;
};

// The border record of the operation as the border treatment reads it; the
// sides in the order -X, -Y, +X, +Y.
struct ToolCentreBorder {
    bool active = false;
    double width[4] = {0, 0, 0, 0};
    bool sideClear[4] = {false, false, false, false};
    int sideMode[4] = {0, 0, 0, 0};
};

// The limits of a grid turned by the strategy angle: per column the first
// and last row just outside the working area, per row the first and last
// column, each with the X and Y components of its border wall offset.
struct TurnedLimits {
    const IntArray* firstX = nullptr; // per column
    const IntArray* lastX = nullptr;
    const IntArray* firstY = nullptr; // per row
    const IntArray* lastY = nullptr;
    const DoubleArray* wallX[4] = {nullptr, nullptr, nullptr, nullptr}; // firstX, lastX, firstY, lastY
    const DoubleArray* wallY[4] = {nullptr, nullptr, nullptr, nullptr};
    double angleCos = 1.0;
};

// Where the edge heights stop: the segment's top, or a top per geometry row
// (offset by rowOffset rows against this grid) in the tilted frame.
struct BorderTop {
    double top = 0.0;
    const double* rowTop = nullptr;
    int rowOffset = 0;
    bool tilted = false;
    double At(int row) const { return rowTop != nullptr ? rowTop[row + rowOffset] : top; }
};

class Twister;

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
    // Threads of Calculate; 0 (the default) takes one per processor. The
    // result does not depend on it.
    void SetThreadCount(int count) { threadCount = count; }
    // The threads that work on this grid's results: the count set, or one
    // per processor.
    int GetThreadCount() const;
    Skipper& GetSkipper() { return skipper; }

    // The offset in cells between the operation's Z-grid and its tool-centre
    // grid.
    static void CutterBorderCells(Operation& operation, int* x, int* y);

    // Sizes the grid (every cell the lowest double), its per-row levels and
    // limit arrays and starts the skip map; false when memory runs out.
    bool Setup(int geometryRows, int geometryColumns, int gridRows, int gridColumns, double ambientLevel,
               bool tilted);
    // Setup, then the geometry rows and columns the cutter's axis visits;
    // the cells are left for Calculate to set.
    bool Init(int geometryRows, int geometryColumns, int gridRows, int gridColumns, int ambientMinusX,
              int ambientMinusY, int ambientPlusX, int ambientPlusY, double ambientLevel, bool tilted);
    // The tool-centre heights of the geometry grid; 0 done, 1 cancelled (the
    // cells are freed), 2 out of memory. lowest and highest come in as the
    // largest and the lowest double.
    // Whether the geometry asks for a tip higher than `limit` of a cutter
    // placed at tool-centre cell (row, column) moved by the shift that
    // `table` was sampled for (CutterZGrid::SampleShifted). `rowMax` holds
    // the largest value of each row of the table and `reach` each geometry
    // cell's highest neighbour in its row within the table's half width;
    // rows that cannot exceed the limit are passed over. Valid after
    // Calculate, with its geometry.
    void GetGeometryOffsets(int& x, int& y) const
    {
        x = geometryOffsetX;
        y = geometryOffsetY;
    }
    // With planes (those the last Calculate used), each cell asks the lower
    // of its two bounds through `tangents`, the table's cells' tangents.
    bool AsksMoreThan(const DoubleArray2D& geometry, const DoubleArray2D& reach, const DoubleArray2D& table,
                      const double* rowMax, int row, int column, double limit,
                      const CutterTangent* tangents = nullptr) const;
    // The most the geometry asks of a cutter at tool-centre cell (row,
    // column) moved as AsksMoreThan's, each cell the lower of its bounds
    // where the last Calculate used planes.
    double DemandAt(const DoubleArray2D& geometry, const DoubleArray2D& table, int row, int column,
                    const CutterTangent* tangents) const;
    // The cell planes the last Calculate used, nullptr when it used none.
    const CellPlane* GetPlanes() const { return usedPlanes; }
    int Calculate(const DoubleArray2D& geometry, double* lowest, double* highest, double progressFrom,
                  double progressTo, bool announce);
    // The border treatment of the edge cells, when the border record is
    // active; limits are the turned grid's, needed with a strategy angle.
    // Both are kept for GetBorderSlope and must outlive the grid's use.
    // False when out of memory.
    bool ApplyBorderSlopes(const ToolCentreBorder& border, const TurnedLimits* limits);
    // The border offset of an edge cell under the record and limits of the
    // last ApplyBorderSlopes: the sides (+1 low, -1 high, 0 none) and the
    // widths; false where the cell has no border offset.
    bool GetBorderSlope(int row, int column, double& widthX, double& widthY, int& sideX, int& sideY) const;
    bool HasActiveBorder() const { return keptBorder.active; }
    // Per geometry row: level, or with the tilt the level in the tilted
    // frame, plus add.
    bool FillRowLevels(DoubleArray& table, int count, double level, double add);

    const double* RowFloor() const { return rowFloor.Data(); }
    const double* RowToolAmbient() const { return rowToolAmbient.Data(); }
    IntArray& ColumnRowFirst() { return columnRowFirst; }
    IntArray& ColumnRowLast() { return columnRowLast; }
    IntArray& RowColumnFirst() { return rowColumnFirst; }
    IntArray& RowColumnLast() { return rowColumnLast; }
    int GetRowStart() const { return rowStart; }
    int GetRowEnd() const { return rowEnd; }
    int GetColumnStart() const { return columnStart; }
    int GetColumnEnd() const { return columnEnd; }
    double GetStrategyAngleCos() const { return strategyAngleCos; }
    // The polar layout's tables as Setup found them.
    const std::vector<int>& GetRayFirstCells() const { return rayFirstCell; }
    const std::vector<int>& GetRayLastCells() const { return rayLastCell; }
    const std::vector<int>& GetStepFirstRays() const { return stepFirstRay; }
    const std::vector<int>& GetStepLastRays() const { return stepLastRay; }
    int GetLastRay() const { return lastRay; }
    int GetMinFirstCell() const { return minFirstCell; }

    // Raises every cell of this grid (sized beforehand, the lowest double
    // where nothing is known) to the largest geometry-plus-cutter sum under
    // the cutter's footprint. The result does not depend on the thread
    // count. Progress runs from progressFrom to progressTo at a bounded
    // rate; lowest and highest take in every sum formed. 0 done, 1 cancelled
    // (the cells are freed), 2 out of memory.
    int Sweep(const ToolCentreSweep& sweep, IProgressObserver* observer, double progressFrom, double progressTo,
              double& lowest, double& highest);

    // The border treatment of the edge cells: the height a cell takes from
    // the slope of its neighbours, false where it has no border side. Every
    // height is computed from the grid as it was; cells are raised, never
    // lowered.
    bool GetBorderHeight(const ToolCentreBorder& border, int row, int column, double cellX, double cellY,
                         const BorderTop& top, double& height) const;
    void ApplyRectangularBorder(const ToolCentreBorder& border, double cellX, double cellY, const BorderTop& top);
    // A grid turned by the strategy angle: the edges follow the limits.
    bool GetTurnedBorderHeight(const ToolCentreBorder& border, const TurnedLimits& limits, int row, int column,
                               double cellX, double cellY, const BorderTop& top, double& height) const;
    void ApplyTurnedBorder(const ToolCentreBorder& border, const TurnedLimits& limits, double cellX, double cellY,
                           const BorderTop& top);
    // A polar grid (rows distance steps, columns rays): the ends of every ray
    // where the area's edge falls between two cells. zGrid is the geometry
    // grid, ambient its ambient level.
    bool GetPolarBorderHeight(const Twister& layout, const DoubleArray2D& zGrid, double ambient, int row, int column,
                              double cellX, const BorderTop& top, double& height) const;
    void ApplyPolarBorder(const Twister& layout, const DoubleArray2D& zGrid, double ambient, double cellX,
                          const BorderTop& top);

protected:
    // The two shapes of GetBorderSlope: the grid's outer rows and columns,
    // and the turned limits.
    bool RectangularSlope(const ToolCentreBorder& border, int row, int column, double& widthX, double& widthY,
                          int& sideX, int& sideY) const;
    static bool TurnedSlope(const TurnedLimits& limits, int row, int column, double& widthX, double& widthY,
                            int& sideX, int& sideY);
    // The rectangular rule once the sides (f, g: +1, -1 or 0) and the
    // widths in cells (BX, BY) are known.
    double SlopeHeight(const ToolCentreBorder& border, int row, int column, int f, int g, double bx, double by,
                       const BorderTop& top) const;
    // Raises the border cells whose points stand off their centres to the
    // demand there over the swept geometry (each cell the lower of its
    // bounds where the sweep used cell planes); false when out of memory.
    bool RaiseShiftedCells(const DoubleArray2D& geometry);
    // Setup without filling the cells: Calculate sets them.
    bool SetupUnfilled(int geometryRows, int geometryColumns, int gridRows, int gridColumns, double ambientLevel,
                       bool tilted);
    // Sets every cell but those of columns keepFirst .. keepLast (none when
    // keepFirst > keepLast) to value, bands of rows on the grid's threads.
    bool FillInBands(double value, int keepFirst, int keepLast);
    // The grid's smallest cell, as one walk over every cell in order finds
    // it, taken in bands of rows on the grid's threads.
    double LowestCellInBands() const;
    // Raises the listed edge cells to their heights, all computed first.
    void RaiseCells(const std::vector<std::pair<int, int>>& cells,
                    const std::function<bool(int, int, double&)>& heightOf);

    IProgressObserver* progressObserver = nullptr;
    Skipper skipper;
    IntArray columnRowFirst;
    IntArray columnRowLast;
    IntArray rowColumnFirst;
    IntArray rowColumnLast;
    Operation* operation;
    const CutterZGrid* cutterGrid = nullptr;
    int geometryRows = 0;
    int geometryColumns = 0;
    int gridRows = 0;
    int gridColumns = 0;
    int ambientCells[4] = {0, 0, 0, 0};
    double ambientLevel = 0.0;
    double toolAmbientLevel = 0.0;
    DoubleArray rowFloor;
    DoubleArray rowToolAmbient;
    DoubleArray rowTop;
    int rowStart = 0;
    int rowEnd = -1;
    int columnStart = 0;
    int columnEnd = -1;
    int cutterCells[2] = {0, 0};
    int cutterHalf[2] = {0, 0};
    double cellX = 0.0;
    double cellY = 0.0;
    bool tilted = false;
    int rowOffsetX = 0;
    // Geometry cell (r + geometryOffsetX, c + geometryOffsetY) lies under
    // tool-centre cell (r, c).
    int geometryOffsetX = 0;
    int geometryOffsetY = 0;
    std::vector<int> rayFirstCell;
    std::vector<int> rayLastCell;
    std::vector<int> stepFirstRay;
    std::vector<int> stepLastRay;
    int lastRay = -1;
    int minFirstCell = 0;
    double strategyAngleCos = 0.0;
    ToolCentreBorder keptBorder;
    TurnedLimits keptLimits;
    bool hasTurnedLimits = false;
    const CellPlane* usedPlanes = nullptr;
    // The geometry the last Calculate swept since Setup, whose cells lie
    // under this grid's at the geometry offsets; none for a grid filled
    // otherwise (in slices).
    const DoubleArray2D* sweptGeometry = nullptr;
    bool variant;
    bool needsRecalculation = true;
    int threadCount = 0;
};

} // namespace kx
