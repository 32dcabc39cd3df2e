#pragma once

// Column narrowing for the tool-centre grid's max-plus offset.
//
// For one geometry row and one centre height the tree drops, for whole groups
// of cutter half-rows at once, the cutter columns that cannot lift the result
// above what another examined column (or the centre column) gives. The result
// of examining the remaining columns equals the result of examining every
// footprint column bit for bit: each drop is decided with a margin that covers
// the rounding of the differences it compares, and since rounding is monotonic
// an exactly dominated sum never rounds above its dominator.
//
// The tree holds only what the cutter grid determines; the scratch state of
// one sweep lives in a RowIntervalQuery, so several threads can query one tree.

#include <memory>

#include "common/CacheLine.h"
#include "geometry/Arrays.h"

namespace kx {

class RowIntervalTree;
class RowIntervalQuery;

// One group of half-rows with the per-column statistics of its cutter rows.
class RowIntervalNode {
public:
    RowIntervalNode() = default;
    RowIntervalNode(const RowIntervalNode&) = delete;
    RowIntervalNode& operator=(const RowIntervalNode&) = delete;

    bool Build(const RowIntervalTree& tree, int firstHalfRow, int lastHalfRow);
    void ComputeStatistics(const RowIntervalTree& tree);
    void NarrowLeft(RowIntervalQuery& query, int lo, int hi, const double* geometry, double centreHeight) const;
    void NarrowRight(RowIntervalQuery& query, int lo, int hi, const double* geometry, double centreHeight) const;

    bool HasChildren() const { return hasChildren; }
    const RowIntervalNode* LeftChild() const { return leftChild.get(); }
    const RowIntervalNode* RightChild() const { return rightChild.get(); }
    int FirstHalfRow() const { return firstHalfRow; }
    int LastHalfRow() const { return lastHalfRow; }

private:
    friend class RowIntervalTree;
    friend class RowIntervalQuery;

    void WriteLeft(RowIntervalQuery& query, int a, int e) const;
    void WriteRight(RowIntervalQuery& query, int s, int b) const;

    bool skipOwnNarrowing = false;
    const DoubleArray2D* cutterGrid = nullptr;
    DoubleArray stepMin;
    DoubleArray stepMax;
    DoubleArray riseMin;
    DoubleArray riseMax;
    int firstHalfRow = 0;
    int lastHalfRow = -1;
    int halfRowCount = 0;
    int columnCount = 0;
    int centreColumn = 0;
    int firstOfLastRow = 0;
    int firstOfFirstRow = 0;
    int lastOfFirstRow = 0;
    int lastOfLastRow = 0;
    bool hasChildren = false;
    std::unique_ptr<RowIntervalNode> leftChild;
    std::unique_ptr<RowIntervalNode> rightChild;
};

class RowIntervalTree {
public:
    RowIntervalTree();
    RowIntervalTree(const RowIntervalTree&) = delete;
    RowIntervalTree& operator=(const RowIntervalTree&) = delete;
    ~RowIntervalTree();

    // Binds the cutter grid (2h + 1 rows, 2k + 1 columns) and sizes the
    // per-half-row arrays; false when memory cannot be had.
    bool Allocate(const DoubleArray2D* grid);
    // The node tree over all half-rows; false when memory cannot be had.
    bool BuildNodes();
    // After the cutter grid's values are written: footprint extents per
    // half-row, then the statistics of every node.
    void ComputeRowExtents();
    void ComputeNodeStatistics();
    void Free();

    const DoubleArray2D* GetCutterGrid() const { return cutterGrid; }
    int GetHalfRows() const { return halfRows; }
    int GetColumnCount() const { return columnCount; }
    int GetCentreColumn() const { return columnCount / 2; }
    int HalfWidth(int halfRow) const { return halfWidth.Get(halfRow); }
    int FootprintFirst(int halfRow) const { return footprintFirst.Get(halfRow); }
    int FootprintLast(int halfRow) const { return footprintLast.Get(halfRow); }
    const RowIntervalNode& GetRoot() const { return rootNode; }

private:
    friend class RowIntervalNode;
    friend class RowIntervalQuery;

    const DoubleArray2D* cutterGrid = nullptr;
    int rowCount = 0;
    int columnCount = 0;
    int halfRows = 0;
    IntArray halfWidth;
    IntArray footprintFirst;
    IntArray footprintLast;
    RowIntervalNode rootNode;
};

// The scratch state of one tool-centre sweep over one tree: per half-row the
// clipped footprint and the left and right column ranges still to examine.
class RowIntervalQuery {
public:
    RowIntervalQuery() = default;
    RowIntervalQuery(const RowIntervalQuery&) = delete;
    RowIntervalQuery& operator=(const RowIntervalQuery&) = delete;

    // Binds the tree and sizes the ranges; false when memory cannot be had.
    bool BeginQueries(const RowIntervalTree& tree, int centreColumn);
    // The geometry column under cutter column 0 for the current geometry
    // column (the geometry column minus k).
    void SetGeometryOffset(int offset) { geometryOffset = offset; }
    // Copies the footprints into the clipped ranges, then narrows them to the
    // cutter columns firstColumn .. lastColumn that lie over the geometry.
    void ResetClipRanges(int firstColumn, int lastColumn);
    // Starts a geometry cell: the four ranges of every half-row back to the
    // clipped footprint.
    void BeginCell(double floorLevel);
    // geometryRow is the whole geometry row; the tree reads it at
    // geometryOffset + cutter column, within the clipped columns only.
    void NarrowLeft(const double* geometryRow, double centreHeight);
    void NarrowRight(const double* geometryRow, double centreHeight);

    int LeftStart(int halfRow) const { return leftStart[halfRow]; }
    int LeftEnd(int halfRow) const { return leftEnd[halfRow]; }
    int RightStart(int halfRow) const { return rightStart[halfRow]; }
    int RightEnd(int halfRow) const { return rightEnd[halfRow]; }
    int ClipFirst() const { return clipFirst; }
    int ClipLast() const { return clipLast; }

private:
    friend class RowIntervalNode;

    const RowIntervalTree* tree = nullptr;
    // The six ranges in one block: the sweeps of other threads write theirs
    // at the same time.
    CacheLineArray<int> ranges;
    int* clippedFirst = nullptr;
    int* clippedLast = nullptr;
    int* leftStart = nullptr;
    int* leftEnd = nullptr;
    int* rightStart = nullptr;
    int* rightEnd = nullptr;
    int halfRows = 0;
    int centreColumn = 0;
    int geometryOffset = 0;
    int clipFirst = 0;
    int clipLast = -1;
    double floorLevel = 0.0;
};

} // namespace kx
