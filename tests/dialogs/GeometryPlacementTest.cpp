// Placing an added geometry file: the matrix of the typed values, and what
// Preview, OK and Cancel do to the project's mesh.
#include <gtest/gtest.h>

#include <fstream>

#include "calc/CalculationDriver.h"
#include "dialogs/project/GeometryPlacement.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/SupportBlock.h"
#include "support/TempDir.h"

namespace {

using namespace kx;

// Two triangles: a ramp 10 x 10 mm rising to 1 mm.
constexpr const char* kRamp =
    "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 10 0 0\n   vertex 0 10 0\n"
    "  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n   vertex 10 0 0\n   vertex 10 10 1\n"
    "   vertex 0 10 0\n  endloop\n endfacet\nendsolid t\n";

// Copies the points out, so that a snapshot stays as it was when the mesh changes afterwards.
std::vector<Point3D> Points(const Geometry& mesh)
{
    std::vector<Point3D> out(static_cast<std::size_t>(mesh.GetNumberOfPoints()));
    for (std::int64_t i = 0; i < mesh.GetNumberOfPoints(); ++i)
        mesh.GetPoint(i, out[static_cast<std::size_t>(i)]);
    return out;
}

// Sets up a project holding one ramp and a second file with the same ramp to be added. The mesh
// therefore has 2 facets without the added file and 4 with it, which is how the tests tell whether
// a preview is in place.
class GeometryPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is global and outlives a test, so it is put back to 0 before the tests
        // compare it with 0 and 1.
        CalculationSuspended = 0;
        base = (dir / "base.stl").string();
        added = (dir / "added.stl").string();
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is loaded below.
        std::ofstream(base) << kRamp;
        std::ofstream(added) << kRamp;
        ASSERT_EQ(project.LoadGeometry(base, false, nullptr, false), 0);
        matrix.SetIdentity();
    }
    // Asks the project at each call, so no test holds a reference to the mesh across a load or a
    // preview.
    Geometry& mesh() { return *project.GetGeometry(); }

    kxtest::TempDir dir;
    std::string base, added;
    MillingMachine machine;
    Cutter cutter;
    // The project is given pointers to the machine and the cutter. Both are declared before it and
    // so are destroyed after it.
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    // Shared between the preview and the tests: Ok leaves the placement in it, and the caller then
    // loads the file with it.
    TransformationMatrix matrix;
};

TEST_F(GeometryPlacement, ScaleFactorsAndTheirChecks)
{
    struct Case {
        const char* name;
        GeometryPlacementValues values;
        double y, z;
        // The number of the first axis with an unusable scale: 1 for X, 2 for Y, 3 for Z, or 0 if
        // there is none.
        int invalid;
    };
    // Uniform is what a new set of values starts with. The 5 and the 0 must both be ignored in
    // favour of the 2 in X, so the zero in Z is no error here.
    GeometryPlacementValues uniform2;
    uniform2.scale[0] = 2.0;
    uniform2.scale[1] = 5.0;
    uniform2.scale[2] = 0.0;
    GeometryPlacementValues zeroZ;
    zeroZ.uniform = false;
    zeroZ.scale[2] = 0.0;
    // Copied from zeroZ, so X and Z are both unusable and the result 1 shows which is reported
    // first. The next set does the same with Y and Z.
    GeometryPlacementValues negativeX = zeroZ;
    negativeX.scale[0] = -1.0;
    GeometryPlacementValues zeroY = zeroZ;
    zeroY.scale[1] = 0.0;
    const Case cases[] = {
        {"uniform takes X for all", uniform2, 2.0, 2.0, 0},
        {"Z of 0 without uniform", zeroZ, 1.0, 0.0, 3},
        {"Y is checked before Z", zeroY, 0.0, 0.0, 2},
        {"X first", negativeX, 1.0, 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.values.ScaleY(), c.y);
        EXPECT_EQ(c.values.ScaleZ(), c.z);
        EXPECT_EQ(InvalidScaleAxis(c.values), c.invalid);
    }
}

TEST_F(GeometryPlacement, PreviewedAndFinalLoadsPlaceAlike)
{
    struct Case {
        const char* name;
        GeometryPlacementValues values;
        double unitFactor;
        double minX, maxX; // of the mesh with the added file
    };
    // The added ramp spans 0 to 10 in X and becomes -10 to 0. Together with the base the mesh
    // reaches from -10 to 10.
    GeometryPlacementValues mirrorX;
    mirrorX.mirror[0] = true;
    // The typed 1 divided by the unit factor 1 / 25.4 is 25.4 mm, so the added ramp spans 25.4 to
    // 35.4 while the base still starts at 0.
    GeometryPlacementValues inchShift;
    inchShift.translation[0] = 1.0;
    const Case cases[] = {
        {"mirror X negates X", mirrorX, 1.0, -10.0, 10.0},
        {"one inch moves 25.4 mm", inchShift, 1.0 / 25.4, 0.0, 35.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the block, because the points are compared after the preview object is
        // gone.
        std::vector<Point3D> previewed;
        {
            GeometryPlacementPreview preview(project, added, false, matrix);
            ASSERT_EQ(preview.Preview(c.values, c.unitFactor), 0);
            previewed = Points(mesh());
            EXPECT_NEAR(mesh().GetBoundingBox().minX, c.minX, 1e-9);
            EXPECT_NEAR(mesh().GetBoundingBox().maxX, c.maxX, 1e-9);
            EXPECT_EQ(mesh().GetNumberOfFacets(), 4);
            // Takes the added file out again, so that Ok below finds no preview to keep. It
            // returns false but must still leave the matrix filled for the load that follows.
            preview.Cancel();
            // OK with the values and no preview: the caller loads.
            EXPECT_FALSE(preview.Ok(c.values, c.unitFactor));
        }
        ASSERT_EQ(project.LoadGeometry(added, true, &matrix, false), 0);
        const std::vector<Point3D> loaded = Points(mesh());
        ASSERT_EQ(loaded.size(), previewed.size());
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            // Compared exactly, not within a tolerance: the preview and the final load have to
            // place the points by the same arithmetic.
            EXPECT_EQ(loaded[i].x, previewed[i].x) << i;
            EXPECT_EQ(loaded[i].y, previewed[i].y) << i;
            EXPECT_EQ(loaded[i].z, previewed[i].z) << i;
        }
        // Loading without adding replaces the mesh, and the matrix still holds this row's
        // placement. Both are put back so that the next row starts from the base alone.
        ASSERT_EQ(project.LoadGeometry(base, false, nullptr, false), 0);
        matrix.SetIdentity();
    }
}

TEST_F(GeometryPlacement, PreviewOkAndCancelTable)
{
    GeometryPlacementValues turned;
    turned.rotation[2] = 90.0;
    GeometryPlacementValues turnedMore = turned;
    turnedMore.rotation[2] = 180.0;
    struct Case {
        const char* name;
        // A plain function pointer, so the steps can't capture anything and get the preview and
        // both sets of values as arguments.
        void (*steps)(GeometryPlacementPreview&, const GeometryPlacementValues&, const GeometryPlacementValues&);
        bool ok; // ends with OK, else Cancel
        // What Ok must return: true if the previewed mesh stays, false if the preview was taken
        // out and the caller has to load. Cancel rows use false as well, since the mesh must then
        // be as before.
        bool kept;
        std::int64_t facets;
    };
    const Case cases[] = {
        {"preview then OK unchanged keeps the preview",
         [](GeometryPlacementPreview& p, const GeometryPlacementValues& a, const GeometryPlacementValues&) {
             p.Preview(a, 1.0);
         },
         true, true, 4},
        {"two previews hold the file once",
         [](GeometryPlacementPreview& p, const GeometryPlacementValues& a, const GeometryPlacementValues&) {
             p.Preview(a, 1.0);
             // The second preview replaces the first: 2 + 2 = 4 facets, where adding again would
             // give 6.
             p.Preview(a, 1.0);
         },
         true, true, 4},
        {"a new rotation after the preview takes the preview out",
         [](GeometryPlacementPreview& p, const GeometryPlacementValues& a, const GeometryPlacementValues&) {
             p.Preview(a, 1.0);
         },
         true, false, 2},
        {"cancel after a preview",
         [](GeometryPlacementPreview& p, const GeometryPlacementValues& a, const GeometryPlacementValues&) {
             p.Preview(a, 1.0);
         },
         false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.GetActivePart()->SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, true);
        // Noted before the preview exists, to be compared once it has been destroyed.
        const bool blockBefore = project.GetActivePart()->GetSupportBlock().InGeometry;
        const int typeBefore = project.GetActivePart()->GetSupportBlockType();
        {
            GeometryPlacementPreview preview(project, added, false, matrix);
            // Constructing the preview already has the support block out of the mesh. The
            // snapshots below are taken after that, so they hold the mesh without a block.
            EXPECT_FALSE(project.GetActivePart()->GetSupportBlock().InGeometry);
            const std::vector<Point3D> pointsBefore = Points(mesh());
            const BoundingBox boxBefore = mesh().GetBoundingBox();
            // Construction alone doesn't suspend the calculation; the first Preview does. A second
            // one must not count again, so the value is 1 for each row.
            EXPECT_EQ(CalculationSuspended.load(), 0);
            c.steps(preview, turned, turnedMore);
            EXPECT_EQ(CalculationSuspended.load(), 1);
            // The row's name picks the values given to Ok. Renaming the "new rotation" row without
            // changing this text would pass the previewed values, and Ok would then keep the
            // preview.
            const GeometryPlacementValues& last =
                std::string(c.name).find("new rotation") != std::string::npos ? turnedMore : turned;
            if (c.ok)
                EXPECT_EQ(preview.Ok(last, 1.0), c.kept);
            else
                preview.Cancel();
            EXPECT_EQ(mesh().GetNumberOfFacets(), c.facets);
            EXPECT_EQ(CalculationSuspended.load(), 1) << "until the dialog is gone";
            if (!c.kept) {
                // The points must come back exactly, without the rounding that turning them back
                // would bring.
                const std::vector<Point3D> pointsAfter = Points(mesh());
                ASSERT_EQ(pointsAfter.size(), pointsBefore.size());
                for (std::size_t i = 0; i < pointsAfter.size(); ++i) {
                    EXPECT_EQ(pointsAfter[i].x, pointsBefore[i].x);
                    EXPECT_EQ(pointsAfter[i].y, pointsBefore[i].y);
                    EXPECT_EQ(pointsAfter[i].z, pointsBefore[i].z);
                }
                // The box is checked apart from the points, since one left over from the preview
                // would be wrong even with the right points.
                const BoundingBox box = mesh().GetBoundingBox();
                EXPECT_EQ(box.minX, boxBefore.minX);
                EXPECT_EQ(box.maxX, boxBefore.maxX);
                EXPECT_EQ(box.maxZ, boxBefore.maxZ);
            }
        }
        // The block above has ended, so the preview's destructor has run: it releases the
        // suspension and brings the support block back.
        EXPECT_EQ(CalculationSuspended.load(), 0);
        EXPECT_EQ(project.GetActivePart()->GetSupportBlockType(), typeBefore);
        EXPECT_EQ(project.GetActivePart()->GetSupportBlock().InGeometry, blockBefore);
        ASSERT_EQ(project.LoadGeometry(base, false, nullptr, false), 0);
        matrix.SetIdentity();
    }
}

} // namespace
