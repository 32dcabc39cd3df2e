// The part and operation methods of the project object: the older methods
// on the active part and its first operation, and adding and removing parts
// and operations.
#include <stdexcept>

#include "calc/Toolpath3D_Base.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

// The value id of the part segment's minimum X; maximum X, minimum Y ...
// follow it.
constexpr int kValueSegmentMinX = 1115;

// The cast rests on the kind tag alone. A null operation gives null, as does one of another kind,
// so callers need a single test to skip whatever is not 3D.
Operation* As3D(Operation_Base* operation)
{
    return operation && operation->GetKind() == OperationKind_3D ? static_cast<Operation*>(operation) : nullptr;
}

} // namespace

// The new part takes its machine and cutter from the model's last part, and its settings and
// operations from the default part. It becomes the active part before it is filled, and its index
// is returned.
std::int32_t CProject::AddPart()
{
    KxProject& model = Model();
    const Part* defaultPart = GetDefaultPart(&TheDefaultProject);
    std::string name = defaultPart->GetName();
    model.MakeUniquePartName(name);
    // The count is read before the new part is added, so this is the previous last part. At least
    // one part must exist here; RemovePart refuses to remove the final one.
    Part* last = model.GetPart(model.GetPartCount() - 1);
    const Operation_Base* lastOperation = last->GetLastOperation();
    const int index = model.AddPart(last->GetMachine(), lastOperation ? lastOperation->GetCutter() : nullptr);
    Part* part = model.GetPart(index);
    model.SetActivePartIndex(index);
    part->CopyFrom(*defaultPart, true);
    // The unique name goes on after CopyFrom, so it stands whatever the copy does to the name.
    part->SetName(name.c_str());
    part->UpdateBoundingBox(true, true);
    return index;
}

// Returns the new operation's index within the part. An index out of range, an unknown kind or the
// lack of a model to copy from gives -1 and adds nothing.
std::int32_t CProject::AddOperation(std::int32_t partIndex, std::int32_t kind)
{
    KxProject& model = Model();
    if (partIndex < 0 || partIndex >= model.GetPartCount())
        return -1;
    Part* part = model.GetPart(partIndex);
    const Part* defaultPart = GetDefaultPart(&TheDefaultProject);
    const Operation_Base* templateOperation = nullptr;
    switch (kind) {
    case OperationKind_2D:
        // The default part's last operation of the wanted kind serves as the model; its template
        // operation stands in when it has none of that kind. The other two kinds follow the same
        // order.
        templateOperation = defaultPart->GetLastOperation2D();
        if (!templateOperation)
            templateOperation = defaultPart->GetTemplateOperation2D();
        break;
    case OperationKind_3D:
        templateOperation = defaultPart->GetLastOperation3D();
        if (!templateOperation)
            templateOperation = defaultPart->GetTemplateOperation3D();
        break;
    case OperationKind_Bitmap:
        templateOperation = defaultPart->GetLastOperationBitmap();
        if (!templateOperation)
            templateOperation = defaultPart->GetTemplateOperationBitmap();
        break;
    default: return -1;
    }
    if (!templateOperation)
        return -1;
    Operation_Base* added = AddOperationFromModel(*part, *templateOperation);
    // The position is looked up from the pointer, because adding hands back the operation and not
    // its index.
    return part->IndexOfOperation(added);
}

bool CProject::IsBitmapFileLoaded()
{
    const Part& part = ActivePart();
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        const Operation_Base* operation = part.GetOperation(i);
        // The kind is tested first because the static_cast is valid only for a bitmap operation.
        // One loaded bitmap is enough for true.
        if (operation->GetKind() == OperationKind_Bitmap &&
            static_cast<const OperationBitmap*>(operation)->IsBitmapLoaded())
            return true;
    }
    return false;
}

bool CProject::RemovePart(std::int32_t partIndex)
{
    KxProject& model = Model();
    // A project keeps at least one part, so the only part is refused even with a valid index.
    if (model.GetPartCount() == 1 || partIndex < 0 || partIndex >= model.GetPartCount())
        return false;
    // The calculation stops only after the checks, so a refused call leaves it running, and before
    // the removal, so that it is not working on a part being deleted.
    StopCalculation();
    return model.RemovePart(partIndex);
}

bool CProject::RemoveOperation(std::int32_t partIndex, std::int32_t operationIndex)
{
    KxProject& model = Model();
    if (partIndex < 0 || partIndex >= model.GetPartCount())
        return false;
    Part* part = model.GetPart(partIndex);
    // As with parts, the only operation of a part cannot be removed. Indexes count from 0, so with
    // three operations 0 to 2 are accepted.
    if (part->GetNumberOfOperations() == 1 || operationIndex < 0 || operationIndex >= part->GetNumberOfOperations())
        return false;
    StopCalculation();
    return part->DeleteOperation(operationIndex, false);
}

void CProject::setActivePart(std::int16_t partIndex)
{
    KxProject& model = Model();
    // Unlike the adding and removing methods, which report a bad index through their result, this
    // one has no result and throws. The active part is then unchanged.
    if (partIndex < 0 || partIndex >= model.GetPartCount())
        throw std::invalid_argument("There is no part " + std::to_string(partIndex) + ".");
    model.SetActivePartIndex(partIndex);
}

std::int32_t CProject::PartGetSegment(double* minX, double* maxX, double* minY, double* maxY, double* minZ,
                                      double* maxZ)
{
    // The outputs pair minimum and maximum for each axis, while SetSegmentRange takes all minima
    // before the maxima; keep the two orders apart when passing values on.
    const SegmentBox& s = ActivePart().GetSegment();
    *minX = s.minX;
    *maxX = s.maxX;
    *minY = s.minY;
    *maxY = s.maxY;
    *minZ = s.minZ;
    *maxZ = s.maxZ;
    return 0;
}

void CProject::operationSetCutter(const std::string& name)
{
    Operation_Base* operation = FirstOperation();
    // A name the library does not know gives null, and the cast keeps it null. The call then
    // changes nothing and the calculation is not reset.
    auto* cutter = static_cast<Cutter*>(TheCutterLibrary->FindByName(name));
    if (!operation || !cutter)
        return;
    operation->SetCutter(cutter);
    // Reset for a new calculation: a toolpath merely emptied would count as
    // calculated, and the NC program written next would be empty.
    ActivePart().ResetCalculation(true, false);
}

double CProject::GetCutterDiameter()
{
    const Operation_Base* operation = FirstOperation();
    return operation && operation->GetCutter() ? operation->GetCutter()->GetDiameter() : 0.0;
}

void CProject::OperationSetPrecision(double distance, double stepsize)
{
    Operation* operation = As3D(FirstOperation());
    // The distance is checked first, and the step size only if the distance was accepted. One
    // refusal leaves both values as they were. SetPrecision takes them in the opposite order to
    // this method.
    if (operation && !RefuseValue(76, &ActivePart(), distance) && !RefuseValue(75, &ActivePart(), stepsize))
        operation->SetPrecision(stepsize, distance, 1);
}

// The outputs are written only when the first operation is 3D; otherwise they keep what the caller
// put in them, so they should be initialised before the call.
void CProject::PartGetSubsegment(double* minX, double* maxX, double* minY, double* maxY, double* minZ, double* maxZ)
{
    const Operation* operation = As3D(FirstOperation());
    if (!operation)
        return;
    SegmentBox s;
    operation->GetSegmentBox(s);
    *minX = s.minX;
    *maxX = s.maxX;
    *minY = s.minY;
    *maxY = s.maxY;
    *minZ = s.minZ;
    *maxZ = s.maxZ;
}

bool CProject::PartSetSubsegment(std::int32_t type, double minX, double maxX, double minY, double maxY, double minZ,
                                 double maxZ)
{
    // The operation's segment takes the part segment's values and ranges.
    if (RefuseSegment(minX, maxX, minY, maxY, minZ, maxZ))
        return false;
    // The result tells whether the values were accepted, not whether they were used: true also
    // comes back when the first operation is not 3D.
    if (Operation* operation = As3D(FirstOperation()))
        operation->SetSegmentValues(type, minX, minY, minZ, maxX, maxY, maxZ, 0.0, 360.0);
    return true;
}

int CProject::RefuseSegment(double minX, double maxX, double minY, double maxY, double minZ, double maxZ)
{
    // The ids run from 1115 to 1120 in the order of the parameters, so minimum Z is 1115 + 4 =
    // 1119. A result other than 0 counts as refused for the callers.
    return RefuseValues(&ActivePart(), {{kValueSegmentMinX, minX},
                                        {kValueSegmentMinX + 1, maxX},
                                        {kValueSegmentMinX + 2, minY},
                                        {kValueSegmentMinX + 3, maxY},
                                        {kValueSegmentMinX + 4, minZ},
                                        {kValueSegmentMinX + 5, maxZ}});
}

void CProject::PartSetCentreRotAxis(bool centre)
{
    Part& part = ActivePart();
    part.SetCentreAroundRotationAxis(centre);
    if (Operation* operation = As3D(FirstOperation()))
        operation->SetStrategy(1);
    // The box is updated last, once the centring and the strategy are both set.
    part.UpdateBoundingBox(true, true);
}

void CProject::PartSetOperationType(bool rotation)
{
    ActivePart().SetOperationsType(rotation ? 1 : 0);
}

bool CProject::HasRotationAxis()
{
    // A part can be without a machine, which counts as having no rotation axis.
    const MillingMachine* machine = ActivePart().GetMachine();
    return machine && machine->HasRotationAxis();
}

bool CProject::UsesRotationAxis()
{
    return ActivePart().UsesRotationAxis();
}

bool CProject::PartGetCentreRotAxis()
{
    return GetDefaultPart(&TheDefaultProject)->GetCentreAroundRotationAxis();
}

double CProject::PartGetMaxDistanceToAxis()
{
    return ActivePart().GetRotaryRadius();
}

double CProject::OperationGetRoundedAngle(double /*angle*/)
{
    return 0.0;
}

void CProject::OperationSetToolpathAngle(double /*angle*/) {}

void CProject::PartSetAmbientLevel(std::int32_t method, double level)
{
    // Only a custom level (method 2) takes the number.
    if (method != 2 || !RefuseValue(1131, &ActivePart(), level))
        ActivePart().SetAmbientLevel(method, level);
}

double CProject::PartGetAmbientLevel()
{
    return ActivePart().GetAmbientLevelZ();
}

void CProject::OperationSetAmbientSize(std::int32_t method, double x, double y)
{
    Part& part = ActivePart();
    // Both sizes are checked before the loop, so a refusal leaves all operations as they were
    // instead of changing some of them.
    if (RefuseValue(30, &part, x) || RefuseValue(31, &part, y))
        return;
    for (int i = 0; i < part.GetNumberOfOperations(); ++i)
        if (Operation* operation = As3D(part.GetOperation(i)))
            operation->SetAmbientSize(method, x, y, x, y);
}

void CProject::OperationGetAmbientSize(std::int32_t* method, double* x, double* y)
{
    const Operation* operation = As3D(FirstOperation());
    if (!operation)
        return;
    // The second pair of sizes is read only because the call delivers it, and is dropped.
    int m;
    double endX, endY;
    operation->GetBordersize(&m, x, y, &endX, &endY);
    *method = m;
}

double CProject::OperationGetAmbientLevel()
{
    const Operation* operation = As3D(FirstOperation());
    return operation ? operation->GetAmbientLevel() : 0.0;
}

double CProject::getBallTipCorrection()
{
    const Operation_Base* operation = FirstOperation();
    return operation ? operation->GetCutterCornerRadius() : 0.0;
}

// Both outputs are written only when the result is true: the first operation needs a cutter, and
// that cutter must have the multiple diameter set.
bool CProject::GetCutterMultipleDiameter(double* shaft, double* fluteLength)
{
    const Operation_Base* operation = FirstOperation();
    const Cutter* cutter = operation ? operation->GetCutter() : nullptr;
    if (!cutter || !cutter->GetMultipleDiameter())
        return false;
    *shaft = cutter->GetShaftDiameter();
    *fluteLength = cutter->GetFluteLength();
    return true;
}

} // namespace kx

namespace kx {

void CProject::PartSetGraphicaly()
{
    Part& active = ActivePart();
    const Operation_Base* last = active.GetLastOperation();
    // The dialog works on a copy, so that Cancel leaves the part as it was.
    Part copy("-", "-", &Model(), active.GetMachine(), last ? last->GetCutter() : nullptr, false);
    copy.CopyFrom(active, true);
    copy.SetName("-");
    copy.UpdateBoundingBox(false, false);
    // The dialog edits this local box, and it alone is carried back to the active part; the copy
    // is discarded on return.
    SegmentBox segment = copy.GetSegment();
    SegmentBox reference;
    reference.SetBox(copy.GetPartBox());
    IProjectDialogs* dialogs = GetProjectDialogs();
    // False from the dialog ends the call with the active part untouched. With no dialogs set, the
    // copy's segment is applied at once.
    if (dialogs && !dialogs->SetPartSegmentGraphically(copy, segment, reference))
        return;
    active.SetSegmentRange(1, segment.minX, segment.minY, segment.minZ, segment.maxX, segment.maxY, segment.maxZ,
                           0.0, 360.0);
}

} // namespace kx
