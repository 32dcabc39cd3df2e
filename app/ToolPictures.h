#pragma once

#include <wx/bmpbndl.h>

namespace kx::app {

// The picture of a tool bar button at its size: from the desktop's icon
// theme where the command has a stock meaning, drawn for the program where
// it has none. Every scale of the screen gets it drawn at its own size.
wxBitmapBundle ToolPicture(int command, const wxSize& size);

} // namespace kx::app
