#pragma once

#include <wx/bitmap.h>

class wxDC;
class wxWindow;

// A bitmap that can be drawn with its background transparent: every pixel
// of the colour of its top-left pixel lets what is below show through.
namespace kx {

class CTransBmp : public wxBitmap {
public:
    using wxBitmap::wxBitmap;
    CTransBmp(const wxBitmap& bitmap) : wxBitmap(bitmap) {}

    // The built-in bitmap resource name (an XRC wxBitmap object), never a
    // language module's. False when there is none.
    bool LoadBitmap(const wxString& name);

    // Copies the whole bitmap to (x, y); nothing for a null dc.
    void Draw(wxDC* dc, int x, int y) const;
    void DrawTransparent(wxDC* dc, int x, int y);
    // DrawTransparent at the top-left corner of the control of id in
    // dialog, in the dialog's client coordinates; nothing without one.
    void DrawTransparentAtControl(wxDC* dc, wxWindow* dialog, int controlId);

private:
    // The bitmap with its background colour masked out; made on first use.
    wxBitmap m_masked;
};

} // namespace kx
