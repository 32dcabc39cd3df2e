#pragma once

// A closed outline in the XY plane of a part. The edge from the last point
// back to the first is always implied; the list never repeats the first
// point. Points are separate objects so that an editor can hold on to one
// while others are inserted or deleted.

#include "common/HugePages.h"
#include "geometry/Point3D.h"

#include <memory>
#include <string_view>
#include <vector>

namespace kx {

class TransformationMatrix;

class Polygon2D {
public:
    enum NestState { kNestUnset = 0, kNestOutline = 1, kNestHole = 2, kNestConflict = 3 };

    Polygon2D();
    ~Polygon2D();
    Polygon2D(const Polygon2D&) = delete;
    Polygon2D& operator=(const Polygon2D&) = delete;

    // Deletes the points and triangles, empties the nesting lists (the
    // polygons in them stay) and empties the box.
    void Clear();

    int GetCount() const { return static_cast<int>(points.size()); }
    // A negative index counts from the end (-1 is the last point). Throws
    // std::out_of_range outside the list.
    Point2D* GetPoint(int index) const;
    // -1 when the point object is not in this polygon.
    int IndexOf(const Point2D* p) const;
    int NextIndex(int i) const { return i + 1 >= GetCount() ? 0 : i + 1; }
    int PrevIndex(int i) const { return i <= 0 ? GetCount() - 1 : i - 1; }
    Point2D* NextPoint(const Point2D* p) const;
    Point2D* PrevPoint(const Point2D* p) const;
    // The neighbour of q that is not p.
    Point2D* OtherNeighbour(const Point2D* p, const Point2D* q) const;
    // The neighbour of p on the side away from q.
    Point2D* PointBeyond(const Point2D* p, const Point2D* q) const;

    // False when there are no points.
    bool GetBox(double& minX_, double& minY_, double& maxX_, double& maxY_) const;
    bool BoxContains(double x, double y, double margin) const;
    // Recomputes the box from all points; a polygon without points keeps it.
    void UpdateBox();
    // Widens the box to include p.
    void UpdateBox(const Point2D& p);

    // Same count and every point equal within 1e-6.
    bool IsEqual(const Polygon2D& other) const;
    bool IsDifferent(const Polygon2D& other) const { return !IsEqual(other); }

    Point2D* AddPoint(double x, double y);
    // Inserts before index; an index equal to the count appends. Throws
    // std::out_of_range for other indexes outside the list.
    Point2D* InsertPoint(int index, double x, double y);
    void MovePoint(Point2D* p, double x, double y);
    // An index out of range does nothing.
    void DeletePoint(int index);
    void Translate(double dx, double dy);
    void Transform(const TransformationMatrix& m);
    // Copies points, triangles, the nesting lists (the same polygons), the box
    // and the nest state.
    void CopyFrom(const Polygon2D& source);

    bool HasInner(const Polygon2D* p) const;
    bool HasOuter(const Polygon2D* p) const;

    // Index of the nearest point (the first of equal ones), -1 without points.
    int NearestPointIndex(double x, double y) const;
    // The nearest point's distance and index; -1 without points.
    double NearestPoint(double x, double y, int& index) const;
    // The edge (point i to the next) where a new point at (x, y) belongs,
    // with its distance. Project mode: among the edges onto which the point
    // projects, the nearest as a line (-1 when it projects onto none).
    // Otherwise: the edge beside the nearest point, on the side of its nearer
    // neighbour. With one or two points always edge 0; -1 without points.
    int FindInsertEdge(double x, double y, double& distance, bool projectMode) const;

    // Even-odd rule, half-open: a point on a left or upper edge is outside, on
    // a right or lower edge inside, so that neighbouring outlines sharing an
    // edge never both take a point. Exact for every double input.
    bool ContainsPoint(const Point2D& p) const { return ContainsXY(p.x, p.y); }
    bool ContainsXY(double x, double y) const;
    // The first edge (a, b) in point order within the tolerance of (x, y).
    bool FindEdgeAt(double x, double y, Point2D*& a, Point2D*& b, double tolerance) const;
    bool IntersectsSegment(const Point2D& p, const Point2D& q, bool closed) const;
    // Least x, then least y; null without points.
    Point2D* LeftmostPoint() const;
    bool IsCounterClockwise() const;
    // Every point inside other and no edges crossing. Throws
    // std::invalid_argument for a polygon without points.
    bool IsInside(const Polygon2D& other) const;

    // Appends the points of a "RECTANGLE" or of an "ELLIPSE" of count points
    // inscribed in the rectangle; any other name adds nothing.
    void SetShape(std::string_view name, double x1, double y1, double x2, double y2, int count);
    // Scales and moves the polygon onto the rectangle; nothing when the
    // polygon or the rectangle has no width or height.
    void FitToRect(double x1, double y1, double x2, double y2);
    // Moves the edge a-b so that its line passes through (x, y); with slide
    // the ends move along their neighbouring edges, which keep their
    // directions.
    void MoveEdge(Point2D* a, Point2D* b, double x, double y, bool slide);

    // Nesting: the lists are filled by the owner of a set of polygons.
    int GetNestState() const { return nestState; }
    // Unset state, empty lists.
    void ResetNesting();
    // Empty lists; the state stays.
    void ClearNestingLists();
    // Takes p out of both lists, when it goes away.
    void RemoveFromNesting(const Polygon2D* p);
    void AddInner(Polygon2D* p) { inner.push_back(p); }
    void AddOuter(Polygon2D* p) { outer.push_back(p); }
    const std::vector<Polygon2D*>& GetInner() const { return inner; }
    const std::vector<Polygon2D*>& GetOuter() const { return outer; }
    // Drops the polygons reached only through another one, so that the
    // lists of this polygon's containers and contents hold direct ones only.
    void RemoveIndirectNesting();
    // 0 starts at an outline contained by nothing; outlines and holes then
    // alternate with depth, and a polygon reached at two depths is a conflict.
    void SetNestState(int s);

    // Cuts the polygon (with its holes bridged in) into triangles for the
    // drawing. False for a hole, when the ear search gives up, or when a hole
    // could not be bridged (the outline is then filled over that hole).
    bool Triangulate();
    // In large pages: an outline of a million points has as many triangles.
    const HugePageVector<Facet2D>& GetTriangles() const { return triangles; }

private:
    // Bridges the holes of the inner list into the working loop (the
    // outline's points) and returns how many could not be bridged.
    int MergeHoles(HugePageVector<Point2D>& work) const;
    bool OnBox(const Point2D& p) const { return p.x == minX || p.x == maxX || p.y == minY || p.y == maxY; }
    void SetEmptyBox();
    int IndexOrThrow(const Point2D* p) const;

    double minX, minY, maxX, maxY;
    std::vector<std::unique_ptr<Point2D>> points;
    HugePageVector<Facet2D> triangles;
    std::vector<Polygon2D*> inner;
    std::vector<Polygon2D*> outer;
    int nestState = kNestUnset;
};

} // namespace kx
