/*
 * Reads small DXF drawings through File_DXF2D into a Plot_Data and checks the shapes, the chains
 * joined from them, the result code and the stop message. One table test compares whole drawings
 * as text with golden files, and the other tests look at single rules such as bulges, defaults,
 * size limits and cancelling. Each read gets its own reader and its own Plot_Data, and the stop
 * line and message are asked for after Read.
 */
#include "geometry/File_DXF2D.h"

#include "DrawingDump.h"
#include "geometry/Plot_Data.h"
#include "common/ProgressObserver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace kx {
namespace {

std::string Data(const std::string& name) { return kxtest::DataFile("geometry2d/" + name).string(); }

// One row of the table below. stopLine is 0 for a successful read, and also for a malformed file
// whose trouble is not tied to an entity, such as binary.dxf.
struct ReadCase {
    const char* file;
    bool inches;
    std::int32_t result;
    int stopLine; // of a result 6 at an entity
};

// Each drawing is compared with its golden picture <file>.expected: the
// shapes as read, then the chains.
TEST(File_DXF2D, ReadsDrawingsAsTheirGoldenPictures)
{
    const ReadCase cases[] = {
        {"lwpolyline_bulge_open.dxf", false, kGeometryReadDone, 0},
        {"lwpolyline_bulge_on_last.dxf", false, kGeometryReadDone, 0},
        {"lwpolyline_bulge_closed.dxf", false, kGeometryReadDone, 0},
        {"lwpolyline_small_bulge.dxf", false, kGeometryReadDone, 0},
        {"lwpolyline_negative_bulge.dxf", false, kGeometryReadDone, 0},
        {"polyline_flags.dxf", false, kGeometryReadDone, 0},
        {"arc_then_circle.dxf", false, kGeometryReadDone, 0},
        {"circle_inches.dxf", true, kGeometryReadDone, 0},
        {"text_entities_with_blocks.dxf", false, kGeometryReadDone, 0},
        {"truncated.dxf", false, kGeometryReadDone, 0},
        {"crlf_empty_values.dxf", false, kGeometryReadDone, 0},
        {"unknown_entities.dxf", false, kGeometryReadDone, 0},
        {"ellipses.dxf", false, kGeometryReadDone, 0},
        {"absurd_values.dxf", false, kGeometryReadDone, 0},
        {"closed_polyline.dxf", false, kGeometryReadDone, 0},
        {"two_point_polyline.dxf", false, kGeometryReadDone, 0},
        {"circle_and_square.dxf", false, kGeometryReadDone, 0},
        {"bulges_after_line.dxf", false, kGeometryReadDone, 0},
        {"binary.dxf", false, kGeometryReadMalformed, 0},
        {"huge_circles.dxf", false, kGeometryReadTooLarge, 0},
        {"text_entities_without_blocks.dxf", false, kGeometryReadMalformed, 0},
        {"no_entities.dxf", false, kGeometryReadMalformed, 0},
        {"entity_without_groups.dxf", false, kGeometryReadMalformed, 32},
        {"empty.dxf", false, kGeometryReadNoData, 0},
        {"mesh_only.dxf", false, kGeometryReadNoData, 0},
        {"missing.dxf", false, kGeometryReadCannotOpen, 0},
    };
    for (const auto& c : cases) {
        File_DXF2D file(Data(c.file));
        Plot_Data data;
        EXPECT_EQ(file.Read(nullptr, &data, c.inches), c.result) << c.file;
        EXPECT_EQ(file.GetStopLine(), c.stopLine) << c.file;
        if (c.result == kGeometryReadDone) {
            // The comparison is byte for byte, so a golden file needs plain line feeds and one
            // after its last line, as DumpDrawing writes them.
            EXPECT_EQ(kxtest::DumpDrawing(data), kxtest::ReadFileBytes(kxtest::DataFile(
                                                      std::string("geometry2d/") + c.file + ".expected")))
                << c.file;
        } else {
            EXPECT_EQ(data.GetChainCount(), 0) << c.file;
        }
    }
}

TEST(File_DXF2D, BulgeOfOneIsAHalfCircleAboutTheChordMiddle)
{
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means 4 * 45 = 180 degrees. The
    // chord from (0, 0) to (2, 0) is then a diameter, which gives the centre (1, 0) and the radius
    // 1.
    File_DXF2D file(Data("lwpolyline_bulge_open.dxf"));
    Plot_Data data;
    ASSERT_EQ(file.Read(nullptr, &data, false), kGeometryReadDone);
    // The pieces of one point at either end of the arc are dropped.
    ASSERT_EQ(data.GetShapeCount(), 1);
    const auto* arc = dynamic_cast<const ArcLine*>(data.GetShape(0));
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->GetCentreX(), 1.0, 1e-12);
    EXPECT_NEAR(arc->GetCentreY(), 0.0, 1e-12);
    EXPECT_NEAR(arc->GetRadius(), 1.0, 1e-12);
    EXPECT_NEAR(arc->GetStartAngle(), 180.0, 1e-9);
    EXPECT_NEAR(arc->GetEndAngle(), 360.0, 1e-9);
    // A positive bulge runs counter-clockwise from the first vertex: below
    // the chord.
    for (const Point3D& p : arc->GetPoints()) {
        EXPECT_NEAR(std::hypot(p.x - 1.0, p.y), 1.0, 1e-9);
        EXPECT_LE(p.y, 1e-12);
    }
    // The whole polyline is one chain from (0, 0) to (2, 0).
    ASSERT_EQ(data.GetChainCount(), 1);
    EXPECT_TRUE(data.GetChain(0).front().IsEqual(Point3D(0, 0, 0)));
    EXPECT_TRUE(data.GetChain(0).back().IsEqual(Point3D(2, 0, 0)));
}

TEST(File_DXF2D, ClosedPolylineClosesWithItsLastBulge)
{
    File_DXF2D file(Data("lwpolyline_bulge_closed.dxf"));
    Plot_Data data;
    ASSERT_EQ(file.Read(nullptr, &data, false), kGeometryReadDone);
    ASSERT_EQ(data.GetChainCount(), 1);
    const auto& chain = data.GetChain(0);
    EXPECT_TRUE(chain.front().IsEqual(chain.back()));
    // The closing arc passes over (1, 1).
    double top = -1.0;
    // The tolerance of 1e-9 asks for more than a curve that comes near: the flattened arc must
    // have a point at its very top.
    for (const Point3D& p : chain)
        top = std::max(top, p.y);
    EXPECT_NEAR(top, 1.0, 1e-9);
}

TEST(File_DXF2D, MissingGroupsTakeTheDefaultsNotThePreviousEntity)
{
    File_DXF2D file(Data("arc_then_circle.dxf"));
    Plot_Data data;
    ASSERT_EQ(file.Read(nullptr, &data, false), kGeometryReadDone);
    // The shapes are picked by position below, so this count has to hold first. The circle and the
    // second arc follow a mirrored arc, whose values would show up in them if the reader carried
    // groups over.
    ASSERT_EQ(data.GetShapeCount(), 6);
    const auto* mirroredArc = dynamic_cast<const ArcLine*>(data.GetShape(0));
    const auto* circle = dynamic_cast<const ArcLine*>(data.GetShape(1));
    const auto* plainArc = dynamic_cast<const ArcLine*>(data.GetShape(2));
    ASSERT_TRUE(mirroredArc && circle && plainArc);
    EXPECT_TRUE(mirroredArc->GetMirror());
    EXPECT_FALSE(circle->GetMirror());
    EXPECT_EQ(circle->GetCentreX(), 5.0);
    EXPECT_FALSE(plainArc->GetMirror());
    EXPECT_EQ(plainArc->GetStartAngle(), 0.0); // not the previous arc's 0..90
    EXPECT_EQ(plainArc->GetEndAngle(), 360.0);
    // The origin is the default for a missing end point. It may be either point of the line, so
    // the test does not depend on the direction in which the line is stored.
    const Shape* secondLine = data.GetShape(4);
    const bool endAtOrigin = secondLine->GetPoint(0).IsEqual(Point3D(0, 0, 0)) ||
                             secondLine->GetPoint(1).IsEqual(Point3D(0, 0, 0));
    EXPECT_TRUE(endAtOrigin);
}

TEST(File_DXF2D, MalformedDrawingsSayWhereAndWhy)
{
    struct Case {
        const char* file;
        const char* line;   // in the message, or null
        const char* reason; // a part of the message
    };
    const Case cases[] = {
        {"entity_without_groups.dxf", "line 32", "CIRCLE"},
        {"no_entities.dxf", nullptr, "ENTITIES"},
        {"text_entities_without_blocks.dxf", nullptr, "BLOCKS"},
        {"binary.dxf", nullptr, "text (ASCII) DXF"},
    };
    for (const auto& c : cases) {
        File_DXF2D file(Data(c.file));
        Plot_Data data;
        ASSERT_EQ(file.Read(nullptr, &data, false), kGeometryReadMalformed) << c.file;
        const std::string message = file.GetStopMessage();
        // The message must hold the same full path that the reader was given, so that a user with
        // several drawings knows which one to mend.
        EXPECT_NE(message.find(Data(c.file)), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        if (c.line) {
            EXPECT_NE(message.find(c.line), std::string::npos) << message;
        }
    }
    File_DXF2D good(Data("closed_polyline.dxf"));
    Plot_Data data;
    ASSERT_EQ(good.Read(nullptr, &data, false), kGeometryReadDone);
    EXPECT_TRUE(good.GetStopMessage().empty());
}

TEST(File_DXF2D, PolylineEnteredFromItsEndIsOneChain)
{
    // A line meets an open polyline of two bulged segments at its far end,
    // so the chain runs through the polyline backwards: no piece of a single
    // point may stay behind as a chain of its own.
    File_DXF2D file(Data("bulges_after_line.dxf"));
    Plot_Data data;
    ASSERT_EQ(file.Read(nullptr, &data, false), kGeometryReadDone);
    // The line and the two bulged segments remain three shapes, although they join into a single
    // chain.
    EXPECT_EQ(data.GetShapeCount(), 3);
    ASSERT_EQ(data.GetChainCount(), 1);
    EXPECT_TRUE(data.GetChain(0).front().IsEqual(Point3D(5, 0, 0)));
    EXPECT_TRUE(data.GetChain(0).back().IsEqual(Point3D(0, 0, 0)));
}

TEST(File_DXF2D, DrawingInTheWrongUnitIsRefusedBeforeFlattening)
{
    // 120 circles of a radius of 1000 km would make 12 million points.
    File_DXF2D file(Data("huge_circles.dxf"));
    Plot_Data data;
    // A shape from before the read shows that a refused file neither clears nor alters the data:
    // the line keeps its two points, and no chains are built.
    data.AddShape(std::make_unique<Line>(Point3D(0, 0, 0), Point3D(1, 0, 0)));
    ASSERT_EQ(file.Read(nullptr, &data, false), kGeometryReadTooLarge);
    EXPECT_EQ(data.GetShapeCount(), 1); // what was there before stays; nothing is taken
    EXPECT_EQ(data.GetShape(0)->GetCount(), 2);
    EXPECT_EQ(data.GetChainCount(), 0);
    const std::string message = file.GetStopMessage();
    EXPECT_NE(message.find(Data("huge_circles.dxf")), std::string::npos) << message;
    EXPECT_NE(message.find("wrong unit"), std::string::npos) << message;
}

TEST(File_DXF2D, FormatCheckAndWriting)
{
    // The flag is still true from the good file when the empty one is checked, so false afterwards
    // proves that CheckFormat wrote it.
    bool recognised = true;
    File_DXF2D good(Data("closed_polyline.dxf"));
    EXPECT_TRUE(good.CheckFormat(recognised));
    EXPECT_TRUE(recognised);
    File_DXF2D empty(Data("empty.dxf"));
    EXPECT_FALSE(empty.CheckFormat(recognised));
    EXPECT_FALSE(recognised);

    kxtest::TempDir dir;
    File_DXF2D target((dir / "out.dxf").string());
    // Writing is turned down before the null arguments matter, and no file may be left behind.
    EXPECT_EQ(target.Write(nullptr, nullptr, false, false), kGeometryWriteNotSupported);
    EXPECT_FALSE(target.Exists());
}

TEST(File_DXF2D, FilesOfTwoGigabytesAreRefusedUnread)
{
    kxtest::TempDir dir;
    const auto path = dir / "huge.dxf";
    // The start is a proper DXF opening, so the refusal must come from the size. 1 << 31 is
    // 2147483648, one more than a signed 32-bit number can hold.
    kxtest::WriteFileBytes(path, "0\nSECTION\n2\nENTITIES\n");
    std::filesystem::resize_file(path, std::uint64_t{1} << 31); // sparse: no real 2 GB written
    File_DXF2D file(path.string());
    Plot_Data data;
    EXPECT_EQ(file.Read(nullptr, &data, false), kGeometryReadTooLarge);
}

// Answers every report with cancel.
class CancelAtOnce : public Observer_NoProgress {
public:
    // False asks the reader to stop. Begin and End are counted so that a test can see whether they
    // stay paired.
    bool SetProgress(int) override { return false; }
    void Begin(int, bool) override { ++begins; }
    void End() override { ++ends; }
    int begins = 0;
    int ends = 0;
};

TEST(File_DXF2D, CancelInTheFirstPassSkipsTheBlocks)
{
    File_DXF2D file(Data("text_entities_with_blocks.dxf"));
    Plot_Data data;
    CancelAtOnce observer;
    // A second Begin would mean that the reader went on to the blocks after the cancel. End must
    // still be reported once, or a progress display would stay open, and no shape read so far may
    // reach the data.
    EXPECT_EQ(file.Read(&observer, &data, false), kGeometryReadCancelled);
    EXPECT_EQ(data.GetShapeCount(), 0);
    EXPECT_EQ(observer.begins, 1);
    EXPECT_EQ(observer.ends, 1);
}

} // namespace
} // namespace kx
