/*
 * Holds the settings that decide how numbers and commands are written for a machine, and turns
 * values into that text. Setters that take text check it first and then store their whole group,
 * so a refused call changes nothing. Formatting scales a value, prints it into a bounded local
 * buffer, adjusts it there and copies it to the caller only if it fits whole; otherwise the caller
 * gets null. The same fields_ feed both sides, so a changed setting takes effect with the next
 * formatted number. Questions about use go to the observers and to the library.
 */
#include "model/PostProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "geometry/Point3D.h"
#include "model/Library_PostProcessor.h"
#include "model/Observers.h"

namespace kx {

namespace {

// String id of the name of a new postprocessor.
constexpr unsigned kNamelessPostProcessorText = 556;

// Room for any finite double in fixed notation: 309 integer digits, sign,
// point, the most decimals and the widest field.
constexpr std::size_t kNumberRoom = 309 + 2 + kMaxNumberDecimals + kMaxNumberPositions + 8;

// text is zero-terminated at length once PrintFixed has succeeded; before that it is
// uninitialised. Whoever shortens the text must update both, because Deliver copies by length
// while the search for the point runs to the terminator.
struct NcText {
    char text[kNumberRoom];
    std::size_t length = 0;
};

// value in "C"-locale fixed notation with the given decimals, a sign on
// positive values when forceSign, right-aligned in width with blanks: the
// text that printf's "%W.Df" or "%+W.Df" gives, without ever meeting the
// process locale. Widths and decimals beyond the editor's ranges are clamped
// so that the text stays bounded. False for NaN and infinities, which are no
// position a machine can go to.
bool PrintFixed(double value, int width, int decimals, bool forceSign, NcText& out)
{
    if (!std::isfinite(value))
        return false;
    width = std::clamp(width, 0, kMaxNumberPositions);
    decimals = std::clamp(decimals, 0, kMaxNumberDecimals);

    char digits[kNumberRoom];
    char* start = digits + 1; // leaves room for a forced '+'
    const auto result = FixedToChars(start, digits + sizeof digits, value, decimals);
    if (result.ec != std::errc())
        return false;
    // The test looks at the printed sign, not at the value, so a small negative number printed as
    // "-0.000" does not get a plus in front of its minus. Zero and positive numbers do get one.
    if (forceSign && *start != '-')
        *--start = '+';
    const std::size_t length = static_cast<std::size_t>(result.ptr - start);

    // width is a minimum and never cuts: "-1.50" in width 8 gets 3 blanks in front, while a number
    // longer than width is written in full.
    const std::size_t padding = length < static_cast<std::size_t>(width) ? width - length : 0;
    std::memset(out.text, ' ', padding);
    std::memcpy(out.text + padding, start, length);
    out.length = padding + length;
    out.text[out.length] = '\0';
    return true;
}

// The decimal point becomes the postprocessor's character. A missing
// character (a file with an empty value) keeps the point: dropping it would
// join the decimals to the integer digits and move the machine elsewhere.
void ApplyDecimalCharacter(NcText& number, char decimalCharacter)
{
    if (decimalCharacter == '\0')
        return;
    // A number printed without decimals has no point and passes unchanged.
    if (char* point = std::strchr(number.text, '.'))
        *point = decimalCharacter;
}

// Copies the finished text into the caller's buffer, or leaves an empty text
// there when it does not fit whole.
char* Deliver(const NcText& number, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return nullptr;
    // The extra byte is for the terminator, so "12.500" needs a buffer of 7. A shortened number is
    // never delivered, because "120" cut to "12" would still read as a valid position.
    if (number.length + 1 > size) {
        buffer[0] = '\0';
        return nullptr;
    }
    std::memcpy(buffer, number.text, number.length + 1);
    return buffer;
}

// Gives the same result as a text that does not fit in Deliver, so callers need to test for null
// only. A null buffer or a size of 0 is accepted.
char* Fail(char* buffer, std::size_t size)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    return nullptr;
}

// Feed rates and spindle speeds: no sign option, no zero skipping and no
// negative-zero rule, only the decimal character.
char* FormatRate(double value, int positions, int decimals, char decimalCharacter, char* buffer, std::size_t size)
{
    NcText number;
    if (!PrintFixed(value, positions, decimals, false, number))
        return Fail(buffer, size);
    ApplyDecimalCharacter(number, decimalCharacter);
    return Deliver(number, buffer, size);
}

} // namespace

// Goes through SetDefaults so that a new object and a reset one start from the same state.
PostProcessor::PostProcessor()
{
    SetDefaults();
}

// Replaces all fields at once, which also empties or resets the start and end command lists to
// what Fields starts with. The name is kept outside fields_ and therefore has to be set
// separately.
void PostProcessor::SetDefaults()
{
    fields_ = Fields{};
    SetName(LoadStr(kNamelessPostProcessorText));
    SetModified();
}

// An empty extension is reported as "*", while the stored field stays empty.
std::string PostProcessor::GetOutputFileExtension() const
{
    return fields_.OutputFileExtension.empty() ? std::string("*") : fields_.OutputFileExtension;
}

// The decimal character goes through the same check as the extension, as a view of exactly one
// character. A '\0' is thus checked as a character and not taken for an empty text.
bool PostProcessor::SetGeneral(bool useMaximumSize, int maximumSizeKB, const std::string& extension, int newLine1,
                               int newLine2, int newLine3, int newLine4, char decimalCharacter)
{
    if (!FitOnOneLine({extension, std::string_view(&decimalCharacter, 1)}))
        return false;
    // The tied fields and the new values are matched by position only. Neighbours often share a
    // type, so two swapped entries would still compile and store values in the wrong fields; add
    // or move entries in both lists together.
    StoreIfDifferent(std::tie(fields_.UseMaximumOutputFilesize, fields_.MaximumOutputFilesize,
                              fields_.OutputFileExtension, fields_.NewLineValues, fields_.DecimalCharacter),
                     std::make_tuple(useMaximumSize, maximumSizeKB, extension,
                                     std::array<std::int32_t, 4>{newLine1, newLine2, newLine3, newLine4},
                                     decimalCharacter));
    return true;
}

bool PostProcessor::SetLineNumbering(bool use, int lineToStartAt, const std::string& startCommand,
                                     const std::string& endCommand, int startValue, int increment)
{
    if (!FitOnOneLine({startCommand, endCommand}))
        return false;
    StoreIfDifferent(std::tie(fields_.LineNumberingToBeUsed, fields_.LineToStartAt,
                              fields_.LineNumberingStartCommand, fields_.LineNumberingEndCommand,
                              fields_.LineNumberingStartValue, fields_.LineNumberingIncrement),
                     std::make_tuple(use, lineToStartAt, startCommand, endCommand, startValue, increment));
    return true;
}

bool PostProcessor::SetMovementCommands(const std::string& startCommand, const std::string& endCommand,
                                        bool onlyForFirstMovement)
{
    if (!FitOnOneLine({startCommand, endCommand}))
        return false;
    StoreIfDifferent(
        std::tie(fields_.MovementStartCommand, fields_.MovementEndCommand, fields_.UseCommandOnlyForFirstMovement),
        std::make_tuple(startCommand, endCommand, onlyForFirstMovement));
    return true;
}

bool PostProcessor::SetRapidMovement(int method, const std::string& startCommand, bool onlyForFirst)
{
    if (!FitOnOneLine({startCommand}))
        return false;
    StoreIfDifferent(std::tie(fields_.RapidMovementMethod, fields_.RapidMovementStartCommand,
                              fields_.RapidUseCommandOnlyForFirst),
                     std::make_tuple(method, startCommand, onlyForFirst));
    return true;
}

// The result reports only the check of the texts: an axis outside Axis_X to Axis_A stores nothing
// and still returns true. The axis value is the index into fields_.Axis, so the constants must
// stay consecutive.
bool PostProcessor::SetAxisFormat(int axis, const std::string& startCommand, const std::string& endCommand,
                                  int positions, int decimals, double factor)
{
    if (!FitOnOneLine({startCommand, endCommand}))
        return false;
    if (axis >= Axis_X && axis <= Axis_A)
        StoreIfDifferent(fields_.Axis[axis], AxisFormat{startCommand, endCommand, positions, decimals, factor});
    return true;
}

// Takes no text that could be refused, hence no result.
void PostProcessor::SetCoordinateOptions(bool writeOnlyIfChanged, bool signAlways, bool skipTrailingZeros,
                                         int order, int unit, int angleUnit)
{
    StoreIfDifferent(std::tie(fields_.CoordinatesWriteOnlyIfChanged, fields_.SignAlways, fields_.SkipTrailingZeros,
                              fields_.Order, fields_.Unit, fields_.AngleUnit),
                     std::make_tuple(writeOnlyIfChanged, signAlways, skipTrailingZeros, order, unit, angleUnit));
}

// Numbers are stored as given, without a range check. The limits are applied on use: PrintFixed
// clamps positions and decimals, and GetFeedrateDecimals answers 0 for units outside its table.
bool PostProcessor::SetFeedrateSettings(bool use, bool writeOnlyIfChanged, const std::string& startCommand,
                                        const std::string& endCommand, int positions, int decimals, double factor,
                                        int placement, int distanceUnit, int timeUnit)
{
    if (!FitOnOneLine({startCommand, endCommand}))
        return false;
    StoreIfDifferent(std::tie(fields_.FeedrateToBeUsed, fields_.FeedrateWriteOnlyIfChanged,
                              fields_.FeedrateStartCommand, fields_.FeedrateEndCommand,
                              fields_.FeedrateNumberOfPositions, fields_.FeedrateNumberOfDecimals,
                              fields_.FeedrateFactor, fields_.FeedratePlacement, fields_.FeedrateDistanceUnit,
                              fields_.FeedrateTimeUnit),
                     std::make_tuple(use, writeOnlyIfChanged, startCommand, endCommand, positions, decimals, factor,
                                     placement, distanceUnit, timeUnit));
    return true;
}

bool PostProcessor::SetSpindlespeedSettings(bool use, const std::string& startCommand, const std::string& endCommand,
                                            int positions, int decimals, double factor, int placement)
{
    if (!FitOnOneLine({startCommand, endCommand}))
        return false;
    StoreIfDifferent(std::tie(fields_.SpindlespeedToBeUsed, fields_.SpindlespeedStartCommand,
                              fields_.SpindlespeedEndCommand, fields_.SpindlespeedNumberOfPositions,
                              fields_.SpindlespeedNumberOfDecimals, fields_.SpindlespeedFactor,
                              fields_.SpindlespeedPlacement),
                     std::make_tuple(use, startCommand, endCommand, positions, decimals, factor, placement));
    return true;
}

// All seven texts are checked together before anything is stored, so a single unsuitable one also
// keeps the method, the switches and the other texts at their old values.
bool PostProcessor::SetToolChange(int method, const std::string& startCommand, bool useFirstNumber,
                                  const std::string& endCommand, bool useExtraLine,
                                  const std::string& extraStartCommand, bool useSecondNumber,
                                  const std::string& extraEndCommand, bool useThirdLine,
                                  const std::string& thirdStartCommand, bool useThirdNumber,
                                  const std::string& thirdEndCommand, const std::string& pauseCommand)
{
    if (!FitOnOneLine({startCommand, endCommand, extraStartCommand, extraEndCommand, thirdStartCommand,
                       thirdEndCommand, pauseCommand}))
        return false;
    StoreIfDifferent(std::tie(fields_.ToolChangeMethod, fields_.ToolChangeStartCommand,
                              fields_.UseFirstToolChangeNumber, fields_.ToolChangeEndCommand,
                              fields_.UseExtraCommandline, fields_.ExtraStartCommand,
                              fields_.UseSecondToolChangeNumber, fields_.ExtraEndCommand, fields_.UseThirdCommandline,
                              fields_.ThirdStartCommand, fields_.UseThirdToolChangeNumber, fields_.ThirdEndCommand,
                              fields_.PauseCommand),
                     std::make_tuple(method, startCommand, useFirstNumber, endCommand, useExtraLine,
                                     extraStartCommand, useSecondNumber, extraEndCommand, useThirdLine,
                                     thirdStartCommand, useThirdNumber, thirdEndCommand, pauseCommand));
    return true;
}

namespace {

// Serves const and changeable lists alike: the returned reference is const when the list is. An
// index equal to the size already throws, so a new line can only come from AddStartCommand or
// AddEndCommand.
template <class List>
auto& CommandAt(List& list, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw std::invalid_argument("command line index out of range");
    return list[static_cast<std::size_t>(index)];
}

} // namespace

// Adds at the end without looking for duplicates, so the same command may stand in the list
// several times. Each accepted line is a change, which is why SetModified is called directly.
bool PostProcessor::AddStartCommand(const std::string& text)
{
    if (!FitOnOneLine({text}))
        return false;
    fields_.StartCommands.push_back(text);
    SetModified();
    return true;
}

bool PostProcessor::AddEndCommand(const std::string& text)
{
    if (!FitOnOneLine({text}))
        return false;
    fields_.EndCommands.push_back(text);
    SetModified();
    return true;
}

void PostProcessor::ClearStartCommands()
{
    // Swapping with a temporary also gives the memory back, which clear() does not promise.
    std::vector<std::string>().swap(fields_.StartCommands);
    SetModified();
}

void PostProcessor::ClearEndCommands()
{
    std::vector<std::string>().swap(fields_.EndCommands);
    SetModified();
}

// The index is checked before the text, so a wrong index throws even when the text would be
// refused as well. list must be one of this object's own lists, since the change is recorded for
// this object.
bool PostProcessor::ReplaceCommand(std::vector<std::string>& list, int index, const std::string& text)
{
    std::string& line = CommandAt(list, index);
    if (!FitOnOneLine({text}))
        return false;
    StoreIfDifferent(line, text);
    return true;
}

bool PostProcessor::SetStartCommand(int index, const std::string& text)
{
    return ReplaceCommand(fields_.StartCommands, index, text);
}

bool PostProcessor::SetEndCommand(int index, const std::string& text)
{
    return ReplaceCommand(fields_.EndCommands, index, text);
}

// The reference points into the list itself. Adding or clearing start commands, SetDefaults and
// CopyFrom can leave it dangling, so copy the text if it has to outlive such a call.
const std::string& PostProcessor::GetStartCommand(int index) const
{
    return CommandAt(fields_.StartCommands, index);
}

const std::string& PostProcessor::GetEndCommand(int index) const
{
    return CommandAt(fields_.EndCommands, index);
}

// True only when X, Y and Z all have a start command; the A axis is not asked.
bool PostProcessor::HasXYZValueStartCommands() const
{
    return !fields_.Axis[Axis_X].ValueStartCommand.empty() && !fields_.Axis[Axis_Y].ValueStartCommand.empty() &&
           !fields_.Axis[Axis_Z].ValueStartCommand.empty();
}

// Unit 1 turns millimetres into inches, so 25.4 becomes 1. Any other unit value leaves lengths as
// they are.
double PostProcessor::GetUnitFactor() const
{
    return fields_.Unit == 1 ? 1.0 / 25.4 : 1.0;
}

// Angle unit 1 turns degrees into radians, so 180 becomes pi. Any other value leaves degrees.
double PostProcessor::GetAngleFactor() const
{
    return fields_.AngleUnit == 1 ? kPi / 180.0 : 1.0;
}

int PostProcessor::GetFeedrateDecimals(int distanceUnit, int timeUnit) const
{
    // The stored units are used only when both arguments are -1. A single -1 fails the range test
    // below and gives 0.
    if (distanceUnit == -1 && timeUnit == -1) {
        distanceUnit = fields_.FeedrateDistanceUnit;
        timeUnit = fields_.FeedrateTimeUnit;
    }
    // Rows mm, cm, m, inch, ft; columns per second, minute, hour.
    static constexpr int kDecimals[5][3] = {{0, 0, 0}, {1, 0, 0}, {3, 2, 0}, {2, 0, 0}, {3, 1, 0}};
    if (distanceUnit < 0 || distanceUnit > 4 || timeUnit < 0 || timeUnit > 2)
        return 0;
    // Distance unit 2 with time unit 1, metres per minute, gives 2 decimals. The larger the number
    // in a given unit turns out, the fewer decimals it needs: millimetres get none.
    return kDecimals[distanceUnit][timeUnit];
}

// The steps build on each other: scale and print, drop trailing zeros, remove the sign of a zero,
// exchange the decimal character, deliver. The value is multiplied by the axis factor and then by
// the unit factor, both before rounding, so the decimals count in the output unit.
char* PostProcessor::FormatCoordinate(const AxisFormat& axis, double unitFactor, double value, char* buffer,
                                      std::size_t size) const
{
    NcText number;
    if (!PrintFixed(unitFactor * (value * axis.Factor), axis.NumberOfPositions, axis.NumberOfDecimals,
                    fields_.SignAlways, number))
        return Fail(buffer, size);

    // Only decimals are trailing zeros: without a point every '0' at the end
    // is a digit of the integer part (120 must stay 120).
    if (fields_.SkipTrailingZeros && std::strchr(number.text, '.') != nullptr) {
        // Stops at the point, which stays in the text: "12.500" becomes "12.5" and "12.000"
        // becomes "12.". Padding was worked out before this, so the result may be narrower than
        // the axis's number of positions.
        while (number.length > 0 && number.text[number.length - 1] == '0')
            --number.length;
        number.text[number.length] = '\0';
    }

    // A value that rounds to zero prints as "-0.000"; a machine must not see a
    // signed zero. Only a text that starts with the sign is looked at, so a
    // number padded with blanks keeps it.
    if (number.length >= 2 && number.text[0] == '-' && number.text[1] == '0' &&
        std::string_view(number.text + 2, number.length - 2).find_first_not_of("0.") == std::string_view::npos) {
        // Moving length bytes from the second character on takes the terminator along. "-0.000"
        // becomes "0.000" and a trimmed "-0." becomes "0.", while "-0.050" keeps its sign because
        // of the 5.
        std::memmove(number.text, number.text + 1, number.length);
        --number.length;
    }

    // Has to come last, as the steps above look for '.' and would miss any other character.
    ApplyDecimalCharacter(number, fields_.DecimalCharacter);
    return Deliver(number, buffer, size);
}

char* PostProcessor::FormatX(double value, char* buffer, std::size_t size) const
{
    return FormatCoordinate(fields_.Axis[Axis_X], GetUnitFactor(), value, buffer, size);
}

char* PostProcessor::FormatY(double value, char* buffer, std::size_t size) const
{
    return FormatCoordinate(fields_.Axis[Axis_Y], GetUnitFactor(), value, buffer, size);
}

char* PostProcessor::FormatZ(double value, char* buffer, std::size_t size) const
{
    return FormatCoordinate(fields_.Axis[Axis_Z], GetUnitFactor(), value, buffer, size);
}

// The only axis scaled by the angle factor; the unit for lengths has no effect on it.
char* PostProcessor::FormatA(double value, char* buffer, std::size_t size) const
{
    return FormatCoordinate(fields_.Axis[Axis_A], GetAngleFactor(), value, buffer, size);
}

// Only the feed rate's own factor is applied, not GetUnitFactor, so a change of the coordinate
// unit does not alter the rates. The decimals are the stored number, not the one
// GetFeedrateDecimals gives.
char* PostProcessor::FormatFeedrate(double value, char* buffer, std::size_t size) const
{
    return FormatRate(value * fields_.FeedrateFactor, fields_.FeedrateNumberOfPositions,
                      fields_.FeedrateNumberOfDecimals, fields_.DecimalCharacter, buffer, size);
}

// The factor turns the whole number into a decimal one: 12000 with factor 0.001 and 3 decimals is
// written as "12.000".
char* PostProcessor::FormatSpindlespeed(int value, char* buffer, std::size_t size) const
{
    return FormatRate(value * fields_.SpindlespeedFactor, fields_.SpindlespeedNumberOfPositions,
                      fields_.SpindlespeedNumberOfDecimals, fields_.DecimalCharacter, buffer, size);
}

// Takes over the name and all settings but not the other object's observers, so those watching
// this object stay. It counts as a change even if both were equal.
void PostProcessor::CopyFrom(const PostProcessor& other)
{
    SetName(other.GetName());
    fields_ = other.fields_;
    SetModified();
}

// Stops at the first observer that uses this object; without observers the answer is false.
bool PostProcessor::IsUsedInProject()
{
    for (std::size_t i = 0; i < observers_.size(); ++i)
        if (observers_[i]->UsesPostProcessor(this))
            return true;
    return false;
}

// The observers are asked first, and the library's machines only if none of them answered true.
// The result can therefore be true even where IsUsedInProject is false.
bool PostProcessor::HasReferences()
{
    for (std::size_t i = 0; i < observers_.size(); ++i)
        if (observers_[i]->CanRemovePostProcessor(this))
            return true;
    return Library_PostProcessor::IsUsedByLibraryMachines(this);
}

} // namespace kx
