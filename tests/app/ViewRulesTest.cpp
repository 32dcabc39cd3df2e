// The draw view's pure rules: the zoom factor of wheel steps and the
// status-bar text of a coordinate.
#include <gtest/gtest.h>

#include "app/DrawView.h"

namespace {

using kx::app::FormatCoordinate;
using kx::app::WheelZoomFactor;

TEST(ViewRules, WheelStepsZoomByOnePointOneEach)
{
    const struct {
        int steps;
        double factor;
    } cases[] = {{0, 1.0}, {1, 1.1}, {2, 1.21}, {3, 1.331}, {5, 1.61051}, {-1, 1 / 1.1}, {-2, 1 / 1.21}, {-3, 1 / 1.331}};
    for (const auto& c : cases)
        EXPECT_NEAR(WheelZoomFactor(c.steps), c.factor, 1e-12) << c.steps;
}

TEST(ViewRules, CoordinatesTakeThePreferencesDecimalsOnly)
{
    const struct {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"%.2f", 12.345, "12.35"}, {"%.4f", -0.03937, "-0.0394"}, {"%.0f", 2.5, "2"},
        // Anything but "%.<n>f" is no format of ours: two decimals.
        {"%s", 1.5, "1.50"}, {"%.2f%n", 1.5, "1.50"}, {"", 3, "3.00"}, {"%.123f", 1, "1.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCoordinate(c.format, c.value), c.text) << c.format;
}

} // namespace
