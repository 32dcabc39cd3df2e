#pragma once

#include <string>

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
inline constexpr int kDialogAddGeometryTransformation = 2916;
inline constexpr int kDialogSaveGeometry = 795;
inline constexpr int kDialogSaveGridAs = 840;
inline constexpr int kDialogImportExport = 307;
inline constexpr int kDialogSendNCProgramFile = 830;
inline constexpr int kDialogInitialSettings = 2001;
inline constexpr int kDialogSendToolpathsToMachine = 2919;
// The class library's File Save command.
inline constexpr int kCommandFileSave = 57603;

class IProjectDialogs {
public:
    virtual ~IProjectDialogs() = default;
    // Runs the dialog modally; true when it ended with OK.
    virtual bool Run(int dialogId) = 0;
    // The modeless geometry-information window: shown or hidden, and
    // refilled from the project. Nothing without a window.
    virtual void ShowGeometryInformation(bool show) { (void)show; }
    virtual void UpdateGeometryInformation() {}
};

class Part;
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

} // namespace kx
