// The Default View dialog apart from its window: what it reads from the
// default part's first view, which boxes it enables, and what OK writes into
// all four views.
#include <gtest/gtest.h>

#include "dialogs/project/DefaultViewValues.h"
#include "model/Cutter.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"

namespace {

using namespace kx;

// The order of the members matters: the project is built from the addresses of the machine and the
// cutter, so both come before it and outlive it, and part is fetched from the finished project.
// GoogleTest builds a new fixture for each test, so changes to the views do not carry over.
class DefaultView : public ::testing::Test {
protected:
    Drawing_Scene& View(int i) { return *part->GetDrawingScene(i); }
    MillingMachine machine;
    Cutter cutter;
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    Part* part = project.GetPart(0);
};

TEST_F(DefaultView, KorvantixDefaultsSetTheRotationTextsOnly)
{
    View(0).GetGeometryWireframeDrawing().SetVisible(true);
    DefaultViewValues values = DefaultViewValuesOf(View(0));
    const DefaultViewValues before = values;
    const auto& rotation = Drawing_Scene::kDefaultRotation;
    // Only the texts in values change here. The scene keeps its rotation until ApplyDefaultView is
    // called, which this test leaves out.
    SetRotationTexts(values, rotation[0], rotation[1], rotation[2]);
    EXPECT_EQ(values.rotation[0], "-75.00");
    EXPECT_EQ(values.rotation[1], "30.00");
    EXPECT_EQ(values.rotation[2], "7.60");
    EXPECT_EQ(values.wireframe, before.wireframe);
    EXPECT_EQ(values.title, before.title);
}

TEST_F(DefaultView, OKWritesTheFirstViewIntoAllFourAlsoWhenNothingChanged)
{
    View(0).SetName("Front");
    View(0).GetTitleDrawing().SetVisible(true);
    View(0).GetGeometryWireframeDrawing().SetVisible(true);
    View(0).GetGeometryWireframeDrawing().SetRemoveHiddenLines(true);
    View(0).GetSegmentDrawing().SetTranslucent(true);
    View(0).defaultShowSubsegments = false;
    View(0).SetRotation(10, 20, 30);
    // The other three views get values that differ from the first one's, so that equal values
    // afterwards prove a write.
    for (int i = 1; i < 4; ++i) {
        View(i).SetName("Other");
        View(i).GetGeometryWireframeDrawing().SetVisible(false);
        View(i).defaultShowSubsegments = true;
        View(i).SetRotation(1, 2, 3);
    }
    // The values come from the first view and go back unchanged. The angles travel as texts on the
    // way, and whole degrees come through that without rounding.
    ApplyDefaultView(*part, DefaultViewValuesOf(View(0)));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(View(i).GetName(), "Front");
        EXPECT_TRUE(View(i).GetTitleDrawing().IsVisible());
        EXPECT_TRUE(View(i).GetGeometryWireframeDrawing().IsVisible());
        EXPECT_TRUE(View(i).GetGeometryWireframeDrawing().GetRemoveHiddenLines());
        EXPECT_TRUE(View(i).GetSegmentDrawing().IsTranslucent());
        EXPECT_FALSE(View(i).defaultShowSubsegments);
        EXPECT_DOUBLE_EQ(View(i).GetRotationX(), 10);
        EXPECT_DOUBLE_EQ(View(i).GetRotationY(), 20);
        EXPECT_DOUBLE_EQ(View(i).GetRotationZ(), 30);
    }
}

TEST_F(DefaultView, AQualifyingBoxFollowsItsSubjectAndKeepsItsValue)
{
    DefaultViewValues values = DefaultViewValuesOf(View(0));
    values.wireframe = true;
    values.removeHiddenLines = true;
    values.rendered = false;
    values.segment = true;
    values.subsegments = false;
    // The result is a snapshot worked out from the values: each qualifying box follows its own
    // subject, so removeHiddenLines is on with wireframe while downwardFaces is off without
    // rendered. After a change to the values it has to be asked for again, as done below.
    DefaultViewEnabled enabled = EnabledBoxes(values);
    EXPECT_TRUE(enabled.removeHiddenLines);
    EXPECT_FALSE(enabled.downwardFaces);
    EXPECT_TRUE(enabled.segmentTranslucent);
    EXPECT_FALSE(enabled.subsegmentsTranslucent);
    values.wireframe = false;
    EXPECT_FALSE(EnabledBoxes(values).removeHiddenLines);
    // Disabling a box does not clear its value: removeHiddenLines is still true and gets written
    // although wireframe is off.
    ApplyDefaultView(*part, values);
    EXPECT_FALSE(View(2).GetGeometryWireframeDrawing().IsVisible());
    EXPECT_TRUE(View(2).GetGeometryWireframeDrawing().GetRemoveHiddenLines()) << "still written";
}

TEST_F(DefaultView, ARotationThatIsNoNumberIsZero)
{
    DefaultViewValues values = DefaultViewValuesOf(View(0));
    // The C library's number parsing accepts "nan" and "inf", so a check for unreadable text alone
    // would let them into the rotation. "abc" covers the text that does not parse.
    values.rotation[0] = "nan";
    values.rotation[1] = "inf";
    values.rotation[2] = "abc";
    ApplyDefaultView(*part, values);
    EXPECT_EQ(View(3).GetRotationX(), 0.0);
    EXPECT_EQ(View(3).GetRotationY(), 0.0);
    EXPECT_EQ(View(3).GetRotationZ(), 0.0);
}

} // namespace
