#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/tools/PostProcessorExamples.h"
#include "dialogs/tools/PostProcessorPageRules.h"

// What each page of the postprocessor sheet holds between its opening and
// its Apply, without a window: the values copied from the postprocessor,
// the ranges its number fields accept, which controls are enabled, the
// example line and the writing back. The pages only move these values in
// and out of their controls.
namespace kx {

class PostProcessor;

// A number field of a page and the range it accepts; value points into the
// page's state.
struct IntegerField {
    const char* control;
    int* value;
    int min, max;
};

// The first field whose value lies outside its range; none when all fit.
std::optional<IntegerField> FirstOutOfRange(const std::vector<IntegerField>& fields);
// Says which range the field accepts.
void TellOutOfRange(const IntegerField& field);

// Shows the page's refusal of a text that holds a line break or a zero
// character, which the postprocessor file cannot keep.
void TellTextRefused();

struct GeneralPageState {
    GeneralPageState(const PostProcessor& post, std::string fileName, bool fileNameEditable);

    std::vector<IntegerField> Integers();
    bool LineNumberControlsEnabled() const { return lineNumbers; }
    bool SizeControlsEnabled() const { return limitSize; }
    char DecimalCharacter() const { return DecimalCharacterOf(decimalRadio); }

    // The name check (its message, nothing written: false); then the
    // caller's file name, the rename warning when a machine references the
    // postprocessor, the name, the file settings and the line numbering.
    bool Apply(PostProcessor& post, std::string& callerFileName) const;

    std::string name, fileName;
    bool fileNameEditable;
    bool lineNumbers;
    int lineToStartAt;
    std::string lineStartCommand, lineEndCommand;
    int lineStartValue, lineIncrement;
    bool limitSize;
    int maximumSizeKB;
    std::string extension;
    std::array<int, 4> newLines;
    int decimalRadio;
};

struct StartEndPageState {
    explicit StartEndPageState(const PostProcessor& post);

    // Both lists; a line that cannot be kept refuses both: its message,
    // false.
    bool Apply(PostProcessor& post) const;

    std::string startText, endText;
};

struct MovementPageState {
    explicit MovementPageState(const PostProcessor& post);

    std::vector<IntegerField> Integers();
    // The example with the General page's decimal character.
    std::string Example(char decimalCharacter) const;
    bool Apply(PostProcessor& post) const;

    MovementExampleValues values;
    bool onlyForFirstMovement;
    bool writeOnlyIfChanged;
};

struct RatePageState;

struct RapidPageState {
    explicit RapidPageState(const PostProcessor& post);

    bool CommandEnabled() const { return method == 0; }
    // With method 1 the Feedrate page's words.
    std::string Example(const RatePageState& feed) const;
    bool Apply(PostProcessor& post) const;

    int method;
    std::string startCommand;
    bool onlyForFirst;
};

// The Feedrate and the Spindlespeed page: the same words around a number.
struct RatePageState {
    enum Kind { Feedrate, Spindlespeed };
    RatePageState(const PostProcessor& post, Kind kind);

    std::vector<IntegerField> Integers();
    // Every control but "Use".
    bool ControlsEnabled() const { return use; }
    // The NC text of the value 1.
    std::string ExampleValue() const;
    std::string Example() const;
    bool Apply(PostProcessor& post) const;

    Kind kind;
    bool use;
    bool writeOnlyIfChanged; // feed rate only
    std::string startCommand, endCommand;
    int positions, decimals;
    double factor;
    int placement;
    int distanceUnit, timeUnit; // feed rate only
};

struct ToolchangePageState {
    explicit ToolchangePageState(const PostProcessor& post);

    bool PauseEnabled() const { return values.method == 1; }
    bool Line1Enabled() const { return values.method == 0; }
    bool Line2BoxEnabled() const { return values.method == 0; }
    bool Line2Enabled() const { return values.method == 0 && values.lines[1].used; }
    bool Line3BoxEnabled() const { return Line2Enabled(); }
    bool Line3Enabled() const { return Line2Enabled() && values.lines[2].used; }
    std::string Example() const;
    bool Apply(PostProcessor& post) const;

    ToolChangeExampleValues values;
};

} // namespace kx
