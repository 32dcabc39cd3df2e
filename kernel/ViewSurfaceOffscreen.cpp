/*
 * Draws views into memory without a window, through EGL contexts that render into framebuffer
 * objects. The surface opens the display when it is constructed; CreateRenderContext then builds a
 * context with its framebuffer, MakeCurrent selects it for the caller's GL drawing, and
 * SwapBuffers reads the pixels into the image that Pixel and Read serve. The display is held by
 * shared pointer and terminated when its last holder goes. A missing display or an incomplete
 * framebuffer shows up as a null context.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstring>

#include "kernel/ViewSurface.h"

namespace kx {

// The surfaceless display and the framebuffer entry points, shared by the
// surface and its contexts so that a context may outlive its surface.
struct OffscreenViewSurface::Display {
    // Stays EGL_NO_DISPLAY until everything below has succeeded, and so doubles as the sign that
    // the display is usable.
    EGLDisplay egl = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    Display()
    {
        // An extension function, which has to be looked up at run time; without it there is no way
        // to ask for a surfaceless display.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return;
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr))
            return;
        // EGL defaults to OpenGL ES. The binding belongs to the calling thread, and
        // eglCreateContext later makes its context for the API bound there.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            eglTerminate(d);
            return;
        }
        // Surfaceless displays may offer no config at all; a context without
        // one draws into framebuffer objects just as well.
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(d, attributes, &config, 1, &count) || count == 0)
            config = nullptr;
        Load(genFramebuffers, "glGenFramebuffers");
        Load(deleteFramebuffers, "glDeleteFramebuffers");
        Load(bindFramebuffer, "glBindFramebuffer");
        Load(genRenderbuffers, "glGenRenderbuffers");
        Load(deleteRenderbuffers, "glDeleteRenderbuffers");
        Load(bindRenderbuffer, "glBindRenderbuffer");
        Load(renderbufferStorage, "glRenderbufferStorage");
        Load(framebufferRenderbuffer, "glFramebufferRenderbuffer");
        Load(checkFramebufferStatus, "glCheckFramebufferStatus");
        // Set last, and only with all nine entry points present. Otherwise the display is
        // terminated on the spot, since the destructor skips it while egl is unset.
        if (genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers &&
            bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus)
            egl = d;
        else
            eglTerminate(d);
    }
    ~Display()
    {
        if (egl != EGL_NO_DISPLAY)
            eglTerminate(egl);
    }
    // Takes the function type from the field it fills, which ends up null if the lookup finds
    // nothing.
    template <typename F> static void Load(F& f, const char* name)
    {
        f = reinterpret_cast<F>(eglGetProcAddress(name));
    }
};

namespace {

// A thread cannot have a GLX context (an on-screen view's) and an EGL one
// current at once: the view makes its own current again before it draws.
void ReleaseWindowContext()
{
    // The test comes first because glXGetCurrentDisplay has a display to return only while a
    // context is current.
    if (glXGetCurrentContext())
        glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
}

// An EGL context with the colour and depth framebuffer it draws into.
class OffscreenContext : public ViewRenderContext {
public:
    // Reports failure through complete, which stays false on the early return. On success the new
    // context is left current on the thread.
    OffscreenContext(std::shared_ptr<OffscreenViewSurface::Display> display, int width, int height)
        : display(std::move(display))
    {
        const auto& d = *this->display;
        context = eglCreateContext(d.egl, d.config, EGL_NO_CONTEXT, nullptr);
        ReleaseWindowContext();
        // The context needs no surface, as all drawing goes to its own framebuffer. After a
        // failure the object names are still 0, which GL ignores when the destructor deletes them.
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(d.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return;
        d.genFramebuffers(1, &framebuffer);
        d.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        d.genRenderbuffers(2, renderbuffers);
        d.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        d.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        d.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        // 32 depth bits where the driver has them, else 24.
        d.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        d.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, width, height);
        // An error pending from the calls above also leads to 24 bits; the completeness check
        // below has the final say.
        if (glGetError() != GL_NO_ERROR)
            d.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        d.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        complete = d.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~OffscreenContext() override
    {
        if (context == EGL_NO_CONTEXT)
            return;
        const auto& d = *display;
        // Framebuffer objects belong to one context and can be deleted only while it is current.
        if (eglMakeCurrent(d.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            d.deleteFramebuffers(1, &framebuffer);
            d.deleteRenderbuffers(2, renderbuffers);
        }
        // Released first, since EGL puts off destroying a context that is still current. The
        // thread then has no EGL context, so another view has to make its own current before
        // drawing.
        eglMakeCurrent(d.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(d.egl, context);
    }

    bool MakeCurrent() const
    {
        ReleaseWindowContext();
        if (!complete || !eglMakeCurrent(display->egl, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return false;
        // Without a surface there is no default framebuffer to fall back on, and drawing code may
        // have left another one bound.
        display->bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return true;
    }
    bool IsUsable() const { return complete; }

private:
    // Keeps the display alive until the destructor has destroyed the context on it.
    std::shared_ptr<OffscreenViewSurface::Display> display;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
    bool complete = false;
};

} // namespace

// Sizes below 1 become 1, so 0 x -5 gives a single pixel of 4 bytes. The image is sized from the
// corrected members, which relies on width and height being declared before it.
OffscreenViewSurface::OffscreenViewSurface(int width_, int height_, std::uint32_t fillRGBA)
    : width(width_ > 0 ? width_ : 1), height(height_ > 0 ? height_ : 1),
      display(std::make_shared<Display>()), image(std::size_t(width) * std::size_t(height) * 4)
{
    // Copies the colour in memory order: on a little-endian machine the lowest byte is red, so
    // 0xFF000080 is an opaque dark red.
    for (std::size_t i = 0; i < image.size(); i += 4)
        std::memcpy(&image[i], &fillRGBA, 4);
}

OffscreenViewSurface::~OffscreenViewSurface() = default;

bool OffscreenViewSurface::IsUsable() const { return display->egl != EGL_NO_DISPLAY; }

std::unique_ptr<ViewRenderContext> OffscreenViewSurface::CreateRenderContext()
{
    if (!IsUsable())
        return nullptr;
    auto context = std::make_unique<OffscreenContext>(display, width, height);
    // The unusable context is destroyed on return, which also frees what it had already made.
    if (!context->IsUsable())
        return nullptr;
    return context;
}

bool OffscreenViewSurface::MakeCurrent(ViewRenderContext* context)
{
    // The cast gives null for a null pointer and for another surface's kind of context. current is
    // then cleared too, so a later SwapBuffers leaves the image alone.
    auto* offscreen = dynamic_cast<OffscreenContext*>(context);
    current = offscreen && offscreen->MakeCurrent() ? context : nullptr;
    return current != nullptr;
}

void OffscreenViewSurface::SwapBuffers()
{
    if (!current)
        return;
    // Packs rows without padding, whatever the drawing code had set. At width 3 a row is 12 bytes,
    // which an alignment of 8 would stretch to 16, past what the image has room for.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
}

// x and y must lie inside the surface, as they are not checked. At width 4, pixel (1, 2) starts at
// byte (2 * 4 + 1) * 4 = 36.
void OffscreenViewSurface::Pixel(int x, int y, int rgb[3]) const
{
    const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    for (int k = 0; k < 3; ++k)
        rgb[k] = image[at + k];
}

void OffscreenViewSurface::Read(DecodedPicture& out) const
{
    out.width = width;
    out.height = height;
    out.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    for (int row = 0; row < height; ++row) {
        // GL rows run from the bottom up, so the order is reversed: at height 3, output row 0
        // comes from image row 2.
        const std::uint8_t* from = &image[std::size_t(height - 1 - row) * std::size_t(width) * 4];
        std::uint8_t* to = &out.rgb[std::size_t(row) * std::size_t(width) * 3];
        // Three of every four bytes are taken, which drops alpha.
        for (int x = 0; x < width; ++x)
            std::memcpy(to + 3 * x, from + 4 * x, 3);
    }
}

} // namespace kx
