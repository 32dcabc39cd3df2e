#include "geometry/Plot_Data.h"

#include "common/ProgressObserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <string>
#include <limits>
#include <random>
#include <vector>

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

// The chaining rule spelled out as a plain scan over every shape: the next
// chain starts at the shape end nearest to the last chain's end (lower index,
// then the start, on equal distances), and a chain continues with the lowest
// index whose start, else whose end, lies within the tolerance. Gives each
// chain as its shape indices and its points.
struct ReferenceChain {
    std::vector<int> shapes;
    std::vector<Point3D> points;
};

std::vector<ReferenceChain> ReferenceChains(std::vector<std::vector<Point3D>> shapes, double tolerance)
{
    const auto distance = [](const Point3D& a, const Point3D& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    std::vector<bool> chained(shapes.size(), false);
    std::vector<ReferenceChain> chains;
    const auto add = [&](int i, bool reversed) {
        auto& points = shapes[static_cast<size_t>(i)];
        if (reversed)
            std::reverse(points.begin(), points.end());
        chains.back().shapes.push_back(i);
        chains.back().points.insert(chains.back().points.end(), points.begin(), points.end());
        chained[static_cast<size_t>(i)] = true;
        return points.back();
    };
    const auto open = [&](size_t i) { return !chained[i] && !shapes[i].empty(); };
    Point3D end;
    for (;;) {
        int choice = -1;
        bool reversed = false;
        if (chains.empty()) {
            for (size_t i = 0; i < shapes.size() && choice < 0; ++i)
                if (open(i))
                    choice = static_cast<int>(i);
        } else {
            double startMinimum = std::numeric_limits<double>::max();
            double endMinimum = std::numeric_limits<double>::max();
            for (size_t i = 0; i < shapes.size(); ++i) {
                if (!open(i))
                    continue;
                if (choice < 0)
                    choice = static_cast<int>(i);
                const double u = distance(end, shapes[i].front());
                const double w = distance(end, shapes[i].back());
                if (u < startMinimum && u < endMinimum) {
                    startMinimum = u;
                    choice = static_cast<int>(i);
                }
                if (w < startMinimum && w < endMinimum) {
                    endMinimum = w;
                    choice = static_cast<int>(i);
                }
            }
            reversed = endMinimum <= startMinimum && endMinimum < std::numeric_limits<double>::max();
        }
        if (choice < 0)
            break;
        chains.emplace_back();
        end = add(choice, reversed);
        for (bool found = true; found;) {
            found = false;
            for (size_t i = 0; i < shapes.size() && !found; ++i) {
                if (!open(i))
                    continue;
                if (distance(end, shapes[i].front()) < tolerance) {
                    end = add(static_cast<int>(i), false);
                    found = true;
                } else if (shapes[i].size() >= 2 && distance(end, shapes[i].back()) < tolerance) {
                    end = add(static_cast<int>(i), true);
                    found = true;
                }
            }
        }
    }
    return chains;
}

// Adds the point lists as a reader would: none or three and more points as a
// polyline, one as a point, two as a line.
void AddShapes(Plot_Data& data, const std::vector<std::vector<Point3D>>& points)
{
    for (const auto& list : points) {
        if (list.size() == 1) {
            data.AddShape(std::make_unique<ShapePoint>(list[0]));
        } else if (list.size() == 2) {
            data.AddShape(std::make_unique<Line>(list[0], list[1]));
        } else {
            auto mesh = std::make_unique<VertexMesh>();
            for (const Point3D& p : list)
                mesh->AddPoint(p);
            data.AddShape(std::move(mesh));
        }
    }
}

// Chains the drawing and compares every chain, shape by shape and point by
// point, with the plain scan.
void ExpectTheChainsOfThePlainScan(const std::vector<std::vector<Point3D>>& points, const std::string& what)
{
    Plot_Data data;
    AddShapes(data, points);
    std::vector<const Shape*> byIndex;
    for (int i = 0; i < data.GetShapeCount(); ++i)
        byIndex.push_back(data.GetShape(i));
    const auto expected = ReferenceChains(points, data.GetJoinTolerance());
    ASSERT_TRUE(data.BuildChains(nullptr)) << what;
    ASSERT_EQ(data.GetChainCount(), static_cast<int>(expected.size())) << what;
    for (int c = 0; c < data.GetChainCount(); ++c) {
        const auto& list = data.GetShapeList(c);
        ASSERT_EQ(list.size(), expected[static_cast<size_t>(c)].shapes.size()) << what << " chain " << c;
        for (size_t k = 0; k < list.size(); ++k)
            EXPECT_EQ(list[k], byIndex[static_cast<size_t>(expected[static_cast<size_t>(c)].shapes[k])])
                << what << " chain " << c << " shape " << k;
        const auto& chain = data.GetChain(c);
        ASSERT_EQ(chain.size(), expected[static_cast<size_t>(c)].points.size()) << what << " chain " << c;
        for (size_t k = 0; k < chain.size(); ++k) {
            const Point3D& p = chain[k];
            const Point3D& q = expected[static_cast<size_t>(c)].points[k];
            // Bit for bit, undefined coordinates included.
            EXPECT_TRUE(std::memcmp(&p, &q, sizeof p) == 0) << what << " chain " << c << " point " << k;
        }
    }
}

// Random drawings of 300 shapes: a tenth single points, a tenth polylines of
// three points, a tenth empty, the rest lines; point(random) gives a point.
template <typename MakePoint>
std::vector<std::vector<Point3D>> RandomDrawing(std::mt19937& random, MakePoint point)
{
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<std::vector<Point3D>> points;
    for (int i = 0; i < 300; ++i) {
        const int k = kind(random);
        if (k == 0)
            points.push_back({point()});
        else if (k == 1)
            points.push_back({point(), point(), point()});
        else if (k == 2)
            points.push_back({});
        else
            points.push_back({point(), point()});
    }
    return points;
}

TEST(PlotData, ChainsMatchThePlainScanOnCrowdedDrawings)
{
    // Ends on a coarse lattice, so that equal distances, shared ends,
    // single points, ends just inside and just outside the tolerance in
    // either direction and ends at other heights all occur often. The
    // lattice is moved about, so that its ends fall on, just beside and
    // between the borders of any grid a search may lay over them, near the
    // origin and far from it.
    const double origins[] = {0.0, 0.02, 0.0199, -0.0201, 0.005, 1.0e6 + 0.013, -3.0e7 - 0.0301};
    for (unsigned seed = 1; seed <= 28; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> lattice(0, 6);
        std::uniform_int_distribution<int> kind(0, 9);
        const double origin = origins[seed % std::size(origins)];
        const auto jitter = [&] {
            const int k = kind(random);
            return k == 0 ? 0.009 : k == 1 ? 0.011 : k == 2 ? -0.0099 : k == 3 ? -0.0101 : 0.0;
        };
        const auto point = [&] {
            const double x = origin + lattice(random) + jitter();
            const double y = origin + lattice(random) + jitter();
            const double z = kind(random) == 0 ? 1.0 : 0.0;
            return Point3D(x, y, z);
        };
        ExpectTheChainsOfThePlainScan(RandomDrawing(random, point), "seed " + std::to_string(seed));
    }
}

TEST(PlotData, LinesJoinAcrossAnyBorderOfTheSearchGrid)
{
    // The first line ends 0.0012 before a multiple of four tolerances, the
    // second starts 0.0012 after it, in each of eight directions; the join
    // must be found whichever side and whichever neighbour cell it lies in.
    struct Direction {
        double dx, dy;
    };
    const Direction directions[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    const double borders[] = {0.0, 0.04, -0.08, 1000.0, -1000.04, 2.0e6};
    for (const double border : borders)
        for (const Direction& d : directions) {
            Plot_Data data;
            const double gap = 0.0012;
            AddLine(data, border - d.dx, border - d.dy, border - gap * d.dx, border - gap * d.dy);
            AddLine(data, border + gap * d.dx, border + gap * d.dy, border + d.dx, border + d.dy);
            ASSERT_TRUE(data.BuildChains(nullptr));
            EXPECT_EQ(data.GetChainCount(), 1) << "border " << border << " direction " << d.dx << ", " << d.dy;
        }
}

TEST(PlotData, ChainsMatchThePlainScanWithEndsAboutGridBorders)
{
    // Ends scattered within a little more than the tolerance about the
    // corners of a grid of four tolerances, and of a grid of other sizes:
    // the ends that may join lie on both sides of such borders in every
    // direction.
    const double spacings[] = {0.04, 0.08, 0.03, 0.05};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> corner(0, 3);
        std::uniform_real_distribution<double> offset(-0.012, 0.012);
        const double spacing = spacings[seed % std::size(spacings)];
        const double origin = seed % 3 == 0 ? -1000.0 : 0.0;
        const auto point = [&] {
            const double x = origin + corner(random) * spacing + offset(random);
            const double y = origin + corner(random) * spacing + offset(random);
            return Point3D(x, y, 0.0);
        };
        ExpectTheChainsOfThePlainScan(RandomDrawing(random, point), "seed " + std::to_string(seed));
    }
}

TEST(PlotData, ChainsMatchThePlainScanAcrossFarApartGroupsAndUndefinedPoints)
{
    // Crowded groups far apart in one drawing: more cells apart than 32 bits
    // count, beyond the outermost cells, and ends that are no finite point,
    // which never join and are never nearest.
    const double origins[] = {0.0, 1.0e9 + 0.013, -5.0e12, 7.0e14, -2.0e15, 3.0e17};
    const double undefined[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> lattice(0, 4);
        std::uniform_int_distribution<int> group(0, static_cast<int>(std::size(origins)) - 1);
        std::uniform_int_distribution<int> kind(0, 39);
        const auto point = [&] {
            const double origin = origins[group(random)];
            Point3D p(origin + lattice(random) + (kind(random) == 0 ? 0.009 : 0.0), origin + lattice(random),
                      kind(random) == 0 ? 1.0 : 0.0);
            const int k = kind(random);
            if (k < 3)
                (seed % 2 ? p.x : p.y) = undefined[k];
            else if (k == 3)
                p.z = undefined[seed % 3];
            return p;
        };
        ExpectTheChainsOfThePlainScan(RandomDrawing(random, point), "seed " + std::to_string(seed));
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

namespace kx {
namespace {

// Waits past the 40 ms progress slot at the first report of pauseAt, so that
// the next gated report is due, and cancels every report after it.
class PausingCanceller : public Observer_NoProgress {
public:
    explicit PausingCanceller(int pauseAt_) : pauseAt(pauseAt_) {}
    bool SetProgress(int percent) override
    {
        if (paused)
            return false;
        if (percent == pauseAt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            paused = true;
        }
        return true;
    }
    int pauseAt;
    bool paused = false;
};

TEST(PlotData, FlatteningCanBeCancelled)
{
    Plot_Data data;
    for (int i = 0; i < 3; ++i)
        data.AddShape(std::make_unique<ArcLine>(i * 10.0, 0, 0, 3));
    PausingCanceller observer(30);
    EXPECT_FALSE(data.BuildChains(&observer));
    EXPECT_EQ(data.GetChainCount(), 0);
    EXPECT_EQ(data.GetShape(2)->GetCount(), 0); // the rest stays unflattened
}

TEST(PlotData, LongChainCanBeCancelledOnItsWay)
{
    Plot_Data data;
    for (int i = 0; i < 20000; ++i)
        AddLine(data, i, 0, i + 1, 0);
    PausingCanceller observer(50);
    EXPECT_FALSE(data.BuildChains(&observer));
    ASSERT_EQ(data.GetChainCount(), 1);
    EXPECT_LT(data.GetShapeList(0).size(), 20000u);
}

} // namespace
} // namespace kx
