#include "dialogs/project/DefaultViewValues.h"

#include "common/NumberText.h"
#include "dialogs/project/ViewpointValues.h"
#include "model/Drawing_Scene.h"
#include "model/Part.h"

namespace kx {

DefaultViewValues DefaultViewValuesOf(const Drawing_Scene& view)
{
    DefaultViewValues v;
    v.title = view.GetName();
    v.showTitle = view.GetTitleDrawing().IsVisible();
    v.orientator = view.GetOrientatorDrawing().IsVisible();
    v.workingArea = view.GetWorkingAreaDrawing().IsVisible();
    v.rendered = view.GetGeometryRenderedDrawing().IsVisible();
    v.downwardFaces = view.GetGeometryRenderedDrawing().GetShowDownwardFaces();
    v.wireframe = view.GetGeometryWireframeDrawing().IsVisible();
    v.removeHiddenLines = view.GetGeometryWireframeDrawing().GetRemoveHiddenLines();
    v.points = view.GetGeometryPointsDrawing().IsVisible();
    v.segment = view.GetSegmentDrawing().IsVisible();
    v.segmentTranslucent = view.GetSegmentDrawing().IsTranslucent();
    v.originOrientator = view.GetOriginOrientatorDrawing().IsVisible();
    v.contours2D = view.defaultShow2DContours;
    v.bitmaps = view.defaultShowBitmaps;
    v.subsegments = view.defaultShowSubsegments;
    v.subsegmentsTranslucent = view.defaultShowSubsegmentTranslucent;
    SetRotationTexts(v, view.GetRotationX(), view.GetRotationY(), view.GetRotationZ());
    return v;
}

void SetRotationTexts(DefaultViewValues& values, double x, double y, double z)
{
    values.rotation[0] = FormatFixed(x, 2);
    values.rotation[1] = FormatFixed(y, 2);
    values.rotation[2] = FormatFixed(z, 2);
}

DefaultViewEnabled EnabledBoxes(const DefaultViewValues& values)
{
    return {values.rendered, values.wireframe, values.segment, values.subsegments};
}

void ApplyDefaultView(Part& part, const DefaultViewValues& v)
{
    const double x = ReadTypedNumber(v.rotation[0]);
    const double y = ReadTypedNumber(v.rotation[1]);
    const double z = ReadTypedNumber(v.rotation[2]);
    for (int i = 0; i < Part::kSceneCount; ++i) {
        Drawing_Scene* view = part.GetDrawingScene(i);
        if (!view)
            continue;
        view->SetName(v.title);
        view->GetTitleDrawing().SetVisible(v.showTitle);
        view->GetOrientatorDrawing().SetVisible(v.orientator);
        view->GetOriginOrientatorDrawing().SetVisible(v.originOrientator);
        view->GetWorkingAreaDrawing().SetVisible(v.workingArea);
        view->GetGeometryRenderedDrawing().SetShowDownwardFaces(v.downwardFaces);
        view->GetSegmentDrawing().SetTranslucent(v.segmentTranslucent);
        view->GetGeometryWireframeDrawing().SetVisible(v.wireframe);
        view->GetGeometryWireframeDrawing().SetRemoveHiddenLines(v.removeHiddenLines);
        view->GetGeometryRenderedDrawing().SetVisible(v.rendered);
        view->GetGeometryPointsDrawing().SetVisible(v.points);
        view->GetSegmentDrawing().SetVisible(v.segment);
        view->defaultShow2DContours = v.contours2D;
        view->defaultShowBitmaps = v.bitmaps;
        view->defaultShowSubsegments = v.subsegments;
        view->defaultShowSubsegmentTranslucent = v.subsegmentsTranslucent;
        view->SetRotation(x, y, z);
    }
}

} // namespace kx
