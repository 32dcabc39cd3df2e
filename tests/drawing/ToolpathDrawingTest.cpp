#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

#include "GLRecorder.h"
#include "drawing/DrawingInterrupt.h"
#include "drawing/Drawing_Toolpath.h"
#include "geometry/TransformationMatrix.h"

namespace {

using kxtest::GLCall;

class TestToolpath : public kx::Toolpath23D_Base {
public:
    kx::Operation_Base* GetOperation() const override { return nullptr; }
    void Add(double x, double y, double z, std::int32_t type, float feed = 1.0f)
    {
        AddMovement(x, y, z, type);
        movements.GetLast()->feedFactor = feed;
    }
};

class ToolpathDrawing : public ::testing::Test {
protected:
    kxtest::TestPreferences preferences;
    TestToolpath path;
    kx::ToolpathSource Source() { return {&path, kx::Point3D(1, 2, 3)}; }
    bool Busy() { return path.GetMovements().IsBusy(); }
};

std::vector<double> Rgb(kx::ColorRef c) { return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c >> 16) / 255.0}; }

void ExpectColor(const GLCall& call, kx::ColorRef c)
{
    ASSERT_EQ(call.name, "Color3f");
    const auto rgb = Rgb(c);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(call.args[i], rgb[i], 1e-6) << i;
}

TEST_F(ToolpathDrawing, ColourByOperationIndex)
{
    const kx::ColorRef expected[4] = {0x0000FF, 0x0000E0, 0x0000C0, 0x0000A0};
    path.Add(0, 0, 0, 0);
    path.Add(1, 0, 0, 0);
    for (int index = 0; index < 8; ++index) {
        kxtest::GLRecorder rec;
        ASSERT_EQ(kx::DrawToolpath(Source(), index, false, 0, 1.0), 0);
        ExpectColor(rec.Only("Color3f").at(0), expected[index % 4]);
    }
}

TEST_F(ToolpathDrawing, RunsJoinAndCarryTheirStyle)
{
    // cut, rapid, rapid, cut at reduced feed, rapid at half feed
    path.Add(0, 0, 0, 0);
    path.Add(1, 0, 0, kx::kMoveRapid);
    path.Add(2, 0, 0, kx::kMoveRapid);
    path.Add(3, 0, 0, 0, 0.5f);
    path.Add(4, 0, 0, kx::kMoveRapid, 0.5f);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawToolpath(Source(), 0, false, 0, 1.0), 0);

    // One strip per run, each starting at the end of the previous run.
    std::vector<std::vector<double>> strips;
    bool open = false;
    for (const auto& c : rec.calls) {
        if (c.name == "Begin" && c.args[0] == GL_LINE_STRIP) {
            strips.emplace_back();
            open = true;
        } else if (c.name == "End")
            open = false;
        else if (c.name == "Vertex3d" && open)
            strips.back().push_back(c.args[0] + 1.0); // back to the movement's x
    }
    const std::vector<std::vector<double>> expected = {{0}, {0, 1, 2}, {2, 3}, {3, 4}};
    EXPECT_EQ(strips, expected);

    const auto colors = rec.Only("Color3f");
    ASSERT_EQ(colors.size(), 4u);
    ExpectColor(colors[0], 0x0000FF);
    ExpectColor(colors[1], 0x808080);
    ExpectColor(colors[2], preferences.prefs.GetToolpathReducedColors()[0]);
    ExpectColor(colors[3], preferences.prefs.GetToolpathReducedColors()[0]);

    // Rapids stippled 1 / 0x0F0F, also the reduced-feed rapid.
    const auto stipple = rec.Only("LineStipple");
    ASSERT_EQ(stipple.size(), 1u);
    EXPECT_EQ(stipple[0].args, (std::vector<double>{1, 0x0F0F}));
    std::vector<bool> stippledRuns;
    for (const auto& c : rec.calls) {
        if ((c.name == "Enable" || c.name == "Disable") && c.args[0] == GL_LINE_STIPPLE)
            stippledRuns.push_back(c.name == "Enable");
    }
    // first run, three changes, then off before the end marker
    EXPECT_EQ(stippledRuns, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_FALSE(Busy());
}

TEST_F(ToolpathDrawing, ReducedColourDefaultIsMagenta)
{
    EXPECT_EQ(preferences.prefs.GetToolpathReducedColors()[0], 0xFF00FFu);
}

TEST_F(ToolpathDrawing, ConeMarkersAtBothEnds)
{
    path.Add(0, 0, 0, 0);
    path.Add(5, 5, 5, 0);
    const double e = kx::CutterMarkerSize(400.0, 200.0);
    EXPECT_DOUBLE_EQ(e, 1.0);
    kxtest::GLRecorder rec;
    ASSERT_EQ(kx::DrawToolpath(Source(), 0, false, 0, e), 0);
    const auto cyl = rec.Only("uCylinder");
    ASSERT_EQ(cyl.size(), 2u);
    EXPECT_EQ(cyl[0].args, (std::vector<double>{0, e, 2 * e, 20, 1}));
    EXPECT_EQ(cyl[1].args, (std::vector<double>{e, 0, 2 * e, 20, 1}));
    // Placed at the first and last point minus the origin.
    const auto moves = rec.Only("Translated");
    ASSERT_EQ(moves.size(), 4u); // each cone: its place, then its top disk
    EXPECT_EQ(moves[0].args, (std::vector<double>{-1, -2, -3}));
    EXPECT_EQ(moves[2].args, (std::vector<double>{4, 3, 2}));
    EXPECT_EQ(rec.Count("uDeleteQuadric"), 2u);
}

TEST_F(ToolpathDrawing, MissingQuadricStillDrawsThePath)
{
    path.Add(0, 0, 0, 0);
    path.Add(1, 0, 0, 0);
    kxtest::GLRecorder rec;
    rec.failQuadric = true;
    EXPECT_EQ(kx::DrawToolpath(Source(), 0, false, 0, 1.0), 0);
    EXPECT_EQ(rec.Count("uCylinder"), 0u);
    EXPECT_EQ(rec.Count("Vertex3d"), 2u);
}

TEST_F(ToolpathDrawing, EmptyListDrawsNothingAndLeavesBusyClear)
{
    kxtest::GLRecorder rec;
    EXPECT_EQ(kx::DrawToolpath(Source(), 0, true, 100, 1.0), 0);
    EXPECT_EQ(rec.Count("Begin"), 0u);
    EXPECT_EQ(rec.Count("Vertex3d"), 0u);
    EXPECT_EQ(rec.Count("uCylinder"), 0u);
    EXPECT_FALSE(Busy());
}

TEST_F(ToolpathDrawing, FastDrawStopsAtTheLimitAndZeroLimitDrawsOnePoint)
{
    for (int i = 0; i < 10; ++i)
        path.Add(i, 0, 0, 0);
    {
        kxtest::GLRecorder rec;
        kx::DrawToolpath(Source(), 0, true, 4, 1.0);
        EXPECT_EQ(rec.Count("Vertex3d"), 4u);
    }
    {
        kxtest::GLRecorder rec;
        kx::DrawToolpath(Source(), 0, true, 0, 1.0);
        EXPECT_EQ(rec.Count("Vertex3d"), 1u);
    }
}

// The drawn vertices without the joins that repeat a run's last point at
// the start of the next run's strip.
std::vector<std::array<double, 3>> DrawnPoints(const kxtest::GLRecorder& rec)
{
    std::vector<std::array<double, 3>> drawn;
    bool afterBegin = false;
    for (const auto& c : rec.calls) {
        if (c.name == "Begin")
            afterBegin = true;
        else if (c.name == "Vertex3d") {
            if (!(afterBegin && !drawn.empty()))
                drawn.push_back({c.args[0], c.args[1], c.args[2]});
            afterBegin = false;
        }
    }
    return drawn;
}

// A rotary part of 12 angle steps of 30 degrees whose matrix of step k puts
// a point at y = k, so that the drawn y tells the step (y = -k). As on an
// operation there is one matrix more than steps, the one at 360 degrees,
// which a move across the seam must not take for step 11.
struct RotarySteps {
    RotarySteps()
    {
        for (int k = 0; k <= 12; ++k) {
            matrices.push_back(new kx::TransformationMatrix);
            matrices.back()->SetScaleRotateTranslate(1, 1, 1, 0, 0, 0, 0, k, 0);
        }
    }
    ~RotarySteps()
    {
        for (auto* m : matrices)
            delete m;
    }
    kx::RotaryMapping Mapping() const
    {
        kx::RotaryMapping r;
        r.active = true;
        r.angleStep = 30.0;
        r.steps = 12;
        r.matrices = &matrices;
        return r;
    }
    std::vector<kx::TransformationMatrix*> matrices;
};

TEST_F(ToolpathDrawing, DrawAndPointListAgree)
{
    RotarySteps steps;
    struct Case {
        const char* name;
        bool rotary;
    } cases[] = {{"flat", false}, {"rotary", true}};
    // y is an angle on the rotary part: steps 0, 2, 10 (a rapid the short
    // way round), 10 again at half feed, and 4 (a cut the long way).
    path.Add(0, 0, 0, 0);
    path.Add(1, 60, 3, kx::kMoveRapid);
    path.Add(4, 300, 6, kx::kMoveRapid);
    path.Add(4, 300, 6, kx::kMoveRapid, 0.5f);
    path.Add(7, 120, 9, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::ToolpathSource source = Source();
        if (c.rotary)
            source.rotary = steps.Mapping();
        std::vector<kx::ToolpathPoint> points;
        ASSERT_EQ(kx::ExportToolpathPoints3D(source, kx::Point3D(10, 20, 30), points), 1);
        kxtest::GLRecorder rec;
        kx::DrawToolpath(source, 0, false, 0, 1.0);
        const auto drawn = DrawnPoints(rec);
        ASSERT_EQ(drawn.size(), points.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_DOUBLE_EQ(drawn[i][0] + 10, points[i].x) << i;
            EXPECT_DOUBLE_EQ(drawn[i][1] + 20, points[i].y) << i;
            EXPECT_DOUBLE_EQ(drawn[i][2] + 30, points[i].z) << i;
        }
        EXPECT_FALSE(Busy());
        if (!c.rotary) {
            ASSERT_EQ(points.size(), 5u);
            EXPECT_FALSE(points[0].rapid);
            EXPECT_TRUE(points[1].rapid);
            EXPECT_FALSE(points[1].reduced);
            EXPECT_TRUE(points[3].rapid);
            EXPECT_TRUE(points[3].reduced);
        }
    }
}

TEST_F(ToolpathDrawing, RotaryMovesStepThroughEveryAngleBetween)
{
    RotarySteps steps;
    kx::ToolpathSource source = Source();
    source.rotary = steps.Mapping();
    // From step 2 a rapid to step 10 goes back through 1, 0 and 11; a cut
    // from 10 to 4 goes the long way, through 9 .. 5; x and z are
    // interpolated on the way.
    path.Add(0, 60, 10, 0);
    path.Add(4, 300, 10, kx::kMoveRapid);
    path.Add(10, 120, 4, 0);
    std::vector<kx::ToolpathPoint> points;
    kx::ExportToolpathPoints3D(source, kx::Point3D(1, 2, 3), points);
    std::vector<int> stepsVisited;
    for (const auto& p : points)
        stepsVisited.push_back(static_cast<int>(std::lround(-p.y)));
    EXPECT_EQ(stepsVisited, (std::vector<int>{2, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4}));
    // The first step on the way is a quarter of the rapid; its point keeps
    // the rapid's flags.
    EXPECT_DOUBLE_EQ(points[1].x, 1.0);
    EXPECT_TRUE(points[1].rapid);
    EXPECT_DOUBLE_EQ(points[5].z, 10.0 - 6.0 / 6.0);
    EXPECT_FALSE(points[5].rapid);
}

// A move between the two ends of a whole turn, 360 degrees and 0, joins
// the same place round the axis: a rapid takes the shorter way, and a full
// circle closes on itself, so no step lies between. (Walked up to a bound,
// as a walk that misses the end would step round the int range.)
TEST_F(ToolpathDrawing, AMoveAcrossTheSeamOfAWholeTurnDrawsNoStepBetween)
{
    RotarySteps steps;
    struct Case {
        const char* name;
        double from, to;
        std::int32_t type;
        bool fullCircle;
    } cases[] = {
        {"rapid from 360 to 0", 360.0, 0.0, kx::kMoveRapid, false},
        {"rapid from 0 to 360", 0.0, 360.0, kx::kMoveRapid, false},
        {"full circle cut from 360 to 0", 360.0, 0.0, 0, true},
        {"full circle cut from 0 to 360", 0.0, 360.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path.Invalidate(false);
        path.Add(0, c.from, 10, 0);
        path.Add(4, c.to, 10, c.type);
        kx::ToolpathSource source = Source();
        source.rotary = steps.Mapping();
        source.rotary.fullCircle = c.fullCircle;
        std::vector<int> stepsVisited;
        kx::WalkToolpath(source, path.GetMovementCount() - 1,
                         [&](std::int64_t, const kx::CUTTERMOVEMENT&, const kx::Point3D& p, bool) {
                             stepsVisited.push_back(static_cast<int>(std::lround(-(p.y + 2))));
                             return stepsVisited.size() < 100;
                         });
        EXPECT_EQ(stepsVisited, (std::vector<int>{static_cast<int>(c.from / 30), static_cast<int>(c.to / 30)}));
    }
}

// A pass whose angle range whole steps do not fill ends at the range's end,
// between two steps: it is drawn there, not on the step before it, where
// the pass before already lies.
TEST_F(ToolpathDrawing, APassEndingBetweenStepsIsDrawnAtItsOwnAngle)
{
    constexpr double kFirst = 10.0, kStep = 30.0;
    std::vector<kx::TransformationMatrix*> matrices;
    for (int k = 0; k < 12; ++k) {
        matrices.push_back(new kx::TransformationMatrix);
        matrices.back()->SetRotationX(kFirst + kStep * k);
    }
    kx::RotaryMapping r;
    r.active = true;
    r.angleStep = kStep;
    r.steps = 12;
    r.firstAngle = kFirst;
    r.matrices = &matrices;
    kx::ToolpathSource source{&path, kx::Point3D()};
    source.rotary = r;
    // Steps 0 and 1, then the range's end 15 degrees past step 1.
    path.Add(4, 0.0, 10, 0);
    path.Add(4, 30.0, 10, 0);
    path.Add(4, 45.0, 10, 0);
    std::vector<kx::ToolpathPoint> points;
    kx::ExportToolpathPoints3D(source, kx::Point3D(), points);
    for (auto* m : matrices)
        delete m;
    ASSERT_EQ(points.size(), 3u);
    std::vector<double> angles;
    for (const auto& p : points) {
        EXPECT_NEAR(std::hypot(p.y, p.z), 10.0, 1e-9);
        angles.push_back(std::atan2(p.y, p.z) * 180.0 / std::acos(-1.0));
    }
    EXPECT_NEAR(std::fabs(angles[1] - angles[0]), 30.0, 1e-9);
    EXPECT_NEAR(std::fabs(angles[2] - angles[1]), 15.0, 1e-9);
    // Onward, the way the steps turn.
    EXPECT_GT((angles[2] - angles[1]) * (angles[1] - angles[0]), 0.0);
}

TEST_F(ToolpathDrawing, WaitsWhileACalculationHoldsTheList)
{
    path.Add(0, 0, 0, 0);
    ASSERT_TRUE(path.GetMovements().TryLock());
    std::atomic<bool> drawn{false};
    std::thread reader([&] {
        std::vector<kx::ToolpathPoint> points;
        kx::ExportToolpathPoints3D(Source(), kx::Point3D(), points);
        drawn = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_FALSE(drawn.load());
    path.GetMovements().Unlock();
    reader.join();
    EXPECT_TRUE(drawn.load());
    EXPECT_FALSE(Busy());
}

TEST(MovementListLock, ClearsOnEveryWayOut)
{
    kx::CCutterMovementAr list;
    try {
        kx::MovementListLock hold(list);
        EXPECT_TRUE(list.IsBusy());
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(list.IsBusy());
}

} // namespace

namespace {

// A toolpath drawn on screen stops within a slice once the user waits for
// the program, with its strips closed and its movement list free for the
// calculation; while nobody waits it is drawn whole. Both the 3D and the 2D
// drawing.
TEST_F(ToolpathDrawing, StopsWithinASliceOnceTheUserWaits)
{
    const int moves = 3 * static_cast<int>(kx::DrawingInterrupt::kSlice);
    for (int i = 0; i < moves; ++i)
        path.Add(i % 1000, i / 1000, 0, (i / 100) % 2 ? kx::kMoveRapid : 0);
    const auto draw3D = [&] { return kx::DrawToolpath(Source(), 0, false, 0, 1.0); };
    const auto draw2D = [&] { return kx::DrawToolpath2D({&path}, 0, false, 0, 1.0); };
    const struct {
        const char* what;
        std::function<int()> draw;
        bool interrupt;
        bool waiting;
    } cases[] = {
        {"3D, no interrupt", draw3D, false, false}, {"3D, nobody waits", draw3D, true, false},
        {"3D, the user waits", draw3D, true, true}, {"2D, nobody waits", draw2D, true, false},
        {"2D, the user waits", draw2D, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        std::optional<kx::DrawingInterrupt> interrupt;
        if (c.interrupt)
            interrupt.emplace([&] {
                ++asked;
                return c.waiting;
            });
        kxtest::GLRecorder rec;
        EXPECT_EQ(c.draw(), 0);
        EXPECT_EQ(rec.Count("Begin"), rec.Count("End"));
        EXPECT_FALSE(Busy());
        // Runs of 100 movements: every run after the first repeats the
        // point it starts at.
        const std::size_t vertices = rec.Count("Vertex3d");
        if (c.waiting) {
            EXPECT_EQ(asked, 1);
            EXPECT_TRUE(interrupt->Interrupted());
            EXPECT_LE(vertices, std::size_t(kx::DrawingInterrupt::kSlice) * 101 / 100 + 1);
            EXPECT_GE(vertices, std::size_t(kx::DrawingInterrupt::kSlice));
        } else {
            EXPECT_EQ(vertices, std::size_t(moves + (moves - 1) / 100));
            EXPECT_EQ(asked, c.interrupt ? moves / int(kx::DrawingInterrupt::kSlice) : 0);
        }
    }
}

} // namespace
