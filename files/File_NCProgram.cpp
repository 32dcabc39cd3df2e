/*
 * Turns the movements of a job's operations into NC text, worded by the postprocessor, and sends
 * it to a file, a printer or a serial port. Write checks the tool numbers and calls Generate,
 * which lets BeginOperation load the state of an operation and then writes its tool change,
 * spindle line, step moves and movements, changing to a further file where one is due. The last
 * movement, feedrate and spindle speed are remembered in members, which decide what words may be
 * left out. Text leaves through WriteText, whose failures climb as exceptions to Generate and end
 * in AbortOutput.
 */
#include "files/File_NCProgram.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "common/NumberText.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/Tolerance.h"
#include "common/UserInterface.h"
#include "model/Cutter.h"
#include "model/MillingMachine.h"
#include "model/NCProgramList.h"
#include "model/PostProcessor.h"
#include "platform/RawPrintJob.h"

namespace kx {

namespace {

// Texts of the NC output.
constexpr unsigned kIdNumberTooLong = 31700;
constexpr unsigned kIdErrorCaption = 31701;
constexpr unsigned kIdReplacesInput = 31702;

// Progress kinds and message kinds of a job.
constexpr int kKindWriteFile = 9;
constexpr int kKindWriteForSending = 10;
constexpr int kKindSendToDevice = 12;

constexpr const char* kPrintJobTitle = "Korvantix Toolpath";

// How often the progress is reported at most: whenever the percentage
// changes, and at least every so many movements so that Cancel stays quick.
constexpr std::int64_t kProgressInterval = 256;

// An operation name as a piece of a file name: path separators (the drive
// colon too, which file paths here take for one) and control characters
// become '_', so that the name stays one file in the chosen folder.
std::string FileNamePiece(std::string_view name)
{
    std::string piece(name);
    for (char& c : piece) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
        // negative and fall under the control character test. With it, "A/B:1" becomes "A_B_1" and
        // accented letters stay whole.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    return piece;
}

} // namespace

// A value the postprocessor cannot print (not finite, or longer than the
// value text): the job must end instead of sending a cut number.
class File_NCProgram::NumberError : public std::runtime_error {
public:
    explicit NumberError(double value) : std::runtime_error("NC number"), value(value) {}
    double value;
};

// The device stopped taking bytes and the user cancelled, or it failed.
class File_NCProgram::DeviceError : public std::runtime_error {
public:
    DeviceError() : std::runtime_error("NC device") {}
};

// CheckToolNumbers leaves the operations it objects to here, for whoever handles its result code;
// the second is set for a duplicate number only. The pair is static and thus shared by all objects
// of the class, and constructing another one clears it.
Operation_Base* File_NCProgram::s_FirstCheckOperation = nullptr;
Operation_Base* File_NCProgram::s_SecondCheckOperation = nullptr;

File_NCProgram::File_NCProgram(std::string path, bool send, bool toDevice, bool namedByProgram)
    : FileBase(std::move(path)), send_(send), toDevice_(toDevice)
{
    title_ = GetTitleWithoutExtension();
    if (!namedByProgram)
        namedPath_ = GetFilePath();
    s_FirstCheckOperation = nullptr;
    s_SecondCheckOperation = nullptr;
}

File_NCProgram::~File_NCProgram() = default;

// ---------------------------------------------------------------- the job

int File_NCProgram::Write(const std::vector<NCJobOperation>& operations, const MillingMachine& machine,
                          bool chainMode, IProgressObserver* observer)
{
    ops_ = &operations;
    chainMode_ = chainMode;
    jobMachine_ = &machine;
    machine_ = &machine;
    pp_ = machine.GetPostProcessor();
    if (pp_ == nullptr)
        return kFileError;
    if (const int result = CheckToolNumbers(machine); result != 0)
        return result;
    static Observer_NoProgress silent;
    observer_ = observer ? observer : &silent;
    return Generate();
}

int File_NCProgram::CheckToolNumbers(const MillingMachine& machine)
{
    // Tool numbers are written with tool change method 0 alone, so the other methods need no
    // check.
    if (pp_->GetToolChangeMethod() != 0)
        return 0;
    const std::vector<NCJobOperation>& ops = *ops_;
    const int count = static_cast<int>(ops.size());
    for (int a = 0; a < count; ++a) {
        if (!chainMode_ && !ops[a].visible)
            continue;
        const Cutter* ca = ops[a].cutter;
        if (ca == nullptr)
            continue;
        // Chain mode checks each operation against its own part's machine
        // before comparing; a part's job checks the pairs first.
        const MillingMachine* own = chainMode_ && ops[a].machine ? ops[a].machine : &machine;
        if (chainMode_ && ca->GetNumberInMachine() > own->GetNumberOfTools()) {
            s_FirstCheckOperation = ops[a].operation;
            return kToolNumberTooLarge;
        }
        for (int b = a + 1; b < count; ++b) {
            if (!chainMode_ && !ops[b].visible)
                continue;
            const Cutter* cb = ops[b].cutter;
            // The pointers decide first: operations sharing one Cutter are no conflict. Two
            // different cutters with number 3 in operations 0 and 2 give kDuplicateToolNumber with
            // those two operations noted.
            if (cb != nullptr && cb != ca && cb->GetNumberInMachine() == ca->GetNumberInMachine()) {
                s_FirstCheckOperation = ops[a].operation;
                s_SecondCheckOperation = ops[b].operation;
                return kDuplicateToolNumber;
            }
        }
        if (!chainMode_ && ca->GetNumberInMachine() > own->GetNumberOfTools()) {
            s_FirstCheckOperation = ops[a].operation;
            return kToolNumberTooLarge;
        }
    }
    return 0;
}

void File_NCProgram::PrepareOutput()
{
    newLine_.clear();
    // The codes end at the first 0 and only their low byte is used, so 13, 10, 0 becomes a
    // carriage return and a line feed.
    for (std::int32_t code : pp_->GetNewLineValues()) {
        if (code == 0)
            break;
        newLine_ += static_cast<char>(code & 0xFF);
    }
    rapidFeedrate_ = jobMachine_->GetMaximumFeedrate();

    totalMovements_ = 0;
    firstOperation_ = -1;
    const std::vector<NCJobOperation>& ops = *ops_;
    for (int i = 0; i < static_cast<int>(ops.size()); ++i) {
        if (!chainMode_ && !ops[i].visible)
            continue;
        if (firstOperation_ < 0)
            firstOperation_ = i;
        if (ops[i].toolpath)
            totalMovements_ += ops[i].toolpath->GetMovementCount();
    }
    if (chainMode_ && !ops.empty())
        firstOperation_ = 0;
    SetAxisOrder();
}

int File_NCProgram::Generate()
{
    percentage_ = 0.0;
    lastReported_ = -1;
    lastPercent_ = -1;
    // A slot with asked 0 counts as empty. Clearing them keeps texts of an earlier job, perhaps
    // formatted by another postprocessor, out of this one.
    for (auto& texts : memo_)
        for (NumberText& text : texts)
            text.asked = 0;
    PrepareOutput();
    // A program of nothing but its start and end blocks would pass for a
    // written one: none is made, and the caller says why.
    if (firstOperation_ < 0 || totalMovements_ == 0)
        return kNoMovements;

    fileNumber_ = 1;
    current_ = firstOperation_;
    int last = -1;
    // A run that ends before the job does means that more files will follow, so the first one
    // already gets a number and the names of its operations. A job that fits one run starts with
    // its plain title.
    if (FindRunEnd(last))
        SetChainFileName(1, current_, last);
    if (const int result = BeginOutput(); result != 0)
        return result;

    observer_->Begin(toDevice_ ? kKindSendToDevice : send_ ? kKindWriteForSending : kKindWriteFile, false);
    const int failure = toDevice_ ? kDeviceError : kFileError;
    try {
        AnnounceOutput();
        WriteStartBlock();
        // Cleared once per job and not per operation, so full turns already counted stay in the
        // angle of what follows.
        angleUnwrap_ = 0.0;

        const std::vector<NCJobOperation>& ops = *ops_;
        // A maximum of 0 sets no limit: a file per 64 moves helps nobody.
        const bool sizeLimit = pp_->GetUseMaximumOutputFilesize() && pp_->GetMaximumOutputFilesize() > 0 && !toDevice_;
        std::int64_t processed = 0;
        for (; current_ < static_cast<int>(ops.size()); ++current_) {
            if (!BeginOperation(current_))
                continue;
            const NCJobOperation& op = ops[current_];

            // Tool changes and new programs. A program that a new tilt angle
            // starts is started before the tool change is written, so that
            // every program loads its own tool.
            if (current_ == firstOperation_) {
                if (pp_->GetToolChangeMethod() == 0 && currentCutter_)
                    WriteToolChange(currentCutter_->GetNumberInMachine());
            } else {
                const bool cutterChanged = currentCutter_ != previousCutter_;
                const int method = pp_->GetToolChangeMethod();
                const bool newForCutter = cutterChanged && method == 2;
                const bool newForTilt = op.uses5thAxis && tiltAngle_ != previousTiltAngle_ && !chainMode_;
                if (newForCutter || newForTilt) {
                    if (const int result = StartNewProgram(current_); result != 0)
                        return result;
                }
                if (cutterChanged && method == 0 && currentCutter_)
                    WriteToolChange(currentCutter_->GetNumberInMachine());
                else if (cutterChanged && method == 1)
                    WritePause();
            }

            WriteSpindleLine();
            if (!sizeLimit)
                incomplete_ = false;
            const bool preStepWritten = WriteStepMoves(op, op.preStep, false);

            std::int64_t lastWritten = 0;
            for (std::int64_t i = 0; i < movementCount_; ++i) {
                // The turn is recognised from neighbouring movements, so this has to run for
                // skipped movements too, and once for each index.
                if (fullCircleRotary_)
                    UnwrapAngle(i);
                if (sizeLimit && i % 64 == 63) {
                    if (const int result = SplitFile(op, i); result != 0)
                        return result;
                }
                if (!ReportProgress(processed, false)) {
                    // Cancelling drops the output of a job without a size limit. With one, earlier
                    // files may be finished already, so the current piece is closed as well and
                    // listed as incomplete.
                    if (!sizeLimit) {
                        AbortOutput();
                    } else {
                        incomplete_ = true;
                        CloseOutput();
                    }
                    return kCancelled;
                }
                if (!CanSkipMovement(i, lastWritten)) {
                    lastWritten = i;
                    // A forced movement states its command and coordinates even where the
                    // postprocessor would leave out repeated ones.
                    const bool forced = sizeLimit ? i == 0 : (i == 0 && !preStepWritten);
                    WriteMovement(op, GetMovement(i), forced);
                }
                ++processed;
            }
            WriteStepMoves(op, op.postStep, preStepWritten);
        }
        WriteEndBlockAndClose();
    } catch (const NumberError& error) {
        AbortOutput();
        const std::string value = DoubleToText(error.value);
        ShowMessage(FormatText(LoadStr(kIdNumberTooLong), {value, writing_ ? writing_->name : std::string()}),
                    LoadStr(kIdErrorCaption), kMsgOk | kMsgIconError);
        return kNumberNotWritten;
    } catch (const FileError&) {
        AbortOutput();
        return failure;
    } catch (const DeviceError&) {
        AbortOutput();
        return failure;
    }
    observer_->SetProgress(100);
    SetTitle(title_);
    return kWritten;
}

// Returns false when the user cancels. With 1000000 movements the percentage changes once in
// 10000, yet the observer is asked again after 256 of them; with 1000 it is asked at every tenth.
// lastReported_ at -1 makes the first call report.
bool File_NCProgram::ReportProgress(std::int64_t processed, bool force)
{
    percentage_ = Percentage(static_cast<float>(processed), static_cast<float>(totalMovements_));
    const int percent = static_cast<int>(percentage_);
    if (!force && percent == lastPercent_ && lastReported_ >= 0 && processed - lastReported_ < kProgressInterval)
        return true;
    lastPercent_ = percent;
    lastReported_ = processed;
    return observer_->SetProgress(percent);
}

// index has to equal current_, because FindRunEnd measures the run from that member. The finished
// program gets its end block and is closed before the next one is named, so a failure to open
// leaves the earlier files in place.
int File_NCProgram::StartNewProgram(int index)
{
    WriteEndBlockAndClose();
    ++fileNumber_;
    int last = -1;
    FindRunEnd(last);
    SetChainFileName(fileNumber_, index, last);
    if (!OpenOutput()) {
        observer_->End();
        return OutputFailure();
    }
    AnnounceOutput();
    WriteStartBlock();
    return 0;
}

int File_NCProgram::SplitFile(const NCJobOperation& op, std::int64_t i)
{
    const std::uint64_t size = GetPosition();
    // Two units of 1024 bytes are kept in reserve for the movements up to the next check and the
    // end block. With a maximum of 100, 98 full units pass (98 + 2 = 100) and 99 split the file.
    if (size / 1024 + 2 <= static_cast<std::uint32_t>(pp_->GetMaximumOutputFilesize()))
        return 0;
    const CUTTERMOVEMENT prev = GetMovement(i - 1);
    CUTTERMOVEMENT retract{};
    retract.x = prev.x;
    retract.y = prev.y;
    retract.z = op.freeMovementHeight;
    retract.feedFactor = 1.0f;
    // The rotary flag is kept because y is an angle in such a movement; without it WriteMovement
    // would print that angle as a Y length.
    retract.moveType = kMoveRapid | (prev.moveType & kMoveRotary);
    retract.layer = prev.layer;

    WriteMovement(op, retract, false);
    WriteEndBlockAndClose();
    ++fileNumber_;
    SetSplitFileName(fileNumber_);
    if (!OpenOutput()) {
        observer_->End();
        return OutputFailure();
    }
    AnnounceOutput();
    WriteStartBlock();
    WriteSpindleLine();
    // The new program knows no earlier position, so the retract height and then the previous
    // position are written in full before Generate goes on with movement i.
    WriteMovement(op, retract, true);
    WriteMovement(op, prev, true);
    return 0;
}

// Returns false for an operation the job skips, before any state has changed. Otherwise the
// members that WriteMovement, GetFeedFactor and SetFeedrate rely on belong to this operation from
// here on.
bool File_NCProgram::BeginOperation(int index)
{
    const NCJobOperation& op = (*ops_)[index];
    if (!chainMode_ && !op.visible)
        return false;
    offsets_[0] = op.ncOffsetX;
    offsets_[1] = op.ncOffsetY;
    offsets_[2] = op.ncOffsetZ;
    offsets_[3] = op.ncOffsetA;
    operationFeedrate_ = op.feedrate;
    plungeFactor_ = op.plungeRate / 100.0;
    if (index != firstOperation_)
        previousCutter_ = currentCutter_;
    // An operation without fifth axis sets the angle to 0; one that uses it remembers the old
    // angle for Generate's comparison, and only a 3D one brings a new angle.
    if (op.uses5thAxis) {
        previousTiltAngle_ = tiltAngle_;
        if (op.is3D)
            tiltAngle_ = op.tiltAngle;
    } else {
        tiltAngle_ = 0.0;
    }
    writing_ = &op;
    // The machine has to be switched before SetFeedrate below, which applies the limits of
    // machine_. An operation without a machine of its own keeps the one set before.
    if (op.machine)
        machine_ = op.machine;
    currentCutter_ = op.cutter;
    movementCount_ = op.toolpath ? op.toolpath->GetMovementCount() : 0;
    SetFeedrate(operationFeedrate_);
    SetSpindlespeed(op.spindlespeed);
    if (movementCount_ > 0) {
        const CUTTERMOVEMENT& first = GetMovement(0);
        last_ = first;
        // The made-up last position is 1 off on the three axes, so the first movement differs
        // everywhere and its coordinates are written even if only changed ones are wanted. It also
        // lies below, so GetFeedFactor sees a climb and leaves the first feed unreduced.
        last_.x = first.x - 1.0;
        last_.y = first.y - 1.0;
        last_.z = first.z - 1.0;
    }
    fullCircleRotary_ = op.fullCircleRotary;
    return true;
}

bool File_NCProgram::CanShareFile(int a, int b) const
{
    const NCJobOperation& opA = (*ops_)[a];
    const NCJobOperation& opB = (*ops_)[b];
    if (pp_->GetToolChangeMethod() == 2 && opA.cutter != opB.cutter)
        return false;
    if (!chainMode_) {
        const double tiltA = opA.uses5thAxis ? opA.tiltAngle : 0.0;
        const double tiltB = opB.uses5thAxis ? opB.tiltAngle : 0.0;
        if (!DoubleEqual(tiltA, tiltB))
            return false;
    }
    return true;
}

// Sets last to the final operation of the run that starts at current_, or -1 if it stands alone,
// and returns true when another run follows. With method 2 and cutters A, A, B, the run from 0
// gives last 1 and true; from 2 it gives -1 and false.
bool File_NCProgram::FindRunEnd(int& last) const
{
    // Operations that the job skips neither end a run nor name a file: each
    // written operation is compared with the one written before it.
    last = -1;
    const std::vector<NCJobOperation>& ops = *ops_;
    int previous = current_;
    for (int j = current_ + 1; j < static_cast<int>(ops.size()); ++j) {
        if (!chainMode_ && !ops[j].visible)
            continue;
        if (!CanShareFile(previous, j))
            return true;
        last = j;
        previous = j;
    }
    return false;
}

// With title "Plate", number 2 and operations "Rough" to "Finish" the name is
// "Plate#2_Rough_to_Finish"; a run of one leaves out the second half. The suffix is kept for the
// files that SplitFile makes from the same run.
void File_NCProgram::SetChainFileName(int number, int first, int last)
{
    nameSuffix_ = FileNamePiece((*ops_)[first].name);
    if (last >= 0)
        nameSuffix_ += "_to_" + FileNamePiece((*ops_)[last].name);
    SetTitle(title_ + "#" + IntToText(number) + "_" + nameSuffix_);
}

void File_NCProgram::SetSplitFileName(int number)
{
    std::string name = title_ + "#" + IntToText(number);
    if (!nameSuffix_.empty())
        name += "_" + nameSuffix_;
    SetTitle(name);
}

const CUTTERMOVEMENT& File_NCProgram::GetMovement(std::int64_t index) const
{
    return writing_->toolpath->GetMovement(index);
}

// ---------------------------------------------------------------- output

bool File_NCProgram::ReplacesInput()
{
    for (const std::string& input : inputs_) {
        if (SameFile(GetFilePath(), input)) {
            keptInput_ = input;
            ShowMessage(FormatText(LoadStr(kIdReplacesInput), {GetFilePath(), input}), LoadStr(kIdErrorCaption),
                        kMsgOk | kMsgIconError);
            return true;
        }
    }
    return false;
}

// output_ is set before the opening is tried, so that WriteText, CloseOutput and AbortOutput
// follow the kind chosen here.
bool File_NCProgram::OpenOutput()
{
    if (!toDevice_) {
        output_ = Output::File;
        if (ReplacesInput())
            return false;
        if (OpenWriteBinary(GetFilePath() == namedPath_ ? 0 : kModeReplaceLink))
            return true;
        if (RefusedReadOnly())
            GetErrorText(LoadStr(kIdErrorCaption));
        return false;
    }
    if (device_.deviceName == kPrinterDevice) {
        output_ = Output::Printer;
        printJob_ = std::make_unique<RawPrintJob>();
        if (printJob_->Open(device_.printerName, kPrintJobTitle))
            return true;
        deviceFailure_ = printJob_->LastError();
        printJob_.reset();
        return false;
    }
    output_ = Output::Serial;
    if (serial_.Open(SerialDevicePath(device_.deviceName, device_.comPaths), device_.serial))
        return true;
    deviceFailure_ = std::strerror(serial_.LastError());
    return false;
}

int File_NCProgram::OutputFailure() const
{
    return toDevice_ ? kDeviceError : keptInput_.empty() ? kFileError : kReplacesInput;
}

int File_NCProgram::BeginOutput()
{
    if (!OpenOutput())
        return OutputFailure();
    PrepareOutput();
    return 0;
}

void File_NCProgram::AnnounceOutput()
{
    if (toDevice_)
        observer_->SetMessage(kKindSendToDevice,
                              output_ == Output::Printer ? device_.printerName : device_.deviceName, "");
    else if (send_)
        observer_->SetMessage(kKindWriteForSending, "", "");
    else
        observer_->SetMessage(kKindWriteFile, GetFilePath(), "");
}

// Nothing else here hands text to the output. A device failure is thrown, not returned, so the
// many writers between here and Generate need no checks of their own.
void File_NCProgram::WriteText(std::string_view text)
{
    if (text.empty())
        return;
    switch (output_) {
    case Output::File:
        WriteString(text);
        return;
    case Output::Printer:
        if (!printJob_ || !printJob_->Write(text)) {
            deviceFailure_ = printJob_ ? printJob_->LastError() : std::string();
            throw DeviceError();
        }
        return;
    case Output::Serial: {
        // The callback hands the observer's answer to the port, so a job can be cancelled while
        // the device takes no bytes. A cancel also ends as DeviceError, but only a real failure
        // sets deviceFailure_.
        const auto result =
            serial_.Write(text, [this] { return observer_->SetProgress(static_cast<int>(percentage_)); });
        if (result != SerialPort::WriteResult::Done) {
            if (result == SerialPort::WriteResult::Failed)
                deviceFailure_ = std::strerror(serial_.LastError());
            throw DeviceError();
        }
        return;
    }
    }
}

void File_NCProgram::WriteNewLine()
{
    ++lineCount_;
    WriteText(newLine_);
}

void File_NCProgram::ListFile()
{
    if (!send_ && programList_)
        programList_->Add(GetFilePath(), writing_ ? writing_->part : nullptr,
                          writing_ ? writing_->operation : nullptr, fileNumber_, incomplete_);
}

void File_NCProgram::CloseOutput()
{
    if (output_ == Output::File) {
        Close();
        ListFile();
        return;
    }
    ListFile();
    EndDevice(true);
}

void File_NCProgram::EndDevice(bool submit)
{
    if (output_ == Output::Serial) {
        serial_.Close();
    } else if (output_ == Output::Printer && printJob_) {
        const bool submitted = submit && printJob_->Submit();
        if (!submitted)
            printJob_->Discard();
        printJob_.reset();
    }
}

bool File_NCProgram::AbortOutput()
{
    if (output_ == Output::File) {
        // What was written never replaces a file of that name.
        Discard();
        return true;
    }
    // Bytes already on the port are gone; a print job is still ours and
    // never reaches the queue in part.
    ListFile();
    EndDevice(false);
    return true;
}

// ---------------------------------------------------------------- lines and words

void File_NCProgram::SetAxisOrder()
{
    // The number combines six orders of X, Y and Z (remainder by 6) with four places for A
    // (quotient), which gives 0 to 23; anything else falls back to 0, X Y Z A.
    int order = pp_->GetOrder();
    if (order < 0 || order > 23)
        order = 0;
    static constexpr int kXYZ[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int* xyz = kXYZ[order % 6];
    const int aAt = order / 6; // 0 after all, 1 before all, 2 after the first, 3 after the second
    const int aPosition[4] = {3, 0, 1, 2};
    int sequence[4];
    for (int s = 0, k = 0; s < 4; ++s)
        sequence[s] = s == aPosition[aAt] ? 3 : xyz[k++];
    // Order 8 shows the split: 8 % 6 = 2 gives Y X Z, 8 / 6 = 1 puts A first, so the sequence is
    // 3, 1, 0, 2. Without A the normal order is 1, 0, 2; without Y the rotary order is 3, 0, 2.
    for (int s = 0, n = 0, r = 0; s < 4; ++s) {
        if (sequence[s] != 3)
            normalOrder_[n++] = sequence[s];
        if (sequence[s] != 1)
            rotaryOrder_[r++] = sequence[s];
    }
}

bool File_NCProgram::IsLineNumbering() const
{
    return pp_->GetLineNumberingToBeUsed() && lineCount_ >= pp_->GetLineToStartAt();
}

std::string_view File_NCProgram::LineNumberDigits(char (&buffer)[24]) const
{
    // to_chars writes no terminating zero, hence the length from its end pointer. The view points
    // into the caller's buffer, whose 24 characters hold any 64-bit number.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, lineNumber_);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

std::string File_NCProgram::LineNumberText() const
{
    if (!IsLineNumbering())
        return {};
    char digits[24];
    return pp_->GetLineNumberingStartCommand() + std::string(LineNumberDigits(digits)) +
           pp_->GetLineNumberingEndCommand();
}

void File_NCProgram::WriteLineNumber()
{
    if (IsLineNumbering()) {
        char digits[24];
        WriteText(pp_->GetLineNumberingStartCommand());
        WriteText(LineNumberDigits(digits));
        WriteText(pp_->GetLineNumberingEndCommand());
        AdvanceLineNumber(1);
    }
}

void File_NCProgram::WriteCommand(std::string_view command, std::string_view value)
{
    // Most commands have no placeholder: written as they stand.
    if (command.find('^') == std::string_view::npos)
        WriteText(command);
    else
        WriteText(FillCommand(command, value));
}

void File_NCProgram::AdvanceLineNumber(int n)
{
    lineNumber_ += static_cast<std::int64_t>(n) * pp_->GetLineNumberingIncrement();
}

// A ^\N becomes a line end plus the next line number, a ^\V the value: with value 3 and numbering
// off, "M5^\NT^\V" gives the line "M5" and then "T3".
std::string File_NCProgram::FillCommand(std::string_view command, std::string_view value)
{
    static constexpr std::string_view kNewLine = "^\\N";
    static constexpr std::string_view kValue = "^\\V";
    std::string result;
    const std::string newLine = newLine_ + LineNumberText();
    int newLines = 0;
    for (std::size_t at = 0; at < command.size();) {
        if (command.compare(at, kNewLine.size(), kNewLine) == 0) {
            result += newLine;
            ++newLines;
            at += kNewLine.size();
        } else {
            result += command[at++];
        }
    }
    if (IsLineNumbering())
        AdvanceLineNumber(newLines);
    for (std::size_t at = result.find(kValue); at != std::string::npos; at = result.find(kValue, at + value.size()))
        result.replace(at, kValue.size(), value);
    return result;
}

void File_NCProgram::WriteStartBlock()
{
    // A new program cannot count on words of an earlier one: feedrate and spindle speed must be
    // stated again, and line numbers start over in each file.
    spindleWritten_ = false;
    feedWritten_ = false;
    lineCount_ = 1;
    lineNumber_ = pp_->GetLineNumberingStartValue();
    for (int i = 0; i < pp_->GetNumberOfStartCommands(); ++i) {
        WriteLineNumber();
        WriteText(pp_->GetStartCommand(i));
        WriteNewLine();
    }
}

void File_NCProgram::WriteEndBlockAndClose()
{
    for (int i = 0; i < pp_->GetNumberOfEndCommands(); ++i) {
        WriteLineNumber();
        WriteText(pp_->GetEndCommand(i));
        WriteNewLine();
    }
    CloseOutput();
}

// Writes up to three lines, the third only if the extra one is in use. The number may stand
// between start and end command, replace a placeholder inside them, or both.
void File_NCProgram::WriteToolChange(int number)
{
    const std::string t = IntToText(number);
    const auto line = [&](const std::string& start, bool writeNumber, const std::string& end) {
        WriteLineNumber();
        WriteCommand(start, t);
        if (writeNumber)
            WriteText(t);
        WriteCommand(end, t);
        WriteNewLine();
    };
    line(pp_->GetToolChangeStartCommand(), pp_->GetUseFirstToolChangeNumber(), pp_->GetToolChangeEndCommand());
    if (pp_->GetUseExtraCommandline()) {
        line(pp_->GetExtraStartCommand(), pp_->GetUseSecondToolChangeNumber(), pp_->GetExtraEndCommand());
        if (pp_->GetUseThirdCommandline())
            line(pp_->GetThirdStartCommand(), pp_->GetUseThirdToolChangeNumber(), pp_->GetThirdEndCommand());
    }
    spindleWritten_ = false;
}

void File_NCProgram::WritePause()
{
    WriteLineNumber();
    WriteCommand(pp_->GetPauseCommand(), "");
    WriteNewLine();
    spindleWritten_ = false;
}

// Limits first, then compares. With limits 1 and 99, 0.5 becomes 1 and 120 becomes 99; a maximum
// of 0 sets no upper limit.
void File_NCProgram::SetFeedrate(double feedrate)
{
    if (machine_ && feedrate < machine_->GetMinimumFeedrate())
        feedrate = machine_->GetMinimumFeedrate();
    // Nor more than the machine runs: the feed factors stay at or below one
    // for every start and plunge rate the program takes, so this only
    // guards the machine against a factor that slipped past them.
    if (machine_ && machine_->GetMaximumFeedrate() > 0.0 && feedrate > machine_->GetMaximumFeedrate())
        feedrate = machine_->GetMaximumFeedrate();
    if (feedrate != currentFeedrate_) {
        currentFeedrate_ = feedrate;
        feedWritten_ = false;
    }
}

void File_NCProgram::SetSpindlespeed(int speed)
{
    if (speed != currentSpindlespeed_) {
        currentSpindlespeed_ = speed;
        spindleWritten_ = false;
    }
}

// Keeps the most recently used texts of a word, since CanSkipMovement and then WriteAxis may ask
// for the same value. The returned view points into a slot and lasts until that slot is reused.
std::string_view File_NCProgram::Format(Word word, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    NumberText* texts = memo_[word];
    NumberText* oldest = texts;
    ++memoClock_;
    for (int k = 0; k < kMemoSize; ++k) {
        NumberText& text = texts[k];
        if (text.asked != 0 && text.bits == bits) {
            text.asked = memoClock_;
            return {text.text, text.length};
        }
        if (text.asked < oldest->asked)
            oldest = &text;
    }
    // The table is indexed by Word, and WriteAxis casts axis numbers 0 to 3 to it, so both must
    // keep the order X, Y, Z, A.
    static constexpr FormatDouble kFormats[kWordCount] = {&PostProcessor::FormatX, &PostProcessor::FormatY,
                                                          &PostProcessor::FormatZ, &PostProcessor::FormatA,
                                                          &PostProcessor::FormatFeedrate};
    NumberText& text = *oldest;
    // Marked empty while being formatted: if the formatting fails and throws, the slot is not
    // found later with a broken text.
    text.asked = 0;
    if ((pp_->*kFormats[word])(value, text.text, sizeof text.text) == nullptr)
        throw NumberError(value);
    text.bits = bits;
    text.length = static_cast<std::uint16_t>(std::strlen(text.text));
    text.asked = memoClock_;
    return {text.text, text.length};
}

void File_NCProgram::WriteFeedrate()
{
    const std::string_view v = FormatFeed(currentFeedrate_);
    WriteCommand(pp_->GetFeedrateStartCommand(), v);
    WriteText(v);
    WriteCommand(pp_->GetFeedrateEndCommand(), v);
    feedWritten_ = true;
}

void File_NCProgram::WriteRapidFeedrate()
{
    const std::string_view v = FormatFeed(rapidFeedrate_);
    WriteCommand(pp_->GetFeedrateStartCommand(), "");
    WriteText(v);
    WriteCommand(pp_->GetFeedrateEndCommand(), "");
    // The machine now runs at the rapid feedrate, so the next cutting movement has to state its
    // own again.
    feedWritten_ = false;
}

void File_NCProgram::WriteSpindlespeed()
{
    if (pp_->FormatSpindlespeed(currentSpindlespeed_, valueText_, sizeof valueText_) == nullptr)
        throw NumberError(currentSpindlespeed_);
    const std::string_view v = valueText_;
    WriteCommand(pp_->GetSpindlespeedStartCommand(), v);
    WriteText(v);
    WriteCommand(pp_->GetSpindlespeedEndCommand(), v);
    spindleWritten_ = true;
}

void File_NCProgram::WriteSpindleLine()
{
    // Placement 0 gives the speed its own line ahead of the moves; 1 puts it behind a movement,
    // which is left to WriteMovement and WriteStepMoves.
    if (pp_->GetSpindlespeedPlacement() == 0 && !spindleWritten_ && pp_->GetSpindlespeedToBeUsed()) {
        WriteLineNumber();
        WriteSpindlespeed();
        WriteNewLine();
    }
}

void File_NCProgram::WriteAxis(int axis, double value, bool addOffset)
{
    if (addOffset) {
        value += offsets_[axis];
        // The extra turns apply to A only: with no offset, 10 degrees after one full turn upwards
        // is written as 370, so the axis goes on instead of turning back.
        if (axis == 3)
            value += angleUnwrap_;
    }
    const std::string_view text = Format(static_cast<Word>(axis), value);
    switch (axis) {
    case 0: WriteText(pp_->GetXValueStartCommand()); WriteText(text); WriteText(pp_->GetXValueEndCommand()); break;
    case 1: WriteText(pp_->GetYValueStartCommand()); WriteText(text); WriteText(pp_->GetYValueEndCommand()); break;
    case 2: WriteText(pp_->GetZValueStartCommand()); WriteText(text); WriteText(pp_->GetZValueEndCommand()); break;
    default: WriteText(pp_->GetAValueStartCommand()); WriteText(text); WriteText(pp_->GetAValueEndCommand()); break;
    }
}

// Works in three steps: it decides from last_ and the flags which words are due, writes them in
// the order the postprocessor wants, and makes m the new last_. Nothing before that assignment may
// change last_, as GetFeedFactor needs it too.
void File_NCProgram::WriteMovement(const NCJobOperation& op, const CUTTERMOVEMENT& m, bool forced)
{
    const PostProcessor& pp = *pp_;
    const bool rapid = (m.moveType & kMoveRapid) != 0;
    const bool lastRapid = (last_.moveType & kMoveRapid) != 0;
    const int feedPlacement = pp.GetFeedratePlacement();
    bool rapidCommand = false, rapidFeed = false, moveCommand = false, feedWords = false, spindleWords = false;
    if (rapid) {
        if (pp.GetRapidMovementMethod() == 0) {
            rapidCommand = !(lastRapid && pp.GetRapidUseCommandOnlyForFirst() && !forced);
        } else if (pp.GetRapidMovementMethod() == 1) {
            rapidFeed = pp.GetFeedrateToBeUsed() && !(lastRapid && pp.GetFeedrateWriteOnlyIfChanged() && !forced);
            moveCommand = !(lastRapid && pp.GetUseCommandOnlyForFirstMovement() && !forced);
        }
    } else {
        // SetFeedrate may clear feedWritten_, so it has to run before feedWords is decided.
        SetFeedrate(GetFeedFactor(m) * operationFeedrate_);
        feedWords = pp.GetFeedrateToBeUsed() && !(pp.GetFeedrateWriteOnlyIfChanged() && feedWritten_);
        spindleWords = pp.GetSpindlespeedToBeUsed() && !spindleWritten_;
        moveCommand = !(!lastRapid && pp.GetUseCommandOnlyForFirstMovement() && !forced);
    }
    if (chainMode_ && forced && !op.chainStart && !op.preStep.userDefined.empty()) {
        WriteLineNumber();
        WriteText(op.preStep.userDefined);
        WriteNewLine();
    }

    WriteLineNumber();
    const bool feedAfter = feedPlacement == 2;
    const bool spindleAfter = pp.GetSpindlespeedPlacement() == 1;
    if (rapid) {
        if (rapidCommand)
            WriteText(pp.GetRapidMovementStartCommand());
        if (rapidFeed && !feedAfter) {
            WriteRapidFeedrate();
            if (feedPlacement == 0) {
                WriteNewLine();
                WriteLineNumber();
            }
        }
    } else {
        if (feedWords && !feedAfter) {
            WriteFeedrate();
            if (feedPlacement == 0) {
                WriteNewLine();
                WriteLineNumber();
            }
        }
        if (spindleWords && !spindleAfter) {
            WriteSpindlespeed();
            WriteNewLine();
            WriteLineNumber();
        }
    }
    if (moveCommand)
        WriteText(pp.GetMovementStartCommand());

    const bool rotary = (m.moveType & kMoveRotary) != 0;
    const int* order = rotary ? rotaryOrder_ : normalOrder_;
    const bool onlyChanged = pp.GetCoordinatesWriteOnlyIfChanged() && !forced;
    // y is a length in a normal movement and an angle in a rotary one, so equal numbers do not
    // mean an equal position once the type has changed.
    const bool yChanged = m.y != last_.y || m.moveType != last_.moveType;
    for (int s = 0; s < 3; ++s) {
        const int axis = order[s];
        const double value = axis == 0 ? m.x : axis == 2 ? m.z : m.y;
        const bool changed = axis == 0 ? m.x != last_.x : axis == 2 ? m.z != last_.z : yChanged;
        if (!onlyChanged || changed)
            WriteAxis(axis, value, true);
    }
    last_ = m;

    WriteText(pp.GetMovementEndCommand());
    if (rapid && rapidFeed && feedAfter)
        WriteRapidFeedrate();
    if (!rapid && feedWords && feedAfter)
        WriteFeedrate();
    if (spindleWords && spindleAfter)
        WriteSpindlespeed();
    WriteNewLine();
}

// The slope of the descent decides. With a plunge factor of 0.5, going down 1 over 1 sideways
// (slope -1) gives 0.5, and down 1 over 4 (-0.25) gives 0.7; with 0.9 the shallow case is capped
// at 1.
double File_NCProgram::GetFeedFactor(const CUTTERMOVEMENT& m) const
{
    const double p = plungeFactor_;
    if (p == 1.0 || (m.moveType & kMoveNoPlungeRate) != 0)
        return m.feedFactor;
    const double x0 = last_.x, y0 = last_.y, z0 = last_.z;
    double s;
    // The last case has no sideways distance to divide by; its -3 merely has to lie below kShallow
    // so that a vertical plunge takes the full reduction.
    if (m.x != x0 && m.y != y0)
        s = (m.z - z0) / std::sqrt((x0 - m.x) * (x0 - m.x) + (y0 - m.y) * (y0 - m.y));
    else if (m.x != x0)
        s = (m.z - z0) / std::fabs(x0 - m.x);
    else if (m.y != y0)
        s = (m.z - z0) / std::fabs(y0 - m.y);
    else
        s = m.z < z0 ? -3.0 : 0.0;
    if (s >= 0.0)
        return m.feedFactor;
    // tan(-30 degrees): a shallower descent is slowed less.
    constexpr double kShallow = -0.57735026918962576;
    const double q = s > kShallow ? std::min(p + 0.2, 1.0) : p;
    return m.feedFactor * q;
}

bool File_NCProgram::CanSkipMovement(std::int64_t i, std::int64_t w)
{
    // w is the last written movement, i the candidate and i + 1 its successor. The first and the
    // last two are kept: of 10 movements, only 1 to 7 can go.
    if (i <= 0 || i >= movementCount_ - 2)
        return false;
    const CUTTERMOVEMENT* moves[3] = {&GetMovement(w), &GetMovement(i), &GetMovement(i + 1)};
    if (moves[0]->moveType != moves[1]->moveType || moves[1]->moveType != moves[2]->moveType)
        return false;
    // The texts the machine would get: feed, x, y, z of P, Q and R; each
    // word holds three values at most, so all twelve texts stay valid.
    std::string_view text[3][4];
    for (int k = 0; k < 3; ++k) {
        const CUTTERMOVEMENT& m = *moves[k];
        text[k][0] = FormatFeed(GetFeedFactor(m) * operationFeedrate_);
        text[k][1] = Format(kWordX, m.x + offsets_[0]);
        text[k][2] = Format(kWordY, m.y + offsets_[1]);
        text[k][3] = Format(kWordZ, m.z + offsets_[2]);
    }
    const auto same = [&](int a, int b, int word) { return text[a][word] == text[b][word]; };
    // Texts are compared, not values: a difference below the printed decimals would not reach the
    // machine, so a movement that prints like the last written one is dropped.
    if (same(0, 1, 0) && same(0, 1, 1) && same(0, 1, 2) && same(0, 1, 3))
        return true;
    // A change of feedrate has to happen at its place, so the movement stays.
    if (!same(0, 1, 0) || !same(1, 2, 0))
        return false;
    const char decimal = pp_->GetDecimalCharacter();
    const auto number = [&](int k, int word) {
        std::string t(text[k][word]);
        if (const std::size_t at = t.find(decimal); decimal != '.' && at != std::string::npos)
            t[at] = '.';
        return ParseDouble(t);
    };
    // Two axes stand still and the third runs one way, so Q lies on the line from P to R: x of 0,
    // 5, 10 drops the 5, while 0, 10, 5 keeps the 10, where the direction turns.
    const auto equalAndMonotonic = [&](int equal1, int equal2, int run) {
        if (!(same(0, 1, equal1) && same(1, 2, equal1) && same(0, 1, equal2) && same(1, 2, equal2)))
            return false;
        const double p = number(0, run), q = number(1, run), r = number(2, run);
        return (p >= q && q >= r) || (p <= q && q <= r);
    };
    return equalAndMonotonic(1, 2, 3) || equalAndMonotonic(2, 3, 1) || equalAndMonotonic(1, 3, 2);
}

void File_NCProgram::UnwrapAngle(std::int64_t i)
{
    if (i <= 0)
        return;
    const NCJobOperation& op = *writing_;
    const double before = GetMovement(i - 1).y;
    const double now = GetMovement(i).y;
    const bool upwards = (op.direction == 2 && op.strategy == 1) || (op.direction == 1 && op.strategy == 11);
    const bool downwards = (op.direction == 1 && op.strategy == 1) || (op.direction == 2 && op.strategy == 11);
    // Angles 350, 360, 0, 10 going up: the step from 360 to 0 adds 360, and the output runs 350,
    // 360, 360, 370. Calling this twice for the same i would add the turn twice.
    if (upwards && before == 360.0 && now == 0.0)
        angleUnwrap_ += 360.0;
    else if (downwards && before == 0.0 && now == 360.0)
        angleUnwrap_ -= 360.0;
}

// Returns true once something has been written, or else the value passed in; Generate uses that to
// decide whether the first movement must be forced.
bool File_NCProgram::WriteStepMoves(const NCJobOperation& op, const NCJobStep& step, bool written)
{
    if (step.flags == 0 && step.userDefined.empty() && step.userDefined2.empty())
        return written;
    const PostProcessor& pp = *pp_;
    if (!step.userDefined.empty()) {
        WriteLineNumber();
        WriteText(step.userDefined);
        WriteNewLine();
        written = true;
    }
    if (step.flags != 0 && pp.HasXYZValueStartCommands()) {
        const int placement = pp.GetFeedratePlacement();
        // lineOpen says that the feedrate has begun a line which the first move is to finish; that
        // move then writes no line number of its own.
        bool lineOpen = false;
        if (pp.GetFeedrateToBeUsed() && placement != 2 && !feedWritten_) {
            WriteLineNumber();
            WriteFeedrate();
            if (placement == 0)
                WriteNewLine();
            else
                lineOpen = true;
        }
        struct Move {
            int flag;
            int axis;
            double value;
        };
        // The flags are bits, and the moves run in table order: flags 5 gives z first and then x,
        // each on its own line.
        const Move moves[4] = {{1, 2, step.zMovement}, {2, 1, step.yMovement}, {4, 0, step.xMovement},
                               {8, 3, step.angle}};
        bool first = true;
        for (const Move& move : moves) {
            if ((step.flags & move.flag) == 0)
                continue;
            if (move.axis == 3 && !(op.machine && op.machine->HasRotationAxis()))
                continue;
            if (!first)
                WriteNewLine();
            if (!(first && lineOpen))
                WriteLineNumber();
            WriteText(pp.GetMovementStartCommand());
            // Step values are machine coordinates: no offsets, no unwrapping.
            WriteAxis(move.axis, move.value, false);
            WriteText(pp.GetMovementEndCommand());
            if (pp.GetFeedrateToBeUsed() && placement == 2 && !feedWritten_)
                WriteFeedrate();
            if (pp.GetSpindlespeedToBeUsed() && pp.GetSpindlespeedPlacement() == 1 && !spindleWritten_)
                WriteSpindlespeed();
            first = false;
            written = true;
        }
        // Line ends are written before the following move, so the last line is closed here, as is
        // a feedrate line when no move came after it.
        if (!first || lineOpen)
            WriteNewLine();
    }
    if (!step.userDefined2.empty()) {
        WriteLineNumber();
        WriteText(step.userDefined2);
        WriteNewLine();
        return true;
    }
    return written;
}

} // namespace kx
