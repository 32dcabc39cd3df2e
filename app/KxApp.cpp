/*
 * Runs the program from start to exit around one application object that holds the kernel's
 * project and preference objects, the document and the main window. Start-up binds the kernel,
 * then resolves the command line against the folder the program was started in, and from there
 * either writes NC programs without a window or builds the window and acts on the given file.
 * Kernel calls mostly go through a guard that turns a DispatchError into a message, so later steps
 * still run. Shutdown happens once, whichever path reaches it first, and releases the kernel
 * objects.
 */
#include "app/KxApp.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <wx/app.h>
#include <wx/utils.h>

#include "app/AppTexts.h"
#include "app/KxDoc.h"
#include "app/DrawFrame.h"
#include "app/KxMainFrame.h"
#include "app/LeftPane.h"
#include "app/SplashWnd.h"
#include "common/AsciiCase.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/Utilities.h"
#include "common/wx/WindowPlacement.h"
#include "common/wx/XFileDialog.h"
#include "platform/Registry.h"

namespace kx::app {

namespace {

// Set by the constructor and cleared by the destructor; it does not own the object.
CKxApp* theApp = nullptr;

std::string ExtensionOf(const std::string& file)
{
    const std::size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

// Gives the index of the first character after the last separator, or 0 without one: "out/part.nc"
// gives 4. Both slash kinds count.
std::size_t FileNameStart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string InFolder(const std::string& name, const std::string& folder)
{
    // An absolute name stays as it is, and so does any name when the folder is unknown, because
    // CurrentFolder gives an empty string on failure.
    if (name.empty() || name.front() == '/' || folder.empty())
        return name;
    // The joined path is tidied as text only, without asking the disk: "../a.kxj" in "/home/u"
    // becomes "/home/a.kxj", even if no such file exists.
    return (std::filesystem::path(folder) / name).lexically_normal().string();
}

std::string CurrentFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

} // namespace

const Profile& AppProfile()
{
    // Made on the first call and shared by all later ones, so the returned reference stays valid
    // until the program ends.
    static const Profile profile(kAppProfileKey);
    return profile;
}

std::vector<std::string> CommandLine::Files() const
{
    std::vector<std::string> files;
    // The two vectors run in parallel: flags[i] tells whether parameters[i] was a flag, so they
    // must always grow together.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (!flags[i])
            files.push_back(parameters[i]);
    return files;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    for (const std::string& argument : arguments) {
        // A path starting with '/' is a file, not a flag: only a word
        // without a folder is taken as one.
        const bool flag = argument.size() > 1 && (argument.front() == '-' ||
                                                  (argument.front() == '/' && argument.find('/', 1) == std::string::npos &&
                                                   !std::filesystem::exists(argument)));
        // A flag loses its first character, so "-x" is stored as "x" and only the flags entry
        // still tells it from a file. A lone "-" or "/" is too short to be a flag and counts as a
        // file.
        line.parameters.push_back(flag ? argument.substr(1) : argument);
        line.flags.push_back(flag);
        if (!flag && line.fileName.empty())
            line.fileName = argument;
    }
    return line;
}

CommandLine ResolveCommandLine(CommandLine line, const std::string& startFolder)
{
    // Taken before any name is rewritten. Making a path absolute keeps its ending, so the answer
    // holds for the resolved line as well.
    const bool batch = IsBatchRun(line);
    std::error_code error;
    // True for a project name such as "a.kxj" that has no folder and is not found in the start
    // folder. It is left bare here so that ProjectPathFromCommandLine can later put the stored
    // data folder before it.
    const bool storedFolder = ClassifyCommandLineFile(line.fileName) == 0 &&
                              line.fileName.find_first_of("/\\") == std::string::npos &&
                              !std::filesystem::exists(std::filesystem::path(startFolder) / line.fileName, error);
    // Counts the files only, so flags in between do not shift which one is the input (0) and which
    // the output (1).
    int file = 0;
    for (std::size_t i = 0; i < line.parameters.size(); ++i) {
        if (line.flags[i])
            continue;
        // The second file is a path only in a batch run. Otherwise it may be an argument of a
        // script, which must reach the script unchanged.
        if (file == 0 && !storedFolder)
            line.parameters[i] = InFolder(line.parameters[i], startFolder);
        else if (file == 1 && batch)
            line.parameters[i] = InFolder(line.parameters[i], startFolder);
        // fileName repeats the first file and has to follow its rewriting, as later steps read
        // either of the two.
        if (file == 0)
            line.fileName = line.parameters[i];
        ++file;
    }
    return line;
}

bool IsBatchRun(const CommandLine& line)
{
    const int type = ClassifyCommandLineFile(line.fileName);
    // The count of two guarantees that Files()[1], which RunBatch takes as the output name,
    // exists. Further files do not prevent a batch run.
    return (type == 0 || type == 1) && line.Files().size() >= 2;
}

int ClassifyCommandLineFile(const std::string& file)
{
    // The ending runs from the last point of the whole path and is compared without regard to
    // case, so "A.STL" is a geometry. No file name at all gives an empty ending and falls through
    // to 4.
    const std::string ending = ExtensionOf(file);
    if (EqualsIgnoringCase(ending, ".kxj"))
        return 0;
    if (EqualsIgnoringCase(ending, ".stl") || EqualsIgnoringCase(ending, ".dxf"))
        return 1;
    if (EqualsIgnoringCase(ending, ".kxw"))
        return 2;
    if (EqualsIgnoringCase(ending, ".vbs") || EqualsIgnoringCase(ending, ".js"))
        return 3;
    return 4;
}

// Project value ids: the number of parts, a part's name and the kernel's
// quiet mode.
constexpr std::int32_t kValuePartCount = 2001;
constexpr std::int32_t kValuePartName = 1001;
constexpr std::int32_t kValueQuiet = 3001;

std::string BatchOutputName(const std::string& output, int index)
{
    if (index == 0)
        return output;
    // The folder is split off first so that points in folder names are not counted.
    const std::size_t start = FileNameStart(output);
    const std::string name = output.substr(start);
    const std::size_t dot = name.find('.');
    // Exactly one point: "out/part.nc" with index 1 gives "out/part#2.nc".
    if (dot != std::string::npos && name.find('.', dot + 1) == std::string::npos)
        return output.substr(0, start) + name.substr(0, dot) + "#" + std::to_string(index + 1) + name.substr(dot);
    // No point or several: "part" with index 1 gives "part01" and "a.b.nc" gives "a.b.nc01". The
    // number here is the index itself, not the index plus one.
    return FormatText("%s%02d", {output, index});
}

std::string ProjectPathFromCommandLine(const std::string& name)
{
    // A name that already has a folder is final. This includes the names ResolveCommandLine made
    // absolute, so only bare project names reach the registry lookup.
    if (name.find_first_of("/\\") != std::string::npos)
        return name;
    const RegKey& root = HKEY_CURRENT_USER;
    int remember = 0;
    std::string folder;
    // The last used folder counts only if the preference was read and is not zero; in every other
    // case the fixed data folder is taken.
    if (ReadRegistryDword(root, kPreferencesKey, "RememberLastDirectory", remember) == kRegValueDone && remember != 0)
        ReadRegistryString(root, kPreferencesKey, "LastDirectory", folder);
    else
        ReadRegistryString(root, kPreferencesKey, "DataLocation", folder);
    return folder + name;
}

CKxApp& TheApp()
{
    // Dereferences without a check, so callers that may run before the application is made or
    // after it is gone must ask HasApp first.
    return *theApp;
}

bool HasApp()
{
    return theApp != nullptr;
}

// The start folder is read here, at construction, because both the kernel start and a geometry on
// the command line can move the current folder later.
CKxApp::CKxApp(std::string programFolder)
    : programFolder_(std::move(programFolder)), objectMaker_([](const std::string& progId, const IID& iid, HRESULT* hr) {
          return CreateKernelObject(progId, iid, hr);
      }),
      startFolder_(CurrentFolder()), helpFile_(programFolder_ + "/kx.htb")
{
    theApp = this;
}

CKxApp::~CKxApp()
{
    // A main window the toolkit destroys later must not call back into a
    // gone application.
    if (frame_)
        frame_->Unbind(wxEVT_DESTROY, &CKxApp::OnMainWindowDestroyed, this);
    if (wxTheApp) {
        wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, &CKxApp::OnSessionEnding, this);
        wxTheApp->Unbind(wxEVT_END_SESSION, &CKxApp::OnSessionEnding, this);
    }
    // Does nothing if an earlier path has already shut down. It runs before theApp is cleared, so
    // code reached from the shutdown can still use TheApp.
    ExitInstance();
    SetAppLanguageModule(nullptr);
    theApp = nullptr;
}

// Returns false on purpose, so that a start-up step can report, set the exit code and end itself
// in one return statement.
bool CKxApp::Fail(const std::string& why, int code)
{
    std::cerr << "Kx: " << why << '\n';
    exitCode_ = code;
    return false;
}

// Catches only DispatchError; other exceptions pass through. The rest of call is skipped after a
// throw, so callers keep results in variables set beforehand to the failure value, such as a false
// flag.
bool CKxApp::Guarded(const std::function<void()>& call, bool quietOnNotImplemented)
{
    try {
        call();
        return true;
    } catch (const DispatchError& error) {
        // With quietOnNotImplemented, E_NOTIMPL shows no message, but the result is still false.
        if (!(quietOnNotImplemented && error.Code() == E_NOTIMPL))
            ShowMessage(FailedCallMessage(error), AppStr(60002), kMsgOk | kMsgIconError);
        return false;
    }
}

bool CKxApp::InitInstance(const std::vector<std::string>& arguments)
{
    if (wxTheApp)
        wxTheApp->SetAppName(kAppName);
    if (programFolder_.empty())
        return Fail("the program's own path cannot be read");
    KernelObjects objects;
    KernelLoadError error;
    if (!LoadKernel(programFolder_, objects, error)) {
        // The loader's own text comes first, then the string its id names. With neither, no
        // message box is shown and only the line on the standard error remains.
        const std::string text = !error.text.empty() ? error.text : error.stringId ? AppStr(error.stringId) : "";
        if (!text.empty())
            ShowMessage(text, AppStr(60002), kMsgOk | kMsgIconError | kMsgSetForeground);
        return Fail(FormatText(AppStr(60003), {error.why.empty() ? text : error.why}));
    }
    // From here the application owns the kernel objects, and ExitInstance is what releases them.
    project = std::move(objects.project);
    preferenceSet = std::move(objects.preferenceSet);
    return StartWithKernel(arguments);
}

void CKxApp::WriteDocumentRegistration()
{
    std::string executable = programFolder_ + "/Kx";
    RegKey key;
    if (RegCreateKey(HKEY_CLASSES_ROOT, "Kx.Document\\DefaultIcon", key) == RegError::Ok)
        RegSetString(key, "", executable + ",0");
    if (RegCreateKey(HKEY_CLASSES_ROOT, "Kx.Document\\CLSID", key) != RegError::Ok)
        return;
    std::string clsid;
    // A class id already registered is read and written back unchanged; the built-in one is used
    // only where none can be read or it is empty.
    if (ReadRegistryString(HKEY_CLASSES_ROOT, "Kx.Document\\CLSID", "", clsid) != kRegValueDone || clsid.empty())
        clsid = kDocumentClsid;
    RegSetString(key, "", clsid);
}

bool CKxApp::CreateMainWindow()
{
    document_ = std::make_unique<CKxDoc>();
    frame_ = new CKxMainFrame;
    // Dialogs take the top window as their parent: never the splash, whose
    // close would take a dialog with it.
    if (wxTheApp) {
        wxTheApp->SetTopWindow(frame_);
        wxTheApp->Bind(wxEVT_QUERY_END_SESSION, &CKxApp::OnSessionEnding, this);
        wxTheApp->Bind(wxEVT_END_SESSION, &CKxApp::OnSessionEnding, this);
    }
    frame_->Bind(wxEVT_DESTROY, &CKxApp::OnMainWindowDestroyed, this);
    // On failure the window already exists and frame_ points to it; StartWithKernel destroys it.
    if (!document_->OnNewDocument())
        return false;
    frame_->OnUpdateFrameTitle();
    return true;
}

void CKxApp::OnMainWindowDestroyed(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows travel up to the frame's handler too, so only the frame's
    // own event may clear the pointer.
    if (event.GetWindow() == frame_)
        frame_ = nullptr;
}

void CKxApp::OnSessionEnding(wxCloseEvent& event)
{
    if (!frame_)
        return;
    // A query that can be refused ends the running work but leaves the window open, since the
    // session may still go on. The real end, or a query that cannot be refused, closes the window
    // by force.
    if (event.GetEventType() == wxEVT_QUERY_END_SESSION && event.CanVeto()) {
        frame_->EndWorkForForcedClose();
        return;
    }
    frame_->Close(true);
}

bool CKxApp::StartWithKernel(const std::vector<std::string>& arguments)
{
    // Resolving must come before the later steps, which work with the current folder and may
    // change it.
    const CommandLine line = ResolveCommandLine(ParseCommandLine(arguments), startFolder_);
    commandLineFileType_ = ClassifyCommandLineFile(line.fileName);
    if (IsBatchRun(line))
        return RunBatch(line);
    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(programFolder_);
    // A failed kernel call shows its message and the start-up goes on; only
    // a document that cannot be made ends it.
    Guarded([&] { SwitchLanguage(); });
    CSplashWnd::CloseSplashLater(CSplashWnd::kCloseDelayMs);
    WriteDocumentRegistration();
    // Stays false both when CreateMainWindow reports failure and when a kernel call in it throws,
    // so one test covers both.
    bool created = false;
    Guarded([&] { created = CreateMainWindow(); });
    if (!created) {
        if (frame_)
            frame_->Destroy();
        ExitInstance();
        return Fail("a new project cannot be made");
    }
    Guarded([&] { preferenceSet.SetVersionCheck(std::string(kVersionLong)); });
    frame_->Show();
    // The first start has no placement kept: the window takes the screen.
    if (!RestoreWindowPlacement(frame_, "KXWindowState", AppProfile()))
        frame_->Maximize(true);
    CLeftPaneWnd* left = frame_->LeftPane();
    left->ApplyStartRows();
    frame_->GetMenuBar()->Check(WxIdOf(32909), left->ListRowHeight() > 19);
    frame_->Update();
    frame_->DrawFrame()->LayoutViews(1);
    frame_->DrawFrame()->LayoutViews(0);
    frame_->DrawFrame()->OnInitialUpdate();
    frame_->DragAcceptFiles(true);

    // Where the start left the current folder (the kernel's start folder),
    // before a geometry on the command line moves it.
    document_->SetProjectFolder(CurrentFolder());
    RunCommandLineAction(line);
    Guarded([&] {
        // The wizard is offered only for a plain start (4) or a geometry file (1), and its
        // argument is true for the plain start. Projects, wizard files and scripts go without it.
        if (commandLineFileType_ == 4 || commandLineFileType_ == 1)
            if (preferenceSet.getShowWizard()) {
                // The splash would lie above the wizard.
                CSplashWnd::HideSplash();
                project.runWizard(commandLineFileType_ == 4);
            }
        project.GeometryInformationOnStartup();
    });
    // Dialogs and wizards run their own event loops, in which the main window can be destroyed;
    // OnMainWindowDestroyed has then set frame_ to null.
    if (frame_)
        frame_->DrawFrame()->SetFocus();
    return true;
}

void CKxApp::RunCommandLineAction(const CommandLine& line)
{
    // A geometry file, a wizard or a script may ask questions and open
    // dialogs: the splash would lie above them. A plain start keeps it.
    if (commandLineFileType_ >= 1 && commandLineFileType_ <= 3)
        CSplashWnd::HideSplash();
    Guarded([&] {
        switch (commandLineFileType_) {
        case 1: {
            const std::size_t start = FileNameStart(line.fileName);
            if (start > 0) {
                std::error_code ignored;
                // The separator itself is cut off: "/work/a.stl" makes "/work" the current folder.
                // A failed change is ignored and the load is still tried.
                std::filesystem::current_path(line.fileName.substr(0, start - 1), ignored);
            }
            document_->LoadGeometryFile(line.fileName);
            break;
        }
        case 2:
            project.RunScriptWizard(line.fileName);
            break;
        case 3:
            if (!line.parameters.empty())
                project.RunScriptFile(line.parameters[0], line.parameters.size() > 1 ? line.parameters[1] : std::string());
            break;
        case 0:
            OpenDocumentFile(ProjectPathFromCommandLine(line.fileName));
            break;
        default:
            break;
        }
    });
}

bool CKxApp::RunBatch(const CommandLine& line)
{
    // A batch answers to a script or a server: it opens no window and
    // nothing of it may wait for a user. Every message of the program goes
    // to the standard error and every question takes its safe answer; the
    // kernel is quiet, and without a window it hands the messages it keeps
    // to the standard error too.
    BatchUserInterface toStandardError;
    // Kept so that it can be put back below; toStandardError lives on this stack frame and must
    // not stay installed after the return.
    UserInterface& shown = CurrentUserInterface();
    SetUserInterface(&toStandardError);
    Guarded([&] { SwitchLanguage(); });
    WriteDocumentRegistration();
    document_ = std::make_unique<CKxDoc>();
    // Any DispatchError on the way leaves this false, which becomes exit code 1.
    bool written = false;
    Guarded([&] {
        document_->OnNewDocument();
        // The kernel takes the value once it holds a project.
        project.SetProjectValueInt(0, 0, kValueQuiet, 1);
        const std::string output = line.Files()[1];
        if (commandLineFileType_ == 0) {
            // The result is not looked at here, because WriteAllNCPrograms refuses a document that
            // has no path.
            OpenDocumentFile(ProjectPathFromCommandLine(line.fileName));
            written = WriteAllNCPrograms(output);
        } else if (document_->LoadGeometryFile(line.fileName)) {
            written = WriteEveryPart(output);
        } else {
            std::cerr << "Kx: " << FormatText(AppStr(60008), {line.fileName}) << '\n';
        }
    });
    SetUserInterface(&shown);
    ExitInstance();
    exitCode_ = written ? 0 : 1;
    // False also after a successful run: it tells the caller to end the program, and the exit code
    // carries the outcome.
    return false;
}

bool CKxApp::WriteAllNCPrograms(const std::string& output)
{
    CKxDoc* document = Document();
    if (!document || document->GetPathName().empty()) {
        std::cerr << "Kx: " << AppStr(60004) << '\n';
        return false;
    }
    return WriteEveryPart(output);
}

bool CKxApp::WriteEveryPart(const std::string& output)
{
    double count = 0;
    if (!Guarded([&] { project.GetProjectValueDouble(0, 0, kValuePartCount, &count); }))
        return false;
    // The count is capped at 32768, so the highest index is 32767, the largest a 16-bit part index
    // can hold. A count of zero or less writes nothing, and the function then returns true.
    const int parts = count > 0 ? static_cast<int>(std::min<double>(count, INT16_MAX + 1.0)) : 0;
    // A batch run has no window and uses view 0.
    const int view = frame_ ? frame_->ActiveViewIndex() : 0;
    bool allWritten = true;
    for (int i = 0; i < parts; ++i) {
        const auto index = static_cast<std::int16_t>(i);
        const std::string name = BatchOutputName(output, i);
        // A part's failure is its own: the standard name is dropped after
        // every part and the next part is written all the same.
        bool written = false;
        Guarded([&] {
            project.setActivePart(index);
            project.SetStandardNCOutputFile(name);
            written = project.WriteNCProgram(view);
        });
        // In a guard of its own so that it runs even when the calls above threw; otherwise the
        // name would stay set for the next part.
        Guarded([&] { project.DisableStandardNCOutputFile(); });
        if (!written) {
            std::string partName;
            // If this call fails too, the failure line is still written, with whatever name was
            // read.
            Guarded([&] { project.GetProjectValueString(index, 0, kValuePartName, &partName); });
            std::cerr << "Kx: " << FormatText(AppStr(60005), {i + 1, partName, name}) << '\n';
            allWritten = false;
        }
    }
    return allWritten;
}

void CKxApp::ExitInstance()
{
    if (exited_)
        return;
    // Set before the shutdown, so a second call made while it runs returns at once.
    exited_ = true;
    CSplashWnd::HideSplash();
    if (project) {
        // Caught here instead of through Guarded, so a failing shutdown writes a line and opens no
        // message window. The objects are released below in either case.
        try {
            project.Shutdown();
        } catch (const DispatchError& error) {
            std::cerr << "Kx: " << error.what() << '\n';
        }
    }
    preferenceSet.Reset();
    project.Reset();
}

bool CKxApp::FileNew()
{
    if (!document_)
        return false;
    if (!document_->SaveModified())
        return false;
    return document_->OnNewDocument();
}

void CKxApp::FileOpen()
{
    XFileDialog dialog(true, wxString(), wxString(), 0, wxString::FromUTF8(AppStr(275)), frame_);
    const std::string& folder = document_->ProjectFolder();
    dialog.SetDirectory(folder.empty() ? wxGetCwd() : wxString::FromUTF8(folder));
    if (dialog.ShowModal() == wxID_OK)
        OpenDocumentFile(dialog.GetPathName().ToStdString(wxConvUTF8));
}

bool CKxApp::OpenDocumentFile(const std::string& file)
{
    if (!document_)
        return false;
    // The open project is the file itself, however its path is spelt (a
    // relative name, a folder reached through a link); a name differing
    // only in case is another file here.
    std::error_code error;
    // Compares the files on disk, not the spelling of the paths. With an error code given, a file
    // that cannot be examined counts as different instead of throwing.
    const bool reopening = !document_->GetPathName().empty() &&
                           std::filesystem::equivalent(file, document_->GetPathName(), error);
    // Opening the modified project again asks one question in place of the save question. Yes
    // replaces the document with a new one, dropping the changes, before the file is read; any
    // other answer keeps the work. Without a window this branch is never taken.
    if (frame_ && project.IsModified() && reopening) {
        if (ShowMessage(AppStr(287), AppStr(286), kMsgYesNo | kMsgIconQuestion) == kButtonYes)
            document_->OnNewDocument();
        else
            return false;
    } else if (!document_->SaveModified()) {
        return false;
    }
    return document_->OnOpenDocument(file);
}

bool CKxApp::TryBeginViewDrawing()
{
    // Each successful call must be matched by EndViewDrawing, or every later attempt is refused.
    if (viewDrawing_)
        return false;
    viewDrawing_ = true;
    return true;
}

bool CKxApp::EndViewDrawing()
{
    const bool was = viewDrawing_;
    viewDrawing_ = false;
    // Tells whether a drawing was in progress, so an unmatched call is harmless and can be
    // noticed.
    return was;
}

int CKxApp::GetActivePartLayout()
{
    std::int32_t layout = 0;
    project.GetWindowLayoutOfActivePart(&layout);
    return layout;
}

void CKxApp::SwitchLanguage()
{
    const std::string next = preferenceSet ? preferenceSet.GetLanguage() : std::string();
    // Also ends here when there is no preference object and no language has been set yet, as both
    // strings are then empty.
    if (next == language_)
        return;
    // Clears the flag on every way out, including the early returns and an exception from a kernel
    // call.
    struct Switching {
        bool& flag;
        explicit Switching(bool& f) : flag(f) { flag = true; }
        ~Switching() { flag = false; }
    } switching(languageSwitching_);
    if (!project || !project.SwitchKernelLanguage(next))
        return;

    std::string language = next;
    const std::shared_ptr<const LanguageModule> previous = languageModule_;
    // The resources to use: none, the program's own (a null module), or a
    // language module.
    std::optional<std::shared_ptr<const LanguageModule>> use;
    // The optional then holds a null pointer, which means the program's own resources and differs
    // from an empty optional, which means no switch.
    if (language == "English") {
        use = nullptr;
    } else {
        const std::string file = GetLanguageFileName(language, "resourceExe", "");
        std::string error;
        std::shared_ptr<const LanguageModule> module = LanguageModule::Load(programFolder_ + "/" + file, error);
        std::string warning;
        if (module) {
            // The module's string 265 must equal kVersionLong. A missing or different version only
            // leads to a question, and the module is used if the user answers yes.
            const std::string* version = module->Find(265);
            if (!version || *version != kVersionLong)
                warning = FormatText(AppStr(264), {file, version ? *version : std::string(), kVersionLong});
            use = module;
        } else {
            warning = FormatText(AppStr(267), {file});
        }
        if (!warning.empty() &&
            ShowMessage(warning, AppStr(211), kMsgYesNo | kMsgIconWarning | kMsgDefaultButton2) != kButtonYes) {
            if (previous)
                use = previous;
            else
                use.reset();
            // language_ keeps its old value, so a later call with the same preference tries the
            // switch again.
            language = language_;
        }
    }
    helpFile_ = programFolder_ + "/" + GetLanguageFileName(language, "kx", "htb");
    if (!use) {
        // Nothing to switch to: the resources, the language and the menus
        // stay as they were.
        languageModule_ = nullptr;
        helpFile_ = programFolder_ + "/kx.htb";
        return;
    }
    languageModule_ = *use;
    SetAppLanguageModule(languageModule_);
    language_ = language;
    // During start-up and in a batch run there is no window yet, so only the resources change.
    // Later, the menu is rebuilt and a new document is made, after the save question.
    if (frame_) {
        frame_->ReloadMenu();
        FileNew();
    }
}

} // namespace kx::app
