/*
 * Checks the conversions between numbers and text: printing doubles and ints, reading them back,
 * and deciding whether a whole text is a number. Checks in which a decimal comma could slip in run
 * inside UnderCommaLocale, so a conversion that follows the process locale fails here even if the
 * machine normally uses a point. Printing is judged both by fixed strings and by comparison with
 * snprintf and std::to_chars over a large set of values. Reading and classifying are judged by
 * tables of texts with their expected results.
 */
#include "common/NumberText.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "support/CommaDecimalLocale.h"

namespace kx {
namespace {

// Runs the body with a comma-decimal numeric locale; the set-up installs one.
template <class Body>
void UnderCommaLocale(Body body)
{
    const kxtest::CommaDecimalLocale comma;
    // A missing locale fails the test instead of skipping it. The return leaves only this
    // function, so checks that a test makes after the call still run.
    if (!comma.Active()) {
        ADD_FAILURE() << "the locale de_DE.UTF-8 is missing, so this test proves nothing";
        return;
    }
    body();
}

TEST(NumberText, DoublesReadBackExactly)
{
    const double values[] = {0.0, -0.0, 1e-7, 0.1, 1.0 / 3.0, 0.1234567, 25.4, -12.5e-300,
                             DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), 123456789012345678.0};
    UnderCommaLocale([&] {
        for (double v : values) {
            const std::string text = DoubleToText(v);
            EXPECT_EQ(text.find(','), std::string::npos) << text;
            // The bits are compared because == takes 0.0 and -0.0 as equal and would miss a lost
            // sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ParseDouble(text)), std::bit_cast<std::uint64_t>(v)) << text;
        }
    });
    EXPECT_EQ(DoubleToText(25.0), "25");
    EXPECT_EQ(DoubleToText(0.5), "0.5");
}

TEST(NumberText, FixedNotationLikePrintf)
{
    UnderCommaLocale([] {
        EXPECT_EQ(FormatFixed(0.1234567, 6), "0.123457");
        EXPECT_EQ(FormatSixDecimals(1e-7), "0.000000");
        // -2.5 lies exactly between -2 and -3 and goes to the even digit.
        EXPECT_EQ(FormatFixed(-2.5, 0), "-2");
        // The double nearest to 1.005 is slightly below it, so this is no tie and rounds down.
        EXPECT_EQ(FormatFixed(1.005, 2), "1.00");
        EXPECT_EQ(FormatFixed(1e20, 1), "100000000000000000000.0");
        // A negative count of decimals acts as zero.
        EXPECT_EQ(FormatFixed(3.0, -4), "3");
        EXPECT_EQ(IntToText(-42), "-42");
    });
}

// The fixed notation of our own against printf in the "C" locale and the
// standard library's conversion: ties at every decimal count and the doubles
// beside them, values rounding to -0, subnormals, the edges of the 64-bit
// range where the standard conversion takes over, and a spread of doubles of
// every magnitude.
TEST(NumberText, FixedToCharsPrintsWhatPrintfPrints)
{
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 2.675, 1.005, -0.0004, -0.0005,
                                  1e-12, -1e-300, 4.9e-324, 2.2250738585072014e-308, 0.1, 1.0 / 3.0, 25.4 / 3.0,
                                  9007199254740993.0, 18446744073709551615.0, 18446744073709549568.0,
                                  1.8446744073709552e19, 1e19, 9.999999999999999e18, 1e22, DBL_MAX, -DBL_MAX};
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= 20; ++k) {
        // 2^-(k+1) has exactly k+1 decimals, the last a 5, so it is a tie when printed with k of
        // them: for k = 2 it is 0.125, halfway between 0.12 and 0.13. The neighbours from
        // nextafter must then round to either side.
        const double tie = std::ldexp(1.0, -(k + 1));
        for (const double base : {0.0, 1.0, -7.0, 12345.0, 1e12})
            for (const double x : {base + tie, base - 3.0 * tie, base + 5.0 * tie})
                values.insert(values.end(), {x, std::nextafter(x, kInf), std::nextafter(x, -kInf)});
        // Unlike the ties above, these decimal halves are mostly not exact in binary, such as
        // 0.005 for k = 2, so they fall just beside the tie. The line after it climbs to -1.5e20,
        // beyond the 64-bit range.
        values.push_back(0.5 * std::pow(10.0, -k));
        values.push_back(-1.5 * std::pow(10.0, k));
    }
    // Doubles of every exponent with a scattered mantissa.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 4000; ++i) {
        // The unsigned product wraps modulo 2^64, which is well defined, and the start value is
        // fixed, so every run tests the same doubles.
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t exponent = 1023 - 60 + (state >> 33) % 130; // 2^-60 .. 2^70
        // The mask keeps the sign and the 52 mantissa bits and clears the exponent, which is then
        // put in from 963 to 1092. No infinity, NaN or subnormal can arise.
        values.push_back(std::bit_cast<double>((state & 0x800FFFFFFFFFFFFFu) | (exponent << 52)));
    }
    UnderCommaLocale([&] {
        for (const double value : values) {
            for (int decimals = 0; decimals <= 25; ++decimals) {
                // The longest text is -DBL_MAX with 25 decimals: a sign, 309 digits, the point, 25
                // digits and the terminating zero, 337 bytes in all.
                char expected[400];
                std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
                // printf follows the process locale, which the standard
                // conversion does not: only the point may differ.
                std::string printed = expected;
                if (const std::size_t comma = printed.find(','); comma != std::string::npos)
                    printed[comma] = '.';
                char text[400];
                const auto result = FixedToChars(text, text + sizeof text, value, decimals);
                ASSERT_EQ(result.ec, std::errc()) << value;
                // The text is built from the pointer range because nothing here relies on a
                // terminating zero, which std::to_chars does not write either. A failed ASSERT
                // leaves the lambda, so the remaining values go untested while the checks after it
                // still run.
                ASSERT_EQ(std::string(text, result.ptr), printed) << "decimals " << decimals;
                char standard[400];
                const auto other = std::to_chars(standard, standard + sizeof standard, value,
                                                 std::chars_format::fixed, decimals);
                ASSERT_EQ(std::string(text, result.ptr), std::string(standard, other.ptr));
                // One byte short: nothing fits, as the standard conversion says.
                const auto size = static_cast<std::size_t>(result.ptr - text);
                // For 0.0 without decimals the text is the single digit 0, so this call also
                // covers a buffer of no bytes.
                const auto shortResult = FixedToChars(text, text + size - 1, value, decimals);
                EXPECT_EQ(shortResult.ec, std::errc::value_too_large);
                EXPECT_EQ(shortResult.ptr, text + size - 1);
            }
        }
    });
    EXPECT_EQ(FormatFixed(-0.0, 3), "-0.000");
    // 0.0625 is an exact tie between 0.062 and 0.063 and goes to the even digit.
    EXPECT_EQ(FormatFixed(0.0625, 3), "0.062");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::infinity(), 2), "-inf");
}

TEST(NumberText, ParsingFollowsTheCConversion)
{
    struct Case {
        const char* text;
        double value;
        std::size_t consumed;
    };
    // The third column counts the characters read, leading blanks included: "  12.5mm" gives two
    // blanks and four characters, 6. In "1,5" reading stops at the comma even though the locale
    // uses it as the decimal sign. Where no number is found, both value and count are 0.
    const Case cases[] = {
        {"  12.5mm", 12.5, 6}, {"-3e2", -300.0, 4}, {"abc", 0.0, 0}, {"", 0.0, 0},
        {"1,5", 1.0, 1},       {".25", 0.25, 3},    {"+7.", 7.0, 3},
    };
    UnderCommaLocale([&] {
        for (const auto& c : cases) {
            // Starting from 99 shows that the count is written even when it is 0.
            std::size_t consumed = 99;
            EXPECT_EQ(ParseDouble(c.text, &consumed), c.value) << c.text;
            EXPECT_EQ(consumed, c.consumed) << c.text;
        }
        EXPECT_EQ(ParseDoubleDecimalComma("1,5"), 1.5);
        // Only the first comma stands for the point; the second ends the number. A plain point, as
        // in the next line, is still accepted.
        EXPECT_EQ(ParseDoubleDecimalComma("1,234,5"), 1.234);
        EXPECT_EQ(ParseDoubleDecimalComma("2.5"), 2.5);
    });
    EXPECT_TRUE(std::isinf(ParseDouble("inf")));
}

TEST(NumberText, IntegersAreClampedToTheIntRange)
{
    struct Case {
        const char* text;
        int value;
    };
    // Texts without digits give 0, and trailing characters are ignored. The limits are tried at
    // the last value that fits and one past it, and with a number too long even for 64 bits.
    const Case cases[] = {
        {"12abc", 12}, {"-7", -7},  {" +3", 3}, {"x", 0}, {"", 0}, {"-", 0},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN}, {"99999999999999999999999", INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIntClamped(c.text), c.value) << c.text;
}

// Whether a file's text is the whole number of its kind, as the writer
// writes it and a hand edit in the "C" locale would; no leading digits of
// something else.
TEST(NumberText, AWholeTextIsANumberOfItsKindOrNot)
{
    // The whole column also demands the int range, so 2147483648 is only a decimal. The decimal
    // column judges the form alone: 1e999 passes although no double can hold it. Unlike
    // ParseIntClamped, neither check accepts a leading blank or trailing characters.
    const struct {
        const char* text;
        bool whole;
        bool decimal;
    } cases[] = {
        {"0", true, true},          {"-12", true, true},         {"+3", true, true},
        {"2147483647", true, true}, {"-2147483648", true, true}, {"2147483648", false, true},
        {"", false, false},         {"-", false, false},         {"+", false, false},
        {"x4", false, false},       {"4x", false, false},        {"1 2", false, false},
        {" 1", false, false},       {"1.5", false, true},        {"-0.000000", false, true},
        {".5", false, true},        {"5.", false, true},         {".", false, false},
        {"1234,5", false, false},   {"2e-3", false, true},       {"2E+3", false, true},
        {"1e", false, false},       {"1e+", false, false},       {"e3", false, false},
        {"1.2.3", false, false},    {"inf", false, false},       {"nan", false, false},
        {"0x10", false, false},     {"--1", false, false},       {"1e999", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWholeNumberText(c.text), c.whole) << "'" << c.text << "'";
        EXPECT_EQ(IsDecimalNumberText(c.text), c.decimal) << "'" << c.text << "'";
    }
}

} // namespace
} // namespace kx
