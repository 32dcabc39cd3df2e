/*
 * Starts and stops the kernel. The registry and the process path decide whether a set-up is
 * running; if not, the preferences, the libraries and their helpers are built and reached through
 * global pointers. Two dates steer a normal start, the machine's set-up date and the settings date
 * in the user's profile: comparing them leads to an import, a question or neither. ExitInstance
 * relies on the set-up mode that InitInstance stored and takes the objects down in an order set by
 * which refers to which. Free functions find the library's own folder and shorten paths.
 */
#include "kernel/KxKernelApp.h"

#include <dlfcn.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include <wx/app.h>
#include <wx/html/helpctrl.h>

#include "common/AsciiCase.h"
#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "common/Utilities.h"
#include "common/UserInterface.h"
#include "dialogs/script/ScriptStopWindow.h"
#include "kernel/HelpWindow.h"
#include "files/File_KxProject.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/Preferences.h"
#include "wizard/html/KxHtmlWizardLoader.h"

namespace kx {

Library_Cutter* TheCutterLibrary = nullptr;
Library_MillingMachine* TheMachineLibrary = nullptr;
Library_PostProcessor* ThePostProcessorLibrary = nullptr;
KxProject* TheDefaultProject = nullptr;
unsigned char CalculateInWorkerThread = 1;

namespace {

CKxKernelApp* theApp = nullptr;

constexpr char kGeneralSection[] = "General";
const std::string kSetupDateKey = std::string(kMachineInstallKey) + "\\Settings";

bool IsValidDate(int date)
{
    // Only the range is checked, not the calendar: 20240300 passes.
    return date >= kFirstValidDate && date <= kLastValidDate;
}

int ReadDword(const RegKey& root, const std::string& key, const char* name)
{
    // Starts at 0, so a read that stores nothing gives 0, which means no set-up mode and lies
    // outside the valid dates.
    int value = 0;
    ReadRegistryDword(root, key, name, value);
    return value;
}

bool WriteSetupDate(int date)
{
    return WriteRegistryDword(HKEY_LOCAL_MACHINE, kSetupDateKey, kSetupDateValue, date) != kRegValueFailed;
}

} // namespace

int TodayDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local))
        return 0;
    // 5 March 2024 gives 124 + 1900 = 2024, so 20240000 + 300 + 5 = 20240305. With the year in
    // front, comparing two such numbers compares the days.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

CKxKernelApp* TheKernelApp()
{
    return theApp;
}

void SetTheKernelApp(CKxKernelApp* app)
{
    // Only stores the pointer: an application object set before is not deleted.
    theApp = app;
}

std::string KernelLibraryFile()
{
    // The address of this very function makes the loader name the library that holds it, not the
    // program that loaded it.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&KernelLibraryFile), &info) || !info.dli_fname)
        return {};
    std::error_code ec;
    // Links are resolved here. A relative name is taken from the current directory, which
    // InitInstance may change.
    const std::filesystem::path path = std::filesystem::weakly_canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}

std::string KernelLibraryFolder()
{
    std::string folder = std::filesystem::path(KernelLibraryFile()).parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

CKxKernelApp::CKxKernelApp(std::string kernelFolder, std::string processPath)
    : kernelFolder_(std::move(kernelFolder)), processPath_(std::move(processPath))
{
    // HelpBookPath appends file names directly to this folder, so it must end with a slash.
    if (kernelFolder_.empty() || kernelFolder_.back() != '/')
        kernelFolder_ += '/';
}

// Defined here because the header only forward-declares types held by unique_ptr, which must be
// complete where they are deleted.
CKxKernelApp::~CKxKernelApp() = default;

int CKxKernelApp::SetupModeOf(int machineValue, int userValue, std::string_view processPath)
{
    // Both values are tested for 1 before either is tested for 2: machine 2 with user 1 gives 1.
    if (machineValue == 1 || userValue == 1)
        return 1;
    if (machineValue == 2 || userValue == 2 || AsciiLowerCopy(processPath).find("regsvr32.exe") != std::string::npos)
        return 2;
    return 0;
}

int CKxKernelApp::GetSetupMode() const
{
    return SetupModeOf(ReadDword(HKEY_LOCAL_MACHINE, kMachineInstallKey, kSetupInProcessValue),
                       ReadDword(HKEY_CURRENT_USER, kUserInstallKey, kSetupInProcessValue), processPath_);
}

void CKxKernelApp::ResetSetupInProcess()
{
    WriteRegistryDword(HKEY_LOCAL_MACHINE, kMachineInstallKey, kSetupInProcessValue, 0);
    WriteRegistryDword(HKEY_CURRENT_USER, kUserInstallKey, kSetupInProcessValue, 0);
}

void CKxKernelApp::RemoveOldProjectFileAssociation()
{
    std::string type;
    if (ReadRegistryString(HKEY_CLASSES_ROOT, ".kxj", "", type) != kRegValueDone || !EqualsIgnoringCase(type, kDocumentType))
        return;
    DeleteRegistryKeyTree(HKEY_CLASSES_ROOT, ".kxj");
    DeleteRegistryKeyTree(HKEY_CLASSES_ROOT, kDocumentType);
}

bool CKxKernelApp::InitInstance()
{
    setupMode_ = GetSetupMode();
    if (setupMode_ != 0) {
        // Only mode 1 stamps the set-up date; mode 2 leaves it as it is.
        if (setupMode_ == 1 && !WriteSetupDate(TodayDate()))
            return false;
        RemoveOldProjectFileAssociation();
        return true;
    }

    int setupDate = ReadDword(HKEY_LOCAL_MACHINE, kSetupDateKey, kSetupDateValue);
    if (!IsValidDate(setupDate)) {
        setupDate = TodayDate();
        if (!WriteSetupDate(setupDate))
            return false;
    }
    const Profile& profile = KernelProfile();
    int settingsDate = profile.GetInt(kGeneralSection, kSettingsDateValue, 0);
    if (settingsDate != 0 && !IsValidDate(settingsDate)) {
        // Any number below the set-up date leads to the question further down: 20240301 gives
        // 20240300, which need not be a real day.
        settingsDate = setupDate - 1;
        profile.WriteInt(kGeneralSection, kSettingsDateValue, settingsDate);
    }

    SetThePreferences(new Preferences(kernelFolder_));
    SetThePictureDecoder(&pictureDecoder_);
    // With set-up date 20240301, a settings date of 0 imports, 20240115 asks, and 20240301 or
    // later does neither.
    if (settingsDate == 0) {
        ImportOldVersionSettings(setupDate);
    } else if (settingsDate < setupDate) {
        const int answer = ShowMessage(LoadStr(559), LoadStr(276),
                                       kMsgYesNo | kMsgIconQuestion | kMsgDefaultButton2 | kMsgSetForeground);
        if (answer == kButtonYes) {
            // Saved before the Reload below, so that it finds the default locations in the
            // profile.
            ThePreferences()->SetDefaultFileLocations();
            ThePreferences()->SaveFileLocations();
        } else {
            // Not saved here: the preferences are not read yet, and saving
            // would write their defaults over the user's profile.
            ThePreferences()->ClearPreviousLanguage();
            ShowInitialSettings = true;
        }
        // Written after either answer, so the question comes once for each newer set-up date.
        profile.WriteInt(kGeneralSection, kSettingsDateValue, setupDate);
    }

    if (const std::vector<std::string> created = ThePreferences()->Reload(true); !created.empty()) {
        std::string text = LoadStr(427) + "\n";
        for (const std::string& folder : created)
            text += "\n" + folder;
        ShowMessage(text, LoadStr(286), kMsgOk | kMsgIconWarning | kMsgSetForeground);
    }
    if (ThePreferences()->IsModified())
        ThePreferences()->Save();

    const std::string& drivers = ThePreferences()->GetDriversLocation();
    TheCutterLibrary = new Library_Cutter(drivers, LoadStr(557), LoadStr(558), *ThePreferences());
    // Made before the machine library, which is given a reference to it.
    ThePostProcessorLibrary = new Library_PostProcessor(drivers, LoadStr(556));
    TheMachineLibrary = new Library_MillingMachine(drivers, LoadStr(555), *ThePostProcessorLibrary);
    // Takes the address of the default project's pointer, since the project itself is built later.
    SetProjectFileContext({TheMachineLibrary, TheCutterLibrary, &TheDefaultProject, [] { return false; }});

    const std::string& folder = ThePreferences()->GetRememberLastDirectory() ? ThePreferences()->GetLastDirectory()
                                                                          : ThePreferences()->GetDataLocation();
    // A folder that is gone leaves the current directory as it was.
    if (!folder.empty())
        (void)!::chdir(folder.c_str());
    // Follows Reload because the loader is made for the language in the preferences.
    RenewWizardLoader();
    scriptStop_ = std::make_unique<CScriptStopWindow>();
    if (wxTheApp)
        messageBoxHelp_ = std::make_unique<MessageBoxHelp>();
    return true;
}

void CKxKernelApp::RenewWizardLoader()
{
    const std::string programFolder = std::filesystem::path(processPath_).parent_path().string();
    // The old loader is deleted once the new one is built, so a pointer taken earlier from
    // GetWizardLoader must not be kept across this call.
    wizardLoader_ = std::make_unique<KxScript::CKxHtmlWizardLoader>(
        programFolder, ThePreferences() ? ThePreferences()->GetLanguage() : std::string());
}

int CKxKernelApp::ExitInstance()
{
    Exiting = true;
    // Script objects reach the libraries and the project: they go first.
    objectModel_.Shutdown();
    // Set-up mode built none of the objects below. Clearing the registry values keeps them from
    // putting the next load in set-up mode.
    if (setupMode_ != 0) {
        ResetSetupInProcess();
        return 0;
    }
    messageBoxHelp_.reset();
    help_.reset();
    scriptStop_.reset();
    wizardLoader_.reset();
    // The decoder is a member of this object, so the global pointer to it must not outlive it.
    SetThePictureDecoder(nullptr);
    // The context points to the libraries and the default project, so it is emptied before they
    // are deleted.
    SetProjectFileContext({});
    delete TheDefaultProject;
    TheDefaultProject = nullptr;
    delete TheCutterLibrary;
    TheCutterLibrary = nullptr;
    // Machines refer to postprocessors: they go first.
    delete TheMachineLibrary;
    TheMachineLibrary = nullptr;
    delete ThePostProcessorLibrary;
    ThePostProcessorLibrary = nullptr;
    // Deleted after the cutter library, which was given a reference to them. They are null here
    // when InitInstance failed before creating them, and then nothing is saved.
    if (ThePreferences()) {
        ThePreferences()->SaveLastDirectory();
        delete ThePreferences();
        SetThePreferences(nullptr);
    }
    return 0;
}

} // namespace kx

namespace kx {

std::string CKxKernelApp::HelpBookPath() const
{
    // English also serves while no preferences exist.
    const std::string language = ThePreferences() ? ThePreferences()->GetLanguage() : std::string("English");
    // A language name that could lead out of the kernel folder counts as
    // English.
    if (language == "English" || !IsPlainLanguageName(language))
        return kernelFolder_ + "kx.htb";
    return kernelFolder_ + "lang/kx" + language + ".htb";
}

std::string CompactPath(const std::string& path, const std::function<bool(const std::string&)>& narrower)
{
    if (narrower(path))
        return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    const std::string name = path.substr(slash + 1);
    std::string prefix;
    // The rest keeps its final slash, so each pass below finds one and moves a single folder to
    // the prefix.
    std::string rest = path.substr(0, slash + 1);
    std::string result = path;
    for (;;) {
        const std::size_t next = rest.find('/');
        prefix += rest.substr(0, next + 1);
        rest.erase(0, next + 1);
        std::string candidate = prefix + "../" + name;
        // For /home/ann/parts/a.kxj the candidates are /../a.kxj, /home/../a.kxj and
        // /home/ann/../a.kxj. The first that does not fit returns the one before it, or the whole
        // path if there was none. Once all folders are taken the candidate would be longer than
        // the path itself, so it is dropped.
        if (!narrower(candidate) || rest.empty() || rest.find('/') == std::string::npos)
            return result;
        result = std::move(candidate);
    }
}

} // namespace kx
