/*
 * Holds the open project and carries out the commands on it: making, loading, saving and closing
 * it, reading and writing its geometry, and validating it. NewProject is the hub: it has
 * BuildGlobalModel make the shared default project when there is none, closes the old project and
 * fills a new one from the default part; LoadProject reads its file into such a project, then
 * looks for missing files and validates. Calculation workers are stopped before the project is
 * replaced or destroyed. Dialogs may be absent, and a quiet caller's messages are kept by
 * ReportMessage instead of shown.
 */
#include "kernel/Project.h"
#include "kernel/ProjectPrinting.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <wx/app.h>

#include "calc/CalculationDriver.h"
#include "common/AsciiCase.h"
#include "common/FileBase.h"
#include "common/RegistryHelpers.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/project/DlgProgress.h"
#include "dialogs/project/SaveGeometryOptions.h"
#include "files/File_KxProject.h"
#include "geometry/File_Geometry.h"
#include "geometry/FreeformSegment.h"
#include "geometry/Geometry.h"
#include "geometry/TransformationMatrix.h"
#include "kernel/KxKernelApp.h"
#include "kernel/ProjectHost.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "platform/ProcessStart.h"

namespace kx {

namespace {

// The caption of the picture operations' load errors.
constexpr unsigned kStrBitmapLoadCaption = 496;

// Both pointers are set from outside, are not deleted here and may be null; code that uses them
// has to test first.
IProjectMessageTarget* messageTarget = nullptr;
IProjectDialogs* projectDialogs = nullptr;

// Under a window system the work shows its progress in a window; headless
// it runs silent.
std::unique_ptr<IProgressObserver> MakeProgressDisplay()
{
    if (wxTheApp)
        return std::make_unique<CDlgProgress>();
    return std::make_unique<Observer_NoProgress>();
}

// For code that cannot go on without preferences. The constructor and destructor test
// ThePreferences() themselves, because a CProject may also exist without them.
Preferences& Prefs()
{
    if (!ThePreferences())
        throw std::logic_error("The kernel has no preferences: it was loaded for its set-up.");
    return *ThePreferences();
}

} // namespace

// Replaces target's operations by copies of source's. The copies are appended first and the old
// ones deleted afterwards: with 2 old and 3 new operations the target grows to 5, then loses index
// 1 and index 0. When nothing was appended, the old operations stay.
void CopyOperations(Part& target, const Part& source)
{
    const int old = target.GetNumberOfOperations();
    for (int i = 0; i < source.GetNumberOfOperations(); ++i)
        AddOperationLike(target, *source.GetOperation(i));
    if (target.GetNumberOfOperations() > old)
        for (int i = old - 1; i >= 0; --i)
            target.DeleteOperation(i, false);
}

// Without dialogs the answer is true, as if the user had accepted the dialog unchanged.
bool RunProjectDialog(int dialogId)
{
    return projectDialogs ? projectDialogs->Run(dialogId) : true;
}

bool RunProjectSheet(int dialogId, bool& modified)
{
    // Cleared before the sheet runs, so a run without dialogs reports acceptance with no change.
    modified = false;
    return projectDialogs ? projectDialogs->RunSheet(dialogId, modified) : true;
}

void SetProjectMessageTarget(IProjectMessageTarget* target) { messageTarget = target; }
IProjectMessageTarget* GetProjectMessageTarget() { return messageTarget; }
void SetProjectDialogs(IProjectDialogs* dialogs) { projectDialogs = dialogs; }
IProjectDialogs* GetProjectDialogs() { return projectDialogs; }

// Gives the dialogs to a caller that cannot do without them. When there are none, the user is told
// with headlessText, into which what is filled, and the caller gets null, which it must test
// before going on.
IProjectDialogs* DialogsOrRefusal(unsigned headlessText, const std::string& what)
{
    if (!projectDialogs)
        ShowMessage(FormatText(LoadStr(headlessText), {what}), LoadStr(275), kMsgOk | kMsgIconWarning);
    return projectDialogs;
}

// Registers as observer with whichever of the preferences and libraries exist, so it also works
// while some are absent. The progress display is handed over as a function that makes it, not as a
// finished window.
CProject::CProject()
    : progress_(std::make_unique<ProgressObserver>(MakeProgressDisplay))
{
    if (ThePreferences()) {
        ThePreferences()->AddObserver(this);
        geometryInfoPage_ = ThePreferences()->GetGeomInfoPage();
    }
    if (TheCutterLibrary)
        TheCutterLibrary->AddObserver(this);
    if (TheMachineLibrary)
        TheMachineLibrary->AddObserver(this);
    // Files that an earlier run handed to sending programs go once those
    // programs have ended.
    ExternalSends();
}

CProject::~CProject()
{
    // The order matters: no worker may still be running when the project goes, and the geometry
    // information's placement has to be read while that window still exists.
    StopCalculation();
    if (geometryInfo_) {
        SaveGeometryInfoPlacement();
        geometryInfo_.reset();
    }
    project_.reset();
    // Files of sending programs still running are removed at the next start.
    if (externalSends_)
        externalSends_->Sweep();
    // The counterpart of the constructor's registrations. Left out, the preferences and libraries,
    // which outlive this object, would go on holding a pointer to it.
    if (ThePreferences())
        ThePreferences()->RemoveObserver(this);
    if (TheCutterLibrary)
        TheCutterLibrary->RemoveObserver(this);
    if (TheMachineLibrary)
        TheMachineLibrary->RemoveObserver(this);
}

namespace {

// Calls uses on every part of project and on its operations, templates
// included; true as soon as one answers true.
template <class Uses>
bool AnyPartOrOperation(const KxProject* project, Uses uses)
{
    // A missing project uses nothing, so callers can pass project_ or the default project
    // untested.
    if (!project)
        return false;
    for (int p = 0; p < project->GetPartCount(); ++p) {
        const Part* part = project->GetPart(p);
        // The template operations are passed on untested and may be null; uses has to allow for
        // that. These calls also make sure that a part without operations is visited.
        if (uses(part, part->GetTemplateOperation3D()) || uses(part, part->GetTemplateOperation2D()) ||
            uses(part, part->GetTemplateOperationBitmap()))
            return true;
        for (int o = 0; o < part->GetNumberOfOperations(); ++o)
            if (uses(part, part->GetOperation(o)))
                return true;
    }
    return false;
}

} // namespace

// A cutter may go only when neither the open project nor the default project refers to it, since
// their operations hold plain pointers to library cutters.
bool CProject::CanRemoveCutter(Cutter* cutter)
{
    auto uses = [cutter](const Part*, const Operation_Base* operation) {
        return operation && operation->GetCutter() == cutter;
    };
    return !AnyPartOrOperation(project_.get(), uses) && !AnyPartOrOperation(TheDefaultProject, uses);
}

bool CProject::CanRemoveMachine(MillingMachine* machine)
{
    // Looks at the part alone and ignores the operation, so the first call for each part already
    // settles it.
    auto uses = [machine](const Part* part, const Operation_Base*) { return part->GetMachine() == machine; };
    return !AnyPartOrOperation(project_.get(), uses) && !AnyPartOrOperation(TheDefaultProject, uses);
}

void CProject::ResetToolpaths()
{
    if (project_)
        project_->ResetAllToolpaths();
}

// Takes down what refers to the libraries' entries, the open project first and then the default
// project, and saves the libraries. The libraries themselves stay. The null pointer is what makes
// the next BuildGlobalModel do its work again instead of returning at once.
void CProject::ReleaseGlobalModel()
{
    Close();
    delete TheDefaultProject;
    TheDefaultProject = nullptr;
    if (TheCutterLibrary && TheMachineLibrary && ThePostProcessorLibrary) {
        TheMachineLibrary->SaveModified();
        ThePostProcessorLibrary->SaveModified();
        TheCutterLibrary->SaveModified();
    }
}

// First half of a change of the drivers folder: the libraries are saved before the location
// changes. AfterDriversChange must follow, as there is no project in between and Model() throws.
void CProject::BeforeDriversChange()
{
    ReleaseGlobalModel();
}

void CProject::AfterDriversChange()
{
    // With the default project gone, this loads the libraries from the new drivers folder and then
    // opens an empty project.
    NewProject();
}

void CProject::LocationsChanged()
{
    std::error_code ignored;
    // A folder that cannot be entered leaves the current directory as it was, and nobody is told.
    std::filesystem::current_path(Prefs().GetDataLocation(), ignored);
}

// The one place that decides between showing and keeping a message. With showMessages_ on, the
// user's button is returned. Otherwise the text goes to lastMessage_, replacing the one before,
// and to the user interface's store, and the answer is 0, so callers that ask a question must cope
// with an answer nobody gave.
int CProject::ReportMessage(const std::string& text, const std::string& caption, unsigned style)
{
    if (showMessages_)
        return ShowMessage(text, caption, style);
    lastMessage_ = text;
    CurrentUserInterface().KeepMessage(text, caption);
    return 0;
}

// Gives methods that need a project a reference instead of a pointer to test; without one they end
// with an exception.
KxProject& CProject::Model() const
{
    if (!project_)
        throw std::logic_error("There is no project: call New or Load first.");
    return *project_;
}

Part& CProject::ActivePart() const
{
    KxProject& model = Model();
    if (model.GetPartCount() == 0)
        throw std::logic_error("The project has no part.");
    return *model.GetActivePart();
}

// The counterpart of ActivePart that does not throw: null when there is no project or it has no
// part.
Part* CProject::GetActivePartIfAny() const
{
    return project_ && project_->GetPartCount() > 0 ? project_->GetActivePart() : nullptr;
}

// Null means that the active part has no operations; a missing project or part throws, through
// ActivePart.
Operation_Base* CProject::FirstOperation() const
{
    Part& part = ActivePart();
    return part.GetNumberOfOperations() > 0 ? part.GetOperation(0) : nullptr;
}

// ------------------------------------------------------------ global model

void CProject::BuildGlobalModel()
{
    // The default project stands for the whole global model: while it exists, the libraries are
    // not loaded again. That makes the call in every NewProject cheap.
    if (TheDefaultProject)
        return;
    if (!TheCutterLibrary || !TheMachineLibrary || !ThePostProcessorLibrary)
        throw std::logic_error("The kernel's libraries are not loaded.");
    const std::string& drivers = Prefs().GetDriversLocation();
    struct Library {
        Library_ToolBase* library;
        int emptyText;
    };
    // Each library is paired with the text to show when it had to make its own default entry. All
    // three are loaded before the default project is made, because that needs the default machine
    // and cutter.
    for (const Library& entry : {Library{TheCutterLibrary, 428}, Library{ThePostProcessorLibrary, 430},
                                 Library{TheMachineLibrary, 429}}) {
        // Load answers true when no file was usable and it made the default
        // entry: only then is there something to tell.
        const bool generated = entry.library->Load(drivers);
        if (generated && entry.library->GetDefault()) {
            ReportMessage(LoadStr(entry.emptyText), LoadStr(289), kMsgOk | kMsgIconWarning | kMsgSetForeground);
            // Writes the generated entry out, so that the next load can find it.
            entry.library->SaveModified();
        }
    }
    CreateDefaultProject(&TheDefaultProject, LoadStr(553), LoadStr(554),
                         static_cast<MillingMachine*>(TheMachineLibrary->GetDefault()),
                         static_cast<Cutter*>(TheCutterLibrary->GetDefault()), "");
    if (!TheDefaultProject)
        throw std::runtime_error("The default project cannot be made.");

    Preferences& prefs = Prefs();
    const Profile& profile = KernelProfile();
    const std::string storedMachine = profile.GetString("Part0", "Machine", "");
    CKxKernelApp* app = TheKernelApp();
    // Asked for by the application, or taken as a first run because no machine name is stored for
    // the default part.
    if ((app && app->ShowInitialSettings) || storedMachine.empty()) {
        // The first run: the user chooses the default machine and unit.
        if (app)
            app->ShowInitialSettings = false;
        // A stored unit of 1 means inch and other values do not. With no stored value the present
        // preference is used: inch gives 1, and 1 sets inch again.
        const int unit = profile.GetInt("Preferences General", "Unit", prefs.IsInch() ? 1 : 0);
        MillingMachine* machine = static_cast<MillingMachine*>(TheMachineLibrary->FindByName(storedMachine));
        SetDefaultProjectMachine(&TheDefaultProject,
                                 machine ? machine : static_cast<MillingMachine*>(TheMachineLibrary->GetDefault()));
        prefs.SetUnit(unit == 1);
        // A quiet caller (a batch run, a script) has nobody to answer it;
        // the defaults above then stay, as after Escape.
        if (IProjectDialogs* dialogs = GetProjectDialogs(); dialogs && showMessages_)
            dialogs->ChooseInitialSettings(&TheDefaultProject, *TheMachineLibrary, prefs);
        // Saved whether or not the user was asked. This also stores the machine, whose absence
        // would otherwise count as a first run the next time.
        SaveDefaultProject(&TheDefaultProject);
        if (prefs.IsModified())
            prefs.Save();
        return;
    }
    // The result is a set of bits, tested one by one below, since a machine and a cutter can be
    // missing at the same time. The reloaded project is saved again afterwards.
    const int reloaded = ReloadDefaultProject(&TheDefaultProject);
    const unsigned warn = kMsgOk | kMsgIconWarning | kMsgSetForeground;
    if (reloaded & MachineNotFound)
        ReportMessage(LoadStr(434), LoadStr(293), warn);
    if (reloaded & CutterNotFound)
        ReportMessage(FormatText(LoadStr(435), {profile.GetString("Part0 Operation0", "Cutter", "")}), LoadStr(293),
                      warn);
    if (reloaded & DefaultCutterRenamed)
        ReportMessage(FormatText(LoadStr(435), {LoadStr(558)}), LoadStr(293), warn);
    SaveDefaultProject(&TheDefaultProject);
}

// Asks the running workers to cancel and waits until they have ended. Callers rely on the wait:
// after it they replace or free data that a calculation uses.
void CProject::StopCalculation()
{
    if (!CalculationWorkerRunning())
        return;
    progress_->SetCancelRequested(true);
    WaitForCalculationWorkers();
    // The same progress object serves later work, which would otherwise find itself cancelled from
    // the start.
    progress_->SetCancelRequested(false);
}

// Answers whether the project may be closed, but does not close it. Close, NewProject and
// LoadProject do not ask, so a caller that wants the user's consent calls this before them.
bool CProject::QueryClose()
{
    if (!project_)
        return true;
    if (project_->IsModified()) {
        const int answer = ReportMessage(LoadStr(548), LoadStr(276), kMsgYesNoCancel | kMsgIconQuestion);
        if (answer == kButtonYes) {
            int saved = 0;
            // Saving is left to the message target. Closing is allowed only when there is a
            // target, it took the command and it reported 1; a failed or abandoned save therefore
            // keeps the project open.
            return messageTarget && messageTarget->SendCommand(kCommandFileSave, saved) && saved == 1;
        }
        return answer == kButtonNo;
    }
    // Nothing is unsaved here, but loaded geometry is still given up only after a confirmation.
    if (project_->IsGeometryLoaded())
        return ReportMessage(LoadStr(539), LoadStr(275), kMsgOkCancel | kMsgIconWarning) == kButtonOk;
    return true;
}

// ------------------------------------------------------------ small methods

bool CProject::IsGeometryPresent()
{
    return project_ && project_->IsGeometryLoaded();
}

bool CProject::IsModified()
{
    return project_ && project_->IsModified();
}

void CProject::setLocationExecutable(const std::string& folder)
{
    Prefs().SetExecutableFolder(folder);
}

std::string CProject::getRegistryVersion()
{
    return "5.0";
}

std::string CProject::getVersionNumber()
{
    return "5.0000";
}

void CProject::SetSaveToolpaths(bool save)
{
    if (project_)
        project_->SetSaveToolpaths(save);
}

bool CProject::GetSaveToolpaths()
{
    return project_ && project_->GetSaveToolpaths();
}

// The simulation calls have fixed answers and keep nothing: after a speed of 2.0 has been set, the
// speed read back is still 1.0.
bool CProject::DoSimulationAnimationAction(std::int32_t /*action*/)
{
    return true;
}

std::int32_t CProject::GetSimulationAnimationState()
{
    return 0;
}

double CProject::GetSimulationAnimationSpeed()
{
    return 1.0;
}

bool CProject::SetSimulationAnimationSpeed(double /*speed*/)
{
    return true;
}

// ------------------------------------------------------------ new and close

bool CProject::New()
{
    return NewProject();
}

bool CProject::NewProject()
{
    StopCalculation();
    // Runs before Close, so an exception for missing libraries leaves the open project in place.
    // It also has to come before TheDefaultProject is used below.
    BuildGlobalModel();
    Close();
    // The folder and the name are simply joined, so the data location has to end with a separator.
    const std::string path = Prefs().GetDataLocation() + LoadStr(552) + ".kxj";
    project_ = std::make_unique<KxProject>(path, LoadStr(553), LoadStr(554),
                                           static_cast<MillingMachine*>(TheMachineLibrary->GetDefault()),
                                           static_cast<Cutter*>(TheCutterLibrary->GetDefault()), false,
                                           progress_.get());
    if (TheDefaultProject->GetFlipNormals())
        project_->FlipNormals();
    project_->SetSkipBackfaces(TheDefaultProject->GetSkipBackfaces());
    // The part starts as the default part: the machine the user chose for
    // new projects, its axes and placement, and its operations.
    project_->GetPart(project_->GetPartCount() - 1)->CopyFrom(*GetDefaultPart(&TheDefaultProject), true);
    // Comes last, after the flipped normals and the copied part, so that a project the user has
    // not touched yet does not count as modified.
    project_->SetSaved(true);
    return true;
}

// Drops the project without asking and may be called when there is none. The tree items go first,
// while the project still exists.
bool CProject::Close()
{
    StopCalculation();
    DropTreeItems();
    project_.reset();
    return true;
}

// ------------------------------------------------------------ load

bool CProject::Load(const std::string& file)
{
    return LoadProject(file);
}

// Turns the warning bits of a load into messages, one for each bit that is set. The project has
// been loaded by then, and its parts supply the names.
void CProject::ReportLoadWarnings(int result)
{
    const unsigned warn = kMsgOk | kMsgIconWarning;
    if (result & MachineNotFound) {
        std::string text = LoadStr(534) + "\n";
        const int parts = project_->GetPartCount();
        // Lists at most three parts: with five, the first three appear, followed by the dots.
        for (int i = 0; i < parts && i < 3; ++i) {
            const Part* part = project_->GetPart(i);
            text += "\n" + part->GetMissingMachineName() + " (" + part->GetName() + ")";
        }
        if (parts > 3)
            text += "\n...";
        ReportMessage(text, LoadStr(277), warn);
    }
    if (result & CutterNotFound) {
        std::string text = LoadStr(535) + "\n";
        // Each missing cutter is listed once, with the first operation that names it. For the
        // names A, A, B, C, D the message shows A, B and C, and D brings the dots.
        std::vector<std::string> listed;
        // The break leaves only the inner loop; this flag also ends the loop over the parts.
        bool ended = false;
        for (int p = 0; p < project_->GetPartCount() && !ended; ++p) {
            const Part* part = project_->GetPart(p);
            for (int o = 0; o < part->GetNumberOfOperations() && !ended; ++o) {
                const Operation_Base* operation = part->GetOperation(o);
                const std::string name = operation->GetMissingCutterName();
                if (name.empty() || std::find(listed.begin(), listed.end(), name) != listed.end())
                    continue;
                if (listed.size() == 3) {
                    text += "\n...";
                    ended = true;
                    break;
                }
                listed.push_back(name);
                text += "\n" + name + " (" + part->GetName() + " -> " + operation->GetName() + ")";
            }
        }
        ReportMessage(text, LoadStr(277), warn);
    }
    if (result & UnitDiffers)
        ReportMessage(UnitDiffersText(), LoadStr(277), warn);
    for (const auto& [bit, id] : std::initializer_list<std::pair<int, int>>{std::pair<int, int>{0x80, 531}, {ChainBroken, 150}})
        if (result & bit)
            ReportMessage(LoadStr(id) + "\n", LoadStr(277), warn);
}

std::string CProject::UnitDiffersText() const
{
    // The project keeps the unit it was saved in, the other one than the
    // preferences': say which, and that its sizes stay as they were, only
    // shown in the preferences' unit.
    const bool displayInch = Prefs().IsInch();
    // With inch preferences the project was saved in the other unit, so 561 is the unit kept and
    // 564 the one shown; without them the two change places.
    const std::string kept = LoadStr(displayInch ? 561 : 564);
    const std::string shown = LoadStr(displayInch ? 564 : 561);
    return LoadStr(533) + "\n\n" + FormatText(LoadStr(31667), {kept, kept, shown}) + "\n";
}

// Replaces the open project by the one in path. True means that the project was read; geometry,
// outlines or pictures may still be missing then, and the result of Validate is not passed on.
bool CProject::LoadProject(const std::string& path)
{
    // Checked before NewProject, so a file already refused by its header does not cost the user
    // the open project.
    int result = File_KxProject(path, nullptr).CheckHeader();
    if (result == 0) {
        NewProject();
        int geometryResult = 0;
        int contourResult = 0;
        int bitmapResult = 0;
        result = project_->LoadProject(path, Prefs().GetDataLocation(), Prefs().IsInch(), &geometryResult,
                                       &contourResult, &bitmapResult);
        // The open geometry information shows the mesh just read, not the one before.
        UpdateGeometryInfoDlg();
        // The result carries an error code within the mask and warning bits outside it. Only the
        // error code decides whether the load failed.
        if ((result & kProjectErrorMask) == 0) {
            if ((result & NewerVersion) &&
                ReportMessage(LoadStr(315), LoadStr(275), kMsgOkCancel | kMsgIconWarning) == kButtonCancel)
                return false;
            ReportLoadWarnings(result);
            if (geometryResult == 0)
                ShowGeometryLoadNote();
            std::error_code ignored;
            // The project's folder becomes the current directory only after the read, because a
            // relative path counts from the directory current at the call. A bare name such as
            // "a.kxj" has no parent folder, and the directory stays.
            const std::filesystem::path folder = std::filesystem::path(path).parent_path();
            if (!folder.empty())
                std::filesystem::current_path(folder, ignored);
            if (geometryResult == 0 && contourResult == 0 && bitmapResult == 0) {
                Validate();
                return true;
            }
            LocateMissingGeometry(geometryResult);
            if (contourResult != 0 || bitmapResult != 0)
                LocateMissingOperationFiles();
            return true;
        }
    }
    // Pairs of error code and text; codes 5 and 6 share one text. A refused value is not in the
    // table, because its text comes from the project file object, which recorded the reason.
    static const std::pair<int, int> texts[] = {{1, 311}, {2, 312}, {4, 314}, {5, 313}, {6, 313}, {7, 476}};
    std::string text;
    for (const auto& [code, id] : texts)
        if ((result & kProjectErrorMask) == code)
            text = LoadStr(id);
    if ((result & kProjectErrorMask) == kProjectValueRefused)
        text = project_->GetProjectFile()->GetReadFailure();
    ReportMessage(text, LoadStr(278), kMsgOk | kMsgIconWarning);
    return false;
}

// A project moved to another folder names its files where they no longer
// are: each is looked for in the project's folder and the data folder.
void CProject::LocateMissingGeometry(int geometryResult)
{
    // Results 0 and 1 need no search.
    if (geometryResult <= 1)
        return;
    File_KxProject& file = *project_->GetProjectFile();
    // Only result 2 leads to a search. With other codes a search would not help, so the error is
    // shown and the project can be edited.
    if (geometryResult != 2) {
        ShowGeometryFileError(geometryResult, project_->GetLoadMessage());
        EditProjectForGeometry();
        return;
    }
    const std::string stored = file.GetCadFileName();
    std::string path = stored;
    const int located = file.LocateMissingFile(path, File_KxProject::kMissingGeometry);
    // The answer 15 means that the file was located; path then names the place from which the
    // geometry is loaded.
    if (located == 15) {
        const int loaded = project_->LoadGeometry(path, false, nullptr, project_->FileUnitInch(Prefs().IsInch()));
        if (loaded > 1) {
            ShowGeometryFileError(loaded, project_->GetLoadMessage());
            EditProjectForGeometry();
        } else {
            ShowGeometryLoadNote();
            // The project now names the file where it was found.
            project_->SetSaved(false);
        }
        return;
    }
    // A project that names no geometry file has lost none, so no error is shown for it.
    if (stored != "<none>")
        ShowGeometryFileError(located, KxProject::FileNamedMessage(stored));
    // Without 3D operations the project needs no geometry.
    for (int p = 0; p < project_->GetPartCount(); ++p)
        if (project_->GetPart(p)->CountOperations3D() > 0) {
            // Offered once, at the first part with 3D operations, however many such parts there
            // are.
            EditProjectForGeometry();
            return;
        }
}

void CProject::EditProjectForGeometry()
{
    // Without a window system nobody could pick the file.
    if (showMessages_ && GetProjectDialogs())
        EditProject();
}

// Looks for the outline and picture files of each operation whose last load failed. A file that is
// found and loads marks the project as unsaved, since its stored name has changed. Otherwise the
// error is shown and the operation's sheet is offered, so that the user can choose another file.
void CProject::LocateMissingOperationFiles()
{
    KxProject& model = Model();
    File_KxProject& file = *model.GetProjectFile();
    const bool inch = model.FileUnitInch(Prefs().IsInch());
    for (int p = model.GetPartCount() - 1; p >= 0; --p) {
        Part& part = *model.GetPart(p);
        for (int o = part.GetNumberOfOperations() - 1; o >= 0; --o) {
            Operation_Base* operation = part.GetOperation(o);
            if (operation->GetKind() == OperationKind_2D) {
                auto& outlines = static_cast<Operation2D&>(*operation);
                int status = outlines.GetLastLoadResult();
                if (status <= 1)
                    continue;
                if (status == Outlines2DNoFile) {
                    std::string path = outlines.GetGeometryFileName();
                    // From here status holds the search's answer and, after a find, the result of
                    // the new load. The message below thus tells of the last step that failed,
                    // with the name as it then stands.
                    status = file.LocateMissingFile(path, File_KxProject::kMissingOutlines);
                    if (status == 15) {
                        outlines.SetGeometryFileName(path);
                        status = outlines.LoadGeometryFile(path, false, inch);
                        if (status <= 1) {
                            model.SetSaved(false);
                            continue;
                        }
                    }
                }
                Operation2D::ShowLoadError(status, outlines.GetGeometryFileName());
                EditOperationSheet(outlines);
            } else if (operation->GetKind() == OperationKind_Bitmap) {
                auto& picture = static_cast<OperationBitmap&>(*operation);
                int status = picture.GetLastLoadResult();
                if (status <= 1)
                    continue;
                // Two codes lead to a search here. Other failures mean that searching would not
                // help, and go straight to the message.
                if (status == BitmapNotFound || status == BitmapCannotOpen) {
                    std::string path = picture.GetBitmapFileName();
                    status = file.LocateMissingFile(path, File_KxProject::kMissingBitmap);
                    if (status == 15) {
                        picture.SetBitmapFileName(path);
                        status = picture.ReloadBitmap();
                        if (status <= 1) {
                            model.SetSaved(false);
                            continue;
                        }
                    }
                }
                // A picture that is there but cannot be read is named with the
                // reason (a pipe or a device is refused, never waited on).
                if (FileBase probe(picture.GetBitmapFileName()); probe.Exists() && !probe.OpenReadBinary())
                    ShowMessage(FileBase::AccessProblemText(probe.GetFilePath(), probe.LastError()),
                                LoadStr(kStrBitmapLoadCaption), kMsgOk | kMsgIconWarning);
                else
                    OperationBitmap::ShowLoadError(status, picture.GetBitmapFileName());
                EditOperationSheet(picture);
            }
        }
    }
}

bool CProject::EditOperationSheet(Operation_Base& operation)
{
    // A quiet caller (a script, a batch run) has nobody to answer a sheet.
    if (!showMessages_)
        return false;
    return RunOperationSheet(operation, false, nullptr);
}

// ------------------------------------------------------------ save

namespace {

// The backup of a project file: the path with its ".kxj" extension, in any
// case, replaced by ".bak"; empty when the path has no such extension.
std::string BackupPath(const std::string& path)
{
    constexpr std::string_view extension = ".kxj";
    // Needed before the subtraction: for a path of three characters the unsigned result would wrap
    // round and substr would throw.
    if (path.size() < extension.size())
        return {};
    const std::string tail = path.substr(path.size() - extension.size());
    if (!EqualsIgnoringCase(tail, extension))
        return {};
    return path.substr(0, path.size() - extension.size()) + ".bak";
}

// Copies the project file to its backup. Whatever stands at the backup's
// place, a symbolic link too, is replaced: the old text never goes where a
// link points.
void CopyToBackup(const std::string& file, const std::string& backup)
{
    try {
        FileBase source(file);
        // At the first save under a name there is no file to copy, and no backup is made.
        if (!source.OpenReadBinary())
            return;
        FileBase copy(backup);
        if (!copy.OpenWriteBinary(FileBase::kModeReplaceLink))
            return;
        std::vector<char> chunk(65536);
        // Copies in pieces of at most 65536 bytes, so the size of the file does not matter for
        // memory. Read gives 0 at the end and also on an error, which is why LastError is asked
        // afterwards.
        while (const std::size_t n = source.Read(chunk.data(), chunk.size()))
            copy.Write(chunk.data(), n);
        if (source.LastError() != 0)
            copy.Discard();
        else
            copy.Close();
    } catch (const FileError&) {
        // A backup that cannot be made does not stop the save.
    }
}

} // namespace

bool CProject::Save(const std::string& file)
{
    KxProject& model = Model();
    if (model.GetGeometry() && model.GetGeometry()->IsModified() &&
        ReportMessage(LoadStr(543), LoadStr(281), kMsgYesNo | kMsgIconQuestion) == kButtonYes)
        SaveGeometry(true);
    if (!model.IsGeometryLoaded() && !model.AllParts2DOnly() && !model.AllPartsBitmapOnly() &&
        ReportMessage(LoadStr(130), LoadStr(275), kMsgYesNo | kMsgIconQuestion) != kButtonYes)
        return false;
    // Tested before the backup is made, so a refused save does not replace the previous backup.
    if (FileBase::IsReadOnly(file)) {
        ReportMessage(FileBase::ReadOnlyText(file), LoadStr(278), kMsgOk | kMsgIconWarning);
        return false;
    }
    // The backup has to be made before SaveProject, which replaces the content it is meant to
    // keep.
    const std::string backup = BackupPath(file);
    if (!backup.empty())
        CopyToBackup(file, backup);
    const bool saved = model.SaveProject(file, Prefs().IsInch());
    if (!saved)
        ReportMessage(LoadStr(317), LoadStr(278), kMsgOk | kMsgIconWarning);
    return saved;
}

// ------------------------------------------------------------ geometry

bool CProject::LoadGeometry(bool add, const std::string& file)
{
    KxProject& model = Model();
    TransformationMatrix placement;
    const bool hadGeometry = model.IsGeometryLoaded();
    std::string path = file;
    int filter = 1;
    if (path.empty() &&
        !(GetProjectDialogs() &&
          GetProjectDialogs()->ChooseFile(false, {},
                                          "All geometry-files (*.stl;*.dxf;*.wrl)|*.stl; *.dxf; *.wrl|STL-files "
                                          "(*.stl)|*.stl|DXF-files (*.dxf)|*.dxf|VRML-files (*.wrl)|*.wrl||",
                                          filter, path)))
        return false;
    // Only after the choice, so cancelling the file dialog leaves a running calculation alone.
    StopCalculation();
    // Without dialogs the added geometry keeps this identity placement.
    placement.SetIdentity();
    if (add && hadGeometry) {
        bool previewKept = false;
        const auto report = [this](int code) { ShowGeometryFileError(code, {}); };
        if (GetProjectDialogs() &&
            !GetProjectDialogs()->PlaceAddedGeometry(model, path, placement, report, previewKept))
            return false;
        // The dialog has already put the geometry into the model; loading it below would add it a
        // second time.
        if (previewKept) {
            UpdateGeometryInfoDlg();
            return true;
        }
    }
    // Geometry added to a mesh is read in the mesh's unit; a replacing load
    // in the unit shown, which becomes the project's.
    const bool inch = add && hadGeometry ? model.FileUnitInch(Prefs().IsInch()) : Prefs().IsInch();
    const int result = model.LoadGeometry(path, add && hadGeometry, &placement, inch);
    // Result 1 is not reported as an error, yet it does not count as success either: the method
    // answers true for 0 alone.
    if (result != 0 && result != 1)
        ShowGeometryFileError(result, model.GetLoadMessage());
    else
        ShowGeometryLoadNote();
    // Whoever loaded, and whether the views redraw after it or not.
    UpdateGeometryInfoDlg();
    // The answer is about this file: a mesh loaded before and kept after a
    // failure is no success of this load.
    return result == 0;
}

void CProject::RemoveGeometry()
{
    KxProject& model = Model();
    // The mesh is freed next, so no worker may still be using it.
    StopCalculation();
    model.GetGeometry()->FreeAll();
    model.OnGeometryReplaced(1);
}

namespace {

// OK on the initial choice: nothing included.
bool SavedTransformationsHeadless(Part& part)
{
    // This changes the part itself, which is why SaveGeometry takes a backup of its placement
    // beforehand.
    if (TransformationsOf(part).Any())
        LeaveOutTransformations(part, {});
    return true;
}

} // namespace

// Gives the same result as a save without any dialogs.
bool IProjectDialogs::ChooseSavedTransformations(Part& part)
{
    return SavedTransformationsHeadless(part);
}

// Writes the geometry to a file the user chooses; true only when it was written. Without dialogs
// there is no file name, so nothing is written and the answer is false.
bool CProject::SaveGeometry(bool adopt)
{
    KxProject& model = Model();
    if (!model.IsGeometryLoaded()) {
        ShowProjectValidationMessage(1);
        return false;
    }
    Part& part = ActivePart();
    // Taken before the transformations are chosen, because the choice alters the part.
    const PartPlacementBackup placement(part);
    IProjectDialogs* dialogs = GetProjectDialogs();
    if (!(dialogs ? dialogs->ChooseSavedTransformations(part) : SavedTransformationsHeadless(part)))
        return false;
    // The save formats in the order of the filter, by their writers' codes.
    static constexpr int kFormats[] = {kTypeSTLAscii, kTypeSTLBinary, kTypeDXFPolyface, kTypeDXF3DFace,
                                       kTypeVRML1,    kTypeVRML2};
    // Filters count from 1, so the array index is one less: the preset 2 gives kFormats[1], binary
    // STL.
    int filter = 2;
    std::string path;
    bool written = false;
    if (dialogs &&
        dialogs->ChooseFile(true, LoadStr(262),
                            "STL-file (*.stl), ASCII|*.stl|STL-file (*.stl), Binary|*.stl|DXF-file (*.dxf), Polyface "
                            "Mesh|*.dxf|DXF-file (*.dxf), 3D Face|*.dxf|VRML-file (*.wrl), Version 1.0|*.wrl|"
                            "VRML-file (*.wrl), Version 2.0|*.wrl||",
                            filter, path) &&
        filter >= 1 && filter <= 6) {
        const int format = kFormats[filter - 1];
        // This writer is made only to learn the final file name for the format, so that the
        // question about overwriting concerns the file that will really be written.
        const std::string file = KxProject::MakeGeometryWriter(path, format, nullptr)->GetFilePath();
        if (!FileExists(file) || ReportMessage(LoadStr(570), LoadStr(276), kMsgYesNo | kMsgIconQuestion) == kButtonYes) {
            const int result = model.SaveGeometry(file, format, adopt, Prefs().IsInch());
            if (result == kGeometryWriteFailed)
                ReportMessage(LoadStr(353), LoadStr(281), kMsgOk | kMsgIconWarning);
            written = result == kGeometryWriteDone;
        }
    }
    // Reached also when no file was chosen or the writing failed; the transformations left out for
    // the file come back in the project.
    placement.Restore(part);
    return written;
}

bool CProject::SaveGrid(std::int32_t kind)
{
    // A bitmap operation's relief is a grid of its own, also without a mesh.
    if (!Model().IsGeometryLoaded() && !IsBitmapFileLoaded()) {
        ShowNothingToMachine(ActivePart());
        return false;
    }
    IProjectDialogs* dialogs = GetProjectDialogs();
    return dialogs && dialogs->ExportGrid(ActivePart(), kind);
}

void CProject::ShowGeometryFileError(int code, const std::string& extra)
{
    // Codes without a text of their own have id 0 and show nothing.
    if (const unsigned id = KxProject::GetLoadResultMessageId(code))
        ReportMessage(LoadStr(id) + extra, LoadStr(281), kMsgOk | kMsgIconWarning);
}

void CProject::ShowGeometryLoadNote()
{
    // The geometry was read: what the user should know of it is a warning,
    // not an error.
    constexpr unsigned kIdGeometryWarning = 31992;
    const std::string& note = Model().GetLoadMessage();
    if (!note.empty())
        ReportMessage(note, LoadStr(kIdGeometryWarning), kMsgOk | kMsgIconWarning);
}

bool CProject::ImportSegmentOutline(FreeformSegment& segment, const std::string& file)
{
    std::string path = file;
    if (path.empty() && !Choose2DDrawingFile(path))
        return false;
    // Clears texts that earlier work may have left in the shared progress object.
    progress_->SetMessageTexts("", "");
    const int result = segment.ImportFile(progress_.get(), path, Prefs().IsInch());
    // A cancelled import is no error: it shows no message and answers true.
    if (result != FreeformSegment::kImportDone && result != FreeformSegment::kImportCancelled) {
        ShowGeometryFileError(result, "");
        return false;
    }
    return true;
}

bool CProject::Choose2DDrawingFile(std::string& path)
{
    int filter = 1;
    return GetProjectDialogs() && GetProjectDialogs()->ChooseFile(false, {}, LoadStr(821), filter, path);
}

// ------------------------------------------------------------ validation

void CProject::ShowProjectValidationMessage(int code)
{
    ReportMessage(Model().GetValidationMessage(code), LoadStr(272), kMsgOk | kMsgIconWarning);
}

void CProject::ShowPartValidationMessage(int code, int partIndex)
{
    const Part* part = Model().GetPart(partIndex);
    std::string caption;
    // Codes 5 to 7 have a caption of their own, and the others name the part. Code 0 leaves the
    // caption empty.
    if (code >= 5 && code <= 7)
        caption = LoadStr(755);
    else if (code != 0)
        caption = FormatText(LoadStr(273), {part->GetName().c_str()});
    ReportMessage(part->GetValidationMessage(code), caption, kMsgOk | kMsgIconWarning);
}

void CProject::ShowOperationValidationMessage(int code, int partIndex, int operationIndex)
{
    const Part* part = Model().GetPart(partIndex);
    const Operation_Base* operation = part->GetOperation(operationIndex);
    ReportMessage(operation->GetValidationMessage(code),
                  FormatText(LoadStr(274), {operation->GetName().c_str(), part->GetName().c_str()}),
                  kMsgOk | kMsgIconWarning);
}

// Checks what concerns the project as a whole, before Validate looks at its parts. Geometry may be
// missing only when the parts are all 2D or all bitmap.
bool CProject::ValidateProjectLevel()
{
    KxProject& model = Model();
    if (!model.IsGeometryLoaded() && !model.AllParts2DOnly() && !model.AllPartsBitmapOnly()) {
        ShowProjectValidationMessage(1);
        return false;
    }
    // A path of exactly the greatest length still passes; one character more is refused.
    if (model.GetGeometryFile() && model.GetGeometryFile()->GetFilePath().size() > KxProject::kMaxGeometryPathLength) {
        ShowProjectValidationMessage(2);
        return false;
    }
    return true;
}

// Stops at the first problem, so the user sees one message at a time, and true means that nothing
// was found.
bool CProject::Validate()
{
    if (!ValidateProjectLevel())
        return false;
    KxProject& model = Model();
    for (int p = 0; p < model.GetPartCount(); ++p) {
        // Stays -1 when the part itself is at fault. Otherwise Part::Validate sets it to the
        // operation concerned, and the message then uses that operation's own result instead of
        // the part's code.
        int operationIndex = -1;
        const int code = model.GetPart(p)->Validate(&operationIndex);
        if (code == 0)
            continue;
        if (operationIndex < 0)
            ShowPartValidationMessage(code, p);
        else
            ShowOperationValidationMessage(model.GetPart(p)->GetOperation(operationIndex)->GetValidationResult(), p,
                                           operationIndex);
        return false;
    }
    return true;
}

} // namespace kx
