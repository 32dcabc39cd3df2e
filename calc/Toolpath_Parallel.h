#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "calc/Toolpath3DSquare_Base.h"
#include "common/CacheLine.h"
#include "common/HugePages.h"
#include "common/ProgressObserver.h"

namespace kx {

// The strategy of codes 0, 1, 10 and 11: passes along X or Y, one way or back
// and forth, following the tool-centre height of every cell, repeated per
// roughing layer. Its pass walk, cell rule, links and feed factors serve the
// block and crosswise strategies as well. Copies of it walk chunks of passes
// side by side, each writing its state on every cell: on cache lines of its
// own.
class alignas(kCacheLine) Toolpath_Parallel : public Toolpath3DSquare_Base {
public:
    explicit Toolpath_Parallel(Operation* operation);
    ~Toolpath_Parallel() override;

    void SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool strategyAngle, double lowestLevel,
                      double topLevel) override;
    int Calculate(double from, double to) override;

    // How the chunks of the last calculation's layers were joined: the
    // ones taken as their threads walked them, and those walked again
    // after the chunk before them. Both 0 where the layers were walked
    // line by line.
    struct ChunkCounts {
        int taken = 0;
        int walkedAgain = 0;
    };
    ChunkCounts GetChunkCounts() const { return chunkCounts; }

protected:
    struct Cell {
        int row;
        int column;
        bool operator==(const Cell& other) const { return row == other.row && column == other.column; }
    };
    // The lines of a layer in the order they are walked: ordinal 0 first.
    struct LineWalk {
        bool alongX;
        bool reversed;
        int mode;
        int lastLine;
        int LineOf(int ordinal) const { return reversed ? lastLine - ordinal : ordinal; }
    };
    // What the walk carries from one cell to the next besides the list and
    // the visited map.
    struct PassState {
        std::int32_t lastRow;
        std::int32_t lastColumn;
        double lastZ;
        int passOrientation;
        bool passStarted;
        bool atStart;
        bool aboveClearance;
        bool prevSkipped;
        bool justReEntered;
        bool operator==(const PassState& other) const;
    };

    // The settings and the walk's state, without the visited map.
    Toolpath_Parallel(const Toolpath_Parallel& other);

    void AbandonSweep() override { FreeVisitedMap(); }
    void CalculateParallelPasses(bool alongX, bool reversed, double from, double to);
    // The pass over the line of one ordinal and the retracts after it.
    void WalkLine(const LineWalk& walk, int ordinal);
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
    // The feed factor from the visited cells d lines to either side.
    float NeighbourFeedFactor(int row, int column, double z, int d) const;
    void ReportProgress(double from, double to, double done, double total);
    // The visited marks of a layer, all clear. byColumn: each column's
    // marks lie together, for walks along X, whose passes are columns and
    // read the marks of the cells before and beside each cell; otherwise
    // each row's.
    void CreateVisitedMap(bool byColumn = false);
    void FreeVisitedMap();
    PassState GetPassState() const;
    void SetPassState(const PassState& state);
    void RemoveLastMovement();
    // The lowest index of the list the walk has read or written so far.
    void NoteReach(std::int64_t index) { lowestReach = std::min(lowestReach, index); }

    double Height(Cell cell) const { return CellHeight(cell.row, cell.column); }
    std::size_t MarkIndex(int row, int column) const
    {
        return static_cast<std::size_t>(row) * rowStride + static_cast<std::size_t>(column) * columnStride;
    }
    // A mark the map does not hold reads as clear and is not written; the
    // walk that asked for it is then not the exact one (see markMissed).
    bool Visited(int row, int column) const
    {
        const std::size_t at = MarkIndex(row, column) - markBase;
        if (at >= markCount) {
            markMissed = true;
            return false;
        }
        return MarkAt(at);
    }
    void MarkVisited(Cell cell)
    {
        const std::size_t at = MarkIndex(cell.row, cell.column) - markBase;
        if (at >= markCount)
            markMissed = true;
        else
            SetMarkAt(at, true);
    }
    // The mark at an index of the map; below markCount.
    bool MarkAt(std::size_t at) const { return ((visited[at / 8] >> (at % 8)) & 1u) != 0; }
    void SetMarkAt(std::size_t at, bool mark)
    {
        const auto bit = static_cast<std::uint8_t>(1u << (at % 8));
        visited[at / 8] = static_cast<std::uint8_t>(mark ? visited[at / 8] | bit : visited[at / 8] & ~bit);
    }
    // Holds count marks, all clear.
    void ClearMarks(std::size_t count)
    {
        visited.assign((count + 7) / 8, 0);
        markCount = count;
    }
    // The height a cell's tool-centre height must exceed to count as above
    // the material's top, where the path leaves the surface.
    double HighLevel(int row) const
    {
        return segmentTops[static_cast<std::size_t>(row)] + minimumLift + roughingSkin;
    }

    // In pages of its own, so that a map let go returns to the system
    // rather than to a thread's heap; a bit a mark (the lowest first), for
    // the map is held through the sweep beside its movements.
    using VisitedMap = HugePageVector<std::uint8_t>;
    VisitedMap visited;
    std::size_t markCount = 0;
    int visitedRows = 0;
    int visitedColumns = 0;
    // The distances in the map from a cell to the next row's and to the
    // next column's.
    std::size_t rowStride = 0;
    std::size_t columnStride = 0;
    // The map holds the marks from this index of the whole layer's map on:
    // a chunk's walker holds only the lines around its own.
    std::size_t markBase = 0;
    // Set once the walk asked for a mark its map does not hold.
    mutable bool markMissed = false;
    bool fullCircle = false;
    int passOrientation = 0;
    bool justReEntered = false;
    std::int64_t lowestReach = 0;

private:
    ChunkCounts chunkCounts;
    struct Chunk;
    // Work a thread of its own does for the joining of chunks.
    class JoinErrands;

    // The lines of a layer cut into chunks that threads walk at once, each
    // from a guess of the state its first line starts in: a few lines
    // before it walked from the layer's start. A chunk whose state, last
    // movements and nearby visited marks at its first line equal those the
    // walk before it ends in continues that walk exactly as one thread
    // would, and is taken as it is; any other is walked again after the
    // chunk before it. False when the layer is too small to split or there
    // is one thread: the caller walks it line by line.
    bool WalkLinesInChunks(const LineWalk& walk, double from, double to, double done, double total);
    // Walks a chunk on a copy of this, the walk as it stood at the layer's
    // start, from warmUp lines before the chunk; stops between lines once
    // the gate says so, and holds there while the user pauses. The copy's
    // visited map holds the lines the walk reads, not the whole layer's.
    void SpeculateChunk(const LineWalk& walk, Chunk& chunk, int warmUp, int reach, WorkGate& gate) const;
    // Joins the walked chunks after the first in order, waiting with
    // waitFor(k) until chunk k is walked and leaving the freeing of each
    // chunk's walker to errands; throws the cancel once the gate says so.
    void JoinChunks(const LineWalk& walk, std::vector<Chunk>& chunks, WorkGate& gate, int reach,
                    const std::function<void(std::size_t)>& waitFor, JoinErrands& errands);
    bool ChunkFits(const LineWalk& walk, const Chunk& chunk, const CUTTERMOVEMENT* tail,
                   std::int64_t tailCount, int reach) const;
    // The visited marks of the lines of ordinals first to last, clamped
    // to the layer, one line after another, a bit each (the lowest first).
    void CopyLineMarks(const LineWalk& walk, int first, int last, std::vector<std::uint8_t>& marks) const;
    void PasteLineMarks(const LineWalk& walk, int first, int last, const std::vector<std::uint8_t>& marks);
};

} // namespace kx
