/*
 * Keeps a working copy of an operation's segment while the user edits it, and moves values between
 * that copy and eight texts. ToTexts fills the texts and remembers what it showed; FromTexts takes
 * back just the texts that differ. The Choose methods and TakeEdited change the working segment
 * first and refresh the texts last, so the two stay in step. Checks judges the working segment and
 * Apply writes it to the operation, so edited texts count there once FromTexts has run.
 */
#include "dialogs/operation/OperationSegmentState.h"

#include <algorithm>
#include <cmath>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationMovementState.h"
#include "dialogs/operation/OperationRoughingState.h"
#include "dialogs/operation/OperationSheetState.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

// Slack for the comparison with the part's segment, applied to lengths in mm and to angles alike:
// against a part reaching to 100, a segment up to 100.04 passes and one up to 100.06 does not.
constexpr double kPartTolerance = 0.05;

} // namespace

OperationSegmentState::OperationSegmentState(OperationSheetState& sheet) : sheet_(sheet)
{
    const Operation& operation = sheet.GetOperation();
    if (const Part* part = operation.GetPart())
        rotation = part->UsesRotationAxis();
    method = operation.GetSegmentMethod();
    displayTranslated = operation.GetDisplayRelativeSegmentValues() || IsBitmap();
    working_.CopyFrom(operation.GetSegment());
    // Has to come last, as the texts depend on rotation, displayTranslated and the working copy.
    // The sheet is still being built here; only its operation, part and units are read.
    ToTexts();
}

std::array<double, 3> OperationSegmentState::Translation() const
{
    std::array<double, 3> t{};
    const Part* part = sheet_.GetPart();
    if (!displayTranslated || !part || sheet_.GetOperation().GetKind() != OperationKind_3D)
        return t;
    part->GetTranslation(&t[0], &t[1], &t[2]);
    if (rotation)
        t[2] = 0.0;
    return t;
}

std::array<double, OperationSegmentState::kTextCount> OperationSegmentState::Values() const
{
    return {working_.maxX, working_.minX, working_.maxY,     working_.minY,
            working_.maxZ, working_.minZ, working_.maxAngle, working_.minAngle};
}

void OperationSegmentState::ToTexts()
{
    const DisplayUnits& units = sheet_.Units();
    const std::array<double, 3> t = Translation();
    const std::array<double, kTextCount> values = Values();
    for (int i = 0; i < kTextCount; ++i) {
        // Maximum and minimum share an axis, so i / 2 picks the translation: texts 2 and 3 use
        // t[1]. Angles carry neither translation nor unit factor.
        if (i >= kMaxA)
            texts[i] = FormatText("%.2f", {values[i]});
        else
            texts[i] = units.Length(values[i] + t[static_cast<std::size_t>(i / 2)]);
    }
    shown_ = texts;
    shownTranslated_ = displayTranslated;
}

void OperationSegmentState::FromTexts()
{
    const DisplayUnits& units = sheet_.Units();
    // The texts were shown with the translation of their last showing.
    const bool now = displayTranslated;
    // Translation() depends on displayTranslated, so the flag is set back for one call and then
    // restored. If the display was just switched from a translation of 10 to none, a typed 25
    // still means 15 in part coordinates.
    displayTranslated = shownTranslated_;
    const std::array<double, 3> t = Translation();
    displayTranslated = now;
    double* targets[kTextCount] = {&working_.maxX, &working_.minX, &working_.maxY,     &working_.minY,
                                   &working_.maxZ, &working_.minZ, &working_.maxAngle, &working_.minAngle};
    for (int i = 0; i < kTextCount; ++i) {
        // A value of 12.3456 shows as 12.35; parsing that unedited text would replace it by the
        // rounded number.
        if (texts[i] == shown_[i])
            continue;
        // Undoes the showing in reverse, first the unit factor, then the translation: a typed 2
        // inch with a translation of 10 mm becomes 50.8 - 10 = 40.8 mm.
        const double number = ParseTypedNumber(texts[i]);
        *targets[i] = i >= kMaxA ? number : number / units.factor - t[static_cast<std::size_t>(i / 2)];
    }
}

bool OperationSegmentState::IsBitmap() const
{
    return sheet_.GetOperation().GetKind() == OperationKind_Bitmap;
}

bool OperationSegmentState::BitmapOnGeometry() const
{
    const auto& relative = sheet_.bitmapRules.relative;
    return relative && relative();
}

void OperationSegmentState::TakeBitmapZRange()
{
    if (!IsBitmap() || !sheet_.bitmapRules.zRange)
        return;
    // The callback works on a copy of the bare box, and only its Z range is taken over.
    SegmentBox box = working_;
    sheet_.bitmapRules.zRange(box);
    working_.SetZRange(box.minZ, box.maxZ);
}

double OperationSegmentState::TextValue(int index) const
{
    return ParseTypedNumber(texts[index]);
}

double OperationSegmentState::MinimumZ() const
{
    // Reads the typed text, so edits count before FromTexts has run. The text must have been shown
    // under the current displayTranslated, whose translation is taken off.
    return TextValue(kMinZ) / sheet_.Units().factor - Translation()[2];
}

void OperationSegmentState::LeavePage()
{
    // The edits are taken first, because ToTexts would overwrite them.
    FromTexts();
    displayTranslated = false;
    ToTexts();
}

OperationSegmentState::Rules OperationSegmentState::EnableRules() const
{
    Rules rules;
    rules.x = method == kCustom;
    rules.y = method == kCustom && !rotation;
    // A picture placed by its Z levels has the Z range of its levels.
    rules.z = (method == kCustom || method == kFreeformed) && (!IsBitmap() || BitmapOnGeometry());
    rules.a = method == kCustom && rotation;
    return rules;
}

void OperationSegmentState::ChoosePartSegment()
{
    method = kPartSegment;
    const Part* part = sheet_.GetPart();
    if (part)
        working_.SetSegmentBox(part->GetSegment());
    working_.SetFreeform(false);
    // A picture's segment lies on the machine, where the part is moved to.
    if (part && IsBitmap()) {
        double x = 0.0, y = 0.0, z = 0.0;
        part->GetTranslation(&x, &y, &z);
        working_.Translate(x, y, z);
        // Comes after the translation, since otherwise the Z levels would be shifted by z as well.
        TakeBitmapZRange();
    }
    ToTexts();
}

void OperationSegmentState::ChooseCustom(int previous)
{
    method = kCustom;
    working_.SetFreeform(false);
    if (IsBitmap()) {
        const Part* part = sheet_.GetPart();
        // ChoosePartSegment moved the box by the part's translation, so it is moved back only
        // after that method: with x = 10, a box from 10 to 110 returns to 0 to 100.
        if (part && previous == kPartSegment) {
            double x = 0.0, y = 0.0, z = 0.0;
            part->GetTranslation(&x, &y, &z);
            working_.Translate(-x, -y, -z);
        }
        if (!BitmapOnGeometry())
            TakeBitmapZRange();
    }
    ToTexts();
}

void OperationSegmentState::ChooseBitmapSize()
{
    method = kBitmapSize;
    working_.CopyFrom(sheet_.GetOperation().GetSegment());
    working_.SetFreeform(false);
    if (sheet_.bitmapRules.size)
        sheet_.bitmapRules.size();
    ToTexts();
}

void OperationSegmentState::ChooseFreeformed()
{
    method = kFreeformed;
    // Copying the operation's segment brings its outlines back but also its Z range, so the
    // current range is saved here and set again once the bounds are updated.
    const double minZ = working_.minZ, maxZ = working_.maxZ;
    working_.CopyFrom(sheet_.GetOperation().GetSegment());
    working_.UpdateBoundsFromPolygons(true);
    working_.SetFreeform(true);
    working_.SetZRange(minZ, maxZ);
    if (IsBitmap() && !BitmapOnGeometry())
        TakeBitmapZRange();
    ToTexts();
}

void OperationSegmentState::TakeEdited(int editedMethod, const FreeformSegment& edited)
{
    method = editedMethod;
    working_.CopyFrom(edited);
    working_.SetFreeform(editedMethod == kFreeformed);
    ToTexts();
}

OperationSegmentState::Check OperationSegmentState::Checks() const
{
    Check check;
    const auto fail = [&](int code, unsigned text) {
        check.code = code;
        check.text = LoadStr(text);
    };
    const Operation& operation = sheet_.GetOperation();
    const Part* part = sheet_.GetPart();
    const FreeformSegment& w = working_;
    if (method == kFreeformed && w.GetNumPolygons() == 0) {
        fail(29, 472);
    } else if (part && operation.GetKind() == OperationKind_3D &&
               ([&] {
                   const SegmentBox& p = part->GetSegment();
                   const auto outside = [](double lo, double hi, double plo, double phi) {
                       return lo < plo - kPartTolerance || hi > phi + kPartTolerance;
                   };
                   if (outside(w.minX, w.maxX, p.minX, p.maxX) || outside(w.minZ, w.maxZ, p.minZ, p.maxZ))
                       return true;
                   if (!rotation)
                       return outside(w.minY, w.maxY, p.minY, p.maxY);
                   // A part spanning a full turn has no angular limits to exceed, so the angles
                   // are compared only below 360 degrees.
                   return p.GetAngleSpan() < 360.0 && outside(w.minAngle, w.maxAngle, p.minAngle, p.maxAngle);
               }())) {
        fail(11, 324);
    } else if (w.maxX < w.minX || w.maxZ < w.minZ ||
               (rotation ? w.maxAngle < w.minAngle : w.maxY < w.minY)) {
        fail(12, 325);
    }
    // Stands apart from the chain above, so a span of 400 degrees reports 13 even when 11 or 12
    // was set.
    if (rotation && w.GetAngleSpan() > 360.0)
        fail(13, 329);
    // Stops before the extents are used, as an inverted box would make them negative.
    if (check.code != 0)
        return check;

    const DisplayUnits& units = sheet_.Units();
    const OperationBordersState& borders = sheet_.Borders();
    const Cutter* cutter = sheet_.General().cutter ? sheet_.General().cutter : operation.GetCutter();
    const double extentX = w.maxX - w.minX, extentY = w.maxY - w.minY;
    if (borders.method == OperationBordersState::kWithinSegment && cutter) {
        const auto tooSmall = [&](double extent) {
            // With a cutter diameter of 6 and a shaft of 8, an extent of 5 gives 14, one of 7
            // gives 15 and 8 passes. X is tested last, so its code replaces that of Y.
            if (extent < cutter->GetDiameter())
                fail(14, 343);
            else if (extent < cutter->GetShaftDiameter())
                fail(15, 465);
        };
        if (!rotation)
            tooSmall(extentY);
        tooSmall(extentX);
        if (check.code != 0)
            return check;
    }

    // The machine moves over the segment with its borders, up to the free
    // movement level and down to the ambient level.
    const double left = units.ParseLength(borders.xLeft), right = units.ParseLength(borders.xRight);
    const double front = units.ParseLength(borders.yFrontStored), back = units.ParseLength(borders.yBackStored);
    SegmentBox stored;
    operation.GetSegmentBox(stored);
    const double freeLevel = stored.maxZ + units.ParseLength(sheet_.Movement().freeHeight);
    const double ambient = part ? part->GetAmbientLevelZ() : w.minZ;
    // With a segment from -20 to 10, a free level of 15 and an ambient level of -2, top is 15 and
    // bottom -20, so 35 is needed in Z.
    const double top = std::max({w.maxZ, freeLevel, ambient});
    const double bottom = std::min(w.minZ, ambient);
    // Only positive borders lengthen the travel: 100 with borders of 5 and -3 counts as 105.
    const double totalX = extentX + std::max(left, 0.0) + std::max(right, 0.0);
    const double totalY = extentY + (rotation ? 0.0 : std::max(front, 0.0) + std::max(back, 0.0));
    const double totalZ = top - bottom;
    if (const MillingMachine* machine = part ? part->GetMachine() : nullptr) {
        const bool overX = totalX > machine->GetWorkingAreaXSize();
        const bool overY = !rotation && totalY > machine->GetWorkingAreaYSize();
        const bool overZ = totalZ > machine->GetWorkingAreaZSize();
        if (overX || overY || overZ) {
            const std::string format = units.Format();
            const auto shown = [&](double mm) { return FormatText(format, {mm * units.factor}); };
            const auto area = [&](double mm, bool over) {
                return over ? shown(mm) + " " + LoadStr(753) : shown(mm);
            };
            const auto row = [&](int maxText, int minText, double total, double size, bool over) {
                // The difference of two texts cancels the translation they are shown with: 110 and
                // 10 give 100. The second column is what borders and levels add to that.
                const double segment = TextValue(maxText) - TextValue(minText);
                const double totalShown = total * units.factor;
                return std::vector<std::string>{FormatText(format, {segment}),
                                                FormatText(format, {totalShown - segment}),
                                                FormatText(format, {totalShown}), area(size, over)};
            };
            const auto x = row(kMaxX, kMinX, totalX, machine->GetWorkingAreaXSize(), overX);
            const auto y = row(kMaxY, kMinY, totalY, machine->GetWorkingAreaYSize(), overY);
            const auto z = row(kMaxZ, kMinZ, totalZ, machine->GetWorkingAreaZSize(), overZ);
            check.code = 26;
            check.text = FormatText(LoadStr(752), {x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3], z[0], z[1], z[2],
                                                   z[3]});
            return check;
        }
    }

    KxProject* project = sheet_.GetProject();
    // Here negative borders count in full: 20 with two borders of -10 leaves 0.
    const double leftX = extentX + left + right;
    const double leftY = rotation ? w.GetAngleSpan() : extentY + front + back;
    if (project && project->IsGeometryLoaded() && leftX <= 0.0 && leftY <= 0.0)
        fail(27, 328);
    return check;
}

bool OperationSegmentState::Validate()
{
    // check keeps its own copy of the text, so the warning still names the original failure after
    // ChoosePartSegment has changed the state. The answer stays false even then; only a new call
    // can pass.
    const Check check = Checks();
    if (check.code == 0)
        return true;
    // The sheet cannot machine a freeformed segment without outline: it
    // falls back to the part's segment before it says so.
    if (check.code == 29)
        ChoosePartSegment();
    ShowMessage(check.text, LoadStr(280), kMsgOk | kMsgIconWarning);
    return false;
}

void OperationSegmentState::Apply()
{
    // Aligned with the method first, so that both reach the operation in agreement.
    working_.SetFreeform(method == kFreeformed);
    Operation& operation = sheet_.GetOperation();
    operation.SetSegment(method, &working_, false);
    operation.SetDisplayRelativeSegmentValues(displayTranslated);
}

void OperationSegmentState::SetDefaults()
{
    method = sheet_.GetOperation().GetKind() == OperationKind_Bitmap ? kBitmapSize : kPartSegment;
    displayTranslated = false;
    working_.DeletePolygons();
    ToTexts();
}

} // namespace kx
