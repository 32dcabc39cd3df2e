#pragma once

#include <functional>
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
inline constexpr int kDialogSaveGridAs = 840;
inline constexpr int kDialogImportExport = 307;
inline constexpr int kDialogSendNCProgramFile = 830;
inline constexpr int kDialogInitialSettings = 2001;
inline constexpr int kDialogSendToolpathsToMachine = 2919;
// The sheets and choosers of the project tree and the editing methods.
inline constexpr int kDialogProjectSheet = 2010;
inline constexpr int kDialogChoosePart = 2011;
inline constexpr int kDialogPartSheet = 2013;
inline constexpr int kDialog2DOperationSheet = 2101;
inline constexpr int kDialogBitmapOperationSheet = 2920;
inline constexpr int kDialogBitmapSettingsSheet = 2921;
// The class library's File Save command.
inline constexpr int kCommandFileSave = 57603;

class CProject;
class KxProject;
class Operation;
class Operation_Base;
class Part;
class TransformationMatrix;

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
    // A chooser over candidates, opened on preselected: the index picked
    // with OK, -1 on Cancel or without a pick.
    virtual int Choose(int dialogId, const std::vector<std::string>& candidates, int preselected)
    {
        (void)candidates;
        return Run(dialogId) ? preselected : -1;
    }
    // The modeless geometry-information window: shown or hidden, and
    // refilled from the project. Nothing without a window.
    virtual void ShowGeometryInformation(bool show) { (void)show; }
    virtual void UpdateGeometryInformation() {}
    // The sheet of the operation by its kind (3D, 2D or bitmap), modal;
    // true when it ended with OK. Headless, OK on the initial values.
    virtual bool EditOperation(Operation_Base& operation)
    {
        (void)operation;
        return true;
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
// Runs a dialog through the installed dialogs; headless, OK.
bool RunProjectDialog(int dialogId);
// The same for a sheet (headless: OK, nothing modified) and a chooser
// (headless: OK on the preselected candidate).
bool RunProjectSheet(int dialogId, bool& modified);
int RunProjectChooser(int dialogId, const std::vector<std::string>& candidates, int preselected);

} // namespace kx
