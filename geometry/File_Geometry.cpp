/*
 * Shared plumbing for the mesh and drawing file formats: throttled progress, opening and size
 * checks, unit and placement conversion, number formatting and the record of where reading
 * stopped. A mesh reader resets the stop record, opens the file, begins progress and passes
 * vertices through the import conversion. A writer hands its record loop to one routine that
 * opens, commits or discards the output. The part's placement is captured at construction and
 * applied only while writing. Drawing files share only a small base whose write is refused.
 */
#include "geometry/File_Geometry.h"

#include "common/Texts.h"
#include "common/Tolerance.h"
#include "geometry/Geometry.h"
#include "geometry/GeometryStrings.h"
#include "geometry/GeometryTextReader.h"
#include "geometry/TransformationMatrix.h"
#include "common/ProgressObserver.h"

#include <charconv>
#include <utility>

namespace kx {

namespace {
// Stateless, so one object serves every reader and writer on any thread.
Observer_NoProgress silentObserver;

constexpr double kMillimetresPerInch = 25.4;
constexpr double kInchesPerMillimetre = 0.03937007874015748;
} // namespace

// A null observer is replaced by the silent one, so observer_ is never null and no later call has
// to test it.
ProgressReporter::ProgressReporter(IProgressObserver* observer)
    : observer_(observer ? observer : &silentObserver)
{
}

bool ProgressReporter::Report(int percent)
{
    // A repeated or smaller value returns true without asking the observer, so a cancel is noticed
    // only when the percentage next grows. last_ starts at -1, which lets 0 through.
    if (percent <= last_)
        return true;
    last_ = percent;
    return observer_->SetProgress(percent);
}

bool ProgressReporter::ReportFraction(double index, double total)
{
    // The cast drops the fraction: record 2 of 3 reports 66.
    return Report(static_cast<int>(Percentage(static_cast<float>(index), static_cast<float>(total))));
}

void ProgressReporter::Finish()
{
    // Raising last_ first makes later Report calls up to 100 silent. The observer's answer is
    // ignored, so a cancel arriving here does not change the result.
    last_ = 100;
    observer_->SetProgress(100);
}

File_Geometry::File_Geometry(std::string path, const PartPlacement* part)
    : FileBase(std::move(path)), typeCode_(kTypeNotRecognised), formatName_("UNKNOWN")
{
    if (part) {
        // Only the matrix's address is kept, so the part's matrix must outlive this object, while
        // the translation is copied now and does not follow later changes.
        placement_ = &part->GetTransformation();
        part->GetTranslation(&translationX_, &translationY_, &translationZ_);
    }
}

File_Geometry::~File_Geometry() = default;

std::int32_t File_Geometry::GetFileType(const std::string& path)
{
    const std::size_t point = path.rfind('.');
    if (point == std::string::npos)
        return kFileKindOther;
    const std::string_view extension = std::string_view(path).substr(point + 1);
    if (EqualsNoCase(extension, "stl"))
        return kFileKindSTL;
    if (EqualsNoCase(extension, "dxf"))
        return kFileKindDXF;
    if (EqualsNoCase(extension, "wrl"))
        return kFileKindVRML;
    if (EqualsNoCase(extension, "ps") || EqualsNoCase(extension, "eps") || EqualsNoCase(extension, "ai"))
        return kFileKindPostScript;
    return kFileKindOther;
}

std::string File_Geometry::GetStopMessage() const
{
    if (stopReason_.empty())
        return {};
    // A line takes precedence over a byte position when both were set; the position is shown only
    // when the line is 0.
    if (stopLine_ > 0)
        return FormatText(LoadStr(kStrGeoStopAtLine), {GetFilePath(), stopLine_, stopReason_});
    if (stopPosition_ > 0)
        return FormatText(LoadStr(kStrGeoStopAtByte), {GetFilePath(), static_cast<long long>(stopPosition_), stopReason_});
    return FormatText(LoadStr(kStrGeoStopInFile), {GetFilePath(), stopReason_});
}

void File_Geometry::ResetStop()
{
    stopLine_ = 0;
    stopPosition_ = 0;
    stopReason_.clear();
}

void File_Geometry::SetStop(std::int32_t line, std::int64_t position, std::string reason)
{
    stopLine_ = line;
    stopPosition_ = position;
    stopReason_ = std::move(reason);
}

void File_Geometry::TakeStopFrom(const File_Geometry& inner)
{
    stopLine_ = inner.stopLine_;
    stopPosition_ = inner.stopPosition_;
    stopReason_ = inner.stopReason_;
}

std::int32_t File_Geometry::OpenForReading(std::int32_t tooLarge)
{
    // Binary even for the text formats: the word reader takes every line end
    // itself and counts lines, and positions are true byte offsets.
    if (!OpenReadBinary())
        return kGeometryReadCannotOpen;
    const std::uint64_t size = GetLength();
    // Stored before the check, so the size is known even for a refused file. On success the file
    // stays open and the caller must close it.
    fileSize_ = static_cast<std::int64_t>(size);
    if (size >= kGeometryFileSizeLimit || size == 0) {
        Close();
        return size == 0 ? kGeometryReadNoData : tooLarge;
    }
    return kGeometryReadDone;
}

void File_Geometry::BeginReading(ProgressReporter& progress, const std::string& path)
{
    progress.Observer().Begin(kProgressLoadGeometry, false);
    progress.Observer().SetMessage(kMessageReadGeometry, path, {});
}

void File_Geometry::PrepareVertex(double& x, double& y, double& z, bool inches) const
{
    // Scaling comes first because the transformation then works on millimetres; the other way
    // round its translation would be multiplied by 25.4 too.
    if (inches) {
        x *= kMillimetresPerInch;
        y *= kMillimetresPerInch;
        z *= kMillimetresPerInch;
    }
    if (importTransformation_)
        importTransformation_->Transform(x, y, z);
}

std::int32_t File_Geometry::WriteRecords(IProgressObserver* observer,
                                         const std::function<bool(ProgressReporter&)>& records)
{
    // Binary: every format prescribes single line feeds.
    if (!OpenWriteBinary())
        return kGeometryWriteFailed;
    ProgressReporter progress(observer);
    progress.Observer().Begin(kProgressSaveGeometry, false);
    progress.Observer().SetMessage(kMessageWriteGeometry, GetFilePath(), {});
    try {
        // The callback has two ways to stop: returning false means cancelled, throwing FileError
        // means failed. Close stands inside the try so that a FileError from it also ends in
        // Discard.
        if (!records(progress)) {
            Discard();
            return kGeometryWriteCancelled;
        }
        Close();
    } catch (const FileError&) {
        Discard();
        progress.Observer().End();
        return kGeometryWriteFailed;
    }
    progress.Finish();
    return kGeometryWriteDone;
}

void File_Geometry::PlaceFacet(Facet& facet, bool inches, bool placed) const
{
    if (placed) {
        if (placement_)
            placement_->TransformFacet(facet, true);
        facet.Translate(translationX_, translationY_, translationZ_);
    }
    // Inches come last because the translation is in millimetres: x = 10 moved by 15.4 gives 25.4,
    // written as 1.
    if (inches)
        facet.Scale(kInchesPerMillimetre);
}

void File_Geometry::PlacePoint(double& x, double& y, double& z, bool placed) const
{
    if (!placed)
        return;
    if (placement_)
        placement_->Transform(x, y, z);
    x += translationX_;
    y += translationY_;
    z += translationZ_;
}

void File_Geometry::AppendFixed(std::string& text, double value, int decimals)
{
    // The largest double has 309 digits before the point, so with sign and point up to 89 decimals
    // fit. No terminating zero is written, hence the append up to result.ptr.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    text.append(buffer, result.ptr);
}

void File_Geometry::AppendExponent(std::string& text, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    text.append(buffer, result.ptr);
}

void File_Geometry::AppendInteger(std::string& text, long long value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

double File_Geometry::InchFactor(bool inches)
{
    return inches ? kInchesPerMillimetre : 1.0;
}

File_Plot_Data::File_Plot_Data(std::string path) : FileBase(std::move(path)), formatName_("UNKNOWN") {}

File_Plot_Data::~File_Plot_Data() = default;

std::int32_t File_Plot_Data::Write(IProgressObserver*, Geometry*, bool, bool) { return kGeometryWriteNotSupported; }

} // namespace kx
