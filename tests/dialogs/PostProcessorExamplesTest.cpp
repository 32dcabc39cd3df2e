// The example lines of the postprocessor editor's pages, without a window.
#include <gtest/gtest.h>

#include "dialogs/tools/PostProcessorExamples.h"
#include "model/PostProcessor.h"

namespace {

using namespace kx;

// Each axis named by its start command, with no end command.
MovementExampleValues Axes(int positions, int decimals)
{
    MovementExampleValues v;
    const char* names[4] = {"X", "Y", "Z", "A"};
    for (int i = 0; i < 4; ++i)
        v.axes[i] = {names[i], "", positions, decimals, 1};
    return v;
}

// The example values are X 2, Y 3, Z 4 and A 5, each times the factor of its axis. With 8
// positions and 3 decimals, 2 becomes "+2.000", six characters, and two blanks in front fill the
// width, so the sign counts towards the positions.
TEST(PostProcessorExamples, MovementNumbersWithSignWidthAndDecimalCharacter)
{
    MovementExampleValues v = Axes(8, 3);
    v.startCommand = "G1";
    v.endCommand = ";";
    v.signAlways = true;
    EXPECT_EQ(MovementExample(v), "G1X  +2.000Y  +3.000Z  +4.000A  +5.000;");
    v.decimalCharacter = ',';
    // Position 2 skips "G1"; the nine characters are the axis letter and its eight-character
    // number.
    EXPECT_EQ(MovementExample(v).substr(2, 9), "X  +2,000");
}

// The order is an index into 24 permutations. A number stays with its axis and not with its place:
// order 23, "Z Y (A) X", gives "Z4Y3A5X2". The indexes just outside the range, 24 and -1, give an
// empty example.
TEST(PostProcessorExamples, MovementFollowsTheOrderOfTheAxes)
{
    // No positions and no decimals leave one digit for each axis, so the expected strings show
    // nothing but the order.
    MovementExampleValues v = Axes(0, 0);
    const struct {
        int order;
        const char* example;
    } cases[] = {{0, "X2Y3Z4A5"}, {6, "A5X2Y3Z4"}, {23, "Z4Y3A5X2"}, {12, "X2A5Y3Z4"}, {24, ""}, {-1, ""}};
    for (const auto& c : cases) {
        v.order = c.order;
        EXPECT_EQ(MovementExample(v), c.example) << c.order;
    }
    EXPECT_EQ(MovementOrderTexts().size(), 24u);
    EXPECT_STREQ(MovementOrderTexts()[0], "X Y Z (A)");
    EXPECT_STREQ(MovementOrderTexts()[6], "(A) X Y Z");
    EXPECT_STREQ(MovementOrderTexts()[23], "Z Y (A) X");
}

// The expected text comes from the Format functions of a PostProcessor set up with the same
// options, so the example on the page cannot drift away from the numbers of the real output. The
// cases include a negative factor (2 * -1.5 = -3 with the sign always on) and a number wider than
// its positions (2 * 1000 with one decimal in 3 positions).
TEST(PostProcessorExamples, MovementNumbersAreThoseOfTheNcProgram)
{
    const struct {
        int positions, decimals;
        bool sign, skipZeros;
        double factor;
        char decimal;
    } cases[] = {
        {0, 0, false, true, 60, '.'},  // 120 with no decimals stays 120
        {8, 3, true, false, 1, '.'},   {0, 4, false, true, 1, '.'},  {6, 2, true, true, -1.5, ','},
        {12, 10, false, false, 0.1, '.'}, {3, 1, false, false, 1000, '.'},
    };
    for (const auto& c : cases) {
        MovementExampleValues v;
        PostProcessor reference;
        reference.SetCoordinateOptions(false, c.sign, c.skipZeros, 0, 0, 0);
        const auto& lines = reference.GetNewLineValues();
        // SetGeneral takes the newline values too; the current ones are handed back so that the
        // decimal character is the setting that matters here.
        reference.SetGeneral(false, 0, "", lines[0], lines[1], lines[2], lines[3], c.decimal);
        std::string expected;
        for (int axis = 0; axis < 4; ++axis) {
            // The start command "|" marks where each number begins, so blanks used as padding are
            // compared as well.
            v.axes[axis] = {"|", "", c.positions, c.decimals, c.factor};
            reference.SetAxisFormat(axis, "|", "", c.positions, c.decimals, c.factor);
        }
        char buffer[64];
        // Each result is copied into a string before the next call reuses the buffer.
        expected += std::string("|") + reference.FormatX(2, buffer, sizeof buffer);
        expected += std::string("|") + reference.FormatY(3, buffer, sizeof buffer);
        expected += std::string("|") + reference.FormatZ(4, buffer, sizeof buffer);
        expected += std::string("|") + reference.FormatA(5, buffer, sizeof buffer);
        v.signAlways = c.sign;
        v.skipTrailingZeros = c.skipZeros;
        v.decimalCharacter = c.decimal;
        EXPECT_EQ(MovementExample(v), expected) << c.positions << " " << c.decimals << " " << c.factor;
    }
    // A fixed check beside the comparison: 2 * 60 = 120 has no decimals, so skipping trailing
    // zeros must not shorten it to "X12".
    MovementExampleValues v = Axes(0, 0);
    v.skipTrailingZeros = true;
    v.axes[0].factor = 60;
    EXPECT_EQ(MovementExample(v).substr(0, 4), "X120");
}

// In the text the mark ^\N becomes " [HRt] " with a blank on both sides, so two marks in a row
// have two blanks between them. The mark ^\V is replaced by the second argument; without that mark
// the value does not appear, as "G0" with "7" shows.
TEST(PostProcessorExamples, CommandMarks)
{
    EXPECT_EQ(ShowCommandMarks("M6^\\NT^\\V", "1"), "M6 [HRt] T1");
    EXPECT_EQ(ShowCommandMarks("^\\N^\\N", ""), " [HRt]  [HRt] ");
    EXPECT_EQ(ShowCommandMarks("G0", "7"), "G0");
}

TEST(PostProcessorExamples, RapidFeedAndSpindle)
{
    // The arguments are value, positions and decimals: "1.0" is padded with five blanks to eight
    // characters, and 0 positions add no padding.
    EXPECT_EQ(NumberExample(1, 8, 1), "     1.0");
    EXPECT_EQ(NumberExample(2.5, 0, 2), "2.50");
    EXPECT_EQ(QuotedExample("F", NumberExample(1, 8, 1), ";"), "\"F     1.0;\"");
    RapidExampleValues rapid;
    rapid.startCommand = "G0";
    rapid.feedStartCommand = "F";
    rapid.feedEndCommand = "";
    rapid.feedFactor = 1000;
    rapid.feedPositions = 6;
    rapid.feedDecimals = 0;
    // The method still has its default here, which shows the rapid command and ignores the feed
    // fields.
    EXPECT_EQ(RapidExample(rapid), "\"G0\"");
    rapid.method = 1;
    // Method 1 shows the feed words instead: 1 * 1000 without decimals, padded to 6 positions,
    // gives "  1000" after the "F".
    EXPECT_EQ(RapidExample(rapid), "\"F  1000\"");
}

TEST(PostProcessorExamples, ToolChangeByMethodAndUsedLines)
{
    ToolChangeExampleValues v;
    v.lines[0] = {true, "M6 T", true, ""};
    v.lines[1] = {true, "G43 H", true, ""};
    v.lines[2] = {true, "(tool ", false, ")"};
    v.pauseCommand = "M0";
    EXPECT_EQ(ToolChangeExample(v), " \"M6 T1\"  \"G43 H1\"  \"(tool )\"");
    // Line 2 off: line 3 still shows while its box is on.
    v.lines[1].used = false;
    EXPECT_EQ(ToolChangeExample(v), " \"M6 T1\"  \"(tool )\"");
    v.lines[2].used = false;
    EXPECT_EQ(ToolChangeExample(v), " \"M6 T1\"");
    // The method outranks the lines: 1 shows just the pause command, which was set all along but
    // did not appear under the default method, and 2 has no example at all.
    v.method = 1;
    EXPECT_EQ(ToolChangeExample(v), "\"M0\"");
    v.method = 2;
    EXPECT_EQ(ToolChangeExample(v), "not applicable");
}

} // namespace
