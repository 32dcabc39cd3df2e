#pragma once

#include <cstdint>
#include <vector>

#include "drawing/Drawing_Toolpath.h"

namespace kx {

class Drawing_Scene;
class Operation;
class Operation2D;
class Part;

// Scene draw results besides 0 (drawn): a calculation that a draw started
// and that failed, or 3 when a toolpath marker could not be drawn. 2 and 3
// mean memory ran short.
inline constexpr int kSceneDrawMarkerFailed = 3;

// The primitive budget of one item in fast drawing for a scene: the shown
// geometry drawings and the shown grids and toolpaths of the 3D and bitmap
// operation groups share the preferences' DynamicDrawingValue.
std::int64_t ScenePerItemLimit(const Drawing_Scene& scene);

// Draws the part's shaded mesh relative to the part centre. limit: the
// per-item limit, used when fast.
void DrawGeometryRendered(const Drawing_Scene& scene, bool fast, std::int64_t limit);

// The mesh as lines in ColorGeometryWireframe (at most the limit's number
// of facets when fast); with hidden-line removal and no shaded mesh, behind
// a surface in the background colour.
void DrawGeometryWireframe(const Drawing_Scene& scene, bool fast, std::int64_t limit);

// The mesh's vertices as points in ColorGeometryPoints.
void DrawGeometryPoints(const Drawing_Scene& scene, bool fast, std::int64_t limit);

// Draws the scene into the current context with its view's transform: the
// mesh, the working area, every operation group's grids, toolpath, bitmap
// and simulation, and the segments; the caller has set the GL state and
// projection and cleared the buffers. Shown results that are outdated are
// calculated first. A calculation that the draw started and that failed
// hides that group's calculated drawings in this scene, so that the next
// draw does not start it again; the draw goes on with the other groups and
// returns the first such result. 0 when everything was drawn.
int DrawScene(Drawing_Scene& scene, bool fast, bool alwaysBitmaps = false);

// The orientator overlay of size pixels, half its size in from the lower
// left corner of the width x height viewport at (x, y): sets its own
// projection (near -size, far 0).
void DrawOrientatorOverlay(const Drawing_Scene& scene, int width, int height, int size = 80, int x = 0, int y = 0);

// The depth of the scene's view volume in pixels (and the scene diagonal
// stored in the scene's view).
double SceneViewScale(Drawing_Scene& scene);

// The toolpath of a 3D or bitmap operation as the drawing and the point
// list read it: its drawing origin and, on the rotation axis, its wrapping.
ToolpathSource ToolpathSourceOf(Operation& operation);

// The point list of a 3D or bitmap operation's toolpath in part
// coordinates, point for point as it is drawn. 0, and nothing added, while
// the project calculates; else 1.
int ExportOperationToolpathPoints(Operation& operation, std::vector<ToolpathPoint>& points);

// The toolpath of a 2D operation as the drawing (withCentre) or the point
// list (without) reads it.
Toolpath2DSource Toolpath2DSourceOf(Operation2D& operation, bool withCentre);

// The point list of a 2D operation's toolpath: machine coordinates minus
// the part translation, point for point as it is drawn. 0, and nothing
// added, without a toolpath; else 1.
int ExportOperation2DToolpathPoints(Operation2D& operation, std::vector<ToolpathPoint>& points);

} // namespace kx
