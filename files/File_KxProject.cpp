// The project file as a whole: the header test, the project section, the
// version rules, the copy to and from text, the default-settings project and
// the chains between operations.
#include "files/File_KxProject.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/AsciiCase.h"
#include "common/NumberText.h"
#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/CIniFile.h"
#include "geometry/BoundingBox.h"
#include "geometry/Geometry.h"
#include "model/CRegistry.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"
#include "model/NCProgramList.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr const char* kProjectSection = "Korvantix Project";
constexpr const char* kNCFilesSection = "NCFiles";
constexpr const char* kHeader = "[Korvantix Project]";
constexpr std::size_t kHeaderLength = 19;
// The program's own version: its text and its number.
constexpr const char* kProgramVersion = "5.0000";
constexpr double kProgramVersionNumber = 5.0;
constexpr const char* kNoGeometry = "<none>";
constexpr unsigned kStrNumberNotFinite = 31900;
constexpr unsigned kStrValueOutsideRange = 31940;
constexpr unsigned kStrPartMissing = 31941;
constexpr unsigned kStrOperationMissing = 31942;
constexpr unsigned kStrSectionCut = 31943;
constexpr unsigned kStrViewMissing = 31945;
constexpr unsigned kStrLastLineCut = 31950;
constexpr unsigned kStrNotWholeNumber = 31961;
constexpr unsigned kStrNotDecimalNumber = 31962;
constexpr unsigned kStrSectionRepeated = 31963;
// What the store answers for a key it does not hold: no stored value can
// hold a line break.
constexpr const char* kAbsentText = "\n";
// The most parts a project holds: the project object numbers them with
// 16 bits.
constexpr int kMostParts = INT16_MAX;

ProjectFileContext& Context()
{
    static ProjectFileContext context;
    return context;
}

std::unique_ptr<SettingsFile> MakeStore(const KxProject* project, const std::string& path)
{
    if (project && project->KeepsTemplates())
        return std::make_unique<CRegistry>(HKEY_CURRENT_USER, kKernelProfileKey);
    return std::make_unique<CIniFile>(path);
}

// Paths are written with '/' and read with '\' taken as '/', so that a file
// from either kind of system names its geometry the same way.
std::string WithSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool HasFolderOrDrive(const std::string& path)
{
    return path.find_first_of(":/\\") != std::string::npos;
}

} // namespace

// Lends the target project's mesh to the project being read while the file
// names no geometry, and takes it back, exactly as it was, unless the read
// succeeded and the read project's content is kept.
class File_KxProject::MeshLoan {
public:
    MeshLoan(KxProject& target, KxProject& borrower) : target_(target), borrower_(borrower) {}
    MeshLoan(const MeshLoan&) = delete;
    MeshLoan& operator=(const MeshLoan&) = delete;

    ~MeshLoan()
    {
        if (!lent_)
            return;
        // The borrower's support blocks leave the mesh and its normals turn
        // back before the mesh goes home.
        if (borrower_.GetPartCount() > 0)
            borrower_.GetActivePart()->GetSupportBlock().RemoveFromGeometry(borrower_.GetGeometry());
        if (borrower_.GetFlipNormals() != target_.GetFlipNormals())
            borrower_.GetGeometry()->InvertFacets();
        target_.SwapGeometry(borrower_);
        if (active_) {
            active_->UpdateSupportBlock(false);
            if (!activeWasModified_)
                active_->SetSaved(true);
        }
    }

    void Lend()
    {
        // Only the active part's support blocks are ever in the mesh.
        if (target_.GetPartCount() > 0) {
            Part* active = target_.GetActivePart();
            if (active->GetSupportBlock().InGeometry) {
                active_ = active;
                activeWasModified_ = active->IsModified();
                active->GetSupportBlock().RemoveFromGeometry(target_.GetGeometry());
            }
        }
        target_.SwapGeometry(borrower_);
        lent_ = true;
    }

    // The read succeeded: the mesh goes with the read project's content.
    void Keep() { lent_ = false; }
    bool IsLent() const { return lent_; }

private:
    KxProject& target_;
    KxProject& borrower_;
    Part* active_ = nullptr;
    bool activeWasModified_ = false;
    bool lent_ = false;
};

void SetProjectFileContext(ProjectFileContext context)
{
    Context() = std::move(context);
}

const ProjectFileContext& GetProjectFileContext()
{
    return Context();
}

File_KxProject::File_KxProject(const std::string& path, KxProject* project_)
    : FileBase(path), project(project_), store(MakeStore(project_, ""))
{
}

File_KxProject::~File_KxProject() = default;

bool File_KxProject::IsDefaultProject() const
{
    return project && project->KeepsTemplates();
}

std::string File_KxProject::FormatNumber(double value, int decimals)
{
    return FormatFixed(value, decimals < 0 ? 6 : decimals);
}

// --- keys

void File_KxProject::PutInt(const std::string& section, const std::string& key, int value)
{
    store->SetInt(section, key, value);
}

void File_KxProject::PutBool(const std::string& section, const std::string& key, bool value)
{
    store->SetBool(section, key, value ? 1 : 0);
}

void File_KxProject::PutDouble(const std::string& section, const std::string& key, double value)
{
    store->SetString(section, key, FormatNumber(value, -1));
}

void File_KxProject::PutText(const std::string& section, const std::string& key, const std::string& value)
{
    store->SetString(section, key, value);
}

int File_KxProject::GetInt(const std::string& section, const std::string& key, int def)
{
    if (!IsStoredNumber(section, key, IsWholeNumberText, kStrNotWholeNumber))
        return def;
    return store->GetInt(section, key, def);
}

bool File_KxProject::GetFlag(const std::string& section, const std::string& key, int def)
{
    return GetInt(section, key, def) == 1;
}

double File_KxProject::GetDouble(const std::string& section, const std::string& key, double def)
{
    if (!IsStoredNumber(section, key, IsDecimalNumberText, kStrNotDecimalNumber))
        return def;
    const double value = store->GetDouble(section, key, def);
    if (std::isfinite(value) || store->GetString(section, key, "").empty())
        return value;
    NoteNotFinite(section, key);
    return def;
}

bool File_KxProject::IsStoredNumber(const std::string& section, const std::string& key,
                                    bool (*isNumber)(std::string_view), unsigned textId)
{
    // The default project's store keeps its numbers typed.
    if (IsDefaultProject())
        return true;
    const std::string text = store->GetString(section, key, kAbsentText);
    if (text == kAbsentText || isNumber(text))
        return true;
    // Read by its leading digits, "x4", "" or a decimal comma would give
    // another number than the one meant, without a word.
    std::size_t read = 0;
    if (textId == kStrNotDecimalNumber && !std::isfinite(ParseDouble(text, &read)) && read == text.size())
        NoteNotFinite(section, key);
    else
        NoteFailure(FormatText(LoadStr(textId), {FileNameForUser(), text, key, section}));
    return false;
}

int File_KxProject::GetIntWithin(const std::string& section, const std::string& key, int def, int lowest,
                                 int highest)
{
    const int value = GetInt(section, key, def);
    if (value == def || (value >= lowest && value <= highest))
        return value;
    NoteFailure(FormatText(LoadStr(kStrValueOutsideRange),
                           {FileNameForUser(), GetText(section, key, ""), key, section, lowest, highest}));
    return def;
}

double File_KxProject::GetDoubleWithin(const std::string& section, const std::string& key, double def,
                                       double lowest, double highest)
{
    const double value = GetDouble(section, key, def);
    if (!std::isfinite(value) || value == def || (value >= lowest && value <= highest))
        return value;
    NoteFailure(FormatText(LoadStr(kStrValueOutsideRange),
                           {FileNameForUser(), GetText(section, key, ""), key, section, lowest, highest}));
    return def;
}

void File_KxProject::NoteNotFinite(const std::string& section, const std::string& key)
{
    // "nan", "inf" or a number beyond the range of a double would reach
    // every calculation and the NC program.
    NoteFailure(FormatText(LoadStr(kStrNumberNotFinite), {FileNameForUser(), key, section}));
}

void File_KxProject::NoteFailure(const std::string& text)
{
    if (readFailure.empty())
        readFailure = text;
}

std::string File_KxProject::FileNameForUser() const
{
    return GetFilePath().empty() ? std::string("-") : GetFilePath();
}

std::string File_KxProject::GetText(const std::string& section, const std::string& key, const std::string& def)
{
    return store->GetString(section, key, def);
}

void File_KxProject::PutSegmentKeys(const std::string& section, int method, const SegmentBox& box)
{
    PutInt(section, "SegmentMethod", method);
    PutDouble(section, "SegmentMinimumX", box.minX);
    PutDouble(section, "SegmentMinimumY", box.minY);
    PutDouble(section, "SegmentMinimumZ", box.minZ);
    PutDouble(section, "SegmentMaximumX", box.maxX);
    PutDouble(section, "SegmentMaximumY", box.maxY);
    PutDouble(section, "SegmentMaximumZ", box.maxZ);
    PutDouble(section, "SegmentMinimumAngle", box.minAngle);
    PutDouble(section, "SegmentMaximumAngle", box.maxAngle);
}

int File_KxProject::GetSegmentKeys(const std::string& section, SegmentBox& box, double maxAngleDefault,
                                   int highestMethod)
{
    const int method = GetIntWithin(section, "SegmentMethod", 0, 0, highestMethod);
    const auto length = [&](const char* key, double def) {
        return GetDoubleWithin(section, key, def, -kLongest, kLongest);
    };
    box.minX = length("SegmentMinimumX", 0.0);
    box.minY = length("SegmentMinimumY", 0.0);
    box.minZ = length("SegmentMinimumZ", 0.0);
    box.maxX = length("SegmentMaximumX", 0.0);
    box.maxY = length("SegmentMaximumY", 0.0);
    box.maxZ = length("SegmentMaximumZ", 0.0);
    box.minAngle = length("SegmentMinimumAngle", 0.0);
    box.maxAngle = length("SegmentMaximumAngle", maxAngleDefault);
    return method;
}

// --- header

int File_KxProject::CheckHeader()
{
    // A FIFO or a device would keep the reader waiting for ever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(GetFilePath(), error) || !OpenReadBinary())
        return 2;
    unsigned char mark[2] = {0, 0};
    bool match = false;
    if (FileBase::Read(mark, 2) == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        unsigned char unit[2];
        std::size_t got = FileBase::Read(unit, 2);
        while (got == 2 && (unit[0] == 13 || unit[0] == 10))
            got = FileBase::Read(unit, 2);
        std::string text;
        for (std::size_t i = 0; got == 2 && i < kHeaderLength; ++i) {
            if (unit[1] != 0)
                break;
            text += static_cast<char>(unit[0]);
            if (i + 1 < kHeaderLength)
                got = FileBase::Read(unit, 2);
        }
        match = text == kHeader;
    } else if (Rewind()) {
        // A UTF-8 byte-order mark may stand before the header.
        constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
        std::string text(kUtf8Mark.size() + kHeaderLength, '\0');
        text.resize(FileBase::Read(text.data(), text.size()));
        if (text.rfind(kUtf8Mark, 0) == 0)
            text.erase(0, kUtf8Mark.size());
        match = text.size() >= kHeaderLength && text.compare(0, kHeaderLength, kHeader) == 0;
    }
    Close();
    return match ? 0 : 6;
}

// --- writing

bool File_KxProject::Write(const std::string& path, bool inch, bool save)
{
    // A geometry file that could not be loaded stays named, by the place the
    // project read it from: the user may put the file back, and a save must
    // not lose the link to it, nor name the file of a mesh the project was
    // only opened over.
    const File_Geometry* geometryFile = project->GetGeometryFile();
    const std::string named = ResolveFileName(cadFileName);
    const bool ownMesh = project->IsGeometryLoaded() && geometryFile && !project->IsGeometryLent();
    cadFileName = ownMesh ? WithSlashes(geometryFile->GetFilePath()) : named.empty() ? kNoGeometry : named;
    if (!path.empty())
        SetFilePath(path);
    store = MakeStore(project, GetFilePath());

    PutText(kProjectSection, "Version", std::string(kProgramVersion, 3));
    PutText(kProjectSection, "CADFile", cadFileName);
    PutInt(kProjectSection, "CADFileUnit", project->FileUnitInch(inch) ? 1 : 0);
    PutBool(kProjectSection, "FlipNormals", project->GetFlipNormals());
    PutBool(kProjectSection, "SkipBackfaces", project->GetSkipBackfaces());
    PutInt(kProjectSection, "NumberOfParts", project->GetPartCount());
    PutInt(kProjectSection, "ActivePartIndex", project->GetActivePartIndex());
    PutBool(kProjectSection, "SaveToolPaths", project->GetSaveToolpaths());

    for (int i = 0; i < project->GetPartCount(); ++i)
        WritePart(i);
    WriteNCFiles();
    if (!save)
        return true;
    return store->Save(GetFilePath());
}

bool File_KxProject::WriteToString(std::string& text)
{
    const Preferences* preferences = ThePreferences();
    if (!Write("", preferences && preferences->IsInch(), false))
        return false;
    auto* ini = dynamic_cast<CIniFile*>(store.get());
    if (!ini)
        return false;
    ini->ToString(text);
    return true;
}

bool File_KxProject::WriteGeometryFlags()
{
    PutBool(kProjectSection, "FlipNormals", project->GetFlipNormals());
    PutBool(kProjectSection, "SkipBackfaces", project->GetSkipBackfaces());
    if (project->GetPartCount() > 0 && project->GetPart(0)->IsModified())
        WritePart(0);
    return true;
}

// --- reading

int File_KxProject::ReadFromString(const std::string& text)
{
    auto* ini = dynamic_cast<CIniFile*>(store.get());
    if (!ini)
        return 0;
    ini->FromString(text);
    const Preferences* preferences = ThePreferences();
    int geometryResult = 0;
    int contourResult = 0;
    int bitmapResult = 0;
    return Read("", preferences ? preferences->GetDataLocation() : std::string(),
                preferences && preferences->IsInch(), &geometryResult, &contourResult, &bitmapResult,
                project->GetProgressObserver(), false);
}

int File_KxProject::ReadGeometryFlags()
{
    project->SetSkipBackfaces(GetInt(kProjectSection, "SkipBackfaces", 0) == 1);
    if (GetInt(kProjectSection, "FlipNormals", 0) == 1)
        project->FlipNormals();
    return ReadPart(0, nullptr, nullptr, kProgramVersion);
}

int File_KxProject::Read(const std::string& path, const std::string& dataFolder, bool inch, int* geometryResult,
                         int* contourResult, int* bitmapResult, IProgressObserver* observer, bool fromFile)
{
    progressObserver = observer;
    bareNameFolder = dataFolder;
    readFailure.clear();
    if (fromFile) {
        SetFilePath(path);
        if (CheckHeader() != 0)
            return kProjectNotProjectFile;
        if (!store->Load(path)) {
            // Named with its reason: a project larger than any the program
            // writes is most likely no project, or a link to the wrong file.
            const auto* ini = dynamic_cast<const CIniFile*>(store.get());
            NoteFailure(AccessProblemText(path, ini ? ini->GetLoadError() : EIO));
            return kProjectValueRefused;
        }
    }

    // The version is read as older programs read it, by its leading number:
    // what does not begin with one is older than any this program reads.
    const std::string version = GetText(kProjectSection, "Version", "");
    const double versionNumber = ParseDouble(version);
    if (version.empty() || !std::isfinite(versionNumber))
        return kProjectNotProjectFile;
    if (versionNumber <= 1.1)
        return kProjectTooOld;
    const int newer = versionNumber > kProgramVersionNumber ? NewerVersion : 0;
    // The second of two sections of one name would have its keys merged
    // into the first's, a hand edit or a pasted part changing the project
    // without a word.
    if (const auto* ini = dynamic_cast<const CIniFile*>(store.get()); ini && !ini->GetRepeatedSection().empty())
        NoteFailure(FormatText(LoadStr(kStrSectionRepeated), {FileNameForUser(), ini->GetRepeatedSection()}));

    // The file is read into a project of its own, which hands its content
    // over only when the whole file was read.
    KxProject* target = project;
    Part* targetPart = target->GetPartCount() > 0 ? target->GetActivePart() : nullptr;
    // The part the new project starts with is removed before the file's
    // parts are read; it only needs tools to be made with.
    const ProjectFileContext& context = GetProjectFileContext();
    MillingMachine* machine = targetPart ? targetPart->GetMachine() : nullptr;
    if (!machine && context.machines)
        machine = static_cast<MillingMachine*>(context.machines->GetDefault());
    Cutter* cutter =
        targetPart && targetPart->GetNumberOfOperations() > 0 ? targetPart->GetOperation(0)->GetCutter() : nullptr;
    if (!cutter && context.cutters)
        cutter = static_cast<Cutter*>(context.cutters->GetDefault());
    KxProject fresh(target->GetPath(), target->GetDefaultPartName(), target->GetDefaultOperationName(), machine,
                    cutter, target->KeepsTemplates(), target->GetProgressObserver());
    if (target->GetFlipNormals())
        fresh.FlipNormals();
    fresh.SetSkipBackfaces(target->GetSkipBackfaces());
    fresh.SetSaveToolpaths(target->GetSaveToolpaths());
    MeshLoan loan(*target, fresh);

    project = &fresh;
    // A refused file leaves the project as it was, the geometry it names
    // too: its next save must not name the refused file's geometry.
    const std::string keptCadFileName = cadFileName;
    int result;
    try {
        result = ReadProject(loan, inch, geometryResult, contourResult, bitmapResult, version);
    } catch (...) {
        project = target;
        cadFileName = keptCadFileName;
        throw;
    }
    project = target;
    if ((result & kProjectErrorMask) == 0 && !readFailure.empty())
        result = kProjectValueRefused;
    if ((result & kProjectErrorMask) != 0) {
        cadFileName = keptCadFileName;
        return result;
    }
    const bool lent = loan.IsLent();
    loan.Keep();
    target->SwapContent(fresh);
    target->SetGeometryLent(lent);
    return result | newer;
}

void File_KxProject::WriteNCFiles()
{
    NCProgramList& list = project->GetNCProgramList();
    const int count = list.GetCount();
    if (count == 0)
        return;
    PutInt(kNCFilesSection, "NCFileCount", count);
    int number = 0;
    for (int i = 0; i < count; ++i) {
        const CNCProgram* entry = list.GetAt(i);
        if (entry == nullptr)
            continue;
        const std::string key = "NCFile" + std::to_string(number++);
        PutText(kNCFilesSection, key, entry->GetFileName());
        if (const std::string properties = list.GetEntryText(i); !properties.empty())
            PutText(kNCFilesSection, key + "Properties", properties);
    }
}

void File_KxProject::ReadNCFiles()
{
    NCProgramList& list = project->GetNCProgramList();
    const int count = GetInt(kNCFilesSection, "NCFileCount", 0);
    for (int i = 0; i < count; ++i) {
        const std::string key = "NCFile" + std::to_string(i);
        const std::string path = GetText(kNCFilesSection, key, "");
        if (path.empty())
            continue;
        const std::string properties = GetText(kNCFilesSection, key + "Properties", "");
        const int index = list.Add(path, nullptr, nullptr, 0, false);
        if (index >= 0 && !properties.empty())
            list.SetEntryFromText(index, properties);
    }
}

std::string File_KxProject::ResolveFileName(const std::string& name) const
{
    // A relative name is relative to the project file, wherever the
    // process runs: the same project opens with its files from any folder.
    if (name.empty() || name == kNoGeometry)
        return name;
    const std::string file = WithSlashes(name);
    const bool absolute = file.front() == '/' || file.find(':') != std::string::npos;
    if (absolute)
        return file;
    const std::string own = WithSlashes(GetFilePath());
    if (HasFolderOrDrive(own))
        return own.substr(0, own.find_last_of(":/") + 1) + file;
    return HasFolderOrDrive(file) ? file : bareNameFolder + file;
}

int File_KxProject::ReadProject(MeshLoan& loan, bool inch, int* geometryResult, int* contourResult,
                                int* bitmapResult, const std::string& version)
{
    // A file cut short is refused before any of it is taken.
    const int count = GetIntWithin(kProjectSection, "NumberOfParts", 1, 1, kMostParts);
    CheckComplete(count, ParseDouble(version));
    if (!readFailure.empty())
        return kProjectValueRefused;

    // The files are read in the unit the project states, not in the one the
    // session happens to show; a file older than the key takes the latter.
    const int unit = GetInt(kProjectSection, "CADFileUnit", -1);
    project->SetFileUnitInch(unit == -1 ? inch : unit == 1);
    cadFileName = GetText(kProjectSection, "CADFile", kNoGeometry);
    const bool namesGeometry = !cadFileName.empty() && cadFileName != kNoGeometry;
    int geometry = 2;
    if (namesGeometry)
        geometry = project->LoadGeometry(ResolveFileName(cadFileName), false, nullptr, project->FileUnitInch(inch));
    if (geometryResult)
        *geometryResult = geometry;
    // A project that names no geometry is placed on the project's current
    // mesh. One whose geometry file could not be loaded holds no mesh at
    // all: calculated on the mesh left open, it would write the NC program
    // of another part.
    if (!namesGeometry)
        loan.Lend();

    project->SetSkipBackfaces(GetInt(kProjectSection, "SkipBackfaces", 1) == 1);
    if (GetInt(kProjectSection, "FlipNormals", 0) == 1)
        project->FlipNormals();
    if (GetInt(kProjectSection, "SaveToolpaths", 0) != 0)
        project->SetSaveToolpaths(true);

    for (int i = project->GetPartCount() - 1; i >= 0; --i)
        project->RemovePart(i);

    int result = 0;
    for (int i = 0; i < count; ++i) {
        const int partResult = ReadPart(i, contourResult, bitmapResult, version);
        if ((partResult & kProjectErrorMask) != 0)
            return partResult;
        result |= partResult;
    }

    int active = GetInt(kProjectSection, "ActivePartIndex", 0);
    if (active < 0 || active >= project->GetPartCount())
        active = 0;
    project->SetActivePartIndex(active);

    if (!ResolveChains())
        result |= ChainBroken;
    ReadNCFiles();
    if (std::max(unit, 0) != (inch ? 1 : 0))
        result |= UnitDiffers;
    return result;
}

namespace {

// The numbers of a section name "Part<p>[ View<v>][ Operation<o>]", each -1
// where the name has none; false for any other name.
bool ParsePartSection(std::string_view name, int& part, int& view, int& operation)
{
    part = view = operation = -1;
    const auto number = [&name](std::string_view prefix, int& out) {
        if (name.substr(0, prefix.size()) != prefix)
            return true;
        name.remove_prefix(prefix.size());
        std::size_t digits = 0;
        while (digits < name.size() && digits < 6 && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        if (digits == 0)
            return false;
        out = ParseIntClamped(name.substr(0, digits));
        name.remove_prefix(digits);
        return true;
    };
    if (name.substr(0, 4) != "Part" || !number("Part", part) || !number(" View", view) ||
        !number(" Operation", operation))
        return false;
    return name.empty();
}

} // namespace

void File_KxProject::CheckComplete(int parts, double versionNumber)
{
    auto* ini = dynamic_cast<CIniFile*>(store.get());
    if (!ini)
        return;
    const std::string file = FileNameForUser();
    // A part section that holds its window layout was written by this
    // version, which writes the part's views too; hand-made files and older
    // ones need only what the counts name.
    bool anyWritten = false;
    for (int p = 0; p < parts; ++p) {
        const std::string section = "Part" + std::to_string(p);
        if (!ini->HasSection(section) && !ini->HasSection(section + " Operation0"))
            return NoteFailure(FormatText(LoadStr(kStrPartMissing), {file, p + 1}));
        const std::string name = GetText(section, "Name", "");
        const int operations = GetInt(section, "NumberOfOperations", 1);
        for (int o = 0; o < operations; ++o)
            if (!ini->HasSection(section + " Operation" + std::to_string(o)))
                return NoteFailure(FormatText(LoadStr(kStrOperationMissing), {file, o + 1, p + 1, name}));
        const bool written = versionNumber >= kProgramVersionNumber && !GetText(section, "WindowLayout", "").empty();
        anyWritten = anyWritten || written;
        for (int v = 0; written && v < Part::kSceneCount; ++v) {
            const std::string view = section + " View" + std::to_string(v);
            bool whole = ini->HasSection(view);
            for (int o = 0; whole && o < operations; ++o)
                whole = ini->HasSection(view + " Operation" + std::to_string(o));
            if (!whole)
                return NoteFailure(FormatText(LoadStr(kStrViewMissing), {file, v + 1, p + 1, name}));
        }
    }
    if (!anyWritten)
        return;

    // Every line the writer writes ends in a line end, and every view
    // section it writes ends in a key of its own: a text cut inside a line
    // ends without one, and one cut between lines of its last section lacks
    // that key.
    const CIniFile::TextEnd& end = ini->GetTextEnd();
    if (end.unended)
        return NoteFailure(FormatText(LoadStr(kStrLastLineCut), {file, end.section}));
    int part, view, operation;
    if (!ParsePartSection(end.section, part, view, operation) || view < 0)
        return;
    const std::string drawn = "Part" + std::to_string(part) + " Operation" + std::to_string(operation);
    const bool outlines = GetInt(drawn, "OperationType", OperationKind_3D) == OperationKind_2D;
    const char* closing = operation < 0 ? "Zooming" : outlines ? "Show2DContours" : "ShowSubsegmentTranslucent";
    if (GetText(end.section, closing, "").empty())
        NoteFailure(FormatText(LoadStr(kStrSectionCut), {file, end.section, closing}));
}

// --- chains

bool File_KxProject::ResolveChains()
{
    bool intact = true;
    for (int p = 0; p < project->GetPartCount(); ++p) {
        Part* part = project->GetPart(p);
        for (int o = 0; o < part->GetNumberOfOperations(); ++o) {
            Operation_Base* operation = part->GetOperation(o);
            const std::string partName = operation->GetPendingChainPartName();
            const std::string operationName = operation->GetPendingChainOperationName();
            Part* targetPart = project->FindPartByName(partName);
            Operation_Base* target = nullptr;
            if (targetPart && targetPart->GetName() == partName && targetPart->GetNumberOfOperations() > 0) {
                target = targetPart->FindOperationByName(operationName);
                if (target->GetName() != operationName)
                    target = nullptr;
            }
            if (target == nullptr)
                operation->ResetChain(false, true);
            else if (!operation->SetChainOperation(target, false))
                intact = false;
            operation->SetPendingChainNames("", "");
        }
    }

    // Every operation now has at most one predecessor, so a walk from an
    // operation either ends or comes back to it.
    int operationCount = 0;
    for (int p = 0; p < project->GetPartCount(); ++p)
        operationCount += project->GetPart(p)->GetNumberOfOperations();
    for (int p = 0; p < project->GetPartCount(); ++p) {
        Part* part = project->GetPart(p);
        for (int o = 0; o < part->GetNumberOfOperations(); ++o) {
            Operation_Base* start = part->GetOperation(o);
            Operation_Base* current = start->GetChainOperation();
            for (int steps = 0; current && steps <= operationCount; ++steps) {
                if (current->GetChainOperation() == start) {
                    current->ResetChain(false, true);
                    intact = false;
                    break;
                }
                current = current->GetChainOperation();
            }
        }
    }
    return intact;
}

// --- files the project names where they are not

int File_KxProject::LocateMissingFile(std::string& path, int kind)
{
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(path, error))
        return 13;
    const int notFound = kind == kMissingOutlines ? 10 : 2;
    const int declined = kind == kMissingOutlines ? 10 : 14;
    // Paths written on another system may carry backslashes.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return notFound;
    std::string found;
    const std::string& projectPath = GetFilePath();
    const std::size_t folderEnd = projectPath.find_last_of('/');
    if (folderEnd != std::string::npos) {
        const std::string candidate = projectPath.substr(0, folderEnd + 1) + name;
        if (std::filesystem::is_regular_file(candidate, error))
            found = candidate;
    }
    if (found.empty()) {
        const std::string candidate = KernelProfile().GetString("Preferences File Locations", "DataLocation", "") + name;
        if (std::filesystem::is_regular_file(candidate, error))
            found = candidate;
    }
    if (found.empty())
        return notFound;
    bool take = takeFoundFiles;
    if (askBeforeUsingFoundFile) {
        static constexpr unsigned kKindTexts[] = {1750, 1751, 1752};
        const unsigned kindText = kKindTexts[kind == kMissingOutlines ? 1 : kind == kMissingBitmap ? 2 : 0];
        bool forAll = false;
        const int answer =
            MessageBoxWithDontShowAgain(FormatText(LoadStr(1753), {LoadStr(kindText), path, found}), LoadStr(281),
                                        kMsgYesNo | kMsgIconInformation, forAll, LoadStr(157));
        take = answer == kButtonYes;
        // The answer ticked for all files is the answer for the later ones:
        // a No must not turn into taking every later file unasked.
        if (forAll) {
            askBeforeUsingFoundFile = false;
            takeFoundFiles = take;
        }
    }
    if (!take)
        return declined;
    path = found;
    return 15;
}

} // namespace kx
