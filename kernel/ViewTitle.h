#pragma once

#include <string>

namespace kx {

// Draws a view's title text at (x, y) pixels from the top left corner of
// the current width x height GL viewport, in ColorTitle on ColorBackground,
// before the buffers are swapped.
void DrawViewTitle(const std::string& text, int x, int y, int width, int height);

} // namespace kx
