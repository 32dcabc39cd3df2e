/*
 * Draws whole scenes and single items while the OpenGL calls are recorded, and checks their order,
 * colours and vertex counts as well as the calculations a draw starts. The first fixture holds a
 * bare project, to which a test adds a cube if it needs one; the second adds the cube, a viewport
 * and inline calculation. There a test makes items visible, draws, and looks at the operation as
 * well as at the recording. A draw leaves state behind for the next one, such as results,
 * visibility and the last outcome, so the order of draws within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CubeProject.h"
#include "support/ScriptedUserInterface.h"
#include "platform/MemoryStatus.h"
#include "GLRecorder.h"
#include "drawing/SceneDrawing.h"
#include "model/SceneView.h"
#include "calc/CalculationDriver.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "model/Drawing_Scene.h"
#include "geometry/BoundingBox.h"
#include "model/Operation.h"

namespace {

// The colour has red in its low byte, so 0x0000FF gives {1, 0, 0}. The division is done in float
// and then widened, because the tests compare exactly with values that were passed as float. The
// top byte must be zero, or the blue value would exceed 1.
std::vector<double> Rgb(kx::ColorRef c)
{
    return {float((c & 0xFF) / 255.0f), float(((c >> 8) & 0xFF) / 255.0f), float((c >> 16) / 255.0f)};
}

class SceneDrawing : public ::testing::Test {
protected:
    kxtest::TestPreferences preferences;
    kxtest::DrawingProject p;
};

TEST_F(SceneDrawing, DrawOrderOfTheTransformAndTheMesh)
{
    p.Cube(10);
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    kx::SceneView& view = scene.GetView();
    view.SetViewport({0, 0, 200, 100});
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawScene(scene, false), 0);
    const auto seq = rec.Sequence({"PushMatrix", "LoadIdentity", "Translated", "Rotated", "Scaled", "Begin", "End",
                                   "PopMatrix", "Finish"});
    // The view transform; the mesh in its own matrix; two strips for each
    // of the part's and the operation's segment boxes.
    const std::vector<std::string> expected = {
        "PushMatrix", "LoadIdentity", "Translated", "Rotated", "Rotated", "Rotated", "Scaled",
        "PushMatrix", "Begin",        "End",        "PopMatrix",
        "Begin",      "End",          "Begin",      "End",
        "Begin",      "End",          "Begin",      "End",
        "PopMatrix",  "Finish"};
    EXPECT_EQ(seq, expected);
    // Rotation about Z, then Y, then X.
    const auto rot = rec.Only("Rotated");
    EXPECT_EQ(rot[0].args, (std::vector<double>{7.6, 0, 0, 1}));
    EXPECT_EQ(rot[1].args, (std::vector<double>{30, 0, 1, 0}));
    EXPECT_EQ(rot[2].args, (std::vector<double>{-75, 1, 0, 0}));
    // 12 triangles, then the wire boxes of the part segment and of the
    // operation's segment, each in its colour.
    EXPECT_EQ(rec.Count("Vertex3d"), 36u + 16u + 16u);
    const auto colours = rec.Only("Color3f");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].args, Rgb(preferences.prefs.GetColorSegment()));
    EXPECT_EQ(colours[1].args, Rgb(preferences.prefs.GetSubsegmentColors()[0]));
    // At 100 % the part's diagonal fills the smaller side.
    EXPECT_NEAR(view.currentScale * view.sceneDiagonal, 100.0, 1e-9);
}

TEST_F(SceneDrawing, NoShownItemGetsTheWholeBudget)
{
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    // The project is empty and its mesh is hidden, so there is no item to share the budget among
    // and the full preference value comes back.
    scene.GetGeometryRenderedDrawing().SetVisible(false);
    EXPECT_EQ(kx::ScenePerItemLimit(scene), preferences.prefs.GetDynamicDrawingValue());
}

TEST_F(SceneDrawing, ZeroBudgetStillDrawsAFacet)
{
    p.Cube(10);
    preferences.prefs.SetDrawingOptions(true, 0);
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    // A budget of 0 is raised to 1, so a fast draw still shows one facet of 3 vertices.
    EXPECT_EQ(kx::ScenePerItemLimit(scene), 1);
    kxtest::GLRecorder rec;
    kx::DrawGeometryRendered(scene, true, kx::ScenePerItemLimit(scene));
    EXPECT_EQ(rec.Count("Vertex3d"), 3u);
}

TEST_F(SceneDrawing, WireframeHidesItsHiddenLinesOnlyWithoutTheShadedMesh)
{
    p.Cube(10);
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    scene.GetGeometryWireframeDrawing().SetVisible(true);
    scene.GetGeometryWireframeDrawing().SetRemoveHiddenLines(true);
    // With the shaded mesh shown, one pass in the wireframe colour is expected. Without it the
    // mesh is first drawn in the background colour, which covers the lines behind it, and then in
    // the wireframe colour, so the order of the two matters.
    struct Case {
        bool shaded;
        std::vector<std::vector<double>> colours;
    } cases[] = {
        {true, {Rgb(preferences.prefs.GetColorGeometryWireframe())}},
        {false, {Rgb(preferences.prefs.GetColorBackground()), Rgb(preferences.prefs.GetColorGeometryWireframe())}},
    };
    for (const Case& c : cases) {
        scene.GetGeometryRenderedDrawing().SetVisible(c.shaded);
        kxtest::GLRecorder rec;
        kx::DrawGeometryWireframe(scene, false, 0);
        std::vector<std::vector<double>> colours;
        for (const auto& call : rec.Only("Color3f"))
            colours.push_back(call.args);
        EXPECT_EQ(colours, c.colours) << c.shaded;
        EXPECT_EQ(rec.Count("Vertex3d"), 36u * c.colours.size()) << c.shaded;
    }
    // Fast: no more facets than the limit.
    kxtest::GLRecorder rec;
    // The last case left the shaded mesh hidden, so both passes run here: 2 passes of 5 facets
    // with 3 vertices are 30.
    kx::DrawGeometryWireframe(scene, true, 5);
    EXPECT_EQ(rec.Count("Vertex3d"), 2u * 5u * 3u);
}

TEST_F(SceneDrawing, EmptyProjectDrawsNoMesh)
{
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    scene.GetView().SetViewport({0, 0, 100, 100});
    kxtest::GLRecorder rec;
    EXPECT_EQ(kx::DrawScene(scene, false), 0);
    for (const auto& begin : rec.Only("Begin"))
        EXPECT_NE(begin.args[0], GL_TRIANGLES);
}

} // namespace

namespace {

// Calculations inline, so that a draw that starts one sees its end.
class InlineCalculation {
public:
    // The mode is global, so the old value is kept here and put back by the destructor, which also
    // runs when an ASSERT leaves the test.
    InlineCalculation() : saved(kx::CalculationThreadMode.load()) { kx::CalculationThreadMode = 0; }
    ~InlineCalculation() { kx::CalculationThreadMode = saved; }

private:
    std::uint8_t saved;
};

class SceneResults : public SceneDrawing {
protected:
    void SetUp() override
    {
        p.Cube(10);
        scene().GetView().SetViewport({0, 0, 200, 200});
    }
    kx::Drawing_Scene& scene() { return *p.part()->GetDrawingScene(0); }
    kx::Drawing_Operation_Base& group() { return scene().GetOperationDrawing(0); }
    kx::Operation& op() { return *static_cast<kx::Operation*>(p.part()->GetOperation(0)); }
    // The colours the draw used, as 0x00BBGGRR.
    static std::vector<kx::ColorRef> Colours(const kxtest::GLRecorder& rec)
    {
        std::vector<kx::ColorRef> out;
        // Rounding undoes the division by 255 in float; cutting off the fraction could turn 128
        // into 127.
        for (const auto& c : rec.Only("Color3f"))
            out.push_back(kx::ColorRef(std::lround(c.args[0] * 255)) |
                          kx::ColorRef(std::lround(c.args[1] * 255)) << 8 |
                          kx::ColorRef(std::lround(c.args[2] * 255)) << 16);
        return out;
    }
    static bool Has(const std::vector<kx::ColorRef>& colours, kx::ColorRef c)
    {
        return std::find(colours.begin(), colours.end(), c) != colours.end();
    }
    InlineCalculation inlineCalculation;
};

TEST_F(SceneResults, ShownToolpathIsCalculatedByTheDrawAndDrawnInItsColour)
{
    group().GetToolpathDrawing().SetVisible(true);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawScene(scene(), false), 0);
    ASSERT_FALSE(op().GetToolpath()->IsModified());
    ASSERT_GT(op().GetToolpath()->GetMovementCount(), 0);
    EXPECT_TRUE(Has(Colours(rec), preferences.prefs.GetToolpathColors()[0]));
    // Its cones: one at each end.
    EXPECT_EQ(rec.Count("uCylinder"), 2u);
}

TEST_F(SceneResults, FailedCalculationStartedByADrawIsNotStartedAgainByTheNext)
{
    // A machine without free memory and a user who will not risk it: the
    // Z-grid is refused every time a calculation asks for it.
    kxtest::ScriptedUserInterface ui;
    for (int i = 0; i < 8; ++i)
        ui.answer(kx::kButtonNo);
    struct NoFreeMemory {
        NoFreeMemory()
        {
            // The free amounts keep the defaults of MemoryStatus, while the totals are set to 8 GB
            // and 2 GB. The ull suffix matters: 8192 << 20 is 2 to the 33rd and does not fit 32
            // bits.
            kx::SetMemoryStatusSource([] {
                kx::MemoryStatus s;
                s.totalPhysical = 8192ull << 20;
                s.totalSwap = 2048ull << 20;
                return s;
            });
        }
        // An empty function takes the replacement out again, also when an ASSERT ends the test, so
        // later tests do not see it.
        ~NoFreeMemory() { kx::SetMemoryStatusSource({}); }
    } noFreeMemory;
    group().GetToolpathDrawing().SetVisible(true);
    group().GetSimulationDrawing().SetVisible(true);
    {
        kxtest::GLRecorder rec;
        EXPECT_EQ(kx::DrawScene(scene(), false), kx::kCalculationFailed);
        // The rest of the scene is still drawn.
        EXPECT_EQ(rec.Count("Finish"), 1u);
        EXPECT_GT(rec.Count("Vertex3d"), 36u);
    }
    // The failed draw switches the items off. If they stayed visible, the next draw would find the
    // toolpath still modified and start the same calculation again.
    EXPECT_FALSE(group().GetToolpathDrawing().IsVisible());
    EXPECT_FALSE(group().GetSimulationDrawing().IsVisible());
    EXPECT_FALSE(group().GetZGridDrawing().IsVisible());
    // The redraw the failure asks for draws what exists and succeeds.
    kxtest::GLRecorder rec;
    EXPECT_EQ(kx::DrawScene(scene(), false), 0);
    // The failure is not remembered: the result reads done although the toolpath was never
    // calculated, so IsModified is what tells whether there is a current one.
    EXPECT_EQ(op().GetLastResult(), kx::kCalculationDone);
    EXPECT_TRUE(op().GetToolpath()->IsModified());
}

TEST_F(SceneResults, DrawAfterACancelledCalculationOnlyForgetsIt)
{
    group().GetToolpathDrawing().SetVisible(true);
    // Setting the result by hand stands for a calculation the user cancelled. The next draw resets
    // it to done and calculates nothing. The item stays visible, unlike after a failure, so the
    // draw after that starts the calculation.
    op().SetLastResult(kx::kCalculationCancelled);
    {
        kxtest::GLRecorder rec;
        EXPECT_EQ(kx::DrawScene(scene(), false), 0);
        EXPECT_TRUE(op().GetToolpath()->IsModified());
        EXPECT_FALSE(Has(Colours(rec), preferences.prefs.GetToolpathColors()[0]));
    }
    EXPECT_EQ(op().GetLastResult(), kx::kCalculationDone);
    EXPECT_TRUE(group().GetToolpathDrawing().IsVisible());
    kxtest::GLRecorder rec;
    EXPECT_EQ(kx::DrawScene(scene(), false), 0);
    EXPECT_FALSE(op().GetToolpath()->IsModified());
    EXPECT_TRUE(Has(Colours(rec), preferences.prefs.GetToolpathColors()[0]));
}

TEST_F(SceneResults, GridsOnlyCalculateTheGridAndDrawInTheirColours)
{
    group().GetZGridDrawing().SetVisible(true);
    group().GetRenderedZGridDrawing().SetVisible(true);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawScene(scene(), false), 0);
    EXPECT_FALSE(op().GetZGrid()->IsModified());
    EXPECT_TRUE(op().GetToolpath()->IsModified());
    EXPECT_TRUE(Has(Colours(rec), preferences.prefs.GetZGridColors()[0]));
    // The shaded grid: its material, then quads.
    bool material = false;
    for (const auto& call : rec.Only("Materialfv")) {
        // The two leading arguments of glMaterialfv are the face and the parameter name, so red is
        // at 2 and green at 3. One matching call is enough, as other materials may be set in the
        // same draw.
        const kx::ColorRef c = preferences.prefs.GetZGridRenderedColors()[0];
        material |= std::lround(call.args[2] * 255) == long(c & 0xFF) &&
                    std::lround(call.args[3] * 255) == long((c >> 8) & 0xFF);
    }
    EXPECT_TRUE(material);
    bool quads = false;
    for (const auto& b : rec.Only("Begin"))
        quads |= b.args[0] == GL_QUADS;
    EXPECT_TRUE(quads);
}

TEST_F(SceneResults, SimulationDrawsInItsColourAndRefusesANestedDraw)
{
    group().GetToolpathDrawing().SetVisible(true);
    kx::Drawing& simulation = group().GetSimulationDrawing();
    simulation.SetVisible(true);
    {
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawScene(scene(), false), 0);
        ASSERT_TRUE(op().HasSimulation());
        // No tolerance in use: one colour for the whole block.
        const auto colours = rec.Only("Color4f");
        ASSERT_FALSE(colours.empty());
        const kx::ColorRef c = preferences.prefs.GetSimulationColors()[0];
        for (const auto& call : colours) {
            EXPECT_NEAR(call.args[0], (c & 0xFF) / 255.0, 1e-6);
            EXPECT_NEAR(call.args[2], (c >> 16) / 255.0, 1e-6);
        }
        // Above the bottom level only.
        const double bottom = p.part()->GetSegment().minZ - 5.0;
        for (const auto& v : rec.Only("Vertex3d"))
            EXPECT_GE(v.args[2], bottom - 1e-9);
        // The flag has to be clear again after the draw, or later draws would leave the simulation
        // out.
        EXPECT_FALSE(simulation.IsInProgress());
    }
    // A draw that starts while the simulation draws (a paint during a
    // message pump) leaves it out.
    simulation.SetInProgress(true);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawScene(scene(), false), 0);
    EXPECT_EQ(rec.Count("Color4f"), 0u);
    simulation.SetInProgress(false);
}

TEST_F(SceneResults, PointListOfACalculatedToolpathMatchesItsDrawing)
{
    group().GetToolpathDrawing().SetVisible(true);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawScene(scene(), false), 0);
    std::vector<kx::ToolpathPoint> points;
    ASSERT_EQ(kx::ExportOperationToolpathPoints(op(), points), 1);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(op().GetToolpath()->GetMovementCount()));
    // The drawing is centred on the part centre, the list on the part box's
    // centre, which for a lone mesh are the same: the first drawn vertex of
    // the path is the first point.
    const kx::BoundingBox box = p.part()->GetPartBox();
    const kx::ToolpathSource source = kx::ToolpathSourceOf(op());
    const kx::CUTTERMOVEMENT& first = op().GetToolpath()->GetMovement(0);
    // A point is the movement minus the source origin plus the box centre: movement 7, origin 2
    // and centre 5 give 10.
    EXPECT_DOUBLE_EQ(points[0].x, first.x - source.origin.x + box.CentreX());
    EXPECT_DOUBLE_EQ(points[0].z, first.z - source.origin.z + box.CentreZ());
    // The path lies over the cube, in the cube's own coordinates.
    double highest = -1e9;
    for (const auto& point : points)
        highest = std::max(highest, point.z);
    EXPECT_GE(highest, 10.0);
    // While the operation is marked as calculating, the export returns 0 and adds no points, even
    // though a finished toolpath is there.
    op().SetCalculating(true);
    std::vector<kx::ToolpathPoint> refused;
    EXPECT_EQ(kx::ExportOperationToolpathPoints(op(), refused), 0);
    EXPECT_TRUE(refused.empty());
    op().SetCalculating(false);
}

TEST_F(SceneResults, WhileTheProjectCalculatesNoResultIsDrawnNorStarted)
{
    group().GetToolpathDrawing().SetVisible(true);
    // One operation marked as calculating is enough to hold back its results and to keep the draw
    // from starting a calculation. DrawScene still returns 0, so this does not count as a failure.
    op().SetCalculating(true);
    kxtest::GLRecorder rec;
    EXPECT_EQ(kx::DrawScene(scene(), false), 0);
    op().SetCalculating(false);
    EXPECT_TRUE(op().GetToolpath()->IsModified());
    EXPECT_EQ(rec.Count("uCylinder"), 0u);
}

} // namespace
