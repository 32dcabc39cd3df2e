#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/FileBase.h"

namespace kx {

class FreeformSegment;

class BoxSolid;
class SegmentBox;
class Cutter;
class IProgressObserver;
class KxProject;
class Library_Cutter;
class Library_MillingMachine;
class MillingMachine;
class Operation;
class Operation_Base;
class Operation2D;
class OperationBitmap;
class Part;
class SettingsFile;

// What the project file reader looks names up in: the machine and cutter
// libraries, the global default project (whose part 0 lends its machine to
// a part whose machine is missing) and whether the main program is
// switching its language. The kernel sets it once its libraries are loaded;
// tests set their own.
struct ProjectFileContext {
    Library_MillingMachine* machines = nullptr;
    Library_Cutter* cutters = nullptr;
    KxProject** defaultProject = nullptr;
    std::function<bool()> languageSwitching;
};
void SetProjectFileContext(ProjectFileContext context);
const ProjectFileContext& GetProjectFileContext();

// Results of reading a project file. A result whose lowest four bits are not
// 0 is an error and carries nothing else; otherwise it is 0 or an OR of the
// warning bits.
enum ProjectReadResult : int {
    kProjectReadDone = 0,
    kProjectCannotLoad = 2,
    kProjectTooOld = 5,
    kProjectNotProjectFile = 6,
    // A value the program does not take (no finite number, or outside what
    // the writer writes), or a file that ends before its whole project:
    // GetReadFailure says which.
    kProjectValueRefused = 8,
    kProjectErrorMask = 0xF,
    MachineNotFound = 0x10,
    CutterNotFound = 0x20,
    UnitDiffers = 0x40,
    NewerVersion = 0x100,
    ChainBroken = 0x200,
    DefaultCutterRenamed = 0x400,
};

// The project file (".kxj"): the whole project as INI text (or, for the
// default-settings project, as sections of the kernel's registry profile):
// the geometry file it was built on, the project flags, every part with its
// placement, segment, translation, operations, views and support block.
//
// Reading fills a new project and hands its content over only when the
// whole file was read, so a file that fails leaves the project as it was.
class File_KxProject : public FileBase {
public:
    File_KxProject(const std::string& path, KxProject* project);
    ~File_KxProject() override;

    // 0 a project file, 6 not one, 2 the file cannot be opened or is no
    // regular file. An 8-bit
    // file must start with "[Korvantix Project]"; a UTF-16 little-endian
    // file may have line ends between its mark and that text.
    int CheckHeader();

    // Writes the project into a new store; with save, the store to path (or
    // to the object's path when path is empty). inch: the display unit.
    bool Write(const std::string& path, bool inch, bool save);
    // The project as INI text; false for the default-settings project.
    bool WriteToString(std::string& text);
    // Reads the project. geometryResult receives the result of loading the
    // geometry file (2 when the file names none); contourResult and
    // bitmapResult may be null. dataFolder serves a bare file name
    // when the object's path has no folder. Without fromFile the store is
    // read as it stands.
    int Read(const std::string& path, const std::string& dataFolder, bool inch, int* geometryResult,
             int* contourResult, int* bitmapResult, IProgressObserver* observer, bool fromFile);
    // Parses the text and reads the project from it; 0 without reading when
    // the store is not an INI store.
    int ReadFromString(const std::string& text);

    // The default-settings project: the two geometry flags and part 0.
    bool WriteGeometryFlags();
    int ReadGeometryFlags();

    // Links each operation to the one its pending chain names name, cutting
    // links that two operations share or that loop; false when one was cut.
    bool ResolveChains();

    // "%f" for decimals -1, else "%.<decimals>f"; always with a point.
    static std::string FormatNumber(double value, int decimals);

    const std::string& GetCadFileName() const { return cadFileName; }
    // Why the last read failed with kProjectValueRefused, for the user.
    const std::string& GetReadFailure() const { return readFailure; }

    // The kinds of file LocateMissingFile looks for.
    enum MissingFileKind : int { kMissingGeometry = 0, kMissingOutlines = 1, kMissingBitmap = 2 };
    // Looks for a file the project names where it is not: 13 it is there;
    // 15 a file of that name in the project's folder or the data folder was
    // taken (path replaced); 14 (10 for outlines) one was found and
    // declined; 2 (10 for outlines) none found. The user is asked before a
    // found file is taken; an answer given for all files stands for the
    // later ones.
    int LocateMissingFile(std::string& path, int kind);
    SettingsFile* GetStore() const { return store.get(); }

    // The largest length or segment angle a file may hold either way: far
    // beyond any machine, short of what would overflow a grid. A part's
    // rotation is held to what the program takes typed or scripted.
    static constexpr double kLongest = 1e9;
    static constexpr double kWidestRotation = 1e6;

private:
    class MeshLoan;

    // The body of Read on the project the object points at.
    int ReadProject(MeshLoan& loan, bool inch, int* geometryResult, int* contourResult, int* bitmapResult,
                    const std::string& version);
    // A file the project names, as it is opened: '\' read as '/', a
    // relative name taken relative to the project file's folder, and a bare
    // name in a project without a folder (one read from text) taken from the
    // data folder.
    std::string ResolveFileName(const std::string& name) const;
    bool IsDefaultProject() const;
    // The file's path as messages name it.
    std::string FileNameForUser() const;

    // Parts and support blocks.
    bool WritePart(int partIndex);
    int ReadPart(int partIndex, int* contourResult, int* bitmapResult, const std::string& version);
    void ReadTranslation(Part* part, const std::string& section, double segmentMinX, double segmentMinY);
    void WriteSupportBlock(Part* part, const std::string& section);
    void WriteSupportBridge(const BoxSolid& bridge, const std::string& section, const std::string& bridgeName);
    void ReadSupportBlock(Part* part, const std::string& section);
    void ReadSupportBridge(BoxSolid& bridge, const std::string& section, const std::string& bridgeName);
    MillingMachine* FindMachine(const std::string& name, bool* missing) const;

    // Views.
    bool WriteView(int partIndex, int viewIndex);
    // The project's NC program list in the section "NCFiles".
    void WriteNCFiles();
    void ReadNCFiles();
    int ReadView(int partIndex, int viewIndex, const std::string& version);

    // Operations.
    bool WriteOperation(int partIndex, int operationIndex, const std::string& section);
    int ReadOperation(int partIndex, int operationIndex, int* load2DResult, int* loadBitmapResult,
                      const std::string& version, const std::string& section);
    void WriteOperation3DKeys(const Operation& operation, const std::string& section);
    void WriteOperation2DKeys(const Operation2D& operation, const std::string& section);
    void WriteBitmapKeys(const OperationBitmap& operation, const std::string& section);
    void ReadOperation2DKeys(Operation2D& operation, const std::string& section, int* load2DResult);
    void ReadBitmapKeys(OperationBitmap& operation, const std::string& section, int* loadBitmapResult);
    void ReadOperation3DKeys(Operation& operation, const std::string& section, const std::string& version,
                             int warnings, int useRoughing, int useRoughingLayers);
    void WritePolygons(const FreeformSegment& segment, const std::string& section);
    void ReadPolygons(Operation& operation, const std::string& section);
    void ApplyPendingOperations();

    // SegmentMethod and the eight segment box keys, shared by parts and
    // operations; the read returns the method.
    void PutSegmentKeys(const std::string& section, int method, const SegmentBox& box);
    int GetSegmentKeys(const std::string& section, SegmentBox& box, double maxAngleDefault, int highestMethod);

    // Keys in their written forms.
    void PutInt(const std::string& section, const std::string& key, int value);
    void PutBool(const std::string& section, const std::string& key, bool value);
    void PutDouble(const std::string& section, const std::string& key, double value);
    void PutText(const std::string& section, const std::string& key, const std::string& value);
    // A stored value that is not a whole number in decimal digits (an int,
    // with an optional sign) gives def and fails the read, naming the key.
    int GetInt(const std::string& section, const std::string& key, int def);
    // True exactly when the stored value is 1; GetInt's rule.
    bool GetFlag(const std::string& section, const std::string& key, int def);
    // A stored value that is no decimal number with a point (an optional
    // exponent), or no finite number, gives def and fails the read.
    double GetDouble(const std::string& section, const std::string& key, double def);
    // Whether the key is missing or its text passes isNumber; otherwise
    // fails the read with the text textId, naming the file, value, key
    // and section.
    bool IsStoredNumber(const std::string& section, const std::string& key, bool (*isNumber)(std::string_view),
                        unsigned textId);
    // A stored value outside lowest to highest gives def and fails the read,
    // naming the key: the program would refuse it typed or scripted, or
    // take something else for it without a word.
    int GetIntWithin(const std::string& section, const std::string& key, int def, int lowest, int highest);
    double GetDoubleWithin(const std::string& section, const std::string& key, double def, double lowest,
                           double highest);
    // Fails the read, naming the key whose number is no finite number.
    void NoteNotFinite(const std::string& section, const std::string& key);
    // Fails the read with the text; the first failure is the one kept.
    void NoteFailure(const std::string& text);
    // Fails the read when the file ends before its whole project of parts:
    // a part or an operation that the counts name is missing, or, in a file
    // this version wrote, a view, a last line without its line end, or a
    // last view section without the key written last in it.
    void CheckComplete(int parts, double versionNumber);
    std::string GetText(const std::string& section, const std::string& key, const std::string& def);

    std::string cadFileName = "<none>";
    // The data folder of the read in progress, for ResolveFileName.
    std::string bareNameFolder;
    std::string readFailure;
    bool askBeforeUsingFoundFile = true;
    // The answer the user gave for all files once the question stopped.
    bool takeFoundFiles = true;
    KxProject* project;
    bool centreOnAxisConversion = false;
    IProgressObserver* progressObserver = nullptr;
    std::unique_ptr<SettingsFile> store;
    std::vector<Operation_Base*> pendingList;
};

} // namespace kx
