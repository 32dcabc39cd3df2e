#include "kernel/ViewTitle.h"

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include <wx/graphics.h>
#include <wx/image.h>

#include "drawing/GLState.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// By default a 13-pixel sans-serif face, made by the renderer itself: a font of the
// toolkit would need a display.
constexpr double kTitleHeight = 13.0;
const wxString kTitleFace = "Sans";
const wxString kFixedFace = "Monospace";

wxColour ColourOf(ColorRef c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace

void DrawViewTitle(const std::string& text, int x, int y, int width, int height)
{
    ViewTitleStyle style;
    style.background = ThePreferences()->GetColorBackground();
    DrawViewTitle(text, x, y, 0, 0, width, height, style);
}

void DrawViewTitle(const std::string& text, int x, int y, int left, int bottom, int width, int height,
                   const ViewTitleStyle& style)
{
    if (text.empty() || width <= 0 || height <= 0 || style.pixelHeight <= 0)
        return;
    const Preferences& prefs = *ThePreferences();
    const wxString face = style.fixedPitch ? kFixedFace : kTitleFace;
    const wxString label = wxString::FromUTF8(text);
    // The text is laid out by the desktop's font engine into a picture that
    // GL then copies into the frame: GL has no text of its own. The picture
    // is drawn without a window, so that offscreen views get their titles
    // too.
    wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer();
    if (!renderer)
        return;
    wxSize size;
    {
        wxImage probe(1, 1);
        std::unique_ptr<wxGraphicsContext> gc(renderer->CreateContextFromImage(probe));
        gc->SetFont(renderer->CreateFont(style.pixelHeight, face, wxFONTFLAG_DEFAULT, *wxBLACK));
        double w = 0, h = 0;
        gc->GetTextExtent(label, &w, &h);
        size = wxSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
    }
    if (size.x <= 0 || size.y <= 0)
        return;
    wxImage image(size.x, size.y);
    const wxColour background = ColourOf(style.background);
    image.SetRGB(wxRect(0, 0, size.x, size.y), background.Red(), background.Green(), background.Blue());
    {
        std::unique_ptr<wxGraphicsContext> gc(renderer->CreateContextFromImage(image));
        gc->SetFont(
            renderer->CreateFont(style.pixelHeight, face, wxFONTFLAG_DEFAULT, ColourOf(prefs.GetColorTitle())));
        gc->DrawText(label, 0, 0);
    }
    // GL rows run from the bottom up.
    std::vector<unsigned char> rows(std::size_t(size.x) * size.y * 3);
    for (int row = 0; row < size.y; ++row)
        std::copy_n(image.GetData() + std::size_t(size.y - 1 - row) * size.x * 3, std::size_t(size.x) * 3,
                    rows.data() + std::size_t(row) * size.x * 3);
    SetGLViewport(left, bottom, width, height, -80.0, 0.0);
    glDisable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos3d(x - width / 2, height / 2 - y - size.y, 40.0);
    glDrawPixels(size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    glEnable(GL_DEPTH_TEST);
}

} // namespace kx
