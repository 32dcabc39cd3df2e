#pragma once

#include <cstdint>

namespace kx {

class Drawing_Scene;
class Part;
class SceneView;

// The primitive budget of one item in fast drawing for a scene: the shown
// geometry drawings and the shown grids and toolpaths of the 3D and bitmap
// operation groups share the preferences' DynamicDrawingValue.
std::int64_t ScenePerItemLimit(const Drawing_Scene& scene);

// Draws the part's shaded mesh relative to the part centre. limit: the
// per-item limit, used when fast.
void DrawGeometryRendered(const Drawing_Scene& scene, bool fast, std::int64_t limit);

// Draws the scene's geometry into the current context with the view's
// transform; the caller has set the GL state and projection and cleared the
// buffers. Returns 0 when drawn.
int DrawScene(const Drawing_Scene& scene, SceneView& view, bool fast);

// The orientator overlay 40 pixels in from the lower left corner of a
// width x height viewport: sets its own projection (near -80, far 0).
void DrawOrientatorOverlay(const Drawing_Scene& scene, const SceneView& view, int width, int height);

// The depth of the scene's view volume in pixels (and the scene diagonal
// stored in the view).
double SceneViewScale(const Drawing_Scene& scene, SceneView& view);

} // namespace kx
