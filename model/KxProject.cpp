/*
 * Holds a project's single mesh and its list of parts, and keeps the two consistent while parts
 * are added, moved or removed and geometry is loaded, saved or flipped. The parts share the mesh,
 * and the active part's support block is put into it, so that block is taken out before the active
 * part changes or the mesh is replaced, and updated afterwards. Changes to the mesh reset what the
 * parts have calculated from it. The project also follows operation chains across parts and swaps
 * its whole content with another project.
 */
#include "model/KxProject.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_KxProject.h"
#include "geometry/File_DXF.h"
#include "geometry/File_STL.h"
#include "geometry/File_VRML.h"
#include "geometry/Geometry.h"
#include "geometry/GeometryStrings.h"
#include "calc/Toolpath3D_Base.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

bool GeometryLoadInProgress = false;

namespace {

// The note of geometry read in inch (geometryfiles.txt).
constexpr unsigned kStrGeoReadInInch = 2474;

constexpr unsigned kStrStoppedNearByte = 147;
constexpr unsigned kStrStoppedNearLine = 148;
constexpr const char* kMeshName = "KorvantixObject";

// The file's detected type picks the reader; an unknown type gives null, which LoadGeometry
// reports as result 7.
std::unique_ptr<File_Geometry> MakeGeometryReader(const std::string& path, const PartPlacement* part)
{
    switch (File_Geometry::GetFileType(path)) {
    case kFileKindSTL:
        return File_STL::Open(path, part);
    case kFileKindDXF:
        return std::make_unique<File_DXF>(path, part);
    case kFileKindVRML:
        return File_VRML::Open(path, part);
    default:
        return nullptr;
    }
}

} // namespace

KxProject::KxProject(const std::string& path_, const std::string& defaultPartName_,
                     const std::string& defaultOperationName_, MillingMachine* machine, Cutter* cutter,
                     bool keepTemplates_, IProgressObserver* progressObserver_)
    : progressObserver(progressObserver_), path(path_), keepTemplates(keepTemplates_),
      defaultPartName(defaultPartName_), defaultOperationName(defaultOperationName_)
{
    parts.reserve(5);
    // The mesh is created before AddPart, because adding a part also activates it and updates its
    // support block.
    mesh = std::make_unique<Geometry>();
    mesh->SetName("KorvantixObject");
    flipNormals = false;
    skipBackfaces = false;
    AddPart(machine, cutter);
    modified = true;
    validationResult = -1;
    optionFlags = 0;
    projectFile = std::make_unique<File_KxProject>(path_, this);
}

KxProject::~KxProject()
{
    while (!parts.empty()) {
        // The project owns its parts through raw pointers. Each one leaves the list and activePart
        // is clamped before the delete, so the list never holds a destroyed part; after the last
        // one activePart is -1.
        Part* part = parts.back();
        parts.pop_back();
        activePart = std::min(activePart, static_cast<int>(parts.size()) - 1);
        delete part;
    }
}

Part* KxProject::GetPart(int index) const
{
    if (index < 0 || index >= GetPartCount())
        throw std::out_of_range("part index out of range");
    return parts[index];
}

Part* KxProject::GetActivePart() const
{
    // Throws std::out_of_range when there are no parts, so callers test parts.empty() or an index
    // first.
    return GetPart(activePart);
}

bool KxProject::IsGeometryLoaded() const
{
    return mesh && mesh->GetNumberOfFacets() > 0;
}

// --- part list

int KxProject::AddPart(MillingMachine* machine, Cutter* cutter)
{
    auto* part = new Part(defaultPartName.c_str(), defaultOperationName.c_str(), this, machine, cutter,
                          keepTemplates);
    std::string name = part->GetName();
    // The name is made unique before the part joins the list; afterwards the search would find the
    // part's own name and always add a number.
    MakeUniquePartName(name);
    part->SetName(name);
    parts.push_back(part);
    const int index = GetPartCount() - 1;
    SetActivePartIndex(index);
    modified = true;
    return index;
}

void KxProject::RemoveActiveSupportBlock()
{
    if (activePart >= 0 && activePart < GetPartCount())
        parts[activePart]->GetSupportBlock().RemoveFromGeometry(mesh.get());
}

void KxProject::SetActivePartIndex(int index)
{
    // GetPart throws for a bad index here, before the mesh or activePart has been touched.
    Part* wanted = GetPart(index);
    // The former active part's block leaves the mesh while activePart still names that part. A
    // sole part at index 0 has no predecessor whose block would need removing.
    if (mesh && !(index == 0 && GetPartCount() == 1) && activePart >= 0 && activePart < GetPartCount() &&
        wanted != parts[activePart])
        RemoveActiveSupportBlock();
    activePart = index;
    GetActivePart()->UpdateSupportBlock(false);
}

void KxProject::SetActivePart(Part* part)
{
    if (mesh && activePart >= 0 && activePart < GetPartCount() && part != parts[activePart])
        RemoveActiveSupportBlock();
    // A part that is not in the list selects index 0 instead of throwing, as IndexOfPart gives -1
    // and the maximum with 0 is taken.
    activePart = std::max(IndexOfPart(part), 0);
    if (!parts.empty())
        GetActivePart()->UpdateSupportBlock(false);
}

bool KxProject::RemovePart(int index)
{
    if (index < 0 || index >= GetPartCount())
        return false;
    const int active = activePart;
    // Must run while activePart and the list still agree. When the removed part lies behind the
    // active one, the active block can stay in the mesh.
    if (index <= active)
        RemoveActiveSupportBlock();
    Part* part = parts[index];
    // No chain of another part may keep pointing into the removed part.
    for (int i = 0; i < part->GetNumberOfOperations(); ++i)
        part->GetOperation(i)->RemoveFromChain();
    parts.erase(parts.begin() + index);
    const int count = GetPartCount();
    // Keeps the same part active where possible: with part 3 active, removing 1 makes it 2.
    // Removing the active part selects its successor, or the new last part if there is none;
    // removing the only part gives -1.
    if (index < active)
        activePart = active - 1;
    else if (index == active)
        activePart = std::min(active, count - 1);
    // OnFirstPartChanged reads the support block of the remembered part, so it has to run before
    // the delete below. The pointer is then cleared so that it does not outlive the part.
    if (part == rememberedFirstPart) {
        if (count > 0)
            OnFirstPartChanged();
        rememberedFirstPart = nullptr;
    }
    delete part;
    if (index <= active && count > 0)
        GetActivePart()->UpdateSupportBlock(false);
    modified = true;
    return true;
}

bool KxProject::MovePart(int from, int to)
{
    if (std::min(from, to) < 0 || std::max(from, to) >= GetPartCount())
        return false;
    if (from == to)
        return true;
    Part* activeBefore = activePart >= 0 && activePart < GetPartCount() ? parts[activePart] : nullptr;
    // The target index counts in the finished list, since the part is taken out before it is
    // inserted again.
    Part* moving = parts[from];
    parts.erase(parts.begin() + from);
    parts.insert(parts.begin() + to, moving);
    // Uses the saved pointer, because activePart is still the old index and may name another part
    // after the reordering.
    if (activeBefore)
        activeBefore->GetSupportBlock().RemoveFromGeometry(mesh.get());
    // Follows the active part to its new place. With part 2 active, moving 0 to 3 shifts it down
    // to 1, and moving 3 to 0 shifts it up to 3.
    const int a = activePart;
    if (from == a)
        activePart = to;
    else if (from < a && a <= to)
        activePart = a - 1;
    else if (to <= a && a < from)
        activePart = a + 1;
    GetActivePart()->UpdateSupportBlock(false);
    return true;
}

int KxProject::IndexOfPart(const Part* part) const
{
    // Compares addresses only and never dereferences the argument, which lets IndexOfOperation and
    // GetOperationAt check membership before they use a part.
    for (int i = GetPartCount() - 1; i >= 0; --i)
        if (parts[i] == part)
            return i;
    return -1;
}

Part* KxProject::FindPartByName(const std::string& text) const
{
    // Searches from the end, so the last of several equal names wins. Without a match the first
    // part is returned, and GetPart throws if there is none.
    for (int i = GetPartCount() - 1; i >= 0; --i)
        if (parts[i]->GetName() == text)
            return parts[i];
    return GetPart(0);
}

bool KxProject::PartNameExists(const std::string& text) const
{
    return std::any_of(parts.begin(), parts.end(), [&](const Part* p) { return p->GetName() == text; });
}

void KxProject::MakeUniquePartName(std::string& text) const
{
    // Each try starts from the original text, so numbers do not pile up: if "Part" and "Part [#1]"
    // are taken, the result is "Part [#2]".
    const std::string base = text;
    for (int n = 1; PartNameExists(text); ++n)
        text = FormatText("%s [#%i]", {base, n});
}

// --- geometry files

int KxProject::LoadGeometry(const std::string& filePath, bool merge, const TransformationMatrix* placement, bool inch)
{
    validationResult = -1;
    loadMessage.clear();
    // Merging into an empty project is treated as a replacing load; everything below goes by this
    // adjusted value.
    merge = merge && IsGeometryLoaded();
    Part* active = parts.empty() ? nullptr : GetActivePart();
    std::unique_ptr<File_Geometry> reader = MakeGeometryReader(filePath, active);
    // Every failed load names its file, with the reader's reason when it
    // gave one.
    // The position of a stop is told once: when the message says where
    // reading stopped, the reader's reason follows without it.
    bool positionTold = false;
    // Appends the file's name to whatever loadMessage already holds. It also has to work without a
    // reader, when only the path given by the caller is known.
    auto nameTheFile = [&] {
        std::string where;
        if (reader && positionTold && !reader->GetStopReason().empty())
            where = FormatText(LoadStr(kStrGeoStopInFile), {reader->GetFilePath(), reader->GetStopReason()});
        else if (reader)
            where = reader->GetStopMessage();
        // A pipe or a device is refused, never waited on: the message says
        // so.
        if (where.empty() && reader && reader->LastError() == FileBase::kErrorNotRegularFile)
            where = FileBase::AccessProblemText(reader->GetFilePath(), reader->LastError());
        loadMessage += where.empty() ? FileNamedMessage(filePath) : "\n\n" + where;
    };
    if (!reader) {
        nameTheFile();
        return 7;
    }

    int result = 0;
    bool recognised = false;
    // The checks run from cheap to specific and the first failure decides: 2 when the file does
    // not exist, 5 when the format check fails, 8 when the check runs but does not recognise the
    // content.
    if (!reader->Exists())
        result = 2;
    else if (!reader->CheckFormat(recognised))
        result = 5;
    else if (!recognised)
        result = 8;

    if (result == 0) {
        // The views stop drawing the mesh while it is replaced; whatever way
        // the read ends, they must draw again.
        struct LoadFlag {
            LoadFlag() { GeometryLoadInProgress = true; }
            ~LoadFlag() { GeometryLoadInProgress = false; }
        } loading;
        // The active part's block type is kept across the read and stored again below, after
        // success and failure alike.
        const int blockType = active ? active->RemoveSupportBlock() : SupportBlock_None;
        // A replacing read fills a mesh of its own, so that the current mesh
        // survives a failure whole.
        std::unique_ptr<Geometry> fresh;
        if (!merge) {
            fresh = std::make_unique<Geometry>();
            fresh->SetName(kMeshName);
        }
        Geometry& target = merge ? *mesh : *fresh;
        // These counts mark where the new data begins. They are 0 for a fresh mesh; in a merge
        // they let a failed read be cut off again and new facets be told from old ones.
        const std::int64_t facetsBefore = target.GetNumberOfFacets();
        const std::int64_t pointsBefore = target.GetNumberOfPoints();
        int read;
        try {
            read = reader->Read(progressObserver, &target, placement, inch);
        } catch (const std::bad_alloc&) {
            // The exception left the reader before it finished, so the progress display is ended
            // here. Code 12 passes through LoadResultOfReadResult unchanged.
            if (progressObserver)
                progressObserver->End();
            read = 12;
        }
        // A file whose every facet was dropped (coordinates that are no
        // numbers) holds nothing to machine: it is refused as an empty file,
        // and the mesh already loaded stays.
        if (read == kGeometryReadDone && target.GetNumberOfFacets() == facetsBefore)
            read = kGeometryReadNoData;
        if (read == kGeometryReadDone) {
            // A successful read may still tell what it left out.
            if (!reader->GetStopReason().empty())
                loadMessage = reader->GetStopMessage();
            // Millimetres are what a file is taken for unless told: a read
            // in inch says so, as it makes everything 25.4 times larger.
            if (inch)
                loadMessage += (loadMessage.empty() ? "" : "\n\n") +
                               FormatText(LoadStr(kStrGeoReadInInch), {reader->GetFilePath()});
            if (!merge) {
                // Only ownership moves: target still refers to the same mesh, and the former mesh
                // is destroyed here, after the read has succeeded.
                mesh = std::move(fresh);
                fileUnitInch = inch;
            }
            OnGeometryReplaced(reader->GetTypeCode(), merge ? facetsBefore : 0);
        } else {
            result = LoadResultOfReadResult(read);
            positionTold = reader->GetStopLine() > 0 || reader->GetStopPosition() != 0;
            if (reader->GetStopLine() > 0)
                loadMessage = FormatText(LoadStr(kStrStoppedNearLine), {reader->GetStopLine()});
            else if (reader->GetStopPosition() != 0)
                loadMessage = FormatText(LoadStr(kStrStoppedNearByte), {static_cast<long long>(reader->GetStopPosition())});
            // Drops what a failed merge had already appended: with 1000 facets before the read,
            // facet 1000 is the first to go.
            if (merge)
                target.DeleteItems(facetsBefore, pointsBefore, 0, 0);
        }
        if (active) {
            active->StoreSupportBlockType(blockType);
            active->UpdateSupportBlock(true);
        }
    }

    // Result 1 is left without the file's name, although it is not a success either.
    if (result != 0 && result != 1)
        nameTheFile();
    if (merge)
        mesh->SetModified(result == 0);
    else if (result == 0) {
        // Only a replacing load makes its file the project's geometry file; after a merge the
        // earlier file stays in that role.
        geometryFile = std::move(reader);
        geometryLent = false;
    }
    loadResult = result;
    return result;
}

std::string KxProject::FileNamedMessage(const std::string& path)
{
    return "\n\n" + FormatText(LoadStr(kStrGeoFileNamed), {path});
}

std::unique_ptr<Geometry> KxProject::ExchangeGeometry(std::unique_ptr<Geometry> replacement)
{
    // The caller receives the former mesh and owns it. No part is updated or reset here, and a
    // null replacement leaves the project without a mesh, which IsGeometryLoaded reports as not
    // loaded.
    mesh.swap(replacement);
    return replacement;
}

std::unique_ptr<File_Geometry> KxProject::MakeGeometryWriter(const std::string& path, int format,
                                                             const PartPlacement* part)
{
    std::unique_ptr<File_Geometry> writer;
    switch (format) {
    case kTypeSTLAscii: writer = std::make_unique<File_STLAscii>(path, part); break;
    case kTypeSTLBinary: writer = std::make_unique<File_STLBinary>(path, part); break;
    case kTypeDXFPolyface:
    case kTypeDXF3DFace:
        // One class writes both DXF variants, so the type code has to be set to tell it which one
        // is wanted.
        writer = std::make_unique<File_DXF>(path, part);
        writer->SetTypeCode(format);
        break;
    case kTypeVRML1: writer = std::make_unique<File_VRML01>(path, part); break;
    case kTypeVRML2: writer = std::make_unique<File_VRML02>(path, part); break;
    default: return nullptr;
    }
    // An extension in the caller's path is kept; the default is added only when there is none.
    if (writer->GetExtension().empty())
        writer->ApplyDefaultExtension();
    return writer;
}

int KxProject::SaveGeometry(const std::string& path, int format, bool adopt, bool inch)
{
    Part* active = parts.empty() ? nullptr : GetActivePart();
    std::unique_ptr<File_Geometry> writer = MakeGeometryWriter(path, format, active);
    if (!writer)
        return kGeometryWriteFailed;
    const int result = writer->Write(progressObserver, mesh.get(), inch, active != nullptr);
    // With adopt, the written file becomes the project's geometry file and the mesh counts as
    // saved. Without it, the project's state is left as it was, as suits an export.
    if (result == kGeometryWriteDone && adopt) {
        geometryFile = std::move(writer);
        geometryLent = false;
        mesh->SetModified(false);
    }
    return result;
}

int KxProject::LoadResultOfReadResult(int read)
{
    // Three reader codes are renumbered to load results; any other code is passed on as it is, so
    // it must already be a valid load result.
    switch (read) {
    case kGeometryReadNoData:
        return 6;
    case kGeometryReadMalformed:
        return 5;
    case kGeometryReadTooLarge:
        return 11;
    default:
        return read;
    }
}

unsigned KxProject::GetLoadResultMessageId(int loadResult)
{
    // Gives the text id for a load result; 0 means that there is no message, as for results 0 and
    // 1.
    switch (loadResult) {
    case 2: return 351;
    case 3: return 352;
    case 5: return 354;
    case 6: return 355;
    case 7: return 357;
    case 8: return 359;
    case 9: return 358;
    case 10: return 464;
    case 11: return 477;
    case 12: return 171;
    default: return 0;
    }
}

void KxProject::OnGeometryReplaced(int typeCode, std::int64_t firstNewFacet)
{
    // Has to come from the type code of the file just read. If skipping was on, this call also
    // resets the Z grids and toolpaths.
    if (typeCode == kTypeDXF)
        SetSkipBackfaces(false);
    modified = true;
    // Every part is updated, not just the active one, because all of them work on the same mesh.
    for (Part* part : parts) {
        part->UpdateBoundingBox(true, true);
        part->ResetCalculation(true, false);
    }
    // Brings new facets in line with the flip already applied to the old ones. After merging into
    // 1000 facets, only those from index 1000 on are inverted, as inverting the rest again would
    // undo their flip.
    if (flipNormals)
        mesh->InvertFacets(firstNewFacet);
}

// --- exchanging what a project file holds

void KxProject::SwapContent(KxProject& other)
{
    // Exchanges mesh, parts and state in memory. The path, the project file object, the default
    // names and the progress observer stay with their own project.
    SwapGeometry(other);
    std::swap(parts, other.parts);
    // Each part points back to its project, so both lists must be redirected after the swap.
    for (Part* part : parts)
        part->SetProject(this);
    for (Part* part : other.parts)
        part->SetProject(&other);
    std::swap(activePart, other.activePart);
    // This points into the swapped part list and so has to travel with it.
    std::swap(rememberedFirstPart, other.rememberedFirstPart);
    std::swap(sharedBlockUsed, other.sharedBlockUsed);
    std::swap(staleAnswerCached, other.staleAnswerCached);
    std::swap(staleAnswer, other.staleAnswer);
    std::swap(flipNormals, other.flipNormals);
    std::swap(skipBackfaces, other.skipBackfaces);
    std::swap(saveToolpaths, other.saveToolpaths);
    std::swap(modified, other.modified);
    std::swap(validationResult, other.validationResult);
    std::swap(loadResult, other.loadResult);
    std::swap(loadMessage, other.loadMessage);
    ncPrograms.SwapEntries(other.ncPrograms);
}

void KxProject::SwapGeometry(KxProject& other)
{
    std::swap(mesh, other.mesh);
    std::swap(geometryFile, other.geometryFile);
    std::swap(geometryLent, other.geometryLent);
    // The unit the files were read in goes with them.
    std::swap(fileUnitInch, other.fileUnitInch);
}

// --- the first part's shared support blocks

void KxProject::UpdateSupportBlocks(bool reset)
{
    if (parts.empty())
        return;
    Part* active = GetActivePart();
    // Blocks are worked out with the active part's block out of the mesh, so that it does not
    // count as part of the model.
    RemoveActiveSupportBlock();
    active->UpdateBoundingBox(false, false);
    for (int i = 0; i < GetPartCount(); ++i) {
        Part* part = parts[i];
        // Only the first part and the parts that share its block are handled. The first comes
        // first, as the others depend on it.
        if (i != 0 && part->GetSupportBlockType() != SupportBlock_FirstPart)
            continue;
        part->UpdateSupportBlock(reset);
        // The active part's turn put its block back into the mesh, so it is taken out again for
        // the parts that follow. With parts 0, 1 and 2 sharing and 1 active, the updates run 0, 1,
        // 2 and finally 1 once more.
        if (part == active) {
            RemoveActiveSupportBlock();
            active->UpdateBoundingBox(false, false);
        }
    }
    active->UpdateSupportBlock(reset);
}

void KxProject::RememberFirstPart()
{
    // Call this before changing the order of parts. OnFirstPartChanged compares against this
    // snapshot afterwards, and the cached answer from an earlier change is dropped.
    rememberedFirstPart = parts.empty() ? nullptr : parts[0];
    sharedBlockUsed = std::any_of(parts.begin(), parts.end(), [](const Part* p) {
        return p->GetSupportBlockType() == SupportBlock_FirstPart;
    });
    staleAnswerCached = false;
    staleAnswer = false;
}

bool KxProject::IsSharedSupportBlockStale()
{
    if (staleAnswerCached)
        return staleAnswer;
    // Stale means that some part used the shared block, another part has since become first, and
    // that part has a block type of its own instead of the shared one.
    return sharedBlockUsed && !parts.empty() && parts[0] != rememberedFirstPart &&
           parts[0]->GetSupportBlockType() != SupportBlock_FirstPart;
}

void KxProject::OnFirstPartChanged()
{
    if (parts.empty() || parts[0] == rememberedFirstPart)
        return;
    // The answer is fixed before the types change below. If the new first part was a sharing one,
    // the answer is false now, but after the takeover the same test would give true.
    staleAnswer = IsSharedSupportBlockStale();
    staleAnswerCached = true;
    Part* first = parts[0];
    if (first->GetSupportBlockType() == SupportBlock_FirstPart && rememberedFirstPart) {
        // The new first part takes over the blocks the others shared.
        first->StoreSupportBlockType(rememberedFirstPart->GetSupportBlockType());
        first->GetSupportBlock() = rememberedFirstPart->GetSupportBlock();
        // The former first part now follows the new one, so the roles are exchanged and the shared
        // block keeps its settings.
        rememberedFirstPart->StoreSupportBlockType(SupportBlock_FirstPart);
    }
    UpdateSupportBlocks(true);
}

// --- geometry flags and resets

void KxProject::FlipNormals()
{
    // The mesh and the flag change together, so that OnGeometryReplaced can give facets loaded
    // later the same orientation.
    mesh->InvertFacets();
    flipNormals = !flipNormals;
    ResetAllZGrids();
    ResetAllToolpaths();
    modified = true;
}

void KxProject::SetSkipBackfaces(bool skip)
{
    // Leaves early when nothing changes, since going on would throw away calculated Z grids and
    // toolpaths.
    if (skip == skipBackfaces)
        return;
    skipBackfaces = skip;
    modified = true;
    ResetAllZGrids();
    ResetAllToolpaths();
}

void KxProject::ResetAllZGrids()
{
    for (Part* part : parts)
        part->ResetZGrids();
}

void KxProject::ResetAllToolpaths()
{
    for (int i = GetPartCount() - 1; i >= 0; --i)
        parts[i]->ResetToolpaths();
}

// --- state

void KxProject::SetSaved(bool saved)
{
    modified = !saved;
    for (Part* part : parts)
        part->SetSaved(saved);
}

bool KxProject::IsModified() const
{
    return modified || std::any_of(parts.begin(), parts.end(), [](const Part* p) { return p->IsModified(); });
}

bool KxProject::IsCalculating() const
{
    return std::any_of(parts.begin(), parts.end(), [](const Part* p) { return p->IsCalculating(); });
}

bool KxProject::AllPartsBitmapOnly() const
{
    // True for a project without parts, as std::all_of is for an empty range; AllParts2DOnly
    // behaves alike.
    return std::all_of(parts.begin(), parts.end(), [](const Part* p) { return p->AreAllOperationsBitmap(); });
}

bool KxProject::AllParts2DOnly() const
{
    return std::all_of(parts.begin(), parts.end(), [](const Part* p) { return p->AreAllOperations2D(); });
}

// --- chains

Operation_Base* KxProject::FindOperationLinkingTo(const Operation_Base* operation) const
{
    // Without this test, null would match the first operation that has no successor.
    if (operation == nullptr)
        return nullptr;
    // Links point only forwards, so finding a predecessor means searching the operations of all
    // parts; the first match in part order is returned.
    for (const Part* part : parts)
        for (int i = 0; i < part->GetNumberOfOperations(); ++i) {
            Operation_Base* candidate = part->GetOperation(i);
            if (candidate->GetChainOperation() == operation)
                return candidate;
        }
    return nullptr;
}

Operation_Base* KxProject::GetChainStart(Operation_Base* operation) const
{
    Operation_Base* predecessor = FindOperationLinkingTo(operation);
    // An operation that nothing links to is its own start if it is chained, otherwise there is no
    // chain and the result is null.
    if (predecessor == nullptr)
        return operation && operation->IsChained() ? operation : nullptr;
    Operation_Base* current = predecessor;
    // Chains never loop, but a project file could still describe one: stop
    // after visiting every operation once.
    int budget = 0;
    for (const Part* part : parts)
        budget += part->GetNumberOfOperations();
    // Walks backwards one link at a time: for a chain A, B, C asked about C, it goes from B to A
    // and returns A.
    while ((predecessor = FindOperationLinkingTo(current)) != nullptr && budget-- > 0)
        current = predecessor;
    return current;
}

} // namespace kx

namespace kx {

int KxProject::CalculateChain(Operation_Base* start)
{
    // A chain read from a damaged file could loop: each operation once.
    int budget = 0;
    for (const Part* part : parts)
        budget += part->GetNumberOfOperations();
    // Calculates from the given operation onwards only, so pass the result of GetChainStart for a
    // whole chain. The first nonzero result ends the walk and is returned; a null start gives 0.
    for (Operation_Base* current = start; current != nullptr && budget-- > 0;
         current = current->GetChainOperation()) {
        auto* operation = dynamic_cast<Operation*>(current);
        // An operation of another kind is skipped, but the walk goes on to its successor.
        if (operation == nullptr)
            continue;
        // A toolpath without movements is invalidated first, so that an empty one is not taken for
        // a finished result.
        if (operation->GetToolpath() && operation->GetToolpath()->GetMovementCount() == 0)
            operation->GetToolpath()->Invalidate(true);
        if (const int result = operation->CalculateToolpaths(false); result != 0)
            return result;
    }
    return 0;
}

int KxProject::IndexOfOperation(const Part* part, const Operation_Base* operation) const
{
    return part && IndexOfPart(part) >= 0 ? part->IndexOfOperation(operation) : -1;
}

Part* KxProject::GetPartAt(int index) const
{
    // Unlike GetPart, a bad index gives null here instead of an exception.
    return index >= 0 && index < GetPartCount() ? parts[static_cast<std::size_t>(index)] : nullptr;
}

Operation_Base* KxProject::GetOperationAt(const Part* part, int index) const
{
    // Membership is tested before the part is dereferenced, so a pointer to a part that is not in
    // this project yields null.
    if (part == nullptr || IndexOfPart(part) < 0 || index < 0 || index >= part->GetNumberOfOperations())
        return nullptr;
    return part->GetOperation(index);
}

} // namespace kx
