#pragma once

#include <cstdint>
#include <vector>

#include "calc/Contourline.h"

namespace kx {

// What the waterline tracer takes from its operation beyond the contour
// tracer's settings (whose thinning factor is the operation's step-size
// factor).
struct WaterlineSettings {
    double ambientLevel = 0.0;
    // Rings of cells one offset round turns high.
    int distanceFactor = 1;
    // Chaining: the cutter's diameter, the toolpath distance and the size of
    // a cell (x across rows, y across columns).
    double diameter = 0.0;
    double toolpathDistance = 0.0;
    double cellX = 1.0;
    double cellY = 1.0;
    const Skipper* skipper = nullptr;
};

// Per row of a grid and block of its columns, the lowest cell of the block
// and the highest of the block and the cells around it: worked out once for
// a grid traced at many levels, it tells the blocks that hold no start of a
// contour at a level, whose cells all stand above it or have no neighbour
// that does.
class StartBlocks {
public:
    static constexpr int kWidth = 16;
    explicit StartBlocks(const DoubleArray2D& grid);
    const DoubleArray2D& Grid() const { return grid; }
    bool NoStart(int row, int block, double level) const
    {
        const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(blocks) +
                              static_cast<std::size_t>(block);
        return low[k] > level || !(high[k] > level);
    }

private:
    const DoubleArray2D& grid;
    int blocks = 0;
    std::vector<double> low;
    std::vector<double> high;
};

// Traces the outlines of the cells at or below a level that touch a cell
// above it, cleans them, and clears a level by rings of offsets.
class Waterline : public Contourline {
public:
    // How an offset tracing ended.
    enum OffsetResult {
        kOffsetsComplete = 1,
        // A round of growth passes turned no cell high (a distance factor
        // below 1): the rings traced so far are chained, the rest stays.
        kOffsetsStalled = 2,
    };

    Waterline(PositionAllocRegistry& registry, TracingSettings tracing, WaterlineSettings waterline);
    ~Waterline() override;

    // Traces and cleans every contour at the level; 0. Throws
    // TracingCancelled when the user cancels.
    int Trace(const DoubleArray2D& grid, double level, bool virtualBorder);
    // Rings growing inward until no cell is left at or below the level,
    // chained nearest end first. The grid is consumed.
    OffsetResult TraceOffsets(DoubleArray2D& grid, double level, bool virtualBorder);
    // The same with the ambient area taken out, chained by nearest start
    // reachable along lineGrid within ambient .. level.
    OffsetResult TraceOffsetsWithinAmbient(DoubleArray2D& grid, const DoubleArray2D& lineGrid, double level,
                                           double ambient);

    // What a clearing of the grid at the level takes, foreseen before it
    // runs: its rings (a cell is cleared by the ring of its city-block
    // distance from the cells above the level or from outside the grid,
    // distanceFactor cells a ring) and the cells it clears. Cells below
    // leftOutBelow or equal to leftOutAt are taken as above the level, as
    // the clearing's own grid has them.
    struct ClearingSize {
        std::int64_t rings = 0;
        std::int64_t cells = 0;
    };
    static ClearingSize SizeOfClearing(const DoubleArray2D& grid, double level, int distanceFactor,
                                       double leftOutBelow, double leftOutAt, std::vector<std::int32_t>& distances);

    // The summary of the grid Trace is given, where it is the one traced:
    // it passes over the blocks that hold no start.
    void SetStartBlocks(const StartBlocks* blocks) { startBlocks = blocks; }
    double GetValue(int row, int column) const;
    const LayerPositionList& GetChains() const { return chains; }

protected:
    bool Step(int row, int column, int& outRow, int& outColumn) override;
    int NextStartColumn(int row, int column) const override;
    // The border walks open contours between a high and a low cell and
    // follow them around their high neighbours.
    bool OpensAtBorder(ArrayPosition high, ArrayPosition low) const override;
    void TraceContour() override;
    // A three-position loop of two cells keeps two positions.
    void DropTwoCellLoops();

private:
    bool IsBoundaryCell(int row, int column, int& neighbourRow, int& neighbourColumn) const;
    bool InWindow(ArrayPosition p) const;
    void ClearOffsets();
    void CollectTraced();
    // One round of growth passes; how many cells are left not above the
    // level, as many as before when no cell changed.
    std::int64_t GrowHighRegion(DoubleArray2D& grid, double level) const;
    void ChainTraced(const DoubleArray2D* lineGrid, double level, double ambient);
    std::int64_t ChainNearest(std::int64_t i, std::vector<char>& used);
    std::int64_t ChainNearestStart(std::int64_t i, std::vector<char>& used, const DoubleArray2D& lineGrid,
                                   double level, double ambient) const;

    WaterlineSettings waterline;
    LayerPositionList chains;
    int windowRowMin = 0;
    int windowColMin = 0;
    int windowRowMax = -1;
    int windowColMax = -1;
    bool virtualBorder = false;
    const StartBlocks* startBlocks = nullptr;
    ContourPositionList tracedContours;

    // Nearest-end search of ChainNearest: per bucket of cells the entries
    // (contour, position) that may start a successor, in counting-sort order.
    struct ChainEntry {
        std::int32_t contour;
        std::int32_t position;
    };
    void BuildChainIndex();
    std::vector<std::int32_t> bucketStart;
    std::vector<ChainEntry> bucketEntries;
    int bucketRows = 1;
    int bucketColumns = 1;
    int bucketRowCount = 0;
    int bucketColumnCount = 0;
    int indexRowMin = 0;
    int indexColumnMin = 0;
};

} // namespace kx
