#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/Picture.h"
#include "model/SceneView.h"

namespace kx {

// A render context made for a view surface; the view keeps it for its
// lifetime and hands it back with every draw.
class ViewRenderContext {
public:
    virtual ~ViewRenderContext() = default;
};

// What a view draws into: a window's GL canvas on screen, or an offscreen
// framebuffer. The view methods of the project object take one of these
// where a view passes its device context.
class ViewSurface {
public:
    virtual ~ViewSurface() = default;
    // A new render context for this surface; null when none can be made.
    virtual std::unique_ptr<ViewRenderContext> CreateRenderContext() = 0;
    // Makes the context current on this surface; false for a null context
    // or one that cannot be made current, and nothing is drawn then.
    virtual bool MakeCurrent(ViewRenderContext* context) = 0;
    // The client rectangle in pixels, (0, 0) at the top left.
    virtual ViewRect ClientRect() const = 0;
    // Shows what was drawn.
    virtual void SwapBuffers() = 0;
    // Whether the user waits for the program (a key or a click, a window
    // to paint): a picture on screen then stops and is drawn again later.
    virtual bool UserWaiting() const { return false; }
    // Has the picture that stopped drawn again once the program is idle.
    virtual void DrawAgainLater() {}
};

// An offscreen surface of width x height pixels on a surfaceless EGL
// display: each render context draws into a framebuffer object of its own,
// and SwapBuffers copies that into the surface's image. Nothing is drawn
// before the first swap: the image starts as the given fill colour.
class OffscreenViewSurface : public ViewSurface {
public:
    OffscreenViewSurface(int width, int height, std::uint32_t fillRGBA = 0);
    ~OffscreenViewSurface() override;

    // False when there is no EGL display to draw on.
    bool IsUsable() const;
    std::unique_ptr<ViewRenderContext> CreateRenderContext() override;
    bool MakeCurrent(ViewRenderContext* context) override;
    ViewRect ClientRect() const override { return {0, 0, width, height}; }
    void SwapBuffers() override;

    // R, G and B of pixel x, y counted from the lower left corner.
    void Pixel(int x, int y, int rgb[3]) const;
    // The image as it was last swapped, upright.
    void Read(DecodedPicture& out) const;

    // The EGL display its contexts share.
    struct Display;

private:
    int width, height;
    std::shared_ptr<Display> display;
    ViewRenderContext* current = nullptr;
    std::vector<std::uint8_t> image; // RGBA rows from the bottom up
};

} // namespace kx
