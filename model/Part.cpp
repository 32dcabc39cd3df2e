/*
 * Turns a part's scale, mirror, rotation and centring into one matrix and measures the placed mesh
 * with it. A change of any of these marks the part modified, resets the calculation and has
 * UpdateBoundingBox rebuild matrix, box, segment and ambient level. The part observes its machine
 * and that machine's postprocessor, so the machine pointer is exchanged only between
 * UnregisterFromMachine and RegisterWithMachine. The chosen axes are stored as given, but the code
 * asks GetOperationsType, which narrows them to what the machine has. Modified, saved and
 * calculating states are combined with those of the operations.
 */
#include "model/Part.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "calc/CutterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "common/Texts.h"
#include "model/PostProcessor.h"
#include "model/SettingsFile.h"

namespace kx {

// Throws std::invalid_argument through SetName when the name is null; a null default operation
// name becomes an empty string. The part starts with one 3D operation using the given cutter.
Part::Part(const char* name_, const char* defaultOperationName_, KxProject* project_, MillingMachine* machine_,
           Cutter* cutter, bool keepsTemplates_)
    : project(project_), keepsTemplates(keepsTemplates_), machine(machine_),
      defaultOperationName(defaultOperationName_ ? defaultOperationName_ : "")
{
    progressObserver = project ? project->GetProgressObserver() : nullptr;
    windowLayout = 0;
    operationsType = 0;
    RegisterWithMachine();
    for (int i = 0; i < kSceneCount; ++i)
        scenes[i] = std::make_unique<Drawing_Scene>(this);
    // The last three views start from the top, the front and the right.
    scenes[1]->SetStandardView(0);
    scenes[2]->SetStandardView(1);
    scenes[3]->SetStandardView(2);
    SetName(name_);
    segmentMethod = 0;
    // The templates belong to the part but are not put into the operation list here, so the
    // destructor has to look after them separately.
    if (keepsTemplates) {
        templateOperation3D = new Operation(defaultOperationName.c_str(), this, cutter);
        templateOperation2D = new Operation2D(LoadStr(780).c_str(), this, cutter);
        templateOperationBitmap = new OperationBitmap(LoadStr(808).c_str(), this, cutter);
    }
    operations.reserve(5);
    AddOperation3D(cutter);
    // The in-class initial values already equal the arguments of the next four setters, so they
    // return early and no mesh is measured during construction.
    SetScale(1, 1, 1);
    SetMirror(false, false, false);
    SetRotation(0, 0, 0);
    SetInverseMilling(false);
    SetAmbientLevel(0, 0.0);
    SetTranslation(1, 1, 1, 0, 0, 0, 0);
    centreAroundRotationAxis = false;
    transformation.SetIdentity();
    transformation.SetIdentityFlag();
    // A new part counts as modified until SetSaved(true) clears the mark.
    SetModified();
    validationResult = -1;
    includeContoursInViewBox = true;
    includeBitmapsInViewBox = true;
    rotaryRadius = 0.0;
    supportBlockType = SupportBlock_None;
    SetDisplayRelativeSegmentValues(false);
}

Part::~Part()
{
    // Comes first so that neither the machine nor its postprocessor can notify a part that is
    // being taken apart.
    UnregisterFromMachine();
    SetSupportBlock(SupportBlock_None, nullptr, nullptr, nullptr, nullptr, true);
    // A template may also stand in the operation list. Such a one is left to the loop below, as
    // deleting it here too would free it twice.
    for (Operation_Base* kept : {static_cast<Operation_Base*>(templateOperation3D),
                                 static_cast<Operation_Base*>(templateOperation2D),
                                 static_cast<Operation_Base*>(templateOperationBitmap)})
        if (kept && IndexOfOperation(kept) < 0)
            delete kept;
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i)
        delete operations[i];
    operations.clear();
}

// Observes two objects: the machine and the postprocessor it has at this moment. A part without a
// machine observes nothing.
void Part::RegisterWithMachine()
{
    if (machine == nullptr)
        return;
    if (PostProcessor* post = machine->GetPostProcessor())
        post->AddObserver(this);
    machine->AddObserver(this);
}

// Must run while the machine pointer still names the old machine, because the postprocessor to
// leave is found through it.
void Part::UnregisterFromMachine()
{
    if (machine == nullptr)
        return;
    if (PostProcessor* post = machine->GetPostProcessor())
        post->RemoveObserver(this);
    machine->RemoveObserver(this);
}

bool Part::HasMesh() const
{
    const Geometry* mesh = project ? project->GetGeometry() : nullptr;
    return mesh && mesh->GetNumberOfFacets() > 0;
}

// The part's own operations are deleted in either case; with copyOperations false it ends up with
// none. Project, templates, default operation name and window layout stay this part's own.
void Part::CopyFrom(const Part& other, bool copyOperations)
{
    // Copying a part onto itself would delete the operations before they could be copied.
    if (&other == this)
        return;
    while (GetNumberOfOperations() > 0)
        DeleteOperation(GetNumberOfOperations() - 1, true);
    if (copyOperations) {
        for (const Operation_Base* source : other.operations) {
            Operation_Base* copy = nullptr;
            // The new operation must be of the source's kind before its settings are copied;
            // whatever is neither 3D nor bitmap is made as a 2D operation.
            if (source->GetKind() == OperationKind_3D)
                copy = AddOperation3D(source->GetCutter());
            else if (source->GetKind() == OperationKind_Bitmap)
                copy = AddOperationBitmap(source->GetCutter());
            else
                copy = AddOperation2D(source->GetCutter());
            if (copy)
                copy->CopyFrom(*source);
        }
    }
    for (int i = 0; i < kSceneCount; ++i)
        scenes[i]->CopyFrom(*other.scenes[i], copyOperations);
    name = other.name;
    UnregisterFromMachine();
    machine = other.machine;
    RegisterWithMachine();
    // The fields are assigned directly instead of through the setters, which would reset the
    // calculation and measure the mesh at each step. Box, radius and matrix are derived from the
    // placement values, so they have to be copied together with them.
    operationsType = other.operationsType;
    mirrorX = other.mirrorX;
    mirrorY = other.mirrorY;
    mirrorZ = other.mirrorZ;
    rotationX = other.rotationX;
    rotationY = other.rotationY;
    rotationZ = other.rotationZ;
    scaleX = other.scaleX;
    scaleY = other.scaleY;
    scaleZ = other.scaleZ;
    partBox = other.partBox;
    rotaryRadius = other.rotaryRadius;
    transformation = other.transformation;
    inverseMilling = other.inverseMilling;
    centreAroundRotationAxis = other.centreAroundRotationAxis;
    translationMethodX = other.translationMethodX;
    translationMethodY = other.translationMethodY;
    translationMethodZ = other.translationMethodZ;
    translationCustomX = other.translationCustomX;
    translationCustomY = other.translationCustomY;
    translationCustomZ = other.translationCustomZ;
    translationDist2Part = other.translationDist2Part;
    segmentMethod = other.segmentMethod;
    segment = other.segment;
    displayRelativeSegmentValues = other.displayRelativeSegmentValues;
    ambientlevelMethod = other.ambientlevelMethod;
    ambientlevelZ = other.ambientlevelZ;
    supportBlockType = other.supportBlockType;
    // The copied record knows no mesh ranges: the blocks this part has in
    // the mesh must leave it now, or nobody could take them out again.
    supportBlock.RemoveFromGeometry(project ? project->GetGeometry() : nullptr);
    supportBlock = other.supportBlock;
    // Stands last so that the source's mark replaces whatever the steps above left. IsModified
    // still adds the marks of operations and scenes.
    modified = other.modified;
}

// --- ProjectItem

bool Part::SetName(const char* text)
{
    if (text == nullptr)
        throw std::invalid_argument("part name missing");
    // A name that breaks the line is refused and the old one kept. Setting the present name again
    // succeeds without marking the part modified.
    if (BreaksLine(text))
        return false;
    if (name == text)
        return true;
    name = text;
    SetModified();
    return true;
}

bool Part::IsModified() const
{
    // The calls stand left of the || so that each operation and scene is asked, even after one has
    // answered true.
    bool result = modified;
    for (const Operation_Base* operation : operations)
        result = operation->IsModified() || result;
    for (const auto& scene : scenes)
        result = scene->IsDirty() || result;
    return result;
}

bool Part::SetSaved(bool saved)
{
    // Also drops the cached validation, so the part is validated anew whichever way the mark is
    // set.
    validationResult = -1;
    modified = !saved;
    for (Operation_Base* operation : operations)
        operation->SetSaved(saved);
    bool result = false;
    for (const auto& scene : scenes)
        result = scene->SetUpToDate(saved);
    return result;
}

bool Part::IsCalculating() const
{
    for (const Operation_Base* operation : operations)
        if (operation->IsCalculating())
            return true;
    return false;
}

void Part::SetModified()
{
    modified = true;
    validationResult = -1;
}

// --- observers

bool Part::UsesPostProcessor(PostProcessor* postProcessor)
{
    return machine && machine->GetPostProcessor() == postProcessor;
}

void Part::OptimizeCurvesChanged()
{
    for (Operation_Base* base : operations)
        if (base->GetKind() == OperationKind_3D) {
            // The kind check above is what makes this static_cast valid. Operations whose distance
            // is the cutter width keep their toolpath.
            auto* operation = static_cast<Operation*>(base);
            if (!operation->IsDistanceCutterWidth())
                operation->GetToolpath()->Invalidate(true);
        }
}

void Part::RotationAxisExceeds360Changed()
{
    // Asks for the axes in effect, not the stored choice: a part set to the rotation axis on a
    // machine without one keeps its toolpaths.
    if (UsesRotationAxis())
        ResetToolpaths();
}

void Part::Dist5thTo4thAxisChanged()
{
    if (Uses5thAxis())
        ResetToolpaths();
}

void Part::AxisCentreLevelChanged()
{
    if (UsesRotationAxis())
        ResetToolpaths();
}

// --- placement

void Part::GetPlacementValues(double scale[3], double centring[3]) const
{
    // A mirror is a negative scale factor: scaleX 2 with mirrorX gives -2. The stored factors
    // themselves carry no sign.
    scale[0] = (mirrorX ? -1.0 : 1.0) * scaleX;
    scale[1] = (mirrorY ? -1.0 : 1.0) * scaleY;
    scale[2] = (mirrorZ ? -1.0 : 1.0) * scaleZ;
    centring[0] = centring[1] = centring[2] = 0.0;
    const Geometry* mesh = project ? project->GetGeometry() : nullptr;
    if (centreAroundRotationAxis && mesh) {
        const BoundingBox box = mesh->GetBoundingBox();
        // The centre is that of the mesh before placement, negated to bring it to the origin: a
        // centre at X 20 gives a centring of -20. Without centring or without a mesh the values
        // stay 0.
        centring[0] = -box.CentreX();
        centring[1] = -box.CentreY();
        centring[2] = -box.CentreZ();
    }
}

void Part::UpdateTransformationMatrix(bool)
{
    double s[3], t[3];
    GetPlacementValues(s, t);
    transformation.SetTranslateScaleRotate(s[0], s[1], s[2], rotationX, rotationY, rotationZ, t[0], t[1], t[2]);
}

// Without a mesh only the matrix is renewed; box, radius, segment and ambient level keep their
// values. Otherwise the box is rebuilt from empty, since extending the old one could never make it
// smaller.
void Part::UpdateBoundingBox(bool refreshSegment, bool refreshAmbientLevel)
{
    UpdateTransformationMatrix();
    if (!HasMesh())
        return;
    const Geometry* mesh = project->GetGeometry();
    partBox.SetEmpty();
    rotaryRadius = 0.0;
    double largest = 0.0;
    auto visit = [&](std::int64_t i) {
        Point3D p;
        mesh->GetPoint(i, p);
        transformation.Transform(p);
        // Keeps the squared distance from the X axis and takes the root once after the loop: a
        // point at Y 3, Z 4 gives 25 and so a radius of 5.
        largest = std::max(largest, p.y * p.y + p.z * p.z);
        partBox.Extend(p);
    };
    const std::int64_t count = mesh->GetNumberOfPoints();
    if (!centreAroundRotationAxis) {
        for (std::int64_t i = 0; i < count; ++i)
            visit(i);
        rotaryRadius = std::sqrt(largest);
    } else {
        transformation.SetIdentityFlag();
        UpdateTransformationMatrix();
        for (std::int64_t i = count - 1; i >= 0; --i)
            visit(i);
        rotaryRadius = std::sqrt(largest);
        // On a centred part with segment method 1 the segment's Z bounds replace the measured
        // radius: minZ -12 and maxZ 8 give 12.
        if (segmentMethod == 1)
            rotaryRadius = std::max(std::fabs(segment.maxZ), std::fabs(segment.minZ));
    }
    if (refreshSegment)
        RefreshAutomaticSegment();
    if (refreshAmbientLevel)
        UpdateAmbientLevelZ();
}

void Part::GetTransformedPoint(std::int64_t index, Point3D& out) const
{
    // Needs a project with a mesh; unlike HasMesh, this and the two facet getters below do not
    // test for null.
    project->GetGeometry()->GetPoint(index, out);
    transformation.Transform(out);
}

void Part::GetTransformedFacet(std::int64_t index, Facet& out) const
{
    project->GetGeometry()->GetFacet(index, out);
    transformation.TransformFacet(out, false);
}

void Part::GetTransformedFacetNormal(std::int64_t index, Facet& out) const
{
    project->GetGeometry()->GetFacetNormal(index, out);
    // Only the normal is transformed here, so the corners in out must not be read as placed ones.
    transformation.TransformNormal(out.normal.x, out.normal.y, out.normal.z);
}

void Part::Compute5thAxisRadius()
{
    // Get5thAxisRadius returns the value stored here, so this has to run again after the placement
    // or the mesh has changed.
    fifthAxisRadius = FarthestFromAxisX();
}

double Part::FarthestFromAxisX() const
{
    // Measures with the matrix as it stands and does not rebuild it. Without a mesh the result is
    // 0. Unlike the rotary radius, it is never replaced by the segment's bounds.
    const Geometry* mesh = project ? project->GetGeometry() : nullptr;
    double largest = 0.0;
    if (mesh) {
        const std::int64_t count = mesh->GetNumberOfPoints();
        for (std::int64_t i = 0; i < count; ++i) {
            Point3D p;
            mesh->GetPoint(i, p);
            transformation.Transform(p);
            largest = std::max(largest, p.y * p.y + p.z * p.z);
        }
    }
    return std::sqrt(largest);
}

void Part::TransformBoxSolid(int code, BoxSolid& box) const
{
    double s[3], t[3];
    GetPlacementValues(s, t);
    box.ApplyTransformation(rotationX, rotationY, rotationZ, s[0], s[1], s[2], t[0], t[1], t[2], false, code);
}

void Part::TransformBoxSolidAboutCentre(int code, BoxSolid& box) const
{
    // Only code -1 renews the box's centre first; with another code the box turns about the centre
    // it already holds. The centring translation is passed as 0 in this variant.
    if (code == -1)
        box.UpdateCentre();
    double s[3], t[3];
    GetPlacementValues(s, t);
    box.ApplyTransformation(rotationX, rotationY, rotationZ, s[0], s[1], s[2], 0.0, 0.0, 0.0, true, code);
}

// --- setters

// Each change of placement brings the matrix, the part's box and its
// automatic segment up to date at once, as a reopen of the saved project
// does: the next calculation machines the part where it now lies.
void Part::SetScale(double x, double y, double z)
{
    // A factor of zero or below means "keep the present one": SetScale(2, 0, -1) on a part at 1,
    // 1, 1 gives 2, 1, 1. Mirroring therefore has to go through SetMirror.
    if (x <= 0.0)
        x = scaleX;
    if (y <= 0.0)
        y = scaleY;
    if (z <= 0.0)
        z = scaleZ;
    // Returning on equal values keeps calculated results that are still good.
    if (x == scaleX && y == scaleY && z == scaleZ)
        return;
    scaleX = x;
    scaleY = y;
    scaleZ = z;
    SetModified();
    transformation.SetIdentityFlag();
    ResetCalculation(true, false);
    UpdateBoundingBox(true, true);
}

void Part::SetMirror(bool x, bool y, bool z)
{
    if (x == mirrorX && y == mirrorY && z == mirrorZ)
        return;
    mirrorX = x;
    mirrorY = y;
    mirrorZ = z;
    SetModified();
    transformation.SetIdentityFlag();
    ResetCalculation(true, false);
    UpdateBoundingBox(true, true);
}

void Part::SetRotation(double x, double y, double z)
{
    // Angles are compared as given, without reducing full turns: going from 0 to 360 counts as a
    // change and resets the calculation.
    if (x == rotationX && y == rotationY && z == rotationZ)
        return;
    rotationX = x;
    rotationY = y;
    rotationZ = z;
    SetModified();
    transformation.SetIdentityFlag();
    ResetCalculation(true, false);
    UpdateBoundingBox(true, true);
}

void Part::SetInverseMilling(bool inverse)
{
    if (inverse == inverseMilling)
        return;
    inverseMilling = inverse;
    SetModified();
    // No box update follows, because inverse milling does not enter the placement matrix.
    ResetCalculation(true, false);
}

void Part::SetCentreAroundRotationAxis(bool centre)
{
    if (centre == centreAroundRotationAxis)
        return;
    centreAroundRotationAxis = centre;
    SetModified();
    transformation.SetIdentityFlag();
    ResetCalculation(true, false);
    UpdateBoundingBox(true, true);
}

void Part::SetAxesUsed(bool rotation, bool fifth)
{
    // Both axes together must be tested first, or the branch for the 5th axis alone would catch
    // that case.
    if (fifth && rotation)
        SetOperationsType(OperationsType_RotationAnd5thAxis);
    else if (fifth)
        SetOperationsType(OperationsType_5thAxis);
    else if (rotation)
        SetOperationsType(OperationsType_RotationAxis);
    else
        SetOperationsType(OperationsType_ThreeAxes);
}

void Part::SetWindowLayout(int layout)
{
    // The cast turns a negative layout into a huge number, so one comparison admits exactly 0 to
    // 5.
    if (static_cast<unsigned>(layout) > 5u || layout == windowLayout)
        return;
    windowLayout = layout;
    SetModified();
}

void Part::SetDisplayRelativeSegmentValues(bool relative)
{
    if (relative == displayRelativeSegmentValues)
        return;
    displayRelativeSegmentValues = relative;
    SetModified();
}

void Part::SetMachine(MillingMachine* newMachine)
{
    if (newMachine == machine)
        return;
    // Read before the exchange, as the old machine is out of reach afterwards. A missing machine
    // counts as not optimizing.
    const bool oldOptimize = machine && machine->GetOptimizeCurvesAtConstantZ();
    const bool newOptimize = newMachine && newMachine->GetOptimizeCurvesAtConstantZ();
    UnregisterFromMachine();
    machine = newMachine;
    RegisterWithMachine();
    SetModified();
    if (oldOptimize == newOptimize)
        return;
    for (Operation_Base* base : operations) {
        if (base->GetKind() != OperationKind_3D)
            continue;
        auto* operation = static_cast<Operation*>(base);
        const int strategy = operation->GetStrategy();
        // Only the circular strategies with a distance other than the cutter width are
        // recalculated here, and for them the Z-grid and the simulation go along with the
        // toolpath.
        if ((strategy == Strategy_CircularX || strategy == Strategy_CircularY) && !operation->IsDistanceCutterWidth()) {
            operation->GetZGrid()->SetModified(true);
            operation->GetToolpath()->Invalidate(true);
            operation->InvalidateSimulation();
        }
    }
}

// Narrows the stored choice without altering it: rotation and 5th axis on a machine with only a
// rotation axis yields the rotation axis, and a later machine with both brings the full choice
// back. An axis that was not chosen is never added.
int Part::GetOperationsType() const
{
    const bool rotation = machine && machine->HasRotationAxis();
    const bool fifth = machine && machine->GetHas5thAxis();
    switch (operationsType) {
    case OperationsType_RotationAnd5thAxis:
        if (!fifth)
            return rotation ? OperationsType_RotationAxis : OperationsType_ThreeAxes;
        if (!rotation)
            return OperationsType_5thAxis;
        return OperationsType_RotationAnd5thAxis;
    case OperationsType_5thAxis:
        return fifth ? OperationsType_5thAxis : OperationsType_ThreeAxes;
    case OperationsType_RotationAxis:
        return rotation ? OperationsType_RotationAxis : OperationsType_ThreeAxes;
    default:
        return operationsType;
    }
}

bool Part::UsesRotationAxis() const
{
    const int type = GetOperationsType();
    return type == OperationsType_RotationAxis || type == OperationsType_RotationAnd5thAxis;
}

bool Part::Uses5thAxis() const
{
    const int type = GetOperationsType();
    return type == OperationsType_RotationAnd5thAxis || type == OperationsType_5thAxis;
}

void Part::GetInverseMillingShift(double* y, double* z) const
{
    // Shifting a range by minus the sum of its bounds gives its mirror image about 0: Y from 10 to
    // 30 is shifted by -40 to -30 to -10. If one translation method differs from 0, both shifts
    // are 0, so the outputs are always set.
    if (inverseMilling && translationMethodX == 0 && translationMethodY == 0 && translationMethodZ == 0) {
        *y = -(segment.minY + segment.maxY);
        *z = -(segment.minZ + segment.maxZ);
    } else {
        *y = 0.0;
        *z = 0.0;
    }
}

} // namespace kx
