#pragma once

#include <vector>

// Lines drawn over a finished picture by inverting its pixels, so that the
// same lines drawn again give the picture back.
namespace kx {

// A line between two pixels of a viewport whose y runs down from the top.
struct PixelLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Inverts the pixels of each line in a width x height viewport, over
// whatever the current context holds; the GL state it changes is put back.
void DrawInvertedLines(const std::vector<PixelLine>& lines, int width, int height);
// The same lines drawn in a colour (0x00BBGGRR) over the picture.
void DrawColouredLines(const std::vector<PixelLine>& lines, int width, int height, unsigned colour);

} // namespace kx
