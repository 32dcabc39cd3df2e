/*
 * Moves the settings of a default view between a Drawing_Scene and a plain value struct. One scene
 * is read into the values, the caller edits them, and ApplyDefaultView writes them into the scenes
 * of a part. The angles travel as text in between, so what was typed is parsed only when it is
 * applied.
 */
#include "dialogs/project/DefaultViewValues.h"

#include "common/NumberText.h"
#include "dialogs/project/ViewpointValues.h"
#include "model/Drawing_Scene.h"
#include "model/Part.h"

namespace kx {

DefaultViewValues DefaultViewValuesOf(const Drawing_Scene& view)
{
    DefaultViewValues v;
    // Fills only the SceneSubjects base of v; a member added to DefaultViewValues itself needs its
    // own line here and in ApplyDefaultView.
    static_cast<SceneSubjects&>(v) = SceneSubjectsOf(view);
    v.contours2D = view.defaultShow2DContours;
    v.bitmaps = view.defaultShowBitmaps;
    v.subsegments = view.defaultShowSubsegments;
    v.subsegmentsTranslucent = view.defaultShowSubsegmentTranslucent;
    SetRotationTexts(v, view.GetRotationX(), view.GetRotationY(), view.GetRotationZ());
    return v;
}

void SetRotationTexts(DefaultViewValues& values, double x, double y, double z)
{
    // An angle of 30.126 becomes the text 30.13, and that rounded value is what ApplyDefaultView
    // reads back, even if nobody edits it.
    values.rotation[0] = FormatFixed(x, 2);
    values.rotation[1] = FormatFixed(y, 2);
    values.rotation[2] = FormatFixed(z, 2);
}

DefaultViewEnabled EnabledBoxes(const DefaultViewValues& values)
{
    // Positional, so the order must follow the members of DefaultViewEnabled: wireframe, for
    // example, decides removeHiddenLines.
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
        ApplySceneSubjects(*view, v);
        view->defaultShow2DContours = v.contours2D;
        view->defaultShowBitmaps = v.bitmaps;
        view->defaultShowSubsegments = v.subsegments;
        view->defaultShowSubsegmentTranslucent = v.subsegmentsTranslucent;
        view->SetRotation(x, y, z);
    }
}

} // namespace kx
