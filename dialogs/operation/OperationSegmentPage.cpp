/*
 * Lets the user choose the segment an operation machines: the part's segment, custom limits, a
 * freeformed outline or a picture's size. Each change follows the same path: the controls are
 * saved into the segment state, the state works out the new segment, and the page is filled again
 * from it. The Borders page is told afterwards, because a freeformed segment resets its borders
 * and other methods affect which of its controls are enabled. Which choices are open depends on
 * loaded geometry, a rotation axis, available editors and, for bitmap operations, a loaded
 * picture.
 */
#include "dialogs/operation/OperationSegmentPage.h"

#include <wx/utils.h>

#include "dialogs/operation/OperationEditors.h"
#include "dialogs/operation/OperationPageControls.h"
#include "dialogs/operation/OperationRoughingPage.h"
#include "dialogs/operation/OperationSegmentState.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

// UpdateData stores a button's position directly as the state's method, so this order must stay
// that of the method constants in OperationSegmentState.
const std::initializer_list<const char*> kMethods = {"IDC_SEGMENT_PART", "IDC_SEGMENT_CUSTOM", "IDC_SEGMENT_FREEFORM",
                                                     "IDC_SEGMENT_BITMAP"};
// The fields of the state's texts, in their order.
constexpr const char* kFields[OperationSegmentState::kTextCount] = {
    "IDC_SEGMENT_MAXX", "IDC_SEGMENT_MINX", "IDC_SEGMENT_MAXY", "IDC_SEGMENT_MINY",
    "IDC_SEGMENT_MAXZ", "IDC_SEGMENT_MINZ", "IDC_SEGMENT_MAXA", "IDC_SEGMENT_MINA"};

} // namespace

COperationSegmentPage::COperationSegmentPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_SEGMENT", 204, kPageSegment, sheet)
{
}

OperationSegmentState& COperationSegmentPage::Segment() const
{
    return State().Segment();
}

void COperationSegmentPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_X", "IDC_UNIT_Y", "IDC_UNIT_Z"});
    // With a rotation axis the A label and unit are enabled in place of those for Y.
    const bool rotation = Segment().rotation;
    EnableControls(*this, {"IDC_LABEL_Y", "IDC_UNIT_Y"}, !rotation);
    EnableControls(*this, {"IDC_LABEL_A", "IDC_UNIT_A"}, rotation);
    const Part* part = State().GetPart();
    const KxProject* project = part ? part->GetProject() : nullptr;
    // A missing part or project counts as no geometry, just as missing editors count as no
    // editing.
    const bool geometry = project && project->IsGeometryLoaded();
    const IOperationEditors* editors = GetOperationEditors();
    const bool editing = editors && editors->HasSegmentEditors();
    // For a picture, the custom and freeform choices and the editor buttons are left to
    // OnSetActive, since they depend on whether a picture is loaded.
    if (Segment().IsBitmap()) {
        // A picture's segment can follow its size; it lies on the part's
        // segment only where there is geometry.
        EnableControls(*this, {"IDC_SEGMENT_PART"}, geometry);
        EnableControls(*this, {"IDC_DISPLAY_TRANSLATED"}, false);
    } else {
        EnableControls(*this, {"IDC_SEGMENT_CUSTOM"}, geometry);
        EnableControls(*this, {"IDC_SEGMENT_FREEFORM"}, geometry && !rotation);
        EnableControls(*this, {"IDC_SET_GRAPHICALLY"}, geometry && editing);
        EnableControls(*this, {"IDC_SET_FREEFORMED"}, geometry && !rotation && editing);
        EnableControls(*this, {"IDC_SEGMENT_BITMAP"}, false);
        ShowControls(*this, {"IDC_SEGMENT_BITMAP"}, false);
    }
    BindClicks(*this, {"IDC_SEGMENT_PART", "IDC_SEGMENT_CUSTOM", "IDC_SEGMENT_FREEFORM", "IDC_SEGMENT_BITMAP"},
               [this](wxCommandEvent& event) { OnMethod(event); });
    BindClicks(*this, {"IDC_DISPLAY_TRANSLATED"}, [this](wxCommandEvent& event) { OnTranslated(event); });
    BindClicks(*this, {"IDC_SET_GRAPHICALLY"}, [this](wxCommandEvent& event) { OnSetGraphically(event); });
    BindClicks(*this, {"IDC_SET_FREEFORMED"}, [this](wxCommandEvent& event) { OnSetFreeformed(event); });
    // Laid out again once the bitmap button may have been hidden.
    Layout();
}

void COperationSegmentPage::OnSetActive()
{
    CDlgOperationPageBase::OnSetActive();
    if (!Segment().IsBitmap())
        return;
    // A picture's segment is edited only once there is a picture.
    const auto* bitmap = dynamic_cast<const OperationBitmap*>(&State().GetOperation());
    // Checked each time the page becomes active, because a picture may have been loaded since the
    // last visit. An operation that is not an OperationBitmap counts as having none.
    const bool loaded = bitmap && bitmap->IsBitmapLoaded();
    const IOperationEditors* editors = GetOperationEditors();
    const bool editing = editors && editors->HasSegmentEditors();
    const bool rotation = Segment().rotation;
    EnableControls(*this, {"IDC_SEGMENT_CUSTOM"}, loaded);
    EnableControls(*this, {"IDC_SEGMENT_FREEFORM"}, loaded && !rotation);
    EnableControls(*this, {"IDC_SET_GRAPHICALLY"}, loaded && editing);
    EnableControls(*this, {"IDC_SET_FREEFORMED"}, loaded && !rotation && editing);
}

void COperationSegmentPage::ApplyEnableRules()
{
    const OperationSegmentState::Rules rules = Segment().EnableRules();
    EnableControls(*this, {"IDC_SEGMENT_MINX", "IDC_SEGMENT_MAXX"}, rules.x);
    EnableControls(*this, {"IDC_SEGMENT_MINY", "IDC_SEGMENT_MAXY"}, rules.y);
    EnableControls(*this, {"IDC_SEGMENT_MINZ", "IDC_SEGMENT_MAXZ"}, rules.z);
    EnableControls(*this, {"IDC_SEGMENT_MINA", "IDC_SEGMENT_MAXA"}, rules.a);
}

bool COperationSegmentPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    OperationSegmentState& segment = Segment();
    if (save) {
        for (int i = 0; i < OperationSegmentState::kTextCount; ++i)
            segment.texts[static_cast<std::size_t>(i)] = GetText(*this, kFields[i]);
        // The numbers are taken from the texts while displayTranslated and method still hold their
        // earlier values, the ones in force when the texts were shown. Both are replaced only
        // afterwards.
        segment.FromTexts();
        segment.displayTranslated = GetCheck(*this, "IDC_DISPLAY_TRANSLATED");
        const int radio = GetRadio(*this, kMethods);
        // The bitmap button belongs to bitmap operations; none set means
        // the picture's size for them and a freeformed segment otherwise.
        const bool bitmap = segment.IsBitmap();
        // A selected bitmap button on any other kind of operation falls back to the part's
        // segment.
        if (radio == OperationSegmentState::kBitmapSize)
            segment.method = bitmap ? OperationSegmentState::kBitmapSize : OperationSegmentState::kPartSegment;
        else if (radio < 0)
            segment.method = bitmap ? OperationSegmentState::kBitmapSize : OperationSegmentState::kFreeformed;
        else
            segment.method = radio;
        ApplyEnableRules();
        return true;
    }
    // The texts are made from the state first, so the fields below show its present values and not
    // those last typed.
    segment.ToTexts();
    PutRadio(*this, kMethods, segment.method);
    ApplyEnableRules();
    for (int i = 0; i < OperationSegmentState::kTextCount; ++i)
        PutText(*this, kFields[i], segment.texts[static_cast<std::size_t>(i)]);
    PutCheck(*this, "IDC_DISPLAY_TRANSLATED", segment.displayTranslated);
    return true;
}

bool COperationSegmentPage::OnKillActive()
{
    // The texts leave the page in part coordinates.
    if (GetHandle() && UpdateData(true)) {
        // LeavePage works on the values just saved, and the page must then be filled again;
        // otherwise a later UpdateData(true) would read the old texts back over the result.
        Segment().LeavePage();
        UpdateData(false);
    }
    return CDlgOperationPageBase::OnKillActive();
}

void COperationSegmentPage::UpdateBorders(bool reset)
{
    // The sheet may have no Borders page. With reset the borders go to no extra; without it only
    // the enable rules are refreshed and the border values stay as typed.
    if (COperationBordersPage* borders = Sheet().BordersPage()) {
        if (reset)
            borders->ResetToNoExtra();
        else
            borders->UpdateControls();
    }
}

void COperationSegmentPage::OnMethod(wxCommandEvent& event)
{
    event.Skip();
    OperationSegmentState& segment = Segment();
    // Kept before UpdateData overwrites the method with the clicked button, because ChooseCustom
    // needs to know which method the user came from.
    const int previous = segment.method;
    if (!UpdateData(true))
        return;
    switch (segment.method) {
    case OperationSegmentState::kPartSegment: segment.ChoosePartSegment(); break;
    case OperationSegmentState::kCustom: segment.ChooseCustom(previous); break;
    case OperationSegmentState::kFreeformed: segment.ChooseFreeformed(); break;
    case OperationSegmentState::kBitmapSize: segment.ChooseBitmapSize(); break;
    default: break;
    }
    // The chosen method may have changed the limits, so they are shown before the Borders page is
    // updated.
    UpdateData(false);
    UpdateBorders(segment.method == OperationSegmentState::kFreeformed);
}

void COperationSegmentPage::OnTranslated(wxCommandEvent& event)
{
    event.Skip();
    UpdateControls(*this);
}

void COperationSegmentPage::OnSetGraphically(wxCommandEvent& event)
{
    event.Skip();
    OpenEditor(OperationSegmentState::kCustom);
}

void COperationSegmentPage::OnSetFreeformed(wxCommandEvent& event)
{
    event.Skip();
    OpenEditor(OperationSegmentState::kFreeformed);
}

void COperationSegmentPage::OpenEditor(int method)
{
    IOperationEditors* editors = GetOperationEditors();
    // Saving first lets the editor start from the limits as typed. These stay in the state even if
    // the editor is then cancelled.
    if (!editors || !UpdateData(true))
        return;
    // The editor works on a copy: the page takes its answer only with OK.
    OperationSegmentState& segment = Segment();
    // custom tells the editor the method in force now, which can differ from the method asked for:
    // the freeform editor can be opened while the part's segment is selected.
    const bool custom = segment.method == OperationSegmentState::kCustom;
    const bool freeform = method == OperationSegmentState::kFreeformed;
    FreeformSegment copy;
    if (freeform) {
        copy.CopyFrom(segment.Working());
        // The copy is marked as freeformed even when the working segment is not, so the freeform
        // editor gets the right kind of segment.
        copy.SetFreeform(true);
    } else {
        copy.Assign(segment.Working(), segment.rotation);
    }
    Operation& operation = State().GetOperation();
    const bool ok = freeform ? editors->EditFreeformSegment(this, operation, copy, custom, segment.rotation,
                                                            Sheet().Project())
                             : editors->EditSegment(this, operation, copy, custom, segment.rotation);
    if (!ok)
        return;
    // The state takes over both the method and the edited copy, so after OK the page shows the
    // matching radio button even if another one was selected before.
    segment.TakeEdited(method, copy);
    UpdateData(false);
    // A freeformed segment has no borders.
    UpdateBorders(freeform);
}

void COperationSegmentPage::SetPageDefaults()
{
    Segment().SetDefaults();
}

bool COperationSegmentPage::ValidatePage()
{
    const int method = Segment().method;
    const bool valid = Segment().Validate();
    // Validate can change the method itself. The page then has to show the new one, or the next
    // save would bring back the old radio button; this happens whether or not the values were
    // valid.
    if (Segment().method != method) {
        UpdateData(false);
        UpdateBorders(false);
    }
    return valid;
}

bool COperationSegmentPage::OnApply()
{
    {
        // The inner block limits the busy cursor to Apply; it is gone before the base class takes
        // over.
        wxBusyCursor busy;
        Segment().Apply();
    }
    return CDlgOperationPageBase::OnApply();
}

} // namespace kx
