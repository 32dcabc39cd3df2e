// Toolpaths of a picture's relief, end to end: every movement stands on or
// above the brute-force cutter over the pixels' flat tops, the outer rows
// and columns of the relief as much as its middle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ToolpathFixture.h"
#include "common/Picture.h"
#include "model/OperationBitmap.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

namespace kx {
namespace {

// A picture of 6 x 5 pixels of 2.15 mm, each grey a step from its
// neighbours, from the part's origin in X and off it in Y, alone in its
// part.
class PictureRelief : public kxtest::ToolpathProject {
protected:
    static constexpr int kWidth = 6;
    static constexpr int kHeight = 5;
    static constexpr double kPixel = 2.15;
    static constexpr double kLeft = 0.0;
    static constexpr double kBottom = -2.1;

    void SetUp() override
    {
        ToolpathProject::SetUp();
        SetThePictureDecoder(&decoder);
        for (int k = 0; k < kWidth * kHeight; ++k)
            grey.push_back(static_cast<std::uint8_t>((k * 97 + 13) % 256));
        const auto bytes = kxtest::MakeGreyBmp(kWidth, kHeight, grey, 0);
        kxtest::WriteFileBytes(dir / "relief.bmp", std::string(bytes.begin(), bytes.end()));
        part()->DeleteOperation(0, true);
        relief = part()->AddOperationBitmap(&cutter);
        EXPECT_EQ(relief->LoadBitmap((dir / "relief.bmp").string()), BitmapLoaded);
        relief->SetBitmapDimensionsType(3);
        relief->SetBitmapSize(kWidth * kPixel, kHeight * kPixel);
        relief->SetTranslation(kLeft, kBottom);
        relief->SetZLevels(3.0, 0.5);
    }
    void TearDown() override
    {
        SetThePictureDecoder(nullptr);
        ToolpathProject::TearDown();
    }

    // Each pixel's flat top, two triangles, in the part's frame; the
    // picture's first row at the largest Y.
    std::vector<kxtest::Tri> PixelTops() const
    {
        std::vector<kxtest::Tri> tops;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) {
                const double g = grey[static_cast<std::size_t>(r * kWidth + c)] / 255.0;
                const double z = 0.5 + g * (3.0 - 0.5) - part()->GetTranslationZ();
                const double x0 = kLeft - part()->GetTranslationX() + c * kPixel;
                const double y0 = kBottom - part()->GetTranslationY() + (kHeight - 1 - r) * kPixel;
                const double x1 = x0 + kPixel, y1 = y0 + kPixel;
                tops.push_back({{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}}});
                tops.push_back({{{x0, y0, z}, {x1, y1, z}, {x0, y1, z}}});
            }
        return tops;
    }

    kxtest::BmpTestDecoder decoder;
    kxtest::TempDir dir;
    std::vector<std::uint8_t> grey;
    OperationBitmap* relief = nullptr;
};

struct ReliefCutter {
    const char* name;
    int type;
    double diameter, tipDiameter, angle;
    kxtest::CutterProfile profile;
};

// Along the relief's outer rows and columns the path's points stand on the
// border's edge, half a cell off the centres of their cells: beside a
// pixel's step a V's height there is no blend of its cells' heights. Both
// directions, so that the passes run along each side and end on the others.
TEST_F(PictureRelief, ParallelFinishStandsOnThePixelsAlongEveryEdge)
{
    const ReliefCutter cutters[] = {
        {"ball", CutterType_Ball, 3.0, 0.0, 45.0, kxtest::CutterProfile::Ball(1.5)},
        {"flat", CutterType_Flat, 3.0, 0.0, 45.0, kxtest::CutterProfile::Flat(1.5)},
        {"V 60", CutterType_Conic, 4.0, 0.0, 30.0, kxtest::CutterProfile::Vee(2.0, 30.0)},
        {"V 90", CutterType_Conic, 4.0, 0.0, 45.0, kxtest::CutterProfile::Vee(2.0, 45.0)},
        {"bull-nose", CutterType_BallFlatTip, 4.0, 2.0, 45.0, kxtest::CutterProfile::BullNose(2.0, 1.0)},
    };
    const double left = kLeft - part()->GetTranslationX(), right = left + kWidth * kPixel;
    const double bottom = kBottom - part()->GetTranslationY(), top = bottom + kHeight * kPixel;
    for (const ReliefCutter& c : cutters)
        for (const int code : {Strategy_ParallelX, Strategy_ParallelY})
            for (const double precision : {0.6, 0.37}) {
                SCOPED_TRACE(testing::Message() << c.name << ", code " << code << ", precision " << precision);
                cutter.SetShape(c.type, c.diameter, c.tipDiameter, c.angle);
                cutter.SetCuttingLength(20.0);
                relief->SetPrecision(precision, precision, 1);
                relief->SetStrategy(code);
                relief->GetToolpath()->Invalidate(true);
                ASSERT_EQ(relief->CalculateToolpaths(false), kCalculationDone);
                const kxtest::CutterOnMesh exact(c.profile, PixelTops());
                double ox = 0.0, oy = 0.0;
                relief->GetGridOrigin(&ox, &oy, true, false);
                // Feed movements on the -X, -Y, +X and +Y edges; a high
                // edge less than 0.01 mm off its cell's centre keeps the
                // centre.
                int onEdge[4] = {0, 0, 0, 0};
                const Toolpath23D_Base& path = *relief->GetToolpath();
                for (std::int64_t i = 0; i < path.GetMovementCount(); ++i) {
                    const CUTTERMOVEMENT m = path.GetMovement(i);
                    if (m.moveType & kMoveRapid)
                        continue;
                    const double x = m.x - ox, y = m.y - oy;
                    EXPECT_GE(m.z, exact.TipHeight(x, y) - 1e-6) << "movement " << i << " at " << x << "," << y;
                    onEdge[0] += std::fabs(x - left) < 0.01;
                    onEdge[1] += std::fabs(y - bottom) < 0.01;
                    onEdge[2] += std::fabs(x - right) < 0.01;
                    onEdge[3] += std::fabs(y - top) < 0.01;
                }
                for (int side = 0; side < 4; ++side)
                    EXPECT_GT(onEdge[side], 4) << "side " << side;
                if (HasFailure())
                    return;
            }
}

} // namespace
} // namespace kx
