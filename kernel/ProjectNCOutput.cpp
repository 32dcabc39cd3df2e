// The NC output commands of the project object: writing the active part's
// NC program, sending files and toolpaths to the output device of the
// preferences, and the list of written NC programs.
#include "kernel/ProjectNCOutput.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/window.h>

#include "calc/CalculationDriver.h"
#include "common/AsciiCase.h"
#include "common/MessageTarget.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/XFileDialog.h"
#include "dialogs/project/SendToMachine.h"
#include "files/File_NCProgram.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"
#include "platform/ProcessStart.h"
#include "platform/RawPrintJob.h"
#include "platform/SerialPort.h"

namespace kx {

namespace {

constexpr unsigned kIdWriteNCTitle = 266;
constexpr unsigned kIdWarningCaption = 275;
constexpr unsigned kIdNCErrorCaption = 282;
constexpr unsigned kIdNoMovements = 31723;
constexpr unsigned kIdMachineStandIn = 31947;
constexpr unsigned kIdCutterStandIn = 31948;
constexpr unsigned kIdSplitAmongParts = 31949;
constexpr unsigned kIdDeviceErrorCaption = 287;
// The same text that ShowNCProgramError loads for code 139; ReportDeviceFailure puts it above the
// line with the device and the reason, so both ways of reporting begin alike.
constexpr unsigned kIdDeviceError = 426;
constexpr unsigned kIdOpenNCTitle = 482;
constexpr unsigned kIdSeveralChains = 485;
constexpr unsigned kIdChainCutters = 486;
constexpr unsigned kIdChainTiltAngles = 490;
constexpr unsigned kIdDeviceUnusable = 31721;
constexpr unsigned kIdProgramNotStarted = 31722;
constexpr unsigned kIdMenuRemove = 31730;
constexpr unsigned kIdMenuDelete = 31731;
constexpr unsigned kIdMenuSend = 31732;
constexpr unsigned kIdMenuAdd = 31733;
constexpr unsigned kIdNCFiles = 31734;

constexpr const char* kDeviceNone = "None";
constexpr const char* kDeviceExternalProgram = "External program";
// Shared with the NC writer, so the comparison in SendNCProgramToOutput and the writer's own test
// of the device use one spelling.
constexpr const char* kDevicePrinter = File_NCProgram::kPrinterDevice;
constexpr const char* kPrintJobTitle = "Korvantix NC output";
// The name of the NC program written straight to a device.
constexpr const char* kDeviceProgramName = "NC-program";
// The file the sending program gets; it may rely on the name and extension.
constexpr const char* kSendFileName = "TempNC.";
constexpr const char* kSendFolderPrefix = "kx-send-";

// A machine that changes no tools itself.
constexpr int kToolChangeNone = 2;

// The commands of the NC list's context menu.
constexpr int kCommandRemove = 32874;
constexpr int kCommandDelete = 32875;
constexpr int kCommandAdd = 32876;
constexpr int kCommandSend = 32878;

// Printer sends go in blocks of this size; the serial send reports its
// progress as often.
constexpr std::size_t kSendBlock = 256;

// Kernel-wide: the NC file written or sent last, offered by the send
// dialog; the extension of the file chosen last in the NC file dialog, and
// the one of the add dialog.
std::string lastNCFile;
std::string lastNCExtension;
std::string lastAddExtension;

// Turns the missing preferences into an exception, so the callers can use the reference without a
// null check. It throws rather than return a default, because the device and the folders would
// otherwise be made up.
Preferences& Prefs()
{
    if (!ThePreferences())
        throw std::logic_error("The kernel has no preferences: it was loaded for its set-up.");
    return *ThePreferences();
}

// Gives the extension in lower case without its point: "Part.NC" gives "nc", "Part" gives an empty
// string. The empty case is returned before substr(1), which would throw on an empty string.
std::string ExtensionOf(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension.empty() ? extension : AsciiLowerCopy(extension.substr(1));
}

// Zero gives an empty text, since strerror(0) would put a message about success into an error
// report.
std::string SystemErrorText(int error)
{
    return error ? std::strerror(error) : "";
}

// A file opened for sending, read in blocks, with the percentage sent. A
// pipe or a device is not opened: it could keep the send waiting for ever.
class SendSource {
public:
    // A file that cannot be opened leaves size_ at 0 and is not reported here; the senders must
    // ask IsOpen before they take the first block.
    explicit SendSource(const std::string& path) : in_(path)
    {
        if (in_.OpenReadBinary())
            size_ = in_.GetLength();
    }
    bool IsOpen() const { return in_.IsOpen(); }
    // The next block; empty at the end.
    std::string_view Next() { return {buffer_, in_.Read(buffer_, sizeof buffer_)}; }
    // Next returns an empty block at the end of the file and on a read error alike. A send loop
    // therefore has to ask this afterwards, or a file that broke off halfway would pass for one
    // sent in full.
    bool Failed() const { return in_.LastError() != 0; }
    // The share of the file in whole percent, cut off rather than rounded: 256 of 1000 bytes give
    // 25. An empty file gives 0, which avoids the division by zero.
    int Percent(std::uint64_t sent) const
    {
        return size_ == 0 ? 0 : static_cast<int>(static_cast<float>(sent) * 100.0f / static_cast<float>(size_));
    }

private:
    FileBase in_;
    std::uint64_t size_ = 0;
    // Next hands out a view into this buffer, so a block is valid until the next call of Next and
    // must be written before it.
    char buffer_[kSendBlock];
};

// Begins the send progress and ends it on every way out.
class SendProgress {
public:
    // The begin and the end are tied to the object's lifetime because the send loops have several
    // returns. The observer is held by reference and must outlive this object.
    SendProgress(IProgressObserver& observer, const std::string& file, const std::string& device)
        : observer_(observer)
    {
        observer_.Begin(kProgressSendNCProgram, false);
        observer_.SetMessage(kMessageSendNCProgramFile, file, device);
    }
    ~SendProgress() { observer_.End(); }
    bool Report(int percent) { return observer_.SetProgress(percent); }

private:
    IProgressObserver& observer_;
};


// Accepts a null part, so that sending an existing file also works in a project without an active
// part.
const MillingMachine* MachineOf(const Part* part)
{
    return part ? part->GetMachine() : nullptr;
}
} // namespace

// ------------------------------------------------------------ pure helpers

std::string StandardNCOutputPath(const std::string& file, std::string_view extension)
{
    const std::size_t separator = file.find_last_of("/\\");
    const std::size_t point = file.find_last_of('.');
    if (point != std::string::npos && (separator == std::string::npos || point > separator))
        return file;
    return file + "." + std::string(extension);
}

// Builds one filter entry that also matches the extension used last. With "NC" and "tap" the
// patterns are "*.nc;*.tap" and the label shows "(*.nc, *.tap)"; with an empty or equal last
// extension just "*.nc" remains. Both are lowered first, so "NC" and "nc" are not listed twice.
// The closing "||" ends the filter string.
std::string NCFileFilter(std::string_view extension, std::string_view lastExtension)
{
    const std::string ext = AsciiLowerCopy(extension);
    const std::string last = AsciiLowerCopy(lastExtension);
    std::string filter = LoadStr(kIdNCFiles) + " (*." + ext;
    if (!last.empty() && last != ext)
        filter += ", *." + last + ")|*." + ext + ";*." + last;
    else
        filter += ")|*." + ext;
    return filter + "||";
}

// The folder kept for NC files applies while the data folder is not to be used for them. Otherwise
// the choice is between the process's current folder, when the last directory is to be remembered,
// and the data location.
std::string NCDialogFolder(const Preferences& preferences, const std::string& currentFolder)
{
    if (!preferences.GetUseDataDirForNC())
        return preferences.GetCurrentNCFolder();
    return preferences.GetRememberLastDirectory() ? currentFolder : preferences.GetDataLocation();
}

// Starts from the defaults of the state and switches entries off. Without an item under the mouse
// (item below 0) remove, delete and send go. With an item, send alone goes when several are
// selected or the device is "None". The add entry is not touched here.
NCProgramMenuState GetNCProgramMenuState(int item, int selectedCount, std::string_view device)
{
    NCProgramMenuState state;
    if (item < 0) {
        state.remove = state.deleteFile = state.send = false;
    } else if (selectedCount > 1 || device == kDeviceNone) {
        state.send = false;
    }
    return state;
}

// ------------------------------------------------------------ helpers

HandedOverFiles& CProject::ExternalSends()
{
    if (!externalSends_) {
        externalSends_ = std::make_unique<HandedOverFiles>(kSendFolderPrefix);
        externalSends_->RemoveLeftovers();
    }
    return *externalSends_;
}

// Translates a result code of the NC writer, or of the checks in this file, into one warning.
// Codes that the writer has already explained return without a message, and an unknown code gets
// the general text. A new writer code that reports for itself needs its own silent case, or the
// user sees two messages.
void CProject::ShowNCProgramError(int code)
{
    std::string text;
    switch (code) {
    case 3: text = LoadStr(361); break;
    case 4: text = LoadStr(362); break;
    case 129: text = LoadStr(383); break;
    case 130: text = LoadStr(386); break;
    case 131: text = LoadStr(363); break;
    case 132: text = LoadStr(385); break;
    case 133: {
        // The writer leaves the two operations that clash in these statics. The detailed text
        // needs both of them and their cutters; if one is absent, the general text for this code
        // is shown instead.
        const Operation_Base* first = File_NCProgram::s_FirstCheckOperation;
        const Operation_Base* second = File_NCProgram::s_SecondCheckOperation;
        if (first && second && first->GetCutter() && second->GetCutter())
            text = FormatText(LoadStr(474), {first->GetCutter()->GetName(), first->GetName(),
                                             second->GetCutter()->GetName(), second->GetName()});
        else
            text = LoadStr(384);
        break;
    }
    case 134: {
        const Operation_Base* op = File_NCProgram::s_FirstCheckOperation;
        // The text for this code is made wholly from the operation, its cutter and its part's
        // machine, so without them no message appears.
        if (!op || !op->GetCutter() || !op->GetPart())
            return;
        const MillingMachine* machine = op->GetPart()->GetMachine();
        text = FormatText(LoadStr(475), {op->GetCutter()->GetName(), op->GetName(),
                                         op->GetCutter()->GetNumberInMachine(), machine->GetName(),
                                         machine->GetNumberOfTools()});
        break;
    }
    case 136: text = LoadStr(483); break;
    case 137: text = LoadStr(484); break;
    case 138: text = LoadStr(491); break;
    case 139: text = LoadStr(426); break;
    case File_NCProgram::kNoMovements: text = FormatText(LoadStr(kIdNoMovements), {ActivePart().GetName()}); break;
    // The writer named the number that did not fit: a second message
    // would only guess at a cause.
    case File_NCProgram::kNumberNotWritten: return;
    // The writer named the file it kept.
    case File_NCProgram::kReplacesInput: return;
    default: text = LoadStr(445); break;
    }
    ReportMessage(text, LoadStr(kIdNCErrorCaption), kMsgOk | kMsgIconWarning);
}

// Fills path and returns 1 when the user picked a file. It returns 0 on Cancel, without a window
// system, and also when the name was fixed by SetStandardNCOutputFile, though path is filled then.
// The caller must look at standardNCOutput_ to tell a fixed name from a Cancel.
int CProject::AskNCFileName(std::string& path)
{
    const PostProcessor* pp = ActivePart().GetMachine()->GetPostProcessor();
    // Without a postprocessor the extension is "*", which makes the dialog's pattern "*.*".
    const std::string extension = AsciiLowerCopy(pp ? pp->GetOutputFileExtension() : std::string("*"));
    lastNCExtension = AsciiLowerCopy(lastNCExtension);
    int result = 0;
    if (standardNCOutput_) {
        path = StandardNCOutputPath(standardNCOutputFile_, extension);
    } else if (wxTheApp) {
        Preferences& prefs = Prefs();
        std::error_code ignored;
        // The current folder is remembered here and set again after the dialog, since a file
        // dialog may change it for the whole process and relative paths would then lead elsewhere.
        // The error code overload keeps a folder that has vanished from throwing.
        const std::filesystem::path before = std::filesystem::current_path(ignored);
        const std::string folder = NCDialogFolder(prefs, before.string());
        XFileDialog dialog(false, wxString::FromUTF8(extension), wxString(),
                           wxFD_OVERWRITE_PROMPT, wxString::FromUTF8(NCFileFilter(extension, lastNCExtension)),
                           wxTheApp->GetTopWindow());
        dialog.SetTitle(wxString::FromUTF8(LoadStr(kIdWriteNCTitle)));
        dialog.SetDirectory(wxString::FromUTF8(folder));
        result = dialog.ShowModal() == wxID_OK ? 1 : 0;
        path = result ? std::string(dialog.GetPathName().utf8_str()) : std::string();
        if (result) {
            lastNCExtension = ExtensionOf(path);
            // The chosen folder is kept under the same condition under which NCDialogFolder reads
            // it back. The separator is added because parent_path drops it: "/jobs/a.nc" is stored
            // as "/jobs/".
            if (!prefs.GetUseDataDirForNC())
                prefs.SetCurrentNCFolder(std::filesystem::path(path).parent_path().string() + "/");
        }
        std::filesystem::current_path(before, ignored);
    } else {
        // Without a window system nobody can choose a file.
        path.clear();
    }
    // Set on every way through, so after a Cancel the name is empty and does not show an earlier
    // choice.
    lastNCFileName_ = path;
    return result;
}

// ------------------------------------------------------------ writing

bool CProject::HasStandIns(const Part& part)
{
    // The program's own file name is given by a run that nobody watches: a
    // machine or cutter put in for one the drivers folder lacks would make
    // NC for another machine or tool without anyone agreeing to it.
    std::string text;
    if (const std::string machine = part.GetMissingMachineName(); !machine.empty())
        text = FormatText(LoadStr(kIdMachineStandIn), {part.GetName(), machine});
    for (int i = 0; text.empty() && i < part.GetNumberOfOperations(); ++i) {
        const Operation_Base* operation = part.GetOperation(i);
        if (const std::string cutter = operation->GetMissingCutterName(); !cutter.empty())
            text = FormatText(LoadStr(kIdCutterStandIn), {part.GetName(), cutter, operation->GetName()});
    }
    if (text.empty())
        return false;
    ReportMessage(text, LoadStr(kIdNCErrorCaption), kMsgOk | kMsgIconWarning);
    return true;
}

bool CProject::SplitsAmongParts(const Part& part)
{
    // A program split by size names its pieces as the run names the other
    // parts' programs (out.nc, out#2.nc, ...): one part's piece would stand
    // in another part's file, or be replaced by it.
    const PostProcessor* pp = part.GetMachine() ? part.GetMachine()->GetPostProcessor() : nullptr;
    // The clash needs at least two parts and a size limit that is switched on and above zero; with
    // one part, or a limit of 0, the split is let through.
    if (Model().GetPartCount() < 2 || !pp || !pp->GetUseMaximumOutputFilesize() || pp->GetMaximumOutputFilesize() <= 0)
        return false;
    ReportMessage(FormatText(LoadStr(kIdSplitAmongParts), {part.GetName()}), LoadStr(kIdNCErrorCaption),
                  kMsgOk | kMsgIconWarning);
    return true;
}

void CProject::SetStandardNCOutputFile(const std::string& file)
{
    standardNCOutputFile_ = file;
    standardNCOutput_ = true;
}

void CProject::DisableStandardNCOutputFile()
{
    // The file name stays stored but has no effect: standardNCOutput_ alone decides whether
    // AskNCFileName uses it.
    standardNCOutput_ = false;
}

// Runs the cheap checks first, then settles the file name, then calculates and writes, so a
// refusal or a Cancel in the dialog costs no calculation. Returns true after a written program and
// also when the writer was cancelled; lastNCFile is then the new path in both cases.
bool CProject::WriteNCProgram(std::int32_t view)
{
    CheckView(view);
    if (!CheckSomethingToMachine())
        return false;
    // These two checks belong to the run with a fixed file name, where no dialog gives anyone the
    // chance to object.
    if (standardNCOutput_ && (HasStandIns(ActivePart()) || SplitsAmongParts(ActivePart())))
        return false;
    // Only the active part's program is written: another part's fault is
    // not this one's (the active part is validated before its calculation).
    if (!ValidateProjectLevel())
        return false;
    std::string path;
    const int asked = AskNCFileName(path);
    // A fixed name also comes back as 0, so 0 means Cancel just when no fixed name is set.
    if (asked == 0 && !standardNCOutput_)
        return false;
    if (PrepareActivePartCalculation(view, false) == 0)
        return asked == 1;
    Part& part = ActivePart();
    SynchronousCalculation inline_;
    const int calculated = part.CalculateToolpaths(false, view);
    if (calculated != 0) {
        // Other nonzero results end the command without a message from here; the failure code
        // alone is reported as lack of memory.
        if (calculated == kCalculationFailed)
            ShowOutOfMemoryMessage();
        return false;
    }
    // The batch run's file is named by the program: a link planted at its
    // place is replaced, never the file it points to.
    const int written = part.WriteNCProgram(path, view, false, standardNCOutput_);
    // A cancelled chain question is the user's choice, no error.
    if (written == PartNCChainCancelled)
        return false;
    if (written != File_NCProgram::kWritten && written != File_NCProgram::kCancelled) {
        ShowNCProgramError(written);
        return false;
    }
    lastNCFile = path;
    return true;
}

// ------------------------------------------------------------ sending files

int CProject::RunExternalProgram(const std::string& file)
{
    return StartSendingProgram(file, "");
}

// Starts the program of the preferences with the file as its one argument. If the start fails,
// folder is removed here, as nobody will read it; if it succeeds, folder is handed over together
// with the process id, because the program may still be reading the file. The result 1 tells that
// the program started, not that it sent anything.
int CProject::StartSendingProgram(const std::string& file, const std::string& folder)
{
    const std::string& program = Prefs().GetProgramLocation();
    pid_t pid = 0;
    if (const int error = StartProgram(program, {file}, pid); error != 0) {
        ReportMessage(FormatText(LoadStr(kIdProgramNotStarted), {program, SystemErrorText(error)}),
                      LoadStr(kIdDeviceErrorCaption), kMsgOk | kMsgIconError);
        HandedOverFiles::Remove(folder);
        return 0;
    }
    ExternalSends().HandOver(folder, pid);
    return 1;
}

// Always returns 0, the failure result of the senders, so that they can report and leave in one
// statement.
int CProject::ReportDeviceFailure(const std::string& device, const std::string& reason, unsigned icon)
{
    ReportMessage(LoadStr(kIdDeviceError) + "\n\n" + FormatText(LoadStr(kIdDeviceUnusable), {device, reason}),
                  LoadStr(kIdDeviceErrorCaption), kMsgOk | icon);
    return 0;
}

// Returns 1 when the file went out or the user cancelled, and 0 after a failure that has been
// reported. Bytes written before a cancel or a failure have already gone to the port and are not
// taken back.
int CProject::SendFileToSerialPort(const std::string& file)
{
    SendSource source(file);
    if (!source.IsOpen()) {
        ShowNCProgramError(3);
        return 0;
    }
    const Preferences& prefs = Prefs();
    const std::string& device = prefs.GetNCOutputDevice();
    auto fail = [&](int error) { return ReportDeviceFailure(device, SystemErrorText(error), kMsgIconError); };
    SerialPort port;
    if (!port.Open(SerialDevicePath(device, prefs.GetSerialPortPaths()), prefs.GetComSettings()))
        return fail(port.LastError());
    SendProgress progress(*progress_, file, device);
    std::uint64_t sent = 0;
    for (std::string_view block = source.Next(); !block.empty(); block = source.Next()) {
        // The percentage is taken before the block goes out. A file of 1024 bytes goes in four
        // blocks and reports 0, 25, 50 and 75.
        const int percent = source.Percent(sent);
        if (!progress.Report(percent))
            return 1;
        // The callback repeats the same percentage while the port is writing. That keeps the
        // observer's answer coming in, so a cancel can take effect within a block and not just
        // between two blocks.
        switch (port.Write(block, [&] { return progress.Report(percent); })) {
        case SerialPort::WriteResult::Done: break;
        case SerialPort::WriteResult::Cancelled: return 1;
        case SerialPort::WriteResult::Failed: return fail(port.LastError());
        }
        sent += block.size();
    }
    if (source.Failed())
        return fail(EIO);
    return 1;
}

// Unlike the serial send, the blocks are collected in a print job that must be submitted at the
// end. A write or read error discards the job, so no half program is printed as if it were whole.
int CProject::SendFileToPrinter(const std::string& file)
{
    SendSource source(file);
    if (!source.IsOpen()) {
        ShowNCProgramError(3);
        return 0;
    }
    const std::string& printer = Prefs().GetNCOutputMachineName();
    RawPrintJob job;
    auto fail = [&](const std::string& reason) { return ReportDeviceFailure(printer, reason, kMsgIconWarning); };
    if (!job.Open(printer, kPrintJobTitle))
        return fail(job.LastError());
    {
        // The inner braces end the progress before the job is submitted.
        SendProgress progress(*progress_, file, printer);
        std::uint64_t sent = 0;
        for (std::string_view block = source.Next(); !block.empty(); block = source.Next()) {
            if (!job.Write(block)) {
                job.Discard();
                return fail(job.LastError());
            }
            // Counted before the report, unlike in the serial send: 1024 bytes report 25, 50, 75
            // and 100.
            sent += block.size();
            // A cancel hands over what was spooled so far.
            if (!progress.Report(source.Percent(sent)))
                break;
        }
        if (source.Failed()) {
            job.Discard();
            return fail(SystemErrorText(EIO));
        }
    }
    if (!job.Submit())
        return fail(job.LastError());
    return 1;
}

// An empty file means the one written or sent last. With dialogs installed the user confirms or
// changes the name, and a Cancel returns false; headless the name is taken as it is, and an empty
// one is refused.
bool CProject::SendNCProgramToOutput(const std::string& file)
{
    std::string name = file.empty() ? lastNCFile : file;
    const std::string& device = Prefs().GetNCOutputDevice();
    if (IProjectDialogs* dialogs = GetProjectDialogs()) {
        const MillingMachine* machine = MachineOf(GetActivePartIfAny());
        const PostProcessor* pp = machine ? machine->GetPostProcessor() : nullptr;
        if (!dialogs->ChooseNCProgramToSend(name, pp ? pp->GetOutputFileExtension() : "*", device,
                                            machine && IsVelmarMachine(machine->GetName())))
            return false;
    }
    if (name.empty())
        return false;
    int result;
    // The two special device names are compared first; what is left is treated as the name of a
    // serial device.
    if (device == kDeviceExternalProgram)
        result = RunExternalProgram(name);
    else if (device == kDevicePrinter)
        result = SendFileToPrinter(name);
    else
        result = SendFileToSerialPort(name);
    // Remembered whatever the result, so after a failed send the dialog offers the same file for
    // another try.
    lastNCFile = name;
    return result != 0;
}

// ------------------------------------------------------------ sending toolpaths

bool CProject::SendToolpathToNCOutput(std::int32_t view)
{
    CheckView(view);
    if (!CheckSomethingToMachine())
        return false;
    Part& part = ActivePart();
    const PostProcessor* pp = part.GetMachine()->GetPostProcessor();
    if (!pp)
        return false;
    const bool noToolChanger = pp->GetToolChangeMethod() == kToolChangeNone;
    // Several cutters count as an obstacle when the machine changes no tools itself, several tilt
    // angles when the part uses the fifth axis. If both apply, the cutters are reported. It is
    // asked before the calculation, to refuse early, and again on the calculated part.
    auto deviceTakesOneProgram = [&] {
        int code = 0;
        if (noToolChanger && part.UsesSeveralCutters(view))
            code = 137;
        else if (part.Uses5thAxis() && part.UsesSeveralTiltAngles(view))
            code = 138;
        if (code != 0)
            ShowNCProgramError(code);
        return code == 0;
    };
    // Refused as soon as the size limit is switched on, whatever its value, while SplitsAmongParts
    // also looks at the size and the number of parts.
    if (pp->GetUseMaximumOutputFilesize()) {
        ShowNCProgramError(136);
        return false;
    }
    if (!deviceTakesOneProgram())
        return false;
    if (PrepareActivePartCalculation(view, false) == 0)
        return false;
    {
        // The braces end this object with the calculation, before the chain questions and the
        // writing.
        SynchronousCalculation inline_;
        const int calculated = part.CalculateToolpaths(false, view);
        if (calculated != 0) {
            if (calculated == kCalculationFailed)
                ShowOutOfMemoryMessage();
            return false;
        }
    }
    if (!deviceTakesOneProgram())
        return false;

    bool wholeChain = false;
    Operation_Base* chainStart = nullptr;
    Operation_Base* first = nullptr;
    bool several = false;
    if (part.FindChainedOperations(true, view, &first, &several)) {
        int answer = PartChainNone;
        // OK means going on without the chain and gives PartChainNone; any other answer gives
        // PartChainCancelled, which ends the command below.
        auto ignoreChain = [&](unsigned text) {
            return ReportMessage(LoadStr(text), LoadStr(kIdWarningCaption), kMsgOkCancel | kMsgIconQuestion) ==
                           kButtonOk
                       ? PartChainNone
                       : PartChainCancelled;
        };
        if (several) {
            answer = ignoreChain(kIdSeveralChains);
        } else {
            unsigned differs = 0;
            if (noToolChanger) {
                // The comparison begins at the start of the chain, not at the operation found, so
                // links before that operation count too.
                Operation_Base* start = Model().GetChainStart(first);
                bool tilt = false, cutter = false;
                int links = 0;
                // A chain read from a damaged file could loop.
                const int limit = Model().GetPartCount() * 1024;
                // Compares each operation with its successor; one difference anywhere in the chain
                // is kept to the end. With tilt angles 0, 0 and 90 the first link is equal and the
                // second sets tilt. With 3 parts the walk stops after 3072 links at the latest.
                for (Operation_Base* a = start; a && a->GetChainOperation() && links < limit; a = a->GetChainOperation(), ++links) {
                    const Operation_Base* b = a->GetChainOperation();
                    auto tiltOf = [](const Operation_Base* op) {
                        // An operation that is not 3D, or whose part does not use the fifth axis,
                        // counts as angle 0, so a stored angle without effect makes no difference.
                        return op->GetKind() == OperationKind_3D && op->GetPart()->Uses5thAxis() ? op->GetTiltAngle()
                                                                                                : 0.0;
                    };
                    tilt = tilt || std::fabs(tiltOf(a) - tiltOf(b)) >= 1e-6;
                    cutter = cutter || a->GetCutter() != b->GetCutter();
                }
                // The tilt angle goes before the cutter, as one question is asked at most. With a
                // difference the whole chain is not on offer, and chainStart stays null.
                differs = tilt ? kIdChainTiltAngles : cutter ? kIdChainCutters : 0;
            }
            answer = differs ? ignoreChain(differs) : part.AskChainOutput(view, &chainStart);
        }
        if (answer != PartChainWhole && answer != PartChainNone)
            return false;
        wholeChain = answer == PartChainWhole;
    }
    // Declining here returns true, as the user's choice is no failure; a Cancel of the chain
    // question above returns false.
    if (IProjectDialogs* dialogs = GetProjectDialogs();
        dialogs && !dialogs->ConfirmSendToolpaths(IsVelmarMachine(part.GetMachine()->GetName())))
        return true;

    if (Prefs().GetNCOutputDevice() == kDeviceExternalProgram)
        return SendToolpathToExternalProgram(view, wholeChain, chainStart) != 0;
    File_NCProgram writer(kDeviceProgramName, true, true);
    const int written = writer.Write(&part, view, progress_.get(), wholeChain, chainStart);
    // The writer knows which device failed and why, so this result gets the device message in
    // place of a text chosen by code.
    if (written == File_NCProgram::kDeviceError) {
        ReportDeviceFailure(writer.GetFailedDevice(), writer.GetDeviceFailure(), kMsgIconWarning);
        return false;
    }
    if (written != File_NCProgram::kWritten && written != File_NCProgram::kCancelled) {
        ShowNCProgramError(written);
        return false;
    }
    return true;
}

// Writes the program to a file in a fresh folder and passes it to the external program. Returns 1
// also when the writing was cancelled. The postprocessor is used without a null check:
// SendToolpathToNCOutput has made sure of it, and another caller would have to do the same.
int CProject::SendToolpathToExternalProgram(int view, bool wholeChain, Operation_Base* chainStart)
{
    Part& part = ActivePart();
    HandedOverFiles& sends = ExternalSends();
    // Done before a new folder is made, so that earlier sends are tidied up on each new one.
    sends.Sweep();
    int error = 0;
    const std::string folder = sends.NewFolder(error);
    if (folder.empty()) {
        ReportMessage(LoadStr(362) + "\n\n" + SystemErrorText(error), LoadStr(kIdNCErrorCaption),
                      kMsgOk | kMsgIconWarning);
        return 0;
    }
    const std::string path =
        (std::filesystem::path(folder) / (kSendFileName + part.GetMachine()->GetPostProcessor()->GetOutputFileExtension()))
            .string();
    // A file of the program's own, in a folder of its own.
    File_NCProgram writer(path, true, false, true);
    const int written = writer.Write(&part, view, progress_.get(), wholeChain, chainStart);
    if (written != File_NCProgram::kWritten) {
        // No program has been started yet, so nobody else would remove the folder. After this
        // point StartSendingProgram takes care of it.
        HandedOverFiles::Remove(folder);
        if (written != File_NCProgram::kCancelled)
            ShowNCProgramError(written);
        return written == File_NCProgram::kCancelled ? 1 : 0;
    }
    return StartSendingProgram(path, folder);
}

// ------------------------------------------------------------ NC list

std::int32_t CProject::GetNCProgramCount()
{
    return Model().GetNCProgramList().GetCount();
}

std::string CProject::GetNCProgram(std::int32_t index)
{
    const CNCProgram* entry = Model().GetNCProgramList().GetAt(index);
    return entry ? entry->GetFileName() : std::string();
}

// An index without an entry gives 0, as GetNCProgram gives an empty name.
std::int64_t CProject::GetNCProgramDate(std::int32_t index)
{
    const CNCProgram* entry = Model().GetNCProgramList().GetAt(index);
    return entry ? entry->GetFileTime() : 0;
}

// Marks the entry in the list, whereas DeleteNCProgram goes through the list's DeleteFile.
bool CProject::RemoveNCProgram(std::int32_t index)
{
    return Model().GetNCProgramList().MarkDeleted(index);
}

bool CProject::DeleteNCProgram(std::int32_t index)
{
    NCProgramList& list = Model().GetNCProgramList();
    return list.GetAt(index) != nullptr && list.DeleteFile(index);
}

bool CProject::SortNCProgramList(std::int32_t column, std::int32_t order)
{
    NCProgramList& list = Model().GetNCProgramList();
    // A negative column or a list of fewer than two entries counts as sorted: true, and the order
    // argument is not looked at.
    if (column < 0 || list.GetCount() < 2)
        return true;
    return list.Sort(column, order);
}

// With a name the file goes straight into the list, which also works without a window system. With
// an empty name the user picks one or more files in a dialog; false without a window system or on
// Cancel. A negative result of Add is a failure.
bool CProject::AddNCProgram(const std::string& file)
{
    NCProgramList& list = Model().GetNCProgramList();
    if (!file.empty())
        return list.Add(file, nullptr, nullptr, 0, false) >= 0;
    if (!wxTheApp)
        return false;
    const PostProcessor* pp = ActivePart().GetMachine()->GetPostProcessor();
    const std::string extension = AsciiLowerCopy(pp ? pp->GetOutputFileExtension() : std::string("*"));
    Preferences& prefs = Prefs();
    std::error_code ignored;
    const std::filesystem::path before = std::filesystem::current_path(ignored);
    XFileDialog dialog(true, wxString(), wxString(), wxFD_MULTIPLE,
                       wxString::FromUTF8(NCFileFilter(extension, lastAddExtension)), wxTheApp->GetTopWindow());
    dialog.SetTitle(wxString::FromUTF8(LoadStr(kIdOpenNCTitle)));
    dialog.SetDirectory(wxString::FromUTF8(NCDialogFolder(prefs, before.string())));
    bool added = false;
    if (dialog.ShowModal() == wxID_OK) {
        wxArrayString paths;
        dialog.GetPaths(paths);
        for (const wxString& chosen : paths) {
            const std::string path(chosen.utf8_str());
            added = list.Add(path, nullptr, nullptr, 0, false) >= 0;
            lastAddExtension = ExtensionOf(path);
            if (!prefs.GetUseDataDirForNC())
                prefs.SetCurrentNCFolder(std::filesystem::path(path).parent_path().string() + "/");
        }
    }
    std::filesystem::current_path(before, ignored);
    return added;
}

// Shows the menu and returns the chosen command without carrying it out; that is left to the
// caller. owner carries a wxWindow pointer as a number and must belong to a living window. 0 means
// no window, no window system or nothing chosen.
std::uint32_t CProject::ShowContextMenuForNCProgram(std::int32_t item, std::int64_t owner, std::int32_t selected)
{
    auto* window = reinterpret_cast<wxWindow*>(owner);
    if (!window || !wxTheApp)
        return 0;
    const NCProgramMenuState state = GetNCProgramMenuState(item, selected, Prefs().GetNCOutputDevice());
    wxMenu menu;
    menu.Append(WxIdOf(kCommandRemove), wxString::FromUTF8(LoadStr(kIdMenuRemove)))->Enable(state.remove);
    menu.Append(WxIdOf(kCommandDelete), wxString::FromUTF8(LoadStr(kIdMenuDelete)))->Enable(state.deleteFile);
    menu.AppendSeparator();
    menu.Append(WxIdOf(kCommandSend), wxString::FromUTF8(LoadStr(kIdMenuSend)))->Enable(state.send);
    menu.AppendSeparator();
    menu.Append(WxIdOf(kCommandAdd), wxString::FromUTF8(LoadStr(kIdMenuAdd)))->Enable(state.add);
    const int chosen = window->GetPopupMenuSelectionFromUser(menu);
    // The entries were added under ids converted by WxIdOf, so the choice is converted back before
    // the caller compares it with the command numbers.
    return chosen == wxID_NONE ? 0u : static_cast<std::uint32_t>(CommandOfWxId(chosen));
}

} // namespace kx
