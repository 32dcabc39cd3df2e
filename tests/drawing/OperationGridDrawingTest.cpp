// The Z-grids and toolpaths of operations as the scene draws them, checked
// against the part's own triangles: every drawn node of a grid that the
// part's surface fills lies on that surface, whatever the grid's form (flat,
// turned round the rotation axis, polar, or a 2D operation's projection),
// and a toolpath rides on the surface in the same frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "CubeProject.h"
#include "GLRecorder.h"
#include "calc/CalculationDriver.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "drawing/Drawing_ZGrid.h"
#include "drawing/SceneDrawing.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "support/TempDir.h"
#include "support/TestOutlines.h"

namespace {

using kx::Point3D;

struct Triangle {
    Point3D a, b, c;
};

Point3D Sub(const Point3D& p, const Point3D& q) { return Point3D(p.x - q.x, p.y - q.y, p.z - q.z); }
double Dot(const Point3D& p, const Point3D& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

// The distance from p to the nearest point of triangle t.
double DistanceToTriangle(const Point3D& p, const Triangle& t)
{
    const Point3D ab = Sub(t.b, t.a), ac = Sub(t.c, t.a), ap = Sub(p, t.a);
    auto at = [&](double v, double w) {
        const Point3D q(t.a.x + v * ab.x + w * ac.x, t.a.y + v * ab.y + w * ac.y, t.a.z + v * ab.z + w * ac.z);
        const Point3D d = Sub(p, q);
        return std::sqrt(Dot(d, d));
    };
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return at(0, 0);
    const Point3D bp = Sub(p, t.b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return at(1, 0);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return at(d1 / (d1 - d3), 0);
    const Point3D cp = Sub(p, t.c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return at(0, 1);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at(0, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(1 - w, w);
    }
    const double denominator = 1.0 / (va + vb + vc);
    return at(vb * denominator, vc * denominator);
}

// A slab over [-20, 20] x [-15, 15] from z = -5 up to a top that slopes both
// ways, so that a grid drawn turned, mirrored or shifted leaves the top.
double SlabTop(double x, double y) { return 4.0 + 0.2 * x + 0.1 * y; }

void AddSlab(kx::Geometry& mesh)
{
    const double x0 = -20, x1 = 20, y0 = -15, y1 = 15, z = -5;
    auto top = [](double x, double y) { return Point3D(x, y, SlabTop(x, y)); };
    kxtest::AddQuad(mesh, top(x0, y0), top(x1, y0), top(x1, y1), top(x0, y1));
    kxtest::AddQuad(mesh, Point3D(x0, y0, z), Point3D(x0, y1, z), Point3D(x1, y1, z), Point3D(x1, y0, z));
    kxtest::AddQuad(mesh, Point3D(x0, y0, z), Point3D(x1, y0, z), top(x1, y0), top(x0, y0));
    kxtest::AddQuad(mesh, Point3D(x1, y1, z), Point3D(x0, y1, z), top(x0, y1), top(x1, y1));
    kxtest::AddQuad(mesh, Point3D(x0, y1, z), Point3D(x0, y0, z), top(x0, y0), top(x0, y1));
    kxtest::AddQuad(mesh, Point3D(x1, y0, z), Point3D(x1, y1, z), top(x1, y1), top(x1, y0));
}

class OperationGridDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = kx::CalculationThreadMode.load();
        kx::CalculationThreadMode = 0;
        p.cutter.SetShape(kx::CutterType_Ball, 4.0, 0.0, 45.0);
        p.cutter.SetCuttingLength(20.0);
        p.machine.SetWorkingArea(300, 300, 100);
    }
    void TearDown() override
    {
        kx::WaitForCalculationWorkers();
        kx::CalculationThreadMode = saved;
    }

    kx::Drawing_Scene& scene() { return *p.part()->GetDrawingScene(0); }
    kx::Operation& op3D() { return *static_cast<kx::Operation*>(p.part()->GetOperation(0)); }

    void Place(double precision)
    {
        p.part()->UpdateBoundingBox(true, true);
        op3D().SetPrecision(precision, precision, 1);
        op3D().ResetSegmentToPart();
    }

    // Only the Z-grids of group `index` are shown: what the scene draws is
    // theirs.
    void ShowOnlyGrids(int index, bool wire, bool shaded)
    {
        kx::Drawing_Scene& s = scene();
        s.GetGeometryRenderedDrawing().SetVisible(false);
        s.GetSegmentDrawing().SetVisible(false);
        s.GetOriginOrientatorDrawing().SetVisible(false);
        for (int i = 0; i < s.GetOperationDrawingCount(); ++i) {
            kx::Drawing_Operation_Base& group = s.GetOperationDrawing(i);
            group.SetVisible(i == index);
            if (auto* milling = dynamic_cast<kx::Drawing_Operation*>(&group))
                milling->GetSegmentDrawing().SetVisible(false);
            if (auto* outlines = dynamic_cast<kx::Drawing_Operation2D*>(&group))
                outlines->GetContourDrawing().SetVisible(false);
        }
        s.GetOperationDrawing(index).GetZGridDrawing().SetVisible(wire);
        s.GetOperationDrawing(index).GetRenderedZGridDrawing().SetVisible(shaded);
    }

    // The drawn vertices in the part's frame (the scene draws about the
    // part centre).
    std::vector<Point3D> InPartFrame(const kxtest::GLRecorder& rec) const
    {
        Point3D c;
        p.part()->GetCentre(&c.x, &c.y, &c.z);
        std::vector<Point3D> out;
        for (const auto& call : rec.Only("Vertex3d"))
            out.emplace_back(call.args[0] + c.x, call.args[1] + c.y, call.args[2] + c.z);
        return out;
    }

    std::vector<Triangle> PartTriangles() const
    {
        std::vector<Triangle> out;
        for (std::int64_t k = 0; k < p.project->GetGeometry()->GetNumberOfFacets(); ++k) {
            kx::Facet f;
            p.part()->GetTransformedFacet(k, f);
            out.push_back({f.vertex[0], f.vertex[1], f.vertex[2]});
        }
        return out;
    }

    double DistanceToPart(const Point3D& q, const std::vector<Triangle>& triangles) const
    {
        double best = std::numeric_limits<double>::max();
        for (const Triangle& t : triangles)
            best = std::min(best, DistanceToTriangle(q, t));
        return best;
    }

    kxtest::TestPreferences preferences;
    kxtest::DrawingProject p;
    std::uint8_t saved = 0;
};

TEST_F(OperationGridDrawing, FlatAndPolarGridsLieOnTheSlopingTop)
{
    AddSlab(*p.project->GetGeometry());
    Place(1.0);
    struct Case {
        const char* name;
        int strategy;
        kx::Point3D centre; // of the radial and circular strategies
        double angle;       // of the parallel strategy
    } cases[] = {
        {"parallel", kx::Strategy_ParallelX, {}, 0},
        {"parallel at 30 degrees", kx::Strategy_ParallelX, {}, 30},
        {"radial about the middle", kx::Strategy_RadialX, {0, 0, 0}, 0},
        {"radial about an off-centre point", kx::Strategy_RadialY, {7, -4, 0}, 0},
        {"circular", kx::Strategy_CircularY, {-6, 5, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op3D().SetStrategy(c.strategy);
        op3D().SetStrategyCentre(2, c.centre.x, c.centre.y);
        op3D().SetStrategyParallelAngle(c.angle);
        ShowOnlyGrids(0, true, false);
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawScene(scene(), false), 0);
        ASSERT_FALSE(op3D().GetZGrid()->IsModified());
        // A node carries the highest point of the surface over its cell: a
        // square centred on it, along X and Y on a flat grid, along and
        // across its ray on a polar one.
        const double sx = op3D().GetGridDistanceX(), sy = op3D().GetGridDistanceY();
        const bool polar = c.strategy != kx::Strategy_ParallelX;
        int onTop = 0;
        for (const Point3D& q : InPartFrame(rec)) {
            // Nodes over the top, clear of its edges.
            if (std::fabs(q.x) > 19 || std::fabs(q.y) > 14)
                continue;
            double ux = 1, uy = 0;
            if (c.angle != 0) {
                // The turned cells' axes, whichever way the turn goes.
                const double a = c.angle * kx::kPi / 180;
                auto expected = [&](double sign) {
                    const double cx = std::cos(a), cy = sign * std::sin(a);
                    return SlabTop(q.x, q.y) + 0.5 * (sx * std::fabs(0.2 * cx + 0.1 * cy) +
                                                      sy * std::fabs(-0.2 * cy + 0.1 * cx));
                };
                ASSERT_LT(std::min(std::fabs(q.z - expected(1)), std::fabs(q.z - expected(-1))), 1e-6)
                    << "at " << q.x << ", " << q.y;
                ++onTop;
                continue;
            }
            if (polar) {
                const double d = std::hypot(q.x - c.centre.x, q.y - c.centre.y);
                if (d < 1e-9)
                    continue;
                ux = (q.x - c.centre.x) / d;
                uy = (q.y - c.centre.y) / d;
            }
            const double along = std::fabs(0.2 * ux + 0.1 * uy), across = std::fabs(-0.2 * uy + 0.1 * ux);
            ASSERT_NEAR(q.z, SlabTop(q.x, q.y) + 0.5 * (sx * along + sy * across), 1e-6)
                << "at " << q.x << ", " << q.y;
            ++onTop;
        }
        EXPECT_GT(onTop, 200);

        const kx::OperationZGrid& grid = *op3D().GetZGrid();
        const kx::GridPlacement at = kx::ZGridPlacementOf(op3D());
        {
            // The shaded cells' tops face up, however the placement turns.
            kxtest::GLRecorder shaded;
            kx::DrawZGridRendered(grid, at, 0, false, 0);
            int tops = 0;
            for (const auto& n : shaded.Only("Normal3d"))
                if (std::fabs(n.args[2]) > 0.5) {
                    ASSERT_GT(n.args[2], 0.0);
                    ++tops;
                }
            EXPECT_GT(tops, 200);
        }
        if (polar) {
            // A fast polar net stops after the line in which its drawn
            // nodes reach the limit.
            kxtest::GLRecorder fast;
            kx::DrawZGridWire(grid, at, 0, true, 50);
            const std::vector<int> strips = fast.VerticesPerBegin();
            int before = 0;
            for (std::size_t k = 0; k + 1 < strips.size(); ++k)
                before += strips[k];
            EXPECT_LT(before, 50);
            EXPECT_GE(before + strips.back(), 50);
        }
    }
}

TEST_F(OperationGridDrawing, RotaryGridWrapsRoundTheAxisOnThePartSurface)
{
    p.machine.SetRotationAxis(true, 0.0);
    p.part()->SetOperationsType(kx::OperationsType_RotationAxis);
    constexpr double radius = 10.0;
    kxtest::AddCylinderAboutX(*p.project->GetGeometry(), radius, -20.0, 20.0, 64);
    // A plate standing off the axis on one side (its angles about X from
    // about 16 to 33 degrees), which also moves the part centre off the
    // axis.
    kxtest::AddQuad(*p.project->GetGeometry(), Point3D(-5, 4, 14), Point3D(6, 4, 14), Point3D(6, 9, 14), Point3D(-5, 9, 14));
    Place(1.0);
    ASSERT_TRUE(p.part()->UsesRotationAxis());
    const double step = op3D().GetRotaryAngleStep() * kx::kPi / 180;
    for (bool shaded : {false, true}) {
        SCOPED_TRACE(shaded ? "shaded" : "wire");
        ShowOnlyGrids(0, !shaded, shaded);
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawScene(scene(), false), 0);
        int onCylinder = 0, onPlate = 0;
        for (const Point3D& q : InPartFrame(rec)) {
            if (std::fabs(q.x) > 19)
                continue;
            const double r = std::hypot(q.y, q.z);
            if (r < radius + 1e-6) {
                // On the cylinder, between its facets and its true radius
                // (a shaded cell's corners lie on the chord of its step).
                const double low = radius * std::cos(kx::kPi / 64) * (shaded ? std::cos(step / 2) : 1.0);
                ASSERT_GE(r, low - 1e-9) << "at " << q.x << ", " << q.y << ", " << q.z;
                ++onCylinder;
                continue;
            }
            // Above the cylinder only where the plate is, on its side of
            // the axis.
            const double angle = std::atan2(q.y, q.z);
            ASSERT_GE(angle, std::atan2(4.0, 14.0) - 2 * step) << "at " << q.x << ", " << q.y << ", " << q.z;
            ASSERT_LE(angle, std::atan2(9.0, 14.0) + 2 * step) << "at " << q.x << ", " << q.y << ", " << q.z;
            ASSERT_GT(q.x, -6.0);
            ASSERT_LT(q.x, 7.0);
            ++onPlate;
        }
        EXPECT_GT(onCylinder, 1000);
        EXPECT_GT(onPlate, 20);
    }
}

TEST_F(OperationGridDrawing, ProjectionGridOfA2DOperationLiesOnThePart)
{
    p.Cube(10);
    // A patch far beside the outlines, high above the axis, moves the part
    // centre off it: the grid must still meet the cube where the part is
    // drawn.
    kxtest::AddQuad(*p.project->GetGeometry(), Point3D(30, 0, 25), Point3D(31, 0, 25), Point3D(31, 1, 25),
                    Point3D(30, 1, 25));
    kxtest::TempDir dir;
    kx::Operation2D* op = p.part()->AddOperation2D(&p.cutter);
    ASSERT_NE(op, nullptr);
    kxtest::WriteFileBytes(dir / "outlines.dxf", kxtest::LwPolylineDxf({{{{2, 3}, {8, 3}, {8, 7}}, false}}));
    ASSERT_EQ(op->LoadGeometryFile((dir / "outlines.dxf").string(), false, false), kx::Outlines2DLoaded);
    const int index = scene().GetOperationDrawingCount() - 1;
    ASSERT_EQ(scene().GetOperationDrawing(index).GetOperation(), op);
    struct Case {
        const char* name;
        bool relative;
        bool rotary;
    } cases[] = {{"flat", true, false}, {"on the rotation axis", true, true}, {"not relative: no grid", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.machine.SetRotationAxis(c.rotary, 50);
        p.part()->SetAxesUsed(c.rotary, false);
        p.part()->UpdateBoundingBox(true, true);
        ASSERT_EQ(p.part()->UsesRotationAxis(), c.rotary);
        op->SetRelativeToPart(c.relative);
        ShowOnlyGrids(index, true, false);
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawScene(scene(), false), 0);
        const std::vector<Point3D> drawn = InPartFrame(rec);
        if (!c.relative) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_FALSE(drawn.empty());
        const std::vector<Triangle> triangles = PartTriangles();
        const double r = p.part()->GetSegment().maxZ;
        for (const Point3D& q : drawn) {
            if (!c.rotary) {
                // Over the cube's flat top at its height.
                ASSERT_NEAR(q.z, 10.0, 1e-9) << "at " << q.x << ", " << q.y;
                continue;
            }
            Point3D centre;
            p.part()->GetCentre(&centre.x, &centre.y, &centre.z);
            ASSERT_GT(std::hypot(centre.y, centre.z), 1.0);
            // On the surface up to the slope of the top across a cell, and
            // round the axis where the outline lies: from 3 to 7 along the
            // cylinder of the segment's top.
            ASSERT_LT(DistanceToPart(q, triangles), 0.5) << "at " << q.x << ", " << q.y << ", " << q.z;
            const double angle = std::atan2(q.y, q.z);
            EXPECT_GE(angle, 3 / r - 1e-9);
            EXPECT_LE(angle, 7 / r + op->GetProjectionAngleStep() * kx::kPi / 180);
        }
    }
}

} // namespace

namespace {

// The tip height of a ball of radius r over (x, y) lowered from `high` until
// it first touches one of the triangles (low - r when it reaches `low`
// untouched): a brute force over every facet, independent of the cutter
// grids.
double BallTipHeight(const std::vector<Triangle>& triangles, double x, double y, double r, double low, double high)
{
    auto clear = [&](double h) {
        for (const Triangle& t : triangles)
            if (DistanceToTriangle(Point3D(x, y, h), t) < r)
                return false;
        return true;
    };
    // Steps shorter than the ball cannot pass through a face into the solid.
    double touch = high;
    while (clear(touch)) {
        touch -= r / 2;
        if (touch < low)
            return low - r;
    }
    double free = touch + r / 2;
    for (int k = 0; k < 50; ++k) {
        const double mid = 0.5 * (touch + free);
        (clear(mid) ? free : touch) = mid;
    }
    return free - r;
}

} // namespace

// The slab moved well away from the origin, so that a path drawn in the
// part's own coordinates instead of about its centre misses its top.
TEST_F(OperationGridDrawing, PolarToolpathsRideOnTheSurfaceLikeAParallelOne)
{
    kx::Geometry& mesh = *p.project->GetGeometry();
    AddSlab(mesh);
    mesh.Translate(100, 60, 10);
    Place(1.0);
    const std::vector<Triangle> triangles = PartTriangles();
    const double r = p.cutter.GetDiameter() / 2;
    const kx::BoundingBox box = p.part()->GetPartBox();
    const Point3D boxCentre(box.CentreX(), box.CentreY(), box.CentreZ());
    struct Case {
        const char* name;
        int strategy;
        double cx, cy; // of the radial and circular strategies, in the slab's own frame
    } cases[] = {
        {"parallel", kx::Strategy_ParallelX, 0, 0},
        {"radial", kx::Strategy_RadialX, 3, -2},
        {"radial across", kx::Strategy_RadialY, -5, 4},
        {"circular", kx::Strategy_CircularX, 6, 5},
        {"circular across", kx::Strategy_CircularY, -4, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op3D().SetStrategy(c.strategy);
        op3D().SetStrategyCentre(2, box.CentreX() + c.cx, box.CentreY() + c.cy);
        ShowOnlyGrids(0, false, false);
        scene().GetOperationDrawing(0).GetToolpathDrawing().SetVisible(true);
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawScene(scene(), false), 0);
        ASSERT_FALSE(op3D().GetToolpath()->IsModified());
        std::vector<kx::ToolpathPoint> points;
        ASSERT_EQ(kx::ExportOperationToolpathPoints(op3D(), points), 1);
        const std::vector<Point3D> drawn = InPartFrame(rec);
        // Along every feed move, over the top clear of its edges, the path
        // clears the part, and, but for approaches, touches it: a grid node holds the highest point under its
        // cell (up to half a cell either way along a slope of at most 0.224
        // above the exact contact), and a move that starts at an edge, where
        // the cutter is known only at the grid's nodes, may dip a little.
        const double tolerance = 0.3;
        int touching = 0;
        for (std::size_t k = 1; k < points.size(); ++k) {
            const kx::ToolpathPoint &a = points[k - 1], &b = points[k];
            if (a.rapid || b.rapid)
                continue;
            const int steps = 1 + static_cast<int>(2 * std::hypot(b.x - a.x, b.y - a.y));
            for (int s = 0; s <= steps; ++s) {
                const double t = double(s) / steps;
                const Point3D q(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
                if (std::fabs(q.x - boxCentre.x) > 17 || std::fabs(q.y - boxCentre.y) > 12)
                    continue;
                const double lowest = BallTipHeight(triangles, q.x, q.y, r, -100, 200);
                ASSERT_GE(q.z, lowest - tolerance) << "at " << q.x << ", " << q.y;
                touching += q.z <= lowest + tolerance;
            }
        }
        EXPECT_GT(touching, 200);
        // The drawing is the list, about the part centre instead of the
        // part box's centre.
        ASSERT_GE(drawn.size(), points.size());
        for (const Point3D& q : drawn) {
            const auto same = [&](const kx::ToolpathPoint& point) {
                return std::fabs(point.x - q.x) < 1e-6 && std::fabs(point.y - q.y) < 1e-6 &&
                       std::fabs(point.z - q.z) < 1e-6;
            };
            ASSERT_TRUE(std::any_of(points.begin(), points.end(), same)) << "drawn at " << q.x << ", " << q.y;
        }
    }
}

// A square bar along the rotation axis: its radius rises away from the
// middle of each face, so a row that looks further round to one side than
// to the other takes a height that belongs to a later angle.
TEST_F(OperationGridDrawing, ProjectionRowsOnTheRotationAxisAreCentredOnTheirAngle)
{
    constexpr double half = 10.0;
    kx::Geometry& mesh = *p.project->GetGeometry();
    const double x0 = -20, x1 = 20;
    auto at = [](double x, double y, double z) { return Point3D(x, y, z); };
    kxtest::AddQuad(mesh, at(x0, -half, half), at(x1, -half, half), at(x1, half, half), at(x0, half, half));
    kxtest::AddQuad(mesh, at(x0, half, -half), at(x1, half, -half), at(x1, -half, -half), at(x0, -half, -half));
    kxtest::AddQuad(mesh, at(x0, half, half), at(x1, half, half), at(x1, half, -half), at(x0, half, -half));
    kxtest::AddQuad(mesh, at(x0, -half, -half), at(x1, -half, -half), at(x1, -half, half), at(x0, -half, half));
    kxtest::AddQuad(mesh, at(x0, -half, -half), at(x0, -half, half), at(x0, half, half), at(x0, half, -half));
    kxtest::AddQuad(mesh, at(x1, -half, -half), at(x1, half, -half), at(x1, half, half), at(x1, -half, half));
    p.machine.SetRotationAxis(true, 50);
    p.part()->SetAxesUsed(true, false);
    p.part()->UpdateBoundingBox(true, true);
    ASSERT_TRUE(p.part()->UsesRotationAxis());
    kxtest::TempDir dir;
    kx::Operation2D* op = p.part()->AddOperation2D(&p.cutter);
    ASSERT_NE(op, nullptr);
    // Over the middle of the bar (the part stands at X 0 on the machine),
    // round both sides of its top face.
    kxtest::WriteFileBytes(dir / "outlines.dxf", kxtest::LwPolylineDxf({{{{15, -7}, {25, -7}, {25, 7}}, false}}));
    ASSERT_EQ(op->LoadGeometryFile((dir / "outlines.dxf").string(), false, false), kx::Outlines2DLoaded);
    op->SetRelativeToPart(true);
    ASSERT_EQ(op->CalculateToolpaths(true), 0);
    const kx::OperationZGrid& grid = *op->GetProjectionGrid();
    ASSERT_FALSE(grid.IsModified());
    ASSERT_GT(grid.GetColumnCount(), 10);

    // The bar's outline in its cross-section, sampled every 5 microns (a
    // window's highest point is missed by less than 4e-3).
    std::vector<std::pair<double, double>> outline;
    for (int k = 0; k <= 4000; ++k) {
        const double s = -half + 2 * half * k / 4000;
        outline.insert(outline.end(), {{s, half}, {s, -half}, {half, s}, {-half, s}});
    }
    const double precision = op->GetProjectionPrecision();
    int risen = 0;
    for (int row = 0; row < grid.GetColumnCount(); ++row) {
        const double a = (op->GetContourMinAngle() + row * op->GetProjectionAngleStep()) * kx::kPi / 180;
        // A row takes the highest point of the bar within half a cell
        // either side of its angle: between the radius at the angle and
        // the highest point of that window (the bar is symmetric, so the
        // sense of the turn does not matter).
        const double atAngle = half / std::max(std::fabs(std::cos(a)), std::fabs(std::sin(a)));
        double window = -1e9;
        for (const auto& [y, z] : outline) {
            const double across = y * std::cos(a) - z * std::sin(a);
            if (std::fabs(across) <= precision / 2)
                window = std::max(window, y * std::sin(a) + z * std::cos(a));
        }
        risen += window > atAngle + 0.05;
        for (int c = 2; c < grid.GetRowCount() - 2; ++c) {
            ASSERT_GE(grid.Get(c, row), atAngle - 1e-6) << "row " << row << " at " << a * 180 / kx::kPi;
            ASSERT_LE(grid.Get(c, row), window + 4e-3) << "row " << row << " at " << a * 180 / kx::kPi;
        }
    }
    EXPECT_GT(risen, 5);
}

// Turned off, the projection leaves no heights behind to be drawn or used.
TEST_F(OperationGridDrawing, ProjectionGridOfA2DOperationIsDroppedWhenNoLongerRelative)
{
    p.Cube(10);
    kxtest::TempDir dir;
    kx::Operation2D* op = p.part()->AddOperation2D(&p.cutter);
    ASSERT_NE(op, nullptr);
    kxtest::WriteFileBytes(dir / "outlines.dxf", kxtest::LwPolylineDxf({{{{2, 3}, {8, 3}, {8, 7}}, false}}));
    ASSERT_EQ(op->LoadGeometryFile((dir / "outlines.dxf").string(), false, false), kx::Outlines2DLoaded);
    const int index = scene().GetOperationDrawingCount() - 1;
    ShowOnlyGrids(index, true, true);
    op->SetRelativeToPart(true);
    {
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawScene(scene(), false), 0);
        ASSERT_GT(rec.Count("Vertex3d"), 0u);
    }
    op->SetRelativeToPart(false);
    {
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawScene(scene(), false), 0);
        EXPECT_EQ(rec.Count("Vertex3d"), 0u);
    }
    EXPECT_EQ(op->GetProjectionGrid()->GetRowCount(), 0);
    // Back on, the heights are calculated afresh.
    op->SetRelativeToPart(true);
    ASSERT_EQ(op->CalculateToolpaths(true), 0);
    EXPECT_GT(op->GetProjectionGrid()->GetRowCount(), 0);
}
