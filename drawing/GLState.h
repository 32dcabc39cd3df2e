#pragma once

#include <cstdint>

namespace kx {

using ColorRef = std::uint32_t;

// A 0x00BBGGRR colour as four GL floats, alpha 1.
void ColorToGL(float out[4], ColorRef color);
// glColor3f of a 0x00BBGGRR colour.
void SetColor(ColorRef color);
// Viewport, pixel-sized orthographic projection with the origin at the
// viewport's centre, depth range and scissor box. A near plane of 0 puts the
// scene behind [0.1, 1]; near != 0 with far 0 gives the overlay [0, 0.1].
void SetGLViewport(int x, int y, int width, int height, double nearPlane, double farPlane);
// Light 0 as a directional light fixed to the viewer.
void SetGLLight();
// The state every draw starts from.
void InitGLState(ColorRef background);

} // namespace kx
