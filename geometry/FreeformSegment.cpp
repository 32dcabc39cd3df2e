/*
 * Keeps the polygons of a flat outline together with the box around them. The segment owns its
 * polygons, and callers work with plain pointers or indices to them. Edits go to the polygon first
 * and then, if asked, to the box, which is taken from the polygons' own boxes in X and Y only.
 * Nesting (which polygon lies in which) and triangles are not kept up by the edits:
 * UpdatePolygonNesting and then TriangulatePolygons have to run after them, as CopyFrom and Assign
 * do.
 */
#include "geometry/FreeformSegment.h"

#include "common/Tolerance.h"
#include "geometry/File_DXF2D.h"
#include "geometry/File_EPS.h"
#include "geometry/Plot_Data.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kx {

FreeformSegment::~FreeformSegment() { DeletePolygons(); }

Polygon2D* FreeformSegment::GetPolygon(int i) const
{
    // Negative indices count from the end: with three polygons -1 gives index 2, while -4 gives -1
    // and throws.
    const int index = i < 0 ? GetNumPolygons() + i : i;
    if (index < 0 || index >= GetNumPolygons())
        throw std::out_of_range("segment polygon index out of range");
    return polygons[static_cast<size_t>(index)].get();
}

int FreeformSegment::IndexOfPolygon(const Polygon2D* polygon) const
{
    for (size_t i = 0; i < polygons.size(); ++i)
        if (polygons[i].get() == polygon)
            return static_cast<int>(i);
    return -1;
}

void FreeformSegment::DeletePolygons() { polygons.clear(); }

Polygon2D* FreeformSegment::AddPolygon()
{
    // Each polygon has its own allocation, so the returned pointer stays valid when the vector
    // grows. It ends when the polygon is deleted.
    polygons.push_back(std::make_unique<Polygon2D>());
    return polygons.back().get();
}

Polygon2D* FreeformSegment::AddShapedPolygon(std::string_view name, double x1, double y1, double x2, double y2,
                                             int count, bool update)
{
    Polygon2D* polygon = AddPolygon();
    polygon->SetShape(name, x1, y1, x2, y2, count);
    // With update false the box is left stale, so that a run of edits can be made first and
    // UpdateBoundsFromPolygons called once at the end. The other editing methods with this flag
    // work the same way.
    if (update)
        UpdateBoundsFromPolygons(false);
    return polygon;
}

Point2D* FreeformSegment::AddPolygonPoint(Polygon2D* polygon, double x, double y, bool update)
{
    Point2D* point = polygon->AddPoint(x, y);
    if (update)
        UpdateBoundsFromPolygons(false);
    return point;
}

void FreeformSegment::MovePolygonPoint(Polygon2D* polygon, Point2D* point, double x, double y, bool update)
{
    polygon->MovePoint(point, x, y);
    if (update)
        UpdateBoundsFromPolygons(false);
}

void FreeformSegment::MoveEdge(Polygon2D* polygon, Point2D* a, Point2D* b, double x, double y, bool update)
{
    polygon->MoveEdge(a, b, x, y, true);
    if (update)
        UpdateBoundsFromPolygons(false);
}

void FreeformSegment::FitPolygonToRect(Polygon2D* polygon, double x1, double y1, double x2, double y2, bool update)
{
    polygon->FitToRect(x1, y1, x2, y2);
    if (update)
        UpdateBoundsFromPolygons(false);
}

void FreeformSegment::TranslatePolygon(Polygon2D* polygon, double dx, double dy, bool update)
{
    polygon->Translate(dx, dy);
    if (update)
        UpdateBoundsFromPolygons(false);
}

bool FreeformSegment::BoxTouchesBounds(const Polygon2D& polygon) const
{
    double x0, y0, x1, y1;
    if (!polygon.GetBox(x0, y0, x1, y1))
        return false;
    // Exact comparison works here because UpdateBoundsFromPolygons copies the limits from the
    // polygon boxes without arithmetic. In X, a box from 20 to 50 inside bounds of 0 to 100
    // touches neither limit, so removing it cannot shrink them.
    return x0 == minX || x1 == maxX || y0 == minY || y1 == maxY;
}

void FreeformSegment::DeletePolygon(int i)
{
    if (i < 0 || i >= GetNumPolygons())
        return;
    // This has to be asked before the erase, while the polygon and its box still exist.
    const bool touched = BoxTouchesBounds(*polygons[static_cast<size_t>(i)]);
    // Nobody may keep pointing at the polygon once it is gone.
    const Polygon2D* gone = polygons[static_cast<size_t>(i)].get();
    polygons.erase(polygons.begin() + i);
    for (auto& p : polygons)
        p->RemoveFromNesting(gone);
    if (touched)
        UpdateBoundsFromPolygons(false);
}

// A polygon that is not in this segment gives index -1, which DeletePolygon ignores.
void FreeformSegment::RemovePolygon(Polygon2D* polygon) { DeletePolygon(IndexOfPolygon(polygon)); }

void FreeformSegment::DeletePolygonPoint(int i, int j)
{
    if (i < 0 || i >= GetNumPolygons())
        return;
    Polygon2D& polygon = *polygons[static_cast<size_t>(i)];
    if (j < 0 || j >= polygon.GetCount())
        return;
    // Taken before the point goes, since the box may no longer reach the bounds afterwards. The
    // polygon itself stays, even when it loses its last point.
    const bool touched = BoxTouchesBounds(polygon);
    polygon.DeletePoint(j);
    if (touched)
        UpdateBoundsFromPolygons(false);
}

void FreeformSegment::DeletePointObject(Polygon2D* polygon, Point2D* point)
{
    const int i = IndexOfPolygon(polygon);
    if (i < 0)
        return;
    DeletePolygonPoint(i, polygon->IndexOf(point));
}

void FreeformSegment::Translate(double dx, double dy, double dz)
{
    // This moves the whole box, and for a segment that is not freeform it is all that happens.
    // Otherwise X and Y are then taken again from the moved polygons, so that rounding cannot part
    // the bounds from the boxes BoxTouchesBounds compares them with.
    BoundingBox::Translate(dx, dy, dz);
    if (!freeform)
        return;
    for (auto& p : polygons)
        p->Translate(dx, dy);
    UpdateBoundsFromPolygons(false);
}

void FreeformSegment::Transform(const TransformationMatrix& m)
{
    for (auto& p : polygons)
        p->Transform(m);
    // Only the X and Y limits follow the polygons; minZ and maxZ stay as they were.
    UpdateBoundsFromPolygons(false);
}

void FreeformSegment::TriangulatePolygons()
{
    if (!freeform)
        return;
    for (auto& p : polygons)
        p->Triangulate();
}

bool FreeformSegment::ContainsXY(double x, double y) const
{
    // The middle height lies between minZ and maxZ, so X and Y alone decide.
    if (!freeform)
        return ContainsPoint(Point3D(x, y, (minZ + maxZ) / 2.0));
    for (const auto& p : polygons) {
        // Holes never count as material themselves; they only cut their outer polygon below. Take
        // an outline 0 to 100 with a hole 20 to 80: (10, 10) is inside, while (50, 50) is not,
        // unless a further polygon that is no hole contains it. This relies on up-to-date nesting.
        if (p->GetNestState() == Polygon2D::kNestHole || !p->ContainsXY(x, y))
            continue;
        const auto& holes = p->GetInner();
        if (std::none_of(holes.begin(), holes.end(), [x, y](const Polygon2D* h) { return h->ContainsXY(x, y); }))
            return true;
    }
    return false;
}

bool FreeformSegment::FindEdgeAt(double x, double y, Polygon2D*& polygon, Point2D*& a, Point2D*& b,
                                 double tolerance) const
{
    // The first polygon in list order with an edge in tolerance wins, even if a later one has a
    // closer edge.
    for (const auto& p : polygons)
        if (p->FindEdgeAt(x, y, a, b, tolerance)) {
            polygon = p.get();
            return true;
        }
    return false;
}

int FreeformSegment::FindNearestPoint(double x, double y, int& polygonIndex, int& pointIndex) const
{
    double best = -1.0;
    polygonIndex = -1;
    pointIndex = -1;
    for (size_t i = 0; i < polygons.size(); ++i) {
        int index = -1;
        const double d = polygons[i]->NearestPoint(x, y, index);
        // The test for a negative polygonIndex lets the first candidate in whatever its distance;
        // after that only a strictly smaller one replaces it, so a tie keeps the earlier polygon.
        if (index >= 0 && (polygonIndex < 0 || d < best)) {
            best = d;
            polygonIndex = static_cast<int>(i);
            pointIndex = index;
        }
    }
    if (polygonIndex < 0)
        return 0;
    // The result also tells about the polygon found: 0 no point at all, 1 it has four or more
    // points, 2 it has fewer but is not the only polygon, 3 it has fewer and is the only one.
    if (polygons[static_cast<size_t>(polygonIndex)]->GetCount() >= 4)
        return 1;
    return GetNumPolygons() < 2 ? 3 : 2;
}

bool FreeformSegment::FindNearestPointObject(double x, double y, Polygon2D*& polygon, Point2D*& point) const
{
    int i = -1, j = -1;
    if (FindNearestPoint(x, y, i, j) == 0)
        return false;
    polygon = polygons[static_cast<size_t>(i)].get();
    point = polygon->GetPoint(j);
    return true;
}

bool FreeformSegment::FindPolygonAt(double x, double y, Polygon2D*& polygon) const
{
    int i = -1, j = -1;
    // The polygon with the nearest corner is tried first, which favours the inner of two nested
    // ones: at (50, 50) a square 40 to 60 is chosen over one 0 to 100 around it, whatever their
    // order. Only if that polygon does not contain the place does list order decide.
    if (FindNearestPoint(x, y, i, j) != 0 && polygons[static_cast<size_t>(i)]->ContainsXY(x, y)) {
        polygon = polygons[static_cast<size_t>(i)].get();
        return true;
    }
    for (const auto& p : polygons)
        if (p->ContainsXY(x, y)) {
            polygon = p.get();
            return true;
        }
    return false;
}

bool FreeformSegment::IsEqual(const FreeformSegment& other) const
{
    if (&other == this)
        return true;
    if (!SegmentBox::IsEqual(other))
        return false;
    if (!freeform)
        return true;
    if (polygons.size() != other.polygons.size())
        return false;
    // Polygons are compared pairwise by position, so the same outlines in another order are not
    // equal.
    for (size_t i = 0; i < polygons.size(); ++i)
        if (!polygons[i]->IsEqual(*other.polygons[i]))
            return false;
    return true;
}

void FreeformSegment::AddPointNear(double x, double y, Point2D*& point, Polygon2D*& polygon)
{
    if (polygons.empty()) {
        polygon = AddPolygon();
        point = polygon->AddPoint(x, y);
        UpdateBoundsFromPolygons(false);
        return;
    }
    int edge = -1;
    polygon = nullptr;
    // The second mode is tried only if the first finds no edge in any polygon. The best distance
    // starts afresh, so the two modes' distances are never compared.
    for (bool projectMode : {true, false}) {
        double best = std::numeric_limits<double>::max();
        for (const auto& p : polygons) {
            double d = 0.0;
            const int e = p->FindInsertEdge(x, y, d, projectMode);
            if (e >= 0 && (!polygon || d < best)) {
                best = d;
                edge = e;
                polygon = p.get();
            }
        }
        if (polygon)
            break;
    }
    if (!polygon) {
        // No edge was found in either mode, so the point is appended to the first polygon.
        polygon = polygons.front().get();
        point = polygon->AddPoint(x, y);
    } else {
        // The new point goes in behind the edge's index: a hit on edge 2 puts it at index 3.
        point = polygon->InsertPoint(edge + 1, x, y);
    }
    UpdateBoundsFromPolygons(false);
}

void FreeformSegment::UpdateBoundsFromPolygons(bool recompute)
{
    // Without polygons, or below without any box, the old bounds stay; deleting the last polygon
    // therefore does not reset them.
    if (polygons.empty())
        return;
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    // The negated maximum is the lowest double, so the first box replaces all four start values.
    double x1 = -x0, y1 = -x0;
    bool any = false;
    // A polygon without points has no box and does not count.
    for (auto& p : polygons) {
        if (recompute)
            p->UpdateBox();
        double a, b, c, d;
        if (!p->GetBox(a, b, c, d))
            continue;
        any = true;
        x0 = std::min(x0, a);
        y0 = std::min(y0, b);
        x1 = std::max(x1, c);
        y1 = std::max(y1, d);
    }
    if (!any)
        return;
    minX = x0;
    minY = y0;
    maxX = x1;
    maxY = y1;
}

void FreeformSegment::UpdatePolygonNesting()
{
    // Every update starts from nothing, also for a lone polygon: one that was
    // a hole in an earlier layout must not stay one.
    for (auto& p : polygons)
        p->ResetNesting();
    if (freeform && polygons.size() >= 2) {
        for (auto& p : polygons) {
            if (p->GetCount() == 0)
                continue;
            // Each pair is tested in both directions, and a link is entered on both sides: the
            // inner polygon lists the outer one and the other way round. With C in B in A, C lists
            // both B and A at this point.
            for (auto& q : polygons)
                if (p != q && p->IsInside(*q)) {
                    p->AddOuter(q.get());
                    q->AddInner(p.get());
                }
        }
        // A loop of its own, because the lists are complete only after all pairs have been tested.
        for (auto& p : polygons)
            p->RemoveIndirectNesting();
    }
    for (auto& p : polygons)
        p->SetNestState(0);
}

void FreeformSegment::CopyFrom(const FreeformSegment& source)
{
    // Without this test, copying a segment onto itself would delete the polygons it is about to
    // read.
    if (&source == this)
        return;
    DeletePolygons();
    // Assigns the base part only; the polygons are held by unique_ptr and are copied one by one
    // below.
    static_cast<SegmentBox&>(*this) = source;
    freeform = source.freeform;
    for (const auto& p : source.polygons)
        AddPolygon()->CopyFrom(*p);
    // The copies' nesting lists name the copies, never the source's polygons,
    // which may go before this segment does.
    for (size_t k = 0; k < polygons.size(); ++k) {
        // Copies stand at the same index as their originals, so an index in the source finds the
        // matching copy. All copies must exist by now, since a list may name a polygon further on.
        Polygon2D& copy = *polygons[k];
        copy.ClearNestingLists();
        for (const Polygon2D* q : source.polygons[k]->GetInner())
            if (const int i = source.IndexOfPolygon(q); i >= 0)
                copy.AddInner(polygons[static_cast<size_t>(i)].get());
        for (const Polygon2D* q : source.polygons[k]->GetOuter())
            if (const int i = source.IndexOfPolygon(q); i >= 0)
                copy.AddOuter(polygons[static_cast<size_t>(i)].get());
    }
    if (freeform) {
        UpdateBoundsFromPolygons(false);
        UpdatePolygonNesting();
        TriangulatePolygons();
    }
}

void FreeformSegment::Assign(const FreeformSegment& source, bool rotary)
{
    CopyFrom(source);
    // SetFrom runs on the finished copy, so nesting and triangles are worked out again on what it
    // leaves.
    SetFrom(source, rotary);
    if (freeform) {
        UpdatePolygonNesting();
        TriangulatePolygons();
    }
}

int FreeformSegment::ImportFile(IProgressObserver* observer, const std::string& path, bool inches)
{
    // The reader fills a separate Plot_Data, so a failed or cancelled read leaves the segment
    // untouched. Outlines that are read are added to the polygons already there; nesting,
    // triangles and the freeform flag are left to the caller.
    std::unique_ptr<File_Plot_Data> reader;
    switch (File_Geometry::GetFileType(path)) {
    case kFileKindDXF: reader = std::make_unique<File_DXF2D>(path); break;
    case kFileKindPostScript: reader = std::make_unique<File_EPS>(path); break;
    default: return kImportNot2DFile;
    }
    Plot_Data data;
    data.SetName("Korvantix2DObject");
    if (!reader->Exists())
        return kImportMissing;
    bool recognised = false;
    if (!reader->CheckFormat(recognised))
        return kImportBadFormat;
    if (!recognised)
        return kImportNotRecognised;

    switch (reader->Read(observer, &data, inches)) {
    case kGeometryReadDone: break;
    case kGeometryReadNoData: return kImportNoOutline;
    case kGeometryReadCancelled: return kImportCancelled;
    case kGeometryReadMalformed: return kImportBadFormat;
    case kGeometryReadTooLarge: return kImportTooLarge;
    default: return kImportReadFailed;
    }

    // Touching shapes repeat their common point, and a closed chain ends on
    // its start (an arc's to rounding): neither makes an edge.
    auto same = [](const Point2D& a, double x, double y) { return DoubleEqual(a.x, x) && DoubleEqual(a.y, y); };
    int made = 0;
    for (int c = 0; c < data.GetChainCount(); ++c) {
        const std::vector<Point3D>& chain = data.GetChain(c);
        if (chain.size() < 3)
            continue;
        Polygon2D* polygon = AddPolygon();
        for (const Point3D& p : chain)
            if (polygon->GetCount() == 0 || !same(*polygon->GetPoint(-1), p.x, p.y))
                polygon->AddPoint(p.x, p.y);
        // A chain A, B, B, C, A loses the second B above and the closing A here, leaving a
        // triangle. A, B, A ends with two points and is dropped again below.
        if (polygon->GetCount() > 2 && same(*polygon->GetPoint(0), polygon->GetPoint(-1)->x, polygon->GetPoint(-1)->y))
            polygon->DeletePoint(polygon->GetCount() - 1);
        if (polygon->GetCount() <= 2)
            polygons.pop_back();
        else
            ++made;
    }
    if (made == 0)
        return kImportNoOutline;
    UpdateBoundsFromPolygons(false);
    return kImportDone;
}

} // namespace kx
