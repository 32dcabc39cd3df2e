// The exact tool-centre height of the core against the brute-force drop of
// the tests, at points and along short level, climbing and dropping moves,
// for each cutter shape, over a mesh with slopes, vertical walls, a spike
// and a fin of no thickness.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "CutterOnMesh.h"
#include "calc/CutterZGrid.h"
#include "calc/ExactToolCentre.h"
#include "geometry/Point3D.h"
#include "model/Cutter.h"

namespace kx {
namespace {

std::vector<kxtest::Tri> Scene()
{
    std::vector<kxtest::Tri> out;
    auto add = [&out](double ax, double ay, double az, double bx, double by, double bz, double cx, double cy,
                      double cz) { out.push_back({{{ax, ay, az}, {bx, by, bz}, {cx, cy, cz}}}); };
    // Rolling ground over 8 x 6 mm.
    auto h = [](double x, double y) { return 1.0 + 0.6 * std::sin(x / 1.3) * std::cos(y / 1.7); };
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j) {
            const double x0 = 0.5 * i, x1 = x0 + 0.5, y0 = 0.5 * j, y1 = y0 + 0.5;
            add(x0, y0, h(x0, y0), x1, y0, h(x1, y0), x1, y1, h(x1, y1));
            add(x0, y0, h(x0, y0), x1, y1, h(x1, y1), x0, y1, h(x0, y1));
        }
    // A block with vertical sides 3 mm high.
    add(2, 2, 4, 3, 2, 4, 3, 3, 4);
    add(2, 2, 4, 3, 3, 4, 2, 3, 4);
    add(2, 2, 0, 3, 2, 0, 3, 2, 4);
    add(2, 2, 0, 3, 2, 4, 2, 2, 4);
    add(3, 2, 0, 3, 3, 0, 3, 3, 4);
    add(3, 2, 0, 3, 3, 4, 3, 2, 4);
    // A spike and a fin of no thickness.
    add(5.0, 1.0, 1.0, 5.4, 1.0, 1.0, 5.2, 1.2, 5.0);
    add(6.0, 3.0, 0.5, 6.0, 5.0, 0.5, 6.0, 5.0, 3.5);
    return out;
}

struct Case {
    const char* name;
    CutterShape shape;
    kxtest::CutterProfile profile;
};

const Case kCases[] = {
    {"ball 3", CutterShape{.type = CutterType_Ball, .diameter = 3.0, .tipDiameter = 0.0, .angle = 45.0},
     kxtest::CutterProfile::Ball(1.5)},
    {"flat 2", CutterShape{.type = CutterType_Flat, .diameter = 2.0, .tipDiameter = 0.0, .angle = 45.0},
     kxtest::CutterProfile::Flat(1.0)},
    {"bull-nose 4 r1", CutterShape{.type = CutterType_BallFlatTip, .diameter = 4.0, .tipDiameter = 2.0, .angle = 45.0},
     kxtest::CutterProfile::BullNose(2.0, 1.0)},
    {"V 60", CutterShape{.type = CutterType_Conic, .diameter = 4.0, .tipDiameter = 0.0, .angle = 30.0},
     kxtest::CutterProfile::Vee(2.0, 30.0)},
};

ExactToolCentre::TriangleList Triangles(const std::vector<kxtest::Tri>& tris)
{
    ExactToolCentre::TriangleList triangles;
    for (const kxtest::Tri& t : tris) {
        ExactToolCentre::Triangle e;
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                e.p[v][k] = t.p[v][k];
        triangles.push_back(e);
    }
    return triangles;
}

// Over the scene's ground, the readings where `other` gives another height
// than `one` at a point, along a move or for a sloped line's clearance, and
// the points where `one` reaches a triangle at all.
struct Agreement {
    int differ = 0;
    int reached = 0;
};
Agreement Compare(const ExactToolCentre& one, const ExactToolCentre& other, ExactToolCentre::Scratch& scratch)
{
    Agreement a;
    for (double x = -1.0; x <= 9.0; x += 0.1)
        for (double y = -1.0; y <= 7.0; y += 0.1) {
            const double at = one.At(x, y, scratch);
            a.reached += at > std::numeric_limits<double>::lowest() ? 1 : 0;
            a.differ += at != other.At(x, y, scratch) ? 1 : 0;
            a.differ += one.Along(x, y, x + 0.13, y - 0.07, scratch) !=
                                other.Along(x, y, x + 0.13, y - 0.07, scratch)
                            ? 1
                            : 0;
            a.differ += one.ClearsSloped(x, y, at - 0.2, x - 0.3, y + 0.2, at + 0.1, scratch) !=
                                other.ClearsSloped(x, y, at - 0.2, x - 0.3, y + 0.2, at + 0.1, scratch)
                            ? 1
                            : 0;
        }
    return a;
}

// Each cutter's exact heights and the brute-force drop over the scene,
// until one fails.
template <class Check>
void ForEachCutter(const std::vector<kxtest::Tri>& tris, Check&& check)
{
    const ExactToolCentre::TriangleList triangles = Triangles(tris);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CutterFlutes flutes(c.shape);
        const ExactToolCentre exact(flutes, triangles);
        const kxtest::CutterOnMesh oracle(c.profile, tris);
        ExactToolCentre::Scratch scratch;
        check(exact, oracle, scratch);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(ExactToolCentre, MatchesTheBruteForceDropAtPointsAndAlongMoves)
{
    const std::vector<kxtest::Tri> tris = Scene();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(-1.0, 9.0), y(-1.0, 7.0), step(-0.15, 0.15);
    ForEachCutter(tris, [&](const ExactToolCentre& exact, const kxtest::CutterOnMesh& oracle,
                            ExactToolCentre::Scratch& scratch) {
        for (int n = 0; n < 400; ++n) {
            const double ax = x(random), ay = y(random);
            const double expected = oracle.TipHeight(ax, ay);
            const double got = exact.At(ax, ay, scratch);
            if (std::isinf(expected)) {
                EXPECT_EQ(got, std::numeric_limits<double>::lowest()) << ax << "," << ay;
                continue;
            }
            EXPECT_NEAR(got, expected, 1e-6) << ax << "," << ay;
            // Asked to stop once above a height: the height itself when
            // it stands under that, above that when it does not.
            EXPECT_EQ(exact.At(ax, ay, scratch, got + 1e-3), got) << ax << "," << ay;
            EXPECT_GT(exact.At(ax, ay, scratch, got - 1e-3), got - 1e-3) << ax << "," << ay;
            // A move of a cell or so: never below the drop anywhere along
            // it, and no higher than the highest drop along it (sampled
            // finely) by more than a move a hundredth as long could rise.
            const double bx = ax + step(random), by = ay + step(random);
            double highest = std::numeric_limits<double>::lowest();
            for (int s = 0; s <= 200; ++s) {
                const double t = s / 200.0;
                highest = std::max(highest, oracle.TipHeight(ax + t * (bx - ax), ay + t * (by - ay)));
            }
            const double along = exact.Along(ax, ay, bx, by, scratch);
            EXPECT_GE(along, highest - 1e-6) << ax << "," << ay << " to " << bx << "," << by;
            EXPECT_LE(along, highest + 0.05) << ax << "," << ay << " to " << bx << "," << by;
            // Asked only whether the move stays under a height: yes just
            // above the height along it, no just under the highest drop.
            EXPECT_TRUE(exact.Clears(ax, ay, bx, by, along + 1e-6, scratch)) << ax << "," << ay;
            EXPECT_FALSE(exact.Clears(ax, ay, bx, by, highest - 1e-4, scratch)) << ax << "," << ay;
            // The same move climbing or dropping, up to a wall's height
            // across it: it clears just above the most the drop asks over
            // the move's own height along it (sampled finely), and not just
            // under it.
            const double climb = 4.0 * step(random);
            double over = std::numeric_limits<double>::lowest();
            for (int s = 0; s <= 800; ++s) {
                const double t = s / 800.0;
                over = std::max(over, oracle.TipHeight(ax + t * (bx - ax), ay + t * (by - ay)) - t * climb);
            }
            // A flat end's rim meets a wall's edge at once: between two
            // samples the move climbs up to an 800th of its climb.
            const double between = 1e-4 + std::fabs(climb) / 800.0;
            EXPECT_TRUE(exact.ClearsSloped(ax, ay, over + between, bx, by, over + climb + between, scratch))
                << ax << "," << ay << " to " << bx << "," << by << " climbing " << climb;
            EXPECT_FALSE(exact.ClearsSloped(ax, ay, over - 1e-4, bx, by, over + climb - 1e-4, scratch))
                << ax << "," << ay << " to " << bx << "," << by << " climbing " << climb;
            if (HasFailure())
                return;
        }
    });
}

// Single triangles whose edges decide the height, each cutter's height at
// points and along level and climbing moves against the brute-force drop:
// the sphere's and the cone's contacts with an edge are solved for, so a
// wrong root or a wrong part of the edge shows here first.
TEST(ExactToolCentre, EdgeContactsMatchTheBruteForceDropForEveryShape)
{
    struct Fixture {
        const char* name;
        kxtest::Tri triangle;
        // Queries stand at distances across the edge from (0, 0, z) to
        // (ex, 0, ez) along Y; moves go in every direction.
    };
    const Fixture kFixtures[] = {
        // A fin with a long top edge rising gently: the contact is met at
        // grazing angles by points near the radius from it.
        {"gentle fin", {{{-3.0, 0.0, 0.0}, {3.0, 0.0, 0.3}, {3.0, 0.0, -2.0}}}},
        // A fin whose top edge is steeper than the cone's side and a
        // sphere's slope anywhere but at its rim.
        {"steep fin", {{{-0.3, 0.0, 0.0}, {0.3, 0.0, 3.0}, {0.3, 0.0, -2.0}}}},
        // A short sloped edge that ends well inside the radius.
        {"short edge", {{{-0.2, 0.0, 1.0}, {0.25, 0.05, 1.2}, {0.25, 0.05, -1.0}}}},
        // A vertical edge with a sloped one beside it.
        {"vertical edge", {{{0.0, 0.0, 0.0}, {0.0, 0.0, 2.0}, {0.8, 0.0, 0.0}}}},
        // Three points on one line, and a sliver whose face is all but
        // vertical.
        {"collinear", {{{-1.0, 0.0, 0.5}, {0.0, 0.0, 1.0}, {1.0, 0.0, 1.5}}}},
        {"sliver", {{{-1.0, 0.0, 0.5}, {1.0, 1e-7, 1.5}, {1.0, 0.0, 0.2}}}},
    };
    std::mt19937 random(23);
    std::uniform_real_distribution<double> along(-2.5, 2.5), unit(0.0, 1.0), turn(0.0, 6.283185307179586);
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        ForEachCutter({f.triangle}, [&](const ExactToolCentre& exact, const kxtest::CutterOnMesh& oracle,
                                        ExactToolCentre::Scratch& scratch) {
            const double radius = oracle.Radius();
            for (int n = 0; n < 120; ++n) {
                // On the edge's line, just inside the radius from it, and
                // anywhere near.
                const double across[] = {0.0, radius * (1.0 - 1e-4), -radius * 0.999999,
                                         (2.0 * unit(random) - 1.0) * radius};
                const double ax = along(random), ay = across[n % 4];
                const double expected = oracle.TipHeight(ax, ay);
                const double got = exact.At(ax, ay, scratch);
                if (std::isinf(expected))
                    EXPECT_EQ(got, std::numeric_limits<double>::lowest()) << ax << "," << ay;
                else {
                    // Never under the drop; a steep edge just inside the
                    // rim rises a little within the hair the rim reaches
                    // beyond the radius.
                    const bool rim = n % 4 == 1 || n % 4 == 2;
                    EXPECT_GE(got, expected - 1e-6) << ax << "," << ay;
                    EXPECT_LE(got, expected + (rim ? 1e-4 : 1e-6)) << ax << "," << ay;
                }
                // Moves along the edge, across it and at any angle, some
                // climbing steeply.
                const double angle = n % 3 == 0 ? 0.0 : n % 3 == 1 ? 1.5707963267948966 : turn(random);
                const double length = 0.8 * unit(random);
                const double bx = ax + length * std::cos(angle), by = ay + length * std::sin(angle);
                constexpr int kSamples = 2000;
                double highest = -std::numeric_limits<double>::infinity();
                std::vector<double> drops(kSamples + 1);
                for (int k = 0; k <= kSamples; ++k) {
                    const double t = static_cast<double>(k) / kSamples;
                    drops[k] = oracle.TipHeight(ax + t * (bx - ax), ay + t * (by - ay));
                    highest = std::max(highest, drops[k]);
                }
                if (std::isinf(highest))
                    continue;
                const double level = exact.Along(ax, ay, bx, by, scratch);
                EXPECT_GE(level, highest - 1e-6) << ax << "," << ay << " to " << bx << "," << by;
                EXPECT_TRUE(exact.Clears(ax, ay, bx, by, level + 1e-9, scratch)) << ax << "," << ay;
                EXPECT_FALSE(exact.Clears(ax, ay, bx, by, highest - 1e-5, scratch))
                    << ax << "," << ay << " to " << bx << "," << by;
                const double climb = 3.0 * (2.0 * unit(random) - 1.0) * length;
                double over = -std::numeric_limits<double>::infinity();
                for (int k = 0; k <= kSamples; ++k)
                    over = std::max(over, drops[k] - climb * k / kSamples);
                const double between = 1e-5 + std::fabs(climb) / kSamples;
                EXPECT_TRUE(exact.ClearsSloped(ax, ay, over + between, bx, by, over + climb + between, scratch))
                    << ax << "," << ay << " to " << bx << "," << by << " climbing " << climb;
                EXPECT_FALSE(exact.ClearsSloped(ax, ay, over - 1e-5, bx, by, over + climb - 1e-5, scratch))
                    << ax << "," << ay << " to " << bx << "," << by << " climbing " << climb;
                if (::testing::Test::HasFailure())
                    return;
            }
        });
    }
}

// Broad faces of every slope, from level to far steeper than a cone's side
// or a ball's but for its rim, where the face itself decides the height:
// each cutter's height at points and whether level and climbing moves
// clear, against the brute-force drop. The plane of a face bounds what it
// can ask before it is read, so a bound short of the face's contact at
// some slope shows here as a move that clears where it cuts.
TEST(ExactToolCentre, FacesOfEverySlopeMatchTheBruteForceDrop)
{
    struct Face {
        double slope;
        double angle; // of the way up, from X
    };
    const Face kFaces[] = {{0.0, 0.0}, {0.15, 0.4}, {1.0, 2.0}, {1.8, 3.5}, {4.0, 5.0}, {25.0, 1.1}, {400.0, 0.7}};
    std::mt19937 random(41);
    std::uniform_real_distribution<double> near(-1.5, 1.5), unit(0.0, 1.0), turn(0.0, 6.283185307179586);
    for (const Face& f : kFaces) {
        SCOPED_TRACE(f.slope);
        // Wide enough that no edge comes within reach of the queries.
        const double gx = f.slope * std::cos(f.angle), gy = f.slope * std::sin(f.angle);
        const kxtest::Tri face{{{-9.0, -8.0, -9.0 * gx - 8.0 * gy},
                                {9.0, -8.0, 9.0 * gx - 8.0 * gy},
                                {0.0, 9.0, 9.0 * gy}}};
        ForEachCutter({face}, [&](const ExactToolCentre& exact, const kxtest::CutterOnMesh& oracle,
                                  ExactToolCentre::Scratch& scratch) {
            for (int n = 0; n < 60; ++n) {
                const double ax = near(random), ay = near(random);
                const double expected = oracle.TipHeight(ax, ay);
                EXPECT_NEAR(exact.At(ax, ay, scratch), expected, 1e-6 * (1.0 + f.slope)) << ax << "," << ay;
                const double angle = turn(random), length = 0.6 * unit(random);
                const double bx = ax + length * std::cos(angle), by = ay + length * std::sin(angle);
                constexpr int kSamples = 400;
                std::vector<double> drops(kSamples + 1);
                for (int k = 0; k <= kSamples; ++k) {
                    const double t = static_cast<double>(k) / kSamples;
                    drops[k] = oracle.TipHeight(ax + t * (bx - ax), ay + t * (by - ay));
                }
                // Over a plane the drop changes linearly along a move: the
                // samples hold its most.
                const double highest = *std::max_element(drops.begin(), drops.end());
                const double room = 1e-6 * (1.0 + f.slope);
                EXPECT_TRUE(exact.Clears(ax, ay, bx, by, highest + room, scratch)) << ax << "," << ay;
                EXPECT_FALSE(exact.Clears(ax, ay, bx, by, highest - room, scratch)) << ax << "," << ay;
                const double climb = 2.0 * f.slope * (2.0 * unit(random) - 1.0) * length;
                double over = -std::numeric_limits<double>::infinity();
                for (int k = 0; k <= kSamples; ++k)
                    over = std::max(over, drops[k] - climb * k / kSamples);
                EXPECT_TRUE(exact.ClearsSloped(ax, ay, over + room, bx, by, over + climb + room, scratch))
                    << ax << "," << ay << " to " << bx << "," << by << " climbing " << climb;
                EXPECT_FALSE(exact.ClearsSloped(ax, ay, over - room, bx, by, over + climb - room, scratch))
                    << ax << "," << ay << " to " << bx << "," << by << " climbing " << climb;
                if (::testing::Test::HasFailure())
                    return;
            }
        });
    }
}

// Level ground at heights that no float holds, most just above the float
// below: a move a hair under the ground's height cuts it, and a point's
// height is the ground's, whatever the look-up keeps of its triangles'
// heights to pass over those too low.
TEST(ExactToolCentre, GroundAtHeightsNoFloatHoldsIsNeverPassedOver)
{
    for (const double z : {0.7, 1.1, 1234.567, -3.3}) {
        SCOPED_TRACE(z);
        const std::vector<kxtest::Tri> ground = {{{{-5.0, -5.0, z}, {5.0, -5.0, z}, {5.0, 5.0, z}}},
                                                 {{{-5.0, -5.0, z}, {5.0, 5.0, z}, {-5.0, 5.0, z}}}};
        ForEachCutter(ground, [&](const ExactToolCentre& exact, const kxtest::CutterOnMesh& oracle,
                                  ExactToolCentre::Scratch& scratch) {
            const double height = oracle.TipHeight(0.3, 0.2);
            EXPECT_EQ(exact.At(0.3, 0.2, scratch), height);
            const double under = height - 1e-9 * (1.0 + std::fabs(height));
            EXPECT_FALSE(exact.Clears(0.3, 0.2, 1.3, 0.2, under, scratch));
            EXPECT_FALSE(exact.ClearsSloped(0.3, 0.2, under, 1.3, 0.7, under + 0.4, scratch));
            EXPECT_TRUE(exact.Clears(0.3, 0.2, 1.3, 0.2, height, scratch));
        });
    }
}

// Moves that cross a ridge's edge at a slant, climbing gently, steeply or
// not at all: a cone's point meets the edge where it crosses under the
// move, a steep climb meets it with the flutes' rim or the move's ends.
TEST(ExactToolCentre, SlopedMovesAcrossAnEdgeMatchTheBruteForceDrop)
{
    struct Crossing {
        double ax, ay, bx, by;
        double rise; // per unit of the move's length
    };
    const Crossing kCrossings[] = {
        {-0.4, -0.4, 0.4, 0.4, 0.0},   {-0.4, -0.4, 0.4, 0.4, 0.3},  {0.4, 0.4, -0.4, -0.4, 0.3},
        {-0.7, -0.25, 0.7, 0.25, 0.1}, {-0.7, -0.25, 0.7, 0.25, 1.0}, {0.7, 0.25, -0.7, -0.25, 1.2},
        {-0.2, -0.6, 0.3, 0.9, 0.8},   {-0.4, -0.4, 0.4, 0.4, 2.5},  {-0.9, -0.1, 0.9, 0.1, 0.5},
    };
    // A level ridge and one that climbs gently along X.
    for (const double slope : {0.0, 0.08}) {
        SCOPED_TRACE(slope);
        const kxtest::Tri ridge{{{-3.0, 0.0, 0.5 - 3.0 * slope}, {3.0, 0.0, 0.5 + 3.0 * slope}, {0.0, 0.0, -2.0}}};
        ForEachCutter({ridge}, [&](const ExactToolCentre& exact, const kxtest::CutterOnMesh& oracle,
                                   ExactToolCentre::Scratch& scratch) {
            for (const Crossing& c : kCrossings) {
                const double climb = c.rise * std::hypot(c.bx - c.ax, c.by - c.ay);
                constexpr int kSamples = 4000;
                double over = -std::numeric_limits<double>::infinity();
                for (int k = 0; k <= kSamples; ++k) {
                    const double t = static_cast<double>(k) / kSamples;
                    over = std::max(over, oracle.TipHeight(c.ax + t * (c.bx - c.ax), c.ay + t * (c.by - c.ay)) -
                                              climb * t);
                }
                const double between = 1e-5 + climb / kSamples;
                EXPECT_TRUE(exact.ClearsSloped(c.ax, c.ay, over + between, c.bx, c.by, over + climb + between, scratch))
                    << c.ax << "," << c.ay << " to " << c.bx << "," << c.by << " rising " << c.rise;
                EXPECT_FALSE(exact.ClearsSloped(c.ax, c.ay, over - 1e-5, c.bx, c.by, over + climb - 1e-5, scratch))
                    << c.ax << "," << c.ay << " to " << c.bx << "," << c.by << " rising " << c.rise;
            }
        });
    }
}

// A long move asks of a thin spike just within the flutes' reach of it,
// beside it, before its start, past its end or around an end's corner,
// what the drop asks at the move's point nearest the spike, and nothing of
// one just beyond: the move's box reaches far more than the move, and a
// spike there asks nothing. Each in every direction of the move, for each
// cutter, along the move and as a yes or no.
TEST(ExactToolCentre, LongMovesFeelSpikesJustWithinReachAndNoneBeyond)
{
    constexpr double kLength = 8.0, kNear = 1e-4;
    const double kWays[][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0.2}, {0.1, -1}};
    struct Place {
        const char* name;
        double along; // in the move's length, 0 its start, 1 its end
        double turn;  // the way from there to the spike, from the move's way
    };
    const Place kPlaces[] = {
        {"left", 0.5, 90.0},        {"right", 0.4, -90.0},           {"before the start", 0.0, 180.0},
        {"past the end", 1.0, 0.0}, {"around the start", 0.0, 135.0}, {"around the end", 1.0, -45.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CutterFlutes flutes(c.shape);
        const double radius = flutes.Radius();
        for (const auto& way : kWays)
            for (const Place& place : kPlaces)
                for (const double off : {radius - kNear, radius + kNear}) {
                    SCOPED_TRACE(::testing::Message() << place.name << " at " << off << " going " << way[0] << ","
                                                      << way[1]);
                    const double norm = std::hypot(way[0], way[1]), tx = way[0] / norm, ty = way[1] / norm;
                    const double angle = place.turn * 3.141592653589793 / 180.0;
                    const double ux = tx * std::cos(angle) - ty * std::sin(angle);
                    const double uy = tx * std::sin(angle) + ty * std::cos(angle);
                    const double ax = 1.0, ay = -2.0, bx = ax + kLength * tx, by = ay + kLength * ty;
                    const double fx = ax + place.along * kLength * tx, fy = ay + place.along * kLength * ty;
                    // The spike's point nearest the move, its foot further out.
                    const double px = fx + off * ux, py = fy + off * uy;
                    const kxtest::Tri spike{{{px, py, 2.0},
                                             {px + 0.3 * ux - 0.05 * uy, py + 0.3 * uy + 0.05 * ux, 0.0},
                                             {px + 0.3 * ux + 0.05 * uy, py + 0.3 * uy - 0.05 * ux, 0.0}}};
                    const ExactToolCentre exact(flutes, Triangles({spike}));
                    const kxtest::CutterOnMesh oracle(c.profile, {spike});
                    ExactToolCentre::Scratch scratch;
                    const double expected = oracle.TipHeight(fx, fy);
                    const double along = exact.Along(ax, ay, bx, by, scratch);
                    if (off > radius) {
                        EXPECT_TRUE(std::isinf(expected));
                        EXPECT_EQ(along, std::numeric_limits<double>::lowest());
                        EXPECT_TRUE(exact.Clears(ax, ay, bx, by, -100.0, scratch));
                        EXPECT_TRUE(exact.ClearsSloped(ax, ay, -100.0, bx, by, -99.0, scratch));
                        continue;
                    }
                    ASSERT_FALSE(std::isinf(expected));
                    EXPECT_NEAR(along, expected, 1e-6);
                    EXPECT_TRUE(exact.Clears(ax, ay, bx, by, expected + 1e-5, scratch));
                    EXPECT_FALSE(exact.Clears(ax, ay, bx, by, expected - 1e-5, scratch));
                    EXPECT_FALSE(exact.ClearsSloped(ax, ay, expected - 1e-5, bx, by, expected - 1e-5, scratch));
                }
    }
}

constexpr double kContactTolerance = 0.005;

// Pushed out at a height from a point it clears, the cutter stops short of
// where the drop first rises above that height, by no more than the
// tolerance (a ball, whose contact is solved, by no more than half of it),
// and goes the whole way where it never does. Whether it stopped.
bool ExpectFirstContact(const ExactToolCentre& exact, const kxtest::CutterOnMesh& oracle,
                        ExactToolCentre::Scratch& scratch, bool ball, double ax, double ay, double angle,
                        double height, double length)
{
    constexpr double kStep = 0.001;
    const double slack = ball ? 0.5 * kContactTolerance : kContactTolerance;
    const double bx = ax + length * std::cos(angle), by = ay + length * std::sin(angle);
    double first = length;
    for (double s = 0.0; s <= length; s += kStep)
        if (oracle.TipHeight(ax + s * std::cos(angle), ay + s * std::sin(angle)) > height) {
            first = s;
            break;
        }
    const double got = exact.FirstContact(ax, ay, bx, by, height, kContactTolerance, scratch);
    // Given an infinite tolerance, it only says whether the move clears.
    const double clears =
        exact.FirstContact(ax, ay, bx, by, height, std::numeric_limits<double>::infinity(), scratch);
    EXPECT_TRUE(clears == 0.0 || clears == got) << clears << " against " << got;
    EXPECT_EQ(clears > 0.0, exact.Clears(ax, ay, bx, by, height, scratch)) << ax << "," << ay << " at " << angle;
    if (first < length) {
        EXPECT_LE(got, first + 1e-9) << ax << "," << ay << " at " << angle << " height " << height;
        EXPECT_GE(got, first - kStep - slack) << ax << "," << ay << " at " << angle << " height " << height;
        return true;
    }
    EXPECT_NEAR(got, length, 1e-12) << ax << "," << ay << " at " << angle << " height " << height;
    return false;
}

TEST(ExactToolCentre, FirstContactStopsJustShortOfWhereTheDropFirstRisesAboveTheHeight)
{
    const std::vector<kxtest::Tri> tris = Scene();
    constexpr double kLength = 1.5;
    constexpr double kTolerance = kContactTolerance;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(-1.0, 9.0), y(-1.0, 7.0), turn(0.0, 6.283185307179586),
        above(0.0, 0.6);
    int cutter = 0;
    ForEachCutter(tris, [&](const ExactToolCentre& exact, const kxtest::CutterOnMesh& oracle,
                            ExactToolCentre::Scratch& scratch) {
        // The cutters come in the order of kCases, the ball first.
        const bool ball = cutter++ == 0;
        int stopped = 0, through = 0;
        for (int n = 0; n < 100; ++n) {
            const double ax = x(random), ay = y(random), angle = turn(random);
            const double start = oracle.TipHeight(ax, ay);
            if (std::isinf(start))
                continue;
            const double height = start + above(random);
            ++(ExpectFirstContact(exact, oracle, scratch, ball, ax, ay, angle, height, kLength) ? stopped : through);
            if (::testing::Test::HasFailure())
                return;
        }
        // Both kinds of ray occur with every cutter.
        EXPECT_GT(stopped, 15) << through;
        EXPECT_GT(through, 5) << stopped;
    });
    // A start that is itself blocked goes nowhere; a move of no length
    // neither.
    const CutterFlutes ball(kCases[0].shape);
    const ExactToolCentre exact(ball, Triangles(tris));
    ExactToolCentre::Scratch scratch;
    EXPECT_EQ(exact.FirstContact(2.5, 2.5, 4.0, 2.5, 3.0, kTolerance, scratch), 0.0);
    EXPECT_EQ(exact.FirstContact(0.5, 4.0, 0.5, 4.0, 10.0, kTolerance, scratch), 0.0);
}

// Lone triangles the cutter meets first on its face, on an edge above or
// below a ball's centre, at a corner or where a wall crosses the centre's
// height, each met head-on and aslant at heights below, across and above
// it: the first contact, which a ball solves, stands where the drop finds
// it.
TEST(ExactToolCentre, FirstContactMeetsLoneFacesEdgesAndCorners)
{
    const struct {
        const char* name;
        kxtest::Tri tri;
    } kLone[] = {
        {"ramp at 30 degrees", {{{0, -5, 0}, {0, 5, 0}, {6, 0, 3.4641}}}},
        {"wall at 80 degrees", {{{0, -5, 0}, {0, 5, 0}, {1, 0, 5.6713}}}},
        {"wall leaning over", {{{1, -5, 0}, {1, 5, 0}, {0, 0, 5}}}},
        {"level edge high", {{{0, -5, 2}, {0, 5, 2}, {4, 0, 0.5}}}},
        {"corner facing", {{{0, 0, 3}, {2, -1, 0}, {2, 1, 0}}}},
        {"ramp falling away", {{{0, -5, 3}, {0, 5, 3}, {5, 0, 0}}}},
        {"shelf beside the way", {{{-20, 0.5, 3}, {20, 0.5, 3}, {0, 30, 3}}}},
        {"low shelf beside the way", {{{-20, 0.1, 0.4}, {20, 0.1, 0.4}, {0, 30, 0.4}}}},
    };
    for (const auto& lone : kLone) {
        SCOPED_TRACE(lone.name);
        int cutter = 0, stopped = 0;
        ForEachCutter({lone.tri}, [&](const ExactToolCentre& exact, const kxtest::CutterOnMesh& oracle,
                                      ExactToolCentre::Scratch& scratch) {
            const bool ball = cutter++ == 0;
            // From outside the cutter's reach, and from beside the
            // triangle, where the start may be blocked already.
            for (const double ax : {-3.0, 1.0})
                for (const double ay : {-0.8, 0.0, 0.6})
                    for (const double degrees : {0.0, 25.0, -50.0})
                        for (const double height : {-1.0, 0.5, 1.7, 2.9, 4.5}) {
                            const double angle = degrees * 3.14159265358979323846 / 180.0;
                            stopped +=
                                ExpectFirstContact(exact, oracle, scratch, ball, ax, ay, angle, height, 5.0);
                            if (::testing::Test::HasFailure())
                                return;
                        }
        });
        EXPECT_GT(stopped, 20);
    }
}

// A ball moving level a hair farther from a lone triangle than its radius
// passes it by; a hair nearer, it meets it: the faces, planes and shadows
// that let a triangle be passed over unsolved are kept to the radius, not
// merely near it. The ball's centre runs along x at height 10 from
// x = -2 to 2; each triangle stands the radius and a hair (either way)
// from that line, its nearest point on its face (a floor, a slope across
// the way and a wall beside it) or on an edge of a face falling away below
// the way (whose plane passes within the radius of the line), or, for a
// face across the way, from the move's end.
TEST(ExactToolCentre, FirstContactKeepsABallToItsRadiusOffAFaceOrAnEdgeByAHair)
{
    const CutterFlutes ball(kCases[0].shape);
    const double r = ball.Radius();
    constexpr double kCentre = 10.0, kFrom = -2.0, kTo = 2.0, kHair = 2e-5;
    enum Kind { kBeside, kEdgeBelow, kAhead };
    const struct {
        const char* name;
        Kind kind;
        double degrees;
    } kShapes[] = {
        {"floor", kBeside, 0.0},
        {"slope across the way", kBeside, 40.0},
        {"wall beside the way", kBeside, 85.0},
        {"edge of a face falling away below", kEdgeBelow, 30.0},
        {"face across the way", kAhead, 60.0},
    };
    // The triangle whose nearest point stands d from the line.
    auto make = [&](Kind kind, double degrees, double d) {
        const double a = degrees * 3.14159265358979323846 / 180.0, s = std::sin(a), c = std::cos(a);
        if (kind == kBeside) {
            // Rising towards +y, its foot from the line at (y, z) =
            // d (sin, -cos), spanned by x and its slope.
            const double fy = d * s, fz = kCentre - d * c;
            return kxtest::Tri{
                {{-20, fy - 3 * c, fz - 3 * s}, {20, fy - 3 * c, fz - 3 * s}, {0, fy + 5 * c, fz + 5 * s}}};
        }
        if (kind == kEdgeBelow) {
            // The top edge runs along x, below the centre's height; the
            // face falls away from the line beyond it.
            const double ey = d * c, ez = kCentre - d * s;
            return kxtest::Tri{{{-20, ey, ez}, {20, ey, ez}, {0, ey + 2, ez - 3}}};
        }
        // Rising towards +x, its nearest point to the centre at the end.
        const double fx = kTo + d * s, fz = kCentre - d * c;
        return kxtest::Tri{
            {{fx - 3 * c, -10, fz - 3 * s}, {fx - 3 * c, 10, fz - 3 * s}, {fx + 5 * c, 0, fz + 5 * s}}};
    };
    const double length = kTo - kFrom;
    const double tip = kCentre - r;
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const ExactToolCentre off(ball, Triangles({make(shape.kind, shape.degrees, r + kHair)}));
        const ExactToolCentre into(ball, Triangles({make(shape.kind, shape.degrees, r - kHair)}));
        ExactToolCentre::Scratch scratch;
        for (const double tolerance : {kContactTolerance, std::numeric_limits<double>::infinity()}) {
            EXPECT_EQ(off.FirstContact(kFrom, 0.0, kTo, 0.0, tip, tolerance, scratch), length) << tolerance;
            const double met = into.FirstContact(kFrom, 0.0, kTo, 0.0, tip, tolerance, scratch);
            // Met from the start, or not clear all the way.
            if (shape.kind != kAhead || std::isinf(tolerance)) {
                EXPECT_EQ(met, 0.0) << tolerance;
                continue;
            }
            // Moving towards the face, the ball meets it short of the end
            // by the hair over the sine of the face's slope.
            EXPECT_LE(met, length - kHair);
            EXPECT_GT(met, length - 4.0 * kHair - tolerance);
        }
    }
}

// Read first from a triangle given, the heights are those read from none,
// bit for bit, whichever triangle it is: the contact a neighbouring point
// left, one far beyond reach, or one that asks something but not the most.
// The triangle left behind is the one that sets the height, alone as high;
// asked to stop above a height, the answer stands above it however early
// the first triangle settles it.
TEST(ExactToolCentre, StartingFromANeighboursContactGivesTheSameHeights)
{
    const std::vector<kxtest::Tri> tris = Scene();
    const ExactToolCentre::TriangleList triangles = Triangles(tris);
    using Index = ExactToolCentre::TriangleIndex;
    // The first ground triangle at the scene's corner, the block's top, the
    // fin: each far from some points and asking much or little of others.
    const Index kFixed[] = {0, 384, 391};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CutterFlutes flutes(c.shape);
        const ExactToolCentre exact(flutes, triangles);
        ExactToolCentre::Scratch scratch;
        Index walked = ExactToolCentre::kNoTriangle;
        int reached = 0;
        for (double x = -1.0; x <= 9.0; x += 0.07)
            for (double y = -1.0; y <= 7.0; y += 0.07) {
                const double expected = exact.At(x, y, scratch);
                std::vector<Index> seeds = {ExactToolCentre::kNoTriangle, walked};
                seeds.insert(seeds.end(), std::begin(kFixed), std::end(kFixed));
                Index set = ExactToolCentre::kNoTriangle;
                for (const Index seed : seeds) {
                    Index contact = seed;
                    EXPECT_EQ(exact.At(x, y, scratch, std::numeric_limits<double>::infinity(), contact), expected)
                        << x << "," << y << " from " << seed;
                    if (seed == walked)
                        set = contact;
                    if (expected == std::numeric_limits<double>::lowest()) {
                        EXPECT_EQ(contact, ExactToolCentre::kNoTriangle) << x << "," << y;
                        continue;
                    }
                    ASSERT_LT(contact, triangles.size()) << x << "," << y << " from " << seed;
                    Index again = seed;
                    EXPECT_GT(exact.At(x, y, scratch, expected - 1e-3, again), expected - 1e-3)
                        << x << "," << y << " from " << seed;
                }
                walked = set;
                if (expected == std::numeric_limits<double>::lowest())
                    continue;
                ++reached;
                const ExactToolCentre alone(flutes, ExactToolCentre::TriangleList(1, triangles[set]));
                EXPECT_NEAR(alone.At(x, y, scratch), expected, 1e-9) << x << "," << y << " set by " << set;
                if (HasFailure())
                    return;
            }
        EXPECT_GT(reached, 10000);
    }
}

// Built on several threads, the heights are those of the build on one, bit
// for bit, at every point of a fine lattice and along moves from each: a
// triangle a thread's run left out of a bucket, or put in out of order,
// changes some of them. The scene is laid four times, each copy a little
// lower and all shuffled, so that every bucket lists triangles of several
// runs and the highest copy decides.
// Ground wide and fine enough that its buckets' classes are placed in
// several blocks, each on from the blocks before it: every point's height
// is the brute-force drop's, built on one thread or several, wherever it
// falls.
TEST(ExactToolCentre, WideFineGroundMatchesTheBruteForceDropOnAnyNumberOfThreads)
{
    std::vector<kxtest::Tri> tris;
    auto h = [](double x, double y) { return 2.0 + 0.8 * std::sin(x / 2.1) * std::cos(y / 2.7); };
    constexpr int kQuads = 60;
    for (int i = 0; i < kQuads; ++i)
        for (int j = 0; j < kQuads; ++j) {
            const double x0 = i, x1 = i + 1.0, y0 = j, y1 = j + 1.0;
            tris.push_back({{{x0, y0, h(x0, y0)}, {x1, y0, h(x1, y0)}, {x1, y1, h(x1, y1)}}});
            tris.push_back({{{x0, y0, h(x0, y0)}, {x1, y1, h(x1, y1)}, {x0, y1, h(x0, y1)}}});
        }
    const ExactToolCentre::TriangleList triangles = Triangles(tris);
    const Case& ball = kCases[0];
    const CutterFlutes flutes(ball.shape);
    const kxtest::CutterOnMesh oracle(ball.profile, tris);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(0.0, kQuads);
    ExactToolCentre::Scratch scratch;
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const ExactToolCentre exact(flutes, triangles, threads);
        for (int n = 0; n < 300; ++n) {
            const double x = at(random), y = at(random);
            EXPECT_NEAR(exact.At(x, y, scratch), oracle.TipHeight(x, y), 1e-6) << x << "," << y;
            if (HasFailure())
                return;
        }
    }
}

TEST(ExactToolCentre, BuiltOnSeveralThreadsGivesTheHeightsOfOneThread)
{
    std::vector<kxtest::Tri> tris;
    for (int copy = 0; copy < 4; ++copy)
        for (kxtest::Tri t : Scene()) {
            for (auto& p : t.p)
                p[2] -= 0.05 * copy;
            tris.push_back(t);
        }
    std::shuffle(tris.begin(), tris.end(), std::mt19937(3));
    const ExactToolCentre::TriangleList triangles = Triangles(tris);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CutterFlutes flutes(c.shape);
        const ExactToolCentre one(flutes, triangles);
        ExactToolCentre::Scratch scratch;
        for (const int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            const ExactToolCentre several(flutes, triangles, threads);
            const Agreement a = Compare(one, several, scratch);
            EXPECT_EQ(a.differ, 0);
            EXPECT_GT(a.reached, 6000);
        }
    }
}

// One object taken from triangle set to triangle set, as a reader takes it
// from reading to reading, gives the heights of one made of each set; so
// does a set of a few triangles in one bucket built on more threads than
// it has runs of triangles for, and one rebuilt on several threads, whose
// counts and places from the set before must not linger.
TEST(ExactToolCentre, RebuiltOnOtherTrianglesGivesTheHeightsOfOneMadeOfThem)
{
    std::vector<kxtest::Tri> scene = Scene();
    const std::vector<kxtest::Tri> block(scene.end() - 8, scene.end() - 2);
    // Nine faces of a tent within a fifth of a millimetre of its top.
    std::vector<kxtest::Tri> tent;
    for (int k = 0; k < 9; ++k) {
        const double a0 = 2.0 * kPi * k / 9.0, a1 = 2.0 * kPi * (k + 1) / 9.0;
        tent.push_back({{{4.0, 4.0, 2.0},
                         {4.0 + 0.2 * std::cos(a0), 4.0 + 0.2 * std::sin(a0), 1.8},
                         {4.0 + 0.2 * std::cos(a1), 4.0 + 0.2 * std::sin(a1), 1.8}}});
    }
    std::vector<kxtest::Tri> shuffled = scene;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    const std::vector<std::vector<kxtest::Tri>> sets = {scene, block, tent, {}, shuffled, tent, block};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CutterFlutes flutes(c.shape);
        ExactToolCentre reused(flutes, Triangles(scene));
        ExactToolCentre reusedThreaded(flutes, Triangles(scene), 8);
        std::size_t held = scene.size();
        ExactToolCentre::Scratch scratch;
        for (std::size_t set = 0; set < sets.size(); ++set) {
            SCOPED_TRACE(testing::Message() << "set " << set);
            ExactToolCentre::TriangleList others = Triangles(sets[set]);
            reused.Reset(others);
            // The triangles it held come back.
            EXPECT_EQ(others.size(), held);
            ExactToolCentre::TriangleList again = Triangles(sets[set]);
            reusedThreaded.Reset(again, 8);
            held = sets[set].size();
            const ExactToolCentre fresh(flutes, Triangles(sets[set]));
            const ExactToolCentre threaded(flutes, Triangles(sets[set]), 8);
            const Agreement a = Compare(fresh, reused, scratch);
            EXPECT_EQ(a.differ, 0);
            EXPECT_EQ(Compare(fresh, threaded, scratch).differ, 0);
            EXPECT_EQ(Compare(fresh, reusedThreaded, scratch).differ, 0);
            EXPECT_EQ(a.reached > 0, !sets[set].empty());
        }
    }
}

} // namespace
} // namespace kx
