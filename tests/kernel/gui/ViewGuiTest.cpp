// A view's title text and its canvas on screen; the title is laid out by the
// desktop's font engine and copied into the GL frame before the swap.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/frame.h>

#include "../../drawing/GLRecorder.h"
#include "harness/GuiTest.h"
#include "drawing/GLState.h"
#include "kernel/ViewCanvas.h"
#include "kernel/ViewSurface.h"
#include "kernel/ViewTitle.h"

namespace {

TEST(ViewTitle, TextInTheTitleColourAtTheTopLeft)
{
    kxtest::TestPreferences preferences;
    kx::OffscreenViewSurface surface(200, 100);
    ASSERT_TRUE(surface.IsUsable());
    auto context = surface.CreateRenderContext();
    ASSERT_TRUE(surface.MakeCurrent(context.get()));
    const kx::ColorRef background = preferences.prefs.GetColorBackground();
    const kx::ColorRef title = preferences.prefs.GetColorTitle();
    ASSERT_NE(title, background);
    kx::InitGLState(background);
    kx::SetGLViewport(0, 0, 200, 100, 0.0, 1.0);
    kx::gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    kx::DrawViewTitle("Front view", 5, 5, 200, 100);
    surface.SwapBuffers();
    int inText = 0, elsewhere = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            int px[3];
            surface.Pixel(x, y, px);
            const bool ink = std::abs(px[0] - int(title & 0xFF)) < 80 && std::abs(px[1] - int((title >> 8) & 0xFF)) < 80 &&
                             std::abs(px[2] - int((title >> 16) & 0xFF)) < 80;
            if (!ink)
                continue;
            // Rows count from the bottom: the text hangs 5 pixels below the
            // top edge, 5 in from the left.
            if (y >= 100 - 5 - 20 && y < 100 - 5 && x >= 5 && x < 120)
                ++inText;
            else
                ++elsewhere;
        }
    EXPECT_GT(inText, 20);
    EXPECT_EQ(elsewhere, 0);
}

TEST(ViewCanvas, AShownCanvasTakesAContextAndSwaps)
{
    kxtest::TestPreferences preferences;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "view");
    auto* canvas = new wxGLCanvas(frame, kx::ViewCanvasAttributes(), wxID_ANY, wxDefaultPosition, wxSize(160, 120));
    kx::CanvasViewSurface surface(canvas);
    auto context = surface.CreateRenderContext();
    ASSERT_TRUE(context);
    // Not on screen yet: nothing to draw on.
    EXPECT_FALSE(surface.MakeCurrent(context.get()));
    frame->SetClientSize(160, 120);
    frame->Show();
    ASSERT_TRUE(kxtest::WaitFor([&] { return canvas->IsShownOnScreen(); }));
    EXPECT_TRUE(surface.MakeCurrent(context.get()));
    EXPECT_FALSE(surface.MakeCurrent(nullptr));
    const kx::ViewRect rect = surface.ClientRect();
    EXPECT_GT(rect.Width(), 0);
    EXPECT_GT(rect.Height(), 0);
    ASSERT_TRUE(surface.MakeCurrent(context.get()));
    kx::InitGLState(preferences.prefs.GetColorBackground());
    kx::gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    surface.SwapBuffers();
    context.reset();
    frame->Destroy();
}

} // namespace
