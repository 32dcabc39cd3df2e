// The viewpoint of a view as the user types it: what the fields show and
// what typed texts do to the view.
#include <gtest/gtest.h>

#include "dialogs/project/ViewpointValues.h"
#include "model/Drawing_Scene.h"

namespace {

using namespace kx;

// Panning is cut towards zero: 12.7 shows as 12 and -3.9 as -3, where rounding down would give -4.
// Rotation and zoom keep two decimals even for whole values, so 30 reads 30.00.
TEST(ViewpointValues, FieldsShowTwoDecimalsAndWholePixels)
{
    Drawing_Scene scene(nullptr);
    scene.SetRotation(-75.0, 30.0, 7.6);
    scene.SetZooming(150.0);
    scene.SetPanning(12.7, -3.9);
    const ViewpointTexts texts = ViewpointTextsOf(scene);
    EXPECT_EQ(texts.rotation[0], "-75.00");
    EXPECT_EQ(texts.rotation[1], "30.00");
    EXPECT_EQ(texts.rotation[2], "7.60");
    EXPECT_EQ(texts.panning[0], "12") << "cut, not rounded";
    EXPECT_EQ(texts.panning[1], "-3");
    EXPECT_EQ(texts.zooming, "150.00");
}

TEST(ViewpointValues, TypedTextsSetTheViewAndNoNumberIsZero)
{
    struct Case {
        const char* name;
        ViewpointTexts typed;
        double rotationX, zoom, panningY;
    };
    // Unreadable text sets a rotation or a panning to 0, but a zoom that comes out as 0 or less
    // leaves the earlier 150 in place. The last three columns are the X rotation, zoom and Y
    // panning expected afterwards.
    const Case cases[] = {
        {"numbers", {{"10.5", "20", "30"}, {"4", "5.5"}, "200"}, 10.5, 200.0, 5.5},
        {"a zoom of 0 keeps the zoom", {{"1", "2", "3"}, {"0", "0"}, "0"}, 1.0, 150.0, 0.0},
        {"a negative zoom keeps it too", {{"1", "2", "3"}, {"0", "0"}, "-5"}, 1.0, 150.0, 0.0},
        {"text that is no number is 0", {{"abc", "2", "3"}, {"x", "y"}, "z"}, 0.0, 150.0, 0.0},
        {"nan is no number", {{"nan", "2", "3"}, {"0", "nan"}, "nan"}, 0.0, 150.0, 0.0},
        {"inf is no number", {{"inf", "-infinity", "3"}, {"0", "inf"}, "INF"}, 0.0, 150.0, 0.0},
        {"an overflowing number is no number", {{"1e999", "2", "3"}, {"0", "0"}, "1e400"}, 0.0, 150.0, 0.0},
        {"leading digits count", {{"12abc", "2", "3"}, {"0", "7px"}, "80%"}, 12.0, 80.0, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene for each row keeps one row's values out of the next.
        Drawing_Scene scene(nullptr);
        scene.SetZooming(150.0);
        ApplyViewpointTexts(scene, c.typed);
        // A nan that reached the scene would fail here, since nan equals nothing, not even itself.
        EXPECT_EQ(scene.GetRotationX(), c.rotationX);
        EXPECT_EQ(scene.GetZooming(), c.zoom);
        EXPECT_EQ(scene.GetPanningY(), c.panningY);
    }
}

// The scene itself keeps fractions, as the 5.5 in the table above shows; the cut to whole pixels
// comes when the text is made.
TEST(ViewpointValues, APanningOf12Point7IsShownAs12TheNextTime)
{
    Drawing_Scene scene(nullptr);
    ApplyViewpointTexts(scene, {{"0", "0", "0"}, {"12.7", "0"}, "100"});
    EXPECT_EQ(ViewpointTextsOf(scene).panning[0], "12");
}

} // namespace
