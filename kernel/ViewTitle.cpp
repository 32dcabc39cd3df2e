#include "kernel/ViewTitle.h"

#include <GL/gl.h>

#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

#include "drawing/GLState.h"
#include "model/Preferences.h"

namespace kx {

namespace {

wxColour ColourOf(ColorRef c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace

void DrawViewTitle(const std::string& text, int x, int y, int width, int height)
{
    if (text.empty() || width <= 0 || height <= 0)
        return;
    const Preferences& prefs = *ThePreferences();
    const wxString label = wxString::FromUTF8(text);
    // The text is laid out by the desktop's font engine into a picture that
    // GL then copies into the frame: GL has no text of its own.
    wxFont font(wxFontInfo(wxSize(0, 13)).Family(wxFONTFAMILY_SWISS));
    wxBitmap measure(1, 1);
    wxMemoryDC dc(measure);
    dc.SetFont(font);
    const wxSize size = dc.GetTextExtent(label);
    if (size.x <= 0 || size.y <= 0)
        return;
    wxBitmap picture(size.x, size.y, 24);
    dc.SelectObject(picture);
    dc.SetBackground(wxBrush(ColourOf(prefs.GetColorBackground())));
    dc.Clear();
    dc.SetTextForeground(ColourOf(prefs.GetColorTitle()));
    dc.DrawText(label, 0, 0);
    dc.SelectObject(wxNullBitmap);
    const wxImage image = picture.ConvertToImage();
    // GL rows run from the bottom up.
    std::vector<unsigned char> rows(std::size_t(size.x) * size.y * 3);
    for (int row = 0; row < size.y; ++row)
        std::copy_n(image.GetData() + std::size_t(size.y - 1 - row) * size.x * 3, std::size_t(size.x) * 3,
                    rows.data() + std::size_t(row) * size.x * 3);
    SetGLViewport(0, 0, width, height, -80.0, 0.0);
    glDisable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos3d(x - width / 2, height / 2 - y - size.y, 40.0);
    glDrawPixels(size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    glEnable(GL_DEPTH_TEST);
}

} // namespace kx
