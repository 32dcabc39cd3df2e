/*
 * Pins down the limits of the floating-point comparisons: a fine tolerance of 1e-6 and a coarse
 * one of 1e-4, where a difference equal to the tolerance already counts as different. The range
 * check and the percentage with a zero base are covered too.
 */
#include "common/Tolerance.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// The function pointer lets one table cover several comparisons; the label names the row that
// failed.
struct CompareCase {
    const char* what;
    bool (*compare)(double, double);
    double a, b;
    bool expected;
};

TEST(Tolerance, ComparesAreStrict)
{
    // The rows at the tolerance compare with 0.0, so the difference is exactly the tolerance and
    // no rounding blurs the strict limit.
    const CompareCase cases[] = {
        {"fine at tolerance", DoubleEqual, 0.0, 1e-6, false},
        {"fine inside", DoubleEqual, 0.0, 0.9e-6, true},
        {"fine negative side", DoubleEqual, -0.9e-6, 0.0, true},
        {"coarse at tolerance", DoubleEqualCoarse, 0.0, 1e-4, false},
        {"coarse inside", DoubleEqualCoarse, 1.0, 1.00009, true},
        {"greater coarse: above", GreaterOrEqualCoarse, 2.0, 1.0, true},
        {"greater coarse: just below", GreaterOrEqualCoarse, 1.0, 1.00005, true},
        {"greater coarse: below", GreaterOrEqualCoarse, 1.0, 1.001, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.compare(c.a, c.b), c.expected) << c.what;
    EXPECT_FALSE(IsZero(1e-6));
    EXPECT_TRUE(IsZero(-0.5e-6));
    EXPECT_FALSE(IsZeroCoarse(1e-4));
    EXPECT_TRUE(IsZeroCoarse(0.5e-4));
}

TEST(Tolerance, IsBetweenTakesBoundsInEitherOrder)
{
    EXPECT_TRUE(IsBetween(5, 0, 10));
    EXPECT_TRUE(IsBetween(5, 10, 0));
    EXPECT_TRUE(IsBetween(10.0000005, 0, 10)); // a bound within the fine tolerance counts
    // 1e-5 above the bound is ten times the fine tolerance, hence outside.
    EXPECT_FALSE(IsBetween(10.00001, 0, 10));
    EXPECT_FALSE(IsBetween(-1, 10, 0));
}

TEST(Tolerance, PercentageOfZeroIsZero)
{
    // A zero base gives 0 instead of the infinity or NaN of a plain division.
    EXPECT_EQ(Percentage(5.0f, 0.0f), 0.0);
    EXPECT_EQ(Percentage(0.0f, 0.0f), 0.0);
    EXPECT_DOUBLE_EQ(Percentage(1.0f, 4.0f), 25.0);
}

} // namespace
} // namespace kx
