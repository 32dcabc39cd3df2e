#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calc/Toolpath23D_Base.h"
#include "common/FileBase.h"
#include "model/OperationChainLink.h"
#include "platform/SerialPort.h"

namespace kx {

class Cutter;
class IProgressObserver;
class MillingMachine;
class NCProgramList;
class Operation_Base;
class Part;
class PostProcessor;
class RawPrintJob;

// The NC steps written before and after an operation: a command text, the
// machine moves selected by flags (1 Z, 2 Y, 4 X, 8 angle) and a second text.
struct NCJobStep {
    std::string userDefined;
    int flags = 0;
    double zMovement = 0.0;
    double yMovement = 0.0;
    double xMovement = 0.0;
    double angle = 0.0;
    std::string userDefined2;
};

// One operation of an NC job, as the writer reads it: taken from the part's
// operations (or a chain) when the job starts. The movement list is read
// through its accessors only.
struct NCJobOperation {
    Part* part = nullptr;                 // for the NC program list
    Operation_Base* operation = nullptr;  // for the NC program list and the check slots
    std::string name;
    // Whether its drawing in the writer's view is shown: a hidden operation
    // is skipped outside chain mode and never ends a file's run.
    bool visible = true;
    const Cutter* cutter = nullptr;
    const MillingMachine* machine = nullptr; // the machine of the operation's part
    const Toolpath23D_Base* toolpath = nullptr;
    double feedrate = 0.0;     // in the postprocessor's feed unit
    double plungeRate = 100.0; // percent of the feed rate on a descent
    int spindlespeed = 0;
    double ncOffsetX = 0.0, ncOffsetY = 0.0, ncOffsetZ = 0.0, ncOffsetA = 0.0;
    bool uses5thAxis = false; // of the operation's part
    bool is3D = true;         // a 3D operation (not 2D, not bitmap): its tilt angle counts
    double tiltAngle = 0.0;
    // A full-circle rotary parallel operation: its A values keep counting
    // through whole turns; with its direction and strategy code.
    bool fullCircleRotary = false;
    int direction = 0;
    int strategy = 0;
    double freeMovementHeight = 0.0; // the height of the retract before a size split
    NCJobStep preStep;
    NCJobStep postStep;
    bool chainStart = false; // the first operation of its chain
};

// Where device output goes, from the preferences: the device name ("Use
// printer driver" or a serial port), the printer and the port's settings.
struct NCOutputDevice {
    std::string deviceName;
    std::string printerName;
    SerialSettings serial;
    SerialPortPaths comPaths = kDefaultSerialPortPaths;
};

// Writes the movement lists of a job's operations as NC programs through a
// postprocessor: tool changes, new programs for new tools or tilt angles,
// size splits with numbered file names, pre and post steps, progress and
// cancel. The text goes to a file, a serial port or a raw print job, byte
// for byte as the postprocessor spells it; every file closed (unless sent)
// is entered in the project's NC program list.
class File_NCProgram : public FileBase {
public:
    // Result codes of a job.
    enum Result : int {
        kWritten = 0,
        kCancelled = 1,
        kFileError = 4,
        kDuplicateToolNumber = 133,
        kToolNumberTooLarge = 134,
        kDeviceError = 139,
        // No operation of the job has a movement: no program is made.
        kNoMovements = 140,
        // A number did not fit its field; the writer has said so.
        kNumberNotWritten = 141,
        // A file of the job would have replaced one the job is made from.
        kReplacesInput = 142,
    };

    // The device name that sends to the printer instead of a serial port.
    static constexpr const char* kPrinterDevice = "Use printer driver";

    // The two operations of the last 133 or 134 result, for its message;
    // every writer clears them when it is made.
    static Operation_Base* s_FirstCheckOperation;
    static Operation_Base* s_SecondCheckOperation;

    // The files the writer names itself (the further files of a program
    // split by size, tool or tilt, and the first one renamed for its
    // operations) replace a symbolic link at their place; the file of path
    // is written where a link leads, as its namer may mean, unless
    // namedByProgram says the program chose that name too.
    File_NCProgram(std::string path, bool send, bool toDevice, bool namedByProgram = false);
    ~File_NCProgram() override;

    // The list that gets every closed file (none: no entries) and the
    // device of device output.
    void SetProgramList(NCProgramList* list) { programList_ = list; }
    void SetOutputDevice(NCOutputDevice device) { device_ = std::move(device); }
    // After a kDeviceError: the device that failed (the printer's or the
    // port's name) and the system's reason, for the user.
    const std::string& GetFailedDevice() const
    {
        return output_ == Output::Printer ? device_.printerName : device_.deviceName;
    }
    const std::string& GetDeviceFailure() const { return deviceFailure_; }
    // The files the job is made from (a part's job: its project's input
    // files). No file of the job is written over one of them, whatever name
    // or link reaches it: the writer stops with kReplacesInput.
    void SetInputFiles(std::vector<std::string> files) { inputs_ = std::move(files); }
    // Whether the file of path would replace one of the input files; the
    // user is told which, and GetKeptInput names it. Checked before the
    // user is asked whether to replace a file, so that nobody is asked
    // about a write that is then refused.
    bool ReplacesInput();
    // After a kReplacesInput: the file that was kept.
    const std::string& GetKeptInput() const { return keptInput_; }

    // Writes the job: the operations in writing order (a part's operations,
    // or chains one after the other in chain mode) with the postprocessor
    // and rapid feed rate of the machine the job starts with. Checks the
    // tool numbers first (tool change by command): 133 or 134 before
    // anything is opened.
    int Write(const std::vector<NCJobOperation>& operations, const MillingMachine& machine, bool chainMode,
              IProgressObserver* observer);

    // Writes the NC program of the part's operations whose drawings are
    // visible in the view, or in chain mode every chain: the chain of the
    // given operation first, then the chains of the part's visible chained
    // operations in their order. The device comes from the preferences and
    // the written files go to the project's NC program list.
    int Write(Part* part, int view, IProgressObserver* observer, bool wholeChain, Operation_Base* chainOperation);

    // The files no program written for the part's project may replace:
    // what the project reads, every machine, cutter and postprocessor file
    // of the drivers folder, and what the run reads besides (RunInputPaths).
    static std::vector<std::string> InputFilesOf(const Part& part);

    // The job of such a write, in writing order.
    static std::vector<NCJobOperation> BuildJob(Part& part, int view, bool wholeChain,
                                                Operation_Base* chainOperation);
    static NCJobOperation MakeJobOperation(Operation_Base& operation, int view);
    static NCJobStep MakeJobStep(const OperationStep& step);

    bool IsIncomplete() const { return incomplete_; }

private:
    class NumberError;
    class DeviceError;
    enum class Output { File, Serial, Printer };

    int CheckToolNumbers(const MillingMachine& machine);
    int Generate();
    void PrepareOutput();
    bool BeginOperation(int index);
    bool CanShareFile(int a, int b) const;
    bool FindRunEnd(int& last) const;
    void SetChainFileName(int number, int first, int last);
    void SetSplitFileName(int number);
    int StartNewProgram(int index);
    int SplitFile(const NCJobOperation& op, std::int64_t i);
    const CUTTERMOVEMENT& GetMovement(std::int64_t index) const;
    bool ReportProgress(std::int64_t processed, bool force);

    // Output devices.
    bool OpenOutput();
    // The result of an OpenOutput that failed.
    int OutputFailure() const;
    int BeginOutput();
    void AnnounceOutput();
    void WriteText(std::string_view text);
    void WriteNewLine();
    void CloseOutput();
    bool AbortOutput();
    void EndDevice(bool submit);
    void ListFile();

    // Lines and words.
    void SetAxisOrder();
    bool IsLineNumbering() const;
    // The digits of the current line number, in buffer.
    std::string_view LineNumberDigits(char (&buffer)[24]) const;
    std::string LineNumberText() const;
    void WriteLineNumber();
    void AdvanceLineNumber(int n);
    // Writes a command with its placeholders filled: a new line (with the
    // next line number) and the value.
    void WriteCommand(std::string_view command, std::string_view value);
    std::string FillCommand(std::string_view command, std::string_view value);
    void WriteStartBlock();
    void WriteEndBlockAndClose();
    void WriteToolChange(int number);
    void WritePause();
    void SetFeedrate(double feedrate);
    void SetSpindlespeed(int speed);
    void WriteFeedrate();
    void WriteRapidFeedrate();
    void WriteSpindlespeed();
    void WriteSpindleLine();
    void WriteAxis(int axis, double value, bool addOffset);
    void WriteMovement(const NCJobOperation& op, const CUTTERMOVEMENT& m, bool forced);
    double GetFeedFactor(const CUTTERMOVEMENT& m) const;
    bool CanSkipMovement(std::int64_t i, std::int64_t w);
    void UnwrapAngle(std::int64_t i);
    bool WriteStepMoves(const NCJobOperation& op, const NCJobStep& step, bool written);

    using FormatDouble = char* (PostProcessor::*)(double, char*, std::size_t) const;
    // The words whose numbers the postprocessor prints.
    enum Word : int { kWordX = 0, kWordY = 1, kWordZ = 2, kWordA = 3, kWordFeed = 4, kWordCount = 5 };
    // A postprocessor number; a value that does not fit the text or is not
    // finite throws NumberError. The text stays valid until kMemoSize - 1
    // other values of the word are asked for.
    std::string_view Format(Word word, double value);
    std::string_view FormatFeed(double feedrate) { return Format(kWordFeed, feedrate); }

    // The job.
    std::string title_;
    std::string namedPath_; // the path as given, while a link there is followed
    bool send_;
    bool toDevice_;
    NCProgramList* programList_ = nullptr;
    NCOutputDevice device_;
    const std::vector<NCJobOperation>* ops_ = nullptr;
    std::vector<NCJobOperation> partJob_; // the job built from a part
    bool chainMode_ = false;
    const PostProcessor* pp_ = nullptr;
    IProgressObserver* observer_ = nullptr;
    double percentage_ = 0.0;
    int firstOperation_ = -1;
    std::int64_t totalMovements_ = 0;
    std::int64_t lastReported_ = -1;
    int lastPercent_ = -1;
    int current_ = -1; // the operation being processed
    int fileNumber_ = 0;
    bool incomplete_ = false;
    std::string nameSuffix_;
    const Cutter* currentCutter_ = nullptr;
    const Cutter* previousCutter_ = nullptr;
    double tiltAngle_ = 0.0;
    double previousTiltAngle_ = 0.0;

    // The output.
    Output output_ = Output::File;
    SerialPort serial_;
    std::unique_ptr<RawPrintJob> printJob_;
    std::string deviceFailure_;
    std::vector<std::string> inputs_;
    std::string keptInput_;

    // The line state.
    std::string newLine_;
    double rapidFeedrate_ = 0.0;
    const MillingMachine* jobMachine_ = nullptr; // the machine the job starts with
    const MillingMachine* machine_ = nullptr;    // of the operation being written
    int normalOrder_[3] = {0, 1, 2}; // axis indexes 0 X, 1 Y, 2 Z, 3 A
    int rotaryOrder_[3] = {0, 2, 3};
    int lineCount_ = 1;
    // Past the int range on a long program with a large increment.
    std::int64_t lineNumber_ = 0;
    char valueText_[256] = {};
    // The texts of the last values of each word: a movement is compared
    // with its neighbours (each printed) before it is written, and is one
    // of the neighbours of the next two movements. A new value replaces
    // the text asked for longest ago.
    static constexpr int kMemoSize = 4;
    struct NumberText {
        std::uint64_t bits = 0;
        std::uint64_t asked = 0; // when last asked for; 0 unused
        std::uint16_t length = 0;
        char text[256];
    };
    NumberText memo_[kWordCount][kMemoSize];
    std::uint64_t memoClock_ = 0;
    double operationFeedrate_ = 0.0;
    double currentFeedrate_ = 0.0;
    bool feedWritten_ = false;
    int currentSpindlespeed_ = 0;
    bool spindleWritten_ = false;
    double plungeFactor_ = 1.0;
    double offsets_[4] = {0.0, 0.0, 0.0, 0.0};
    CUTTERMOVEMENT last_{};
    double angleUnwrap_ = 0.0;
    bool fullCircleRotary_ = false;
    const NCJobOperation* writing_ = nullptr;
    std::int64_t movementCount_ = 0;
};

} // namespace kx
