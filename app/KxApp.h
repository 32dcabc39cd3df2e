#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/KernelBinding.h"
#include "common/RegistryHelpers.h"

class wxCloseEvent;
class wxWindowDestroyEvent;

namespace kx {
class LanguageModule;
}

namespace kx::app {

class CKxDoc;
class CKxMainFrame;

// The program's identity.
inline constexpr char kVersionLong[] = "5.0000";
inline constexpr char kVersionShort[] = "5.0";
inline constexpr char kAppName[] = "Korvantix 5.0";
inline constexpr char kAppProfileKey[] = "Software\\Morvelle\\Korvantix 5.0";
inline constexpr char kPreferencesKey[] = "Software\\Morvelle\\KxKernel 5.0\\Preferences General";
inline constexpr char kDocumentClsid[] = "{08F85B43-1A29-11D2-A406-B905F78D3C6C}";

// The program's profile ("Software\Morvelle\Korvantix 5.0").
const Profile& AppProfile();

// The command line: every parameter in order, flags included (without their
// leading '-' or '/'), and the first one that is not a flag.
struct CommandLine {
    std::vector<std::string> parameters;
    std::vector<bool> flags;
    std::string fileName;
    // The parameters that are not flags, in order.
    std::vector<std::string> Files() const;
};
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The command line with its file names made absolute against startFolder,
// the folder the program was started in, before anything changes the current
// folder: the file, and the output of a batch run. A bare project name that
// is not in startFolder keeps the stored folder's rule
// (ProjectPathFromCommandLine). Flags and a script's arguments stay as given.
CommandLine ResolveCommandLine(CommandLine line, const std::string& startFolder);

// A batch run: a project or geometry file and an NC output name. It opens no
// window.
bool IsBatchRun(const CommandLine& line);

// The kind of the command line's file by its ending: 0 project, 1 geometry,
// 2 wizard file, 3 script, 4 none.
int ClassifyCommandLineFile(const std::string& file);

// The NC file name of a part in a batch run: the output name for the first
// part (index 0); for the others "#<index + 1>" before the point of a file
// name with exactly one point, else the two-digit index appended. Only the
// file name after the last '/' or '\' counts.
std::string BatchOutputName(const std::string& output, int index);

// A project name without a folder, put behind the stored data folder.
std::string ProjectPathFromCommandLine(const std::string& name);

// The application: start-up, command line, batch NC run, language switch,
// exit, and the commands it handles.
class CKxApp {
public:
    // Makes per-command kernel objects by ProgID; tests give their own.
    using ObjectMaker = std::function<IDispatch*(const std::string& progId, const IID& iid, HRESULT* hr)>;

    explicit CKxApp(std::string programFolder);
    ~CKxApp();
    CKxApp(const CKxApp&) = delete;
    CKxApp& operator=(const CKxApp&) = delete;

    // The whole start-up: false ends the program with ExitCode().
    bool InitInstance(const std::vector<std::string>& arguments);
    // The start-up after the kernel binding (from the splash on), for a
    // kernel whose objects are given.
    bool StartWithKernel(const std::vector<std::string>& arguments);
    // Shutdown of the kernel and release of its objects.
    void ExitInstance();
    int ExitCode() const { return exitCode_; }

    // Runs the kernel calls of call; a failed call shows its message and
    // the program goes on. False when a call failed.
    bool Guarded(const std::function<void()>& call, bool quietOnNotImplemented = false);

    // Per-command object of the proxy's class, alive for one command.
    template <class Proxy>
    Proxy MakeObject()
    {
        HRESULT hr = S_OK;
        IDispatch* object = objectMaker_(Proxy::kProgId, Proxy::kIid, &hr);
        if (!object)
            throw DispatchError(FAILED(hr) ? hr : E_FAIL, Proxy::kProgId);
        return Proxy(object);
    }
    void SetObjectMaker(ObjectMaker maker) { objectMaker_ = std::move(maker); }

    // Language switch to the preference's language.
    void SwitchLanguage();
    bool IsLanguageSwitching() const { return languageSwitching_; }
    const std::string& Language() const { return language_; }
    const std::string& HelpFile() const { return helpFile_; }

    // Opens a project (with the revert question when it is the open one).
    bool OpenDocumentFile(const std::string& file);
    // File New: the save question, then a new document. False when the user
    // cancelled or the document could not be made.
    bool FileNew();
    // File Open: the file dialog, then OpenDocumentFile.
    void FileOpen();

    // Writes every part's NC program (batch run); false when no project is
    // open or a part failed (each failure has its line on the standard
    // error, and the other parts are still written).
    bool WriteAllNCPrograms(const std::string& output);

    // The commands the application handles; false for another id.
    bool OnCommand(int id);

    // View drawing: only one view draws at a time.
    bool TryBeginViewDrawing();
    bool EndViewDrawing();
    bool IsViewDrawing() const { return viewDrawing_; }

    int GetActivePartLayout();

    CProjectProxy project;
    CPreferenceSetProxy preferenceSet;

    CKxDoc* Document() const { return document_.get(); }
    CKxMainFrame* MainFrame() const { return frame_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    int CommandLineFileType() const { return commandLineFileType_; }

private:
    bool Fail(const std::string& why, int code = 1);
    void WriteDocumentRegistration();
    bool CreateMainWindow();
    void OnMainWindowDestroyed(wxWindowDestroyEvent& event);
    // The desktop session ends: the main window closes without a question
    // and without waiting for the user, its running work cancelled. Asked
    // whether it may end, the session is never refused, and the work is
    // ended at once, as the end may follow without a word.
    void OnSessionEnding(wxCloseEvent& event);
    void RunCommandLineAction(const CommandLine& line);
    // The batch run, without a window: false, with the exit code set.
    bool RunBatch(const CommandLine& line);
    bool WriteEveryPart(const std::string& output);
    void EditPreferences();

    std::string programFolder_;
    ObjectMaker objectMaker_;
    std::string startFolder_;
    std::unique_ptr<CKxDoc> document_;
    CKxMainFrame* frame_ = nullptr;
    int commandLineFileType_ = 0;
    bool viewDrawing_ = false;
    std::shared_ptr<const LanguageModule> languageModule_;
    std::string language_;
    std::string helpFile_;
    bool languageSwitching_ = false;
    int exitCode_ = 0;
    bool exited_ = false;
};

// The one application object while it lives.
CKxApp& TheApp();
bool HasApp();

} // namespace kx::app
