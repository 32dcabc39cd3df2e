#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "calc/Toolpath3DSquare_Base.h"

namespace kx {

// The strategy of codes 0, 1, 10 and 11: passes along X or Y, one way or back
// and forth, following the tool-centre height of every cell, repeated per
// roughing layer. Its pass walk, cell rule, links and feed factors serve the
// block and crosswise strategies as well.
class Toolpath_Parallel : public Toolpath3DSquare_Base {
public:
    explicit Toolpath_Parallel(Operation* operation);
    ~Toolpath_Parallel() override;

    void SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool strategyAngle, double lowestLevel,
                      double topLevel) override;
    int Calculate(double from, double to) override;

protected:
    struct Cell {
        int row;
        int column;
        bool operator==(const Cell& other) const { return row == other.row && column == other.column; }
    };

    void AbandonSweep() override { FreeVisitedMap(); }
    void CalculateParallelPasses(bool alongX, bool reversed, double from, double to);
    // One pass over a grid line (a column for passes along X, a row
    // otherwise). Meander (mode 0) runs forward or back and reaches the
    // lines before and after (-1: none) through the cell rule; a one-way
    // pass (conventional along X up the rows, along Y down the columns,
    // climb the other way) links to nothing. Gives its first and last cell.
    std::pair<Cell, Cell> WalkLinePass(bool alongX, int mode, int line, bool forward, int previousLine,
                                       int nextLine);
    // Leaves the layer at the clearance height and frees its visited map.
    void CloseLayer();
    int WalkPass(Cell start, Cell end, Cell before, Cell after);
    void ProcessCell(Cell cell, bool begin, bool end, Cell previous, Cell next);
    bool EmitPoint(Cell cell, double z, std::int32_t moveType, bool noLink = false);
    bool RetractAt(Cell cell, bool high);
    void CrossHighLevel(Cell cell, double z, Cell neighbour, double neighbourZ, bool up, bool useHigh);
    bool SkipCell(Cell cell);
    bool ReEnter(Cell cell);
    float FeedFactor(Cell cell, double z) const;
    float NeighbourFeedFactor(int row, int column, double z) const;
    void ReportProgress(double from, double to, double done, double total);
    void CreateVisitedMap();
    void FreeVisitedMap();

    double Height(Cell cell) const { return CellHeight(cell.row, cell.column); }
    bool Visited(int row, int column) const
    {
        return visited[static_cast<std::size_t>(row) * static_cast<std::size_t>(visitedColumns) +
                       static_cast<std::size_t>(column)] != 0;
    }
    void MarkVisited(Cell cell)
    {
        visited[static_cast<std::size_t>(cell.row) * static_cast<std::size_t>(visitedColumns) +
                static_cast<std::size_t>(cell.column)] = 1;
    }
    // The height a cell's tool-centre height must exceed to count as above
    // the material's top, where the path leaves the surface.
    double HighLevel(int row) const
    {
        return segmentTops[static_cast<std::size_t>(row)] + minimumLift + roughingSkin;
    }

    std::vector<std::uint8_t> visited;
    int visitedRows = 0;
    int visitedColumns = 0;
    bool fullCircle = false;
    int passOrientation = 0;
    bool justReEntered = false;
};

} // namespace kx
