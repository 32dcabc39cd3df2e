#pragma once

#include <cstdint>

#include "calc/Toolpath_Contour.h"
#include "geometry/Arrays.h"
#include "geometry/PositionLists.h"

namespace kx {

class Waterline;

// The strategy of codes 5 (top to bottom) and 6 (bottom to top): the
// outlines of the tool-centre grid at levels one waterline distance apart,
// with whole levels cleared by offset rings at the roughing layers and,
// optionally, the horizontal planes between two levels.
class Toolpath_Waterline : public Toolpath_Contour {
public:
    explicit Toolpath_Waterline(Operation* operation);
    ~Toolpath_Waterline() override;

    int Calculate(double from, double to) override;

    // Tool-centre cells at the ambient level carry this value while a level
    // leaves the ambient area out; every tracer takes it as its ambient level.
    static constexpr double kAmbientMarker = 8.988465674311579e307;

protected:
    // A far move to another height goes over the clearance height; a move
    // at one height stays a cut however long.
    void WaterlineMove(int row, int column, double z, std::int32_t moveType, float feedFactor);

private:
    struct Cell {
        int row;
        int column;
    };

    void CalculateTopToBottom(PositionAllocRegistry& registry, double from, double to);
    void CalculateBottomToTop(PositionAllocRegistry& registry, double from, double to);
    // One level: cleared by rings, or cut along its contours and, where the
    // ambient method asks, over its horizontal planes.
    void CutLevel(PositionAllocRegistry& registry, double level, int levelIndex, bool clear, int method,
                  double progressTo);
    void RiseAtLastCell();
    void CutLevelContours(PositionAllocRegistry& registry, double level, int levelIndex);
    void ClearLevel(PositionAllocRegistry& registry, double level, bool clampAmbient, double from, double to);
    void CutLevelPlanes(PositionAllocRegistry& registry, double level, double lowerLevel);
    // Cuts the chains of rings of a clearing at the level.
    void CutChains(const LayerPositionList& chains, double level);
    // Cuts along a contour or ring at the level, reached from the last cell
    // by a link over linkGrid or from the clearance height.
    void CutPath(const ArrayPositionList& path, bool forward, double level, const DoubleArray2D& linkGrid);
    void LinkToPoint(double level, Cell point, const DoubleArray2D& grid);
    Waterline MakeTracer(PositionAllocRegistry& registry);
    // The working grid starts each level as the untouched tool-centre grid.
    void ResetWorkGrid();

    // The tool-centre grid as calculated, and the grid a level is traced
    // on: a level may reshape the grid it traces, never the operation's.
    DoubleArray2D untouched;
    DoubleArray2D work;
    bool atClearance = false;
    bool hasLastCell = false;
    Cell lastCell{0, 0};
    // The level the last cell was cut at, where a link to the next contour
    // starts.
    double lastCellLevel = 0.0;
    double levelDistance = 1.0;
    int levelCount = 0;
    double layerThickness = 0.0;
};

} // namespace kx
