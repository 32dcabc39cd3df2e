#include "model/OperationBitmap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "calc/OperationZGrid.h"
#include "common/Picture.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "model/KxProject.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr unsigned kNoPictureText = 493;
constexpr unsigned kLoadErrorCaption = 496;
constexpr unsigned kCylinderText = 505;
constexpr unsigned kTurningPartText = 31912;
constexpr double kGreyScale = 1.0 / 255.0;

bool IsNoFile(const std::string& path) { return path.empty() || path == "<none>"; }

// Calls run(c, end) for each stretch [c, end) of a row's `width` pixels
// that `same(c, k)` holds together: pixel k belongs with the stretch's first
// pixel c. The wrapped relief is made, and counted, run by run.
template <class Same, class Run>
void ForEachRun(int width, Same same, Run run)
{
    for (int c = 0; c < width;) {
        int end = c + 1;
        while (end < width && same(c, end))
            ++end;
        run(c, end);
        c = end;
    }
}

int ToLoadResult(PictureLoadResult result)
{
    switch (result) {
    case PictureLoad_OK: return BitmapLoaded;
    case PictureLoad_NotSupported:
    case PictureLoad_InvalidPicture: return BitmapTypeNotSupported;
    case PictureLoad_ReadFailed: return BitmapInvalidFormat;
    case PictureLoad_OutOfMemory: return BitmapOutOfMemory;
    case PictureLoad_EmptyFile: return BitmapEmptyFile;
    case PictureLoad_NotFound: return BitmapNotFound;
    default: return BitmapCannotOpen;
    }
}

} // namespace

OperationBitmap::OperationBitmap(const char* name_, Part* part_, Cutter* cutter_)
    : Operation(name_, part_, cutter_, OperationKind_Bitmap)
{
    segmentMethod = 3;
    displayRelativeSegmentValues = true;
    bordersizeMethod = 0;
    borderStartX = borderStartY = borderEndX = borderEndY = 0.0;
}

OperationBitmap::~OperationBitmap() = default;

std::string OperationBitmap::GetValidationMessage(int code) const
{
    if (code == kNoPicture)
        return LoadStr(kNoPictureText);
    if (code == kCylinderNotPositive)
        return LoadStr(kCylinderText);
    if (code == kReliefNotWrappable)
        return LoadStr(kTurningPartText);
    return Operation::GetValidationMessage(code);
}

// --- the picture

void OperationBitmap::DropPicture()
{
    width = height = 0;
    xBitmapSize = yBitmapSize = 0.0;
    bitmapDPI = -1;
    fileResolution = -1;
    SetSegmentValues(3, 0, 0, 0, 0, 0, 0, 0, 0);
    ApplyZLevelsToSegment();
    greyData = std::vector<std::uint8_t>();
}

int OperationBitmap::LoadBitmap(const std::string& path)
{
    int code = BitmapLoaded;
    IProgressObserver* progress = part ? part->GetProgressObserver() : nullptr;
    if (IsNoFile(path)) {
        bitmapFileName.clear();
        code = BitmapNoFile;
    } else {
        if (progress) {
            progress->Begin(kProgressLoadBitmap, false);
            progress->SetMessage(kMessageReadBitmap, path, "");
            progress->SetProgress(0);
        }
        CPicture picture;
        code = ToLoadResult(picture.LoadFromFile(path));
        if (progress)
            progress->SetProgress(22);
        if (code == BitmapLoaded) {
            bitmapFileName = path;
            width = picture.GetWidth();
            height = picture.GetHeight();
            fileResolution = picture.GetResolutionX() > 0   ? picture.GetResolutionX()
                             : picture.GetResolutionY() > 0 ? picture.GetResolutionY()
                                                            : 300;
            if (bitmapDPI < 0)
                bitmapDPI = fileResolution;
            try {
                greyData.assign(std::size_t(width) * std::size_t(height), 0);
            } catch (const std::bad_alloc&) {
                code = BitmapOutOfMemory;
            }
        }
        if (code == BitmapLoaded) {
            if (progress)
                progress->SetProgress(24);
            int reported = 24;
            for (int y = 0; y < height; ++y) {
                picture.GetRowGrey(y, greyData.data() + std::size_t(y) * std::size_t(width));
                const int percent = 25 + static_cast<int>(74.0 * (y + 1) / height);
                if (progress && percent != reported)
                    progress->SetProgress(reported = percent);
            }
            UpdateBitmapSize();
        }
    }
    if (code != BitmapLoaded && !greyData.empty())
        DropPicture();
    if (progress && code != BitmapNoFile)
        progress->End();
    lastLoadResult = code;
    return code;
}

std::string OperationBitmap::LoadErrorText(int code, const std::string& path)
{
    unsigned text = 0;
    switch (code) {
    case BitmapNotFound: text = 497; break;
    case BitmapCannotOpen: text = 498; break;
    case BitmapInvalidFormat: text = 499; break;
    case BitmapEmptyFile: text = 500; break;
    case BitmapTypeNotSupported: text = 501; break;
    case BitmapOutOfMemory: text = 502; break;
    default: return {};
    }
    return LoadStr(text) + (IsNoFile(path) ? std::string() : KxProject::FileNamedMessage(path));
}

std::string OperationBitmap::LoadErrorCaption()
{
    return LoadStr(kLoadErrorCaption);
}

void OperationBitmap::ShowLoadError(int code, const std::string& path)
{
    if (const std::string text = LoadErrorText(code, path); !text.empty())
        ShowMessage(text, LoadErrorCaption(), kMsgOk | kMsgIconWarning);
}

bool OperationBitmap::BrowseBitmapFile(const std::string& path)
{
    // Asking for a file is the dialog's: the core loads what it is given.
    if (path.empty())
        return false;
    const int code = LoadBitmap(path);
    if (code != BitmapLoaded && code != BitmapNoFile) {
        ShowLoadError(code, path);
        return false;
    }
    Validate();
    return true;
}

int OperationBitmap::ReloadBitmap()
{
    const int code = LoadBitmap(bitmapFileName);
    if (code != BitmapLoaded && code != BitmapNoFile)
        ShowLoadError(code, bitmapFileName);
    return code;
}

bool OperationBitmap::GetGreyValue(int x, int y, double* grey) const
{
    if (!IsBitmapLoaded() || x < 0 || y < 0 || x >= width || y >= height)
        return false;
    *grey = greyData[std::size_t(y) * std::size_t(width) + std::size_t(x)] * kGreyScale;
    return true;
}

// --- parameters

void OperationBitmap::InvalidateAndResize(bool resize)
{
    SetChanged(0);
    Invalidate(kInvalidateZGrid | kInvalidateToolpath | kInvalidateSimulation);
    if (resize)
        UpdateBitmapSize();
}

void OperationBitmap::SetBitmapDimensionsType(int type)
{
    if (type == bitmapDimensionsType)
        return;
    bitmapDimensionsType = type;
    InvalidateAndResize(true);
}

void OperationBitmap::SetPrecisionFactors(int x, int y)
{
    if (x == xPrecisionFactor && y == yPrecisionFactor)
        return;
    xPrecisionFactor = x;
    yPrecisionFactor = y;
    InvalidateAndResize(true);
}

void OperationBitmap::SetBitmapSize(double x, double y)
{
    if (x == xBitmapSize && y == yBitmapSize)
        return;
    xBitmapSize = x;
    yBitmapSize = y;
    InvalidateAndResize(true);
}

void OperationBitmap::SetBitmapDPI(int dpi)
{
    if (dpi == bitmapDPI)
        return;
    bitmapDPI = dpi;
    InvalidateAndResize(true);
}

void OperationBitmap::SetTranslation(double x, double y)
{
    if (x == xTranslation && y == yTranslation)
        return;
    xTranslation = x;
    yTranslation = y;
    InvalidateAndResize(true);
}

void OperationBitmap::SetZLevels(double white, double black)
{
    if (white == zLevelWhite && black == zLevelBlack)
        return;
    zLevelWhite = white;
    zLevelBlack = black;
    // The segment's heights are the levels' whatever the segment method: a
    // segment set before the levels would otherwise keep heights that no
    // save and open gives back.
    ApplyZLevelsToSegment();
    InvalidateAndResize(true);
}

void OperationBitmap::SetProjectionPrecision(double precision)
{
    if (std::fabs(precision - projectionPrecision) <= 5e-4)
        return;
    projectionPrecision = precision;
    InvalidateAndResize(true);
}

void OperationBitmap::SetRelativeToPart(bool relative)
{
    if (relative == relativeToPart)
        return;
    relativeToPart = relative;
    InvalidateAndResize(false);
}

void OperationBitmap::SetKeepAspectRatio(bool keep)
{
    keepAspectRatio = keep;
    InvalidateSimulation();
}

void OperationBitmap::SetBitmapAmbientLevel(int method, double level)
{
    if (method != bitmapAmbientlevelMethod) {
        bitmapAmbientlevelMethod = method;
        bitmapAmbientlevel = 0.0;
        SetChanged(0);
    }
    // A switch to the custom level takes the level given with it, or a
    // project file's custom level would always read back as 0.
    if (method == 2 && level != bitmapAmbientlevel) {
        bitmapAmbientlevel = level;
        SetChanged(0);
    }
}

// --- size, segment and heights

int OperationBitmap::ResolutionForSize() const
{
    // A resolution below 1 (never set, or read so from a project file) would
    // divide the size by zero or turn it over: the file's resolution stands
    // in for it.
    if (bitmapDPI >= 1)
        return bitmapDPI;
    return fileResolution >= 1 ? fileResolution : 300;
}

void OperationBitmap::UpdateBitmapSize()
{
    bitmapBox = BoundingBox();
    if (!IsBitmapLoaded())
        return;
    const double p = GetPrecision();
    auto fromFactor = [p](int pixels, int factor, double current) {
        if (factor > 0)
            return pixels * p * factor;
        if (factor < 0)
            return pixels * p / -factor;
        return current;
    };
    const bool byResolution =
        bitmapDimensionsType == 2 || (bitmapDimensionsType == 3 && (xBitmapSize == 0.0 || yBitmapSize == 0.0));
    if (bitmapDimensionsType == 0) {
        xBitmapSize = width * p;
        yBitmapSize = height * p;
    } else if (bitmapDimensionsType == 1) {
        xBitmapSize = fromFactor(width, xPrecisionFactor, xBitmapSize);
        yBitmapSize = fromFactor(height, yPrecisionFactor, yBitmapSize);
    } else if (byResolution) {
        const double dpi = ResolutionForSize();
        xBitmapSize = width / dpi * 25.4;
        yBitmapSize = height / dpi * 25.4;
    }
    const double low = std::min(zLevelWhite, zLevelBlack);
    const double high = std::max(zLevelWhite, zLevelBlack);
    bitmapBox.SetMinMax(0, 0, low, xBitmapSize, yBitmapSize, high);
    bitmapBox.Translate(xTranslation, yTranslation, 0);

    if (segmentMethod == 3) {
        segment.SetBox(bitmapBox);
        const double r = GetCylinderRadius();
        if (PartUsesRotationAxis() && r > 0.0 && std::fabs(r) >= 1e-4) {
            constexpr double kDegrees = 180.0 / 3.14159265358979323846;
            segment.minAngle = yTranslation / r * kDegrees;
            segment.maxAngle = (yTranslation + yBitmapSize) / r * kDegrees;
        } else {
            segment.minAngle = segment.maxAngle = 0.0;
        }
    }
    if (relativeToPart && (segmentMethod == 0 || segmentMethod == 3) && part) {
        const BoundingBox partBox = part->GetPartBox();
        const double tz = part->GetTranslationZ();
        segment.minZ = partBox.minZ + tz;
        segment.maxZ = partBox.maxZ + tz;
        if (low < 0)
            segment.minZ += low;
        if (high > 0)
            segment.maxZ = high + tz + partBox.maxZ;
    }
}

void OperationBitmap::ApplyZLevelsToSegment(SegmentBox* box)
{
    if (relativeToPart)
        return;
    SegmentBox& target = box ? *box : segment;
    target.minZ = std::min(zLevelWhite, zLevelBlack);
    target.maxZ = std::max(zLevelWhite, zLevelBlack);
    // On a rotation axis the Y range of a custom or freeform segment is what
    // its heights sweep, as reading the segment back makes it.
    if (PartUsesRotationAxis() && (segmentMethod == 1 || segmentMethod == 2))
        target.SetFrom(SegmentBox(target), true);
}

void OperationBitmap::ResetSegment()
{
    ResetSegmentToPart();
    ApplyZLevelsToSegment();
}

bool OperationBitmap::SetSegment(int method, const FreeformSegment* record, bool force)
{
    const bool changed = Operation::SetSegment(method, record, force);
    if (changed && part)
        segment.Translate(part->GetTranslationX(), part->GetTranslationY(), part->GetTranslationZ());
    ApplyZLevelsToSegment();
    UpdateBitmapSize();
    return changed;
}

double OperationBitmap::GetCylinderRadius() const
{
    if (!relativeToPart)
        return std::min(zLevelWhite, zLevelBlack) - (part ? part->GetTranslationZ() : 0.0);
    const double top = part ? part->GetPartBox().maxZ : 0.0;
    const double high = std::max(zLevelWhite, zLevelBlack);
    return high > 0 ? top + high : top;
}

void OperationBitmap::GetPartZRange(double* bottom, double* top) const
{
    const double shift = relativeToPart || !part ? 0.0 : part->GetTranslationZ();
    *bottom = std::min(zLevelWhite, zLevelBlack) - shift;
    *top = std::max(zLevelWhite, zLevelBlack) - shift;
}

double OperationBitmap::GetAmbientLevel() const
{
    // The grids of the part's mesh under a relief take the 3D operation's
    // level, asked for by name.
    if (relativeToPart)
        return 0.0;
    double level = 0.0;
    const KxProject* project = part ? part->GetProject() : nullptr;
    if (part && project && project->IsGeometryLoaded()) {
        level = part->GetAmbientLevelZ();
    } else if (part) {
        switch (part->GetAmbientLevelMethod()) {
        case 0: level = segment.minZ - part->GetTranslationZ(); break;
        case 1: level = segment.maxZ - part->GetTranslationZ(); break;
        case 2: level = part->GetAmbientLevelZ(); break;
        default: break;
        }
    }
    return std::max(GetLowestToolZ(false), level);
}

int OperationBitmap::Validate()
{
    int code = Operation::Validate();
    constexpr int kNoGeometry = 25;
    if (code == kNoGeometry && part && part->AreAllOperationsBitmap())
        code = 0;
    if (!IsBitmapLoaded() && part && !part->AreAllOperationsBitmap())
        code = kNoPicture;
    if (PartUsesRotationAxis()) {
        const double r = GetCylinderRadius();
        if (r < 0.0 || std::fabs(r) < 1e-4)
            code = kCylinderNotPositive;
    }
    // On the rotation axis the relief is wrapped round its own cylinder. One
    // standing on the part's mesh would need the mesh's distance from the
    // axis under every pixel, and a tilted one the tilt of the wrapped
    // triangles, which no path gives.
    if (code == 0 && PartUsesRotationAxis() &&
        (relativeToPart || PartUses5thAxis()))
        code = kReliefNotWrappable;
    validationResult = code;
    return code;
}

void OperationBitmap::CopyFrom(const Operation_Base& base)
{
    if (&base == this)
        return;
    Operation::CopyFrom(base);
    const auto* other = dynamic_cast<const OperationBitmap*>(&base);
    if (other == nullptr)
        return;
    bitmapBox = other->bitmapBox;
    width = other->width;
    height = other->height;
    bitmapDPI = other->bitmapDPI;
    fileResolution = other->fileResolution;
    bitmapDimensionsType = other->bitmapDimensionsType;
    xPrecisionFactor = other->xPrecisionFactor;
    yPrecisionFactor = other->yPrecisionFactor;
    xBitmapSize = other->xBitmapSize;
    yBitmapSize = other->yBitmapSize;
    xTranslation = other->xTranslation;
    yTranslation = other->yTranslation;
    zLevelWhite = other->zLevelWhite;
    zLevelBlack = other->zLevelBlack;
    relativeToPart = other->relativeToPart;
    projectionPrecision = other->projectionPrecision;
    bitmapAmbientlevelMethod = other->bitmapAmbientlevelMethod;
    bitmapAmbientlevel = other->bitmapAmbientlevel;
    if (!IsNoFile(other->bitmapFileName))
        BrowseBitmapFile(other->bitmapFileName);
    keepAspectRatio = other->keepAspectRatio;
}

// --- the relief as triangles

double OperationBitmap::GreyToZ(std::uint8_t grey) const
{
    double z = zLevelBlack + grey * kGreyScale * (zLevelWhite - zLevelBlack);
    if (!relativeToPart && part)
        z -= part->GetTranslationZ();
    return z;
}

std::int64_t OperationBitmap::GetFacetCount() const
{
    return std::int64_t(width) * std::int64_t(height) * 2;
}

void OperationBitmap::PrepareFacets()
{
    facetPixelWidth = GetPixelWidth();
    facetPixelHeight = GetPixelHeight();
    facetShiftX = xTranslation - (part ? part->GetTranslationX() : 0.0);
    facetShiftY = yTranslation - (part ? part->GetTranslationY() : 0.0);
    facetZBlack = GreyToZ(0);
    facetZScale = (zLevelWhite - zLevelBlack) * kGreyScale;
    GetSegmentBox(facetSegment);
    runExtension = -1.0;
}

bool OperationBitmap::GetFacet(std::int64_t index, Facet& facet, int& merged, bool keepFrame)
{
    merged = 0;
    const std::int64_t pixel = index / 2;
    const int c = static_cast<int>(pixel % width);
    const int r = static_cast<int>(pixel / width);
    const double pw = facetPixelWidth;
    const double ph = facetPixelHeight;
    // The picture's first row lies at the largest Y, as the picture is seen.
    const double y0 = (height - 1 - r) * ph + facetShiftY;
    const double y1 = y0 + ph;
    const double x0 = c * pw + facetShiftX;
    const SegmentBox& box = facetSegment;
    auto inSegment = [&](double left, double right) {
        return right >= box.minX && left <= box.maxX && y1 >= box.minY && y0 <= box.maxY;
    };
    const std::uint8_t* row = GetGreyRow(r);
    const std::uint8_t grey = row[c];
    int run = 1;
    if (index % 2 == 0) {
        if (!inSegment(x0, x0 + pw)) {
            runExtension = -1.0;
            return false;
        }
        while (c + run < width && row[c + run] == grey && inSegment(x0 + run * pw, x0 + (run + 1) * pw))
            ++run;
        runExtension = (run - 1) * pw;
        facet.vertex[0] = Point3D(x0, y1, 0);
        facet.vertex[1] = Point3D(x0 + pw + runExtension, y1, 0);
        facet.vertex[2] = Point3D(x0, y0, 0);
    } else {
        if (runExtension < 0.0)
            return false;
        const double right = x0 + pw + runExtension;
        facet.vertex[0] = Point3D(right, y0, 0);
        facet.vertex[1] = Point3D(x0, y0, 0);
        facet.vertex[2] = Point3D(right, y1, 0);
        merged = static_cast<int>(std::lround(runExtension / pw)) * 2;
        runExtension = -1.0;
    }
    const double z = FacetZ(grey);
    for (Point3D& v : facet.vertex)
        v.z = z;
    if (usesStrategyAngle && !keepFrame)
        TurnToStrategyFrame(facet);
    facet.Translate(gridOriginX - raySpiralOffset, gridOriginY, 0.0);
    return true;
}

void OperationBitmap::CollectRuns(const Point2D* quad, std::vector<ReliefRun>& runs) const
{
    runs.clear();
    const double pw = facetPixelWidth;
    const double ph = facetPixelHeight;
    if (!IsBitmapLoaded() || pw <= 0.0 || ph <= 0.0)
        return;
    double low = quad[0].y, high = quad[0].y;
    for (int k = 1; k < 4; ++k) {
        low = std::min(low, quad[k].y);
        high = std::max(high, quad[k].y);
    }
    // Bands from the bottom of the picture: band b holds row height - 1 - b.
    const int firstBand = std::max(static_cast<int>(std::floor((low - facetShiftY) / ph)), 0);
    const int lastBand = std::min(static_cast<int>(std::floor((high - facetShiftY) / ph)), height - 1);
    for (int band = firstBand; band <= lastBand; ++band) {
        const double y0 = band * ph + facetShiftY;
        const double y1 = y0 + ph;
        // The quadrilateral's X extent within the band: its edges clipped to it.
        double left = std::numeric_limits<double>::max();
        double right = std::numeric_limits<double>::lowest();
        for (int k = 0; k < 4; ++k) {
            const Point2D& a = quad[k];
            const Point2D& b = quad[(k + 1) % 4];
            double t0 = 0.0, t1 = 1.0;
            const double dy = b.y - a.y;
            if (dy == 0.0) {
                if (a.y < y0 || a.y > y1)
                    continue;
            } else {
                double ta = (y0 - a.y) / dy, tb = (y1 - a.y) / dy;
                if (ta > tb)
                    std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                if (t0 > t1)
                    continue;
            }
            for (const double t : {t0, t1}) {
                const double x = a.x + t * (b.x - a.x);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left > right)
            continue;
        const int first = std::max(static_cast<int>(std::floor((left - facetShiftX) / pw)), 0);
        const int last = std::min(static_cast<int>(std::floor((right - facetShiftX) / pw)), width - 1);
        const std::uint8_t* row = GetGreyRow(height - 1 - band);
        for (int c = first; c <= last;) {
            int end = c + 1;
            while (end <= last && row[end] == row[c])
                ++end;
            runs.push_back({c * pw + facetShiftX, end * pw + facetShiftX, y0, y1, FacetZ(row[c])});
            c = end;
        }
    }
}

double OperationBitmap::WrapChords(double chordError) const
{
    const double radius = GetCylinderRadius();
    const double ph = GetPixelHeight();
    if (!IsBitmapLoaded() || radius <= 0.0 || GetPixelWidth() <= 0.0 || ph <= 0.0)
        return 0.0;
    const double farthest = std::max(std::fabs(GreyToZ(0)), std::fabs(GreyToZ(255)));
    // Chords of a band no longer than keeps them within chordError of the
    // farthest cylinder: every band is cut alike, so that the walls between
    // bands meet the patches at their corners.
    const double longest = chordError < farthest ? 2.0 * std::acos(1.0 - chordError / farthest) : 0.5 * kPi;
    return std::max(1.0, std::ceil(ph / radius / longest));
}

std::int64_t OperationBitmap::CountWrappedFacets(double chordError) const
{
    const double chords = WrapChords(chordError);
    if (chords == 0.0)
        return 0;
    // Counted as WrapRelief makes them: a patch per run and a wall between
    // runs, each of two triangles per chord (one where the wall's inner edge
    // lies on the axis); the two end walls reach the axis; a side wall per
    // stretch whose grey differs from the row before, of two triangles.
    // Summed in double, exact far beyond any count memory could hold.
    double count = 0.0;
    for (int b = 0; b < height; ++b) {
        const std::uint8_t* row = GetGreyRow(height - 1 - b);
        const std::uint8_t* before = b > 0 ? GetGreyRow(height - b) : nullptr;
        double perChord = 2.0;
        ForEachRun(width, [row](int c, int k) { return row[k] == row[c]; }, [&](int c, int end) {
            perChord += 2.0;
            if (end < width)
                perChord += GreyToZ(row[c]) == 0.0 ? 1.0 : 2.0;
        });
        count += perChord * chords;
        ForEachRun(
            width, [row, before](int c, int k) { return row[k] == row[c] && (!before || before[k] == before[c]); },
            [&](int c, int) {
                if (!before || before[c] != row[c])
                    count += 2.0;
            });
    }
    const std::uint8_t* first = GetGreyRow(0);
    ForEachRun(width, [first](int c, int k) { return first[k] == first[c]; }, [&](int, int) { count += 2.0; });
    constexpr double kSaturated = 9.2e18;
    return count >= kSaturated ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(count);
}

void OperationBitmap::WrapRelief(double chordError, std::vector<Facet>& facets) const
{
    facets.clear();
    const double radius = GetCylinderRadius();
    const double pw = GetPixelWidth();
    const double ph = GetPixelHeight();
    const double chordCount = WrapChords(chordError);
    if (chordCount == 0.0)
        return;
    // Made in one piece: grown by doubling, a large relief would need half
    // as much again while it is copied. One beyond what a list or an int of
    // chords holds could never be made.
    const std::int64_t count = CountWrappedFacets(chordError);
    if (chordCount > std::numeric_limits<int>::max() || static_cast<std::uint64_t>(count) > facets.max_size())
        throw std::bad_alloc();
    facets.reserve(static_cast<std::size_t>(count));
    const double shiftX = xTranslation - (part ? part->GetTranslationX() : 0.0);
    const double band = ph / radius;
    const int chords = static_cast<int>(chordCount);
    const double chordAngle = band / chords;
    auto at = [](double x, double rho, double angle) {
        return Point3D(x, rho * std::sin(angle), rho * std::cos(angle));
    };
    auto triangle = [&facets](const Point3D& a, const Point3D& b, const Point3D& c) {
        Facet f;
        f.vertex[0] = a;
        f.vertex[1] = b;
        f.vertex[2] = c;
        f.ComputeNormal(true);
        facets.push_back(f);
    };
    // A quadrilateral, a triangle where its first two corners meet on the
    // axis.
    auto quad = [&](const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d, bool pointed = false) {
        if (!pointed)
            triangle(a, b, c);
        triangle(a, c, d);
    };
    // Over band b (the picture's last row is band 0, at the smallest angle).
    auto bandAngle = [&](int b, int chord) { return (b * ph + yTranslation) / radius + chord * chordAngle; };
    auto patch = [&](int b, double x0, double x1, double rho) {
        for (int k = 0; k < chords; ++k) {
            const double a0 = bandAngle(b, k), a1 = bandAngle(b, k + 1);
            quad(at(x0, rho, a0), at(x1, rho, a0), at(x1, rho, a1), at(x0, rho, a1));
        }
    };
    auto endWall = [&](int b, double x, double inner, double outer) {
        for (int k = 0; k < chords; ++k) {
            const double a0 = bandAngle(b, k), a1 = bandAngle(b, k + 1);
            quad(at(x, inner, a0), at(x, inner, a1), at(x, outer, a1), at(x, outer, a0), inner == 0.0);
        }
    };
    auto sideWall = [&](double angle, double x0, double x1, double inner, double outer) {
        quad(at(x0, inner, angle), at(x1, inner, angle), at(x1, outer, angle), at(x0, outer, angle));
    };
    auto rho = [this](std::uint8_t grey) { return GreyToZ(grey); };
    for (int b = 0; b < height; ++b) {
        const std::uint8_t* row = GetGreyRow(height - 1 - b);
        // The row's runs of one grey, and the walls where the grey changes
        // and at its two ends.
        endWall(b, shiftX, 0.0, rho(row[0]));
        endWall(b, shiftX + width * pw, 0.0, rho(row[width - 1]));
        ForEachRun(width, [row](int c, int k) { return row[k] == row[c]; }, [&](int c, int end) {
            patch(b, shiftX + c * pw, shiftX + end * pw, rho(row[c]));
            if (end < width)
                endWall(b, shiftX + end * pw, rho(row[c]), rho(row[end]));
        });
        // The wall at the band's lower angle: down to the axis at the
        // picture's edge, else between this row and the one before.
        const std::uint8_t* before = b > 0 ? GetGreyRow(height - b) : nullptr;
        auto lowerOf = [&](int c) { return before ? rho(before[c]) : 0.0; };
        ForEachRun(
            width, [row, before](int c, int k) { return row[k] == row[c] && (!before || before[k] == before[c]); },
            [&](int c, int end) {
                if (!before || before[c] != row[c])
                    sideWall(bandAngle(b, 0), shiftX + c * pw, shiftX + end * pw, lowerOf(c), rho(row[c]));
            });
    }
    // The wall at the picture's first row, the largest angle, down to the axis.
    const std::uint8_t* first = GetGreyRow(0);
    ForEachRun(width, [first](int c, int k) { return first[k] == first[c]; }, [&](int c, int end) {
        sideWall(bandAngle(height, 0), shiftX + c * pw, shiftX + end * pw, 0.0, rho(first[c]));
    });
}

} // namespace kx
