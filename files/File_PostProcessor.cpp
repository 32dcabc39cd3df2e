/*
 * Saves a postprocessor's settings as keys in named sections and loads them again. Write and Read
 * mirror each other key by key, so a setting added to one needs the same section, key and text
 * form in the other. Command texts pass through WrapText on the way out and UnwrapText on the way
 * in, while numbers and flags are stored bare. Read fills a copy of the fields and hands it to the
 * postprocessor only after EndRead has accepted the file. It also converts the separator keys of
 * old files, which Write no longer produces.
 */
#include "files/File_PostProcessor.h"

#include <array>

#include "common/NumberText.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

// These section names are part of the file format: with a changed name, Read finds none of the
// values in existing files and falls back to its defaults.
constexpr const char* kGeneral = "General";
constexpr const char* kLineNumbering = "General Line Numbering";
constexpr const char* kStartEnd = "StartEnd";
constexpr const char* kMovement = "Movement";
constexpr const char* kCoordinates = "Movement Coordinates";
constexpr const char* kRapid = "Rapid Movement";
constexpr const char* kFeedrate = "Feedrate";
constexpr const char* kSpindlespeed = "Spindlespeed";
constexpr const char* kToolChange = "Tool Change";

// Indexed by the axis constants, so the letters must stay in the order of Axis_X to Axis_A.
constexpr std::array<const char*, 4> kAxisLetters = {"X", "Y", "Z", "A"};

// Builds the key of one axis: "NumberOf", Axis_Y and "Positions" give NumberOfYPositions.
std::string Key(const char* prefix, int axis, const char* suffix)
{
    return std::string(prefix) + kAxisLetters[static_cast<std::size_t>(axis)] + suffix;
}

// NewLineValues: the pieces between commas, empty ones skipped; the first
// four are read as integers into values; values without a piece stay.
void ParseNewLineValues(const std::string& text, std::array<std::int32_t, 4>& values)
{
    // index counts the values stored, not the commas passed. "13,,10" therefore puts 13 in the
    // first place and 10 in the second, and leaves the last two as they were.
    std::size_t index = 0;
    std::size_t start = 0;
    while (start <= text.size() && index < values.size()) {
        // The last piece has no comma after it and runs to the end of the text; start then moves
        // past the end, which stops the loop.
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            values[index++] = ParseIntClamped(std::string_view(text).substr(start, comma - start));
        start = comma + 1;
    }
    // A line end cannot begin with code 0, so the whole set falls back to carriage return and line
    // feed: "0,10" becomes 13, 10, 0, 0.
    if (values[0] == 0)
        values = {13, 10, 0, 0};
}

// Old files kept the texts between the axis words in two separator keys;
// they now end the first and the second axis of the order.
constexpr std::array<std::array<int, 2>, 6> kSeparatorAxes = {{
    {Axis_X, Axis_Y}, {Axis_X, Axis_Z}, {Axis_Y, Axis_X}, {Axis_Y, Axis_Z}, {Axis_Z, Axis_X}, {Axis_Z, Axis_Y},
}};

} // namespace

File_PostProcessor::File_PostProcessor(std::string path, PostProcessor* postProcessor)
    : File_ToolBase(std::move(path), postProcessor)
{
}

// Removes tildes at any place in the text, not just at its ends.
std::string File_PostProcessor::StripTildes(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != '~')
            result += c;
    return result;
}

// The tildes mark where the text begins and ends: MIL is stored as ~MIL~, and an empty text as two
// tildes, which differs from a missing key.
std::string File_PostProcessor::WrapText(const std::string& text)
{
    return "~" + text + "~";
}

// Only the outer pair is taken off a wrapped value, so a tilde inside the text survives: ~G~1~
// gives G~1. A value without the full pair loses all its tildes, as G1~ gives G1. The size check
// keeps a single tilde from counting as both ends.
std::string File_PostProcessor::UnwrapText(const std::string& value)
{
    if (value.size() >= 2 && value.front() == '~' && value.back() == '~')
        return value.substr(1, value.size() - 2);
    return StripTildes(value);
}

// Returns false when the writing cannot begin, before any value is set; otherwise the result is
// that of EndWrite.
bool File_PostProcessor::Write(ToolBase* tool)
{
    // The fields are read through tool_ below, so the tool has to be taken first, and it must be a
    // PostProcessor for the cast to hold.
    TakeTool(tool);
    const std::string versionText = FormatFixed(ProgramVersion(), 1);
    if (!BeginWrite({kMainSection, kGeneral, kLineNumbering, kStartEnd, kMovement, kCoordinates, kRapid, kFeedrate,
                     kSpindlespeed, kToolChange}))
        return false;
    const PostProcessor& pp = static_cast<const PostProcessor&>(*tool_);
    const PostProcessor::Fields& f = pp.fields_;

    store_.SetString(kMainSection, "Version", versionText);

    store_.SetString(kGeneral, "Name", pp.GetName());
    store_.SetInt(kGeneral, "UseMaximumOutputFilesize", f.UseMaximumOutputFilesize ? 1 : 0);
    store_.SetInt(kGeneral, "MaximumOutputFilesize", f.MaximumOutputFilesize);
    store_.SetString(kGeneral, "OutputFileExtension", WrapText(f.OutputFileExtension));
    // Stored without tildes, as is the name; Read takes just the first character.
    store_.SetString(kGeneral, "DecimalCharacter", std::string(1, f.DecimalCharacter));
    // All four codes are written, zeros included, so that reading them back replaces each one and
    // no earlier code stays.
    store_.SetString(kGeneral, "NewLineValues",
                     IntToText(f.NewLineValues[0]) + "," + IntToText(f.NewLineValues[1]) + "," +
                         IntToText(f.NewLineValues[2]) + "," + IntToText(f.NewLineValues[3]));

    store_.SetInt(kLineNumbering, "ToBeUsed", f.LineNumberingToBeUsed ? 1 : 0);
    store_.SetInt(kLineNumbering, "Increment", f.LineNumberingIncrement);
    store_.SetInt(kLineNumbering, "StartValue", f.LineNumberingStartValue);
    store_.SetInt(kLineNumbering, "LineToStartAt", f.LineToStartAt);
    store_.SetString(kLineNumbering, "StartCommand", WrapText(f.LineNumberingStartCommand));
    store_.SetString(kLineNumbering, "EndCommand", WrapText(f.LineNumberingEndCommand));

    // No count: the lists end where the numbered keys end.
    for (std::size_t i = 0; i < f.StartCommands.size(); ++i)
        store_.SetString(kStartEnd, "StartCommand" + IntToText(static_cast<long long>(i)),
                         WrapText(f.StartCommands[i]));
    // Keys count up from 0 without gaps, which Read depends on to find the end of the list. An
    // empty command still gets a key with two tildes and does not cut the list short.
    for (std::size_t i = 0; i < f.EndCommands.size(); ++i)
        store_.SetString(kStartEnd, "EndCommand" + IntToText(static_cast<long long>(i)),
                         WrapText(f.EndCommands[i]));

    store_.SetString(kMovement, "StartCommand", WrapText(f.MovementStartCommand));
    store_.SetString(kMovement, "EndCommand", WrapText(f.MovementEndCommand));
    store_.SetInt(kMovement, "UseCommandOnlyForFirstMovement", f.UseCommandOnlyForFirstMovement ? 1 : 0);

    // Each loop writes one setting for the axes X to A, so the keys are grouped by setting, such
    // as XValueStartCommand, YValueStartCommand and so on.
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        store_.SetString(kCoordinates, Key("", axis, "ValueStartCommand"), WrapText(f.Axis[axis].ValueStartCommand));
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        store_.SetString(kCoordinates, Key("", axis, "ValueEndCommand"), WrapText(f.Axis[axis].ValueEndCommand));
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        store_.SetInt(kCoordinates, Key("NumberOf", axis, "Positions"), f.Axis[axis].NumberOfPositions);
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        store_.SetInt(kCoordinates, Key("NumberOf", axis, "Decimals"), f.Axis[axis].NumberOfDecimals);
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        store_.SetDouble(kCoordinates, Key("", axis, "Factor"), f.Axis[axis].Factor);
    // No separator keys are written here: Read has already moved their texts into the end commands
    // of the axes.
    store_.SetInt(kCoordinates, "WriteOnlyIfChanged", f.CoordinatesWriteOnlyIfChanged ? 1 : 0);
    store_.SetInt(kCoordinates, "SignAlways", f.SignAlways ? 1 : 0);
    store_.SetInt(kCoordinates, "SkipTrailingZeros", f.SkipTrailingZeros ? 1 : 0);
    store_.SetInt(kCoordinates, "Order", f.Order);
    store_.SetInt(kCoordinates, "Unit", f.Unit);
    store_.SetInt(kCoordinates, "AngleUnit", f.AngleUnit);

    // Methods, placements, units and the order are stored as plain integers, so renumbering their
    // constants would change the meaning of existing files.
    store_.SetInt(kRapid, "Method", f.RapidMovementMethod);
    store_.SetInt(kRapid, "UseCommandOnlyForFirst", f.RapidUseCommandOnlyForFirst ? 1 : 0);
    store_.SetString(kRapid, "StartCommand", WrapText(f.RapidMovementStartCommand));

    store_.SetInt(kFeedrate, "ToBeUsed", f.FeedrateToBeUsed ? 1 : 0);
    store_.SetInt(kFeedrate, "WriteOnlyIfChanged", f.FeedrateWriteOnlyIfChanged ? 1 : 0);
    store_.SetString(kFeedrate, "StartCommand", WrapText(f.FeedrateStartCommand));
    store_.SetString(kFeedrate, "EndCommand", WrapText(f.FeedrateEndCommand));
    store_.SetInt(kFeedrate, "NumberOfPositions", f.FeedrateNumberOfPositions);
    store_.SetInt(kFeedrate, "NumberOfDecimals", f.FeedrateNumberOfDecimals);
    store_.SetDouble(kFeedrate, "Factor", f.FeedrateFactor);
    store_.SetInt(kFeedrate, "Placement", f.FeedratePlacement);
    store_.SetInt(kFeedrate, "DistanceUnit", f.FeedrateDistanceUnit);
    store_.SetInt(kFeedrate, "TimeUnit", f.FeedrateTimeUnit);

    store_.SetInt(kSpindlespeed, "ToBeUsed", f.SpindlespeedToBeUsed ? 1 : 0);
    store_.SetString(kSpindlespeed, "StartCommand", WrapText(f.SpindlespeedStartCommand));
    store_.SetString(kSpindlespeed, "EndCommand", WrapText(f.SpindlespeedEndCommand));
    store_.SetInt(kSpindlespeed, "NumberOfPositions", f.SpindlespeedNumberOfPositions);
    store_.SetInt(kSpindlespeed, "NumberOfDecimals", f.SpindlespeedNumberOfDecimals);
    store_.SetDouble(kSpindlespeed, "Factor", f.SpindlespeedFactor);
    store_.SetInt(kSpindlespeed, "Placement", f.SpindlespeedPlacement);

    // A tool change can take up to three command lines, each with a start text, an optional tool
    // number and an end text. The texts of a line are saved even when its flag is off, so
    // switching it on later brings them back.
    store_.SetInt(kToolChange, "Method", f.ToolChangeMethod);
    store_.SetString(kToolChange, "StartCommand", WrapText(f.ToolChangeStartCommand));
    store_.SetInt(kToolChange, "UseFirstToolChangeNumber", f.UseFirstToolChangeNumber ? 1 : 0);
    store_.SetString(kToolChange, "EndCommand", WrapText(f.ToolChangeEndCommand));
    store_.SetInt(kToolChange, "UseExtraCommandline", f.UseExtraCommandline ? 1 : 0);
    store_.SetString(kToolChange, "ExtraStartCommand", WrapText(f.ExtraStartCommand));
    store_.SetInt(kToolChange, "UseSecondToolChangeNumber", f.UseSecondToolChangeNumber ? 1 : 0);
    store_.SetString(kToolChange, "ExtraEndCommand", WrapText(f.ExtraEndCommand));
    store_.SetInt(kToolChange, "UseThirdCommandline", f.UseThirdCommandline ? 1 : 0);
    store_.SetString(kToolChange, "ThirdStartCommand", WrapText(f.ThirdStartCommand));
    store_.SetInt(kToolChange, "UseThirdToolChangeNumber", f.UseThirdToolChangeNumber ? 1 : 0);
    store_.SetString(kToolChange, "ThirdEndCommand", WrapText(f.ThirdEndCommand));
    store_.SetString(kToolChange, "PauseCommand", WrapText(f.PauseCommand));

    return EndWrite();
}

// Returns the code of the first step that fails. A file from a newer program is still read, and
// its code goes through EndRead to the caller.
int File_PostProcessor::Read(ToolBase* tool)
{
    TakeTool(tool);
    int result = BeginRead(kMainSection, 2.0, false);
    if (result != ToolFile_Read && result != ToolFile_ReadNewer)
        return result;

    PostProcessor& pp = static_cast<PostProcessor&>(*tool_);
    // Read into a copy first: a malformed file leaves the postprocessor as it
    // was. The copy also holds what the reading rules keep (line-end codes
    // without a piece, the lists that the file's lines are appended to).
    PostProcessor::Fields f = pp.fields_;
    // The default goes through UnwrapText as well, which changes nothing for a text without tildes
    // such as MIL.
    auto wrapped = [this](const char* section, const std::string& key, const std::string& def) {
        return UnwrapText(store_.GetString(section, key, def));
    };

    // The name is not one of the fields, so it waits in a local until the file is accepted.
    const std::string name = store_.GetString(kGeneral, "Name", "");
    f.UseMaximumOutputFilesize = ReadInt(kGeneral, "UseMaximumOutputFilesize", 0) != 0;
    f.MaximumOutputFilesize = ReadInt(kGeneral, "MaximumOutputFilesize", 1);
    f.OutputFileExtension = wrapped(kGeneral, "OutputFileExtension", "MIL");
    ParseNewLineValues(store_.GetString(kGeneral, "NewLineValues", "13,10,0,0"), f.NewLineValues);
    // An empty value (only possible in an edited file) keeps the point, so
    // numbers never lose their decimal separator.
    const std::string decimal = store_.GetString(kGeneral, "DecimalCharacter", ".");
    f.DecimalCharacter = decimal.empty() ? '.' : decimal.front();

    f.LineNumberingToBeUsed = ReadInt(kLineNumbering, "ToBeUsed", 0) != 0;
    f.LineNumberingIncrement = ReadInt(kLineNumbering, "Increment", 1);
    f.LineNumberingStartValue = ReadInt(kLineNumbering, "StartValue", 0);
    f.LineToStartAt = ReadInt(kLineNumbering, "LineToStartAt", 1);
    f.LineNumberingStartCommand = wrapped(kLineNumbering, "StartCommand", "");
    f.LineNumberingEndCommand = wrapped(kLineNumbering, "EndCommand", "");

    // A written empty line is two tildes, so only a missing or truly empty
    // value ends a list.
    for (int i = 0;; ++i) {
        // The first gap ends the list: with StartCommand0, StartCommand1 and StartCommand3 in the
        // file, only two lines are read. They are added behind those already in the copy, so one
        // existing line and two from the file make three.
        const std::string value = store_.GetString(kStartEnd, "StartCommand" + IntToText(i), "");
        if (value.empty())
            break;
        f.StartCommands.push_back(UnwrapText(value));
    }
    for (int i = 0;; ++i) {
        const std::string value = store_.GetString(kStartEnd, "EndCommand" + IntToText(i), "");
        if (value.empty())
            break;
        f.EndCommands.push_back(UnwrapText(value));
    }

    f.MovementStartCommand = wrapped(kMovement, "StartCommand", "");
    f.MovementEndCommand = wrapped(kMovement, "EndCommand", "");
    f.UseCommandOnlyForFirstMovement = ReadInt(kMovement, "UseCommandOnlyForFirstMovement", 0) != 0;

    // The end commands read here must be complete before the separators are handled, since those
    // are appended to them.
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        f.Axis[axis].ValueStartCommand = wrapped(kCoordinates, Key("", axis, "ValueStartCommand"), "");
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        f.Axis[axis].ValueEndCommand = wrapped(kCoordinates, Key("", axis, "ValueEndCommand"), "");
    // A takes the X settings just read when the file has none of its own.
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        f.Axis[axis].NumberOfPositions =
            ReadInt(kCoordinates, Key("NumberOf", axis, "Positions"), axis == Axis_A ? f.Axis[Axis_X].NumberOfPositions : 1);
    // The loop has to reach X before A for the fallback to work. With 3 decimals for X and no keys
    // for Y and A, Y gets 0 and A gets 3.
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        f.Axis[axis].NumberOfDecimals =
            ReadInt(kCoordinates, Key("NumberOf", axis, "Decimals"), axis == Axis_A ? f.Axis[Axis_X].NumberOfDecimals : 0);
    for (int axis = Axis_X; axis <= Axis_A; ++axis)
        f.Axis[axis].Factor = ReadDouble(kCoordinates, Key("", axis, "Factor"), axis == Axis_A ? f.Axis[Axis_X].Factor : 1.0);
    f.CoordinatesWriteOnlyIfChanged = ReadInt(kCoordinates, "WriteOnlyIfChanged", 0) != 0;
    f.SignAlways = ReadInt(kCoordinates, "SignAlways", 0) != 0;
    f.SkipTrailingZeros = ReadInt(kCoordinates, "SkipTrailingZeros", 0) != 0;
    f.Order = ReadInt(kCoordinates, "Order", 0);
    // Read without unwrapping, because the bare values also tell at the end whether the file is an
    // old one.
    const std::string separator1 = store_.GetString(kCoordinates, "Separator1", "");
    const std::string separator2 = store_.GetString(kCoordinates, "Separator2", "");
    // The order is checked before it is used as an index; outside 0 to 5 no axis can be chosen and
    // the separator texts are not carried over. With order 3, the first separator is added to the
    // end command of Y and the second to that of Z.
    if (f.Order >= 0 && f.Order < static_cast<int>(kSeparatorAxes.size())) {
        const auto& axes = kSeparatorAxes[static_cast<std::size_t>(f.Order)];
        if (!separator1.empty())
            f.Axis[axes[0]].ValueEndCommand += StripTildes(separator1);
        if (!separator2.empty())
            f.Axis[axes[1]].ValueEndCommand += StripTildes(separator2);
    }
    f.Unit = ReadInt(kCoordinates, "Unit", 0);
    f.AngleUnit = ReadInt(kCoordinates, "AngleUnit", 0);

    f.RapidMovementMethod = ReadInt(kRapid, "Method", 0);
    // From here on a flag is on only above 0, while the flags of the sections before count any
    // value but 0. Write stores just 0 and 1, so the two tests differ only for a negative number.
    f.RapidUseCommandOnlyForFirst = ReadInt(kRapid, "UseCommandOnlyForFirst", 0) > 0;
    f.RapidMovementStartCommand = wrapped(kRapid, "StartCommand", "");

    // A file without this key has the feed rate switched on; the spindle speed below has the same
    // default.
    f.FeedrateToBeUsed = ReadInt(kFeedrate, "ToBeUsed", 1) > 0;
    f.FeedrateWriteOnlyIfChanged = ReadInt(kFeedrate, "WriteOnlyIfChanged", 0) > 0;
    f.FeedrateStartCommand = wrapped(kFeedrate, "StartCommand", "");
    f.FeedrateEndCommand = wrapped(kFeedrate, "EndCommand", "");
    f.FeedrateNumberOfPositions = ReadInt(kFeedrate, "NumberOfPositions", 1);
    f.FeedrateNumberOfDecimals = ReadInt(kFeedrate, "NumberOfDecimals", 0);
    f.FeedrateFactor = ReadDouble(kFeedrate, "Factor", 1.0);
    f.FeedratePlacement = ReadInt(kFeedrate, "Placement", 0);
    f.FeedrateDistanceUnit = ReadInt(kFeedrate, "DistanceUnit", 0);
    f.FeedrateTimeUnit = ReadInt(kFeedrate, "TimeUnit", 0);

    f.SpindlespeedToBeUsed = ReadInt(kSpindlespeed, "ToBeUsed", 1) > 0;
    f.SpindlespeedStartCommand = wrapped(kSpindlespeed, "StartCommand", "");
    f.SpindlespeedEndCommand = wrapped(kSpindlespeed, "EndCommand", "");
    f.SpindlespeedNumberOfPositions = ReadInt(kSpindlespeed, "NumberOfPositions", 1);
    f.SpindlespeedNumberOfDecimals = ReadInt(kSpindlespeed, "NumberOfDecimals", 0);
    f.SpindlespeedFactor = ReadDouble(kSpindlespeed, "Factor", 1.0);
    f.SpindlespeedPlacement = ReadInt(kSpindlespeed, "Placement", 0);

    // Without keys of their own, the first and second command lines carry the tool number and the
    // third does not, while the second and third lines themselves are off.
    f.ToolChangeMethod = ReadInt(kToolChange, "Method", 1);
    f.ToolChangeStartCommand = wrapped(kToolChange, "StartCommand", "");
    f.UseFirstToolChangeNumber = ReadInt(kToolChange, "UseFirstToolChangeNumber", 1) > 0;
    f.ToolChangeEndCommand = wrapped(kToolChange, "EndCommand", "");
    f.UseExtraCommandline = ReadInt(kToolChange, "UseExtraCommandline", 0) > 0;
    f.ExtraStartCommand = wrapped(kToolChange, "ExtraStartCommand", "");
    f.UseSecondToolChangeNumber = ReadInt(kToolChange, "UseSecondToolChangeNumber", 1) > 0;
    f.ExtraEndCommand = wrapped(kToolChange, "ExtraEndCommand", "");
    f.UseThirdCommandline = ReadInt(kToolChange, "UseThirdCommandline", 0) > 0;
    f.ThirdStartCommand = wrapped(kToolChange, "ThirdStartCommand", "");
    f.UseThirdToolChangeNumber = ReadInt(kToolChange, "UseThirdToolChangeNumber", 0) > 0;
    f.ThirdEndCommand = wrapped(kToolChange, "ThirdEndCommand", "");
    f.PauseCommand = wrapped(kToolChange, "PauseCommand", "");

    // The check comes after the last value is read and before anything is assigned, so an
    // unreadable file changes neither the fields nor the name.
    result = EndRead(result);
    if (result == ToolFile_Unreadable)
        return result;

    pp.fields_ = f;
    pp.SetName(name);
    // The modified mark is set last, so nothing done by the assignments above decides it. A file
    // with a separator text leaves the postprocessor marked as modified, because its fields now
    // differ from what the file holds; otherwise the two agree and the mark is cleared.
    if (separator1.empty() && separator2.empty())
        pp.ClearModified();
    else
        pp.SetModified();
    return result;
}

} // namespace kx
