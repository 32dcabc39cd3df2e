// The view methods of the project object, drawn into a stand-in surface
// through the GL recorder: no display or GL needed.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "../drawing/GLRecorder.h"
#include "DirectProjectFixture.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ViewSurface.h"
#include "model/KxProject.h"
#include "support/ScriptedUserInterface.h"

namespace {

using kx::ViewRect;

// A surface of a given size that counts what the draw asks of it.
class FakeSurface : public kx::ViewSurface {
public:
    explicit FakeSurface(ViewRect rect) : rect(rect) {}
    struct Context : kx::ViewRenderContext {};
    std::unique_ptr<kx::ViewRenderContext> CreateRenderContext() override { return std::make_unique<Context>(); }
    bool MakeCurrent(kx::ViewRenderContext* context) override { return context != nullptr; }
    ViewRect ClientRect() const override { return rect; }
    void SwapBuffers() override { ++swaps; }

    ViewRect rect;
    int swaps = 0;
};

std::int64_t Handle(const void* p) { return reinterpret_cast<std::int64_t>(p); }

class ProjectViews : public DirectProject {
protected:

    // Draws view v into a surface of the given size through a render
    // context of its own.
    bool Draw(int view, FakeSurface& surface)
    {
        std::int64_t context = 0;
        EXPECT_TRUE(project->OpenGLCreateRenderContextHDC(Handle(&surface), &context));
        EXPECT_NE(context, 0);
        const bool result = project->OpenGLDrawActivePartViewHDC(Handle(&surface), context, view, false);
        EXPECT_TRUE(project->OpenGLDestroyRenderContext(context));
        return result;
    }
    std::array<double, 3> Rotation(int view)
    {
        std::array<double, 3> r{};
        EXPECT_TRUE(project->GetViewpointRotation(view, &r[0], &r[1], &r[2]));
        return r;
    }

};

bool Same(const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const ViewRect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

TEST(LayoutRects, EveryLayoutInGLWindowCoordinates)
{
    const ViewRect zero{};
    struct Case {
        int layout;
        ViewRect r;
        std::array<ViewRect, 4> views; // turned upside down within r
    } cases[] = {
        {0, {0, 0, 100, 80}, {{{0, 0, 100, 80}, zero, zero, zero}}},
        // On screen view 1 top left, 0 top right, 2 bottom left, 3 bottom
        // right.
        {1, {0, 0, 100, 80}, {{{50, 40, 100, 80}, {0, 40, 50, 80}, {0, 0, 50, 40}, {50, 0, 100, 40}}}},
        // View 0 the right three quarters, 1 to 3 stacked in thirds.
        {2, {0, 0, 100, 80}, {{{25, 0, 100, 80}, {0, 54, 25, 80}, {0, 27, 25, 54}, {0, 0, 25, 27}}}},
        {3, {0, 0, 100, 80}, {{{0, 0, 50, 80}, {50, 0, 100, 80}, zero, zero}}},
        {4, {0, 0, 100, 80}, {{{0, 40, 100, 80}, {0, 0, 100, 40}, zero, zero}}},
        {5, {0, 0, 100, 80}, {{{0, 0, 33, 80}, {33, 0, 66, 80}, {66, 0, 100, 80}, zero}}},
        // Within a rectangle away from the origin the turn keeps to it.
        {1, {10, 20, 110, 100}, {{{60, 20, 110, 60}, {10, 20, 60, 60}, {10, -20, 60, 20}, {60, -20, 110, 20}}}},
        {6, {0, 0, 100, 80}, {{zero, zero, zero, zero}}},
        {1, {0, 0, -1, 80}, {{zero, zero, zero, zero}}},
    };
    for (const Case& c : cases) {
        ViewRect out[4];
        kx::CProject::SplitLayoutRect(c.layout, c.r, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Same(out[i], c.views[i]))
                << "layout " << c.layout << " in " << Text(c.r) << ", view " << i << ": " << Text(out[i]);
    }
}

TEST_F(ProjectViews, LayoutSizeFromTheViewportsOfTheViews)
{
    FakeSurface big({0, 0, 100, 80}), tall({0, 0, 30, 50});
    for (int view = 0; view < 3; ++view)
        ASSERT_TRUE(Draw(view, big));
    ASSERT_TRUE(Draw(3, tall));
    struct Case {
        int layout;
        ViewRect size;
    } cases[] = {{0, {0, 0, 100, 80}}, {1, {0, 0, 200, 130}}, {2, {0, 0, 200, 80}},
                 {3, {0, 0, 200, 80}}, {4, {0, 0, 100, 160}}, {5, {0, 0, 300, 80}}};
    for (const Case& c : cases) {
        ViewRect out{1, 2, 3, 4};
        project->GetLayoutSize(c.layout, out);
        EXPECT_TRUE(Same(out, c.size)) << c.layout << ": " << Text(out);
    }
    ViewRect untouched{1, 2, 3, 4};
    project->GetLayoutSize(6, untouched);
    EXPECT_TRUE(Same(untouched, {1, 2, 3, 4}));
}

TEST_F(ProjectViews, LayoutAboveFiveIsIgnoredButAnswersTrue)
{
    std::int32_t layout = -1;
    ASSERT_TRUE(project->SetWindowLayoutOfActivePart(3));
    EXPECT_TRUE(project->SetWindowLayoutOfActivePart(6));
    ASSERT_TRUE(project->GetWindowLayoutOfActivePart(&layout));
    EXPECT_EQ(layout, 3);
}

TEST_F(ProjectViews, NewPartViewsAndViewpointCodes)
{
    EXPECT_EQ(Rotation(0), (std::array<double, 3>{-75, 30, 7.6}));
    EXPECT_EQ(Rotation(1), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(Rotation(2), (std::array<double, 3>{-90, 0, 0}));
    EXPECT_EQ(Rotation(3), (std::array<double, 3>{-90, -90, 0}));
    ASSERT_TRUE(project->SetViewpoint(0, 6));
    EXPECT_EQ(Rotation(0), (std::array<double, 3>{-45, 35.3, 30}));
    // The previous view, twice, comes back.
    ASSERT_TRUE(project->SetViewpoint(0, 8));
    EXPECT_EQ(Rotation(0), (std::array<double, 3>{-75, 30, 7.6}));
    ASSERT_TRUE(project->SetViewpoint(0, 8));
    EXPECT_EQ(Rotation(0), (std::array<double, 3>{-45, 35.3, 30}));
    // The default view is view 0 of the default project's part.
    ASSERT_TRUE(project->SetViewpoint(0, 7));
    EXPECT_EQ(Rotation(0), (std::array<double, 3>{-75, 30, 7.6}));
    ASSERT_TRUE(project->SetViewpointRotation(2, 10, 20, 30, 10));
    EXPECT_EQ(Rotation(2), (std::array<double, 3>{10, 20, 30}));
    double x, y, z;
    EXPECT_THROW(project->GetViewpointRotation(4, &x, &y, &z), std::out_of_range);
}

TEST_F(ProjectViews, ScreenCoordinatesOfTheTopView)
{
    FakeSurface surface({0, 0, 200, 100});
    ASSERT_TRUE(Draw(1, surface));
    double x = 1, y = 1, z = 1;
    // The centre pixel of the top view is over the centre of the part's
    // drawing box; the isometric view has no single answer.
    project->calculateScreenCoordinates(1, 100, 50, &x, &y, &z);
    const double cx = x, cy = y;
    project->calculateScreenCoordinates(1, 110, 50, &x, &y, &z);
    EXPECT_GT(x, cx);
    EXPECT_DOUBLE_EQ(y, cy);
    ASSERT_TRUE(project->SetViewpoint(1, 6));
    project->calculateScreenCoordinates(1, 110, 50, &x, &y, &z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
}

TEST_F(ProjectViews, DrawOfAnEmptyProjectSwapsOnceAndAnswersTrue)
{
    FakeSurface surface({0, 0, 120, 90});
    kxtest::GLRecorder rec;
    EXPECT_TRUE(Draw(0, surface));
    EXPECT_EQ(surface.swaps, 1);
    // The orientator's cube and bars.
    EXPECT_GT(rec.Count("Vertex3d"), 0u);
    // Swapped after everything was drawn.
    EXPECT_EQ(rec.calls.back().name, "Finish");
}

// A script may remove a project's last part: its views draw empty and
// answer true, so that no failure message comes up at every repaint.
TEST_F(ProjectViews, AProjectWithoutPartsDrawsAnEmptyView)
{
    ASSERT_TRUE(project->ModelProject()->RemovePart(0));
    ASSERT_EQ(project->ModelProject()->GetPartCount(), 0);
    FakeSurface surface({0, 0, 120, 90});
    kxtest::GLRecorder rec;
    for (int view = 0; view < 4; ++view)
        EXPECT_TRUE(Draw(view, surface));
    EXPECT_EQ(surface.swaps, 4);
    EXPECT_EQ(rec.Count("Vertex3d"), 0u);
    EXPECT_GT(rec.Count("Clear"), 0u);
}

TEST_F(ProjectViews, NullRenderContextLeavesTheSurfaceAlone)
{
    FakeSurface surface({0, 0, 120, 90});
    kxtest::GLRecorder rec;
    EXPECT_TRUE(project->OpenGLDrawActivePartViewHDC(Handle(&surface), 0, 0, false));
    EXPECT_TRUE(project->OpenGLDrawActivePartViewHDC(0, 0, 0, false));
    EXPECT_EQ(surface.swaps, 0);
    EXPECT_TRUE(rec.calls.empty());
    std::int64_t context = 1;
    EXPECT_TRUE(project->OpenGLCreateRenderContextHDC(0, &context));
    EXPECT_EQ(context, 0);
    EXPECT_TRUE(project->OpenGLDestroyRenderContext(0));
}

TEST_F(ProjectViews, DrawActivePartViewMakesAndDropsItsOwnContext)
{
    FakeSurface surface({0, 0, 64, 48});
    kxtest::GLRecorder rec;
    EXPECT_TRUE(project->DrawActivePartViewHDC(2, Handle(&surface), false));
    EXPECT_EQ(surface.swaps, 1);
    EXPECT_THROW(project->DrawActivePartViewHDC(4, Handle(&surface), false), std::out_of_range);
}

} // namespace
