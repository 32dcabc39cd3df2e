// The radial and circular strategies and the rotary calculation paths, end
// to end from a part's mesh: pass order and direction, the polar walk's
// limits, the brute-force cutter height, and the slices against grids filled
// in one piece.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "ToolpathFixture.h"
#include "calc/InterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "calc/Toolpath3DRound_Base.h"
#include "calc/Toolpath_Circular.h"
#include "calc/Toolpath_Radial.h"
#include "calc/Twister.h"
#include "ZGridReference.h"
#include "CutterAroundAxis.h"
#include "common/Picture.h"
#include "model/OperationBitmap.h"
#include "platform/MemoryStatus.h"
#include "support/ScriptedUserInterface.h"
#include "support/SphereMesh.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

namespace kx {
namespace {

constexpr double kAllowance = 1e-6;
// A CNC user's measure of a cut into the part, and how finely a move is
// read for it: along the axis in mm, round it in degrees.
constexpr double kGouge = 0.005;
constexpr double kSampleX = 0.05;
constexpr double kSampleAngle = 0.5;

class RotaryToolpath : public kxtest::ToolpathProject {
protected:
    // The exact heights found, per XY, while the cutter and mesh stay.
    std::map<std::pair<double, double>, double> known;

    const Twister& layout() const { return *op().GetTwister(); }

    void Calculate(int code, int direction)
    {
        op().SetStrategy(code);
        op().SetDirection(direction);
        op().GetToolpath()->Invalidate(true);
        ASSERT_EQ(op().CalculateToolpaths(false), kCalculationDone);
        ASSERT_GT(op().GetToolpath()->GetMovementCount(), 4);
    }

    // The movement's position in the part's frame.
    void PartXY(const CUTTERMOVEMENT& m, double& x, double& y) const
    {
        x = m.x - layout().GetBoxShiftX() + op().GetSegmentMinX();
        y = m.y - layout().GetBoxShiftY() + op().GetSegmentMinY();
    }

    // Every feed movement against the brute-force tip height at its place;
    // the number checked.
    int ExpectNoPolarGouge(double cornerRadius)
    {
        const double radius = cutter.GetDiameter() / 2.0;
        if (!oracle)
            oracle = std::make_unique<kxtest::CutterOnMesh>(radius, cornerRadius, PlacedTriangles());
        auto& tp = *op().GetToolpath();
        int checked = 0;
        for (const CUTTERMOVEMENT& m : Movements()) {
            if (m.moveType & kMoveRapid)
                continue;
            double x, y;
            PartXY(m, x, y);
            const auto key = std::make_pair(x, y);
            auto found = known.find(key);
            if (found == known.end())
                found = known.emplace(key, oracle->TipHeight(x, y)).first;
            EXPECT_GE(m.z, found->second - kAllowance)
                << "at " << x << "," << y << " cell " << m.gridRow << "," << m.gridColumn << " type " << m.moveType;
            if (m.layer != 0xFFFF) {
                tp.ComputeLayerBounds(m.layer);
                EXPECT_GE(m.z, tp.GetLayerBottom() - 1e-9);
            }
            ++checked;
            if (HasFailure())
                break;
        }
        return checked;
    }

    // Every movement of a rotation-axis toolpath against the cutter dropped
    // onto the solid turned to its angle: never nearer the axis; and every
    // straight move between two of them, along the axis, round it or both as
    // the machine makes it, sampled finely: never more than a gouge nearer
    // (a movement within `allowance`). `each` is shown every movement at
    // its place; the first failure ends the check.
    void ExpectEveryMoveOutside(
        kxtest::CutterAroundAxis& exact,
        const std::function<void(const std::vector<CUTTERMOVEMENT>&, std::size_t, const kxtest::AxisPlace&)>& each =
            nullptr,
        double allowance = kAllowance)
    {
        double ox, oy, nx, ny, nz, na;
        op().GetGridOrigin(&ox, &oy, false, false);
        op().GetNCOffsets(&nx, &ny, &nz, &na);
        const std::vector<CUTTERMOVEMENT> moves = Movements();
        kxtest::AxisPlace last;
        for (std::size_t k = 0; k < moves.size(); ++k) {
            const CUTTERMOVEMENT& m = moves[k];
            const kxtest::AxisPlace here{m.x - ox, m.y + na, m.z};
            EXPECT_LE(exact.TipRadius(here.angle, here.x) - here.radius, allowance)
                << "movement " << k << " at " << here.x << " angle " << here.angle << " radius " << here.radius;
            kxtest::AxisPlace at = here;
            if (k > 0) {
                EXPECT_LE(exact.DeepestOnMove(last, here, kSampleX, kSampleAngle, at), kGouge)
                    << "at " << at.x << " angle " << at.angle << " radius " << at.radius << " on the way from "
                    << last.x << ", angle " << last.angle << ", radius " << last.radius << " to " << here.x
                    << ", angle " << here.angle << ", radius " << here.radius;
            }
            last = here;
            if (each)
                each(moves, k, here);
            if (HasFailure())
                return;
        }
    }

    // The feed movements as runs along one grid column (radial) or one grid
    // row (circular): the key and the first and last index across it.
    struct Run {
        int key;
        int first;
        int last;
    };
    std::vector<Run> Runs(bool byColumn) const
    {
        std::vector<Run> runs;
        for (const CUTTERMOVEMENT& m : Movements()) {
            if (m.moveType & kMoveRapid)
                continue;
            const int key = byColumn ? m.gridColumn : m.gridRow;
            const int along = byColumn ? m.gridRow : m.gridColumn;
            if (runs.empty() || runs.back().key != key)
                runs.push_back({key, along, along});
            else
                runs.back().last = along;
        }
        return runs;
    }
};

// A flat plate: every cell at the same height, so only the walk decides the
// movements.
class FlatPlate : public RotaryToolpath {
protected:
    void SetUp() override
    {
        RotaryToolpath::SetUp();
        kxtest::AddBox(*project->GetGeometry(), -20, -20, -5, 20, 20, 0);
        cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
        cutter.SetCuttingLength(20.0);
        Place(1.0);
    }
};

TEST_F(FlatPlate, CodesAndDirectionsGiveTheirPassOrderAndSense)
{
    // +1: increasing index (rays by index, or outwards along a ray); -1:
    // decreasing; 0: meander, inwards (radial) or by increasing index
    // (circular) first, then alternating.
    struct Case {
        int code;
        int direction;
        int passOrder;
        int alongPass;
    };
    const Case cases[] = {
        {Strategy_RadialX, 1, +1, +1},   {Strategy_RadialX, 2, +1, -1},   {Strategy_RadialX, 0, +1, 0},
        {Strategy_RadialY, 2, -1, +1},   {Strategy_RadialY, 1, -1, -1},   {Strategy_RadialY, 0, -1, 0},
        {Strategy_CircularX, 1, -1, -1}, {Strategy_CircularX, 2, -1, +1}, {Strategy_CircularX, 0, -1, 0},
        {Strategy_CircularY, 2, +1, -1}, {Strategy_CircularY, 1, +1, +1}, {Strategy_CircularY, 0, +1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " direction " << c.direction);
        Calculate(c.code, c.direction);
        const bool radial = c.code == Strategy_RadialX || c.code == Strategy_RadialY;
        const std::vector<Run> runs = Runs(radial);
        ASSERT_GE(runs.size(), 4u);
        // Passes follow each other in one sense (links may revisit a key).
        int forward = 0, backward = 0;
        for (std::size_t k = 1; k < runs.size(); ++k) {
            forward += runs[k].key > runs[k - 1].key;
            backward += runs[k].key < runs[k - 1].key;
        }
        EXPECT_GT(c.passOrder > 0 ? forward : backward, 3 * (c.passOrder > 0 ? backward : forward));
        // The sense along the passes that go anywhere; a meander starts
        // inwards (radial) or by increasing index (circular) and turns with
        // every pass, so the sense follows the pass's place in the order.
        const int passes = radial ? layout().GetRayCount() : layout().GetMaxLastCell() - layout().GetMinFirstCell() + 1;
        int checked = 0;
        for (const Run& run : runs) {
            if (run.first == run.last)
                continue;
            const int sense = run.last > run.first ? 1 : -1;
            int expected = c.alongPass;
            if (expected == 0) {
                const int place = c.passOrder > 0 ? run.key : passes - 1 - run.key;
                expected = (radial ? -1 : 1) * (place % 2 == 0 ? 1 : -1);
            }
            EXPECT_EQ(sense, expected) << "pass " << run.key << " from " << run.first << " to " << run.last;
            ++checked;
            if (HasFailure())
                break;
        }
        EXPECT_GT(checked, 4);
        if (HasFailure())
            return;
    }
}

TEST_F(FlatPlate, RadialFullCircleCutsItsClosingRayOnce)
{
    for (int code : {Strategy_RadialX, Strategy_RadialY}) {
        SCOPED_TRACE(code);
        Calculate(code, 1);
        ASSERT_TRUE(layout().IsCentreInside());
        const int last = layout().GetLastRay();
        // The first and the last ray are the same line.
        EXPECT_NEAR(std::fmod(layout().GetAngle(0) + 2 * kPi - layout().GetAngle(last), 2 * kPi), 0.0, 1e-9);
        std::set<int> cut;
        for (const Run& run : Runs(true))
            cut.insert(run.key);
        const int omitted = code == Strategy_RadialX ? last : 0;
        EXPECT_EQ(cut.count(omitted), 0u);
        EXPECT_EQ(static_cast<int>(cut.size()), layout().GetRayCount() - 1);
    }
}

TEST_F(FlatPlate, CircularStepsStayWithinTheirAngles)
{
    machine.SetOptimizeCurvesAtConstantZ(false);
    for (int code : {Strategy_CircularX, Strategy_CircularY})
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            Calculate(code, direction);
            const std::vector<CUTTERMOVEMENT> moves = Movements();
            int inner = 0;
            for (std::size_t k = 1; k < moves.size(); ++k) {
                const CUTTERMOVEMENT& a = moves[k - 1];
                const CUTTERMOVEMENT& b = moves[k];
                if ((a.moveType | b.moveType) & kMoveRapid || a.gridRow != b.gridRow || a.gridColumn == b.gridColumn)
                    continue;
                double step = std::fabs(layout().GetAngle(a.gridColumn) - layout().GetAngle(b.gridColumn));
                step = std::min(step, 2 * kPi - step);
                const int ring = a.gridRow + layout().GetMinFirstCell();
                EXPECT_LE(step, (ring <= 1 ? kPi / 8 : kPi / 4) + 1e-9) << "ring " << ring;
                inner += ring == 1;
            }
            EXPECT_GT(inner, 8);
            if (HasFailure())
                return;
        }
}

class Hemisphere : public RotaryToolpath {
protected:
    // The 6 mm ball most cases cut the dome with, on cells of `cell` mm.
    void BallOverTheDome(double cell)
    {
        HemisphereOnBlock();
        cutter.SetShape(CutterType_Ball, 6.0, 0.0, 45.0);
        cutter.SetCuttingLength(8.0);
        Place(cell);
    }
};

// A closed cylinder about the X axis.
void AddCylinderAboutX(Geometry& mesh, double radius, double x0, double x1, int sectors)
{
    auto rim = [&](double x, int k) {
        const double a = kTwoPi * k / sectors;
        return Point3D(x, radius * std::cos(a), radius * std::sin(a));
    };
    for (int k = 0; k < sectors; ++k) {
        mesh.AddFacetByPoints(rim(x0, k), rim(x1, k), rim(x1, k + 1), 0, 0, 0, true);
        mesh.AddFacetByPoints(rim(x0, k), rim(x1, k + 1), rim(x0, k + 1), 0, 0, 0, true);
        mesh.AddFacetByPoints(Point3D(x0, 0, 0), rim(x0, k + 1), rim(x0, k), 0, 0, 0, true);
        mesh.AddFacetByPoints(Point3D(x1, 0, 0), rim(x1, k), rim(x1, k + 1), 0, 0, 0, true);
    }
}

// The operation's slice of the placed triangles, filled in one piece from
// every triangle, each brought into the slice's frame by `frame`.
std::vector<double> WholeSlice(Operation& op, int xCount, int yCount, bool rotarySlice, int firstRow, int lastRow,
                               const std::function<void(Point3D&)>& frame, double originX, double originY,
                               int column)
{
    kxtest::TriangleList all;
    Part& part = *op.GetPart();
    for (std::int64_t k = 0; k < op.GetNumberOfFacets(); ++k) {
        Facet f;
        part.GetTransformedFacet(k, f);
        for (Point3D& v : f.vertex) {
            frame(v);
            v.x += originX;
            v.y += originY;
        }
        all.Add(f.vertex[0], f.vertex[1], f.vertex[2]);
    }
    OperationZGrid whole(&op, 1);
    // Turned about X the mesh reaches as high as its farthest point from the
    // axis; about a vertical axis it keeps its own heights.
    const BoundingBox box = part.GetPartBox();
    double farthest = 0.0;
    for (std::int64_t k = 0; k < op.GetNumberOfFacets(); ++k) {
        Facet f;
        part.GetTransformedFacet(k, f);
        for (const Point3D& v : f.vertex)
            farthest = std::max(farthest, std::hypot(v.y, v.z));
    }
    const double bottom = rotarySlice ? box.minZ : -farthest, top = rotarySlice ? box.maxZ : farthest;
    // A bitmap relief's mesh is filled as a 3D operation fills it.
    EXPECT_TRUE(whole.Init(xCount, yCount, op.Operation::GetAmbientLevel(), op.GetLowestToolZ(false), false, false, rotarySlice,
                           bottom, top, 1, false));
    if (firstRow <= lastRow)
        whole.SetXWindow(firstRow, lastRow);
    EXPECT_EQ(whole.Fill(all, 0, 0), 0);
    std::vector<double> out;
    for (int j = 0; j < xCount; ++j)
        out.push_back(whole.Get(j, column));
    return out;
}

class RotationAxis : public RotaryToolpath {
protected:
    void SetUp() override
    {
        RotaryToolpath::SetUp();
        machine.SetRotationAxis(true, 0.0);
        part()->SetOperationsType(OperationsType_RotationAxis);
        AddCylinderAboutX(*project->GetGeometry(), radius, -20.0, 20.0, sectors);
        cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
        cutter.SetCuttingLength(20.0);
        Place(1.0);
    }
    static constexpr double radius = 10.0;
    static constexpr int sectors = 64;
};

TEST_F(RotationAxis, CylinderGridIsItsRadiusAtEveryStep)
{
    ASSERT_TRUE(part()->UsesRotationAxis());
    ASSERT_EQ(op().CalculateToolpaths(true), kCalculationDone);
    const double step = op().GetRotaryAngleStep();
    const int n = static_cast<int>(std::lround(360.0 / step));
    ASSERT_NEAR(360.0 / n, step, 1e-12); // the step divides the turn
    EXPECT_EQ(static_cast<int>(op().GetAngleMatrices().size()), n + 1);
    const OperationZGrid& grid = *op().GetZGrid();
    EXPECT_FALSE(grid.IsModified());
    ASSERT_EQ(grid.GetColumnCount(), n + 1);
    const double chord = radius * (1.0 - std::cos(kPi / sectors));
    int inside = 0;
    for (int j = 0; j < grid.GetRowCount(); ++j) {
        // Rows along X: the cylinder spans the segment, the rest is ambient.
        const double x = j * op().GetGridDistanceX() - op().GetGridOriginX();
        if (std::fabs(x) > 19.0)
            continue;
        ++inside;
        for (int i = 0; i <= n; ++i)
            ASSERT_NEAR(grid.Get(j, i), radius - chord / 2, chord / 2 + 1e-9) << "x " << x << " step " << i;
    }
    EXPECT_GT(inside, 30);
}

TEST_F(RotationAxis, SlicesEqualTheSliceFilledFromEveryTriangle)
{
    // A box off the axis makes the steps differ.
    kxtest::AddBox(*project->GetGeometry(), -5, 4, 8, 6, 9, 14);
    Place(1.0);
    ASSERT_EQ(op().CalculateToolpaths(true), kCalculationDone);
    const OperationZGrid& grid = *op().GetZGrid();
    int cx, cy;
    op().GetCutterGridSize(&cx, &cy);
    const auto& matrices = op().GetAngleMatrices();
    int differing = 0;
    for (int i = 0; i < grid.GetColumnCount(); i += 7) {
        const TransformationMatrix& m = *matrices[static_cast<std::size_t>(i)];
        const std::vector<double> whole =
            WholeSlice(op(), grid.GetRowCount(), cy, false, 0, -1, [&](Point3D& v) { m.Transform(v); },
                       op().GetGridOriginX(), op().GetGridOriginY(), cy / 2);
        for (int j = 0; j < grid.GetRowCount(); ++j)
            ASSERT_EQ(grid.Get(j, i), whole[static_cast<std::size_t>(j)]) << "row " << j << " step " << i;
        differing += grid.Get(grid.GetRowCount() / 2, i) > radius + 1.0;
    }
    EXPECT_GT(differing, 0);
}

TEST_F(RotationAxis, ParallelAroundTheCylinderKeepsToItsRadius)
{
    for (int code : {Strategy_ParallelX, Strategy_ParallelY}) {
        SCOPED_TRACE(code);
        Calculate(code, 1);
        double ox, oy;
        op().GetGridOrigin(&ox, &oy, false, false);
        int cuts = 0;
        for (const CUTTERMOVEMENT& m : Movements()) {
            // Beyond its ends the ball rolls off the cylinder.
            if ((m.moveType & kMoveRapid) || std::fabs(m.x - ox) > 19.7)
                continue;
            // A ball's tip over the cylinder stands on its surface.
            EXPECT_GE(m.z, radius * std::cos(kPi / sectors) - 1e-6);
            ++cuts;
        }
        EXPECT_GT(cuts, 40);
    }
}

// A solid on the rotation axis and the cutter that mills it.
struct SolidOnAxis {
    const char* name;
    std::function<void(Geometry&)> add;
    kxtest::CutterProfile cutter;
};

std::ostream& operator<<(std::ostream& out, const SolidOnAxis& s)
{
    return out << s.name << " (cutter radius " << s.cutter.R << ", corner " << s.cutter.corner << ")";
}

// A solid turned on the rotation axis, machined as the wizard sets it up:
// the upper half of the cylinder round the part, from the axis out.
class SolidsOnTheAxis : public RotaryToolpath, public testing::WithParamInterface<SolidOnAxis> {
protected:
    void SetUp() override
    {
        RotaryToolpath::SetUp();
        machine.SetRotationAxis(true, 0.0);
        part()->SetOperationsType(OperationsType_RotationAxis);
        GetParam().add(*project->GetGeometry());
        const kxtest::CutterProfile& c = GetParam().cutter;
        cutter.SetShape(c.corner > 0 ? CutterType_Ball : CutterType_Flat, 2 * c.R, 0.0, 45.0);
        cutter.SetCuttingLength(40.0);
        Place(0.5);
        part()->SetSegmentRange(2, 0, 0, 0, 0, 0, 0, 0, 360);
        op().ResetSegmentToPart();
    }

    // Every movement and every move between two of them outside the solid
    // turned to its angle; and every
    // cut no farther out than that drop anywhere within a cell of it, the
    // most that cells holding the highest ground over them ask for (the
    // solid is cut, not left in a cylinder of air). The number of cuts over
    // the solid.
    int ExpectCutsOnTheSolid()
    {
        kxtest::CutterAroundAxis exact(GetParam().cutter, PlacedTriangles());
        const double dx = op().GetGridDistanceX(), dy = op().GetGridDistanceY();
        int onSolid = 0;
        ExpectEveryMoveOutside(exact, [&](const std::vector<CUTTERMOVEMENT>& moves, std::size_t k,
                                          const kxtest::AxisPlace& here) {
            // A rise before a move, or a descent after one, stands over its
            // neighbour at the height of the move.
            bool corner = false;
            for (std::size_t n : {k - 1, k + 1})
                corner = corner || (n < moves.size() && moves[n].x == moves[k].x && moves[n].y == moves[k].y &&
                                    moves[n].z < moves[k].z);
            // The approach from above is no cut, nor a corner over a move;
            // where no solid is near, the cut goes down to the axis (the
            // ball's centre on it).
            if (moves[k].moveType == kMoveRotary && !corner) {
                const double bottom = -GetParam().cutter.corner;
                EXPECT_LE(here.radius, std::max(exact.HighestTipRadiusWithin(here.angle, here.x, dx, dy), bottom) + 0.05)
                    << "at " << here.x << " angle " << here.angle;
                onSolid += exact.TipRadius(here.angle, here.x) > 0.0;
            }
        });
        return onSolid;
    }
};

TEST_P(SolidsOnTheAxis, EveryCutStaysOnTheSolidAtItsAngle)
{
    for (int code : {Strategy_ParallelX, Strategy_ParallelY}) {
        SCOPED_TRACE(code);
        Calculate(code, 0);
        EXPECT_GT(ExpectCutsOnTheSolid(), 200);
        if (HasFailure())
            return;
    }
}

// The moves are judged against the turned facets on the calculation's
// threads, block by block: the corners, and so the whole program, are the
// same to the bit on one thread as on several.
TEST_P(SolidsOnTheAxis, TheProgramIsTheSameOnOneThreadAsOnSeveral)
{
    for (int code : {Strategy_ParallelX, Strategy_ParallelY}) {
        SCOPED_TRACE(code);
        std::vector<CUTTERMOVEMENT> runs[2];
        for (int run : {0, 1}) {
            const int threads = run == 0 ? 1 : 5;
            op().GetZGrid()->SetThreadCount(threads);
            op().GetInterZGrid()->SetThreadCount(threads);
            Calculate(code, 0);
            runs[run] = Movements();
        }
        ASSERT_EQ(runs[0].size(), runs[1].size());
        EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(CUTTERMOVEMENT)), 0);
    }
}

// The Z-grid at every angle reaches the solid's farthest point from the
// axis, not only the top of the unturned solid.
TEST_P(SolidsOnTheAxis, TheGridReachesAsFarAsTheSolid)
{
    ASSERT_EQ(op().CalculateToolpaths(true), kCalculationDone);
    const OperationZGrid& grid = *op().GetZGrid();
    double highest = -DBL_MAX;
    for (int j = 0; j < grid.GetRowCount(); ++j)
        for (int i = 0; i < grid.GetColumnCount(); ++i)
            highest = std::max(highest, grid.Get(j, i));
    const double farthest = kxtest::CutterAroundAxis(GetParam().cutter, PlacedTriangles()).Farthest();
    EXPECT_LE(highest, farthest + 1e-9);
    EXPECT_GT(highest, farthest - 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Solids, SolidsOnTheAxis,
    testing::Values(
        SolidOnAxis{"a box centred on the axis", [](Geometry& m) { kxtest::AddBox(m, -20, -15, -5, 20, 15, 5); },
                    kxtest::CutterProfile::Ball(3.0)},
        SolidOnAxis{"a box centred on the axis, flat cutter",
                    [](Geometry& m) { kxtest::AddBox(m, -20, -15, -5, 20, 15, 5); }, kxtest::CutterProfile::Flat(3.0)},
        SolidOnAxis{"a box beside the axis", [](Geometry& m) { kxtest::AddBox(m, -20, 4, 2, 20, 24, 12); },
                    kxtest::CutterProfile::Ball(3.0)},
        SolidOnAxis{"a box beside the axis, flat cutter", [](Geometry& m) { kxtest::AddBox(m, -20, 4, 2, 20, 24, 12); },
                    kxtest::CutterProfile::Flat(3.0)},
        SolidOnAxis{"a slab wider than thick", [](Geometry& m) { kxtest::AddBox(m, -15, -28, -4, 15, 28, 4); },
                    kxtest::CutterProfile::Ball(3.0)},
        SolidOnAxis{"a sphere", [](Geometry& m) { kxtest::AddSphere(m, 12.0, 16, 32); }, kxtest::CutterProfile::Ball(3.0)}),
    [](const testing::TestParamInfo<SolidOnAxis>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The operation's checks of a strategy the turning part cannot take, and
// of a tilt it cannot take.
constexpr int kRefusedOnTurningPart = 34;
constexpr int kTiltOutsideQuarterTurn = 39;

// A cutter as the program takes it and as the exact drop sees it.
struct RotaryCutter {
    int type;
    double diameter;
    double tipDiameter;
    double angle;
    kxtest::CutterProfile profile;
};
const RotaryCutter kBall3{CutterType_Ball, 3.0, 0.0, 45.0, kxtest::CutterProfile::Ball(1.5)};
const RotaryCutter kFlat3{CutterType_Flat, 3.0, 0.0, 45.0, kxtest::CutterProfile::Flat(1.5)};
const RotaryCutter kBullNose4{CutterType_BallFlatTip, 4.0, 2.0, 45.0, kxtest::CutterProfile::BullNose(2.0, 1.0)};
const RotaryCutter kVee4{CutterType_Conic, 4.0, 0.0, 30.0, kxtest::CutterProfile::Vee(2.0, 30.0)};

// How the user places the mesh on the part: centred on the axis or not,
// mirrored, scaled, then turned about X, then Y, then Z (degrees, right
// hand).
struct Placement {
    bool centred = true;
    bool mirror[3] = {false, false, false};
    double scale[3] = {1.0, 1.0, 1.0};
    double turn[3] = {0.0, 0.0, 0.0};
};

// One row of the sweep: a mesh placed on the rotation axis, machined to
// the surface (no skin) with a strategy and a cutter over a range of
// angles.
struct RotaryRow {
    const char* name;
    std::function<void(KxProject&)> mesh;
    Placement placement;
    RotaryCutter cutter;
    int strategy;
    double fromAngle = 0.0;
    double toAngle = 360.0;
    double precision = 1.0;
    bool refused = false;
    // The 5th axis's tilt, in degrees; the 5th axis stands on the 4th.
    double tilt = 0.0;
    // The operation's check that refuses the row.
    int refusal = kRefusedOnTurningPart;
};

std::ostream& operator<<(std::ostream& out, const RotaryRow& row)
{
    return out << row.name;
}

// The shipped sample meshes, read as the user opens them.
std::function<void(KxProject&)> SampleMesh(const char* relative)
{
    return [relative](KxProject& project) {
        ASSERT_EQ(project.LoadGeometry(std::string(KX_SOURCE_DIR) + "/" + relative, false, nullptr, false), 0)
            << relative;
    };
}

std::function<void(KxProject&)> BoxMesh(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return [=](KxProject& project) { kxtest::AddBox(*project.GetGeometry(), x0, y0, z0, x1, y1, z1); };
}

// Every rotary strategy, cutter shape, angle range and placement the user
// can give a part on the rotation axis, with nothing left on the part:
// every movement, and every move between two, stays outside the mesh as
// the row places it, placed here from the mesh's own facets.
class RotarySweep : public RotaryToolpath, public testing::WithParamInterface<RotaryRow> {
protected:
    void SetUp() override
    {
        RotaryToolpath::SetUp();
        machine.SetRotationAxis(true, 80.0);
        const RotaryRow& row = GetParam();
        machine.Set5thAxis(row.tilt != 0.0, 0.0);
        part()->SetOperationsType(row.tilt != 0.0 ? OperationsType_RotationAnd5thAxis : OperationsType_RotationAxis);
        row.mesh(*project);
        const Placement& p = row.placement;
        part()->SetCentreAroundRotationAxis(p.centred);
        part()->SetMirror(p.mirror[0], p.mirror[1], p.mirror[2]);
        part()->SetScale(p.scale[0], p.scale[1], p.scale[2]);
        part()->SetRotation(p.turn[0], p.turn[1], p.turn[2]);
        cutter.SetShape(row.cutter.type, row.cutter.diameter, row.cutter.tipDiameter, row.cutter.angle);
        cutter.SetCuttingLength(60.0);
        Place(row.precision);
        // Only a custom segment holds angles other than the whole turn.
        const BoundingBox& box = part()->GetPartBox();
        const double r = part()->GetRotaryRadius();
        part()->SetSegmentRange(1, box.minX, 0, -r, box.maxX, 0, r, row.fromAngle, row.toAngle);
        op().ResetSegmentToPart();
        ASSERT_EQ(op().GetSegment().minAngle, row.fromAngle);
        ASSERT_EQ(op().GetSegment().maxAngle, row.toAngle);
        op().SetRoughingSkin(0.0);
        op().SetTiltAngle(row.tilt);
        // No border beyond the part's ends, as a part on the axis must have
        // with the ambient level low: the cuts there end on the ends.
        op().SetAmbientSize(0, 1, 1, 1, 1);
    }

    // The mesh's facets placed as the row says, without the program's
    // placement.
    std::vector<kxtest::Tri> PlacedByRow() const
    {
        const Geometry& mesh = *project->GetGeometry();
        std::vector<kxtest::Tri> tris(static_cast<std::size_t>(mesh.GetNumberOfFacets()));
        double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (std::size_t k = 0; k < tris.size(); ++k) {
            Facet f;
            mesh.GetFacet(static_cast<std::int64_t>(k), f);
            for (int v = 0; v < 3; ++v) {
                const double xyz[3] = {f.vertex[v].x, f.vertex[v].y, f.vertex[v].z};
                for (int a = 0; a < 3; ++a) {
                    tris[k].p[v][a] = xyz[a];
                    low[a] = std::min(low[a], xyz[a]);
                    high[a] = std::max(high[a], xyz[a]);
                }
            }
        }
        const Placement& p = GetParam().placement;
        // A turn about axis a carries axis b toward axis c.
        auto turn = [](double* q, int b, int c, double degrees) {
            const double r = degrees * kPi / 180.0, cb = q[b], cc = q[c];
            q[b] = cb * std::cos(r) - cc * std::sin(r);
            q[c] = cb * std::sin(r) + cc * std::cos(r);
        };
        for (kxtest::Tri& t : tris)
            for (double* q : t.p) {
                for (int a = 0; a < 3; ++a) {
                    if (p.centred)
                        q[a] -= (low[a] + high[a]) / 2.0;
                    q[a] *= p.scale[a] * (p.mirror[a] ? -1.0 : 1.0);
                }
                turn(q, 1, 2, p.turn[0]);
                turn(q, 2, 0, p.turn[1]);
                turn(q, 0, 1, p.turn[2]);
            }
        return tris;
    }
};

TEST_P(RotarySweep, EveryMoveStaysOutsideThePartAsPlaced)
{
    op().SetStrategy(GetParam().strategy);
    // What the program cannot machine on a turning part it refuses.
    ASSERT_EQ(op().Validate() == GetParam().refusal, GetParam().refused);
    if (GetParam().refused)
        return;
    Calculate(GetParam().strategy, 0);
    if (HasFailure())
        return;
    const std::vector<kxtest::Tri> placed = PlacedByRow();
    kxtest::CutterAroundAxis exact(GetParam().cutter.profile, placed);
    if (GetParam().tilt != 0.0) {
        // The part tilts about its left end on the axis.
        double left = DBL_MAX;
        for (const kxtest::Tri& t : placed)
            left = std::min({left, t.p[0][0], t.p[1][0], t.p[2][0]});
        exact.TiltAfterTurn(GetParam().tilt, left, 0.0);
    }
    // A cut moved onto the part's end stands at the height of a cell, not
    // at an exact drop: it is held to the measure of a gouge.
    int onPart = 0;
    ExpectEveryMoveOutside(exact, [&](const std::vector<CUTTERMOVEMENT>&, std::size_t, const kxtest::AxisPlace& here) {
        onPart += here.radius < exact.TipRadius(here.angle, here.x) + 0.5;
    }, kGouge);
    // The program reached the part, not only the air around it.
    EXPECT_GT(onPart, 0);
}

// The beside-the-axis box: no symmetry hides a turn the wrong way.
const auto kBesideAxis = BoxMesh(-20, 4, 2, 20, 24, 12);

INSTANTIATE_TEST_SUITE_P(
    Rows, RotarySweep,
    testing::Values(
        RotaryRow{"parallel_X_ball", kBesideAxis, {false}, kBall3, Strategy_ParallelX},
        RotaryRow{"parallel_Y_flat", kBesideAxis, {false}, kFlat3, Strategy_ParallelY},
        RotaryRow{"parallel_X_reverse_bull_nose", kBesideAxis, {false}, kBullNose4, Strategy_ParallelXReverse},
        RotaryRow{"parallel_Y_reverse_V", kBesideAxis, {false}, kVee4, Strategy_ParallelYReverse},
        RotaryRow{"block_X_ball", kBesideAxis, {false}, kBall3, Strategy_BlockX},
        RotaryRow{"block_Y_flat", kBesideAxis, {false}, kFlat3, Strategy_BlockY},
        RotaryRow{"crosswise_ball", kBesideAxis, {false}, kBall3, Strategy_Crosswise},
        RotaryRow{"waterline_ball", kBesideAxis, {false}, kBall3, Strategy_WaterlineDown},
        // Rays and rings on a flat part, set by a file or a script: read as
        // angles they went through the part to the axis.
        RotaryRow{"radial_refused", kBesideAxis, {false}, kBall3, Strategy_RadialX, 0.0, 360.0, 1.0, true},
        RotaryRow{"circular_refused", kBesideAxis, {false}, kBall3, Strategy_CircularY, 0.0, 360.0, 1.0, true},
        RotaryRow{"angles_17_3_to_143_9_fine", kBesideAxis, {false}, kBall3, Strategy_ParallelY, 17.3, 143.9, 0.4},
        RotaryRow{"sample_part_fine_bull_nose", SampleMesh("Scripts/part.stl"), {}, kBullNose4, Strategy_ParallelX, 0.0, 360.0, 0.5},
        // Tilted, the box's end leans over the cutter and its turn carries
        // it along X: once its end faces were dropped as beyond the grid,
        // and the grid ended where the unturned box did (13.9 mm deep).
        // The moves between two movements were judged only on an untilted
        // part: they went 0.008 mm into this one along the axis.
        RotaryRow{"tilted_20_parallel_X", kBesideAxis, {false}, kBall3, Strategy_ParallelX, 0.0, 360.0, 1.0, false,
                  20.0},
        // Steeper, the part's turned corner stands highest: the cap on
        // free movements stood over the unturned box (4.9 mm into the part),
        // each Z-grid cell's top was taken at its middle (0.18 mm low), and
        // a move round the axis went 1.04 mm into the part.
        RotaryRow{"tilted_35_parallel_Y_flat", kBesideAxis, {false}, kFlat3, Strategy_ParallelY, 0.0, 360.0, 1.0, false,
                  35.0},
        // A quarter turn stands the axis upright under the cutter: the
        // part's heights, measured along the cutter, would have no end.
        RotaryRow{"tilted_90_refused", kBesideAxis, {false}, kBall3, Strategy_ParallelX, 0.0, 360.0, 1.0, true, 90.0,
                  kTiltOutsideQuarterTurn},
        RotaryRow{"bunny_halved", SampleMesh("tests/data/calc/bunny.stl"), {true, {}, {0.5, 0.5, 0.5}}, kBall3, Strategy_ParallelY},
        RotaryRow{"angles_30_to_200", kBesideAxis, {false}, kBall3, Strategy_ParallelX, 30.0, 200.0},
        RotaryRow{"angles_minus_90_to_90_parallel_Y", kBesideAxis, {false}, kFlat3, Strategy_ParallelY, -90.0, 90.0},
        RotaryRow{"scaled", kBesideAxis, {false, {}, {1.5, 0.8, 1.25}}, kBall3, Strategy_ParallelX},
        RotaryRow{"mirrored_Y", kBesideAxis, {false, {false, true, false}}, kBall3, Strategy_ParallelY},
        RotaryRow{"mirrored_Z_centred", kBesideAxis, {true, {false, false, true}}, kFlat3, Strategy_ParallelX},
        RotaryRow{"turned_about_X", kBesideAxis, {false, {}, {1, 1, 1}, {35, 0, 0}}, kBall3, Strategy_ParallelX},
        RotaryRow{"turned_about_Y", kBesideAxis, {false, {}, {1, 1, 1}, {0, 20, 0}}, kBall3, Strategy_ParallelY},
        RotaryRow{"turned_about_Z", kBesideAxis, {false, {}, {1, 1, 1}, {0, 0, 25}}, kBullNose4, Strategy_ParallelX},
        RotaryRow{"turned_about_all_scaled_centred", kBesideAxis, {true, {}, {0.8, 1.2, 1.0}, {10, 15, 30}}, kBall3,
                  Strategy_ParallelY},
        RotaryRow{"sample_block", SampleMesh("Wizard/Sample/block.stl"), {}, kBall3, Strategy_ParallelX},
        RotaryRow{"sample_part", SampleMesh("Scripts/part.stl"), {}, kBall3, Strategy_ParallelY},
        RotaryRow{"sample_part_turned_V", SampleMesh("Scripts/part.stl"), {true, {}, {1, 1, 1}, {0, 0, 90}}, kVee4,
                  Strategy_ParallelX, 0.0, 180.0},
        RotaryRow{"sample_part_flat_mirrored", SampleMesh("Scripts/part.stl"), {true, {true, false, false}}, kFlat3,
                  Strategy_ParallelX}),
    [](const testing::TestParamInfo<RotaryRow>& info) { return std::string(info.param.name); });

// Passes round the axis over a turn, or over a range of angles that whole
// angle steps do not fill: each pass runs from the range's start to its
// end exactly (a full turn to 360, where the program's angles are counted
// on), neither short of the end, which leaves a seam of material, nor past
// it. A cylinder with a box beside it stands at every angle, unevenly.
TEST_F(RotaryToolpath, PassesRoundTheAxisEndAtTheEndOfTheirAngleRange)
{
    machine.SetRotationAxis(true, 80.0);
    part()->SetOperationsType(OperationsType_RotationAxis);
    AddCylinderAboutX(*project->GetGeometry(), 8.0, -20.0, 20.0, 48);
    kxtest::AddBox(*project->GetGeometry(), -12, 4, 2, 12, 14, 12);
    struct Range {
        double from, to;
    };
    const Range ranges[] = {{0.0, 360.0}, {0.0, 250.0}, {17.3, 143.9}, {-90.0, 95.0}};
    for (const RotaryCutter& c : {kBall3, kFlat3})
        for (const Range& range : ranges)
            for (const double precision : {1.0, 0.7}) {
                SCOPED_TRACE(testing::Message() << "cutter type " << c.type << ", angles " << range.from << " to "
                                                << range.to << ", precision " << precision);
                cutter.SetShape(c.type, c.diameter, c.tipDiameter, c.angle);
                cutter.SetCuttingLength(40.0);
                Place(precision);
                const BoundingBox& box = part()->GetPartBox();
                const double r = part()->GetRotaryRadius();
                part()->SetSegmentRange(1, box.minX, 0, -r, box.maxX, 0, r, range.from, range.to);
                op().ResetSegmentToPart();
                op().SetRoughingSkin(0.0);
                op().SetAmbientSize(0, 1, 1, 1, 1);
                const double span = range.to - range.from;
                const double steps = span / op().GetRotaryAngleStep();
                // Whole steps fill a turn; they fill none of the other ranges.
                EXPECT_EQ(std::fabs(steps - std::round(steps)) < 1e-6, span == 360.0) << steps;
                for (const int code : {Strategy_ParallelY, Strategy_ParallelYReverse}) {
                    Calculate(code, 0);
                    // Each pass's angles, by its place along the axis.
                    std::map<int, std::pair<double, double>> passes;
                    for (const CUTTERMOVEMENT& m : Movements()) {
                        if (m.moveType & kMoveRapid)
                            continue;
                        auto [pass, added] = passes.try_emplace(m.gridRow, m.y, m.y);
                        pass->second.first = std::min(pass->second.first, m.y);
                        pass->second.second = std::max(pass->second.second, m.y);
                    }
                    EXPECT_GT(passes.size(), 30u);
                    for (const auto& [row, angles] : passes) {
                        EXPECT_EQ(angles.first, 0.0) << "pass " << row;
                        EXPECT_EQ(angles.second, span) << "pass " << row;
                    }
                    kxtest::CutterAroundAxis exact(c.profile, PlacedTriangles());
                    ExpectEveryMoveOutside(exact, nullptr, kGouge);
                    if (HasFailure())
                        return;
                }
            }
}

// With coarse angle steps (a thin bar near the axis) the passes' last
// column, at the range's end between two steps, holds the cutter's height
// at the end itself. A corner of a square bar pointing out at the end
// stands higher there than at either step about it: sloped between them,
// the passes cut into it. A face turned toward the end stands lower there
// than at the step past it: taken from there, the passes stood off it.
TEST_F(RotaryToolpath, PassesRoundTheAxisMeetThePartAtTheEndOfTheirAngleRange)
{
    machine.SetRotationAxis(true, 80.0);
    part()->SetOperationsType(OperationsType_RotationAxis);
    kxtest::AddBox(*project->GetGeometry(), -20, -3, -3, 20, 3, 3);
    struct End {
        const char* what;
        double angle;
    };
    const End ends[] = {{"a corner pointing out at the end", 45.0}, {"a face turned toward the end", 100.0}};
    for (const RotaryCutter& c : {kBall3, kFlat3})
        for (const End& end : ends) {
            SCOPED_TRACE(testing::Message() << "cutter type " << c.type << ", " << end.what);
            cutter.SetShape(c.type, c.diameter, c.tipDiameter, c.angle);
            cutter.SetCuttingLength(40.0);
            part()->UpdateBoundingBox(true, true);
            // Steps of 1 mm round the axis, fine ones along it.
            op().SetPrecision(1.0, 0.3, 1);
            const BoundingBox& box = part()->GetPartBox();
            const double r = part()->GetRotaryRadius();
            part()->SetSegmentRange(1, box.minX, 0, -r, box.maxX, 0, r, 0.0, end.angle);
            op().ResetSegmentToPart();
            op().SetRoughingSkin(0.0);
            op().SetAmbientSize(0, 1, 1, 1, 1);
            for (const int code : {Strategy_ParallelY, Strategy_ParallelYReverse}) {
                Calculate(code, 0);
                // The end lies well between two coarse steps.
                const double steps = end.angle / op().GetRotaryAngleStep();
                EXPECT_GT(op().GetRotaryAngleStep(), 10.0);
                EXPECT_GT(steps - std::floor(steps), 0.25);
                EXPECT_LT(steps - std::floor(steps), 0.8);
                const double dx = op().GetGridDistanceX(), dy = op().GetGridDistanceY();
                kxtest::CutterAroundAxis exact(c.profile, PlacedTriangles());
                int atEnd = 0;
                ExpectEveryMoveOutside(exact, [&](const std::vector<CUTTERMOVEMENT>& moves, std::size_t k,
                                                  const kxtest::AxisPlace& here) {
                    const CUTTERMOVEMENT& m = moves[k];
                    // A rise before a move, or a descent after one, stands
                    // over its neighbour at the height of the move.
                    bool corner = false;
                    for (std::size_t n : {k - 1, k + 1})
                        corner = corner || (n < moves.size() && moves[n].x == m.x && moves[n].y == m.y &&
                                            moves[n].z < m.z);
                    if ((m.moveType & kMoveRapid) || corner || m.y != end.angle)
                        return;
                    // The cut reaches the part at the end: no farther out
                    // than the drop anywhere within a cell of it.
                    EXPECT_LE(here.radius, exact.HighestTipRadiusWithin(here.angle, here.x, dx, dy) + 0.05)
                        << "at " << here.x << " angle " << here.angle;
                    ++atEnd;
                }, kGouge);
                EXPECT_GT(atEnd, 100);
                if (HasFailure())
                    return;
            }
        }
}

TEST_F(Hemisphere, CentreOutsideThePartKeepsEveryCutOnItsRayAndReducesTheStartFeed)
{
    BallOverTheDome(0.6);
    op().SetStartRate(50);
    for (int code : {Strategy_RadialX, Strategy_RadialY, Strategy_CircularX, Strategy_CircularY})
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            op().SetStrategy(code);
            op().SetStrategyCentre(2, -35.0, 6.0);
            Calculate(code, direction);
            ASSERT_FALSE(layout().IsCentreInside());
            ASSERT_GT(layout().GetMinFirstCell(), 5);
            int reduced = 0;
            for (const CUTTERMOVEMENT& m : Movements()) {
                const int step = m.gridRow + layout().GetMinFirstCell();
                EXPECT_GE(step, layout().GetFirstCellBeforeThinning(m.gridColumn));
                EXPECT_LE(step, layout().GetLastCell(m.gridColumn));
                EXPECT_GT(m.feedFactor, 0.0f);
                EXPECT_LE(m.feedFactor, 1.0f);
                reduced += m.feedFactor < 1.0f;
            }
            EXPECT_GT(reduced, 10);
            EXPECT_GT(ExpectNoPolarGouge(3.0), 100);
            if (HasFailure())
                return;
        }
}

// With the cutter kept within the segment, a segment narrower than the
// cutter leaves its centre no place: the rays and rings are refused as the
// parallel lines are, not laid out around a place turned inside out (whose
// moves ran outside the segment, or past the layout's tables). A segment
// just wider than the cutter still calculates, above the part and within
// the segment less the cutter's radius, give or take the layout's last step
// (whose height the border raises).
TEST_F(Hemisphere, CutterKeptWithinASegmentNarrowerThanItIsRefusedLikeParallelLines)
{
    BallOverTheDome(0.5);
    op().SetAmbientSize(2, 0, 0, 0, 0);
    const int polar[] = {Strategy_RadialX, Strategy_RadialY, Strategy_CircularX, Strategy_CircularY};
    struct Case {
        double minX, minY, maxX, maxY;
        bool refused;
    };
    const Case cases[] = {
        {-2, -2, 2, 2, true},      {-10, -2, 10, 2, true},     {-2, -10, 2, 10, true},
        {5, 5, 9, 9, true},        {-10, -3.2, 10, 3.2, false}, {-3.2, -10, 3.2, 10, false},
        {-10, -3, 10, 3, false},   {-3, -10, 3, 10, false},
    };
    for (const Case& c : cases) {
        op().SetSegmentValues(3, c.minX, c.minY, -5, c.maxX, c.maxY, 12, 0, 360);
        op().SetStrategy(Strategy_ParallelX);
        const int parallel = op().Validate();
        ASSERT_EQ(parallel != 0, c.refused) << c.minX << "," << c.minY << " " << c.maxX << "," << c.maxY;
        for (int code : polar) {
            SCOPED_TRACE(testing::Message() << "code " << code << " segment " << c.minX << "," << c.minY << " "
                                            << c.maxX << "," << c.maxY);
            op().SetStrategy(code);
            if (c.refused) {
                EXPECT_EQ(op().Validate(), parallel);
                EXPECT_FALSE(op().IsValid());
                EXPECT_EQ(op().GetValidationMessage(op().GetValidationResult()), op().GetValidationMessage(parallel));
                // Calculated all the same, nothing is reported as done.
                EXPECT_NE(Recalculate(), kCalculationDone);
                continue;
            }
            ASSERT_EQ(op().Validate(), 0);
            Calculate(code, 0);
            EXPECT_GT(ExpectNoPolarGouge(3.0), 20);
            const double slack = layout().GetCellStep() + 1e-6;
            BoundingBox reached;
            reached.SetEmpty();
            for (const CUTTERMOVEMENT& m : Movements()) {
                if (m.moveType & kMoveRapid)
                    continue;
                double x, y;
                PartXY(m, x, y);
                EXPECT_GE(x, c.minX + 3.0 - slack);
                EXPECT_LE(x, c.maxX - 3.0 + slack);
                EXPECT_GE(y, c.minY + 3.0 - slack);
                EXPECT_LE(y, c.maxY - 3.0 + slack);
                reached.ExtendXYZ(x, y, 0.0);
                if (HasFailure())
                    return;
            }
            // From end to end of the place left, also where it is a line.
            EXPECT_LE(reached.minX, c.minX + 3.0 + slack);
            EXPECT_GE(reached.maxX, c.maxX - 3.0 - slack);
            EXPECT_LE(reached.minY, c.minY + 3.0 + slack);
            EXPECT_GE(reached.maxY, c.maxY - 3.0 - slack);
        }
    }
}

// The point logic on a hand-made polar grid: a pass over a wall.
class WallProbe : public Toolpath_Radial {
public:
    using Toolpath_Radial::Toolpath_Radial;
    using Toolpath3DRound_Base::AddMoveAt;
    // A point in the middle of a pass.
    void Point(int row, int column, double z, int prev, double previousZ, int next, double followingZ)
    {
        passStarted = true;
        atStart = false;
        hasPrevious = prev >= 0;
        prevRow = prev;
        prevColumn = column;
        prevZ = previousZ;
        hasNext = next >= 0;
        nextRow = next;
        nextColumn = column;
        nextZ = followingZ;
        HandlePoint(row, column, z);
    }
    double WallTop() const { return minimumLift + segmentTop + roughingSkin; }
};

TEST_F(FlatPlate, WallCrossingIsDecidedByTheCellTheCutterStandsOver)
{
    op().SetStrategy(Strategy_RadialX);
    Calculate(Strategy_RadialX, 1);
    int tcX, tcY;
    op().GetToolCentreGridSize(&tcX, &tcY);
    int xCount, yCount;
    op().GetZGridSize(&xCount, &yCount, false);
    InterZGrid grid(&op(), true);
    ASSERT_TRUE(grid.Setup(xCount, yCount, tcX, tcY, op().GetAmbientLevel(), false));
    const int ray = 3;
    const int row = layout().GetLastCell(ray) - layout().GetMinFirstCell() - 2;
    const double floor = -1.0;
    for (int i = 0; i < tcX; ++i)
        for (int j = 0; j < tcY; ++j)
            grid.Row(i)[j] = floor;
    for (bool alreadyThere : {false, true}) {
        SCOPED_TRACE(alreadyThere ? "cutter over the cell" : "cutter over the wall");
        WallProbe probe(&op());
        probe.Setup(&grid, floor, 0.0);
        probe.BeginLayer(0);
        const double high = probe.WallTop() + 5.0;
        grid.Row(row - 1)[ray] = high;
        // The cutter has gone over the wall at row - 1 and stands above it,
        // or stands on the cell after it at the wall's top, where a
        // vertical-plane point has put it.
        if (alreadyThere)
            probe.AddMoveAt(row, ray, probe.WallTop() - 2.0, 0, 1.0f);
        else
            probe.AddMoveAt(row - 1, ray, probe.GetClearanceHeight(), 1, 1.0f);
        probe.Point(row, ray, floor, row - 1, high, row + 1, floor);
        const std::int64_t n = probe.GetMovementCount();
        ASSERT_GE(n, 2);
        // The pass ends on the cell at its height.
        EXPECT_EQ(probe.GetMovement(n - 1).z, floor);
        EXPECT_EQ(probe.GetMovement(n - 1).gridRow, row);
        // The crossing point lies on the wall's slope, between the two cells.
        double x0, y0, x1, y1;
        probe.RoundGridToXY(row - 1, ray, x0, y0);
        probe.RoundGridToXY(row, ray, x1, y1);
        bool crossing = false;
        for (std::int64_t k = 0; k < n; ++k) {
            const CUTTERMOVEMENT& m = probe.GetMovement(k);
            const bool atCell = (m.x == x0 && m.y == y0) || (m.x == x1 && m.y == y1);
            crossing = crossing || (!atCell && std::fabs(m.z - probe.WallTop()) < 1e-9);
        }
        EXPECT_EQ(crossing, !alreadyThere);
        // From the wall's top the cutter goes straight down the wall.
        if (alreadyThere) {
            EXPECT_EQ(n, 2);
        }
    }
}

// The feed factors of the polar strategies, on a hand-made grid.
class RadialProbe : public Toolpath_Radial {
public:
    using Toolpath_Radial::Toolpath_Radial;
    float Feed(int row, int column, double z, int ray)
    {
        freshMaterial = false;
        RadialFeedFactor(row, column, z, 1, ray, true);
        return currentFeed;
    }
};

class CircularProbe : public Toolpath_Circular {
public:
    using Toolpath_Circular::Toolpath_Circular;
    float Feed(int row, int column, double z, int ring)
    {
        freshMaterial = false;
        CircularFeedFactor(row, column, z, 1, ring, true);
        return currentFeed;
    }
};

TEST_F(FlatPlate, FeedFactorsReadTheNeighbourPassWithTheCentreOutside)
{
    op().SetStartRate(40);
    for (int code : {Strategy_RadialX, Strategy_CircularY}) {
        SCOPED_TRACE(code);
        op().SetStrategy(code);
        op().SetStrategyCentre(2, -45.0, 3.0);
        Calculate(code, 1);
        const Twister& t = layout();
        ASSERT_GT(t.GetMinFirstCell(), 10);
        int tcX, tcY, xCount, yCount;
        op().GetToolCentreGridSize(&tcX, &tcY);
        op().GetZGridSize(&xCount, &yCount, false);
        InterZGrid grid(&op(), true);
        ASSERT_TRUE(grid.Setup(xCount, yCount, tcX, tcY, op().GetAmbientLevel(), false));
        const double low = -4.0, high = 0.0;
        for (int i = 0; i < tcX; ++i)
            for (int j = 0; j < tcY; ++j)
                grid.Row(i)[j] = low;
        // A cell near the start of a middle ray, whose grid row is smaller
        // than its distance step; the pass before it (the previous ray, or
        // the ring one step further in) stands higher.
        const int ray = t.GetRayCount() / 2;
        const int step = std::max(t.GetFirstCell(ray), t.GetFirstCell(ray - 1)) + 1;
        ASSERT_LT(step - t.GetMinFirstCell(), t.GetFirstCell(ray));
        const int row = step - t.GetMinFirstCell();
        const bool radial = code == Strategy_RadialX;
        if (radial)
            grid.Row(row)[ray - 1] = high;
        else
            grid.Row(row - 1)[ray] = high;
        auto expectReduced = [&](Toolpath3D_Base& probe, float feed) {
            const double floor = probe.GetLayerBottom();
            const float expected = probe.GetFeedFactorForDepth(std::max(high, floor) - std::max(low, floor));
            EXPECT_LT(expected, 1.0f);
            EXPECT_EQ(feed, expected);
        };
        if (radial) {
            RadialProbe probe(&op());
            probe.Setup(&grid, low, high);
            probe.BeginLayer(0);
            expectReduced(probe, probe.Feed(row, ray, low, ray));
        } else {
            CircularProbe probe(&op());
            probe.Setup(&grid, low, high);
            probe.BeginLayer(0);
            expectReduced(probe, probe.Feed(row, ray, low, step));
        }
    }
}

TEST_F(Hemisphere, RadialSlicesEqualTheSliceFilledFromEveryTriangle)
{
    HemisphereOnBlock();
    cutter.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
    cutter.SetCuttingLength(30.0);
    Place(1.0);
    // A centre off the middle gives rays of different lengths.
    op().SetStrategy(Strategy_RadialX);
    op().SetStrategyCentre(2, 5.0, -3.0);
    ASSERT_EQ(op().CalculateToolpaths(true), kCalculationDone);
    const OperationZGrid& grid = *op().GetZGrid();
    int cx, cy;
    op().GetCutterGridSize(&cx, &cy);
    const int w = cy + 2;
    const Twister& t = layout();
    const Point2D centre = t.GetCentre();
    for (int i = 0; i < t.GetRayCount(); i += 5) {
        const TransformationMatrix& m = t.GetRayMatrix(i);
        auto frame = [&](Point3D& v) {
            v.x -= centre.x;
            v.y -= centre.y;
            m.Transform2D(v.x, v.y);
        };
        const int first = t.GetFirstCell(i) - t.GetMinFirstCell();
        const int last = t.GetLastCell(i) - t.GetMinFirstCell() + cx - 1;
        const std::vector<double> whole = WholeSlice(op(), grid.GetRowCount(), w, true, first, last, frame,
                                                     op().GetGridOriginX() - t.GetSpiralOffset(i),
                                                     op().GetGridOriginY(), w / 2);
        for (int j = 0; j < grid.GetRowCount(); ++j)
            ASSERT_EQ(grid.Get(j, i), whole[static_cast<std::size_t>(j)]) << "row " << j << " ray " << i;
    }
}

TEST_F(Hemisphere, RadialAndCircularStayAboveTheHemisphereOnItsBlock)
{
    BallOverTheDome(0.5);
    for (int code : {Strategy_RadialX, Strategy_RadialY, Strategy_CircularX, Strategy_CircularY})
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            Calculate(code, direction);
            EXPECT_GT(ExpectNoPolarGouge(3.0), 100);
            if (HasFailure())
                return;
        }
}

// The rays meet, and the rings are round, at the centre the operation is
// set to: the part's centre, the dome's top, or the point given.
TEST_F(Hemisphere, RaysAndRingsCentreWhereTheCentreIsSet)
{
    BallOverTheDome(0.5);
    oracle = std::make_unique<kxtest::CutterOnMesh>(3.0, 3.0, PlacedTriangles());
    struct Case {
        int method;
        double x, y;
    };
    for (const Case& c : {Case{0, 0.0, 0.0}, Case{2, 5.0, -3.0}})
        for (int code : {Strategy_RadialX, Strategy_CircularX}) {
            SCOPED_TRACE(testing::Message() << "method " << c.method << " code " << code);
            auto fromCentre = [&c](const Point2D& p) { return std::hypot(p.x - c.x, p.y - c.y); };
            op().SetStrategy(code);
            op().SetStrategyCentre(c.method, c.x, c.y);
            Calculate(code, 1);
            ASSERT_NEAR(op().GetStrategyCentreX(), c.x, 1e-9);
            ASSERT_NEAR(op().GetStrategyCentreY(), c.y, 1e-9);
            // Per ray (radial) or ring (circular), the feed points in the
            // part's frame.
            std::map<int, std::vector<Point2D>> passes;
            for (const CUTTERMOVEMENT& m : Movements()) {
                if (m.moveType & kMoveRapid)
                    continue;
                Point2D p;
                PartXY(m, p.x, p.y);
                passes[code == Strategy_RadialX ? m.gridColumn : m.gridRow].push_back(p);
            }
            ASSERT_GT(passes.size(), 20u);
            // The rays start where the cutter stands on the dome's top, at
            // the brute-force height of the cutter there.
            if (code == Strategy_RadialX && c.method == 0) {
                const std::vector<CUTTERMOVEMENT> movements = Movements();
                const CUTTERMOVEMENT* nearest = nullptr;
                double distance = DBL_MAX;
                for (const CUTTERMOVEMENT& m : movements) {
                    Point2D p;
                    PartXY(m, p.x, p.y);
                    if (!(m.moveType & kMoveRapid) && fromCentre(p) < distance)
                        nearest = &m, distance = fromCentre(p);
                }
                ASSERT_LT(distance, 1e-6);
                EXPECT_NEAR(nearest->z, oracle->TipHeight(c.x, c.y), 0.05);
            }
            for (const auto& [key, points] : passes) {
                const Point2D far = *std::max_element(
                    points.begin(), points.end(),
                    [&](const Point2D& a, const Point2D& b) { return fromCentre(a) < fromCentre(b); });
                const double reach = fromCentre(far);
                for (const Point2D& p : points) {
                    const double dx = p.x - c.x, dy = p.y - c.y;
                    if (code == Strategy_RadialX)
                        EXPECT_NEAR((dx * (far.y - c.y) - dy * (far.x - c.x)) / reach, 0.0, 1e-6)
                            << "ray " << key << " at " << p.x << "," << p.y;
                    else
                        EXPECT_NEAR(std::hypot(dx, dy), reach, 1e-6) << "ring " << key << " at " << p.x << "," << p.y;
                }
                if (HasFailure())
                    return;
            }
        }
}

// The NC program places each movement by the operation's NC offsets: moved
// back by the part's translation, every feed of a radial or circular path
// stands where it was calculated, above the hemisphere, also with a segment
// that does not start at the part's origin.
TEST_F(Hemisphere, RadialAndCircularPlacedByTheirNCOffsetsStayAboveTheHemisphere)
{
    BallOverTheDome(0.5);
    const kxtest::CutterOnMesh exact(3.0, 3.0, PlacedTriangles());
    for (const double left : {-20.0, -8.0}) {
        op().SetSegmentValues(3, left, -20, -5, 20, 14, 12, 0, 360);
        for (int code : {Strategy_RadialX, Strategy_CircularY}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " segment from " << left);
            Calculate(code, 0);
            double nx = 0, ny = 0, nz = 0, na = 0, tx = 0, ty = 0, tz = 0;
            op().GetNCOffsets(&nx, &ny, &nz, &na);
            part()->GetTranslation(&tx, &ty, &tz);
            int checked = 0;
            for (const CUTTERMOVEMENT& m : Movements()) {
                if (m.moveType & kMoveRapid)
                    continue;
                const double x = m.x + nx - tx, y = m.y + ny - ty;
                ASSERT_GE(m.z + nz - tz, exact.TipHeight(x, y) - 1e-6) << "written at " << m.x + nx << "," << m.y + ny;
                ++checked;
            }
            EXPECT_GT(checked, 100);
        }
    }
}

// The simulation of a radial or circular path is cut on a rectangular grid
// over the part: every cell it cut, placed as the views place it (in the
// movements' frame), stands on the hemisphere, not below it, and the cells
// over the dome's top were cut down to it.
TEST_F(Hemisphere, SimulationOfRadialAndCircularStandsOnThePart)
{
    BallOverTheDome(0.5);
    const kxtest::CutterOnMesh surface(kxtest::CutterProfile::Flat(1e-3), PlacedTriangles());
    for (int code : {Strategy_RadialX, Strategy_CircularY}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        Calculate(code, 0);
        ASSERT_EQ(op().CalculateSimulation(), kCalculationDone);
        EXPECT_EQ(op().GetStrategy(), code);
        const SimulationZGrid& sim = *op().GetSimulationZGrid();
        const SimulationLayout& at = sim.GetLayout();
        const int s = std::max(at.subSampling, 1);
        // A cell's place in the part's frame, through the movements' frame.
        auto place = [&](int i, int j, double& x, double& y) {
            x = (i - at.offsetX) * at.cellSizeX / s - at.originX - layout().GetBoxShiftX() + op().GetSegmentMinX();
            y = (j - at.offsetY) * at.cellSizeY / s - at.originY - layout().GetBoxShiftY() + op().GetSegmentMinY();
        };
        // The grid covers the segment with its borders and the cutter, and
        // not much more.
        double x0, y0, x1, y1;
        place(0, 0, x0, y0);
        place(sim.GetRowCount() - 1, sim.GetColumnCount() - 1, x1, y1);
        const double reach = 3.0 + 3.0 + 2.0;
        EXPECT_LE(x0, -20.0);
        EXPECT_LE(y0, -20.0);
        EXPECT_GE(x1, 20.0);
        EXPECT_GE(y1, 20.0);
        EXPECT_GE(x0, -20.0 - reach);
        EXPECT_GE(y0, -20.0 - reach);
        EXPECT_LE(x1, 20.0 + reach);
        EXPECT_LE(y1, 20.0 + reach);
        int cut = 0, onTop = 0;
        for (int i = 0; i < sim.GetRowCount(); ++i)
            for (int j = 0; j < sim.GetColumnCount(); ++j) {
                const double z = sim.Get(i, j);
                if (!(z < at.top - 1e-9))
                    continue;
                double x, y;
                place(i, j, x, y);
                const double floor = surface.TipHeight(x, y);
                ASSERT_GE(z, floor - 0.1) << "cell " << i << "," << j << " at " << x << "," << y;
                ++cut;
                onTop += std::hypot(x, y) < 3.0 && z < 12.5;
            }
        EXPECT_GT(cut, 1000);
        EXPECT_GT(onTop, 10);
    }
}

// A bitmap operation alone in the part, over a block with a dome: an 8 x 6
// picture of 2 mm pixels from (-8, -6), radial and circular strategies.
class BitmapOnRotary : public RotaryToolpath {
protected:
    static constexpr int kWidth = 8;
    static constexpr int kHeight = 6;
    static constexpr double kPixel = 2.0;

    void SetUp() override
    {
        RotaryToolpath::SetUp();
        SetThePictureDecoder(&decoder);
        for (int k = 0; k < kWidth * kHeight; ++k)
            grey.push_back(static_cast<std::uint8_t>((k * 97 + 13) % 256));
        const auto bytes = kxtest::MakeGreyBmp(kWidth, kHeight, grey, 0);
        kxtest::WriteFileBytes(dir / "relief.bmp", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override
    {
        SetThePictureDecoder(nullptr);
        RotaryToolpath::TearDown();
    }

    OperationBitmap& Relief(bool onPart, double white, double black)
    {
        part()->UpdateBoundingBox(true, true);
        part()->DeleteOperation(0, true);
        OperationBitmap& o = *part()->AddOperationBitmap(&cutter);
        EXPECT_EQ(o.LoadBitmap((dir / "relief.bmp").string()), BitmapLoaded);
        o.SetBitmapDimensionsType(3);
        o.SetBitmapSize(kWidth * kPixel, kHeight * kPixel);
        o.SetRelativeToPart(onPart);
        o.SetTranslation(part()->GetTranslationX() - 8.0, part()->GetTranslationY() - 6.0);
        o.SetZLevels(white, black);
        o.SetPrecision(0.5, 0.5, 1);
        return o;
    }

    // The relief's pixels as flat rectangles of two triangles each, in the
    // part's frame, each at its height (lifted by lift).
    std::vector<Facet> PixelTriangles(const OperationBitmap& o, double lift) const
    {
        std::vector<Facet> out;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) {
                const double g = grey[static_cast<std::size_t>(r * kWidth + c)] / 255.0;
                double z = o.GetZLevelBlack() + g * (o.GetZLevelWhite() - o.GetZLevelBlack()) + lift;
                if (!o.GetRelativeToPart())
                    z -= part()->GetTranslationZ();
                const double x0 = -8.0 + c * kPixel, y0 = -6.0 + (kHeight - 1 - r) * kPixel;
                const double x1 = x0 + kPixel, y1 = y0 + kPixel;
                Facet a, b;
                a.vertex[0] = {x0, y0, z}, a.vertex[1] = {x1, y0, z}, a.vertex[2] = {x1, y1, z};
                b.vertex[0] = {x0, y0, z}, b.vertex[1] = {x1, y1, z}, b.vertex[2] = {x0, y1, z};
                out.push_back(a);
                out.push_back(b);
            }
        return out;
    }

    // The pixel triangles (lifted by lift) added to a gouge oracle's surface.
    void AddPixelTriangles(const OperationBitmap& o, double lift, std::vector<kxtest::Tri>& surface) const
    {
        for (const Facet& f : PixelTriangles(o, lift)) {
            kxtest::Tri tri;
            for (int v = 0; v < 3; ++v)
                tri.p[v][0] = f.vertex[v].x, tri.p[v][1] = f.vertex[v].y, tri.p[v][2] = f.vertex[v].z;
            surface.push_back(tri);
        }
    }

    kxtest::BmpTestDecoder decoder;
    kxtest::TempDir dir;
    std::vector<std::uint8_t> grey;
};

// Each column of the grid is the relief's slice along the ray, standing on
// the slice of the mesh when the relief lies on the part; both slices are
// filled here in one piece from every pixel and every triangle.
TEST_F(BitmapOnRotary, RadialColumnsAreTheReliefSliceOnTheMeshSlice)
{
    HemisphereOnBlock();
    cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
    cutter.SetCuttingLength(30.0);
    struct Case {
        bool onPart;
        double white, black;
    };
    const Case cases[] = {{true, 3.0, 0.0}, {true, 2.5, 0.5}, {false, 14.0, 9.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on part " << c.onPart << " white " << c.white << " black " << c.black);
        OperationBitmap& o = Relief(c.onPart, c.white, c.black);
        o.SetStrategy(Strategy_RadialX);
        o.SetStrategyCentre(2, 1.0, -2.0);
        ASSERT_EQ(o.CalculateToolpaths(true), kCalculationDone);
        const OperationZGrid& grid = *o.GetZGrid();
        int cx, cy;
        o.GetCutterGridSize(&cx, &cy);
        const int w = cy + 2;
        const Twister& t = *o.GetTwister();
        const Point2D centre = t.GetCentre();
        double bottom, top;
        o.GetPartZRange(&bottom, &top);
        const std::vector<Facet> pixels = PixelTriangles(o, 0.0);
        const double meshAmbient = static_cast<Operation&>(o).Operation::GetAmbientLevel();
        const double partBottom = part()->GetPartBox().minZ;
        int raised = 0;
        for (int i = 0; i < t.GetRayCount(); i += 3) {
            const TransformationMatrix& m = t.GetRayMatrix(i);
            auto frame = [&](Point3D& v) {
                v.x -= centre.x;
                v.y -= centre.y;
                m.Transform2D(v.x, v.y);
                v.x += o.GetGridOriginX() - t.GetSpiralOffset(i);
                v.y += o.GetGridOriginY();
            };
            kxtest::TriangleList reliefTriangles;
            for (Facet f : pixels) {
                for (Point3D& v : f.vertex)
                    frame(v);
                reliefTriangles.Add(f.vertex[0], f.vertex[1], f.vertex[2]);
            }
            const int first = t.GetFirstCell(i) - t.GetMinFirstCell();
            const int last = t.GetLastCell(i) - t.GetMinFirstCell() + cx - 1;
            OperationZGrid relief(&o, 1);
            ASSERT_TRUE(relief.Init(grid.GetRowCount(), w, c.onPart ? 0.0 : o.GetAmbientLevel(), -DBL_MAX, false,
                                    false, true, bottom, top, 1, false));
            relief.SetXWindow(first, last);
            ASSERT_EQ(relief.Fill(reliefTriangles, 0, 0), 0);
            std::vector<double> mesh;
            if (c.onPart)
                mesh = WholeSlice(o, grid.GetRowCount(), w, true, first, last,
                                  [&](Point3D& v) {
                                      v.x -= centre.x;
                                      v.y -= centre.y;
                                      m.Transform2D(v.x, v.y);
                                  },
                                  o.GetGridOriginX() - t.GetSpiralOffset(i), o.GetGridOriginY(), w / 2);
            for (int j = 0; j < grid.GetRowCount(); ++j) {
                double expected = relief.Get(j, w / 2);
                if (c.onPart) {
                    const double under = mesh[static_cast<std::size_t>(j)];
                    if (expected >= std::min(c.white, c.black)) {
                        expected += under == meshAmbient ? partBottom : under;
                        raised += under > 0.5;
                    } else {
                        expected = under;
                    }
                }
                // The pixel heights here are rounded apart from the operation's.
                ASSERT_NEAR(grid.Get(j, i), expected, 1e-9) << "row " << j << " ray " << i;
            }
        }
        if (c.onPart) {
            EXPECT_GT(raised, 20);
        }
    }
}

// The movements of every radial and circular code and direction stay above
// the relief standing on the block, the brute-force height of its pixels'
// tops lifted onto the block's top.
TEST_F(BitmapOnRotary, RadialAndCircularStayAboveTheReliefOnTheBlock)
{
    kxtest::AddBox(*project->GetGeometry(), -12, -10, -5, 12, 10, 0);
    cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
    cutter.SetCuttingLength(20.0);
    OperationBitmap& o = Relief(true, 3.0, 0.5);
    std::vector<kxtest::Tri> surface = PlacedTriangles();
    AddPixelTriangles(o, part()->GetPartBox().maxZ, surface);
    oracle = std::make_unique<kxtest::CutterOnMesh>(1.5, 1.5, surface);
    for (int code : {Strategy_RadialX, Strategy_RadialY, Strategy_CircularX, Strategy_CircularY})
        for (int direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " direction " << direction);
            Calculate(code, direction);
            EXPECT_GT(ExpectNoPolarGouge(1.5), 50);
            if (HasFailure())
                return;
        }
}

// A part without a mesh mills its relief alone, above the pixels' tops.
TEST_F(BitmapOnRotary, ReliefWithoutAMeshStaysAboveItsPixels)
{
    cutter.SetShape(CutterType_Ball, 3.0, 0.0, 45.0);
    cutter.SetCuttingLength(20.0);
    OperationBitmap& o = Relief(false, 3.0, 0.5);
    std::vector<kxtest::Tri> surface;
    AddPixelTriangles(o, 0.0, surface);
    oracle = std::make_unique<kxtest::CutterOnMesh>(1.5, 1.5, surface);
    for (int code : {Strategy_RadialY, Strategy_CircularY}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        Calculate(code, 0);
        EXPECT_GT(ExpectNoPolarGouge(1.5), 50);
    }
}

// A noisy picture wrapped round the rotation axis makes triangles by the
// pixel: one the free memory cannot hold is refused before any is made,
// naming the picture and saying what to do; with the memory there the same
// picture is machined.
TEST_F(BitmapOnRotary, AWrappedPictureTheMemoryCannotHoldIsRefusedByName)
{
    constexpr int kColumns = 40, kRows = 30;
    std::vector<std::uint8_t> noise(std::size_t(kColumns) * kRows);
    std::uint32_t state = 7;
    for (std::uint8_t& g : noise) {
        state = state * 1664525u + 1013904223u;
        g = static_cast<std::uint8_t>(state >> 24);
    }
    const auto bytes = kxtest::MakeGreyBmp(kColumns, kRows, noise, 0);
    const std::string file = (dir / "noise.bmp").string();
    kxtest::WriteFileBytes(file, std::string(bytes.begin(), bytes.end()));
    machine.SetRotationAxis(true, 0.0);
    part()->SetOperationsType(OperationsType_RotationAxis);
    OperationBitmap& o = Relief(false, 12.0, 10.0);
    ASSERT_EQ(o.LoadBitmap(file), BitmapLoaded);
    o.SetBitmapSize(kColumns * 0.5, kRows * 0.5);
    o.SetPrecision(1.0, 1.0, 1);
    o.SetStrategy(Strategy_ParallelX);
    ASSERT_EQ(o.Validate(), 0);
    const std::int64_t facets = o.CountWrappedFacets(0.001);
    // Beyond six triangles a pixel: most neighbours differ in grey.
    ASSERT_GT(facets, 6 * kColumns * kRows);

    kxtest::ScriptedUserInterface ui;
    const std::uint64_t plenty = std::uint64_t(1) << 40;
    for (const std::uint64_t free : {std::uint64_t(facets) * sizeof(Facet), plenty}) {
        SCOPED_TRACE(testing::Message() << free << " bytes free");
        SetMemoryStatusSource([free, plenty] { return MemoryStatus{plenty, free, 0, 0}; });
        const std::size_t before = ui.shown().size();
        o.GetToolpath()->Invalidate(true);
        const int result = o.CalculateToolpaths(false);
        if (free == plenty) {
            EXPECT_EQ(result, kCalculationDone);
            EXPECT_GT(o.GetToolpath()->GetMovementCount(), 4);
            EXPECT_EQ(ui.shown().size(), before);
            continue;
        }
        EXPECT_EQ(result, kCalculationRefused);
        EXPECT_EQ(o.GetToolpath()->GetMovementCount(), 0);
        ASSERT_EQ(ui.shown().size(), before + 1);
        const std::string told = ui.shown().back().text;
        EXPECT_NE(told.find("'" + file + "'"), std::string::npos) << told;
        EXPECT_NE(told.find(std::to_string(facets) + " triangles"), std::string::npos) << told;
        EXPECT_NE(told.find("coarser picture"), std::string::npos) << told;
    }
    SetMemoryStatusSource({});
}

} // namespace
} // namespace kx
