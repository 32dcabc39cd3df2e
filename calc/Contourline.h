#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "geometry/Arrays.h"
#include "geometry/PositionLists.h"

namespace kx {

class Skipper;

// Thrown out of a tracing when the user cancels it.
class TracingCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "tracing cancelled"; }
};

// What a tracer takes from its operation for one calculation.
struct TracingSettings {
    // Pass D keeps every factor-th position of smooth stretches; 1 keeps all.
    int thinningFactor = 1;
    // The operation's Direction (2 reverses the chaining and the two-cell
    // loops).
    int direction = 0;
    // Asked before each interior contour; true cancels the tracing.
    std::function<bool()> cancelRequested;
    // Told after each ring of a clearing how many rings it has traced: one
    // large clearing traces ring after ring for a long time.
    std::function<void(std::int64_t)> offsetsProgress;
};

// Whether the cutter at a level clears a straight move between two cell
// centres that leaves the grid's rows and columns: a cell's height holds at
// its centre, and such a move passes nearer the ground around it than
// either end does.
class ChordCheck {
public:
    virtual ~ChordCheck() = default;
    virtual bool Clear(ArrayPosition a, ArrayPosition b, double level) const = 0;
};

// Traces the outlines of the cells of a grid that lie at one level.
class Contourline {
public:
    // The clean-up passes: straight runs, one-cell corners, staircase steps,
    // thinning of smooth stretches.
    enum class Pass { Straight, Corner, Staircase, Thinning };

    Contourline(PositionAllocRegistry& registry, TracingSettings settings);
    Contourline(const Contourline&) = delete;
    Contourline& operator=(const Contourline&) = delete;
    virtual ~Contourline();

    // Every contour of the cells at the level; the skip map, when in use,
    // cuts contours where they cross skipped cells. Always 0.
    std::int64_t Trace(const DoubleArray2D& grid, double level, const Skipper* skipper = nullptr);

    // A grid of the same size whose cells a straight move of the clean-up
    // must clear as well; nullptr: the traced grid alone. Where the traced
    // grid holds some cells lowered to exact heights, this one holds the
    // grid's bound there.
    void SetChordGrid(const DoubleArray2D* bound) { chordGrid = bound; }
    // What a move of the clean-up off the rows and columns must pass as
    // well, once its cells are clear; nullptr: the cells alone.
    void SetChordCheck(const ChordCheck* check) { chordCheck = check; }

    std::int64_t GetContourCount() const { return contours.GetCount(); }
    // -1 when i is past the last contour.
    std::int64_t GetPositionCount(std::int64_t i) const;
    void GetPosition(std::int64_t i, std::int64_t j, int& row, int& column) const;
    const ArrayPositionList& GetContour(std::int64_t i) const { return *contours.At(i); }
    void SortContours() { contours.SortInnerFirst(); }
    void Clear();

    // Position i with the index wrapped over count - 1, so that on a closed
    // contour -1 is the last position before the repeated start.
    static ArrayPosition GetPositionWrapped(const ArrayPositionList& list, std::int64_t i);

protected:
    virtual bool NextCell(int row, int column, int& outRow, int& outColumn);
    virtual bool Step(int row, int column, int& outRow, int& outColumn);
    // The first column from `column` on of the row where Step may find a
    // neighbour, lastColumn + 1 when none: the search for a contour's start
    // passes over the cells between at the cost of a read each.
    virtual int NextStartColumn(int /*row*/, int column) const { return column; }

    // Starts the per-level state: stores the grid and sizes the cell index for
    // the window rows firstRow..lastRow and columns firstColumn..lastColumn.
    void BeginTrace(const DoubleArray2D& grid, double traceLevel, int firstRow, int firstColumn);
    bool IsInside(int row, int column) const;
    static ArrayPosition NextCandidate(ArrayPosition outside, ArrayPosition inside);
    void OpenContour(ArrayPosition position, ArrayPosition neighbour);
    void AddPosition(int row, int column);
    void AddNeighbourPosition(int row, int column);
    void AppendPosition(ArrayPositionList& list, int row, int column) { list.Add(row, column); }
    std::int64_t GetLastPositionIndex() const;
    std::int64_t GetLastNeighbourIndex() const;
    bool StartInside(int row, int column);
    // Opens a contour at the first step of one border line from a cell
    // outside to one inside (as OpensAtBorder tells).
    bool StartAtBorder(int fromRow, int fromColumn, int toRow, int toColumn);
    virtual bool OpensAtBorder(ArrayPosition outside, ArrayPosition inside) const;
    // Follows the current contour from its last position and neighbour.
    virtual void TraceContour();
    // Border walks (down the first column, along the last row, up the last
    // column, back along the first row), then the interior, then the skip
    // map and the clean-up passes.
    void TraceAll(bool borderWalks, const Skipper* skipper, int thinningFactor);
    void FreeNeighbours();
    void SplitAtSkippedCells(const Skipper* skipper);
    // The four clean-up passes over every contour.
    void Simplify(int thinningFactor);
    void CheckCancel() const;
    // One clean-up pass over every contour, from the last to the first.
    void RunPass(Pass pass, int thinningFactor);

    PositionAllocRegistry& registry;
    TracingSettings settings;
    const DoubleArray2D* grid = nullptr;
    const DoubleArray2D* chordGrid = nullptr;
    const ChordCheck* chordCheck = nullptr;
    double level = 0.0;
    std::int64_t currentIndex = -1;
    int lastRow = -1;
    int lastColumn = -1;
    ContourPositionList contours;
    ContourPositionList neighbours;

private:
    class CellHeads;
    void IndexCell(CellHeads& heads, int row, int column);
    std::int32_t CellKey(int row, int column) const;

    void RebuildContour(std::int64_t index, Pass pass, int thinningFactor);
    // Whether the cutter at the level clears every cell the straight move
    // between the two cell centres passes over.
    bool ChordClear(ArrayPosition a, ArrayPosition b) const;
    // ChordClear of a move along a row or column, taking the run from
    // clearFrom to clearTo as clear and remembering the run when clear.
    bool StraightClear(ArrayPosition from, ArrayPosition to, ArrayPosition& clearFrom, ArrayPosition& clearTo) const;

    // Which contours hold a cell as position, and as neighbour: per cell the
    // head of a chain of (contour, next) links, so that NextCell needs no
    // search through the contours.
    struct CellLink {
        std::int32_t contour;
        std::int32_t next;
    };
    // The heads by cell key, for the cells the contours pass only: a
    // tracing writes and clears memory for its contours, not for the whole
    // grid (which, many tracings at once, costs more than the tracing).
    class CellHeads {
    public:
        void Clear();
        // -1 where the cell has no chain.
        std::int32_t Get(std::int32_t key) const;
        std::int32_t& At(std::int32_t key);

    private:
        void Grow();
        std::size_t Slot(std::int32_t key) const;
        // (key, head) per slot, key -1 where free.
        std::vector<std::pair<std::int32_t, std::int32_t>> slots;
        std::size_t used = 0;
    };
    CellHeads positionHeads;
    CellHeads neighbourHeads;
    std::vector<CellLink> links;
    int indexFirstRow = 0;
    int indexFirstColumn = 0;
    int indexColumns = 0;
};

} // namespace kx
