/*
 * Feeds stored PostScript drawings to the reader and checks what comes back: a result code, the
 * shapes, and their size in millimetres. A File_EPS is made on a path; Read then fills a
 * Plot_Data, whose shapes are fetched by index. Recognising the format and refusing to write go
 * through the same class but need no Plot_Data. A read that fails must leave the drawing empty,
 * and one stopped for its size must also leave a message.
 */
#include "geometry/File_EPS.h"

#include "DrawingDump.h"
#include "geometry/Plot_Data.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

std::string Data(const std::string& name) { return kxtest::DataFile("geometry2d/" + name).string(); }

struct ReadCase {
    const char* file;
    std::int32_t result;
};

// Each drawing is compared with its golden picture <file>.expected.
TEST(File_EPS, ReadsPathsAsTheirGoldenPictures)
{
    const ReadCase cases[] = {
        {"example.eps", kGeometryReadDone},
        {"curves.eps", kGeometryReadDone},
        {"operators.eps", kGeometryReadDone},
        {"switches.eps", kGeometryReadDone},
        {"long_line.eps", kGeometryReadDone},
        {"truncated.eps", kGeometryReadDone},
        {"crlf.eps", kGeometryReadDone},
        {"binary_preview.eps", kGeometryReadDone},
        {"example_without_switch.eps", kGeometryReadNoData},
        {"empty.eps", kGeometryReadNoData},
        {"missing.eps", kGeometryReadCannotOpen},
    };
    for (const auto& c : cases) {
        File_EPS file(Data(c.file));
        // A fresh drawing for each case keeps the shapes of an earlier file out of the dump and
        // out of the zero count below.
        Plot_Data data;
        EXPECT_EQ(file.Read(nullptr, &data, false), c.result) << c.file;
        if (c.result == kGeometryReadDone) {
            EXPECT_EQ(kxtest::DumpDrawing(data), kxtest::ReadFileBytes(kxtest::DataFile(
                                                      std::string("geometry2d/") + c.file + ".expected")))
                << c.file;
        } else {
            EXPECT_EQ(data.GetShapeCount(), 0) << c.file;
        }
    }
}

TEST(File_EPS, ExamplePathLandsInMillimetres)
{
    File_EPS file(Data("example.eps"));
    Plot_Data data;
    ASSERT_EQ(file.Read(nullptr, &data, true), kGeometryReadDone); // inches make no difference
    // Stops the test if no shape arrived, because GetShape(0) is dereferenced next.
    ASSERT_EQ(data.GetShapeCount(), 1);
    const Shape& line = *data.GetShape(0);
    ASSERT_NE(dynamic_cast<const Line*>(&line), nullptr);
    // 100 points times the factor rounded to 0.352777778 give 35.2777778. The exact 25.4 / 72
    // would end about 2e-8 lower, which the tolerance of 1e-9 rejects.
    EXPECT_NEAR(line.GetPoint(0).x, 35.2777778, 1e-9);
    EXPECT_NEAR(line.GetPoint(0).y, 35.2777778, 1e-9);
    EXPECT_NEAR(line.GetPoint(1).x, 70.5555556, 1e-9);
    EXPECT_NEAR(line.GetPoint(1).y, 35.2777778, 1e-9);
}

TEST(File_EPS, CurveRunsFromTheCurrentPointOverBothControlPoints)
{
    File_EPS file(Data("curves.eps"));
    Plot_Data data;
    ASSERT_EQ(file.Read(nullptr, &data, false), kGeometryReadDone);
    ASSERT_EQ(data.GetShapeCount(), 3);
    const auto* c = dynamic_cast<const BezierCurve*>(data.GetShape(0));
    const auto* v = dynamic_cast<const BezierCurve*>(data.GetShape(1));
    const auto* y = dynamic_cast<const BezierCurve*>(data.GetShape(2));
    // A shape of another type turns into null in the cast, so this has to hold before the pointers
    // are used.
    ASSERT_TRUE(c && v && y);
    const double k = File_EPS::kMillimetresPerPoint;
    EXPECT_TRUE(c->GetStart().IsEqual(Point3D(0, 0, 0)));
    EXPECT_TRUE(c->GetControl1().IsEqual(Point3D(100 * k, 100 * k, 0)));
    EXPECT_TRUE(c->GetControl2().IsEqual(Point3D(200 * k, 200 * k, 0)));
    // 300 points, written as a plain number: the control points above are built from
    // kMillimetresPerPoint itself, so a wrong factor would cancel out there but shows here.
    EXPECT_NEAR(c->GetEnd().x, 105.8333334, 1e-9);
    EXPECT_NEAR(c->GetEnd().y, 35.2777778, 1e-9);
    // v: the first control point is the current point.
    EXPECT_TRUE(v->GetControl1().IsEqual(c->GetEnd()));
    EXPECT_TRUE(v->GetStart().IsEqual(c->GetEnd()));
    // y: the second control point is the end point.
    EXPECT_TRUE(y->GetControl2().IsEqual(y->GetEnd()));
    EXPECT_TRUE(y->GetStart().IsEqual(v->GetEnd()));
}

TEST(File_EPS, FormatCheckSearchesTheWholeFile)
{
    struct Case {
        const char* file;
        bool recognised;
    };
    const Case cases[] = {
        {"example.eps", true},
        {"binary_preview.eps", true},    // zero bytes before the PostScript part
        {"zero_before_mark.eps", true},
        {"mark_after_percents.eps", true},
        {"no_bounding_box.eps", false},
        {"empty.eps", false},
        {"missing.eps", false},
    };
    for (const auto& c : cases) {
        File_EPS file(Data(c.file));
        // Starts as the opposite of the expected answer, so the case fails if CheckFormat returns
        // without setting it, also for a missing file.
        bool recognised = !c.recognised;
        EXPECT_EQ(file.CheckFormat(recognised), c.recognised) << c.file;
        EXPECT_EQ(recognised, c.recognised) << c.file;
    }
}

TEST(File_EPS, WritingIsNotSupported)
{
    kxtest::TempDir dir;
    File_EPS file((dir / "out.eps").string());
    EXPECT_EQ(file.Write(nullptr, nullptr, false, false), kGeometryWriteNotSupported);
    // The directory is new, so a file at this path would have come from Write.
    EXPECT_FALSE(file.Exists());
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(File_EPS, CurvesInTheWrongUnitAreRefusedBeforeFlattening)
{
    // 40 curves ten million points wide would make over ten million points.
    const std::string path = kxtest::DataFile("geometry2d/huge_curves.eps").string();
    File_EPS file(path);
    Plot_Data data;
    ASSERT_EQ(file.Read(nullptr, &data, false), kGeometryReadTooLarge);
    EXPECT_EQ(data.GetShapeCount(), 0);
    // The code alone names neither the file nor the likely cause, so the text must hold both.
    const std::string message = file.GetStopMessage();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("wrong unit"), std::string::npos) << message;

    // The refused read left data empty, so it can be used again here; a successful read leaves no
    // stop message.
    File_EPS good(kxtest::DataFile("geometry2d/curves.eps").string());
    ASSERT_EQ(good.Read(nullptr, &data, false), kGeometryReadDone);
    EXPECT_TRUE(good.GetStopMessage().empty());
}

} // namespace
} // namespace kx
