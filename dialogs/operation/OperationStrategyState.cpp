/*
 * Keeps the strategy page's values and rules apart from its windows. Strategy codes 0 to 15 are
 * grouped into eight panels, and each panel state remembers its own code and settings, loaded from
 * the operation at construction. Choose copies a panel's code to the page, resets the refinement
 * factor if the code changed and works out whether meandering is excluded. The operation is
 * written only in Apply, and there only the visible panel's settings go in; Validate likewise
 * checks that panel alone. Lengths and angles stay as typed text until they are parsed for a
 * check, a calculation or Apply.
 */
#include "dialogs/operation/OperationStrategyState.h"

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/operation/OperationSheetState.h"
#include "geometry/FreeformSegment.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

struct PanelRow {
    int templateId;
    unsigned caption;
    int picture; // the path the strategy makes, drawn from above
};
// Rows follow StrategyPanel, as the panel number is the index. A new panel needs its row at the
// matching place.
constexpr PanelRow kPanels[kPanelCount] = {
    {2903, 710, 689},  {2904, 712, 850},  {2905, 711, 2108}, {2906, 713, 2109},
    {2907, 714, 2110}, {2908, 715, 2111}, {2924, 818, 846},  {2925, 819, 848},
};
// The circular strategy as one spiral rather than rings.
constexpr int kCircularSpiralPicture = 849;

bool InRange(int code, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

// Keeps the page's code if it belongs to the panel, else takes the panel's first one: with page
// code 3 the block panel starts at 3 and the parallel panel at 0.
int CodeOr(int code, std::initializer_list<int> codes, int otherwise)
{
    return InRange(code, codes) ? code : otherwise;
}

// An operation without a part counts as having no rotation axis, and in the next function no 5th
// axis, so neither restriction applies to it.
bool UsesRotationAxis(const Operation& operation)
{
    const Part* part = operation.GetPart();
    return part && part->UsesRotationAxis();
}

bool Uses5thAxis(const Operation& operation)
{
    const Part* part = operation.GetPart();
    return part && part->Uses5thAxis();
}

} // namespace

// The codes of a panel need not be adjacent: 10 and 11 belong to the parallel panel with 0 and 1.
// The StrategyPanelState constructor lists the same groups for CodeOr, so a new code has to be
// added in both places.
int PanelOfCode(int code)
{
    switch (code) {
    case 0: case 1: case 10: case 11: return kPanelParallel;
    case 4: return kPanelCrosswise;
    case 2: case 3: return kPanelBlock;
    case 7: case 8: return kPanelSpiral;
    case 5: case 6: return kPanelWaterline;
    case 9: return kPanelContour;
    case 12: case 13: return kPanelRadial;
    case 14: case 15: return kPanelCircular;
    default: return kPanelNone;
    }
}

int TemplateOfPanel(int panel)
{
    // The lower bound matters as well, because kPanelNone is -1 and would read before the table.
    return panel >= 0 && panel < kPanelCount ? kPanels[panel].templateId : 0;
}

unsigned CaptionOfPanel(int panel)
{
    return panel >= 0 && panel < kPanelCount ? kPanels[panel].caption : 0;
}

// The spiral flag counts for the circular codes only: 14 gives 849 with it and 848 without, while
// code 3 gives 2108 either way.
int PictureOfStrategy(int code, bool circularSpiral)
{
    const int panel = PanelOfCode(code);
    if (panel == kPanelCircular && circularSpiral)
        return kCircularSpiralPicture;
    return panel == kPanelNone ? 0 : kPanels[panel].picture;
}

// ---------------------------------------------------------------------------
// StrategyPanelState

StrategyPanelState::StrategyPanelState(int panel, OperationStrategyState& page) : panel_(panel), page_(page)
{
    // This runs while the page's state is still being built. Only members declared ahead of
    // panels_, such as the code and the sheet, may be read through page here; the other panels may
    // not exist yet.
    const Operation& operation = page.Sheet().GetOperation();
    const DisplayUnits& units = page.Sheet().Units();
    const int pageCode = page.code;
    // The operation has a single angle, so the parallel, crosswise and block panels start from the
    // same text. They can differ afterwards, and Apply writes that of the visible panel.
    const std::string parallelAngle = FormatText(units.Format(), {operation.GetStrategyParallelAngle()});
    switch (panel) {
    case kPanelParallel:
        code = CodeOr(pageCode, {0, 1, 10, 11}, 0);
        angle = parallelAngle;
        break;
    case kPanelCrosswise:
        code = 4;
        orderIndex = operation.GetCrosswiseFirstXthenY() ? 0 : 1;
        angle = parallelAngle;
        break;
    case kPanelBlock:
        code = CodeOr(pageCode, {2, 3}, 2);
        angle = parallelAngle;
        break;
    case kPanelSpiral:
        code = CodeOr(pageCode, {7, 8}, 7);
        corners = operation.MustMachineCorners();
        break;
    case kPanelWaterline:
        code = CodeOr(pageCode, {5, 6}, 5);
        waterlineDistance = units.Length(operation.GetWaterlineDistance());
        fill = operation.GetFillHorizontalWaterlinePlanes();
        break;
    case kPanelContour:
        code = 9;
        break;
    case kPanelRadial:
    case kPanelCircular:
        code = panel == kPanelRadial ? CodeOr(pageCode, {12, 13}, 12) : CodeOr(pageCode, {14, 15}, 14);
        corners = operation.MustMachineCorners();
        centreMethod = operation.GetStrategyCentreMethod();
        centreX = units.Length(operation.GetStrategyCentreX());
        centreY = units.Length(operation.GetStrategyCentreY());
        // The operation's flag may be set while the radial panel loads, so it is taken for the
        // circular panel only.
        spiral = panel == kPanelCircular && operation.GetStrategyCircularSpiral();
        break;
    default: break;
    }
}

int StrategyPanelState::StrategyType() const
{
    return code;
}

bool StrategyPanelState::HasAngle() const
{
    return panel_ == kPanelParallel || panel_ == kPanelCrosswise || panel_ == kPanelBlock;
}

double StrategyPanelState::Angle() const
{
    return HasAngle() ? ParseTypedNumber(angle) : 0.0;
}

bool StrategyPanelState::HasRefinement() const
{
    return panel_ == kPanelCrosswise || panel_ == kPanelBlock || panel_ == kPanelSpiral ||
           panel_ == kPanelWaterline || panel_ == kPanelContour;
}

bool StrategyPanelState::HasCentre() const
{
    return panel_ == kPanelRadial || panel_ == kPanelCircular;
}

bool StrategyPanelState::AngleEnabled() const
{
    const Operation& operation = page_.Sheet().GetOperation();
    return !UsesRotationAxis(operation) && !Uses5thAxis(operation);
}

unsigned StrategyPanelState::SecondCaption(int which) const
{
    // The rotation axis selects the pair of captions and which selects within it: a crosswise
    // panel on a part with that axis gives 805 for 0 and 806 for 1.
    const bool rotation = UsesRotationAxis(page_.Sheet().GetOperation());
    if (panel_ == kPanelParallel)
        return which == 0 ? (rotation ? 801 : 799) : (rotation ? 802 : 800);
    if (panel_ == kPanelCrosswise)
        return which == 0 ? (rotation ? 805 : 803) : (rotation ? 806 : 804);
    return 0;
}

StrategyPanelState::CentreRules StrategyPanelState::RefreshCentre()
{
    CentreRules rules;
    const OperationSheetState& sheet = page_.Sheet();
    const DisplayUnits& units = sheet.Units();
    const FreeformSegment& segment = sheet.WorkingSegment();
    // A picture's segment lies on the machine, where the part is moved to;
    // the centre is in the part's own coordinates, as the calculation takes
    // it.
    double shiftX = 0.0, shiftY = 0.0, shiftZ = 0.0;
    // The shift stays zero for other kinds of operation, so the same arithmetic below serves them
    // all.
    if (const Part* part = sheet.GetPart(); part && sheet.GetOperation().GetKind() == OperationKind_Bitmap)
        part->GetTranslation(&shiftX, &shiftY, &shiftZ);
    // A custom centre is typed in part coordinates and moved onto the segment for the test: X 10
    // with a shift of 50 is looked up at 60. The other methods go the opposite way, so a working
    // box centred at 60 is shown as 10.
    if (centreMethod == 2) {
        rules.inside =
            segment.ContainsXY(units.ParseLength(centreX) + shiftX, units.ParseLength(centreY) + shiftY);
    } else {
        BoundingBox box;
        if (centreMethod == 1) {
            SegmentBox working;
            sheet.WorkingBox(working);
            box = working;
            box.Translate(-shiftX, -shiftY, -shiftZ);
        } else if (const Part* part = sheet.GetPart()) {
            box = part->GetPartBox();
        }
        // This replaces whatever was typed, so a custom centre is lost from the texts once another
        // method is refreshed.
        centreX = units.Length(box.CentreX());
        centreY = units.Length(box.CentreY());
    }
    rules.cornersEnabled = !segment.IsFreeform() && rules.inside;
    rules.customEnabled = centreMethod == 2;
    // Corners are switched on but not off again: when the centre moves back inside, the control is
    // enabled and the value stays true.
    if (!rules.inside)
        corners = true;
    return rules;
}

bool StrategyPanelState::Validate() const
{
    if (HasAngle()) {
        // The range is half open: 0 and 89.9 pass, 90 does not.
        const double a = Angle();
        if (a < 0.0 || a >= 90.0) {
            ShowMessage(LoadStr(152), LoadStr(288), kMsgOk | kMsgIconError);
            return false;
        }
    }
    if (panel_ == kPanelWaterline && page_.Sheet().Units().ParseLength(waterlineDistance) <= 0.0) {
        ShowMessage(LoadStr(746), LoadStr(288), kMsgOk | kMsgIconError);
        return false;
    }
    return true;
}

void StrategyPanelState::Apply(Operation& operation) const
{
    const DisplayUnits& units = page_.Sheet().Units();
    switch (panel_) {
    case kPanelParallel:
    case kPanelBlock: operation.SetStrategyParallelAngle(Angle()); break;
    case kPanelCrosswise:
        operation.SetCrosswiseFirstXthenY(orderIndex == 0);
        operation.SetStrategyParallelAngle(Angle());
        break;
    case kPanelSpiral: operation.SetStrategyMachineCorners(corners); break;
    case kPanelWaterline:
        operation.SetFillHorizontalWaterlinePlanes(fill);
        operation.SetWaterlineDistance(units.ParseLength(waterlineDistance));
        break;
    case kPanelRadial:
    case kPanelCircular:
        operation.SetStrategyMachineCorners(corners);
        // The method is stored along with the coordinates, which for part or operation centres are
        // the texts last filled in by RefreshCentre.
        operation.SetStrategyCentre(centreMethod, units.ParseLength(centreX), units.ParseLength(centreY));
        if (panel_ == kPanelCircular)
            operation.SetStrategyCircularSpiral(spiral);
        break;
    default: break;
    }
}

void StrategyPanelState::SetDefaults()
{
    refinement = false;
    corners = false;
    fill = false;
    spiral = false;
    orderIndex = 0;
    angle = "0.0";
    centreMethod = 1;
    // Only starting texts: with method 1 the next RefreshCentre fills in the centre of the working
    // box.
    centreX = centreY = "0.0";
    // These codes equal the fallbacks in the constructor, so a panel whose code was not in use
    // starts the same way in both cases.
    switch (panel_) {
    case kPanelParallel: code = 0; break;
    case kPanelCrosswise: code = 4; break;
    case kPanelBlock: code = 2; break;
    case kPanelSpiral: code = 7; break;
    case kPanelWaterline:
        code = 5;
        waterlineDistance = "1.0";
        break;
    case kPanelContour: code = 9; break;
    case kPanelRadial: code = 12; break;
    case kPanelCircular: code = 14; break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// OperationStrategyState

namespace {

// The page's values must be in place before the panels read the code.
int InitialCode(const Operation& operation)
{
    const int code = operation.GetStrategy();
    // With the 5th axis the waterline, spiral, contour, radial and circular codes are replaced by
    // crosswise. A stored 7 therefore opens as crosswise, while 0 to 4, 10 and 11 are kept.
    if (Uses5thAxis(operation) && ((code >= 5 && code <= 9) || (code >= 12 && code <= 15)))
        return Strategy_Crosswise;
    return code;
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. The factor comes
// before the code, so it has to call InitialCode itself; a replaced strategy drops the stored
// factor for 1. The code must precede excludesMeander, and the panels come last because they read
// the code and the sheet through *this.
OperationStrategyState::OperationStrategyState(OperationSheetState& sheet)
    : factor(InitialCode(sheet.GetOperation()) != sheet.GetOperation().GetStrategy()
                 ? 1
                 : sheet.GetOperation().GetToolpathSubSamplingFactor()),
      code(InitialCode(sheet.GetOperation())),
      excludesMeander(ExcludesMeander(code, sheet.GetOperation().GetStrategyCircularSpiral())),
      fifthAxis(Uses5thAxis(sheet.GetOperation())),
      sheet_(sheet),
      panels_{StrategyPanelState(kPanelParallel, *this), StrategyPanelState(kPanelCrosswise, *this),
              StrategyPanelState(kPanelBlock, *this),    StrategyPanelState(kPanelSpiral, *this),
              StrategyPanelState(kPanelWaterline, *this), StrategyPanelState(kPanelContour, *this),
              StrategyPanelState(kPanelRadial, *this),   StrategyPanelState(kPanelCircular, *this)}
{
}

int OperationStrategyState::DefaultSubSamplingFactor(int code)
{
    return code >= 5 && code <= 9 ? 3 : 1;
}

bool OperationStrategyState::ExcludesMeander(int code, bool circularSpiral)
{
    if (code == 2 || code == 3 || (code >= 5 && code <= 9))
        return true;
    return (code == 14 || code == 15) && circularSpiral;
}

// The panel's controls must have been saved and code must still hold the old value. Going from 0
// to 2 returns true, sets the factor to 1 and reports a meander change. Going from 5 to 9 returns
// true and sets the factor to 3, but both exclude meandering, so meanderChanged is false. A factor
// chosen by the user is lost whenever the code changes.
bool OperationStrategyState::Choose(int panel, bool& meanderChanged)
{
    const int old = code;
    code = Panel(panel).StrategyType();
    const bool changed = code != old;
    if (changed)
        ResetSubSamplingFactor();
    // Worked out even for an unchanged code: switching the spiral on at code 14 returns false and
    // still sets meanderChanged.
    const bool excludes = ExcludesMeander(code, Panel(kPanelCircular).spiral);
    meanderChanged = excludes != excludesMeander;
    excludesMeander = excludes;
    return changed;
}

bool OperationStrategyState::RadioShown(int panel) const
{
    return panel != kPanelSpiral;
}

bool OperationStrategyState::RadioEnabled(int panel) const
{
    switch (panel) {
    case kPanelWaterline:
    case kPanelContour: return !fifthAxis;
    case kPanelRadial:
    case kPanelCircular: return !fifthAxis && !UsesRotationAxis(sheet_.GetOperation());
    default: return true;
    }
}

bool OperationStrategyState::AngleApplies() const
{
    const Operation& operation = sheet_.GetOperation();
    const int panel = VisiblePanel();
    // The test for kPanelNone has to come before Panel(panel), where -1 would index outside the
    // array. An angle of 0 counts as no angle.
    return Operation::StrategyUsesAngle(code) && panel != kPanelNone && Panel(panel).Angle() != 0.0 &&
           !UsesRotationAxis(operation) && !Uses5thAxis(operation);
}

double OperationStrategyState::GetAngle() const
{
    return AngleApplies() ? Panel(VisiblePanel()).Angle() : 0.0;
}

bool OperationStrategyState::Validate() const
{
    const Part* part = sheet_.GetPart();
    // Inverse milling with the contour strategy gives a warning only; the result depends on the
    // visible panel's check alone.
    if (code == Strategy_Contour && part && part->GetInverseMilling())
        ShowMessage(LoadStr(744), LoadStr(275), kMsgOk | kMsgIconWarning);
    const int panel = VisiblePanel();
    return panel == kPanelNone || Panel(panel).Validate();
}

bool OperationStrategyState::Apply()
{
    Operation& operation = sheet_.GetOperation();
    operation.SetStrategy(code);
    const int panel = VisiblePanel();
    if (panel != kPanelNone)
        Panel(panel).Apply(operation);
    return true;
}

void OperationStrategyState::SetDefaults()
{
    factor = 1;
    code = 0;
    for (StrategyPanelState& panel : panels_)
        panel.SetDefaults();
}

std::vector<std::string> RefinementEntries(const OperationSheetState& sheet, int defaultFactor)
{
    std::vector<std::string> entries;
    std::string previous;
    int different = 0;
    for (int i = 1; i <= 9; ++i) {
        // Grids are compared as shown text, so steps that round to the same text count once. With
        // grids 1.0, 0.5, 0.5 and 0.25 the count runs 1, 2, 2, 3: factor 3 is listed as 2 x 2 and
        // factor 4 as 3 x 3.
        const std::string grid = sheet.Units().Length(sheet.GetStepValue(i));
        if (grid != previous)
            ++different;
        previous = grid;
        std::string entry;
        if (i == 1)
            entry = defaultFactor == 1 ? FormatText("1 (%s, %s)", {LoadStr(239), LoadStr(252)})
                                       : FormatText("1 (%s)", {LoadStr(239)});
        else
            entry = FormatText("%d (%s %s, %s %d x %d)", {i, LoadStr(209), grid, LoadStr(240), different, different});
        // The mark is added to the finished entry, so with a default of 3 the third line gets it,
        // and with 1 the first line does.
        if (i == defaultFactor)
            entry += " = " + LoadStr(255);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace kx
