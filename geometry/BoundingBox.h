#pragma once

// Axis-aligned boxes: the box of a mesh or part that also remembers where its
// extreme x and y values were met, the machining segment with its angle range,
// and the solid box (or inscribed cylinder) of a support block.

#include "geometry/Point3D.h"

namespace kx {

class Geometry;
class TransformationMatrix;

class BoundingBox {
public:
    // The whole points at which the smallest and largest x and y were met;
    // the automatic support blocks are placed there.
    Point3D atMinX, atMaxX, atMinY, atMaxY;
    double minX = 0.0, minY = 0.0, minZ = 0.0;
    double maxX = 0.0, maxY = 0.0, maxZ = 0.0;

    // A new box is the point box at the origin, not an empty one.
    BoundingBox() = default;

    // Ready to grow: minima the largest double, maxima minus it; the extreme
    // points keep their values.
    void SetEmpty();
    void ClearMinMax();
    void SetMinMax(double minX_, double minY_, double minZ_, double maxX_, double maxY_, double maxZ_);
    void Get(double& minX_, double& minY_, double& minZ_, double& maxX_, double& maxY_, double& maxZ_) const;

    double SizeX() const;
    double SizeY() const;
    double SizeZ() const;
    double DiagonalLength() const;
    // The centre, snapped to 0 when its magnitude is below 1e-4.
    double CentreX() const;
    double CentreY() const;
    double CentreZ() const;

    void Union(const BoundingBox& other);
    void OffsetSides(double dMinX, double dMinY, double dMinZ, double dMaxX, double dMaxY, double dMaxZ);
    void Translate(double dx, double dy, double dz);
    void Inflate(double margin);
    void Grow(double xLow, double xHigh, double yLow, double yHigh, double zLow, double zHigh);

    // Strict growth that records the extreme points.
    void Extend(const Point3D& p);
    void ExtendXYZ(double x, double y, double z);
    // Growth with a 1e-4 tolerance: a value up to 1e-4 above the minimum also
    // becomes the minimum (and likewise below the maximum).
    void ExtendX(double v);
    void ExtendY(double v);
    void ExtendZ(double v);

    void SetFromCorners(const Point3D corners[8]);
    // Transforms the eight points in place, then takes their extents.
    void SetFromTransformedCorners(const TransformationMatrix& m, Point3D corners[8]);
    // Writes the eight corners of this box transformed by m and takes their
    // extents.
    void Transform(Point3D corners[8], const TransformationMatrix& m);

    bool IsValid() const;
    bool IsPoint() const;
    bool ContainsXY(double x, double y) const;
    bool ContainsPoint2D(const Point2D& p) const { return ContainsXY(p.x, p.y); }
    bool ContainsPoint(const Point3D& p) const;
    bool OutsideX(double x) const { return x < minX || x > maxX; }
    bool FacetOutsideX(const Facet& f) const;
    bool FacetOutsideY(const Facet& f) const;
    bool IsOnOutlineXY(const Point2D& p) const;
    double LargestSideDistance(double x, double y) const;
    double LargestSideDistance(const Point2D& p) const { return LargestSideDistance(p.x, p.y); }
    // (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY)
    void GetCornersXY(Point2D& c0, Point2D& c1, Point2D& c2, Point2D& c3) const;
    void MirrorY(double axis);

    // Entry and exit of a ray (start (x, y), direction angle z) through the
    // rectangle's outline; false when it meets the outline nowhere ahead.
    // A missing entry or exit is returned as (largest double, largest double).
    bool ClipRay(const Point2DZ& ray, Point2D& entry, Point2D& exit) const;
};

// v snaps to t when it lies strictly within 0.005 of it.
void SnapWithin(double& v, double t);

// A machining segment: a box with an angle range in degrees. On rotary work
// the Z range holds radii and the Y range is derived from them.
class SegmentBox : public BoundingBox {
public:
    double minAngle = 0.0;
    double maxAngle = 360.0;

    SegmentBox() = default;

    void SetBox(const BoundingBox& box) { static_cast<BoundingBox&>(*this) = box; }
    void Set(double minX_, double minY_, double minZ_, double maxX_, double maxY_, double maxZ_, double minAngle_,
             double maxAngle_, bool rotary);
    void SetFrom(const SegmentBox& other, bool rotary);
    void Get(double& minX_, double& minY_, double& minZ_, double& maxX_, double& maxY_, double& maxZ_,
             double& minAngle_, double& maxAngle_) const;
    double GetAngleSpan() const { return maxAngle - minAngle; }
    void SetEmpty();
    void Union(const SegmentBox& other);
    bool IsEqual(const SegmentBox& other) const;
    void SnapTo(const SegmentBox& other);
};

// A support block: a solid box, or a cylinder inscribed in it, with its eight
// corners and six face normals.
class BoxSolid {
public:
    enum Face { kTop = 0, kFront = 1, kLeft = 2, kRight = 3, kBottom = 4, kBack = 5 };

    Point3D size;
    Point3D centre;
    // 0 box; 1, 2, 3 a cylinder with its axis along X, Y, Z.
    int type = 0;
    Point3D faceNormal[6];
    // C0..C7: bit 0 of the index is +x, bit 1 is -z, bit 2 is +y.
    Point3D corner[8];
    // The block's position is final in part coordinates and its orientation
    // is applied about its own centre.
    bool Positioned = false;
    // Only an active block emits triangles.
    bool active = false;

    BoxSolid();

    // Ignores types outside 0..3.
    void SetType(int t);
    // Moves p by 0.4 of the size outward for side 1 (-x), 2 (+x), 3 (-y) or
    // 4 (+y), then sets the corners around p.
    void Place(Point3D& p, int side);
    void UpdateCentre();
    void MoveByCentre(int sign);
    // Direction -1 undoes what any other direction does with the same values.
    void ApplyTransformation(double ax, double ay, double az, double sx, double sy, double sz, double tx, double ty,
                             double tz, bool aboutCentre, int direction);
    // 12 triangles for the box, 1024 for a cylinder; nothing when inactive.
    void AddTriangles(Geometry& mesh) const;

private:
    void ResetFaceNormals();
};

} // namespace kx
