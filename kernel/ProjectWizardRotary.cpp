// The steps of the wizard's jobs on a rotation axis: the support bar, the
// copies of an N-sided job turned around the axis and chained into one
// program, and the bottom level of the parts.
#include <algorithm>
#include <cmath>

#include "common/Texts.h"
#include "geometry/Point3D.h"
#include "geometry/TransformationMatrix.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/WizardTurn.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

// Adding the turn to the X angle would be wrong once Y or Z is not 0, so both rotations are
// applied to the unit axes and new angles are read back from where those end. The formulas take X
// as turned first, then Y, then Z. An unrotated part turned by 180 degrees sends Z to -Z: r22
// becomes -1, so X comes out as half a turn and Y and Z as 0.
WizardAngles WizardTurnAboutX(const WizardAngles& rotation, double degrees)
{
    // Where the part's rotation and then the turn take the three axes.
    TransformationMatrix place;
    place.SetRotation(rotation.x, rotation.y, rotation.z);
    TransformationMatrix turn;
    turn.SetRotationX(degrees);
    Point3D axis[3] = {Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1)};
    for (Point3D& p : axis) {
        place.Transform(p);
        turn.Transform(p);
    }
    // Column j of the combined matrix is where axis j goes.
    const double r00 = axis[0].x, r10 = axis[0].y, r20 = axis[0].z;
    const double r01 = axis[1].x, r11 = axis[1].y;
    const double r21 = axis[1].z, r22 = axis[2].z;
    const double cosY = std::hypot(r00, r10);
    WizardAngles angles{};
    angles.y = std::atan2(-r20, cosY);
    // Near cosY = 0 the values r21, r22, r10 and r00 all vanish, and atan2 would return rounding
    // noise. A part turned 90 degrees about Z and then 90 about X gets there, its own X axis
    // ending along the machine's Z.
    if (cosY > 1e-9) {
        angles.x = std::atan2(r21, r22);
        angles.z = std::atan2(r10, r00);
    } else {
        // Straight up or down: only the sum of the X and Z turns counts.
        angles.x = 0.0;
        angles.z = std::atan2(-r01, r11);
    }
    return {angles.x * kRadToDeg, angles.y * kRadToDeg, angles.z * kRadToDeg};
}

namespace {

// Null when the part has no operation or its first one is of another kind. The kind test is what
// makes the cast valid.
Operation* First3D(Part& part)
{
    if (part.GetNumberOfOperations() == 0 || part.GetOperation(0)->GetKind() != OperationKind_3D)
        return nullptr;
    return static_cast<Operation*>(part.GetOperation(0));
}

double CutterDiameter(const Operation_Base* operation)
{
    return operation && operation->GetCutter() ? operation->GetCutter()->GetDiameter() : 0.0;
}

// Replaces the step's flags instead of adding to them, so flags set earlier are dropped.
void SetStep(OperationStep& step, double angle)
{
    step.Flags = OperationStep::kAngle;
    step.Angle = angle;
}

} // namespace

// Part 0 gets end blocks of the given size, while the others pass no dimensions of their own. The
// last part is left active.
int CProject::WizardSetSupportBlocks(double size)
{
    KxProject& model = Model();
    for (int i = 0; i < model.GetPartCount(); ++i) {
        model.SetActivePartIndex(i);
        Part& part = ActivePart();
        if (i == 0)
            part.BuildRotaryEndBlocks(size, size, CutterDiameter(FirstOperation()));
        else
            part.SetSupportBlock(3, nullptr, nullptr, nullptr, nullptr, true);
    }
    return model.GetPartCount();
}

// Turns the active job into n parts spaced evenly around the axis. With n = 4 the step is 90: the
// copies start at 90, 180 and 270 degrees, and the last one's post step returns the axis to 0.
// With n below 2 no copy is made, and size and height come from part 0 alone.
bool CProject::WizardMakeRotatedCopies(int n, double& size, double& height)
{
    KxProject& model = Model();
    Part* defaultPart = GetDefaultPart(&TheDefaultProject);
    MillingMachine* machine = defaultPart->GetMachine();
    // Read before part 0 is made active below.
    Cutter* cutter = FirstOperation() ? FirstOperation()->GetCutter() : nullptr;
    model.SetActivePartIndex(0);
    Part& first = ActivePart();
    const WizardAngles placement{first.GetRotationX(), first.GetRotationY(), first.GetRotationZ()};
    const SegmentBox& start = first.GetSegment();
    double yMax = start.maxY - start.minY, yMin = yMax;
    double zMax = start.maxZ - start.minZ, zMin = zMax;
    height = start.maxZ;
    if (Operation* operation = First3D(first))
        SetStep(*operation->GetNCSteps()->GetPreStep(), 0.0);
    // 360 / n only means something from two sides on.
    const double step = n >= 2 ? 360.0 / n : 0.0;
    for (int i = 1; i < n; ++i) {
        const int index = model.AddPart(machine, cutter);
        Part* previous = model.GetPart(index - 1);
        // The copy must be active before WizardSetPartRotation, which works on the active part.
        model.SetActivePartIndex(index);
        Part& part = ActivePart();
        part.CopyFrom(*previous, true);
        part.SetName(FormatText(LoadStr(687), {i + 1}).c_str());
        if (part.GetNumberOfOperations() > 0)
            part.GetOperation(0)->SetName(FormatText(LoadStr(688), {i + 1}).c_str());
        part.SetOperationsShown(true, -1, nullptr);
        if (Operation* operation = First3D(part)) {
            // The link can be made no earlier than this, as it needs the operation that CopyFrom
            // has just put into the new part.
            if (Operation* before = First3D(*previous))
                before->SetChainOperation(operation, true);
            SetStep(*operation->GetNCSteps()->GetPreStep(), i * step);
            // The last copy ends the program, so it must not lead on to another operation.
            if (i == n - 1) {
                operation->ResetChain(false, false);
                SetStep(*operation->GetNCSteps()->GetPostStep(), 0.0);
            }
        }
        // Part 0's placement turned as the axis turns the block for this
        // copy, so that the side the copy machines faces the cutter.
        const WizardAngles turned = WizardTurnAboutX(placement, i * step);
        WizardSetPartRotation(turned.x, turned.y, turned.z);
        // Read after the rotation, because setting it also rewrites the segment to follow the new
        // placement.
        const SegmentBox& segment = part.GetSegment();
        const double y = segment.maxY - segment.minY, z = segment.maxZ - segment.minZ;
        yMax = std::max(yMax, y), yMin = std::min(yMin, y);
        zMax = std::max(zMax, z), zMin = std::min(zMin, z);
        height = std::max(height, segment.maxZ);
        // Turns of 0 and 180 degrees never stand the block on its side, so its width would not
        // show in a maxZ. A block 100 wide therefore gives a height of at least 50.
        if (n == 2)
            height = std::max(height, y / 2.0);
    }
    // A fifth of the largest extent, but no more than the smallest one. With n = 2, Y 100 and Z
    // 10, a fifth would be 20, so the size is 10.
    size = std::min({0.2 * std::max(yMax, zMax), yMin, zMin});
    return true;
}

// Stretches each part's segment from the bottom of its box up to the common height. Parts whose
// first operation is not 3D are skipped.
void CProject::WizardSetupParts(double height)
{
    KxProject& model = Model();
    Part* defaultPart = GetDefaultPart(&TheDefaultProject);
    const Operation_Base* defaultFirst =
        defaultPart->GetNumberOfOperations() > 0 ? defaultPart->GetOperation(0) : nullptr;
    for (int i = 0; i < model.GetPartCount(); ++i) {
        model.SetActivePartIndex(i);
        Part& part = ActivePart();
        Operation* operation = First3D(part);
        if (!operation)
            continue;
        const BoundingBox box = part.GetPartBox();
        // Takes minimum and maximum in pairs per axis, unlike SetSegmentRange, which takes the
        // three minimums first.
        PartSetSegment(1, box.minX, box.maxX, box.minY, box.maxY, box.minZ, height);
        const double half = CutterDiameter(operation) / 2.0;
        operation->SetAmbientSize(3, 0.0, half, 0.0, half);
        // The distance is passed back as read, so it survives the reset of the other values.
        part.SetTranslation(1, 0, 0, 0.0, 0.0, 0.0, part.GetTranslationDist2Part());
        if (defaultFirst)
            operation->SetFreeMovementHeight(defaultFirst->GetFreeMovementHeight());
    }
}

// False when the level lies above the top of part 0's segment; an unknown mode changes nothing and
// still returns true. For a box from Z -30 to 0 and level -10, the bottom becomes -30 in mode 0,
// -10 in mode 1 and -15 in mode 2.
bool CProject::SetSegmentByDepth(double level, std::int16_t mode)
{
    KxProject& model = Model();
    if (level > model.GetPart(0)->GetSegment().maxZ)
        return false;
    if (mode != 0 && mode != 1 && mode != 2)
        return true;
    for (int i = 0; i < model.GetPartCount(); ++i) {
        model.SetActivePartIndex(i);
        Part& part = ActivePart();
        const BoundingBox box = part.GetPartBox();
        const SegmentBox segment = part.GetSegment();
        double bottom = box.minZ;
        if (mode == 1) {
            // A level at or below the box would not cut anything off, so the part keeps its
            // segment.
            if (level <= box.minZ)
                continue;
            bottom = level;
        } else if (mode == 2) {
            bottom = box.CentreZ();
        }
        // X goes back to the part's box, while Y and the top stay as the segment had them.
        PartSetSegment(1, box.minX, box.maxX, segment.minY, segment.maxY, bottom, segment.maxZ);
    }
    return true;
}

bool CProject::WizardReduceToOnePart()
{
    KxProject& model = Model();
    // From the end, so that the remaining indexes stay valid and part 0 is the one left.
    for (int i = model.GetPartCount() - 1; i >= 1; --i)
        model.RemovePart(i);
    model.SetActivePartIndex(0);
    Part& part = ActivePart();
    // Fetches the box anew on each call, which the second call below relies on.
    auto wholeBox = [&part] {
        const BoundingBox box = part.GetPartBox();
        part.SetSegmentRange(0, box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ, 0.0, 360.0);
    };
    wholeBox();
    part.RemoveSupportBlock();
    part.UpdateTransformationMatrix();
    part.UpdateBoundingBox(true, true);
    // Repeated because removing the support block and updating the matrix and bounding box can
    // change the box the first call used.
    wholeBox();
    return true;
}

} // namespace kx
