/*
 * Builds the sample NC text for the editor's pages from plain values. MovementExample loads them
 * into a temporary PostProcessor and lets its Format calls produce the numbers, while the feed,
 * spindle and rapid samples go through NumberExample and QuotedExample without one. No function
 * keeps state between calls, so they can be called in any order.
 */
#include "dialogs/tools/PostProcessorExamples.h"

#include <sstream>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

constexpr unsigned kStrNotApplicable = 551;

// from must not be empty, since an empty search text matches at every position; the callers pass
// three-character marks.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the mark
    // is not expanded again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The axes of an order text, X Y Z A as 0 1 2 3, in their order.
std::array<int, 4> AxesOf(const char* orderText)
{
    std::array<int, 4> axes{};
    std::istringstream words(orderText);
    std::string word;
    // Words are split at blanks, and "(A)" is the one that falls through to 3: "X (A) Y Z" gives
    // 0, 3, 1, 2.
    for (std::size_t i = 0; i < axes.size() && words >> word; ++i)
        axes[i] = word == "X" ? 0 : word == "Y" ? 1 : word == "Z" ? 2 : 3;
    return axes;
}

} // namespace

std::string ShowCommandMarks(const std::string& text, const std::string& value)
{
    std::string shown = text;
    // Line breaks go first, so a "^\N" inside value stays as it is. With value 100, "^\NF^\V"
    // becomes " [HRt] F100".
    ReplaceAll(shown, "^\\N", " [HRt] ");
    ReplaceAll(shown, "^\\V", value);
    return shown;
}

const std::array<const char*, 24>& MovementOrderTexts()
{
    // The index is the stored Order value, so entries must not be moved. (A) stands last in 0 to
    // 5, first in 6 to 11, second in 12 to 17 and third in 18 to 23.
    static const std::array<const char*, 24> texts = {
        "X Y Z (A)", "X Z Y (A)", "Y X Z (A)", "Y Z X (A)", "Z X Y (A)", "Z Y X (A)", "(A) X Y Z", "(A) X Z Y",
        "(A) Y X Z", "(A) Y Z X", "(A) Z X Y", "(A) Z Y X", "X (A) Y Z", "X (A) Z Y", "Y (A) X Z", "Y (A) Z X",
        "Z (A) X Y", "Z (A) Y X", "X Y (A) Z", "X Z (A) Y", "Y X (A) Z", "Y Z (A) X", "Z X (A) Y", "Z Y (A) X"};
    return texts;
}

std::string MovementExample(const MovementExampleValues& v)
{
    PostProcessor post;
    post.SetCoordinateOptions(false, v.signAlways, v.skipTrailingZeros, v.order, v.unit, v.angleUnit);
    const auto& newLines = post.GetNewLineValues();
    // SetGeneral takes all general settings at once; the new object's own values are passed back
    // so that only the decimal character matters here.
    post.SetGeneral(post.GetUseMaximumOutputFilesize(), post.GetMaximumOutputFilesize(), "", newLines[0],
                    newLines[1], newLines[2], newLines[3], v.decimalCharacter);
    std::array<std::string, 4> axisTexts;
    for (int axis = 0; axis < 4; ++axis) {
        const AxisExampleValues& a = v.axes[static_cast<std::size_t>(axis)];
        post.SetAxisFormat(axis, a.startCommand, a.endCommand, a.positions, a.decimals, a.factor);
        char buffer[64];
        const double value = 2.0 + axis;
        const char* number = axis == 0   ? post.FormatX(value, buffer, sizeof buffer)
                             : axis == 1 ? post.FormatY(value, buffer, sizeof buffer)
                             : axis == 2 ? post.FormatZ(value, buffer, sizeof buffer)
                                         : post.FormatA(value, buffer, sizeof buffer);
        // The result is copied into a string here because buffer ends with this pass; a null
        // result leaves just the two commands.
        axisTexts[static_cast<std::size_t>(axis)] = a.startCommand + (number ? number : "") + a.endCommand;
    }
    std::string example = v.startCommand;
    if (v.order >= 0 && v.order < 24)
        for (int axis : AxesOf(MovementOrderTexts()[static_cast<std::size_t>(v.order)]))
            example += axisTexts[static_cast<std::size_t>(axis)];
    return example + v.endCommand;
}

std::string NumberExample(double factor, int positions, int decimals)
{
    std::string number = FormatFixed(factor * 1.0, decimals);
    // Compared as int, so a negative width pads nothing. Factor 60 with 8 positions and 1 decimal
    // gives "60.0" behind four blanks; a longer number is never cut.
    if (static_cast<int>(number.size()) < positions)
        number.insert(0, static_cast<std::size_t>(positions) - number.size(), ' ');
    return number;
}

std::string QuotedExample(const std::string& startCommand, const std::string& value, const std::string& endCommand)
{
    return "\"" + startCommand + value + endCommand + "\"";
}

std::string RapidExample(const RapidExampleValues& v)
{
    if (v.method == 0)
        return QuotedExample(v.startCommand, "", "");
    return QuotedExample(v.feedStartCommand, NumberExample(v.feedFactor, v.feedPositions, v.feedDecimals),
                         v.feedEndCommand);
}

std::string ToolChangeExample(const ToolChangeExampleValues& v)
{
    switch (v.method) {
    case 0: {
        std::string example;
        for (std::size_t i = 0; i < v.lines.size(); ++i) {
            const ToolChangeExampleValues::Line& line = v.lines[i];
            // The first line ignores its used flag.
            if (i > 0 && !line.used)
                continue;
            example += i == 0 ? " " : "  ";
            example += QuotedExample(line.startCommand, line.toolNumber ? "1" : "", line.endCommand);
        }
        return example;
    }
    case 1: return QuotedExample(v.pauseCommand, "", "");
    default: return LoadStr(kStrNotApplicable);
    }
}

} // namespace kx
