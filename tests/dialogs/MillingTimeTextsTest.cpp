/*
 * Checks the texts that show milling lengths, times and the correction factor, each made by a free
 * function from plain numbers. Tables of cases pair an input with the exact text, line breaks
 * included. Lengths arrive in millimetres with a factor and a unit name.
 */
#include "dialogs/operation/MillingTimeTexts.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(MillingTimeTexts, LengthsGroupTheirThousandsWithCommas)
{
    constexpr double kInch = 1.0 / 25.4;
    struct Case {
        double millimetres;
        bool inch;
        const char* expected;
    };
    // Fractions are cut, not rounded: 25399 mm is 999.96 inch and reads 999.
    const Case cases[] = {
        {1234567.8, false, "1,234,567 mm"},
        {1234567.8, true, "48,605 inch"},
        {999.99, false, "999 mm"},
        {1000.0, false, "1,000 mm"},
        {25399.0, true, "999 inch"},
        {123456.0, false, "123,456 mm"},
        {94976.4, false, "94,976 mm"},
        {0.4, false, "0 mm"},
        {0.0, true, "0 inch"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMillingLength(c.millimetres, c.inch ? kInch : 1.0, c.inch ? "inch" : "mm"),
                  c.expected)
            << c.millimetres;
}

TEST(MillingTimeTexts, TimesShowHoursMinutesOrSeconds)
{
    struct Case {
        double minutes;
        const char* expected;
    };
    // From 60 minutes on the seconds are dropped, so 125.5 gives 2 hours and 5 minutes. Below
    // that, 0.99 of a minute is 59.4 seconds and reads 59.
    const Case cases[] = {
        {125.5, "2 hours and \n5 minutes"},
        {60.0, "1 hours and \n0 minutes"},
        {59.99, "59 minutes and 59 seconds."},
        {12.75, "12 minutes and 45 seconds."},
        {0.5, "30 seconds."},
        {0.0, "0 seconds."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMillingMinutes(c.minutes), c.expected) << c.minutes;
}

TEST(MillingTimeTexts, TheCorrectionFactorHasTwoDecimals)
{
    EXPECT_EQ(FormatCorrectionFactor(1.5),
              "For your machine the correction factor is 1.50, \nso the estimated real Machining Time is");
}

} // namespace
} // namespace kx
