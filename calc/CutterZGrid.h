#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "calc/RowIntervalTree.h"
#include "calc/TangentBound.h"
#include "geometry/Arrays.h"

namespace kx {

class Operation;

// The cutter's values that shape its grid, as the operation and its machine
// give them. Lengths in millimetres, angles in degrees.
struct CutterShape {
    int type = 0; // 0 flat, 1 cone, 2 cone with flat tip, 3 ball, 4 torus, 5 cone with ball tip
    double diameter = 6.0;
    double tipDiameter = 0.0;
    double angle = 45.0;
    double slopeAngle = 45.0;
    bool multipleDiameter = false;
    double shaftDiameter = 6.0;
    double fluteLength = 30.0;
    double freeLength = 50.0;
    bool colletCounts = false; // the operation's ColletDiameter option, not while simulating
    double colletDiameter = 10.0;
    double skin = 0.0; // 0 while simulating
};

// The flutes of a cutter shape offset by its skin, for exact heights: skin
// minus the surface's height above the tip at distance d from the axis,
// falling and concave out to the radius, and its slope (never positive).
class CutterFlutes {
public:
    explicit CutterFlutes(const CutterShape& shape);
    ~CutterFlutes();
    CutterFlutes(const CutterFlutes&) = delete;
    CutterFlutes& operator=(const CutterFlutes&) = delete;

    double Value(double d) const;
    double Slope(double d) const;
    double Radius() const;
    // A shaft or collet stands beside the flutes.
    bool HasShaftOrCollet() const;
    // Flutes that are a ball's sphere or a cone's side, where searches can
    // solve for a contact: value(d) = skin - (radius - sqrt(radius^2 - d^2))
    // or skin - cot d, out to the radius.
    struct Closed {
        enum Kind { None, Ball, Cone } kind = None;
        double skin = 0.0;
        double radius = 0.0;
        double cot = 0.0;
    };
    const Closed& ClosedForm() const { return closed; }

private:
    double GeneralValue(double d) const;
    double GeneralSlope(double d) const;

    struct Profile;
    std::unique_ptr<const Profile> profile;
    Closed closed;
};

// Inline: the exact heights ask them for every point they weigh, and a
// sphere or a cone needs no turn through the general shape.
inline double CutterFlutes::Value(double d) const
{
    if (d <= closed.radius) {
        if (closed.kind == Closed::Ball)
            return closed.skin - (closed.radius - std::sqrt(closed.radius * closed.radius - d * d));
        if (closed.kind == Closed::Cone)
            return closed.skin - (d == 0.0 ? 0.0 : d * closed.cot);
    }
    return GeneralValue(d);
}

inline double CutterFlutes::Slope(double d) const
{
    if (d < closed.radius) {
        if (closed.kind == Closed::Ball)
            return -d / std::sqrt(closed.radius * closed.radius - d * d);
        if (closed.kind == Closed::Cone)
            return -closed.cot;
    }
    return GeneralSlope(d);
}

// The cutter's own shape sampled on the operation's grid spacing: skin minus
// the height of the cutter surface above its tip, centred on the cutter axis,
// the lowest double where the cutter (with shaft and collet where they count)
// does not reach.
class CutterZGrid : public DoubleArray2D {
public:
    explicit CutterZGrid(Operation* operation);
    ~CutterZGrid() override;

    void SetModified(bool modified) { needsRecalculation = modified; }
    bool IsModified() const { return needsRecalculation; }

    // The operation's cutter grid, each cell the cutter's highest surface
    // over it, wide enough for every cell the cutter reaches; 0 done, 2 out
    // of memory.
    int Calculate();
    // Samples the operation's cutter at the operation's spacing (divided by
    // the simulation's sub-sampling while the grid is sub-sampled).
    int Build(int rows, int columns, bool edgeDistances);
    // The shape of the operation's cutter with the operation's skin, shaft
    // and collet options, as the operation's state asks for it.
    static CutterShape ShapeOf(const Operation& operation);

    // Samples the given shape at cell sizes (cellX along rows, cellY along
    // columns) into rows x columns cells (an even count grows by one) and
    // rebuilds the tree.
    int BuildShape(int rows, int columns, double cellX, double cellY, const CutterShape& shape, bool edgeDistances);

    // The shape last built, sampled for a point shifted from the axis by
    // (shiftX, shiftY) cells, or for any point within `spread` cells of it
    // along each axis: each cell of the grid's own offsets, widened by one
    // ring, holds the shape's highest surface over that cell as seen from
    // there (nearest distances). Cell (h + 1 + i, k + 1 + j) is offset
    // (i, j). With shiftedTangents, also the tangents of the same cells
    // (in the table's order, row by row) seen from there. False when out of
    // memory.
    bool SampleShifted(double shiftX, double shiftY, double spread, DoubleArray2D& table,
                       std::vector<CutterTangent>* shiftedTangents = nullptr) const;
    // What SampleShifted with no spread gives offset (i, j), for one cell.
    double ShiftedValue(double shiftX, double shiftY, int i, int j) const;

    // The largest distance from the axis to the outer corner of a covered cell.
    double GetReachRadius(double cellX, double cellY) const;

    const RowIntervalTree& GetTree() const { return tree; }
    // The tangent of the surface over each cell of the last build, row by
    // row as the grid's cells.
    const CutterTangent* GetTangents() const { return tangents.data(); }
    // The steepest slope of a tangent on the axis: a cone's apex touches a
    // slope of up to its side's steepness with the tip alone.
    double GetApexSlope() const { return apexSlope; }
    double GetCellX() const { return builtCellX; }
    double GetCellY() const { return builtCellY; }
    bool IsSubSampled() const { return subSampled; }

protected:
    bool subSampled = true;
    CutterShape builtShape;
    double builtCellX = 0.0;
    double builtCellY = 0.0;
    RowIntervalTree tree;
    std::vector<CutterTangent> tangents;
    double apexSlope = 0.0;
    bool needsRecalculation = true;
    Operation* operation;
};

} // namespace kx
