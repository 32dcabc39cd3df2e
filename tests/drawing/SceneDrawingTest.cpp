#include <gtest/gtest.h>

#include "CubeProject.h"
#include "GLRecorder.h"
#include "drawing/SceneDrawing.h"
#include "drawing/SceneView.h"
#include "model/Drawing_Scene.h"

namespace {

class SceneDrawing : public ::testing::Test {
protected:
    kxtest::TestPreferences preferences;
    kxtest::DrawingProject p;
};

TEST_F(SceneDrawing, NewPartViews)
{
    // View 0 keeps the default rotation; 1, 2 and 3 are top, front and right.
    const kx::Drawing_Scene& v0 = *p.part()->GetDrawingScene(0);
    EXPECT_EQ(v0.GetRotationX(), -75.0);
    EXPECT_EQ(v0.GetRotationY(), 30.0);
    EXPECT_EQ(v0.GetRotationZ(), 7.6);
    const int codes[3] = {kx::kViewTop, kx::kViewFront, kx::kViewRight};
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(p.part()->GetDrawingScene(i)->GetStandardView(), codes[i - 1]) << i;
}

TEST_F(SceneDrawing, DrawOrderOfTheTransformAndTheMesh)
{
    p.Cube(10);
    kx::SceneView view;
    view.SetViewport({0, 0, 200, 100});
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawScene(*p.part()->GetDrawingScene(0), view, false), 0);
    const auto seq = rec.Sequence({"PushMatrix", "LoadIdentity", "Translated", "Rotated", "Scaled", "Begin", "End",
                                   "PopMatrix", "Finish"});
    const std::vector<std::string> expected = {"PushMatrix", "LoadIdentity", "Translated", "Rotated", "Rotated",
                                               "Rotated",    "Scaled",       "PushMatrix", "Begin",   "End",
                                               "PopMatrix",  "Begin",        "End",        "Begin",   "End",
                                               "PopMatrix",  "Finish"};
    EXPECT_EQ(seq, expected);
    // Rotation about Z, then Y, then X.
    const auto rot = rec.Only("Rotated");
    EXPECT_EQ(rot[0].args, (std::vector<double>{7.6, 0, 0, 1}));
    EXPECT_EQ(rot[1].args, (std::vector<double>{30, 0, 1, 0}));
    EXPECT_EQ(rot[2].args, (std::vector<double>{-75, 1, 0, 0}));
    // 12 triangles, then the part segment's wire box.
    EXPECT_EQ(rec.Count("Vertex3d"), 36u + 16u);
    // At 100 % the part's diagonal fills the smaller side.
    EXPECT_NEAR(view.currentScale * view.sceneDiagonal, 100.0, 1e-9);
}

TEST_F(SceneDrawing, NoShownItemGetsTheWholeBudget)
{
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    scene.GetGeometryRenderedDrawing().SetVisible(false);
    EXPECT_EQ(kx::ScenePerItemLimit(scene), preferences.prefs.GetDynamicDrawingValue());
}

TEST_F(SceneDrawing, ZeroBudgetStillDrawsAFacet)
{
    p.Cube(10);
    preferences.prefs.SetDrawingOptions(true, 0);
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    EXPECT_EQ(kx::ScenePerItemLimit(scene), 1);
    kxtest::GLRecorder rec;
    kx::DrawGeometryRendered(scene, true, kx::ScenePerItemLimit(scene));
    EXPECT_EQ(rec.Count("Vertex3d"), 3u);
}

TEST_F(SceneDrawing, EmptyProjectDrawsNoMesh)
{
    kx::SceneView view;
    view.SetViewport({0, 0, 100, 100});
    kxtest::GLRecorder rec;
    EXPECT_EQ(kx::DrawScene(*p.part()->GetDrawingScene(0), view, false), 0);
    for (const auto& begin : rec.Only("Begin"))
        EXPECT_NE(begin.args[0], GL_TRIANGLES);
}

} // namespace
