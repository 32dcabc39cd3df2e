#include "kernel/ViewCanvas.h"

namespace kx {

namespace {

class CanvasContext : public ViewRenderContext {
public:
    explicit CanvasContext(wxGLCanvas* canvas) : context(canvas) {}
    wxGLContext context;
};

} // namespace

std::unique_ptr<ViewRenderContext> CanvasViewSurface::CreateRenderContext()
{
    if (!canvas)
        return nullptr;
    auto context = std::make_unique<CanvasContext>(canvas);
    if (!context->context.IsOK())
        return nullptr;
    return context;
}

bool CanvasViewSurface::MakeCurrent(ViewRenderContext* context)
{
    auto* made = dynamic_cast<CanvasContext*>(context);
    // A canvas that is not shown yet has no window to draw on.
    return canvas && made && canvas->IsShownOnScreen() && canvas->SetCurrent(made->context);
}

ViewRect CanvasViewSurface::ClientRect() const
{
    if (!canvas)
        return {};
    // GL counts in physical pixels.
    const wxSize size = canvas->GetClientSize();
    const double scale = canvas->GetContentScaleFactor();
    return {0, 0, static_cast<int>(size.x * scale), static_cast<int>(size.y * scale)};
}

void CanvasViewSurface::SwapBuffers()
{
    if (canvas)
        canvas->SwapBuffers();
}

} // namespace kx
