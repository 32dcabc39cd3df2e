/*
 * Holds an editable copy of what a view shows, so that choices can be changed freely and reach the
 * drawings only through Apply. The constructor reads the scene's flags and one item per operation,
 * each with an entry per subject: 0, 1 or absent. MergeSelection condenses the entries of the
 * selected items into states, ApplyToSelection spreads changed states back over those items, and
 * Enabled derives from both which choices make sense. Items and operation drawings are matched by
 * position throughout.
 */
#include "dialogs/project/ViewSubjects.h"

#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

namespace {

// The sub-segment drawing of a 3D or bitmap operation's group; a 2D
// operation has none.
Drawing_Segment* SegmentOf(Drawing_Operation_Base& group)
{
    auto* solid = dynamic_cast<Drawing_Operation*>(&group);
    return solid ? &solid->GetSegmentDrawing() : nullptr;
}

// The drawing that shows subject in an operation's group, null when the
// operation's kind has none. Sub-segment translucency is a flag of the
// sub-segment drawing, not a drawing of its own: see SegmentOf.
Drawing* SubjectDrawing(Drawing_Operation_Base& group, int subject)
{
    switch (subject) {
    case kSubject2DContours:
        if (auto* outline = dynamic_cast<Drawing_Operation2D*>(&group))
            return &outline->GetContourDrawing();
        return nullptr;
    case kSubjectBitmaps:
        if (auto* picture = dynamic_cast<Drawing_OperationBitmap*>(&group))
            return &picture->GetBitmapDrawing();
        return nullptr;
    case kSubjectZGrids: return &group.GetZGridDrawing();
    case kSubjectRenderedZGrids: return &group.GetRenderedZGridDrawing();
    case kSubjectToolpaths: return &group.GetToolpathDrawing();
    case kSubjectSimulations: return &group.GetSimulationDrawing();
    case kSubjectSubsegments: return SegmentOf(group);
    default: return nullptr;
    }
}

int EntryOf(Drawing_Operation_Base& group, int subject)
{
    // Handled before SubjectDrawing, which returns null for this subject and would make it look
    // absent in every operation.
    if (subject == kSubjectSubsegmentsTranslucent) {
        const Drawing_Segment* segment = SegmentOf(group);
        return segment ? static_cast<int>(segment->IsTranslucent()) : kSubjectAbsent;
    }
    const Drawing* drawing = SubjectDrawing(group, subject);
    return drawing ? static_cast<int>(drawing->IsVisible()) : kSubjectAbsent;
}

void WriteEntry(Drawing_Operation_Base& group, int subject, int entry)
{
    // Absent and mixed are not settings, so they leave the drawing as it is.
    if (entry != 0 && entry != 1)
        return;
    if (subject == kSubjectSubsegmentsTranslucent) {
        if (Drawing_Segment* segment = SegmentOf(group))
            segment->SetTranslucent(entry == 1);
    } else if (Drawing* drawing = SubjectDrawing(group, subject)) {
        drawing->SetVisible(entry == 1);
    }
}

} // namespace

SceneSubjects SceneSubjectsOf(const Drawing_Scene& view)
{
    SceneSubjects s;
    s.title = view.GetName();
    s.showTitle = view.GetTitleDrawing().IsVisible();
    s.orientator = view.GetOrientatorDrawing().IsVisible();
    s.workingArea = view.GetWorkingAreaDrawing().IsVisible();
    s.rendered = view.GetGeometryRenderedDrawing().IsVisible();
    s.downwardFaces = view.GetGeometryRenderedDrawing().GetShowDownwardFaces();
    s.wireframe = view.GetGeometryWireframeDrawing().IsVisible();
    s.removeHiddenLines = view.GetGeometryWireframeDrawing().GetRemoveHiddenLines();
    s.points = view.GetGeometryPointsDrawing().IsVisible();
    s.segment = view.GetSegmentDrawing().IsVisible();
    s.segmentTranslucent = view.GetSegmentDrawing().IsTranslucent();
    s.originOrientator = view.GetOriginOrientatorDrawing().IsVisible();
    return s;
}

// The counterpart of SceneSubjectsOf: a field added to SceneSubjects needs a line in both, or the
// choice is lost on the way in or out.
void ApplySceneSubjects(Drawing_Scene& view, const SceneSubjects& s)
{
    view.SetName(s.title);
    view.GetTitleDrawing().SetVisible(s.showTitle);
    view.GetOrientatorDrawing().SetVisible(s.orientator);
    view.GetOriginOrientatorDrawing().SetVisible(s.originOrientator);
    view.GetGeometryWireframeDrawing().SetVisible(s.wireframe);
    view.GetGeometryWireframeDrawing().SetRemoveHiddenLines(s.removeHiddenLines);
    view.GetGeometryRenderedDrawing().SetVisible(s.rendered);
    view.GetGeometryRenderedDrawing().SetShowDownwardFaces(s.downwardFaces);
    view.GetGeometryPointsDrawing().SetVisible(s.points);
    view.GetSegmentDrawing().SetVisible(s.segment);
    view.GetSegmentDrawing().SetTranslucent(s.segmentTranslucent);
    view.GetWorkingAreaDrawing().SetVisible(s.workingArea);
}

// A state of -1 means that no entry has counted yet. Absent entries are ignored, so 1, absent, 0
// takes the state from -1 to 1, leaves it at 1 and then makes it mixed.
void MergeSubjectState(int& state, int entry)
{
    if (state == -1) {
        if (entry != kSubjectAbsent)
            state = entry;
    } else if ((state == 0 || state == 1) && (entry == 0 || entry == 1) && entry != state) {
        state = kSubjectMixed;
    }
}

// A tick adds one and an invalid item adds six: 1 and 2 become 7 and 8.
int LampImage(bool ticked, bool valid)
{
    if (valid)
        return ticked ? 2 : 1;
    return ticked ? 8 : 7;
}

bool IsItemValid(Operation_Base* operation)
{
    return !operation || operation->IsValid();
}

ViewSubjects::ViewSubjects(Drawing_Scene& view) : scene(SceneSubjectsOf(view)), m_view(view)
{
    const Part* part = view.GetPart();
    // Without a part there are no items, and Apply then writes the scene's own flags alone.
    if (!part)
        return;
    m_rotary = part->UsesRotationAxis();
    // Bounded by both counts, so that an operation without a drawing yet, or a drawing without an
    // operation, gets no item.
    for (int i = 0; i < part->GetNumberOfOperations() && i < view.GetOperationDrawingCount(); ++i) {
        Operation_Base* operation = part->GetOperation(i);
        Drawing_Operation_Base& group = view.GetOperationDrawing(i);
        SubjectItem item;
        item.name = operation->GetName();
        item.kind = operation->GetKind();
        item.ticked = group.IsVisible();
        // A 2D item is given no operation; IsItemValid counts a null one as valid.
        if (item.kind != OperationKind_2D)
            item.operation = operation;
        for (int s = 0; s < kSubjectCount; ++s)
            item.entries[s] = EntryOf(group, s);
        // A rotary part's simulations are not chosen here: the box starts
        // off and Apply leaves them alone.
        if (m_rotary)
            item.entries[kSubjectSimulations] = 0;
        items.push_back(item);
    }
}

void ViewSubjects::MergeSelection()
{
    states.fill(-1);
    for (const SubjectItem& item : items)
        if (item.selected)
            for (int s = 0; s < kSubjectCount; ++s)
                MergeSubjectState(states[s], item.entries[s]);
    // Subjects that no selected item has, or all of them when nothing is selected, end up as off.
    for (int& state : states)
        if (state < 0)
            state = 0;
}

// A mixed state is not written, so two items with 1 and 0 keep their own values until the user
// settles on one. Absent entries stay absent, even though MergeSelection may have shown them as
// off. The drawings do not change here.
void ViewSubjects::ApplyToSelection()
{
    for (SubjectItem& item : items)
        if (item.selected)
            for (int s = 0; s < kSubjectCount; ++s)
                if ((states[s] == 0 || states[s] == 1) && item.entries[s] != kSubjectAbsent)
                    item.entries[s] = states[s];
}

ViewSubjectsEnabled ViewSubjects::Enabled() const
{
    bool outline = false, picture = false, solid = false;
    for (const SubjectItem& item : items) {
        if (!item.selected)
            continue;
        outline |= item.kind == OperationKind_2D;
        picture |= item.kind == OperationKind_Bitmap;
        // A bitmap operation counts twice, as it has both a picture and sub-segments.
        solid |= item.kind == OperationKind_3D || item.kind == OperationKind_Bitmap;
    }
    ViewSubjectsEnabled enabled{};
    enabled.contours2D = outline;
    enabled.bitmaps = picture;
    enabled.subsegments = solid;
    enabled.simulations = !m_rotary;
    enabled.downwardFaces = scene.rendered;
    enabled.removeHiddenLines = scene.wireframe;
    enabled.segmentTranslucent = scene.segment;
    // A mixed state also enables this, since some selected item then shows its sub-segments. The
    // states must come from a MergeSelection for the current selection.
    enabled.subsegmentsTranslucent = states[kSubjectSubsegments] != 0;
    return enabled;
}

void ViewSubjects::Apply() const
{
    ApplySceneSubjects(m_view, scene);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SubjectItem& item = items[i];
        // The item's index is the drawing's index, so items must keep the order the constructor
        // gave them, and the view its operation drawings, until this has run.
        Drawing_Operation_Base& group = m_view.GetOperationDrawing(static_cast<int>(i));
        // The tick shows or hides the operation's group as a whole; the entries below are written
        // even for a group that is hidden, so its choices are kept.
        group.SetVisible(item.ticked);
        // For a rotary part the simulation entry is a fixed 0 and not the drawing's real state;
        // writing it would hide simulations that the user never touched.
        for (int s = 0; s < kSubjectCount; ++s)
            if (s != kSubjectSimulations || !m_rotary)
                WriteEntry(group, s, item.entries[s]);
    }
}

} // namespace kx
