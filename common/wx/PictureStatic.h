#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

class wxDC;
class wxPaintEvent;

namespace kx {

// A fixed-size strip that shows one built-in picture from its top-left
// corner; what the picture does not cover keeps the background colour.
class CPictureStatic : public wxWindow {
public:
    CPictureStatic(wxWindow* parent, wxWindowID id, const wxSize& size);

    // The built-in bitmap resource name; false, and the strip plain, when
    // there is none.
    bool SetPicture(const wxString& name);

protected:
    // Draws on the picture once it is painted; nothing here.
    virtual void DrawOver(wxDC&) {}

private:
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_picture;
};

} // namespace kx
