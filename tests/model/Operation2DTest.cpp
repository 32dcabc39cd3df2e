/*
 * Checks the 2D operation of a part: loading outlines, placing them, validating, and copying or
 * deleting the operation with its part. The tests write small DXF drawings into a temporary folder
 * and load them through LoadGeometryFile, so the results rest on the real reader. The loaded
 * outlines give the contour box, which scale and translation move and which must fit the machine's
 * working area. A failed load must leave outlines, toolpath and file name as they were. The
 * fixture's part already has an operation of another kind at index 0, and some validation results
 * depend on it being there.
 */
#include "model/Operation2D.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "calc/Toolpath2D.h"
#include "geometry/Plot_Data.h"
#include "model/ProjectFixture.h"
#include "support/TempDir.h"
#include "support/TestOutlines.h"

namespace kxtest {
namespace {

using kx::Operation2D;

class Operation2DTest : public ProjectFixture {
protected:
    // Writes a DXF of the outlines under the name and returns its path.
    std::string Drawing(const std::string& name, const std::vector<TestOutline>& outlines)
    {
        const auto path = dir / name;
        WriteFileBytes(path, LwPolylineDxf(outlines));
        return path.string();
    }
    // Appends to the fixture's part, so the first operation added in a test has index 1.
    Operation2D& Add() { return *part()->AddOperation2D(&cutter); }

    TempDir dir;
    // The square ends at x 10 and the line at x 30, so a contour box with maxX 30 and a chain
    // count of 2 prove that both were read.
    const TestOutline square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true};
    const TestOutline line{{{20, 5}, {30, 5}}, false};
};

TEST_F(Operation2DTest, NewOperationHasNoOutlinesAndReportsNoFile)
{
    Operation2D& o = Add();
    EXPECT_EQ(o.GetName(), "2D operation");
    EXPECT_EQ(o.GetKind(), kx::OperationKind_2D);
    EXPECT_EQ(o.GetGeometryFileName(), "<none>");
    EXPECT_FALSE(o.HasInput());
    EXPECT_FALSE(o.HasGeometry());
    EXPECT_EQ(o.GetFreeMovementHeight(), 5.0);
    EXPECT_TRUE(o.GetRoughingRiseFreeMovement());
    EXPECT_EQ(o.Validate(), Operation2D::kNoFile);
    EXPECT_NE(o.GetValidationMessage(Operation2D::kNoFile).find("'2D operation'"), std::string::npos);
}

// A negative angle is raised by full turns until it is no longer negative, and one turn may not be
// enough: -400 needs two to become 320. Angles of 360 and above are stored as given.
TEST_F(Operation2DTest, RotationIsRaisedOnlyWhenNegative)
{
    Operation2D& o = Add();
    const std::pair<double, double> cases[] = {{-30, 330}, {400, 400}, {-400, 320}, {360, 360}, {-360, 0}};
    for (const auto& [given, stored] : cases) {
        o.SetZRotation(given);
        EXPECT_DOUBLE_EQ(o.GetZRotation(), stored) << given;
    }
}

TEST_F(Operation2DTest, SettersInvalidateOnlyOnARealChange)
{
    Operation2D& o = Add();
    ASSERT_EQ(o.LoadGeometryFile(Drawing("a.dxf", {square}), false, false), kx::Outlines2DLoaded);
    // Leaves the toolpath with exactly one movement and the grid unmodified, so an invalidation
    // shows as a count of 0 or a set flag.
    auto settle = [&] {
        o.GetToolpath()->Invalidate(false);
        o.GetToolpath()->AddMovement(1, 2, 3, 0);
        o.GetProjectionGrid()->SetModified(false);
    };
    settle();
    // A difference of 0.0004 from the current 1.0 is taken as no change and the old value stays;
    // 0.001 is taken as one.
    o.SetProjectionPrecision(1.0004);
    EXPECT_EQ(o.GetProjectionPrecision(), 1.0);
    EXPECT_EQ(o.GetMovementCount(), 1);
    o.SetProjectionPrecision(1.001);
    EXPECT_EQ(o.GetProjectionPrecision(), 1.001);
    EXPECT_TRUE(o.GetToolpath()->IsModified());
    EXPECT_TRUE(o.GetProjectionGrid()->IsModified());

    settle();
    // Scale and translation already have these values, and a negative height is refused, so the
    // movement survives all three calls.
    o.SetScale(1.0, 1.0);
    o.SetTranslate(0.0, 0.0);
    o.SetFreeMovementHeight(-1.0);
    EXPECT_EQ(o.GetMovementCount(), 1);
    EXPECT_EQ(o.GetFreeMovementHeight(), 5.0);

    // Placement moves the contour box.
    o.SetScale(2.0, 1.0);
    // The scale applies before the translation: X runs from 0 * 2 + 5 = 5 to 10 * 2 + 5 = 25. The
    // other order would give 10 to 30.
    o.SetTranslate(5.0, -1.0);
    EXPECT_DOUBLE_EQ(o.GetContourBox().minX, 5.0);
    EXPECT_DOUBLE_EQ(o.GetContourBox().maxX, 25.0);
    EXPECT_DOUBLE_EQ(o.GetContourBox().minY, -1.0);
    EXPECT_DOUBLE_EQ(o.GetContourBox().maxY, 9.0);
    EXPECT_EQ(o.GetMovementCount(), 0);
}

TEST_F(Operation2DTest, LoadResultsAndWhatAFailureKeeps)
{
    Operation2D& o = Add();
    const std::string good = Drawing("good.dxf", {square});
    ASSERT_EQ(o.LoadGeometryFile(good, false, false), kx::Outlines2DLoaded);
    ASSERT_TRUE(o.HasGeometry());
    // The addresses are kept to show that a failure leaves the same objects in place and not equal
    // copies of them.
    kx::Plot_Data* outlines = o.GetPlotData();
    kx::Toolpath2D* toolpath = o.GetToolpath();
    const int shapes = outlines->GetShapeCount();

    // The first file has the right ending and fails by its content, the second is refused for its
    // type.
    WriteFileBytes(dir / "text.dxf", "no drawing here\n");
    WriteFileBytes(dir / "mesh.stl", "solid x\nendsolid x\n");
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {(dir / "missing.dxf").string(), kx::Outlines2DNoFile},
        {"", kx::Outlines2DNoFile},
        {(dir / "mesh.stl").string(), kx::Outlines2DTypeNotSupported},
        {(dir / "text.dxf").string(), kx::Outlines2DInvalidFormat},
        {DataFile("geometry2d/mesh_only.dxf").string(), kx::Outlines2DEmpty},
        {DataFile("geometry2d/no_entities.dxf").string(), kx::Outlines2DInvalidFormat},
    };
    // Even a load that should replace the outlines keeps the old ones when it fails, so they may
    // be given up only after the new file has been read.
    for (const auto& c : cases)
        for (const bool append : {false, true}) {
            EXPECT_EQ(o.LoadGeometryFile(c.path, append, false), c.result) << c.path;
            EXPECT_EQ(o.GetLastLoadResult(), c.result);
            EXPECT_EQ(o.GetPlotData(), outlines) << c.path;
            EXPECT_EQ(o.GetPlotData()->GetShapeCount(), shapes) << c.path << " append " << append;
            EXPECT_EQ(o.GetToolpath(), toolpath);
            // The last result is that of the failed file, while the name still belongs to the
            // outlines held.
            EXPECT_EQ(o.GetGeometryFileName(), good);
            EXPECT_DOUBLE_EQ(o.GetContourBox().maxX, 10.0);
        }

    // An append reads into the same outlines and keeps the toolpath.
    ASSERT_EQ(o.LoadGeometryFile(Drawing("more.dxf", {line}), true, false), kx::Outlines2DLoaded);
    EXPECT_EQ(o.GetPlotData(), outlines);
    EXPECT_EQ(o.GetToolpath(), toolpath);
    EXPECT_EQ(o.GetPlotData()->GetChainCount(), 2);
    EXPECT_DOUBLE_EQ(o.GetContourBox().maxX, 30.0);
    // A new load replaces both.
    ASSERT_EQ(o.LoadGeometryFile(good, false, false), kx::Outlines2DLoaded);
    // One chain, not three: the square and line from before are gone.
    EXPECT_EQ(o.GetPlotData()->GetChainCount(), 1);
}

// An append of a file that is refused after a good line takes back what it
// added, so the operation holds exactly what it held before.
TEST_F(Operation2DTest, FailedAppendRestoresTheOutlines)
{
    Operation2D& o = Add();
    ASSERT_EQ(o.LoadGeometryFile(Drawing("a.dxf", {square}), false, false), kx::Outlines2DLoaded);
    const int result = o.LoadGeometryFile(DataFile("geometry2d/entity_without_groups.dxf").string(), true, false);
    ASSERT_EQ(result, kx::Outlines2DInvalidFormat);
    // Both counts and the box must be back, since lines left behind by the refused file would show
    // in any of them.
    EXPECT_EQ(o.GetPlotData()->GetShapeCount(), 1);
    EXPECT_EQ(o.GetPlotData()->GetChainCount(), 1);
    EXPECT_DOUBLE_EQ(o.GetContourBox().maxX, 10.0);
}

// Each step breaks one setting and repairs it before the next, because Validate returns a single
// code and an older fault could hide the one being tested.
TEST_F(Operation2DTest, ValidationCodes)
{
    Operation2D& o = Add();
    const std::string file = Drawing("a.dxf", {square});
    ASSERT_EQ(o.LoadGeometryFile(file, false, false), kx::Outlines2DLoaded);
    EXPECT_EQ(o.Validate(), Operation2D::kValid);

    o.SetName("");
    EXPECT_EQ(o.Validate(), Operation2D::kNoName);
    o.SetName("Engrave");

    // The pen may not go down at or above the free-movement height.
    const double top = part()->GetSegment().maxZ + part()->GetTranslationZ();
    // Pen down exactly at the free-movement height is already refused; 0.01 below it is accepted.
    o.SetZLevelPenDown(top + o.GetFreeMovementHeight());
    EXPECT_EQ(o.Validate(), Operation2D::kPenDownAbovePenUp);
    o.SetZLevelPenDown(top + o.GetFreeMovementHeight() - 0.01);
    EXPECT_EQ(o.Validate(), Operation2D::kValid);
    o.SetZLevelPenDown(-1.0);

    o.SetUseRoughingLayers(true);
    // A layer may not be deeper than the cutter's cutting length.
    o.SetRoughingLayer(1, cutter.GetCuttingLength() + 1);
    EXPECT_EQ(o.Validate(), Operation2D::kRoughingLayer);
    o.SetUseRoughingLayers(false);

    // The square is 10 wide and does not fit into an extent of 5.
    machine.SetWorkingArea(5.0, 100.0, 100.0);
    EXPECT_EQ(o.Validate(), Operation2D::kOutsideWorkingArea);
    const std::string message = o.GetValidationMessage(Operation2D::kOutsideWorkingArea);
    EXPECT_NE(message.find("ERROR"), std::string::npos) << message;
    machine.SetWorkingArea(1000.0, 1000.0, 1000.0);

    // A file removed after loading counts only while the part also has other
    // kinds of operation.
    std::filesystem::remove(file);
    EXPECT_EQ(o.Validate(), Operation2D::kFileNotFound);
    // Removes the operation of the other kind. The drawing is still missing, yet validation now
    // passes.
    part()->DeleteOperation(0, true);
    ASSERT_TRUE(part()->AreAllOperations2D());
    EXPECT_EQ(o.Validate(), Operation2D::kValid);

    // Names of 260 characters and more are refused.
    o.SetGeometryFileName(std::string(259, 'a'));
    // No file of this name exists either, which passes for the same reason, so only the length
    // decides between 259 and 260.
    EXPECT_EQ(o.Validate(), Operation2D::kValid);
    o.SetGeometryFileName(std::string(260, 'a'));
    EXPECT_EQ(o.Validate(), Operation2D::kPathTooLong);
    EXPECT_NE(o.GetValidationMessage(Operation2D::kPathTooLong).find("(260 characters)"), std::string::npos);
}

TEST_F(Operation2DTest, PartsCopyAndKeepTheirOperations)
{
    Operation2D& o = Add();
    ASSERT_EQ(o.LoadGeometryFile(Drawing("a.dxf", {square, line}), false, false), kx::Outlines2DLoaded);
    o.SetZRotation(90);
    o.SetZLevelPenDown(-2.5);
    EXPECT_EQ(part()->GetLastOperation2D(), &o);
    EXPECT_EQ(part()->CountOperations2D(), 1);

    // A second 2D operation gets a unique name.
    Operation2D& second = Add();
    EXPECT_NE(second.GetName(), o.GetName());

    kx::Part copy("Copy", "Op", project.get(), &machine, &cutter, false);
    copy.CopyFrom(*part(), true);
    // The fixture's own operation and the two added here.
    ASSERT_EQ(copy.GetNumberOfOperations(), 3);
    auto* copied = dynamic_cast<Operation2D*>(copy.GetOperation(1));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetZRotation(), 90.0);
    EXPECT_EQ(copied->GetZLevelPenDown(), -2.5);
    EXPECT_EQ(copied->GetGeometryFileName(), o.GetGeometryFileName());
    ASSERT_TRUE(copied->HasGeometry());
    EXPECT_EQ(copied->GetPlotData()->GetChainCount(), 2);
    // The copy holds outlines of its own, so changing one operation's outlines leaves the other's
    // alone.
    EXPECT_NE(copied->GetPlotData(), o.GetPlotData());

    // The part's view box and centre take in the contours.
    kx::BoundingBox box;
    // The scene box is in part coordinates, hence the subtracted translation. It may be larger
    // than the contours, as it also covers the rest of the part.
    part()->GetSceneBox(box, false, false, false);
    EXPECT_LE(box.minX, o.GetContourBox().minX - part()->GetTranslationX() + 1e-9);
    EXPECT_GE(box.maxX, o.GetContourBox().maxX - part()->GetTranslationX() - 1e-9);
}

TEST_F(Operation2DTest, TemplatePartKeepsThe2DTemplate)
{
    // The last argument makes this a template part, which has a 2D template before any 2D
    // operation is added.
    kx::Part keeper("Default", "Op", project.get(), &machine, &cutter, true);
    ASSERT_NE(keeper.GetTemplateOperation2D(), nullptr);
    // With no 2D operation in the list, the template is returned in its place.
    EXPECT_EQ(keeper.GetLastOperation2D(), keeper.GetTemplateOperation2D());
    Operation2D* added = keeper.AddOperation2D(nullptr);
    EXPECT_EQ(keeper.GetTemplateOperation2D(), added);
    // Deleting the only 2D operation keeps it as the template.
    ASSERT_TRUE(keeper.DeleteOperation(keeper.IndexOfOperation(added), true));
    EXPECT_EQ(keeper.GetTemplateOperation2D(), added);
    // The template is not counted as one of the part's operations.
    EXPECT_EQ(keeper.CountOperations2D(), 0);
}

} // namespace
} // namespace kxtest
