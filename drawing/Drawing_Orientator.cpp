/*
 * Builds an axis marker from lit solid boxes, a cube with three thin arms, and optional bitmap
 * letters. EmitSolidBox sends bare quads into a block its caller has opened. DrawOrientator
 * switches lighting off before the letters, so that they take the plain colour, and leaves
 * polygons in line mode.
 */
#include "drawing/Drawing_Orientator.h"

#include "drawing/GLFunctions.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// 8 x 8 glyphs, bottom row first.
const GLubyte kGlyphX[8] = {0x00, 0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3};
const GLubyte kGlyphY[8] = {0x00, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x66, 0xC3};
const GLubyte kGlyphZ[8] = {0x00, 0x7F, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x7F};

} // namespace

// With each first coordinate below its second, every face runs counter-clockwise seen from
// outside, in agreement with its normal.
void EmitSolidBox(double x0, double y0, double z0, double x1, double y1, double z1)
{
    const auto& g = gl();
    auto quad = [&](double nx, double ny, double nz, const double (&p)[4][3]) {
        g.Normal3d(nx, ny, nz);
        for (const auto& v : p)
            g.Vertex3d(v[0], v[1], v[2]);
    };
    quad(0, 0, -1, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}});
    quad(0, 0, 1, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}});
    quad(0, -1, 0, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}});
    quad(0, 1, 0, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}});
    quad(-1, 0, 0, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}});
    quad(1, 0, 0, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}});
}

void DrawOrientator(double a, double x, double y, double z, ColorRef color, bool labels)
{
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    g.PushMatrix();
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.ShadeModel(GL_FLAT);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
    g.Begin(GL_QUADS);
    float diffuse[4];
    // Colour 0 selects the preference colour, so black cannot be requested.
    ColorToGL(diffuse, color == 0 ? prefs.GetColorOrientator() : color);
    g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    // For a = 80 the cube reaches 8 from its centre, and the arms are 2 thick and end at 24, so 16
    // of each shows.
    const double h = a / 10.0;
    EmitSolidBox(x - h, y - h, z - h, x + h, y + h, z + h);
    static const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // Material changes are allowed between Begin and End, so cube and arms share one block.
    g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
    const double t = a / 80.0;
    const double len = 3.0 * a / 10.0;
    EmitSolidBox(x - t, y - t, z - t, x + len, y + t, z + t);
    EmitSolidBox(x - t, y - t, z - t, x + t, y + len, z + t);
    EmitSolidBox(x - t, y - t, z - t, x + t, y + t, z + len);
    g.End();
    g.Disable(GL_LIGHTING);
    g.Disable(GL_LIGHT0);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The inverse of the background: white gives black. It is set before RasterPos3d, which
    // captures the current colour for the glyphs.
    SetColor(0xFFFFFF - (prefs.GetColorBackground() & 0xFFFFFF));
    if (labels) {
        // Glyph rows are single bytes; the default alignment of 4 would skip three bytes after
        // each.
        g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g.RasterPos3d(x + len + 8.0, y, z);
        g.Bitmap(8, 8, 0.0f, 0.0f, 0.0f, 0.0f, kGlyphX);
        g.RasterPos3d(x, y + len + 8.0, z);
        g.Bitmap(8, 8, 0.0f, 0.0f, 0.0f, 0.0f, kGlyphY);
        g.RasterPos3d(x, y, z + len + 8.0);
        g.Bitmap(8, 8, 0.0f, 0.0f, 0.0f, 0.0f, kGlyphZ);
        g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    }
    g.PopMatrix();
    g.Flush();
}

} // namespace kx
