#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Draws a view's title text at (x, y) pixels from the top left corner of
// the current width x height GL viewport, in ColorTitle on ColorBackground,
// before the buffers are swapped.
void DrawViewTitle(const std::string& text, int x, int y, int width, int height);

// How a printed or copied picture draws a view's title.
struct ViewTitleStyle {
    double pixelHeight = 13.0;
    bool fixedPitch = false;
    std::uint32_t background = 0xFFFFFF; // 0x00BBGGRR
};

// The same within the view at (left, bottom) of the GL window, in the style.
void DrawViewTitle(const std::string& text, int x, int y, int left, int bottom, int width, int height,
                   const ViewTitleStyle& style);

} // namespace kx
