/*
 * Turns 2D outlines, read from a DXF or PostScript file or handed over as line values, into a
 * toolpath that can be projected onto the part's surface. Setters compare with the stored value
 * and then mark the toolpath, and where needed the projection grid, as modified;
 * CalculateToolpaths later rebuilds what is marked, grid before toolpath. The contour boxes tie
 * the parts together: validation, grid size and facet placement read them, so a change of outlines
 * or placement has to be followed by UpdateContourBoxes. During a rotary projection, currentMatrix
 * and firstAngleRow carry the current angle row from CalculateProjectionGrid to
 * FacetForProjection.
 */
#include "model/Operation2D.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>

#include "calc/CalculationDriver.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath2D.h"
#include "common/NumberText.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "geometry/File_DXF2D.h"
#include "geometry/File_EPS.h"
#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"
#include "geometry/Plot_Data.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr const char* kOutlinesName = "Korvantix2DObject";
constexpr unsigned kLoadErrorCaption = 521;

// Raises the calculation-suspend flag for a scope and puts the previous
// value back on every way out.
class SuspendCalculations {
public:
    // The exchange reads the old value and sets the flag in one step. Scopes can nest: an inner
    // one finds 1 and puts 1 back, so calculations stay suspended until the outermost scope ends.
    SuspendCalculations() : previous(CalculationSuspended.exchange(1)) {}
    ~SuspendCalculations() { CalculationSuspended.store(previous); }
    SuspendCalculations(const SuspendCalculations&) = delete;
    SuspendCalculations& operator=(const SuspendCalculations&) = delete;

private:
    std::uint8_t previous;
};

// Translates the geometry readers' result codes into the operation's own load codes, which
// LoadErrorText and Validate work with.
int FromReaderResult(int read)
{
    switch (read) {
    case kGeometryReadDone: return Outlines2DLoaded;
    case kGeometryReadCancelled: return Outlines2DCancelled;
    case 2: return Outlines2DNotFound;
    case kGeometryReadCannotOpen: return Outlines2DCannotOpen;
    case kGeometryReadNoData: return Outlines2DEmpty;
    case kGeometryReadMalformed: return Outlines2DInvalidFormat;
    case kGeometryReadTooLarge: return Outlines2DTooLarge;
    // Results the readers do not give take the failure path.
    default: return Outlines2DInvalidFormat;
    }
}

// The part's facets placed in the projection grid's frame.
class ProjectionFacets : public ZGridTriangleSource {
public:
    // Keeps a reference to the operation, so the source must not outlive it; the facet count is
    // fixed here and does not follow later changes of the mesh.
    ProjectionFacets(Operation2D& operation, std::int64_t count) : operation(operation), count(count) {}
    std::int64_t GetTriangleCount() override { return count; }
    bool GetGridTriangle(std::int64_t index, Facet& triangle, bool, int&) override
    {
        // The answer depends on the operation's currentMatrix: during a rotary projection the same
        // index gives a differently turned triangle for each angle row, or false where the facet
        // does not count.
        return operation.FacetForProjection(index, triangle);
    }

private:
    Operation2D& operation;
    std::int64_t count;
};

} // namespace

Operation2D::Operation2D(const char* name_, Part* part_, Cutter* cutter_)
    : Operation_Base(OperationKind_2D, name_, part_, cutter_)
{
    // The observer has to be known first, because the grid and the toolpath created below are
    // given it.
    progressObserver = part_ ? part_->GetProgressObserver() : nullptr;
    projectionGrid = std::make_unique<OperationZGrid>(this, 0);
    projectionGrid->SetProgressObserver(progressObserver);
    toolpath = std::make_unique<Toolpath2D>(this, progressObserver);
    // Starting from true makes the setter on the next line see a change; with false already stored
    // it would return early and neither SetChanged nor the invalidation would run.
    useRoughingLayers = true;
    SetUseRoughingLayers(false);
    SetRoughingLayer(0, 0.0);
    UpdateSpeeds();
}

// Releases the members in an explicit order, so that teardown does not depend on the order in
// which the header declares them.
Operation2D::~Operation2D()
{
    projectionMatrices.clear();
    reader.reset();
    toolpath.reset();
    outlines.reset();
    projectionGrid.reset();
}

// --- simple members

std::int64_t Operation2D::GetMovementCount() const { return toolpath ? toolpath->GetMovementCount() : 0; }

Toolpath23D_Base* Operation2D::GetMovementList() const { return toolpath.get(); }

// Takes ownership of a finished toolpath and grid. Both have to be non-null, as the grid is used
// at once and CalculateToolpaths dereferences the toolpath without a check. The cachedCalculation
// flag set at the end makes CalculateToolpaths discard the pair as soon as either needs
// recalculating.
void Operation2D::ReplaceCalculation(std::unique_ptr<Toolpath2D> newToolpath, std::unique_ptr<OperationZGrid> grid)
{
    toolpath->ClearMovements();
    toolpath = std::move(newToolpath);
    projectionGrid->Free();
    projectionGrid = std::move(grid);
    projectionGrid->SetProgressObserver(progressObserver);
    cachedCalculation = true;
}

void Operation2D::InvalidateToolpath()
{
    if (toolpath)
        toolpath->Invalidate(true);
}

// The toolpath is marked along with the grid because it may have been built from the grid's
// heights. The reverse does not hold, so changes that leave the projection alone call
// InvalidateToolpath by itself.
void Operation2D::InvalidateGrids()
{
    projectionGrid->SetModified(true);
    InvalidateToolpath();
}

// Scale, shift, rotation and precision changes end here. The boxes are recomputed at once, not
// with the next calculation, so that Validate and GetOrigin see the new placement straight away.
void Operation2D::InvalidatePlacement()
{
    SetChanged(0);
    projectionGrid->SetModified(true);
    InvalidateToolpath();
    UpdateContourBoxes();
}

void Operation2D::SetFreeMovementHeight(double height)
{
    // A negative height is ignored without notice and the old one stays in force; callers that
    // need to know must read the value back.
    if (height == zLevelPenUp || height < 0.0)
        return;
    zLevelPenUp = height;
    SetChanged(0);
    InvalidateToolpath();
    UpdateContourBoxes();
}

void Operation2D::SetUseRoughingLayers(bool use)
{
    if (use == useRoughingLayers)
        return;
    useRoughingLayers = use;
    SetChanged(0);
    InvalidateGrids();
}

// Method and thickness are checked separately. An unknown method such as 7 with a thickness of 2
// keeps the old method but still stores 2. A negative or NaN thickness fails the comparison with
// zero and is dropped.
void Operation2D::SetRoughingLayer(int method, double thickness)
{
    // Method 0 ties the layer to the cutter: a call with thickness 3 and a cutting length of 12
    // stores 12. Without a cutter the given thickness is used.
    if (method == 0 && cutter)
        thickness = cutter->GetCuttingLength();
    if ((method == 0 || method == 1) && method != roughingLayerMethod) {
        roughingLayerMethod = method;
        SetChanged(0);
        InvalidateToolpath();
    }
    if (thickness != roughingLayer && thickness >= 0.0) {
        roughingLayer = thickness;
        SetChanged(0);
        InvalidateToolpath();
    }
}

void Operation2D::GetSegmentRelativeToPart(double* x, double* y, double* z, double* angle)
{
    *x = 0.0;
    *y = 0.0;
    *z = 0.0;
    *angle = 0.0;
    if (part)
        part->GetInverseMillingShift(y, z);
}

void Operation2D::SetRelativeToPart(bool relative)
{
    if (relative == relativeToPart)
        return;
    relativeToPart = relative;
    SetChanged(0);
    // Heights left from the last projection would still be drawn and
    // projected on as if they were current.
    if (relative)
        projectionGrid->SetModified(true);
    else
        projectionGrid->Free();
    InvalidateToolpath();
}

void Operation2D::SetRoughingRiseFreeMovement(bool rise)
{
    if (rise == roughingRiseFreeMovement)
        return;
    roughingRiseFreeMovement = rise;
    SetChanged(0);
    InvalidateGrids();
}

void Operation2D::SetZLevelPenDown(double z)
{
    if (z == zLevelPenDown)
        return;
    zLevelPenDown = z;
    SetChanged(0);
    InvalidateToolpath();
    UpdateContourBoxes();
}

void Operation2D::SetScale(double x, double y)
{
    if (x == scaleX && y == scaleY)
        return;
    scaleX = x;
    scaleY = y;
    InvalidatePlacement();
}

void Operation2D::SetTranslate(double x, double y)
{
    if (x == translateX && y == translateY)
        return;
    translateX = x;
    translateY = y;
    InvalidatePlacement();
}

void Operation2D::SetZRotation(double degrees)
{
    if (degrees == zRotation)
        return;
    // Only negative angles are brought round; 360 and above stay as given.
    // Whole turns go at once: adding 360 at a time never ends for a huge
    // angle.
    if (degrees < 0.0) {
        // fmod keeps the sign, so -30 becomes 330 and -750 also becomes -30 + 360 = 330.
        degrees = std::fmod(degrees, 360.0) + 360.0;
        // An exact negative turn such as -720 leaves a remainder of zero and lands on 360, as does
        // a tiny negative angle through rounding; both are brought back to 0.
        if (degrees >= 360.0)
            degrees -= 360.0;
    }
    zRotation = degrees;
    InvalidatePlacement();
}

void Operation2D::SetProjectionPrecision(double precision)
{
    // Differences up to 0.0005 count as no change and keep the calculated grid. The comparison is
    // with the stored value, so small steps cannot creep: from 0.5, a call with 0.5004 is ignored,
    // but a following 0.5008 is accepted.
    if (std::fabs(precision - projectionPrecision) <= 5e-4)
        return;
    projectionPrecision = precision;
    InvalidatePlacement();
}

// Starts from default settings, so nothing left in the caller's object survives. The Z scale is
// fixed at 1, which leaves the outlines' heights unscaled.
void Operation2D::GetTransformation(TransformSettings& placement) const
{
    placement = TransformSettings();
    placement.SetScale(scaleX, scaleY, 1.0);
    placement.translationX = translateX;
    placement.translationY = translateY;
    placement.rotationZ = zRotation;
}

bool Operation2D::PartUsesRotationAxis() const { return part && part->UsesRotationAxis(); }

// On a part with a rotation axis this height serves as the radius from which circumference and
// angles are worked out. It is 0 without a part, so callers that divide by it have to allow for
// that.
double Operation2D::PartSegmentTopZ() const { return part ? part->GetSegment().maxZ : 0.0; }

void Operation2D::GetOrigin(double* x, double* y, double* z) const
{
    double tx = 0.0, ty = 0.0, tz = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
    if (part) {
        part->GetTranslation(&tx, &ty, &tz);
        part->GetCentre(&cx, &cy, &cz);
    }
    // With a rotation axis the outline's Y is a length around the circumference, not a position
    // across the table, so the contour box does not enter the Y origin and Z is 0.
    const bool rotary = PartUsesRotationAxis();
    *x = tx - contourBox.minX + cx;
    *y = rotary ? ty : ty - contourBox.minY + cy;
    *z = rotary ? 0.0 : tz + cz;
}

bool Operation2D::HasGeometry() const { return outlines && outlines->GetShapeCount() > 0; }

// --- boxes

void Operation2D::UpdateContourBoxes()
{
    // Emptying first matters: the box is only ever extended below, so old points would otherwise
    // keep it too large. Without outlines it stays empty, and readers test IsValid before using
    // its size.
    contourBox.SetEmpty();
    if (outlines) {
        // The placement is written into the outlines themselves, because GetTransformedPoint
        // applies what is stored there.
        GetTransformation(outlines->placement);
        for (int c = 0; c < outlines->GetChainCount(); ++c)
            for (int i = 0; i < outlines->GetChainPointCount(c); ++i) {
                double x, y, z;
                outlines->GetTransformedPoint(c, i, x, y, z);
                contourBox.ExtendXYZ(x, y, z);
            }
    }
    // Both boxes are equal unless inverse milling applies, so FacetForProjection can read the
    // mirrored one in either case.
    mirroredContourBox = contourBox;
    if (part && part->GetInverseMilling() && contourBox.IsValid()) {
        const SegmentBox& segment = part->GetSegment();
        const double ty = part->GetTranslationY();
        const double low = contourBox.minY - ty;
        const double high = contourBox.maxY - ty;
        // Swaps the gaps to the two Y edges of the segment. With a segment from 0 to 100 and an
        // outline from 10 to 30, the shift is (100 - 30) - (10 - 0) = 60, giving 70 to 90: the gap
        // of 10 is now at the upper edge. The size does not change, so a grid sized from
        // contourBox still fits.
        const double shift = (segment.maxY - high) - (low - segment.minY);
        mirroredContourBox.Translate(0.0, shift, 0.0);
    }
}

// --- loading

int Operation2D::LoadGeometryFile(const std::string& path, bool append, bool inch)
{
    // Holds calculations off until the function returns, as outlines, toolpath and grid are
    // exchanged one after another and do not match in between.
    SuspendCalculations suspend;
    // Each return goes through here, so lastLoadResult describes the latest attempt; Validate and
    // GetValidationMessage use it later to explain why nothing is loaded.
    auto finish = [this](int code) {
        lastLoadResult = code;
        return code;
    };
    if (path.empty())
        return finish(Outlines2DNoFile);
    const int type = File_Geometry::GetFileType(path);
    if (type != kFileKindDXF && type != kFileKindPostScript)
        return finish(Outlines2DTypeNotSupported);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return finish(Outlines2DNoFile);

    // The new reader stays local until the load has succeeded. On failure it is dropped, and the
    // operation keeps the reader of its present outlines.
    std::unique_ptr<File_Plot_Data> newReader;
    if (type == kFileKindDXF)
        newReader = std::make_unique<File_DXF2D>(path);
    else
        newReader = std::make_unique<File_EPS>(path);
    bool recognised = false;
    // Two different failures: the check itself not succeeding means a bad format, while a
    // completed check that does not recognise the file is reported as an unsupported version.
    if (!newReader->CheckFormat(recognised))
        return finish(Outlines2DInvalidFormat);
    if (!recognised)
        return finish(Outlines2DVersionNotSupported);

    // Appending to nothing is treated as a fresh load. A fresh load reads into new outlines, so a
    // failure leaves the old ones untouched; an append reads straight into the existing ones and
    // has to be rolled back.
    const bool keep = append && outlines != nullptr;
    std::unique_ptr<Plot_Data> newOutlines;
    std::unique_ptr<Toolpath2D> newToolpath;
    Plot_Data* target = outlines.get();
    // An append that fails takes back what it added.
    const int firstNewShape = keep ? outlines->GetShapeCount() : 0;
    if (!keep) {
        newOutlines = std::make_unique<Plot_Data>();
        newOutlines->SetName(kOutlinesName);
        target = newOutlines.get();
    }
    if (progressObserver)
        progressObserver->SetMessageTexts(GetName(), part ? part->GetName() : std::string());
    int code;
    // Running out of memory becomes a failure code, so that the rollback of an append below still
    // runs.
    try {
        code = FromReaderResult(newReader->Read(progressObserver, target, inch));
    } catch (const std::bad_alloc&) {
        code = Outlines2DInvalidFormat;
    }
    // The reader judges emptiness by the whole drawing: an appended file
    // that adds nothing is as empty as a file read on its own.
    if (code == Outlines2DLoaded && keep && outlines->GetShapeCount() == firstNewShape)
        code = Outlines2DEmpty;
    // A cancelled read comes through here too and is undone like a failed one. With 5 shapes
    // before an append, everything from index 5 on is removed, and the chains are rebuilt because
    // they may include removed shapes.
    if (code != Outlines2DLoaded) {
        if (keep) {
            outlines->RemoveShapesFrom(firstNewShape);
            outlines->BuildChains(nullptr);
        }
        return finish(code);
    }
    if (!keep) {
        // From here on the load has succeeded and the operation's own state is replaced. New
        // outlines get a new toolpath; appended ones keep the toolpath object and mark it
        // modified.
        outlines = std::move(newOutlines);
        newToolpath = std::make_unique<Toolpath2D>(this, progressObserver);
        toolpath = std::move(newToolpath);
    } else {
        InvalidateToolpath();
    }
    reader = std::move(newReader);
    projectionGrid->SetModified(true);
    SetChanged(0);
    // Has to follow the change of outlines and precede the part's bounding box update, so that the
    // contour box is already current when the part is told.
    UpdateContourBoxes();
    if (part)
        part->UpdateBoundingBox(false, false);
    fileName = path;
    return finish(Outlines2DLoaded);
}

// Returns an empty text for codes that need no message, such as a finished or cancelled load.
// ShowLoadError and Validate rely on this to tell whether there is anything to report.
std::string Operation2D::LoadErrorText(int code, const std::string& path)
{
    unsigned text = 0;
    switch (code) {
    case Outlines2DNotFound: text = 351; break;
    case Outlines2DCannotOpen: text = 352; break;
    case Outlines2DInvalidFormat:
    case Outlines2DEmpty: text = 783; break;
    case Outlines2DTypeNotSupported: text = 357; break;
    case Outlines2DVersionNotSupported: text = 359; break;
    case Outlines2DNoProjectGeometry: text = 358; break;
    case Outlines2DNoFile: text = 464; break;
    case Outlines2DTooLarge: text = 807; break;
    default: return {};
    }
    // The disabled projection concerns the project, not the outlines' file.
    const bool aboutTheFile = code != Outlines2DNoProjectGeometry && !path.empty() && path != "<none>";
    return LoadStr(text) + (aboutTheFile ? KxProject::FileNamedMessage(path) : std::string());
}

std::string Operation2D::LoadErrorCaption()
{
    return LoadStr(kLoadErrorCaption);
}

void Operation2D::ShowLoadError(int code, const std::string& path)
{
    if (const std::string text = LoadErrorText(code, path); !text.empty())
        ShowMessage(text, LoadErrorCaption(), kMsgOk | kMsgIconWarning);
}

// The preferences give the default unit; a project may override it, and without a project the
// default stands.
bool Operation2D::FileUnitInch() const
{
    const Preferences* preferences = ThePreferences();
    const bool shown = preferences && preferences->IsInch();
    const KxProject* project = part ? part->GetProject() : nullptr;
    return project ? project->FileUnitInch(shown) : shown;
}

// A cancelled read returns true, since nothing went wrong that the user has to be told; false
// means no path was given or the load failed.
bool Operation2D::BrowseGeometryFile(bool append, const std::string& path)
{
    // Asking for a file is the dialog's: the core loads what it is given.
    if (path.empty())
        return false;
    const int code = LoadGeometryFile(path, append, FileUnitInch());
    bool result = true;
    if (code != Outlines2DLoaded && code != Outlines2DCancelled) {
        ShowLoadError(code, path);
        result = false;
    }
    // Runs after failures as well, so that validationResult matches the outlines and load result
    // as they now are.
    Validate();
    return result;
}

int Operation2D::ReloadGeometryFile()
{
    // The path passed here is a reference to fileName itself. That works because LoadGeometryFile
    // assigns fileName only at its very end, where it becomes a harmless self-assignment.
    const int code = LoadGeometryFile(fileName, false, FileUnitInch());
    if (code != Outlines2DLoaded && code != Outlines2DCancelled)
        ShowLoadError(code, fileName);
    return code;
}

void Operation2D::RemoveGeometry()
{
    if (!outlines)
        return;
    outlines.reset();
    UpdateContourBoxes();
    if (part)
        part->UpdateBoundingBox(false, false);
    // This marker, not an empty string, stands for having no file; CopyFrom, Validate and
    // LoadErrorText compare with it.
    fileName = "<none>";
    reader.reset();
    // Grid and toolpath are replaced by empty ones, not set to null, because other methods use
    // them without a check.
    projectionGrid = std::make_unique<OperationZGrid>(this, 0);
    projectionGrid->SetProgressObserver(progressObserver);
    toolpath = std::make_unique<Toolpath2D>(this, progressObserver);
    valueInterface = false;
}

// Reads six numbers per line, start point X, Y, Z and then end point, so values must hold 6 *
// lineCount entries: two lines take 12. Lines are added to outlines already present.
void Operation2D::AddLines(const double* values, std::size_t lineCount, IProgressObserver* observer)
{
    if (!outlines) {
        outlines = std::make_unique<Plot_Data>();
        outlines->SetName(kOutlinesName);
    }
    for (std::size_t i = 0; i < lineCount; ++i, values += 6)
        outlines->AddShape(std::make_unique<Line>(Point3D(values[0], values[1], values[2]),
                                                  Point3D(values[3], values[4], values[5])));
    // Chains are built once after the last line, as each build covers all shapes;
    // UpdateContourBoxes walks chains, so it has to come later.
    outlines->BuildChains(observer);
    valueInterface = true;
    InvalidateToolpath();
    projectionGrid->SetModified(true);
    SetChanged(0);
    UpdateContourBoxes();
    if (part)
        part->UpdateBoundingBox(false, false);
}

// --- copy

void Operation2D::CopyFrom(const Operation_Base& other)
{
    // An operation of another kind is ignored as a whole, base settings included.
    const auto* source = dynamic_cast<const Operation2D*>(&other);
    if (source == nullptr || source == this)
        return;
    Operation_Base::CopyFrom(other);
    projectionGrid->Free();
    projectionGrid->SetModified(true);
    // The fields are assigned directly, without the setters, so the invalidation and the box
    // update are done by hand here and at the end.
    zLevelPenUp = source->zLevelPenUp;
    zLevelPenDown = source->zLevelPenDown;
    roughingRiseFreeMovement = source->roughingRiseFreeMovement;
    relativeToPart = source->relativeToPart;
    projectionPrecision = source->projectionPrecision;
    scaleX = source->scaleX;
    scaleY = source->scaleY;
    translateX = source->translateX;
    translateY = source->translateY;
    zRotation = source->zRotation;
    if (source->fileName != "<none>") {
        // Outlines are not copied but read again from the source's file. This comes after the
        // placement fields, because loading recomputes the contour boxes from them.
        BrowseGeometryFile(false, source->fileName);
        InvalidateToolpath();
    }
    UpdateContourBoxes();
}

// Goes through the setters, so values that already agree cause no recalculation. File and outlines
// are left as they are.
void Operation2D::CopySettingsFrom(const Operation2D& other)
{
    if (&other == this)
        return;
    SetPlungeRate(other.plungeRate);
    SetFeedrateAndSpindlespeed(other.feedrate, other.spindlespeed);
    SetAlwaysStayLow(other.alwaysStayLow);
    SetUseRoughingLayers(other.useRoughingLayers);
    // With method 0 the setter takes the cutting length of this operation's own cutter, if it has
    // one, and not the other operation's thickness.
    SetRoughingLayer(other.roughingLayerMethod, other.roughingLayer);
    SetFreeMovementHeight(other.zLevelPenUp);
    SetZLevelPenDown(other.zLevelPenDown);
    SetRoughingRiseFreeMovement(other.roughingRiseFreeMovement);
    SetRelativeToPart(other.relativeToPart);
    SetProjectionPrecision(other.projectionPrecision);
    SetScale(other.scaleX, other.scaleY);
    SetTranslate(other.translateX, other.translateY);
    SetZRotation(other.zRotation);
}

// --- validation

int Operation2D::Validate()
{
    auto finish = [this](int code) {
        validationResult = code;
        return code;
    };
    // When the part has nothing but 2D operations, an empty file name or a file that has since
    // disappeared is accepted, as the outlines are already in memory.
    const bool onlyOperations2D = part == nullptr || part->AreAllOperations2D();
    // Outlines that came through AddLines alone have no reader, so the file checks do not apply to
    // them.
    if (reader) {
        std::error_code error;
        if (fileName == "<none>" || (fileName.empty() && !onlyOperations2D))
            return finish(kNoFile);
        if (!std::filesystem::exists(fileName, error) && !onlyOperations2D)
            return finish(kFileNotFound);
        if (fileName.size() >= kMaxPathLength)
            return finish(kPathTooLong);
    } else if (!outlines) {
        // The named file's own load error says more than "no file".
        const bool named = !fileName.empty() && fileName != "<none>";
        // kNotLoaded is chosen only when LoadErrorText has something to say, because
        // GetValidationMessage asks it again with the same arguments and would otherwise show an
        // empty message.
        return finish(named && !LoadErrorText(lastLoadResult, fileName).empty() ? kNotLoaded : kNoFile);
    }
    if (name.empty())
        return finish(kNoName);

    // Indexed by the SpeedProblem value, so the entries must stay in the order of that
    // enumeration.
    static constexpr int kSpeedCodes[] = {kValid,
                                          kFeedZero,
                                          kSpindleZero,
                                          kFeedOutOfMachineRange,
                                          kCutterSlowerThanMachine,
                                          kSpindleOutOfMachineRange,
                                          kSpindleAboveCutter};
    if (const SpeedProblem speeds = CheckSpeeds(); speeds != kSpeedsValid)
        return finish(kSpeedCodes[speeds]);

    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    const bool rotary = PartUsesRotationAxis();
    const double top = PartSegmentTopZ();
    const double sizeX = contourBox.IsValid() ? contourBox.SizeX() : 0.0;
    const double sizeY = contourBox.IsValid() ? contourBox.SizeY() : 0.0;
    // The outline's Y is wound around the part, so it may not exceed one circumference: with a
    // radius of 10 the limit is about 62.83.
    if (rotary && sizeY > 2.0 * kPi * top)
        return finish(kTooLongForCircumference);
    // With a rotation axis the Y extent is turned, not travelled, and counts as 0 against the
    // working area.
    if (machine && (sizeX > machine->GetWorkingAreaXSize() || (rotary ? 0.0 : sizeY) > machine->GetWorkingAreaYSize() ||
                    std::fabs(zLevelPenUp - zLevelPenDown) > machine->GetWorkingAreaZSize()))
        return finish(kOutsideWorkingArea);
    if (useRoughingLayers) {
        const double layer = GetRoughingLayer();
        // The layer must be above zero and no thicker than the cutting length. Without a cutter
        // the limit is 0, so every layer is rejected.
        if (layer <= 0.0 || layer > (cutter ? cutter->GetCuttingLength() : 0.0))
            return finish(kRoughingLayer);
    }
    const double tz = part ? part->GetTranslationZ() : 0.0;
    // The pen-up level counts as a clearance above the part's top. With a shift of 0, a top of 20
    // and a clearance of 5, a pen-down level of 25 is refused and 24.9 passes.
    if (zLevelPenDown >= tz + top + zLevelPenUp)
        return finish(kPenDownAbovePenUp);
    return finish(kValid);
}

std::string Operation2D::GetValidationMessage(int code) const
{
    const MillingMachine* machine = part ? part->GetMachine() : nullptr;
    const Preferences* preferences = ThePreferences();
    // A length right-aligned in 8 characters, a blank and the unit.
    auto length = [preferences](double value) {
        const double factor = preferences ? preferences->GetUnitFactor() : 1.0;
        const std::string format = preferences ? preferences->GetFormatString() : std::string("%.2f");
        const std::string unit = preferences ? preferences->GetUnitString() : LoadStr(571);
        // Replaces the leading percent sign of the preference format by one with a width: "%.2f"
        // becomes "%8.2f", and 12.5 prints with three leading blanks. The format string must
        // therefore not be empty.
        return FormatText("%8" + format.substr(1), {value * factor}) + " " + unit;
    };
    const bool rotary = PartUsesRotationAxis();
    const double sizeX = contourBox.IsValid() ? contourBox.SizeX() : 0.0;
    const double sizeY = contourBox.IsValid() ? contourBox.SizeY() : 0.0;
    switch (code) {
    case kNoName: return LoadStr(331);
    case kFeedZero: return LoadStr(337);
    case kSpindleZero: return LoadStr(338);
    case kFeedOutOfMachineRange: return FormatFeedrateRange(LoadStr(334));
    case kSpindleOutOfMachineRange: return FormatSpindleRange(LoadStr(335));
    case kSpindleAboveCutter: return FormatSpindleRange(LoadStr(336));
    case kCutterSlowerThanMachine: return LoadStr(344);
    case kNoFile: return FormatText(LoadStr(748), {name, part ? part->GetName() : std::string()});
    case kTooLongForCircumference:
        return FormatText(LoadStr(754), {name, length(2.0 * kPi * PartSegmentTopZ()), length(sizeY)});
    case kFileNotFound: return FormatText(LoadStr(770), {fileName, name});
    case kNotLoaded: return LoadErrorText(lastLoadResult, fileName);
    case kOutsideWorkingArea: {
        const double areaX = machine ? machine->GetWorkingAreaXSize() : 0.0;
        const double areaY = machine ? machine->GetWorkingAreaYSize() : 0.0;
        const double areaZ = machine ? machine->GetWorkingAreaZSize() : 0.0;
        // Appended to the X and Y limits that are exceeded, so the reader sees which axis is at
        // fault.
        const std::string error = "\t" + LoadStr(753);
        const double usedY = rotary ? 0.0 : sizeY;
        return FormatText(LoadStr(772), {length(sizeX), length(areaX) + (sizeX > areaX ? error : ""), length(usedY),
                                         length(areaY) + (usedY > areaY ? error : ""),
                                         length(std::fabs(zLevelPenUp - zLevelPenDown)), length(areaZ)});
    }
    case kRoughingLayer: return LoadStr(322);
    case kPathTooLong:
        // Validate refuses lengths from kMaxPathLength on, so the longest accepted length shown is
        // one less.
        return FormatText(LoadStr(779), {fileName, name, static_cast<long long>(fileName.size()),
                                         static_cast<long long>(kMaxPathLength - 1)});
    case kPenDownAbovePenUp: return LoadStr(692);
    default: return {};
    }
}

// --- calculation

int Operation2D::CalculateToolpaths(bool gridOnly)
{
    if (CalculationSuspended.load() || !outlines)
        return 0;
    if (part && part->GetProject() && part->GetProject()->IsCalculating())
        return 0;
    // The projection grid matters only if the outlines follow the part or the grid was asked for
    // by itself.
    const bool gridDue = (gridOnly || relativeToPart) && projectionGrid->IsModified();
    if (cachedCalculation && (gridDue || (toolpath->IsModified() && !gridOnly))) {
        // What a cache file brought in must not shape the new result.
        toolpath = std::make_unique<Toolpath2D>(this, progressObserver);
        projectionGrid->Free();
        projectionGrid->SetModified(true);
        cachedCalculation = false;
    }
    // The condition is tested afresh instead of reusing gridDue, because dropping a cached
    // calculation has just marked the grid modified. The toolpath follows later since it may need
    // these heights.
    if ((gridOnly || relativeToPart) && projectionGrid->IsModified()) {
        if (progressObserver)
            progressObserver->Begin(kProgressZGrid, true);
        SetCalculating(true);
        const int result = CalculateProjectionGrid(0, 100);
        SetCalculating(false);
        if (result != 0) {
            if (progressObserver)
                progressObserver->End();
            return result;
        }
    }
    if (toolpath->IsModified() && !gridOnly) {
        if (progressObserver)
            progressObserver->Begin(kProgressToolpath, true);
        SetCalculating(true);
        const int result = toolpath->Calculate();
        SetCalculating(false);
        if (progressObserver) {
            progressObserver->SetProgress(100);
            progressObserver->End();
        }
        return result;
    }
    return 0;
}

// Finds the angle that one cell of the projection precision covers at the part's radius, then
// shrinks it so that a whole number of steps makes a full turn. With precision 1 and radius 10 the
// cell covers 0.0999 radians, 62.88 to a turn; truncating and adding 1 gives 63 steps of about
// 5.71 degrees.
double Operation2D::GetProjectionAngleStep() const
{
    const double r = PartSegmentTopZ();
    return 360.0 / (static_cast<int>(2.0 * kPi / (2.0 * std::atan(projectionPrecision * 0.5 / r))) + 1);
}

// Converts an arc length at the part's radius into degrees: with radius 10 the circumference is
// 62.83, so a minY of 15.708 is a quarter turn, 90 degrees. A radius of 0 gives 0 and avoids the
// division.
double Operation2D::GetContourMinAngle() const
{
    const double r = PartSegmentTopZ();
    return r > 0.0 ? contourBox.minY / (2.0 * kPi * r) * 360.0 : 0.0;
}

double Operation2D::GetContourMaxAngle() const
{
    const double r = PartSegmentTopZ();
    return r > 0.0 ? contourBox.maxY / (2.0 * kPi * r) * 360.0 : 0.0;
}

void Operation2D::CreateProjectionMatrices()
{
    projectionMatrices.clear();
    const double step = GetProjectionAngleStep();
    // The small addition stops rounding from turning 63 steps into 62.999 and losing one. One more
    // matrix than steps is stored, 64 here, because an outline covering the full turn has a row at
    // both ends.
    const int last = static_cast<int>(360.0 / step + 1e-6);
    projectionMatrices.resize(static_cast<std::size_t>(last) + 1);
    // Row 0 sits at the outline's lowest angle, so matrix i belongs to grid row i with no further
    // offset.
    for (int i = 0; i <= last; ++i)
        projectionMatrices[static_cast<std::size_t>(i)].SetRotationX(step * i + GetContourMinAngle());
}

// Counts grid nodes, not cells, hence the added 1: a width of 10.4 at precision 0.5 gives 20 whole
// cells and 21 nodes. With a rotation axis the Y count is the number of angle steps.
void Operation2D::GetProjectionGridSize(int* xCount, int* yCount) const
{
    *xCount = static_cast<int>(contourBox.SizeX() / projectionPrecision) + 1;
    if (PartUsesRotationAxis())
        *yCount = static_cast<int>((GetContourMaxAngle() - GetContourMinAngle()) / GetProjectionAngleStep()) + 1;
    else
        *yCount = static_cast<int>(contourBox.SizeY() / projectionPrecision) + 1;
}

int Operation2D::CalculateProjectionGrid(int progressFrom, int progressTo)
{
    // Outlines or part may have moved since the boxes were last computed, and the grid is sized
    // and placed by them.
    UpdateContourBoxes();
    // With nothing to project onto, the grid is marked as done, so that the next call does not
    // come back here until something changes.
    if (!relativeToPart || !projectionGrid->IsModified() || part == nullptr || !contourBox.IsValid()) {
        if (progressObserver)
            progressObserver->End();
        projectionGrid->SetModified(false);
        return 0;
    }
    const KxProject* project = part->GetProject();
    const Geometry* mesh = project ? project->GetGeometry() : nullptr;
    const std::int64_t facets = mesh ? mesh->GetNumberOfFacets() : 0;
    const SegmentBox& segment = part->GetSegment();
    const double tz = part->GetTranslationZ();
    ProjectionFacets source(*this, facets);
    ZGridLayout layout;
    layout.cellSizeX = layout.cellSizeY = projectionPrecision;
    layout.mirrorY = false;
    int rows = 0;
    GetProjectionGridSize(&layout.xCount, &rows);

    if (PartUsesRotationAxis()) {
        if (!AllocateFacetFlags(facets))
            return 2;
        CreateProjectionMatrices();
        // Rows along X as in every grid; the angle rows are its columns.
        if (!projectionGrid->Create(layout.xCount, rows))
            return 2;
        OperationZGrid rowGrid(this, 0);
        layout.yCount = 1;
        // These levels leave out the part's Z shift, in step with FacetForProjection, which adds
        // none to turned facets. The flat branch below adds it in both places.
        layout.ambientLevel = layout.lowestZ = layout.partBottom = segment.minZ;
        layout.partTop = segment.maxZ;
        rowGrid.SetUp(layout);
        for (int row = 0; row < rows; ++row) {
            // An outline reaching further than one turn would ask for more rows than there are
            // matrices; this stops it before the index runs past the end.
            if (static_cast<std::size_t>(row) >= projectionMatrices.size())
                throw std::invalid_argument("projection row without a matrix");
            currentMatrix = &projectionMatrices[static_cast<std::size_t>(row)];
            // Row 0 has to come first: it clears the flags of facets outside the outline's X
            // range, and the later rows rely on that.
            firstAngleRow = row == 0;
            // Each row gets an equal share of the progress range: with 0 to 100 and four rows, row
            // 1 reports from 25 to 50.
            const double from = progressFrom + double(progressTo - progressFrom) * row / rows;
            const double to = progressFrom + double(progressTo - progressFrom) * (row + 1) / rows;
            const int result = rowGrid.Fill(source, from, to);
            if (result != 0) {
                currentMatrix = nullptr;
                if (progressObserver)
                    progressObserver->End();
                return result;
            }
            for (int c = 0; c < layout.xCount; ++c)
                projectionGrid->Set(c, row, rowGrid.Get(c, 0));
        }
        currentMatrix = nullptr;
        FreeFacetFlags();
    } else {
        layout.yCount = rows;
        layout.ambientLevel = layout.lowestZ = layout.partBottom = segment.minZ + tz;
        layout.partTop = segment.maxZ + tz;
        projectionGrid->SetUp(layout);
        const int result = projectionGrid->Fill(source, progressFrom, progressTo);
        if (result != 0) {
            if (progressObserver)
                progressObserver->End();
            return result == 2 ? 1 : result;
        }
    }
    if (progressObserver)
        progressObserver->End();
    projectionGrid->SetModified(false);
    return 0;
}

// Returns false for facets that cannot affect the grid, and otherwise places the facet so that the
// contour box's lower X edge is at 0. A set currentMatrix selects the rotary way, a null one the
// flat way.
bool Operation2D::FacetForProjection(std::int64_t index, Facet& facet)
{
    if (part == nullptr)
        return false;
    double tx = 0.0, ty = 0.0, tz = 0.0;
    part->GetTranslation(&tx, &ty, &tz);
    const KxProject* project = part->GetProject();
    const bool skipBackfaces = project && project->GetSkipBackfaces();
    const BoundingBox& box = mirroredContourBox;
    if (currentMatrix) {
        if (!facetFlags.Get(index))
            return false;
        if (firstAngleRow) {
            // Turning about the X axis leaves X unchanged, so a facet wholly to one side of the
            // outline here is outside for every angle. Its flag is cleared and the later rows skip
            // it at once.
            part->GetTransformedFacet(index, facet);
            const double low = box.minX - tx;
            const double high = box.maxX - tx;
            bool allLeft = true, allRight = true;
            for (const Point3D& v : facet.vertex) {
                allLeft = allLeft && v.x < low;
                allRight = allRight && v.x > high;
            }
            if (allLeft || allRight) {
                facetFlags.Set(index, false);
                return false;
            }
        } else {
            part->GetTransformedFacetNormal(index, facet);
        }
        // The normal is turned first and on its own, so a facet facing away at this angle is
        // dropped before its vertices are turned.
        Point3D normal = facet.normal;
        currentMatrix->Transform(normal);
        if (skipBackfaces && normal.z < 0.0)
            return false;
        part->GetTransformedFacet(index, facet);
        currentMatrix->TransformFacet(facet, true);
        // Each angle row takes the heights within half a cell either side of
        // its angle, as a flat grid's node does across its cell.
        facet.Translate(tx - box.minX, ty, 0.0);
        return true;
    }
    if (skipBackfaces) {
        part->GetTransformedFacetNormal(index, facet);
        if (facet.normal.z < 0.0)
            return false;
    }
    part->GetTransformedFacet(index, facet);
    // Inverse milling widens the accepted range by 1 on each side of the box.
    const double margin = part->GetInverseMilling() ? 1.0 : 0.0;
    double minX = facet.vertex[0].x, maxX = minX, minY = facet.vertex[0].y, maxY = minY;
    for (const Point3D& v : facet.vertex) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    // The box includes the part's shift while the facet does not, so the shift is taken off the
    // box: with a lower edge of 20, a shift of 5 and no margin, facets ending below 15 are
    // dropped.
    if (maxX < box.minX - tx - margin || minX > box.maxX - tx + margin || maxY < box.minY - ty - margin ||
        minY > box.maxY - ty + margin)
        return false;
    // Moves the facet from part coordinates to the grid's own: with the same 20 and 5, a vertex at
    // X 15 lands at 15 + 5 - 20 = 0, the grid's first node.
    facet.Translate(tx - box.minX, ty - box.minY, tz);
    return true;
}

} // namespace kx
