#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/WxPictureDecoder.h"
#include "wizard/script/KxObjectModelFactory.h"

class wxHtmlHelpController;
class wxWindow;

namespace kx {

class CScriptStopWindow;
class MessageBoxHelp;
class KxProject;
class Library_Cutter;
class Library_MillingMachine;
class Library_PostProcessor;
class Preferences;
namespace KxScript {
class CKxHtmlWizardLoader;
}

// Kernel-wide objects, owned by the application object: null until its
// InitInstance creates them and again after its ExitInstance.
extern Library_Cutter* TheCutterLibrary;
extern Library_MillingMachine* TheMachineLibrary;
extern Library_PostProcessor* ThePostProcessorLibrary;
// The default project: built by the project object the first time it makes
// a project, deleted at shutdown.
extern KxProject* TheDefaultProject;
// 1 while calculations run on a worker thread; commands that need a finished
// result clear it for their duration.
extern unsigned char CalculateInWorkerThread;

// Registry keys and values of the kernel's start-up.
inline constexpr char kMachineInstallKey[] = "SOFTWARE\\Morvelle\\Korvantix\\5.0"; // HKEY_LOCAL_MACHINE
inline constexpr char kUserInstallKey[] = "Software\\Morvelle\\Korvantix 5.0\\Install"; // HKEY_CURRENT_USER
inline constexpr char kVersionsKey[] = "SOFTWARE\\Morvelle\\Korvantix";                  // HKEY_LOCAL_MACHINE
inline constexpr char kSetupInProcessValue[] = "bSetupInProcess";
inline constexpr char kSetupDateValue[] = "SetupDate";       // under kMachineInstallKey\Settings
inline constexpr char kSettingsDateValue[] = "SettingsDate"; // profile section "General"
// The value of HKEY_CLASSES_ROOT\.kxj that names the main program's own
// document type.
inline constexpr char kDocumentType[] = "Kx.Document";

// Dates as the number YYYYMMDD. Every date from 1970 on is accepted, up to
// the last day a four-digit year can write.
inline constexpr int kFirstValidDate = 19700101;
inline constexpr int kLastValidDate = 99991231;
// Today's local date as YYYYMMDD (a part that cannot be had is 0).
int TodayDate();

// The kernel's application object: start-up and shutdown of the kernel
// library, the import of an older version's settings, help topics.
//
// Loaded for its registration (set-up mode) it builds nothing of the
// kernel; loaded normally it settles the set-up and settings dates, creates
// the preferences (importing an older version's settings at a user's first
// start) and the three tool libraries, empty on the drivers folder.
class CKxKernelApp {
public:
    // kernelFolder: the folder of the kernel library, ending with '/';
    // processPath: the executable of the process that loaded it.
    CKxKernelApp(std::string kernelFolder, std::string processPath);
    ~CKxKernelApp();
    CKxKernelApp(const CKxKernelApp&) = delete;
    CKxKernelApp& operator=(const CKxKernelApp&) = delete;

    // False makes the load fail; ExitInstance still follows.
    bool InitInstance();
    int ExitInstance();

    // 1 or 2 while a set-up or registration runs (see SetupModeOf), else 0.
    int GetSetupMode() const;
    // Either value 1 gives 1; else either value 2, or a process path that
    // contains "regsvr32.exe" in any case, gives 2; else 0.
    static int SetupModeOf(int machineValue, int userValue, std::string_view processPath);
    // Writes 0 to both "bSetupInProcess" values, creating their keys.
    static void ResetSetupInProcess();
    // Deletes HKEY_CLASSES_ROOT\.kxj of the registry store, and the
    // document type it names, but only when it names the main program's
    // own type: another program's association is left alone.
    static void RemoveOldProjectFileAssociation();

    // Copies an older version's personal settings and the library files of
    // its default part (asking the user first), resets the file locations
    // when the user agrees, and writes setupDate as the settings date.
    void ImportOldVersionSettings(int setupDate);

    // Opens the help book of the current language at the topic of a dialog
    // (context id = dialogId + 0x20000). A failure is explained in a message
    // box. The help window, or null.
    wxWindow* ShowHelpTopic(wxWindow* owner, int dialogId);
    // The same for a help context id; kHelpContents opens the book's
    // contents.
    wxWindow* ShowHelpContext(wxWindow* owner, int contextId);
    static constexpr int kHelpContents = -1;
    // The help book of the current language: "kx.htb" in the kernel folder
    // for "English", else "lang/kx" + language + ".htb" below it.
    std::string HelpBookPath() const;

    const std::string& GetKernelFolder() const { return kernelFolder_; }
    // The owner of everything scripts and wizard pages reach; shut down at
    // the kernel's exit and with the application object.
    KxScript::CKxObjectModelFactory& GetObjectModelFactory() { return objectModel_; }
    // The HTML wizards of the program's wizard folder for the current
    // language; null before InitInstance and after ExitInstance.
    KxScript::CKxHtmlWizardLoader* GetWizardLoader() { return wizardLoader_.get(); }
    // Scans the wizard folder of the preferences' language anew (a language
    // switch).
    void RenewWizardLoader();
    int SetupMode() const { return setupMode_; }

    // Set when the user declined to keep older settings: the first-run
    // settings dialog is shown when the project object builds the model.
    bool ShowInitialSettings = false;
    // Set once the shutdown began.
    bool Exiting = false;

private:
    std::string kernelFolder_;
    std::string processPath_;
    std::unique_ptr<KxScript::CKxHtmlWizardLoader> wizardLoader_;
    int setupMode_ = 0;
    std::unique_ptr<wxHtmlHelpController> help_;
    // F1 in message boxes, while the kernel runs in a program with a GUI.
    std::unique_ptr<MessageBoxHelp> messageBoxHelp_;
    WxPictureDecoder pictureDecoder_;
    std::string helpBook_; // the book help_ holds
    KxScript::CKxObjectModelFactory objectModel_;
    std::unique_ptr<CScriptStopWindow> scriptStop_;
};

// The application object while the kernel is started; null otherwise.
CKxKernelApp* TheKernelApp();
void SetTheKernelApp(CKxKernelApp* app);

// The absolute path of the loaded kernel library, and its folder, ending
// with '/'.
std::string KernelLibraryFile();
std::string KernelLibraryFolder();

// Shortens path so that narrower(text) holds, taking whole leading folders
// one at a time: the longest "leading folders/../file name" that is narrower
// than the control. A path that fits already, or whose first candidate does
// not fit either, stays whole.
std::string CompactPath(const std::string& path, const std::function<bool(const std::string&)>& narrower);
// Rewrites path so that its text fits the control controlId of dialog, in
// the control's font; unchanged when there is no such control.
void SetCompactPathText(std::string& path, wxWindow* dialog, int controlId);

} // namespace kx
