/*
 * Draws a part's scene through OpenGL, from mesh and points to the results of its operations, with
 * mesh vertices taken relative to the part centre. DrawScene works out one limit per item and the
 * view transform, then visits the operation groups, which may run a calculation before they draw,
 * and after them the simulations and the segments. Nothing reads results while the project is
 * calculating, except a simulation held paused. GL state outlives each helper, so what one enables
 * it also disables. The toolpath sources built here serve both drawing and the export of points.
 */
#include "drawing/SceneDrawing.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "calc/Toolpath2D.h"
#include "calc/Toolpath3D_Base.h"
#include "drawing/Drawing_Box.h"
#include "drawing/DrawingBudget.h"
#include "drawing/DrawingInterrupt.h"
#include "drawing/Drawing_Orientator.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "drawing/Drawing_Bitmap.h"
#include "drawing/Drawing_Contour2D.h"
#include "drawing/Drawing_ZGrid.h"
#include "calc/CalculationDriver.h"
#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "model/OperationBitmap.h"
#include "model/SceneView.h"
#include "geometry/BoundingBox.h"
#include "geometry/Geometry.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Null when the part, its project or the geometry is missing; callers test for that before they
// draw.
const Geometry* MeshOf(const Drawing_Scene& scene)
{
    const Part* part = scene.GetPart();
    return part && part->GetProject() ? part->GetProject()->GetGeometry() : nullptr;
}

// The point that becomes the origin of the scene. Everything drawn has to subtract the same
// centre, or the items would no longer lie over each other.
Point3D CentreOf(const Part& part)
{
    Point3D c;
    part.GetCentre(&c.x, &c.y, &c.z);
    return c;
}

// An invalid box counts as 0, so callers need no test of their own.
double PartDiagonal(const Part& part)
{
    BoundingBox box;
    part.GetSceneBox(box, false, false, false);
    return box.IsValid() ? box.DiagonalLength() : 0.0;
}

} // namespace

// Collects what is visible and lets PerItemLimit divide the drawing budget. Operation groups are
// told apart by exact type; a 2D group matches neither branch and takes no share.
std::int64_t ScenePerItemLimit(const Drawing_Scene& scene)
{
    const std::int64_t budget = ThePreferences()->GetDynamicDrawingValue();
    const Geometry* mesh = MeshOf(scene);
    const std::int64_t facets = mesh ? mesh->GetNumberOfFacets() : 0;
    const std::int64_t points = mesh ? mesh->GetNumberOfPoints() : 0;
    // shown: every item that takes a share; items: those that give back
    // what they do not need or count as one large item.
    int shown = 0;
    std::vector<BudgetItem> items;
    // Hidden items are left out altogether, so switching one off leaves more of the budget to the
    // rest.
    auto add = [&](bool visible, std::int64_t size) {
        if (visible) {
            ++shown;
            items.push_back({size});
        }
    };
    add(scene.GetGeometryWireframeDrawing().IsVisible(), facets);
    add(scene.GetGeometryRenderedDrawing().IsVisible(), facets);
    add(scene.GetGeometryPointsDrawing().IsVisible(), points);
    for (int i = 0; i < scene.GetOperationDrawingCount(); ++i) {
        const Drawing_Operation_Base& group = scene.GetOperationDrawing(i);
        if (!group.IsVisible())
            continue;
        // Null for an operation that is not an Operation; moves is then 0.
        const auto* op = dynamic_cast<const Operation*>(group.GetOperation());
        const std::int64_t moves = op && op->GetToolpath() ? op->GetToolpath()->GetMovementCount() : 0;
        if (typeid(group) == typeid(Drawing_Operation)) {
            add(group.GetRenderedZGridDrawing().IsVisible(), BudgetItem::kUnsized);
            add(group.GetZGridDrawing().IsVisible(), BudgetItem::kUnsized);
            add(group.GetToolpathDrawing().IsVisible(), moves);
        } else if (typeid(group) == typeid(Drawing_OperationBitmap)) {
            const auto& bitmapGroup = static_cast<const Drawing_OperationBitmap&>(group);
            const auto* bitmap = dynamic_cast<const OperationBitmap*>(op);
            const bool bitmapShown = bitmap && bitmapGroup.GetBitmapDrawing().IsVisible();
            // The bitmap group counts its items by hand, since shown and items differ here: with
            // the bitmap alone visible, shown grows by one and items by two.
            shown += int(bitmapShown) + int(group.GetZGridDrawing().IsVisible()) +
                     int(group.GetToolpathDrawing().IsVisible());
            // A shown bitmap brings its toolpath into the shares whether
            // that is shown or not.
            if (bitmapShown) {
                // Widened before the multiplication: 50000 x 50000 pixels is 2.5 billion, more
                // than a 32-bit int holds.
                items.push_back({std::int64_t(bitmap->GetBitmapWidth()) * bitmap->GetBitmapHeight()});
                items.push_back({moves});
            }
        }
    }
    return PerItemLimit(budget, shown, items);
}

// Draws the lit, filled mesh in one run of triangles. It needs a visible item, a part and at least
// one facet. Lighting and two-sided mode are switched off again at the end, because with lighting
// on GL would take colours from the material and ignore the plain ones of lines and points drawn
// later.
void DrawGeometryRendered(const Drawing_Scene& scene, bool fast, std::int64_t limit)
{
    const Drawing_GeometryRendered& item = scene.GetGeometryRenderedDrawing();
    const Geometry* mesh = MeshOf(scene);
    const Part* part = scene.GetPart();
    if (!item.IsVisible() || !mesh || !part || mesh->GetNumberOfFacets() == 0)
        return;
    const KxProject& project = *part->GetProject();
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    const bool twoSided = !project.GetSkipBackfaces();
    // Each mirrored axis turns the winding of the triangles round, and two of them cancel out: X
    // alone reverses, X and Y together do not. It matters only in two-sided lighting, where GL
    // picks the side by the winding.
    const bool reversed =
        twoSided && ((int(part->GetMirrorX()) + int(part->GetMirrorY()) + int(part->GetMirrorZ())) % 2 == 1);
    g.PushMatrix();
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.ShadeModel(GL_FLAT);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
    if (twoSided)
        g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    float normal[4], inverse[4];
    const ColorRef color = prefs.GetColorGeometryRendered();
    ColorToGL(normal, color);
    // The complement of each colour channel: 0x204060 becomes 0xDFBF9F. Masking the top byte keeps
    // the subtraction from going below zero.
    ColorToGL(inverse, 0xFFFFFF - (color & 0xFFFFFF));
    g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, normal);
    const Point3D c = CentreOf(*part);
    const std::int64_t n = mesh->GetNumberOfFacets();
    const bool downward = item.GetShowDownwardFaces();
    const bool flip = project.GetFlipNormals();
    bool inverted = false;
    Facet f, fn;
    g.Begin(GL_TRIANGLES);
    MeshDecimation::For(n, fast, limit).ForEach(n, [&](std::int64_t i) {
        // An interrupted draw skips the remaining facets one by one instead of leaving the
        // function, so End and the state resets below are still reached.
        if (!KeepDrawing())
            return;
        part->GetTransformedFacet(i, f);
        part->GetTransformedFacetNormal(i, fn);
        if (downward) {
            // Flipped normals turn the test round: a facet with normal z of -0.5 counts as
            // downward, but not when the project flips its normals.
            const bool down = flip ? fn.normal.z > -0.0001 : fn.normal.z < -0.0001;
            // The material is sent only when the direction changes from the previous drawn facet.
            // inverted starts as false to match the normal colour set before Begin; GL allows
            // material changes between Begin and End.
            if (down != inverted) {
                g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, down ? inverse : normal);
                inverted = down;
            }
        }
        g.Normal3d(fn.normal.x, fn.normal.y, fn.normal.z);
        for (int k = 0; k < 3; ++k) {
            // Reversed order runs 2, 1, 0, which restores the winding that the mirroring turned
            // round.
            const Point3D& v = f.vertex[reversed ? 2 - k : k];
            g.Vertex3d(v.x - c.x, v.y - c.y, v.z - c.z);
        }
    });
    g.End();
    g.Disable(GL_LIGHTING);
    g.Disable(GL_LIGHT0);
    if (twoSided)
        g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    g.ShadeModel(GL_FLAT);
    g.PopMatrix();
    g.Flush();
}

// Draws the triangles as lines, preceded by a filled pass in the background colour when hidden
// lines are to vanish and the shaded mesh is not there to cover them. Both passes use the same
// facets and the same limit.
void DrawGeometryWireframe(const Drawing_Scene& scene, bool fast, std::int64_t limit)
{
    const Drawing_GeometryWireframe& item = scene.GetGeometryWireframeDrawing();
    const Geometry* mesh = MeshOf(scene);
    const Part* part = scene.GetPart();
    if (!item.IsVisible() || !mesh || !part || mesh->GetNumberOfFacets() == 0)
        return;
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    std::int64_t n = mesh->GetNumberOfFacets();
    // A fast draw takes the first n facets in mesh order and does not spread them over the mesh as
    // the shaded drawing's decimation may.
    if (fast)
        n = std::min(n, UsableLimit(limit));
    const Point3D c = CentreOf(*part);
    Facet f, fn;
    auto triangles = [&] {
        g.Begin(GL_TRIANGLES);
        // KeepDrawing stands in the loop condition, so an interrupted draw still closes the Begin
        // with End.
        for (std::int64_t i = 0; i < n && KeepDrawing(); ++i) {
            part->GetTransformedFacet(i, f);
            part->GetTransformedFacetNormal(i, fn);
            g.Normal3d(fn.normal.x, fn.normal.y, fn.normal.z);
            for (const Point3D& v : f.vertex)
                g.Vertex3d(v.x - c.x, v.y - c.y, v.z - c.z);
        }
        g.End();
    };
    // Without the shaded mesh, hidden lines are hidden by a surface in the
    // background colour that only fills the depth buffer's view of it.
    if (item.GetRemoveHiddenLines() && !scene.GetGeometryRenderedDrawing().IsVisible()) {
        SetColor(prefs.GetColorBackground());
        g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        triangles();
    }
    // Fog comes on only after the filling pass, so that the hiding surface keeps the exact
    // background colour.
    if (prefs.GetUseFog())
        g.Enable(GL_FOG);
    SetColor(prefs.GetColorGeometryWireframe());
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    triangles();
    if (prefs.GetUseFog())
        g.Disable(GL_FOG);
}

// A mesh without points just gives an empty Begin and End pair. A fast draw stops after the first
// points up to the limit, and fog is enabled for the points alone.
void DrawGeometryPoints(const Drawing_Scene& scene, bool fast, std::int64_t limit)
{
    const Geometry* mesh = MeshOf(scene);
    const Part* part = scene.GetPart();
    if (!scene.GetGeometryPointsDrawing().IsVisible() || !mesh || !part)
        return;
    const Preferences& prefs = *ThePreferences();
    const auto& g = gl();
    std::int64_t n = mesh->GetNumberOfPoints();
    if (fast)
        n = std::min(n, UsableLimit(limit));
    const Point3D c = CentreOf(*part);
    SetColor(prefs.GetColorGeometryPoints());
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (prefs.GetUseFog())
        g.Enable(GL_FOG);
    Point3D v;
    g.Begin(GL_POINTS);
    for (std::int64_t i = 0; i < n && KeepDrawing(); ++i) {
        part->GetTransformedPoint(i, v);
        g.Vertex3d(v.x - c.x, v.y - c.y, v.z - c.z);
    }
    g.End();
    if (prefs.GetUseFog())
        g.Disable(GL_FOG);
}

// Hands the view two sizes: the diagonal of the part alone and that of all there is to see.
// DrawScene uses the answer as the depth of the scene. Without a part both sizes are 0.
double SceneViewScale(Drawing_Scene& scene)
{
    SceneView& view = scene.GetView();
    const Part* part = scene.GetPart();
    if (!part)
        return view.GetViewScale(0.0, 0.0);
    BoundingBox extent;
    part->GetSceneBox(extent, true, true, true);
    double d1 = extent.IsValid() ? extent.DiagonalLength() : 0.0;
    if (scene.GetWorkingAreaDrawing().IsVisible() && part->GetMachine()) {
        const MillingMachine& m = *part->GetMachine();
        const double x = m.GetWorkingAreaXSize(), y = m.GetWorkingAreaYSize(), z = m.GetWorkingAreaZSize();
        // A visible working area can only enlarge the extent: 300 x 400 x 0 has the diagonal 500
        // and counts if the part's extent is smaller.
        d1 = std::max(d1, std::sqrt(x * x + y * y + z * z));
    }
    return view.GetViewScale(PartDiagonal(*part), d1);
}

// Bundles the toolpath with the point its movements are counted from and the rotary mapping. The
// toolpath may be null, which callers that need it check; PlaceSimulation uses the origin only.
ToolpathSource ToolpathSourceOf(Operation& operation)
{
    ToolpathSource source;
    source.toolpath = operation.GetToolpath();
    Point3D& o = source.origin;
    // Only the low corner is wanted, so the pointers for the high one are null.
    operation.GetZGridExtent(&o.x, &o.y, &o.z, nullptr, nullptr, nullptr, false);
    const Part* part = operation.GetPart();
    if (operation.IsRotaryStrategy() && part) {
        // Polar movements are counted from the corner of the area the rays
        // cover, in the part's frame; the scene draws that frame about the
        // part centre, as it draws the polar grid.
        Point3D centre;
        part->GetCentre(&centre.x, &centre.y, &centre.z);
        o.x += centre.x;
        o.y += centre.y;
        o.z += centre.z;
    }
    // Movements are tool-centre positions, counted from the tool-centre
    // grid, which starts half a cutter before the Z-grid.
    if (!operation.UsesStrategyAngle() && !operation.IsRotaryStrategy() && part && !part->UsesRotationAxis()) {
        double zx, zy, gx, gy;
        operation.GetZGridOrigin(&zx, &zy, false, false);
        operation.GetGridOrigin(&gx, &gy, false, false);
        o.x += gx - zx;
        o.y += gy - zy;
    }
    source.rotary = RotaryMappingOf(operation);
    return source;
}

// Adds nothing and answers 0 without a part or a toolpath, and also while the project is
// calculating, since the toolpath may then be changing.
int ExportOperationToolpathPoints(Operation& operation, std::vector<ToolpathPoint>& points)
{
    const Part* part = operation.GetPart();
    if (!part || (part->GetProject() && part->GetProject()->IsCalculating()) || !operation.GetToolpath())
        return 0;
    ToolpathSource source = ToolpathSourceOf(operation);
    // A picture wrapped round the axis has its heights as radii.
    if (part->UsesRotationAxis() && typeid(operation) == typeid(OperationBitmap))
        source.origin.z = 0.0;
    const BoundingBox box = part->GetPartBox();
    return ExportToolpathPoints3D(source, Point3D(box.CentreX(), box.CentreY(), box.CentreZ()), points);
}

// Drawing asks for the centre because the scene is drawn about it; the export passes false and
// leaves the source's centre at its default. Without a part only the toolpath is filled in.
Toolpath2DSource Toolpath2DSourceOf(Operation2D& operation, bool withCentre)
{
    Toolpath2DSource source;
    source.toolpath = operation.GetToolpath();
    if (const Part* part = operation.GetPart()) {
        Point3D& t = source.translation;
        part->GetTranslation(&t.x, &t.y, &t.z);
        if (withCentre)
            source.centre = CentreOf(*part);
        source.rotary = part->UsesRotationAxis();
    }
    return source;
}

int ExportOperation2DToolpathPoints(Operation2D& operation, std::vector<ToolpathPoint>& points)
{
    if (!operation.GetToolpath())
        return 0;
    return ExportToolpathPoints2D(Toolpath2DSourceOf(operation, false), points);
}

namespace {

// GL applies the transform issued last to a vertex first: the scene is scaled, turned about X,
// then Y, then Z, and only then panned and pushed back. Panning therefore moves along the screen
// whatever the rotation. Half the depth puts the scene's origin in the middle of the range: a
// depth of 200 moves it to -100.
void ApplyViewTransform(SceneView& view, double depth, double partDiagonal)
{
    const auto& g = gl();
    g.Translated(view.panningX, view.panningY, -0.5 * depth);
    g.Rotated(view.rotationZ, 0.0, 0.0, 1.0);
    g.Rotated(view.rotationY, 0.0, 1.0, 0.0);
    g.Rotated(view.rotationX, 1.0, 0.0, 0.0);
    const double scale = view.UpdateScale(partDiagonal);
    g.Scaled(scale, scale, scale);
}

bool ProjectCalculating(const Drawing_Scene& scene)
{
    const Part* part = scene.GetPart();
    return part && part->GetProject() && part->GetProject()->IsCalculating();
}

// Tells whether a calculation is worth starting for this group: with none of these drawings
// visible there is nothing for it to show.
bool AnyResultShown(const Drawing_Operation_Base& group)
{
    return group.GetZGridDrawing().IsVisible() || group.GetRenderedZGridDrawing().IsVisible() ||
           group.GetToolpathDrawing().IsVisible() || group.GetSimulationDrawing().IsVisible();
}

// Brings a shown group's outdated results up to date before they are drawn.
// Returns false when the group draws nothing this time; result then holds
// what the scene draw answers for it.
bool CalculateForDraw(const Drawing_Scene& scene, Drawing_Operation_Base& group, Operation& operation, int& result)
{
    result = kCalculationDone;
    // True here does not promise fresh results. The caller tests for a running calculation again,
    // and DrawResults leaves out whatever is marked as modified.
    if (ProjectCalculating(scene) || CalculationSuspended.load() || !AnyResultShown(group))
        return true;
    // A calculation cancelled or failed since the last draw is not taken up
    // again at once: this draw only forgets it.
    if (operation.GetLastResult() != kCalculationDone) {
        operation.SetLastResult(kCalculationDone);
        return false;
    }
    // With neither toolpath nor simulation visible, the Z-grid alone is asked for.
    const bool gridOnly = !group.GetToolpathDrawing().IsVisible() && !group.GetSimulationDrawing().IsVisible();
    const int answer = operation.CalculateToolpaths(gridOnly);
    if (answer == kCalculationDone)
        return true;
    // This draw has now dealt with the answer. Left in place, it would make the next draw return
    // at the check above without calculating.
    operation.SetLastResult(kCalculationDone);
    // A cancel leaves the drawings switched on and result at kCalculationDone, so the caller
    // reports no failure and the following draw may start the calculation again.
    if (answer == kCalculationCancelled)
        return false;
    // A calculation that keeps failing must not be started again by every
    // redraw, each time with its message: its results leave this view.
    group.ShowResults(false);
    result = answer;
    return false;
}

// Null for a grid that is missing, outdated or empty, so a caller needs a single test before
// drawing it.
const OperationZGrid* UpToDateGrid(const Operation& operation)
{
    const OperationZGrid* grid = operation.GetZGrid();
    return grid && !grid->IsModified() && grid->GetRowCount() > 0 ? grid : nullptr;
}

// The shaded and the wire Z-grid and the toolpath of a 3D or bitmap group.
int DrawResults(const Drawing_Scene& scene, const Drawing_Operation_Base& group, Operation& operation, int c,
                bool fast, std::int64_t limit)
{
    // Grid and toolpath are judged separately: a missing or outdated grid does not keep a valid
    // toolpath from being drawn.
    if (const OperationZGrid* grid = UpToDateGrid(operation)) {
        const GridPlacement at = ZGridPlacementOf(operation);
        if (group.GetRenderedZGridDrawing().IsVisible())
            DrawZGridRendered(*grid, at, c, fast, limit);
        if (group.GetZGridDrawing().IsVisible())
            DrawZGridWire(*grid, at, c, fast, limit);
    }
    Toolpath3D_Base* toolpath = operation.GetToolpath();
    if (!group.GetToolpathDrawing().IsVisible() || !toolpath || toolpath->IsModified())
        return 0;
    const double marker = CutterMarkerSize(scene.GetView().sceneDiagonal, scene.GetView().zooming);
    // Only a failed cutter marker is passed on as a failure; any other answer of DrawToolpath
    // becomes 0, so it cannot take the place of a later group's failure in DrawScene.
    return DrawToolpath(ToolpathSourceOf(operation), c, fast, limit, marker) == kSceneDrawMarkerFailed
               ? kSceneDrawMarkerFailed
               : 0;
}

// Calculates first, then draws. A group that is hidden or has no Operation behind it answers 0.
int DrawOperationGroup(Drawing_Scene& scene, int index, bool fast, std::int64_t limit)
{
    Drawing_Operation_Base& group = scene.GetOperationDrawing(index);
    auto* operation = dynamic_cast<Operation*>(group.GetOperation());
    if (!group.IsVisible() || !operation)
        return 0;
    int result;
    if (!CalculateForDraw(scene, group, *operation, result))
        return result;
    // CalculateForDraw also returns true while a calculation is running, so this test is what
    // keeps the results from being read at that time.
    if (ProjectCalculating(scene))
        return 0;
    // The index modulo 4 repeats after four groups: groups 1 and 5 are drawn with the same value.
    return DrawResults(scene, group, *operation, index % 4, fast, limit);
}

// Like DrawOperationGroup, with the bitmap's relief in addition. The relief does not depend on
// calculated results, so it is drawn even when the calculation failed or is still running.
int DrawBitmapGroup(Drawing_Scene& scene, int index, bool fast, bool alwaysBitmaps, std::int64_t limit)
{
    auto& group = static_cast<Drawing_OperationBitmap&>(scene.GetOperationDrawing(index));
    auto* operation = dynamic_cast<OperationBitmap*>(group.GetOperation());
    const Part* part = scene.GetPart();
    if (!operation || !part)
        return 0;
    // On the rotation axis the picture wraps round a cylinder that must
    // have a radius.
    if (part->UsesRotationAxis() && operation->GetCylinderRadius() < 1e-4)
        return 0;
    if (!group.IsVisible()) {
        // A hidden group can still show its relief, but only when the caller asks for bitmaps at
        // all times and the bitmap itself is switched on.
        if (alwaysBitmaps && group.GetBitmapDrawing().IsVisible())
            DrawBitmapRelief(*operation, fast, limit);
        return 0;
    }
    int result;
    const bool drawResults = CalculateForDraw(scene, group, *operation, result);
    if (group.GetBitmapDrawing().IsVisible())
        DrawBitmapRelief(*operation, fast, limit);
    // The answer is held back until the relief has been drawn.
    if (!drawResults)
        return result;
    if (ProjectCalculating(scene))
        return 0;
    return DrawResults(scene, group, *operation, index % 4, fast, limit);
}

// Works out where the simulated block lies and draws it. The part must exist, which
// DrawSimulationOfGroup has checked before.
void PlaceSimulation(Drawing_Scene& scene, int index, Operation& operation, bool fast, std::int64_t limit,
                     bool asFarAsStamped)
{
    const Point3D origin = ToolpathSourceOf(operation).origin;
    SegmentBox box;
    // A bitmap operation is simulated in its own segment, any other in the segment of the part.
    if (typeid(operation) == typeid(OperationBitmap))
        operation.GetSegmentBox(box);
    else
        box = scene.GetPart()->GetSegment();
    // The bottom of the block is given relative to the toolpath's origin: a minZ of -20 with an
    // origin at -5 gives -15.
    DrawSimulation(scene.GetOperationDrawing(index).GetSimulationDrawing(), operation, origin, box.minZ - origin.z,
                   index % 4, fast, limit, asFarAsStamped);
}

// Draws nothing for parts on a rotation axis. There are two ways through: during a run it looks at
// a paused simulation without calculating, otherwise it brings the simulation up to date first.
void DrawSimulationOfGroup(Drawing_Scene& scene, int index, bool fast, std::int64_t limit)
{
    Drawing_Operation_Base& group = scene.GetOperationDrawing(index);
    auto* operation = dynamic_cast<Operation*>(group.GetOperation());
    const Part* part = scene.GetPart();
    if (!operation || !part || !group.IsVisible() || part->UsesRotationAxis())
        return;
    if (ProjectCalculating(scene)) {
        // The run changes the operation and its drawings as it stamps: only
        // a run the user holds paused is drawn, as far as it has got, and
        // it goes on only once the drawing is done.
        if (const SimulationZGrid* sim = operation->GetSimulationZGrid())
            sim->ReadWhilePaused([&] { PlaceSimulation(scene, index, *operation, fast, limit, true); });
        return;
    }
    if (!group.GetSimulationDrawing().IsVisible())
        return;
    operation->CalculateSimulation();
    // Tested again because the state may have changed during CalculateSimulation; the simulation
    // must not be read while a run is writing it.
    if (ProjectCalculating(scene))
        return;
    PlaceSimulation(scene, index, *operation, fast, limit, false);
}

// The outlines and the toolpath of a 2D group. A calculation that the draw
// started and that did not succeed hides the group's calculated drawings,
// so that the next draw does not start it again; its outlines are still
// drawn.
int Draw2DGroup(Drawing_Scene& scene, int index, bool fast, std::int64_t limit)
{
    auto& group = static_cast<Drawing_Operation2D&>(scene.GetOperationDrawing(index));
    auto* operation = dynamic_cast<Operation2D*>(group.GetOperation());
    if (!group.IsVisible() || !operation)
        return 0;
    int result = 0;
    if (!ProjectCalculating(scene) && !CalculationSuspended.load() && AnyResultShown(group)) {
        const bool gridOnly = !group.GetToolpathDrawing().IsVisible() && !group.GetSimulationDrawing().IsVisible();
        result = operation->CalculateToolpaths(gridOnly);
        // ShowResults has to come before the drawing below, which reads the visibility again.
        if (result != 0)
            group.ShowResults(false);
    }
    if (group.GetContourDrawing().IsVisible())
        DrawContour2D(*operation, fast, limit);
    // Left only after the outlines were drawn. With calculation suspended the answer is 0, and
    // neither toolpath nor grid is drawn.
    if (result != 0 || ProjectCalculating(scene) || CalculationSuspended.load())
        return result;
    Toolpath2D* toolpath = operation->GetToolpath();
    if (group.GetToolpathDrawing().IsVisible() && toolpath && !toolpath->IsModified()) {
        const double marker = CutterMarkerSize(scene.GetView().sceneDiagonal, scene.GetView().zooming);
        if (DrawToolpath2D(Toolpath2DSourceOf(*operation, true), index % 4, fast, limit, marker) ==
            kSceneDrawMarkerFailed)
            return kSceneDrawMarkerFailed;
    }
    // The projection grid may be missing, outdated or empty, and none of these counts as a
    // failure.
    const OperationZGrid* grid = operation->GetProjectionGrid();
    if (!grid || grid->IsModified() || grid->GetRowCount() == 0 || grid->GetColumnCount() == 0 ||
        !operation->IsValid())
        return 0;
    const GridPlacement at = ProjectionGridPlacementOf(*operation);
    if (group.GetRenderedZGridDrawing().IsVisible())
        DrawZGridRendered(*grid, at, index % 4, fast, limit);
    if (group.GetZGridDrawing().IsVisible())
        DrawZGridWire(*grid, at, index % 4, fast, limit);
    return 0;
}

// Compares exact types, so a class derived from one of these two would not match. It selects the
// groups that have a simulation and an operation segment drawn by DrawScene.
bool IsMillingGroup(const Drawing_Operation_Base& group)
{
    return typeid(group) == typeid(Drawing_Operation) || typeid(group) == typeid(Drawing_OperationBitmap);
}

void DrawOperationSegments(const Drawing_Scene& scene)
{
    for (int i = 0; i < scene.GetOperationDrawingCount(); ++i)
        if (IsMillingGroup(scene.GetOperationDrawing(i)))
            DrawOperationSegment(scene, i);
}

} // namespace

// The order of the steps matters: limit and view transform first, then the mesh, the groups, the
// simulations and at last the segments. The answer is 0 or the first group's failure; later groups
// are drawn all the same.
int DrawScene(Drawing_Scene& scene, bool fast, bool alwaysBitmaps)
{
    // Leaves before any GL call, so the mesh is not touched while it is being loaded.
    if (GeometryLoadInProgress)
        return 0;
    // Taken once, before any group calculates, so that all items of this draw share the same limit
    // even if a calculation changes their sizes.
    const std::int64_t limit = ScenePerItemLimit(scene);
    const Part* part = scene.GetPart();
    const auto& g = gl();
    g.PushMatrix();
    g.LoadIdentity();
    const double depth = SceneViewScale(scene);
    g.Fogf(GL_FOG_START, 0.0f);
    // Fog reaches its full strength at the depth of the scene, so its range grows and shrinks with
    // the view.
    g.Fogf(GL_FOG_END, static_cast<float>(depth));
    ApplyViewTransform(scene.GetView(), depth, part ? PartDiagonal(*part) : 0.0);
    int result = 0;
    if (part) {
        // A fast draw may leave out much of the mesh; the box still shows the part's full extent,
        // unless the segment is visible.
        if (fast && !scene.GetSegmentDrawing().IsVisible())
            DrawWireBox(kPartBoundingBoxColor, part->GetPartBox(), CentreOf(*part));
        // Hidden-line removal without the shaded mesh needs the wireframe's
        // own depth surface first.
        if (scene.GetGeometryWireframeDrawing().GetRemoveHiddenLines() &&
            !scene.GetGeometryRenderedDrawing().IsVisible()) {
            DrawGeometryWireframe(scene, fast, limit);
            DrawGeometryRendered(scene, fast, limit);
        } else {
            DrawGeometryRendered(scene, fast, limit);
            DrawGeometryWireframe(scene, fast, limit);
        }
        DrawOriginOrientator(scene);
        DrawGeometryPoints(scene, fast, limit);
        DrawWorkingArea(scene);
        // Every group draws what it can; the first failure is the answer.
        for (int i = 0; i < scene.GetOperationDrawingCount(); ++i) {
            const Drawing_Operation_Base& group = scene.GetOperationDrawing(i);
            int r = 0;
            if (typeid(group) == typeid(Drawing_Operation))
                r = DrawOperationGroup(scene, i, fast, limit);
            else if (typeid(group) == typeid(Drawing_OperationBitmap))
                r = DrawBitmapGroup(scene, i, fast, alwaysBitmaps, limit);
            else if (typeid(group) == typeid(Drawing_Operation2D))
                r = Draw2DGroup(scene, i, fast, limit);
            // Keeps the first answer other than 0: for 0, 5, 3 the result is 5.
            if (result == 0)
                result = r;
        }
        // A second pass over the groups, so that the simulations follow the results of all groups
        // and not just their own.
        for (int i = 0; i < scene.GetOperationDrawingCount(); ++i)
            if (IsMillingGroup(scene.GetOperationDrawing(i)))
                DrawSimulationOfGroup(scene, i, fast, limit);
        // A translucent part segment goes last, so that it blends over the
        // operation segments.
        const bool translucentPart = scene.GetSegmentDrawing().IsTranslucent();
        if (!translucentPart)
            DrawPartSegment(scene);
        DrawOperationSegments(scene);
        if (translucentPart)
            DrawPartSegment(scene);
    }
    g.PopMatrix();
    g.Flush();
    g.Finish();
    return result;
}

// Draws the axes into a small corner of the window with a viewport of its own. The viewport stays
// as set here on return, so whatever draws next has to set the one it needs.
void DrawOrientatorOverlay(const Drawing_Scene& scene, int width, int height, int pixels, int x, int y)
{
    if (!scene.GetOrientatorDrawing().IsVisible())
        return;
    const auto& g = gl();
    SetGLViewport(x, y, width, height, -pixels, 0.0);
    const double size = pixels;
    const SceneView& view = scene.GetView();
    g.PushMatrix();
    g.LoadIdentity();
    // Integer halves: for a width of 800 and 100 pixels the shift in X is 50 - 400 = -350.
    g.Translated(pixels / 2 - width / 2, pixels / 2 - height / 2, size / 2.0);
    // The same turns in the same order as in ApplyViewTransform, so the axes follow the scene.
    // Panning and scale are left out, which keeps them in place and at a constant size.
    g.Rotated(view.rotationZ, 0.0, 0.0, 1.0);
    g.Rotated(view.rotationY, 0.0, 1.0, 0.0);
    g.Rotated(view.rotationX, 1.0, 0.0, 0.0);
    DrawOrientator(size, 0.0, 0.0, 0.0, 0, true);
    g.PopMatrix();
    g.Flush();
    g.Finish();
}

} // namespace kx
