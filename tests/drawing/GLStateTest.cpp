/*
 * Checks the GL calls made by the small drawing helpers: viewport and depth set-up, colour
 * conversion, the orientator, texture release, and sector and box outlines. Each test creates a
 * GLRecorder, runs one helper and compares the recorded names and arguments. Helpers that read
 * colours also need a TestPreferences alive during the call. StripLengths, further down, reduces a
 * recording to vertex counts per primitive, which the outline tests compare.
 */
#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "drawing/Drawing_Orientator.h"
#include "drawing/GLState.h"
#include "drawing/GLTexture.h"

namespace {

// 301 / 2 is cut to 150 and 201 / 2 to 100, so the projection runs between whole numbers on both
// sides of the centre.
TEST(SetGLViewport, OddWidthGivesIntegerHalves)
{
    kxtest::GLRecorder rec;
    kx::SetGLViewport(0, 0, 301, 201, 0.0, 500.0);
    const auto ortho = rec.Only("Ortho");
    ASSERT_EQ(ortho.size(), 1u);
    EXPECT_EQ(ortho[0].args, (std::vector<double>{-150, 150, -100, 100, 0, 500}));
}

TEST(SetGLViewport, DepthRangePutsOverlaysInFront)
{
    struct Case {
        // A range starting at 0 gets the depths 0.1 to 1, one ending at 0 gets the front slice
        // from 0 to 0.1, and one that spans 0 gets everything. With GL's usual depth test, the
        // smaller depths win.
        double nearPlane, farPlane, lo, hi;
    } cases[] = {{0, 500, 0.1, 1.0}, {-80, 0, 0.0, 0.1}, {-80, 10, 0.0, 1.0}};
    for (const auto& c : cases) {
        kxtest::GLRecorder rec;
        kx::SetGLViewport(0, 0, 10, 10, c.nearPlane, c.farPlane);
        const auto range = rec.Only("DepthRange");
        ASSERT_EQ(range.size(), 1u);
        EXPECT_EQ(range[0].args, (std::vector<double>{c.lo, c.hi}));
    }
}

TEST(ColorToGL, BytesOfAColorRef)
{
    float c[4];
    // Red is the lowest byte of the colour value: 0xE6B478 gives red 0x78, green 0xB4 and blue
    // 0xE6. Alpha is set to 1.
    kx::ColorToGL(c, 0xE6B478);
    EXPECT_FLOAT_EQ(c[0], 0x78 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 0xB4 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0xE6 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
}

TEST(Orientator, LabelsContrastWithTheBackground)
{
    struct Case {
        kx::ColorRef background;
        double label;
    } cases[] = {{0x000000, 1.0}, {0xFFFFFF, 0.0}};
    // A black background calls for white labels and a white one for black. The single Color3f
    // serves all three bitmaps.
    for (const auto& c : cases) {
        kxtest::TestPreferences prefs;
        prefs.prefs.SetViewColors(c.background, prefs.prefs.GetColorTitle(), prefs.prefs.GetColorOrientator(),
                                  true);
        kxtest::GLRecorder rec;
        kx::DrawOrientator(80, 0, 0, 0, 0, true);
        const auto colors = rec.Only("Color3f");
        ASSERT_EQ(colors.size(), 1u);
        EXPECT_EQ(colors[0].args, (std::vector<double>{c.label, c.label, c.label}));
        EXPECT_EQ(rec.Count("Bitmap"), 3u);
        // The label comes after the colour.
        EXPECT_EQ(rec.Sequence({"Color3f", "Bitmap"}).front(), "Color3f");
    }
}

TEST(Orientator, CubeOfAFifthOfItsSizeInTheOrientatorColour)
{
    kxtest::TestPreferences prefs;
    kxtest::GLRecorder rec;
    kx::DrawOrientator(80, 0, 0, 0, 0, false);
    const auto material = rec.Only("Materialfv");
    ASSERT_GE(material.size(), 1u);
    float expected[4];
    kx::ColorToGL(expected, prefs.prefs.GetColorOrientator());
    // The first two recorded arguments are the face and the parameter name, so the four colour
    // values start at index 2.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(material[0].args[2 + i], expected[i]);
    double lo = 1e9, hi = -1e9;
    const auto vertices = rec.Only("Vertex3d");
    // Only the first 24 vertices are measured, as many as six faces of four corners have. A size
    // of 80 gives an edge of 80 / 5 = 16, hence -8 to 8.
    for (std::size_t i = 0; i < 24; ++i) {
        lo = std::min(lo, vertices[i].args[0]);
        hi = std::max(hi, vertices[i].args[0]);
    }
    EXPECT_EQ(lo, -8.0);
    EXPECT_EQ(hi, 8.0);
    EXPECT_EQ(rec.Count("Bitmap"), 0u);
}

TEST(GLTexture, DeletesItsNameOnlyWhenSet)
{
    kxtest::GLRecorder rec;
    { kx::GLTexture none; }
    EXPECT_EQ(rec.Count("DeleteTextures"), 0u);
    {
        // The inner scope ends the texture's life while the recorder still listens. The recorded
        // arguments are the count, 1, and the name, 7.
        kx::GLTexture texture;
        texture.name = 7;
    }
    const auto deleted = rec.Only("DeleteTextures");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].args, (std::vector<double>{1, 7}));
}

} // namespace

#include "drawing/Drawing_Box.h"

namespace {

// Line strips and point counts of a recorded draw.
std::vector<std::size_t> StripLengths(const kxtest::GLRecorder& rec, GLenum mode)
{
    std::vector<std::size_t> out;
    bool open = false;
    for (const auto& c : rec.calls) {
        if (c.name == "Begin") {
            // A Begin of another mode closes the count, so its vertices are left out.
            open = c.args[0] == mode;
            if (open)
                out.push_back(0);
        } else if (c.name == "End")
            open = false;
        else if (c.name == "Vertex3d" && open)
            ++out.back();
    }
    return out;
}

TEST(SegmentSector, FortyFiveDegreesInNinetyTwoSteps)
{
    kxtest::TestPreferences prefs;
    kx::SegmentBox s;
    s.Set(0, 0, 10, 50, 0, 20, 0, 45, true);
    kxtest::GLRecorder rec;
    kx::DrawSegmentSector(0x123456, s, kx::Point3D(), kx::Point3D());
    // Four arcs of 93 points; both radial faces as four lines each.
    EXPECT_EQ(StripLengths(rec, GL_LINE_STRIP), (std::vector<std::size_t>{93, 93, 93, 93}));
    // Two faces of four lines with two ends each make 16 vertices.
    EXPECT_EQ(StripLengths(rec, GL_LINES), (std::vector<std::size_t>{16}));
}

TEST(SegmentSector, FullCircleHasNoEndFace)
{
    kxtest::TestPreferences prefs;
    kx::SegmentBox s;
    s.Set(0, 0, 10, 50, 0, 20, 0, 360, true);
    kxtest::GLRecorder rec;
    kx::DrawSegmentSector(0x123456, s, kx::Point3D(), kx::Point3D());
    // Only one set of four lines remains, 8 vertices, since a full turn has no second face. Each
    // arc has 722 steps and so 723 points.
    EXPECT_EQ(StripLengths(rec, GL_LINES), (std::vector<std::size_t>{8}));
    EXPECT_EQ(StripLengths(rec, GL_LINE_STRIP), (std::vector<std::size_t>{723, 723, 723, 723}));
}

TEST(WireBox, CornersMinusTheOffset)
{
    kxtest::TestPreferences prefs;
    kx::BoundingBox box;
    box.SetMinMax(1, 2, 3, 4, 5, 6);
    kxtest::GLRecorder rec;
    kx::DrawWireBox(0x000040, box, kx::Point3D(1, 2, 3));
    // A strip of 10 points draws 9 edges and the 6 line vertices draw 3 more, which makes the 12
    // edges of a box.
    EXPECT_EQ(StripLengths(rec, GL_LINE_STRIP), (std::vector<std::size_t>{10}));
    EXPECT_EQ(StripLengths(rec, GL_LINES), (std::vector<std::size_t>{6}));
    const auto v = rec.Only("Vertex3d");
    EXPECT_EQ(v[0].args, (std::vector<double>{0, 0, 0}));
    // The corner opposite the first: (4, 5, 6) minus the offset (1, 2, 3).
    EXPECT_EQ(v[7].args, (std::vector<double>{3, 3, 3}));
}

} // namespace
