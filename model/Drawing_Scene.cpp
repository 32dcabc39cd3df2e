/*
 * Keeps one view of a part: its viewpoint, a fixed set of standard drawings, and a list of
 * operation drawings addressed by index. Adding, removing, swapping and copying raise the scene's
 * dirty flag; IsDirty combines it with the view's changed flag and the state of the operation
 * drawings, and SetUpToDate writes all of these together. The list does not follow the part's
 * operations by itself, so whoever adds, removes or moves an operation has to make the matching
 * call here to keep the indices equal.
 */
#include "model/Drawing_Scene.h"

#include <stdexcept>
#include <utility>

namespace kx {

Drawing_Scene::Drawing_Scene(Part* part_) : part(part_)
{
    // A new scene starts with these five hidden; the other standard drawings keep the visibility
    // they were constructed with.
    title.SetVisible(false);
    originOrientator.SetVisible(false);
    geometryWireframe.SetVisible(false);
    geometryPoints.SetVisible(false);
    workingArea.SetVisible(false);
}

void Drawing_Scene::SetStandardView(int code, const std::array<double, 3>& defaultRotation)
{
    view.SetStandardView(code, defaultRotation);
}

int Drawing_Scene::AddOperationDrawing(Operation_Base* operation)
{
    operations.push_back(MakeOperationDrawing(operation));
    dirty = true;
    return static_cast<int>(operations.size()) - 1;
}

void Drawing_Scene::RemoveOperationDrawing(int index)
{
    if (index < 0 || index >= GetOperationDrawingCount())
        return;
    // Later drawings move down one index, and the erased drawing is destroyed, which ends
    // references obtained from GetOperationDrawing.
    operations.erase(operations.begin() + index);
    dirty = true;
}

void Drawing_Scene::SwapOperationDrawings(int a, int b)
{
    if (a < 0 || b < 0 || a >= GetOperationDrawingCount() || b >= GetOperationDrawingCount())
        return;
    // Only the owning pointers trade places, so references to either drawing stay valid.
    std::swap(operations[a], operations[b]);
    dirty = true;
}

Drawing_Operation_Base& Drawing_Scene::GetOperationDrawing(int index) const
{
    if (index < 0 || index >= GetOperationDrawingCount())
        throw std::out_of_range("operation drawing index out of range");
    return *operations[index];
}

void Drawing_Scene::CopyFrom(const Drawing_Scene& other, bool copyOperations)
{
    name = other.name;
    title.CopySettings(other.title);
    orientator.CopySettings(other.orientator);
    originOrientator.CopySettings(other.originOrientator);
    geometryWireframe.CopySettings(other.geometryWireframe);
    geometryWireframe.SetRemoveHiddenLines(other.geometryWireframe.GetRemoveHiddenLines());
    geometryRendered.CopySettings(other.geometryRendered);
    geometryRendered.SetShowDownwardFaces(other.geometryRendered.GetShowDownwardFaces());
    geometryPoints.CopySettings(other.geometryPoints);
    segment.CopySettings(other.segment);
    workingArea.CopySettings(other.workingArea);
    // The panning's depth component and what the last draw measured stay
    // this scene's own.
    const double panningZ = view.panningZ, scale = view.currentScale, diagonal = view.sceneDiagonal;
    view = other.view;
    view.panningZ = panningZ;
    view.currentScale = scale;
    view.sceneDiagonal = diagonal;
    defaultShowSubsegments = other.defaultShowSubsegments;
    defaultShowSubsegmentTranslucent = other.defaultShowSubsegmentTranslucent;
    defaultShow2DContours = other.defaultShow2DContours;
    defaultShowBitmaps = other.defaultShowBitmaps;
    dirty = true;
    if (!copyOperations)
        return;
    // Drawings are paired by index: with 3 here and 5 in the other scene, the first 3 take
    // settings and none is added.
    const int n = std::min(GetOperationDrawingCount(), other.GetOperationDrawingCount());
    for (int i = 0; i < n; ++i)
        operations[i]->CopySettingsFrom(*other.operations[i]);
}

bool Drawing_Scene::IsDirty() const
{
    if (dirty || view.changed)
        return true;
    for (const auto& drawing : operations)
        if (drawing->IsAnyDirty())
            return true;
    return false;
}

bool Drawing_Scene::SetUpToDate(bool upToDate)
{
    dirty = !upToDate;
    view.changed = !upToDate;
    for (auto& drawing : operations)
        drawing->SetAllUpToDate(upToDate);
    return upToDate;
}

} // namespace kx
