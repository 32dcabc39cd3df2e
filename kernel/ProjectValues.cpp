// The value-id interface of the project object: every value a caller may
// read or write has a number; the methods take a part index, an operation
// index and the number, and answer an error code.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>

#include "calc/CalculationDriver.h"
#include "calc/Toolpath2D.h"
#include "calc/Toolpath3D_Base.h"
#include "calc/ZLevelContours.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "drawing/SceneDrawing.h"
#include "files/File_KxProject.h"
#include "geometry/FreeformSegment.h"
#include "geometry/Geometry.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "model/ValueGroups.h"
#include "model/SettingsFile.h"

namespace kx {

namespace {

// These numbers are the answers callers receive, so existing ones must keep their meaning. Note
// that 10 is not in use here. The one negative code, kRefused, is for an action that failed or was
// turned down although the id and its target were found.
enum ValueError : int {
    kDone = 0,
    kBadPart = 1,
    kBadOperation = 2,
    kUnknownId = 3,
    kNoSuchCutter = 4,
    kNoSuchMachine = 5,
    kNoRotationAxis = 6,
    kOutOfRange = 7,
    kWrongKind = 8,
    kNo5thAxis = 9,
    kToolpathOutdated = 11,
    kSimulationOutdated = 12,
    kRefused = -1,
};

bool In(int id, std::initializer_list<IdRange> ranges)
{
    return IdInRanges(id, ranges);
}

// The unsigned upper bound of an integer setter, checked before anything
// else; -1 for an id without one.
long long IntegerLimit(int id)
{
    // The ids are grouped by their highest allowed value, which is itself allowed. This first
    // group takes 0 or 1; a group with limit 2 takes 0, 1 and 2, and so on. A new setter whose
    // value selects from a fixed set needs its id in the right group, or CheckInteger lets any
    // number through to the model.
    if (In(id, {{6, 6}, {35, 36}, {42, 42}, {60, 60}, {65, 65}, {67, 67}, {95, 95}, {97, 97}, {107, 109},
                {113, 113}, {123, 123}, {150, 150}, {240, 240}, {276, 276}, {1005, 1005}, {1007, 1008},
                {1015, 1017}, {1101, 1101}, {2005, 2006}, {3001, 3001}, {3005, 3005}, {3010, 3010}, {3020, 3020}}))
        return 1;
    if (In(id, {{5, 5}, {50, 50}, {66, 66}, {110, 110}, {1100, 1100}, {1130, 1130}}))
        return 2;
    if (In(id, {{25, 25}, {210, 210}}))
        return 3;
    if (In(id, {{90, 90}, {1136, 1138}}))
        return 4;
    if (In(id, {{45, 45}, {254, 254}, {261, 261}}))
        return 15;
    return -1;
}

int CheckInteger(int id, std::int32_t value)
{
    // Read as unsigned, a negative value becomes a very large one: -1 turns into 4294967295. The
    // single comparison with the limit therefore refuses negative values too.
    const auto u = static_cast<std::uint32_t>(value);
    const long long limit = IntegerLimit(id);
    // A limit of -1 means that this id has none, and the comparison is skipped.
    if (limit >= 0 && u > static_cast<std::uint64_t>(limit))
        return kOutOfRange;
    // This id has no upper bound here, only the demand that it is not negative.
    if (id == 81 && value < 0)
        return kOutOfRange;
    // The number of operations in a part and the number of parts: at least one of each and at most
    // 128. This also bounds the loops in SetOperationCount and SetPartCount.
    if ((id == 1006 || id == 2001) && (u < 1 || u > 128))
        return kOutOfRange;
    // Writing this id is a command that clears the contours, so it takes the value 1 and no other.
    if (id == 275 && value != 1)
        return kOutOfRange;
    return kDone;
}

OperationStep& Step(Operation_Base& operation, int id)
{
    // Ids 250 to 256 belong to the post step and 257 to 263 to the pre step. The function does not
    // check the range: an id outside 250 to 263 would also be given one of the two, so callers
    // must pass step ids only.
    return id < 257 ? *operation.GetNCSteps()->GetPostStep() : *operation.GetNCSteps()->GetPreStep();
}

// Offset of a step id within its record: 0 X, 1 Y, 2 Z, 3 angle, 4 flags,
// 5 first text, 6 second text.
int StepField(int id)
{
    // Both records have seven fields in the same order, so the remainder fits either: 253 gives 3,
    // the angle of the post step, and 261 gives 11 % 7 = 4, the flags of the pre step.
    return (id - 250) % 7;
}

constexpr unsigned kStrValueNotFinite = 31901;
constexpr unsigned kStrTextBreaksLine = 31904;
constexpr unsigned kStrValueOutsideRange = 31906;
constexpr unsigned kStrNameTooLong = 31907;
constexpr unsigned kStrNoBordersOnFreeform = 31908;

// The thinnest roughing layer: a layer of nothing never reaches the bottom.
constexpr double kThinnestLayer = 0.001;

// A name longer than this fits on no line of the tree, a dialog or an NC
// program's comment.
constexpr std::size_t kLongestName = 255;

// The range of a value that any machine can run, and its name; a value
// without a range has no name. What is too small for a grid, validation
// names.
struct ValueRange {
    // Null means that the value has no range, and RefuseOutside then lets it pass without looking
    // at the two bounds.
    const char* name = nullptr;
    double lowest = 0.0;
    double highest = 0.0;
};

// The range depends on the part, since the bounds come from its machine's travels. A null part is
// allowed and gives the wide default bounds.
ValueRange RangeOfValue(int id, const Part* part)
{
    // A length along an axis or a shift of it goes no further than that
    // axis's travel; positions in the part's own coordinates, and what
    // belongs to no axis, no further than the longest travel.
    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    // Takes the getter of one axis. Without a machine, or when its travel is zero or less, the
    // bound is 1e6, so an incomplete machine does not block every value.
    const auto travelOf = [machine](double (MillingMachine::*size)() const) {
        const double travel = machine ? (machine->*size)() : 0.0;
        return travel > 0.0 ? travel : 1e6;
    };
    const double travelX = travelOf(&MillingMachine::GetWorkingAreaXSize);
    const double travelY = travelOf(&MillingMachine::GetWorkingAreaYSize);
    const double travelZ = travelOf(&MillingMachine::GetWorkingAreaZSize);
    // For a machine of 400 by 300 by 100 this is 400: border start Y is then held to 300 either
    // way, but the roughing skin, which belongs to no axis, to 400.
    const double travel = std::max({travelX, travelY, travelZ});
    // A part may be larger than its machine (the user is warned when it is
    // machined), and a segment round the whole part must still be settable.
    double segmentReach = travel;
    if (part) {
        // The reach grows to the side that lies farthest from the origin. With a travel of 400 and
        // a part from -50 to 900 in X, segment values up to 900 are allowed. Sides that are not
        // finite or lie beyond the longest length a project file takes are left out, so they
        // cannot open the range to infinity.
        const BoundingBox box = part->GetPartBox();
        for (const double side : {box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ})
            if (std::isfinite(side) && std::fabs(side) <= File_KxProject::kLongest)
                segmentReach = std::max(segmentReach, std::fabs(side));
    }
    // Most ranges lie evenly about zero. Exceptions are the roughing layer, which has a smallest
    // thickness, the free movement height, which starts at 0, and the scales, whose lowest bound
    // of 1e-6 keeps out zero and mirroring by a negative factor.
    switch (id) {
    case 30: return {"border start X", -travelX, travelX};
    case 31: return {"border start Y", -travelY, travelY};
    case 32: return {"border end X", -travelX, travelX};
    case 33: return {"border end Y", -travelY, travelY};
    case 40: return {"roughing skin", -travel, travel};
    case 41: return {"roughing layer", kThinnestLayer, travel};
    case 51: return {"free movement height", 0.0, travel};
    case 75: return {"stepsize along toolpath", -travel, travel};
    case 76: return {"toolpath distance", -travel, travel};
    case 106: return {"waterline distance", -travel, travel};
    case 1010: return {"scale X", 1e-6, 1e6};
    case 1011: return {"scale Y", 1e-6, 1e6};
    case 1012: return {"scale Z", 1e-6, 1e6};
    case 1020: return {"rotation X", -1e6, 1e6};
    case 1021: return {"rotation Y", -1e6, 1e6};
    case 1022: return {"rotation Z", -1e6, 1e6};
    case 1027: return {"support block size X", -travelX, travelX};
    case 1028: return {"support block size Y", -travelY, travelY};
    case 1029: return {"support block size Z", -travelZ, travelZ};
    case 1030: return {"support block centre X", -travel, travel};
    case 1031: return {"support block centre Y", -travel, travel};
    case 1032: return {"support block centre Z", -travel, travel};
    case 1115: return {"segment minimum X", -segmentReach, segmentReach};
    case 1116: return {"segment maximum X", -segmentReach, segmentReach};
    case 1117: return {"segment minimum Y", -segmentReach, segmentReach};
    case 1118: return {"segment maximum Y", -segmentReach, segmentReach};
    case 1119: return {"segment minimum Z", -segmentReach, segmentReach};
    case 1120: return {"segment maximum Z", -segmentReach, segmentReach};
    case 1121: return {"segment minimum A", -1e6, 1e6};
    case 1122: return {"segment maximum A", -1e6, 1e6};
    case 1131: return {"ambient level", -travel, travel};
    case 1145: return {"custom X translation", -travelX, travelX};
    case 1146: return {"custom Y translation", -travelY, travelY};
    case 1147: return {"custom Z translation", -travelZ, travelZ};
    case 1148: return {"distance to part segment", -travelX, travelX};
    default: return {};
    }
}

// The range of an integer value that any machine can run, and its name; an
// integer without one has no name. The plunge and start rates are
// percentages of the feed rate: 0 would cut at the machine's slowest feed,
// and above 100 faster than the operation's feed rate, past what the
// machine may run.
ValueRange RangeOfInteger(int id)
{
    switch (id) {
    case 55: return {"plunge rate", 1, 100};
    case 56: return {"start rate", 1, 100};
    default: return {};
    }
}

// The text of a number as the message shows it.
std::string NumberWord(double value)
{
    // Meant only for numbers that are not finite: an ordinary positive number would come out as
    // "inf". RefuseNonFinite calls it after its isfinite test.
    return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
}

double* StepNumber(OperationStep& step, int field)
{
    // Gives the address of the stored number, so reading and writing share one mapping. Fields 4
    // to 6 are the flags and texts and give null; callers must restrict the id to 250 to 253 or
    // 257 to 260 before they follow the pointer.
    switch (field) {
    case 0: return &step.XMovement;
    case 1: return &step.YMovement;
    case 2: return &step.ZMovement;
    case 3: return &step.Angle;
    default: return nullptr;
    }
}

} // namespace

// What an index pair and an id lead to. Resolve fills only the pointers that the id's group needs,
// so a case may use just the pointer that belongs to its group.
struct CProject::Target {
    Part* part = nullptr;
    // Null for values of the project and of a part.
    Operation_Base* operation = nullptr;
    // The operation as a 3D operation, or null.
    Operation* operation3D = nullptr;
    // The operation as a 2D or as a bitmap operation, or null.
    Operation2D* operation2D = nullptr;
    // For a bitmap operation this and operation3D are both set and point at the same object, since
    // it is also handled as a 3D operation.
    OperationBitmap* bitmap = nullptr;
};

// Called first by the getters and by every setter that reaches the model, so that their switches
// can use the pointers without further checks. A failed lookup returns its error and leaves the
// target empty.
int CProject::Resolve(int part, int operation, int id, Target& target) const
{
    Operation_Base* foundOperation = nullptr;
    Part* foundPart = nullptr;
    int error = kDone;
    if (!Model().LookupValueTarget(part, operation, id, &foundOperation, &foundPart, &error))
        return error;
    const ValueGroup group = ValueGroupOf(id);
    // A project value needs neither part nor operation, so both pointers stay null. The part group
    // below stops after the part for the same reason.
    if (group == ValueGroup::Project)
        return kDone;
    target.part = foundPart;
    if (group == ValueGroup::Part)
        return kDone;
    target.operation = foundOperation;
    const int kind = foundOperation->GetKind();
    // A bitmap operation answers the 3D values as well, so both kinds set this pointer. A 2D
    // operation leaves it null.
    if (kind == OperationKind_3D || kind == OperationKind_Bitmap)
        target.operation3D = static_cast<Operation*>(foundOperation);
    if (kind == OperationKind_2D)
        target.operation2D = static_cast<Operation2D*>(foundOperation);
    if (kind == OperationKind_Bitmap)
        target.bitmap = static_cast<OperationBitmap*>(foundOperation);
    return kDone;
}

// ------------------------------------------------------------ integers

std::int32_t CProject::GetProjectValueInt(std::int16_t partIndex, std::int16_t operationIndex, std::int32_t id,
                                          std::int32_t* value)
{
    // The target is resolved before the switch, which uses its pointers unchecked. When an id is
    // added here, it must also be in the group whose pointer its case uses. On an error the
    // caller's value is left as it was.
    Target t;
    if (const int error = Resolve(partIndex, operationIndex, id, t))
        return error;
    Operation* o = t.operation3D;
    Part* p = t.part;
    int v = 0;
    switch (id) {
    case 5: v = o->GetSegmentMethod(); break;
    case 6: v = o->GetDisplayRelativeSegmentValues(); break;
    // The model gives the method and the four sizes together. Only the method is wanted here, so
    // the sizes go into throwaway variables.
    case 25: {
        double a, b, c, d;
        o->GetBordersize(&v, &a, &b, &c, &d);
        break;
    }
    case 42: v = o->GetRoughingVerticalPlaneCheck(); break;
    case 45: v = o->GetStrategy(); break;
    case 50: v = o->GetDirection(); break;
    case 56: v = o->GetStartRate(); break;
    case 60: v = o->GetCheckForVerticalPlanes(); break;
    case 61: v = o->GetVerticalPlaneRatio(); break;
    case 65: v = o->GetColletDiameter(); break;
    case 66: v = o->GetSkipAmbient(); break;
    case 67: v = o->GetSkipAmbientIgnoreEnclosed(); break;
    case 81: v = o->GetToolpathSubSamplingFactor(); break;
    case 90: v = o->GetSimulationDetailMethod(); break;
    // This value and 97 are the negation of the model's flag: 1 means that the simulation
    // precision is not used as the tolerance.
    case 95: v = !o->GetUseSimulationPrecisionAsToleranceForRemoved(); break;
    case 97: v = !o->GetUseSimulationPrecisionAsToleranceForRest(); break;
    case 107: v = o->GetFillHorizontalWaterlinePlanes(); break;
    case 108: v = o->MustMachineCorners(); break;
    case 109: v = o->GetCrosswiseFirstXthenY(); break;
    case 110: v = o->GetStrategyCentreMethod(); break;
    case 113: v = o->GetStrategyCircularSpiral(); break;
    case 35: v = t.operation->GetUseRoughingLayers(); break;
    case 36: v = t.operation->GetRoughingLayerMethod(); break;
    case 55: v = t.operation->GetPlungeRate(); break;
    case 72: v = t.operation->GetSpindlespeed(); break;
    case 120: v = t.operation->GetKind(); break;
    case 271: {
        // The toolpath the point list of id 270 reads, of whichever kind.
        const Toolpath23D_Base* toolpath = t.operation3D ? static_cast<const Toolpath23D_Base*>(t.operation3D->GetToolpath())
                                           : t.operation2D ? static_cast<const Toolpath23D_Base*>(t.operation2D->GetToolpath())
                                                           : nullptr;
        // 1 only when a toolpath exists and is not outdated, the same condition under which id 270
        // gives its points. A caller can ask this first and avoid the error.
        v = toolpath && !toolpath->IsModified();
        break;
    }
    case 123: v = t.operation->GetAlwaysStayLow(); break;
    case 254: case 261: v = Step(*t.operation, id).Flags; break;
    case 143: v = t.operation2D->GetRoughingRiseFreeMovement(); break;
    case 150: v = t.operation2D->GetRelativeToPart(); break;
    case 162: v = t.operation2D->HasGeometry(); break;
    case 210: v = t.bitmap->GetBitmapDimensionsType(); break;
    case 211: v = t.bitmap->GetXPrecisionFactor(); break;
    case 212: v = t.bitmap->GetYPrecisionFactor(); break;
    case 240: v = t.bitmap->GetRelativeToPart(); break;
    case 1005: v = p->UsesRotationAxis(); break;
    case 1006: v = p->GetNumberOfOperations(); break;
    case 1007: v = p->Uses5thAxis(); break;
    case 1008: v = p->GetInverseMilling(); break;
    case 1015: v = p->GetMirrorX(); break;
    case 1016: v = p->GetMirrorY(); break;
    case 1017: v = p->GetMirrorZ(); break;
    case 1025: v = p->GetSupportBlockType(); break;
    case 1100: v = p->GetSegmentMethod(); break;
    case 1101: v = p->GetDisplayRelativeSegmentValues(); break;
    case 1130: v = p->GetAmbientLevelMethod(); break;
    case 1136: v = p->GetTranslationMethodX(); break;
    case 1137: v = p->GetTranslationMethodY(); break;
    case 1138: v = p->GetTranslationMethodZ(); break;
    case 2001: v = Model().GetPartCount(); break;
    case 2010: v = Model().GetActivePartIndex(); break;
    // The value means "quiet", the opposite of the member, so it is negated. Id 3005 hides the
    // progress display in the same way, and both setters negate again.
    case 3001: v = !showMessages_; break;
    case 3005: v = !progress_->IsVisible(); break;
    // This helper writes the caller's value itself and has its own error code, so it leaves the
    // method without passing through v.
    case 3020: return GetCalculationThreadModeValue(*value);
    default: return kUnknownId;
    }
    *value = v;
    return kDone;
}

int CProject::SetPartCount(int count)
{
    KxProject& model = Model();
    // The machine for the new parts is looked up once, before any is added. An existing project
    // passes on the machine of its active part; an empty one takes that of the default project
    // and, failing this, the default of the machine library.
    if (model.GetPartCount() < count) {
        MillingMachine* machine = nullptr;
        if (model.GetPartCount() > 0)
            machine = model.GetActivePart()->GetMachine();
        else if (DefaultProjectHasMachine(&TheDefaultProject))
            machine = GetDefaultPart(&TheDefaultProject)->GetMachine();
        else
            machine = static_cast<MillingMachine*>(TheMachineLibrary->GetDefault());
        // All the new parts start with the cutter of the default project's 3D template, whatever
        // cutters the existing parts use.
        Cutter* cutter = GetDefaultPart(&TheDefaultProject)->GetTemplateOperation3D()->GetCutter();
        while (model.GetPartCount() < count)
            model.AddPart(machine, cutter);
    }
    // Parts are removed from the end, so the ones that remain keep their indices: going from 5 to
    // 2 removes 4, 3 and 2. At most one of the two loops does any work, and an equal count changes
    // nothing.
    while (model.GetPartCount() > count)
        model.RemovePart(model.GetPartCount() - 1);
    return kDone;
}

int CProject::SetOperationCount(Part& part, int count)
{
    // The cutter of the default part's first operation is given to every operation added here, not
    // one from the part being extended.
    Cutter* cutter = GetDefaultPart(&TheDefaultProject)->GetOperation(0)->GetCutter();
    while (part.GetNumberOfOperations() < count) {
        Operation* added = part.AddOperation3D(cutter);
        // MakeUniqueOperationName changes the string in place, so it must run between fetching the
        // default name and setting it. Otherwise several operations added in one call could carry
        // the same name.
        std::string name = part.GetDefaultOperationName();
        part.MakeUniqueOperationName(name);
        added->SetName(name.c_str());
    }
    // As with the parts, the last operations go first and the indices of the others do not move.
    while (part.GetNumberOfOperations() > count)
        part.DeleteOperation(part.GetNumberOfOperations() - 1, false);
    return kDone;
}

std::int32_t CProject::SetProjectValueInt(std::int16_t partIndex, std::int16_t operationIndex, std::int32_t id,
                                          std::int32_t value)
{
    // The value is checked before the target, so a value out of range together with a bad part
    // index answers kOutOfRange and not kBadPart. Nothing has been changed when either check
    // fails.
    if (const int error = CheckInteger(id, value))
        return error;
    // Ids without an integer range have a null name here, which RefuseOutside accepts at once. For
    // the two rates a refusal is also shown to the user as a message.
    if (const ValueRange range = RangeOfInteger(id);
        const int error = RefuseOutside(id, range.name, range.lowest, range.highest, value))
        return error;
    Target t;
    if (const int error = Resolve(partIndex, operationIndex, id, t))
        return error;
    Operation* o = t.operation3D;
    Part* p = t.part;
    // Meant for the ids that take 0 or 1. Those were limited by CheckInteger, so anything but 1 is
    // 0 here.
    const bool flag = value == 1;
    switch (id) {
    case 5: {
        // The method can be set only together with the whole segment, so the present box is read
        // and handed back unchanged. Mind the order: all minima first and then all maxima, unlike
        // the value ids, which alternate them.
        SegmentBox box;
        o->GetSegmentBox(box);
        return o->SetSegmentValues(value, box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ, box.minAngle,
                                   box.maxAngle)
                   ? kDone
                   : kRefused;
    }
    case 6: o->SetDisplayRelativeSegmentValues(flag); break;
    case 8:
        // Writing this id deletes the drawn outlines, whatever the value is. The work is done on a
        // copy that TakeSegmentOutlines then hands over in one step. With no freeform segment or
        // no polygons there is nothing to delete, and the answer is still kDone.
        if (o->HasFreeformSegment() && o->GetSegment().GetNumPolygons() > 0) {
            FreeformSegment outlines;
            outlines.CopyFrom(o->GetSegment());
            outlines.DeletePolygons();
            o->TakeSegmentOutlines(outlines);
        }
        break;
    case 25: {
        // The segment's outline is the edge of the work: the dialog offers
        // no borders for it either.
        if (o->HasFreeformSegment() && value != 0) {
            ReportMessage(FormatText(LoadStr(kStrNoBordersOnFreeform), {id, "border method"}), LoadStr(278),
                          kMsgOk | kMsgIconWarning);
            return kRefused;
        }
        int method;
        double sx, sy, ex, ey;
        // The sizes are read and passed back, because SetAmbientSize takes the method and the four
        // sizes together and would otherwise replace them.
        o->GetBordersize(&method, &sx, &sy, &ex, &ey);
        o->SetAmbientSize(value, sx, sy, ex, ey);
        break;
    }
    case 42: o->SetRoughingVerticalPlaneCheck(flag); break;
    case 45: o->SetStrategy(value); break;
    case 50: o->SetDirection(value); break;
    case 56: o->SetStartRate(value); break;
    case 60: o->SetCheckForVerticalPlanes(flag); break;
    case 61: o->SetVerticalPlaneRatio(value); break;
    case 65: o->SetColletDiameter(flag); break;
    case 66: o->SetSkipAmbient(value); break;
    case 67: o->SetSkipAmbientIgnoreEnclosed(flag); break;
    // The three precision settings are stored by one call. This id changes the third and passes on
    // the other two as they are; ids 75 and 76 do the same for theirs.
    case 81: o->SetPrecision(o->GetToolpathStepsize(false), o->GetToolpathDistance(false), value); break;
    case 90: o->SetSimulationDetailMethod(value); break;
    case 107: o->SetFillHorizontalWaterlinePlanes(flag); break;
    case 108: o->SetStrategyMachineCorners(flag); break;
    case 109: o->SetCrosswiseFirstXthenY(flag); break;
    case 110: o->SetStrategyCentre(value, o->GetStrategyCentreX(), o->GetStrategyCentreY()); break;
    case 113: o->SetStrategyCircularSpiral(flag); break;
    case 35: t.operation->SetUseRoughingLayers(flag); break;
    case 36: t.operation->SetRoughingLayer(value, t.operation->GetRoughingLayer()); break;
    case 55: t.operation->SetPlungeRate(value); break;
    case 72:
        // Feed rate and spindle speed are set as a pair, with the present feed rate kept. The
        // model can turn the pair down, which comes out as kRefused.
        return t.operation->SetFeedrateAndSpindlespeed(t.operation->GetFeedrate(), value) ? kDone : kRefused;
    case 123: t.operation->SetAlwaysStayLow(flag); break;
    case 254: case 261: Step(*t.operation, id).Flags = value; break;
    // Empties the stored contours; a later request for ids 272 to 274 calls Compute on them again.
    case 275: o->GetZLevelContours()->Clear(); break;
    case 143: t.operation2D->SetRoughingRiseFreeMovement(flag); break;
    case 150: t.operation2D->SetRelativeToPart(flag); break;
    case 163:
        // The value is not looked at. An operation without geometry is left alone, and the answer
        // is kDone either way.
        if (t.operation2D->HasGeometry())
            t.operation2D->RemoveGeometry();
        break;
    case 210: t.bitmap->SetBitmapDimensionsType(value); break;
    case 211: t.bitmap->SetPrecisionFactors(value, t.bitmap->GetYPrecisionFactor()); break;
    case 212: t.bitmap->SetPrecisionFactors(t.bitmap->GetXPrecisionFactor(), value); break;
    case 240: t.bitmap->SetRelativeToPart(flag); break;
    case 1005:
        // The machine must have the axis whichever value is written, so even 0 is refused on a
        // machine without it.
        if (!p->GetMachine() || !p->GetMachine()->HasRotationAxis())
            return kNoRotationAxis;
        p->SetOperationsType(value);
        break;
    case 1006: return SetOperationCount(*p, value);
    case 1007:
        if (!p->GetMachine() || !p->GetMachine()->GetHas5thAxis())
            return kNo5thAxis;
        // This id and 1005 write the same setting: 1005 stores 0 or 1, and this one 0 or 2. The
        // later write therefore replaces the earlier one, and the two cannot be on together.
        p->SetOperationsType(2 * value);
        break;
    case 1008: p->SetInverseMilling(flag); break;
    case 1015: p->SetMirror(flag, p->GetMirrorY(), p->GetMirrorZ()); break;
    case 1016: p->SetMirror(p->GetMirrorX(), flag, p->GetMirrorZ()); break;
    case 1017: p->SetMirror(p->GetMirrorX(), p->GetMirrorY(), flag); break;
    case 1025: p->SetSupportBlock(value, nullptr, nullptr, nullptr, nullptr, true); break;
    case 1100: {
        // The method changes while the present limits are passed back, again with the minima
        // before the maxima.
        const SegmentBox& s = p->GetSegment();
        p->SetSegmentRange(value, s.minX, s.minY, s.minZ, s.maxX, s.maxY, s.maxZ, s.minAngle, s.maxAngle);
        break;
    }
    case 1101: p->SetDisplayRelativeSegmentValues(flag); break;
    case 1130: p->SetAmbientLevel(value, p->GetAmbientLevelZ()); break;
    case 1136: case 1137: case 1138: {
        // All three axes are set by one call. The present methods are read, the one picked by the
        // id is replaced (1137 changes m[1], the Y axis), and the custom distances go back
        // unchanged.
        int m[3] = {p->GetTranslationMethodX(), p->GetTranslationMethodY(), p->GetTranslationMethodZ()};
        m[id - 1136] = value;
        p->SetTranslation(m[0], m[1], m[2], p->GetTranslationCustomX(), p->GetTranslationCustomY(),
                          p->GetTranslationCustomZ(), 0.0);
        break;
    }
    case 2001: return SetPartCount(value);
    case 2005:
        // The model offers only a call that flips, so it is made just when the wanted state
        // differs. Writing the same value twice must not turn the normals back.
        if (Model().GetFlipNormals() != flag)
            Model().FlipNormals();
        break;
    case 2006: Model().SetSkipBackfaces(flag); break;
    case 2010:
        // The limit depends on the present number of parts, so it cannot stand in IntegerLimit and
        // is checked here, with the code for a bad part.
        if (value < 0 || value >= Model().GetPartCount())
            return kBadPart;
        Model().SetActivePartIndex(value);
        break;
    case 3001: showMessages_ = !flag; break;
    case 3005: progress_->SetVisible(value != 1); break;
    case 3010: {
        // Only the lowest bit belongs to this value. The other option flags are read and written
        // back unchanged.
        const std::uint32_t flags = Model().GetOptionFlags();
        Model().SetOptionFlags(flag ? flags | 1u : flags & ~1u);
        break;
    }
    case 3020: return SetCalculationThreadModeValue(value);
    default: return kUnknownId;
    }
    return kDone;
}

// ------------------------------------------------------------ reals

std::int32_t CProject::GetProjectValueDouble(std::int16_t partIndex, std::int16_t operationIndex, std::int32_t id,
                                             double* value)
{
    Target t;
    if (const int error = Resolve(partIndex, operationIndex, id, t))
        return error;
    Operation* o = t.operation3D;
    Part* p = t.part;
    double v = 0.0;
    // The eight limits are read from one box. The array follows the ids, minimum and maximum in
    // turn for X, Y, Z and the angle: id 13 reads values[3], the maximum Y.
    if (id >= 10 && id <= 17) {
        SegmentBox box;
        o->GetSegmentBox(box);
        const double values[] = {box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ, box.minAngle, box.maxAngle};
        v = values[id - 10];
    } else if (id >= 1115 && id <= 1122) {
        // The part's own segment in the same order as the operation's above: id 1120 reads
        // values[5], the maximum Z.
        const SegmentBox& s = p->GetSegment();
        const double values[] = {s.minX, s.maxX, s.minY, s.maxY, s.minZ, s.maxZ, s.minAngle, s.maxAngle};
        v = values[id - 1115];
    } else if ((id >= 250 && id <= 253) || (id >= 257 && id <= 260)) {
        // The condition admits only fields 0 to 3 of the two steps, so StepNumber never gives null
        // here.
        v = *StepNumber(Step(*t.operation, id), StepField(id));
    } else {
        switch (id) {
        case 40: v = o->GetRoughingSkin(); break;
        case 75: v = o->GetToolpathStepsize(false); break;
        case 76: v = o->GetToolpathDistance(false); break;
        case 106: v = o->GetWaterlineDistance(); break;
        case 111: v = o->GetStrategyCentreX(); break;
        case 112: v = o->GetStrategyCentreY(); break;
        case 121: v = o->GetTiltAngle(); break;
        case 122: v = o->GetStrategyParallelAngle(); break;
        case 41: v = t.operation->GetRoughingLayer(); break;
        case 51: v = t.operation->GetFreeMovementHeight(); break;
        case 73: v = t.operation->GetFeedrate(); break;
        case 78:
            // This id tests for itself whether the operation is a 3D or bitmap one, and a 2D
            // operation gets kWrongKind. The other cases rely on Resolve for the right pointer.
            if (!o)
                return kWrongKind;
            v = o->GetPrecision();
            break;
        case 140: v = t.operation2D->GetScaleX(); break;
        case 141: v = t.operation2D->GetScaleY(); break;
        case 145: v = t.operation2D->GetTranslateX(); break;
        case 146: v = t.operation2D->GetTranslateY(); break;
        case 147: v = t.operation2D->GetZRotation(); break;
        case 151: v = t.operation2D->GetProjectionPrecision(); break;
        case 160: v = t.operation2D->GetZLevelPenDown(); break;
        case 213: v = t.bitmap->GetXBitmapSize(); break;
        case 214: v = t.bitmap->GetYBitmapSize(); break;
        case 220: v = t.bitmap->GetXTranslation(); break;
        case 221: v = t.bitmap->GetYTranslation(); break;
        case 230: v = t.bitmap->GetZLevelWhite(); break;
        case 231: v = t.bitmap->GetZLevelBlack(); break;
        case 1010: v = p->GetScaleX(); break;
        case 1011: v = p->GetScaleY(); break;
        case 1012: v = p->GetScaleZ(); break;
        case 1020: v = p->GetRotationX(); break;
        case 1021: v = p->GetRotationY(); break;
        case 1022: v = p->GetRotationZ(); break;
        case 1131: v = p->GetAmbientLevelZ(); break;
        case 1145: v = p->GetTranslationCustomX(); break;
        case 1146: v = p->GetTranslationCustomY(); break;
        case 1147: v = p->GetTranslationCustomZ(); break;
        case 1150: case 1151: case 1152: {
            // The size is worked out from the part's box on each request and is not stored as a
            // value of its own.
            const BoundingBox box = p->GetPartBox();
            v = id == 1150 ? box.maxX - box.minX : id == 1151 ? box.maxY - box.minY : box.maxZ - box.minZ;
            break;
        }
        // Whole numbers and flags of the project are given as reals here. The part count and the
        // active part can also be read as integers, but the flags 2005, 2006 and 3010 are readable
        // only through this method.
        case 2001: v = Model().GetPartCount(); break;
        case 2005: v = Model().GetFlipNormals(); break;
        case 2006: v = Model().GetSkipBackfaces(); break;
        case 2010: v = Model().GetActivePartIndex(); break;
        case 3010: v = (Model().GetOptionFlags() & 1u) ? 1.0 : 0.0; break;
        default: return kUnknownId;
        }
    }
    *value = v;
    return kDone;
}

int CProject::RefuseNonFinite(int id, const double* values, std::size_t count)
{
    // Stops at the first number that is not finite, so a long array brings up one message and not
    // one for each bad entry. An empty array passes.
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isfinite(values[i]))
            continue;
        // Stored, it would be saved as "nan" and reach every calculation and
        // the NC program.
        ReportMessage(FormatText(LoadStr(kStrValueNotFinite), {id, NumberWord(values[i])}), LoadStr(278),
                      kMsgOk | kMsgIconWarning);
        return kOutOfRange;
    }
    return kDone;
}

int CProject::RefuseValue(int id, const Part* part, double value)
{
    // This must come before the range: a value without a range is accepted by RefuseOutside
    // whatever it is, so nan or infinity would otherwise get through for such ids.
    if (const int error = RefuseNonFinite(id, &value, 1))
        return error;
    // Refused here with its name, what validation would refuse later, or
    // the NC program would hold it.
    const ValueRange range = RangeOfValue(id, part);
    return RefuseOutside(id, range.name, range.lowest, range.highest, value);
}

int CProject::RefuseOutside(int id, const char* name, double lowest, double highest, double value)
{
    // Both bounds are allowed values. With the plunge rate's range of 1 to 100, 1 and 100 pass,
    // while 0 and 101 bring up the message, which names the value and its bounds.
    if (!name || (value >= lowest && value <= highest))
        return kDone;
    ReportMessage(FormatText(LoadStr(kStrValueOutsideRange), {id, name, value, lowest, highest}), LoadStr(278),
                  kMsgOk | kMsgIconWarning);
    return kOutOfRange;
}

int CProject::RefuseValues(const Part* part, std::initializer_list<std::pair<int, double>> values)
{
    // The values are checked in the order given, and the first refusal ends the check, so the user
    // sees one message at a time. Nothing is stored here, which lets a caller test a whole group
    // before it changes any of them.
    for (const auto& [id, value] : values)
        if (const int error = RefuseValue(id, part, value))
            return error;
    return kDone;
}

std::int32_t CProject::SetProjectValueDouble(std::int16_t partIndex, std::int16_t operationIndex, std::int32_t id,
                                             double value)
{
    // Here the target comes before the value check, the other way round from the integer setter,
    // because the allowed range depends on the part's machine and size.
    Target t;
    if (const int error = Resolve(partIndex, operationIndex, id, t))
        return error;
    // The one check for all the cases below. Every value that reaches the switch is finite and, if
    // it has a range, inside it.
    if (const int error = RefuseValue(id, t.part, value))
        return error;
    Operation* o = t.operation3D;
    Part* p = t.part;
    if (id >= 1115 && id <= 1122) {
        // Written directly, as the project file keeps it.
        SegmentBox& s = const_cast<SegmentBox&>(p->GetSegment());
        // The addresses stand in the same order as the values in the getter; the two lists must
        // change together, or a value written under one id would be read under another.
        double* fields[] = {&s.minX, &s.maxX, &s.minY, &s.maxY, &s.minZ, &s.maxZ, &s.minAngle, &s.maxAngle};
        *fields[id - 1115] = value;
        return kDone;
    }
    if ((id >= 250 && id <= 253) || (id >= 257 && id <= 260)) {
        *StepNumber(Step(*t.operation, id), StepField(id)) = value;
        return kDone;
    }
    switch (id) {
    case 30: case 31: case 32: case 33: {
        int method;
        double b[4];
        // The method and all four sizes are read, one is replaced and the whole set is written
        // back. The order is start X, start Y, end X, end Y: id 32 changes b[2].
        o->GetBordersize(&method, &b[0], &b[1], &b[2], &b[3]);
        b[id - 30] = value;
        o->SetAmbientSize(method, b[0], b[1], b[2], b[3]);
        break;
    }
    case 40:
        // A skin that eats the whole cutter leaves nothing to cut with.
        if (const Cutter* cutter = o->GetCutter(); cutter && cutter->GetDiameter() + 2.0 * value <= 0.0) {
            // The lower bound shown is minus half the diameter, the limit that applies to this
            // cutter; the upper one is that of the general range.
            ReportMessage(FormatText(LoadStr(kStrValueOutsideRange),
                                     {id, "roughing skin", value, -cutter->GetDiameter() / 2.0,
                                      RangeOfValue(id, p).highest}),
                          LoadStr(278), kMsgOk | kMsgIconWarning);
            return kOutOfRange;
        }
        o->SetRoughingSkin(value);
        break;
    case 75: o->SetPrecision(value, o->GetToolpathDistance(false), o->GetToolpathSubSamplingFactor()); break;
    case 76: o->SetPrecision(o->GetToolpathStepsize(false), value, o->GetToolpathSubSamplingFactor()); break;
    case 106: o->SetWaterlineDistance(value); break;
    case 111: o->SetStrategyCentre(o->GetStrategyCentreMethod(), value, o->GetStrategyCentreY()); break;
    case 112: o->SetStrategyCentre(o->GetStrategyCentreMethod(), o->GetStrategyCentreX(), value); break;
    case 121: o->SetTiltAngle(value); break;
    case 122: o->SetStrategyParallelAngle(value); break;
    // The layer method is kept, so the thickness may be set before or after it. Id 36 keeps the
    // thickness in turn.
    case 41: t.operation->SetRoughingLayer(t.operation->GetRoughingLayerMethod(), value); break;
    case 51: t.operation->SetFreeMovementHeight(value); break;
    case 73: t.operation->SetFeedrateAndSpindlespeed(value, t.operation->GetSpindlespeed()); break;
    case 78:
        if (!o)
            return kWrongKind;
        o->SetPrecisionValue(value);
        break;
    case 140: t.operation2D->SetScale(value, t.operation2D->GetScaleY()); break;
    case 141: t.operation2D->SetScale(t.operation2D->GetScaleX(), value); break;
    case 145: t.operation2D->SetTranslate(value, t.operation2D->GetTranslateY()); break;
    case 146: t.operation2D->SetTranslate(t.operation2D->GetTranslateX(), value); break;
    case 147: t.operation2D->SetZRotation(value); break;
    case 151: t.operation2D->SetProjectionPrecision(value); break;
    case 160: t.operation2D->SetZLevelPenDown(value); break;
    case 213: t.bitmap->SetBitmapSize(value, t.bitmap->GetYBitmapSize()); break;
    case 214: t.bitmap->SetBitmapSize(t.bitmap->GetXBitmapSize(), value); break;
    case 220: t.bitmap->SetTranslation(value, t.bitmap->GetYTranslation()); break;
    case 221: t.bitmap->SetTranslation(t.bitmap->GetXTranslation(), value); break;
    case 230: t.bitmap->SetZLevels(value, t.bitmap->GetZLevelBlack()); break;
    case 231: t.bitmap->SetZLevels(t.bitmap->GetZLevelWhite(), value); break;
    case 1010: case 1011: case 1012: {
        // The three factors are set by one call, so the two others are read and passed back: id
        // 1011 replaces s[1], the Y scale.
        double s[3] = {p->GetScaleX(), p->GetScaleY(), p->GetScaleZ()};
        if (value > 0)
            s[id - 1010] = value;
        p->SetScale(s[0], s[1], s[2]);
        break;
    }
    case 1020: p->SetRotation(value, p->GetRotationY(), p->GetRotationZ()); break;
    case 1021: p->SetRotation(p->GetRotationX(), value, p->GetRotationZ()); break;
    case 1022: p->SetRotation(p->GetRotationX(), p->GetRotationY(), value); break;
    // Only the level changes. Unlike the custom translations below, writing it does not switch the
    // method.
    case 1131: p->SetAmbientLevel(p->GetAmbientLevelMethod(), value); break;
    case 1145: case 1146: case 1147: {
        int m[3] = {p->GetTranslationMethodX(), p->GetTranslationMethodY(), p->GetTranslationMethodZ()};
        double c[3] = {p->GetTranslationCustomX(), p->GetTranslationCustomY(), p->GetTranslationCustomZ()};
        // Writing a custom distance also switches that axis to method 4, so the caller need not
        // set 1136 to 1138 as well. The two other axes keep both method and distance.
        m[id - 1145] = 4;
        c[id - 1145] = value;
        p->SetTranslation(m[0], m[1], m[2], c[0], c[1], c[2], 0.0);
        break;
    }
    // The part's sizes follow from its geometry. Writing one is accepted and changes nothing, so a
    // caller that writes back all the values it has read gets no error.
    case 1150: case 1151: case 1152: break;
    default: return kUnknownId;
    }
    return kDone;
}

// ------------------------------------------------------------ texts

std::int32_t CProject::GetProjectValueString(std::int16_t partIndex, std::int16_t operationIndex, std::int32_t id,
                                             BSTR* value)
{
    Target t;
    if (const int error = Resolve(partIndex, operationIndex, id, t))
        return error;
    std::string v;
    switch (id) {
    case 130: v = t.operation3D->GetFirstOutlineText(); break;
    case 131: v = t.operation3D->GetNextOutlineText(); break;
    case 155: v = t.operation2D->GetGeometryFileName(); break;
    case 200: v = t.bitmap->GetBitmapFileName(); break;
    case 70: v = t.operation->GetName(); break;
    // An operation without a cutter gives an empty name and no error; a part without a machine
    // does the same under id 1002.
    case 71: v = t.operation->GetCutter() ? t.operation->GetCutter()->GetName() : ""; break;
    case 255: case 262: v = Step(*t.operation, id).UserDefined; break;
    case 256: case 263: v = Step(*t.operation, id).UserDefined2; break;
    case 1001: v = t.part->GetName(); break;
    case 1002: v = t.part->GetMachine() ? t.part->GetMachine()->GetName() : ""; break;
    case 2020: v = Model().GetPath(); break;
    case 2021: {
        // The file name without folder and extension: a path ending in "jobs/plate.txt" gives
        // "plate".
        v = std::filesystem::path(Model().GetPath()).stem().string();
        // When the name equals this text, the method ends with success before the caller's string
        // is touched, so the string keeps what it held.
        if (v == LoadStr(552))
            return kDone;
        break;
    }
    case 2031:
        // The project is written into the string and not to a file, so the path given is empty.
        if (!File_KxProject("", &Model()).WriteToString(v))
            return kRefused;
        break;
    case 3002: v = lastMessage_; break;
    default: return kUnknownId;
    }
    // The caller's old string is freed before the new one takes its place, so on entry it must be
    // null or a valid BSTR. Error returns come earlier and leave it untouched.
    SysFreeString(*value);
    *value = SysAllocString(v);
    return kDone;
}

std::int32_t CProject::SetProjectValueString(std::int16_t partIndex, std::int16_t operationIndex, std::int32_t id,
                                             BSTR* value)
{
    Target t;
    if (const int error = Resolve(partIndex, operationIndex, id, t))
        return error;
    // A null pointer and a null string both count as an empty text, so the cases below never have
    // to test for null.
    const std::string text(value && *value ? BstrView(*value) : std::string_view{});
    // Names and texts the project file keeps: a line break would end the
    // line, and every later save would fail.
    if (In(id, {{70, 70}, {155, 155}, {200, 200}, {255, 256}, {262, 263}, {1001, 1001}}) && BreaksLine(text)) {
        ReportMessage(FormatText(LoadStr(kStrTextBreaksLine), {id}), LoadStr(278), kMsgOk | kMsgIconWarning);
        return kOutOfRange;
    }
    // The limit counts the bytes of the text: 255 are accepted and 256 are refused. Nothing is
    // cut, and the old name stays.
    if ((id == 70 || id == 1001) && text.size() > kLongestName) {
        ReportMessage(FormatText(LoadStr(kStrNameTooLong), {id, id == 70 ? "operation name" : "part name",
                                                            static_cast<int>(kLongestName)}),
                      LoadStr(278), kMsgOk | kMsgIconWarning);
        return kOutOfRange;
    }
    switch (id) {
    case 130:
    case 131:
        // The word END closes a series of outline texts. It is accepted and adds nothing.
        if (id == 131 && text == "END")
            break;
        if (!(id == 130 ? t.operation3D->SetFirstOutlineText(text.c_str())
                        : t.operation3D->AddOutlineText(text.c_str()))) {
            ReportMessage(FormatText(LoadStr(kStrValueNotFinite), {id, text}), LoadStr(278),
                          kMsgOk | kMsgIconWarning);
            return kOutOfRange;
        }
        break;
    case 24: {
        FreeformSegment outlines;
        // The import works on a copy, so a file that cannot be read leaves the operation's own
        // segment as it was.
        outlines.CopyFrom(t.operation3D->GetSegment());
        // The count taken before the import tells a cancelled read, which also succeeds, from one
        // that brought new polygons.
        const int before = outlines.GetNumPolygons();
        if (!ImportSegmentOutline(outlines, text))
            return kRefused;
        // A cancelled read adds nothing and changes nothing.
        if (outlines.GetNumPolygons() != before)
            t.operation3D->TakeSegmentOutlines(outlines);
        break;
    }
    case 155: return t.operation2D->BrowseGeometryFile(false, text) ? kDone : kRefused;
    case 200: return t.bitmap->BrowseBitmapFile(text) ? kDone : kRefused;
    case 70: t.operation->SetName(text.c_str()); break;
    case 71: {
        // The cutter must be in the library under this name. If it is not, the operation keeps the
        // cutter it has; id 1002 treats the machine alike.
        auto* cutter = static_cast<Cutter*>(TheCutterLibrary->FindByName(text));
        if (!cutter)
            return kNoSuchCutter;
        t.operation->SetCutter(cutter);
        break;
    }
    case 255: case 262: Step(*t.operation, id).UserDefined = text; break;
    case 256: case 263: Step(*t.operation, id).UserDefined2 = text; break;
    case 1001: t.part->SetName(text.c_str()); break;
    case 1002: {
        auto* machine = static_cast<MillingMachine*>(TheMachineLibrary->FindByName(text));
        if (!machine)
            return kNoSuchMachine;
        t.part->SetMachine(machine);
        break;
    }
    case 2031:
        // The text is read into a new project. The pointer on the next line must be fetched after
        // this call, since NewProject replaces the project object and an earlier pointer would
        // lead to the old one.
        NewProject();
        return File_KxProject("", project_.get()).ReadFromString(text) == 0 ? kDone : kRefused;
    default: return kUnknownId;
    }
    return kDone;
}

// ------------------------------------------------------------ arrays

std::int32_t CProject::SetProjectValues(std::int32_t partIndex, std::int32_t operationIndex, std::int32_t id,
                                        VARIANT* values)
{
    // Refused before the target is looked up, so an id of another kind answers kUnknownId even
    // when the indices are bad as well.
    if (id != 2030 && id != 7 && id != 161)
        return kUnknownId;
    Target t;
    if (const int error = Resolve(partIndex, operationIndex, id, t))
        return error;
    const VARIANT* v = values;
    // Some callers pass a reference to a variant instead of the variant itself; one such level is
    // unwrapped.
    if (v && v->vt == (VT_VARIANT | VT_BYREF))
        v = v->pvarVal;
    SAFEARRAY* array = nullptr;
    // Only arrays of doubles are taken, either directly or by reference. Any other type leaves the
    // pointer null and is refused below, because the elements are later read as doubles without
    // conversion.
    if (v && v->vt == (VT_ARRAY | VT_R8))
        array = v->parray;
    else if (v && v->vt == (VT_ARRAY | VT_R8 | VT_BYREF) && v->pparray)
        array = *v->pparray;
    if (!array || array->cDims != 1)
        return kUnknownId;
    // The elements are addressed from 0 below, so an array with another lower bound is refused and
    // not silently shifted.
    if (array->rgsabound[0].lLbound != 0)
        return kOutOfRange;
    const std::uint32_t count = array->rgsabound[0].cElements;
    const double* d = array->pvData;
    // The whole array is checked before any number is used, so one bad entry cannot leave half of
    // the facets or points added.
    if (const int error = RefuseNonFinite(id, d, count))
        return error;
    switch (id) {
    case 2030: {
        // Twelve numbers make one facet: 24 add two, and 25 are refused. The facets are added to
        // those the geometry already has.
        if (count % 12 != 0)
            return kOutOfRange;
        Geometry& geometry = *Model().GetGeometry();
        for (std::uint32_t i = 0; i < count; i += 12, d += 12)
            geometry.AddFacetByCoordinates(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11],
                                           true);
        // Announced once after the last facet, so that what depends on the geometry is brought up
        // to date a single time and with all of it in place.
        Model().OnGeometryReplaced(1);
        return kDone;
    }
    case 7: {
        if (!t.operation3D->HasFreeformSegment())
            return kUnknownId;
        // The numbers are pairs of X and Y, and an outline needs three points: 6 is the smallest
        // count, and an odd one would leave a point without its Y.
        if (count % 2 != 0 || count < 6)
            return kOutOfRange;
        // The new outline is added to a copy of the present ones, which stay. The operation gets
        // the result only when it is complete.
        FreeformSegment outlines;
        outlines.CopyFrom(t.operation3D->GetSegment());
        Polygon2D* polygon = outlines.AddPolygon();
        for (std::uint32_t i = 0; i < count; i += 2)
            outlines.AddPolygonPoint(polygon, d[i], d[i + 1], false);
        // The points are added without touching the bounds, so these are worked out once at the
        // end and before the outlines are handed over.
        outlines.UpdateBoundsFromPolygons(true);
        t.operation3D->TakeSegmentOutlines(outlines);
        return kDone;
    }
    case 161:
        // Each line takes six numbers, and at least two lines are required: 18 numbers add three
        // lines, while 6 are refused.
        if (count % 6 != 0 || count < 12)
            return kOutOfRange;
        t.operation2D->AddLines(d, count / 6, progress_.get());
        return kDone;
    default: return kUnknownId;
    }
}

VARIANT CProject::GetProjectValues(std::int32_t partIndex, std::int32_t operationIndex, std::int32_t id,
                                   std::int32_t* error)
{
    VARIANT result;
    // Tested before the target, as in the setter. On every error the returned variant stays as it
    // was constructed, and the reason is in the error code.
    if (id != 270 && (id < 272 || id > 274)) {
        *error = kUnknownId;
        return result;
    }
    Target t;
    *error = Resolve(partIndex, operationIndex, id, t);
    if (*error != kDone)
        return result;
    if (id == 270) {
        // The kind is asked here because Resolve fills the target by the id's group, and both 2D
        // and 3D operations have a toolpath to give.
        auto* operation2D = t.operation->GetKind() == OperationKind_2D ? static_cast<Operation2D*>(t.operation)
                                                                        : nullptr;
        const Toolpath23D_Base* toolpath = nullptr;
        // A bitmap operation takes the first branch too, since its operation3D is set.
        if (t.operation3D)
            toolpath = t.operation3D->GetToolpath();
        else if (operation2D)
            toolpath = operation2D->GetToolpath();
        std::vector<ToolpathPoint> points;
        // A missing toolpath and one that is out of date get the same code: both must be
        // calculated before points can be read. An export that fails afterwards answers kRefused.
        if (!toolpath || toolpath->IsModified()) {
            *error = kToolpathOutdated;
        } else if (operation2D ? !ExportOperation2DToolpathPoints(*operation2D, points)
                               : !ExportOperationToolpathPoints(*t.operation3D, points)) {
            *error = kRefused;
        } else {
            // x, y, z and the kind of each point: a rapid wins over reduced feed.
            SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<std::uint32_t>(points.size() * 4));
            for (std::size_t i = 0; i < points.size(); ++i) {
                const ToolpathPoint& point = points[i];
                double* out = array->pvData + i * 4;
                out[0] = point.x;
                out[1] = point.y;
                out[2] = point.z;
                // 1 marks a rapid move, 2 a reduced feed and 0 an ordinary one. A point that
                // carries both marks is given as 1.
                out[3] = point.rapid ? 1.0 : point.reduced ? 2.0 : 0.0;
            }
            result.vt = VT_ARRAY | VT_R8;
            result.parray = array;
        }
        return result;
    }
    Operation& o = *t.operation3D;
    // The contours come from the simulation, so an outdated one is reported as such and nothing is
    // computed from it.
    if (!o.IsSimulationUpToDate()) {
        *error = kSimulationOutdated;
        return result;
    }
    ZLevelContours& contours = *o.GetZLevelContours();
    // This may take long and reports to the progress display. Whether it came to an end is asked
    // separately on the next line, and unfinished contours are never handed out.
    contours.Compute(progress_.get());
    if (!contours.IsComputed()) {
        *error = kRefused;
        return result;
    }
    // The ids do not follow the order of the meshes: 273 reads mesh 0, 274 mesh 1 and 272 mesh 2.
    const Geometry& mesh = contours.GetMesh(id == 273 ? 0 : id == 274 ? 1 : 2);
    const std::int64_t triangles = mesh.GetNumberOfFacets();
    // Twelve numbers for each triangle, so two triangles need 24. The loop below writes exactly
    // this many, and both must change together.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<std::uint32_t>(triangles * 12));
    double* out = array->pvData;
    Facet facet;
    for (std::int64_t i = 0; i < triangles; ++i) {
        mesh.GetFacet(i, facet);
        // The three corners come first and the normal last, each as X, Y and Z. The output pointer
        // just runs on, so the order of this list is the layout that the caller sees.
        for (const Point3D& p : {facet.vertex[0], facet.vertex[1], facet.vertex[2], facet.normal}) {
            *out++ = p.x;
            *out++ = p.y;
            *out++ = p.z;
        }
    }
    result.vt = VT_ARRAY | VT_R8;
    result.parray = array;
    return result;
}

} // namespace kx
