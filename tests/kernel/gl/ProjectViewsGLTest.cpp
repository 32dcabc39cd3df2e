// The view draw of the project object into an offscreen EGL surface: what a
// view shows, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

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

// An offscreen surface whose user always waits, as in a program kept busy
// without end: it counts the pictures it was asked to draw again later.
class BusySurface : public kx::OffscreenViewSurface {
public:
    using OffscreenViewSurface::OffscreenViewSurface;
    bool UserWaiting() const override { return true; }
    void DrawAgainLater() override { ++owed; }
    int owed = 0;
};

// A flat plate of 2 x n x n facets, far more than one slice of drawing, as
// a binary STL file.
void WritePlate(const std::filesystem::path& path, int n)
{
    std::vector<char> bytes(84, 0);
    const std::uint32_t count = 2u * static_cast<std::uint32_t>(n * n);
    std::memcpy(bytes.data() + 80, &count, 4);
    const auto facet = [&](float x0, float y0, float x1, float y1, float x2, float y2) {
        const float values[12] = {0, 0, 1, x0, y0, 0, x1, y1, 0, x2, y2, 0};
        const char* raw = reinterpret_cast<const char*>(values);
        bytes.insert(bytes.end(), raw, raw + sizeof values);
        bytes.insert(bytes.end(), 2, 0);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float x = float(i), y = float(j);
            facet(x, y, x + 1, y, x + 1, y + 1);
            facet(x, y, x + 1, y + 1, x, y + 1);
        }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ProjectViewsGL, APictureThatKeepsStoppingForTheUserIsDrawnWholeInTheEnd)
{
    const std::filesystem::path plate = folders.dir / "plate.stl";
    WritePlate(plate, 100);
    ASSERT_TRUE(project->LoadGeometry(false, plate.string()));
    BusySurface busy(200, 200, kFill);
    std::int64_t busyContext = 0;
    ASSERT_TRUE(project->OpenGLCreateRenderContextHDC(Handle(&busy), &busyContext));
    const auto Centre = [&] {
        std::array<int, 3> rgb{};
        busy.Pixel(100, 100, rgb.data());
        return rgb;
    };
    const std::array<int, 3> fill{0x22, 0x33, 0x44};
    int draws = 0;
    for (; draws < 100 && Centre() == fill; ++draws)
        EXPECT_TRUE(project->OpenGLDrawActivePartViewHDC(Handle(&busy), busyContext, 0, false));
    EXPECT_GT(busy.owed, 0) << "the picture never stopped for the user";
    EXPECT_EQ(busy.owed, draws - 1) << "every picture but the last stopped";
    EXPECT_LT(draws, 100) << "the view never showed its picture";
    ExpectLitColor(Centre(), kx::ThePreferences()->GetColorGeometryRendered());
    // The count starts again after a whole picture: the next one stops for
    // the user once more.
    const int owed = busy.owed;
    project->OpenGLDrawActivePartViewHDC(Handle(&busy), busyContext, 0, false);
    EXPECT_EQ(busy.owed, owed + 1);
    project->OpenGLDestroyRenderContext(busyContext);
}

} // namespace
