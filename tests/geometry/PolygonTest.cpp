#include "geometry/Polygon2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
namespace {

void Fill(Polygon2D& polygon, std::initializer_list<Point2D> points)
{
    for (const Point2D& p : points)
        polygon.AddPoint(p.x, p.y);
}

void FillReversed(Polygon2D& polygon, std::initializer_list<Point2D> points)
{
    std::vector<Point2D> list(points);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        polygon.AddPoint(it->x, it->y);
}

struct PointCase {
    const char* what;
    Point2D p;
    bool inside;
};

TEST(Polygon2D, EdgeRuleOfTheSquareHoldsWhicheverWayItRuns)
{
    // Right and lower edges belong to the square, left and upper ones do
    // not; of the corners only the lower right one.
    const PointCase cases[] = {
        {"bottom edge", {1, 0}, true},      {"right edge", {2, 1}, true},
        {"top edge", {1, 2}, false},        {"left edge", {0, 1}, false},
        {"centre", {1, 1}, true},           {"lower right corner", {2, 0}, true},
        {"lower left corner", {0, 0}, false}, {"upper right corner", {2, 2}, false},
        {"upper left corner", {0, 2}, false}, {"outside right", {3, 1}, false},
        {"outside below", {1, -1}, false},  {"just inside left", {1e-12, 1}, true},
    };
    for (bool reversed : {false, true}) {
        Polygon2D square;
        if (reversed)
            FillReversed(square, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
        else
            Fill(square, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
        for (const auto& c : cases)
            EXPECT_EQ(square.ContainsPoint(c.p), c.inside) << c.what << (reversed ? " (clockwise)" : "");
    }
}

TEST(Polygon2D, EdgeRuleIsExactOnTiltedEdges)
{
    // (1.55, 2.475) lies exactly on the segment (1.1, 0)-(2.9, 9.9), yet the
    // plain floating-point area of the three points is not zero.
    const Point2D onEdge(1.55, 2.475);
    struct Case {
        const char* what;
        std::initializer_list<Point2D> points;
        bool inside;
    };
    const Case cases[] = {
        {"right edge of the left quad", {{1.1, 0}, {2.9, 9.9}, {-5, 9.9}, {-5, 0}}, true},
        {"left edge of the right quad", {{1.1, 0}, {10, 0}, {10, 9.9}, {2.9, 9.9}}, false},
    };
    for (const auto& c : cases)
        for (bool reversed : {false, true}) {
            Polygon2D quad;
            if (reversed)
                FillReversed(quad, c.points);
            else
                Fill(quad, c.points);
            EXPECT_EQ(quad.ContainsPoint(onEdge), c.inside) << c.what << (reversed ? " (reversed)" : "");
        }
}

TEST(Polygon2D, NeighbouringOutlinesNeverShareAPoint)
{
    // Two quads sharing a tilted edge: every point on or near the edge
    // belongs to exactly one of them.
    Polygon2D left, right;
    Fill(left, {{0.1, 0.3}, {7.3, 11.9}, {-5, 11.9}, {-5, 0.3}});
    Fill(right, {{0.1, 0.3}, {10, 0.3}, {10, 11.9}, {7.3, 11.9}});
    for (int i = 1; i < 1000; ++i) {
        const double t = i / 1000.0;
        const Point2D p(0.1 + t * 7.2, 0.3 + t * 11.6);
        EXPECT_NE(left.ContainsPoint(p), right.ContainsPoint(p)) << t;
    }
}

TEST(Polygon2D, NegativeIndexCountsFromTheEndAndEditsKeepTheBox)
{
    Polygon2D p;
    Fill(p, {{0, 0}, {4, 0}, {4, 3}, {0, 3}});
    EXPECT_EQ(p.GetPoint(-1)->y, 3);
    EXPECT_THROW(p.GetPoint(4), std::out_of_range);
    EXPECT_THROW(p.GetPoint(-5), std::out_of_range);

    double x0, y0, x1, y1;
    p.MovePoint(p.GetPoint(2), 2, 2); // lay on the box: recomputed
    p.MovePoint(p.GetPoint(1), 2, 0);
    ASSERT_TRUE(p.GetBox(x0, y0, x1, y1));
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(y1, 3);
    p.DeletePoint(7);  // out of range: nothing
    p.DeletePoint(-1); // likewise
    EXPECT_EQ(p.GetCount(), 4);
    p.DeletePoint(3); // (0, 3) lay on the box
    ASSERT_TRUE(p.GetBox(x0, y0, x1, y1));
    EXPECT_EQ(y1, 2);

    Polygon2D empty;
    EXPECT_FALSE(empty.GetBox(x0, y0, x1, y1));
    EXPECT_FALSE(empty.ContainsXY(0, 0));
    EXPECT_THROW(empty.IsInside(p), std::invalid_argument);
}

TEST(Polygon2D, InsideNeedsAllPointsAndNoCrossing)
{
    Polygon2D outer, inner, crossing, touching;
    Fill(outer, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Fill(inner, {{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    // All points inside, but a thin notch of the outline cuts through it.
    Polygon2D notched;
    Fill(notched, {{0, 0}, {10, 0}, {10, 10}, {3.1, 10}, {3.1, 1}, {2.9, 1}, {2.9, 10}, {0, 10}});
    Fill(crossing, {{5, 5}, {15, 5}, {15, 6}, {5, 6}});
    Fill(touching, {{0, 3}, {2, 3}, {2, 4}, {0, 4}}); // on the left edge: outside by the edge rule
    EXPECT_TRUE(inner.IsInside(outer));
    EXPECT_FALSE(outer.IsInside(inner));
    EXPECT_FALSE(crossing.IsInside(outer));
    EXPECT_FALSE(touching.IsInside(outer));
    Polygon2D wide;
    Fill(wide, {{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    EXPECT_FALSE(wide.IsInside(notched));
}

TEST(Polygon2D, ShapesAndFitting)
{
    Polygon2D ellipse;
    ellipse.SetShape("ELLIPSE", 0, 2, 10, 6, 32);
    ASSERT_EQ(ellipse.GetCount(), 32);
    EXPECT_NEAR(ellipse.GetPoint(0)->x, 5, 1e-12);
    EXPECT_NEAR(ellipse.GetPoint(0)->y, 2, 1e-12);
    EXPECT_NEAR(ellipse.GetPoint(8)->x, 10, 1e-12);
    EXPECT_NEAR(ellipse.GetPoint(8)->y, 4, 1e-12);

    Polygon2D rectangle, other;
    rectangle.SetShape("RECTANGLE", 1, 1, 3, 2, 0);
    other.SetShape("TRIANGLE", 1, 1, 3, 2, 0);
    EXPECT_EQ(rectangle.GetCount(), 4);
    EXPECT_EQ(other.GetCount(), 0);

    Polygon2D before;
    before.CopyFrom(rectangle);
    rectangle.FitToRect(5, 5, 5, 9); // zero width: unchanged
    EXPECT_TRUE(rectangle.IsEqual(before));
    rectangle.FitToRect(14, 30, 10, 20);
    double x0, y0, x1, y1;
    ASSERT_TRUE(rectangle.GetBox(x0, y0, x1, y1));
    EXPECT_DOUBLE_EQ(x0, 10);
    EXPECT_DOUBLE_EQ(y0, 20);
    EXPECT_DOUBLE_EQ(x1, 14);
    EXPECT_DOUBLE_EQ(y1, 30);
}

TEST(Polygon2D, MoveEdgeSlidesItsEndsAlongTheirNeighbours)
{
    // A trapezoid: moving its top edge up by 2 keeps the slanted sides on
    // their lines.
    Polygon2D trapezoid;
    Fill(trapezoid, {{0, 0}, {10, 0}, {8, 4}, {2, 4}});
    trapezoid.MoveEdge(trapezoid.GetPoint(2), trapezoid.GetPoint(3), 5, 6, true);
    EXPECT_NEAR(trapezoid.GetPoint(2)->x, 7, 1e-12);
    EXPECT_NEAR(trapezoid.GetPoint(2)->y, 6, 1e-12);
    EXPECT_NEAR(trapezoid.GetPoint(3)->x, 3, 1e-12);
    EXPECT_NEAR(trapezoid.GetPoint(3)->y, 6, 1e-12);
    double x0, y0, x1, y1;
    trapezoid.GetBox(x0, y0, x1, y1);
    EXPECT_NEAR(y1, 6, 1e-12);

    // Without slide both ends move straight; the same point below the edge
    // moves it down.
    Polygon2D square;
    Fill(square, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    square.MoveEdge(square.GetPoint(2), square.GetPoint(3), 1, 3, false);
    EXPECT_NEAR(square.GetPoint(2)->y, 3, 1e-12);
    EXPECT_NEAR(square.GetPoint(3)->y, 3, 1e-12);
    EXPECT_NEAR(square.GetPoint(2)->x, 4, 1e-12);

    // A neighbouring edge in line with the moved one cannot take its end to
    // the new line; that end moves straight instead of to infinity.
    Polygon2D flat;
    Fill(flat, {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {0, 2}});
    flat.MoveEdge(flat.GetPoint(2), flat.GetPoint(3), 3, 3, true);
    EXPECT_NEAR(flat.GetPoint(3)->x, 2, 1e-12);
    EXPECT_NEAR(flat.GetPoint(3)->y, 3, 1e-12);
    EXPECT_NEAR(flat.GetPoint(2)->x, 4, 1e-12);
    EXPECT_NEAR(flat.GetPoint(2)->y, 3, 1e-12);
}

TEST(Polygon2D, InsertEdgeByProjectionOrByNearestPoint)
{
    Polygon2D p;
    double d = 0;
    EXPECT_EQ(p.FindInsertEdge(1, 1, d, true), -1);
    Fill(p, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(p.FindInsertEdge(5, 1, d, true), 0);
    EXPECT_DOUBLE_EQ(d, 1);
    EXPECT_EQ(p.FindInsertEdge(9, 5, d, true), 1);
    EXPECT_EQ(p.FindInsertEdge(12, 12, d, true), -1); // projects onto no edge
    EXPECT_EQ(p.FindInsertEdge(12, 12, d, false), 2); // nearest (10, 10); its neighbours tie: the edge after it
    EXPECT_DOUBLE_EQ(d, std::sqrt(8.0));
    EXPECT_EQ(p.FindInsertEdge(11, 9, d, false), 1);  // nearest (10, 10), before it (10, 0) is nearer
    EXPECT_EQ(p.FindInsertEdge(9, 11, d, false), 2);  // nearest (10, 10), after it (0, 10) is nearer
}

void Nest(Polygon2D& outer, Polygon2D& inner)
{
    outer.AddInner(&inner);
    inner.AddOuter(&outer);
}

TEST(Polygon2D, NestStatesAlternateAndConflictsSpread)
{
    Polygon2D a, b, c, d;
    for (Polygon2D* p : {&a, &b, &c, &d})
        Fill(*p, {{0, 0}, {1, 0}, {1, 1}});
    Nest(a, b);
    Nest(b, c);
    Nest(a, d); // d reached at depth 2 from a...
    Nest(c, d); // ...and at depth 4 from c: the same state, no conflict
    for (Polygon2D* p : {&a, &b, &c, &d})
        p->SetNestState(0);
    EXPECT_EQ(a.GetNestState(), Polygon2D::kNestOutline);
    EXPECT_EQ(b.GetNestState(), Polygon2D::kNestHole);
    EXPECT_EQ(c.GetNestState(), Polygon2D::kNestOutline);
    EXPECT_EQ(d.GetNestState(), Polygon2D::kNestHole);

    Polygon2D e, f, g, h;
    Nest(e, f);
    Nest(f, g);
    Nest(e, g); // g at depths 2 and 3: conflict, passed on to h
    Nest(g, h);
    e.SetNestState(0);
    EXPECT_EQ(g.GetNestState(), Polygon2D::kNestConflict);
    EXPECT_EQ(h.GetNestState(), Polygon2D::kNestConflict);

    // Containment in a circle cannot come from real outlines, but must end.
    Polygon2D x, y;
    Nest(x, y);
    Nest(y, x);
    x.SetNestState(1);
    EXPECT_EQ(y.GetNestState(), Polygon2D::kNestHole);
}

TEST(Polygon2D, RemoveIndirectNestingKeepsDirectOnes)
{
    Polygon2D a, b, c;
    Nest(a, b);
    Nest(b, c);
    Nest(a, c);
    for (Polygon2D* p : {&a, &b, &c})
        p->RemoveIndirectNesting();
    EXPECT_TRUE(a.HasInner(&b));
    EXPECT_FALSE(a.HasInner(&c));
    EXPECT_TRUE(c.HasOuter(&b));
    EXPECT_FALSE(c.HasOuter(&a));
}

double TotalArea(const Polygon2D& p)
{
    double area = 0.0;
    for (const Facet2D& t : p.GetTriangles()) {
        EXPECT_TRUE(t.IsCounterClockwise());
        area += t.DoubleSignedArea() / 2.0;
    }
    return area;
}

bool AnyTriangleContains(const Polygon2D& p, const Point2D& q)
{
    for (const Facet2D& t : p.GetTriangles())
        if (t.Contains(q))
            return true;
    return false;
}

TEST(Polygon2D, TriangulatesAroundBridgedHoles)
{
    struct Case {
        const char* what;
        bool holesReversed;
        int holes;
    };
    const Case cases[] = {
        {"one hole, same sense", false, 1},
        {"one hole, other sense", true, 1},
        {"two holes", false, 2},
        {"two holes, other sense", true, 2},
    };
    for (const auto& c : cases) {
        Polygon2D outer, hole1, hole2;
        Fill(outer, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        auto fill = c.holesReversed ? FillReversed : Fill;
        fill(hole1, {{2, 2}, {4, 2}, {4, 4}, {2, 4}});
        fill(hole2, {{6, 5}, {8, 5}, {8, 8}, {6, 8}});
        Nest(outer, hole1);
        if (c.holes == 2)
            Nest(outer, hole2);
        outer.SetNestState(0);
        ASSERT_EQ(hole1.GetNestState(), Polygon2D::kNestHole);

        EXPECT_TRUE(outer.Triangulate()) << c.what;
        const int n = 4 + 4 * c.holes;
        EXPECT_EQ(static_cast<int>(outer.GetTriangles().size()), n + 2 * c.holes - 2) << c.what;
        EXPECT_NEAR(TotalArea(outer), 100.0 - 4.0 - (c.holes == 2 ? 6.0 : 0.0), 1e-9) << c.what;
        EXPECT_FALSE(AnyTriangleContains(outer, {3, 3})) << c.what;
        EXPECT_TRUE(AnyTriangleContains(outer, {5, 1})) << c.what;
        EXPECT_FALSE(hole1.Triangulate()) << c.what;
        EXPECT_TRUE(hole1.GetTriangles().empty()) << c.what;
    }
}

TEST(Polygon2D, FigureEightIsSplitAtItsCrossing)
{
    Polygon2D bowtie;
    Fill(bowtie, {{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_TRUE(bowtie.Triangulate());
    ASSERT_EQ(bowtie.GetTriangles().size(), 2u);
    EXPECT_NEAR(TotalArea(bowtie), 2.0, 1e-12);
    EXPECT_TRUE(AnyTriangleContains(bowtie, {0.5, 1}));
    EXPECT_TRUE(AnyTriangleContains(bowtie, {1.5, 1}));
    EXPECT_FALSE(AnyTriangleContains(bowtie, {1, 0.5}));

    Polygon2D eight;
    Fill(eight, {{0, 0}, {4, 4}, {6, 4}, {6, 0}, {4, 0}, {0, 4}});
    EXPECT_TRUE(eight.Triangulate());
    EXPECT_NEAR(TotalArea(eight), 4.0 + 12.0, 1e-12);
}

TEST(Polygon2D, UnbridgeableHoleEndsTheMergingAndIsReported)
{
    // The "hole" lies below the bottom edge, and the outline's vertex
    // nearest to it is the tip of a notch above that edge: every bridge
    // crosses the bottom edge. The merging must end; the outline is still
    // cut into its own triangles.
    Polygon2D outline, hole;
    Fill(outline, {{0, 0}, {10, 0}, {10, 10}, {5, 0.5}, {0, 10}});
    Fill(hole, {{4.9, -0.3}, {5.1, -0.3}, {5.1, -0.1}, {4.9, -0.1}});
    Nest(outline, hole);
    outline.SetNestState(0);
    EXPECT_FALSE(outline.Triangulate());
    EXPECT_EQ(outline.GetTriangles().size(), 3u);
    EXPECT_NEAR(TotalArea(outline), 100.0 - 0.5 * 10 * 9.5, 1e-9);
}

TEST(Polygon2D, DegenerateOutlinesEndTheEarSearch)
{
    Polygon2D line, point, empty;
    Fill(line, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    Fill(point, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}});
    line.Triangulate();
    point.Triangulate();
    EXPECT_FALSE(empty.Triangulate());
    EXPECT_TRUE(empty.GetTriangles().empty());
}

// An outline with its holes, nested as the freeform segment nests them.
struct Region {
    std::string name;
    double area = 0.0;  // stated area of the outline less its holes
    Polygon2D outline;
    std::vector<std::unique_ptr<Polygon2D>> holes;

    void Nest()
    {
        for (auto& h : holes) {
            outline.AddInner(h.get());
            h->AddOuter(&outline);
        }
        outline.SetNestState(0);
    }
};

std::vector<std::unique_ptr<Region>> ReadRegions(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::unique_ptr<Region>> regions;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "case") {
            regions.push_back(std::make_unique<Region>());
            words >> regions.back()->name >> regions.back()->area;
            continue;
        }
        Region& r = *regions.back();
        const bool hole = kind.rfind("hole", 0) == 0;
        Polygon2D* target = &r.outline;
        if (hole) {
            r.holes.push_back(std::make_unique<Polygon2D>());
            target = r.holes.back().get();
        }
        if (kind.find("-ellipse") != std::string::npos) {
            double x1, y1, x2, y2;
            int count;
            words >> x1 >> y1 >> x2 >> y2 >> count;
            target->SetShape("ELLIPSE", x1, y1, x2, y2, count);
        } else {
            double x, y;
            while (words >> x >> y)
                target->AddPoint(x, y);
        }
    }
    return regions;
}

// Points of a polygon without a point that repeats the one before it.
int DistinctCount(const Polygon2D& p)
{
    int count = 0;
    for (int i = 0; i < p.GetCount(); ++i)
        if (!(p.GetPoint(i)->x == p.GetPoint(i - 1)->x && p.GetPoint(i)->y == p.GetPoint(i - 1)->y))
            ++count;
    return count;
}

double ShoelaceArea(const Polygon2D& p)
{
    double sum = 0.0;
    for (int i = 0; i < p.GetCount(); ++i) {
        const Point2D& a = *p.GetPoint(i - 1);
        const Point2D& b = *p.GetPoint(i);
        sum += a.x * b.y - b.x * a.y;
    }
    return std::fabs(sum) / 2.0;
}

int Orientation(const Point2D& a, const Point2D& b, const Point2D& c)
{
    const double d = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Segments crossing away from their ends (exact for the coordinates used
// here: binary fractions with few bits).
bool ProperlyCross(const Point2D& a, const Point2D& b, const Point2D& c, const Point2D& d)
{
    return Orientation(a, b, c) * Orientation(a, b, d) < 0 && Orientation(c, d, a) * Orientation(c, d, b) < 0;
}

// On success: n + 2h - 2 triangles (n the points of the outline and its holes,
// a point repeating its predecessor not counted), all inside, whose areas sum
// to the outline's area less its holes. Inside: no point of any boundary
// strictly inside a triangle, no triangle edge crossing a boundary edge, and
// each triangle's centre inside the outline and outside every hole.
void ExpectCovers(const Region& r, double area)
{
    SCOPED_TRACE(r.name);
    const auto& triangles = r.outline.GetTriangles();
    int n = DistinctCount(r.outline);
    for (const auto& h : r.holes)
        n += DistinctCount(*h);
    const int h = static_cast<int>(r.holes.size());
    EXPECT_EQ(static_cast<int>(triangles.size()), n + 2 * h - 2);
    double sum = 0.0;
    for (const Facet2D& t : triangles) {
        EXPECT_GT(t.DoubleSignedArea(), 0.0);
        sum += t.DoubleSignedArea() / 2.0;
    }
    EXPECT_NEAR(sum, area, 1e-9 * std::max(1.0, area));

    std::vector<const Polygon2D*> boundaries{&r.outline};
    for (const auto& hole : r.holes)
        boundaries.push_back(hole.get());
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        const Facet2D& t = triangles[k];
        const Point2D centre((t.vertex[0].x + t.vertex[1].x + t.vertex[2].x) / 3.0,
                             (t.vertex[0].y + t.vertex[1].y + t.vertex[2].y) / 3.0);
        bool inside = r.outline.ContainsPoint(centre);
        for (const auto& hole : r.holes)
            inside = inside && !hole->ContainsPoint(centre);
        EXPECT_TRUE(inside) << "triangle " << k << " centre " << centre.x << " " << centre.y;
        for (const Polygon2D* b : boundaries) {
            for (int i = 0; i < b->GetCount(); ++i) {
                const Point2D& p = *b->GetPoint(i);
                ASSERT_FALSE(t.Contains(p)) << "triangle " << k << " holds " << p.x << " " << p.y;
                const Point2D& q = *b->GetPoint(i + 1 == b->GetCount() ? 0 : i + 1);
                for (int e = 0; e < 3; ++e)
                    ASSERT_FALSE(ProperlyCross(t.vertex[e], t.vertex[(e + 1) % 3], p, q))
                        << "triangle " << k << " crosses the boundary at " << p.x << " " << p.y;
            }
        }
    }
}

// The region as the fixture file writes it, to make a failing case a fixture.
std::string Dump(const Region& r)
{
    std::ostringstream out;
    out.precision(17);
    const auto shape = [&out](const char* kind, const Polygon2D& p) {
        out << kind;
        for (int i = 0; i < p.GetCount(); ++i)
            out << ' ' << p.GetPoint(i)->x << ' ' << p.GetPoint(i)->y;
        out << '\n';
    };
    out << "case " << r.name << '\n';
    shape("outline", r.outline);
    for (const auto& h : r.holes)
        shape("hole", *h);
    return out.str();
}

// Nests the holes into the outline, triangulates it and checks the
// triangles against the outline's area less the holes' (ExpectCovers); a
// failed triangulation shows the region as a fixture when dump is set, else
// its name.
void NestTriangulateAndCheck(Region& r, bool dump)
{
    r.Nest();
    double area = ShoelaceArea(r.outline);
    for (const auto& h : r.holes)
        area -= ShoelaceArea(*h);
    ASSERT_TRUE(r.outline.Triangulate()) << (dump ? Dump(r) : r.name);
    ExpectCovers(r, area);
}

TEST(Polygon2D, TriangulatesOutlinesWithTheirHoles)
{
    for (auto& region : ReadRegions(std::string(KX_TEST_DATA_DIR) + "/geometry2d/outlines_with_holes.txt")) {
        region->Nest();
        double expected = ShoelaceArea(region->outline);
        for (const auto& h : region->holes)
            expected -= ShoelaceArea(*h);
        EXPECT_NEAR(expected, region->area, 1e-9) << region->name << ": the fixture's stated area";
        EXPECT_TRUE(region->outline.Triangulate()) << region->name;
        ExpectCovers(*region, expected);
    }
}

// Random outlines, star-shaped about the origin (convex or not), with 0 to
// 50 holes in the cells of a grid well inside them: squares on whole numbers
// whose edges line up with each other's corners, and small random stars of
// either sense; points on edges and repeated points are added at random.
// Square outlines may have teeth from their left side whose upper edges run
// on the line of the square holes' lower edges: the corner of such a hole
// lies on the line of a tooth's edge, past the edge's end.
TEST(Polygon2D, RandomOutlinesWithHolesTriangulateExactly)
{
    std::mt19937 random(20240611);
    const auto uniform = [&random](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    const auto pick = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    // Binary fractions: the points put halfway along edges stay exactly on
    // them.
    const auto round = [](double v) { return std::round(v * 1024.0) / 1024.0; };
    // Adds points on edges and repeats points, keeping the shape.
    const auto roughen = [&](std::vector<Point2D> points) {
        std::vector<Point2D> out;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point2D& a = points[i];
            const Point2D& b = points[(i + 1) % points.size()];
            out.push_back(a);
            if (pick(0, 5) == 0)
                out.push_back(a);
            if (pick(0, 3) == 0) {
                // Halves of whole-number edges stay exact.
                out.emplace_back((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
            }
        }
        return out;
    };
    for (int turn = 0; turn < 400; ++turn) {
        Region r;
        r.name = "case " + std::to_string(turn);
        // No gap between corners wider than about 80 degrees: the outline
        // then holds the disc of radius 57 around the origin.
        const int corners = pick(6, 60);
        const bool convex = pick(0, 2) == 0;
        std::vector<double> angles;
        for (int i = 0; i < corners; ++i)
            angles.push_back(convex ? 2.0 * M_PI * i / corners
                             : i < 6  ? M_PI / 3.0 * (i + uniform(0.0, 0.3))
                                      : uniform(0.0, 2.0 * M_PI));
        std::sort(angles.begin(), angles.end());
        // Corners closer than this could swap places when rounded.
        angles.erase(std::unique(angles.begin(), angles.end(), [](double a, double b) { return b - a < 0.01; }),
                     angles.end());
        std::vector<Point2D> outline;
        if (pick(0, 4) == 0) {
            outline = {{-60, -60}, {60, -60}, {60, 60}, {-60, 60}};
            // Down the left side: teeth 2 high reaching to x = -41.
            for (int row = 9; row >= 0; --row) {
                if (pick(0, 2) != 0)
                    continue;
                const double top = -38.0 + 8.0 * row;
                for (const Point2D& p : {Point2D(-60, top), Point2D(-41, top), Point2D(-41, top - 2), Point2D(-60, top - 2)})
                    outline.push_back(p);
            }
        } else {
            for (double a : angles) {
                const double radius = convex ? 100.0 : uniform(85.0, 100.0);
                outline.emplace_back(round(radius * std::cos(a)), round(radius * std::sin(a)));
            }
        }
        if (pick(0, 1))
            std::reverse(outline.begin(), outline.end());
        for (const Point2D& p : roughen(outline))
            r.outline.AddPoint(p.x, p.y);

        // Cells of 8 x 8 in [-40, 40]: all lie within 57 of the origin.
        std::vector<int> cells(100);
        for (int i = 0; i < 100; ++i)
            cells[static_cast<std::size_t>(i)] = i;
        std::shuffle(cells.begin(), cells.end(), random);
        const int holes = pick(0, 50);
        for (int k = 0; k < holes; ++k) {
            const double cx = -40.0 + 8.0 * (cells[static_cast<std::size_t>(k)] % 10);
            const double cy = -40.0 + 8.0 * (cells[static_cast<std::size_t>(k)] / 10);
            std::vector<Point2D> hole;
            if (pick(0, 1)) {
                hole = {{cx + 2, cy + 2}, {cx + 6, cy + 2}, {cx + 6, cy + 6}, {cx + 2, cy + 6}};
            } else {
                const int m = pick(3, 12);
                for (int i = 0; i < m; ++i) {
                    const double a = 2.0 * M_PI * (i + uniform(0.0, 0.9)) / m;
                    const double radius = uniform(1.0, 3.0);
                    hole.emplace_back(round(cx + 4.0 + radius * std::cos(a)), round(cy + 4.0 + radius * std::sin(a)));
                }
            }
            if (pick(0, 1))
                std::reverse(hole.begin(), hole.end());
            r.holes.push_back(std::make_unique<Polygon2D>());
            for (const Point2D& p : roughen(hole))
                r.holes.back()->AddPoint(p.x, p.y);
        }
        NestTriangulateAndCheck(r, true);
        if (HasFatalFailure() || HasFailure())
            break;
    }
}

// Many holes in rows and columns, so that the sweep from the left meets
// holes whose leftmost points share their x or their y with others and with
// points of the outline: the outline's edges carry points on their lines
// (at every hole row's height) and repeated points, and some holes are
// squares whose corners line up with their neighbours'.
TEST(Polygon2D, OutlinesWithHundredsOfHolesTriangulateExactly)
{
    struct Case {
        int side;  // holes per row and column
        unsigned seed;
    };
    for (const Case c : {Case{12, 7u}, Case{20, 11u}, Case{25, 13u}}) {
        std::mt19937 random(c.seed);
        const auto pick = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
        Region r;
        r.name = "side " + std::to_string(c.side);
        const double size = 8.0 * c.side;
        // Counter-clockwise or not, with a point on the left and right
        // sides at the height of every row of holes, some twice.
        std::vector<Point2D> outline{{0, 0}, {size, 0}};
        for (int k = 0; k < c.side; ++k) {
            outline.emplace_back(size, 8.0 * k + 2.0);
            if (pick(0, 3) == 0)
                outline.emplace_back(size, 8.0 * k + 2.0);
        }
        outline.emplace_back(size, size);
        outline.emplace_back(0, size);
        for (int k = c.side - 1; k >= 0; --k)
            outline.emplace_back(0, 8.0 * k + 2.0 + (k % 2 ? 0.0 : 4.0));
        if (pick(0, 1))
            std::reverse(outline.begin(), outline.end());
        for (const Point2D& p : outline)
            r.outline.AddPoint(p.x, p.y);
        for (int k = 0; k < c.side * c.side; ++k) {
            const double x = 8.0 * (k % c.side) + 2.0;
            const double y = 8.0 * (k / c.side) + 2.0;
            std::vector<Point2D> hole;
            switch (pick(0, 2)) {
            case 0: // a square, its left side on the line of the row's others
                hole = {{x, y}, {x + 4, y}, {x + 4, y + 4}, {x + 2, y + 4}, {x, y + 4}, {x, y + 2}};
                break;
            case 1: { // a quadrilateral, or a triangle with a repeated corner
                const int low = pick(0, 3);
                const int high = pick(low, 3);
                hole = {{x + pick(0, 2), y}, {x + 4.0, y + low}, {x + 4.0, y + high}, {x + 1, y + 4}};
                break;
            }
            default: // a diamond whose leftmost corner sits on the row's line
                hole = {{x, y + 2}, {x + 2, y}, {x + 4, y + 2}, {x + 2, y + 4}, {x + 2, y + 4}};
                break;
            }
            if (pick(0, 1))
                std::reverse(hole.begin(), hole.end());
            r.holes.push_back(std::make_unique<Polygon2D>());
            for (const Point2D& p : hole)
                r.holes.back()->AddPoint(p.x, p.y);
        }
        NestTriangulateAndCheck(r, false);
        if (HasFailure())
            break;
    }
}

// Long loops, as the drawing of a large part meets them: a wavy outline of
// thousands of points (long runs of reflex corners, which the ear search
// passes over and comes back to) around a grid of round holes, and a comb
// whose teeth leave deep notches. Points on a grid of binary fractions, so
// that the checks are exact; many fall into one place or onto a line.
TEST(Polygon2D, LongWavyOutlinesAndCombsWithHolesTriangulateExactly)
{
    struct Case {
        const char* name;
        int points;  // of the outline
        int holes;
        int holePoints;
        bool comb;
    };
    const auto round = [](double v) { return std::round(v * 64.0) / 64.0; };
    for (const Case c : {Case{"wavy", 3000, 25, 12, false}, Case{"wavy, small holes", 2500, 100, 4, false},
                         Case{"wavy, no holes", 4000, 0, 0, false}, Case{"comb", 1200, 36, 8, true}}) {
        Region r;
        r.name = c.name;
        std::vector<Point2D> outline;
        if (c.comb) {
            // Teeth 40 long and 1 wide, with notches of 1 between them, on
            // a back below; the holes sit in the back.
            const int teeth = c.points / 4;
            outline.emplace_back(0, -60);
            outline.emplace_back(2.0 * teeth, -60);
            for (int k = teeth - 1; k >= 0; --k)
                for (const Point2D& p : {Point2D(2.0 * k + 1, 0), Point2D(2.0 * k + 1, 40), Point2D(2.0 * k, 40),
                                         Point2D(2.0 * k, 0)})
                    outline.push_back(p);
        } else {
            for (int i = 0; i < c.points; ++i) {
                const double a = 2.0 * M_PI * i / c.points;
                const double radius = 1000.0 + 60.0 * std::sin(37.0 * a) + 15.0 * std::sin(501.0 * a);
                outline.emplace_back(round(radius * std::cos(a)), round(radius * std::sin(a)));
            }
        }
        for (const Point2D& p : outline)
            r.outline.AddPoint(p.x, p.y);
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(std::max(c.holes, 1)))));
        // Wavy: holes in [-600, 600]; comb: in the back, [4, 2 teeth - 4] by [-56, -4].
        const double x0 = c.comb ? 4.0 : -600.0, width = c.comb ? 2.0 * (c.points / 4) - 8.0 : 1200.0;
        const double y0 = c.comb ? -56.0 : -600.0, height = c.comb ? 52.0 : 1200.0;
        for (int k = 0; k < c.holes; ++k) {
            const double cx = x0 + width / side * (k % side + 0.5);
            const double cy = y0 + height / side * (k / side + 0.5);
            const double radius = std::min(width, height) / side / 3.0;
            r.holes.push_back(std::make_unique<Polygon2D>());
            for (int i = 0; i < c.holePoints; ++i) {
                const double a = -2.0 * M_PI * i / c.holePoints;
                r.holes.back()->AddPoint(round(cx + radius * std::cos(a)), round(cy + radius * std::sin(a)));
            }
        }
        NestTriangulateAndCheck(r, false);
        if (HasFailure())
            break;
    }
}

// Loops that cross themselves where a long edge passes through cells of
// short ones far from its ends: the crossing search looks in cells about as
// long as the edges are on average, so a long edge runs through hundreds of
// them. Bow-ties whose sides carry many points and whose diagonals are
// single edges, and the other way round.
TEST(Polygon2D, LongEdgesCrossingFinelyDividedOnesAreSplit)
{
    struct Case {
        const char* name;
        std::vector<Point2D> points;
        double area;  // of the parts the crossings cut the loop into
    };
    std::vector<Case> cases;
    for (const int side : {200, 2000}) {
        // (0, 0) to (64, 64), down the right side in short steps, to
        // (0, 64), down the left side: the diagonals cross at (32, 32).
        Case c{"bow-tie", {{0, 0}, {64, 64}}, 2.0 * 32.0 * 64.0 / 2.0};
        for (int k = 1; k <= side; ++k)
            c.points.emplace_back(64, 64.0 - 64.0 * k / side);
        c.points.emplace_back(0, 64);
        for (int k = 1; k < side; ++k)
            c.points.emplace_back(0, 64.0 - 64.0 * k / side);
        cases.push_back(c);
    }
    for (const int steps : {256, 2048}) {
        // The diagonals in short steps, the sides single edges: the steps
        // start half a step from the corners, so the crossing at (32, 32)
        // lies inside an edge of each diagonal, far from the ends of the
        // edges beside it.
        Case c{"bow-tie of fine diagonals", {{0, 0}}, 2.0 * 32.0 * 64.0 / 2.0};
        const double step = 64.0 / steps;
        for (int k = 0; k < steps; ++k)
            c.points.emplace_back(step * (k + 0.5), step * (k + 0.5));
        c.points.emplace_back(64, 64);
        c.points.emplace_back(64, 0);
        for (int k = 0; k < steps; ++k)
            c.points.emplace_back(64.0 - step * (k + 0.5), step * (k + 0.5));
        c.points.emplace_back(0, 64);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Polygon2D p;
        for (const Point2D& q : c.points)
            p.AddPoint(q.x, q.y);
        EXPECT_TRUE(p.Triangulate());
        EXPECT_NEAR(TotalArea(p), c.area, 1e-9 * c.area);
        for (const Facet2D& t : p.GetTriangles())
            EXPECT_GT(t.DoubleSignedArea(), 0.0);
    }
}

} // namespace
} // namespace kx
