#include "kernel/PrintSurfaceDC.h"

#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace kx {

namespace {

wxString Text(std::string_view text)
{
    wxString s = wxString::FromUTF8(text.data(), text.size());
    s.Replace("\r\n", "\n");
    return s;
}

} // namespace

DCPrintSurface::DCPrintSurface(wxDC& dc) : dc_(dc)
{
    dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc_.SetTextForeground(*wxBLACK);
    dc_.SetTextBackground(*wxWHITE);
    dc_.SetPen(*wxBLACK_PEN);
}

bool DCPrintSurface::TextOut(int x, int y, std::string_view text)
{
    dc_.DrawText(Text(text), x, y);
    return dc_.IsOk();
}

void DCPrintSurface::TextAtBottom(int left, int top, int right, int bottom, std::string_view text)
{
    dc_.DrawLabel(Text(text), wxRect(wxPoint(left, top), wxPoint(right - 1, bottom - 1)),
                  wxALIGN_LEFT | wxALIGN_BOTTOM);
}

void DCPrintSurface::Line(int x0, int y0, int x1, int y1) { dc_.DrawLine(x0, y0, x1, y1); }

void DCPrintSurface::Picture(int x, int y, int width, int height, const DecodedPicture& picture)
{
    if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0)
        return;
    wxImage image(picture.width, picture.height, const_cast<unsigned char*>(picture.rgb.data()), true);
    // A page drawn in fewer pixels than the picture has (a preview on the
    // screen) gets the picture averaged down to its own pixels: shrunk by
    // the device, whole rows and columns would be dropped, and with them the
    // views' thin frame lines that the printed page shows.
    const int deviceWidth = std::abs(dc_.LogicalToDeviceXRel(width));
    const int deviceHeight = std::abs(dc_.LogicalToDeviceYRel(height));
    if (deviceWidth > 0 && deviceHeight > 0 && (deviceWidth < picture.width || deviceHeight < picture.height))
        image = image.Scale(deviceWidth, deviceHeight, wxIMAGE_QUALITY_BOX_AVERAGE);
    const wxBitmap bitmap(image);
    wxMemoryDC source;
    source.SelectObjectAsSource(bitmap);
    dc_.StretchBlit(x, y, width, height, &source, 0, 0, image.GetWidth(), image.GetHeight());
}

const PrintFont* DCPrintSurface::SelectFont(const PrintFont* font)
{
    const PrintFont* before = font_;
    font_ = font;
    UseFont(font);
    return before;
}

void DCPrintSurface::UseFont(const PrintFont* font)
{
    if (!font) {
        dc_.SetFont(*wxNORMAL_FONT);
        return;
    }
    // Heights are printer pixels, as the device's logical units.
    wxFont made(wxSize(0, font->height), font->family == PrintFont::kFixed ? wxFONTFAMILY_TELETYPE : wxFONTFAMILY_SWISS,
                wxFONTSTYLE_NORMAL, font->bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_LIGHT);
    dc_.SetFont(made);
}

} // namespace kx
