/*
 * Draws line segments given in pixels over the current picture, either by inverting what is there
 * or in a colour. Both public functions share one routine and differ only in the flag and colour
 * they pass.
 */
#include "drawing/OverlayDrawing.h"

#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"

namespace kx {

namespace {

// inverted: the pixels are inverted, else drawn in colour.
void DrawPixelLines(const std::vector<PixelLine>& lines, int width, int height, bool inverted, unsigned colour)
{
    if (lines.empty() || width <= 0 || height <= 0)
        return;
    const auto& g = gl();
    g.Viewport(0, 0, width, height);
    g.Disable(GL_SCISSOR_TEST);
    // Without the depth test the lines land on top, whatever depth the scene left behind.
    g.Disable(GL_DEPTH_TEST);
    g.Disable(GL_LIGHTING);
    g.Disable(GL_TEXTURE_2D);
    g.Disable(GL_BLEND);
    g.Disable(GL_FOG);
    g.MatrixMode(GL_PROJECTION);
    g.PushMatrix();
    g.LoadIdentity();
    // Pixel centres at half-integers, y down as on screen.
    g.Ortho(0.0, width, height, 0.0, -1.0, 1.0);
    g.MatrixMode(GL_MODELVIEW);
    g.PushMatrix();
    g.LoadIdentity();
    if (inverted) {
        // GL_INVERT writes the complement of the stored pixel and ignores the line's own colour,
        // so none is set.
        g.Enable(GL_COLOR_LOGIC_OP);
        g.LogicOp(GL_INVERT);
    } else {
        SetColor(colour);
    }
    g.Begin(GL_LINES);
    for (const PixelLine& l : lines) {
        // Pixel 10 spans 10 to 11, so its centre is at 10.5.
        g.Vertex3d(l.x1 + 0.5, l.y1 + 0.5, 0.0);
        g.Vertex3d(l.x2 + 0.5, l.y2 + 0.5, 0.0);
    }
    g.End();
    g.Disable(GL_COLOR_LOGIC_OP);
    g.PopMatrix();
    g.MatrixMode(GL_PROJECTION);
    g.PopMatrix();
    g.MatrixMode(GL_MODELVIEW);
    g.Enable(GL_DEPTH_TEST);
}

} // namespace

void DrawInvertedLines(const std::vector<PixelLine>& lines, int width, int height)
{
    DrawPixelLines(lines, width, height, true, 0);
}

void DrawColouredLines(const std::vector<PixelLine>& lines, int width, int height, unsigned colour)
{
    DrawPixelLines(lines, width, height, false, colour);
}

} // namespace kx
