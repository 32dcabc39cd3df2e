// The view draw of the project object into an offscreen EGL surface: what a
// view shows, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "../../drawing/gl/PixelColors.h"
#include "../DirectProjectFixture.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ViewSurface.h"
#include "model/Preferences.h"
#include "support/ScriptedUserInterface.h"

namespace {

using kxtest::ExpectColor;
using kxtest::ExpectLitColor;

std::int64_t Handle(const void* p) { return reinterpret_cast<std::int64_t>(p); }

class ProjectViewsGL : public DirectProject {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(surface.IsUsable()) << "no surfaceless EGL display";
        DirectProject::SetUp();
        ASSERT_TRUE(project->OpenGLCreateRenderContextHDC(Handle(&surface), &context));
        ASSERT_NE(context, 0);
    }
    void TearDown() override
    {
        project->OpenGLDestroyRenderContext(context);
        DirectProject::TearDown();
    }

    std::array<int, 3> Pixel(int x, int y) const
    {
        std::array<int, 3> rgb{};
        surface.Pixel(x, y, rgb.data());
        return rgb;
    }
    static constexpr std::uint32_t kFill = 0xFF443322; // RGBA bytes 22 33 44 FF
    kx::OffscreenViewSurface surface{200, 200, kFill};
    std::int64_t context = 0;
};

TEST_F(ProjectViewsGL, CubeInViewZero)
{
    LoadCube();
    EXPECT_TRUE(project->OpenGLDrawActivePartViewHDC(Handle(&surface), context, 0, false));
    const kx::Preferences& prefs = *kx::ThePreferences();
    EXPECT_EQ(prefs.GetColorBackground(), 0xFFFFFFu);
    for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 199}, {199, 199}})
        ExpectColor(Pixel(x, y), prefs.GetColorBackground(), 0);
    EXPECT_EQ(prefs.GetColorGeometryRendered(), 0xE6B478u);
    ExpectLitColor(Pixel(100, 100), prefs.GetColorGeometryRendered());
    // The orientator's 16-pixel cube 40 pixels in from the lower left.
    EXPECT_EQ(prefs.GetColorOrientator(), 0x40E040u);
    for (auto [x, y] : {std::pair{40, 40}, {34, 34}, {46, 46}}) {
        const auto px = Pixel(x, y);
        EXPECT_GT(px[1], px[0] + 40) << x << ", " << y;
        EXPECT_GT(px[1], px[2] + 40) << x << ", " << y;
    }
}

TEST_F(ProjectViewsGL, EmptyProjectShowsBackgroundAndOrientatorOnly)
{
    EXPECT_TRUE(project->OpenGLDrawActivePartViewHDC(Handle(&surface), context, 0, false));
    const kx::Preferences& prefs = *kx::ThePreferences();
    ExpectColor(Pixel(100, 100), prefs.GetColorBackground(), 0);
    ExpectColor(Pixel(199, 199), prefs.GetColorBackground(), 0);
    const auto px = Pixel(40, 40);
    EXPECT_GT(px[1], px[0] + 40);
}

TEST_F(ProjectViewsGL, NullRenderContextLeavesTheTargetUnchanged)
{
    LoadCube();
    EXPECT_TRUE(project->OpenGLDrawActivePartViewHDC(Handle(&surface), 0, 0, false));
    for (auto [x, y] : {std::pair{0, 0}, {100, 100}, {40, 40}})
        EXPECT_EQ(Pixel(x, y), (std::array<int, 3>{0x22, 0x33, 0x44}));
}

TEST_F(ProjectViewsGL, EveryViewOfTheCubeDrawsTheSameWayIntoItsOwnContext)
{
    LoadCube();
    // Views 1 to 3 look from the top, the front and the right: the cube's
    // face fills the centre of each.
    for (int view = 1; view < 4; ++view) {
        EXPECT_TRUE(project->DrawActivePartViewHDC(view, Handle(&surface), false));
        ExpectLitColor(Pixel(100, 100), kx::ThePreferences()->GetColorGeometryRendered());
        ExpectColor(Pixel(0, 199), kx::ThePreferences()->GetColorBackground(), 0);
    }
}

} // namespace
