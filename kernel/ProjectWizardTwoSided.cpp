// The steps of the wizard's two-sided job: support blocks that keep the
// model in its block, the block machined by the first operation, and the
// second part turned and placed to match the first on the machine.
#include "kernel/Project.h"
#include "kernel/WizardTurn.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {


Operation* First3D(Part& part)
{
    if (part.GetNumberOfOperations() == 0 || part.GetOperation(0)->GetKind() != OperationKind_3D)
        return nullptr;
    return static_cast<Operation*>(part.GetOperation(0));
}

// Minimum X, maximum X, minimum Y, maximum Y, minimum Z, maximum Z: the
// order of the project object's segment calls.
struct Box6 {
    double v[6] = {0, 0, 0, 0, 0, 0};
    double& minX() { return v[0]; }
    double& maxX() { return v[1]; }
    double& minY() { return v[2]; }
    double& maxY() { return v[3]; }
    double& minZ() { return v[4]; }
    double& maxZ() { return v[5]; }
};

Box6 Of(const SegmentBox& s)
{
    Box6 b;
    b.minX() = s.minX, b.maxX() = s.maxX, b.minY() = s.minY, b.maxY() = s.maxY, b.minZ() = s.minZ,
    b.maxZ() = s.maxZ;
    return b;
}

Box6 SubsegmentOf(const Part& part)
{
    SegmentBox box;
    if (part.GetNumberOfOperations() > 0 && part.GetOperation(0)->GetKind() == OperationKind_3D)
        static_cast<const Operation*>(part.GetOperation(0))->GetSegmentBox(box);
    return Of(box);
}

} // namespace

void CProject::WizardAddSupportBlocks()
{
    Part& part = ActivePart();
    part.UpdateBoundingBox(true, true);
    part.SetSupportBlock(1, nullptr, nullptr, nullptr, nullptr, true);
    part.UpdateBoundingBox(true, true);
}

void CProject::WizardFitOperationToSegment()
{
    Part& part = ActivePart();
    Operation* operation = First3D(part);
    if (!operation)
        return;
    const SegmentBox& s = part.GetSegment();
    operation->SetSegmentValues(1, s.minX, s.minY, s.minZ, s.maxX, s.maxY, s.maxZ, 0.0, 0.0);
    const double half = operation->GetCutter() ? operation->GetCutter()->GetDiameter() * 0.5 : 0.0;
    operation->SetAmbientSize(2, -half, -half, -half, -half);
    operation->SetStartRate(50);
}

void CProject::WizardRotateForSecondSide()
{
    Part& part = ActivePart();
    // The block turned upside down about X: (x, y, z) becomes (x, -y, -z).
    const WizardAngles turned =
        WizardTurnAboutX({part.GetRotationX(), part.GetRotationY(), part.GetRotationZ()}, 180.0);
    WizardSetPartRotation(turned.x, turned.y, turned.z);
    part.ResetCalculation(true, false);
}

void CProject::WizardAlignSecondPart()
{
    KxProject& model = Model();
    if (model.GetPartCount() < 2)
        return;
    const Part& first = *model.GetPart(0);
    Box6 a = Of(first.GetSegment());
    Box6 b = SubsegmentOf(first);
    Part& part = ActivePart();
    PartSetSegment(0, 0, 0, 0, 0, 0, 0);
    PartSetSubsegment(0, 0, 0, 0, 0, 0, 0);
    Box6 d = SubsegmentOf(part);
    // The machined area centred in Z in a block of the first block's height,
    // with the first machined area's height.
    d.maxZ() += ((a.maxZ() - a.minZ()) - (d.maxZ() - d.minZ())) / 2.0;
    d.minZ() = b.minZ() + d.maxZ() - b.maxZ();
    // The block: the first block moved as the machined area moved.
    Box6 c;
    for (int i = 0; i < 6; ++i)
        c.v[i] = a.v[i] + d.v[i] - b.v[i];
    PartSetSegment(1, c.minX(), c.maxX(), c.minY(), c.maxY(), c.minZ(), c.maxZ());
    PartSetSubsegment(1, d.minX(), d.maxX(), d.minY(), d.maxY(), d.minZ(), d.maxZ());
    part.UpdateBoundingBox(true, true);
}

bool CProject::WizardCutterWithoutCornerRadius()
{
    const Operation_Base* operation = FirstOperation();
    const Cutter* cutter = operation ? operation->GetCutter() : nullptr;
    if (!cutter)
        return true;
    return cutter->GetType() != CutterType_Ball && cutter->GetType() != CutterType_BallFlatTip;
}

} // namespace kx
