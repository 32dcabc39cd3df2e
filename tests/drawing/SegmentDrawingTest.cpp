// Segments as the views draw them: sectors with their faces, freeform
// outlines as walls, and the tilted segment of a 5th-axis operation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CubeProject.h"
#include "GLRecorder.h"
#include "drawing/Drawing_Box.h"
#include "geometry/FreeformSegment.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/Operation.h"
#include "model/OperationBitmap.h"

namespace {

using kxtest::GLCall;
using kxtest::GLRecorder;

// The vertices of each glBegin block of the mode, in call order.
std::vector<std::vector<std::vector<double>>> Blocks(const GLRecorder& rec, GLenum mode)
{
    std::vector<std::vector<std::vector<double>>> out;
    bool open = false;
    for (const GLCall& c : rec.calls) {
        if (c.name == "Begin") {
            open = c.args[0] == mode;
            if (open)
                out.emplace_back();
        } else if (c.name == "End") {
            open = false;
        } else if (c.name == "Vertex3d" && open) {
            out.back().push_back(c.args);
        }
    }
    return out;
}

std::vector<double> Rgb(kx::ColorRef c)
{
    return {float((c & 0xFF) / 255.0f), float(((c >> 8) & 0xFF) / 255.0f), float((c >> 16) / 255.0f)};
}

std::vector<std::size_t> Sizes(const GLRecorder& rec, GLenum mode)
{
    std::vector<std::size_t> out;
    for (const auto& block : Blocks(rec, mode))
        out.push_back(block.size());
    return out;
}

// Each normal given inside a glBegin block of the mode, with the vertices
// that follow it.
struct Face {
    std::vector<double> normal;
    std::vector<std::vector<double>> vertices;
};
std::vector<Face> Faces(const GLRecorder& rec, GLenum mode)
{
    std::vector<Face> out;
    bool open = false;
    for (const GLCall& c : rec.calls) {
        if (c.name == "Begin")
            open = c.args[0] == mode;
        else if (c.name == "End")
            open = false;
        else if (open && c.name == "Normal3d")
            out.push_back({c.args, {}});
        else if (open && c.name == "Vertex3d" && !out.empty())
            out.back().vertices.push_back(c.args);
    }
    return out;
}

TEST(SegmentSectorFaces, OneQuadOfEachSurfacePerArcStep)
{
    kxtest::TestPreferences prefs;
    struct Case {
        double start, end;
        std::size_t quadVertices; // 16 per arc step, 8 for the two radial faces
    } cases[] = {
        {0, 45, 92 * 16 + 8},
        {0, 360, 722 * 16},
        {-90, 270, 722 * 16},
        {30, 31, 4 * 16 + 8},
    };
    for (const Case& c : cases) {
        kx::SegmentBox s;
        s.Set(0, 0, 10, 50, 0, 20, c.start, c.end, true);
        GLRecorder rec;
        kx::DrawTranslucentSector(0x123456, 0.36f, s, kx::Point3D(), kx::Point3D());
        EXPECT_EQ(Sizes(rec, GL_QUADS), (std::vector<std::size_t>{c.quadVertices})) << c.start << " " << c.end;
        EXPECT_EQ(rec.Count("Enable") - rec.Count("Disable"), 0u) << "state left on";
    }
}

TEST(SegmentSectorFaces, NormalsPointOutOfTheSolid)
{
    kxtest::TestPreferences prefs;
    kx::SegmentBox s;
    s.Set(0, 0, 10, 50, 0, 20, 0, 90, true);
    GLRecorder rec;
    kx::DrawTranslucentSector(0x123456, 0.36f, s, kx::Point3D(), kx::Point3D());
    const auto faces = Faces(rec, GL_QUADS);
    ASSERT_EQ(faces.size(), 4u * 182 + 2);
    for (const Face& f : faces) {
        ASSERT_EQ(f.vertices.size(), 4u);
        // The face's middle, and the sector's middle point at mid radius
        // and mid angle: the normal leads away from it.
        double m[3] = {0, 0, 0};
        for (const auto& v : f.vertices)
            for (int i = 0; i < 3; ++i)
                m[i] += v[i] / 4;
        const double a = 45.0 * std::acos(-1.0) / 180.0;
        const double inside[3] = {25, 15 * std::sin(a), 15 * std::cos(a)};
        double dot = 0;
        for (int i = 0; i < 3; ++i)
            dot += (m[i] - inside[i]) * f.normal[i];
        EXPECT_GT(dot, 0) << f.normal[0] << " " << f.normal[1] << " " << f.normal[2];
    }
    // The first step starts at the top (+Z) and turns towards +Y.
    EXPECT_EQ(faces[0].vertices[0], (std::vector<double>{0, 0, 10}));
}

TEST(SegmentBody, TranslucentSectorOnlyWhenAsked)
{
    kxtest::TestPreferences prefs;
    kx::SegmentBox s;
    s.Set(0, 0, 10, 50, 0, 20, 0, 45, true);
    for (bool translucent : {false, true}) {
        kx::Drawing_Segment item;
        item.SetTranslucent(translucent);
        GLRecorder rec;
        kx::DrawSegmentBody(item, 0x00FF00, s, kx::Point3D(), kx::Point3D(), true, 0.45f, false);
        // The wire form first, the faces blended over it.
        const auto seq = rec.Sequence({"Begin"});
        EXPECT_EQ(seq.size(), translucent ? 6u : 5u);
        EXPECT_EQ(Sizes(rec, GL_QUADS).size(), translucent ? 1u : 0u);
        EXPECT_EQ(rec.Count("BlendFunc"), translucent ? 1u : 0u);
    }
}

// A freeform segment of one polygon, set on the part's operation.
class FreeformDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        p.Cube(10);
        operation = dynamic_cast<kx::Operation*>(p.part()->GetOperation(0));
        ASSERT_TRUE(operation);
    }
    void SetOutlines(const std::vector<std::vector<std::pair<double, double>>>& polygons)
    {
        kx::FreeformSegment record;
        record.CopyFrom(operation->GetSegment());
        record.SetFreeform(true);
        for (const auto& points : polygons) {
            kx::Polygon2D* polygon = record.AddPolygon();
            for (const auto& [x, y] : points)
                record.AddPolygonPoint(polygon, x, y, false);
        }
        record.UpdateBoundsFromPolygons(true);
        ASSERT_TRUE(operation->SetSegment(2, &record, false));
        ASSERT_TRUE(operation->GetSegment().IsFreeform());
    }
    kx::Drawing_Scene& scene() { return *p.part()->GetDrawingScene(0); }
    kx::Drawing_Segment& item()
    {
        return static_cast<kx::Drawing_Operation&>(scene().GetOperationDrawing(0)).GetSegmentDrawing();
    }
    kx::Point3D centre() const
    {
        kx::Point3D c;
        p.part()->GetCentre(&c.x, &c.y, &c.z);
        return c;
    }

    kxtest::TestPreferences preferences;
    kxtest::DrawingProject p;
    kx::Operation* operation = nullptr;
};

TEST_F(FreeformDrawing, UprightsAtEverySecondPointOfFifteenAndOnTheBox)
{
    // Fifteen points; point 5 is the only odd one on the box (max X).
    const std::vector<std::pair<double, double>> star = {
        {0, 5}, {2, 2},   {5, 0}, {6, 1}, {7, 1.5}, {10, 4}, {9.5, 5}, {9, 6},
        {8, 7}, {7, 8},   {5, 10}, {4, 9}, {3, 8.5}, {2, 8}, {1, 7}};
    SetOutlines({star});
    GLRecorder rec;
    kx::DrawOperationSegment(scene(), 0);
    const kx::FreeformSegment& s = operation->GetSegment();
    const kx::Point3D c = centre();
    // The stippled box, then the outline at the top and at the bottom.
    const auto strips = Blocks(rec, GL_LINE_STRIP);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips[1].size(), 16u);
    EXPECT_EQ(strips[2].size(), 16u);
    EXPECT_EQ(strips[1].front(), strips[1].back());
    EXPECT_EQ(strips[1][3], (std::vector<double>{6 - c.x, 1 - c.y, s.maxZ - c.z}));
    EXPECT_EQ(strips[2][3], (std::vector<double>{6 - c.x, 1 - c.y, s.minZ - c.z}));
    const auto lines = Blocks(rec, GL_LINES);
    ASSERT_EQ(lines.size(), 2u); // the box's three edges, then the uprights
    std::vector<double> uprightX;
    for (std::size_t i = 0; i < lines[1].size(); i += 2) {
        EXPECT_EQ(lines[1][i][0], lines[1][i + 1][0]);
        EXPECT_EQ(lines[1][i][2], s.maxZ - c.z);
        EXPECT_EQ(lines[1][i + 1][2], s.minZ - c.z);
        uprightX.push_back(lines[1][i][0] + c.x);
    }
    EXPECT_EQ(uprightX, (std::vector<double>{0, 5, 7, 10, 9.5, 8, 5, 3, 1}));
    // The box of an outline segment is dotted and has no faces.
    const auto stipples = rec.Only("LineStipple");
    ASSERT_EQ(stipples.size(), 1u);
    EXPECT_EQ(stipples[0].args, (std::vector<double>{1, 0x0F0F}));
    EXPECT_EQ(rec.Count("BlendFunc"), 0u);
}

TEST_F(FreeformDrawing, TranslucentWallsFaceOutOfTheSolidAndHolesStayOpen)
{
    SetOutlines({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}});
    const kx::FreeformSegment& s = operation->GetSegment();
    ASSERT_EQ(s.GetPolygon(1)->GetNestState(), kx::Polygon2D::kNestHole);
    item().SetTranslucent(true);
    GLRecorder rec;
    kx::DrawOperationSegment(scene(), 0);
    // Top and bottom of the outline only; its triangles leave the hole out.
    const auto triangles = Blocks(rec, GL_TRIANGLES);
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_EQ(triangles[0].size(), 2 * 3 * s.GetPolygon(0)->GetTriangles().size());
    const kx::Point3D c = centre();
    double topArea = 0.0;
    for (std::size_t i = 0; i < triangles[0].size() / 2; i += 3) {
        const auto& a = triangles[0][i];
        const auto& b = triangles[0][i + 1];
        const auto& d = triangles[0][i + 2];
        EXPECT_EQ(a[2], s.maxZ - c.z);
        topArea += std::fabs((b[0] - a[0]) * (d[1] - a[1]) - (d[0] - a[0]) * (b[1] - a[1])) / 2;
    }
    EXPECT_NEAR(topArea, 100.0 - 16.0, 1e-9);
    // A wall for every edge of both; each normal leads out of the solid
    // ring: away from the middle for the outline, towards it for the hole.
    const auto walls = Faces(rec, GL_QUADS);
    ASSERT_EQ(walls.size(), 8u);
    for (std::size_t i = 0; i < walls.size(); ++i) {
        double mx = 0, my = 0;
        for (const auto& v : walls[i].vertices) {
            mx += (v[0] + c.x) / 4;
            my += (v[1] + c.y) / 4;
        }
        const double away = (mx - 5) * walls[i].normal[0] + (my - 5) * walls[i].normal[1];
        EXPECT_EQ(away > 0, i < 4) << "wall " << i;
        EXPECT_EQ(walls[i].normal[2], 0.0);
    }
    // Each polygon's faces in their own lit, blended block.
    EXPECT_EQ(rec.Count("BlendFunc"), 2u);
    EXPECT_EQ(rec.Only("ShadeModel").front().args, (std::vector<double>{GL_SMOOTH}));
}

TEST_F(FreeformDrawing, HiddenSegmentDrawsNothing)
{
    SetOutlines({{{0, 0}, {10, 0}, {10, 10}}});
    item().SetVisible(false);
    GLRecorder rec;
    kx::DrawOperationSegment(scene(), 0);
    EXPECT_EQ(rec.Count("Vertex3d"), 0u);
}

// A part on a 5th-axis machine, its operation tilted or not.
class TiltedDrawing : public FreeformDrawing {
protected:
    void SetUp() override
    {
        FreeformDrawing::SetUp();
        p.machine.Set5thAxis(true, 40.0);
        p.part()->SetOperationsType(kx::OperationsType_5thAxis);
        ASSERT_TRUE(p.part()->Uses5thAxis());
    }
};

TEST_F(TiltedDrawing, TiltedSegmentIsDrawnAgainDotted)
{
    struct Case {
        double tilt;
        bool partSegmentShown;
        std::vector<std::vector<double>> stipples;
        std::size_t boxes;
    } cases[] = {
        {0.0, true, {}, 1},
        {30.0, false, {{1, 0x0F0F}}, 2},
        {30.0, true, {{1, 0x0F0F}, {1, 0x0001}}, 3},
        {-15.0, true, {{1, 0x0F0F}, {1, 0x0001}}, 3},
    };
    for (const Case& c : cases) {
        operation->SetTiltAngle(c.tilt);
        scene().GetSegmentDrawing().SetVisible(c.partSegmentShown);
        GLRecorder rec;
        kx::DrawOperationSegment(scene(), 0);
        std::vector<std::vector<double>> stipples;
        for (const GLCall& s : rec.Only("LineStipple"))
            stipples.push_back(s.args);
        EXPECT_EQ(stipples, c.stipples) << c.tilt;
        EXPECT_EQ(Sizes(rec, GL_LINE_STRIP).size(), c.boxes) << c.tilt;
        if (c.tilt == 0.0)
            continue;
        // Each corner of the operation's segment turned into the tilted
        // frame, then seen from the part centre.
        const auto strips = Blocks(rec, GL_LINE_STRIP);
        const auto colours = rec.Only("Color3f");
        const kx::SegmentBox& box = operation->GetSegment();
        kx::Point3D corner(box.maxX, box.minY, box.maxZ);
        operation->ToTiltedFrame(&corner.x, &corner.z, 0.0, 0.0);
        const kx::Point3D centre = this->centre();
        const std::vector<double>& drawn = strips[1][6]; // F, the seventh point of the strip
        EXPECT_NEAR(drawn[0], corner.x - centre.x, 1e-9);
        EXPECT_NEAR(drawn[1], corner.y - centre.y, 1e-9);
        EXPECT_NEAR(drawn[2], corner.z - centre.z, 1e-9);
        EXPECT_NE(drawn, strips[0][6]);
        if (c.partSegmentShown) {
            EXPECT_EQ(colours.back().args, Rgb(preferences.prefs.GetColorSegment()));
        }
    }
}

TEST_F(FreeformDrawing, BitmapSegmentIsMovedByThePartTranslationOnce)
{
    kx::Part& part = *p.part();
    kx::OperationBitmap* bitmap = part.AddOperationBitmap(&p.cutter);
    ASSERT_TRUE(bitmap);
    part.SetTranslation(4, 4, 4, 5, 6, 7, 0.0);
    double tx, ty, tz;
    part.GetTranslation(&tx, &ty, &tz);
    ASSERT_NE(tx, 0.0);
    kx::SegmentBox box;
    bitmap->GetSegmentBox(box);
    const int index = part.GetNumberOfOperations() - 1;
    GLRecorder rec;
    kx::DrawOperationSegment(scene(), index);
    const auto strips = Blocks(rec, GL_LINE_STRIP);
    ASSERT_EQ(strips.size(), 1u);
    const kx::Point3D c = centre();
    EXPECT_NEAR(strips[0][0][0], box.minX - c.x, 1e-9);
    EXPECT_NEAR(strips[0][0][1], box.minY - c.y, 1e-9);
    EXPECT_NEAR(strips[0][0][2], box.minZ - c.z, 1e-9);
}

} // namespace
