#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/ToolBase.h"

namespace kx {

class Observer_Library_PostProcessor;
class File_PostProcessor;

// Axis index of the coordinate settings.
enum PostProcessorAxis : int { Axis_X = 0, Axis_Y = 1, Axis_Z = 2, Axis_A = 3 };

// Field widths and decimals accepted for every NC number; the postprocessor
// editor enforces the same ranges, and the formatting clamps to them so that
// a hand-edited file cannot ask for an absurd number text.
inline constexpr int kMaxNumberPositions = 12;
inline constexpr int kMaxNumberDecimals = 10;

// One NC dialect: the command texts around the program, movements, numbers,
// feed rates, spindle speeds and tool changes, line numbering and line ends,
// and the formatting of every number that reaches an NC program. Coordinates
// are millimetres and angles degrees; feed rates are already in the feed unit
// (DistanceUnit per TimeUnit) and only get the feed factor.
class PostProcessor : public ToolBase {
public:
    PostProcessor();
    ~PostProcessor() override = default;

    // Defaults of a new postprocessor, command lists emptied; marks it
    // modified.
    void SetDefaults();

    // "General"
    bool GetUseMaximumOutputFilesize() const { return fields_.UseMaximumOutputFilesize; }
    std::int32_t GetMaximumOutputFilesize() const { return fields_.MaximumOutputFilesize; }
    // The NC files' extension, "*" when none is set.
    std::string GetOutputFileExtension() const;
    const std::array<std::int32_t, 4>& GetNewLineValues() const { return fields_.NewLineValues; }
    char GetDecimalCharacter() const { return fields_.DecimalCharacter; }

    // "General Line Numbering"
    bool GetLineNumberingToBeUsed() const { return fields_.LineNumberingToBeUsed; }
    std::int32_t GetLineToStartAt() const { return fields_.LineToStartAt; }
    const std::string& GetLineNumberingStartCommand() const { return fields_.LineNumberingStartCommand; }
    const std::string& GetLineNumberingEndCommand() const { return fields_.LineNumberingEndCommand; }
    std::int32_t GetLineNumberingStartValue() const { return fields_.LineNumberingStartValue; }
    std::int32_t GetLineNumberingIncrement() const { return fields_.LineNumberingIncrement; }

    // "Movement"
    const std::string& GetMovementStartCommand() const { return fields_.MovementStartCommand; }
    const std::string& GetMovementEndCommand() const { return fields_.MovementEndCommand; }
    bool GetUseCommandOnlyForFirstMovement() const { return fields_.UseCommandOnlyForFirstMovement; }

    // "Rapid Movement"
    std::int32_t GetRapidMovementMethod() const { return fields_.RapidMovementMethod; }
    const std::string& GetRapidMovementStartCommand() const { return fields_.RapidMovementStartCommand; }
    bool GetRapidUseCommandOnlyForFirst() const { return fields_.RapidUseCommandOnlyForFirst; }

    // "Movement Coordinates"
    const std::string& GetXValueStartCommand() const { return fields_.Axis[Axis_X].ValueStartCommand; }
    const std::string& GetYValueStartCommand() const { return fields_.Axis[Axis_Y].ValueStartCommand; }
    const std::string& GetZValueStartCommand() const { return fields_.Axis[Axis_Z].ValueStartCommand; }
    const std::string& GetAValueStartCommand() const { return fields_.Axis[Axis_A].ValueStartCommand; }
    const std::string& GetXValueEndCommand() const { return fields_.Axis[Axis_X].ValueEndCommand; }
    const std::string& GetYValueEndCommand() const { return fields_.Axis[Axis_Y].ValueEndCommand; }
    const std::string& GetZValueEndCommand() const { return fields_.Axis[Axis_Z].ValueEndCommand; }
    const std::string& GetAValueEndCommand() const { return fields_.Axis[Axis_A].ValueEndCommand; }
    std::int32_t GetNumberOfXPositions() const { return fields_.Axis[Axis_X].NumberOfPositions; }
    std::int32_t GetNumberOfYPositions() const { return fields_.Axis[Axis_Y].NumberOfPositions; }
    std::int32_t GetNumberOfZPositions() const { return fields_.Axis[Axis_Z].NumberOfPositions; }
    std::int32_t GetNumberOfAPositions() const { return fields_.Axis[Axis_A].NumberOfPositions; }
    std::int32_t GetNumberOfXDecimals() const { return fields_.Axis[Axis_X].NumberOfDecimals; }
    std::int32_t GetNumberOfYDecimals() const { return fields_.Axis[Axis_Y].NumberOfDecimals; }
    std::int32_t GetNumberOfZDecimals() const { return fields_.Axis[Axis_Z].NumberOfDecimals; }
    std::int32_t GetNumberOfADecimals() const { return fields_.Axis[Axis_A].NumberOfDecimals; }
    double GetXFactor() const { return fields_.Axis[Axis_X].Factor; }
    double GetYFactor() const { return fields_.Axis[Axis_Y].Factor; }
    double GetZFactor() const { return fields_.Axis[Axis_Z].Factor; }
    double GetAFactor() const { return fields_.Axis[Axis_A].Factor; }
    bool GetCoordinatesWriteOnlyIfChanged() const { return fields_.CoordinatesWriteOnlyIfChanged; }
    bool GetSignAlways() const { return fields_.SignAlways; }
    bool GetSkipTrailingZeros() const { return fields_.SkipTrailingZeros; }
    std::int32_t GetOrder() const { return fields_.Order; }
    std::int32_t GetUnit() const { return fields_.Unit; }
    std::int32_t GetAngleUnit() const { return fields_.AngleUnit; }

    // "Feedrate"
    bool GetFeedrateToBeUsed() const { return fields_.FeedrateToBeUsed; }
    bool GetFeedrateWriteOnlyIfChanged() const { return fields_.FeedrateWriteOnlyIfChanged; }
    const std::string& GetFeedrateStartCommand() const { return fields_.FeedrateStartCommand; }
    const std::string& GetFeedrateEndCommand() const { return fields_.FeedrateEndCommand; }
    std::int32_t GetFeedrateNumberOfPositions() const { return fields_.FeedrateNumberOfPositions; }
    std::int32_t GetFeedrateNumberOfDecimals() const { return fields_.FeedrateNumberOfDecimals; }
    double GetFeedrateFactor() const { return fields_.FeedrateFactor; }
    std::int32_t GetFeedratePlacement() const { return fields_.FeedratePlacement; }
    std::int32_t GetFeedrateDistanceUnit() const { return fields_.FeedrateDistanceUnit; }
    std::int32_t GetFeedrateTimeUnit() const { return fields_.FeedrateTimeUnit; }

    // "Spindlespeed"
    bool GetSpindlespeedToBeUsed() const { return fields_.SpindlespeedToBeUsed; }
    const std::string& GetSpindlespeedStartCommand() const { return fields_.SpindlespeedStartCommand; }
    const std::string& GetSpindlespeedEndCommand() const { return fields_.SpindlespeedEndCommand; }
    std::int32_t GetSpindlespeedNumberOfPositions() const { return fields_.SpindlespeedNumberOfPositions; }
    std::int32_t GetSpindlespeedNumberOfDecimals() const { return fields_.SpindlespeedNumberOfDecimals; }
    double GetSpindlespeedFactor() const { return fields_.SpindlespeedFactor; }
    std::int32_t GetSpindlespeedPlacement() const { return fields_.SpindlespeedPlacement; }

    // "Tool Change"
    std::int32_t GetToolChangeMethod() const { return fields_.ToolChangeMethod; }
    const std::string& GetToolChangeStartCommand() const { return fields_.ToolChangeStartCommand; }
    bool GetUseFirstToolChangeNumber() const { return fields_.UseFirstToolChangeNumber; }
    const std::string& GetToolChangeEndCommand() const { return fields_.ToolChangeEndCommand; }
    bool GetUseExtraCommandline() const { return fields_.UseExtraCommandline; }
    const std::string& GetExtraStartCommand() const { return fields_.ExtraStartCommand; }
    bool GetUseSecondToolChangeNumber() const { return fields_.UseSecondToolChangeNumber; }
    const std::string& GetExtraEndCommand() const { return fields_.ExtraEndCommand; }
    bool GetUseThirdCommandline() const { return fields_.UseThirdCommandline; }
    const std::string& GetThirdStartCommand() const { return fields_.ThirdStartCommand; }
    bool GetUseThirdToolChangeNumber() const { return fields_.UseThirdToolChangeNumber; }
    const std::string& GetThirdEndCommand() const { return fields_.ThirdEndCommand; }
    const std::string& GetPauseCommand() const { return fields_.PauseCommand; }

    // Page setters of the postprocessor editor: when any argument differs
    // from the stored value (texts case-sensitively, doubles exactly), all of
    // them are stored and the postprocessor is marked modified. A text (or
    // decimal character) holding a line break or a zero character refuses
    // the whole page: false, nothing changes.
    bool SetGeneral(bool useMaximumSize, int maximumSizeKB, const std::string& extension, int newLine1,
                    int newLine2, int newLine3, int newLine4, char decimalCharacter);
    bool SetLineNumbering(bool use, int lineToStartAt, const std::string& startCommand,
                          const std::string& endCommand, int startValue, int increment);
    bool SetMovementCommands(const std::string& startCommand, const std::string& endCommand,
                             bool onlyForFirstMovement);
    bool SetRapidMovement(int method, const std::string& startCommand, bool onlyForFirst);
    // axis 0 X, 1 Y, 2 Z, 3 A; any other axis changes nothing.
    bool SetAxisFormat(int axis, const std::string& startCommand, const std::string& endCommand, int positions,
                       int decimals, double factor);
    void SetCoordinateOptions(bool writeOnlyIfChanged, bool signAlways, bool skipTrailingZeros, int order,
                              int unit, int angleUnit);
    bool SetFeedrateSettings(bool use, bool writeOnlyIfChanged, const std::string& startCommand,
                             const std::string& endCommand, int positions, int decimals, double factor,
                             int placement, int distanceUnit, int timeUnit);
    bool SetSpindlespeedSettings(bool use, const std::string& startCommand, const std::string& endCommand,
                                 int positions, int decimals, double factor, int placement);
    bool SetToolChange(int method, const std::string& startCommand, bool useFirstNumber,
                       const std::string& endCommand, bool useExtraLine, const std::string& extraStartCommand,
                       bool useSecondNumber, const std::string& extraEndCommand, bool useThirdLine,
                       const std::string& thirdStartCommand, bool useThirdNumber,
                       const std::string& thirdEndCommand, const std::string& pauseCommand);

    // Program start and end blocks. An index outside the list throws
    // std::invalid_argument; a text holding a line break or a zero
    // character is refused (false, nothing changes).
    bool AddStartCommand(const std::string& text);
    bool AddEndCommand(const std::string& text);
    void ClearStartCommands();
    void ClearEndCommands();
    bool SetStartCommand(int index, const std::string& text);
    bool SetEndCommand(int index, const std::string& text);
    const std::string& GetStartCommand(int index) const;
    const std::string& GetEndCommand(int index) const;
    int GetNumberOfStartCommands() const { return static_cast<int>(fields_.StartCommands.size()); }
    int GetNumberOfEndCommands() const { return static_cast<int>(fields_.EndCommands.size()); }

    // True when X, Y and Z all have an address text.
    bool HasXYZValueStartCommands() const;
    // 1/25.4 for inch output, else 1.
    double GetUnitFactor() const;
    // PI/180 for radian output, else 1.
    double GetAngleFactor() const;
    // Decimals with which a feed rate in that unit is shown; both -1 mean this
    // postprocessor's own units, one of them -1 alone gives 0.
    int GetFeedrateDecimals(int distanceUnit, int timeUnit) const;

    // NC number text, zero-terminated, written into buffer (size bytes). The
    // text is the "C"-locale fixed-point form (never an exponent) with the
    // field width, decimals, sign, trailing-zero and decimal-character rules
    // of this postprocessor. Returns buffer; when the whole text does not fit
    // (or the value is not finite) it returns nullptr and buffer holds an
    // empty text, so a cut-off number never reaches a machine.
    char* FormatX(double value, char* buffer, std::size_t size) const;
    char* FormatY(double value, char* buffer, std::size_t size) const;
    char* FormatZ(double value, char* buffer, std::size_t size) const;
    // An angle in degrees.
    char* FormatA(double value, char* buffer, std::size_t size) const;
    // A feed rate in this postprocessor's feed unit.
    char* FormatFeedrate(double value, char* buffer, std::size_t size) const;
    // A spindle speed in revolutions per minute.
    char* FormatSpindlespeed(int value, char* buffer, std::size_t size) const;

    // Copies name, command lists and settings, not the observers.
    void CopyFrom(const PostProcessor& other);

    void AddObserver(Observer_Library_PostProcessor* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer_Library_PostProcessor* observer) { RemoveObserverFrom(observers_, observer); }
    // One observer (a part of the open project, through its machine) that
    // uses this postprocessor is enough.
    bool IsUsedInProject();
    // One observer that names it in its file (a part's machine), or one
    // machine of the machine library that uses it, is enough; else false.
    bool HasReferences();

private:
    // Replaces line index of a command list (see SetStartCommand).
    bool ReplaceCommand(std::vector<std::string>& list, int index, const std::string& text);
    // The postprocessor file stores what it reads directly.
    friend class File_PostProcessor;

    struct AxisFormat {
        std::string ValueStartCommand;
        std::string ValueEndCommand;
        std::int32_t NumberOfPositions = 1;
        std::int32_t NumberOfDecimals = 0;
        double Factor = 1.0;
        bool operator==(const AxisFormat&) const = default;
    };

    // Every setting with its default; SetDefaults assigns a fresh one.
    struct Fields {
        std::vector<std::string> StartCommands;
        std::vector<std::string> EndCommands;

        bool UseMaximumOutputFilesize = false;
        std::int32_t MaximumOutputFilesize = 1;
        std::string OutputFileExtension = "MIL";
        std::array<std::int32_t, 4> NewLineValues{13, 10, 0, 0};
        char DecimalCharacter = '.';

        bool LineNumberingToBeUsed = false;
        std::int32_t LineToStartAt = 1;
        std::string LineNumberingStartCommand;
        std::string LineNumberingEndCommand;
        std::int32_t LineNumberingStartValue = 0;
        std::int32_t LineNumberingIncrement = 1;

        std::string MovementStartCommand;
        std::string MovementEndCommand;
        bool UseCommandOnlyForFirstMovement = false;

        std::int32_t RapidMovementMethod = 1;
        std::string RapidMovementStartCommand;
        bool RapidUseCommandOnlyForFirst = false;

        std::array<AxisFormat, 4> Axis;
        bool CoordinatesWriteOnlyIfChanged = false;
        bool SignAlways = false;
        bool SkipTrailingZeros = false;
        std::int32_t Order = 0;
        std::int32_t Unit = 0;
        std::int32_t AngleUnit = 0;

        bool FeedrateToBeUsed = true;
        bool FeedrateWriteOnlyIfChanged = true;
        std::string FeedrateStartCommand;
        std::string FeedrateEndCommand;
        std::int32_t FeedrateNumberOfPositions = 1;
        std::int32_t FeedrateNumberOfDecimals = 0;
        double FeedrateFactor = 1.0;
        std::int32_t FeedratePlacement = 1;
        std::int32_t FeedrateDistanceUnit = 0;
        std::int32_t FeedrateTimeUnit = 0;

        bool SpindlespeedToBeUsed = true;
        std::string SpindlespeedStartCommand;
        std::string SpindlespeedEndCommand;
        std::int32_t SpindlespeedNumberOfPositions = 1;
        std::int32_t SpindlespeedNumberOfDecimals = 0;
        double SpindlespeedFactor = 1.0;
        std::int32_t SpindlespeedPlacement = 1;

        std::int32_t ToolChangeMethod = 2;
        std::string ToolChangeStartCommand;
        bool UseFirstToolChangeNumber = true;
        std::string ToolChangeEndCommand;
        bool UseExtraCommandline = false;
        std::string ExtraStartCommand;
        bool UseSecondToolChangeNumber = true;
        std::string ExtraEndCommand;
        bool UseThirdCommandline = false;
        std::string ThirdStartCommand;
        bool UseThirdToolChangeNumber = false;
        std::string ThirdEndCommand;
        std::string PauseCommand;
    };

    char* FormatCoordinate(const AxisFormat& axis, double unitFactor, double value, char* buffer,
                           std::size_t size) const;

    std::vector<Observer_Library_PostProcessor*> observers_;
    Fields fields_;
};

} // namespace kx
