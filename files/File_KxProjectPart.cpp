// The part sections of the project file: placement, segment, translation in
// its three generations of keys, and the support block at the end.
#include <cstdint>
#include <string>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_KxProject.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/SettingsFile.h"

namespace kx {

namespace {

// Saves a Part as keys in a section named after its index, and builds the Part again from such a
// section. WritePart and ReadPart lead in each direction and pass on to the operations, the views
// and the support block, with PartSection and kBridgeNames keeping the names equal on both sides.
// Reading depends on order: the part is added first, then its axes, scale, mirror and rotation are
// set, and only then its segment and translation. Warnings are gathered as bits in one int, while
// kProjectTooOld and kProjectNotProjectFile end the read at once.
constexpr unsigned kStrWarning = 275;
constexpr unsigned kStrNoRotationAxis = 31600;
constexpr unsigned kStrNo5thAxis = 31601;
constexpr unsigned kStrTranslationReset = 31602;
constexpr unsigned kStrDistanceWithout5thAxis = 31909;
// The store's int default that marks a missing translation key.
constexpr int kMissing = 32768;
// The scales the program takes.
constexpr double kSmallestScale = 1e-6;
constexpr double kLargestScale = 1e6;
// The order must match the array in Bridges, since both are indexed by the same i. The names are
// also the start of the keys in the file, so a changed name would no longer find the bridges of
// files already saved.
constexpr const char* kBridgeNames[4] = {"Leftbridge", "Rightbridge", "Frontbridge", "Backbridge"};

// Operation sections are built by adding to this name: the first operation of index 2 is in "Part2
// Operation0".
std::string PartSection(int partIndex)
{
    return "Part" + std::to_string(partIndex);
}

// Points into the block itself, so ReadSupportBlock fills the part's own record through it. The
// index must be 0 to 3 and isn't checked.
BoxSolid* Bridges(SupportBlock& block, int i)
{
    BoxSolid* bridges[4] = {&block.Leftbridge, &block.Rightbridge, &block.Frontbridge, &block.Backbridge};
    return bridges[i];
}

} // namespace

// --- writing

bool File_KxProject::WritePart(int partIndex)
{
    // The part must already exist at this index, as the pointer is used without a check.
    Part* part = project->GetPart(partIndex);
    const std::string section = PartSection(partIndex);
    PutText(section, "Name", part->GetName());
    // A part without a machine gets an empty name, which FindMachine doesn't count as missing, so
    // reading it back raises no MachineNotFound.
    PutText(section, "Machine", part->GetMachine() ? part->GetMachine()->GetName() : std::string());
    PutInt(section, "OperationsType", part->GetOperationsType());
    PutDouble(section, "ScaleX", part->GetScaleX());
    PutDouble(section, "ScaleY", part->GetScaleY());
    PutDouble(section, "ScaleZ", part->GetScaleZ());
    PutBool(section, "MirrorX", part->GetMirrorX());
    PutBool(section, "MirrorY", part->GetMirrorY());
    PutBool(section, "MirrorZ", part->GetMirrorZ());
    PutDouble(section, "RotationX", part->GetRotationX());
    PutDouble(section, "RotationY", part->GetRotationY());
    PutDouble(section, "RotationZ", part->GetRotationZ());
    PutBool(section, "InverseMilling", part->GetInverseMilling());
    PutBool(section, "CentreAroundRotationAxis", part->GetCentreAroundRotationAxis());
    PutSegmentKeys(section, part->GetSegmentMethod(), part->GetSegment());
    PutBool(section, "DisplayRelativeSegmentValues", part->GetDisplayRelativeSegmentValues());
    PutInt(section, "AmbientlevelMethod", part->GetAmbientLevelMethod());
    PutDouble(section, "AmbientlevelZ", part->GetAmbientLevelZ());
    PutInt(section, "TranslationMethodX", part->GetTranslationMethodX());
    PutInt(section, "TranslationMethodY", part->GetTranslationMethodY());
    PutInt(section, "TranslationMethodZ", part->GetTranslationMethodZ());
    PutDouble(section, "TranslationCustomX", part->GetTranslationCustomX());
    PutDouble(section, "TranslationCustomY", part->GetTranslationCustomY());
    PutDouble(section, "TranslationCustomZ", part->GetTranslationCustomZ());
    // Left out for a part without the 5th axis, because ReadPart notes a failure when it meets
    // this key in such a part.
    if (part->Uses5thAxis())
        PutDouble(section, "TranslationDist2Part", part->GetTranslationDist2Part());
    PutInt(section, "WindowLayout", part->GetWindowLayout());
    const int operationCount = part->GetNumberOfOperations();
    // Counts real operations only. The templates below are not included, so the operation loop in
    // ReadPart never reaches them.
    PutInt(section, "NumberOfOperations", operationCount);

    for (int j = 0; j < operationCount; ++j)
        WriteOperation(partIndex, j, section + " Operation" + std::to_string(j));
    // A template is written only for a kind that has no real operation. Each is passed the index
    // one past the last operation, 2 for a part with two, and is told apart by its section name.
    // ReadPart looks for these sections only in the default project.
    if (part->KeepsTemplates()) {
        if (part->CountOperations3D() == 0 && part->GetTemplateOperation3D())
            WriteOperation(partIndex, operationCount, section + " DefaultOperation3D");
        if (part->CountOperations2D() == 0 && part->GetTemplateOperation2D())
            WriteOperation(partIndex, operationCount, section + " DefaultOperation2D");
        if (part->CountOperationsBitmap() == 0 && part->GetTemplateOperationBitmap())
            WriteOperation(partIndex, operationCount, section + " DefaultOperationBitmap");
    }

    // ReadPart asks for kSceneCount views in either case, so ReadView is also called for views
    // that the default project didn't write.
    const int views = IsDefaultProject() ? 1 : Part::kSceneCount;
    for (int v = 0; v < views; ++v)
        WriteView(partIndex, v);
    WriteSupportBlock(part, section);
    return true;
}

// The type is written for any block, the bridges only for a custom one. ReadSupportBlock restores
// the automatic and first-part types from the type alone.
void File_KxProject::WriteSupportBlock(Part* part, const std::string& section)
{
    PutInt(section, "SupportBlockType", part->GetSupportBlockType());
    if (part->GetSupportBlockType() != SupportBlock_Custom)
        return;
    for (int i = 0; i < 4; ++i)
        WriteSupportBridge(*Bridges(part->GetSupportBlock(), i), section, kBridgeNames[i]);
}

// Corners are numbered from 1 in the file, so corner[0].x of the left bridge is "Leftbridge Point1
// x". ReadSupportBridge builds the same keys and must change together with this method.
void File_KxProject::WriteSupportBridge(const BoxSolid& bridge, const std::string& section,
                                        const std::string& bridgeName)
{
    PutBool(section, bridgeName + " enabled", bridge.active);
    PutInt(section, bridgeName + " bridgeShape", bridge.type);
    for (int n = 0; n < 8; ++n) {
        const std::string point = bridgeName + " Point" + std::to_string(n + 1);
        PutDouble(section, point + " x", bridge.corner[n].x);
        PutDouble(section, point + " y", bridge.corner[n].y);
        PutDouble(section, point + " z", bridge.corner[n].z);
    }
}

// --- reading

MillingMachine* File_KxProject::FindMachine(const std::string& name, bool* missing) const
{
    // Looks for the name first, then falls back to the default project's machine, then to the
    // library's default. The missing flag is set only when a name was given and not found, which
    // includes having no library at all. The result can be null, so callers have to check it.
    const ProjectFileContext& context = GetProjectFileContext();
    *missing = false;
    if (!name.empty() && context.machines) {
        if (ToolBase* found = context.machines->FindByName(name))
            return static_cast<MillingMachine*>(found);
    }
    *missing = !name.empty();
    if (DefaultProjectHasMachine(context.defaultProject))
        return GetDefaultPart(context.defaultProject)->GetMachine();
    return context.machines ? static_cast<MillingMachine*>(context.machines->GetDefault()) : nullptr;
}

// Parts must be read in index order: AddPart takes no index, and the new part is then fetched by
// partIndex. The result is a set of warning bits, or one of the two codes that stop the read. When
// an operation or view stops it, the part has already been added to the project.
int File_KxProject::ReadPart(int partIndex, int* contourResult, int* bitmapResult, const std::string& version)
{
    // Both members belong to the part being read, so nothing may carry over from the part before.
    pendingList.clear();
    centreOnAxisConversion = false;
    int warnings = 0;
    const double versionNumber = ParseDouble(version);
    // Version 1.1 itself is refused, 1.2 goes on. The test comes before AddPart, so a refused file
    // adds no part here.
    if (versionNumber <= 1.1)
        return kProjectTooOld;

    const std::string section = PartSection(partIndex);
    const std::string machineName = GetText(section, "Machine", "");
    bool machineMissing = false;
    MillingMachine* machine = FindMachine(machineName, &machineMissing);
    if (machineMissing)
        warnings |= MachineNotFound;
    const ProjectFileContext& context = GetProjectFileContext();
    Cutter* defaultCutter = context.cutters ? static_cast<Cutter*>(context.cutters->GetDefault()) : nullptr;
    project->AddPart(machine, defaultCutter);
    Part* part = project->GetPart(partIndex);
    if (machineMissing)
        part->SetMissingMachineName(machineName);

    const std::string name = GetText(section, "Name", "");
    // A missing or empty name leaves the part with the one it already has.
    if (!name.empty())
        part->SetName(name);

    const int operationsType = GetIntWithin(section, "OperationsType", 0, 0, OperationsType_5thAxis);
    part->SetOperationsType(operationsType);
    bool rotation = operationsType == OperationsType_RotationAxis || operationsType == OperationsType_RotationAnd5thAxis;
    // Keeps what the file asks for, even when the axis is turned off below for want of a machine
    // that has it. A TranslationDist2Part key saved with such a part is therefore not reported as
    // out of place.
    const bool fifth = operationsType == OperationsType_RotationAnd5thAxis || operationsType == OperationsType_5thAxis;
    bool rotationTurnedOff = false;
    // No machine at all counts as a machine without the axis. The two axes are tested separately,
    // so a file that asks for both can bring up two messages. If only the rotation axis is
    // lacking, the part ends with SetAxesUsed(false, true); if both are, with SetAxesUsed(false,
    // false).
    if (rotation && !(machine && machine->HasRotationAxis())) {
        ShowMessage(LoadStr(kStrNoRotationAxis), LoadStr(kStrWarning), kMsgOk | kMsgIconWarning);
        rotation = false;
        rotationTurnedOff = true;
    }
    if (fifth && !(machine && machine->GetHas5thAxis())) {
        ShowMessage(LoadStr(kStrNo5thAxis), LoadStr(kStrWarning), kMsgOk | kMsgIconWarning);
        part->SetAxesUsed(rotation, false);
    } else if (rotationTurnedOff) {
        part->SetAxesUsed(false, fifth);
    }

    // A missing key means a scale of 1. Zero and negative scales lie outside the range; mirroring
    // has flags of its own.
    const auto scale = [&](const char* key) {
        return GetDoubleWithin(section, key, 1.0, kSmallestScale, kLargestScale);
    };
    const auto turn = [&](const char* key) {
        return GetDoubleWithin(section, key, 0.0, -kWidestRotation, kWidestRotation);
    };
    part->SetScale(scale("ScaleX"), scale("ScaleY"), scale("ScaleZ"));
    part->SetMirror(GetFlag(section, "MirrorX", 0), GetFlag(section, "MirrorY", 0), GetFlag(section, "MirrorZ", 0));
    part->SetRotation(turn("RotationX"), turn("RotationY"), turn("RotationZ"));
    part->SetInverseMilling(GetFlag(section, "InverseMilling", 0));
    const bool centred = GetFlag(section, "CentreAroundRotationAxis", 0);
    part->SetCentreAroundRotationAxis(centred);
    // True from 3.0 up to but not including 4.0: a centred part from version 3.5 is converted, one
    // from 4.0 is not.
    centreOnAxisConversion = centred && versionNumber >= 3.0 && versionNumber < 4.0;

    // Scale, mirror and rotation change the extents of the part, so the box is brought up to date
    // before the segment is set.
    part->UpdateBoundingBox(true, true);

    SegmentBox box;
    const int segmentMethod = GetSegmentKeys(section, box, 0.0, 2);
    // Older files kept the custom segment of a centred part relative to the
    // mesh centre.
    const double shift =
        segmentMethod == 1 && centreOnAxisConversion ? project->GetGeometry()->GetBoundingBox().CentreX() : 0.0;
    // Only X is shifted. With the mesh centre at X 50, a stored range of 60 to 80 becomes 10 to
    // 30, while Y, Z and the angles go in as read.
    part->SetSegmentRange(segmentMethod, box.minX - shift, box.minY, box.minZ, box.maxX - shift, box.maxY, box.maxZ,
                          box.minAngle, box.maxAngle);

    part->SetDisplayRelativeSegmentValues(GetFlag(section, "DisplayRelativeSegmentValues", 0));
    part->SetAmbientLevel(GetIntWithin(section, "AmbientlevelMethod", 0, 0, 2),
                          GetDoubleWithin(section, "AmbientlevelZ", 0.0, -kLongest, kLongest));
    // The writer keeps a distance to the part only for a part on the 5th
    // axis: in another part it was written by hand, and the part would be
    // placed as if it were not there.
    if (!fifth && GetText(section, "TranslationDist2Part", "\n") != "\n")
        NoteFailure(FormatText(LoadStr(kStrDistanceWithout5thAxis), {FileNameForUser(), section}));
    // The box still holds the corner as read from the file, without the shift applied above.
    ReadTranslation(part, section, box.minX, box.minY);
    part->SetWindowLayout(GetInt(section, "WindowLayout", 0));

    // A part whose operations a script removed all of is written with none,
    // and reads back so: the operation it was made with goes.
    const int operationCount = GetIntWithin(section, "NumberOfOperations", 1, 0, INT16_MAX);
    // The default project keeps its operation even when the count is 0.
    if (operationCount == 0 && !IsDefaultProject())
        while (part->GetNumberOfOperations() > 0)
            part->DeleteOperation(0, false);
    for (int j = 0; j < operationCount; ++j) {
        const int result = ReadOperation(partIndex, j, contourResult, bitmapResult, version,
                                         section + " Operation" + std::to_string(j));
        // Only this result stops the read. Other results are merged into the warnings and the next
        // operation follows.
        if (result == kProjectNotProjectFile)
            return result;
        warnings |= result;
    }
    if (IsDefaultProject()) {
        const std::pair<int, const char*> templates[] = {{OperationKind_3D, " DefaultOperation3D"},
                                                         {OperationKind_2D, " DefaultOperation2D"},
                                                         {OperationKind_Bitmap, " DefaultOperationBitmap"}};
        // Mirrors the template part of WritePart: a kind that already has an operation is skipped.
        // The counts and the index are asked for anew in each round, so an operation added by one
        // round is seen by the next.
        for (const auto& [kind, suffix] : templates) {
            const int count = kind == OperationKind_3D   ? part->CountOperations3D()
                              : kind == OperationKind_2D ? part->CountOperations2D()
                                                         : part->CountOperationsBitmap();
            if (count != 0)
                continue;
            const int result = ReadOperation(partIndex, part->GetNumberOfOperations(), contourResult, bitmapResult,
                                             version, section + suffix);
            if (result == kProjectNotProjectFile)
                return result;
            warnings |= result;
        }
    }

    // The part now has a substitute machine or none, so the speeds are updated once its operations
    // are read. The second bound covers a part that holds fewer operations than the file
    // announced.
    if (warnings & MachineNotFound)
        for (int j = 0; j < operationCount && j < part->GetNumberOfOperations(); ++j)
            part->GetOperation(j)->UpdateSpeeds();

    for (int v = 0; v < Part::kSceneCount; ++v) {
        const int result = ReadView(partIndex, v, version);
        if (result == kProjectNotProjectFile)
            return result;
        warnings |= result;
    }
    // Waits until the operations and views are read. An early return above skips both this call
    // and the support block.
    ApplyPendingOperations();
    ReadSupportBlock(part, section);
    return warnings;
}

// Tries the key generations from newest to oldest and uses the first one it finds: separate X and
// Y methods, then a shared XY method, then a single TranslationMethod with extra offsets. Each
// path ends in one SetTranslation call, so older settings are turned into the current methods
// here.
void File_KxProject::ReadTranslation(Part* part, const std::string& section, double segmentMinX,
                                     double segmentMinY)
{
    const int methodX = GetInt(section, "TranslationMethodX", kMissing);
    const int methodY = GetInt(section, "TranslationMethodY", kMissing);
    // Both keys must be present. With just one of them the section is treated as an older one.
    if (methodX != kMissing && methodY != kMissing) {
        double distance = 0.0;
        if (part->Uses5thAxis()) {
            // Files below 5.0 hold the distance in TranslationCustomX. A file without a version
            // counts as 1.0 and is read that way too.
            const bool older = GetDouble("Korvantix Project", "Version", 1.0) < 5.0;
            distance = older ? GetDouble(section, "TranslationCustomX", 0.0)
                             : GetDouble(section, "TranslationDist2Part", 0.0);
        }
        const auto custom = [&](const char* key) { return GetDoubleWithin(section, key, 0.0, -kLongest, kLongest); };
        part->SetTranslation(GetIntWithin(section, "TranslationMethodX", 1, 0, 5),
                             GetIntWithin(section, "TranslationMethodY", 1, 0, 4),
                             GetIntWithin(section, "TranslationMethodZ", 1, 0, 4), custom("TranslationCustomX"),
                             custom("TranslationCustomY"), custom("TranslationCustomZ"), distance);
        return;
    }

    const int methodXY = GetInt(section, "TranslationMethodXY", kMissing);
    const int methodZ = GetInt(section, "TranslationMethodZ", kMissing);
    if (methodXY != kMissing || methodZ != kMissing) {
        // Anything other than 0, 2, 3 or 4 becomes 1, including a missing key when only the Z
        // method was found. The one value then serves for both X and Y.
        const int xy = methodXY == 0 || methodXY == 2 || methodXY == 3 || methodXY == 4 ? methodXY : 1;
        // A section without its Z method keeps the current default, 1.
        int z = methodZ == kMissing ? 1 : methodZ;
        // A part on the rotation axis gets Z method 0 whatever the file says; the oldest
        // generation below does the same.
        if (part->UsesRotationAxis())
            z = 0;
        part->SetTranslation(xy, xy, z, GetDouble(section, "TranslationCustomX", 0.0),
                             GetDouble(section, "TranslationCustomY", 0.0),
                             GetDouble(section, "TranslationCustomZ", 0.0), 0.0);
        return;
    }

    // A section with no translation keys at all also ends up here. It gets method 1 on each axis
    // with zero offsets, and Z method 0 on a rotation axis.
    const int method = GetInt(section, "TranslationMethod", 1);
    double customX = GetDouble(section, "ExtraTranslationX", 0.0);
    double customY = GetDouble(section, "ExtraTranslationY", 0.0);
    const double customZ = GetDouble(section, "ExtraTranslationZ", 0.0);
    int x = 1, y = 1, z = 1;
    switch (method) {
    // An axis without an offset stays on method 0; one with an offset changes to method 4 and
    // keeps its value unchanged.
    case 0:
        x = customX != 0.0 ? 4 : 0;
        y = customY != 0.0 ? 4 : 0;
        z = customZ != 0.0 ? 4 : 0;
        break;
    case 1:
        // The offset is converted by taking off the segment's lower corner: an offset of 10 with
        // segmentMinX 25 gives a custom X of -15. Y works alike, but Z keeps its value as read.
        if (customX != 0.0) {
            x = 4;
            customX -= segmentMinX;
        }
        if (customY != 0.0) {
            y = 4;
            customY -= segmentMinY;
        }
        z = customZ != 0.0 ? 4 : 1;
        break;
    // X and Y stay on method 2 even with an offset, so the user gets a message when either offset
    // is not zero. A Z offset is kept through method 4.
    case 2:
        x = y = 2;
        z = customZ != 0.0 ? 4 : 1;
        if (customX != 0.0 || customY != 0.0)
            ShowMessage(FormatText(LoadStr(kStrTranslationReset), {"5.0"}), LoadStr(kStrWarning),
                        kMsgOk | kMsgIconWarning);
        break;
    default:
        break;
    }
    if (part->UsesRotationAxis())
        z = 0;
    part->SetTranslation(x, y, z, customX, customY, customZ, 0.0);
}

// The box is updated before the block is set, because operations and views have been read since
// the last update, and again afterwards to take in the new block. A type that matches none of the
// branches leaves the part's block as it is.
void File_KxProject::ReadSupportBlock(Part* part, const std::string& section)
{
    const int type = GetInt(section, "SupportBlockType", 0);
    part->UpdateBoundingBox(true, true);
    if (type == SupportBlock_Automatic || type == SupportBlock_FirstPart) {
        part->SetSupportBlock(type, nullptr, nullptr, nullptr, nullptr, true);
    } else if (type == SupportBlock_Custom) {
        SupportBlock& record = part->GetSupportBlock();
        for (int i = 0; i < 4; ++i)
            ReadSupportBridge(*Bridges(record, i), section, kBridgeNames[i]);
        // Copies are passed because the record is the part's own block: pointers into it would
        // make SetSupportBlock read from the data it is setting.
        BoxSolid left = record.Leftbridge;
        BoxSolid right = record.Rightbridge;
        BoxSolid front = record.Frontbridge;
        BoxSolid back = record.Backbridge;
        part->SetSupportBlock(type, &left, &right, &front, &back, true);
    }
    part->UpdateBoundingBox(true, true);
}

void File_KxProject::ReadSupportBridge(BoxSolid& bridge, const std::string& section, const std::string& bridgeName)
{
    // Missing keys give an inactive bridge of shape 0 with its corners at the origin, so a partly
    // written bridge still reads to defined values.
    bridge.active = GetInt(section, bridgeName + " enabled", 0) != 0;
    bridge.SetType(GetInt(section, bridgeName + " bridgeShape", 0));
    // A bridge from the file is final in part coordinates, so the part
    // takes it over as it stands.
    bridge.Positioned = true;
    for (int n = 0; n < 8; ++n) {
        const std::string point = bridgeName + " Point" + std::to_string(n + 1);
        bridge.corner[n].x = GetDouble(section, point + " x", 0.0);
        bridge.corner[n].y = GetDouble(section, point + " y", 0.0);
        bridge.corner[n].z = GetDouble(section, point + " z", 0.0);
    }
}

} // namespace kx
