/*
 * Tests the 2D toolpath drawing through its recorded GL calls. Each test fills the fixture's path
 * with movements and wraps it in a source, then calls DrawToolpath2D while a GLRecorder is alive.
 * The recorded vertices, colours, stipple switches and cones are then compared with values worked
 * out by hand. The last two tests use the exported point list, one of them checking it against a
 * drawing of the same path.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GLRecorder.h"
#include "drawing/Drawing_Toolpath.h"

namespace {

using kxtest::GLCall;

// GetOperation returns null, so these tests run with no operation behind the path; its movements
// come only from Add.
class TestToolpath : public kx::Toolpath23D_Base {
public:
    kx::Operation_Base* GetOperation() const override { return nullptr; }
    void Add(double x, double y, double z, std::int32_t type) { AddMovement(x, y, z, type); }
};

class Toolpath2DDrawing : public ::testing::Test {
protected:
    kxtest::TestPreferences preferences;
    TestToolpath path;
    // The source holds a pointer to the fixture's path, so movements must be in the path before
    // the draw, not before this call. Flat points come out as movement minus translation minus
    // centre: x 10 gives 10 - 10 - 1 = -1. Without the centre the same point gives 0.
    kx::Toolpath2DSource Source(bool rotary, bool withCentre = true)
    {
        kx::Toolpath2DSource s;
        s.toolpath = &path;
        if (withCentre)
            s.centre = kx::Point3D(1, 2, 3);
        s.translation = kx::Point3D(10, 20, 30);
        s.rotary = rotary;
        return s;
    }
};

// Line strips as their vertices; a vertex outside a strip is a failure.
std::vector<std::vector<kx::Point3D>> Strips(const kxtest::GLRecorder& rec)
{
    std::vector<std::vector<kx::Point3D>> strips;
    bool open = false;
    for (const auto& c : rec.calls) {
        // Only line strips open here, so a vertex sent under another primitive also counts as a
        // failure.
        if (c.name == "Begin" && c.args[0] == GL_LINE_STRIP) {
            strips.emplace_back();
            open = true;
        } else if (c.name == "End") {
            open = false;
        } else if (c.name == "Vertex3d") {
            EXPECT_TRUE(open);
            // EXPECT does not stop the function, so this check keeps back() from being called on
            // an empty list.
            if (open)
                strips.back().emplace_back(c.args[0], c.args[1], c.args[2]);
        }
    }
    return strips;
}

kx::ColorRef ColourOf(const GLCall& c)
{
    // Packs red in the low byte, so pure red is 0x0000FF. Rounding matters because the recorded
    // components are fractions: 128 / 255 scaled back may land just under 128, and truncation
    // would turn grey 0x808080 into 0x7F7F7F.
    return kx::ColorRef(std::lround(c.args[0] * 255)) | kx::ColorRef(std::lround(c.args[1] * 255)) << 8 |
           kx::ColorRef(std::lround(c.args[2] * 255)) << 16;
}

TEST_F(Toolpath2DDrawing, FlatRunsJoinInTheirColoursBetweenTwoCones)
{
    // lift, cut, cut, lift, cut
    path.Add(10, 20, 35, kx::kMoveRapid);
    path.Add(10, 20, 29, 0);
    path.Add(15, 20, 29, 0);
    path.Add(15, 20, 35, kx::kMoveRapid);
    path.Add(15, 25, 29, 0);
    // Index 5 checks that the four colours wrap round: 5 % 4 picks colour 1 again.
    for (int index : {0, 1, 2, 3, 5}) {
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawToolpath2D(Source(false), index, false, 0, 1.0), 0);
        const auto strips = Strips(rec);
        // Minus part centre (1, 2, 3) and translation (10, 20, 30); each run
        // starts at the end of the one before.
        const std::vector<std::vector<double>> xs = {{-1}, {-1, -1, 4}, {4, 4}, {4, 4}};
        // The sizes are asserted before any indexing, so a missing strip or vertex ends the test
        // instead of reading past the end.
        ASSERT_EQ(strips.size(), xs.size());
        for (std::size_t s = 0; s < xs.size(); ++s) {
            ASSERT_EQ(strips[s].size(), xs[s].size()) << s;
            for (std::size_t v = 0; v < xs[s].size(); ++v)
                EXPECT_DOUBLE_EQ(strips[s][v].x, xs[s][v]) << s << " " << v;
        }
        // 29 - 30 - 3 = -4 in z, and below 25 - 20 - 2 = 3 in y.
        EXPECT_DOUBLE_EQ(strips[1][1].z, -4.0);
        EXPECT_DOUBLE_EQ(strips[3][1].y, 3.0);

        std::vector<kx::ColorRef> colours;
        for (const auto& c : rec.Only("Color3f"))
            colours.push_back(ColourOf(c));
        const kx::ColorRef cut = preferences.prefs.GetToolpathColorsCopy()[index % 4];
        EXPECT_EQ(colours, (std::vector<kx::ColorRef>{0x808080, cut, 0x808080, cut}));
        std::vector<bool> stippled;
        for (const auto& c : rec.calls)
            if ((c.name == "Enable" || c.name == "Disable") && c.args[0] == GL_LINE_STIPPLE)
                stippled.push_back(c.name == "Enable");
        // One switch for each of the four runs, then a last disable, so stippling is off at the
        // end whatever the final run was.
        EXPECT_EQ(stippled, (std::vector<bool>{true, false, true, false, false}));
        EXPECT_EQ(rec.Only("LineStipple").at(0).args, (std::vector<double>{1, 0x0F0F}));

        // Start cone on its tip at the first point, end cone at the last.
        const auto cones = rec.Only("uCylinder");
        ASSERT_EQ(cones.size(), 2u);
        // The arguments are base radius, top radius, height, slices and stacks. Marker size 1
        // gives a height of 2; the start cone widens from 0 to 1 and the end cone narrows from 1
        // to 0.
        EXPECT_EQ(cones[0].args, (std::vector<double>{0, 1, 2, 20, 1}));
        EXPECT_EQ(cones[1].args, (std::vector<double>{1, 0, 2, 20, 1}));
        const auto moves = rec.Only("Translated");
        EXPECT_EQ(moves.at(0).args, (std::vector<double>{-1, -2, 2}));
        // Index 2 because the start cone makes two translations of its own.
        EXPECT_EQ(moves.at(2).args, (std::vector<double>{4, 3, -4}));
    }
}

TEST_F(Toolpath2DDrawing, EmptyOrLimitedDraws)
{
    {
        kxtest::GLRecorder rec;
        EXPECT_EQ(kx::DrawToolpath2D(Source(false), 0, true, 100, 1.0), 0);
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_FALSE(path.GetMovements().IsBusy());
    }
    // All ten are cuts and form a single run, so no join adds a vertex and the count equals the
    // movements drawn.
    for (int i = 0; i < 10; ++i)
        path.Add(i, 0, 0, 0);
    struct Case {
        std::int64_t limit;
        // The limit applies only when this is set: 5 gives 4 vertices with it and all 10 without
        // it.
        bool fast;
        std::size_t vertices;
    };
    // A fast draw stops one movement short of the limit; a limit of 0 counts
    // as 1 and draws nothing.
    for (const Case& c : {Case{5, true, 4}, Case{0, true, 0}, Case{-3, true, 0}, Case{5, false, 10}}) {
        kxtest::GLRecorder rec;
        EXPECT_EQ(kx::DrawToolpath2D(Source(false), 0, c.fast, c.limit, 1.0), 0);
        EXPECT_EQ(rec.Count("Vertex3d"), c.vertices) << c.limit;
        EXPECT_FALSE(path.GetMovements().IsBusy());
    }
}

TEST_F(Toolpath2DDrawing, RotaryWrapsSplitsLongArcsAndDrawsNoCones)
{
    const double r = 10.0; // radius = z minus the translation's Z
    // lift at angle 0, cut at 0, cut to 90 degrees (arc 15.7 mm), lift there
    path.Add(10, 0, 30 + r + 5, kx::kMoveRapid | kx::kMoveRotary);
    path.Add(10, 0, 30 + r, kx::kMoveRotary);
    // For rotary movements y is an angle in degrees. A quarter turn at radius 10 is 10 * pi / 2 =
    // 15.7 long.
    path.Add(12, 90, 30 + r, kx::kMoveRotary);
    path.Add(12, 90, 30 + r + 5, kx::kMoveRapid | kx::kMoveRotary);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawToolpath2D(Source(true), 0, false, 0, 1.0), 0);
    EXPECT_EQ(rec.Count("uCylinder"), 0u);
    const auto strips = Strips(rec);
    ASSERT_EQ(strips.size(), 3u);
    ASSERT_EQ(strips[0].size(), 1u);
    // Angle 0 is straight up: (x - Tx - Cx, -Cy, R - Cz).
    EXPECT_NEAR(strips[0][0].x, -1.0, 1e-12);
    EXPECT_NEAR(strips[0][0].y, -2.0, 1e-12);
    EXPECT_NEAR(strips[0][0].z, 15.0 - 3.0, 1e-12);
    // The run repeats the lift's point, then the cut at 0, then the quarter
    // arc in int(15.7) = 15 points, the last one at 90 degrees.
    ASSERT_EQ(strips[1].size(), 2u + 15u);
    // Starts at 2 because the joined point lies at the lift's radius of 15, not at r.
    for (std::size_t i = 2; i < strips[1].size(); ++i) {
        const kx::Point3D& p = strips[1][i];
        // Adding the centre's 2 and 3 back measures the distance from the rotary axis.
        EXPECT_NEAR(std::hypot(p.y + 2.0, p.z + 3.0), r, 1e-9) << i;
    }
    const kx::Point3D& end = strips[1].back();
    EXPECT_NEAR(end.x, 1.0, 1e-12);
    // At 90 degrees the whole radius points along y, leaving z with just the centre's -3.
    EXPECT_NEAR(end.y, r - 2.0, 1e-9);
    EXPECT_NEAR(end.z, -3.0, 1e-9);
    // Only a move of both bits is a grey lift; a plain rotary cut is not.
    std::vector<kx::ColorRef> colours;
    for (const auto& c : rec.Only("Color3f"))
        colours.push_back(ColourOf(c));
    EXPECT_EQ(colours, (std::vector<kx::ColorRef>{0x808080, 0x0000FF, 0x808080}));
}

TEST_F(Toolpath2DDrawing, RotaryRapidBitAloneIsNotALift)
{
    path.Add(0, 0, 40, kx::kMoveRotary);
    path.Add(0, 0, 41, kx::kMoveRapid);
    std::vector<kx::ToolpathPoint> points;
    ASSERT_EQ(kx::ExportToolpathPoints2D(Source(true, false), points), 1);
    // Two movements give three points, as the change of type starts a new run that repeats the
    // first point.
    ASSERT_EQ(points.size(), 3u);
    for (const auto& p : points) {
        EXPECT_FALSE(p.rapid);
        EXPECT_FALSE(p.reduced);
    }
}

// The point list is the drawing's vertices, joins included, without the
// part centre.
TEST_F(Toolpath2DDrawing, PointListMatchesTheDrawing)
{
    for (bool rotary : {false, true}) {
        // The path is shared by both passes, so the flat movements must go before the rotary ones
        // are added.
        path.ClearMovements();
        const std::int32_t rot = rotary ? kx::kMoveRotary : 0;
        path.Add(0, 0, 45, kx::kMoveRapid | rot);
        path.Add(0, 0, 40, rot);
        // At radius 40 - 30 = 10 this turn and the next are long enough to be split, so the rotary
        // pass also compares points between movements.
        path.Add(5, 120, 40, rot);
        path.Add(5, 300, 40, rot);
        path.Add(5, 300, 45, kx::kMoveRapid | rot);
        path.Add(9, 10, 45, kx::kMoveRapid | rot);
        path.Add(9, 10, 40, rot);
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawToolpath2D(Source(rotary), 0, false, 0, 1.0), 0);
        std::vector<kx::Point3D> drawn;
        std::vector<bool> grey;
        bool rapid = false;
        for (const auto& c : rec.calls) {
            // A GL colour holds until the next one is set, so each vertex takes the last colour
            // seen before it.
            if (c.name == "Color3f")
                rapid = ColourOf(c) == 0x808080;
            if (c.name == "Vertex3d") {
                drawn.emplace_back(c.args[0], c.args[1], c.args[2]);
                grey.push_back(rapid);
            }
        }
        std::vector<kx::ToolpathPoint> points;
        ASSERT_EQ(kx::ExportToolpathPoints2D(Source(rotary, false), points), 1);
        ASSERT_EQ(points.size(), drawn.size()) << rotary;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x - 1.0, drawn[i].x, 1e-9) << rotary << " " << i;
            EXPECT_NEAR(points[i].y - 2.0, drawn[i].y, 1e-9) << rotary << " " << i;
            EXPECT_NEAR(points[i].z - 3.0, drawn[i].z, 1e-9) << rotary << " " << i;
            EXPECT_EQ(points[i].rapid, grey[i]) << rotary << " " << i;
            EXPECT_FALSE(points[i].reduced);
        }
        EXPECT_FALSE(path.GetMovements().IsBusy());
    }
}

} // namespace
