// How long a repaint of a view holds the program with a toolpath of a
// million movements on screen (crosswise lines 0.1 mm apart over 100 x 50
// mm, runs of cuts and rapids): drawn whole, as every repaint did, against
// the time from the user's key to the draw's return to the event loop now
// that a draw on screen stops between slices once the user waits. Software
// OpenGL: Mesa on an EGL surfaceless context, 1000 x 700 pixels.

#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <optional>

#include "calc/Toolpath23D_Base.h"
#include "drawing/DrawingInterrupt.h"
#include "drawing/Drawing_Toolpath.h"
#include "model/Preferences.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

constexpr int kWidth = 1000, kHeight = 700;
constexpr int kMoves = 1000000;

// A surfaceless context drawing into a framebuffer object, current while it
// lives; usable() false where Mesa offers none.
class OffscreenFramebuffer {
public:
    OffscreenFramebuffer()
    {
        auto platformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!platformDisplay)
            return;
        display_ = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
            return;
        context_ = eglCreateContext(display_, nullptr, EGL_NO_CONTEXT, nullptr);
        if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return;
        auto load = [](auto& f, const char* name) { f = reinterpret_cast<std::decay_t<decltype(f)>>(eglGetProcAddress(name)); };
        PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
        PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
        PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
        PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
        PFNGLRENDERBUFFERSTORAGEPROC storage;
        PFNGLFRAMEBUFFERRENDERBUFFERPROC attach;
        load(genFramebuffers, "glGenFramebuffers");
        load(bindFramebuffer, "glBindFramebuffer");
        load(genRenderbuffers, "glGenRenderbuffers");
        load(bindRenderbuffer, "glBindRenderbuffer");
        load(storage, "glRenderbufferStorage");
        load(attach, "glFramebufferRenderbuffer");
        GLuint framebuffer, renderbuffers[2];
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        genRenderbuffers(2, renderbuffers);
        const GLenum formats[2] = {GL_RGBA8, GL_DEPTH_COMPONENT24};
        const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
        for (int i = 0; i < 2; ++i) {
            bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
            storage(GL_RENDERBUFFER, formats[i], kWidth, kHeight);
            attach(GL_FRAMEBUFFER, attachments[i], GL_RENDERBUFFER, renderbuffers[i]);
        }
        usable_ = true;
    }
    ~OffscreenFramebuffer()
    {
        if (context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
        }
        if (display_ != EGL_NO_DISPLAY)
            eglTerminate(display_);
    }
    bool usable() const { return usable_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    bool usable_ = false;
};

class CrosswisePath : public kx::Toolpath23D_Base {
public:
    CrosswisePath()
    {
        // Lines of 1000 steps of 0.1 mm, 0.1 mm apart, over a wavy relief;
        // every line starts with a rapid.
        for (int i = 0; i < kMoves; ++i) {
            const int line = i / 1000, step = i % 1000;
            const double x = (line % 2 ? 999 - step : step) * 0.1, y = line * 0.1;
            AddMovement(x, y, 5.0 + 3.0 * std::sin(x / 7.0) * std::cos(y / 5.0), step == 0 ? kx::kMoveRapid : 0);
        }
    }
    kx::Operation_Base* GetOperation() const override { return nullptr; }
};

struct Scene {
    kxtest::TempDir dir;
    kxtest::ScopedRegistry registry;
    kxtest::ScriptedUserInterface ui;
    kx::Preferences prefs{dir.path().string() + "/kernel"};
    OffscreenFramebuffer framebuffer;
    CrosswisePath path;

    Scene()
    {
        prefs.SetDefaultColors();
        kx::SetThePreferences(&prefs);
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-60, 60, -42, 42, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
    }
    ~Scene() { kx::SetThePreferences(nullptr); }
    kx::ToolpathSource Source() { return {&path, kx::Point3D(50, 25, 0), {}}; }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Draws the toolpath once per iteration, the GL work it queued done; with
// userWaits a key waits from the start.
void DrawRepeatedly(benchmark::State& state, bool userWaits)
{
    Scene& scene = TheScene();
    if (!scene.framebuffer.usable()) {
        state.SkipWithError("no EGL surfaceless display");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::optional<kx::DrawingInterrupt> interrupt;
        if (userWaits)
            interrupt.emplace([] { return true; });
        benchmark::DoNotOptimize(kx::DrawToolpath(scene.Source(), 0, false, 0, 1.0));
        glFinish();
    }
    state.counters["moves"] = kMoves;
}

// The whole toolpath, as every repaint drew it.
void BM_ToolpathDrawnWhole(benchmark::State& state) { DrawRepeatedly(state, false); }
BENCHMARK(BM_ToolpathDrawnWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time until the draw is back at the event loop once a key waits.
void BM_ToolpathDrawUntilTheUserWaits(benchmark::State& state) { DrawRepeatedly(state, true); }
BENCHMARK(BM_ToolpathDrawUntilTheUserWaits)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
