/*
 * Builds and edits an indexed triangle mesh held in two arrays, one of vertices and one of
 * triangles that name their corners by position. The merging Add methods share one path: look up
 * the three corners among the newest vertices, append those not found, then store the triangle
 * with a normal computed from its vertex order. Appending a vertex widens the boxes, while moving
 * or deleting leaves them alone. Because triangles refer to vertices by position, a change that
 * removes or reorders vertices must not disturb those still in use. A reader that knows its
 * triangle count calls Reserve before adding the first one.
 */
#include "geometry/Geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kx {

namespace {

constexpr std::int64_t kPointGrowStep = 16384;
constexpr std::int64_t kFacetGrowStep = 8192;
// A file normal must lie beyond this on the other side of zero, in some
// component, before it overrides the turning sense of the vertices.
constexpr double kNormalDisagreement = 0.1;

// Makes room for one more element. The first growth takes the grow step (so
// an announced triangle count sizes the arrays for the whole file at once);
// later growth is at least geometric so that a mesh of millions of elements is
// never copied more than a few times.
template <typename T>
void MakeRoom(MappedVector<T>& array, std::int64_t growStep)
{
    if (array.size() < array.capacity())
        return;
    const std::size_t capacity = array.capacity();
    // Reserve(0) sets a step of 0; raising it to 1 makes sure the request below is larger than the
    // present capacity.
    const std::size_t step = static_cast<std::size_t>(std::max<std::int64_t>(growStep, 1));
    // With the default triangle step the requested capacities run 8192, 16384, 32768: the step
    // decides while it exceeds the capacity, then doubling takes over.
    array.reserve(capacity + std::max(step, capacity));
}

void CheckIndex(std::int64_t index, std::size_t count, const char* what)
{
    // The negative test comes first, so the cast to unsigned only sees values it keeps unchanged.
    // Index 5 in an array of 5 is reported as "outside 0..4".
    if (index < 0 || static_cast<std::uint64_t>(index) >= count)
        throw std::out_of_range(std::string(what) + " index " + std::to_string(index) + " outside 0.." +
                                std::to_string(static_cast<std::int64_t>(count) - 1));
}

} // namespace

Geometry::Geometry()
    : pointGrowStep(kPointGrowStep), facetGrowStep(kFacetGrowStep)
{
    // Empty rather than zero, so that the first Extend does not pull the origin into the box.
    allPointsBox.SetEmpty();
    geometryBox.SetEmpty();
}

Geometry::Geometry(const Geometry& other) : Geometry() { CopyFrom(other); }

Geometry::~Geometry() = default;

// The grow steps and the announced triangle count are not taken over. The copy constructor runs
// the default constructor first, so the arrays are empty here and the copied indices still name
// the right vertices.
void Geometry::CopyFrom(const Geometry& other)
{
    points.insert(points.end(), other.points.begin(), other.points.end());
    facets.insert(facets.end(), other.facets.begin(), other.facets.end());
    kind = other.kind;
    name = other.name;
    modified = other.modified;
    allPointsBox = other.allPointsBox;
    geometryBox = other.geometryBox;
}

void Geometry::SetName(const char* text) { name = text ? text : ""; }

void Geometry::Reserve(std::int64_t n)
{
    expectedFacets = n;
    pointGrowStep = static_cast<std::int64_t>(1.15 * static_cast<double>(n));
    facetGrowStep = n;
}

void Geometry::AddFacet(const Facet& f, bool extendGeometryBox)
{
    AddMergedFacet(f.vertex[0], f.vertex[1], f.vertex[2], f.normal.x, f.normal.y, f.normal.z, extendGeometryBox);
    // Once the announced file is under way, later growth (a file longer than
    // announced) goes back to moderate steps.
    if (facets.size() == 2 && points.size() > 1 && expectedFacets != -1) {
        // Five percent of the announced count, but at least the default step: 1000000 triangles
        // give 50000, while 100000 would give 5000 and so get 16384. The first triangle has
        // already claimed the full announced room by this point.
        pointGrowStep = std::max(static_cast<std::int64_t>(0.05 * static_cast<double>(expectedFacets)),
                                 kPointGrowStep);
        facetGrowStep = kFacetGrowStep;
    }
}

void Geometry::AddFacetByPoints(const Point3D& p0, const Point3D& p1, const Point3D& p2, double nx, double ny,
                                double nz, bool extendGeometryBox)
{
    AddMergedFacet(p0, p1, p2, nx, ny, nz, extendGeometryBox);
}

void Geometry::AddFacetByCoordinates(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                                     double y2, double z2, double nx, double ny, double nz, bool extendGeometryBox)
{
    AddMergedFacet(Point3D(x0, y0, z0), Point3D(x1, y1, z1), Point3D(x2, y2, z2), nx, ny, nz, extendGeometryBox);
}

void Geometry::AddMergedFacet(const Point3D& p0, const Point3D& p1, const Point3D& p2, double nx, double ny,
                              double nz, bool extendGeometryBox)
{
    // All three lookups happen before any vertex is added, so two equal new
    // vertices of one triangle are both appended.
    const Point3D* p[3] = {&p0, &p1, &p2};
    // A first triangle gets vertices 0, 1 and 2. A second one sharing corners 1 and 2 finds both
    // and appends only vertex 3.
    std::int64_t index[3];
    for (int i = 0; i < 3; ++i)
        index[i] = LookUpVertex(p[i]->x, p[i]->y, p[i]->z, kMergeWindow);
    for (int i = 0; i < 3; ++i) {
        if (index[i] < 0)
            index[i] = AppendVertex(p[i]->x, p[i]->y, p[i]->z, extendGeometryBox);
    }
    AddIndexedFacet(index[0], index[1], index[2], nx, ny, nz);
}

std::int64_t Geometry::AppendVertex(double x, double y, double z, bool extendGeometryBox)
{
    // Making room first means push_back never has to grow the array by its own rule. A corner that
    // the lookup found does not come through here, so its first appearance alone decides whether
    // it counts towards geometryBox.
    MakeRoom(points, pointGrowStep);
    points.push_back(POINT3D{x, y, z});
    const Point3D p(x, y, z);
    allPointsBox.Extend(p);
    if (extendGeometryBox)
        geometryBox.Extend(p);
    return static_cast<std::int64_t>(points.size()) - 1;
}

void Geometry::AddVertex(double x, double y, double z, bool extendGeometryBox)
{
    AppendVertex(x, y, z, extendGeometryBox);
}

bool Geometry::AddIndexedFacet(std::int64_t i0, std::int64_t i1, std::int64_t i2, double nx, double ny, double nz)
{
    // In a mesh without vertices this is -1, so every index is refused.
    const std::int64_t last = static_cast<std::int64_t>(points.size()) - 1;
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 > last || i1 > last || i2 > last)
        return false;
    const POINT3D& p0 = points[static_cast<std::size_t>(i0)];
    const POINT3D& p1 = points[static_cast<std::size_t>(i1)];
    const POINT3D& p2 = points[static_cast<std::size_t>(i2)];
    // (P0 - P1) x (P0 - P2): the right-handed normal of the vertex order.
    const double ax = p0.x - p1.x, ay = p0.y - p1.y, az = p0.z - p1.z;
    const double bx = p0.x - p2.x, by = p0.y - p2.y, bz = p0.z - p2.z;
    // For (0,0,0), (1,0,0), (0,1,0) the differences are (-1,0,0) and (0,-1,0), which gives cz = 1:
    // counter-clockwise corners seen from above face +Z.
    double cx = ay * bz - az * by;
    double cy = az * bx - ax * bz;
    double cz = ax * by - ay * bx;
    const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
    cx /= length;
    cy /= length;
    cz /= length;

    INDEXFACET facet{i0, i1, i2, Point3D(cx, cy, cz)};
    if (nx != 0.0 || ny != 0.0 || nz != 0.0) {
        auto disagree = [](double given, double computed) {
            return (given > kNormalDisagreement && computed < -kNormalDisagreement) ||
                   (given < -kNormalDisagreement && computed > kNormalDisagreement);
        };
        // One clearly opposed component is enough. If the computed normal is (0,0,1) and the file
        // says (0,0,-1), the file's direction is stored and the corners become i0, i2, i1, so that
        // normal and vertex order agree again. In the other cases the computed normal stays, even
        // where the file's differs slightly.
        if (disagree(nx, cx) || disagree(ny, cy) || disagree(nz, cz)) {
            const double givenLength = std::sqrt(nx * nx + ny * ny + nz * nz);
            facet.normal.Set(nx / givenLength, ny / givenLength, nz / givenLength);
            std::swap(facet.index1, facet.index2);
        }
    }
    MakeRoom(facets, facetGrowStep);
    facets.push_back(facet);
    return true;
}

std::int64_t Geometry::LookUpVertex(double x, double y, double z, int window) const
{
    const std::int64_t count = static_cast<std::int64_t>(points.size());
    // With 1000 vertices and a window of 200 the search covers 999 down to 800; with 50 vertices
    // it covers them all. The comparison is exact, so coordinates that differ in the last bit stay
    // separate vertices.
    const std::int64_t stop = std::max<std::int64_t>(count - window, 0);
    const POINT3D* data = points.data();
    for (std::int64_t i = count - 1; i >= stop; --i) {
        if (data[i].x == x && data[i].y == y && data[i].z == z)
            return i;
    }
    return -1;
}

void Geometry::GetPoint(std::int64_t index, Point3D& out) const
{
    CheckIndex(index, points.size(), "vertex");
    const POINT3D& p = points[static_cast<std::size_t>(index)];
    out.Set(p.x, p.y, p.z);
}

void Geometry::GetFacetIndices(std::int64_t index, INDEXFACET& out) const
{
    CheckIndex(index, facets.size(), "triangle");
    out = facets[static_cast<std::size_t>(index)];
}

void Geometry::GetFacet(std::int64_t index, Facet& out) const
{
    CheckIndex(index, facets.size(), "triangle");
    const INDEXFACET& f = facets[static_cast<std::size_t>(index)];
    const std::int64_t corners[3] = {f.index0, f.index1, f.index2};
    for (int i = 0; i < 3; ++i) {
        const POINT3D& p = points[static_cast<std::size_t>(corners[i])];
        out.vertex[i].Set(p.x, p.y, p.z);
    }
    out.normal = f.normal;
}

void Geometry::GetFacetNormal(std::int64_t index, Facet& out) const
{
    CheckIndex(index, facets.size(), "triangle");
    out.normal = facets[static_cast<std::size_t>(index)].normal;
}

void Geometry::RecomputeAllPointsBox()
{
    allPointsBox.SetEmpty();
    // Without vertices nothing would extend the empty box, so it is turned into the zero box
    // instead.
    if (points.empty()) {
        allPointsBox.ClearMinMax();
        return;
    }
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        allPointsBox.Extend(Point3D(it->x, it->y, it->z));
}

void Geometry::InvertFacets(std::int64_t first)
{
    // A negative first is treated as 0, and one at or beyond the end changes nothing.
    for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(first, 0)); i < facets.size(); ++i) {
        INDEXFACET& f = facets[i];
        // Normal and vertex order have to change together: exchanging two corners reverses the
        // cross product that AddIndexedFacet computes.
        f.normal.Scale(-1.0);
        std::swap(f.index1, f.index2);
    }
}

void Geometry::Translate(double dx, double dy, double dz)
{
    // Normals do not depend on position, so the triangles need no change. A caller that needs
    // allPointsBox afterwards has to call RecomputeAllPointsBox.
    for (POINT3D& p : points) {
        p.x += dx;
        p.y += dy;
        p.z += dz;
    }
}

namespace {

struct IndexRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// The range first..last of an array of count elements, last 0 meaning the
// last element and a negative last no range at all.
IndexRange CheckedRange(std::int64_t first, std::int64_t last, std::size_t count, const char* what)
{
    // For an empty array this gives -1, which the next test turns into an empty range.
    if (last == 0)
        last = static_cast<std::int64_t>(count) - 1;
    if (last < 0)
        return {};
    CheckIndex(last, count, what);
    // A first beyond last is let through on purpose: when a load added nothing to 100 vertices,
    // the range is 100..99 and EraseRange removes nothing.
    if (first < 0)
        CheckIndex(first, count, what);
    return {first, last};
}

template <typename T>
void EraseRange(MappedVector<T>& array, const IndexRange& range)
{
    if (range.first <= range.last)
        array.erase(array.begin() + range.first, array.begin() + range.last + 1);
}

} // namespace

void Geometry::DeleteItems(std::int64_t firstFacet, std::int64_t firstPoint, std::int64_t lastFacet,
                           std::int64_t lastPoint)
{
    // Both ranges are checked before anything is removed, so a bad call
    // leaves the mesh as it was.
    const IndexRange pointRange = CheckedRange(firstPoint, lastPoint, points.size(), "vertex");
    const IndexRange facetRange = CheckedRange(firstFacet, lastFacet, facets.size(), "triangle");
    // The remaining triangles are not renumbered, so the vertices removed must lie behind every
    // vertex those triangles use. Rolling back from 100 to the end meets this, as older triangles
    // refer only to 0..99.
    EraseRange(points, pointRange);
    EraseRange(facets, facetRange);
}

void Geometry::FreeAll()
{
    // The swap hands the storage to a temporary that dies at the end of the statement, so the
    // memory goes too, not just the elements.
    MappedVector<POINT3D>().swap(points);
    MappedVector<INDEXFACET>().swap(facets);
}

void Geometry::FreeExtra()
{
    points.shrink_to_fit();
    facets.shrink_to_fit();
}

} // namespace kx
