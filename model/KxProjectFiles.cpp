/*
 * Saves, loads and checks a project and lists the files it is read from. SaveProject and
 * LoadProject handle the project file first and turn to the toolpath cache beside it only when
 * saveToolpaths is set. Both use the cache given to SetToolpathCache, or else one default object
 * shared by all projects. Validate stores its project-level code in validationResult, and IsValid
 * runs it only while that field is -1.
 */
#include <filesystem>
#include <stdexcept>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_KxProject.h"
#include "files/File_Toolpath.h"
#include "geometry/File_Geometry.h"
#include "model/KxProject.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr unsigned kIdWarningCaption = 275;
constexpr unsigned kIdErrorCaption = 288;
constexpr unsigned kIdCacheSaveFailed = 31810;
constexpr unsigned kIdCacheLoadFailed = 31811;

constexpr unsigned kIdNoGeometry = 356;
constexpr unsigned kIdGeometryPathTooLong = 751;

// A project file that gives this as its geometry name counts as having no geometry, just like an
// empty name, so Validate accepts it.
constexpr const char* kNoGeometryName = "<none>";

// Built at the first call and kept until the program ends, so the returned reference stays usable
// between calls.
ToolpathCache& CacheFile()
{
    static ToolpathCacheFile file;
    return file;
}

} // namespace

void KxProject::SetToolpathCache(ToolpathCache* cache)
{
    toolpathCache = cache;
}

// The extension is added, not replaced: job.a gives job.a.ktp and job.b gives job.b.ktp, so two
// projects that differ only in extension do not share a cache.
std::string KxProject::GetToolpathCachePath(const std::string& projectPath)
{
    return projectPath + ".ktp";
}

std::vector<std::string> KxProject::GetInputFiles() const
{
    std::vector<std::string> files{path, GetToolpathCachePath(path)};
    if (geometryFile)
        files.push_back(geometryFile->GetFilePath());
    for (const Part* part : parts) {
        for (int i = 0; i < part->GetNumberOfOperations(); ++i) {
            const Operation_Base* operation = part->GetOperation(i);
            if (operation->GetKind() == OperationKind_Bitmap)
                files.push_back(static_cast<const OperationBitmap*>(operation)->GetBitmapFileName());
            else if (operation->GetKind() == OperationKind_2D)
                files.push_back(static_cast<const Operation2D*>(operation)->GetGeometryFileName());
        }
    }
    return files;
}

// Parts are checked only when the geometry is in order, and the first failing part ends the
// search. failingOperation is left to Part::Validate, so a caller sets it beforehand, as IsValid
// does.
int KxProject::Validate(int* failingPart, int* failingOperation)
{
    *failingPart = -1;
    int code = 0;
    if (geometryFile) {
        // A path of 256 bytes still passes; 257 gives code 2.
        if (geometryFile->GetFilePath().size() > kMaxGeometryPathLength)
            code = 2;
    } else {
        const std::string& cad = projectFile->GetCadFileName();
        if (!cad.empty() && cad != kNoGeometryName)
            code = 1;
    }
    // Stored before the parts are checked, so the field is 0 even when a part's code is returned
    // below.
    validationResult = code;
    if (code != 0)
        return code;
    for (int i = 0; i < GetPartCount(); ++i) {
        if (const int partCode = parts[static_cast<std::size_t>(i)]->Validate(failingOperation); partCode != 0) {
            *failingPart = i;
            return partCode;
        }
    }
    return 0;
}

std::string KxProject::GetValidationMessage(int code) const
{
    if (code == 1) {
        // A project whose geometry file could not be loaded is told why,
        // naming the file, as when it was opened.
        const std::string& named = projectFile->GetCadFileName();
        if (IsGeometryLoaded() || named.empty() || named == kNoGeometryName)
            return LoadStr(kIdNoGeometry);
        if (const unsigned id = GetLoadResultMessageId(loadResult); id != 0 && !loadMessage.empty())
            return LoadStr(id) + loadMessage;
        // Reached when the last load result has no message of its own, as with 0 and 1, or left no
        // text to append.
        return LoadStr(kIdNoGeometry) + FileNamedMessage(named);
    }
    if (code != 2)
        return {};
    // A caller may pass code 2 while there is no geometry file, hence the empty fallback. The
    // local string also keeps the characters alive while FormatText reads them.
    const std::string path = geometryFile ? geometryFile->GetFilePath() : std::string();
    return FormatText(LoadStr(kIdGeometryPathTooLong),
                      {path.c_str(), static_cast<int>(path.size()), static_cast<int>(kMaxGeometryPathLength)});
}

bool KxProject::IsValid()
{
    if (validationResult == -1) {
        int part = -1, operation = -1;
        Validate(&part, &operation);
    }
    return validationResult == 0 && loadResult == 0;
}

bool KxProject::SaveProject(const std::string& filePath, bool inch)
{
    if (!projectFile->Write(filePath, inch, true))
        return false;
    // Path and saved state change only after the project file was written. A cache failure further
    // down does not undo them, and the result is still true.
    path = filePath;
    SetSaved(true);
    if (saveToolpaths) {
        const std::string cachePath = GetToolpathCachePath(filePath);
        ToolpathCache& cache = toolpathCache ? *toolpathCache : CacheFile();
        bool saved;
        try {
            saved = cache.Save(cachePath, *this, progressObserver);
        } catch (const std::exception&) {
            // An exception counts as a failed save, so that a partly written cache is deleted too.
            saved = false;
        }
        if (!saved) {
            // An older cache would later load as the toolpaths of changed
            // operations.
            std::error_code error;
            // The overload with an error code does not throw when the file cannot be removed; the
            // warning is shown either way.
            std::filesystem::remove(cachePath, error);
            ShowMessage(LoadStr(kIdCacheSaveFailed), LoadStr(kIdWarningCaption), kMsgOk | kMsgIconWarning);
        }
    }
    return true;
}

int KxProject::LoadProject(const std::string& filePath, const std::string& dataFolder, bool inch,
                           int* geometryResult, int* secondResult, int* thirdResult)
{
    if (filePath.empty())
        return 1;
    // Put back when the read reports an error, so the file object goes on naming the previous
    // project file.
    const std::string kept = projectFile->GetFilePath();
    const int result = projectFile->Read(filePath, dataFolder, inch, geometryResult, secondResult, thirdResult,
                                         progressObserver, true);
    if ((result & kProjectErrorMask) != 0) {
        projectFile->SetFilePath(kept);
    } else {
        path = filePath;
        SetSaved(true);
    }
    // saveToolpaths is tested after the read because a successful load can exchange it for the
    // loaded project's setting.
    if (IsValid() && saveToolpaths) {
        ToolpathCache& cache = toolpathCache ? *toolpathCache : CacheFile();
        if (!cache.Load(GetToolpathCachePath(filePath), *this, progressObserver))
            ShowMessage(LoadStr(kIdCacheLoadFailed), LoadStr(kIdErrorCaption), kMsgOk | kMsgIconError);
    }
    return result;
}

} // namespace kx
