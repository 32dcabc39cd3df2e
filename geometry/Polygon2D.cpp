#include "geometry/Polygon2D.h"

#include "common/Tolerance.h"
#include "geometry/TransformationMatrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <vector>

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
[[gnu::noinline]] int ExactSignedAreaSign(const Point2D& v0, const Point2D& v1, const Point2D& v2)
{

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

// SignedAreaSign where the floating-point answer is certain, else 0.
inline int SureSignedAreaSign(const Point2D& v0, const Point2D& v1, const Point2D& v2)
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
    return 0;
}

inline int SignedAreaSign(const Point2D& v0, const Point2D& v1, const Point2D& v2)
{
    const int sure = SureSignedAreaSign(v0, v1, v2);
    if (sure != 0)
        return sure;
    // No area, and no need of the exact sum: both products of the
    // determinant have a factor that is exactly zero (two points in one
    // place, as at the ends of a bridge, or all three on one horizontal or
    // vertical line, as the points of holes in a row often are), or v0 and
    // v1 share their place.
    if (((v1.y == v2.y || v0.x == v2.x) && (v1.x == v2.x || v0.y == v2.y)) || (v0.x == v1.x && v0.y == v1.y))
        return 0;
    return ExactSignedAreaSign(v0, v1, v2);
}

inline bool BoxesOverlap(const Point2D& a, const Point2D& b, const Point2D& c, const Point2D& d)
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

// ------------------------------------------------------------ triangulation
//
// The outline is copied into a plain loop of points, its holes are bridged
// in, the loop is split where it crosses itself, and each simple loop is cut
// into ears. The ear search finds the points near a candidate ear through a
// k-d tree, so that the work grows about as n log n, not as n squared.

namespace {

// Loops, the ring of points and the lists of cells run to millions of
// entries, each touched first as it is filled: they are kept in large pages
// (see HugePages.h).
using Loop = HugePageVector<Point2D>;

bool SamePlace(const Point2D& a, const Point2D& b) { return a.x == b.x && a.y == b.y; }

// Twice the signed area of a closed loop: positive when it runs
// counter-clockwise.
double LoopDoubleArea(const Loop& w)
{
    if (w.size() < 3)
        return 0.0;
    const Point2D& o = w.front();
    double sum = 0.0;
    for (std::size_t i = 1; i + 1 < w.size(); ++i)
        sum += (w[i].x - o.x) * (w[i + 1].y - o.y) - (w[i + 1].x - o.x) * (w[i].y - o.y);
    return sum;
}

// The polygon's points without a point that repeats the one before it (the
// first counting as after the last): such a point adds an edge of no length.
Loop LoopOf(const std::vector<std::unique_ptr<Point2D>>& points)
{
    Loop w;
    w.reserve(points.size());
    for (const auto& p : points)
        if (w.empty() || !SamePlace(w.back(), *p))
            w.push_back(*p);
    while (w.size() > 1 && SamePlace(w.back(), w.front()))
        w.pop_back();
    return w;
}

// +1 for counter-clockwise, -1 for clockwise.
int SenseOf(const Loop& w) { return LoopDoubleArea(w) < 0.0 ? -1 : 1; }

// Does the direction from v toward s point into the polygon at corner v
// (a before, b after it, the polygon running in sense)? Directions along an
// edge do not.
bool PointsIntoCorner(const Point2D& a, const Point2D& v, const Point2D& b, const Point2D& s, int sense)
{
    const int turn = SignedAreaSign(a, v, b) * sense;
    const int leftOfIncoming = SignedAreaSign(a, v, s) * sense;
    const int leftOfOutgoing = SignedAreaSign(v, b, s) * sense;
    if (turn >= 0)
        return leftOfIncoming > 0 && leftOfOutgoing > 0;
    return leftOfIncoming > 0 || leftOfOutgoing > 0;
}

// True when segment a-b meets the bridge p-s anywhere but at p or s alone:
// a crossing, an end of a-b lying on the bridge, or an overlap along it.
bool TouchesBridge(const Point2D& p, const Point2D& s, const Point2D& a, const Point2D& b)
{
    if (!BoxesOverlap(p, s, a, b))
        return false;
    const int o1 = SignedAreaSign(p, s, a);
    const int o2 = SignedAreaSign(p, s, b);
    if (o1 * o2 > 0)
        return false;
    const int o3 = SignedAreaSign(a, b, p);
    const int o4 = SignedAreaSign(a, b, s);
    if (o3 * o4 > 0)
        return false;
    if (o1 != 0 || o2 != 0)
        return o3 != 0 && o4 != 0;  // a single meeting point: harmless only at p or s
    // On one line: harmful when they share more than a point.
    const double dx = s.x - p.x;
    const double dy = s.y - p.y;
    const double length = dx * dx + dy * dy;
    const double ta = (a.x - p.x) * dx + (a.y - p.y) * dy;
    const double tb = (b.x - p.x) * dx + (b.y - p.y) * dy;
    return std::min(std::max(ta, tb), length) > std::max(std::min(ta, tb), 0.0);
}

// The hole being bridged is tested first: a bridge that runs into its own
// hole is the usual reason to refuse one.
bool BridgeIsClear(const Point2D& p, const Point2D& s, const Loop& hole, const Loop& work,
                   const std::vector<Loop>& holes)
{
    const auto loopTouches = [&](const Loop& loop) {
        const Point2D* a = &loop.back();
        for (const Point2D& b : loop) {
            if (TouchesBridge(p, s, *a, b))
                return true;
            a = &b;
        }
        return false;
    };
    if (loopTouches(hole) || loopTouches(work))
        return false;
    for (const Loop& h : holes)
        if (&h != &hole && loopTouches(h))
            return false;
    return true;
}

std::size_t NearestIndex(const Loop& w, const Point2D& q)
{
    std::size_t best = 0;
    double bestDistance = kLargest;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double dx = w[i].x - q.x;
        const double dy = w[i].y - q.y;
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Joins the hole to the loop by the bridge p - hole[si]: the loop then runs
// ..., p, s, the rest of the hole against the loop's sense, s, p, ... . Where
// p stands more than once (an earlier bridge ends there) the bridge leaves
// from the copy whose corner it enters; false when no copy's corner takes it.
bool InsertBridge(Loop& work, int sense, const Point2D& p, const Loop& hole, std::size_t si)
{
    const std::size_t n = work.size();
    const std::size_t m = hole.size();
    const Point2D s = hole[si];
    std::size_t at = n;
    for (std::size_t i = 0; i < n && at == n; ++i)
        if (SamePlace(work[i], p) && PointsIntoCorner(work[(i + n - 1) % n], p, work[(i + 1) % n], s, sense))
            at = i;
    if (at == n)
        return false;
    const bool sameSense = SenseOf(hole) == sense;
    Loop bridge;
    bridge.reserve(m + 2);
    bridge.push_back(s);
    for (std::size_t step = 1; step < m; ++step)
        bridge.push_back(hole[sameSense ? (si + m - step) % m : (si + step) % m]);
    bridge.push_back(s);
    bridge.push_back(p);
    work.insert(work.begin() + static_cast<std::ptrdiff_t>(at + 1), bridge.begin(), bridge.end());
    return true;
}

// Bridges a hole into the working loop: for the points of the loop from the
// last to the first, s is the hole's point nearest to it and p the loop's
// point nearest to s; the first bridge p-s that touches no edge but at its
// ends is taken. Only the first point s is tried: each try looks at every
// point of the loop, and the ray below finds a bridge in one such look.
bool BridgeHole(Loop& work, int sense, const Loop& hole, const std::vector<Loop>& holes)
{
    constexpr int kTries = 1;
    const std::size_t m = hole.size();
    std::vector<bool> tried(m, false);  // p follows from s, so each s is tried once
    int tries = 0;
    for (std::size_t k = work.size(); k-- > 0 && tries < kTries;) {
        const std::size_t si = NearestIndex(hole, work[k]);
        if (tried[si])
            continue;
        tried[si] = true;
        ++tries;
        const Point2D s = hole[si];
        const Point2D p = work[NearestIndex(work, s)];
        // A bridge into the hole itself is refused at once.
        const Point2D& before = hole[(si + m - 1) % m];
        const Point2D& after = hole[(si + 1) % m];
        if (PointsIntoCorner(before, s, after, p, SenseOf(hole)))
            continue;
        if (BridgeIsClear(p, s, hole, work, holes) && InsertBridge(work, sense, p, hole, si))
            return true;
    }
    return false;
}

// The loop point a bridge from s runs to, once a ray in -x from s has hit
// the loop at hit on an edge whose end on the left is end: end, unless loop
// points lie in the triangle s, hit, end (on its boundary too), and then
// the one of those seen from s under the least angle to the ray, the
// nearest of equal ones.
class BridgeEnd {
public:
    BridgeEnd(const Point2D& s, const Point2D& hit, const Point2D& end)
        : s(s), hit(hit), end(end), x0(std::min(hit.x, end.x)), y0(std::min(s.y, end.y)), y1(std::max(s.y, end.y)),
          turn(SamePlace(hit, end) ? 0 : SignedAreaSign(s, hit, end)), m(end)
    {
    }
    // False when the ray hit a point: nothing can hide it.
    bool CanBeHidden() const { return turn != 0; }
    void Offer(const Point2D& v)
    {
        if (v.x < x0 || v.x > s.x || v.y < y0 || v.y > y1 || SamePlace(v, end))
            return;
        if (SignedAreaSign(s, hit, v) * turn < 0 || SignedAreaSign(hit, end, v) * turn < 0 ||
            SignedAreaSign(end, s, v) * turn < 0)
            return;
        const double dx = s.x - v.x;
        const double dy = std::fabs(v.y - s.y);
        // Less angle: dy / dx smaller; equal angle: nearer.
        if (!found || dy * bestDx < bestDy * dx || (dy * bestDx == bestDy * dx && dx < bestDx)) {
            found = true;
            bestDx = dx;
            bestDy = dy;
            m = v;
        }
    }
    const Point2D& Get() const { return m; }

    const Point2D s, hit, end;
    // The box of the triangle: only points in it are looked at.
    const double x0, y0, y1;

private:
    const int turn;
    Point2D m;
    double bestDx = 0.0, bestDy = 0.0;
    bool found = false;
};

// Bridges a hole that the nearest-point rule could not: from the hole's
// leftmost point s a ray runs in -x to the nearest edge of the loop; the end
// m of that edge on the left is seen from s unless loop points lie in the
// triangle of s, the hit and m, and then the one of those seen under the
// least angle to the ray (the nearest of equal ones) is. A hole not bridged
// yet may stand in the way: the bridge is then refused, to be tried again
// once the holes to the left of s have been bridged.
bool BridgeHoleByRay(Loop& work, int sense, const Loop& hole, const std::vector<Loop>& holes)
{
    std::size_t si = 0;
    for (std::size_t i = 1; i < hole.size(); ++i)
        if (hole[i].x < hole[si].x || (hole[i].x == hole[si].x && hole[i].y < hole[si].y))
            si = i;
    const Point2D s = hole[si];
    const std::size_t n = work.size();
    // The ray meets the loop at a point of it (which the ray may merely
    // touch, as where it runs on along an edge's line past the edge's end)
    // or inside an edge; at the same place the point wins.
    double hitX = -kLargest;
    std::size_t edge = n;
    bool atPoint = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2D& a = work[i];
        const Point2D& b = work[i + 1 == n ? 0 : i + 1];
        if (a.y == s.y) {
            if (a.x <= s.x && (a.x > hitX || (a.x == hitX && !atPoint))) {
                hitX = a.x;
                edge = i;
                atPoint = true;
            }
            continue;
        }
        if (!((a.y < s.y && s.y < b.y) || (b.y < s.y && s.y < a.y)))
            continue;
        const double x = a.x + (s.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x <= s.x && x > hitX) {
            hitX = x;
            edge = i;
            atPoint = false;
        }
    }
    if (edge == n)
        return false;
    const Point2D& a = work[edge];
    const Point2D& b = work[edge + 1 == n ? 0 : edge + 1];
    const Point2D end = atPoint ? a : (a.x < b.x ? a : b);
    BridgeEnd bridgeEnd(s, Point2D(hitX, s.y), end);
    if (bridgeEnd.CanBeHidden())
        for (const Point2D& v : work)
            bridgeEnd.Offer(v);
    const Point2D m = bridgeEnd.Get();
    return BridgeIsClear(m, s, hole, work, holes) && InsertBridge(work, sense, m, hole, si);
}

// The box of the points of some loops.
struct LoopBox {
    void Add(const Loop& w)
    {
        for (const Point2D& p : w) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    double x0 = kLargest, y0 = kLargest, x1 = -kLargest, y1 = -kLargest;
};

// A uniform grid of square cells over a box, about the given number of
// them; points outside the box fall into the border cells.
struct GridFrame {
    GridFrame(const LoopBox& box, double cells)
    {
        ox = box.x0;
        oy = box.y0;
        const double width = box.x1 - box.x0, height = box.y1 - box.y0;
        cell = std::sqrt(width * height / cells);
        if (!(cell > 0.0) || !std::isfinite(cell))
            cell = std::max(width, height) / cells;
        if (!(cell > 0.0) || !std::isfinite(cell)) {
            cell = 1.0;
            return;
        }
        cols = static_cast<int>(std::min(width / cell, cells)) + 1;
        rows = static_cast<int>(std::min(height / cell, cells)) + 1;
    }

    // Cells of the given size, wrapped round onto a square of wrap by wrap
    // cells: cells wrap cells apart in a row or a column share one place.
    // Along a long loop a uniform grid of about as many cells as points
    // holds the square root of their number in each cell it crosses; cells
    // about as long as the edges hold a few each, and the wrapping keeps
    // their number that of the edges, whatever their size.
    static GridFrame Wrapped(const LoopBox& box, double cellSize, int wrap)
    {
        GridFrame frame(box, 1.0);
        const double width = box.x1 - box.x0, height = box.y1 - box.y0;
        // No finer than rounding can place a point in its cell.
        const double cell = std::max(cellSize, std::max(width, height) / (1 << 24));
        if (!(cell > 0.0) || !std::isfinite(cell))
            return frame;
        frame.cell = cell;
        frame.cols = static_cast<int>(width / cell) + 1;
        frame.rows = static_cast<int>(height / cell) + 1;
        frame.wrap = std::max(1, wrap);
        return frame;
    }

    int Column(double x) const { return std::clamp(static_cast<int>(std::floor((x - ox) / cell)), 0, cols - 1); }
    int Row(double y) const { return std::clamp(static_cast<int>(std::floor((y - oy) / cell)), 0, rows - 1); }
    std::size_t Cells() const
    {
        return wrap > 0 ? static_cast<std::size_t>(wrap) * static_cast<std::size_t>(wrap)
                        : static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    }
    std::size_t CellOf(int row, int column) const
    {
        if (wrap > 0)
            return static_cast<std::size_t>(row % wrap) * static_cast<std::size_t>(wrap) +
                   static_cast<std::size_t>(column % wrap);
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(column);
    }

    double ox = 0.0, oy = 0.0, cell = 1.0;
    int cols = 1, rows = 1;
    int wrap = 0;  // 0: not wrapped
};

// Calls f with every cell of the frame that the segment a-b passes through
// (with a small margin); each cell once (in a wrapped frame, a place may
// come more than once).
template <class F>
void ForSegmentCells(const GridFrame& frame, const Point2D& a, const Point2D& b, F&& f)
{
    const double margin = frame.cell * 1e-6;
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    const int r0 = frame.Row(y0 - margin), r1 = frame.Row(y1 + margin);
    for (int r = r0; r <= r1; ++r) {
        double xa = x0, xb = x1;
        if (a.y != b.y) {
            // The part of the edge within this row.
            const double ylo = std::clamp(frame.oy + r * frame.cell, y0, y1);
            const double yhi = std::clamp(frame.oy + (r + 1) * frame.cell, y0, y1);
            const double slope = (b.x - a.x) / (b.y - a.y);
            xa = a.x + (ylo - a.y) * slope;
            xb = a.x + (yhi - a.y) * slope;
            if (xa > xb)
                std::swap(xa, xb);
            xa = std::max(xa, x0);
            xb = std::min(xb, x1);
        }
        const int c0 = frame.Column(xa - margin), c1 = frame.Column(xb + margin);
        for (int c = c0; c <= c1; ++c)
            f(frame.CellOf(r, c));
    }
}

// Items listed by the cells of a grid, all in one array: a cell's items
// follow those of the cell before it. Built in two passes over the items
// (count, then place), with no array but the two it keeps, as these lists
// run to millions of items and fresh memory is slow to touch.
template <class T>
class CellLists {
public:
    // each(put) calls put(cell, item) for every item in every cell it
    // belongs to, the same way each time it is called.
    template <class G>
    void Build(std::size_t cells, G&& each)
    {
        start_.assign(cells + 1, 0);
        each([&](std::size_t c, const T&) { ++start_[c + 1]; });
        for (std::size_t c = 1; c <= cells; ++c)
            start_[c] += start_[c - 1];
        items_.resize(start_[cells]);
        // Each cell's start runs on to the next cell's start as it fills,
        // and is then moved back.
        each([&](std::size_t c, const T& item) { items_[start_[c]++] = item; });
        for (std::size_t c = cells; c > 0; --c)
            start_[c] = start_[c - 1];
        start_[0] = 0;
    }

    template <class F>
    void ForEachIn(std::size_t c, F&& f) const
    {
        for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k)
            f(items_[k]);
    }

private:
    HugePageVector<std::uint32_t> start_;
    HugePageVector<T> items_;
};

// The edges of a loop sorted into a uniform grid, each into every cell it
// passes through (with a small margin), for the crossing search.
class EdgeGrid {
public:
    // Cells about twice as long as the edges on average.
    explicit EdgeGrid(const Loop& w)
        : w_(w), frame_(GridFrame::Wrapped(BoxOf(w), 2.0 * MeanEdgeLength(w),
                                           static_cast<int>(std::ceil(std::sqrt(2.0 * w.size())))))
    {
        cells_.Build(frame_.Cells(), [&](auto&& put) {
            for (std::size_t i = 0; i < w.size(); ++i)
                ForCells(i, [&](std::size_t c) { put(c, static_cast<int>(i)); });
        });
    }

    // Calls f with every edge sharing a cell with edge i (some more than
    // once).
    template <class F>
    void ForEachNear(std::size_t i, F&& f) const
    {
        ForCells(i, [&](std::size_t c) { cells_.ForEachIn(c, [&](int j) { f(static_cast<std::size_t>(j)); }); });
    }

private:
    static double MeanEdgeLength(const Loop& w)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const Point2D& b = w[i + 1 == w.size() ? 0 : i + 1];
            sum += std::hypot(b.x - w[i].x, b.y - w[i].y);
        }
        return w.empty() ? 0.0 : sum / static_cast<double>(w.size());
    }
    static LoopBox BoxOf(const Loop& w)
    {
        LoopBox box;
        box.Add(w);
        return box;
    }
    template <class F>
    void ForCells(std::size_t i, F&& f) const
    {
        ForSegmentCells(frame_, w_[i], w_[i + 1 == w_.size() ? 0 : i + 1], f);
    }

    const Loop& w_;
    GridFrame frame_;
    CellLists<int> cells_;
};

// Bridges holes into an outline in one sweep from the left: holes taken by
// their leftmost points, each joined along a ray in -x from that point (see
// BridgeHoleByRay) to the loop built so far, which no hole still to come can
// reach across. The loop is a ring of nodes, so that a bridge costs the
// points of its hole only; the points and edges of the outline, of every
// hole and of the bridges sit in the cells of one uniform grid, so that the
// ray, the look for points that hide the bridge's end and the check that
// nothing touches the bridge look only at the cells they pass.
class HoleBridger {
public:
    HoleBridger(const Loop& outline, const std::vector<Loop>& holes, int sense)
        : holes_(holes), sense_(sense), bridged_(holes.size(), 0)
    {
        LoopBox box;
        box.Add(outline);
        std::size_t total = outline.size();
        for (const Loop& h : holes) {
            box.Add(h);
            total += h.size();
        }
        frame_ = GridFrame(box, std::max(1.0, total / 2.0));
        nodes_.reserve(total + 2 * holes.size());
        AddRing(outline, -1);
        for (std::size_t h = 0; h < holes.size(); ++h) {
            holeStart_.push_back(static_cast<int>(nodes_.size()));
            AddRing(holes[h], static_cast<int>(h));
        }
        // Every node and every edge (from a node to the next) in its cells.
        const int n = static_cast<int>(nodes_.size());
        points_.Build(frame_.Cells(), [&](auto&& put) {
            for (int i = 0; i < n; ++i)
                put(CellOf(At(i).p), i);
        });
        edges_.Build(frame_.Cells(), [&](auto&& put) {
            for (int i = 0; i < n; ++i)
                ForSegmentCells(frame_, At(i).p, At(At(i).next).p,
                                [&](std::size_t c) { put(c, EdgeRef{i, At(i).next}); });
        });
    }

    // The hole's leftmost point, least y among equal x.
    static std::size_t LeftmostIndex(const Loop& hole)
    {
        std::size_t si = 0;
        for (std::size_t i = 1; i < hole.size(); ++i)
            if (hole[i].x < hole[si].x || (hole[i].x == hole[si].x && hole[i].y < hole[si].y))
                si = i;
        return si;
    }

    // False, the loop unchanged, when the ray finds no edge or the bridge is
    // not clear.
    bool Bridge(std::size_t h)
    {
        const Loop& hole = holes_[h];
        const std::size_t si = LeftmostIndex(hole);
        const Point2D s = hole[si];
        Point2D end, hit;
        if (!CastRay(s, end, hit))
            return false;
        const Point2D m = VisibleEnd(s, hit, end);
        if (!IsClear(m, s))
            return false;
        return Join(m, h, si);
    }

    // The loop from the outline's first point on.
    Loop Result() const
    {
        Loop w;
        if (nodes_.empty())
            return w;
        w.reserve(nodes_.size());
        int i = 0;
        do {
            w.push_back(nodes_[static_cast<std::size_t>(i)].p);
            i = nodes_[static_cast<std::size_t>(i)].next;
        } while (i != 0 && w.size() <= nodes_.size());
        return w;
    }

private:
    struct Node {
        Point2D p;
        int prev, next;
        int owner;  // -1 the outline or a copy made by a bridge, else the hole
    };
    // An edge from node a to node b, which keep their places.
    struct EdgeRef {
        int a, b;
    };

    void AddRing(const Loop& ring, int owner)
    {
        const int first = static_cast<int>(nodes_.size());
        const int m = static_cast<int>(ring.size());
        for (int k = 0; k < m; ++k)
            nodes_.push_back({ring[static_cast<std::size_t>(k)], first + (k + m - 1) % m, first + (k + 1) % m, owner});
    }
    const Node& At(int i) const { return nodes_[static_cast<std::size_t>(i)]; }
    std::size_t CellOf(const Point2D& p) const { return frame_.CellOf(frame_.Row(p.y), frame_.Column(p.x)); }
    bool InLoop(int owner) const { return owner < 0 || bridged_[static_cast<std::size_t>(owner)] != 0; }

    template <class F>
    void ForPointsIn(std::size_t c, F&& f) const
    {
        points_.ForEachIn(c, f);
        if (const auto more = extraPoints_.find(c); more != extraPoints_.end())
            for (const int i : more->second)
                f(i);
    }
    // f(a, b, owner) for every edge a-b in the cell.
    template <class F>
    void ForEdgesIn(std::size_t c, F&& f) const
    {
        const auto call = [&](const EdgeRef& e) { f(At(e.a).p, At(e.b).p, At(e.a).owner); };
        edges_.ForEachIn(c, call);
        if (const auto more = extraEdges_.find(c); more != extraEdges_.end())
            for (const EdgeRef& e : more->second)
                call(e);
    }

    // The loop's nearest meeting with the ray in -x from s, as
    // BridgeHoleByRay finds it: the cells of s's row from s leftwards, until
    // no cell further left can hold a nearer one.
    bool CastRay(const Point2D& s, Point2D& end, Point2D& hit) const
    {
        double hitX = -kLargest;
        bool found = false;
        bool atPoint = false;
        const auto point = [&](const Point2D& a) {
            if (a.y == s.y && a.x <= s.x && (a.x > hitX || (a.x == hitX && !atPoint))) {
                hitX = a.x;
                end = a;
                atPoint = true;
                found = true;
            }
        };
        const int row = frame_.Row(s.y);
        const double margin = frame_.cell * 1e-6;
        for (int c = frame_.Column(s.x); c >= 0; --c) {
            ForEdgesIn(frame_.CellOf(row, c), [&](const Point2D& a, const Point2D& b, int owner) {
                if (!InLoop(owner))
                    return;
                if (a.y == s.y || b.y == s.y) {
                    point(a);
                    point(b);
                    return;
                }
                if (!((a.y < s.y && s.y < b.y) || (b.y < s.y && s.y < a.y)))
                    return;
                const double x = a.x + (s.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x <= s.x && x > hitX) {
                    hitX = x;
                    end = a.x < b.x ? a : b;
                    atPoint = false;
                    found = true;
                }
            });
            if (found && frame_.ox + c * frame_.cell < hitX - margin)
                break;
        }
        hit = Point2D(hitX, s.y);
        return found;
    }

    // The end of the hit edge, or the loop point in the triangle s, hit,
    // end (its boundary too) seen under the least angle to the ray, the
    // nearest of equal ones.
    Point2D VisibleEnd(const Point2D& s, const Point2D& hit, const Point2D& end) const
    {
        BridgeEnd bridgeEnd(s, hit, end);
        if (!bridgeEnd.CanBeHidden())
            return end;
        const int c0 = frame_.Column(bridgeEnd.x0), c1 = frame_.Column(s.x);
        for (int r = frame_.Row(bridgeEnd.y0), r1 = frame_.Row(bridgeEnd.y1); r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                ForPointsIn(frame_.CellOf(r, c), [&](int i) {
                    const Node& node = nodes_[static_cast<std::size_t>(i)];
                    if (InLoop(node.owner))
                        bridgeEnd.Offer(node.p);
                });
        return bridgeEnd.Get();
    }

    // No edge of the outline, of any hole or of a bridge touches p-s but at
    // p or s alone.
    bool IsClear(const Point2D& p, const Point2D& s) const
    {
        bool clear = true;
        ForSegmentCells(frame_, p, s, [&](std::size_t c) {
            if (clear)
                ForEdgesIn(c, [&](const Point2D& a, const Point2D& b, int) {
                    clear = clear && !TouchesBridge(p, s, a, b);
                });
        });
        return clear;
    }

    // Joins hole h by the bridge p - hole[si], as InsertBridge does: the
    // loop runs ..., p, s, the rest of the hole against the loop's sense,
    // s, p, ... from the copy of p whose corner the bridge enters.
    bool Join(const Point2D& p, std::size_t h, std::size_t si)
    {
        int at = -1;
        const Point2D& s = holes_[h][si];
        ForPointsIn(CellOf(p), [&](int i) {
            const Node& v = nodes_[static_cast<std::size_t>(i)];
            if ((at < 0 || i < at) && InLoop(v.owner) && SamePlace(v.p, p) &&
                PointsIntoCorner(nodes_[static_cast<std::size_t>(v.prev)].p, p,
                                 nodes_[static_cast<std::size_t>(v.next)].p, s, sense_))
                at = i;
        });
        if (at < 0)
            return false;
        const int first = holeStart_[h];
        const int m = static_cast<int>(holes_[h].size());
        // The hole runs against the loop's sense: one that runs with it is
        // turned round.
        if (SenseOf(holes_[h]) == sense_)
            for (int k = first; k < first + m; ++k)
                std::swap(nodes_[static_cast<std::size_t>(k)].prev, nodes_[static_cast<std::size_t>(k)].next);
        const int sNode = first + static_cast<int>(si);
        const int before = nodes_[static_cast<std::size_t>(sNode)].prev;
        const int after = nodes_[static_cast<std::size_t>(at)].next;
        const int sCopy = static_cast<int>(nodes_.size());
        const int pCopy = sCopy + 1;
        nodes_.push_back({s, before, pCopy, -1});
        nodes_.push_back({p, sCopy, after, -1});
        nodes_[static_cast<std::size_t>(before)].next = sCopy;
        nodes_[static_cast<std::size_t>(after)].prev = pCopy;
        nodes_[static_cast<std::size_t>(at)].next = sNode;
        nodes_[static_cast<std::size_t>(sNode)].prev = at;
        extraPoints_[CellOf(s)].push_back(sCopy);
        extraPoints_[CellOf(p)].push_back(pCopy);
        ForSegmentCells(frame_, p, s, [&](std::size_t c) { extraEdges_[c].push_back({pCopy, sCopy}); });
        bridged_[h] = 1;
        return true;
    }

    const std::vector<Loop>& holes_;
    int sense_;
    std::vector<unsigned char> bridged_;
    GridFrame frame_{LoopBox(), 1.0};
    HugePageVector<Node> nodes_;
    std::vector<int> holeStart_;
    CellLists<int> points_;
    CellLists<EdgeRef> edges_;
    std::unordered_map<std::size_t, std::vector<int>> extraPoints_;
    std::unordered_map<std::size_t, std::vector<EdgeRef>> extraEdges_;
};

// The first crossing in edge order: the least i, then the least later j,
// whose edges (i, i+1) and (j, j+1) cross away from their ends.
bool FindFirstCrossing(const Loop& w, std::size_t& iOut, std::size_t& jOut, Point2D& crossing)
{
    const std::size_t n = w.size();
    if (n < 4)
        return false;
    const EdgeGrid grid(w);
    for (std::size_t i = 0; i < n; ++i) {
        const Point2D& a = w[i];
        const Point2D& b = w[i + 1 == n ? 0 : i + 1];
        std::size_t best = n;
        grid.ForEachNear(i, [&](std::size_t j) {
            // Neighbouring edges meet at their common point only.
            if (j <= i + 1 || j >= best || (i == 0 && j == n - 1))
                return;
            const Point2D& c = w[j];
            const Point2D& d = w[j + 1 == n ? 0 : j + 1];
            Point2D x;
            if (BoxesOverlap(a, b, c, d) && IntersectSegments2D(a, b, c, d, false, &x)) {
                best = j;
                crossing = x;
            }
        });
        if (best < n) {
            iOut = i;
            jOut = best;
            return true;
        }
    }
    return false;
}

// Ear clipping of one loop. Points sit in a ring (prev, next). Only a point
// that does not turn convex (a reflex or straight corner) or that shares its
// place with another point can block an ear of a simple loop: if any point
// lies in an ear, the one farthest from the ear's base does, and that one is
// not convex. Those candidates sit in a k-d tree, whose boxes follow the
// points where they crowd along the outline (a uniform grid would hold the
// square root of their number in each cell the outline crosses); clipping
// only makes corners more convex, so the candidates thin out: a clipped one
// leaves the tree at once, and those that have turned convex leave it
// whenever half of the candidates have gone; the boxes shrink to the
// candidates left. An ear test thus looks at the candidates near the ear,
// not at every point under its box.
class EarClipper {
public:
    explicit EarClipper(const Loop& w) : n_(static_cast<int>(w.size())), remaining_(n_)
    {
        nodes_.resize(w.size());
        for (int i = 0; i < n_; ++i) {
            Node& v = nodes_[static_cast<std::size_t>(i)];
            v.p = w[static_cast<std::size_t>(i)];
            v.prev = i == 0 ? n_ - 1 : i - 1;
            v.next = i + 1 == n_ ? 0 : i + 1;
        }
        area_ = LoopDoubleArea(w);
        sense_ = area_ < 0.0 ? -1 : 1;
        // Points that share their place with another keep blocking whatever
        // their corners do. The places are sorted in the array the tree is
        // built in, which is long enough for all of them.
        items_.resize(w.size());
        for (int i = 0; i < n_; ++i)
            items_[static_cast<std::size_t>(i)] = {w[static_cast<std::size_t>(i)].x, w[static_cast<std::size_t>(i)].y, i};
        std::sort(items_.begin(), items_.end(),
                  [](const Item& u, const Item& v) { return u.x < v.x || (u.x == v.x && u.y < v.y); });
        shared_.assign(static_cast<std::size_t>(n_), 0);
        for (std::size_t k = 1; k < items_.size(); ++k)
            if (items_[k - 1].x == items_[k].x && items_[k - 1].y == items_[k].y)
                shared_[static_cast<std::size_t>(items_[k - 1].node)] = shared_[static_cast<std::size_t>(items_[k].node)] = 1;
        removed_.assign(static_cast<std::size_t>(n_), 0);
        slot_.assign(static_cast<std::size_t>(n_), -1);
        leaf_.resize(static_cast<std::size_t>(n_));
        BuildTree();
    }

    // False when a full turn round the loop finds no ear.
    bool Run(HugePageVector<Facet2D>& out)
    {
        if (n_ < 3 || area_ == 0.0)
            return false;
        out.reserve(out.size() + static_cast<std::size_t>(n_ - 2));
        int ear = 0;
        int stop = ear;
        while (remaining_ > 2) {
            const int p = At(ear).prev;
            const int n = At(ear).next;
            if (IsEar(p, ear, n)) {
                Facet2D t;
                t.Set(&At(ear).p, &At(n).p, &At(p).p);
                t.SetOrientation(true);
                out.push_back(t);
                Remove(ear);
                // Go on past the ear's far corner: fewer slivers. A near
                // corner that was not convex before (the end of a concave
                // run, which only clipping from its ends opens up) is
                // tried again first, so that the run goes in one turn
                // round the loop rather than one corner a turn.
                const int q = Tidy(p);
                const int v = Tidy(At(q).next);
                ear = remaining_ > 2 ? At(v).next : v;
                if (remaining_ > 2 && !removed_[static_cast<std::size_t>(q)] && At(q).flatPrev >= 0)
                    ear = q;
                stop = ear;
                if (2 * LiveCandidates() < gridCandidates_)
                    Prune();
                continue;
            }
            ear = n;
            if (ear == stop)
                return false;
        }
        return true;
    }

private:
    struct Node {
        Point2D p;
        int prev = -1, next = -1;
        // The neighbours with which the corner was last found not convex.
        int flatPrev = -1, flatNext = -1;
    };
    // A k-d tree over the candidates: each node's box holds its items
    // [begin, end); an inner node has two children. A candidate that leaves
    // the ring leaves its leaf too: the leaf's items still in the ring are
    // the first live of its range, and live counts them in every node, so
    // that the search passes over parts of the tree clipping has emptied;
    // the boxes then shrink to the items left.
    struct TreeNode {
        double x0, y0, x1, y1;
        int begin, end;
        int left, right;
        int parent, live;
        // An inner node's split: its left items lie at or below split
        // along x (alongX) or y, its right items at or above.
        double split;
        bool alongX;
    };
    // A node on the way down from the root, with the part of the plane its
    // items may lie in: strictly between the splits passed on the way.
    struct PathStep {
        int node;
        double x0, y0, x1, y1;
    };

    // The line through an edge u-v of an ear, whose inner side is on the
    // left of u-v for a counter-clockwise loop (sense 1), on the right for a
    // clockwise one.
    class EdgeSide {
    public:
        EdgeSide(const Point2D& u, const Point2D& v, int sense)
            : ux(u.x), uy(u.y), dx(sense * (v.x - u.x)), dy(sense * (v.y - u.y))
        {
        }
        // Is the box certainly wholly on the outer side? The corner nearest
        // the inner side decides; the margin, far above the rounding of
        // the few operations, keeps a box whose corner lies on the line or
        // within rounding of it.
        bool Beyond(const TreeNode& t) const
        {
            const double py = (dx > 0.0 ? t.y1 : t.y0) - uy;
            const double px = (dy > 0.0 ? t.x0 : t.x1) - ux;
            const double a = dx * py;
            const double b = dy * px;
            return a - b < -1e-12 * (std::fabs(a) + std::fabs(b));
        }

    private:
        double ux, uy, dx, dy;
    };

    // A candidate in its cell, with its place, so that the box test needs
    // no look at the node.
    struct Item {
        double x, y;
        int node;
    };

    Node& At(int i) { return nodes_[static_cast<std::size_t>(i)]; }

    bool IsCandidate(int i)
    {
        const Node& v = At(i);
        return shared_[static_cast<std::size_t>(i)] != 0 || SignedAreaSign(At(v.prev).p, v.p, At(v.next).p) * sense_ <= 0;
    }

    // The candidates of the tree that are still in the ring and still not
    // convex, counted as their corners change.
    int LiveCandidates() const { return gridCandidates_ - lost_; }

    // The tree over every candidate; clipping makes no point a candidate.
    void BuildTree()
    {
        items_.clear();
        members_.clear();
        inGrid_.assign(static_cast<std::size_t>(n_), 0);
        for (int i = 0; i < n_; ++i)
            if (!removed_[static_cast<std::size_t>(i)] && IsCandidate(i)) {
                items_.push_back({At(i).p.x, At(i).p.y, i});
                members_.push_back(i);
                inGrid_[static_cast<std::size_t>(i)] = 1;
            }
        tree_.clear();
        path_.clear();
        if (!items_.empty()) {
            BuildTree(0, static_cast<int>(items_.size()), 0, -1);
            constexpr double kInfinity = std::numeric_limits<double>::infinity();
            path_.push_back({0, -kInfinity, -kInfinity, kInfinity, kInfinity});
        }
        gridCandidates_ = static_cast<int>(members_.size());
        lost_ = 0;
    }

    // Keeps in the tree only the candidates that still count: those that
    // turned convex leave their leaves too (those that left the ring have
    // already), and the count starts again from those left. Without a
    // rebuild: the boxes shrink to what is left.
    void Prune()
    {
        std::size_t kept = 0;
        for (const int i : members_) {
            unsigned char& state = inGrid_[static_cast<std::size_t>(i)];
            if (state == 1) {
                members_[kept++] = i;
            } else {
                state = 0;
                TakeFromLeaf(i);
            }
        }
        members_.resize(kept);
        gridCandidates_ = static_cast<int>(kept);
        lost_ = 0;
    }

    // Splits items [begin, end) at the median of the box's longer side;
    // returns the index of the tree node.
    int BuildTree(int begin, int end, int depth, int parent)
    {
        const int index = static_cast<int>(tree_.size());
        tree_.push_back({kLargest, kLargest, -kLargest, -kLargest, begin, end, -1, -1, parent, end - begin, 0.0, false});
        TreeNode box = tree_.back();
        for (int k = begin; k < end; ++k) {
            const Item& it = items_[static_cast<std::size_t>(k)];
            box.x0 = std::min(box.x0, it.x);
            box.y0 = std::min(box.y0, it.y);
            box.x1 = std::max(box.x1, it.x);
            box.y1 = std::max(box.y1, it.y);
        }
        tree_[static_cast<std::size_t>(index)] = box;
        // Leaves of a few dozen items, which lie side by side: looking
        // through them costs less than more levels of nodes.
        constexpr int kLeafItems = 32;
        if (end - begin <= kLeafItems || depth > 64) {
            for (int k = begin; k < end; ++k) {
                const std::size_t node = static_cast<std::size_t>(items_[static_cast<std::size_t>(k)].node);
                slot_[node] = k;
                leaf_[node] = index;
            }
            return index;
        }
        const int middle = begin + (end - begin) / 2;
        const bool alongX = box.x1 - box.x0 >= box.y1 - box.y0;
        std::nth_element(items_.begin() + begin, items_.begin() + middle, items_.begin() + end,
                         [alongX](const Item& u, const Item& v) { return alongX ? u.x < v.x : u.y < v.y; });
        // Before the halves are sorted in their turn.
        const Item median = items_[static_cast<std::size_t>(middle)];
        const int left = BuildTree(begin, middle, depth + 1, index);
        const int right = BuildTree(middle, end, depth + 1, index);
        TreeNode& node = tree_[static_cast<std::size_t>(index)];
        node.left = left;
        node.right = right;
        node.split = alongX ? median.x : median.y;
        node.alongX = alongX;
        return index;
    }

    // The deepest node whose part of the plane holds the box x0..x1,
    // y0..y1 strictly, and so every candidate in the box. The way down to
    // it is kept: the next ear lies near this one, and the search for it
    // climbs back only as far as it must instead of starting at the root.
    int StartNode(double x0, double y0, double x1, double y1)
    {
        while (path_.size() > 1) {
            const PathStep& s = path_.back();
            if (x0 > s.x0 && x1 < s.x1 && y0 > s.y0 && y1 < s.y1)
                break;
            path_.pop_back();
        }
        for (;;) {
            PathStep step = path_.back();
            const TreeNode& t = tree_[static_cast<std::size_t>(step.node)];
            if (t.left < 0)
                break;
            const double low = t.alongX ? x0 : y0;
            const double high = t.alongX ? x1 : y1;
            if (high < t.split) {
                step.node = t.left;
                (t.alongX ? step.x1 : step.y1) = t.split;
            } else if (low > t.split) {
                step.node = t.right;
                (t.alongX ? step.x0 : step.y0) = t.split;
            } else {
                break;
            }
            path_.push_back(step);
        }
        return path_.back().node;
    }

    // A tree candidate that left the ring or turned convex no longer counts.
    void Recheck(int i)
    {
        if (inGrid_[static_cast<std::size_t>(i)] != 1)
            return;
        if (removed_[static_cast<std::size_t>(i)] || !IsCandidate(i)) {
            inGrid_[static_cast<std::size_t>(i)] = 2;
            ++lost_;
        }
    }

    // Moves candidate i past the live items of its leaf.
    void TakeFromLeaf(int i)
    {
        const int k = slot_[static_cast<std::size_t>(i)];
        if (k < 0)
            return;
        const int l = leaf_[static_cast<std::size_t>(i)];
        const int last = tree_[static_cast<std::size_t>(l)].begin + tree_[static_cast<std::size_t>(l)].live - 1;
        std::swap(items_[static_cast<std::size_t>(k)], items_[static_cast<std::size_t>(last)]);
        slot_[static_cast<std::size_t>(items_[static_cast<std::size_t>(k)].node)] = k;
        slot_[static_cast<std::size_t>(i)] = -1;
        bool refit = true;
        for (int t = l; t >= 0; t = tree_[static_cast<std::size_t>(t)].parent) {
            --tree_[static_cast<std::size_t>(t)].live;
            if (refit)
                refit = Refit(tree_[static_cast<std::size_t>(t)]);
        }
    }

    // Fits the box of a node to its live items (a leaf) or to its children
    // that have some; true when the parent's box may have to shrink too.
    bool Refit(TreeNode& t)
    {
        if (t.live == 0)
            return true;
        double x0 = kLargest, y0 = kLargest, x1 = -kLargest, y1 = -kLargest;
        const auto add = [&](double u0, double v0, double u1, double v1) {
            x0 = std::min(x0, u0);
            y0 = std::min(y0, v0);
            x1 = std::max(x1, u1);
            y1 = std::max(y1, v1);
        };
        if (t.left < 0) {
            for (int k = t.begin; k < t.begin + t.live; ++k) {
                const Item& item = items_[static_cast<std::size_t>(k)];
                add(item.x, item.y, item.x, item.y);
            }
        } else {
            for (const int c : {t.left, t.right}) {
                const TreeNode& child = tree_[static_cast<std::size_t>(c)];
                if (child.live > 0)
                    add(child.x0, child.y0, child.x1, child.y1);
            }
        }
        if (x0 == t.x0 && y0 == t.y0 && x1 == t.x1 && y1 == t.y1)
            return false;
        t.x0 = x0;
        t.y0 = y0;
        t.x1 = x1;
        t.y1 = y1;
        return true;
    }

    void Remove(int i)
    {
        Node& v = At(i);
        At(v.prev).next = v.next;
        At(v.next).prev = v.prev;
        removed_[static_cast<std::size_t>(i)] = 1;
        --remaining_;
        TakeFromLeaf(i);
        Recheck(i);
        if (remaining_ > 2) {
            Recheck(v.prev);
            Recheck(v.next);
        }
    }

    // Removes around v the points that add no area: one that repeats its
    // neighbour and the tip of a spike (a point whose neighbours coincide).
    // Returns a point still in the ring.
    int Tidy(int v)
    {
        while (remaining_ > 2) {
            const int before = At(v).prev;
            const int after = At(v).next;
            if (SamePlace(At(v).p, At(after).p)) {
                Remove(after);
            } else if (SamePlace(At(before).p, At(v).p)) {
                Remove(before);
            } else if (SamePlace(At(before).p, At(after).p)) {
                Remove(v);
                v = before;
            } else {
                break;
            }
        }
        return v;
    }

    // Does point q block the ear a, e, c? A point in the ear or on its
    // boundary does; a point standing on a corner (an end of a bridge) does
    // when one of its edges runs into the ear.
    bool Blocks(int q, int a, int e, int c)
    {
        const Point2D& Q = At(q).p;
        const Point2D& A = At(a).p;
        const Point2D& E = At(e).p;
        const Point2D& C = At(c).p;
        const auto edgeEnters = [&](const Point2D& before, const Point2D& corner, const Point2D& after) {
            for (const int w : {At(q).prev, At(q).next}) {
                const Point2D& W = At(w).p;
                if (SignedAreaSign(before, corner, W) * sense_ > 0 && SignedAreaSign(corner, after, W) * sense_ > 0)
                    return true;
            }
            return false;
        };
        if (SamePlace(Q, A))
            return edgeEnters(C, A, E);
        if (SamePlace(Q, E))
            return edgeEnters(A, E, C);
        if (SamePlace(Q, C))
            return edgeEnters(E, C, A);
        return SignedAreaSign(A, E, Q) * sense_ >= 0 && SignedAreaSign(E, C, Q) * sense_ >= 0 &&
               SignedAreaSign(C, A, Q) * sense_ >= 0;
    }

    bool IsEar(int a, int e, int c)
    {
        const Point2D& A = At(a).p;
        const Point2D& E = At(e).p;
        const Point2D& C = At(c).p;
        // A corner found not convex stays so until a neighbour changes: the
        // walk comes by it on every turn round the loop.
        Node& corner = At(e);
        if (corner.flatPrev == a && corner.flatNext == c)
            return false;
        if (SignedAreaSign(A, E, C) * sense_ <= 0) {
            corner.flatPrev = a;
            corner.flatNext = c;
            return false;
        }
        const double x0 = std::min({A.x, E.x, C.x}), x1 = std::max({A.x, E.x, C.x});
        const double y0 = std::min({A.y, E.y, C.y}), y1 = std::max({A.y, E.y, C.y});
        // The tree's boxes that meet the ear's box and lie on the inner side
        // of each of its edges (a box wholly beyond an edge's line holds no
        // point of the ear).
        const EdgeSide sides[3] = {EdgeSide(A, E, sense_), EdgeSide(E, C, sense_), EdgeSide(C, A, sense_)};
        const auto beyond = [&sides](const TreeNode& t) {
            return sides[0].Beyond(t) || sides[1].Beyond(t) || sides[2].Beyond(t);
        };
        stack_.clear();
        if (!tree_.empty())
            stack_.push_back(StartNode(x0, y0, x1, y1));
        while (!stack_.empty()) {
            const TreeNode& t = tree_[static_cast<std::size_t>(stack_.back())];
            stack_.pop_back();
            if (t.live == 0 || t.x1 < x0 || t.x0 > x1 || t.y1 < y0 || t.y0 > y1)
                continue;
            if (t.left >= 0) {
                if (beyond(t))
                    continue;
                stack_.push_back(t.left);
                stack_.push_back(t.right);
                continue;
            }
            for (int k = t.begin; k < t.begin + t.live; ++k) {
                const Item& item = items_[static_cast<std::size_t>(k)];
                const int q = item.node;
                if (item.x < x0 || item.x > x1 || item.y < y0 || item.y > y1 || q == a || q == e || q == c)
                    continue;
                if (Blocks(q, a, e, c))
                    return false;
            }
        }
        return true;
    }

    HugePageVector<Node> nodes_;
    int n_;
    int remaining_;
    int sense_ = 1;
    double area_ = 0.0;  // twice the signed area
    HugePageVector<Item> items_;
    HugePageVector<TreeNode> tree_;
    std::vector<int> stack_;
    std::vector<PathStep> path_;
    HugePageVector<unsigned char> removed_;
    HugePageVector<unsigned char> shared_;
    HugePageVector<unsigned char> inGrid_;  // 0 not in the grid, 1 counted, 2 no longer counted
    // A candidate's place in items_ while it is among the live items of its
    // leaf (else -1), and that leaf.
    HugePageVector<int> slot_;
    HugePageVector<int> leaf_;
    // The candidates in the tree that counted at the last pruning.
    HugePageVector<int> members_;
    int gridCandidates_ = 0;
    int lost_ = 0;
};

// A working loop split at its self-crossings, each simple loop cut into
// ears: the triangles of the first loop of a split come before those of the
// second.
bool TriangulateLoop(Loop work, HugePageVector<Facet2D>& out)
{
    bool ok = true;
    std::vector<Loop> pending;
    pending.push_back(std::move(work));
    while (!pending.empty()) {
        Loop w = std::move(pending.back());
        pending.pop_back();
        if (w.size() < 3) {
            ok = false;
            continue;
        }
        std::size_t i = 0, j = 0;
        Point2D x;
        if (FindFirstCrossing(w, i, j, x)) {
            // Two loops meet at the crossing: 0..i, X, j+1..end and X, i+1..j.
            Loop first(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(i + 1));
            first.push_back(x);
            first.insert(first.end(), w.begin() + static_cast<std::ptrdiff_t>(j + 1), w.end());
            Loop second;
            second.reserve(j - i + 1);
            second.push_back(x);
            second.insert(second.end(), w.begin() + static_cast<std::ptrdiff_t>(i + 1),
                          w.begin() + static_cast<std::ptrdiff_t>(j + 1));
            pending.push_back(std::move(second));
            pending.push_back(std::move(first));
            continue;
        }
        if (!EarClipper(w).Run(out))
            ok = false;
    }
    return ok;
}

} // namespace

bool Polygon2D::Triangulate()
{
    triangles.clear();
    if (nestState == kNestHole)
        return false;
    Loop work = LoopOf(points);
    const int unbridged = MergeHoles(work);
    // The list keeps its room from the last time: an outline is cut up
    // again as it is edited.
    const bool ok = TriangulateLoop(std::move(work), triangles);
    return ok && unbridged == 0;
}

int Polygon2D::MergeHoles(HugePageVector<Point2D>& work) const
{
    std::vector<Loop> holes;
    for (const Polygon2D* h : inner)
        if (h->nestState == kNestHole) {
            Loop loop = LoopOf(h->points);
            // A hole of fewer than three points cuts nothing out.
            if (loop.size() >= 3)
                holes.push_back(std::move(loop));
        }
    if (work.size() < 3)
        return static_cast<int>(holes.size());
    const int sense = SenseOf(work);
    // The sweep from the left bridges every hole of a proper outline.
    std::vector<std::size_t> order(holes.size());
    std::vector<Point2D> leftmost;
    for (std::size_t i = 0; i < holes.size(); ++i) {
        order[i] = i;
        leftmost.push_back(holes[i][HoleBridger::LeftmostIndex(holes[i])]);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return leftmost[a].x < leftmost[b].x || (leftmost[a].x == leftmost[b].x && leftmost[a].y < leftmost[b].y);
    });
    std::vector<std::size_t> pending;
    {
        HoleBridger bridger(work, holes, sense);
        for (const std::size_t h : order)
            if (!bridger.Bridge(h))
                pending.push_back(h);
        work = bridger.Result();
    }
    // What is left (holes that touch or cross the outline or each other):
    // the bridge from the nearest points, then the ray again. A hole may
    // become bridgeable once another one has joined the outline; a pass that
    // bridges nothing, though, would be repeated forever.
    while (!pending.empty()) {
        std::vector<std::size_t> left;
        for (const std::size_t h : pending)
            if (!BridgeHole(work, sense, holes[h], holes) && !BridgeHoleByRay(work, sense, holes[h], holes))
                left.push_back(h);
        if (left.size() == pending.size())
            break;
        pending = std::move(left);
    }
    return static_cast<int>(pending.size());
}

} // namespace kx
