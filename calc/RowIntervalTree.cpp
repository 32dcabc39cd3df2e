/*
 * Narrows, for one geometry row at a time, the cutter columns a max-plus offset still has to
 * examine. The tree is prepared in order: Allocate, BuildNodes, then ComputeRowExtents and
 * ComputeNodeStatistics once the cutter grid holds its values, because the statistics read the
 * extents. A query is bound with BeginQueries, clipped with ResetClipRanges and reset with
 * BeginCell before NarrowLeft and NarrowRight send a column range down the nodes. Leaf nodes write
 * their result into the query's arrays, so the tree itself stays unchanged during queries.
 */
#include "calc/RowIntervalTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>

namespace kx {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kStatFill = 1.7e308;

// A drop is decided from rounded differences (cutter steps and geometry
// steps). The margin covers the rounding of the statistic, of the geometry
// difference and of the comparison's own sum (under 4 units of the last
// place of the largest operand), so that the exact inequality behind the
// drop holds and the rounded sums keep their order.
constexpr double kMargin = 8.0 * DBL_EPSILON;

// Whether x + y - z >= 0 holds beyond the rounding of each term.
inline bool SurelyNonNegative(double x, double y, double z)
{
    // The threshold grows with the operands: for 50, 50 and 1e-14 it is about 1.8e-13, so the test
    // fails and the column stays. A NaN term also gives false, which keeps the column.
    return (x - y) + z >= kMargin * (std::fabs(x) + std::fabs(y) + std::fabs(z));
}

} // namespace

// ---------------------------------------------------------------- nodes

bool RowIntervalNode::Build(const RowIntervalTree& tree, int a, int b)
{
    leftChild.reset();
    rightChild.reset();
    hasChildren = false;
    firstHalfRow = a;
    lastHalfRow = b;
    halfRowCount = b - a + 1;
    columnCount = tree.columnCount;
    cutterGrid = tree.cutterGrid;

    const int n = tree.halfRows;
    // Groups further from the first half-row must be larger before they split. With 60 half-rows
    // the leaves are 0-6, 7-14, 15-29, 30-44 and 45-59: the group 15-29 has 15 rows, below its
    // limit of 18, while 0-14 passes its limit of 12.
    int splitAt = 12;
    if (a > n / 3)
        splitAt = 24;
    else if (a > n / 6)
        splitAt = 18;
    if (halfRowCount >= splitAt) {
        leftChild.reset(new (std::nothrow) RowIntervalNode);
        rightChild.reset(new (std::nothrow) RowIntervalNode);
        if (!leftChild || !rightChild) {
            leftChild.reset();
            rightChild.reset();
            return false;
        }
        hasChildren = true;
        const int m = a + halfRowCount / 2;
        if (!leftChild->Build(tree, a, m - 1) || !rightChild->Build(tree, m, b))
            return false;
    }
    return stepMin.Create(columnCount, std::nullopt, true) && stepMax.Create(columnCount, std::nullopt, true)
        && riseMin.Create(columnCount, std::nullopt, true) && riseMax.Create(columnCount, std::nullopt, true);
}

// Every node scans its own half-rows in the cutter grid instead of merging its children's results.
// A column that no half-row of the group reaches keeps its fill value.
void RowIntervalNode::ComputeStatistics(const RowIntervalTree& tree)
{
    stepMin.Fill(kStatFill);
    riseMin.Fill(kStatFill);
    stepMax.Fill(-kStatFill);
    riseMax.Fill(-kStatFill);
    const int k = columnCount / 2;
    centreColumn = k;
    firstOfLastRow = tree.footprintFirst.Get(lastHalfRow);
    lastOfLastRow = tree.footprintLast.Get(lastHalfRow);
    firstOfFirstRow = tree.footprintFirst.Get(firstHalfRow);
    lastOfFirstRow = tree.footprintLast.Get(firstHalfRow);

    double* sMin = stepMin.Data();
    double* sMax = stepMax.Data();
    double* rMin = riseMin.Data();
    double* rMax = riseMax.Data();
    for (int i = firstHalfRow; i <= lastHalfRow; ++i) {
        const double* v = cutterGrid->Row(i);
        for (int c = 0; c < k; ++c) {
            // Empty cells hold the lowest double; they never take part.
            if (v[c] == kLowest)
                continue;
            // Only the left half is read, and each result is stored for the mirrored column too,
            // so the cutter rows must be symmetric. With 11 columns, c = 3 also fills slot 7,
            // where the step then means column 6 minus column 7.
            const int m = columnCount - 1 - c;
            const double s = v[c + 1] - v[c];
            if (s < sMin[c])
                sMin[c] = sMin[m] = s;
            if (s > sMax[c])
                sMax[c] = sMax[m] = s;
            const double r = v[k] - v[c];
            if (r < rMin[c])
                rMin[c] = rMin[m] = r;
            if (r > rMax[c])
                rMax[c] = rMax[m] = r;
        }
        rMin[k] = 0.0;
        rMax[k] = 0.0;
    }
    if (hasChildren) {
        leftChild->ComputeStatistics(tree);
        rightChild->ComputeStatistics(tree);
    }
}

// lo and hi bring down what the parent left over, but hi bounds the outer walk only. The inner
// walk starts beside the centre again at each node and is decided by that node's own statistics.
void RowIntervalNode::NarrowLeft(RowIntervalQuery& q, int lo, int hi, const double* row, double f) const
{
    if (skipOwnNarrowing && hasChildren) {
        leftChild->NarrowLeft(q, lo, hi, row, f);
        rightChild->NarrowLeft(q, lo, hi, row, f);
        return;
    }
    const int k = centreColumn;
    // The geometry under cutter column c, read only at clipped columns.
    const int off = q.geometryOffset;
    auto g = [row, off](int c) { return row[off + c]; };
    const double* sMin = stepMin.Data();
    const double* sMax = stepMax.Data();
    const double* rMin = riseMin.Data();
    const double* rMax = riseMax.Data();

    // Outer skip: no half-row lifts column a above the centre column.
    int a = std::max(lo, firstOfLastRow);
    const int end = std::min(hi, k - 1);
    // With f = 10, g(a) = 12 and a smallest rise of 3, the centre wins by at least 1 in each
    // half-row, so a is dropped. Stopping at end keeps one column in the range.
    while (a < end && SurelyNonNegative(f, g(a), rMin[a]))
        ++a;
    // Outer dominance: column a + 1 gives at least as much as column a.
    while (a + 1 <= end && SurelyNonNegative(sMin[a], g(a), g(a + 1)))
        ++a;
    // Inner floor cut: floor columns beside a centre at the floor add nothing.
    int e = k - 1;
    // Column e - 1 can replace e only if every half-row of the group has it, and the first
    // half-row is taken as the narrowest. If that row starts at column 4 and the last at 1, the
    // inner walk must not go below 4. Stopping at a also keeps the column that dominates the
    // dropped ones.
    const int d = std::max(a, firstOfFirstRow);
    if (f == q.floorLevel) {
        while (e > d && g(e) == q.floorLevel)
            --e;
        // The cut stands only if column e reaches at least the centre's result in the whole group.
        // With the floor at 0 and g(e) = 5, a largest rise of 3 keeps the cut, while one of 6 puts
        // e back beside the centre.
        if (rMax[e] > g(e) - f)
            e = k - 1;
    }
    // Inner dominance: column e - 1 gives at least as much as column e.
    while (e - 1 >= d && SurelyNonNegative(g(e - 1), g(e), -sMax[e - 1]))
        --e;

    if (hasChildren) {
        leftChild->NarrowLeft(q, a, e, row, f);
        rightChild->NarrowLeft(q, a, e, row, f);
    } else {
        WriteLeft(q, a, e);
    }
}

// Mirror of NarrowLeft. Statistics right of the centre describe the step inwards, so sMin[b]
// compares column b - 1 with b, and sMax[s + 1] compares s with s + 1.
void RowIntervalNode::NarrowRight(RowIntervalQuery& q, int lo, int hi, const double* row, double f) const
{
    if (skipOwnNarrowing && hasChildren) {
        leftChild->NarrowRight(q, lo, hi, row, f);
        rightChild->NarrowRight(q, lo, hi, row, f);
        return;
    }
    const int k = centreColumn;
    const int off = q.geometryOffset;
    auto g = [row, off](int c) { return row[off + c]; };
    const double* sMin = stepMin.Data();
    const double* sMax = stepMax.Data();
    const double* rMin = riseMin.Data();
    const double* rMax = riseMax.Data();

    const int a = std::max(lo, k + 1);
    int b = std::min(hi, lastOfLastRow);
    while (b > a && SurelyNonNegative(f, g(b), rMin[b]))
        --b;
    while (b - 1 >= a && SurelyNonNegative(sMin[b], g(b), g(b - 1)))
        --b;
    int s = k + 1;
    const int d = std::min(b, lastOfFirstRow);
    if (f == q.floorLevel) {
        while (s < d && g(s) == q.floorLevel)
            ++s;
        if (rMax[s] > g(s) - f)
            s = k + 1;
    }
    while (s + 1 <= d && SurelyNonNegative(g(s + 1), g(s), -sMax[s + 1]))
        ++s;

    if (hasChildren) {
        leftChild->NarrowRight(q, s, b, row, f);
        rightChild->NarrowRight(q, s, b, row, f);
    } else {
        WriteRight(q, s, b);
    }
}

void RowIntervalNode::WriteLeft(RowIntervalQuery& q, int a, int e) const
{
    const int k = centreColumn;
    for (int i = firstHalfRow; i <= lastHalfRow; ++i) {
        // An a equal to the group's widest extent means nothing was cut. Otherwise the maximum
        // protects narrower half-rows: one whose clipped footprint starts at 6 keeps 6 when a is
        // 4.
        if (a > firstOfLastRow)
            q.leftStart[i] = std::max(q.leftStart[i], a);
        // A plain assignment is enough, since each half-row belongs to exactly one leaf and
        // BeginCell has just set this end to k - 1.
        if (e < k - 1)
            q.leftEnd[i] = e;
    }
}

void RowIntervalNode::WriteRight(RowIntervalQuery& q, int s, int b) const
{
    const int k = centreColumn;
    for (int i = firstHalfRow; i <= lastHalfRow; ++i) {
        if (s > k + 1)
            q.rightStart[i] = s;
        if (b < lastOfLastRow)
            q.rightEnd[i] = std::min(q.rightEnd[i], b);
    }
}

// ---------------------------------------------------------------- tree

RowIntervalTree::RowIntervalTree()
{
    // The root passes its range straight to its children without narrowing it. When it has too few
    // half-rows to split, it is a leaf and narrows after all.
    rootNode.skipOwnNarrowing = true;
}

RowIntervalTree::~RowIntervalTree() = default;

// Only the grid's dimensions are read here. The pointer is kept without ownership, so the grid
// must outlive the tree's use of it.
bool RowIntervalTree::Allocate(const DoubleArray2D* grid)
{
    Free();
    cutterGrid = grid;
    rowCount = grid->GetRowCount();
    columnCount = grid->GetColumnCount();
    halfRows = (rowCount + 1) / 2;
    return halfWidth.Create(halfRows) && footprintFirst.Create(halfRows) && footprintLast.Create(halfRows);
}

bool RowIntervalTree::BuildNodes()
{
    if (halfRows <= 0)
        return true;
    return rootNode.Build(*this, 0, halfRows - 1);
}

void RowIntervalTree::ComputeRowExtents()
{
    // The width is found by counting empty cells right of the centre, which relies on a symmetric
    // row whose empty cells all lie at its outer ends. With 11 columns and two empty cells there,
    // the width is 3 and the footprint runs from 2 to 8.
    const int k = columnCount / 2;
    for (int i = 0; i < halfRows; ++i) {
        const double* v = cutterGrid->Row(i);
        int width = k;
        for (int c = k + 1; c < columnCount; ++c) {
            if (v[c] == kLowest)
                --width;
        }
        halfWidth.Set(i, width);
        footprintFirst.Set(i, k - width);
        footprintLast.Set(i, k + width);
    }
}

void RowIntervalTree::ComputeNodeStatistics()
{
    if (halfRows > 0)
        rootNode.ComputeStatistics(*this);
}

void RowIntervalTree::Free()
{
    halfWidth.Free();
    footprintFirst.Free();
    footprintLast.Free();
    // With no half-rows, BuildNodes and ComputeNodeStatistics do nothing. The nodes and the grid
    // pointer stay as they are.
    halfRows = 0;
}

// ---------------------------------------------------------------- query

bool RowIntervalQuery::BeginQueries(const RowIntervalTree& owner, int centre)
{
    tree = &owner;
    halfRows = owner.halfRows;
    centreColumn = centre;
    const std::size_t n = static_cast<std::size_t>(std::max(halfRows, 0));
    if (!ranges.Create(6 * n))
        return false;
    clippedFirst = ranges.Data();
    clippedLast = clippedFirst + n;
    leftStart = clippedLast + n;
    leftEnd = leftStart + n;
    rightStart = leftEnd + n;
    rightEnd = rightStart + n;
    return true;
}

// Changes the clipped footprints only; the four working ranges follow at the next BeginCell.
void RowIntervalQuery::ResetClipRanges(int firstColumn, int lastColumn)
{
    clipFirst = firstColumn;
    clipLast = lastColumn;
    for (int i = 0; i < halfRows; ++i) {
        clippedFirst[i] = std::max(tree->footprintFirst.Get(i), firstColumn);
        clippedLast[i] = std::min(tree->footprintLast.Get(i), lastColumn);
    }
}

void RowIntervalQuery::BeginCell(double floor)
{
    floorLevel = floor;
    for (int i = 0; i < halfRows; ++i) {
        // Ranges include both ends. A half-row of zero width starts at the centre column and ends
        // one before it, so its left range is empty.
        leftEnd[i] = centreColumn - 1;
        rightStart[i] = centreColumn + 1;
        leftStart[i] = clippedFirst[i];
        rightEnd[i] = clippedLast[i];
    }
}

void RowIntervalQuery::NarrowLeft(const double* geometryRow, double centreHeight)
{
    const RowIntervalNode& root = tree->rootNode;
    // The clip keeps reads inside the geometry row. With k = 10 over geometry column 3 the offset
    // is -7, so cutter columns below 7 must not be read. The root's extents come from
    // ComputeStatistics, which must have run before.
    root.NarrowLeft(*this, std::max(root.firstOfLastRow, clipFirst), centreColumn - 1, geometryRow, centreHeight);
}

void RowIntervalQuery::NarrowRight(const double* geometryRow, double centreHeight)
{
    const RowIntervalNode& root = tree->rootNode;
    root.NarrowRight(*this, centreColumn + 1, std::min(root.lastOfLastRow, clipLast), geometryRow, centreHeight);
}

} // namespace kx
