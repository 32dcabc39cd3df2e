// The steps of the wizard's two-sided job: support blocks that keep the
// model in its block, the block machined by the first operation, and the
// second part turned and placed to match the first on the machine.
#include <algorithm>
#include <cmath>

#include "geometry/Point3D.h"
#include "geometry/TransformationMatrix.h"
#include "kernel/Project.h"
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
    // Where the part's rotation takes the three axes, then the turn of the
    // block upside down about X: (x, y, z) becomes (x, -y, -z).
    TransformationMatrix rotation;
    rotation.SetRotation(part.GetRotationX(), part.GetRotationY(), part.GetRotationZ());
    Point3D axis[3] = {Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1)};
    for (Point3D& p : axis) {
        rotation.Transform(p);
        p.y = -p.y;
        p.z = -p.z;
    }
    // The turned rotation as angles about X, then Y, then Z, in the order
    // the part applies them: column j of the matrix is where axis j goes.
    const double r00 = axis[0].x, r10 = axis[0].y, r20 = axis[0].z;
    const double r01 = axis[1].x, r11 = axis[1].y;
    const double r21 = axis[1].z, r22 = axis[2].z;
    const double cosY = std::hypot(r00, r10);
    double x, y, z;
    y = std::atan2(-r20, cosY);
    if (cosY > 1e-9) {
        x = std::atan2(r21, r22);
        z = std::atan2(r10, r00);
    } else {
        // Straight up or down: only the sum of the X and Z turns counts.
        x = 0.0;
        z = std::atan2(-r01, r11);
    }
    WizardSetPartRotation(x * kRadToDeg, y * kRadToDeg, z * kRadToDeg);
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
