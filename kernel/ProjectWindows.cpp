// What the project object shows or runs beside the project itself: the
// geometry-information window, the switch of the kernel's language, the
// wizards and scripts, the settings import and export, help, and the
// main window that takes the object's commands.
#include <filesystem>
#include <system_error>

#include <wx/app.h>
#include <wx/window.h>

#include "common/AsciiCase.h"
#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/Utilities.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/WxUserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/Library_Cutter.h"
#include "model/Preferences.h"
#include "wizard/html/KxHtmlWizardDlg.h"
#include "wizard/html/KxHtmlWizardLoader.h"
#include "wizard/html/KxHtmlWizardNavigator.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptEnabler.h"

namespace kx {

namespace {

constexpr char kEnglish[] = "English";
constexpr char kVersionLong[] = "5.0000";

class MainWindowTarget : public IProjectMessageTarget {
public:
    bool SendCommand(int command, int& answer) override
    {
        IMessageTarget* target = wxTheApp ? LinkedMessageTarget(GetMessageOwnerWindow()) : nullptr;
        if (!target)
            return false;
        answer = static_cast<int>(target->SendMessage(WM_COMMAND, static_cast<std::uint64_t>(command), 0));
        return true;
    }
};

std::string InFolder(const std::string& folder, const std::string& file)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + file;
    return folder + "/" + file;
}

} // namespace

IProjectMessageTarget& MainWindowMessageTarget()
{
    static MainWindowTarget target;
    return target;
}

// ------------------------------------------------ geometry information

bool CProject::IsGeometryInformationVisible()
{
    return geometryInfo_ && geometryInfo_->Exists() && geometryInfo_->IsVisible();
}

void CProject::UpdateGeometryInfoDlg()
{
    if (geometryInfo_ && project_)
        geometryInfo_->Refill(*project_);
}

void CProject::resetGeomInfoDlg()
{
    UpdateGeometryInfoDlg();
}

bool CProject::GeometryInformationOnStartup()
{
    if (ThePreferences() && ThePreferences()->GetGeomInfoOnStartup())
        ShowHideGeometryInformation();
    return true;
}

bool CProject::CreateGeometryInfoWindows()
{
    if (geometryInfo_ && geometryInfo_->Exists())
        return true;
    // Windows the main window took with it are made again.
    geometryInfo_.reset();
    IProjectDialogs* dialogs = GetProjectDialogs();
    if (!dialogs)
        return false;
    geometryInfo_ = dialogs->MakeGeometryInfoWindows(*this, geometryInfoPage_);
    if (!geometryInfo_)
        return false;
    geometryInfo_->SetShownForm(geometryInfoExpanded_);
    if (project_)
        geometryInfo_->Refill(*project_);
    Preferences* preferences = ThePreferences();
    int x = preferences ? preferences->GetGeomInfoPositionX() : Preferences::kUnsetPosition;
    int y = preferences ? preferences->GetGeomInfoPositionY() : Preferences::kUnsetPosition;
    if (x == Preferences::kUnsetPosition || y == Preferences::kUnsetPosition) {
        x = geometryInfo_->GetScreenWidth() - geometryInfo_->GetWidth();
        y = 0;
        if (preferences)
            preferences->SetGeomInfoWindow(x, y, preferences->GetGeomInfoPage(), preferences->GetGeomInfoOnStartup());
    }
    geometryInfo_->Move(x, y);
    geometryInfo_->FocusOwner();
    return true;
}

int CProject::GetGeometryInfoPage() const
{
    return geometryInfo_ ? geometryInfo_->GetPage() : geometryInfoPage_;
}

void CProject::SetGeometryInfoPage(int page)
{
    geometryInfoPage_ = page;
    if (geometryInfo_)
        geometryInfo_->SetPage(page);
}

bool CProject::ShowHideGeometryInformation()
{
    if (!CreateGeometryInfoWindows())
        return false;
    const bool show = !geometryInfo_->IsVisible();
    if (show) {
        // The project may have changed while the window was hidden: it
        // comes back as the project is, with the pages that have data.
        if (project_)
            geometryInfo_->Refill(*project_);
        geometryInfo_->SetPage(geometryInfoPage_);
        geometryInfo_->Show(true);
    } else {
        geometryInfoPage_ = geometryInfo_->GetPage();
        geometryInfo_->Show(false);
    }
    if (Preferences* preferences = ThePreferences())
        preferences->SetGeomInfoWindow(preferences->GetGeomInfoPositionX(), preferences->GetGeomInfoPositionY(),
                                       geometryInfoPage_, show);
    geometryInfo_->FocusOwner();
    return true;
}

bool CProject::SwitchGeometryInfoWindow()
{
    if (!geometryInfo_ || !geometryInfo_->Exists())
        return false;
    if (geometryInfo_->IsVisible())
        ShowHideGeometryInformation();
    int x = 0, y = 0;
    geometryInfo_->GetPosition(x, y);
    geometryInfoExpanded_ = !geometryInfoExpanded_;
    geometryInfo_->SetShownForm(geometryInfoExpanded_);
    geometryInfo_->Move(x, y);
    return ShowHideGeometryInformation();
}

void CProject::SaveGeometryInfoPlacement()
{
    Preferences* preferences = ThePreferences();
    if (!geometryInfo_ || !geometryInfo_->Exists() || !preferences)
        return;
    int x = 0, y = 0;
    geometryInfo_->GetPosition(x, y);
    if (geometryInfo_->IsVisible())
        geometryInfoPage_ = geometryInfo_->GetPage();
    preferences->SetGeomInfoWindow(x, y, geometryInfoPage_, preferences->GetGeomInfoOnStartup());
}

// ------------------------------------------------------- language

bool CProject::SwitchKernelLanguage(const std::string& requested)
{
    if (!QueryClose())
        return false;
    StopCalculation();
    Preferences* preferences = ThePreferences();
    if (!preferences)
        throw std::logic_error("The kernel has no preferences: it was loaded for its set-up.");
    const std::shared_ptr<const LanguageModule> old = CurrentLanguageModule();
    std::shared_ptr<const LanguageModule> next;
    std::string language = requested;
    bool result = true;
    for (;;) {
        next = nullptr;
        bool haveModule = language == kEnglish;
        if (!haveModule) {
            const std::string file = GetLanguageFileName(language, "resourcekernel", "");
            std::string error;
            next = LanguageModule::Load(InFolder(preferences->GetExecutableFolder(), file), error);
            std::string warning;
            if (next) {
                const std::string* version = next->Find(658);
                if (!version || *version != kVersionLong)
                    warning = FormatText(LoadStr(659), {file, version ? *version : std::string(), kVersionLong});
            } else {
                warning = FormatText(LoadStr(747), {file});
            }
            if (!warning.empty() &&
                ReportMessage(warning, LoadStr(275), kMsgYesNo | kMsgIconWarning | kMsgDefaultButton2) == kButtonNo) {
                SetLanguageModule(old);
                if (requested == preferences->GetLanguage()) {
                    const std::string previous = preferences->GetPreviousLanguage();
                    preferences->SetLanguage(previous);
                    preferences->ClearPreviousLanguage();
                }
                next = old;
                result = false;
                haveModule = true;
            } else {
                haveModule = next != nullptr;
            }
        }
        if (!next || !result)
            language = kEnglish;
        if (haveModule)
            break;
    }
    // After No nothing changes: the preferences keep naming the resources
    // in use.
    if (result && (next != old || preferences->GetPreviousLanguage().empty())) {
        preferences->SetLanguage(language);
        SetLanguageModule(next);
        // Each language has its own wizard folder.
        if (CKxKernelApp* app = TheKernelApp())
            app->RenewWizardLoader();
        if (geometryInfo_) {
            // Both forms are made again from the new language's templates;
            // a window the user left open comes back open.
            const bool visible = geometryInfo_->Exists() && geometryInfo_->IsVisible();
            SaveGeometryInfoPlacement();
            geometryInfo_.reset();
            if (visible)
                ShowHideGeometryInformation();
        }
        ReleaseGlobalModel();
        if (TheCutterLibrary) {
            TheCutterLibrary->SetDefaultEntryName(LoadStr(557));
            TheCutterLibrary->SetPreferredDefaultName(LoadStr(558));
        }
        BuildGlobalModel();
    }
    return result;
}

// ------------------------------------------- wizards and scripts

std::int16_t CProject::runWizard(bool newProject)
{
    // Quiet, nobody is there to answer the wizard's pages.
    IProjectDialogs* dialogs = GetProjectDialogs();
    if (!showMessages_ || !dialogs)
        return 2;
    int type = -1;
    int scriptIndex = -1;
    const int result = dialogs->RunWizard(*this, newProject, type, scriptIndex);
    if (result != 2 && type == 5)
        RunHtmlWizard(scriptIndex);
    return static_cast<std::int16_t>(result);
}

namespace {

// The object model of the kernel, told of the main window and the project
// a script is about to work on.
KxScript::CKxObjectModelFactory* ScriptObjectModel(CProject* project)
{
    CKxKernelApp* app = TheKernelApp();
    if (!app)
        return nullptr;
    KxScript::CKxObjectModelFactory& factory = app->GetObjectModelFactory();
    factory.SetMainWindow(wxTheApp ? LinkedMessageTarget(GetMessageOwnerWindow()) : nullptr);
    factory.SetProject(project);
    return &factory;
}

// The Run Script dialog, preset with path when not empty: its modal result.
std::int16_t RunScriptDialog(CProject* project, const std::string& path)
{
    KxScript::CKxObjectModelFactory* factory = ScriptObjectModel(project);
    if (!factory)
        return 0;
    // Without a window side the dialog ends as Cancel, as it does headless.
    IProjectDialogs* dialogs = GetProjectDialogs();
    if (!dialogs)
        return 2;
    // A shutdown while the dialog runs a script waits until it is closed.
    KxScript::ScriptCallScope call(factory);
    return static_cast<std::int16_t>(dialogs->RunScript(*factory, path));
}

} // namespace

std::int16_t CProject::runScript()
{
    return RunScriptDialog(this, std::string());
}

void CProject::RunHtmlWizard(int index)
{
    KxScript::CKxObjectModelFactory* factory = ScriptObjectModel(this);
    CKxKernelApp* app = TheKernelApp();
    if (!factory || !app || !app->GetWizardLoader())
        return;
    KxScript::IHtmlWizardDialog* dialog = factory->GetHtmlWizardDialog();
    KxScript::CKxHtmlWizardNavigator* navigator = factory->GetNavigator();
    const KxScript::HtmlWizardInfo* wizard = app->GetWizardLoader()->GetWizard(index);
    if (!dialog || !navigator || !wizard)
        return;
    // The pages of the wizard file's folder may reach the program, and the
    // file names they give are meant in it.
    const std::string folder = std::filesystem::path(wizard->GetPath()).parent_path().string();
    if (auto* window = dynamic_cast<KxScript::CKxHtmlWizardDlg*>(dialog))
        window->SetWizardFolder(folder);
    factory->SetScriptFolder(folder);
    if (navigator->LoadWizard(*app->GetWizardLoader(), index))
        dialog->Show();
}

void CProject::RunScriptWizard(const std::string& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        ShowMessage(FormatText(LoadStr(154), {file}), kProductNameWithVersion, kMsgOk | kMsgIconWarning);
        return;
    }
    CKxKernelApp* app = TheKernelApp();
    KxScript::CKxHtmlWizardLoader* loader = app ? app->GetWizardLoader() : nullptr;
    if (!loader)
        return;
    int index = loader->FindWizardByPath(file);
    if (index < 0) {
        const std::size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
        index = loader->AddWizard(folder, file.substr(folder.size()));
    }
    if (index >= 0)
        RunHtmlWizard(index);
}

namespace {

// The navigator of the wizard window, made when missing.
KxScript::CKxHtmlWizardNavigator* WizardNavigator()
{
    CKxKernelApp* app = TheKernelApp();
    return app ? app->GetObjectModelFactory().GetNavigator() : nullptr;
}

} // namespace

// Never makes the window: a new one would show at once, and the main
// program asks on every Edit command. The Edit commands go to the wizard
// for its web view's clipboard: a window without one (the headless window)
// leaves them to the main window.
bool CProject::IsScriptWizardVisible()
{
    CKxKernelApp* app = TheKernelApp();
    KxScript::IHtmlWizardDialog* dialog = app ? app->GetObjectModelFactory().FindHtmlWizardDialog() : nullptr;
    return dialog && dialog->Browser() && dialog->IsVisible();
}

void CProject::ScriptWizardCopy()
{
    if (KxScript::CKxHtmlWizardNavigator* navigator = WizardNavigator())
        navigator->Copy();
}

void CProject::ScriptWizardPaste()
{
    if (KxScript::CKxHtmlWizardNavigator* navigator = WizardNavigator())
        navigator->Paste();
}

void CProject::ScriptWizardCut()
{
    if (KxScript::CKxHtmlWizardNavigator* navigator = WizardNavigator())
        navigator->Cut();
}

std::int16_t CProject::RunScriptFile(const std::string& file, const std::string& function)
{
    if (function.empty())
        return RunScriptDialog(this, file);
    KxScript::CKxObjectModelFactory* factory = ScriptObjectModel(this);
    if (!factory)
        return 0;
    KxScript::ScriptCallScope call(factory);
    KxScript::CKxScriptEnabler* host = factory->GetScriptEnabler();
    host->SetLanguage(EndsWithIgnoringCase(file, ".js") ? "JScript" : "VBScript");
    if (!host->LoadFile(file)) {
        KxScript::ShowScriptError(KxScript::LoadFailureText(file, host->GetErrorReport(false)));
        return 0;
    }
    if (!host->RunProcedure(function, {}, nullptr))
        KxScript::ShowScriptError(host->GetErrorReport(true));
    return 1;
}

void CProject::Shutdown()
{
    StopCalculation();
    if (CKxKernelApp* app = TheKernelApp())
        app->GetObjectModelFactory().Shutdown();
}

// ------------------------------------------------ settings and help

bool CProject::ImportExportRegistry()
{
    IProjectDialogs* dialogs = DialogsOrRefusal(kStrDialogHeadless, "ImportExportRegistry");
    Preferences* preferences = ThePreferences();
    return dialogs && preferences && dialogs->ImportExportSettings(*preferences, &TheDefaultProject);
}

void CProject::ShowHelp(std::int64_t window, std::uint32_t contextId)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpContext(reinterpret_cast<wxWindow*>(static_cast<std::intptr_t>(window)),
                             static_cast<int>(contextId));
}

} // namespace kx
