#pragma once

// The machining segment of a part or an operation: a box with an angle range
// that can instead be bounded by closed outlines in XY. With the freeform
// flag set, a point belongs to the segment when it lies inside an outline and
// not inside a hole of it, and the segment's X and Y range follows the
// outlines' boxes.

#include "geometry/BoundingBox.h"
#include "geometry/Polygon2D.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class IProgressObserver;
class TransformationMatrix;

class FreeformSegment : public SegmentBox {
public:
    // Results of ImportFile.
    enum ImportResult {
        kImportDone = 0,
        kImportCancelled = 1,
        kImportMissing = 2,      // the file is missing or unreadable
        kImportReadFailed = 3,   // any other read failure
        kImportBadFormat = 5,    // the format check failed, or a bad record
        kImportNoOutline = 6,    // nothing usable as an outline
        kImportNot2DFile = 7,    // neither DXF nor EPS, PS or AI
        kImportNotRecognised = 8,
        kImportTooLarge = 11,    // 2^31 bytes or more
    };

    FreeformSegment() = default;
    ~FreeformSegment();
    FreeformSegment(const FreeformSegment&) = delete;
    FreeformSegment& operator=(const FreeformSegment&) = delete;

    void SetFreeform(bool flag) { freeform = flag; }
    bool IsFreeform() const { return freeform; }
    // Box and angle range; the polygons stay.
    void SetSegmentBox(const SegmentBox& box) { static_cast<SegmentBox&>(*this) = box; }
    void SetZRange(double minZ_, double maxZ_)
    {
        minZ = minZ_;
        maxZ = maxZ_;
    }

    int GetNumPolygons() const { return static_cast<int>(polygons.size()); }
    // A negative index counts from the end. Throws std::out_of_range outside
    // the list.
    Polygon2D* GetPolygon(int i) const;

    void DeletePolygons();
    Polygon2D* AddPolygon();
    // A polygon of the named shape ("RECTANGLE", "ELLIPSE"); update
    // recomputes the segment's bounds.
    Polygon2D* AddShapedPolygon(std::string_view name, double x1, double y1, double x2, double y2, int count,
                                bool update);
    Point2D* AddPolygonPoint(Polygon2D* polygon, double x, double y, bool update);
    void MovePolygonPoint(Polygon2D* polygon, Point2D* point, double x, double y, bool update);
    // Moves the edge a-b through (x, y), its ends sliding along their
    // neighbouring edges.
    void MoveEdge(Polygon2D* polygon, Point2D* a, Point2D* b, double x, double y, bool update);
    void FitPolygonToRect(Polygon2D* polygon, double x1, double y1, double x2, double y2, bool update);
    void TranslatePolygon(Polygon2D* polygon, double dx, double dy, bool update);
    // Indexes out of range (and objects not in the segment) do nothing; the
    // bounds are recomputed when the polygon's box touched them.
    void DeletePolygon(int i);
    void RemovePolygon(Polygon2D* polygon);
    void DeletePolygonPoint(int i, int j);
    void DeletePointObject(Polygon2D* polygon, Point2D* point);

    // Moves the box and, when freeform, every polygon in XY.
    void Translate(double dx, double dy, double dz);
    void Transform(const TransformationMatrix& m);
    // When freeform: the triangles of every polygon, for the drawing.
    void TriangulatePolygons();

    // Queries in the part's XY.
    bool ContainsXY(double x, double y) const;
    bool FindEdgeAt(double x, double y, Polygon2D*& polygon, Point2D*& a, Point2D*& b, double tolerance) const;
    // 0 without any point. Otherwise the nearest point of all (the first of
    // equal ones) and: 1 when its polygon has at least 4 points, else 3 with
    // fewer than 2 polygons and 2 with more.
    int FindNearestPoint(double x, double y, int& polygonIndex, int& pointIndex) const;
    bool FindNearestPointObject(double x, double y, Polygon2D*& polygon, Point2D*& point) const;
    bool FindPolygonAt(double x, double y, Polygon2D*& polygon) const;
    using SegmentBox::IsEqual;
    bool IsEqual(const FreeformSegment& other) const;

    // Inserts a point on the polygon edge it belongs to (a new polygon when
    // there is none) and recomputes the bounds.
    void AddPointNear(double x, double y, Point2D*& point, Polygon2D*& polygon);

    // X and Y bounds from the union of the polygon boxes; recompute first
    // recomputes every polygon's box. Without any polygon box nothing
    // changes.
    void UpdateBoundsFromPolygons(bool recompute);
    // Which polygons are outlines and which holes.
    void UpdatePolygonNesting();

    void CopyFrom(const FreeformSegment& source);
    // CopyFrom, then the segment box again from the source with the rotary
    // rule of the segment box.
    void Assign(const FreeformSegment& source, bool rotary);

    // Adds the outlines of a DXF, EPS, PS or AI drawing as polygons: every
    // chain of at least three points, its closing edge implied. Nesting and
    // triangles are left to the caller.
    int ImportFile(IProgressObserver* observer, const std::string& path, bool inches);

private:
    int IndexOfPolygon(const Polygon2D* polygon) const;
    bool BoxTouchesBounds(const Polygon2D& polygon) const;

    std::vector<std::unique_ptr<Polygon2D>> polygons;
    bool freeform = false;
};

} // namespace kx
