#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the project object needs from the main program's windows: the main
// window that takes its menu commands, and the dialogs the object opens.
// The GUI installs its own; without one the object runs headless: no
// command reaches a window, and every dialog ends as if the user pressed OK
// on its initial values.
namespace kx {

class IProjectMessageTarget {
public:
    virtual ~IProjectMessageTarget() = default;
    // Sends a menu command to the main window and waits for its answer;
    // false when there is no window to take it.
    virtual bool SendCommand(int command, int& answer) = 0;
};

// The dialogs of the project object, by their dialog ids.
inline constexpr int kDialogSaveGeometry = 795;
inline constexpr int kDialogImportExport = 307;
// The tool library dialogs.
inline constexpr int kDialogCutterLibrary = 2030;
inline constexpr int kDialogMachineLibrary = 2032;
inline constexpr int kDialogPostProcessorLibrary = 2034;
// The class library's File Save command.
inline constexpr int kCommandFileSave = 57603;

class CProject;
class KxProject;
class Library_ToolBase;
class Operation;
class Operation2D;
class OperationBitmap;
class Operation_Base;
class Preferences;
class Part;
class SegmentBox;
class TransformationMatrix;
class Drawing_Scene;
namespace KxScript {
class CKxObjectModelFactory;
}

// The two forms of the modeless geometry-information window of a project
// object, made together, hidden: the compact sheet and the expanded dialog.
// One of them is the shown form; the other stays hidden. Either may go with
// the main window before this object: then it reads as not existing.
class IGeometryInfoWindows {
public:
    // Destroys both windows.
    virtual ~IGeometryInfoWindows() = default;
    // Refills both forms from the project model.
    virtual void Refill(const KxProject& model) = 0;
    // Makes the expanded or the compact form the shown one, hidden.
    virtual void SetShownForm(bool expanded) = 0;
    // The shown form's window still exists.
    virtual bool Exists() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void Show(bool show) = 0;
    // The shown form's top-left corner on the screen, and its width.
    virtual void GetPosition(int& x, int& y) const = 0;
    virtual void Move(int x, int y) = 0;
    virtual int GetWidth() const = 0;
    // The width of the screen's work area.
    virtual int GetScreenWidth() const = 0;
    // The compact form's page.
    virtual int GetPage() const = 0;
    virtual void SetPage(int page) = 0;
    // The keyboard goes back to the main window.
    virtual void FocusOwner() = 0;
};

class IProjectDialogs {
public:
    virtual ~IProjectDialogs() = default;
    // Runs the dialog modally; true when it ended with OK.
    virtual bool Run(int dialogId) = 0;
    // Runs a property sheet modally; true when it ended with OK. modified
    // tells whether any page applied changes (also when it was cancelled).
    virtual bool RunSheet(int dialogId, bool& modified)
    {
        modified = false;
        return Run(dialogId);
    }
    // Which of the part's transformations a saved geometry carries; with OK
    // (true) the others are taken out of the part. Headless, OK with none
    // chosen.
    virtual bool ChooseSavedTransformations(Part& part);
    // The placement of file, added to the project's mesh: true with OK,
    // matrix then holds the placement to load with, unless previewKept says
    // the file is in the mesh already. reportLoadError shows the message of
    // a preview's load error. Headless, OK with matrix unchanged.
    virtual bool PlaceAddedGeometry(KxProject& project, const std::string& file, TransformationMatrix& matrix,
                                    const std::function<void(int)>& reportLoadError, bool& previewKept)
    {
        (void)project, (void)file, (void)matrix, (void)reportLoadError;
        previewKept = false;
        return true;
    }
    // A file dialog (a save dialog when save) with the title and the filter
    // ("text|patterns|...||"), opened on filter number filterIndex (from 1):
    // the chosen path and filter, false on Cancel. Headless, no file.
    virtual bool ChooseFile(bool save, const std::string& title, const std::string& filter, int& filterIndex,
                            std::string& path)
    {
        (void)save, (void)title, (void)filter, (void)filterIndex, (void)path;
        return false;
    }

    // --- the project sheet
    // The project sheet on project, edited for object; the default project
    // is edited with editingDefaults and no object. True when it ended with
    // OK. Headless, OK on the initial values.
    virtual bool EditProject(KxProject& project, CProject* object, bool editingDefaults)
    {
        (void)project, (void)object, (void)editingDefaults;
        return true;
    }

    // Grid export: the dialog that writes an operation's Z-grid (simulation
    // 0) or simulation grid of the part to a file; true when it ended with
    // OK. Headless there is no file name to write to: false, nothing
    // written.
    virtual bool ExportGrid(Part& part, int simulation)
    {
        (void)part, (void)simulation;
        return false;
    }

    // --- the graphical editors
    // "Set Segment" on part in part mode: segment is edited in place with
    // reference shown beside it; true with OK. Headless, OK unchanged.
    virtual bool SetPartSegmentGraphically(Part& part, SegmentBox& segment, const SegmentBox& reference)
    {
        (void)part, (void)segment, (void)reference;
        return true;
    }

    // --- geometry information
    // The two forms of project's geometry-information window, hidden, the
    // compact one on page. Headless there is no window: null.
    virtual std::unique_ptr<IGeometryInfoWindows> MakeGeometryInfoWindows(CProject& project, int page)
    {
        (void)project, (void)page;
        return nullptr;
    }

    // --- views
    // The rotation, panning and zoom of view, typed in; true with OK.
    // Headless, OK on the view as it is.
    virtual bool EditViewpoint(Drawing_Scene& view)
    {
        (void)view;
        return true;
    }

    // --- the Preferences sheet
    // The sheet over preferences, without its Wizard page when hideWizard:
    // true when it ended with OK. Headless, OK on the values as they are.
    virtual bool EditPreferences(Preferences& preferences, bool hideWizard)
    {
        (void)preferences, (void)hideWizard;
        return true;
    }

    // --- the welcome screen of the first run
    // The user chooses the default project's machine among machines and the
    // unit of preferences: true when they were set. Headless, as Escape:
    // nothing is set.
    virtual bool ChooseInitialSettings(KxProject** defaultProject, const Library_ToolBase& machines,
                                       Preferences& preferences)
    {
        (void)defaultProject, (void)machines, (void)preferences;
        return false;
    }

    // --- tool libraries
    // The library dialog dialogId (kDialogCutterLibrary,
    // kDialogMachineLibrary, kDialogPostProcessorLibrary) on the kernel's
    // library of its kind, with the entry named preselected selected first
    // (none when empty or absent): true when it ended with Done. Headless,
    // Done with nothing changed.
    virtual bool EditToolLibrary(int dialogId, const std::string& preselected)
    {
        (void)dialogId, (void)preselected;
        return true;
    }

    // --- The sheet of 3D operations and the operation chooser.
    // The sheet of a 3D operation, opened on page startPage; project is the
    // operation's project object, null with defaults (the default
    // operation). True with OK; modified tells whether any page applied
    // (also when it was cancelled). Headless, OK on the initial values.
    virtual bool EditOperation3D(Operation& operation, CProject* project, bool defaults, int startPage,
                                 bool& modified)
    {
        (void)operation, (void)project, (void)defaults, (void)startPage;
        modified = false;
        return true;
    }
    // The operation chooser over the operations of part that filter lets
    // through (0 all, 1 3D, 2 2D, 3 bitmap; 4 to 6 the same), in its "ADD"
    // mode with add: the index in part of the operation chosen with OK, -1
    // otherwise. Headless, the first one the filter lets through.
    virtual int ChooseOperation(const Part& part, int filter, bool add);

    // --- The part sheet and the part chooser.
    // The sheet of part, edited for object, or for none with
    // editingDefaults (the default part), opened on startPage: true with
    // OK; modified tells whether any page applied (also when it was
    // cancelled). Headless, OK with nothing changed.
    virtual bool EditPart(Part& part, CProject* object, bool editingDefaults, int startPage, bool& modified)
    {
        (void)part, (void)object, (void)editingDefaults, (void)startPage;
        modified = false;
        return true;
    }
    // The part to edit among project's parts, opened on preselected: its
    // index with OK, -1 on Cancel or without a pick. Headless, preselected.
    virtual int ChoosePart(const KxProject& project, int preselected)
    {
        (void)project;
        return preselected;
    }

    // --- settings import and export
    // The Import / Export dialog over the kernel's settings, with preferences
    // and the default project reloaded after an import: true when it ended
    // with Done. Headless, Done with nothing done.
    virtual bool ImportExportSettings(Preferences& preferences, KxProject** defaultProject)
    {
        (void)preferences, (void)defaultProject;
        return true;
    }

    // --- sending to the machine
    // The NC program file to send to the machine through device, starting
    // from file; extension is the postprocessor's (without the dot), velmar
    // asks for the layout of a machine that takes code only with its "View"
    // mode off. True with Send, file then holding the chosen name. Headless,
    // Send with file as it is.
    virtual bool ChooseNCProgramToSend(std::string& file, const std::string& extension, const std::string& device,
                                       bool velmar)
    {
        (void)file, (void)extension, (void)device, (void)velmar;
        return true;
    }
    // Asks before the calculated toolpaths go to the machine: true with
    // Send. Headless, Send.
    virtual bool ConfirmSendToolpaths(bool velmar)
    {
        (void)velmar;
        return true;
    }

    // --- the default view
    // What the views of the default part show and their rotation, written
    // into all four on OK; activeX/Y/Z is the rotation of the program's
    // active view. True with OK. Headless, OK with nothing changed.
    virtual bool EditDefaultView(Part& defaultPart, double activeX, double activeY, double activeZ)
    {
        (void)defaultPart, (void)activeX, (void)activeY, (void)activeZ;
        return true;
    }

    // --- Run Script.
    // The Run Script dialog on the object model's script host, its file
    // preset and loaded when presetPath is not empty: its modal result
    // (1 OK, 2 Cancel). Headless, Cancel without running anything.
    virtual int RunScript(KxScript::CKxObjectModelFactory& factory, const std::string& presetPath)
    {
        (void)factory, (void)presetPath;
        return 2;
    }
    // --- The sheet of 2D operations.
    // The sheet of a 2D operation on its first page; project is the
    // operation's project object, null for the default operation. True with
    // OK; modified tells whether any page applied (also when it was
    // cancelled). Headless, OK on the initial values.
    virtual bool EditOperation2D(Operation2D& operation, CProject* project, bool& modified)
    {
        (void)operation, (void)project;
        modified = false;
        return true;
    }
    // --- The step-by-step wizard.
    // The wizard on project, after File New when newProject: 1 when it
    // ended with Finish, 2 with Cancel or when File New was refused; type
    // and scriptIndex get the job chosen. Headless, Cancel.
    virtual int RunWizard(CProject& project, bool newProject, int& type, int& scriptIndex)
    {
        (void)project, (void)newProject;
        type = scriptIndex = -1;
        return 2;
    }
    // --- what a view shows
    // What view draws, its fixed drawings and operation by operation: true
    // with OK. Headless, OK on the view as it is.
    virtual bool EditViewSubjects(Drawing_Scene& view)
    {
        (void)view;
        return true;
    }

    // --- The sheets of bitmap operations.
    // The full sheet of a bitmap operation, or with settingsOnly the sheet
    // of its picture's size, placement and Z levels alone; project is the
    // operation's project object, null for the default operation
    // (defaults). True with OK; modified tells whether any page applied
    // (also when it was cancelled). Headless, OK on the initial values.
    virtual bool EditOperationBitmap(OperationBitmap& operation, CProject* project, bool defaults, bool settingsOnly,
                                     bool& modified)
    {
        (void)operation, (void)project, (void)defaults, (void)settingsOnly;
        modified = false;
        return true;
    }
};

// The window side of the dialogs: installed by the kernel under a window
// system.
IProjectDialogs& WindowProjectDialogs();

class Part;
// The index in part of its first operation that the operation chooser's
// filter lets through, -1 for none: what a chooser answers headless.
int FirstOperationOf(const Part& part, int filter);

// Replaces the operations of target by copies of those of source.
void CopyOperations(Part& target, const Part& source);

// The main program's main window as a message target, reached through the
// application's top window; SendCommand is false while there is none.
IProjectMessageTarget& MainWindowMessageTarget();

// The installed window side, null while headless. Not owned.
void SetProjectMessageTarget(IProjectMessageTarget* target);
IProjectMessageTarget* GetProjectMessageTarget();
void SetProjectDialogs(IProjectDialogs* dialogs);
IProjectDialogs* GetProjectDialogs();
// The installed dialogs; headless null, after one message (the text, %s
// filled with what) that nothing was changed: a script or a batch run must
// not take a dialog nobody saw for the user's OK.
IProjectDialogs* DialogsOrRefusal(unsigned headlessText, const std::string& what = {});
// The text of a dialog method refused without a window system; %s is the
// method's name.
inline constexpr unsigned kStrDialogHeadless = 31946;
// Runs a dialog through the installed dialogs; headless, OK.
bool RunProjectDialog(int dialogId);
// The same for a sheet (headless: OK, nothing modified).
bool RunProjectSheet(int dialogId, bool& modified);

} // namespace kx
