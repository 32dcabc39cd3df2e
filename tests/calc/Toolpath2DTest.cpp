#include "calc/Toolpath2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ToolpathFixture.h"
#include "model/Operation2D.h"
#include "support/TempDir.h"
#include "support/TestOutlines.h"

namespace kxtest {
namespace {

using kx::Operation2D;

class Toolpath2DTest : public ToolpathProject {
protected:
    // A 2D operation on the outlines, alone in the part.
    Operation2D& Outlines(const std::vector<TestOutline>& outlines)
    {
        Operation2D& o = *part()->AddOperation2D(&cutter);
        part()->DeleteOperation(0, true);
        WriteFileBytes(dir / "outlines.dxf", LwPolylineDxf(outlines));
        EXPECT_EQ(o.LoadGeometryFile((dir / "outlines.dxf").string(), false, false), kx::Outlines2DLoaded);
        return o;
    }
    std::vector<kx::CUTTERMOVEMENT> Moves(const Operation2D& o) const
    {
        std::vector<kx::CUTTERMOVEMENT> out;
        for (std::int64_t i = 0; i < o.GetToolpath()->GetMovementCount(); ++i)
            out.push_back(o.GetToolpath()->GetMovement(i));
        return out;
    }

    TempDir dir;
    const TestOutline line{{{2, 3}, {12, 3}}, false};
    const TestOutline square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true};
};

TEST_F(Toolpath2DTest, LayersDownToThePenDownLevel)
{
    Operation2D& o = Outlines({line});
    o.SetZLevelPenDown(-3.0);
    o.SetRelativeToPart(true);
    EXPECT_EQ(o.GetToolpath()->GetLayerCount(), 1) << "without roughing layers";
    EXPECT_EQ(o.GetToolpath()->GetLayerZ(0), -3.0);
    o.SetUseRoughingLayers(true);
    const struct {
        double thickness;
        std::vector<double> levels;
    } cases[] = {{1.0, {-1, -2, -3}}, {2.0, {-2, -3}}, {5.0, {-3}}, {0.7, {-0.7, -1.4, -2.1, -2.8, -3}}};
    for (const auto& c : cases) {
        o.SetRoughingLayer(1, c.thickness);
        const kx::Toolpath2D& tp = *o.GetToolpath();
        ASSERT_EQ(tp.GetLayerCount(), std::int64_t(c.levels.size())) << c.thickness;
        for (std::size_t k = 0; k < c.levels.size(); ++k)
            EXPECT_NEAR(tp.GetLayerZ(std::int32_t(k)), c.levels[k], 1e-12) << c.thickness << " layer " << k;
    }
    // Without RelativeToPart the depth is counted from the part's top.
    o.SetRelativeToPart(false);
    o.SetRoughingLayer(1, 1.0);
    const double top = part()->GetSegment().maxZ + part()->GetTranslationZ();
    o.SetZLevelPenDown(top - 2.5);
    ASSERT_EQ(o.GetToolpath()->GetLayerCount(), 3);
    EXPECT_NEAR(o.GetToolpath()->GetLayerZ(0), top - 1, 1e-12);
    EXPECT_NEAR(o.GetToolpath()->GetLayerZ(2), top - 2.5, 1e-12);
}

// The cutting moves of each layer, the lifts between: an open outline runs
// back on the odd layers with the cutter kept down; a closed one runs
// forward every time; with the rise every layer starts and ends at the
// clearance height.
TEST_F(Toolpath2DTest, LayerOrderAndLifts)
{
    struct Case {
        const char* name;
        bool closed;
        bool rise;
        int lifts;
        std::vector<std::pair<double, double>> cuts; // x, z of the cutting moves
    };
    const Case cases[] = {
        {"open, stay down", false, false, 2, {{2, -1}, {12, -1}, {12, -2}, {2, -2}}},
        {"open, rise", false, true, 4, {{2, -1}, {12, -1}, {2, -2}, {12, -2}}},
    };
    for (const Case& c : cases) {
        Operation2D& o = Outlines({line});
        o.SetZLevelPenDown(-2.0);
        o.SetUseRoughingLayers(true);
        o.SetRoughingLayer(1, 1.0);
        o.SetRoughingRiseFreeMovement(c.rise);
        // Flat pen-down levels measured from the part's top at 0.
        const double top = part()->GetSegment().maxZ + part()->GetTranslationZ();
        o.SetZLevelPenDown(top - 2.0);
        ASSERT_EQ(o.CalculateToolpaths(false), 0) << c.name;
        const auto moves = Moves(o);
        int lifts = 0;
        std::vector<std::pair<double, double>> cuts;
        for (const auto& m : moves) {
            if (m.moveType & kx::kMoveRapid) {
                ++lifts;
                EXPECT_NEAR(m.z, o.GetFreeMovementHeight() + top, 1e-9) << c.name;
            } else {
                cuts.emplace_back(m.x, m.z - top);
                EXPECT_NEAR(m.y, 3.0, 1e-9) << c.name;
            }
        }
        EXPECT_EQ(lifts, c.lifts) << c.name;
        ASSERT_EQ(cuts.size(), c.cuts.size()) << c.name;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_NEAR(cuts[i].first, c.cuts[i].first, 1e-9) << c.name << " cut " << i;
            EXPECT_NEAR(cuts[i].second, c.cuts[i].second, 1e-9) << c.name << " cut " << i;
        }
        EXPECT_FALSE(o.GetToolpath()->IsModified());
        part()->DeleteOperation(0, true);
        part()->AddOperation3D(&cutter);
    }

    // A closed outline starts every layer where it began.
    Operation2D& o = Outlines({square});
    o.SetUseRoughingLayers(true);
    o.SetRoughingLayer(1, 1.0);
    o.SetRoughingRiseFreeMovement(false);
    const double top = part()->GetSegment().maxZ + part()->GetTranslationZ();
    o.SetZLevelPenDown(top - 2.0);
    ASSERT_EQ(o.CalculateToolpaths(false), 0);
    std::vector<kx::CUTTERMOVEMENT> layer2;
    for (const auto& m : Moves(o))
        if (!(m.moveType & kx::kMoveRapid) && std::fabs(m.z - (top - 2.0)) < 1e-9)
            layer2.push_back(m);
    ASSERT_GE(layer2.size(), 4u);
    EXPECT_NEAR(layer2[1].x, 10.0, 1e-9) << "the second layer runs forward";
    EXPECT_NEAR(layer2[1].y, 0.0, 1e-9);
}

// On a part turned about the rotation axis, Y is wound round the cylinder
// of the part's top: with a top at 10, y = 10 pi is half a turn.
TEST_F(Toolpath2DTest, RotaryWrapTurnsYIntoDegrees)
{
    AddBox(*project->GetGeometry(), 0, -6, -8, 100, 6, 8);
    machine.SetRotationAxis(true, 50);
    part()->SetOperationsType(1);
    part()->UpdateBoundingBox(true, true);
    ASSERT_TRUE(part()->UsesRotationAxis());
    ASSERT_NEAR(part()->GetSegment().maxZ, 10.0, 1e-9);
    const double halfTurn = 10.0 * kx::kPi;
    Operation2D& o = Outlines({{{{5, 0}, {5, halfTurn}}, false}});
    o.SetZLevelPenDown(-1.0);
    ASSERT_EQ(o.CalculateToolpaths(false), 0);
    const auto moves = Moves(o);
    ASSERT_FALSE(moves.empty());
    double largest = 0.0;
    for (const auto& m : moves) {
        EXPECT_TRUE(m.moveType & kx::kMoveRotary);
        largest = std::max(largest, m.y);
    }
    // The drawing holds y to six decimals.
    EXPECT_NEAR(largest, 180.0, 1e-5);
}

// Projected on the part, every cut lies at the pen-down depth below the
// surface under it, checked against the relief's own height function.
TEST_F(Toolpath2DTest, ProjectedCutsFollowTheSurface)
{
    AddRelief(*project->GetGeometry(), 40, 30, 80, 60);
    part()->UpdateBoundingBox(true, true);
    const double tx = part()->GetTranslationX(), ty = part()->GetTranslationY(), tz = part()->GetTranslationZ();
    // A diagonal and a square inside the relief, in machine coordinates.
    Operation2D& o = Outlines({{{{tx + 3, ty + 4}, {tx + 31, ty + 22}}, false},
                               {{{tx + 10, ty + 5}, {tx + 20, ty + 5}, {tx + 20, ty + 15}, {tx + 10, ty + 15}}, true}});
    const double precision = 0.25;
    o.SetProjectionPrecision(precision);
    o.SetZLevelPenDown(-0.5);
    o.SetRelativeToPart(true);
    ASSERT_EQ(o.CalculateToolpaths(false), 0);
    ASSERT_FALSE(o.GetProjectionGrid()->IsModified());
    int checked = 0;
    for (const auto& m : Moves(o)) {
        if (m.moveType & kx::kMoveRapid)
            continue;
        // The grid holds the highest point of a cell: the cut lies between
        // the lowest and the highest surface within two cells of its place.
        double low = 1e9, high = -1e9;
        for (int i = -8; i <= 8; ++i)
            for (int j = -8; j <= 8; ++j) {
                const double x = m.x - tx + i * precision / 4, y = m.y - ty + j * precision / 4;
                if (x < 0 || y < 0 || x > 40 || y > 30)
                    continue;
                const double h = ReliefHeight(x, y) + tz - 0.5;
                low = std::min(low, h);
                high = std::max(high, h);
            }
        EXPECT_GE(m.z, low - 1e-6) << m.x << "," << m.y;
        EXPECT_LE(m.z, high + 1e-6) << m.x << "," << m.y;
        ++checked;
        if (HasFailure())
            break;
    }
    EXPECT_GT(checked, 50);
}

// A cancelled calculation leaves no partial path that could count as
// current or reach an NC program.
TEST_F(Toolpath2DTest, CancelLeavesTheToolpathEmptyAndOutdated)
{
    Operation2D& o = Outlines({square, line});
    observer.cancelAt = 1;
    EXPECT_EQ(o.CalculateToolpaths(false), 1);
    EXPECT_EQ(o.GetMovementCount(), 0);
    EXPECT_TRUE(o.GetToolpath()->IsModified());
    observer.cancelAt = -1;
    EXPECT_EQ(o.CalculateToolpaths(false), 0);
    EXPECT_GT(o.GetMovementCount(), 0);
    EXPECT_FALSE(o.GetToolpath()->IsModified());
}

TEST_F(Toolpath2DTest, ProjectedSegmentWithinOneCellGivesOneMovement)
{
    AddRelief(*project->GetGeometry(), 40, 30, 20, 15);
    part()->UpdateBoundingBox(true, true);
    Operation2D& o = Outlines({square});
    o.SetRelativeToPart(true);
    ASSERT_EQ(o.CalculateToolpaths(true), 0);
    kx::Toolpath2D& tp = *o.GetToolpath();
    tp.ClearMovements();
    const double x = o.GetContourBox().minX + 0.1;
    const double y = o.GetContourBox().minY + 0.1;
    tp.ProjectSegment(x, y, x + 0.2, y + 0.2, -1.0, *o.GetProjectionGrid());
    EXPECT_EQ(tp.GetMovementCount(), 1);
}

} // namespace
} // namespace kxtest
