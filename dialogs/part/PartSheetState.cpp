/*
 * Holds the values of a part's property sheet while they are edited and carries them back to the
 * part on Apply. One page state each serves the general, transform, support, segment, ambient and
 * translate values; each reads the part when it is built and reaches the others through the owning
 * PartSheetState. Apply validates first and then writes the pages in a fixed order, because the
 * transform page maps segments out of the placement the part still holds. Scale, rotation and
 * segment texts left as shown give back the stored number, not the rounded text. Changes to the
 * operation list do not wait for Apply: they act on the part at once.
 */
#include "dialogs/part/PartSheetState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "calc/CalculationDriver.h"
#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/Tolerance.h"
#include "common/UserInterface.h"
#include "geometry/FreeformSegment.h"
#include "geometry/Geometry.h"
#include "geometry/TransformationMatrix.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

constexpr unsigned kCaptionPartError = 279;
constexpr unsigned kCaptionWarning = 275;

std::string Fixed(const char* format, double value)
{
    return FormatText(format, {value});
}

// Null while there is no default project. Callers then go without a cutter or, in AddOperation,
// give up.
Part* DefaultPart()
{
    return TheDefaultProject ? GetDefaultPart(&TheDefaultProject) : nullptr;
}

// A kind that is neither 2D nor bitmap counts as 3D, the same fallback that LastOfKind and
// AddOperation use.
int CountOfKind(const Part& part, int kind)
{
    return kind == OperationKind_2D       ? part.CountOperations2D()
           : kind == OperationKind_Bitmap ? part.CountOperationsBitmap()
                                          : part.CountOperations3D();
}

// Falls back to the part's template of that kind when the part has no such operation. The result
// may still be null, which AddOperation tests for.
Operation_Base* LastOfKind(const Part& part, int kind)
{
    switch (kind) {
    case OperationKind_2D: {
        Operation_Base* last = part.GetLastOperation2D();
        return last ? last : part.GetTemplateOperation2D();
    }
    case OperationKind_Bitmap: {
        Operation_Base* last = part.GetLastOperationBitmap();
        return last ? last : part.GetTemplateOperationBitmap();
    }
    default: {
        Operation_Base* last = part.GetLastOperation3D();
        return last ? last : part.GetTemplateOperation3D();
    }
    }
}

// The bitmap base level of a part turned about the rotation axis without
// geometry: the radius of the cylinder whose circumference is the bitmap's
// Y size, to 0.01, plus the single-precision 0.01.
double CylinderBaseLevel(double ySize)
{
    // A Y size of 100 gives a radius of 15.9155, which rounds to 15.92 and comes back as about
    // 15.93.
    return std::floor(ySize / (2.0 * M_PI) * 100.0 + 0.5) / 100.0 + static_cast<double>(0.01f);
}

} // namespace

// Text that parses to infinity or NaN reads as 0, so later arithmetic on typed values stays
// finite. In a scale field that 0 draws the warning in PartTransformState::Validate.
double ReadNumber(const std::string& text)
{
    const double value = ParseDouble(text);
    return std::isfinite(value) ? value : 0.0;
}

// ---------------------------------------------------------------------------
// Placement

PlacementValues PlacementValues::Of(const Part& part)
{
    PlacementValues p;
    // Mirroring travels as the sign of the scale: a mirrored axis with scale 2 becomes -2, so one
    // set of numbers is enough for the matrix and its inverse.
    p.scale[0] = (part.GetMirrorX() ? -1.0 : 1.0) * part.GetScaleX();
    p.scale[1] = (part.GetMirrorY() ? -1.0 : 1.0) * part.GetScaleY();
    p.scale[2] = (part.GetMirrorZ() ? -1.0 : 1.0) * part.GetScaleZ();
    p.SetCentring(part.GetProject(), part.GetCentreAroundRotationAxis());
    p.rotation[0] = part.GetRotationX();
    p.rotation[1] = part.GetRotationY();
    p.rotation[2] = part.GetRotationZ();
    return p;
}

// The shift that brings the middle of the geometry's own box to the origin. It stays zero when
// centring is off or when there is no project or no geometry, so earlier values are cleared first.
void PlacementValues::SetCentring(const KxProject* project, bool centre)
{
    for (double& c : centring)
        c = 0.0;
    if (!centre || !project || !project->GetGeometry())
        return;
    const BoundingBox box = project->GetGeometry()->GetBoundingBox();
    const double middle[3] = {box.CentreX(), box.CentreY(), box.CentreZ()};
    // A middle within 0.0001 of the origin counts as centred already, so rounding noise gives no
    // shift. A box from 10 to 30 in X has its middle at 20 and gives -20.
    for (int i = 0; i < 3; ++i)
        centring[i] = std::fabs(middle[i]) < 1e-4 ? 0.0 : -middle[i];
}

void PlacementValues::Matrix(TransformationMatrix& m) const
{
    m.SetTranslateScaleRotate(scale[0], scale[1], scale[2], rotation[0], rotation[1], rotation[2], centring[0],
                              centring[1], centring[2]);
}

// Has to take the same scale, rotation and centring as Matrix. MapBox chains the two, and if they
// disagreed a box would move although its placement had not changed.
void PlacementValues::Inverse(TransformationMatrix& m) const
{
    m.SetInverseTranslateScaleRotate(scale[0], scale[1], scale[2], rotation[0], rotation[1], rotation[2], 0, 0, 0,
                                     centring[0], centring[1], centring[2]);
}

// Carries a box from one placement to another by way of the untransformed geometry: its eight
// corners go back through the old placement and forward through the new one, and the result is the
// upright box around them. After a turn that is no multiple of 90 degrees that box is larger than
// the turned one, which is why CheckRotation refuses such turns for custom segments.
SegmentBox MapBox(const SegmentBox& box, const PlacementValues& from, const PlacementValues& to)
{
    TransformationMatrix back, forward;
    from.Inverse(back);
    to.Matrix(forward);
    Point3D corners[8];
    SegmentBox mapped = box;
    BoundingBox work = box;
    work.Transform(corners, back);
    BoundingBox result;
    result.SetFromTransformedCorners(forward, corners);
    mapped.SetBox(result);
    return mapped;
}

// ---------------------------------------------------------------------------
// PartSheetState

PartSheetState::PartSheetState(Part& part, CProject* object, bool editingDefaults, DisplayUnits units)
    : part_(part), object_(object), editingDefaults_(editingDefaults), units_(std::move(units))
{
    // Each page gets the sheet itself and may look up another page while it is being built, so a
    // page has to come after those it reads.
    general_ = std::make_unique<PartGeneralState>(*this);
    transform_ = std::make_unique<PartTransformState>(*this);
    support_ = std::make_unique<PartSupportState>(*this);
    // The segment shows its values moved by the translation when the part
    // says so: the translation is there first.
    translate_ = std::make_unique<PartTranslateState>(*this);
    segment_ = std::make_unique<PartSegmentState>(*this);
    ambient_ = std::make_unique<PartAmbientState>(*this);
}

// Writing pages suspends calculation through PageWritten, and only the end of the sheet lifts it
// again.
PartSheetState::~PartSheetState()
{
    CalculationSuspended = 0;
}

KxProject* PartSheetState::GetProject() const
{
    return part_.GetProject();
}

// Goes through the sheet's display units, so the result can be stored in the part as it is. As in
// ReadNumber, a value that is not finite becomes 0.
double PartSheetState::ParseLength(const ShownText& field) const
{
    const double value = units_.ParseLength(field);
    return std::isfinite(value) ? value : 0.0;
}

bool PartSheetState::GeometryLoaded() const
{
    return GetProject() && GetProject()->IsGeometryLoaded();
}

std::string PartSheetState::Caption() const
{
    return FormatText(LoadStr(editingDefaults_ ? 207 : 201), {general_->name});
}

int PartSheetState::Warn(unsigned textId, unsigned captionId, unsigned buttons)
{
    return ShowMessage(LoadStr(textId), LoadStr(captionId), buttons | kMsgIconWarning);
}

// Stops at the first page that refuses, so the warnings of the pages after it are not shown. The
// general and segment pages only warn and let Apply go on; the transform page is the one that can
// refuse.
bool PartSheetState::ValidateAll()
{
    return general_->Validate() && transform_->Validate() && segment_->Validate();
}

bool PartSheetState::Apply()
{
    transform_->UpdatePreviewBox();
    if (!ValidateAll())
        return false;
    // The order matters. The transform page opens the part's segment very wide while it moves the
    // operations' segments, and the segment page then writes the real range. The ambient level is
    // taken from the segment's Z limits, so it follows them. The translate page comes last because
    // its write also refreshes the geometry info dialog, which should see the finished part.
    general_->Write();
    transform_->Write();
    support_->Write();
    segment_->Write();
    ambient_->Write();
    translate_->Write();
    return true;
}

// Suspends calculation until the sheet is destroyed. The translate page alone passes true, so one
// Apply refreshes the dialog once, and without a project object not at all.
void PartSheetState::PageWritten(bool last)
{
    CalculationSuspended = 1;
    if (last && object_)
        object_->UpdateGeometryInfoDlg();
}

// The message only informs; it offers no way back. The general page deletes operations from the
// part right here, while the other pages reset just their own values, which reach the part with
// the next Apply.
void PartSheetState::RestoreDefaults()
{
    ShowMessage(LoadStr(650), LoadStr(651), kMsgOk | kMsgIconWarning);
    general_->SetDefaults();
    transform_->SetDefaults();
    support_->SetDefaults();
    segment_->SetDefaults();
    ambient_->SetDefaults();
    // Last, because it recomputes its texts from the axis flags and segment limits that were reset
    // above.
    translate_->SetDefaults();
}

// With no editor installed the call counts as confirmed with the box unchanged, so callers go on
// as they would after OK.
bool PartSheetState::EditSegment(Part& copy, SegmentBox& segment, const SegmentBox& parent, bool relative,
                                 const double translation[3], bool rotary, bool bridge, int& shape) const
{
    return segmentEditor_ ? segmentEditor_(copy, segment, parent, relative, translation, rotary, bridge, shape) : true;
}

// Builds a separate part for the graphical editors, with the operations of the edited part but the
// name, machine, scale, mirroring, rotation and centring now on the pages. A negative supportType
// leaves the support type as the new part has it. The caller owns the copy, and nothing done to it
// reaches the sheet unless the caller reads it back.
std::unique_ptr<Part> PartSheetState::MakeWorkingCopy(int supportType)
{
    const Part* defaults = DefaultPart();
    const Operation_Base* last = defaults ? defaults->GetLastOperation() : nullptr;
    auto copy = std::make_unique<Part>("-", "-", GetProject(), general_->SelectedMachine(),
                                       last ? last->GetCutter() : nullptr, false);
    CopyOperations(*copy, part_);
    copy->SetName(general_->name.c_str());
    if (supportType >= 0)
        copy->StoreSupportBlockType(supportType);
    const PartTransformState& t = *transform_;
    copy->SetScale(t.Scale(0), t.Scale(1), t.Scale(2));
    copy->SetMirror(t.mirror[0] == 1, t.mirror[1] == 1, t.mirror[2] == 1);
    copy->SetRotation(t.Rotation(0), t.Rotation(1), t.Rotation(2));
    copy->SetInverseMilling(t.inverseMilling == 1);
    copy->SetCentreAroundRotationAxis(t.centring == 1);
    copy->UpdateBoundingBox(false, false);
    return copy;
}

// ---------------------------------------------------------------------------
// General

PartGeneralState::PartGeneralState(PartSheetState& sheet)
    : sheet_(sheet), machineAtOpening_(sheet.GetPart().GetMachine()), selectedMachine_(machineAtOpening_)
{
    // The machine found at opening is kept beside the selected one. MachineChanged returns to it
    // when the user declines, and Write compares the two to decide whether speeds need updating.
    const Part& part = sheet.GetPart();
    name = part.GetName();
    rotationAxis = part.UsesRotationAxis() ? 1 : 0;
    fifthAxis = part.Uses5thAxis() ? 1 : 0;
    if (selectedMachine_) {
        rotationAxisEnabled = selectedMachine_->HasRotationAxis();
        fifthAxisEnabled = selectedMachine_->GetHas5thAxis();
    }
}

Part& PartGeneralState::Target() const
{
    return sheet_.GetPart();
}

std::vector<std::string> PartGeneralState::OperationNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < Target().GetNumberOfOperations(); ++i)
        names.push_back(Target().GetOperation(i)->GetName());
    return names;
}

// The second flag is false on the first operation and the third on the last, matching the guards
// in MoveUp and MoveDown. With three operations and index 0 selected the result is true, false,
// true, true.
PartGeneralState::Buttons PartGeneralState::ButtonStates() const
{
    const int count = Target().GetNumberOfOperations();
    const bool valid = selected >= 0 && selected < count;
    return {count > 1, count >= 2 && valid && selected > 0, count > 1 && valid && selected < count - 1, valid};
}

// When the page is visible and the part has chained operations, the user is asked first. OK sets
// chainChange_, which makes Write carry the machine along the chains; any other answer goes back
// to the machine the sheet opened with.
void PartGeneralState::MachineChanged(const std::string& machineName, bool visible)
{
    std::string chosen = machineName;
    if (visible && Target().FindChainedOperations(false, -1, nullptr, nullptr)) {
        const bool ok = PartSheetState::Warn(690, kCaptionPartError, kMsgOkCancel) == kButtonOk;
        chainChange_ = ok;
        if (!ok && machineAtOpening_)
            chosen = machineAtOpening_->GetName();
    }
    // A name that is not in the library, or belongs to something other than a milling machine,
    // leaves the selection as it was.
    if (TheMachineLibrary)
        if (auto* machine = dynamic_cast<MillingMachine*>(TheMachineLibrary->FindByName(chosen)))
            selectedMachine_ = machine;
    rotationAxisEnabled = selectedMachine_ && selectedMachine_->HasRotationAxis();
    fifthAxisEnabled = selectedMachine_ && selectedMachine_->GetHas5thAxis();
    // An axis the machine lacks must not stay ticked, or Write would store it in the part.
    if (!rotationAxisEnabled)
        rotationAxis = 0;
    if (!fifthAxisEnabled)
        fifthAxis = 0;
}

// Returns false when the user declines the notice; the axis is then off and no page or operation
// has changed. Otherwise the segment and translate pages are brought in line and the operations in
// the part are changed at once, not at Apply.
bool PartGeneralState::RotationAxisClicked(bool checked)
{
    if (checked && !GetCheckboxFlag("RotationAxis")) {
        bool dontShow = false;
        const int answer = MessageBoxWithDontShowAgain(LoadStr(889), "Korvantix", kMsgOkCancel | kMsgIconInformation,
                                                       dontShow, LoadStr(166));
        // The wish not to see the notice again is kept even when the answer was Cancel.
        SetCheckboxFlag("RotationAxis", dontShow ? 1 : 0);
        if (answer != kButtonOk) {
            rotationAxis = 0;
            return false;
        }
    }
    // Has to be set before the segment calls below: WholeGeometry and UpperHalf look at this flag
    // to choose between Y limits and angles.
    rotationAxis = checked ? 1 : 0;
    PartSegmentState& segment = sheet_.Segment();
    PartTranslateState& translate = sheet_.Translate();
    if (checked) {
        // Translation method 0 sits on row 3 and stands for no shift, which agrees with the zero
        // put into the text.
        translate.zRow = PartTranslateState::RowOfMethod(0, false);
        translate.z = sheet_.Length(0.0);
        // Switching the axis on turns a whole segment into the upper half, and switching it off
        // turns an upper half into the whole. A custom segment, method 2, is left alone both ways.
        if (segment.method == 0) {
            segment.method = 1;
            segment.UpperHalf();
        }
    } else if (segment.method == 1) {
        segment.method = 0;
        segment.WholeGeometry();
    }
    Part& part = Target();
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        Operation_Base* base = part.GetOperation(i);
        // The cast below holds for 3D and bitmap operations only, so 2D ones have to be passed
        // over first.
        if (base->GetKind() == OperationKind_2D)
            continue;
        auto* operation = static_cast<Operation*>(base);
        if (checked) {
            operation->SetAmbientSize(0, 0, 0, 0, 0);
            if (base->GetKind() == OperationKind_Bitmap) {
                auto* bitmap = static_cast<OperationBitmap*>(base);
                // Only levels that are not relative to the part are replaced. The lower one goes
                // to the top of the segment or, without geometry, to the radius of the cylinder
                // the bitmap would wrap around.
                if (!bitmap->GetRelativeToPart()) {
                    const double base = sheet_.GeometryLoaded() ? segment.maxZ
                                                                : CylinderBaseLevel(bitmap->GetYBitmapSize());
                    const double white = bitmap->GetZLevelWhite(), black = bitmap->GetZLevelBlack();
                    // Keeps the depth and which of the two levels is higher. White 0 and black -2
                    // on a base of 16 become 18 and 16.
                    const double d = std::fabs(white - black);
                    if (white >= black)
                        bitmap->SetZLevels(base + d, base);
                    else
                        bitmap->SetZLevels(base, base + d);
                    bitmap->SetSegmentMethod(3);
                }
            }
        } else {
            // Switching on sets the border method of these operations to 0; the way back gives
            // those still at 0 method 1 with four sizes of 3.0. An operation with another method
            // keeps its own sizes.
            int method = 0;
            double sx, sy, ex, ey;
            operation->GetBordersize(&method, &sx, &sy, &ex, &ey);
            if (method == 0)
                operation->SetAmbientSize(1, 3.0, 3.0, 3.0, 3.0);
        }
    }
    return true;
}

void PartGeneralState::FifthAxisClicked(bool checked)
{
    fifthAxis = checked ? 1 : 0;
    sheet_.Translate().FifthAxisChanged(checked);
}

// Returns true when the same operation is clicked twice running. Adding or copying makes the new
// operation the last clicked one, so the first click on it already counts as a repeat; removing
// sets it to -1, since an index may then mean another operation.
bool PartGeneralState::Click(int index)
{
    const bool again = index >= 0 && index == lastClicked;
    lastClicked = index;
    selected = index;
    return again;
}

bool PartGeneralState::MoveUp()
{
    const int count = Target().GetNumberOfOperations();
    if (selected <= 0 || selected >= count || count <= 1)
        return false;
    // Takes effect in the part at once, and the selection moves along so that it stays on the same
    // operation.
    Target().SwapOperations(selected, selected - 1);
    --selected;
    return true;
}

bool PartGeneralState::MoveDown()
{
    const int count = Target().GetNumberOfOperations();
    if (selected < 0 || selected >= count - 1 || count <= 1)
        return false;
    Target().SwapOperations(selected, selected + 1);
    ++selected;
    return true;
}

// Adds an operation modelled on one from the default part. A suitable model is found before the
// part is touched, so a false result, such as after an invalid choice, leaves the part as it was.
bool PartGeneralState::AddOperation(int kind)
{
    if (kind != OperationKind_2D && kind != OperationKind_Bitmap)
        kind = OperationKind_3D;
    Part* defaults = DefaultPart();
    if (!defaults)
        return false;
    const Operation_Base* model = nullptr;
    // With fewer than two candidates there is nothing to choose from, so the last operation or the
    // template is taken without asking. The same goes for editing the defaults.
    if (sheet_.EditingDefaults() || CountOfKind(*defaults, kind) < 2) {
        model = LastOfKind(*defaults, kind);
    } else {
        // The chooser has its own numbers for the kinds: 1 for 3D, 2 for 2D and 3 for bitmap.
        // Without dialogs the first matching operation is used.
        const int filter = kind == OperationKind_2D ? 2 : kind == OperationKind_3D ? 1 : 3;
        IProjectDialogs* dialogs = GetProjectDialogs();
        const int chosen = dialogs ? dialogs->ChooseOperation(*defaults, filter, true)
                                   : FirstOperationOf(*defaults, filter);
        if (chosen >= 0 && chosen < defaults->GetNumberOfOperations())
            model = defaults->GetOperation(chosen);
    }
    if (!model)
        return false;
    Part& part = Target();
    // Settled before the new operation joins the part, so that the name is not compared with the
    // new operation's own.
    std::string unique = model->GetName();
    part.MakeUniqueOperationName(unique);
    Operation_Base* added = nullptr;
    switch (kind) {
    case OperationKind_2D: added = part.AddOperation2D(model->GetCutter()); break;
    case OperationKind_Bitmap: added = part.AddOperationBitmap(model->GetCutter()); break;
    default: added = part.AddOperation3D(model->GetCutter()); break;
    }
    // The count includes the operation just added. So only the second and later ones of a kind
    // copy the model's settings and take the unique name; the first keeps what the part gave it.
    if (CountOfKind(part, kind) > 1) {
        added->CopyFrom(*model);
        added->SetName(unique.c_str());
    }
    if (kind == OperationKind_3D) {
        auto* operation = static_cast<Operation*>(added);
        if (part.UsesRotationAxis())
            operation->SetAmbientSize(0, 0, 0, 0, 0);
        // A segment copied from the model was made for the default part, so the new operation
        // starts from this part's segment instead.
        operation->ResetSegmentToPart();
    } else if (kind == OperationKind_Bitmap) {
        static_cast<OperationBitmap*>(added)->ResetSegment();
    }
    part.SetOperationsShown(true, -1, added);
    selected = part.IndexOfOperation(added);
    lastClicked = selected;
    return true;
}

// The counterpart of AddOperation that takes the selected operation of this same part as its
// model, whatever its kind. Without a valid selection nothing changes.
bool PartGeneralState::CopyOperation()
{
    Part& part = Target();
    if (selected < 0 || selected >= part.GetNumberOfOperations())
        return false;
    const Operation_Base* source = part.GetOperation(selected);
    std::string unique = source->GetName();
    part.MakeUniqueOperationName(unique);
    Operation_Base* added = AddOperationLike(part, *source);
    added->SetName(unique.c_str());
    part.SetOperationsShown(true, -1, added);
    selected = part.IndexOfOperation(added);
    lastClicked = selected;
    return true;
}

// The last remaining operation cannot be removed, so a part that has operations keeps at least
// one. Anything but Yes to the question also returns false.
bool PartGeneralState::RemoveOperation()
{
    Part& part = Target();
    const int count = part.GetNumberOfOperations();
    if (selected < 0 || selected >= count || count <= 1)
        return false;
    const std::string question =
        FormatText(LoadStr(547), {part.GetOperation(selected)->GetName(), part.GetName()});
    if (ShowMessage(question, LoadStr(kCaptionWarning), kMsgYesNo | kMsgIconQuestion) != kButtonYes)
        return false;
    // The item's own operation, whatever others share its name; it leaves
    // its chain, so no link points at it afterwards.
    part.DeleteOperation(selected, true);
    // Removing the end of the list moves the selection to the one before it: with three operations
    // and index 2 removed, the selection becomes 1. Elsewhere the index stays and now means the
    // operation that moved up.
    selected = std::min(selected, part.GetNumberOfOperations() - 1);
    lastClicked = -1;
    return true;
}

// The name is taken as typed, without the step that makes it unique when adding or copying. An
// index outside the list is ignored.
void PartGeneralState::Rename(int index, const std::string& newName)
{
    if (index >= 0 && index < Target().GetNumberOfOperations())
        Target().GetOperation(index)->SetName(newName.c_str());
}

bool PartGeneralState::Validate() const
{
    if (name.empty())
        PartSheetState::Warn(321);
    if (selectedMachine_ && !selectedMachine_->IsPostProcessorFound())
        ShowMessage(FormatText(LoadStr(446), {selectedMachine_->GetMissingPostProcessorName()}), LoadStr(289),
                    kMsgOk | kMsgIconWarning);
    return true;
}

// Gives the selected machine to the owner of each operation in the chain, which can be another
// part. Forward links are stored in the operations, while a step back needs a search through the
// project. For a chain A, B, C entered at C, the walk goes back to A and then sets the machine for
// A, B and C.
void PartGeneralState::SetMachineOfChain(Operation_Base* start)
{
    KxProject* project = sheet_.GetProject();
    if (!project)
        return;
    // Back to the first operation of the chain; a damaged file may hold a
    // loop, which ends at an operation seen already.
    std::set<const Operation_Base*> seen{start};
    Operation_Base* first = start;
    while (Operation_Base* before = project->FindOperationLinkingTo(first)) {
        if (!seen.insert(before).second)
            break;
        first = before;
    }
    // The same set guards the walk forward. It still holds the operations met on the way back, the
    // first one included, so without clearing it the loop would end before its first step.
    seen.clear();
    for (Operation_Base* op = first; op && seen.insert(op).second; op = op->GetChainOperation())
        if (Part* owner = op->GetPart())
            owner->SetMachine(selectedMachine_);
}

void PartGeneralState::Write()
{
    Part& part = Target();
    if (selectedMachine_)
        part.SetMachine(selectedMachine_);
    part.SetName(name.c_str());
    part.SetAxesUsed(rotationAxis == 1, fifthAxis == 1);
    KxProject* project = sheet_.GetProject();
    // Other parts follow only if the user agreed in MachineChanged and the part still has chained
    // operations now.
    const bool chained = chainChange_ && project && part.FindChainedOperations(false, -1, nullptr, nullptr);
    for (int i = part.GetNumberOfOperations() - 1; i >= 0; --i) {
        Operation_Base* operation = part.GetOperation(i);
        // With the fifth axis in use, 3D operations are stored with border method 0 and no border
        // sizes.
        if (fifthAxis == 1 && operation->GetKind() == OperationKind_3D)
            static_cast<Operation*>(operation)->SetAmbientSize(0, 0, 0, 0, 0);
        if (chained && (operation->GetChainOperation() || project->FindOperationLinkingTo(operation)))
            SetMachineOfChain(operation);
    }
    // The rest is for a changed machine only: speeds are updated and the user is told. Afterwards
    // the new machine counts as the one at opening, so a second Apply does not repeat this.
    if (selectedMachine_ == machineAtOpening_)
        return;
    for (int i = 0; i < part.GetNumberOfOperations(); ++i)
        part.GetOperation(i)->UpdateSpeeds();
    // When the default part has no operation of a kind, LastOfKind hands out its template as the
    // model for new ones, so the 2D and bitmap templates need the new speeds as well.
    if (sheet_.EditingDefaults()) {
        if (part.CountOperations2D() == 0 && part.GetTemplateOperation2D())
            part.GetTemplateOperation2D()->UpdateSpeeds();
        if (part.CountOperationsBitmap() == 0 && part.GetTemplateOperationBitmap())
            part.GetTemplateOperationBitmap()->UpdateSpeeds();
    }
    PartSheetState::Warn(443, kCaptionWarning);
    machineAtOpening_ = selectedMachine_;
}

void PartGeneralState::SetDefaults()
{
    name = LoadStr(553);
    Part& part = Target();
    // Out of their chains first, so that no link points at them.
    for (int i = part.GetNumberOfOperations() - 1; i >= 1; --i)
        part.DeleteOperation(i, true);
    // The operation that was kept may be 2D or bitmap. In that case a 3D one is added beside it,
    // with the cutter of the default part's 3D template if there is one.
    Operation* first = part.GetFirstOperation3D();
    if (!first) {
        const Part* defaults = DefaultPart();
        const Operation* model = defaults ? defaults->GetTemplateOperation3D() : nullptr;
        first = part.AddOperation3D(model ? model->GetCutter() : nullptr);
        if (part.UsesRotationAxis())
            first->SetAmbientSize(0, 0, 0, 0, 0);
        first->ResetSegmentToPart();
    }
    part.SetOperationsShown(false, -1, first);
    selected = part.IndexOfOperation(first);
    rotationAxis = 0;
    fifthAxis = 0;
}

// ---------------------------------------------------------------------------
// Transform

PartTransformState::PartTransformState(PartSheetState& sheet) : sheet_(sheet)
{
    const Part& part = sheet.GetPart();
    const double scales[3] = {part.GetScaleX(), part.GetScaleY(), part.GetScaleZ()};
    const double rotations[3] = {part.GetRotationX(), part.GetRotationY(), part.GetRotationZ()};
    // Each text is stored together with the exact number it was made from. A scale of 0.3333333 is
    // shown as 0.33333, and as long as the text still reads so, Scale returns 0.3333333.
    for (int i = 0; i < 3; ++i) {
        shownScale_[i] = scale[i] = Fixed("%.5f", scales[i]);
        shownScaleValue_[i] = scales[i];
        shownRotation_[i] = rotation[i] = Fixed("%.2f", rotations[i]);
        shownRotationValue_[i] = rotations[i];
    }
    uniform = DoubleEqual(part.GetScaleX(), part.GetScaleY()) && DoubleEqual(part.GetScaleX(), part.GetScaleZ());
    mirror[0] = part.GetMirrorX();
    mirror[1] = part.GetMirrorY();
    mirror[2] = part.GetMirrorZ();
    inverseMilling = part.GetInverseMilling();
    centring = part.GetCentreAroundRotationAxis();
    // The part's own box remains the preview when no geometry is loaded, because UpdatePreviewBox
    // then returns before touching it.
    preview_ = part.GetPartBox();
    for (int i = 0; i < 3; ++i) {
        lastScale_[i] = scale[i];
        lastMirror_[i] = mirror[i];
        lastRotation_[i] = rotation[i];
    }
    UpdatePreviewBox();
}

// Gives the stored number while the text is as shown, otherwise the number typed. With uniform on,
// X's text speaks for all three axes, and Y or Z keeps its own stored number only when X's text
// equals what that axis showed.
double PartTransformState::Scale(int axis) const
{
    const std::string& text = uniform ? scale[0] : scale[axis];
    if (text == shownScale_[axis])
        return shownScaleValue_[axis];
    // Uniform: Y and Z take X's scale.
    return uniform && axis > 0 ? Scale(0) : ReadNumber(text);
}

double PartTransformState::Rotation(int axis) const
{
    return rotation[axis] == shownRotation_[axis] ? shownRotationValue_[axis] : ReadNumber(rotation[axis]);
}

// The placement as the page now has it, in contrast to PlacementValues::Of, which gives the one
// stored in the part. Segments are mapped from the stored or last remembered one to this one.
PlacementValues PartTransformState::PagePlacement() const
{
    PlacementValues p;
    for (int i = 0; i < 3; ++i) {
        p.scale[i] = Scale(i) * (mirror[i] == 1 ? -1.0 : 1.0);
        p.rotation[i] = Rotation(i);
    }
    p.SetCentring(sheet_.GetProject(), centring == 1);
    return p;
}

// Transforms each mesh point, not just the corners of the box, so the box stays tight under any
// rotation. The radius is the greatest distance of a point from the X axis, which limits Z when
// the part turns about it: a point at Y 3 and Z 4 gives 5. Squares are compared so that one root
// at the end is enough.
void PartTransformState::UpdatePreviewBox()
{
    if (!sheet_.GeometryLoaded())
        return;
    TransformationMatrix m;
    PagePlacement().Matrix(m);
    const Geometry* mesh = sheet_.GetProject()->GetGeometry();
    double largest = 0.0;
    preview_.SetEmpty();
    for (std::int64_t i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        Point3D p;
        mesh->GetPoint(i, p);
        m.Transform(p);
        largest = std::max(largest, p.y * p.y + p.z * p.z);
        preview_.Extend(p);
    }
    previewRadius_ = std::sqrt(largest);
}

void PartTransformState::Uniform()
{
    if (uniform != 1)
        return;
    scale[2] = scale[0];
    scale[1] = scale[2];
    UpdatePreviewBox();
}

// Copies the text only. The walk over the whole mesh is left to Uniform and Leave.
void PartTransformState::ScaleXChanged()
{
    if (uniform == 1)
        scale[1] = scale[2] = scale[0];
}

// Ambient method 0 takes the segment's lowest Z and method 1 its highest, so inverse milling swaps
// the two. Method 2, a level of its own, is not changed.
void PartTransformState::MaleToFemale()
{
    PartAmbientState& ambient = sheet_.Ambient();
    if (inverseMilling == 1 && ambient.method == 0)
        ambient.method = 1;
    else if (inverseMilling == 0 && ambient.method == 1)
        ambient.method = 0;
    ambient.RefreshLevel();
}

// Returns 0 when the segments can follow the new rotation, else the code for RotationMessage: 10
// for the part's custom segment, 15 for a freeform segment of an operation, 16 for a custom one.
// Custom segments are boxes and stay boxes only under quarter turns.
int PartTransformState::CheckRotation() const
{
    // Measured against the texts of the last write, so a rotation nobody changed passes even if it
    // is no quarter turn.
    bool same = true;
    for (int i = 0; i < 3; ++i)
        same = same && ReadNumber(rotation[i]) == ReadNumber(lastRotation_[i]);
    if (same)
        return 0;
    const Part& part = sheet_.GetPart();
    bool freeform = false, custom = false;
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        const Operation_Base* base = part.GetOperation(i);
        if (base->GetKind() != OperationKind_3D)
            continue;
        const int method = static_cast<const Operation*>(base)->GetSegmentMethod();
        freeform = freeform || method == 2;
        custom = custom || method == 1;
    }
    const bool partCustom = sheet_.Segment().method == 2;
    if (!partCustom && !custom && !freeform)
        return 0;
    // Only the change counts, not the angle itself: going from 30 to 120 degrees is a turn of 90
    // and passes, going from 0 to 45 does not.
    const double d[3] = {Rotation(0) - part.GetRotationX(), Rotation(1) - part.GetRotationY(),
                         Rotation(2) - part.GetRotationZ()};
    // A freeform segment is an outline with a Z range, so a quarter turn about X or Y would stand
    // it on edge; those axes allow half turns only. This test is the stricter one, so passing it
    // covers custom boxes too.
    if (freeform)
        return std::fmod(d[0], 180.0) == 0 && std::fmod(d[1], 180.0) == 0 && std::fmod(d[2], 90.0) == 0 ? 0 : 15;
    if (std::fmod(d[0], 90.0) == 0 && std::fmod(d[1], 90.0) == 0 && std::fmod(d[2], 90.0) == 0)
        return 0;
    return partCustom ? 10 : 16;
}

namespace {

unsigned RotationMessage(int code)
{
    return code == 10 ? 442 : code == 15 ? 460 : 468;
}

} // namespace

// Remembers the placement the segment values belong to from now on. Leave and MovePartSegment map
// from it.
void PartTransformState::WindowMade()
{
    pagePlacement_ = std::make_unique<PlacementValues>(PagePlacement());
}

// Brings the segment page in line with the placement just edited. Returns false after a warning
// when a custom segment cannot follow the rotation, and the segment is then not moved.
bool PartTransformState::Leave()
{
    Uniform();
    UpdatePreviewBox();
    PartSegmentState& segment = sheet_.Segment();
    if (segment.method == 2) {
        const int code = CheckRotation();
        if (code != 0) {
            PartSheetState::Warn(RotationMessage(code));
            return false;
        }
        const PlacementValues now = PagePlacement();
        // Until a placement has been remembered, the segment values still belong to the one stored
        // in the part.
        const PlacementValues from = pagePlacement_ ? *pagePlacement_ : PlacementValues::Of(sheet_.GetPart());
        segment.SetBox(MapBox(segment.Box(), from, now));
    }
    // The segment now fits this placement, so it becomes the start of the next move. Without this
    // a second Leave would apply the same change again. Refresh comes after the preview box was
    // updated, since whole and half segments are computed from that box.
    pagePlacement_ = std::make_unique<PlacementValues>(PagePlacement());
    segment.Refresh();
    return true;
}

bool PartTransformState::Validate() const
{
    for (int i = 0; i < 3; ++i)
        if (ReadNumber(scale[i]) <= 0.0) {
            PartSheetState::Warn(346);
            return true;
        }
    const int code = CheckRotation();
    if (code == 0)
        return true;
    PartSheetState::Warn(RotationMessage(code));
    return false;
}

// Exact comparison works here because untouched texts give back the stored numbers. If they were
// parsed, rounding alone would count as a change and set the segments moving.
bool PartTransformState::DiffersFromPart() const
{
    const Part& part = sheet_.GetPart();
    const bool mirrors[3] = {part.GetMirrorX(), part.GetMirrorY(), part.GetMirrorZ()};
    const double rotations[3] = {part.GetRotationX(), part.GetRotationY(), part.GetRotationZ()};
    const double scales[3] = {part.GetScaleX(), part.GetScaleY(), part.GetScaleZ()};
    for (int i = 0; i < 3; ++i)
        if ((mirror[i] == 1) != mirrors[i] || Rotation(i) != rotations[i] || Scale(i) != scales[i])
            return true;
    return (centring == 1) != part.GetCentreAroundRotationAxis();
}

void PartTransformState::MovePartSegment()
{
    PartSegmentState& segment = sheet_.Segment();
    if (segment.method != 2)
        return;
    // After Leave the remembered placement equals the page's, so this mapping leaves the box in
    // place. It does its work when Apply comes without a Leave before it.
    const PlacementValues from = pagePlacement_ ? *pagePlacement_ : PlacementValues::Of(sheet_.GetPart());
    segment.SetBox(MapBox(segment.Box(), from, PagePlacement()));
    // If nothing was remembered it stays so: Write stores the new placement in the part next, and
    // PlacementValues::Of then gives the right start for a later move.
    if (pagePlacement_)
        *pagePlacement_ = PagePlacement();
}

// Has to run before Write stores the new placement, since the old one is read from the part here.
void PartTransformState::MoveOperationSegments()
{
    Part& part = sheet_.GetPart();
    const PlacementValues from = PlacementValues::Of(part);
    const PlacementValues to = PagePlacement();
    TransformationMatrix back, forward;
    from.Inverse(back);
    to.Matrix(forward);
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        Operation_Base* base = part.GetOperation(i);
        if (base->GetKind() == OperationKind_Bitmap) {
            static_cast<OperationBitmap*>(base)->UpdateBitmapSize();
            continue;
        }
        if (base->GetKind() != OperationKind_3D)
            continue;
        auto* operation = static_cast<Operation*>(base);
        const int method = operation->GetSegmentMethod();
        // An operation with method 0 has no segment of its own and goes by the part's, so there is
        // nothing to move.
        if (method != 1 && method != 2)
            continue;
        SegmentBox box;
        operation->GetSegmentBox(box);
        const SegmentBox mapped = MapBox(box, from, to);
        // Open the part's segment so that the moved box is not cut back to
        // the old one; the segment page writes the real one later.
        part.SetSegmentRange(1, -10000, -10000, -10000, 10000, 10000, 10000, 0, 360);
        if (method == 2) {
            // The outline itself passes through both matrices, first out of the old placement and
            // then into the new, and so keeps its shape. Its Z range comes from the mapped box.
            FreeformSegment moved;
            operation->GetSegmentAsSet(moved);
            moved.Transform(back);
            moved.Transform(forward);
            moved.UpdateBoundsFromPolygons(true);
            moved.SetZRange(mapped.minZ, mapped.maxZ);
            operation->SetSegment(2, &moved, true);
        } else {
            // The angles are taken from the box before mapping; only the X, Y and Z limits follow
            // the placement.
            operation->SetSegmentValues(1, mapped.minX, mapped.minY, mapped.minZ, mapped.maxX, mapped.maxY,
                                        mapped.maxZ, box.minAngle, box.maxAngle);
        }
    }
}

void PartTransformState::Write()
{
    Part& part = sheet_.GetPart();
    // Both moves need the old placement, so they come before the setters below replace it.
    if (!sheet_.EditingDefaults() && DiffersFromPart()) {
        MovePartSegment();
        MoveOperationSegments();
    }
    part.SetScale(Scale(0), Scale(1), Scale(2));
    part.SetMirror(mirror[0] == 1, mirror[1] == 1, mirror[2] == 1);
    part.SetRotation(Rotation(0), Rotation(1), Rotation(2));
    part.SetInverseMilling(inverseMilling == 1);
    part.SetCentreAroundRotationAxis(centring == 1);
    part.UpdateBoundingBox(true, true);
    // The next CheckRotation measures its change from these texts.
    for (int i = 0; i < 3; ++i) {
        lastScale_[i] = scale[i];
        lastMirror_[i] = mirror[i];
        lastRotation_[i] = rotation[i];
    }
    sheet_.PageWritten(false);
}

void PartTransformState::SetDefaults()
{
    // The defaults are 1 and 0 exactly, whatever the part's own values
    // looked like.
    for (int i = 0; i < 3; ++i) {
        shownScale_[i] = scale[i] = Fixed("%.5f", 1.0);
        shownScaleValue_[i] = 1.0;
        mirror[i] = 0;
        shownRotation_[i] = rotation[i] = Fixed("%.2f", 0.0);
        shownRotationValue_[i] = 0.0;
    }
    uniform = 1;
    inverseMilling = 0;
    centring = 0;
}

// ---------------------------------------------------------------------------
// Support

PartSupportState::PartSupportState(PartSheetState& sheet) : sheet_(sheet)
{
    const Part& part = sheet.GetPart();
    const int stored = part.GetSupportBlockType();
    // Stored types other than 0, 1 and 3 count as 2, the type whose four sides are ticked and
    // edited one by one.
    type = stored == 0 || stored == 1 || stored == 3 ? stored : 2;
    block = part.GetSupportBlock();
    for (int side = 0; side < 4; ++side)
        use[side] = type != 0 && Piece(block, side).active ? 1 : 0;
}

// Sides 0 to 3 are left, right, front and back, and the use and edit arrays follow the same order.
// Any other number gives the back piece.
BoxSolid& PartSupportState::Piece(SupportBlock& block, int side)
{
    switch (side) {
    case 0: return block.Leftbridge;
    case 1: return block.Rightbridge;
    case 2: return block.Frontbridge;
    default: return block.Backbridge;
    }
}

PartSupportState::Enabling PartSupportState::ControlStates() const
{
    Enabling e{};
    e.uses = type == 2;
    for (int side = 0; side < 4; ++side)
        e.edit[side] = type == 2 && use[side] == 1;
    const KxProject* project = sheet_.GetProject();
    // Off for the project's first part itself and while the defaults are edited.
    e.firstPartBridges = !sheet_.EditingDefaults() && project && project->IndexOfPart(&sheet_.GetPart()) != 0;
    return e;
}

// Only type 2 takes its sides from the ticks on the page. With another type the pieces keep the
// active flags they have.
void PartSupportState::UpdateEnabling()
{
    if (type == 2)
        for (int side = 0; side < 4; ++side)
            Piece(block, side).active = use[side] == 1;
}

void PartSupportState::AllBridgesUsed()
{
    block.SetVisible(true);
}

void PartSupportState::NoBridges()
{
    block.SetVisible(false);
}

// Lets the user shape one bridge in the segment editor, on a working copy of the part. The piece
// is converted to the copy's transformed coordinates for editing and converted back before it is
// stored in the page's block; the part itself gets it in Write.
void PartSupportState::EditBridge(int side)
{
    KxProject* project = sheet_.GetProject();
    if (!project)
        return;
    Part* active = project->GetActivePart();
    // Bridges must not widen the boxes the editor is given.
    if (active)
        active->GetSupportBlock().RemoveFromGeometry(project->GetGeometry());
    std::unique_ptr<Part> copy = sheet_.MakeWorkingCopy(2);
    PartSegmentState& segment = sheet_.Segment();
    SegmentBox parent;
    parent.Set(sheet_.ParseLength(segment.texts.minX), sheet_.ParseLength(segment.texts.minY),
               sheet_.ParseLength(segment.texts.minZ), sheet_.ParseLength(segment.texts.maxX),
               sheet_.ParseLength(segment.texts.maxY), sheet_.ParseLength(segment.texts.maxZ), 0, 0, false);
    BoxSolid piece = Piece(block, side);
    // A piece that was placed before is transformed to where it now belongs. One that never was
    // takes the position the copy computes for automatic bridges.
    if (piece.Positioned) {
        copy->TransformBoxSolid(1, piece);
        copy->TransformBoxSolidAboutCentre(-1, piece);
    } else {
        copy->ComputeAutomaticSupportBlock();
        piece = Piece(copy->GetSupportBlock(), side);
    }
    copy->UpdateBoundingBox(false, false);
    SegmentBox edited;
    // The piece is kept as centre and size, the editor wants limits: centre 10 with size 4 gives 8
    // to 12. If the piece's corners form a valid box, that box is used instead.
    edited.Set(piece.centre.x - piece.size.x / 2, piece.centre.y - piece.size.y / 2, piece.centre.z - piece.size.z / 2,
               piece.centre.x + piece.size.x / 2, piece.centre.y + piece.size.y / 2, piece.centre.z + piece.size.z / 2,
               0, 0, false);
    BoundingBox corners;
    corners.SetFromCorners(piece.corner);
    if (corners.IsValid())
        edited.SetBox(corners);
    PartAmbientState& ambient = sheet_.Ambient();
    copy->SetAmbientLevel(ambient.method, sheet_.ParseLength(ambient.level));
    int shape = piece.type;
    const double none[3] = {0, 0, 0};
    // Cancel leaves the page's piece as it was before this edit, also one
    // edited and confirmed earlier in the same sheet.
    if (sheet_.EditSegment(*copy, edited, parent, false, none, false, true, shape)) {
        piece.size = Point3D(edited.SizeX(), edited.SizeY(), edited.SizeZ());
        piece.SetType(shape);
        Point3D centre(edited.minX + piece.size.x / 2, edited.minY + piece.size.y / 2, edited.minZ + piece.size.z / 2);
        piece.Place(centre, 0);
        piece.Positioned = true;
        piece.active = true;
        piece.UpdateCentre();
        // Undoes the two transforms made before editing, in reverse order and with opposite signs,
        // so that the piece returns to the form in which the block keeps it.
        copy->TransformBoxSolidAboutCentre(1, piece);
        copy->TransformBoxSolid(-1, piece);
        Piece(block, side) = piece;
    }
    copy.reset();
    // Follows the removal from the geometry at the top and is reached after Cancel as well as
    // after OK.
    if (active)
        active->UpdateSupportBlock(false);
}

void PartSupportState::Write()
{
    Part& part = sheet_.GetPart();
    // For the defaults just the type is kept; the bridges on the page are not stored.
    if (sheet_.EditingDefaults()) {
        part.StoreSupportBlockType(type);
        part.GetSupportBlock().InGeometry = false;
    } else {
        // The ticks must be in the pieces before the block is handed to the part.
        UpdateEnabling();
        part.UpdateBoundingBox(false, false);
        part.SetSupportBlockFrom(type, block, true);
        part.UpdateBoundingBox(false, false);
        if (KxProject* project = sheet_.GetProject())
            project->UpdateSupportBlocks(true);
    }
    sheet_.PageWritten(false);
}

// The block itself keeps its pieces, so a bridge edited earlier is still there if type 2 is picked
// again in this sheet.
void PartSupportState::SetDefaults()
{
    type = 0;
    for (int& u : use)
        u = 0;
}

// ---------------------------------------------------------------------------
// Segment

PartSegmentState::PartSegmentState(PartSheetState& sheet) : sheet_(sheet)
{
    const Part& part = sheet.GetPart();
    method = IndexOf(part.GetSegmentMethod());
    SetBox(part.GetSegment());
    displayTranslated = part.GetDisplayRelativeSegmentValues() ? 1 : 0;
    ValuesToTexts();
}

// The page lists whole, upper half and custom as 0, 1 and 2, while the part stores them as 0, 2
// and 1. IndexOf goes the other way and takes any other stored value for custom.
int PartSegmentState::SegmentMethodOf(int index)
{
    return index == 0 ? 0 : index == 1 ? 2 : 1;
}

int PartSegmentState::IndexOf(int segmentMethod)
{
    return segmentMethod == 0 ? 0 : segmentMethod == 2 ? 1 : 2;
}

SegmentBox PartSegmentState::Box() const
{
    SegmentBox box;
    box.minX = minX, box.maxX = maxX, box.minY = minY, box.maxY = maxY, box.minZ = minZ, box.maxZ = maxZ;
    box.minAngle = minAngle, box.maxAngle = maxAngle;
    return box;
}

void PartSegmentState::SetBox(const SegmentBox& box)
{
    box.Get(minX, minY, minZ, maxX, maxY, maxZ, minAngle, maxAngle);
}

// Goes by shownTranslated_, the state in which the texts were last written, and not by
// displayTranslated, which the user may have toggled since. Reading the texts under the wrong
// state would shift edited limits by the whole translation.
void PartSegmentState::Translation(double& tx, double& ty, double& tz) const
{
    tx = ty = tz = 0.0;
    if (shownTranslated_)
        sheet_.Translate().GetTranslation(tx, ty, tz);
}

// The limits are always kept untranslated; the translation is added for display only. A minX of 5
// with a translation of -5 is shown as 0. The copy in shownTexts_ lets TextsToValues tell which
// fields were edited.
void PartSegmentState::ValuesToTexts()
{
    shownTranslated_ = displayTranslated;
    double tx, ty, tz;
    Translation(tx, ty, tz);
    texts.minX = sheet_.Length(tx + minX);
    texts.maxX = sheet_.Length(tx + maxX);
    texts.minY = sheet_.Length(ty + minY);
    texts.maxY = sheet_.Length(ty + maxY);
    texts.minZ = sheet_.Length(tz + minZ);
    texts.maxZ = sheet_.Length(tz + maxZ);
    texts.minA = Fixed("%.2f", minAngle);
    texts.maxA = Fixed("%.2f", maxAngle);
    shownTexts_ = texts;
}

void PartSegmentState::TextsToValues()
{
    double tx, ty, tz;
    Translation(tx, ty, tz);
    // A text left as shown keeps its value: read back and moved by the
    // translation it would come back rounded.
    const auto length = [&](const ShownText& text, const ShownText& shown, double translation, double& value) {
        // A typed 12 under a shown translation of 10 is stored as 2.
        if (text.text != shown.text)
            value = sheet_.ParseLength(text) - translation;
    };
    const auto angle = [](const std::string& text, const std::string& shown, double& value) {
        if (text != shown)
            value = ReadNumber(text);
    };
    length(texts.minX, shownTexts_.minX, tx, minX);
    length(texts.maxX, shownTexts_.maxX, tx, maxX);
    length(texts.minY, shownTexts_.minY, ty, minY);
    length(texts.maxY, shownTexts_.maxY, ty, maxY);
    length(texts.minZ, shownTexts_.minZ, tz, minZ);
    length(texts.maxZ, shownTexts_.maxZ, tz, maxZ);
    angle(texts.minA, shownTexts_.minA, minAngle);
    angle(texts.maxA, shownTexts_.maxA, maxAngle);
}

// displayTranslated already has its new value here. The texts are read first, still under the old
// state, and then written anew under the new one.
void PartSegmentState::DisplayTranslatedToggled()
{
    TextsToValues();
    ValuesToTexts();
}

// Puts the texts back into untranslated form, because other code reads them directly: EditBridge,
// for one, parses them as the limits for a bridge.
void PartSegmentState::Leave()
{
    TextsToValues();
    displayTranslated = 0;
    ValuesToTexts();
}

bool PartSegmentState::HasGeometry() const
{
    return sheet_.GeometryLoaded();
}

// Takes the limits from the transform page's preview, which must be up to date. With the rotation
// axis, Z spans the radius both ways, so a radius of 25 gives -25 to 25, and the angles 0 to 360
// take the place of the Y limits, which are left as they were. Without geometry the limits become
// 0.
void PartSegmentState::WholeGeometry()
{
    const bool rotary = sheet_.General().rotationAxis == 1;
    const PartTransformState& t = sheet_.Transform();
    if (HasGeometry()) {
        const BoundingBox& b = t.PreviewBox();
        minX = b.minX, maxX = b.maxX;
        if (rotary) {
            minZ = -t.PreviewRadius(), maxZ = t.PreviewRadius();
        } else {
            minY = b.minY, maxY = b.maxY, minZ = b.minZ, maxZ = b.maxZ;
        }
    } else {
        minX = maxX = minZ = maxZ = 0.0;
        if (!rotary)
            minY = maxY = 0.0;
    }
    if (rotary)
        minAngle = 0.0, maxAngle = 360.0;
    ValuesToTexts();
}

// Starts from the whole geometry for the other limits and then raises the lower Z: to the axis at
// 0 with the rotation axis, otherwise to the middle of the preview box. A box from -10 to 30 in Z
// gives 10 to 30. Without geometry the zeros remain.
void PartSegmentState::UpperHalf()
{
    WholeGeometry();
    if (!HasGeometry())
        return;
    const PartTransformState& t = sheet_.Transform();
    if (sheet_.General().rotationAxis == 1) {
        minZ = 0.0, maxZ = t.PreviewRadius();
    } else {
        const double centre = t.PreviewBox().CentreZ();
        minZ = std::fabs(centre) < 1e-4 ? 0.0 : centre;
        maxZ = t.PreviewBox().maxZ;
    }
    ValuesToTexts();
}

// Whole and half segments are computed afresh from the preview box, while a custom one keeps its
// limits and is only shown again.
void PartSegmentState::Refresh()
{
    if (method == 0)
        WholeGeometry();
    else if (method == 1)
        UpperHalf();
    else
        ValuesToTexts();
}

// Edits the segment on a working copy that carries the page's limits and ambient level, so the
// part stays untouched. Anything but a confirmation leaves the page as it was.
void PartSegmentState::SetGraphically()
{
    std::unique_ptr<Part> copy = sheet_.MakeWorkingCopy(-1);
    copy->SetSegmentRange(1, minX, minY, minZ, maxX, maxY, maxZ, minAngle, maxAngle);
    PartAmbientState& ambient = sheet_.Ambient();
    copy->SetAmbientLevel(ambient.method, sheet_.ParseLength(ambient.level));
    copy->UpdateBoundingBox(false, false);
    SegmentBox edited = copy->GetSegment();
    SegmentBox parent;
    parent.SetBox(copy->GetPartBox());
    double t[3];
    sheet_.Translate().GetTranslation(t[0], t[1], t[2]);
    int shape = -1;
    if (!sheet_.EditSegment(*copy, edited, parent, displayTranslated == 1, t, sheet_.General().rotationAxis == 1,
                            false, shape))
        return;
    // The edited box passes through the copy, so the page receives it as a part stores it. The
    // method becomes custom, or the next Refresh would replace the box with a computed one.
    copy->SetSegmentRange(1, edited.minX, edited.minY, edited.minZ, edited.maxX, edited.maxY, edited.maxZ,
                          edited.minAngle, edited.maxAngle);
    method = 2;
    SetBox(copy->GetSegment());
    ValuesToTexts();
}

// The room the job needs on the machine: the segment, plus free movement height above, cutter
// corner radius below, borders in X and Y, and an ambient level of method 2. zExtent gets the Z
// span without that level. A segment from 0 to 20 in Z with free height 5 and corner radius 3
// gives -3 to 25, an extent of 28.
SegmentBox PartSegmentState::ExtendForMachineCheck(double& zExtent) const
{
    SegmentBox b = Box();
    double zLow = b.minZ, zHigh = b.maxZ, xLow = b.minX, xHigh = b.maxX;
    const Part& part = sheet_.GetPart();
    const bool fifth = sheet_.General().fifthAxis == 1;
    const PlacementValues from = PlacementValues::Of(part);
    const PlacementValues to = sheet_.Transform().PagePlacement();
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        Operation_Base* base = part.GetOperation(i);
        if (base->GetKind() == OperationKind_2D)
            continue;
        auto* operation = static_cast<Operation*>(base);
        SegmentBox s;
        operation->GetSegmentBox(s);
        const double corner = operation->GetCutterCornerRadius();
        const double free = operation->GetFreeMovementHeight();
        if (fifth) {
            WidenByTiltedSegment(*operation, xLow, xHigh, zLow, zHigh);
        } else if (operation->GetSegmentMethod() != 0) {
            // An operation's own segment is still in the placement stored in the part and must be
            // brought into the page's before the two are compared.
            const SegmentBox mapped = MapBox(s, from, to);
            zHigh = std::max(zHigh, free + mapped.maxZ);
            zLow = std::min(zLow, mapped.minZ - corner);
        } else {
            zHigh = std::max(zHigh, free + b.maxZ);
            zLow = std::min(zLow, b.minZ - corner);
        }
    }
    b.minX = std::min(b.minX, xLow);
    b.maxX = std::max(b.maxX, xHigh);
    b.minZ = std::min(b.minZ, zLow);
    b.maxZ = std::max(b.maxZ, zHigh);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    part.GetMaxBordersizes(&sx, &sy, &ex, &ey);
    if (sx > 0)
        b.minX -= sx;
    if (sy > 0)
        b.minY -= sy;
    if (ex > 0)
        b.maxX += ex;
    if (ey > 0)
        b.maxY += ey;
    const PartAmbientState& ambient = sheet_.Ambient();
    if (ambient.method == 2) {
        const double level = sheet_.ParseLength(ambient.level);
        b.minZ = std::min(b.minZ, level);
        b.maxZ = std::max(b.maxZ, level);
    }
    zExtent = zHigh - zLow;
    return b;
}

// Returns 0 or the first problem found: 2 when an operation's segment sticks out of the part's, 3
// for inverted limits, 4 for more than a full turn, 5, 6 and 7 when the working area is too small
// in X, Y or Z, 10 when the part reaches farther from the axis than the axis centre level, and 9
// for an empty segment. Without a machine it ends after code 4.
int PartSegmentState::Check() const
{
    const Part& part = sheet_.GetPart();
    const bool rotary = sheet_.General().rotationAxis == 1;
    const SegmentBox s = Box();
    const double aRange = ReadNumber(texts.maxA) - ReadNumber(texts.minA);
    // The operations' own segments must fit in the part's.
    SegmentBox operations;
    bool any = false;
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        const Operation_Base* base = part.GetOperation(i);
        if (base->GetKind() != OperationKind_3D)
            continue;
        const auto* operation = static_cast<const Operation*>(base);
        if (operation->GetSegmentMethod() == 0)
            continue;
        SegmentBox box;
        operation->GetSegmentBox(box);
        if (!any)
            operations = box;
        else
            operations.Union(box);
        any = true;
    }
    // The operations' box is moved to the page's placement only if their segments can follow the
    // rotation. With the rotation axis the stored rotation must consist of quarter turns as well.
    if (any && sheet_.Transform().CheckRotation() == 0) {
        const bool quarterTurns = std::fmod(part.GetRotationX(), 90.0) == 0 &&
                                  std::fmod(part.GetRotationY(), 90.0) == 0 && std::fmod(part.GetRotationZ(), 90.0) == 0;
        if (!rotary || quarterTurns) {
            const SegmentBox mapped = MapBox(operations, PlacementValues::Of(part), sheet_.Transform().PagePlacement());
            operations.SetBox(mapped);
        }
    }
    // Small differences are let through: against a part limit of 10, an operation reaching 10.04
    // passes and one reaching 10.06 does not.
    constexpr double kSlack = 0.05;
    if (any) {
        bool outside = s.minX > operations.minX + kSlack || operations.maxX - kSlack > s.maxX ||
                       s.minZ > operations.minZ + kSlack || operations.maxZ - kSlack > s.maxZ;
        // Y limits matter only without the rotation axis. With it the angles are compared instead,
        // and a full turn leaves no angle that could lie outside.
        if (!rotary)
            outside = outside || s.minY > operations.minY + kSlack || operations.maxY - kSlack > s.maxY;
        else if (aRange < 360.0)
            outside = outside || s.minAngle > operations.minAngle + kSlack ||
                      s.maxAngle < operations.maxAngle - kSlack;
        if (outside)
            return 2;
    }
    bool inverted = s.minX > s.maxX || s.minZ > s.maxZ;
    inverted = inverted || (rotary ? ReadNumber(texts.minA) > ReadNumber(texts.maxA) : s.minY > s.maxY);
    if (inverted)
        return 3;
    if (rotary && aRange > 360.0)
        return 4;
    const MillingMachine* machine = sheet_.General().SelectedMachine();
    if (!machine)
        return 0;
    double zExtent = 0;
    const SegmentBox b = ExtendForMachineCheck(zExtent);
    if (!rotary && machine->GetWorkingAreaYSize() < b.SizeY())
        return 6;
    // When the part turns, its farthest point from the axis passes below it too. Z limits of -30
    // and 20 therefore need a centre level of at least 30.
    if (rotary && machine->GetAxisCentreLevel() < std::max(-b.minZ, b.maxZ))
        return 10;
    if (machine->GetWorkingAreaXSize() < b.SizeX())
        return 5;
    if (machine->GetWorkingAreaZSize() < b.SizeZ())
        return 7;
    // Written as not greater than zero, so that a size of NaN counts as empty along with zero and
    // negative ones.
    if (!sheet_.EditingDefaults() && HasGeometry() &&
        (!(b.SizeX() > 0) || (!rotary && !(b.SizeY() > 0)) || (rotary && IsZero(aRange))))
        return 9;
    return 0;
}

// Codes 5 to 7 share one table that sets segment, allowance, total and working area side by side
// for each axis. The machine is used there without a null test, because Check returns these codes
// only when one is selected.
std::string PartSegmentState::Message(int code, std::string& caption) const
{
    caption = LoadStr(kCaptionPartError);
    switch (code) {
    case 2: return LoadStr(323);
    case 3: return LoadStr(325);
    case 4: return LoadStr(329);
    case 9: return LoadStr(328);
    case 10: return LoadStr(330);
    case 5:
    case 6:
    case 7: break;
    default: return LoadStr(445);
    }
    caption = LoadStr(755);
    const MillingMachine* machine = sheet_.General().SelectedMachine();
    const double f = sheet_.Units().factor;
    double zExtent = 0;
    const SegmentBox b = ExtendForMachineCheck(zExtent);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    sheet_.GetPart().GetMaxBordersizes(&sx, &sy, &ex, &ey);
    const std::string format = sheet_.Units().Format();
    auto cell = [&](double v) { return FormatText(format, {v}); };
    auto area = [&](double workingArea, bool error) {
        return cell(workingArea) + (error ? " " + LoadStr(753) : std::string());
    };
    (void)b;
    // The X and Z texts are already in display units, so only the other figures take the factor.
    // If the texts are shown translated, the translation cancels in the difference.
    const double xSegment = ReadNumber(texts.maxX) - ReadNumber(texts.minX);
    const double xBorder = (sx + ex) * f;
    const double xArea = machine->GetWorkingAreaXSize() * f;
    const double ySegment = (maxY - minY) * f;
    const double yBorder = (sy + ey) * f;
    const double yArea = machine->GetWorkingAreaYSize() * f;
    const double zSegment = ReadNumber(texts.maxZ) - ReadNumber(texts.minZ);
    const double zTotal = zExtent * f;
    const double zArea = machine->GetWorkingAreaZSize() * f;
    return FormatText(LoadStr(752),
                      {cell(xSegment), cell(xBorder), cell(xBorder + xSegment), area(xArea, xArea < xBorder + xSegment),
                       cell(ySegment), cell(yBorder), cell(yBorder + ySegment), area(yArea, yArea < yBorder + ySegment),
                       cell(zSegment), cell(zTotal - zSegment), cell(zTotal),
                       area(zArea, machine->GetWorkingAreaZSize() < zExtent)});
}

bool PartSegmentState::Validate() const
{
    const int code = Check();
    if (code != 0) {
        std::string caption;
        const std::string text = Message(code, caption);
        ShowMessage(text, caption, kMsgOk | kMsgIconWarning);
    }
    return true;
}

void PartSegmentState::Write()
{
    Part& part = sheet_.GetPart();
    part.SetSegmentRange(SegmentMethodOf(method), minX, minY, minZ, maxX, maxY, maxZ, minAngle, maxAngle);
    part.SetDisplayRelativeSegmentValues(displayTranslated == 1);
    // After the new range is stored, since the ambient level can follow the segment's Z limits.
    part.UpdateAmbientLevelZ();
    sheet_.PageWritten(false);
}

void PartSegmentState::SetDefaults()
{
    method = 0;
    minX = maxX = minY = maxY = minZ = maxZ = 0.0;
    minAngle = 0.0, maxAngle = 360.0;
    displayTranslated = 0;
    ValuesToTexts();
}

// ---------------------------------------------------------------------------
// Ambient

PartAmbientState::PartAmbientState(PartSheetState& sheet) : sheet_(sheet)
{
    const Part& part = sheet.GetPart();
    method = CheckStateOf(part.GetAmbientLevelMethod());
    level = sheet.Length(part.GetAmbientLevelZ());
}

void PartAmbientState::RefreshLevel()
{
    if (method == 0)
        level = sheet_.Length(sheet_.Segment().minZ);
    else if (method == 1)
        level = sheet_.Length(sheet_.Segment().maxZ);
}

void PartAmbientState::Write()
{
    // The segment may have changed since the level was last shown, so methods 0 and 1 read its
    // lowest or highest Z once more. With method 2 the typed level stands.
    RefreshLevel();
    sheet_.GetPart().SetAmbientLevel(method, sheet_.ParseLength(level));
    sheet_.PageWritten(false);
}

void PartAmbientState::SetDefaults()
{
    method = 0;
    level = sheet_.Length(0.0);
}

// ---------------------------------------------------------------------------
// Translate

namespace {

// Rows 0 to 4 and their translation methods.
constexpr int kMethodOfRow[] = {1, 2, 3, 0, 4};

} // namespace

// Rows outside 0 to 4 give method 5, in which X follows from a distance. Row 5 is used for it when
// the fifth axis is on.
int PartTranslateState::MethodOfRow(int row)
{
    return row >= 0 && row < 5 ? kMethodOfRow[row] : 5;
}

// The inverse of MethodOfRow: method 2 is row 1 and method 0 is row 3. Custom and unknown methods
// land on row 4, and method 5 has a row of its own for X only.
int PartTranslateState::RowOfMethod(int method, bool x)
{
    if (x && method == 5)
        return 5;
    for (int row = 0; row < 5; ++row)
        if (kMethodOfRow[row] == method && method != 4)
            return row;
    return 4;
}

PartTranslateState::PartTranslateState(PartSheetState& sheet) : sheet_(sheet)
{
    const Part& part = sheet.GetPart();
    x = sheet.Length(part.GetTranslationCustomX());
    y = sheet.Length(part.GetTranslationCustomY());
    z = sheet.Length(part.GetTranslationCustomZ());
    d = sheet.Length(part.GetTranslationDist2Part());
    xRow = RowOfMethod(part.GetTranslationMethodX(), true);
    const int ym = part.GetTranslationMethodY(), zm = part.GetTranslationMethodZ();
    // Y and Z know no distance method, so anything outside 0 to 3 is treated as custom.
    yRow = ym >= 0 && ym <= 3 ? RowOfMethod(ym, false) : 4;
    zRow = zm >= 0 && zm <= 3 ? RowOfMethod(zm, false) : 4;
    savedXRow = xRow;
}

// Sets the enabling of the controls and also recomputes the X, Y and Z texts from the chosen rows,
// so it has to run again after a change of segment, axis or row. Texts of custom rows stay as
// typed, except that the rotation axis forces Y to 0.
PartTranslateState::Controls PartTranslateState::UpdateControls()
{
    const bool rotary = sheet_.General().rotationAxis == 1;
    const bool fifth = sheet_.General().fifthAxis == 1;
    if (fifth)
        xRow = 5;
    else
        xRow = savedXRow == 5 ? 4 : savedXRow;
    Controls c{};
    c.yRadios = !rotary;
    c.zSideRadios = !rotary;
    c.xRadios = !fifth;
    c.distance = fifth;
    c.fifthAxisLayout = fifth;
    c.labelTop = rotary ? 634 : 632;
    c.labelBottom = rotary ? 635 : 633;
    c.group = rotary ? 637 : 636;
    const int xm = MethodOfRow(xRow), ym = MethodOfRow(yRow), zm = MethodOfRow(zRow);
    c.xCustom = xm == 4 || xm == 5;
    c.xEdit = c.xCustom && !fifth;
    c.yCustom = ym == 4 && !rotary;
    c.zCustom = zm == 4;
    const PartSegmentState& s = sheet_.Segment();
    // Starting at DBL_MAX, a limit that the call does not set loses against the segment's own in
    // std::min.
    double lowestX = DBL_MAX, lowestY = DBL_MAX;
    sheet_.GetPart().GetOperationsGridStart(&lowestX, &lowestY);
    // For a segment from 10 to 30, method 1 gives -10, which brings its low edge to 0, and method
    // 3 gives -20, which brings its middle there. Method 2 also counts the start of the
    // operations' grid if that lies lower.
    auto result = [&](int m, double lo, double hi, double lowest, ShownText& text) {
        switch (m) {
        case 0: text = sheet_.Length(0.0); break;
        case 1: text = sheet_.Length(-lo); break;
        case 2: text = sheet_.Length(-std::min(lo, lowest)); break;
        case 3: text = sheet_.Length(-(lo + hi) / 2); break;
        default: break;
        }
    };
    // The distance is where the segment's low X edge should end up: a distance of 50 with minX 10
    // gives a translation of 40.
    if (xm == 5)
        x = sheet_.Length(sheet_.ParseLength(d) - s.minX);
    else
        result(xm, s.minX, s.maxX, lowestX, x);
    result(ym, s.minY, s.maxY, lowestY, y);
    // In Z, method 1 brings the top of the segment to 0 and method 2 its bottom. A segment from 5
    // to 20 gives -20 and -5.
    switch (zm) {
    case 0: z = sheet_.Length(0.0); break;
    case 1: z = sheet_.Length(-s.maxZ); break;
    case 2: z = sheet_.Length(-s.minZ); break;
    case 3: z = sheet_.Length(-(s.minZ + s.maxZ) / 2); break;
    default: break;
    }
    if (rotary)
        y = sheet_.Length(0.0);
    return c;
}

// Reads the texts, but with the distance method X is worked out afresh, so that a changed segment
// counts even if UpdateControls has not run since.
void PartTranslateState::GetTranslation(double& tx, double& ty, double& tz) const
{
    tx = sheet_.ParseLength(x);
    ty = sheet_.ParseLength(y);
    tz = sheet_.ParseLength(z);
    if (MethodOfRow(xRow) == 5)
        tx = sheet_.ParseLength(d) - sheet_.Segment().minX;
}

void PartTranslateState::FifthAxisChanged(bool on)
{
    if (on) {
        // A distance of zero is filled in so that the part keeps its place: X 40 with minX 10
        // gives 50, and 50 less minX is 40 again.
        if (ReadNumber(d) == 0.0)
            d = sheet_.Length(sheet_.ParseLength(x) + sheet_.Segment().minX);
        // Row 5 itself is not saved, so that switching the axis off can return to the row chosen
        // before. If 5 was what the part came with, row 4 is used instead.
        if (xRow != 5)
            savedXRow = xRow;
        xRow = 5;
    } else {
        xRow = savedXRow == 5 ? 4 : savedXRow;
        savedXRow = xRow;
    }
}

// The distance is stored as 0 unless the fifth axis is on, and with it on the X row is forced to
// the distance method whatever was chosen.
void PartTranslateState::Write()
{
    double distance = 0.0;
    if (sheet_.General().fifthAxis == 1) {
        xRow = 5;
        distance = sheet_.ParseLength(d);
    }
    sheet_.GetPart().SetTranslation(MethodOfRow(xRow), MethodOfRow(yRow), MethodOfRow(zRow), sheet_.ParseLength(x),
                                    sheet_.ParseLength(y), sheet_.ParseLength(z), distance);
    sheet_.PageWritten(true);
}

void PartTranslateState::SetDefaults()
{
    // Row 0 is method 1, not method 0: by default the low X and Y edges and the top of the segment
    // are brought to zero.
    xRow = yRow = zRow = 0;
    savedXRow = 0;
    UpdateControls();
}

} // namespace kx
