// The part sheet as the project object uses it: opened for the user, and
// without a window as the engine of the bottom level and the segment of the
// active part.
#include <algorithm>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/part/PartSheetState.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr unsigned kCaptionPartError = 279;
// The value id of the part segment's minimum Z.
constexpr int kValueSegmentMinZ = 1119;

// The automation's check of a segment box (mm) for part: 0 passes; 2 an
// operation's own segment sticks out, 3 a maximum not above its minimum, 7
// the Z range with cutters and free movement, 8 X or Y, too large for the
// machine.
int CheckSegmentForMachine(const Part& part, const SegmentBox& box, double unitFactor)
{
    constexpr double kSlack = 0.05;
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        const auto* operation = dynamic_cast<const Operation*>(part.GetOperation(i));
        if (!operation || operation->GetKind() != OperationKind_3D || operation->GetSegmentMethod() == 0)
            continue;
        SegmentBox s;
        operation->GetSegmentBox(s);
        if (box.minX > s.minX + kSlack || box.minY > s.minY + kSlack || box.minZ > s.minZ + kSlack ||
            box.maxX < s.maxX - kSlack || box.maxY < s.maxY - kSlack || box.maxZ < s.maxZ - kSlack)
            return 2;
    }
    if (!(box.maxX > box.minX) || !(box.maxY > box.minY) || !(box.maxZ > box.minZ))
        return 3;
    const MillingMachine* machine = part.GetMachine();
    if (!machine)
        return 0;
    if (box.SizeX() > machine->GetWorkingAreaXSize())
        return 8;
    const double lowest = std::min(box.minZ, part.GetLowestToolZ(box.minZ * unitFactor) / unitFactor);
    const double highest = std::max(box.maxZ, part.GetHighestFreeMovementZ(box.maxZ * unitFactor) / unitFactor);
    if (highest - lowest > machine->GetWorkingAreaZSize())
        return 7;
    if (box.SizeY() > machine->GetWorkingAreaYSize())
        return 8;
    return 0;
}

} // namespace

bool CProject::RunPartSheet(Part& part, bool* modified)
{
    bool applied = false;
    IProjectDialogs* dialogs = GetProjectDialogs();
    const bool ok = dialogs ? dialogs->EditPart(part, this, false, 0, applied) : true;
    if (modified)
        *modified = applied;
    return ok;
}

double CProject::PartSetBottomlevel(double level, double method)
{
    Part& part = ActivePart();
    PartSheetState sheet(part, nullptr, false, CurrentDisplayUnits());
    PartSegmentState& segment = sheet.Segment();
    const BoundingBox box = part.GetPartBox();
    int pageMethod = static_cast<int>(method);
    double result = level;
    switch (pageMethod) {
    case 1:
    case 4: result = level / sheet.Units().factor; break;
    case 2: result = box.CentreZ(); break;
    default: break;
    }
    const bool check = pageMethod == 4;
    if (check)
        pageMethod = 1;
    if (RefuseValue(kValueSegmentMinZ, &part, result))
        return 0.0;
    part.SetSegmentRange(pageMethod, box.minX, box.minY, result, box.maxX, box.maxY, box.maxZ, 0.0, 360.0);
    // The page takes the part's segment and applies it again, as its OK does.
    segment.method = PartSegmentState::IndexOf(part.GetSegmentMethod());
    segment.SetBox(part.GetSegment());
    segment.ValuesToTexts();
    segment.Write();
    if (!check)
        return result;
    const int code = segment.Check();
    if (code == 0)
        return 1.0;
    std::string caption;
    const std::string text = segment.Message(code, caption);
    ReportMessage(text, caption, kMsgOk | kMsgIconWarning);
    return 0.0;
}

bool CProject::PartSetSegment(std::int32_t type, double minX, double maxX, double minY, double maxY, double minZ,
                              double maxZ)
{
    Part& part = ActivePart();
    if ((type == 1 || type == 4) && RefuseSegment(minX, maxX, minY, maxY, minZ, maxZ))
        return false;
    SegmentBox box;
    box.SetBox(part.GetPartBox());
    box.minAngle = 0.0, box.maxAngle = 360.0;
    if (type == 4) {
        // A check only: nothing reaches the part.
        const DisplayUnits units = CurrentDisplayUnits();
        box.Set(minX, minY, minZ, maxX, maxY, maxZ, 0.0, 360.0, false);
        const int code = CheckSegmentForMachine(part, box, units.factor);
        if (code == 0)
            return true;
        unsigned textId = code == 2 ? 323 : code == 3 ? 325 : code == 7 ? 327 : 326;
        std::string text = LoadStr(textId);
        if (code == 7 || code == 8) {
            const MillingMachine* machine = part.GetMachine();
            auto size = [&](double mm) { return units.Length(mm).text + " " + units.unit; };
            text = FormatText(text, {size(machine->GetWorkingAreaXSize()), size(machine->GetWorkingAreaYSize()),
                                     size(machine->GetWorkingAreaZSize())});
        }
        ReportMessage(text, LoadStr(kCaptionPartError), kMsgOk | kMsgIconWarning);
        return false;
    }
    if (type == 1) {
        box.Set(minX, minY, minZ, maxX, maxY, maxZ, 0.0, 360.0, false);
    } else if (type == 2) {
        box.minZ = part.GetPartBox().CentreZ();
    }
    part.SetSegmentRange(type, box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ, 0.0, 360.0);
    return true;
}

} // namespace kx
