/*
 * Drives the parts of a project through their public calls and checks what follows in the project,
 * the shared mesh, the machine and the operations. The tests start from a fixture that supplies a
 * project, a machine and a cutter, and most shape it first with LoadBox, whose box sizes are the
 * source of the expected numbers. Several tests depend on order: a part's box must be updated
 * after its rotation or axes change, and results must be marked as calculated before the call that
 * may invalidate them. The mesh belongs to the project, so support blocks show up there as a
 * change in its facet count. The last test takes the same placement through a geometry file and
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "support/TempDir.h"
#include "geometry/File_STL.h"
#include "model/Drawing_Scene.h"

namespace kx {
namespace {

using kxtest::Calculated;
using PartTest = kxtest::ProjectFixture;

Point3D Placed(Part& part, double x, double y, double z)
{
    // The matrix is rebuilt before the point goes through it, so a test can call setters and ask
    // for a point straight away.
    part.UpdateTransformationMatrix();
    Point3D p(x, y, z);
    part.TransformPoint(p);
    return p;
}

// --- the project's parts

TEST_F(PartTest, NewProjectAndUniquePartNames)
{
    EXPECT_EQ(project->GetPartCount(), 1);
    EXPECT_EQ(project->GetActivePartIndex(), 0);
    EXPECT_EQ(part()->GetName(), "part");
    EXPECT_EQ(part()->GetNumberOfOperations(), 1);
    EXPECT_EQ(part()->GetOperation(0)->GetKind(), OperationKind_3D);
    EXPECT_EQ(part()->GetOperation(0)->GetName(), "operation");
    EXPECT_TRUE(project->IsModified());

    // The plain name is taken, so the new parts get numbers. Once index 1 is removed, "[#1]" is
    // free again and goes to the next part, although that part lands at index 2.
    project->AddPart(&machine, &cutter);
    project->AddPart(&machine, &cutter);
    EXPECT_EQ(project->GetPart(1)->GetName(), "part [#1]");
    EXPECT_EQ(project->GetPart(2)->GetName(), "part [#2]");
    EXPECT_EQ(project->GetActivePartIndex(), 2);
    ASSERT_TRUE(project->RemovePart(1));
    project->AddPart(&machine, &cutter);
    EXPECT_EQ(project->GetPart(2)->GetName(), "part [#1]");
    // An unknown name yields the first part, not null, so a caller can't use this lookup to find
    // out whether a name exists.
    EXPECT_EQ(project->FindPartByName("nothing"), project->GetPart(0));

    project->SetSaved(true);
    EXPECT_FALSE(project->IsModified());
    project->SetSkipBackfaces(false);
    EXPECT_FALSE(project->IsModified());
    // A change in a part must reach the project's own modified flag.
    part()->SetScale(2, 2, 2);
    EXPECT_TRUE(project->IsModified());
}

// A name the project file cannot keep would make every later save fail.
TEST_F(PartTest, NamesWithALineBreakOrAZeroAreRefused)
{
    ProjectItem* items[] = {part(), part()->GetOperation(0)};
    for (ProjectItem* item : items) {
        const std::string before = item->GetName();
        project->SetSaved(true);
        // The length 3 is given because a string built from the bare literal would stop at the
        // zero and hold just "a".
        for (const std::string& name : {std::string("a\nb"), std::string("a\r"), std::string("\n"),
                                        std::string("a\0b", 3), std::string(1, '\0')}) {
            EXPECT_FALSE(item->SetName(name)) << before;
            EXPECT_EQ(item->GetName(), before);
        }
        // A refused name must leave no trace, not even a modified flag. Spaces and tabs, tried
        // next, are accepted.
        EXPECT_FALSE(project->IsModified()) << before;
        EXPECT_TRUE(item->SetName(before + " \t2"));
        EXPECT_EQ(item->GetName(), before + " \t2");
    }
}

TEST_F(PartTest, MoveAndRemoveKeepTheActivePart)
{
    project->GetPart(0)->SetName("A");
    project->AddPart(&machine, &cutter);
    project->GetPart(1)->SetName("B");
    project->AddPart(&machine, &cutter);
    project->GetPart(2)->SetName("C");
    // Gives the order and then the active part, for example "ABC:B", so one comparison covers
    // both.
    auto names = [&] {
        std::string text;
        for (int i = 0; i < project->GetPartCount(); ++i)
            text += project->GetPart(i)->GetName();
        return text + ":" + project->GetActivePart()->GetName();
    };
    // Each case starts from A, B, C with B active at index 1. Moving 0 to 1 gives B, A, C and B is
    // now at 0; moving 2 to 1 gives A, C, B and B is at 2. The active index follows the part, not
    // the position.
    struct MoveCase {
        int from, to;
        const char* expected;
        int activeIndex;
    } cases[] = {{0, 1, "BAC:B", 0}, {2, 1, "ACB:B", 2}, {1, 0, "BAC:B", 0}};
    for (const MoveCase& c : cases) {
        project->SetActivePartIndex(1);
        // Back to A, B, C with B active.
        while (names().substr(0, 3) != "ABC") {
            // Putting A at 0 and then B at 1 leaves C at 2, so one pass restores the order. The
            // index of B is asked for after A has moved, since that move can shift it.
            Part* a = project->FindPartByName("A");
            Part* b = project->FindPartByName("B");
            project->MovePart(project->IndexOfPart(a), 0);
            project->MovePart(project->IndexOfPart(b), 1);
        }
        project->SetActivePartIndex(1);
        ASSERT_TRUE(project->MovePart(c.from, c.to));
        EXPECT_EQ(names(), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(project->GetActivePartIndex(), c.activeIndex);
    }
    // A move onto its own place counts as done. With three parts, 3 and -1 are outside the list
    // and are refused.
    EXPECT_TRUE(project->MovePart(1, 1));
    EXPECT_FALSE(project->MovePart(0, 3));
    EXPECT_FALSE(project->MovePart(-1, 0));

    // Removing below the active part moves the index down; removing the
    // active last part makes the new last one active.
    project->SetActivePartIndex(2);
    ASSERT_TRUE(project->RemovePart(0));
    EXPECT_EQ(project->GetActivePartIndex(), 1);
    ASSERT_TRUE(project->RemovePart(1));
    EXPECT_EQ(project->GetActivePartIndex(), 0);
    EXPECT_FALSE(project->RemovePart(1));

    // The only part may go; the list is then empty and stays safe to ask.
    ASSERT_TRUE(project->RemovePart(0));
    EXPECT_EQ(project->GetPartCount(), 0);
    EXPECT_EQ(project->GetActivePartIndex(), -1);
    EXPECT_THROW(project->GetActivePart(), std::out_of_range);
    EXPECT_THROW(project->GetPart(0), std::out_of_range);
    project->AddPart(&machine, &cutter);
    // There was no active part to keep, so the first part added to an empty list becomes the
    // active one.
    EXPECT_EQ(project->GetActivePartIndex(), 0);
}

TEST_F(PartTest, RemovingAPartTakesItsOperationsOutOfOtherChains)
{
    project->AddPart(&machine, &cutter);
    Operation_Base* first = project->GetPart(0)->GetOperation(0);
    Operation_Base* second = project->GetPart(1)->GetOperation(0);
    // The chain crosses from one part to another. Without the clean-up, the first operation would
    // keep a pointer to an operation whose part has left the project.
    first->SetChainOperation(second, true);
    ASSERT_TRUE(project->RemovePart(1));
    EXPECT_EQ(first->GetChainOperation(), nullptr);
}

// --- placement

TEST_F(PartTest, PlacementMirrorScaleRotateAndCentre)
{
    Part& p = *part();
    // Zero and negative factors are replaced by 1, so a scale can't flatten or flip the part;
    // flipping is left to SetMirror.
    p.SetScale(0, -2, 3);
    EXPECT_DOUBLE_EQ(p.GetScaleX(), 1);
    EXPECT_DOUBLE_EQ(p.GetScaleY(), 1);
    EXPECT_DOUBLE_EQ(p.GetScaleZ(), 3);
    p.SetScale(1, 2, 1);
    p.SetMirror(false, true, false);
    // Scale and mirror combine: y = 1 becomes 2 and then -2.
    const Point3D mirrored = Placed(p, 0, 1, 0);
    EXPECT_NEAR(mirrored.y, -2, 1e-12);
    p.SetMirror(false, false, false);
    p.SetScale(1, 1, 1);
    p.SetRotation(0, 0, 90);
    // A quarter turn about Z takes (1, 0, 0) to (0, 1, 0). The tolerance is there because the
    // cosine of 90 degrees is not exactly zero in floating point.
    const Point3D turned = Placed(p, 1, 0, 0);
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);
    p.SetRotation(0, 0, 0);
    LoadBox(10, 10, 10, 20, 30, 40);
    p.SetCentreAroundRotationAxis(true);
    // This point is the middle of the box: (10 + 20) / 2, (10 + 30) / 2 and (10 + 40) / 2.
    // Centring must bring it to the origin.
    const Point3D centred = Placed(p, 15, 20, 25);
    EXPECT_NEAR(centred.x, 0, 1e-12);
    EXPECT_NEAR(centred.y, 0, 1e-12);
    EXPECT_NEAR(centred.z, 0, 1e-12);

    p.SetWindowLayout(6);
    EXPECT_EQ(p.GetWindowLayout(), 0);
    p.SetWindowLayout(5);
    EXPECT_EQ(p.GetWindowLayout(), 5);
}

TEST_F(PartTest, EffectiveAxesFollowTheMachine)
{
    Part& p = *part();
    // The stored type is what was asked for, the effective one is what the machine allows. Type 2
    // needs both axes: with the rotation axis alone it falls back to 1, with the 5th axis alone to
    // 3, with neither to 0.
    struct AxesCase {
        int stored;
        bool rotation, fifth;
        int effective;
    } cases[] = {{2, true, false, 1}, {2, false, true, 3}, {2, false, false, 0}, {2, true, true, 2},
                 {3, false, false, 0}, {3, true, true, 3},  {1, false, true, 0},  {1, true, false, 1}};
    for (const AxesCase& c : cases) {
        machine.SetRotationAxis(c.rotation, 50);
        machine.Set5thAxis(c.fifth, 0);
        p.SetOperationsType(c.stored);
        EXPECT_EQ(p.GetOperationsType(), c.effective) << c.stored << c.rotation << c.fifth;
        EXPECT_EQ(p.Uses5thAxis(), c.effective >= 2) << c.stored;
        EXPECT_EQ(p.UsesRotationAxis(), c.effective == 1 || c.effective == 2) << c.stored;
    }
    // The last case left the machine without a 5th axis, yet the stored type is 3: the request is
    // kept even while the machine can't carry it out.
    p.SetAxesUsed(false, true);
    EXPECT_EQ(p.GetStoredOperationsType(), 3);
}

TEST_F(PartTest, MachineSwapInvalidatesCircularOperationsOnlyWhenCurvesDiffer)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    Part& p = *part();
    Operation& circular = *op(0);
    circular.SetStrategy(14);
    Operation& parallel = *p.AddOperation3D(&cutter);
    MillingMachine same;
    // The first machine copies the curve setting and the second reverses it, so the second swap is
    // the one where the setting changes.
    same.SetOptimizeCurvesAtConstantZ(machine.GetOptimizeCurvesAtConstantZ());
    MillingMachine other;
    other.SetOptimizeCurvesAtConstantZ(!machine.GetOptimizeCurvesAtConstantZ());
    {
        // A Calculated object sets up finished results, and its methods then tell whether these
        // were invalidated. Each swap has its own block so that it starts from fresh results.
        const Calculated c1(circular), c2(parallel);
        p.SetMachine(&same);
        EXPECT_FALSE(c1.toolpath());
        EXPECT_TRUE(p.IsModified());
    }
    {
        const Calculated c1(circular), c2(parallel);
        p.SetMachine(&other);
        EXPECT_TRUE(c1.zGrid());
        EXPECT_TRUE(c1.toolpath());
        EXPECT_TRUE(c1.simulation());
        EXPECT_FALSE(c2.toolpath());
        EXPECT_FALSE(c2.zGrid());
    }
    // The two local machines end with this test while the part lives on in the fixture, so the
    // part is given the fixture's machine back.
    p.SetMachine(&machine);
}

// --- segment, translation and ambient level

TEST_F(PartTest, SegmentMethods)
{
    LoadBox(0, 0, -10, 100, 40, 30);
    Part& p = *part();
    EXPECT_DOUBLE_EQ(p.GetSegment().maxX, 100);
    // Method 2 takes the upper half. The box runs from -10 to 30 in Z, so the segment starts at
    // the middle, 10. The zeros passed as limits are ignored.
    p.SetSegmentRange(2, 0, 0, 0, 0, 0, 0, 0, 360);
    EXPECT_DOUBLE_EQ(p.GetSegment().minZ, 10);
    EXPECT_DOUBLE_EQ(p.GetSegment().maxZ, 30);
    // The call reports success but does not switch to 3: the part still has method 2 afterwards.
    EXPECT_TRUE(p.SetSegmentRange(3, 1, 1, 1, 2, 2, 2, 0, 360));
    EXPECT_EQ(p.GetSegmentMethod(), 2);
    // A limit very close to the box edge is pulled onto it: 0.004 becomes 0, while 0.006 is far
    // enough away to be kept.
    p.SetSegmentRange(1, 0.004, 0, -10, 50, 40, 30, 0, 360);
    EXPECT_DOUBLE_EQ(p.GetSegment().minX, 0);
    p.SetSegmentRange(1, 0.006, 0, -10, 50, 40, 30, 0, 360);
    EXPECT_DOUBLE_EQ(p.GetSegment().minX, 0.006);

    // The operations that follow the part follow its segment.
    EXPECT_DOUBLE_EQ(op()->GetSegment().maxX, 50);
    // Setting the same segment again must cost nothing: the toolpath stays valid and the part
    // stays unmodified.
    const Calculated calculated(*op());
    p.SetSaved(true);
    p.SetSegmentRange(1, 0.006, 0, -10, 50, 40, 30, 0, 360);
    EXPECT_FALSE(calculated.toolpath());
    EXPECT_FALSE(p.IsModified());
}

TEST_F(PartTest, RotarySegmentTakesTheRadius)
{
    LoadBox(0, -15, -20, 100, 15, 20);
    machine.SetRotationAxis(true, 50);
    Part& p = *part();
    p.SetOperationsType(1);
    // The radius comes from this update, so it has to follow the change to a rotary type. The
    // corner of the box lies at 15 and 20 from the axis, and the root of 225 + 400 is 25.
    p.UpdateBoundingBox(false, false);
    EXPECT_DOUBLE_EQ(p.GetRotaryRadius(), 25);
    // Method 0 takes the full part, so the angles 10 and 200 are dropped for 0 and 360, and Z
    // spans the radius on both sides of the axis.
    p.SetSegmentRange(0, 0, 0, 0, 0, 0, 0, 10, 200);
    EXPECT_DOUBLE_EQ(p.GetSegment().minZ, -25);
    EXPECT_DOUBLE_EQ(p.GetSegment().maxZ, 25);
    EXPECT_DOUBLE_EQ(p.GetSegment().minAngle, 0);
    EXPECT_DOUBLE_EQ(p.GetSegment().maxAngle, 360);
    // The custom Y of 7 must not get through with any of these methods, since a rotary part stays
    // on its axis in Y.
    for (int method = 0; method <= 4; ++method) {
        p.SetTranslation(1, method, 1, 0, 7, 0, 0);
        EXPECT_DOUBLE_EQ(p.GetTranslationY(), 0) << method;
    }
}

TEST_F(PartTest, TranslationMethods)
{
    LoadBox(5, -3, -20, 45, 17, 2);
    Part& p = *part();
    // The box is X 5 to 45, Y -3 to 17, Z -20 to 2. Method 1 brings the lower edge to 0 in X and Y
    // but the top to 0 in Z, hence -5, 3, -2. Method 3 centres, hence -25, -7, 9. Method 2 in Z
    // brings the bottom to 0, method 0 moves nothing, and method 4 takes the custom values.
    struct TranslationCase {
        int mx, my, mz;
        double x, y, z;
    } cases[] = {{1, 1, 1, -5, 3, -2}, {3, 3, 3, -25, -7, 9}, {0, 0, 2, 0, 0, 20}, {4, 4, 4, 1, 2, 3}};
    for (const TranslationCase& c : cases) {
        p.SetTranslation(c.mx, c.my, c.mz, 1, 2, 3, 0);
        double x, y, z;
        p.GetTranslation(&x, &y, &z);
        EXPECT_DOUBLE_EQ(x, c.x) << c.mx;
        EXPECT_DOUBLE_EQ(y, c.y) << c.my;
        EXPECT_DOUBLE_EQ(z, c.z) << c.mz;
    }
    // Method 5 works out X itself and also stores it as the custom value, replacing the 0 passed
    // in.
    p.SetTranslation(5, 1, 1, 0, 0, 0, 10);
    EXPECT_DOUBLE_EQ(p.GetTranslationX(), 5);
    EXPECT_DOUBLE_EQ(p.GetTranslationCustomX(), 5);

    // Method 2 starts at the first cell of the operations' tool-centre grid.
    p.SetTranslation(2, 2, 1, 0, 0, 0, 0);
    double gx, gy;
    op()->GetGridOrigin(&gx, &gy, false, false);
    // The lower of the box edge and the grid start is used for each axis, so neither ends up below
    // zero after the move.
    EXPECT_DOUBLE_EQ(p.GetTranslationX(), -std::min(5.0, -gx));
    EXPECT_DOUBLE_EQ(p.GetTranslationY(), -std::min(-3.0, -gy));
}

TEST_F(PartTest, AmbientLevel)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    Part& p = *part();
    EXPECT_DOUBLE_EQ(p.GetAmbientLevelZ(), 0);
    p.SetInverseMilling(true);
    p.SetAmbientLevel(1, 0);
    // With inverse milling, method 1 puts the level a hair below the top of the box at 20, not
    // exactly on it.
    EXPECT_DOUBLE_EQ(p.GetAmbientLevelZ(), 20 - 1e-6);
    p.SetAmbientLevel(2, 7);
    EXPECT_DOUBLE_EQ(p.GetAmbientLevelZ(), 7);
    p.SetSaved(true);
    p.SetAmbientLevel(2, 7);
    EXPECT_FALSE(p.IsModified());
    // Repeating the level 7 above changed nothing, but going from 7 to 8 must drop both the grid
    // and the toolpath.
    const Calculated calculated(*op());
    p.SetAmbientLevel(2, 8);
    EXPECT_TRUE(calculated.zGrid());
    EXPECT_TRUE(calculated.toolpath());
}

// --- support blocks

TEST_F(PartTest, AutomaticBlocksSizedFromThePart)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    // The mesh is held by reference, so each later count reads its current state, while the two
    // counts taken here stay as the baseline.
    const Geometry& mesh = *project->GetGeometry();
    const auto facets = mesh.GetNumberOfFacets();
    const auto points = mesh.GetNumberOfPoints();
    Part& p = *part();
    p.SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, true);
    const SupportBlock& blocks = p.GetSupportBlock();
    // The left bridge is long in X and the front one long in Y, so 8 by 4 on the side becomes 4 by
    // 8 at the front.
    EXPECT_NEAR(blocks.Leftbridge.size.x, 8, 1e-12);
    EXPECT_NEAR(blocks.Leftbridge.size.y, 4, 1e-12);
    EXPECT_NEAR(blocks.Leftbridge.size.z, 2, 1e-12);
    EXPECT_NEAR(blocks.Frontbridge.size.x, 4, 1e-12);
    EXPECT_NEAR(blocks.Frontbridge.size.y, 8, 1e-12);
    EXPECT_TRUE(blocks.InGeometry);
    // The 48 extra facets are four boxes of 12 triangles each.
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets + 48);
    // The part box now holds the blocks.
    EXPECT_LT(p.GetPartBox().minX, 0);

    p.RemoveSupportBlock();
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets);
    // The points are counted too, as removing just the facets would leave unused points in the
    // mesh.
    EXPECT_EQ(mesh.GetNumberOfPoints(), points);
    EXPECT_EQ(p.GetSupportBlockType(), SupportBlock_None);
    p.SetSaved(true);
    // Choosing no blocks when there are none is not a change.
    p.SetSupportBlock(SupportBlock_None, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_FALSE(p.IsModified());
}

TEST_F(PartTest, OnlyTheActivePartHasBlocksInTheMesh)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    const Geometry& mesh = *project->GetGeometry();
    const auto facets = mesh.GetNumberOfFacets();
    Part* first = part();
    first->SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets + 48);
    // Adding a part also makes it the active one, which is what moves the blocks out of the mesh.
    project->AddPart(&machine, &cutter);
    Part* second = project->GetActivePart();
    second->UpdateBoundingBox(true, true);
    // Making the second part active took the first part's blocks out.
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets);
    EXPECT_FALSE(first->GetSupportBlock().InGeometry);
    // The first part is no longer active, so it may take the setting but must not touch the mesh.
    first->SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets);
    // Blocks shared with the first part come with the second part.
    second->SetSupportBlock(SupportBlock_FirstPart, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets + 48);
    // One set of blocks leaves as the other enters, so the facet count stays the same. The two
    // InGeometry flags are what show that the owner changed.
    project->SetActivePartIndex(0);
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets + 48);
    EXPECT_TRUE(first->GetSupportBlock().InGeometry);
    EXPECT_FALSE(second->GetSupportBlock().InGeometry);
    project->RemovePart(1);
    project->RemovePart(0);
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets);
}

TEST_F(PartTest, SharedBlocksPassToTheNextFirstPart)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    Part* p0 = part();
    p0->SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, true);
    // The length is copied out now because the first part is gone by the time it is compared.
    const double leftLength = p0->GetSupportBlock().Leftbridge.size.x;
    project->AddPart(&machine, &cutter);
    Part* p1 = project->GetPart(1);
    p1->UpdateBoundingBox(true, true);
    p1->SetSupportBlock(SupportBlock_FirstPart, nullptr, nullptr, nullptr, nullptr, true);
    project->RememberFirstPart();
    ASSERT_TRUE(project->RemovePart(0));
    EXPECT_EQ(project->GetPart(0), p1);
    // With the first part removed there is nothing left to share from, so the next one takes over
    // the type and the sizes as its own.
    EXPECT_EQ(p1->GetSupportBlockType(), SupportBlock_Automatic);
    EXPECT_DOUBLE_EQ(p1->GetSupportBlock().Leftbridge.size.x, leftLength);
    EXPECT_FALSE(project->IsSharedSupportBlockStale());
}

TEST_F(PartTest, CopyingIntoTheActivePartLeavesNoBlocksBehindInTheMesh)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    const Geometry& mesh = *project->GetGeometry();
    const auto facets = mesh.GetNumberOfFacets();
    Part* active = part();
    active->SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, true);
    ASSERT_EQ(mesh.GetNumberOfFacets(), facets + 48);
    // This part is built on its own and not added to the project's list, so it serves as a working
    // copy to edit and copy back.
    Part edited("edited", "operation", project.get(), &machine, &cutter, false);
    edited.CopyFrom(*active, true);
    active->CopyFrom(edited, true);
    // If copying back made the active part forget that its blocks are already in the mesh, this
    // update would add a second set and the count would be 96 above the baseline, with 48 facets
    // that nobody removes.
    active->UpdateSupportBlock(false);
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets + 48);
    active->RemoveSupportBlock();
    EXPECT_EQ(mesh.GetNumberOfFacets(), facets);
}

// --- operations

TEST_F(PartTest, OperationNamesAndLookups)
{
    Part& p = *part();
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(p.AddOperation3D(&cutter)->GetName(), "operation [#" + std::to_string(i) + "]");
    // The name is changed in place. A taken name gets a suffix after the whole text, so a number
    // already in it is not counted up.
    std::string name = "operation [#1]";
    p.MakeUniqueOperationName(name);
    EXPECT_EQ(name, "operation [#1] [#1]");
    EXPECT_EQ(p.FindOperationByName("none"), p.GetOperation(0));
    // Operation 0 already has this name. Of two operations with the same name, the lookup returns
    // the later one.
    p.GetOperation(3)->SetName("operation");
    EXPECT_EQ(p.FindOperationByName("operation"), p.GetOperation(3));
    // Four operations end at index 3. Past that, reading throws while deleting just returns false.
    EXPECT_THROW(p.GetOperation(4), std::out_of_range);
    EXPECT_FALSE(p.DeleteOperation(4, true));
    EXPECT_EQ(p.CountOperations3D(), 4);
    EXPECT_EQ(p.GetLastOperation3D(), p.GetOperation(3));
}

TEST_F(PartTest, SwapAndDeleteKeepDrawingsAndBordersInStep)
{
    Part& p = *part();
    p.AddOperation3D(&cutter);
    p.AddOperation3D(&cutter);
    Operation* o0 = op(0);
    Operation* o1 = op(1);
    Operation* o2 = op(2);
    // Hiding one operation in one view marks its drawing, so the checks below can follow it as the
    // order changes.
    p.SetOperationsShown(false, 2, o2);
    {
        const Calculated c1(*o1), c2(*o2);
        // Neither operation is the first, so their results stay valid. Swaps that involve index 0
        // invalidate both operations, as the next block shows.
        p.SwapOperations(1, 2);
        EXPECT_FALSE(c1.toolpath());
        EXPECT_FALSE(c2.toolpath());
    }
    EXPECT_EQ(p.GetOperation(1), o2);
    EXPECT_FALSE(p.GetDrawingScene(2)->GetOperationDrawing(1).IsVisible());
    {
        const Calculated c0(*o0), c1(*o1);
        p.SwapOperations(0, 2);
        EXPECT_TRUE(c0.toolpath());
        EXPECT_TRUE(c1.toolpath());
    }
    p.SwapOperations(0, 2);
    // The order is now o0, o2, o1. Deleting o0 moves o2 to the front, and that alone must
    // invalidate its toolpath.
    const Calculated c2(*o2);
    ASSERT_TRUE(p.DeleteOperation(0, true));
    EXPECT_EQ(p.GetOperation(0), o2);
    EXPECT_TRUE(c2.toolpath());
    EXPECT_FALSE(p.GetDrawingScene(2)->GetOperationDrawing(0).IsVisible());
    // Every view must hold one drawing for each operation, or an index would pick the wrong
    // drawing.
    for (int s = 0; s < Part::kSceneCount; ++s)
        EXPECT_EQ(p.GetDrawingScene(s)->GetOperationDrawingCount(), 2);
}

TEST_F(PartTest, DeletingAnOperationAlwaysTakesItOutOfItsChain)
{
    Part& p = *part();
    p.AddOperation3D(&cutter);
    p.AddOperation3D(&cutter);
    Operation* a = op(0);
    Operation* b = op(1);
    Operation* c = op(2);
    a->SetChainOperation(b, true);
    b->SetChainOperation(c, true);
    // The part page and the automation pass the unchain flag clear.
    ASSERT_TRUE(p.DeleteOperation(1, false));
    // The link of the deleted operation passes to the one before it, so the chain a, b, c closes
    // up to a, c instead of ending in a dead pointer.
    EXPECT_EQ(a->GetChainOperation(), c);
    EXPECT_EQ(project->GetChainStart(c), a);
}

TEST_F(PartTest, TemplatePartKeepsItsLastOperationAsTemplate)
{
    // The last argument makes the part keep a template. While operations remain, the template is
    // one of them, so deleting the first passes the role to the next.
    Part keeping("default", "operation", project.get(), &machine, &cutter, true);
    Operation* only = keeping.GetFirstOperation3D();
    EXPECT_EQ(keeping.GetTemplateOperation3D(), only);
    keeping.AddOperation3D(&cutter);
    ASSERT_TRUE(keeping.DeleteOperation(0, true));
    EXPECT_EQ(keeping.GetTemplateOperation3D(), keeping.GetOperation(0));
    Operation* last = static_cast<Operation*>(keeping.GetOperation(0));
    ASSERT_TRUE(keeping.DeleteOperation(0, true));
    EXPECT_EQ(keeping.GetNumberOfOperations(), 0);
    // The list is empty but the last operation lives on as the template, and the lookup for the
    // last 3D operation falls back to it.
    EXPECT_EQ(keeping.GetTemplateOperation3D(), last);
    EXPECT_EQ(keeping.GetLastOperation3D(), last);
}

// --- validation

TEST_F(PartTest, ValidationCodesAndTheWorkingAreaTable)
{
    LoadBox(0, 0, 0, 160, 40, 20);
    Part& p = *part();
    // Without an ambient margin the width is exactly 160, against a working area of 150.
    op()->SetAmbientSize(0, 0, 0, 0, 0);
    int index;
    EXPECT_EQ(p.Validate(&index), PartTooWideX);
    // An index of -1 says the fault lies with the part itself and not with one of its operations.
    EXPECT_EQ(index, -1);
    const std::string message = p.GetValidationMessage(PartTooWideX);
    // Rows short enough not to wrap in a message box, without tab columns
    // a box could break apart.
    const std::size_t row = message.find("\nX: ");
    ASSERT_NE(row, std::string::npos);
    // Takes the text from the start of the X row up to the row for Y, leaving out the line breaks
    // at both ends.
    const std::string xRows = message.substr(row + 1, message.find("\nY: ") - row - 1);
    EXPECT_EQ(xRows, "X: 160.00 mm + 0.00 mm = 160.00 mm\n     working area 150.00 mm ERROR");
    EXPECT_EQ(message.find("ERROR", row + xRows.size()), std::string::npos);
    EXPECT_EQ(message.find('\t'), std::string::npos);
    for (std::size_t start = 0, end; start < message.size(); start = end + 1) {
        // The last line has no break after it. Limiting the end to the message size closes that
        // line and also ends the loop.
        end = std::min(message.find('\n', start), message.size());
        const std::string line = message.substr(start, end - start);
        if (line.find_first_of("0123456789") != std::string::npos)
            EXPECT_LE(line.size(), 60u) << line;
    }
    EXPECT_EQ(p.GetValidationCaption(PartTooWideX), LoadStr(755));
    EXPECT_EQ(p.GetValidationCaption(PartNoName), "Validation Of Part 'part'");

    // An empty name can be set and is reported here instead. The part is still too wide at this
    // point, so the name is checked before the size.
    p.SetName("");
    EXPECT_EQ(p.Validate(&index), PartNoName);
    EXPECT_EQ(p.GetValidationMessage(PartNoName), "Part Property Error");
    p.SetName("part");
    machine.SetWorkingArea(200, 200, 200);

    // A custom operation segment 0.06 outside the part's.
    op()->SetSegmentValues(3, -0.06, 0, 0, 50, 40, 20, 0, 360);
    EXPECT_EQ(p.Validate(&index), PartOperationSegmentOutside);
    op()->SetSegmentValues(3, -0.04, 0, 0, 50, 40, 20, 0, 360);
    EXPECT_EQ(p.Validate(&index), PartValid);

    // The part itself is fine; its second operation is not.
    p.AddOperation3D(&cutter)->SetWaterlineDistance(0);
    // The code comes from the operation's own validation and the index tells which one it was.
    // IsValid looks at the part alone and so still returns true.
    EXPECT_EQ(p.Validate(&index), 24);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(p.IsValid());
}

TEST_F(PartTest, RotaryPartValidation)
{
    LoadBox(0, -10, -10, 100, 10, 10);
    machine.SetRotationAxis(true, 50);
    machine.SetWorkingArea(200, 200, 200);
    Part& p = *part();
    p.SetOperationsType(1);
    p.UpdateBoundingBox(true, true);
    op()->SetAmbientSize(0, 0, 0, 0, 0);
    int index;
    // From 10 to 380 is a span of 370 degrees. Exactly 360, tried next, is allowed.
    p.SetSegmentRange(1, 0, 0, -10, 100, 0, 10, 10, 380);
    EXPECT_EQ(p.Validate(&index), PartAngleRangeAbove360);
    p.SetSegmentRange(1, 0, 0, -10, 100, 0, 10, 0, 360);
    EXPECT_NE(p.Validate(&index), PartAngleRangeAbove360);
    // The corners of the box lie about 14.1 from the axis, the root of 100 + 100, which is more
    // than the 5 set here.
    machine.SetRotationAxis(true, 5);
    EXPECT_EQ(p.Validate(&index), PartCollidesWithTable);
}

// --- views

TEST_F(PartTest, ViewsShowAndSelectOperations)
{
    Part& p = *part();
    // View 0 keeps the scene's own rotation; 1, 2 and 3 look from the top,
    // the front and the right.
    const double rotations[4][3] = {{-75, 30, 7.6}, {0, 0, 0}, {-90, 0, 0}, {-90, -90, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.GetDrawingScene(i)->GetRotationX(), rotations[i][0]) << i;
        EXPECT_EQ(p.GetDrawingScene(i)->GetRotationY(), rotations[i][1]) << i;
        EXPECT_EQ(p.GetDrawingScene(i)->GetRotationZ(), rotations[i][2]) << i;
        EXPECT_EQ(p.GetDrawingScene(i)->GetZooming(), 100.0) << i;
    }
    EXPECT_THROW(p.GetDrawingScene(4), std::out_of_range);
    const Drawing_Operation_Base& drawing = *p.GetOperationDrawing(op(), 0);
    EXPECT_TRUE(drawing.IsVisible());
    EXPECT_FALSE(drawing.GetToolpathDrawing().IsVisible());
    EXPECT_TRUE(static_cast<const Drawing_Operation&>(drawing).GetSegmentDrawing().IsVisible());

    p.AddOperation3D(&cutter);
    // A scene of -1 stands for all scenes and a null operation for all operations.
    p.SetOperationsShown(false, -1, nullptr);
    for (int s = 0; s < Part::kSceneCount; ++s) {
        EXPECT_TRUE(p.AreNoOperationsShown(s));
        EXPECT_FALSE(p.AreAllOperationsShown(s));
    }
    p.SetOperationsShown(true, 1, op(1));
    EXPECT_FALSE(p.AreNoOperationsShown(1));

    p.ShowCalculationDrawings(true, -1);
    // One simulation is hidden by hand to tell the modes apart. With 1 as the last argument it is
    // shown again; with 2 only the second operation's simulation stays visible.
    p.GetOperationDrawing(op(0), 2)->GetSimulationDrawing().SetVisible(false);
    p.SetSimulationDrawingsShown(true, -1, false, 1);
    EXPECT_TRUE(p.GetOperationDrawing(op(0), 2)->GetSimulationDrawing().IsVisible());
    p.SetSimulationDrawingsShown(true, -1, false, 2);
    EXPECT_FALSE(p.GetOperationDrawing(op(0), 2)->GetSimulationDrawing().IsVisible());
    EXPECT_TRUE(p.GetOperationDrawing(op(1), 2)->GetSimulationDrawing().IsVisible());

    // Hiding the calculated drawings must not take the segment outline with them.
    p.ShowCalculationDrawings(false, -1);
    EXPECT_FALSE(p.IsAnyToolpathShown(0));
    EXPECT_TRUE(static_cast<Drawing_Operation*>(p.GetOperationDrawing(op(0), 0))->GetSegmentDrawing().IsVisible());
    p.SetOperationsShown(true, 0, nullptr);
    p.ShowToolpathDrawings(true, 0);
    EXPECT_TRUE(p.IsAnyCalculatedResultShown());
    // Nothing is hidden by a call here; once both toolpaths are invalid, they no longer count as
    // shown results.
    op(0)->GetToolpath()->Invalidate(false);
    op(1)->GetToolpath()->Invalidate(false);
    EXPECT_FALSE(p.IsAnyCalculatedResultShown());

    Part empty("empty", "operation", project.get(), &machine, &cutter, false);
    empty.DeleteOperation(0, true);
    // With no operations, both "all shown" and "none shown" hold, so callers must not treat them
    // as opposites.
    EXPECT_TRUE(empty.AreAllOperationsShown(0));
    EXPECT_TRUE(empty.AreNoOperationsShown(0));
}

TEST_F(PartTest, SceneBoxOfAPointIsInflated)
{
    Part& p = *part();
    // All three corners are the same point, so the box of the mesh has no size at all. A view
    // needs some extent to work with, hence the minimum of 2.
    project->GetGeometry()->AddFacetByCoordinates(1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, true);
    p.UpdateBoundingBox(true, true);
    op()->SetFreeMovementHeight(0);
    BoundingBox box;
    p.GetSceneBox(box, false, false, false);
    EXPECT_GE(box.maxX - box.minX, 2.0);
    EXPECT_GE(box.maxZ - box.minZ, 2.0);
}

// --- geometry files write the part's placement

TEST_F(PartTest, GeometryFilesPlaceTheMeshByThePart)
{
    LoadBox(0, 0, 0, 10, 20, 30);
    Part& p = *part();
    p.SetRotation(0, 0, 90);
    // The segment must match the turned shape before writing, because the offset in the file is
    // taken from it.
    p.UpdateBoundingBox(true, true);
    kxtest::TempDir dir;
    const std::string path = (dir / "placed.stl").string();
    ASSERT_EQ(File_STLAscii(path, &p).Write(nullptr, project->GetGeometry(), false, true), kGeometryWriteDone);
    Geometry back;
    ASSERT_EQ(File_STLAscii(path, nullptr).Read(nullptr, &back, nullptr, false), kGeometryReadDone);
    const BoundingBox box = back.GetBoundingBox();
    // Turned a quarter, then moved so that the segment starts at 0 and its
    // top lies at 0.
    EXPECT_NEAR(box.minX, 0, 1e-4);
    EXPECT_NEAR(box.maxX, 20, 1e-4);
    EXPECT_NEAR(box.maxY, 10, 1e-4);
    EXPECT_NEAR(box.maxZ, 0, 1e-4);
}

} // namespace
} // namespace kx
