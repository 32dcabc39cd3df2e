#pragma once

#include <wx/glcanvas.h>

namespace kx {

// The pixel format a view's canvas is made with: RGBA with 24 colour bits,
// double buffered, with 32 depth bits, or 24 when no visual offers 32. The
// program makes its view canvases with it and the kernel its contexts on
// them, so both must take it from here.
wxGLAttributes ViewCanvasAttributes();

} // namespace kx
