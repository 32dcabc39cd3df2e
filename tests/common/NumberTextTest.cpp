#include "common/NumberText.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "support/CommaDecimalLocale.h"

namespace kx {
namespace {

// Runs the body with a comma-decimal numeric locale; the set-up installs one.
template <class Body>
void UnderCommaLocale(Body body)
{
    const kxtest::CommaDecimalLocale comma;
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
        EXPECT_EQ(FormatFixed(-2.5, 0), "-2");
        EXPECT_EQ(FormatFixed(1.005, 2), "1.00");
        EXPECT_EQ(FormatFixed(1e20, 1), "100000000000000000000.0");
        EXPECT_EQ(FormatFixed(3.0, -4), "3");
        EXPECT_EQ(IntToText(-42), "-42");
    });
}

TEST(NumberText, ParsingFollowsTheCConversion)
{
    struct Case {
        const char* text;
        double value;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"  12.5mm", 12.5, 6}, {"-3e2", -300.0, 4}, {"abc", 0.0, 0}, {"", 0.0, 0},
        {"1,5", 1.0, 1},       {".25", 0.25, 3},    {"+7.", 7.0, 3},
    };
    UnderCommaLocale([&] {
        for (const auto& c : cases) {
            std::size_t consumed = 99;
            EXPECT_EQ(ParseDouble(c.text, &consumed), c.value) << c.text;
            EXPECT_EQ(consumed, c.consumed) << c.text;
        }
        EXPECT_EQ(ParseDoubleDecimalComma("1,5"), 1.5);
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
    const Case cases[] = {
        {"12abc", 12}, {"-7", -7},  {" +3", 3}, {"x", 0}, {"", 0}, {"-", 0},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN}, {"99999999999999999999999", INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIntClamped(c.text), c.value) << c.text;
}

} // namespace
} // namespace kx
