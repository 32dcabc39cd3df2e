#include "geometry/Plot_Data.h"

#include "common/ProgressObserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace kx {
namespace {

Line* AddLine(Plot_Data& data, double x0, double y0, double x1, double y1)
{
    auto line = std::make_unique<Line>(Point3D(x0, y0, 0), Point3D(x1, y1, 0));
    Line* raw = line.get();
    data.AddShape(std::move(line));
    return raw;
}

TEST(PlotData, EmptyDrawingHasNoChains)
{
    Plot_Data data;
    data.BuildChains(nullptr);
    EXPECT_EQ(data.GetChainCount(), 0);
}

TEST(PlotData, SecondLineJoinsWithinTheToleranceTurnedWhereNeeded)
{
    struct Case {
        const char* what;
        double x0, y0, x1, y1; // the second line; the first runs (0,0)-(1,0)
        int chains;
        bool reversed;
    };
    const Case cases[] = {
        {"start touches", 1, 0, 2, 1, 1, false},
        {"end touches: reversed", 2, 1, 1, 0, 1, true},
        {"gap just below the tolerance", 1.0099, 0, 2, 0, 1, false},
        {"gap just above the tolerance", 1.0101, 0, 2, 0, 2, false},
    };
    for (const auto& c : cases) {
        Plot_Data data;
        Line* first = AddLine(data, 0, 0, 1, 0);
        Line* second = AddLine(data, c.x0, c.y0, c.x1, c.y1);
        data.BuildChains(nullptr);
        ASSERT_EQ(data.GetChainCount(), c.chains) << c.what;
        ASSERT_EQ(data.GetShapeList(0).front(), first) << c.what;
        if (c.chains == 1) {
            EXPECT_EQ(data.GetShapeList(0).back(), second) << c.what;
            EXPECT_EQ(data.GetChainPointCount(0), 4) << c.what;
            // Every shape of a list runs in chain direction.
            const Point3D far = c.reversed ? Point3D(c.x0, c.y0, 0) : Point3D(c.x1, c.y1, 0);
            EXPECT_TRUE(second->GetPoint(1).IsEqual(far)) << c.what;
            EXPECT_TRUE(data.GetChain(0).back().IsEqual(far)) << c.what;
        }
        EXPECT_TRUE(first->IsChained() && second->IsChained()) << c.what;
    }
}

TEST(PlotData, CircleAloneIsOneClosedChain)
{
    Plot_Data data;
    data.AddShape(std::make_unique<ArcLine>(5, 5, 0, 3));
    data.BuildChains(nullptr);
    ASSERT_EQ(data.GetChainCount(), 1);
    const auto& chain = data.GetChain(0);
    EXPECT_EQ(chain.size(), static_cast<size_t>(data.GetShape(0)->GetCount()));
    EXPECT_NEAR(chain.front().x, chain.back().x, 1e-12);
    EXPECT_NEAR(chain.front().y, chain.back().y, 1e-12);
}

TEST(PlotData, NextChainStartsAtTheNearestShapeEnd)
{
    Plot_Data data;
    Line* a = AddLine(data, 0, 0, 1, 0);
    Line* b = AddLine(data, 5, 0, 9, 0);  // start 4 from a's end
    Line* c = AddLine(data, 4, 0, 1.5, 0); // end 0.5 from a's end: next, reversed
    data.BuildChains(nullptr);
    ASSERT_EQ(data.GetChainCount(), 3);
    EXPECT_EQ(data.GetShapeList(0).front(), a);
    EXPECT_EQ(data.GetShapeList(1).front(), c);
    EXPECT_EQ(data.GetShapeList(2).front(), b);
    EXPECT_TRUE(data.GetChain(1).front().IsEqual(Point3D(1.5, 0, 0)));
    EXPECT_TRUE(data.GetChain(2).front().IsEqual(Point3D(5, 0, 0)));
}

TEST(PlotData, ContinuationTakesTheLowestIndexThatTouches)
{
    Plot_Data data;
    AddLine(data, 0, 0, 1, 0);
    Line* byEnd = AddLine(data, 3, 3, 1, 0);   // index 1 touches with its end
    Line* byStart = AddLine(data, 1, 0, 2, 5); // index 2 touches with its start
    data.BuildChains(nullptr);
    ASSERT_EQ(data.GetChainCount(), 2);
    EXPECT_EQ(data.GetShapeList(0)[1], byEnd);
    EXPECT_TRUE(byEnd->GetPoint(0).IsEqual(Point3D(1, 0, 0)));
    EXPECT_EQ(data.GetShapeList(1).front(), byStart);
}

TEST(PlotData, ShuffledPolylineSegmentsChainInOrder)
{
    // A zigzag of 2000 segments, stored in random order and direction, must
    // come out as one chain through every vertex in order.
    const int n = 2000;
    std::vector<std::pair<int, bool>> order;
    for (int i = 0; i < n; ++i)
        order.emplace_back(i, i % 3 == 0);
    std::mt19937 random(7);
    std::shuffle(order.begin() + 1, order.end(), random);
    auto vertex = [](int i) { return Point3D(i * 0.5, (i % 2) * 0.25, 0); };
    Plot_Data data;
    for (auto [i, flip] : order) {
        const Point3D a = vertex(i);
        const Point3D b = vertex(i + 1);
        data.AddShape(flip && i != 0 ? std::make_unique<Line>(b, a) : std::make_unique<Line>(a, b));
    }
    data.BuildChains(nullptr);
    ASSERT_EQ(data.GetChainCount(), 1);
    const auto& chain = data.GetChain(0);
    ASSERT_EQ(chain.size(), 2u * n);
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(chain[2 * i].IsEqual(vertex(i))) << i;
        EXPECT_TRUE(chain[2 * i + 1].IsEqual(vertex(i + 1))) << i;
    }
}

TEST(PlotData, RebuildChainsEveryShapeAndSkipsEmptyOnes)
{
    Plot_Data data;
    data.AddShape(std::make_unique<VertexMesh>()); // no points: in no chain
    AddLine(data, 0, 0, 1, 0);
    data.BuildChains(nullptr);
    ASSERT_EQ(data.GetChainCount(), 1);
    EXPECT_EQ(data.GetShapeList(0).size(), 1u);
    EXPECT_FALSE(data.GetShape(0)->IsChained());

    AddLine(data, 1, 0, 2, 0);
    data.BuildChains(nullptr);
    ASSERT_EQ(data.GetChainCount(), 1);
    EXPECT_EQ(data.GetShapeList(0).size(), 2u);
    EXPECT_EQ(data.GetChainPointCount(0), 4);
}

TEST(PlotData, TransformedPointTurnsOnlyWithinItsAngleRange)
{
    struct Case {
        const char* what;
        double rotation;
        double x, y;
    };
    const Case cases[] = {
        {"no rotation", 0.0, 2 + 10, 0 + 20},
        {"quarter turn", 90.0, 0 + 10, 2 + 20},
        {"over 100 radians: not turned", 6000.0, 2 + 10, 0 + 20},
        {"negative: not turned", -90.0, 2 + 10, 0 + 20},
    };
    for (const auto& c : cases) {
        Plot_Data data;
        AddLine(data, 1, 0, 1, 1);
        data.BuildChains(nullptr);
        data.placement.SetScale(2, 3, 1);
        data.placement.SetRotation(0, 0, c.rotation);
        data.placement.SetTranslation(10, 20, 5);
        double x, y, z;
        ASSERT_TRUE(data.GetTransformedPoint(0, 0, x, y, z)) << c.what;
        EXPECT_NEAR(x, c.x, 1e-12) << c.what;
        EXPECT_NEAR(y, c.y, 1e-12) << c.what;
        EXPECT_EQ(z, 0.0) << c.what;
        EXPECT_FALSE(data.GetTransformedPoint(0, 2, x, y, z)) << c.what;
        EXPECT_FALSE(data.GetTransformedPoint(1, 0, x, y, z)) << c.what;
        EXPECT_FALSE(data.GetTransformedPoint(-1, 0, x, y, z)) << c.what;
    }
}

// Cancels at the first report above 50 percent, that is while chaining.
class CancellingObserver : public Observer_NoProgress {
public:
    bool SetProgress(int percent) override
    {
        reports.push_back(percent);
        return percent <= 50;
    }
    void End() override { ++ends; }
    std::vector<int> reports;
    int ends = 0;
};

TEST(PlotData, CancelledChainingKeepsTheChainsBuiltSoFar)
{
    Plot_Data data;
    for (int i = 0; i < 200; ++i)
        AddLine(data, i * 10.0, 0, i * 10.0 + 1, 0);
    CancellingObserver observer;
    data.BuildChains(&observer);
    ASSERT_GE(observer.reports.size(), 2u);
    EXPECT_EQ(observer.reports[0], 30);
    EXPECT_LE(data.GetChainCount(), 200);
    EXPECT_GE(data.GetChainCount(), 1);
    for (int i = 0; i < data.GetChainCount(); ++i)
        EXPECT_EQ(data.GetChainPointCount(i), 2);
}

} // namespace
} // namespace kx
