#pragma once

// The triangle mesh of the project. Each vertex is stored once: vertices that
// neighbouring triangles share are merged as the triangles arrive, by exact
// equality within a window of the most recently added vertices (no hashing,
// no global search, so loading stays linear). Vertices and triangles live in
// two contiguous arrays that grow in large steps.

#include "common/HugePages.h"
#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct POINT3D {
    double x, y, z;
};

struct INDEXFACET {
    std::int64_t index0, index1, index2;
    Point3D normal;
};

class Geometry {
public:
    // How many of the newest vertices a new triangle's vertices are merged
    // with.
    static constexpr int kMergeWindow = 200;

    // Values of the kind field: a mesh; the VRML reader's node records set
    // their own.
    static constexpr int kKindMesh = 0;
    static constexpr int kKindIndexedFaceSet = 1;
    static constexpr int kKindBox = 2;
    static constexpr int kKindCoordinates = 6;

    Geometry();
    Geometry(const Geometry& other);
    Geometry& operator=(const Geometry&) = delete;
    virtual ~Geometry();

    // Appends copies of the other mesh's vertices and triangles with their
    // indices unchanged (meant for an empty mesh), then takes its kind, name,
    // modified flag and both boxes.
    void CopyFrom(const Geometry& other);

    void SetName(const char* name);  // null means empty
    void SetName(const std::string& name) { this->name = name; }
    const std::string& GetName() const { return name; }

    int GetKind() const { return kind; }
    void SetKind(int value) { kind = value; }
    bool IsModified() const { return modified; }
    void SetModified(bool value) { modified = value; }
    // The triangle count a reader announced, -1 when none was.
    std::int64_t GetExpectedFacets() const { return expectedFacets; }

    // Records the triangle count a reader announces for an empty mesh, so that
    // the first growth of each array takes room for the whole file.
    void Reserve(std::int64_t n);

    // Adds a triangle, merging its vertices with the newest kMergeWindow
    // vertices. A given normal only decides the turning sense, and only when
    // it clearly contradicts the vertex order; (0, 0, 0) keeps the order.
    // extendGeometryBox: the vertices belong to the geometry proper (readers)
    // rather than to support blocks or exported grids.
    void AddFacet(const Facet& f, bool extendGeometryBox);
    void AddFacetByPoints(const Point3D& p0, const Point3D& p1, const Point3D& p2, double nx, double ny, double nz,
                          bool extendGeometryBox);
    void AddFacetByCoordinates(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2,
                               double z2, double nx, double ny, double nz, bool extendGeometryBox);
    // Appends a vertex without merging.
    void AddVertex(double x, double y, double z, bool extendGeometryBox);
    // Appends a triangle on existing vertices; false, adding nothing, when an
    // index does not name a vertex.
    bool AddIndexedFacet(std::int64_t i0, std::int64_t i1, std::int64_t i2, double nx, double ny, double nz);
    // Index of a vertex exactly equal to (x, y, z) among the newest window
    // vertices, newest first; -1 when none.
    std::int64_t LookUpVertex(double x, double y, double z, int window) const;

    // Reading by an index outside the arrays throws std::out_of_range.
    void GetPoint(std::int64_t index, Point3D& out) const;
    void GetFacetIndices(std::int64_t index, INDEXFACET& out) const;
    void GetFacet(std::int64_t index, Facet& out) const;
    // Copies only the normal.
    void GetFacetNormal(std::int64_t index, Facet& out) const;
    std::int64_t GetNumberOfFacets() const { return static_cast<std::int64_t>(facets.size()); }
    std::int64_t GetNumberOfPoints() const { return static_cast<std::int64_t>(points.size()); }

    // The box of the geometry proper and the box of every vertex added.
    BoundingBox GetBoundingBox() const { return geometryBox; }
    BoundingBox GetAllPointsBox() const { return allPointsBox; }
    // From every vertex; the zero box when there is none.
    void RecomputeAllPointsBox();

    // Turns every triangle over: normal negated, index1 and index2 exchanged.
    // Turns the facets from index first on (all by default) to face the
    // other way.
    void InvertFacets(std::int64_t first = 0);
    // Moves every vertex; the boxes stay as they were.
    void Translate(double dx, double dy, double dz);

    // Rolls back what a failed load added: removes the triangles
    // firstFacet..lastFacet and the vertices firstPoint..lastPoint, where a
    // last index of 0 means the last element. Callers pass the counts from
    // before the load and 0, 0. The boxes are not recomputed. A last index
    // beyond the array throws std::out_of_range.
    void DeleteItems(std::int64_t firstFacet, std::int64_t firstPoint, std::int64_t lastFacet,
                     std::int64_t lastPoint);
    // Removes every vertex and triangle; the grow steps stay.
    void FreeAll();
    // Gives back the spare capacity of both arrays.
    void FreeExtra();

private:
    std::int64_t AppendVertex(double x, double y, double z, bool extendGeometryBox);
    void AddMergedFacet(const Point3D& p0, const Point3D& p1, const Point3D& p2, double nx, double ny, double nz,
                        bool extendGeometryBox);

    bool modified = false;
    MappedVector<POINT3D> points;
    MappedVector<INDEXFACET> facets;
    std::int64_t pointGrowStep = 16384;
    std::int64_t facetGrowStep = 8192;
    std::int64_t expectedFacets = -1;
    int kind = kKindMesh;
    BoundingBox allPointsBox;
    BoundingBox geometryBox;
    std::string name;
};

} // namespace kx
