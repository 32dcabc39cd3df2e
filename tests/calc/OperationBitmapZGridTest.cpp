#include <gtest/gtest.h>

#include <cmath>

#include "calc/CalculationDriver.h"
#include "calc/OperationZGrid.h"
#include "common/Picture.h"
#include "model/OperationBitmap.h"
#include "model/ProjectFixture.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"
#include "ZGridReference.h"

namespace kxtest {
namespace {

using kx::OperationBitmap;

class BitmapZGrid : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        kx::SetThePictureDecoder(&decoder);
        threadMode = kx::CalculationThreadMode.load();
        kx::CalculationThreadMode.store(0);
    }
    void TearDown() override
    {
        kx::CalculationThreadMode.store(threadMode);
        kx::SetThePictureDecoder(nullptr);
    }

    // A bitmap operation alone in the part, on the picture of the grey
    // values with pixels of pw x ph mm.
    OperationBitmap& Relief(int width, int height, const std::vector<std::uint8_t>& grey, double pw, double ph)
    {
        part()->DeleteOperation(0, true);
        OperationBitmap& o = *part()->AddOperationBitmap(&cutter);
        const auto bytes = MakeGreyBmp(width, height, grey, 0);
        WriteFileBytes(dir / "relief.bmp", std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(o.LoadBitmap((dir / "relief.bmp").string()), kx::BitmapLoaded);
        o.SetBitmapDimensionsType(3);
        o.SetBitmapSize(width * pw, height * ph);
        o.SetZLevels(5.0, 0.0);
        return o;
    }

    TempDir dir;
    BmpTestDecoder decoder;
    std::uint8_t threadMode = 0;
};

// Every cell holds the highest pixel its closed area touches, the
// picture's first row at the largest Y; checked against the pixel found
// from the cell's position alone.
TEST_F(BitmapZGrid, CellsHoldTheHighestPixelTheyTouch)
{
    // Top row: white, black, mid grey; bottom row: two dark greys, a light one.
    const std::vector<std::uint8_t> grey = {255, 0, 128, 64, 66, 200};
    OperationBitmap& o = Relief(3, 2, grey, 1.0, 1.0);
    o.SetTranslation(2.0, 1.0);
    o.SetPrecision(0.25, 0.25, 1);
    ASSERT_EQ(o.CalculateToolpaths(true), 0);
    const kx::OperationZGrid& z = *o.GetZGrid();
    ASSERT_GT(z.GetRowCount(), 0);
    const double dx = o.GetGridDistanceX();
    const double dy = o.GetGridDistanceY();
    const double tx = 2.0 - part()->GetTranslationX();
    const double ty = 1.0 - part()->GetTranslationY();
    const double tz = part()->GetTranslationZ();
    int onPicture = 0;
    for (int i = 0; i < z.GetRowCount(); ++i)
        for (int j = 0; j < z.GetColumnCount(); ++j) {
            // The closed cell in the picture's frame, in pixels.
            const double x = i * dx - o.GetGridOriginX() - tx;
            const double y = j * dy - o.GetGridOriginY() - ty;
            double expected = o.GetAmbientLevel();
            bool touches = false;
            for (int c = 0; c < 3; ++c)
                for (int fromBottom = 0; fromBottom < 2; ++fromBottom) {
                    if (x + dx / 2 < c || x - dx / 2 > c + 1 || y + dy / 2 < fromBottom || y - dy / 2 > fromBottom + 1)
                        continue;
                    touches = true;
                    const int r = 1 - fromBottom;
                    expected = std::max(expected, 5.0 * grey[std::size_t(r * 3 + c)] / 255.0 - tz);
                }
            onPicture += touches;
            EXPECT_NEAR(z.Get(i, j), expected, 1e-9) << "cell " << i << "," << j;
        }
    // 3 x 2 pixels of 1 mm on cells of 0.24 mm: 14 x 10 cells touch them.
    EXPECT_EQ(onPicture, 140);
}

// Two ramps with a gap between them, the relief across the gap: every cell
// is checked against the relief's pixel worked out by hand and the highest
// point of the placed triangles over the cell, clipped cell by cell.
TEST_F(BitmapZGrid, ReliefOnThePartStandsOnTheMeshUnderEachCell)
{
    kx::Geometry& mesh = *project->GetGeometry();
    auto ramp = [&](double x0, double x1) {
        auto top = [](double x, double y) { return kx::Point3D(x, y, 1.0 + 0.2 * x + 0.1 * y); };
        mesh.AddFacetByPoints(top(x0, 0), top(x1, 0), top(x1, 5), 0, 0, 0, true);
        mesh.AddFacetByPoints(top(x0, 0), top(x1, 5), top(x0, 5), 0, 0, 0, true);
        mesh.AddFacetByPoints({x0, 0, 0}, {x1, 5, 0}, {x1, 0, 0}, 0, 0, 0, true);
        mesh.AddFacetByPoints({x0, 0, 0}, {x0, 5, 0}, {x1, 5, 0}, 0, 0, 0, true);
    };
    ramp(0.0, 3.53);
    ramp(4.47, 8.0);
    part()->UpdateBoundingBox(true, true);

    // Top row: white, black, mid grey; bottom row: two dark greys, a light one.
    const std::vector<std::uint8_t> grey = {255, 0, 128, 64, 66, 200};
    struct Case {
        double white, black;
    };
    // The lower level decides which cells of the relief stand on the mesh:
    // at 0 every one, above 0 none outside the picture, inverted as well.
    const Case cases[] = {{5.0, 0.0}, {4.0, 1.0}, {0.5, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "white " << c.white << " black " << c.black);
        OperationBitmap& o = Relief(3, 2, grey, 1.0, 1.0);
        o.SetRelativeToPart(true);
        o.SetTranslation(2.0, 1.0);
        o.SetZLevels(c.white, c.black);
        o.SetPrecision(0.25, 0.25, 1);
        ASSERT_EQ(o.CalculateToolpaths(true), 0);
        const kx::OperationZGrid& z = *o.GetZGrid();
        ASSERT_GT(z.GetRowCount(), 0);

        std::vector<kx::Facet> placed(static_cast<std::size_t>(mesh.GetNumberOfFacets()));
        for (std::size_t k = 0; k < placed.size(); ++k)
            part()->GetTransformedFacet(static_cast<std::int64_t>(k), placed[k]);
        const double meshAmbient = static_cast<kx::Operation&>(o).Operation::GetAmbientLevel();
        const double bottom = part()->GetPartBox().minZ;
        const double lowLevel = std::min(c.white, c.black);
        const double dx = o.GetGridDistanceX();
        const double dy = o.GetGridDistanceY();
        const double tx = 2.0 - part()->GetTranslationX();
        const double ty = 1.0 - part()->GetTranslationY();
        int onBoth = 0, onGap = 0;
        for (int i = 0; i < z.GetRowCount(); ++i)
            for (int j = 0; j < z.GetColumnCount(); ++j) {
                const double x = i * dx - o.GetGridOriginX();
                const double y = j * dy - o.GetGridOriginY();
                double under = -DBL_MAX;
                for (const kx::Facet& f : placed)
                    under = std::max(under, HighestOver(f.vertex, x - dx / 2, x + dx / 2, y - dy / 2, y + dy / 2));
                // The relief's cell, in pixels of the picture's frame; 0 off the picture.
                double relief = 0.0;
                bool touches = false;
                for (int col = 0; col < 3; ++col)
                    for (int fromBottom = 0; fromBottom < 2; ++fromBottom) {
                        if (x - tx + dx / 2 < col || x - tx - dx / 2 > col + 1 || y - ty + dy / 2 < fromBottom ||
                            y - ty - dy / 2 > fromBottom + 1)
                            continue;
                        const double g = grey[std::size_t((1 - fromBottom) * 3 + col)] / 255.0;
                        const double h = c.black + g * (c.white - c.black);
                        relief = touches ? std::max(relief, h) : h;
                        touches = true;
                    }
                const double meshHeight = under == -DBL_MAX ? meshAmbient : under;
                double expected = meshHeight;
                if (relief >= lowLevel)
                    expected = relief + (under == -DBL_MAX ? bottom : under);
                onBoth += touches && under != -DBL_MAX;
                onGap += touches && under == -DBL_MAX;
                EXPECT_NEAR(z.Get(i, j), expected, 1e-9) << "cell " << i << "," << j;
                if (HasFailure())
                    return;
            }
        EXPECT_GT(onBoth, 50);
        EXPECT_GT(onGap, 10);
    }
}

} // namespace
} // namespace kxtest
