#include "calc/Waterline.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/Tolerance.h"

namespace kx {

namespace {

constexpr double kHigh = std::numeric_limits<double>::max();

// The ring of the eight cells around a neighbour cell, as offsets from it.
constexpr int kRing[8][2] = {{1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};

int RingIndex(ArrayPosition p, ArrayPosition around)
{
    const int dr = p.row - around.row;
    const int dc = p.column - around.column;
    for (int k = 0; k < 8; ++k) {
        if (kRing[k][0] == dr && kRing[k][1] == dc)
            return k;
    }
    return 0;
}

ArrayPosition RingCell(int k, ArrayPosition around)
{
    return {around.row + kRing[k][0], around.column + kRing[k][1]};
}

std::int64_t CountNotAbove(const DoubleArray2D& grid, double level)
{
    std::int64_t count = 0;
    const int columns = grid.GetColumnCount();
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        const double* row = grid.Row(r);
        for (int c = 0; c < columns; ++c)
            count += row[c] > level ? 0 : 1;
    }
    return count;
}

} // namespace

Waterline::Waterline(PositionAllocRegistry& registry_, TracingSettings tracing, WaterlineSettings waterline_)
    : Contourline(registry_, std::move(tracing)), waterline(waterline_)
{
}

Waterline::~Waterline()
{
    ClearOffsets();
}

double Waterline::GetValue(int row, int column) const
{
    if (virtualBorder && (row == windowRowMin || row == windowRowMax || column == windowColMin ||
                          column == windowColMax))
        return level + 1.0;
    return grid->Get(row, column);
}

bool Waterline::InWindow(ArrayPosition p) const
{
    return p.row >= windowRowMin && p.row <= windowRowMax && p.column >= windowColMin && p.column <= windowColMax;
}

bool Waterline::Step(int row, int column, int& outRow, int& outColumn)
{
    return IsBoundaryCell(row, column, outRow, outColumn);
}

StartBlocks::StartBlocks(const DoubleArray2D& grid_) : grid(grid_)
{
    const int rows = grid.GetRowCount(), columns = grid.GetColumnCount();
    blocks = (columns + kWidth - 1) / kWidth;
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(blocks);
    // Cells that are no number never start a contour nor stand above one:
    // the comparisons pass them over.
    low.assign(count, std::numeric_limits<double>::infinity());
    std::vector<double> around(count, -std::numeric_limits<double>::infinity());
    for (int r = 0; r < rows; ++r) {
        const double* cells = grid.Row(r);
        for (int b = 0; b < blocks; ++b) {
            const std::size_t k = static_cast<std::size_t>(r) * static_cast<std::size_t>(blocks) +
                                  static_cast<std::size_t>(b);
            const int first = b * kWidth, last = std::min(first + kWidth, columns) - 1;
            for (int c = first; c <= last; ++c)
                low[k] = cells[c] < low[k] ? cells[c] : low[k];
            for (int c = std::max(first - 1, 0); c <= std::min(last + 1, columns - 1); ++c)
                around[k] = cells[c] > around[k] ? cells[c] : around[k];
        }
    }
    high.assign(count, -std::numeric_limits<double>::infinity());
    for (int r = 0; r < rows; ++r)
        for (int n = std::max(r - 1, 0); n <= std::min(r + 1, rows - 1); ++n)
            for (int b = 0; b < blocks; ++b) {
                const std::size_t k = static_cast<std::size_t>(r) * static_cast<std::size_t>(blocks) +
                                      static_cast<std::size_t>(b);
                const double v = around[static_cast<std::size_t>(n) * static_cast<std::size_t>(blocks) +
                                        static_cast<std::size_t>(b)];
                high[k] = std::max(high[k], v);
            }
}

int Waterline::NextStartColumn(int row, int column) const
{
    // IsBoundaryCell on the grid's rows: a cell at or below the level with
    // a neighbour in the window above it and off the ambient level; the
    // virtual border stands above every level.
    const double* here = grid->Row(row);
    const double* above = row > 0 ? grid->Row(row - 1) : nullptr;
    const double* below = row < lastRow ? grid->Row(row + 1) : nullptr;
    const bool borderAbove = virtualBorder && row == 0;
    const bool borderBelow = virtualBorder && row == lastRow;
    const double ambient = waterline.ambientLevel;
    auto high = [this, ambient](double value) { return value > level && value != ambient; };
    // Without the virtual border a start needs a cell at or below the level
    // beside one above it, which the summary rules out for whole blocks.
    const bool summed = startBlocks != nullptr && &startBlocks->Grid() == grid && !virtualBorder;
    constexpr int kWidth = StartBlocks::kWidth;
    for (; column <= lastColumn; ++column) {
        if (summed && column % kWidth == 0) {
            while (column <= lastColumn && startBlocks->NoStart(row, column / kWidth, level))
                column += kWidth;
            if (column > lastColumn)
                return lastColumn + 1;
        }
#if defined(__SSE2__)
        // Most pairs of cells between a row's first and last column are no
        // start even before the ambient level is looked at: they are passed
        // over two at a time.
        if (above != nullptr && below != nullptr && column >= 1) {
            // Within the block it starts in.
            const int blockLast = summed ? column / kWidth * kWidth + kWidth - 1 : lastColumn;
            const __m128d at = _mm_set1_pd(level);
            for (; column + 2 <= lastColumn && column + 1 <= blockLast; column += 2) {
                const __m128d high2 =
                    _mm_or_pd(_mm_or_pd(_mm_cmpgt_pd(_mm_loadu_pd(above + column), at),
                                        _mm_cmpgt_pd(_mm_loadu_pd(below + column), at)),
                              _mm_or_pd(_mm_cmpgt_pd(_mm_loadu_pd(here + column - 1), at),
                                        _mm_cmpgt_pd(_mm_loadu_pd(here + column + 1), at)));
                if (_mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(_mm_loadu_pd(here + column), at), high2)) != 0)
                    break;
            }
        }
#endif
        if (!(here[column] <= level))
            continue;
        if (borderAbove || borderBelow || (virtualBorder && (column == 0 || column == lastColumn)))
            return column;
        if ((above != nullptr && high(above[column])) || (below != nullptr && high(below[column])) ||
            (column > 0 && high(here[column - 1])) || (column < lastColumn && high(here[column + 1])))
            return column;
    }
    return column;
}

bool Waterline::IsBoundaryCell(int row, int column, int& neighbourRow, int& neighbourColumn) const
{
    if (!(GetValue(row, column) <= level))
        return false;
    auto high = [this](int r, int c) {
        const double value = GetValue(r, c);
        return value > level && value != waterline.ambientLevel;
    };
    const ArrayPosition candidates[4] = {{row - 1, column}, {row + 1, column}, {row, column - 1}, {row, column + 1}};
    const bool allowed[4] = {row > windowRowMin, row < windowRowMax, column > windowColMin, column < windowColMax};
    for (int k = 0; k < 4; ++k) {
        if (allowed[k] && high(candidates[k].row, candidates[k].column)) {
            neighbourRow = candidates[k].row;
            neighbourColumn = candidates[k].column;
            return true;
        }
    }
    return false;
}

void Waterline::TraceContour()
{
    const ArrayPositionList& positions = *contours[currentIndex];
    const ArrayPositionList& highs = *neighbours[currentIndex];
    const ArrayPosition p0 = positions[0];
    const ArrayPosition n0 = highs[0];
    ArrayPosition p = positions[positions.GetCount() - 1];
    ArrayPosition n = highs[highs.GetCount() - 1];
    bool positionAdded = false;
    bool neighbourAdded = false;
    for (;;) {
        int k = (RingIndex(p, n) + 1) % 8;
        ArrayPosition q = RingCell(k, n);
        bool addedThisTurn = false;
        while (InWindow(q) && GetValue(q.row, q.column) <= level && !(positionAdded && p == p0)) {
            AddPosition(q.row, q.column);
            positionAdded = true;
            addedThisTurn = true;
            p = q;
            k = (k + 1) % 8;
            q = RingCell(k, n);
        }
        if (InWindow(q) && GetValue(q.row, q.column) > level && !(neighbourAdded && p == p0 && n == n0)) {
            AddNeighbourPosition(q.row, q.column);
            neighbourAdded = true;
            n = q;
            continue;
        }
        if (!addedThisTurn)
            return;
    }
}

bool Waterline::OpensAtBorder(ArrayPosition high, ArrayPosition low) const
{
    const double highValue = GetValue(high.row, high.column);
    return highValue > level && GetValue(low.row, low.column) <= level && highValue != waterline.ambientLevel;
}

int Waterline::Trace(const DoubleArray2D& grid_, double traceLevel, bool virtualBorder_)
{
    BeginTrace(grid_, traceLevel, -1, -1);
    virtualBorder = virtualBorder_;
    const int border = virtualBorder ? 1 : 0;
    windowRowMin = -border;
    windowColMin = -border;
    windowRowMax = lastRow + border;
    windowColMax = lastColumn + border;
    TraceAll(!virtualBorder, waterline.skipper, settings.thinningFactor);
    DropTwoCellLoops();
    return 0;
}

void Waterline::DropTwoCellLoops()
{
    for (std::int64_t i = contours.GetCount() - 1; i >= 0; --i) {
        auto& cells = contours[i]->positions;
        if (cells.size() == 3 && cells[2] == cells[0])
            cells.erase(settings.direction == 2 ? cells.begin() + 2 : cells.begin());
    }
}

void Waterline::ClearOffsets()
{
    for (ContourPositionList& chain : chains) {
        for (ArrayPositionList* list : chain.lists)
            registry.Free(list);
    }
    chains.clear();
    for (ArrayPositionList* list : tracedContours.lists)
        registry.Free(list);
    tracedContours.lists.clear();
}

void Waterline::CollectTraced()
{
    // The lists move over reversed, from the last contour to the first.
    for (std::int64_t i = contours.GetCount() - 1; i >= 0; --i) {
        ArrayPositionList* list = contours[i];
        std::reverse(list->positions.begin(), list->positions.end());
        tracedContours.Add(list);
    }
    contours.lists.clear();
    currentIndex = -1;
}

std::int64_t Waterline::GrowHighRegion(DoubleArray2D& grid_, double traceLevel) const
{
    for (int pass = 0; pass < waterline.distanceFactor; ++pass)
        grid_.MarkBoundaryCells(traceLevel, kHigh, 4, DoubleArray2D::kBelowLevel | DoubleArray2D::kAtLevel, true);
    return CountNotAbove(grid_, traceLevel);
}

// The cells not above the level are counted once a ring, and the rings end
// where none is left.
Waterline::OffsetResult Waterline::TraceOffsets(DoubleArray2D& grid_, double traceLevel, bool virtualBorder_)
{
    ClearOffsets();
    OffsetResult result = kOffsetsComplete;
    std::int64_t rings = 0;
    for (std::int64_t open = CountNotAbove(grid_, traceLevel); open != 0;) {
        Trace(grid_, traceLevel, virtualBorder_);
        CollectTraced();
        const std::int64_t before = open;
        open = GrowHighRegion(grid_, traceLevel);
        if (open == before) {
            result = kOffsetsStalled;
            break;
        }
        if (settings.offsetsProgress)
            settings.offsetsProgress(++rings);
    }
    ChainTraced(nullptr, traceLevel, 0.0);
    return result;
}

Waterline::OffsetResult Waterline::TraceOffsetsWithinAmbient(DoubleArray2D& grid_, const DoubleArray2D& lineGrid,
                                                             double traceLevel, double ambient)
{
    grid_.ClampBelow(ambient, kHigh);
    grid_.Replace(ambient, kHigh);
    ClearOffsets();
    OffsetResult result = kOffsetsComplete;
    std::int64_t rings = 0;
    for (std::int64_t open = CountNotAbove(grid_, traceLevel); open != 0;) {
        const std::int64_t before = open;
        open = GrowHighRegion(grid_, traceLevel);
        Trace(grid_, traceLevel, true);
        CollectTraced();
        if (open == before) {
            result = kOffsetsStalled;
            break;
        }
        if (settings.offsetsProgress)
            settings.offsetsProgress(++rings);
    }
    ChainTraced(&lineGrid, traceLevel, ambient);
    return result;
}

Waterline::ClearingSize Waterline::SizeOfClearing(const DoubleArray2D& grid_, double traceLevel, int distanceFactor,
                                                  double leftOutBelow, double leftOutAt,
                                                  std::vector<std::int32_t>& distances)
{
    // Read in blocks of kBlock by kBlock cells, a block high where any of
    // its cells is, so that foreseeing costs a small share of one ring:
    // the distance comes out within a block.
    constexpr int kBlock = 4;
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max() / 2;
    const int rows = grid_.GetRowCount(), columns = grid_.GetColumnCount();
    ClearingSize size;
    if (rows <= 0 || columns <= 0)
        return size;
    const int blockRows = (rows + kBlock - 1) / kBlock, blockColumns = (columns + kBlock - 1) / kBlock;
    // Per block: 0 high, 1 open, kFar only cells that are no number, which
    // never turn high, so no distance passes through them.
    distances.assign(static_cast<std::size_t>(blockRows) * static_cast<std::size_t>(blockColumns), kFar);
    for (int r = 0; r < rows; ++r) {
        const double* cells = grid_.Row(r);
        std::int32_t* block = distances.data() + static_cast<std::size_t>(r / kBlock) * static_cast<std::size_t>(blockColumns);
        for (int c = 0; c < columns; ++c) {
            const double v = cells[c];
            std::int32_t& b = block[c / kBlock];
            if (v <= traceLevel && !(v < leftOutBelow) && v != leftOutAt) {
                ++size.cells;
                b = std::min(b, 1);
            } else if (v == v) {
                b = 0;
            }
        }
    }
    // Two sweeps of the city-block distance: down and right from above and
    // the left, then up and left from below and the right.
    auto at = [&](int r, int c) -> std::int32_t& {
        return distances[static_cast<std::size_t>(r) * static_cast<std::size_t>(blockColumns) + static_cast<std::size_t>(c)];
    };
    for (int r = 0; r < blockRows; ++r)
        for (int c = 0; c < blockColumns; ++c)
            if (at(r, c) == 1)
                at(r, c) = std::min(r > 0 ? at(r - 1, c) + 1 : 1, c > 0 ? at(r, c - 1) + 1 : 1);
    std::int32_t farthest = 0;
    for (int r = blockRows - 1; r >= 0; --r)
        for (int c = blockColumns - 1; c >= 0; --c) {
            std::int32_t& d = at(r, c);
            if (d == 0 || d >= kFar)
                continue;
            d = std::min({d, r + 1 < blockRows ? at(r + 1, c) + 1 : 1, c + 1 < blockColumns ? at(r, c + 1) + 1 : 1});
            if (d < kFar)
                farthest = std::max(farthest, d);
        }
    // A cell of a block at distance d lies some d - 1/2 blocks from a high
    // cell.
    const std::int64_t reach = farthest > 0 ? static_cast<std::int64_t>(farthest) * kBlock - kBlock / 2 : 0;
    const std::int64_t factor = std::max(distanceFactor, 1);
    size.rings = (reach + factor - 1) / factor;
    return size;
}

void Waterline::ChainTraced(const DoubleArray2D* lineGrid, double traceLevel, double ambient)
{
    const std::int64_t count = tracedContours.GetCount();
    if (count == 0)
        return;
    if (!lineGrid)
        BuildChainIndex();
    std::vector<char> used(static_cast<std::size_t>(count), 0);
    for (std::int64_t i = count - 1; i >= 0; --i) {
        ContourPositionList chain;
        for (std::int64_t current = i;;) {
            const std::int64_t next = lineGrid ? ChainNearestStart(current, used, *lineGrid, traceLevel, ambient)
                                               : ChainNearest(current, used);
            if (next < 0)
                break;
            if (!used[static_cast<std::size_t>(current)]) {
                used[static_cast<std::size_t>(current)] = 1;
                chain.Add(tracedContours[current]);
            }
            used[static_cast<std::size_t>(next)] = 1;
            chain.Add(tracedContours[next]);
            current = next;
        }
        if (chain.GetCount() > 0)
            chains.push_back(std::move(chain));
    }
    for (std::int64_t k = 0; k < count; ++k) {
        if (used[static_cast<std::size_t>(k)])
            continue;
        ArrayPositionList* list = tracedContours[k];
        if (list->GetCount() >= 2) {
            ContourPositionList single;
            single.Add(list);
            chains.push_back(std::move(single));
        } else {
            registry.Free(list);
        }
    }
    tracedContours.lists.clear();
}

void Waterline::BuildChainIndex()
{
    const double reach = std::max(waterline.diameter, 2.0 * waterline.toolpathDistance);
    // A row step measures cellX, a column step cellY.
    auto cellsFor = [reach](double cell) {
        if (!(cell > 0.0))
            return 1;
        const double cells = std::ceil(reach / cell);
        return cells >= 1.0 && cells < 1e9 ? static_cast<int>(cells) : (cells < 1.0 ? 1 : 1000000000);
    };
    bucketRows = cellsFor(waterline.cellX);
    bucketColumns = cellsFor(waterline.cellY);
    int rowMin = std::numeric_limits<int>::max();
    int rowMax = std::numeric_limits<int>::min();
    int columnMin = rowMin;
    int columnMax = rowMax;
    for (const ArrayPositionList* list : tracedContours.lists) {
        for (const ArrayPosition& p : list->positions) {
            rowMin = std::min(rowMin, p.row);
            rowMax = std::max(rowMax, p.row);
            columnMin = std::min(columnMin, p.column);
            columnMax = std::max(columnMax, p.column);
        }
    }
    indexRowMin = rowMin;
    indexColumnMin = columnMin;
    bucketRowCount = rowMax < rowMin ? 1 : (rowMax - rowMin) / bucketRows + 1;
    bucketColumnCount = columnMax < columnMin ? 1 : (columnMax - columnMin) / bucketColumns + 1;
    const std::size_t buckets = static_cast<std::size_t>(bucketRowCount) * static_cast<std::size_t>(bucketColumnCount);
    bucketStart.assign(buckets + 1, 0);
    bucketEntries.clear();
    // The cells a successor may start at: every cell of a closed contour, the
    // start (with Direction 2 the end) of an open one.
    auto forEachEntry = [this](auto&& visit) {
        for (std::int64_t k = 0; k < tracedContours.GetCount(); ++k) {
            const ArrayPositionList& list = *tracedContours[k];
            if (list.IsEmpty())
                continue;
            if (list.IsClosed()) {
                for (std::int64_t j = 0; j < list.GetCount() - 1; ++j)
                    visit(k, j, list[j]);
            } else {
                const std::int64_t j = settings.direction == 2 ? list.GetCount() - 1 : 0;
                visit(k, j, list[j]);
            }
        }
    };
    auto bucketOf = [this](ArrayPosition p) {
        return static_cast<std::size_t>((p.row - indexRowMin) / bucketRows) *
                   static_cast<std::size_t>(bucketColumnCount) +
               static_cast<std::size_t>((p.column - indexColumnMin) / bucketColumns);
    };
    forEachEntry([&](std::int64_t, std::int64_t, ArrayPosition p) { ++bucketStart[bucketOf(p) + 1]; });
    for (std::size_t b = 0; b < buckets; ++b)
        bucketStart[b + 1] += bucketStart[b];
    bucketEntries.resize(static_cast<std::size_t>(bucketStart[buckets]));
    std::vector<std::int32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
    forEachEntry([&](std::int64_t k, std::int64_t j, ArrayPosition p) {
        bucketEntries[static_cast<std::size_t>(fill[bucketOf(p)]++)] = {static_cast<std::int32_t>(k),
                                                                         static_cast<std::int32_t>(j)};
    });
}

std::int64_t Waterline::ChainNearest(std::int64_t i, std::vector<char>& used)
{
    const ArrayPositionList& from = *tracedContours[i];
    if (from.IsEmpty())
        return -1;
    const ArrayPosition reference = settings.direction == 2 ? from[0] : from[from.GetCount() - 1];
    const double reach = std::max(waterline.diameter, 2.0 * waterline.toolpathDistance);
    double best = 2147483647.0;
    std::int64_t bestContour = -1;
    std::int64_t bestPosition = -1;
    // Buckets span the reach, so the successor lies in the 3 x 3 buckets
    // around the reference; ties go to the candidate a scan of the contours
    // from the last to the first (cells in order) meets first.
    const int br = std::clamp((reference.row - indexRowMin) / bucketRows, 0, bucketRowCount - 1);
    const int bc = std::clamp((reference.column - indexColumnMin) / bucketColumns, 0, bucketColumnCount - 1);
    for (int r = std::max(br - 1, 0); r <= std::min(br + 1, bucketRowCount - 1); ++r) {
        for (int c = std::max(bc - 1, 0); c <= std::min(bc + 1, bucketColumnCount - 1); ++c) {
            const std::size_t b = static_cast<std::size_t>(r) * static_cast<std::size_t>(bucketColumnCount) +
                                  static_cast<std::size_t>(c);
            for (std::int32_t e = bucketStart[b]; e < bucketStart[b + 1]; ++e) {
                const ChainEntry entry = bucketEntries[static_cast<std::size_t>(e)];
                if (entry.contour == i || used[static_cast<std::size_t>(entry.contour)])
                    continue;
                const ArrayPosition p = (*tracedContours[entry.contour])[entry.position];
                const double dc = (p.column - reference.column) * waterline.cellY;
                const double dr = (p.row - reference.row) * waterline.cellX;
                const double distance = std::sqrt(dc * dc + dr * dr);
                if (!(distance <= waterline.diameter || distance <= 2.0 * waterline.toolpathDistance) ||
                    distance > reach)
                    continue;
                const bool better = distance < best ||
                                    (distance == best && (entry.contour > bestContour ||
                                                          (entry.contour == bestContour && entry.position < bestPosition)));
                if (better) {
                    best = distance;
                    bestContour = entry.contour;
                    bestPosition = entry.position;
                }
            }
        }
    }
    if (bestContour < 0)
        return -1;
    ArrayPositionList& next = *tracedContours[bestContour];
    if (next.IsClosed() && bestPosition > 0) {
        // The closed contour starts at the cell met, closed again.
        next.positions.pop_back();
        std::rotate(next.positions.begin(), next.positions.begin() + bestPosition, next.positions.end());
        next.positions.push_back(next.positions.front());
    }
    return bestContour;
}

std::int64_t Waterline::ChainNearestStart(std::int64_t i, std::vector<char>& used, const DoubleArray2D& lineGrid,
                                          double traceLevel, double ambient) const
{
    const ArrayPositionList& from = *tracedContours[i];
    if (from.IsEmpty())
        return -1;
    const ArrayPosition start = from[0];
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    std::int64_t bestContour = -1;
    for (std::int64_t k = tracedContours.GetCount() - 1; k >= 0; --k) {
        if (k == i || used[static_cast<std::size_t>(k)] || tracedContours[k]->IsEmpty())
            continue;
        const ArrayPosition p = (*tracedContours[k])[0];
        const std::int64_t dr = p.row - start.row;
        const std::int64_t dc = p.column - start.column;
        const std::int64_t squared = dr * dr + dc * dc;
        // The line test is the dear part: only a nearer start asks it.
        if (squared < best &&
            lineGrid.AllInRangeAlongLine(p.row, p.column, start.row, start.column, ambient, traceLevel)) {
            best = squared;
            bestContour = k;
        }
    }
    return bestContour;
}

} // namespace kx
