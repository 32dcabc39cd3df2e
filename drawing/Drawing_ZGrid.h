#pragma once

#include <cstdint>

#include "drawing/Drawing_Toolpath.h"
#include "geometry/Point3D.h"

namespace kx {

class Drawing;
class DoubleArray2D;
class IntArray;
class Operation;
class Operation2D;
class Twister;

// Where an operation grid lies in the scene, in one of three forms.
// Flat: node (i, j) at (i * dx, j * dy) in the grid's frame, turned by the
// strategy angle when one is used, minus origin. On the rotation axis:
// column j is angle step j, and node (i, j) is the point (i * dx, 0,
// height) wrapped round the axis by the rotary mapping of step j. Polar
// (the radial and circular strategies): column j is ray j of the polar
// layout and row i a distance step along it.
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
    // A grid turned by a strategy angle holds heights only inside the
    // segment: per column j the valid rows, per row i the valid columns.
    // Null: every node is valid.
    const IntArray* rowFirst = nullptr;
    const IntArray* rowLast = nullptr;
    const IntArray* columnFirst = nullptr;
    const IntArray* columnLast = nullptr;

    // Active on a part on the rotation axis.
    RotaryMapping rotary;
    // The columns close the circle: column 0 and the last one are
    // neighbours across the seam.
    bool fullCircle = false;

    // Set for a polar grid.
    const Twister* polar = nullptr;
    // Grid rows before the layout's first distance step: half the cutter's
    // cells, since the grid reaches that far beyond the tool centres.
    int polarShift = 0;
    // Grid rows a ray holds beyond its last tool-centre step.
    int polarTail = 0;
    // Milled inverse: y is mirrored within the segment, y -> mirrorSum - y.
    bool mirrorY = false;
    double mirrorSum = 0.0;

    // The scene point of grid point (x, y) at height z (flat form).
    Point3D At(double x, double y, double z) const;
    // The scene point of node (i, j) at height z.
    Point3D Node(int i, int j, double z) const;
    // A corner of cell (i, j) at height z: di and dj 0 for the near, 1 for
    // the far side. The cells of a flat grid are centred on their nodes; on
    // the rotation axis a cell spans its angle step to the next one along
    // the columns; a polar cell is centred on its node across its ray.
    Point3D Corner(int i, int j, int di, int dj, double z) const;
    // Whether node (i, j) of a grid of rows x columns holds a height.
    bool Valid(int i, int j, int rows, int columns) const;
    // The valid rows of column j: first and last, last < first when none.
    void RowRange(int j, int rows, int& first, int& last) const;
    // The valid columns of row i.
    void ColumnRange(int i, int columns, int& first, int& last) const;

private:
    Point3D Wrapped(double x, double z, int step) const;
    Point3D PolarPoint(double along, double across, int ray, double z) const;
};

// The placement of a 3D or bitmap operation's Z-grid.
GridPlacement ZGridPlacementOf(Operation& operation);

// The placement of a 2D operation's projection grid: its spacing is the
// projection precision both ways; on the rotation axis its columns are the
// operation's projection angle rows.
GridPlacement ProjectionGridPlacementOf(Operation2D& operation);

// The nodes of one wire-grid line first .. last that are drawn: the first,
// the last, and every node where the height step changes (exactly), so that
// a straight run becomes one segment.
template <typename Height, typename Visit>
void ForEachBendNode(int first, int last, Height&& height, Visit&& visit, bool everyNode = false)
{
    for (int k = first; k <= last; ++k) {
        if (!everyNode && k > first && k < last && height(k) - height(k - 1) == height(k + 1) - height(k))
            continue;
        visit(k);
    }
}

// The Z-grid as a wire net in ColorZGrid[c]; a fast draw cuts it to its
// first nodes by the per-item limit (a polar grid stops after the line in
// which its drawn nodes reach the limit).
void DrawZGridWire(const DoubleArray2D& grid, const GridPlacement& at, int c, bool fast, std::int64_t limit);

// The Z-grid as lit flat-topped cells in ColorZGridRendered[c], each with a
// wall up to every higher neighbour.
void DrawZGridRendered(const DoubleArray2D& grid, const GridPlacement& at, int c, bool fast, std::int64_t limit);

// The operation's material-removal simulation as a lit block in
// ColorSimulation[c], red where too much and green where too little was
// removed beyond the tolerances in use, clipped at bottom (scene Z).
// origin: the drawing origin of the operation's toolpath. item: its
// in-progress flag refuses a draw nested in this one. asFarAsStamped: the
// stock of a run standing paused, as far as it has been stamped, in
// ColorSimulation[c] alone; else only a finished simulation is drawn.
void DrawSimulation(Drawing& item, Operation& operation, const Point3D& origin, double bottom, int c, bool fast,
                    std::int64_t limit, bool asFarAsStamped = false);

} // namespace kx
