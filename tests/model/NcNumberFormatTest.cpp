// The NC number text of the postprocessor: every number that reaches a machine
// goes through these calls, so the texts are checked byte for byte.
#include "model/PostProcessor.h"
#include "support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace kx {
namespace {

// Selects the PostProcessor call that Format makes, so one table of cases can mix axis, feed and
// spindle texts.
enum class Call { X, Y, Z, A, Feed, Spindle };

// Runs one formatting call on a fresh buffer of the given size and returns the text up to its
// first terminator. A refused number shows here as an empty string, so a test that must see the
// nullptr itself calls the PostProcessor directly.
std::string Format(const PostProcessor& pp, Call call, double value, std::size_t size = 256)
{
    // The filler exposes a missing terminator: digits written without one would come back with #
    // signs behind them.
    std::string buffer(size, '#');
    char* result = nullptr;
    switch (call) {
    case Call::X: result = pp.FormatX(value, buffer.data(), size); break;
    case Call::Y: result = pp.FormatY(value, buffer.data(), size); break;
    case Call::Z: result = pp.FormatZ(value, buffer.data(), size); break;
    case Call::A: result = pp.FormatA(value, buffer.data(), size); break;
    case Call::Feed: result = pp.FormatFeedrate(value, buffer.data(), size); break;
    // The spindle call takes a whole number, so a fraction in the table's value is cut off here,
    // before the factor applies.
    case Call::Spindle: result = pp.FormatSpindlespeed(static_cast<int>(value), buffer.data(), size); break;
    }
    // A call may refuse or return the start of the caller's buffer; a pointer to anything else,
    // such as the first character after the padding, fails here.
    EXPECT_TRUE(result == nullptr || result == buffer.data());
    return std::string(buffer.c_str());
}

// Sets one axis' width and decimals, keeping its commands and factor.
void AxisFormat(PostProcessor& pp, int axis, int positions, int decimals, double factor = 1.0)
{
    pp.SetAxisFormat(axis, "", "", positions, decimals, factor);
}

// Passes sign, zero skipping and both units in one call, so a case that needs two of them must
// give them together. In the cases below unit 1 divides a length by 25.4 and angleUnit 1 turns
// degrees into radians.
void Options(PostProcessor& pp, bool sign, bool skipZeros, int unit = 0, int angleUnit = 0)
{
    pp.SetCoordinateOptions(false, sign, skipZeros, 0, unit, angleUnit);
}

void DecimalCharacter(PostProcessor& pp, char c)
{
    pp.SetGeneral(false, 1, "MIL", 13, 10, 0, 0, c);
}

// The factor multiplies the feedrate, so 10.0 with factor 60.0 prints 600. The two zeros at the
// end are the distance and time units that GetFeedrateDecimals reads when it is asked with -1, -1.
void Feed(PostProcessor& pp, int positions, int decimals, double factor)
{
    pp.SetFeedrateSettings(true, true, "", "", positions, decimals, factor, 1, 0, 0);
}

// The factor scales a whole number, so decimals can still appear in the text.
void Spindle(PostProcessor& pp, int positions, int decimals, double factor)
{
    pp.SetSpindlespeedSettings(true, "", "", positions, decimals, factor, 1);
}

// One row of a table. A null setup tests the postprocessor as constructed, and expected is the
// whole text, leading spaces included.
struct FormatCase {
    const char* what;
    std::function<void(PostProcessor&)> setup;
    Call call;
    double value;
    const char* expected;
};

// Gives each case a postprocessor of its own, so no setting carries over from one row to the next
// and the rows can stand in any order.
void RunCases(const std::vector<FormatCase>& cases)
{
    for (const FormatCase& c : cases) {
        PostProcessor pp;
        if (c.setup)
            c.setup(pp);
        // The brackets show where the text starts and ends, which makes padding readable in a
        // failure message.
        EXPECT_EQ("[" + Format(pp, c.call, c.value) + "]", "[" + std::string(c.expected) + "]") << c.what;
    }
}

// The width counts sign, digits and decimal character together: 12.346 has six characters and gets
// two spaces at width 8, while +12.346 has seven and gets one. A text longer than the width is
// printed whole.
TEST(NcNumberFormat, WorkedExamples)
{
    RunCases({
        {"defaults", nullptr, Call::X, 12.3456, "12"},
        {"3 decimals", [](auto& pp) { AxisFormat(pp, Axis_X, 1, 3); }, Call::X, 12.3456, "12.346"},
        {"sign always",
         [](auto& pp) {
             AxisFormat(pp, Axis_X, 1, 3);
             Options(pp, true, false);
         },
         Call::X, 12.3456, "+12.346"},
        {"width 8", [](auto& pp) { AxisFormat(pp, Axis_X, 8, 3); }, Call::X, 12.3456, "  12.346"},
        {"width 8, sign",
         [](auto& pp) {
             AxisFormat(pp, Axis_X, 8, 3);
             Options(pp, true, false);
         },
         Call::X, 12.3456, " +12.346"},
        {"decimal comma",
         [](auto& pp) {
             AxisFormat(pp, Axis_X, 1, 3);
             DecimalCharacter(pp, ',');
         },
         Call::X, 12.3456, "12,346"},
        {"skip zeros",
         [](auto& pp) {
             AxisFormat(pp, Axis_X, 1, 3);
             Options(pp, false, true);
         },
         Call::X, 2.5, "2.5"},
        {"inch",
         [](auto& pp) {
             // 25.4 mm divided by 25.4 is 1 inch.
             AxisFormat(pp, Axis_X, 1, 4);
             Options(pp, false, false, 1);
         },
         Call::X, 25.4, "1.0000"},
        {"inch, skip zeros keeps the point",
         [](auto& pp) {
             // 1.0000 loses its four zeros but keeps the decimal character.
             AxisFormat(pp, Axis_X, 1, 4);
             Options(pp, false, true, 1);
         },
         Call::X, 25.4, "1."},
        {"negative zero loses its sign", [](auto& pp) { AxisFormat(pp, Axis_X, 1, 3); }, Call::X, -0.0004,
         "0.000"},
        {"padded negative zero keeps it", [](auto& pp) { AxisFormat(pp, Axis_X, 8, 3); }, Call::X, -0.0004,
         "  -0.000"},
        {"negative zero, skip zeros",
         [](auto& pp) {
             // -0.0004 rounds to -0.000; the minus goes, and then the three zeros behind the
             // point.
             AxisFormat(pp, Axis_X, 1, 3);
             Options(pp, false, true);
         },
         Call::X, -0.0004, "0."},
        {"negative", [](auto& pp) { AxisFormat(pp, Axis_X, 1, 2); }, Call::X, -12.3456, "-12.35"},
        {"radian",
         [](auto& pp) {
             // 90 degrees are half of pi, 1.570796, which rounds to 1.5708.
             AxisFormat(pp, Axis_A, 1, 4);
             Options(pp, false, false, 0, 1);
         },
         Call::A, 90.0, "1.5708"},
        {"feed factor", [](auto& pp) { Feed(pp, 1, 0, 60.0); }, Call::Feed, 10.0, "600"},
        {"spindle defaults", nullptr, Call::Spindle, 1000.0, "1000"},
    });
}

TEST(NcNumberFormat, EachAxisUsesItsOwnSettings)
{
    PostProcessor pp;
    // 25.4 mm is 1 inch, and the factor 2.0 makes it 2.0. Y and Z below get 2.00 from 50.8 mm and
    // -1.000 from the factor -1.0, so a mix-up between axes shows in the number as well as in the
    // decimals.
    AxisFormat(pp, Axis_X, 1, 1, 2.0);
    AxisFormat(pp, Axis_Y, 6, 2);
    AxisFormat(pp, Axis_Z, 1, 3, -1.0);
    AxisFormat(pp, Axis_A, 1, 0);
    Options(pp, false, false, 1, 0); // inch applies to X, Y, Z but not to A
    EXPECT_EQ(Format(pp, Call::X, 25.4), "2.0");
    EXPECT_EQ(Format(pp, Call::Y, 50.8), "  2.00");
    EXPECT_EQ(Format(pp, Call::Z, 25.4), "-1.000");
    EXPECT_EQ(Format(pp, Call::A, 25.4), "25");
}

TEST(NcNumberFormat, FeedAndSpindleTakeOnlyTheDecimalCharacter)
{
    // 3.25 has an exact binary form, so one decimal is a true tie, and it goes to the even digit:
    // 3.2 and not 3.3.
    RunCases({
        {"feed: comma",
         [](auto& pp) {
             Feed(pp, 1, 2, 1.0);
             DecimalCharacter(pp, ',');
         },
         Call::Feed, 12.5, "12,50"},
        {"feed: no sign option, no zero skipping, keeps a negative zero's sign",
         [](auto& pp) {
             // On an axis a text that starts with a negative zero loses its minus, but the
             // feedrate ignores these options and that rule.
             Feed(pp, 1, 2, 1.0);
             Options(pp, true, true);
         },
         Call::Feed, -0.001, "-0.00"},
        {"feed: width", [](auto& pp) { Feed(pp, 7, 1, 1.0); }, Call::Feed, 3.25, "    3.2"},
        {"feed: ignores inch", [](auto& pp) { Options(pp, false, false, 1); }, Call::Feed, 254.0, "254"},
        {"spindle: factor and decimals",
         [](auto& pp) {
             // 1001 times 0.5 is 500.5: the factor works on the converted whole number, so the
             // half survives.
             Spindle(pp, 1, 1, 0.5);
             DecimalCharacter(pp, ',');
         },
         Call::Spindle, 1001.0, "500,5"},
        {"spindle: width", [](auto& pp) { Spindle(pp, 6, 0, 1.0); }, Call::Spindle, 1200.0, "  1200"},
    });
}

// Trailing zeros are decimals only: whole numbers keep their digits.
TEST(NcNumberFormat, SkipTrailingZerosNeverTouchesIntegerDigits)
{
    // Without decimals there is no decimal character, and the zeros at the end are digits of the
    // number. Stripping them anyway would turn 120 into 12 and 0 into an empty text.
    RunCases({
        {"120 without decimals", [](auto& pp) { Options(pp, false, true); }, Call::X, 120.0, "120"},
        {"0 without decimals", [](auto& pp) { Options(pp, false, true); }, Call::X, 0.0, "0"},
        {"-100 without decimals", [](auto& pp) { Options(pp, false, true); }, Call::X, -100.0, "-100"},
        {"+300 with sign",
         [](auto& pp) { Options(pp, true, true); },
         Call::X, 300.0, "+300"},
        {"width keeps padding",
         [](auto& pp) {
             AxisFormat(pp, Axis_X, 6, 0);
             Options(pp, false, true);
         },
         Call::X, 10.0, "    10"},
        {"decimals: 100.500 becomes 100.5",
         [](auto& pp) {
             AxisFormat(pp, Axis_X, 1, 3);
             Options(pp, false, true);
         },
         Call::X, 100.5, "100.5"},
        {"decimals: 100.000 becomes 100.",
         [](auto& pp) {
             AxisFormat(pp, Axis_X, 1, 3);
             Options(pp, false, true);
         },
         Call::X, 100.0, "100."},
    });
}

// Widths and decimals from a hand-edited file are clamped to what the editor
// accepts (0..12 positions, 0..10 decimals).
TEST(NcNumberFormat, WidthAndDecimalsAreClampedToTheEditorsRanges)
{
    // Handed straight to printf, a width of -8 would align to the left and a precision of -3 would
    // fall back to six decimals. Clamping turns both into 0, so 1.5 gets no padding and 2.75
    // prints as 3.
    RunCases({
        {"decimals 50 print as 10", [](auto& pp) { AxisFormat(pp, Axis_X, 1, 50); }, Call::X, 1.0 / 3.0,
         "0.3333333333"},
        {"negative decimals print as 0", [](auto& pp) { AxisFormat(pp, Axis_X, 1, -3); }, Call::X, 2.75, "3"},
        {"width 1000 prints as 12", [](auto& pp) { AxisFormat(pp, Axis_X, 1000, 1); }, Call::X, 1.5,
         "         1.5"},
        {"negative width is no left alignment", [](auto& pp) { AxisFormat(pp, Axis_X, -8, 1); }, Call::X, 1.5,
         "1.5"},
        {"feed decimals 99", [](auto& pp) { Feed(pp, 1, 99, 1.0); }, Call::Feed, 0.5, "0.5000000000"},
        {"spindle width 99", [](auto& pp) { Spindle(pp, 99, 0, 1.0); }, Call::Spindle, 7.0, "           7"},
    });
}

TEST(NcNumberFormat, TextThatDoesNotFitIsNeverCutOff)
{
    PostProcessor pp;
    AxisFormat(pp, Axis_X, 8, 3);
    // "  12.346" needs 9 bytes with its terminator.
    EXPECT_EQ(Format(pp, Call::X, 12.3456, 9), "  12.346");
    // Seven characters and a terminator fit here, one fewer than the eight characters of the text.
    char small[8];
    // Filled beforehand, so the empty text checked below must have been written by the refusing
    // call.
    std::fill(std::begin(small), std::end(small), '#');
    EXPECT_EQ(pp.FormatX(12.3456, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "");
    // With size 0 there is no room even for a terminator, so nothing may be written through the
    // null pointer.
    EXPECT_EQ(pp.FormatX(1.0, nullptr, 0), nullptr);

    // The marker of an invalid coordinate and non-finite values give no text
    // at all rather than a wrong or cut-off one.
    char buffer[256];
    // This is the largest finite double. It has 309 digits before the point and cannot fit into
    // 256 bytes.
    EXPECT_EQ(pp.FormatX(1.7976931348623157e308, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(pp.FormatY(std::numeric_limits<double>::quiet_NaN(), buffer, sizeof buffer), nullptr);
    EXPECT_EQ(pp.FormatFeedrate(std::numeric_limits<double>::infinity(), buffer, sizeof buffer), nullptr);
    // 10.0 and 1e308 are both finite and only their product is not, so a check of the input alone
    // would miss it.
    Feed(pp, 1, 0, 1e308);
    EXPECT_EQ(pp.FormatFeedrate(10.0, buffer, sizeof buffer), nullptr) << "factor overflows to infinity";

    // A large but finite value prints whole, with no exponent.
    EXPECT_EQ(Format(pp, Call::Z, 1e20), "100000000000000000000");
}

TEST(NcNumberFormat, MissingDecimalCharacterKeepsThePoint)
{
    // A null character put in place of the point would end the text after 12.
    PostProcessor pp;
    AxisFormat(pp, Axis_X, 1, 2);
    DecimalCharacter(pp, '\0');
    EXPECT_EQ(Format(pp, Call::X, 12.345), "12.35");
}

// An independent oracle: printf in the "C" locale, after the sign, zero and
// decimal-character rules that printf does not know.
TEST(NcNumberFormat, AgreesWithPrintfInTheCLocale)
{
    // 0.5, 1.5 and 2.5 are exact ties without decimals and print as 0, 2 and 2. 999999.9999
    // carries into a new digit at three decimals, giving 1000000.000, and 1e-9 vanishes in all but
    // the ten-decimal texts.
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.0049999, -0.0051, 1234.56789,
                             -98765.4321, 1e-9, 999999.9999, 0.1, 1e15, -3.0000004};
    // Widths and decimals stay inside 0..12 and 0..10, so clamping never makes a text differ from
    // printf's.
    const int widths[] = {0, 1, 5, 12};
    const int decimals[] = {0, 1, 3, 6, 10};
    for (double value : values)
        for (int width : widths)
            for (int d : decimals)
                for (bool sign : {false, true}) {
                    PostProcessor pp;
                    AxisFormat(pp, Axis_Y, width, d);
                    Options(pp, sign, false);
                    char expected[128];
                    std::snprintf(expected, sizeof expected, sign ? "%+*.*f" : "%*.*f", width, d, value);
                    std::string text = expected;
                    // Only an unpadded text made of zeros loses its minus: -0.000 becomes 0.000,
                    // and gets no plus even with the sign option. -0.0051 at three decimals is
                    // -0.005 and keeps it, and so does a padded text, whose first character is a
                    // space.
                    if (text.size() >= 2 && text[0] == '-' && text[1] == '0' &&
                        text.find_first_not_of("0.", 2) == std::string::npos)
                        text.erase(0, 1);
                    EXPECT_EQ(Format(pp, Call::Y, value), text)
                        << "value " << value << " width " << width << " decimals " << d << " sign " << sign;

                    // The feedrate is compared with plain printf output, without a plus and with
                    // the minus of a negative zero, although the sign option may be on.
                    Feed(pp, width, d, 1.0);
                    std::snprintf(expected, sizeof expected, "%*.*f", width, d, value);
                    EXPECT_EQ(Format(pp, Call::Feed, value), expected);
                }
}

TEST(NcNumberFormat, IgnoresTheProcessLocale)
{
    // Lives to the end of the test, so all three numbers are formatted under the locale with the
    // decimal comma.
    const kxtest::CommaDecimalLocale comma;
    ASSERT_TRUE(comma.Active()) << "the locale de_DE.UTF-8 is missing, so this test proves nothing";

    PostProcessor pp;
    AxisFormat(pp, Axis_X, 1, 3);
    Feed(pp, 1, 2, 1.0);
    Spindle(pp, 1, 1, 1.0);
    const std::string x = Format(pp, Call::X, 1234.5);
    const std::string feed = Format(pp, Call::Feed, 2.25);
    const std::string spindle = Format(pp, Call::Spindle, 12000);
    EXPECT_EQ(x, "1234.500");
    EXPECT_EQ(feed, "2.25");
    EXPECT_EQ(spindle, "12000.0");
}

TEST(NcNumberFormat, FeedrateDecimalsByUnit)
{
    PostProcessor pp;
    // Rows: mm, cm, m, inch, ft; columns: sec, min, hr.
    const int expected[5][3] = {{0, 0, 0}, {1, 0, 0}, {3, 2, 0}, {2, 0, 0}, {3, 1, 0}};
    for (int distance = 0; distance < 5; ++distance)
        for (int time = 0; time < 3; ++time)
            EXPECT_EQ(pp.GetFeedrateDecimals(distance, time), expected[distance][time])
                << "distance " << distance << " time " << time;

    // An index outside the table gives 0. Distance 2 with a valid time such as sec gives 3, so its
    // zeros here show that the time is checked too.
    const struct {
        int distance, time, expected;
    } others[] = {{5, 0, 0}, {-2, 0, 0}, {2, 3, 0}, {2, -2, 0}, {-1, 1, 0}, {2, -1, 0}};
    for (const auto& c : others)
        EXPECT_EQ(pp.GetFeedrateDecimals(c.distance, c.time), c.expected) << c.distance << "," << c.time;

    // Both -1: the postprocessor's own units.
    EXPECT_EQ(pp.GetFeedrateDecimals(-1, -1), 0);
    // Units 4 and 1 are ft per min, the table's 1; units 2 and 0 below are m per sec, its 3.
    pp.SetFeedrateSettings(true, true, "", "", 1, 0, 1.0, 1, 4, 1);
    EXPECT_EQ(pp.GetFeedrateDecimals(-1, -1), 1);
    pp.SetFeedrateSettings(true, true, "", "", 1, 0, 1.0, 1, 2, 0);
    EXPECT_EQ(pp.GetFeedrateDecimals(-1, -1), 3);
    // The own units are still m per sec, so filling in just the missing distance would give 3.
    EXPECT_EQ(pp.GetFeedrateDecimals(-1, 0), 0) << "one -1 alone does not read the own units";
}

} // namespace
} // namespace kx
