#pragma once

#include <wx/glcanvas.h>

#include "common/wx/ViewCanvasAttributes.h"
#include "kernel/ViewSurface.h"

namespace kx {

// A view's GL canvas as the view methods draw into it.
class CanvasViewSurface : public ViewSurface {
public:
    explicit CanvasViewSurface(wxGLCanvas* canvas) : canvas(canvas) {}

    std::unique_ptr<ViewRenderContext> CreateRenderContext() override;
    bool MakeCurrent(ViewRenderContext* context) override;
    ViewRect ClientRect() const override;
    void SwapBuffers() override;
    bool UserWaiting() const override;
    void DrawAgainLater() override;

private:
    wxGLCanvas* canvas;
};

} // namespace kx
