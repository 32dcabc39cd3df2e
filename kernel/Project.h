#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "kernel/AutomationObject.h"
#include "model/Observers.h"
#include "model/SceneView.h"

namespace kx {

class HandedOverFiles;
class Drawing_Scene;
class FreeformSegment;
class KxProject;
class IGeometryInfoWindows;
class Operation_Base;
class Part;
class ProgressObserver;
class ProjectTreeLink;
class ViewRenderContext;
class ViewSurface;
class PrintSurface;
struct DecodedPicture;
struct PrintInfo;
struct ProjectPrintout;
struct ViewPictureStyle;

// "KxKernel.Project": the project object through which the main program
// drives all CAM work. It owns the project model, reports every message
// through ReportMessage (kept as the last message instead while quiet) and
// builds the kernel's global model (libraries, default project) the first
// time a project is made. Methods not built yet answer E_NOTIMPL at their
// fixed dispatch ids.
class CProject : public CKxAutomationObject<CProject>,
                 private Observer_Preferences,
                 private Observer_Library_Cutter,
                 private Observer_Library_MillingMachine {
public:
    static constexpr char kClassName[] = "CProject";

    // --- files and geometry
    bool Load(const std::string& file);
    bool Save(const std::string& file);
    bool SaveGeometry(bool adopt);
    bool IsGeometryPresent();
    bool New();
    bool Close();
    bool IsModified();
    bool LoadGeometry(bool add, const std::string& file);
    bool Validate();
    void RemoveGeometry();
    bool SaveGrid(std::int32_t kind);

    // --- small methods
    void setLocationExecutable(const std::string& folder);
    std::string getRegistryVersion();
    std::string getVersionNumber();
    void SetSaveToolpaths(bool save);
    bool GetSaveToolpaths();
    bool DoSimulationAnimationAction(std::int32_t action);
    std::int32_t GetSimulationAnimationState();
    double GetSimulationAnimationSpeed();
    bool SetSimulationAnimationSpeed(double speed);

    // --- value ids
    std::int32_t GetProjectValueInt(std::int16_t part, std::int16_t operation, std::int32_t id, std::int32_t* value);
    std::int32_t GetProjectValueDouble(std::int16_t part, std::int16_t operation, std::int32_t id, double* value);
    std::int32_t GetProjectValueString(std::int16_t part, std::int16_t operation, std::int32_t id, BSTR* value);
    std::int32_t SetProjectValueInt(std::int16_t part, std::int16_t operation, std::int32_t id, std::int32_t value);
    std::int32_t SetProjectValueDouble(std::int16_t part, std::int16_t operation, std::int32_t id, double value);
    std::int32_t SetProjectValueString(std::int16_t part, std::int16_t operation, std::int32_t id, BSTR* value);
    std::int32_t SetProjectValues(std::int32_t part, std::int32_t operation, std::int32_t id, VARIANT* values);
    VARIANT GetProjectValues(std::int32_t part, std::int32_t operation, std::int32_t id, std::int32_t* error);

    // --- parts and operations
    std::int32_t AddPart();
    std::int32_t AddOperation(std::int32_t part, std::int32_t kind);
    bool RemovePart(std::int32_t part);
    bool RemoveOperation(std::int32_t part, std::int32_t operation);
    void setActivePart(std::int16_t part);
    bool IsBitmapFileLoaded();
    std::int32_t PartGetSegment(double* minX, double* maxX, double* minY, double* maxY, double* minZ, double* maxZ);
    void operationSetCutter(const std::string& name);
    double GetCutterDiameter();
    void OperationSetPrecision(double distance, double stepsize);
    void PartGetSubsegment(double* minX, double* maxX, double* minY, double* maxY, double* minZ, double* maxZ);
    void PartSetCentreRotAxis(bool centre);
    void PartSetOperationType(bool rotation);
    bool HasRotationAxis();
    bool UsesRotationAxis();
    bool PartGetCentreRotAxis();
    double PartGetMaxDistanceToAxis();
    double OperationGetRoundedAngle(double angle);
    void OperationSetToolpathAngle(double angle);
    void PartSetAmbientLevel(std::int32_t method, double level);
    double PartGetAmbientLevel();
    void OperationSetAmbientSize(std::int32_t method, double x, double y);
    void OperationGetAmbientSize(std::int32_t* method, double* x, double* y);
    double OperationGetAmbientLevel();
    double getBallTipCorrection();
    bool GetCutterMultipleDiameter(double* shaft, double* fluteLength);
    bool PartSetSubsegment(std::int32_t type, double minX, double maxX, double minY, double maxY, double minZ,
                           double maxZ);
    void PartSetGraphicaly();
    double PartSetBottomlevel(double level, double method);
    bool PartSetSegment(std::int32_t type, double minX, double maxX, double minY, double maxY, double minZ,
                        double maxZ);

    // --- geometry information, language, wizards, scripts, help
    bool IsGeometryInformationVisible();
    void UpdateGeometryInfoDlg();
    void resetGeomInfoDlg();
    bool GeometryInformationOnStartup();
    bool ShowHideGeometryInformation();
    // The two forms of the geometry-information window, made hidden at the
    // remembered place, or the top right of the screen the first time;
    // false headless.
    bool CreateGeometryInfoWindows();
    // The other form takes the shown one's place on the screen.
    bool SwitchGeometryInfoWindow();
    // Keeps the shown form's position, the compact form's page and the
    // visibility in the preferences.
    void SaveGeometryInfoPlacement();
    bool SwitchKernelLanguage(const std::string& language);
    std::int16_t runWizard(bool atStartup);
    std::int16_t runScript();
    void RunScriptWizard(const std::string& file);
    // Runs the HTML wizard of the kernel's wizard list at index: its pages
    // go to the wizard window, which is shown.
    void RunHtmlWizard(int index);
    bool IsScriptWizardVisible();
    void ScriptWizardCopy();
    void ScriptWizardPaste();
    void ScriptWizardCut();
    std::int16_t RunScriptFile(const std::string& file, const std::string& function);
    bool ImportExportRegistry();
    void ShowHelp(std::int64_t window, std::uint32_t contextId);
    void Shutdown();

    // --- calculation (ProjectCalculation.cpp)
    bool CalculateZGrids(std::int32_t view);
    bool CalculateToolpaths(std::int32_t view);
    void ActivePartCalculationReset();
    bool CalculateMillingTime(std::int32_t view);
    bool CalculateAllToolpaths(std::int32_t view);
    bool CalculateSimulation(std::int32_t view);
    bool IsCalculating();
    bool CalculateMachiningTime(std::int32_t view, std::int32_t* status, double* length, double* time,
                                double* realTime, bool chain);
    bool ValidateActivePart(int* code = nullptr);
    // What every part needs (the geometry and its path), without the parts
    // themselves.
    bool ValidateProjectLevel();
    // 0 stop, 1 go on.
    int PrepareActivePartCalculation(int view, bool simulation);
    void ShowOutOfMemoryMessage();
    bool WarnFirstPartBridgesChanged();
    // The message of a geometry load result (none for 0 and 1), with extra
    // after its text.
    void ShowGeometryFileError(int code, const std::string& extra);

    // --- NC output (ProjectNCOutput.cpp)
    bool WriteNCProgram(std::int32_t view);
    bool SendNCProgramToOutput(const std::string& file);
    void SetStandardNCOutputFile(const std::string& file);
    void DisableStandardNCOutputFile();
    std::int32_t GetNCProgramCount();
    std::string GetNCProgram(std::int32_t index);
    std::uint32_t ShowContextMenuForNCProgram(std::int32_t item, std::int64_t owner, std::int32_t selected);
    bool RemoveNCProgram(std::int32_t index);
    bool DeleteNCProgram(std::int32_t index);
    bool AddNCProgram(const std::string& file);
    bool SendToolpathToNCOutput(std::int32_t view);
    std::int64_t GetNCProgramDate(std::int32_t index);
    bool SortNCProgramList(std::int32_t column, std::int32_t order);
    const std::string& GetLastNCFileName() const { return lastNCFileName_; }
    // 0 when no dialog was shown (standard-output mode) or it was cancelled,
    // 1 when the user chose a file.
    int AskNCFileName(std::string& path);
    int RunExternalProgram(const std::string& file);
    int SendFileToSerialPort(const std::string& file);
    int SendFileToPrinter(const std::string& file);
    void ShowNCProgramError(int code);
    // --- project tree and editing (ProjectTree.cpp). The tree control is
    // the main program's wxTreeCtrl*; a parent item of 0 places the project
    // as the tree's root.
    bool PlaceInTreeControl(std::int64_t tree, std::int64_t parent);
    bool UpdateTreeItemStates(std::int32_t view);
    bool ActivateTreeItem(std::int32_t view);
    bool EditTreeItemInDialog(std::int32_t view);
    bool ShowContextMenuForTree(std::int32_t view);
    bool AddTreeItem();
    bool RemoveTreeItem();
    // Eight addresses: text buffers of 256 characters and 32-bit widths,
    // alternating; a null address is skipped.
    bool GetTreeItemInfo(std::int64_t text1, std::int64_t width1, std::int64_t text2, std::int64_t width2,
                         std::int64_t text3, std::int64_t width3, std::int64_t text4, std::int64_t width4);
    bool Add2DOperation();
    bool MakeAllTreeOperationsVisible(std::int32_t view, bool visible);
    // The new name of the selected item; a null or empty text is refused.
    bool setTreeItemLabel(BSTR* label);
    bool AddBitmapOperation();
    bool EditBitmapSettingsFromTree(std::int32_t view);
    bool CopyTreeItem();
    bool MoveTreeItem(std::int32_t direction);
    bool EditProject();
    bool EditPart();
    bool EditOperation();
    bool EditBitmapSettings();
    bool EditPartInDialog(std::int32_t part);
    bool EditOperationInDialog(std::int32_t part, std::int32_t operation);
    bool EditTreeItem(bool flag, int view, bool bitmapSettings);
    bool EditPartWithChooser();
    // operation null: the active part's only one, or the user's choice.
    bool EditOperationWithChooser(Operation_Base* operation, bool* changed);
    bool EditBitmapOperation(Operation_Base* operation);
    // The label of the tree's selected item; empty without a tree.
    std::string GetSelectedTreeItemText();
    // The part the user works on; null while there is no project or part.
    Part* GetActivePartIfAny() const;

    // --- views (ProjectViews.cpp). A device context is the view's
    // wxGLCanvas*; its "HDC" form is a ViewSurface* (an offscreen surface
    // for printing, images and tests). A render context is the
    // ViewRenderContext* the create call returned.
    bool OpenGLCreateRenderContext(std::int64_t canvas, std::int64_t* context);
    bool OpenGLCreateRenderContextHDC(std::int64_t surface, std::int64_t* context);
    bool OpenGLDestroyRenderContext(std::int64_t context);
    bool OpenGLDrawActivePartView(std::int64_t canvas, std::int64_t context, std::int32_t view, bool fast);
    bool OpenGLDrawActivePartViewHDC(std::int64_t surface, std::int64_t context, std::int32_t view, bool fast);
    bool DrawActivePartView(std::int32_t view, std::int64_t canvas, bool fast);
    bool DrawActivePartViewHDC(std::int32_t view, std::int64_t surface, bool fast);
    bool SetViewpointRotation(std::int32_t view, double x, double y, double z, std::int32_t code);
    bool SetViewpointZooming(std::int32_t view, double value, std::int32_t code);
    bool SetViewpointZoomingCentre(std::int32_t view, double value, double x, double y, std::int32_t code);
    bool SetViewpointPanning(std::int32_t view, double x, double y, std::int32_t code);
    bool SetViewpointMouseRotation(std::int32_t view, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                   std::int32_t y2);
    bool SetViewpointZoomWindow(std::int32_t view, std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom);
    bool SetViewpoint(std::int32_t view, std::int32_t code);
    bool GetViewpointRotation(std::int32_t view, double* x, double* y, double* z);
    void calculateScreenCoordinates(std::int32_t view, std::int32_t x, std::int32_t y, double* outX, double* outY,
                                    double* outZ);
    bool SetWindowLayoutOfActivePart(std::int32_t layout);
    bool GetWindowLayoutOfActivePart(std::int32_t* layout);
    void setOperationToolpathsNotToBeDrawn(std::int32_t view);
    bool EditViewpointInDialog(std::int32_t view);
    bool EditViewSubjectsInDialog(std::int32_t view);
    bool ShowContextMenuForView(std::int64_t ownerWindow);

    // The on-screen size of the active part's views in a layout, from the
    // viewports of its scenes: (0, 0, width, height); a layout above 5
    // leaves out untouched.
    void GetLayoutSize(int layout, ViewRect& out) const;
    // The four view rectangles of a layout in r, in GL window coordinates
    // (turned upside down within r); views the layout does not show, and
    // all four when r has a negative size, are (0, 0, 0, 0).
    static void SplitLayoutRect(int layout, const ViewRect& r, ViewRect out[4]);

    // --- printing and the clipboard (ProjectPrinting.cpp). A device context
    // is the printout's wxDC*, the print information a PrintInfo*; the area
    // to copy a wxRect* in the frame's client coordinates.
    bool OpenGLOnBeginPrinting(std::int64_t dc, std::int64_t info);
    bool OpenGLOnPrint(std::int64_t dc);
    bool OpenGLOnEndPrinting();
    bool CopyImageToClipboard(std::int64_t dc, std::int64_t rect);
    bool OnBeginPrintingData(std::int64_t dc, std::int64_t info);
    bool OnPrintData(std::int64_t dc);
    bool OnEndPrintingData();
    // The same on any surface, with the date of the header. Begin ends a
    // printout that was never ended; false (and no printout) when the
    // picture cannot be rendered or has no size.
    bool BeginPrintingPicture(PrintInfo& info, const std::string& date);
    bool PrintPicture(PrintSurface& device);
    // Counts the report's pages into the information's page count.
    bool BeginPrintingReport(PrintInfo& info, const std::string& date);
    // The page the information names as current.
    bool PrintReport(PrintSurface& device);
    // False when no printout was under way.
    bool EndPrinting();
    // The printout under way; null when none.
    const ProjectPrintout* Printout() const;
    // The active part's views as its window layout places them in a
    // picture of width x height pixels, drawn offscreen, each in a black
    // frame; false when no offscreen drawing can be made.
    bool RenderViewsPicture(int width, int height, const ViewPictureStyle& style, DecodedPicture& out);

    // The project model, null before New or Load.
    KxProject* ModelProject() const { return project_.get(); }
    // The page (0 to 4) the geometry-information window shows.
    int GetGeometryInfoPage() const;
    void SetGeometryInfoPage(int page);

    // The outlines of a 2D drawing file the user chooses, read into segment
    // for the freeform segment editor; false when none was read.
    bool ChooseAndImportSegmentOutline(FreeformSegment& segment) { return ImportSegmentOutline(segment, {}); }
    // --- the step-by-step wizard's steps: only its pages call them.
    // A new job: a part made from the default part, named for the wizard;
    // on a project whose active part the wizard made, its second side
    // unless newJob.
    void WizardRebuildFromDefaultPart(bool newJob = false);
    // The active part back to the wizard's starting placement and settings,
    // with its first operation alone.
    void WizardResetActivePart();
    // Every operation of the active part shown in the scene of view.
    void WizardShowOperations(std::int32_t view);
    // The active part's rotation (degrees) or scale, applied as the part
    // sheet's Transform and Segment pages apply them.
    void WizardSetPartRotation(double x, double y, double z);
    void WizardSetPartScale(double x, double y, double z);
    // --- the two-sided job's steps.
    // Automatic support blocks on the active part, its box recomputed.
    void WizardAddSupportBlocks();
    // The first operation machines exactly the part's segment, its borders
    // keeping the cutter inside.
    void WizardFitOperationToSegment();
    // The active part turned 180 degrees about X after its own rotation.
    void WizardRotateForSecondSide();
    // The second part's block and machined area placed as the first part's,
    // so that the turned block matches it on the machine.
    void WizardAlignSecondPart();
    // False when the first operation's cutter has a corner radius.
    bool WizardCutterWithoutCornerRadius();
    // The basic 2D job: every part replaced by the wizard's part with a new
    // 2D operation that takes the default part's 2D settings.
    bool WizardStart2DProject();
    // The active part keeps only its last operation; the others leave their
    // chains as they go.
    bool WizardRemoveExtraOperations();
    // The outlines of file (the user chooses one when it is empty) into the
    // active part's last 2D operation; false on Cancel or when none was read.
    bool WizardLoad2DGeometry(const std::string& file);
    // --- the rotation-axis and N-sided jobs' steps.
    // Part 0 gets a support bar of size x size around the rotation axis,
    // every other part shares it; the number of parts.
    int WizardSetSupportBlocks(double size);
    // n - 1 copies of part 0, each turned a further 360 / n degrees about the
    // rotation axis and chained after the one before, the axis turned by a
    // pre-step before each; the support bar's size and the height of the
    // parts (mm). n of 1 or less makes no copy.
    bool WizardMakeRotatedCopies(int n, double& size, double& height);
    // Every part's segment from its box up to height, its first operation
    // machining the whole length in X.
    void WizardSetupParts(double height);
    // Every part's segment bottom by mode: 0 the box bottom, 1 level where
    // the box reaches below it, 2 the box centre, 4 a check only. False,
    // nothing changed, when level is above part 0's segment top.
    bool SetSegmentByDepth(double level, std::int16_t mode);
    // The copies removed: part 0 alone and active, on its whole box.
    bool WizardReduceToOnePart();

    // The out-of-range error, with one message naming the value, when a
    // number the value id takes on part (null: the project) is no finite
    // number or lies beyond what any machine runs (a length beyond the
    // machine's longest travel, a scale outside 1e-6..1e6); 0 when it is
    // taken. Every member that sets such a number asks here first.
    int RefuseValue(int id, const Part* part, double value);
    // RefuseValue for each (value id, number) in turn; the first refusal.
    int RefuseValues(const Part* part, std::initializer_list<std::pair<int, double>> values);


private:
    friend class CKxAutomationObject<CProject>;
    friend class ProjectTreeLink;
    CProject();
    ~CProject() override;

    // As observer of the preferences: a drivers-folder change asks first
    // (QueryClose), then drops and rebuilds everything that depends on it.
    void ResetToolpaths() override;
    void BeforeDriversChange() override;
    void AfterDriversChange() override;
    void LocationsChanged() override;
    bool CanChangeDrivers() override { return QueryClose(); }
    // As observer of the cutter and machine libraries: a tool that the open
    // project, or the default project new parts copy, points at stays.
    bool CanRemoveCutter(Cutter* cutter) override;
    bool CanRemoveMachine(MillingMachine* machine) override;
    void ReleaseGlobalModel();

    // Shows a message box, or keeps the text as the last message while
    // quiet; the button pressed, 0 while quiet.
    int ReportMessage(const std::string& text, const std::string& caption, unsigned style);
    // The out-of-range error, with one message naming the value id, when a
    // number of the value is no finite number; 0 when all are.
    int RefuseNonFinite(int id, const double* values, std::size_t count);
    // The out-of-range error, with one message naming the value, when value
    // lies outside lowest..highest; 0 when it is inside or name is null
    // (a value without a range).
    int RefuseOutside(int id, const char* name, double lowest, double highest, double value);
    // Whether part machines with a machine or a cutter put in for one that
    // the drivers folder lacks; says which when it does.
    bool HasStandIns(const Part& part);
    // Whether part's program, split by size, would be written beside the
    // programs of other parts under one name; says so when it would.
    bool SplitsAmongParts(const Part& part);
    // RefuseValues for a segment of the active part, by the part segment's
    // value ids.
    int RefuseSegment(double minX, double maxX, double minY, double maxY, double minZ, double maxZ);
    // Whether the current project may be closed (asks the user).
    bool QueryClose();
    // Cancels a calculation running on a worker thread and waits until it
    // has ended: every command that drops or replaces the project, a part or
    // an operation calls this first, so no worker reads what it frees.
    void StopCalculation();
    // Libraries and default project, the first time a project is made.
    void BuildGlobalModel();
    bool NewProject();
    bool LoadProject(const std::string& path);
    // The operation's sheet, through the installed dialogs; for 2D and
    // bitmap operations the geometry information follows. Quiet, no sheet
    // opens and the result is false. True when it ended with OK.
    bool EditOperationSheet(Operation_Base& operation);
    void ReportLoadWarnings(int result);
    // The warning of a project saved with the other measurement unit.
    std::string UnitDiffersText() const;
    // After a successful geometry load: what the reader left out, if it
    // left out anything.
    void ShowGeometryLoadNote();
    // Reads the outlines of a 2D drawing file into the segment; a read
    // failure is shown. False also for an empty name: choosing the file is
    // the main program's.
    bool ImportSegmentOutline(FreeformSegment& segment, const std::string& file);
    // The file dialog of 2D drawings; false on Cancel.
    bool Choose2DDrawingFile(std::string& path);
    // After a load: the files the project names but that are not where it
    // says, looked for elsewhere (the operations' sheets come with the tree).
    void LocateMissingGeometry(int geometryResult);
    // The project sheet, so that the user can point the project at its
    // geometry file; not for a quiet caller, who has nobody to answer it.
    void EditProjectForGeometry();
    void LocateMissingOperationFiles();
    void ShowProjectValidationMessage(int code);
    void ShowPartValidationMessage(int code, int partIndex);
    void ShowOperationValidationMessage(int code, int partIndex, int operationIndex);

    // The project model; std::logic_error before New or Load.
    KxProject& Model() const;
    Part& ActivePart() const;
    // The active part's first operation.
    Operation_Base* FirstOperation() const;

    // Value ids: resolution and the typed cases (ProjectValues.cpp).
    struct Target;
    int Resolve(int part, int operation, int id, Target& target) const;
    int SetPartCount(int count);
    int SetOperationCount(Part& part, int count);

    // Calculation (ProjectCalculation.cpp). A view outside the four throws
    // std::invalid_argument.
    static void CheckView(int view);
    // False, with the project-level message, when the active part has
    // neither geometry nor loaded 2D contours or bitmaps to machine.
    bool CheckSomethingToMachine();
    // Why the part has nothing to machine: the error of its picture or
    // outlines that could not be loaded when it has no 3D operation (it
    // needs no mesh), otherwise the missing geometry.
    void ShowNothingToMachine(const Part& part);
    // When only some operations of the view are visible, asks whether only
    // those are calculated; No (and no visible one) makes all visible. The
    // button, or 0 when nothing was asked.
    int AskCalculateOnlyVisible(Part& part, int view, unsigned buttons);

    // NC output (ProjectNCOutput.cpp).
    int ReportDeviceFailure(const std::string& device, const std::string& reason, unsigned icon);
    int SendToolpathToExternalProgram(int view, bool wholeChain, Operation_Base* chainStart);
    // Starts the sending program on file; folder (may be empty) goes when
    // the program has ended. 1 started, 0 failed (reported).
    int StartSendingProgram(const std::string& file, const std::string& folder);
    // The files handed to the external sending program, each in a private
    // folder that goes when the program has ended.
    HandedOverFiles& ExternalSends();
    // The view draw on any surface.
    bool DrawView(ViewSurface* surface, ViewRenderContext* context, int view, bool fast);
    // A view's picture that stopped this many times in a row for a user
    // who waited is drawn whole the next time, whatever waits: a program
    // kept busy without end (a key held down, a window that keeps asking
    // to be painted) would otherwise never show the view at all.
    static constexpr int kStopsBeforeWholePicture = 16;
    bool CreateRenderContext(ViewSurface* surface, std::int64_t* context);
    // Whether an operation of the part has its 2D contours or bitmap loaded:
    // then the views draw even without geometry.
    static bool HasLoadedContoursOrBitmaps(const Part& part);
    // A printout of the kind for the printer, once the one under way has
    // ended; null without a project.
    std::unique_ptr<ProjectPrintout> NewPrintout(PrintInfo& info, bool report);
    Drawing_Scene& ActiveScene(int view) const;

    // The part sheet on part, through the installed dialogs; true on OK,
    // modified (when given) whether any page applied.
    bool RunPartSheet(Part& part, bool* modified);

    // The sheet of an operation by its kind; true on OK.
    bool RunOperationSheet(Operation_Base& operation, bool bitmapSettings, bool* changed);
    // The operation chooser over part's operations of filter; quiet, the
    // first candidate. The index in part, -1 for none.
    int ChooseOperationOf(const Part& part, int filter, bool add);
    // Forgets the tree items (the model they mirror goes, or a new tree
    // comes); items still on the call stack go when their call returns.
    void DropTreeItems();

    struct ProjectTreeDeleter {
        void operator()(ProjectTreeLink* link) const;
    };

    std::unique_ptr<ProjectTreeLink, ProjectTreeDeleter> tree_;
    std::unique_ptr<KxProject> project_;
    std::unique_ptr<ProgressObserver> progress_;
    std::string standardNCOutputFile_;
    bool standardNCOutput_ = false;
    std::string lastNCFileName_;
    std::unique_ptr<HandedOverFiles> externalSends_;
    bool showMessages_ = true;
    std::unique_ptr<IGeometryInfoWindows> geometryInfo_;
    // Which form is shown, and the compact form's page, while the windows
    // come and go.
    bool geometryInfoExpanded_ = false;
    int geometryInfoPage_ = 3;
    std::string lastMessage_;
    std::unique_ptr<ProjectPrintout> printout_;
    // For each view, how many of its pictures in a row stopped unfinished.
    std::map<int, int> stoppedPictures_;
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CProject, KX_METHODS_CProject);
