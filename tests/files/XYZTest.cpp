/*
 * Tests the XYZ point writer in two ways. Whole files are written into a temporary folder and
 * compared byte for byte with golden files, with the inch flag off and on, and the exponent
 * formatter is checked on single values.
 */
#include "files/File_XYZ.h"

#include <limits>

#include <gtest/gtest.h>

#include "common/NumberText.h"
#include "support/CommaDecimalLocale.h"
#include "support/TempDir.h"

namespace kx {
namespace {

struct Point {
    double x, y, z;
};

TEST(FileXYZ, WritesTheGoldenLines)
{
    struct Case {
        bool inch;
        std::vector<Point> points;
        const char* golden;
    };
    const Case cases[] = {
        {false,
         {{10, 20, -5}, {2.5, -0.01, 0}, {std::numeric_limits<double>::lowest(), 1.2345678e123, 1e-300}},
         "ncoutput/points_mm.xyz"},
        {true, {{10, 20, -5}}, "ncoutput/points_inch.xyz"},
    };
    kxtest::CommaDecimalLocale comma;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        kxtest::TempDir dir;
        File_XYZ file((dir / "out.xyz").string(), c.inch);
        ASSERT_TRUE(file.OpenWriteText());
        EXPECT_TRUE(file.WriteComment("Korvantix XYZ export"));
        for (const Point& p : c.points)
            EXPECT_TRUE(file.WritePoint(p.x, p.y, p.z));
        // Closing comes before the comparison, so that the bytes read are those of the finished
        // file.
        file.Close();
        EXPECT_EQ(kxtest::ReadFileBytes(dir / "out.xyz"), kxtest::ReadFileBytes(kxtest::DataFile(c.golden)));
    }
}

TEST(FileXYZ, ExponentHasThreeDigitsWhateverItsSize)
{
    // 9.9999999 rounds up to 10.000000 at six decimals, so the mantissa becomes 1.000000 and the
    // exponent moves from 000 to 001.
    const std::pair<double, const char*> cases[] = {
        {2.5, "2.500000e+000"},   {-0.01, "-1.000000e-002"}, {0.0, "0.000000e+000"},
        {1e100, "1.000000e+100"}, {-1e-5, "-1.000000e-005"}, {9.9999999, "1.000000e+001"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatExponent3(value), text);
}

} // namespace
} // namespace kx
