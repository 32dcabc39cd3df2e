#include "common/wx/PictureStatic.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include "common/wx/TransBmp.h"

namespace kx {

CPictureStatic::CPictureStatic(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxWindow(parent, id, wxDefaultPosition, size, wxBORDER_NONE)
{
    SetInitialSize(size);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPictureStatic::OnPaint, this);
}

bool CPictureStatic::SetPicture(const wxString& name)
{
    // The pictures are photographs of a kind; the program registers no
    // JPEG reader of its own otherwise.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    CTransBmp loaded;
    m_picture = loaded.LoadBitmap(name) ? wxBitmap(loaded) : wxNullBitmap;
    Refresh();
    return m_picture.IsOk();
}

void CPictureStatic::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_picture.IsOk())
        dc.DrawBitmap(m_picture, 0, 0, false);
    DrawOver(dc);
}

} // namespace kx
