#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/Arrays.h"

namespace kx {

class FreeformSegment;
class InterZGrid;
class Operation;

// What the skip map reads of its operation and grids for one calculation.
struct SkipperSettings {
    const DoubleArray2D* zGrid = nullptr;          // the geometry Z-grid
    const DoubleArray2D* toolCentreGrid = nullptr; // its size is the map's size
    // 0 off, 1 tool centre at the ambient level, 2 geometry at the floor.
    int skipAmbient = 0;
    // The per-geometry-row level of the ambient test (the tool-centre
    // ambient levels, or the floor levels in mode 2).
    const double* levelTable = nullptr;
    // Only ambient areas connected to the grid's border are skipped.
    bool floodFromBorder = false;
    // The first and last column seed the border flood (false on a
    // rotation-axis part whose segment spans a full turn).
    bool seedSideColumns = true;
    bool segmentFreeform = false;
    bool strategyAngle = false;
    // Geometry row and column of tool-centre cell (0, 0).
    int offsetX = 0;
    int offsetY = 0;
    // Polar layout: per column (ray) the first and last layout row, the
    // layout row of map row 0, and whether the centre lies inside its area.
    bool rotary = false;
    const int* rotaryFirstRow = nullptr;
    const int* rotaryLastRow = nullptr;
    int rotaryRowOffset = 0;
    bool centreInside = false;
    // Pass 1: the segment (already in the grid's frame) and the position of
    // a map cell.
    const FreeformSegment* segment = nullptr;
    std::function<void(int row, int column, double& x, double& y)> cellPosition;
    // Pass 3: the tool-centre grid's limits, per row the first and last
    // column, per column the first and last row.
    const IntArray* rowColumnFirst = nullptr;
    const IntArray* rowColumnLast = nullptr;
    const IntArray* columnRowFirst = nullptr;
    const IntArray* columnRowLast = nullptr;
};

// The skip map of the tool-centre grid: one bit per cell that needs no
// machining.
class Skipper {
public:
    Skipper() = default;
    virtual ~Skipper();

    // Clears every setting and frees both bit grids.
    void Reset();
    // Starts a new map; false when a bit grid cannot be had.
    bool Init(const SkipperSettings& settings);
    // The settings of the operation's calculation, for the given tool-centre
    // grid (sized, with its level tables filled).
    bool Init(Operation* operation, InterZGrid* toolCentreGrid);

    // Pass 1: cells outside a freeform segment.
    void MarkOutsideSegment();
    // Pass 2: cells at the ambient level (all of them, or those the border
    // flood reaches).
    void MarkAmbient();
    // Pass 3: cells outside the limits of a turned grid.
    void MarkOutsideLimits();

    bool AnySkipped() const { return anySkipped; }
    bool IsSkipped(int row, int column) const { return InUse() && skipped.Get(row, column); }
    // False when the map was not built: then no cell is skipped.
    bool InUse() const { return skipped.GetRowCount() > 0; }

private:
    bool IsAtAmbient(int row, int column) const;
    // row is a map row; true when the cell was not visited before.
    bool Visit(int row, int column);
    bool IsVisitedAtAmbient(int row, int column) const
    {
        return visited.Get(row, column) && IsAtAmbient(row, column);
    }
    void Mark(int row, int column);
    void Flood();
    void FloodRotary();
    int FirstRow(int column) const { return rotaryFirstRow[column] - rotaryRowOffset; }
    int LastRow(int column) const { return rotaryLastRow[column] - rotaryRowOffset; }

    bool anySkipped = false;
    SkipperSettings settings;
    int rowCount = 0;
    int columnCount = 0;
    bool ambientOn = false;
    bool mode1 = false;
    bool mode2 = false;
    const int* rotaryFirstRow = nullptr;
    const int* rotaryLastRow = nullptr;
    int rotaryRowOffset = 0;
    BitArray2D visited;
    BitArray2D skipped;
    // The flood's work list: cells visited at the ambient level whose
    // neighbours are still to be visited.
    std::vector<std::int64_t> pending;
    // The operation's segment in the grid's frame, for pass 1.
    std::unique_ptr<FreeformSegment> segmentCopy;
};

} // namespace kx
