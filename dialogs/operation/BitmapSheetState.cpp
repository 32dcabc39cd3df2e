/*
 * Holds what the pages of a bitmap operation's sheet show and carries it to the operation and
 * back. The XY, Z and General states each load from the operation, keep lengths as texts in the
 * display units and write them back in Apply. They reach one another through BitmapSheetState,
 * which also hooks them into the general OperationSheetState by callbacks. A change of size runs
 * through UpdateBitmapSize, which takes the step from the sheet and the levels from the Z page,
 * and ends in the working segment. BitmapGeneralState::Apply writes the pages in a fixed order and
 * then validates the operation.
 */
#include "dialogs/operation/BitmapSheetState.h"

#include <algorithm>
#include <cmath>

#include "common/Texts.h"
#include "common/Tolerance.h"
#include "common/UserInterface.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationMovementState.h"
#include "dialogs/operation/OperationRoughingState.h"
#include "dialogs/operation/OperationSegmentState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "files/File_KxProject.h"
#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"
#include "model/KxProject.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr unsigned kCaptionPropertyError = 280;
constexpr unsigned kSizeNotPositive = 167;
constexpr unsigned kDefaultName = 808;
constexpr unsigned kCaptionFull = 809;
constexpr unsigned kCaptionSettings = 825;
constexpr double kMmToInch = 0.03937007874015748;
constexpr const char* kNoFile = "<none>";

// An empty name and the placeholder both mean that the operation has no picture.
bool IsNoFile(const std::string& name)
{
    return name.empty() || name == kNoFile;
}

} // namespace

// ---------------------------------------------------------------------------
// Bitmap XY

BitmapXYState::BitmapXYState(BitmapSheetState& sheet) : sheet_(sheet)
{
    LoadFromOperation();
}

void BitmapXYState::LoadFromOperation()
{
    const OperationBitmap& operation = sheet_.GetOperation();
    const DisplayUnits& units = sheet_.Units();
    type = operation.GetBitmapDimensionsType();
    dpi = operation.GetBitmapDPI();
    factorX = operation.GetXPrecisionFactor();
    factorY = operation.GetYPrecisionFactor();
    keepAspect = operation.GetKeepAspectRatio();
    sizeX = units.Length(operation.GetXBitmapSize());
    sizeY = units.Length(operation.GetYBitmapSize());
    translateX = units.Length(operation.GetXTranslation());
    translateY = units.Length(operation.GetYTranslation());
}

// A positive factor is the number of steps per pixel, a negative one the number of pixels per
// step: 3 gives "1 : 3" and -2 gives "2 : 1". Zero has no text.
std::string BitmapXYState::FactorText(int factor)
{
    if (factor > 0)
        return FormatText("1 : %d", {factor});
    if (factor < 0)
        return FormatText("%d : 1", {-factor});
    return {};
}

// Divides the picture's diagonal in pixels by the diagonal of the size in inches, rounded to the
// nearest whole number. For 300 x 400 pixels on 76.2 x 101.6 mm that is 500 / 5 = 100. The result
// is -1 when no single resolution describes the size.
int BitmapXYState::ComputeDPIFromSize(double x, double y) const
{
    if (x <= 0.0 || y <= 0.0)
        return -1;
    const OperationBitmap& operation = sheet_.GetOperation();
    const double w = operation.GetBitmapWidth();
    const double h = operation.GetBitmapHeight();
    // Without a picture there is no ratio and no diagonal to measure.
    if (w <= 0.0 || h <= 0.0)
        return -1;
    // With the aspect kept, the ratio is not tested. Otherwise a size stretched by 0.001 or more
    // in its ratio has a different resolution in X and Y.
    if (!keepAspect && std::fabs(w / h - x / y) >= 0.001)
        return -1;
    return static_cast<int>(std::floor(std::hypot(w, h) / (std::hypot(x, y) * kMmToInch) + 0.5));
}

// Works out the size from the current type, then brings the resolution, the rotation angles, the Z
// range and the segment into line with it. It reads the page texts, not the operation, so it also
// follows edits that are not applied yet.
void BitmapXYState::UpdateBitmapSize()
{
    OperationSheetState& sheet = sheet_.Sheet();
    const DisplayUnits& units = sheet_.Units();
    const OperationBitmap& operation = sheet_.GetOperation();
    SegmentBox box;
    // Start from the working box, so that fields not set below keep their values.
    sheet.WorkingBox(box);
    const double step = sheet.GetStepValue(0);
    const double w = operation.GetBitmapWidth();
    const double h = operation.GetBitmapHeight();
    // With a step of 0.1, 300 pixels give 90 at factor 3 and 15 at factor -2.
    const auto scaled = [&](double pixels, int factor) {
        if (factor > 0)
            return pixels * step * factor;
        if (factor < 0)
            return pixels * step / -factor;
        return 0.0;
    };
    double x = 0.0, y = 0.0;
    switch (type) {
    case kScaleOne: x = w * step, y = h * step; break;
    case kFactors: x = scaled(w, factorX), y = scaled(h, factorY); break;
    // Pixels over dots per inch give inches, and 25.4 turns them into millimetres: 300 pixels at
    // 100 dpi are 76.2. Without a positive dpi the size stays 0, which also avoids a division by
    // zero.
    case kDpi:
        if (dpi > 0)
            x = w / dpi * 25.4, y = h / dpi * 25.4;
        break;
    default: x = units.ParseLength(sizeX), y = units.ParseLength(sizeY); break;
    }
    if (type != kCustom && dpi > 0) {
        sizeX = units.Length(x);
        sizeY = units.Length(y);
    }
    // For kDpi the resolution is the input and must not be overwritten by a rounded value computed
    // back from the size.
    if (type != kDpi)
        dpi = ComputeDPIFromSize(x, y);
    const double tx = units.ParseLength(translateX);
    const double ty = units.ParseLength(translateY);
    box.minX = tx, box.maxX = tx + x;
    box.minY = ty, box.maxY = ty + y;
    const BitmapZState& z = sheet_.Z();
    const Part* part = sheet_.GetPart();
    // The lower of the two levels, measured from the part's Z translation, serves as the radius
    // for the angles below.
    const double bottom = std::min(units.ParseLength(z.white), units.ParseLength(z.black)) -
                          (part ? part->GetTranslationZ() : 0.0);
    // Y is an arc length on that radius, so Y / radius is the angle in radians: 78.54 on a radius
    // of 50 is about 90 degrees. A radius that is negative or close to zero gives no usable angle,
    // and both angles become 0.
    if (part && part->UsesRotationAxis() && bottom > 0.0 && !IsZeroCoarse(bottom)) {
        box.minAngle = ty / bottom * kRadToDeg;
        box.maxAngle = (ty + y) / bottom * kRadToDeg;
    } else {
        box.minAngle = box.maxAngle = 0.0;
    }
    // Has to come before the segment is set, since it fills the box's Z range.
    sheet_.ComputeBitmapZRange(box, true);
    sheet_.SetBitmapSizeSegment(box);
}

// A negative delta raises the factor, any other lowers it.
void BitmapXYState::StepFactor(bool x, int delta)
{
    int& factor = x ? factorX : factorY;
    const int step = delta < 0 ? 1 : -1;
    // 0 is no scale and -1 would mean the same as 1, so both are passed over: one step down from 1
    // ends at -2, and one step up from -2 ends at 1.
    do
        factor += step;
    while (factor == 0 || factor == -1);
    // Y follows X here, which is why EnableRules locks the Y factor while the aspect is kept.
    if (x && keepAspect)
        factorY = factorX;
    UpdateBitmapSize();
}

// Changes the resolution only; the size texts and the segment follow with the next
// UpdateBitmapSize.
void BitmapXYState::TakeFileDpi()
{
    const OperationBitmap& operation = sheet_.GetOperation();
    if (operation.IsBitmapLoaded())
        dpi = operation.GetFileResolution();
}

// Derives the other side while the aspect is kept: for a 300 x 400 picture a typed X of 60 gives Y
// 80. Only the other side's text is rewritten, so the user's own entry is not reformatted. Without
// a loaded picture both values stay 0, the other side shows 0 and the resolution becomes -1.
void BitmapXYState::SizeTyped(bool typedX)
{
    const DisplayUnits& units = sheet_.Units();
    const OperationBitmap& operation = sheet_.GetOperation();
    double x = 0.0, y = 0.0;
    if (keepAspect) {
        if (operation.IsBitmapLoaded()) {
            const double w = operation.GetBitmapWidth(), h = operation.GetBitmapHeight();
            if (typedX) {
                x = units.ParseLength(sizeX);
                y = x * h / w;
            } else {
                y = units.ParseLength(sizeY);
                x = y * w / h;
            }
        }
        (typedX ? sizeY : sizeX) = units.Length(typedX ? y : x);
    } else {
        x = units.ParseLength(sizeX);
        y = units.ParseLength(sizeY);
    }
    dpi = ComputeDPIFromSize(x, y);
}

// Moves the picture by its translation texts alone; the operation sees the move at Apply. The size
// comes from the texts as well, so an edited size counts: right-aligned to a box ending at X 100,
// a picture 30 wide starts at 70. Choice 0 leaves that axis where it is.
void BitmapXYState::Align(const BoundingBox& reference, int xChoice, int yChoice)
{
    const DisplayUnits& units = sheet_.Units();
    const double width = units.ParseLength(sizeX);
    const double height = units.ParseLength(sizeY);
    switch (xChoice) {
    case 1: translateX = units.Length(reference.minX); break;
    case 2: translateX = units.Length(reference.CentreX() - width / 2.0); break;
    case 3: translateX = units.Length(reference.maxX - width); break;
    default: break;
    }
    switch (yChoice) {
    case 1: translateY = units.Length(reference.maxY - height); break;
    case 2: translateY = units.Length(reference.CentreY() - height / 2.0); break;
    case 3: translateY = units.Length(reference.minY); break;
    default: break;
    }
}

BitmapXYState::Rules BitmapXYState::EnableRules() const
{
    Rules rules;
    rules.factorX = type == kFactors;
    rules.factorY = type == kFactors && !keepAspect;
    // The default operation has no picture of its own to size.
    if (sheet_.IsDefaults()) {
        rules.dpi = rules.size = rules.custom = false;
    } else {
        rules.dpi = type == kDpi;
        rules.size = type == kCustom;
    }
    rules.dpiHidden = sheet_.EditsTemplates();
    rules.align = !sheet_.EditsTemplates();
    return rules;
}

// Returns 0 when the page may be applied, else the id of the control at fault. Without a loaded
// picture there is nothing to check.
int BitmapXYState::FailingControl() const
{
    if (!sheet_.GetOperation().IsBitmapLoaded())
        return 0;
    const DisplayUnits& units = sheet_.Units();
    const double x = units.ParseLength(sizeX);
    const double y = units.ParseLength(sizeY);
    // A dpi of -1 passes, as it only says that no single resolution fits; 0 does not.
    if (x > 0.0 && y > 0.0 && dpi != 0)
        return 0;
    if (type == kCustom)
        return x > 0.0 ? 1939 : 1938;
    return 1950;
}

bool BitmapXYState::Validate() const
{
    if (FailingControl() == 0)
        return true;
    if (warn)
        ShowMessage(LoadStr(kSizeNotPositive), std::string(), kMsgOk | kMsgIconInformation);
    return false;
}

bool BitmapXYState::Apply()
{
    // Checked before the first setter, so a refused page leaves the operation unchanged.
    if (!Validate())
        return false;
    OperationBitmap& operation = sheet_.GetOperation();
    const DisplayUnits& units = sheet_.Units();
    operation.SetBitmapDPI(dpi);
    operation.SetBitmapDimensionsType(type);
    operation.SetKeepAspectRatio(keepAspect);
    operation.SetPrecisionFactors(factorX, factorY);
    operation.SetBitmapSize(units.ParseLength(sizeX), units.ParseLength(sizeY));
    operation.SetTranslation(units.ParseLength(translateX), units.ParseLength(translateY));
    return true;
}

void BitmapXYState::SetDefaults()
{
    const DisplayUnits& units = sheet_.Units();
    type = kDpi;
    factorX = factorY = 1;
    keepAspect = true;
    sizeX = sizeY = units.Length(0.0);
    // -1 marks the resolution as unknown, a value FailingControl accepts.
    dpi = -1;
    translateX = translateY = units.Length(0.0);
}

// ---------------------------------------------------------------------------
// Bitmap Z

BitmapZState::BitmapZState(BitmapSheetState& sheet) : sheet_(sheet)
{
    LoadFromOperation();
}

void BitmapZState::LoadFromOperation()
{
    const OperationBitmap& operation = sheet_.GetOperation();
    const DisplayUnits& units = sheet_.Units();
    white = units.Length(operation.GetZLevelWhite());
    black = units.Length(operation.GetZLevelBlack());
    relative = operation.GetRelativeToPart();
    const Part* part = sheet_.GetPart();
    const KxProject* project = part ? part->GetProject() : nullptr;
    const Operation_Base* first = part && part->GetNumberOfOperations() > 0 ? part->GetOperation(0) : nullptr;
    // Only the part's first operation is looked at: a 3D operation further down the list does not
    // count.
    has3D = project && project->IsGeometryLoaded() && first && first->GetKind() == OperationKind_3D;
}

// Clears the relative setting where has3D offers no geometry to lie on; a setting that is already
// off is never switched on.
void BitmapZState::TakeRelativeRule()
{
    if (!has3D)
        relative = false;
}

void BitmapZState::Apply()
{
    OperationBitmap& operation = sheet_.GetOperation();
    const DisplayUnits& units = sheet_.Units();
    operation.SetZLevels(units.ParseLength(white), units.ParseLength(black));
    // The setter is called only for a real change, so an unchanged flag triggers nothing in the
    // operation.
    if (operation.GetRelativeToPart() != relative)
        operation.SetRelativeToPart(relative);
    operation.ResetSegment();
    operation.UpdateBitmapSize();
}

void BitmapZState::SetDefaults()
{
    const DisplayUnits& units = sheet_.Units();
    relative = false;
    white = units.Length(5.0);
    black = units.Length(0.0);
}

// ---------------------------------------------------------------------------
// Bitmap General

BitmapGeneralState::BitmapGeneralState(BitmapSheetState& sheet) : sheet_(sheet) {}

// Remembers the file that Cancel goes back to.
void BitmapGeneralState::Open()
{
    committed = sheet_.GetOperation().GetBitmapFileName();
    shown = IsNoFile(committed) ? kNoFile : committed;
}

// Picks up a file name that the operation received while the sheet was open. True means that shown
// has changed; a name already committed or shown reports false, so repeated calls are harmless.
bool BitmapGeneralState::TakeOperationFile()
{
    const std::string& file = sheet_.GetOperation().GetBitmapFileName();
    if (file == committed || file.empty() || file == shown)
        return false;
    shown = file;
    return true;
}

bool BitmapGeneralState::ReloadEnabled() const
{
    return sheet_.GetOperation().IsBitmapLoaded();
}

bool BitmapGeneralState::SettingsEnabled() const
{
    return sheet_.GetOperation().IsBitmapLoaded() || sheet_.EditsTemplates();
}

bool BitmapGeneralState::BrowseEnabled() const
{
    return !sheet_.EditsTemplates();
}

void BitmapGeneralState::SetDefaults(const std::vector<Cutter*>& cutters, Cutter* fallback)
{
    OperationGeneralState& general = sheet_.Sheet().General();
    general.SetDefaults(cutters, fallback);
    general.name = LoadStr(kDefaultName);
}

// Settles the picture's file. A name changed since it was last committed becomes the new committed
// name, so a later Cancel keeps it. An unchanged name whose picture is not loaded is handed to the
// project file to be located.
void BitmapGeneralState::ApplyPicture()
{
    OperationBitmap& operation = sheet_.GetOperation();
    const std::string file = operation.GetBitmapFileName();
    if (file != committed) {
        committed = file;
        return;
    }
    if (operation.IsBitmapLoaded() || IsNoFile(file))
        return;
    const Part* part = operation.GetPart();
    KxProject* project = part ? part->GetProject() : nullptr;
    File_KxProject* store = project ? project->GetProjectFile() : nullptr;
    if (!store)
        return;
    // A copy, because the search may replace the path, while the message below still needs the old
    // name.
    std::string path = file;
    switch (store->LocateMissingFile(path, File_KxProject::kMissingBitmap)) {
    case 15:
        operation.SetBitmapFileName(path);
        operation.ReloadBitmap();
        // Read back from the operation after the reload rather than taken from path, so that both
        // names match what the operation now holds.
        committed = operation.GetBitmapFileName();
        shown = IsNoFile(committed) ? kNoFile : committed;
        break;
    case 2: OperationBitmap::ShowLoadError(BitmapNotFound, file); break;
    default: break;
    }
}

// Writes the roughing and general pages, then XY, then Z, and validates last so that the check
// sees the new values. If the XY page refuses its size, its values are left out but the Z levels
// are still written.
void BitmapGeneralState::Apply()
{
    OperationSheetState& sheet = sheet_.Sheet();
    OperationBitmap& operation = sheet_.GetOperation();
    sheet.Roughing().Apply();
    sheet.General().Apply(sheet.Strategy().factor);
    // The check of the size already spoke when the pages were checked.
    BitmapXYState& xy = sheet_.XY();
    // Silences Validate for this one call; it has to be set back, or later page checks would fail
    // without a message.
    xy.warn = false;
    xy.Apply();
    xy.warn = true;
    sheet_.Z().Apply();
    const int code = operation.Validate();
    // Templates carry no picture of their own to load, so that one complaint is dropped for them.
    if (code <= 0 || (sheet_.EditsTemplates() && code == OperationBitmap::kNoPicture))
        return;
    const std::string message = operation.GetValidationMessage(code);
    if (!message.empty())
        ShowMessage(message, LoadStr(kCaptionPropertyError), kMsgOk | kMsgIconWarning);
}

void BitmapGeneralState::Cancel()
{
    OperationBitmap& operation = sheet_.GetOperation();
    // Without a change of file there is nothing to undo, and the picture is not loaded again.
    if (operation.GetBitmapFileName() == committed)
        return;
    // A sheet opened without a picture goes back to none: the load of the
    // "no file" name drops the picture quietly.
    operation.SetBitmapFileName(committed);
    operation.ReloadBitmap();
}

// ---------------------------------------------------------------------------
// The sheet

BitmapSheetState::BitmapSheetState(OperationBitmap& operation, KxProject* project, bool defaults,
                                   DisplayUnits units)
    : operation_(operation)
{
    // Built first, because it takes over the units and the Z and XY constructors load their texts
    // through this object at once.
    sheet_ = std::make_unique<OperationSheetState>(operation, project, defaults, std::move(units));
    general_ = std::make_unique<BitmapGeneralState>(*this);
    z_ = std::make_unique<BitmapZState>(*this);
    xy_ = std::make_unique<BitmapXYState>(*this);
    OperationSheetState::BitmapRules& rules = sheet_->bitmapRules;
    // The callbacks capture this, so the object must stay at its address for as long as the inner
    // sheet may call them.
    rules.relative = [this] { return z_->relative; };
    rules.zRange = [this](SegmentBox& box) { ComputeBitmapZRange(box, true); };
    rules.size = [this] { xy_->UpdateBitmapSize(); };
    // The segment's Z range follows the operation's Z levels unless the
    // picture lies on the geometry.
    if (!operation.GetRelativeToPart()) {
        FreeformSegment& working = sheet_->Segment().Working();
        SegmentBox box = working;
        // Reads the operation's stored values, since the pages hold no edits yet.
        ComputeBitmapZRange(box, false);
        working.SetZRange(box.minZ, box.maxZ);
        sheet_->Segment().ToTexts();
    }
}

BitmapSheetState::~BitmapSheetState() = default;

Part* BitmapSheetState::GetPart() const
{
    return operation_.GetPart();
}

bool BitmapSheetState::EditsTemplates() const
{
    const Part* part = GetPart();
    const KxProject* project = part ? part->GetProject() : nullptr;
    return project && project->KeepsTemplates();
}

// Mode 1 is the short settings sheet with two pages; any other mode gives the full sheet of eight,
// whose last page depends on the part's fifth axis. HelpTopic relies on this order for its index
// table.
std::vector<int> BitmapSheetState::PageIds(int mode) const
{
    if (mode == 1)
        return {kPageBitmapXY, kPageBitmapZ};
    std::vector<int> ids = {kPageBitmapGeneral, kPageStrategy, kPageRoughing, kPageSegment,
                            kPageBorders,       kPageMovement, kPageAdvanced};
    const Part* part = GetPart();
    ids.push_back(part && part->Uses5thAxis() ? kPageFifthAxis : kPageSimulation);
    return ids;
}

std::string BitmapSheetState::Caption(int mode, const std::string& name)
{
    return mode == 1 ? LoadStr(kCaptionSettings) : FormatText(LoadStr(kCaptionFull), {name});
}

int BitmapSheetState::HelpTopic(int index, int pageId)
{
    if (index <= 1) {
        if (index == 0 && (pageId == kPageBitmapGeneral || pageId == kPageBitmapXY))
            return pageId;
        if (pageId == kPageStrategy || pageId == kPageBitmapZ)
            return pageId;
        return 2022;
    }
    static constexpr int kByIndex[] = {2022, 2023, 2024, 2025, 2900, 2911};
    // The table starts at index 2: the borders page at index 4 takes entry 2, which is 2024. Index
    // 7 takes the last entry, and anything beyond has no topic.
    return index <= 7 ? kByIndex[index - 2] : 0;
}

// The plain range runs from the lower to the higher level, whichever of white and black that is.
// When the picture lies on the part, the part's own Z range is used instead and widened by the
// levels. fromPages takes the values being edited, otherwise those stored in the operation.
void BitmapSheetState::ComputeBitmapZRange(SegmentBox& segment, bool fromPages) const
{
    const DisplayUnits& units = Units();
    bool relative = false;
    int method = 0;
    double white = 0.0, black = 0.0;
    if (fromPages) {
        relative = z_->relative;
        method = sheet_->Segment().method;
        white = units.ParseLength(z_->white);
        black = units.ParseLength(z_->black);
    } else {
        relative = operation_.GetRelativeToPart();
        method = operation_.GetSegmentMethod();
        white = operation_.GetZLevelWhite();
        black = operation_.GetZLevelBlack();
    }
    const double low = std::min(white, black);
    const double high = std::max(white, black);
    segment.minZ = low;
    segment.maxZ = high;
    const Part* part = GetPart();
    // Other segment methods keep the plain range even for a relative picture.
    if (!relative || !part ||
        (method != OperationSegmentState::kPartSegment && method != OperationSegmentState::kBitmapSize))
        return;
    const double t = part->GetTranslationZ();
    const SegmentBox& partSegment = part->GetSegment();
    segment.minZ = t + partSegment.minZ;
    segment.maxZ = t + partSegment.maxZ;
    // Levels only widen the range: with a translation of 10, a part from -20 to 0 and levels 5 and
    // -2, it runs from 10 - 20 - 2 = -12 to 5 + 10 + 0 = 15. A lowest level above 0 does not raise
    // the bottom.
    if (low < 0.0)
        segment.minZ += low;
    if (high > 0.0)
        segment.maxZ = high + t + partSegment.maxZ;
}

void BitmapSheetState::SetBitmapSizeSegment(const SegmentBox& box)
{
    OperationSegmentState& segment = sheet_->Segment();
    // A segment chosen by another method is not tied to the picture's size and must not be
    // overwritten.
    if (segment.method != OperationSegmentState::kBitmapSize)
        return;
    segment.Working().SetSegmentBox(box);
    segment.ToTexts();
}

} // namespace kx
