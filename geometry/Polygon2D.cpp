#include "geometry/Polygon2D.h"

#include "common/Tolerance.h"
#include "geometry/TransformationMatrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kx {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

// Error-free transformations: a + b = x + y and a * b = x + y exactly.
inline void TwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bVirtual = x - a;
    const double aVirtual = x - bVirtual;
    y = (a - aVirtual) + (b - bVirtual);
}

inline void TwoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
    y = std::fma(a, b, -x);
}

// Sign of (v1.y - v2.y)(v0.x - v2.x) - (v1.x - v2.x)(v0.y - v2.y), twice the
// signed area of v0, v1, v2: positive when they run counter-clockwise. A
// quick floating-point answer is taken when it is certain; near zero the
// determinant is summed exactly, so a point on an edge is decided the same way
// whatever rounding the plain formula would suffer.
int SignedAreaSign(const Point2D& v0, const Point2D& v1, const Point2D& v2)
{
    const double left = (v1.y - v2.y) * (v0.x - v2.x);
    const double right = (v1.x - v2.x) * (v0.y - v2.y);
    const double det = left - right;
    // Bound of the rounding error of the three subtractions, two products
    // and the final difference.
    constexpr double kEpsilon = 1.1102230246251565e-16; // 2^-53
    const double bound = (3.0 + 16.0 * kEpsilon) * kEpsilon * (std::fabs(left) + std::fabs(right));
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;

    double a[2], b[2], c[2], d[2];
    TwoSum(v1.y, -v2.y, a[0], a[1]);
    TwoSum(v0.x, -v2.x, b[0], b[1]);
    TwoSum(v1.x, -v2.x, c[0], c[1]);
    TwoSum(v0.y, -v2.y, d[0], d[1]);

    // Grow an expansion term by term; its components stay non-overlapping
    // and increasing in magnitude, so the last one that is not zero carries
    // the sign of the whole sum.
    std::array<double, 16> expansion{};
    int length = 0;
    auto grow = [&](double term) {
        double q = term;
        for (int i = 0; i < length; ++i) {
            double h;
            TwoSum(q, expansion[i], q, h);
            expansion[i] = h;
        }
        expansion[length++] = q;
    };
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            double x, y;
            TwoProduct(a[i], b[j], x, y);
            grow(x);
            grow(y);
            TwoProduct(c[i], d[j], x, y);
            grow(-x);
            grow(-y);
        }
    }
    for (int i = length - 1; i >= 0; --i) {
        if (expansion[i] > 0.0)
            return 1;
        if (expansion[i] < 0.0)
            return -1;
    }
    return 0;
}

bool BoxesOverlap(const Point2D& a, const Point2D& b, const Point2D& c, const Point2D& d)
{
    return std::max(a.x, b.x) >= std::min(c.x, d.x) && std::max(c.x, d.x) >= std::min(a.x, b.x) &&
           std::max(a.y, b.y) >= std::min(c.y, d.y) && std::max(c.y, d.y) >= std::min(a.y, b.y);
}

} // namespace

Polygon2D::Polygon2D() { SetEmptyBox(); }

Polygon2D::~Polygon2D() { Clear(); }

void Polygon2D::SetEmptyBox()
{
    minX = minY = kLargest;
    maxX = maxY = -kLargest;
}

void Polygon2D::Clear()
{
    points.clear();
    triangles.clear();
    inner.clear();
    outer.clear();
    SetEmptyBox();
}

Point2D* Polygon2D::GetPoint(int index) const
{
    const int i = index < 0 ? GetCount() + index : index;
    if (i < 0 || i >= GetCount())
        throw std::out_of_range("polygon point index out of range");
    return points[static_cast<size_t>(i)].get();
}

int Polygon2D::IndexOf(const Point2D* p) const
{
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].get() == p)
            return static_cast<int>(i);
    return -1;
}

int Polygon2D::IndexOrThrow(const Point2D* p) const
{
    const int i = IndexOf(p);
    if (i < 0)
        throw std::invalid_argument("point is not in the polygon");
    return i;
}

Point2D* Polygon2D::NextPoint(const Point2D* p) const { return points[NextIndex(IndexOrThrow(p))].get(); }

Point2D* Polygon2D::PrevPoint(const Point2D* p) const { return points[PrevIndex(IndexOrThrow(p))].get(); }

Point2D* Polygon2D::OtherNeighbour(const Point2D* p, const Point2D* q) const
{
    return PrevPoint(q) == p ? NextPoint(q) : PrevPoint(q);
}

Point2D* Polygon2D::PointBeyond(const Point2D* p, const Point2D* q) const
{
    return NextPoint(p) == q ? PrevPoint(p) : NextPoint(p);
}

bool Polygon2D::GetBox(double& minX_, double& minY_, double& maxX_, double& maxY_) const
{
    if (points.empty())
        return false;
    minX_ = minX;
    minY_ = minY;
    maxX_ = maxX;
    maxY_ = maxY;
    return true;
}

bool Polygon2D::BoxContains(double x, double y, double margin) const
{
    return minX - margin <= x && x <= maxX + margin && minY - margin <= y && y <= maxY + margin;
}

void Polygon2D::UpdateBox()
{
    if (points.empty())
        return;
    SetEmptyBox();
    for (const auto& p : points)
        UpdateBox(*p);
}

void Polygon2D::UpdateBox(const Point2D& p)
{
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
}

bool Polygon2D::IsEqual(const Polygon2D& other) const
{
    if (points.size() != other.points.size())
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (!DoubleEqual(points[i]->x, other.points[i]->x) || !DoubleEqual(points[i]->y, other.points[i]->y))
            return false;
    return true;
}

Point2D* Polygon2D::AddPoint(double x, double y) { return InsertPoint(GetCount(), x, y); }

Point2D* Polygon2D::InsertPoint(int index, double x, double y)
{
    if (index < 0 || index > GetCount())
        throw std::out_of_range("polygon insert index out of range");
    auto it = points.insert(points.begin() + index, std::make_unique<Point2D>(x, y));
    UpdateBox(**it);
    return it->get();
}

void Polygon2D::MovePoint(Point2D* p, double x, double y)
{
    const bool wasOnBox = OnBox(*p);
    p->Set(x, y);
    if (wasOnBox)
        UpdateBox();
    else
        UpdateBox(*p);
}

void Polygon2D::DeletePoint(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    const bool wasOnBox = OnBox(*points[static_cast<size_t>(index)]);
    points.erase(points.begin() + index);
    if (wasOnBox)
        UpdateBox();
}

void Polygon2D::Translate(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        return;
    for (auto& p : points)
        p->Translate(dx, dy);
    for (Facet2D& t : triangles)
        t.Translate(dx, dy);
    UpdateBox();
}

void Polygon2D::Transform(const TransformationMatrix& m)
{
    for (auto& p : points)
        p->Transform(m);
    for (Facet2D& t : triangles)
        t.Transform(m);
    UpdateBox();
}

void Polygon2D::CopyFrom(const Polygon2D& source)
{
    if (&source == this)
        return;
    Clear();
    points.reserve(source.points.size());
    for (const auto& p : source.points)
        points.push_back(std::make_unique<Point2D>(*p));
    triangles = source.triangles;
    inner = source.inner;
    outer = source.outer;
    minX = source.minX;
    minY = source.minY;
    maxX = source.maxX;
    maxY = source.maxY;
    nestState = source.nestState;
}

bool Polygon2D::HasInner(const Polygon2D* p) const { return std::find(inner.begin(), inner.end(), p) != inner.end(); }

bool Polygon2D::HasOuter(const Polygon2D* p) const { return std::find(outer.begin(), outer.end(), p) != outer.end(); }

int Polygon2D::NearestPointIndex(double x, double y) const
{
    int index = -1;
    NearestPoint(x, y, index);
    return index;
}

double Polygon2D::NearestPoint(double x, double y, int& index) const
{
    index = -1;
    double best = -1.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double d = points[i]->Distance(x, y);
        if (index < 0 || d < best) {
            best = d;
            index = static_cast<int>(i);
        }
    }
    return best;
}

int Polygon2D::FindInsertEdge(double x, double y, double& distance, bool projectMode) const
{
    distance = kLargest;
    if (points.empty())
        return -1;
    const Point2D p(x, y);
    if (points.size() <= 2) {
        distance = points[0]->Distance(p);
        return 0;
    }
    if (projectMode) {
        int best = -1;
        for (int i = 0; i < GetCount(); ++i) {
            const Point2D& a = *points[static_cast<size_t>(i)];
            const Point2D& b = *points[static_cast<size_t>(NextIndex(i))];
            if (!IsPointOnSegment2D(p, a, b, false, 0.0))
                continue;
            const double d = DistancePointToLine2D(p, a, b);
            if (d < distance) {
                distance = d;
                best = i;
            }
        }
        return best;
    }
    int n = -1;
    distance = NearestPoint(x, y, n);
    const int before = PrevIndex(n);
    const int after = NextIndex(n);
    if (points[static_cast<size_t>(before)]->Distance(p) < points[static_cast<size_t>(after)]->Distance(p))
        return before;
    return n;
}

bool Polygon2D::ContainsXY(double x, double y) const
{
    if (!BoxContains(x, y, 0.0))
        return false;
    const Point2D p(x, y);
    bool inside = false;
    const Point2D* q = points.back().get();
    for (const auto& rOwned : points) {
        const Point2D* r = rOwned.get();
        // Edges crossing the horizontal through p, half-open in y, count when
        // they pass on the left of p.
        if (q->y <= y && y < r->y) {
            if (SignedAreaSign(*r, *q, p) > 0)
                inside = !inside;
        } else if (r->y <= y && y < q->y) {
            if (SignedAreaSign(*q, *r, p) > 0)
                inside = !inside;
        }
        q = r;
    }
    return inside;
}

bool Polygon2D::FindEdgeAt(double x, double y, Point2D*& a, Point2D*& b, double tolerance) const
{
    if (points.empty() || !BoxContains(x, y, tolerance))
        return false;
    const Point2D p(x, y);
    for (int i = 0; i < GetCount(); ++i) {
        Point2D* from = points[static_cast<size_t>(i)].get();
        Point2D* to = points[static_cast<size_t>(NextIndex(i))].get();
        if (IsPointOnSegment2D(p, *from, *to, true, tolerance)) {
            a = from;
            b = to;
            return true;
        }
    }
    return false;
}

bool Polygon2D::IntersectsSegment(const Point2D& p, const Point2D& q, bool closed) const
{
    if (points.empty())
        return false;
    const Point2D* a = points.back().get();
    for (const auto& bOwned : points) {
        const Point2D* b = bOwned.get();
        if (BoxesOverlap(*a, *b, p, q) && IntersectSegments2D(*a, *b, p, q, closed))
            return true;
        a = b;
    }
    return false;
}

Point2D* Polygon2D::LeftmostPoint() const
{
    Point2D* best = nullptr;
    for (const auto& p : points)
        if (!best || p->x < best->x || (p->x == best->x && p->y < best->y))
            best = p.get();
    return best;
}

bool Polygon2D::IsCounterClockwise() const
{
    if (points.size() < 3)
        return false;
    const int l = IndexOf(LeftmostPoint());
    Facet2D f;
    f.Set(points[static_cast<size_t>(PrevIndex(l))].get(), points[static_cast<size_t>(l)].get(),
          points[static_cast<size_t>(NextIndex(l))].get());
    return f.IsCounterClockwise();
}

bool Polygon2D::IsInside(const Polygon2D& other) const
{
    if (points.empty())
        throw std::invalid_argument("polygon without points");
    for (const auto& p : points)
        if (!other.ContainsPoint(*p))
            return false;
    const Point2D* a = points.back().get();
    for (const auto& bOwned : points) {
        if (other.IntersectsSegment(*a, *bOwned, false))
            return false;
        a = bOwned.get();
    }
    return true;
}

void Polygon2D::SetShape(std::string_view name, double x1, double y1, double x2, double y2, int count)
{
    if (name == "RECTANGLE") {
        AddPoint(x1, y1);
        AddPoint(x2, y1);
        AddPoint(x2, y2);
        AddPoint(x1, y2);
    } else if (name == "ELLIPSE") {
        const double h = (x1 + x2) / 2.0;
        const double g = (y1 + y2) / 2.0;
        const double rx = h - x1;
        const double ry = g - y1;
        for (int i = 0; i < count; ++i) {
            const double angle = kTwoPi * i / count;
            AddPoint(h + rx * std::sin(angle), g - ry * std::cos(angle));
        }
    }
    UpdateBox();
}

void Polygon2D::FitToRect(double x1, double y1, double x2, double y2)
{
    if (points.empty())
        return;
    const double left = std::min(x1, x2);
    const double bottom = std::min(y1, y2);
    const double width = maxX - minX;
    const double height = maxY - minY;
    const double sx = width > 0.01 ? (std::max(x1, x2) - left) / width : 0.0;
    const double sy = height > 0.01 ? (std::max(y1, y2) - bottom) / height : 0.0;
    if (sx == 0.0 || sy == 0.0)
        return;
    for (auto& p : points)
        p->Set((p->x - minX) * sx + left, (p->y - minY) * sy + bottom);
    UpdateBox();
}

void Polygon2D::MoveEdge(Point2D* a, Point2D* b, double x, double y, bool slide)
{
    const Point2D p(x, y);
    const double d = DistancePointToLine2D(p, *a, *b);
    // Unit normal of the edge, turned toward p.
    const double ex = a->x - b->x;
    const double ey = a->y - b->y;
    const double length = std::sqrt(ex * ex + ey * ey);
    if (!(length > 0.0))
        return;
    double nx = ey / length;
    double ny = -ex / length;
    if (std::fabs(b->TurnAngle(p.x, p.y, b->x + nx, b->y + ny)) > kHalfPi) {
        nx = -nx;
        ny = -ny;
    }
    const bool wasOnBox = OnBox(*a) || OnBox(*b);

    // Each end slides along its neighbouring edge so far that it reaches the
    // moved line. A neighbouring edge parallel to the moved one (or of no
    // length) cannot take the end there; that end moves straight instead.
    auto moveEnd = [&](Point2D* end, const Point2D* neighbour) {
        double ux = neighbour->x - end->x;
        double uy = neighbour->y - end->y;
        const double ul = std::sqrt(ux * ux + uy * uy);
        double cosine = 0.0;
        if (slide && ul > 0.0) {
            ux /= ul;
            uy /= ul;
            cosine = ux * nx + uy * ny;
            if (cosine < 0.0) {
                ux = -ux;
                uy = -uy;
                cosine = -cosine;
            }
        }
        if (slide && cosine > 1e-9)
            end->Translate(d / cosine * ux, d / cosine * uy);
        else
            end->Translate(d * nx, d * ny);
    };
    const Point2D* beyondA = slide ? PointBeyond(a, b) : nullptr;
    const Point2D* beyondB = slide ? OtherNeighbour(a, b) : nullptr;
    moveEnd(a, beyondA ? beyondA : a);
    moveEnd(b, beyondB ? beyondB : b);

    if (wasOnBox) {
        UpdateBox();
    } else {
        UpdateBox(*a);
        UpdateBox(*b);
    }
}

void Polygon2D::ResetNesting()
{
    nestState = kNestUnset;
    ClearNestingLists();
}

void Polygon2D::ClearNestingLists()
{
    inner.clear();
    outer.clear();
}

void Polygon2D::RemoveFromNesting(const Polygon2D* p)
{
    std::erase(inner, p);
    std::erase(outer, p);
}

void Polygon2D::RemoveIndirectNesting()
{
    for (Polygon2D* container : outer)
        std::erase_if(container->inner, [this](const Polygon2D* q) { return HasInner(q); });
    for (Polygon2D* content : inner)
        std::erase_if(content->outer, [this](const Polygon2D* q) { return HasOuter(q); });
}

void Polygon2D::SetNestState(int s)
{
    int passOn = 0;
    if (s == 0) {
        if (nestState != kNestUnset || !outer.empty())
            return;
        nestState = kNestOutline;
        passOn = kNestHole;
    } else if (s > 0) {
        const int old = nestState;
        nestState = (old != kNestUnset && old != s) ? kNestConflict : s;
        // A polygon that keeps its state has already passed that state's value
        // on; passing it again would change nothing below it, and stopping
        // here ends the walk even for containment that runs in a circle.
        if (nestState == old)
            return;
        passOn = nestState == kNestOutline ? kNestHole : nestState == kNestHole ? kNestOutline : kNestConflict;
    } else {
        return;
    }
    for (Polygon2D* p : inner)
        p->SetNestState(passOn);
}

bool Polygon2D::Triangulate()
{
    triangles.clear();
    if (nestState == kNestHole)
        return false;
    Polygon2D work;
    work.CopyFrom(*this);
    const int unbridged = work.MergeHoles();
    std::vector<Facet2D> result;
    const bool ok = work.TriangulateWorking(result);
    triangles = std::move(result);
    return ok && unbridged == 0;
}

int Polygon2D::MergeHoles()
{
    std::vector<const Polygon2D*> pending;
    for (const Polygon2D* h : inner)
        if (h->nestState == kNestHole && !h->points.empty())
            pending.push_back(h);
    // A hole may become bridgeable once another one has joined the outline;
    // a pass that bridges nothing, though, would be repeated forever.
    while (!pending.empty()) {
        std::vector<const Polygon2D*> left;
        for (const Polygon2D* h : pending)
            if (!BridgeHole(*h))
                left.push_back(h);
        if (left.size() == pending.size())
            break;
        pending = std::move(left);
    }
    return static_cast<int>(pending.size());
}

bool Polygon2D::BridgeHole(const Polygon2D& hole)
{
    if (points.empty())
        return false;
    const bool sameSense = IsCounterClockwise() == hole.IsCounterClockwise();
    for (int k = GetCount() - 1; k >= 0; --k) {
        const Point2D& w = *points[static_cast<size_t>(k)];
        const int si = hole.NearestPointIndex(w.x, w.y);
        const Point2D s = *hole.points[static_cast<size_t>(si)];
        const int pi = NearestPointIndex(s.x, s.y);
        const Point2D p = *points[static_cast<size_t>(pi)];
        if (IntersectsSegment(p, s, false))
            continue;
        bool blocked = false;
        for (const Polygon2D* other : inner)
            if (other->nestState == kNestHole && other->IntersectsSegment(p, s, false)) {
                blocked = true;
                break;
            }
        if (blocked)
            continue;

        // p, s, the rest of the hole against this outline's sense, s, p.
        const int m = hole.GetCount();
        std::vector<std::unique_ptr<Point2D>> bridge;
        bridge.reserve(static_cast<size_t>(m) + 2);
        bridge.push_back(std::make_unique<Point2D>(s));
        for (int step = 1; step < m; ++step) {
            const int index = sameSense ? (si - step + m) % m : (si + step) % m;
            bridge.push_back(std::make_unique<Point2D>(*hole.points[static_cast<size_t>(index)]));
        }
        bridge.push_back(std::make_unique<Point2D>(s));
        bridge.push_back(std::make_unique<Point2D>(p));
        points.insert(points.begin() + pi + 1, std::make_move_iterator(bridge.begin()),
                      std::make_move_iterator(bridge.end()));
        return true;
    }
    return false;
}

bool Polygon2D::TriangulateWorking(std::vector<Facet2D>& out)
{
    if (points.size() < 3)
        return false;
    bool ok = false;
    if (SplitAtSelfIntersection(out, ok))
        return ok;
    return ClipEars(out);
}

bool Polygon2D::SplitAtSelfIntersection(std::vector<Facet2D>& out, bool& ok)
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        const Point2D& a = *points[static_cast<size_t>(i)];
        const Point2D& b = *points[static_cast<size_t>(NextIndex(i))];
        for (int j = i + 1; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            const Point2D& c = *points[static_cast<size_t>(j)];
            const Point2D& d = *points[static_cast<size_t>(NextIndex(j))];
            Point2D crossing;
            if (!BoxesOverlap(a, b, c, d) || !IntersectSegments2D(a, b, c, d, false, &crossing))
                continue;
            // Two loops meet at the crossing: 0..i, X, j+1..end and X, i+1..j.
            // Each is smaller than this one, so the recursion ends.
            Polygon2D first;
            Polygon2D second;
            for (int k = 0; k <= i; ++k)
                first.AddPoint(points[static_cast<size_t>(k)]->x, points[static_cast<size_t>(k)]->y);
            first.AddPoint(crossing.x, crossing.y);
            for (int k = j + 1; k < n; ++k)
                first.AddPoint(points[static_cast<size_t>(k)]->x, points[static_cast<size_t>(k)]->y);
            second.AddPoint(crossing.x, crossing.y);
            for (int k = i + 1; k <= j; ++k)
                second.AddPoint(points[static_cast<size_t>(k)]->x, points[static_cast<size_t>(k)]->y);
            const bool firstOk = first.TriangulateWorking(out);
            const bool secondOk = second.TriangulateWorking(out);
            ok = firstOk && secondOk;
            return true;
        }
    }
    return false;
}

bool Polygon2D::ClipEars(std::vector<Facet2D>& out)
{
    auto at = [this](int i) -> const Point2D& { return *points[static_cast<size_t>(i)]; };
    while (GetCount() >= 4) {
        const bool sense = IsCounterClockwise();
        int e = IndexOf(LeftmostPoint());
        const int startCount = GetCount();
        int rejected = 0;
        for (;;) {
            const int n = NextIndex(e);
            const int p = PrevIndex(e);
            Facet2D ear;
            ear.Set(&at(e), &at(n), &at(p));
            bool isEar = ear.IsCounterClockwise() == sense;
            for (int i = 0; isEar && i < GetCount(); ++i)
                if (i != e && i != n && i != p && ear.Contains(at(i)))
                    isEar = false;
            for (int i = n; isEar && i != p; i = NextIndex(i)) {
                const Point2D& from = at(i);
                const Point2D& to = at(NextIndex(i));
                if (IntersectSegments2D(from, to, at(e), at(n), false) ||
                    IntersectSegments2D(from, to, at(p), at(e), false) ||
                    IntersectSegments2D(from, to, at(p), at(n), false))
                    isEar = false;
            }
            if (isEar) {
                ear.SetOrientation(true);
                out.push_back(ear);
                const Point2D* nPoint = &at(n);
                const Point2D* pPoint = &at(p);
                points.erase(points.begin() + e);
                // A spike left behind (P between two copies of one point) goes too.
                const int pIndex = IndexOf(pPoint);
                if (points[static_cast<size_t>(PrevIndex(pIndex))]->IsEqual(*nPoint))
                    points.erase(points.begin() + pIndex);
                break;
            }
            if (++rejected >= startCount)
                return false;
            e = p;
        }
    }
    if (GetCount() == 3) {
        Facet2D last;
        last.SetOriented(&at(0), &at(1), &at(2), true);
        out.push_back(last);
    }
    return true;
}

} // namespace kx
