// The steps of the step-by-step wizard: the wizard's part and its first
// operation, and the placement the wizard's pages set.
#include "common/NumberText.h"
#include "common/Texts.h"
#include "dialogs/part/PartSheetState.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

void CProject::WizardRebuildFromDefaultPart(bool newJob)
{
    KxProject& model = Model();
    Part* defaultPart = GetDefaultPart(&TheDefaultProject);
    MillingMachine* machine = defaultPart->GetMachine();
    Cutter* cutter = defaultPart->GetNumberOfOperations() > 0 ? defaultPart->GetOperation(0)->GetCutter() : nullptr;
    const int count = model.GetPartCount();
    int index = count;
    unsigned partName = 218;
    unsigned operationName = 227;
    if (newJob || ActivePart().GetName() != LoadStr(218)) {
        model.AddPart(machine, cutter);
        model.GetPart(count)->CopyFrom(*defaultPart, true);
        // A project of one part is the new project's default part: the
        // wizard's part takes its place instead of standing beside it.
        if (count == 1) {
            model.RemovePart(0);
            index = 0;
        }
        model.SetActivePartIndex(index);
        WizardResetActivePart();
    } else {
        // The second side of a two-sided job is a copy of the first side,
        // placement included, so that turning it shows the model's other side.
        model.AddPart(machine, cutter);
        Part* first = model.GetPart(count - 1);
        model.SetActivePartIndex(count - 1);
        Part* second = model.GetPart(count);
        second->CopyFrom(*first, true);
        second->SetSupportBlock(3, nullptr, nullptr, nullptr, nullptr, false);
        second->UpdateBoundingBox(true, true);
        partName = 219;
        operationName = 228;
    }
    model.SetActivePartIndex(index);
    Part& part = ActivePart();
    part.ShowCalculationDrawings(false, -1);
    part.SetName(LoadStr(partName).c_str());
    if (part.GetNumberOfOperations() > 0)
        part.GetOperation(0)->SetName(LoadStr(operationName).c_str());
    part.SetOperationsShown(true, -1, nullptr);
}

void CProject::WizardResetActivePart()
{
    Part& part = ActivePart();
    part.SetRotation(0.0, 0.0, 0.0);
    part.SetScale(1.0, 1.0, 1.0);
    part.SetMirror(false, false, false);
    part.SetInverseMilling(false);
    part.SetAmbientLevel(0, 0.0);
    for (int i = part.GetNumberOfOperations() - 1; i >= 1; --i)
        part.DeleteOperation(i, true);
    if (part.GetNumberOfOperations() > 0 && part.GetOperation(0)->GetKind() == OperationKind_3D) {
        auto* operation = static_cast<Operation*>(part.GetOperation(0));
        operation->SetAmbientSize(1, 3.0, 3.0, 3.0, 3.0);
        operation->SetSegmentValues(0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 360.0);
        operation->SetSkipAmbient(0);
        operation->SetSkipAmbientIgnoreEnclosed(false);
        operation->SetDirection(0);
        operation->SetColletDiameter(false);
        operation->SetUseRoughingLayers(false);
        operation->SetFreeMovementHeight(5.0);
        operation->SetCheckForVerticalPlanes(false);
        operation->SetStartRate(50);
        operation->SetPlungeRate(100);
    }
    part.SetOperationsType(OperationsType_ThreeAxes);
    const BoundingBox box = part.GetPartBox();
    part.SetSegmentRange(0, box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ, 0.0, 360.0);
    part.RemoveSupportBlock();
    part.UpdateTransformationMatrix();
    part.UpdateBoundingBox(true, true);
}

void CProject::WizardShowOperations(std::int32_t view)
{
    ActivePart().SetOperationsShown(true, view, nullptr);
}

namespace {

// The part sheet's Transform and Segment pages applied without a window,
// so that the segment follows the placement as it does in the sheet.
void ApplyTransform(CProject& object, Part& part, double x, double y, double z, bool rotation)
{
    {
        PartSheetState sheet(part, nullptr, false, CurrentDisplayUnits());
        PartTransformState& transform = sheet.Transform();
        std::string* texts = rotation ? transform.rotation : transform.scale;
        texts[0] = FormatSixDecimals(x);
        texts[1] = FormatSixDecimals(y);
        texts[2] = FormatSixDecimals(z);
        if (!rotation)
            transform.uniform = 0;
        transform.Write();
        sheet.Segment().Write();
    }
    object.UpdateGeometryInfoDlg();
    part.UpdateSupportBlock(false);
}

} // namespace

void CProject::WizardSetPartRotation(double x, double y, double z)
{
    ApplyTransform(*this, ActivePart(), x, y, z, true);
}

void CProject::WizardSetPartScale(double x, double y, double z)
{
    ApplyTransform(*this, ActivePart(), x, y, z, false);
}

} // namespace kx
