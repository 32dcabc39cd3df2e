#pragma once

#include <wx/glcanvas.h>

#include "kernel/ViewSurface.h"

namespace kx {

// The pixel format a view's canvas is made with: RGBA with 24 colour bits,
// double buffered, with 32 depth bits, or 24 when no visual offers 32.
wxGLAttributes ViewCanvasAttributes();

// A view's GL canvas as the view methods draw into it.
class CanvasViewSurface : public ViewSurface {
public:
    explicit CanvasViewSurface(wxGLCanvas* canvas) : canvas(canvas) {}

    std::unique_ptr<ViewRenderContext> CreateRenderContext() override;
    bool MakeCurrent(ViewRenderContext* context) override;
    ViewRect ClientRect() const override;
    void SwapBuffers() override;

private:
    wxGLCanvas* canvas;
};

} // namespace kx
