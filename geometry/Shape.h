#pragma once

// The entities of a 2D drawing file: polylines, arcs and circles, ellipses,
// cubic Bezier curves, lines and single points. Every shape ends up as a list
// of 3D points; the curve kinds make theirs in Flatten. Points are kept by
// value in one contiguous array per shape.

#include "geometry/Point3D.h"
#include "geometry/TransformationMatrix.h"

#include <cstdint>
#include <vector>

namespace kx {

class Shape {
public:
    Shape() = default;
    virtual ~Shape() = default;
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    // Fills the point list of a curve shape; the point kinds have theirs.
    virtual void Flatten() = 0;
    // Turns the point order around, so the shape runs the other way.
    virtual void Reverse();
    // The number of points the shape holds once flattened, found without
    // making them, so that a drawing can be refused before it fills the
    // memory. Counting may stop at any number above limit.
    virtual std::int64_t CountFlattenedPoints(std::int64_t limit) const;

    int GetCount() const { return static_cast<int>(points.size()); }
    // Throws std::out_of_range for an index outside the list.
    const Point3D& GetPoint(int i) const { return points.at(static_cast<size_t>(i)); }
    const std::vector<Point3D>& GetPoints() const { return points; }

    // The stored point scaled by the placement's X and Y scale, turned about
    // the origin by its Z rotation (degrees) and moved by its X and Y
    // translation; z as stored. False for an index outside the list.
    bool GetTransformedPoint(int i, double& x, double& y, double& z) const;

    bool IsChained() const { return chained; }
    void SetChained(bool flag) { chained = flag; }

    TransformSettings placement;

protected:
    std::vector<Point3D> points;

private:
    bool chained = false;
};

// A polyline whose points the reader appends.
class VertexMesh : public Shape {
public:
    void Flatten() override {}
    void AddPoint(const Point3D& p) { points.push_back(p); }
};

// An arc or circle about (centreX, centreY) at height z, counter-clockwise
// from the start to the end angle in degrees. The mirror flag negates every x
// of the flattened points, the centre's included: the drawing's x axis runs
// the other way for entities whose extrusion points down.
class ArcLine : public Shape {
public:
    ArcLine(double centreX, double centreY, double z, double radius);

    void Flatten() override;
    std::int64_t CountFlattenedPoints(std::int64_t limit) const override;

    void SetAngles(double start, double end)
    {
        startAngle = start;
        endAngle = end;
    }
    void SetMirror(bool flag) { mirror = flag; }
    // The flattened points run from the end angle back to the start angle:
    // a polyline's clockwise arc keeps the polyline's direction.
    void SetBackward(bool flag) { backward = flag; }
    bool GetBackward() const { return backward; }
    double GetCentreX() const { return centreX; }
    double GetCentreY() const { return centreY; }
    double GetZ() const { return z; }
    double GetRadius() const { return radius; }
    double GetStartAngle() const { return startAngle; }
    double GetEndAngle() const { return endAngle; }
    bool GetMirror() const { return mirror; }

    // Above this many steps an arc's chords deviate by more than the
    // tolerance; it keeps absurd radii from asking for unbounded memory.
    static constexpr int kMaxSteps = 100000;

protected:
    // The chord count of the arc and its sweep in radians.
    int StepCount(double& sweep) const;

    double centreX;
    double centreY;
    double z;
    double radius;
    double startAngle = 0.0;
    double endAngle = 360.0;
    double chordTolerance = 0.001;
    bool mirror = false;
    bool backward = false;
};

// An ellipse of a DXF file, in the plane z = 0. The inherited start and end
// angle hold the start and end parameter in radians; the major axis end point
// is relative to the centre. Its coordinates are world coordinates: a downward extrusion (the
// mirror flag) makes the parameter run clockwise instead of moving the centre.
class DXFEllipse : public ArcLine {
public:
    DXFEllipse(double centreX, double centreY, double majorX, double majorY, double ratio);

    void Flatten() override;
    std::int64_t CountFlattenedPoints(std::int64_t limit) const override;

    double GetMajorX() const { return majorX; }
    double GetMajorY() const { return majorY; }
    double GetRatio() const { return ratio; }

    static constexpr double kParameterStep = 0.01;

private:
    // The number of points and the sweep of the parameter.
    int PointCount(double& sweep) const;

    double majorX;
    double majorY;
    double ratio;
};

// A cubic Bezier curve, flattened by recursive halving.
class BezierCurve : public Shape {
public:
    BezierCurve(const Point3D& start, const Point3D& control1, const Point3D& control2, const Point3D& end);

    void Flatten() override;
    std::int64_t CountFlattenedPoints(std::int64_t limit) const override;

    const Point3D& GetStart() const { return start; }
    const Point3D& GetControl1() const { return control1; }
    const Point3D& GetControl2() const { return control2; }
    const Point3D& GetEnd() const { return end; }

    // The size below which a piece counts as flat: a hundredth of the larger
    // side of the box of the four points, limited to [0.1 (single
    // precision), 0.5].
    double GetFlatnessTolerance() const { return flatnessTolerance; }

    // Halving stops at this depth whatever the size, so a curve of absurd
    // coordinates still ends.
    static constexpr int kMaxDepth = 18;

private:
    // Halving stops at a piece whose four points lie within the tolerance
    // of each other, or at the greatest depth.
    bool IsFinalPiece(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, int depth) const;
    void Subdivide(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, int depth);
    void CountPieces(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, int depth,
                     std::int64_t limit, std::int64_t& count) const;

    Point3D start;
    Point3D end;
    Point3D control1;
    Point3D control2;
    double flatnessTolerance;
};

// A straight line between two points; reversing swaps them.
class Line : public Shape {
public:
    Line(const Point3D& from, const Point3D& to);

    void Flatten() override {}
};

// A single point; reversing changes nothing.
class ShapePoint : public Shape {
public:
    explicit ShapePoint(const Point3D& p);

    void Flatten() override {}
};

} // namespace kx
