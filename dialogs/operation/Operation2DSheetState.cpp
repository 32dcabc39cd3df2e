/*
 * Holds the editable values of a 2D operation's parameter sheet and carries them between text
 * fields and the operation. The sheet owns five page states, built after the operation reference
 * and the units because their constructors read both. Typed values wait in the pages until an
 * Apply, while a browsed file goes into the operation at once and Cancel goes back by the
 * committed file name. The cutter picked on the general page is shared: the precision list, the
 * layer and their checks read it through the sheet.
 */
#include "dialogs/operation/Operation2DSheetState.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/Tolerance.h"
#include "common/UserInterface.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/tools/ShownValue.h"
#include "files/File_KxProject.h"
#include "geometry/BoundingBox.h"
#include "geometry/Plot_Data.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation2D.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr unsigned kCaptionPropertyError = 280;
constexpr unsigned kCaptionError = 288;
constexpr const char* kNoFile = "<none>";
constexpr const char* kScaleFormat = "%.5f";
constexpr const char* kRotationFormat = "%.2f";
// After the leading 1, the divisor at index i is 2^i + 1, for example 2^3 + 1 = 9 at index 3.
// ListValue computes the divisor by that formula instead of reading this table, so the two must
// change together and the ascending order must stay.
constexpr int kDivisors[] = {1, 3, 5, 9, 17, 33, 65, 129, 257};
// In mm; SelectPrecisionValue uses it as the floor of the precision and, halved, as the tolerance
// for matching a list entry.
constexpr double kSmallestPrecision = 0.001;
constexpr unsigned kPrecisionRange = 30961;
constexpr int kMinimumPlungeRate = 1;
constexpr int kMaximumPlungeRate = 100;

// An empty name and the placeholder both count as no file, so neither is searched for or loaded.
bool IsFileName(const std::string& name)
{
    return !name.empty() && name != kNoFile;
}

void Warn(unsigned text, unsigned caption)
{
    ShowMessage(LoadStr(text), LoadStr(caption), kMsgOk | kMsgIconWarning);
}

} // namespace

// ---------------------------------------------------------------------------
// General

Operation2DGeneralState::Operation2DGeneralState(Operation2DSheetState& sheet) : sheet_(sheet)
{
    const Operation2D& operation = sheet.GetOperation();
    name = operation.GetName();
    cutter = operation.GetCutter();
    feedrate = FormatFeedrateOf(operation, operation.GetFeedrate(), sheet.Units());
    spindlespeed = operation.GetSpindlespeed();
    level = sheet.Units().Length(operation.GetZLevelPenDown());
    // The name itself, never its placeholder: Cancel puts back exactly
    // what the project will save.
    committedFile = operation.GetGeometryFileName();
}

std::string Operation2DGeneralState::ShownFileName() const
{
    const std::string file = sheet_.GetOperation().GetGeometryFileName();
    return IsFileName(file) ? file : kNoFile;
}

bool Operation2DGeneralState::FeedrateEnabled() const
{
    return sheet_.GetOperation().PostProcessorUsesFeedrate();
}

bool Operation2DGeneralState::SpindlespeedEnabled() const
{
    return sheet_.GetOperation().PostProcessorUsesSpindlespeed();
}

std::string Operation2DGeneralState::FeedrateUnitText() const
{
    return FeedrateUnitTextOf(sheet_.GetOperation(), sheet_.Units());
}

bool Operation2DGeneralState::BrowseEnabled() const
{
    return !sheet_.IsDefaults();
}

bool Operation2DGeneralState::ReloadEnabled() const
{
    return sheet_.GetOperation().HasGeometry();
}

void Operation2DGeneralState::ChooseCutter(Cutter* chosen)
{
    cutter = chosen;
    TakeAutoSpeeds(sheet_.GetOperation(), sheet_.Units(), cutter, feedrate, spindlespeed);
}

// Changes the operation, not the page's fields. committedFile is left alone, and that difference
// is how Apply and Cancel recognise a new file.
bool Operation2DGeneralState::Browse(const std::string& path)
{
    return sheet_.GetOperation().BrowseGeometryFile(false, path);
}

void Operation2DGeneralState::Reload()
{
    sheet_.GetOperation().ReloadGeometryFile();
}

void Operation2DGeneralState::SetDefaults(const std::vector<Cutter*>& cutters, Cutter* fallback)
{
    name = LoadStr(780);
    // Without a match or a fallback, the cutter already chosen stays.
    if (Cutter* found = DefaultCutterOf(cutters, fallback, sheet_.Units()))
        cutter = found;
    const Part* part = sheet_.GetPart();
    // With no part or no machine, feed rate and speed keep their present values.
    if (const MillingMachine* machine = part ? part->GetMachine() : nullptr) {
        feedrate = FormatFeedrateOf(sheet_.GetOperation(), machine->GetDefaultFeedrate(), sheet_.Units());
        spindlespeed = machine->GetDefaultSpindlespeed();
    }
    level = sheet_.Units().Length(0.0);
}

bool Operation2DGeneralState::Validate() const
{
    if (name.empty()) {
        Warn(331, kCaptionPropertyError);
        return false;
    }
    return CheckSpeeds(sheet_.GetOperation(), sheet_.Units(), cutter, feedrate, spindlespeed);
}

void Operation2DGeneralState::Apply()
{
    Validate();
    Operation2D& operation = sheet_.GetOperation();
    const std::string file = operation.GetGeometryFileName();
    // A name that differs from the committed one means another file was loaded since; it becomes
    // the state a later Cancel returns to.
    if (file != committedFile) {
        committedFile = file;
    } else if (!operation.HasGeometry() && IsFileName(file)) {
        // The name is unchanged but there is no geometry, so the file is looked for through the
        // project file. Without one, nothing is searched.
        KxProject* project = sheet_.GetProject();
        File_KxProject* projectFile = project ? project->GetProjectFile() : nullptr;
        std::string path = file;
        if (projectFile && projectFile->LocateMissingFile(path, File_KxProject::kMissingOutlines) == 15) {
            operation.LoadGeometryFile(path, false, operation.FileUnitInch());
            // Read back from the operation, so that a later Cancel compares with the name it
            // really holds after loading.
            committedFile = operation.GetGeometryFileName();
        }
    }
    operation.SetName(name.c_str());
    // Both are written when the post processor uses at least one of them; with neither, the
    // operation keeps its own.
    if (FeedrateEnabled() || SpindlespeedEnabled())
        operation.SetFeedrateAndSpindlespeed(ParseFeedrateOf(operation, feedrate, sheet_.Units()), spindlespeed);
    if (cutter)
        operation.SetCutter(cutter);
    operation.SetZLevelPenDown(sheet_.Units().ParseLength(level));
}

void Operation2DGeneralState::Cancel()
{
    Operation2D& operation = sheet_.GetOperation();
    // Equal names mean there is no file to take back; typed values that were not applied have not
    // reached the operation.
    if (operation.GetGeometryFileName() == committedFile)
        return;
    // With an error code, a failing existence check counts as a missing file instead of throwing,
    // and the fallback below takes over.
    std::error_code error;
    if (IsFileName(committedFile) && operation.HasGeometry() && std::filesystem::exists(committedFile, error) &&
        operation.BrowseGeometryFile(false, committedFile))
        return;
    // The name is set after the geometry is removed, so the operation ends with the committed name
    // whatever the removal does to it.
    operation.RemoveGeometry();
    operation.SetGeometryFileName(committedFile);
}

// ---------------------------------------------------------------------------
// XY transform

Operation2DXYState::Operation2DXYState(Operation2DSheetState& sheet) : sheet_(sheet)
{
    const Operation2D& operation = sheet.GetOperation();
    translateX = sheet.Units().Length(operation.GetTranslateX());
    translateY = sheet.Units().Length(operation.GetTranslateY());
    // The unrounded numbers are kept beside their texts: a scale of 1.234567 shows as 1.23457, and
    // while that text stands, ScaleX still gives 1.234567.
    scaleXValue_ = operation.GetScaleX();
    scaleYValue_ = operation.GetScaleY();
    rotationValue_ = operation.GetZRotation();
    shownScaleX_ = scaleX = FormatText(kScaleFormat, {scaleXValue_});
    shownScaleY_ = scaleY = FormatText(kScaleFormat, {scaleYValue_});
    shownRotation_ = rotation = FormatText(kRotationFormat, {rotationValue_});
    // Compared with a tolerance on the numbers, so scales that differ by rounding noise still open
    // as uniform.
    uniform = DoubleEqual(operation.GetScaleX(), operation.GetScaleY());
}

double Operation2DXYState::ScaleX() const
{
    return FieldValue(scaleX, shownScaleX_, scaleXValue_);
}

// Scales that open as uniform may still differ slightly behind the same text. Giving Y its own
// value for its own text keeps an untouched sheet from altering it.
double Operation2DXYState::ScaleY() const
{
    if (!uniform)
        return FieldValue(scaleY, shownScaleY_, scaleYValue_);
    // Uniform: X's scale, unless its text is still what Y showed.
    return scaleX == shownScaleY_ ? scaleYValue_ : ScaleX();
}

double Operation2DXYState::Rotation() const
{
    return FieldValue(rotation, shownRotation_, rotationValue_);
}

void Operation2DXYState::TypeScaleX(const std::string& text)
{
    scaleX = text;
    if (uniform)
        scaleY = scaleX;
}

// Turning it on overwrites Y's text with X's; turning it off leaves both texts, so a former Y
// scale does not come back.
void Operation2DXYState::SetUniform(bool on)
{
    uniform = on;
    if (uniform)
        scaleY = scaleX;
}

// Reads the texts as shown, not the exact values behind them. Asking for above 0 also refuses a
// NaN.
bool Operation2DXYState::Validate() const
{
    if (ParseTypedNumber(scaleX) > 0.0 && ParseTypedNumber(scaleY) > 0.0)
        return true;
    Warn(298, kCaptionError);
    return false;
}

// Texts, shown texts and values are replaced as a set: if 1.00000 stayed tied to an old value of
// 1.000001, ScaleX would return the old value.
void Operation2DXYState::SetDefaults()
{
    translateX = translateY = sheet_.Units().Length(0.0);
    // The defaults are 1 and 0 exactly, whatever the operation's own values
    // looked like.
    shownScaleX_ = shownScaleY_ = scaleX = scaleY = FormatText(kScaleFormat, {1.0});
    shownRotation_ = rotation = FormatText(kRotationFormat, {0.0});
    scaleXValue_ = scaleYValue_ = 1.0;
    rotationValue_ = 0.0;
    uniform = true;
}

// Grows the box by each transformed contour point. Translation is left out because Align derives
// the translation from this box. An outline without points gives false, as the box stays empty.
bool Operation2DXYState::PlacedContourBox(BoundingBox& box) const
{
    const Operation2D& operation = sheet_.GetOperation();
    const Plot_Data* outlines = operation.HasGeometry() ? operation.GetPlotData() : nullptr;
    if (!outlines)
        return false;
    // Scaled first, then turned, as the page numbers its groups; the
    // operation itself is left as it is.
    TransformSettings placement;
    placement.SetScale(ScaleX(), ScaleY(), 1.0);
    placement.rotationZ = operation.GetZRotation();
    box.SetEmpty();
    for (int c = 0; c < outlines->GetChainCount(); ++c)
        for (int i = 0; i < outlines->GetChainPointCount(c); ++i) {
            double x, y, z;
            outlines->GetTransformedPoint(placement, c, i, x, y, z);
            box.ExtendXYZ(x, y, z);
        }
    return box.IsValid();
}

// The result replaces the old translation instead of adding to it, since the placed box is
// untranslated. With a reference from 0 to 100 in X and a placed box from 10 to 30, left gives
// -10, centre 50 - 10 - 10 = 30 and right 100 - 20 - 10 = 70. Without a contour both texts stay.
void Operation2DXYState::Align(const BoundingBox& reference, int xChoice, int yChoice)
{
    BoundingBox placed;
    if (!PlacedContourBox(placed))
        return;
    const DisplayUnits& units = sheet_.Units();
    const double width = placed.SizeX();
    const double height = placed.SizeY();
    switch (xChoice) {
    case 1: translateX = units.Length(reference.minX - placed.minX); break;
    case 2: translateX = units.Length(reference.CentreX() - width / 2.0 - placed.minX); break;
    case 3: translateX = units.Length(reference.maxX - width - placed.minX); break;
    default: break;
    }
    // Back is the larger Y: with a reference from 0 to 50 and a placed box from -5 to 5, back
    // gives 50 - 10 + 5 = 45, centre 25 and front 5.
    switch (yChoice) {
    case 1: translateY = units.Length(reference.maxY - height - placed.minY); break;
    case 2: translateY = units.Length(reference.CentreY() - height / 2.0 - placed.minY); break;
    case 3: translateY = units.Length(reference.minY - placed.minY); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Z settings

Operation2DZState::Operation2DZState(Operation2DSheetState& sheet) : sheet_(sheet)
{
    const Operation2D& operation = sheet.GetOperation();
    freeHeight = sheet.Units().Length(operation.GetFreeMovementHeight());
    relativeToPart = operation.GetRelativeToPart();
    precision = operation.GetProjectionPrecision();
    alwaysStayLow = operation.GetAlwaysStayLow();
    const Part* part = sheet.GetPart();
    const KxProject* project = sheet.GetProject();
    // The count is tested before operation 0 is read, so a part without operations gives false.
    has3D = project && project->IsGeometryLoaded() && part && part->GetNumberOfOperations() > 0 &&
            part->GetOperation(0)->GetKind() == OperationKind_3D;
}

double Operation2DZState::CutterDiameter() const
{
    const Cutter* cutter = sheet_.ChosenCutter();
    return cutter ? cutter->GetDiameter() : 0.0;
}

// The divisors ascend, so the 0.01 mm limit cuts off the tail and an entry keeps its index in
// kDivisors. A 1 mm cutter stops at d/65 = 0.0154, as d/129 = 0.0078 is too fine; without a cutter
// the list is empty.
std::vector<Operation2DZState::PrecisionEntry> Operation2DZState::PrecisionEntries() const
{
    const DisplayUnits& units = sheet_.Units();
    const double d = CutterDiameter();
    std::vector<PrecisionEntry> entries;
    for (int n : kDivisors)
        if (d / n >= 0.01)
            entries.push_back({FormatText(units.Format() + "  (d/%d)", {d * units.factor / n, n}), d / n});
    return entries;
}

double Operation2DZState::ListValue(int index, const std::string& typed) const
{
    // The text shown for the precision, left as it was, keeps it exactly.
    if (index < 0)
        return FieldValue(typed, sheet_.Units().Precision(precision), precision, sheet_.Units().factor);
    const double d = CutterDiameter();
    // Index 0 needs its own case, as 2^0 + 1 would give 2 instead of 1. Index 2 gives d/5, so 1.2
    // mm for a 6 mm cutter.
    return index == 0 ? d : d / (std::ldexp(1.0, index) + 1.0);
}

bool Operation2DZState::TakeListValue(int index, const std::string& typed)
{
    const double value = ListValue(index, typed);
    const double diameter = CutterDiameter();
    // The negated comparison also refuses a NaN. The full diameter is accepted; with no cutter the
    // diameter is 0 and nothing passes. While the projection is off, the value is taken unchecked.
    if (relativeToPart && (!(value > 0.0) || value > diameter)) {
        ShowMessage(FormatText(LoadStr(kPrecisionRange), {sheet_.Units().Precision(diameter).text}), LoadStr(kCaptionPropertyError),
                    kMsgOk | kMsgIconWarning);
        return false;
    }
    precision = value;
    return true;
}

int Operation2DZState::SelectPrecisionValue(std::string& text)
{
    if (precision < kSmallestPrecision)
        precision = kSmallestPrecision;
    const std::vector<PrecisionEntry> entries = PrecisionEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (std::fabs(ListValue(static_cast<int>(i), std::string()) - precision) < kSmallestPrecision / 2.0) {
            text = entries[i].text;
            return static_cast<int>(i);
        }
    text = sheet_.Units().Precision(precision);
    return -1;
}

// Can switch the projection off but not on.
void Operation2DZState::TakeProjectionRule()
{
    if (!has3D)
        relativeToPart = false;
}

// A height of exactly 0 passes. With warn cleared, a failure is reported by the result alone.
bool Operation2DZState::Validate() const
{
    if (ParseTypedNumber(freeHeight) >= 0.0)
        return true;
    if (warn)
        Warn(339, kCaptionPropertyError);
    return false;
}

// The check comes before the first write, so the four values are written together or not at all.
bool Operation2DZState::Apply()
{
    if (!Validate())
        return false;
    Operation2D& operation = sheet_.GetOperation();
    operation.SetFreeMovementHeight(sheet_.Units().ParseLength(freeHeight));
    operation.SetRelativeToPart(relativeToPart);
    operation.SetProjectionPrecision(precision);
    operation.SetAlwaysStayLow(alwaysStayLow);
    return true;
}

void Operation2DZState::SetDefaults()
{
    freeHeight = sheet_.Units().Length(5.0);
    relativeToPart = false;
    alwaysStayLow = false;
    // One fifth of the diameter is entry 2 of the precision list. It reads the cutter chosen now,
    // so the general page's defaults must be set first if the precision is to follow the default
    // cutter. Without a cutter it is 0, which SelectPrecisionValue raises.
    precision = CutterDiameter() / 5.0;
}

// ---------------------------------------------------------------------------
// Roughing

Operation2DRoughingState::Operation2DRoughingState(Operation2DSheetState& sheet) : sheet_(sheet)
{
    const Operation2D& operation = sheet.GetOperation();
    useLayers = operation.GetUseRoughingLayers();
    // Must be set before the layer, because FormatLayer rounds down for method 0 alone. Numbers
    // other than 1 count as 0.
    method = operation.GetRoughingLayerMethod() == 1 ? 1 : 0;
    layer = FormatLayer(operation.GetRoughingLayer());
    rise = operation.GetRoughingRiseFreeMovement();
}

double Operation2DRoughingState::CuttingLength() const
{
    const Cutter* cutter = sheet_.ChosenCutter();
    return cutter ? cutter->GetCuttingLength() : 0.0;
}

// With three decimals, a cutting length of 12.3456 would show as 12.346, longer than the cutter
// cuts. Appending a 5 to the formatted zero gives half a unit, 0.0005, and 12.3456 - 0.0005 =
// 12.3451 prints as 12.345. This needs a format that prints decimals with nothing after them.
ShownText Operation2DRoughingState::FormatLayer(double x) const
{
    const DisplayUnits& units = sheet_.Units();
    ShownText text = units.Length(x);
    if (method != 0 || ParseTypedNumber(text) / units.factor <= x)
        return text;
    // Half a unit of the last decimal shown: the text rounds down instead,
    // and stands for the shorter layer it shows.
    const double half = ParseTypedNumber(FormatText(units.Format(), {0.0}) + "5");
    const std::string down = FormatText(units.Format(), {x * units.factor - half});
    return {down, ParseTypedNumber(down) / units.factor};
}

// A custom layer, method 1, is left as typed when the cutter changes.
void Operation2DRoughingState::RefreshLayer(double cuttingLength)
{
    if (method == 0)
        layer = FormatLayer(cuttingLength);
}

// In method 0 the length is compared with itself, so what counts is that the shown layer is above
// 0. A custom layer may exceed the length by 0.000001 mm to absorb conversion noise; without a
// cutter the length is 0 and a custom layer of 1 mm is refused. With layers off nothing is
// checked.
bool Operation2DRoughingState::Validate() const
{
    const double length = CuttingLength();
    const double value = method == 1 ? sheet_.Units().ParseLength(layer) : length;
    if (useLayers && (ParseTypedNumber(layer) <= 0.0 || value - 1e-6 > length)) {
        Warn(322, kCaptionPropertyError);
        return false;
    }
    return true;
}

void Operation2DRoughingState::Apply()
{
    Validate();
    Operation2D& operation = sheet_.GetOperation();
    operation.SetUseRoughingLayers(useLayers);
    operation.SetRoughingLayer(method == 1 ? 1 : 0, sheet_.Units().ParseLength(layer));
    operation.SetRoughingRiseFreeMovement(rise);
}

void Operation2DRoughingState::SetDefaults()
{
    useLayers = false;
    method = 0;
    // Method 0 has to be set before this call, as RefreshLayer does nothing for a custom layer.
    RefreshLayer(CuttingLength());
}

// ---------------------------------------------------------------------------
// Advanced

Operation2DAdvancedState::Operation2DAdvancedState(Operation2DSheetState& sheet)
    : plungeRate(sheet.GetOperation().GetPlungeRate()), chain(*sheet.GetOperation().GetNCSteps()), sheet_(sheet)
{
}

// from_chars stops at the first character that cannot belong to the number, so comparing its end
// with the end of the trimmed text refuses 50% and 12.5. A leading plus sign is refused too, and a
// number too large for an int comes back as an error. Blank text goes straight to the message.
bool Operation2DAdvancedState::TakePlungeRate(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    const std::size_t end = text.find_last_not_of(" \t");
    int value = 0;
    if (start != std::string::npos) {
        const char* first = text.data() + start;
        const char* last = text.data() + end + 1;
        const auto [at, error] = std::from_chars(first, last, value);
        if (error == std::errc() && at == last && value >= kMinimumPlungeRate && value <= kMaximumPlungeRate) {
            plungeRate = value;
            return true;
        }
    }
    ShowMessage(FormatText(LoadStr(30960), {kMinimumPlungeRate, kMaximumPlungeRate}), std::string(),
                kMsgOk | kMsgIconWarning);
    return false;
}

void Operation2DAdvancedState::Apply()
{
    Operation2D& operation = sheet_.GetOperation();
    operation.SetPlungeRate(plungeRate);
    operation.SetNCSteps(chain);
}

// ---------------------------------------------------------------------------
// The sheet

Operation2DSheetState::Operation2DSheetState(Operation2D& operation, DisplayUnits units)
    : operation_(operation), units_(std::move(units)), general_(*this), xy_(*this), z_(*this), roughing_(*this),
      advanced_(*this)
{
}

Operation2DSheetState::~Operation2DSheetState() = default;

Part* Operation2DSheetState::GetPart() const
{
    return operation_.GetPart();
}

KxProject* Operation2DSheetState::GetProject() const
{
    const Part* part = GetPart();
    return part ? part->GetProject() : nullptr;
}

bool Operation2DSheetState::IsDefaults() const
{
    const KxProject* project = GetProject();
    return project && project->KeepsTemplates();
}

std::string Operation2DSheetState::Caption(const std::string& name)
{
    return FormatText(LoadStr(766), {name});
}

// The table follows the tab order, so a page that is added or moved needs its id in the same place
// here.
int Operation2DSheetState::HelpTopic(int index)
{
    constexpr int kTopics[] = {kPage2DGeneral, kPage2DXYTransform, kPage2DZSettings, kPage2DRoughing,
                               kPage2DAdvanced};
    return index >= 0 && index < static_cast<int>(std::size(kTopics)) ? kTopics[index] : 0;
}

// The layer follows the new cutting length, 0 without a cutter, unless it is custom. The precision
// on the Z page keeps its value in mm, though the list offered for it changes with the diameter.
void Operation2DSheetState::ChooseCutter(Cutter* chosen)
{
    general_.ChooseCutter(chosen);
    roughing_.RefreshLayer(chosen ? chosen->GetCuttingLength() : 0.0);
}

bool Operation2DSheetState::ApplyXY()
{
    if (!xy_.Validate())
        return false;
    // Kept for the way back, since the operation can check itself only once the new values are in
    // it.
    const double oldScaleX = operation_.GetScaleX();
    const double oldScaleY = operation_.GetScaleY();
    const double oldRotation = operation_.GetZRotation();
    operation_.SetZRotation(xy_.Rotation());
    operation_.SetScale(xy_.ScaleX(), xy_.ScaleY());
    operation_.SetTranslate(units_.ParseLength(xy_.translateX), units_.ParseLength(xy_.translateY));
    // A negative free height leaves the operation's Z values unwritten here, without a message,
    // and the XY values go on. warn must return to true afterwards, or the Z page's own check
    // would fail silently.
    z_.warn = false;
    z_.Apply();
    z_.warn = true;
    const int code = operation_.Validate();
    // The default operation may lack a 2D file, so that result is accepted for it but not for an
    // ordinary operation.
    if (code == Operation2D::kValid || (IsDefaults() && code == Operation2D::kNoFile))
        return true;
    ShowMessage(operation_.GetValidationMessage(code), LoadStr(kCaptionError), kMsgOk | kMsgIconWarning);
    // Scale and rotation go back; the translation and the Z values stay written.
    operation_.SetScale(oldScaleX, oldScaleY);
    operation_.SetZRotation(oldRotation);
    return false;
}

} // namespace kx
