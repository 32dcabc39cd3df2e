/*
 * Holds the editor pages' working copies of a PostProcessor. Each constructor reads its settings
 * from the object, the fields are then edited freely, and Apply writes them back. Apply tests the
 * texts first; on a refusal it shows a message and returns false with the postprocessor unchanged.
 * Number ranges are a separate step: Integers() lists the fields with their limits for
 * FirstOutOfRange, which belongs before Apply. The movement and rapid examples also take values
 * from other pages, so edits not yet applied there can show.
 */
#include "dialogs/tools/PostProcessorPageStates.h"

#include <string_view>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "model/Library_PostProcessor.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

constexpr unsigned kStrWarning = 275;
constexpr unsigned kStrPropertyError = 285;
constexpr unsigned kStrRenamedReferenced = 473;
constexpr unsigned kStrTextRefused = 31980;
constexpr unsigned kStrOutOfRange = 30960;
constexpr int kMaxInt = 2147483647;

// A text the postprocessor file can keep on one line. The pages check all
// their texts before writing any, so that a refusal leaves nothing half
// written.
bool OneLine(std::initializer_list<std::string_view> texts)
{
    // The view is given its length of 3 because a plain literal would end at the zero character
    // and let such texts pass.
    for (std::string_view text : texts)
        if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return false;
    return true;
}

} // namespace

// Reads the current numbers through the pointers in the list, so the page state that made it must
// still exist. The limits themselves are allowed. The list's order decides which of several bad
// fields is reported, and the returned copy still points at the page's own number.
std::optional<IntegerField> FirstOutOfRange(const std::vector<IntegerField>& fields)
{
    for (const IntegerField& field : fields)
        if (*field.value < field.min || *field.value > field.max)
            return field;
    return std::nullopt;
}

void TellOutOfRange(const IntegerField& field)
{
    ShowMessage(FormatText(LoadStr(kStrOutOfRange), {field.min, field.max}), LoadStr(kStrPropertyError),
                kMsgOk | kMsgIconWarning);
}

void TellTextRefused()
{
    ShowMessage(LoadStr(kStrTextRefused), LoadStr(kStrPropertyError), kMsgOk | kMsgIconWarning);
}

// ------------------------------------------------------------------ General

GeneralPageState::GeneralPageState(const PostProcessor& post, std::string fileName_, bool editable)
    : name(post.GetName()),
      fileName(std::move(fileName_)),
      fileNameEditable(editable),
      lineNumbers(post.GetLineNumberingToBeUsed()),
      lineToStartAt(post.GetLineToStartAt()),
      lineStartCommand(post.GetLineNumberingStartCommand()),
      lineEndCommand(post.GetLineNumberingEndCommand()),
      lineStartValue(post.GetLineNumberingStartValue()),
      lineIncrement(post.GetLineNumberingIncrement()),
      limitSize(post.GetUseMaximumOutputFilesize()),
      maximumSizeKB(post.GetMaximumOutputFilesize()),
      extension(post.GetOutputFileExtension()),
      decimalRadio(DecimalRadioOf(post.GetDecimalCharacter()))
{
    // The file name comes from the caller because it is not read from the postprocessor; the four
    // new-line values are copied one by one here.
    for (std::size_t i = 0; i < newLines.size(); ++i)
        newLines[i] = post.GetNewLineValues()[i];
}

// The entries point into this object, so a list must not outlive it, and a copied or moved state
// needs a list of its own.
std::vector<IntegerField> GeneralPageState::Integers()
{
    // The four new-line values are limited to one byte, 0 to 255. The start value may be any int;
    // its lower limit is written as -kMaxInt - 1 because 2147483648 does not fit an int before the
    // sign is applied.
    return {
        {"IDC_PP_NEWLINE_1", &newLines[0], 0, 255},
        {"IDC_PP_NEWLINE_2", &newLines[1], 0, 255},
        {"IDC_PP_NEWLINE_3", &newLines[2], 0, 255},
        {"IDC_PP_NEWLINE_4", &newLines[3], 0, 255},
        {"IDC_PP_LINE_INCREMENT", &lineIncrement, 1, kMaxInt},
        {"IDC_PP_LINE_START_AT", &lineToStartAt, 1, kMaxInt},
        {"IDC_PP_LINE_START_VALUE", &lineStartValue, -kMaxInt - 1, kMaxInt},
        {"IDC_PP_MAXIMUM_SIZE", &maximumSizeKB, 1, kMaxInt},
    };
}

// Writes the page back in one go once the names and texts pass. The numbers are taken as they
// stand, so their ranges must have been checked before. callerFileName is set only on the way to
// success and keeps its old value after a refusal.
bool GeneralPageState::Apply(PostProcessor& post, std::string& callerFileName) const
{
    if (const unsigned message = CheckPostProcessorName(name, fileName)) {
        ShowMessage(LoadStr(message), LoadStr(kStrPropertyError), kMsgOk | kMsgIconWarning);
        return false;
    }
    if (!OneLine({name, fileName, extension, lineStartCommand, lineEndCommand})) {
        TellTextRefused();
        return false;
    }
    callerFileName = fileName;
    // Must be worked out before SetName, after which the two names are equal and neither the
    // notice nor TellRenamed would follow.
    const bool renamed = name != post.GetName();
    // Only a notice: the rename goes ahead whatever references exist.
    if (renamed && post.HasReferences())
        ShowMessage(LoadStr(kStrRenamedReferenced), LoadStr(kStrWarning), kMsgOk | kMsgIconInformation);
    post.SetName(name);
    post.SetGeneral(limitSize, maximumSizeKB, extension, newLines[0], newLines[1], newLines[2], newLines[3],
                    DecimalCharacter());
    post.SetLineNumbering(lineNumbers, lineToStartAt, lineStartCommand, lineEndCommand, lineStartValue,
                          lineIncrement);
    // Told last, when the postprocessor already carries its new name and settings.
    if (renamed)
        Library_PostProcessor::TellRenamed(&post);
    return true;
}

// ---------------------------------------------------------------- Start/End

StartEndPageState::StartEndPageState(const PostProcessor& post)
    : startText(CommandTextOf(post, CommandList::Start)), endText(CommandTextOf(post, CommandList::End))
{
}

// Cuts both texts into lines and stores them only when every line of both passes. CommandLinesOf
// has already removed the '\n' characters, so what can still be refused is a zero character or a
// '\r' that did not stand before a line break.
bool StartEndPageState::Apply(PostProcessor& post) const
{
    const std::vector<std::string> start = CommandLinesOf(startText);
    const std::vector<std::string> end = CommandLinesOf(endText);
    // Both lists are tested before either is written; otherwise a bad end line would leave the new
    // start lines stored alone.
    for (const std::vector<std::string>* lines : {&start, &end})
        for (const std::string& line : *lines)
            if (!OneLine({line})) {
                TellTextRefused();
                return false;
            }
    // The results need no look: ApplyCommandLines refuses the same three characters that were just
    // ruled out.
    ApplyCommandLines(post, CommandList::Start, start);
    ApplyCommandLines(post, CommandList::End, end);
    return true;
}

// ----------------------------------------------------------------- Movement

MovementPageState::MovementPageState(const PostProcessor& post)
    : onlyForFirstMovement(post.GetUseCommandOnlyForFirstMovement()),
      writeOnlyIfChanged(post.GetCoordinatesWriteOnlyIfChanged())
{
    values.startCommand = post.GetMovementStartCommand();
    values.endCommand = post.GetMovementEndCommand();
    // The index 0 to 3 for X, Y, Z, A is the axis number that SetAxisFormat takes in Apply and in
    // the example, so the order must stay.
    values.axes[0] = {post.GetXValueStartCommand(), post.GetXValueEndCommand(), post.GetNumberOfXPositions(),
                      post.GetNumberOfXDecimals(), post.GetXFactor()};
    values.axes[1] = {post.GetYValueStartCommand(), post.GetYValueEndCommand(), post.GetNumberOfYPositions(),
                      post.GetNumberOfYDecimals(), post.GetYFactor()};
    values.axes[2] = {post.GetZValueStartCommand(), post.GetZValueEndCommand(), post.GetNumberOfZPositions(),
                      post.GetNumberOfZDecimals(), post.GetZFactor()};
    values.axes[3] = {post.GetAValueStartCommand(), post.GetAValueEndCommand(), post.GetNumberOfAPositions(),
                      post.GetNumberOfADecimals(), post.GetAFactor()};
    values.signAlways = post.GetSignAlways();
    values.skipTrailingZeros = post.GetSkipTrailingZeros();
    values.order = post.GetOrder();
    // The page has two choices for each unit, so any stored value other than 0 becomes 1, and
    // Apply writes that 1 back.
    values.unit = post.GetUnit() == 0 ? 0 : 1;
    values.angleUnit = post.GetAngleUnit() == 0 ? 0 : 1;
}

std::vector<IntegerField> MovementPageState::Integers()
{
    std::vector<IntegerField> fields;
    static const char* const positions[4] = {"IDC_PP_X_POSITIONS", "IDC_PP_Y_POSITIONS", "IDC_PP_Z_POSITIONS",
                                             "IDC_PP_A_POSITIONS"};
    static const char* const decimals[4] = {"IDC_PP_X_DECIMALS", "IDC_PP_Y_DECIMALS", "IDC_PP_Z_DECIMALS",
                                            "IDC_PP_A_DECIMALS"};
    // Each axis adds its positions and then its decimals, so a range check reports X before Y, Z
    // and A.
    for (std::size_t axis = 0; axis < 4; ++axis) {
        fields.push_back({positions[axis], &values.axes[axis].positions, 0, kMaxNumberPositions});
        fields.push_back({decimals[axis], &values.axes[axis].decimals, 0, kMaxNumberDecimals});
    }
    return fields;
}

std::string MovementPageState::Example(char decimalCharacter) const
{
    // Works on a copy, because the decimal character belongs to the General page. The caller
    // passes that page's current choice, and this page's Apply never writes it.
    MovementExampleValues shown = values;
    shown.decimalCharacter = decimalCharacter;
    return MovementExample(shown);
}

bool MovementPageState::Apply(PostProcessor& post) const
{
    bool fits = OneLine({values.startCommand, values.endCommand});
    // Once fits is false it stays false, so one bad command on any axis refuses the whole page
    // before a setter is called.
    for (const AxisExampleValues& axis : values.axes)
        fits = fits && OneLine({axis.startCommand, axis.endCommand});
    if (!fits) {
        TellTextRefused();
        return false;
    }
    post.SetMovementCommands(values.startCommand, values.endCommand, onlyForFirstMovement);
    // The example always passes false for write-only-if-changed; the page's real choice is stored
    // here.
    post.SetCoordinateOptions(writeOnlyIfChanged, values.signAlways, values.skipTrailingZeros, values.order,
                              values.unit, values.angleUnit);
    for (int axis = 0; axis < 4; ++axis) {
        const AxisExampleValues& a = values.axes[static_cast<std::size_t>(axis)];
        post.SetAxisFormat(axis, a.startCommand, a.endCommand, a.positions, a.decimals, a.factor);
    }
    return true;
}

// -------------------------------------------------------------------- Rapid

RapidPageState::RapidPageState(const PostProcessor& post)
    : method(post.GetRapidMovementMethod() == 0 ? 0 : 1),
      startCommand(post.GetRapidMovementStartCommand()),
      onlyForFirst(post.GetRapidUseCommandOnlyForFirst())
{
}

// Takes the feed page's state rather than the postprocessor, so feed words and numbers still being
// edited appear at once. With method 0 the feed values are copied but not used by RapidExample.
std::string RapidPageState::Example(const RatePageState& feed) const
{
    RapidExampleValues v;
    v.method = method;
    v.startCommand = startCommand;
    v.feedStartCommand = feed.startCommand;
    v.feedEndCommand = feed.endCommand;
    v.feedFactor = feed.factor;
    v.feedPositions = feed.positions;
    v.feedDecimals = feed.decimals;
    return RapidExample(v);
}

bool RapidPageState::Apply(PostProcessor& post) const
{
    if (!OneLine({startCommand})) {
        TellTextRefused();
        return false;
    }
    // Stores just this page's three values; the feed words that method 1 shows are written by the
    // feed page's own Apply.
    post.SetRapidMovement(method, startCommand, onlyForFirst);
    return true;
}

// ------------------------------------------------------ Feedrate, Spindlespeed

RatePageState::RatePageState(const PostProcessor& post, Kind kind_) : kind(kind_)
{
    if (kind == Feedrate) {
        use = post.GetFeedrateToBeUsed();
        writeOnlyIfChanged = post.GetFeedrateWriteOnlyIfChanged();
        startCommand = post.GetFeedrateStartCommand();
        endCommand = post.GetFeedrateEndCommand();
        positions = post.GetFeedrateNumberOfPositions();
        decimals = post.GetFeedrateNumberOfDecimals();
        factor = post.GetFeedrateFactor();
        placement = post.GetFeedratePlacement();
        distanceUnit = post.GetFeedrateDistanceUnit();
        timeUnit = post.GetFeedrateTimeUnit();
    } else {
        use = post.GetSpindlespeedToBeUsed();
        // The spindle settings have no such option and no units. The fields get fixed values so
        // that they are defined, and Apply leaves them out for this kind.
        writeOnlyIfChanged = false;
        startCommand = post.GetSpindlespeedStartCommand();
        endCommand = post.GetSpindlespeedEndCommand();
        positions = post.GetSpindlespeedNumberOfPositions();
        decimals = post.GetSpindlespeedNumberOfDecimals();
        factor = post.GetSpindlespeedFactor();
        // Spindle placement is reduced to 0 or 1, while the feed placement above is taken as
        // stored.
        placement = post.GetSpindlespeedPlacement() == 0 ? 0 : 1;
        distanceUnit = timeUnit = 0;
    }
}

std::vector<IntegerField> RatePageState::Integers()
{
    // Both kinds use the same two field ids, so the id alone does not tell which page a failing
    // number belongs to.
    return {{"IDC_PP_RATE_POSITIONS", &positions, 0, kMaxNumberPositions},
            {"IDC_PP_RATE_DECIMALS", &decimals, 0, kMaxNumberDecimals}};
}

std::string RatePageState::ExampleValue() const
{
    // The bare number without its commands. With factor 1, 6 positions and 2 decimals it is "1.00"
    // behind two blanks.
    return NumberExample(factor, positions, decimals);
}

std::string RatePageState::Example() const
{
    return QuotedExample(startCommand, ExampleValue(), endCommand);
}

bool RatePageState::Apply(PostProcessor& post) const
{
    if (!OneLine({startCommand, endCommand})) {
        TellTextRefused();
        return false;
    }
    // The placement passes through unchanged for both kinds; the write-only-if-changed flag and
    // the two units go to the feed setter alone.
    if (kind == Feedrate)
        post.SetFeedrateSettings(use, writeOnlyIfChanged, startCommand, endCommand, positions, decimals, factor,
                                 placement, distanceUnit, timeUnit);
    else
        post.SetSpindlespeedSettings(use, startCommand, endCommand, positions, decimals, factor, placement);
    return true;
}

// -------------------------------------------------------------- Tool change

ToolchangePageState::ToolchangePageState(const PostProcessor& post)
{
    values.method = post.GetToolChangeMethod();
    values.lines[0] = {true, post.GetToolChangeStartCommand(), post.GetUseFirstToolChangeNumber(),
                       post.GetToolChangeEndCommand()};
    values.lines[1] = {post.GetUseExtraCommandline(), post.GetExtraStartCommand(), post.GetUseSecondToolChangeNumber(),
                       post.GetExtraEndCommand()};
    values.lines[2] = {post.GetUseThirdCommandline(), post.GetThirdStartCommand(), post.GetUseThirdToolChangeNumber(),
                       post.GetThirdEndCommand()};
    values.pauseCommand = post.GetPauseCommand();
}

std::string ToolchangePageState::Example() const
{
    return ToolChangeExample(values);
}

bool ToolchangePageState::Apply(PostProcessor& post) const
{
    const auto& l = values.lines;
    // Lines that are switched off and the pause command are tested whatever the method, because
    // the call below stores them all and they remain available when switched on later.
    if (!OneLine({l[0].startCommand, l[0].endCommand, l[1].startCommand, l[1].endCommand, l[2].startCommand,
                  l[2].endCommand, values.pauseCommand})) {
        TellTextRefused();
        return false;
    }
    post.SetToolChange(values.method, l[0].startCommand, l[0].toolNumber, l[0].endCommand, l[1].used,
                       l[1].startCommand, l[1].toolNumber, l[1].endCommand, l[2].used, l[2].startCommand,
                       l[2].toolNumber, l[2].endCommand, values.pauseCommand);
    return true;
}

} // namespace kx
