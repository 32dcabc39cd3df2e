// The view draw of the project object into an offscreen EGL surface: what a
// view shows, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "../../drawing/gl/PixelColors.h"
#include "../KernelTestSupport.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ViewSurface.h"
#include "model/Preferences.h"
#include "support/ScriptedUserInterface.h"

namespace {

using kxtest::ExpectColor;
using kxtest::ExpectLitColor;

std::int64_t Handle(const void* p) { return reinterpret_cast<std::int64_t>(p); }

class ProjectViewsGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(surface.IsUsable()) << "no surfaceless EGL display";
        app = std::make_unique<kx::CKxKernelApp>(folders.kernelFolder(), "/usr/bin/kx");
        ASSERT_TRUE(app->InitInstance());
        object = kx::CProject::Create();
        project = static_cast<kx::CProject*>(object);
        ASSERT_TRUE(project->New());
        ASSERT_TRUE(project->OpenGLCreateRenderContextHDC(Handle(&surface), &context));
        ASSERT_NE(context, 0);
    }
    void TearDown() override
    {
        project->OpenGLDestroyRenderContext(context);
        if (object)
            object->Release();
        app->ExitInstance();
    }

    void LoadCube()
    {
        const std::string path = (folders.dir / "cube.stl").string();
        std::ofstream out(path);
        out << "solid cube\n";
        const double v[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
        const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                  {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto& f : faces) {
            out << " facet normal 0 0 0\n  outer loop\n";
            for (int k : f)
                out << "   vertex " << v[k][0] << ' ' << v[k][1] << ' ' << v[k][2] << '\n';
            out << "  endloop\n endfacet\n";
        }
        out << "endsolid cube\n";
        out.close();
        ASSERT_TRUE(project->LoadGeometry(false, path));
    }

    std::array<int, 3> Pixel(int x, int y) const
    {
        std::array<int, 3> rgb{};
        surface.Pixel(x, y, rgb.data());
        return rgb;
    }
    static constexpr std::uint32_t kFill = 0xFF443322; // RGBA bytes 22 33 44 FF
    KernelFolders folders;
    kxtest::ScriptedUserInterface ui;
    kx::OffscreenViewSurface surface{200, 200, kFill};
    std::unique_ptr<kx::CKxKernelApp> app;
    kx::IDispatch* object = nullptr;
    kx::CProject* project = nullptr;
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
