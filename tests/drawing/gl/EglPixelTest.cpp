/*
 * Draws whole scenes into an offscreen framebuffer and reads pixels back to check which colours
 * end up where. The fixture creates a new context, preferences and project for every test, and a
 * test body runs only if the context came up complete. A test sets up the part and what its scene
 * shows, hands the scene to Render, then samples the result through Pixel. Where drawing has to
 * bring out calculated paths or grids, the test sets the global calculation mode to 0 around
 * Render and puts the old value back.
 */
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "../CubeProject.h"
#include "../GLRecorder.h"
#include "PixelColors.h"
#include "drawing/GLState.h"
#include "drawing/SceneDrawing.h"
#include "model/SceneView.h"
#include "calc/CalculationDriver.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/Part.h"

#include "model/Operation.h"

namespace {

using kxtest::ExpectColor;
using kxtest::ExpectLitColor;

// A surfaceless EGL context on Mesa with a colour and depth framebuffer
// object of width x height pixels, current while it lives.
class OffscreenContext {
public:
    // Every failed step returns early and leaves ready false, so a caller must check ready before
    // drawing. The handles start at their "none" values, which lets the destructor clean up from
    // whatever point the setup reached.
    OffscreenContext(int width, int height) : width(width), height(height)
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return;
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
            return;
        // The bound API decides what kind of context eglCreateContext makes. EGL starts out with
        // OpenGL ES, so desktop GL has to be chosen before the context is created.
        if (!eglBindAPI(EGL_OPENGL_API))
            return;
        // Pbuffer is asked for although no surface is ever made: left out, the surface type
        // defaults to window, which a surfaceless display has no use for.
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Finding no config does not end the setup. The null config is passed on, which works
        // where EGL supports contexts without one; otherwise the creation below fails and is
        // caught there.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0)
            config = nullptr;
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
        // Without a surface there is no usable default framebuffer, hence the framebuffer object
        // below. The GL calls from here on need this context to be current.
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return;
        auto genFramebuffers =
            reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
        auto bindFramebuffer =
            reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
        auto genRenderbuffers =
            reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
        auto bindRenderbuffer =
            reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
        auto storage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
        auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(
            eglGetProcAddress("glFramebufferRenderbuffer"));
        auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(
            eglGetProcAddress("glCheckFramebufferStatus"));
        if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !storage ||
            !attach || !status)
            return;
        // The framebuffer stays bound after the constructor, so later drawing, clearing and
        // glReadPixels all work on it.
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        genRenderbuffers(2, renderbuffers);
        bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        // Without a depth attachment the depth test would pass for every fragment, and far faces
        // could paint over near ones.
        storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        ready = status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // The context is released first, because EGL puts off destroying one that is still current.
    // The framebuffer and renderbuffers go with it. Terminating a display that failed to
    // initialise has no effect.
    ~OffscreenContext()
    {
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY)
            eglTerminate(display);
    }

    // RGB of the pixel x, y counted from the lower left corner.
    std::array<int, 3> Pixel(int x, int y) const
    {
        // Zeroed so that a failed read gives black and not leftover memory. One RGBA pixel is four
        // bytes, so the default pack alignment of 4 adds no padding.
        std::uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    bool ready = false;
    int width, height;

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
};

class PixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no GL call is made without a
        // context.
        ASSERT_TRUE(gl.ready) << "no surfaceless EGL context with a framebuffer object";
    }

    // The view's calling order: state, scene projection, clear, scene,
    // overlay projection and orientator.
    void Render(kx::Drawing_Scene& scene)
    {
        scene.GetView().SetViewport({0, 0, gl.width, gl.height});
        kx::InitGLState(preferences.prefs.GetColorBackground());
        kx::SetGLViewport(0, 0, gl.width, gl.height, 0.0, kx::SceneViewScale(scene) + 2.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A fatal assertion in a helper returns from the helper only: on failure the overlay is
        // skipped, but the calling test goes on to its pixel checks.
        ASSERT_EQ(kx::DrawScene(scene, false), 0);
        kx::DrawOrientatorOverlay(scene, gl.width, gl.height);
        glFinish();
    }

    // Declared first, so the context is current before the project is constructed and is destroyed
    // after it.
    OffscreenContext gl{200, 200};
    kxtest::TestPreferences preferences;
    kxtest::DrawingProject p;
};

TEST_F(PixelTest, CubeInViewZero)
{
    p.Cube(10);
    Render(*p.part()->GetDrawingScene(0));
    const kx::ColorRef background = preferences.prefs.GetColorBackground();
    EXPECT_EQ(background, 0xFFFFFFu);
    // The corners must match exactly, with tolerance 0; 199 is the last index of 200 pixels.
    for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 199}, {199, 199}})
        ExpectColor(gl.Pixel(x, y), background, 0);
    ExpectLitColor(gl.Pixel(100, 100), preferences.prefs.GetColorGeometryRendered());
    ExpectLitColor(gl.Pixel(40, 40), preferences.prefs.GetColorOrientator());
}

TEST_F(PixelTest, EmptyProjectShowsBackgroundAndOrientator)
{
    Render(*p.part()->GetDrawingScene(0));
    // The pixel that shows the lit cube in the test above has to be plain background here.
    ExpectColor(gl.Pixel(100, 100), preferences.prefs.GetColorBackground(), 0);
    ExpectColor(gl.Pixel(199, 199), preferences.prefs.GetColorBackground(), 0);
    ExpectLitColor(gl.Pixel(40, 40), preferences.prefs.GetColorOrientator());
}

TEST_F(PixelTest, CalculatedToolpathIsDrawnInTheFirstToolpathColour)
{
    p.Cube(10);
    kx::Preferences& prefs = preferences.prefs;
    // Fog would blend the path toward the background with its depth.
    prefs.SetViewColors(prefs.GetColorBackground(), prefs.GetColorTitle(), prefs.GetColorOrientator(), false);
    // The mode is global and would carry over into later tests, so it is saved and restored. No
    // calculation is called here: the path has to be finished by the time Render returns, as the
    // pixels are read straight after.
    const std::uint8_t threadMode = kx::CalculationThreadMode.load();
    kx::CalculationThreadMode = 0;
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    scene.GetOperationDrawing(0).GetToolpathDrawing().SetVisible(true);
    Render(scene);
    kx::CalculationThreadMode = threadMode;
    // In 0x00BBGGRR order this is pure red, which the thresholds below are made for. With another
    // first colour the count would mean nothing.
    EXPECT_EQ(prefs.GetToolpathColors()[0], 0x0000FFu);
    int red = 0;
    for (int y = 0; y < gl.height; ++y)
        for (int x = 0; x < gl.width; ++x) {
            const auto px = gl.Pixel(x, y);
            // Adds 1 for a red pixel. White background, 255 in each channel, fails the green and
            // blue limits.
            red += px[0] > 200 && px[1] < 60 && px[2] < 60;
        }
    EXPECT_GT(red, 50) << "no toolpath in its colour";
}

TEST_F(PixelTest, ShadedGridOfARotaryPartIsLitRoundTheAxis)
{
    kx::Preferences& prefs = preferences.prefs;
    // Fog is off here too: blending toward the background would shift the hue that ExpectLitColor
    // compares.
    prefs.SetViewColors(prefs.GetColorBackground(), prefs.GetColorTitle(), prefs.GetColorOrientator(), false);
    p.cutter.SetShape(kx::CutterType_Ball, 4.0, 0.0, 45.0);
    p.machine.SetRotationAxis(true, 0.0);
    p.part()->SetOperationsType(kx::OperationsType_RotationAxis);
    kxtest::AddCylinderAboutX(*p.project->GetGeometry(), 10.0, -20.0, 20.0, 64);
    // The geometry was added directly, so the bounding box is brought up to date before the
    // segment is reset to the part.
    p.part()->UpdateBoundingBox(true, true);
    auto& op = *static_cast<kx::Operation*>(p.part()->GetOperation(0));
    op.ResetSegmentToPart();
    ASSERT_TRUE(p.part()->UsesRotationAxis());
    const std::uint8_t threadMode = kx::CalculationThreadMode.load();
    kx::CalculationThreadMode = 0;
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    // The geometry and both segment drawings, the scene's and the operation's, are hidden so that
    // they cannot supply the colour at the centre in place of the grid.
    scene.GetGeometryRenderedDrawing().SetVisible(false);
    scene.GetSegmentDrawing().SetVisible(false);
    static_cast<kx::Drawing_Operation&>(scene.GetOperationDrawing(0)).GetSegmentDrawing().SetVisible(false);
    scene.GetOperationDrawing(0).GetRenderedZGridDrawing().SetVisible(true);
    Render(scene);
    kx::CalculationThreadMode = threadMode;
    // The near side of the wrapped grid, lit from the front: its cells face
    // away from the axis.
    ExpectLitColor(gl.Pixel(100, 100), prefs.GetZGridRenderedColors()[0]);
    ExpectColor(gl.Pixel(199, 199), prefs.GetColorBackground(), 0);
}

} // namespace

namespace {

// A part on the rotation axis: its segment is a cylinder about X, whose
// translucent faces tint what lies behind them and hide nothing.
TEST_F(PixelTest, TranslucentSectorTintsTheBackground)
{
    p.Cube(10);
    p.machine.SetRotationAxis(true, 0.0);
    p.part()->SetOperationsType(kx::OperationsType_RotationAxis);
    p.part()->UpdateBoundingBox(true, true);
    ASSERT_TRUE(p.part()->UsesRotationAxis());
    kx::Preferences& prefs = preferences.prefs;
    prefs.SetViewColors(prefs.GetColorBackground(), prefs.GetColorTitle(), prefs.GetColorOrientator(), false);
    kx::Drawing_Scene& scene = *p.part()->GetDrawingScene(0);
    scene.GetGeometryRenderedDrawing().SetVisible(false);
    // The orientator would add its pixels to both counts and blur the comparison at the end.
    scene.GetOrientatorDrawing().SetVisible(false);
    static_cast<kx::Drawing_Operation&>(scene.GetOperationDrawing(0)).GetSegmentDrawing().SetVisible(false);
    // Pixels that differ from the background, indexed by the translucent flag: [0] without it, [1]
    // with it. Render clears the image each time, so the passes do not add up.
    int tinted[2] = {0, 0};
    for (bool translucent : {false, true}) {
        scene.GetSegmentDrawing().SetTranslucent(translucent);
        Render(scene);
        const auto background = prefs.GetColorBackground();
        for (int y = 0; y < gl.height; ++y)
            for (int x = 0; x < gl.width; ++x) {
                const auto px = gl.Pixel(x, y);
                // One differing channel is enough to count a pixel. Blue needs no mask as long as
                // the top byte of the colour is zero: 0xFFFFFF >> 16 is 255.
                tinted[translucent] += px[0] != int(background & 0xFF) || px[1] != int((background >> 8) & 0xFF) ||
                                       px[2] != int(background >> 16);
            }
        if (translucent) {
            // Blended, not painted over: the middle is lighter than a lit
            // opaque face would leave it.
            const auto middle = gl.Pixel(100, 100);
            // The sum must lie between 384 and 765, that is, a mean channel above 128 but not pure
            // white, so something did tint the middle.
            EXPECT_GT(middle[0] + middle[1] + middle[2], 3 * 128) << middle[0] << " " << middle[1] << " " << middle[2];
            EXPECT_LT(middle[0] + middle[1] + middle[2], 3 * 255);
        }
    }
    // The added 1000 keeps the check meaningful when the first pass leaves nothing: 0 asks for
    // more than 1000 of the 40000 pixels, 300 for more than 4000.
    EXPECT_GT(tinted[1], 10 * tinted[0] + 1000) << tinted[0] << " " << tinted[1];
}

} // namespace
