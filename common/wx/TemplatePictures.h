#pragma once

#include <wx/bmpbndl.h>
#include <wx/string.h>

class wxWindow;

namespace kx {

// A built-in picture at every scale: the XRC bitmaps IDB_<name> (1x) and
// IDB_<name>_2X (2x), drawn by scripts/make-pictures. Empty when the 1x
// bitmap is missing; only the 1x when the 2x one is.
wxBitmapBundle BuiltinPicture(const wxString& name);

// Puts the built-in picture PICTURE_<id> into every picture slot of a window
// made from a template: the static bitmaps named IDC_PICTURE_<id>. The
// template holds only the slot's place and size, as the toolkit's template
// compiler takes one file per bitmap and so no 2x twin.
void ShowTemplatePictures(wxWindow* window);

} // namespace kx
