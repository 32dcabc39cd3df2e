/*
 * Manages the visible and changed flags of the items drawn for an operation. A group is itself a
 * drawing and owns the drawings of its results, so group calls pass a flag on to those members.
 * Copying settings runs down the class chain, each level adding the members it introduces.
 * MakeOperationDrawing picks the group class from the operation's kind and sets what is shown at
 * first.
 */
#include "model/Drawing.h"

#include "model/Operation_Base.h"

namespace kx {

void Drawing::SetVisible(bool value)
{
    // An equal value leaves the changed mark alone, so repeated calls cause no needless update.
    if (value == visible)
        return;
    visible = value;
    dirty = true;
}

void Drawing_Operation_Base::ShowResults(bool value)
{
    // The group's own visible flag stays as it is, because it selects the operation and does not
    // show results.
    zGrid.SetVisible(value);
    renderedZGrid.SetVisible(value);
    toolpath.SetVisible(value);
    simulation.SetVisible(value);
}

bool Drawing_Operation_Base::IsAnyDirty() const
{
    return IsDirty() || zGrid.IsDirty() || renderedZGrid.IsDirty() || toolpath.IsDirty() || simulation.IsDirty();
}

void Drawing_Operation_Base::SetAllUpToDate(bool upToDate)
{
    SetUpToDate(upToDate);
    zGrid.SetUpToDate(upToDate);
    renderedZGrid.SetUpToDate(upToDate);
    toolpath.SetUpToDate(upToDate);
    simulation.SetUpToDate(upToDate);
}

void Drawing_Operation_Base::CopySettingsFrom(const Drawing_Operation_Base& other)
{
    // Copying writes the visible flags directly and marks nothing as changed.
    CopySettings(other);
    zGrid.CopySettings(other.zGrid);
    renderedZGrid.CopySettings(other.renderedZGrid);
    toolpath.CopySettings(other.toolpath);
    simulation.CopySettings(other.simulation);
}

void Drawing_Operation::CopySettingsFrom(const Drawing_Operation_Base& other)
{
    Drawing_Operation_Base::CopySettingsFrom(other);
    // The source may be a group of another kind, in which case only the common members are copied.
    // A bitmap group also passes this cast, as its class derives from this one.
    if (auto* same = dynamic_cast<const Drawing_Operation*>(&other))
        segment.CopySettings(same->segment);
}

void Drawing_OperationBitmap::CopySettingsFrom(const Drawing_Operation_Base& other)
{
    Drawing_Operation::CopySettingsFrom(other);
    if (auto* same = dynamic_cast<const Drawing_OperationBitmap*>(&other))
        bitmap.CopySettings(same->bitmap);
}

void Drawing_Operation2D::CopySettingsFrom(const Drawing_Operation_Base& other)
{
    Drawing_Operation_Base::CopySettingsFrom(other);
    if (auto* same = dynamic_cast<const Drawing_Operation2D*>(&other))
        contour.CopySettings(same->contour);
}

std::unique_ptr<Drawing_Operation_Base> MakeOperationDrawing(Operation_Base* operation)
{
    std::unique_ptr<Drawing_Operation_Base> drawing;
    switch (operation->GetKind()) {
    case OperationKind_2D:
        drawing = std::make_unique<Drawing_Operation2D>(operation);
        // A 2D operation keeps its simulation drawing shown.
        drawing->GetZGridDrawing().SetVisible(false);
        // This case returns early, since the ShowResults call after the switch would hide the
        // simulation as well.
        drawing->GetRenderedZGridDrawing().SetVisible(false);
        drawing->GetToolpathDrawing().SetVisible(false);
        return drawing;
    case OperationKind_Bitmap:
        drawing = std::make_unique<Drawing_OperationBitmap>(operation);
        break;
    default:
        drawing = std::make_unique<Drawing_Operation>(operation);
        break;
    }
    // Only the four result drawings are hidden; the segment and bitmap drawings keep their initial
    // visible state.
    drawing->ShowResults(false);
    return drawing;
}

} // namespace kx
