#include "drawing/SceneDrawing.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "calc/Toolpath3D_Base.h"
#include "drawing/Drawing_Box.h"
#include "drawing/DrawingBudget.h"
#include "drawing/Drawing_Orientator.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "drawing/SceneView.h"
#include "geometry/BoundingBox.h"
#include "geometry/Geometry.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

const Geometry* MeshOf(const Drawing_Scene& scene)
{
    const Part* part = scene.GetPart();
    return part && part->GetProject() ? part->GetProject()->GetGeometry() : nullptr;
}

Point3D CentreOf(const Part& part)
{
    Point3D c;
    part.GetCentre(&c.x, &c.y, &c.z);
    return c;
}

double PartDiagonal(const Part& part)
{
    BoundingBox box;
    part.GetSceneBox(box, false, false, false);
    return box.IsValid() ? box.DiagonalLength() : 0.0;
}

} // namespace

std::int64_t ScenePerItemLimit(const Drawing_Scene& scene)
{
    const std::int64_t budget = ThePreferences()->GetDynamicDrawingValue();
    const Geometry* mesh = MeshOf(scene);
    const std::int64_t facets = mesh ? mesh->GetNumberOfFacets() : 0;
    const std::int64_t points = mesh ? mesh->GetNumberOfPoints() : 0;
    int shown = 0;
    std::vector<BudgetItem> items;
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
        const auto* op = dynamic_cast<const Operation*>(group.GetOperation());
        const std::int64_t moves = op && op->GetToolpath() ? op->GetToolpath()->GetMovementCount() : 0;
        if (typeid(group) == typeid(Drawing_Operation)) {
            add(group.GetRenderedZGridDrawing().IsVisible(), BudgetItem::kUnsized);
            add(group.GetZGridDrawing().IsVisible(), BudgetItem::kUnsized);
            add(group.GetToolpathDrawing().IsVisible(), moves);
        } else if (typeid(group) == typeid(Drawing_OperationBitmap)) {
            const auto& bitmapGroup = static_cast<const Drawing_OperationBitmap&>(group);
            // The bitmap's own size joins when the bitmap operations draw
            // here; until then it counts as one large item.
            add(bitmapGroup.GetBitmapDrawing().IsVisible(), BudgetItem::kUnsized);
            add(group.GetZGridDrawing().IsVisible(), BudgetItem::kUnsized);
            add(group.GetToolpathDrawing().IsVisible(), moves);
        }
    }
    return PerItemLimit(budget, shown, items);
}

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
        part->GetTransformedFacet(i, f);
        part->GetTransformedFacetNormal(i, fn);
        if (downward) {
            const bool down = flip ? fn.normal.z > -0.0001 : fn.normal.z < -0.0001;
            if (down != inverted) {
                g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, down ? inverse : normal);
                inverted = down;
            }
        }
        g.Normal3d(fn.normal.x, fn.normal.y, fn.normal.z);
        for (int k = 0; k < 3; ++k) {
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

double SceneViewScale(const Drawing_Scene& scene, SceneView& view)
{
    const Part* part = scene.GetPart();
    if (!part)
        return view.GetViewScale(0.0, 0.0);
    BoundingBox extent;
    part->GetSceneBox(extent, true, true, true);
    double d1 = extent.IsValid() ? extent.DiagonalLength() : 0.0;
    if (scene.GetWorkingAreaDrawing().IsVisible() && part->GetMachine()) {
        const MillingMachine& m = *part->GetMachine();
        const double x = m.GetWorkingAreaXSize(), y = m.GetWorkingAreaYSize(), z = m.GetWorkingAreaZSize();
        d1 = std::max(d1, std::sqrt(x * x + y * y + z * z));
    }
    return view.GetViewScale(PartDiagonal(*part), d1);
}

int DrawScene(const Drawing_Scene& scene, SceneView& view, bool fast)
{
    if (GeometryLoadInProgress)
        return 0;
    const std::int64_t limit = ScenePerItemLimit(scene);
    const auto& g = gl();
    g.PushMatrix();
    g.LoadIdentity();
    const double depth = SceneViewScale(scene, view);
    g.Fogf(GL_FOG_START, 0.0f);
    g.Fogf(GL_FOG_END, static_cast<float>(depth));
    view.ApplyTranslation(depth);
    view.ApplyRotation();
    view.ApplyScale(scene.GetPart() ? PartDiagonal(*scene.GetPart()) : 0.0);
    DrawGeometryRendered(scene, fast, limit);
    // Opaque part segment after the mesh; its translucent faces are not
    // drawn yet.
    DrawPartSegment(scene);
    g.PopMatrix();
    g.Flush();
    g.Finish();
    return 0;
}

void DrawOrientatorOverlay(const Drawing_Scene& scene, const SceneView& view, int width, int height)
{
    if (!scene.GetOrientatorDrawing().IsVisible())
        return;
    const auto& g = gl();
    SetGLViewport(0, 0, width, height, -80.0, 0.0);
    const double size = 80.0;
    g.PushMatrix();
    g.LoadIdentity();
    g.Translated(40 - width / 2, 40 - height / 2, size / 2.0);
    view.ApplyRotation();
    DrawOrientator(size, 0.0, 0.0, 0.0, 0, true);
    g.PopMatrix();
    g.Flush();
    g.Finish();
}

} // namespace kx
