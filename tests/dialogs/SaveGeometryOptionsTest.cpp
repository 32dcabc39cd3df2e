// What a saved geometry carries of the active part: which transformations
// can be chosen, what leaving them out does to the part, and how the part's
// placement comes back after the save.
#include <gtest/gtest.h>

#include <fstream>

#include "dialogs/project/SaveGeometryOptions.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/SupportBlock.h"
#include "support/TempDir.h"

namespace {

using namespace kx;

// Each test gets its own folder, project and part, so placement changes in one test can't reach
// another.
class SaveGeometryOptions : public ::testing::Test {
protected:
    // The mesh is a 10 x 10 square of two triangles, flat except for the corner (10, 10), which is
    // raised to 1. The box sizes tested below derive from it.
    void SetUp() override
    {
        const std::string stl = (dir / "ramp.stl").string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(stl) << "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 10 0 0\n"
                              "   vertex 0 10 0\n  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n"
                              "   vertex 10 0 0\n   vertex 10 10 1\n   vertex 0 10 0\n  endloop\n endfacet\nendsolid t\n";
        // A fatal failure here keeps the test body from running, which matters because part()
        // dereferences the first part without a check.
        ASSERT_EQ(project.LoadGeometry(stl, false, nullptr, false), 0);
        // A new part is placed on the machine; here it starts where the mesh is.
        part().SetTranslation(0, 0, 0, 0.0, 0.0, 0.0, 0.0);
    }
    Part& part() { return *project.GetPart(0); }

    kxtest::TempDir dir;
    MillingMachine machine;
    Cutter cutter;
    // Declared after machine and cutter because it is given their addresses; it is therefore also
    // destroyed before them.
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
};

TEST_F(SaveGeometryOptions, OnlyTheTransformationsThePartHasCanBeChosen)
{
    struct Case {
        const char* name;
        void (*set)(Part&);
        // Members not named in a case's initializer stay false, so each case lists just the one
        // flag it expects.
        GeometryTransformations has;
    };
    const Case cases[] = {
        {"none", [](Part&) {}, {}},
        {"scale exactly 1 is none", [](Part& p) { p.SetScale(1.0, 1.0, 1.0); }, {}},
        {"scale in Z", [](Part& p) { p.SetScale(1.0, 1.0, 2.0); }, {.scale = true}},
        {"rotation about Y", [](Part& p) { p.SetRotation(0.0, 90.0, 0.0); }, {.rotation = true}},
        {"mirror in Z", [](Part& p) { p.SetMirror(false, false, true); }, {.mirror = true}},
        {"centring", [](Part& p) { p.SetCentreAroundRotationAxis(true); }, {.centre = true}},
        {"a translation method in Y",
         [](Part& p) { p.SetTranslation(0, 1, 0, 0.0, 0.0, 0.0, 0.0); }, {.translation = true}},
        {"custom values alone are no translation",
         [](Part& p) { p.SetTranslation(0, 0, 0, 5.0, 5.0, 5.0, 0.0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the change and restored at the end of the pass, so that the cases don't add
        // up on the shared part.
        const PartPlacementBackup before(part());
        c.set(part());
        const GeometryTransformations has = TransformationsOf(part());
        EXPECT_EQ(has.scale, c.has.scale);
        EXPECT_EQ(has.rotation, c.has.rotation);
        EXPECT_EQ(has.mirror, c.has.mirror);
        EXPECT_EQ(has.centre, c.has.centre);
        EXPECT_EQ(has.translation, c.has.translation);
        // No case adds a support block, so this flag has to stay false throughout.
        EXPECT_FALSE(has.supportBlocks);
        EXPECT_EQ(has.Any(), c.has.Any());
        before.Restore(part());
        EXPECT_FALSE(TransformationsOf(part()).Any());
    }
}

TEST_F(SaveGeometryOptions, LeftOutTransformationsGoAndComeBackWithTheDistanceToThePart)
{
    part().SetScale(2.0, 2.0, 2.0);
    part().SetRotation(0.0, 0.0, 90.0);
    part().SetMirror(true, false, false);
    part().SetTranslation(1, 2, 0, 3.0, 4.0, 5.0, 7.5);
    // Taken once all four transformations are set; the restore below is measured against this
    // state.
    const PartPlacementBackup backup(part());
    GeometryTransformations included;
    // Rotation is the one flag set, so scale, mirror and translation are the ones left out.
    included.rotation = true;
    LeaveOutTransformations(part(), included);
    EXPECT_EQ(part().GetRotationZ(), 90.0);
    EXPECT_EQ(part().GetScaleX(), 1.0);
    EXPECT_FALSE(part().GetMirrorX());
    EXPECT_EQ(part().GetTranslationMethodX(), 0);
    EXPECT_EQ(part().GetTranslationMethodY(), 0);
    // Leaving out the translation resets the methods and the distance but keeps the custom values,
    // which alone don't count as a translation.
    EXPECT_EQ(part().GetTranslationCustomZ(), 5.0);
    EXPECT_EQ(part().GetTranslationDist2Part(), 0.0);
    // The box follows the placement that is left: 10 x 10 turned a quarter.
    EXPECT_NEAR(part().GetPartBox().SizeX(), 10.0, 1e-9);

    backup.Restore(part());
    EXPECT_EQ(part().GetScaleX(), 2.0);
    EXPECT_EQ(part().GetScaleZ(), 2.0);
    EXPECT_TRUE(part().GetMirrorX());
    EXPECT_EQ(part().GetTranslationMethodX(), 1);
    EXPECT_EQ(part().GetTranslationMethodY(), 2);
    EXPECT_EQ(part().GetTranslationCustomX(), 3.0);
    EXPECT_EQ(part().GetTranslationDist2Part(), 7.5);
    // The restored scale doubles the side, 10 x 2 = 20, and the quarter turn swaps two equal
    // sides. The box must therefore be recalculated on restore too.
    EXPECT_NEAR(part().GetPartBox().SizeX(), 20.0, 1e-9);
}

} // namespace
