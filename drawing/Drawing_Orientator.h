#pragma once

#include "drawing/GLState.h"

namespace kx {

// Draws an axis orientator of size a at (x, y, z): a cube in the given
// colour (0: ColorOrientator), three grey axis bars and, with labels, the
// letters X, Y and Z in the inverse of the background colour.
void DrawOrientator(double a, double x, double y, double z, ColorRef color, bool labels);

// An axis-aligned solid box as six GL_QUADS faces with outward normals,
// inside a glBegin(GL_QUADS) of the caller.
void EmitSolidBox(double x0, double y0, double z0, double x1, double y1, double z1);

} // namespace kx
