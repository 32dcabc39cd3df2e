// The view sections of the project file: what each of a part's four views
// shows and from where, and which drawings of each operation it shows.
#include <algorithm>
#include <string>
#include <typeinfo>

#include "common/NumberText.h"
#include "files/File_KxProject.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Part.h"

namespace kx {

namespace {

// The section name ties a view's settings to its position: part 0, view 2 gives "Part0 View2".
// WriteView and ReadView both build it here and append " Operation" and an index for the drawings,
// so a change of the format makes existing sections unreachable.
std::string ViewSection(int partIndex, int viewIndex)
{
    return "Part" + std::to_string(partIndex) + " View" + std::to_string(viewIndex);
}

// The drawing kinds by their exact class: a bitmap drawing is a 3D drawing
// by inheritance but keeps its own keys.
bool Is3DDrawing(const Drawing_Operation_Base& drawing)
{
    // typeid on a reference to a polymorphic object yields its dynamic class, so a derived drawing
    // compares unequal. A dynamic_cast would let the bitmap drawing through as well.
    return typeid(drawing) == typeid(Drawing_Operation);
}

} // namespace

// Both indexes must name an existing part and view, because the results are dereferenced straight
// away. The view section is filled first, then either the default flags or the sections of the
// operation drawings; the result is true on both ways out.
bool File_KxProject::WriteView(int partIndex, int viewIndex)
{
    Drawing_Scene& scene = *project->GetPart(partIndex)->GetDrawingScene(viewIndex);
    const std::string section = ViewSection(partIndex, viewIndex);
    PutText(section, "Name", scene.GetName());
    PutBool(section, "ShowName", scene.GetTitleDrawing().IsVisible());
    PutBool(section, "ShowOrientator", scene.GetOrientatorDrawing().IsVisible());
    PutBool(section, "ShowOriginOrientator", scene.GetOriginOrientatorDrawing().IsVisible());
    PutBool(section, "ShowGeometryWireframe", scene.GetGeometryWireframeDrawing().IsVisible());
    PutBool(section, "RemoveHiddenLines", scene.GetGeometryWireframeDrawing().GetRemoveHiddenLines());
    PutBool(section, "ShowGeometryRendered", scene.GetGeometryRenderedDrawing().IsVisible());
    PutBool(section, "ShowDownwardFaces", scene.GetGeometryRenderedDrawing().GetShowDownwardFaces());
    PutBool(section, "ShowGeometryPoints", scene.GetGeometryPointsDrawing().IsVisible());
    PutBool(section, "ShowSegment", scene.GetSegmentDrawing().IsVisible());
    PutBool(section, "ShowSegmentTranslucent", scene.GetSegmentDrawing().IsTranslucent());
    // A scene without operation drawings has no first one to describe.
    if (scene.GetOperationDrawingCount() > 0 && Is3DDrawing(scene.GetOperationDrawing(0))) {
        // The exact class was tested just before, which is what makes the static_cast valid. These
        // two keys describe the view by its first operation only; with a 2D or bitmap drawing in
        // first place they are not written here.
        const auto& first = static_cast<const Drawing_Operation&>(scene.GetOperationDrawing(0));
        PutBool(section, "ShowSubsegments", first.GetSegmentDrawing().IsVisible());
        PutBool(section, "ShowSubsegmentTranslucent", first.GetSegmentDrawing().IsTranslucent());
    }
    PutBool(section, "ShowWorkingArea", scene.GetWorkingAreaDrawing().IsVisible());
    PutDouble(section, "RotationX", scene.GetRotationX());
    PutDouble(section, "RotationY", scene.GetRotationY());
    PutDouble(section, "RotationZ", scene.GetRotationZ());
    PutDouble(section, "PanningX", scene.GetPanningX());
    PutDouble(section, "PanningY", scene.GetPanningY());
    PutDouble(section, "Zooming", scene.GetZooming());

    // The default project is finished here: its four default flags go into the view section
    // itself, and no operation sections follow. ReadView returns at the same point, so the two
    // branches have to keep the same keys.
    if (IsDefaultProject()) {
        PutBool(section, "ShowSubsegments", scene.defaultShowSubsegments);
        PutBool(section, "ShowSubsegmentTranslucent", scene.defaultShowSubsegmentTranslucent);
        PutBool(section, "Show2DContours", scene.defaultShow2DContours);
        PutBool(section, "ShowBitmaps", scene.defaultShowBitmaps);
        return true;
    }
    for (int i = 0; i < scene.GetOperationDrawingCount(); ++i) {
        // The index is the drawing's position in the scene, for example "Part0 View1 Operation2"
        // for the third one. ReadView finds a drawing's settings by that position alone, so the
        // order of the drawings has to survive saving and loading.
        const std::string operationSection = section + " Operation" + std::to_string(i);
        const Drawing_Operation_Base& drawing = scene.GetOperationDrawing(i);
        if (Is3DDrawing(drawing)) {
            const auto& d = static_cast<const Drawing_Operation&>(drawing);
            PutBool(operationSection, "ShowSubsegments", d.GetSegmentDrawing().IsVisible());
            PutBool(operationSection, "ShowSubsegmentTranslucent", d.GetSegmentDrawing().IsTranslucent());
        } else if (typeid(drawing) == typeid(Drawing_Operation2D)) {
            const auto& d = static_cast<const Drawing_Operation2D&>(drawing);
            PutBool(operationSection, "Show2DContours", d.GetContourDrawing().IsVisible());
        } else if (typeid(drawing) == typeid(Drawing_OperationBitmap)) {
            const auto& d = static_cast<const Drawing_OperationBitmap&>(drawing);
            PutBool(operationSection, "ShowBitmaps", d.GetBitmapDrawing().IsVisible());
            PutBool(operationSection, "ShowSubsegments", d.GetSegmentDrawing().IsVisible());
            PutBool(operationSection, "ShowSubsegmentTranslucent", d.GetSegmentDrawing().IsTranslucent());
        }
    }
    return true;
}

// Returns 0 once the settings are applied, or kProjectTooOld. The last argument of the getters is
// the value for a key that the section lacks.
int File_KxProject::ReadView(int partIndex, int viewIndex, const std::string& version)
{
    Part* part = project->GetPart(partIndex);
    Drawing_Scene& scene = *part->GetDrawingScene(viewIndex);
    // The default part's four views all take the settings of view 0.
    const std::string section = ViewSection(partIndex, IsDefaultProject() ? 0 : viewIndex);
    // The text is compared as a number, and 1.1 itself is still refused. The test stands before
    // the first setter, so a refused project leaves the scene as it was.
    if (ParseDouble(version) <= 1.1)
        return kProjectTooOld;

    scene.SetName(GetText(section, "Name", ""));
    scene.GetTitleDrawing().SetVisible(GetFlag(section, "ShowName", 0));
    scene.GetOrientatorDrawing().SetVisible(GetFlag(section, "ShowOrientator", 1));
    scene.GetOriginOrientatorDrawing().SetVisible(GetFlag(section, "ShowOriginOrientator", 0));
    scene.GetGeometryWireframeDrawing().SetVisible(GetFlag(section, "ShowGeometryWireframe", 0));
    scene.GetGeometryWireframeDrawing().SetRemoveHiddenLines(GetFlag(section, "RemoveHiddenLines", 0));
    scene.GetGeometryRenderedDrawing().SetVisible(GetFlag(section, "ShowGeometryRendered", 1));
    scene.GetGeometryRenderedDrawing().SetShowDownwardFaces(GetFlag(section, "ShowDownwardFaces", 0));
    scene.GetGeometryPointsDrawing().SetVisible(GetFlag(section, "ShowGeometryPoints", 0));
    scene.GetSegmentDrawing().SetVisible(GetFlag(section, "ShowSegment", 1));
    scene.GetSegmentDrawing().SetTranslucent(GetFlag(section, "ShowSegmentTranslucent", 0));
    scene.GetWorkingAreaDrawing().SetVisible(GetFlag(section, "ShowWorkingArea", 0));
    // Rotation and panning are handed over as a triple and a pair, so the values are collected
    // before the setters run. Without stored keys the view is turned by -75, 30 and 7.6, not
    // shifted, and zoomed at 100.
    const double rotationX = GetDouble(section, "RotationX", -75.0);
    const double rotationY = GetDouble(section, "RotationY", 30.0);
    const double rotationZ = GetDouble(section, "RotationZ", 7.6);
    const double panningX = GetDouble(section, "PanningX", 0.0);
    const double panningY = GetDouble(section, "PanningY", 0.0);
    const double zooming = GetDouble(section, "Zooming", 100.0);
    scene.SetRotation(rotationX, rotationY, rotationZ);
    scene.SetPanning(panningX, panningY);
    scene.SetZooming(zooming);

    if (IsDefaultProject()) {
        scene.defaultShowSubsegments = GetFlag(section, "ShowSubsegments", 1);
        scene.defaultShowSubsegmentTranslucent = GetFlag(section, "ShowSubsegmentTranslucent", 0);
        scene.defaultShow2DContours = GetFlag(section, "Show2DContours", 1);
        scene.defaultShowBitmaps = GetFlag(section, "ShowBitmaps", 1);
        return 0;
    }
    // Every operation has its drawing in every scene; the bound keeps a
    // scene that lacks one from being read beyond its drawings.
    const int count = std::min(part->GetNumberOfOperations(), scene.GetOperationDrawingCount());
    for (int j = 0; j < count; ++j) {
        const std::string operationSection = section + " Operation" + std::to_string(j);
        Drawing_Operation_Base& drawing = scene.GetOperationDrawing(j);
        if (typeid(drawing) == typeid(Drawing_Operation2D)) {
            static_cast<Drawing_Operation2D&>(drawing).GetContourDrawing().SetVisible(
                GetFlag(operationSection, "Show2DContours", 1));
            continue;
        }
        // The bitmap case sets its own flag and then runs on into the segment code, while a
        // drawing of a further class is skipped with its settings unchanged.
        if (typeid(drawing) == typeid(Drawing_OperationBitmap))
            static_cast<Drawing_OperationBitmap&>(drawing).GetBitmapDrawing().SetVisible(
                GetFlag(operationSection, "ShowBitmaps", 1));
        else if (!Is3DDrawing(drawing))
            continue;
        // Just the exact 3D and bitmap drawings arrive here, and both are a Drawing_Operation,
        // which keeps this one cast valid for the two of them.
        Drawing_Segment& segment = static_cast<Drawing_Operation&>(drawing).GetSegmentDrawing();
        segment.SetVisible(GetFlag(operationSection, "ShowSubsegments", 1));
        segment.SetTranslucent(GetFlag(operationSection, "ShowSubsegmentTranslucent", 0));
    }
    return 0;
}

} // namespace kx
