/*
 * Draws a 2D operation while the OpenGL calls are recorded, and compares the vertices with
 * coordinates worked out from the part. The fixture loads two open outlines from a DXF, makes
 * calculations run inline and looks up the operation's drawing group. The tests then call
 * DrawContour2D or draw the whole scene; the recorder has to exist before the draw. Drawn vertices
 * have the part centre and the part translation taken off, which the comparisons account for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "CubeProject.h"
#include "GLRecorder.h"
#include "calc/CalculationDriver.h"
#include "calc/Toolpath2D.h"
#include "drawing/Drawing_Contour2D.h"
#include "drawing/SceneDrawing.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/Operation2D.h"
#include "support/TempDir.h"
#include "support/TestOutlines.h"

namespace {

class Scene2DDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        p.Cube(10);
        saved = kx::CalculationThreadMode.load();
        // The old mode is read before any ASSERT can leave SetUp, because googletest runs TearDown
        // even after a fatal failure here. Mode 0 calculates inline, so a toolpath is finished
        // when the draw that asked for it returns.
        kx::CalculationThreadMode = 0;
        op = p.part()->AddOperation2D(&p.cutter);
        ASSERT_NE(op, nullptr);
        kxtest::WriteFileBytes(dir / "outlines.dxf",
                               kxtest::LwPolylineDxf({{{{2, 3}, {8, 3}, {8, 7}}, false}, {{{1, 1}, {9, 1}}, false}}));
        ASSERT_EQ(op->LoadGeometryFile((dir / "outlines.dxf").string(), false, false), kx::Outlines2DLoaded);
        scene().GetView().SetViewport({0, 0, 200, 200});
        // index stays -1 when no group belongs to op, which the assertion after the loop catches.
        // group() relies on that: it passes the index on untested and uses a static_cast, which
        // needs the group of a 2D operation.
        for (int i = 0; i < scene().GetOperationDrawingCount(); ++i)
            if (scene().GetOperationDrawing(i).GetOperation() == op)
                index = i;
        ASSERT_GE(index, 0);
    }
    void TearDown() override { kx::CalculationThreadMode = saved; }
    kx::Drawing_Scene& scene() { return *p.part()->GetDrawingScene(0); }
    kx::Drawing_Operation2D& group() { return static_cast<kx::Drawing_Operation2D&>(scene().GetOperationDrawing(index)); }
    // What has to be added to a drawn contour vertex to get machine coordinates. With a centre of
    // 5 and a translation of 3 in X, machine X 108 is drawn at 100.
    kx::Point3D Shift() const
    {
        kx::Point3D c, t;
        p.part()->GetCentre(&c.x, &c.y, &c.z);
        p.part()->GetTranslation(&t.x, &t.y, &t.z);
        return kx::Point3D(c.x + t.x, c.y + t.y, c.z + t.z);
    }

    // Members are built in this order and destroyed in reverse, so the preferences exist before
    // the project and outlive it.
    kxtest::TestPreferences preferences;
    kxtest::DrawingProject p;
    kxtest::TempDir dir;
    kx::Operation2D* op = nullptr;
    int index = -1;
    std::uint8_t saved = 0;
};

TEST_F(Scene2DDrawing, OutlinesAreDrawnBackwardsAtMachineZeroInBlack)
{
    op->SetTranslate(100, 0);
    kxtest::GLRecorder rec;
    kx::DrawContour2D(*op, false, 0);
    const kx::Point3D s = Shift();
    // Each chain from its last point to its first, placed by the operation.
    std::vector<std::vector<std::vector<double>>> strips;
    for (const auto& c : rec.calls) {
        if (c.name == "Begin") {
            EXPECT_EQ(c.args[0], GL_LINE_STRIP);
            strips.emplace_back();
        } else if (c.name == "Vertex3d") {
            strips.back().push_back({c.args[0] + s.x, c.args[1] + s.y, c.args[2] + s.z});
        }
    }
    ASSERT_EQ(strips.size(), 2u);
    std::vector<std::vector<double>> first = {{108, 7, 0}, {108, 3, 0}, {102, 3, 0}};
    std::vector<std::vector<double>> second = {{109, 1, 0}, {101, 1, 0}};
    // Chaining may order the two outlines either way.
    if (strips[0].size() == 2)
        std::swap(strips[0], strips[1]);
    ASSERT_EQ(strips[0].size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(strips[0][i][k], first[i][k], 1e-9) << i << " " << k;
    // The chaining may turn an open outline round; its ends stay.
    ASSERT_EQ(strips[1].size(), second.size());
    // Both directions pass: 109 + 101 and 101 + 109 are 210, and the distance is 8 either way.
    EXPECT_NEAR(strips[1][0][0] + strips[1][1][0], 210, 1e-9);
    EXPECT_NEAR(std::fabs(strips[1][0][0] - strips[1][1][0]), 8, 1e-9);
    EXPECT_NEAR(strips[1][0][2], 0, 1e-9);
    EXPECT_EQ(rec.Only("Color3f").at(0).args, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(rec.Sequence({"PointSize"}).size(), 2u);
    EXPECT_EQ(rec.Only("PointSize").at(0).args, (std::vector<double>{2}));
    EXPECT_EQ(rec.Only("PointSize").at(1).args, (std::vector<double>{1}));

    // A fast draw with a limit of 0 takes one chain.
    kxtest::GLRecorder fast;
    kx::DrawContour2D(*op, true, 0);
    EXPECT_EQ(fast.Count("Begin"), 1u);
}

TEST_F(Scene2DDrawing, ShownToolpathIsCalculatedByTheDrawAndMatchesItsPointList)
{
    group().GetToolpathDrawing().SetVisible(true);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawScene(scene(), false), 0);
    const kx::Toolpath2D& toolpath = *op->GetToolpath();
    ASSERT_FALSE(toolpath.IsModified());
    ASSERT_GT(toolpath.GetMovementCount(), 0);

    // Its vertices lie between its start cone and its end cone.
    EXPECT_EQ(rec.Count("uCylinder"), 2u);
    std::vector<kx::ToolpathPoint> points;
    ASSERT_EQ(kx::ExportOperation2DToolpathPoints(*op, points), 1);
    std::vector<kxtest::GLCall> vertices;
    int cones = 0;
    for (const auto& call : rec.calls) {
        // The mesh and the segment boxes also emit Vertex3d, so the path is picked out by
        // position: collecting starts after the first cone and stops at the second.
        if (call.name == "uCylinder")
            ++cones;
        else if (call.name == "Vertex3d" && cones == 1)
            vertices.push_back(call);
    }
    ASSERT_EQ(vertices.size(), points.size());
    kx::Point3D c;
    p.part()->GetCentre(&c.x, &c.y, &c.z);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Point and vertex differ by the part centre alone; the translation is already out of
        // both. For machine X 12, translation 4 and centre 5 the point is 8 and the vertex 3.
        EXPECT_NEAR(points[i].x - c.x, vertices[i].args[0], 1e-9) << i;
        EXPECT_NEAR(points[i].y - c.y, vertices[i].args[1], 1e-9) << i;
        EXPECT_NEAR(points[i].z - c.z, vertices[i].args[2], 1e-9) << i;
    }
    // The list is in machine coordinates minus the part translation.
    kx::Point3D t;
    p.part()->GetTranslation(&t.x, &t.y, &t.z);
    const kx::CUTTERMOVEMENT& m = toolpath.GetMovement(0);
    EXPECT_DOUBLE_EQ(points[0].x, m.x - t.x);
    EXPECT_DOUBLE_EQ(points[0].z, m.z - t.z);
    EXPECT_TRUE(points[0].rapid);
}

TEST_F(Scene2DDrawing, HiddenGroupOrContourDrawsNothingOfIt)
{
    {
        group().GetContourDrawing().SetVisible(false);
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawScene(scene(), false), 0);
        // DrawContour2D sets the point size twice, so a count of zero shows that the outlines were
        // left out.
        EXPECT_EQ(rec.Count("PointSize"), 0u);
    }
    group().GetContourDrawing().SetVisible(true);
    group().GetToolpathDrawing().SetVisible(true);
    group().SetVisible(false);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawScene(scene(), false), 0);
    EXPECT_EQ(rec.Count("PointSize"), 0u);
    EXPECT_EQ(rec.Count("uCylinder"), 0u);
}

TEST_F(Scene2DDrawing, OnTheRotationAxisOutlinesWrapRoundThePartTop)
{
    p.machine.SetRotationAxis(true, 50);
    p.part()->SetAxesUsed(true, false);
    p.part()->UpdateBoundingBox(true, true);
    ASSERT_TRUE(p.part()->UsesRotationAxis());
    // The top of the part's segment serves as the cylinder radius. It divides the outline Y below,
    // and atan2 returns at most pi, so the comparison with 7 / r needs a radius above about 2.23.
    const double r = p.part()->GetSegment().maxZ;
    ASSERT_GT(r, 1.0);
    kx::Point3D c, t;
    p.part()->GetCentre(&c.x, &c.y, &c.z);
    p.part()->GetTranslation(&t.x, &t.y, &t.z);
    kxtest::GLRecorder rec;
    kx::DrawContour2D(*op, false, 0);
    // Just the centre is added back here, so the expected X values keep the part translation
    // subtracted.
    std::vector<std::vector<kx::Point3D>> strips;
    for (const auto& call : rec.calls) {
        if (call.name == "Begin")
            strips.emplace_back();
        else if (call.name == "Vertex3d")
            strips.back().emplace_back(call.args[0] + c.x, call.args[1] + c.y, call.args[2] + c.z);
    }
    ASSERT_EQ(strips.size(), 2u);
    // The three-point outline (2, 3) (8, 3) (8, 7), drawn from its end: every
    // point on the cylinder, Y a length along it, arcs of more than 1 mm in
    // steps; x advances only on the straight part.
    const auto& chain = strips[0].size() > strips[1].size() ? strips[0] : strips[1];
    for (const kx::Point3D& v : chain)
        EXPECT_NEAR(std::hypot(v.y, v.z), r, 1e-9);
    const kx::Point3D& first = chain.front();
    EXPECT_NEAR(first.x, 8 - t.x, 1e-9);
    // Y becomes an angle from +Z towards +Y: with a radius of 5, Y 7 lies at 1.4 rad.
    EXPECT_NEAR(std::atan2(first.y, first.z), 7 / r, 1e-9);
    const kx::Point3D& last = chain.back();
    EXPECT_NEAR(last.x, 2 - t.x, 1e-9);
    EXPECT_NEAR(std::atan2(last.y, last.z), 3 / r, 1e-9);
    // 4 mm round the cylinder in steps of about 1 mm (3 or 4 as the
    // rounding of the arc length falls), then the straight 6 mm along X.
    EXPECT_GE(chain.size(), 5u);
    // The start, 3 or 4 arc points and the end of the straight part make 5 or 6 points.
    EXPECT_LE(chain.size(), 6u);
    for (std::size_t i = 1; i + 1 < chain.size(); ++i)
        EXPECT_NEAR(chain[i].x, 8 - t.x, 1e-9) << i;
}

} // namespace
