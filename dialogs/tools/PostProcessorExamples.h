#pragma once

#include <array>
#include <string>

// The example lines of the postprocessor editor's pages, built without a
// window from the values a page holds: what the NC program will write for
// a movement, a rapid move, a feed rate, a spindle speed or a tool change.
namespace kx {

// A command text as the examples show it: every "^\N" (a new line of the
// NC program) as " [HRt] ", every "^\V" as value.
std::string ShowCommandMarks(const std::string& text, const std::string& value);

// The 24 orders of the axes in a movement, by the postprocessor's Order
// value: "X Y Z (A)", "X Z Y (A)", ... "Z Y (A) X".
const std::array<const char*, 24>& MovementOrderTexts();

struct AxisExampleValues {
    std::string startCommand, endCommand;
    int positions = 0;
    int decimals = 0;
    double factor = 1;
};

struct MovementExampleValues {
    std::string startCommand, endCommand;
    // X, Y, Z, A.
    std::array<AxisExampleValues, 4> axes;
    bool signAlways = false;
    bool skipTrailingZeros = false;
    int order = 0;
    // Indices of the page's radios: 0 mm or degree, 1 inch or radian.
    int unit = 0;
    int angleUnit = 0;
    // The General page's choice.
    char decimalCharacter = '.';
};

// The movement start command, then X = 2, Y = 3, Z = 4 and A = 5, each
// between its axis's commands, in the order chosen (none for an order
// outside 0..23), then the end command. The numbers are the NC program's
// own: formatted by a postprocessor holding these values.
std::string MovementExample(const MovementExampleValues& values);

// The NC text of the value 1 for a feed rate or spindle speed: factor x 1
// right-aligned in positions characters with decimals decimals.
std::string NumberExample(double factor, int positions, int decimals);

// Quote, start command, value, end command, quote.
std::string QuotedExample(const std::string& startCommand, const std::string& value,
                          const std::string& endCommand);

// Method 0: the rapid start command, quoted. Method 1: the feed rate page's
// words around the feed value 1, quoted.
struct RapidExampleValues {
    int method = 0;
    std::string startCommand;
    std::string feedStartCommand, feedEndCommand;
    double feedFactor = 1;
    int feedPositions = 0;
    int feedDecimals = 0;
};
std::string RapidExample(const RapidExampleValues& values);

struct ToolChangeExampleValues {
    int method = 0;
    struct Line {
        bool used = true;
        std::string startCommand;
        bool toolNumber = false;
        std::string endCommand;
    };
    // Line 1 is always used; lines 2 and 3 by their boxes.
    std::array<Line, 3> lines;
    std::string pauseCommand;
};

// Method 0: the used lines with tool number 1; method 1: the pause command;
// method 2: "not applicable".
std::string ToolChangeExample(const ToolChangeExampleValues& values);

} // namespace kx
