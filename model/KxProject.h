#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/NCProgramList.h"

namespace kx {

class Cutter;
class File_Geometry;
class PartPlacement;
class File_KxProject;
class KxProject;
class Geometry;
class IProgressObserver;
class MillingMachine;
class Operation_Base;
class Part;
class TransformationMatrix;

// Set while a geometry reader fills a mesh; views draw nothing meanwhile.
extern bool GeometryLoadInProgress;

// The binary cache of the toolpaths and Z-grids beside a project file. The
// project uses the .ktp file unless it is given another.
class ToolpathCache {
public:
    virtual ~ToolpathCache() = default;
    // False when the file cannot be created; may throw on a write error.
    virtual bool Save(const std::string& cachePath, KxProject& project, IProgressObserver* observer) = 0;
    // True when there is no cache; false when it does not fit the project.
    virtual bool Load(const std::string& cachePath, KxProject& project, IProgressObserver* observer) = 0;
};

// The project in memory: one triangle mesh that every part places, the
// parts in order with one active part, the geometry flags and the modified
// state. Only the active part's support blocks are ever inside the mesh.
class KxProject : public NCProgramList::Owner {
public:
    // A new project holds one part on the machine, with one 3D operation
    // with the cutter. Neither is owned.
    KxProject(const std::string& path, const std::string& defaultPartName, const std::string& defaultOperationName,
              MillingMachine* machine, Cutter* cutter, bool keepTemplates, IProgressObserver* progressObserver);
    KxProject(const KxProject&) = delete;
    KxProject& operator=(const KxProject&) = delete;
    ~KxProject() override;

    IProgressObserver* GetProgressObserver() const { return progressObserver; }
    Geometry* GetGeometry() const { return mesh.get(); }
    // Puts replacement in the place of the mesh and hands the mesh back;
    // the caller then tells the parts (OnGeometryReplaced).
    std::unique_ptr<Geometry> ExchangeGeometry(std::unique_ptr<Geometry> replacement);
    const std::string& GetPath() const { return path; }
    bool KeepsTemplates() const { return keepTemplates; }
    const std::string& GetDefaultPartName() const { return defaultPartName; }
    const std::string& GetDefaultOperationName() const { return defaultOperationName; }

    int GetPartCount() const { return static_cast<int>(parts.size()); }
    // Throws std::out_of_range for an index outside the list.
    Part* GetPart(int index) const;
    // Throws std::out_of_range while the list is empty.
    Part* GetActivePart() const;
    int GetActivePartIndex() const { return activePart; }
    bool GetFlipNormals() const { return flipNormals; }
    bool GetSkipBackfaces() const { return skipBackfaces; }
    bool GetSaveToolpaths() const { return saveToolpaths; }
    // The unit (inch or millimetres) the project's geometry and outline files
    // are read in: the one its geometry was loaded with or its project file
    // states, so that the project reads back the same coordinates whatever
    // unit the session shows; displayInch until either happened.
    bool FileUnitInch(bool displayInch) const { return fileUnitInch.value_or(displayInch); }
    void SetFileUnitInch(bool inch) { fileUnitInch = inch; }
    void SetSaveToolpaths(bool save) { saveToolpaths = save; }
    std::uint32_t GetOptionFlags() const { return optionFlags; }
    void SetOptionFlags(std::uint32_t flags) { optionFlags = flags; }
    bool IsGeometryLoaded() const;

    // --- part list
    int AddPart(MillingMachine* machine, Cutter* cutter);
    bool RemovePart(int index);
    bool MovePart(int from, int to);
    void SetActivePartIndex(int index);
    void SetActivePart(Part* part);
    int IndexOfPart(const Part* part) const override;
    // The last part of that name; part 0 when none has it.
    Part* FindPartByName(const std::string& name) const;
    bool PartNameExists(const std::string& name) const;
    // Appends " [#n]" to the given name until no part has it.
    void MakeUniquePartName(std::string& name) const;

    // --- the first part's shared support blocks
    void UpdateSupportBlocks(bool reset);
    void RememberFirstPart();
    bool IsSharedSupportBlockStale();
    void OnFirstPartChanged();

    // --- geometry files
    // Reads a geometry file (STL, DXF or VRML by its extension) into the
    // mesh, or adds it to the mesh when merging into a mesh with facets.
    // A replacing read goes into a new mesh that takes the place of the
    // current one only when the read succeeds, so a failure keeps the mesh
    // and the geometry file as they were; a failed merge takes out again
    // what it added. Results: 0 loaded, 1 cancelled, 2 not found, 3 cannot
    // be opened, 5 invalid format, 6 no triangles, 7 unsupported kind, 8
    // unsupported version, 11 over 2 GB, 12 out of memory.
    int LoadGeometry(const std::string& path, bool merge, const TransformationMatrix* placement, bool inch);
    // The bookkeeping after the mesh changed; type code of the reader. With
    // flipped normals the facets from firstNewFacet on are turned: a merge
    // turns only what it added.
    void OnGeometryReplaced(int typeCode, std::int64_t firstNewFacet = 0);
    // The string id of a geometry load result's message; 0 for 0 and 1,
    // which show none.
    static unsigned GetLoadResultMessageId(int loadResult);
    // The load result of a geometry reader's result (a memory failure
    // caught around the reader is 12 already).
    static int LoadResultOfReadResult(int readResult);
    // The writer of a save format (0 STL text, 1 STL binary, 3 DXF polyface
    // mesh, 4 DXF 3D faces, 5 VRML 1.0, 6 VRML 2.0) on path, its default
    // extension added when the name has none; null for any other format.
    static std::unique_ptr<File_Geometry> MakeGeometryWriter(const std::string& path, int format,
                                                             const PartPlacement* part);
    // Writes the mesh placed by the active part in the format (see
    // MakeGeometryWriter), lengths in inch when asked. adopt: the written
    // file becomes the project's geometry file and the mesh counts as saved.
    // 0 written, 1 cancelled, 4 not written (an older file is kept).
    int SaveGeometry(const std::string& path, int format, bool adopt, bool inch);
    // The reader of the last replacing load; null before one succeeded.
    File_Geometry* GetGeometryFile() const { return geometryFile.get(); }
    // Whether the mesh is one the project was opened over: the project
    // names no geometry file, and its parts were placed on the mesh already
    // open (a project whose geometry file could not be loaded has no mesh).
    // The mesh's file is then no file of this project. A replacing load or
    // an adopting save makes the mesh the project's own.
    bool IsGeometryLent() const { return geometryLent; }
    void SetGeometryLent(bool lent) { geometryLent = lent; }
    int GetLoadResult() const { return loadResult; }
    // What follows the result's message: where reading stopped, then the
    // file's name and the reader's reason (empty after a success).
    const std::string& GetLoadMessage() const { return loadMessage; }
    // The part of a load message that names a file without a reason.
    static std::string FileNamedMessage(const std::string& path);

    // --- project files
    File_KxProject* GetProjectFile() const { return projectFile.get(); }
    // The toolpath cache used by SaveProject and LoadProject; null returns
    // to the .ktp file. Not owned.
    void SetToolpathCache(ToolpathCache* cache);
    // The cache beside a project file: its whole path with ".ktp" appended.
    static std::string GetToolpathCachePath(const std::string& projectPath);
    // The files the project is read from: the project file, its toolpath
    // cache, its geometry and its operations' pictures and outlines (some
    // may not exist). No program the project makes may replace one.
    std::vector<std::string> GetInputFiles() const;
    // The longest geometry path the project file and the automation accept.
    static constexpr std::size_t kMaxGeometryPathLength = 256;
    // 0 valid, 1 no geometry although the project names a geometry file,
    // 2 the geometry file's path is longer than kMaxGeometryPathLength; then
    // the parts' codes, with failingPart set to the part's index.
    int Validate(int* failingPart, int* failingOperation);
    // The message of a project-level validation code (1 or 2).
    std::string GetValidationMessage(int code) const;
    bool IsValid();
    // Writes the project file and, with SaveToolpaths, the toolpath cache.
    // A cache that cannot be written is deleted, with a warning, so that an
    // older one never loads as the toolpaths of changed operations.
    bool SaveProject(const std::string& filePath, bool inch);
    // The project file reader's result flags; 1 for an empty path.
    int LoadProject(const std::string& filePath, const std::string& dataFolder, bool inch, int* geometryResult,
                    int* secondResult, int* thirdResult);

    // --- exchanging what a project file holds
    // Exchanges the mesh with its geometry file, the parts with the active
    // part, the geometry flags, SaveToolpaths, the NC program list and the
    // modified and validation state with another project; each part then belongs to the
    // project that holds it. The project file reader fills a new project
    // and exchanges only when the whole file was read.
    void SwapContent(KxProject& other);
    // Exchanges only the mesh and its geometry file. Neither project may
    // have support blocks in its mesh while they are exchanged.
    void SwapGeometry(KxProject& other);

    // --- geometry flags and resets
    void FlipNormals();
    void SetSkipBackfaces(bool skip);
    void ResetAllZGrids();
    void ResetAllToolpaths();

    // --- state
    void SetSaved(bool saved);
    bool IsModified() const;
    void SetModified() { modified = true; }
    bool IsCalculating() const;
    // Whether the Z-grid's memory questions may still be asked in this
    // calculate command: the calculate commands set both at their start, a
    // ticked "apply to all" box clears one, on the calculation's thread.
    std::atomic<bool>& AskMemorySwap() { return askMemorySwap; }
    std::atomic<bool>& AskMemoryShortage() { return askMemoryShortage; }
    bool AllPartsBitmapOnly() const;
    bool AllParts2DOnly() const;

    // --- NC programs written for the project
    NCProgramList& GetNCProgramList() { return ncPrograms; }
    // NCProgramList::Owner
    int IndexOfOperation(const Part* part, const Operation_Base* operation) const override;
    Part* GetPartAt(int index) const override;
    Operation_Base* GetOperationAt(const Part* part, int index) const override;

    // --- value ids of the automation accessors
    // Finds the part and operation a value id reads or writes. error: 0
    // usable, 1 bad part index, 2 bad operation index, 3 unknown id, 8 the
    // id does not apply to this kind of operation. On failure the outputs
    // stay as they are.
    bool LookupValueTarget(int partIndex, int operationIndex, int valueId, Operation_Base** operation, Part** part,
                           int* error) const;

    // --- chains
    // The operation, in any part, whose successor is the given one.
    Operation_Base* FindOperationLinkingTo(const Operation_Base* operation) const;
    // The first operation of the chain holding the operation; null when it
    // is in no chain.
    Operation_Base* GetChainStart(Operation_Base* operation) const;
    // Calculates the 3D and bitmap operations of the chain from the given
    // one on (an empty toolpath is calculated again); the first non-zero
    // calculation result, or 0.
    int CalculateChain(Operation_Base* start);

private:
    void RemoveActiveSupportBlock();

    IProgressObserver* progressObserver;
    std::unique_ptr<Geometry> mesh;
    std::unique_ptr<File_Geometry> geometryFile;
    bool geometryLent = false;
    int loadResult = 0;
    std::string loadMessage;
    std::string path;
    bool keepTemplates;
    Part* rememberedFirstPart = nullptr;
    bool sharedBlockUsed = false;
    bool staleAnswerCached = false;
    bool staleAnswer = false;
    std::string defaultPartName;
    std::string defaultOperationName;
    std::vector<Part*> parts;
    bool saveToolpaths = false;
    std::optional<bool> fileUnitInch;
    bool modified = true;
    int validationResult = -1;
    bool flipNormals = false;
    int activePart = -1;
    bool skipBackfaces = false;
    std::uint32_t optionFlags = 0;
    std::atomic<bool> askMemorySwap{true};
    std::atomic<bool> askMemoryShortage{true};
    NCProgramList ncPrograms{this};
    std::unique_ptr<File_KxProject> projectFile;
    ToolpathCache* toolpathCache = nullptr;
};

} // namespace kx
