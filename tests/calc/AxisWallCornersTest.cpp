// The corners the moves of a part turning on the rotation axis get, alone
// on a box, untilted and tilted on a 5th axis: against the cutter dropped
// on the box's facets turned (and tilted) by brute force, every move with
// its corners stays out of the box, a move that clears it gets none, and a
// move lifted over it rises no higher than the box asks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "CutterAroundAxis.h"
#include "calc/AxisWallCorners.h"
#include "calc/CutterZGrid.h"
#include "calc/Toolpath23D_Base.h"
#include "common/ProgressObserver.h"
#include "model/Cutter.h"

namespace kx {
namespace {

// A box beside the axis, its left end where the 5th axis tilts it.
constexpr double kBox[6] = {-20, 4, 2, 20, 24, 12};
constexpr double kBall = 1.5;
// A cut into the part a CNC user would see, how finely a move is read for
// it (mm along the axis, degrees round it), and how far the readings of
// the program and of the check, which fall at other places, may differ.
constexpr double kGouge = 0.005;
constexpr double kSampleX = 0.05;
constexpr double kSampleAngle = 0.5;
constexpr double kSampling = 0.01;

std::vector<kxtest::Tri> BoxFacets()
{
    const auto [x0, y0, z0, x1, y1, z1] = kBox;
    return kxtest::BoxFacets(x0, y0, z0, x1, y1, z1);
}

// A move's ends in the frame of the moves: along the axis (tilted with the
// part), the angle and the tip's height.
struct Move {
    const char* name;
    double x0, angle0, x1, angle1;
};

// Round the axis over the top, round it under the axis where the tilt
// lifts the part's far end, along it over an end and both at once.
const Move kMoves[] = {
    {"round over the left end", -24, 30, -24, 130},
    {"round over the middle", -8, 40, -8, 140},
    {"round over the right end", 14, 20, 14, 110},
    {"round under the axis", 10, 230, 10, 330},
    {"round past the right end", 19, 60, 19, 100},
    {"along over the top", -32, 60, 24, 60},
    {"along across the turned ends", -30, 200, 22, 200},
    {"along and round", -28, 20, 16, 120},
};

class AxisWallCornersTilt : public testing::TestWithParam<double> {
protected:
    AxisWallCornersTilt()
        : flutes(CutterShape{.type = CutterType_Ball, .diameter = 2 * kBall, .tipDiameter = 0.0, .angle = 45.0}),
          exact(kxtest::CutterProfile::Ball(kBall), BoxFacets())
    {
        if (GetParam() != 0.0)
            exact.TiltAfterTurn(GetParam(), kBox[0], 0.0);
    }

    // The move with the corners the program gives it.
    // With the far limit line x + limitSlope z = farLimit where given.
    std::vector<CUTTERMOVEMENT> WithCorners(const kxtest::AxisPlace& a, const kxtest::AxisPlace& b,
                                            double farLimit = std::numeric_limits<double>::infinity(),
                                            double limitSlope = 0.0)
    {
        std::vector<ExactToolCentre::Triangle> facets;
        for (const kxtest::Tri& t : BoxFacets()) {
            ExactToolCentre::Triangle f;
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    f.p[k][c] = t.p[k][c];
            facets.push_back(f);
        }
        AxisWallCorners corners(flutes, std::move(facets), {}, {GetParam(), kBox[0], 0.0, farLimit, limitSlope});
        CCutterMovementAr moves;
        for (const kxtest::AxisPlace& p : {a, b}) {
            CUTTERMOVEMENT m{};
            m.x = p.x, m.y = p.angle, m.z = p.radius;
            m.moveType = kMoveRotary;
            moves.Append(m);
        }
        WorkGate gate(nullptr);
        corners.AddCorners(moves, 0.0, 0.0, 1, gate, [](std::int64_t, std::int64_t) {});
        std::vector<CUTTERMOVEMENT> out;
        for (std::int64_t k = 0; k < moves.GetCount(); ++k)
            out.push_back(moves[k]);
        return out;
    }

    // How far the move from a to b comes into the part at most: with both
    // ends on the axis, the most the part asks along its way.
    double Deepest(const kxtest::AxisPlace& a, const kxtest::AxisPlace& b)
    {
        kxtest::AxisPlace at;
        return exact.DeepestOnMove(a, b, kSampleX, kSampleAngle, at);
    }

    const CutterFlutes flutes;
    kxtest::CutterAroundAxis exact;
};

TEST_P(AxisWallCornersTilt, MovesStayOutAndRiseNoHigherThanThePartAsks)
{
    int lifted = 0;
    for (const Move& move : kMoves) {
        // The most the part asks along the move's way, and level moves
        // from well into the part to well above it.
        const double top = Deepest({move.x0, move.angle0, 0.0}, {move.x1, move.angle1, 0.0});
        // Tilted, the part's end can stand short of a move past it.
        if (!std::isfinite(top))
            continue;
        for (const double over : {-2.0, -0.3, -0.03, 0.03, 0.3}) {
            SCOPED_TRACE(testing::Message() << move.name << ", " << over << " over the part");
            const kxtest::AxisPlace a{move.x0, move.angle0, top + over}, b{move.x1, move.angle1, top + over};
            const std::vector<CUTTERMOVEMENT> path = WithCorners(a, b);
            if (over > kSampling) {
                // A move that clears keeps its straight way.
                EXPECT_EQ(path.size(), 2u);
                continue;
            }
            // Lifted over the part by a corner over each end, at the most
            // it asks, give or take the readings.
            ASSERT_EQ(path.size(), 4u);
            ++lifted;
            EXPECT_EQ(path[1].x, a.x);
            EXPECT_EQ(path[1].y, a.angle);
            EXPECT_EQ(path[2].x, b.x);
            EXPECT_EQ(path[2].y, b.angle);
            EXPECT_EQ(path[1].z, path[2].z);
            EXPECT_LE(path[1].z, top + kSampling);
            EXPECT_LE(Deepest({a.x, a.angle, path[1].z}, {b.x, b.angle, path[2].z}), kGouge);
        }
    }
    EXPECT_GT(lifted, 0);
}

TEST_P(AxisWallCornersTilt, AMoveFromOnePlaceOnThePartToAnotherRisesOnlyWhereItWouldCut)
{
    int lifted = 0, kept = 0;
    for (const Move& move : kMoves) {
        SCOPED_TRACE(move.name);
        // Both ends just over the part, as a cut leaves them, or on the
        // axis beside it.
        auto onPart = [&](double x, double angle) {
            return kxtest::AxisPlace{x, angle, std::max(exact.TipRadius(angle, x) + 0.001, 0.0)};
        };
        const kxtest::AxisPlace a = onPart(move.x0, move.angle0), b = onPart(move.x1, move.angle1);
        const std::vector<CUTTERMOVEMENT> path = WithCorners(a, b);
        const double deepest = Deepest(a, b);
        if (deepest < -kSampling) {
            EXPECT_EQ(path.size(), 2u) << "a move " << -deepest << " clear of the part lifted";
            ++kept;
            continue;
        }
        lifted += path.size() > 2;
        for (std::size_t k = 1; k < path.size(); ++k) {
            const kxtest::AxisPlace from{path[k - 1].x, path[k - 1].y, path[k - 1].z};
            const kxtest::AxisPlace to{path[k].x, path[k].y, path[k].z};
            EXPECT_LE(Deepest(from, to), kGouge) << "from movement " << k - 1;
        }
    }
    EXPECT_GT(lifted, 0);
    EXPECT_GT(kept, 0);
}

// Tilted, the moves were kept within the far side of the tilted segment,
// a line a little beyond the box's right end: a rise over a move's end on
// that line would stand beyond it, and is held on it instead wherever the
// way through the corner still clears the box.
using AxisWallCornersFarLimit = AxisWallCornersTilt;

TEST_P(AxisWallCornersFarLimit, ACornerRaisedAtTheFarEndStaysOnTheLimitLine)
{
    const double tilt = GetParam() * kPi / 180.0, slope = std::tan(tilt);
    // The tilted image of the upright plane 1.5 mm beyond the box's right
    // end, in the place of the moves: x + slope z stays farLimit on it.
    const double farLimit = kBox[0] + (kBox[3] + 1.5 - kBox[0]) / std::cos(tilt);
    auto side = [&](const CUTTERMOVEMENT& m) { return m.x + slope * m.z; };
    const struct {
        const char* name;
        double angle0, angle1;
        // How far inside the line the far end lies along X, and how much
        // lower the end on the line stands than the part there asks.
        double inside, below;
        // From the line onto the top, or back; and whether the way over
        // the corner held on the line is known to clear.
        bool climbs;
        bool held;
    } cases[] = {
        {"along, climbing from the line onto the top", 60, 60, 3.0, 6.0, true, true},
        {"along, dropping from the top onto the line", 60, 60, 3.0, 6.0, false, true},
        {"along and round, from the line onto the top", 30, 75, 4.0, 5.0, true, false},
    };
    int held = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line leans over the box: the place on the part nearest the
        // line that stands `inside` from it at its own height.
        double x = farLimit, top = -std::numeric_limits<double>::infinity();
        while (!(std::isfinite(top) && x + slope * top <= farLimit - c.inside) && x > kBox[0]) {
            x -= 0.05;
            top = exact.TipRadius(c.angle1, x) + 0.001;
        }
        ASSERT_TRUE(std::isfinite(top));
        const double low = top - c.below;
        kxtest::AxisPlace onLine{farLimit - slope * low, c.angle0, low}, onTop{x, c.angle1, top};
        const kxtest::AxisPlace a = c.climbs ? onLine : onTop, b = c.climbs ? onTop : onLine;
        // Without the line the corner over the end on it stands beyond.
        const std::vector<CUTTERMOVEMENT> free = WithCorners(a, b);
        ASSERT_GT(free.size(), 2u);
        double most = -std::numeric_limits<double>::infinity();
        for (const CUTTERMOVEMENT& m : free)
            most = std::max(most, side(m));
        EXPECT_GT(most, farLimit + 0.1);
        const std::vector<CUTTERMOVEMENT> path = WithCorners(a, b, farLimit, slope);
        ASSERT_EQ(path.size(), free.size());
        bool within = true;
        for (std::size_t k = 0; k < path.size(); ++k) {
            within = within && side(path[k]) <= farLimit + 1e-4;
            if (k > 0)
                EXPECT_LE(Deepest({path[k - 1].x, path[k - 1].y, path[k - 1].z}, {path[k].x, path[k].y, path[k].z}),
                          kGouge)
                    << "from movement " << k - 1;
        }
        if (c.held)
            EXPECT_TRUE(within);
        held += within;
    }
    EXPECT_GT(held, 0);
}

INSTANTIATE_TEST_SUITE_P(Tilts, AxisWallCornersFarLimit, testing::Values(20.0, 35.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return "tilted_" + std::to_string(static_cast<int>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Tilts, AxisWallCornersTilt, testing::Values(0.0, 20.0, 35.0, 90.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return "tilted_" + std::to_string(static_cast<int>(info.param));
                         });

} // namespace
} // namespace kx
