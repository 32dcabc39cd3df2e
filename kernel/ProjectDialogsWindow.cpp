/*
 * Puts the dialogs of the project object on screen behind the IProjectDialogs interface. A typical
 * method builds one modal dialog as a local object, hands it the data to edit, runs it and turns
 * the closing button into a result, reading output values while the dialog still exists. Owners
 * are either the message owner window or the application's top window, with null when there is no
 * application object. The class holds no data of its own, so the single object handed out by
 * WindowProjectDialogs serves all callers.
 */
#include <algorithm>

#include <wx/app.h>

#include "common/Texts.h"
#include "common/wx/WxUserInterface.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/XFileDialog.h"
#include "dialogs/operation/Dlg2DOperationSheet.h"
#include "dialogs/operation/DlgBitmapOperationSheet.h"
#include "dialogs/operation/DlgOperationSheet.h"
#include "dialogs/operation/DlgParametersEditOperation.h"
#include "dialogs/part/DlgPartSheet.h"
#include "dialogs/project/DlgAddGeometryTransformation.h"
#include "dialogs/project/DlgDefaultView.h"
#include "dialogs/project/DlgImportExport.h"
#include "dialogs/project/DlgProjectSheet.h"
#include "dialogs/project/DlgSaveGeometry.h"
#include "dialogs/project/DlgSaveGridAs.h"
#include "dialogs/project/DlgSendToMachine.h"
#include "dialogs/project/DlgSetSegment.h"
#include "dialogs/project/DlgViewViewpoint.h"
#include "dialogs/project/DlgViewSubjects.h"
#include "dialogs/project/GeometryInfoWindows.h"
#include "dialogs/project/DlgInitialSettings.h"
#include "dialogs/project/SettingSheet.h"
#include "dialogs/script/DlgRunScript.h"
#include "dialogs/tools/DlgCutterLibrary.h"
#include "dialogs/tools/DlgMillingMachineLibrary.h"
#include "dialogs/tools/DlgPostProcessorLibrary.h"
#include "kernel/KxKernelApp.h"
#include "kernel/ProjectHost.h"
#include "wizard/html/KxHtmlWizardLoader.h"
#include "wizard/steps/DlgWizardSheet.h"

namespace kx {

namespace {

// The dialogs of the project object on screen. A dialog that has no window
// of its own yet answers as it does headless.
class WindowDialogs : public IProjectDialogs {
public:
    // Answers as if the user had confirmed, whatever the number, so the caller goes on.
    bool Run(int) override { return true; }

    bool ChooseSavedTransformations(Part& part) override
    {
        CDlgSaveGeometry dialog(GetMessageOwnerWindow(), &part);
        return dialog.DoModal() == wxID_OK;
    }

    bool PlaceAddedGeometry(KxProject& project, const std::string& file, TransformationMatrix& matrix,
                            const std::function<void(int)>& reportLoadError, bool& previewKept) override
    {
        CDlgAddGeometryTransformation dialog(matrix, project, file, reportLoadError,
                                             wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        const bool ok = dialog.DoModal() == wxID_OK;
        // Set on both ways out: after Cancel it is false without asking the dialog, so the caller
        // never reads an old value.
        previewKept = ok && dialog.PreviewKept();
        return ok;
    }

    // Outside this method the filter index counts from 1, in the dialog from 0. Titles, filters
    // and paths are UTF-8 outside and are converted on the way in and out. After Cancel both path
    // and filterIndex keep what the caller put in.
    bool ChooseFile(bool save, const std::string& title, const std::string& filter, int& filterIndex,
                    std::string& path) override
    {
        // The first argument is the reverse of save: true makes it a dialog for opening.
        XFileDialog dialog(!save, wxString(), wxString(), 0, wxString::FromUTF8(filter),
                           wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        // An empty title leaves the dialog's own one in place.
        if (!title.empty())
            dialog.SetMessage(wxString::FromUTF8(title));
        // Filter 3 of the caller becomes 2 here and turns into 3 again after OK. A 0 or a negative
        // number selects the first filter.
        dialog.SetFilterIndex(filterIndex > 0 ? filterIndex - 1 : 0);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        path = dialog.GetPathName().utf8_string();
        filterIndex = dialog.GetFilterIndex() + 1;
        return true;
    }

    // --- the project sheet
    bool EditProject(KxProject& project, CProject* object, bool editingDefaults) override
    {
        CDlgProjectSheet sheet(project, object, editingDefaults, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        return sheet.DoModal() == wxID_OK;
    }

    // Grid export.
    bool ExportGrid(Part& part, int simulation) override
    {
        CDlgSaveGridAs dialog(&part, simulation, GetMessageOwnerWindow());
        return dialog.DoModal() == wxID_OK;
    }

    // --- the graphical editors
    bool SetPartSegmentGraphically(Part& part, SegmentBox& segment, const SegmentBox& reference) override
    {
        CDlgSetSegment dialog(segment, reference, part, nullptr, false, 0.0, 0.0, 0.0, false, false,
                              wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        return dialog.DoModal() == wxID_OK;
    }

    // --- geometry information
    std::unique_ptr<IGeometryInfoWindows> MakeGeometryInfoWindows(CProject& project, int page) override
    {
        // The namespace has to be written out: without it the name would find this method itself
        // and not the free function.
        return kx::MakeGeometryInfoWindows(project, page);
    }

    // --- views
    bool EditViewpoint(Drawing_Scene& view) override
    {
        CDlgViewViewpoint dialog(view, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        return dialog.DoModal() == wxID_OK;
    }

    // --- the Preferences sheet
    bool EditPreferences(Preferences& preferences, bool hideWizard) override
    {
        CSettingSheet sheet(wxString::FromUTF8(LoadStr(515)), GetMessageOwnerWindow(), 0, preferences, hideWizard);
        return sheet.Run() == wxID_OK;
    }

    // --- the welcome screen of the first run
    bool ChooseInitialSettings(KxProject** defaultProject, const Library_ToolBase& machines,
                               Preferences& preferences) override
    {
        CDlgInitialSettings dialog(GetMessageOwnerWindow(), defaultProject, machines, preferences);
        return dialog.DoModal() == wxID_OK;
    }

    // --- tool libraries
    bool EditToolLibrary(int dialogId, const std::string& preselected) override
    {
        // The main window: the splash, which may still be the top window,
        // goes away under its children.
        wxWindow* owner = GetMessageOwnerWindow();
        // A library opens only if its global object exists. Otherwise the tests fall through to
        // the end of the method.
        if (dialogId == kDialogCutterLibrary && TheCutterLibrary) {
            CDlgCutterLibrary dialog(*TheCutterLibrary, owner, preselected);
            return dialog.DoModal() == wxID_OK;
        }
        // The machine dialog works with the post processors as well, so both libraries must be
        // there.
        if (dialogId == kDialogMachineLibrary && TheMachineLibrary && ThePostProcessorLibrary) {
            CDlgMillingMachineLibrary dialog(*TheMachineLibrary, *ThePostProcessorLibrary, owner, preselected);
            return dialog.DoModal() == wxID_OK;
        }
        if (dialogId == kDialogPostProcessorLibrary && ThePostProcessorLibrary) {
            CDlgPostProcessorLibrary dialog(*ThePostProcessorLibrary, owner, preselected);
            return dialog.DoModal() == wxID_OK;
        }
        // Reached for an unknown number and for a library that does not exist. The answer is then
        // that of the base class.
        return IProjectDialogs::EditToolLibrary(dialogId, preselected);
    }

    // --- The sheet of 3D operations and the operation chooser.
    bool EditOperation3D(Operation& operation, CProject* project, bool defaults, int startPage,
                         bool& modified) override
    {
        // The page is limited to 0 before the cast: -1 turned straight into std::size_t would
        // become a huge page number.
        CDlgOperationSheet sheet(operation, project, defaults, static_cast<std::size_t>(std::max(startPage, 0)),
                                 wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        const bool ok = sheet.DoModal() == wxID_OK;
        // Read after Cancel as well as after OK, so the caller can learn of changes even when the
        // result is false.
        modified = sheet.IsModified();
        return ok;
    }

    // Returns the index of the chosen operation, or -1 after Cancel. A caller must test for a
    // negative number, as 0 is a valid choice.
    int ChooseOperation(const Part& part, int filter, bool add) override
    {
        CDlgParametersEditOperation dialog(part, wxTheApp ? wxTheApp->GetTopWindow() : nullptr, filter);
        // Has to be set before DoModal, which returns only when the user is done.
        if (add)
            dialog.SetMode("ADD");
        return dialog.DoModal() == wxID_OK ? dialog.GetChosenIndex() : -1;
    }

    // --- The part sheet and the part chooser.
    bool EditPart(Part& part, CProject* object, bool editingDefaults, int startPage, bool& modified) override
    {
        // A negative start page opens the first page, as in the sheet of 3D operations.
        CDlgPartSheet sheet(part, object, editingDefaults, static_cast<std::size_t>(std::max(startPage, 0)),
                            wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        const bool ok = sheet.DoModal() == wxID_OK;
        modified = sheet.IsModified();
        return ok;
    }

    int ChoosePart(const KxProject& project, int preselected) override
    {
        CDlgChoosePart dialog(project, preselected, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        // As with operations, -1 stands for Cancel and 0 for the first entry.
        return dialog.DoModal() == wxID_OK ? dialog.GetSelectedIndex() : -1;
    }

    // --- The sheet of 2D operations.
    bool EditOperation2D(Operation2D& operation, CProject* project, bool& modified) override
    {
        // This sheet has no start page to pass on and is always given 0.
        CDlg2DOperationSheet sheet(operation, project, wxTheApp ? wxTheApp->GetTopWindow() : nullptr, 0);
        const bool ok = sheet.DoModal() == wxID_OK;
        modified = sheet.IsModified();
        return ok;
    }

    // --- settings import and export
    bool ImportExportSettings(Preferences& preferences, KxProject** defaultProject) override
    {
        CDlgImportExport dialog(GetMessageOwnerWindow(), preferences, defaultProject);
        return dialog.DoModal() == wxID_OK;
    }

    // --- sending to the machine
    bool ChooseNCProgramToSend(std::string& file, const std::string& extension, const std::string& device,
                               bool velmar) override
    {
        CDlgSendNCProgramFile dialog(velmar, GetMessageOwnerWindow());
        // The three fields are filled before the dialog runs. Only the file name comes back, and
        // only after OK; extension and device are input alone.
        dialog.m_fileName = file;
        dialog.m_extension = extension;
        dialog.m_device = device;
        if (dialog.DoModal() != wxID_OK)
            return false;
        file = dialog.m_fileName;
        return true;
    }

    bool ConfirmSendToolpaths(bool velmar) override
    {
        CDlgSendToolpathsToMachine dialog(velmar, GetMessageOwnerWindow());
        return dialog.DoModal() == wxID_OK;
    }

    // --- the default view
    bool EditDefaultView(Part& defaultPart, double activeX, double activeY, double activeZ) override
    {
        CDlgDefaultView dialog(defaultPart, activeX, activeY, activeZ, GetMessageOwnerWindow());
        return dialog.DoModal() == wxID_OK;
    }

    // --- Run Script.
    int RunScript(KxScript::CKxObjectModelFactory& factory, const std::string& presetPath) override
    {
        CDlgRunScript dialog(factory, GetMessageOwnerWindow());
        dialog.SetScriptPath(presetPath);
        // Not a truth value: 1 means OK and 2 anything else, so testing the result for nonzero
        // would take Cancel for a run. RunWizard uses the same two numbers.
        return dialog.DoModal() == wxID_OK ? 1 : 2;
    }

    // --- The step-by-step wizard.
    int RunWizard(CProject& project, bool newProject, int& type, int& scriptIndex) override
    {
        // Set first, so that the early returns with 2 leave -1 in both and no old choice looks
        // like a new one.
        type = scriptIndex = -1;
        // File New first: a project the user kept (a cancelled save
        // question) gets no wizard.
        if (newProject) {
            IMessageTarget* frame = LinkedMessageTarget(GetMessageOwnerWindow());
            // The main window's answer is needed before going on. Without a window to ask, or with
            // an answer of 0 or less, the wizard does not start.
            if (!frame || frame->SendMessage(WM_APP + 2, 0, 0) <= 0)
                return 2;
        }
        // The HTML wizards of the wizard folder are offered by name.
        CKxKernelApp* app = TheKernelApp();
        // Without an application object or a loader the sheet gets the list from NoScriptWizards,
        // so it can rely on having one.
        const IWizardList& scripts =
            app && app->GetWizardLoader() ? *app->GetWizardLoader() : NoScriptWizards();
        CDlgWizardSheet sheet(project, newProject, scripts);
        if (sheet.DoModal() != wxID_OK)
            return 2;
        // Both are read only after OK and while the sheet still exists; it is destroyed when the
        // method returns.
        type = sheet.GetWizardType();
        scriptIndex = sheet.GetScriptWizardIndex();
        return 1;
    }

    // --- what a view shows
    bool EditViewSubjects(Drawing_Scene& view) override
    {
        CDlgViewSubjects dialog(view, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        return dialog.DoModal() == wxID_OK;
    }

    // --- The sheets of bitmap operations.
    bool EditOperationBitmap(OperationBitmap& operation, CProject* project, bool defaults, bool settingsOnly,
                             bool& modified) override
    {
        // One class serves both uses: settingsOnly chooses between the short form of the sheet and
        // the full one.
        CDlgBitmapOperationSheet sheet(operation, project, defaults,
                                       settingsOnly ? CDlgBitmapOperationSheet::kSettings
                                                    : CDlgBitmapOperationSheet::kFull,
                                       0, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        const bool ok = sheet.DoModal() == wxID_OK;
        modified = sheet.IsModified();
        return ok;
    }
};

} // namespace

// The object is built at the first call and lives until the program ends. Callers get a reference
// and must not delete it.
IProjectDialogs& WindowProjectDialogs()
{
    static WindowDialogs dialogs;
    return dialogs;
}

} // namespace kx
