#pragma once

#include <cstdint>

#include "geometry/Point3D.h"

namespace kx {

class Drawing;
class DoubleArray2D;
class Operation;

// Where a flat operation grid lies in the scene: node (i, j) at
// (i * dx, j * dy) in the grid's frame, turned by the strategy angle when
// one is used, minus origin.
struct GridPlacement {
    double dx = 1.0;
    double dy = 1.0;
    Point3D origin;
    // Set when the grid is turned by a strategy angle: the grid frame's
    // offsets are taken off before the turn.
    const Operation* turned = nullptr;
    double offsetX = 0.0;
    double offsetY = 0.0;
    // With the 5th axis the grid lies in the tilted frame, where straight
    // runs are not straight: every node is drawn.
    bool everyNode = false;

    // The scene point of grid point (x, y) at height z.
    Point3D At(double x, double y, double z) const;
};

// The placement of a 3D or bitmap operation's Z-grid.
GridPlacement ZGridPlacementOf(Operation& operation);

// The nodes of one wire-grid line 0 .. last that are drawn: the first, the
// last, and every node where the height step changes (exactly), so that a
// straight run becomes one segment.
template <typename Height, typename Visit>
void ForEachBendNode(int last, Height&& height, Visit&& visit, bool everyNode = false)
{
    for (int k = 0; k <= last; ++k) {
        if (!everyNode && k > 0 && k < last && height(k) - height(k - 1) == height(k + 1) - height(k))
            continue;
        visit(k);
    }
}

// The Z-grid as a wire net in ColorZGrid[c]; a fast draw cuts it to its
// first nodes by the per-item limit.
void DrawZGridWire(const DoubleArray2D& grid, const GridPlacement& at, int c, bool fast, std::int64_t limit);

// The Z-grid as lit flat-topped cells in ColorZGridRendered[c], each with a
// wall up to every higher neighbour.
void DrawZGridRendered(const DoubleArray2D& grid, const GridPlacement& at, int c, bool fast, std::int64_t limit);

// The operation's material-removal simulation as a lit block in
// ColorSimulation[c], red where too much and green where too little was
// removed beyond the tolerances in use, clipped at bottom (scene Z).
// origin: the drawing origin of the operation's toolpath. item: its
// in-progress flag refuses a draw nested in this one.
void DrawSimulation(Drawing& item, Operation& operation, const Point3D& origin, double bottom, int c, bool fast,
                    std::int64_t limit);

} // namespace kx
