/*
 * Checks the settings side of a milling operation against a small project supplied by the fixture:
 * what each setter records and throws away, how grids, heights and speeds are derived, how
 * operations are chained, and which code validation returns. Most tests fetch the operation, put
 * the part, cutter or machine in a known state, change one thing and compare the result with a
 * number worked out by hand. Tests that look at lost results first build a Calculated object and
 * query it after the change. Saved state, change mask and cached validation result are shared
 * state of an operation, so tests reset them before the step they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "calc/Toolpath_Block.h"
#include "calc/Toolpath_Circular.h"
#include "calc/Toolpath_Contour.h"
#include "calc/Toolpath_Crosswise.h"
#include "calc/Toolpath_Parallel.h"
#include "calc/Toolpath_Radial.h"
#include "calc/Toolpath_Spiral.h"
#include "calc/Toolpath_Waterline.h"
#include "ProjectFixture.h"
#include "model/Preferences.h"

namespace kx {
namespace {

using kxtest::Calculated;
using OperationTest = kxtest::ProjectFixture;

// SIM drops the simulation and its Z-level contours; ZL only the contours.
enum : unsigned { Z = 1, CG = 2, TP = 4, SIM = 8, ALL = 15, ZL = 16 };

// One row of the setter table. The loop below applies change to a new operation and compares four
// things with the row: change mask, modified state, dropped results and the cached validation
// result.
struct SetterCase {
    const char* label;
    std::function<void(Operation&, Cutter&)> change;
    // Compared with the whole mask for equality, so a setter that records one flag too many fails
    // just like one that forgets its flag.
    std::uint32_t flags;
    // Bits of the enum above. 0 means that the calculated results must survive the call.
    unsigned invalidated;
    // Kept apart from flags because the two do not go together: the segment method modifies the
    // operation without a flag, while the simulation settings drop results and leave the operation
    // unmodified.
    bool modified;
};

// Refused values are rows too, such as strategy 16 or direction 3: they expect no flag, no lost
// result and an unmodified operation. A new setter needs a row here with its exact flag and the
// exact results that depend on it.
TEST_F(OperationTest, EverySetterRecordsItsFlagAndInvalidatesExactlyItsResults)
{
    Cutter& other = otherCutter;
    // The cutter row hands this one over. Its diameter of 4 differs from the 6 of the fixture's
    // cutter, so the exchange is a real change.
    other.SetShape(CutterType_Ball, 4.0, 0.0, 45.0);
    const std::vector<SetterCase> cases = {
        {"precision", [](Operation& o, Cutter&) { o.SetPrecision(1.0, 1.0, 1); }, kChangePrecision, ALL, true},
        {"segment method", [](Operation& o, Cutter&) { o.SetSegmentMethod(1); }, 0, 0, true},
        {"relative values", [](Operation& o, Cutter&) { o.SetDisplayRelativeSegmentValues(true); }, 0, 0, true},
        {"custom borders", [](Operation& o, Cutter&) { o.SetAmbientSize(3, 1, 2, 3, 4); }, kChangeBorders,
         Z | TP | SIM, true},
        {"no borders", [](Operation& o, Cutter&) { o.SetAmbientSize(0, 0, 0, 0, 0); }, kChangeBorders,
         Z | TP | SIM, true},
        {"skin", [](Operation& o, Cutter&) { o.SetRoughingSkin(0.5); }, kChangeSkin | kChangeBorders, ALL, true},
        {"skin eating the cutter", [](Operation& o, Cutter&) { o.SetRoughingSkin(-3.0); }, 0, 0, false},
        {"roughing vertical planes", [](Operation& o, Cutter&) { o.SetRoughingVerticalPlaneCheck(true); },
         kChangeRoughingVerticalPlanes, CG | TP | SIM, true},
        {"strategy", [](Operation& o, Cutter&) { o.SetStrategy(2); }, kChangeStrategy, ALL, true},
        {"strategy 16", [](Operation& o, Cutter&) { o.SetStrategy(16); }, 0, 0, false},
        {"strategy -1", [](Operation& o, Cutter&) { o.SetStrategy(-1); }, 0, 0, false},
        {"corners off strategy", [](Operation& o, Cutter&) { o.SetStrategyMachineCorners(true); }, 0, 0, false},
        {"crosswise order", [](Operation& o, Cutter&) { o.SetCrosswiseFirstXthenY(false); }, kChangeCrosswiseOrder,
         TP, true},
        {"centre off strategy", [](Operation& o, Cutter&) { o.SetStrategyCentre(2, 1, 1); }, 0, 0, false},
        {"spiral off strategy", [](Operation& o, Cutter&) { o.SetStrategyCircularSpiral(true); }, 0, 0, false},
        // The extra for the cutter turns with the lines.
        {"strategy angle", [](Operation& o, Cutter&) { o.SetStrategyParallelAngle(30); },
         kChangeStrategyAngle | kChangeBorders, Z | TP | SIM, true},
        {"direction", [](Operation& o, Cutter&) { o.SetDirection(1); }, kChangeDirection, TP | SIM, true},
        {"direction 3", [](Operation& o, Cutter&) { o.SetDirection(3); }, 0, 0, false},
        {"free movement height", [](Operation& o, Cutter&) { o.SetFreeMovementHeight(7); },
         kChangeFreeMovementHeight, TP | SIM, true},
        {"free movement height below 0", [](Operation& o, Cutter&) { o.SetFreeMovementHeight(-1); }, 0, 0, false},
        {"free movement height within 1e-6", [](Operation& o, Cutter&) { o.SetFreeMovementHeight(5.0000005); }, 0,
         0, false},
        {"start rate", [](Operation& o, Cutter&) { o.SetStartRate(60); }, kChangeStartRate, TP, true},
        {"vertical planes", [](Operation& o, Cutter&) { o.SetCheckForVerticalPlanes(true); }, kChangeVerticalPlanes,
         CG | TP | SIM, true},
        {"vertical plane ratio", [](Operation& o, Cutter&) { o.SetVerticalPlaneRatio(30); },
         kChangeVerticalPlaneRatio, TP | SIM, true},
        {"collet", [](Operation& o, Cutter&) { o.SetColletDiameter(true); }, kChangeCollet, ALL, true},
        {"skip ambient", [](Operation& o, Cutter&) { o.SetSkipAmbient(1); }, kChangeSkipAmbient, TP | SIM, true},
        {"skip ambient 3", [](Operation& o, Cutter&) { o.SetSkipAmbient(3); }, 0, 0, false},
        {"ignore enclosed", [](Operation& o, Cutter&) { o.SetSkipAmbientIgnoreEnclosed(false); },
         kChangeIgnoreEnclosed, TP | SIM, true},
        {"simulation detail", [](Operation& o, Cutter&) { o.SetSimulationDetailMethod(3); }, 0, SIM, false},
        {"precision as tolerance", [](Operation& o, Cutter&) { o.SetUseSimulationPrecisionAsTolerance(false, true); },
         0, ZL, false},
        {"same precision as tolerance",
         [](Operation& o, Cutter&) {
             // Passes the values the operation already has, whatever their defaults are, so the
             // row tests that an unchanged setting keeps the contours.
             o.SetUseSimulationPrecisionAsTolerance(o.GetUseSimulationPrecisionAsToleranceForRemoved(),
                                                    o.GetUseSimulationPrecisionAsToleranceForRest());
         },
         0, 0, false},
        {"tolerance removed", [](Operation& o, Cutter&) { o.SetSimulationToleranceRemoved(true, 0.3); }, 0, ZL,
         false},
        {"tolerance rest", [](Operation& o, Cutter&) { o.SetSimulationToleranceRest(true, 0.3); }, 0, ZL, false},
        {"waterline distance", [](Operation& o, Cutter&) { o.SetWaterlineDistance(2); }, kChangeWaterlineDistance,
         TP | SIM, true},
        {"waterline planes", [](Operation& o, Cutter&) { o.SetFillHorizontalWaterlinePlanes(true); },
         kChangeWaterlinePlanes, TP | SIM, true},
        {"tilt", [](Operation& o, Cutter&) { o.SetTiltAngle(10); }, 0, Z | TP | SIM, true},
        {"cutter", [](Operation& o, Cutter& c) { o.SetCutter(&c); }, kChangeCutter, ALL, true},
        {"feed", [](Operation& o, Cutter&) { o.SetFeedrateAndSpindlespeed(20, 2000); }, kChangeFeed, 0, true},
        {"same feed", [](Operation& o, Cutter&) { o.SetFeedrateAndSpindlespeed(o.GetFeedrate(), o.GetSpindlespeed()); },
         0, 0, false},
        {"plunge rate", [](Operation& o, Cutter&) { o.SetPlungeRate(50); }, kChangePlungeRate, 0, true},
        {"use layers", [](Operation& o, Cutter&) { o.SetUseRoughingLayers(true); }, kChangeUseLayers, Z | CG | TP,
         true},
        {"custom layer", [](Operation& o, Cutter&) { o.SetRoughingLayer(1, 3); }, kChangeRoughingLayer, TP | SIM,
         true},
        {"always stay low", [](Operation& o, Cutter&) { o.SetAlwaysStayLow(true); }, kChangeAlwaysStayLow, Z | TP,
         true},
        {"segment", [](Operation& o, Cutter&) { o.SetSegmentValues(3, 0, 0, 0, 5, 5, 5, 0, 360); }, 0, Z | TP | SIM,
         true},
    };
    // A new operation for each row keeps the rows independent: a strategy or border set by one row
    // cannot change what a later row expects.
    for (const SetterCase& c : cases) {
        Operation* operation = part()->AddOperation3D(&cutter);
        // A new operation starts out modified, so the saved state and the mask are reset first.
        // Without this the rows that expect false or 0 could not tell what the setter did.
        operation->SetSaved(true);
        operation->ClearChangeMask();
        // Has to exist before the change, because its queries report which results were lost since
        // then.
        const Calculated calculated(*operation);
        c.change(*operation, other);
        EXPECT_EQ(operation->GetChangeMask(), c.flags) << c.label;
        EXPECT_EQ(operation->IsModified(), c.modified) << c.label;
        // The query is true when the result was dropped. For the borders, Z | TP | SIM is 1 + 4 +
        // 8 = 13, so the Z grid, toolpath and simulation must be gone and the cutter grid must
        // remain.
        EXPECT_EQ(calculated.zGrid(), (c.invalidated & Z) != 0) << c.label;
        EXPECT_EQ(calculated.cutterGrid(), (c.invalidated & CG) != 0) << c.label;
        EXPECT_EQ(calculated.toolpath(), (c.invalidated & TP) != 0) << c.label;
        EXPECT_EQ(calculated.simulation(), (c.invalidated & SIM) != 0) << c.label;
        // Contours go with the simulation or alone. ALL is 15 and holds SIM, so both are lost; ZL
        // is 16 and holds no SIM, so the simulation stays; Z | CG | TP is 7 and keeps both.
        EXPECT_EQ(calculated.contours(), (c.invalidated & (SIM | ZL)) != 0) << c.label;
        // A row that modifies the operation or sets a flag demands -1, the value for not
        // validated. The other rows place no demand on the cached result.
        EXPECT_EQ(operation->GetValidationResult(), c.modified || c.flags ? -1 : operation->GetValidationResult())
            << c.label;
    }
}

// The change is made on the cutter, and the operation that uses it has to react without being
// called itself. The rows share one operation and one cutter, so each starts from the cutter its
// predecessor left, and their order matters.
TEST_F(OperationTest, CutterNoticesInvalidateWhatDependsOnTheCutter)
{
    struct NoticeCase {
        const char* label;
        // Whether the operation takes the collet into account; it decides if the free length of
        // the cutter has any influence.
        bool collet;
        std::function<void(Cutter&)> change;
        // Same bits as in the setter table, without ZL, as the contours are not checked here.
        unsigned invalidated;
    };
    // The diameter stays 8 after the first row. The type row turns the flat cutter into a ball and
    // the next row turns it back, so swapping these two would make one of them no change at all.
    const std::vector<NoticeCase> cases = {
        {"size", false, [](Cutter& c) { c.SetShape(CutterType_Flat, 8.0, 0.0, 45.0); }, ALL},
        {"shape", false, [](Cutter& c) { c.SetCuttingLength(12.0); }, CG | TP | SIM},
        // Same diameter, another corner radius: the ambient level moves.
        {"type", false, [](Cutter& c) { c.SetShape(CutterType_Ball, c.GetDiameter(), 0.0, 45.0); }, ALL},
        {"type back", false, [](Cutter& c) { c.SetShape(CutterType_Flat, c.GetDiameter(), 0.0, 45.0); }, ALL},
        {"free length without collet", false, [](Cutter& c) { c.SetFreeLength(60.0); }, 0},
        {"free length with collet", true, [](Cutter& c) { c.SetFreeLength(70.0); }, CG | TP},
    };
    for (const NoticeCase& c : cases) {
        Operation& operation = *op();
        // This setter can itself drop results and mark the operation, so it comes before the reset
        // and before Calculated is built. Later it would be counted as an effect of the cutter.
        operation.SetColletDiameter(c.collet);
        operation.SetSaved(true);
        operation.ClearChangeMask();
        const Calculated calculated(operation);
        c.change(cutter);
        EXPECT_EQ(calculated.zGrid(), (c.invalidated & Z) != 0) << c.label;
        EXPECT_EQ(calculated.cutterGrid(), (c.invalidated & CG) != 0) << c.label;
        EXPECT_EQ(calculated.toolpath(), (c.invalidated & TP) != 0) << c.label;
        EXPECT_EQ(calculated.simulation(), (c.invalidated & SIM) != 0) << c.label;
        // A changed cutter costs the operation its results, but its own settings are as they were
        // saved, so it must not ask to be saved again.
        EXPECT_FALSE(operation.IsModified()) << c.label;
    }
}

// The defaults come from the 6 mm cutter of the fixture: step, distance and precision are a ninth
// of the diameter, about 0.667 mm. Other tests rely on these values.
TEST_F(OperationTest, NewOperationTakesItsStepsFromTheCutter)
{
    Operation& o = *op();
    EXPECT_NEAR(o.GetToolpathDistance(false), 6.0 / 9, 1e-12);
    EXPECT_NEAR(o.GetToolpathStepsize(false), 6.0 / 9, 1e-12);
    EXPECT_NEAR(o.GetPrecision(), 6.0 / 9, 1e-12);
    // Fitting makes a whole, odd number of cells span the cutter. A spacing of 1 mm would give 6
    // cells, so it shrinks to 6/7 for 7 cells; 2 mm already gives 3 cells and 6/9 gives 9, so both
    // come back unchanged.
    EXPECT_NEAR(o.FitDistanceToCutter(1.0), 6.0 / 7, 1e-12);
    EXPECT_DOUBLE_EQ(o.FitDistanceToCutter(2.0), 2.0);
    EXPECT_NEAR(o.FitDistanceToCutter(6.0 / 9), 6.0 / 9, 1e-12);
    EXPECT_TRUE(o.IsModified());
    EXPECT_EQ(o.GetValidationResult(), -1);
    EXPECT_EQ(o.GetStrategy(), 0);
    EXPECT_EQ(o.GetStartRate(), 50);
    EXPECT_DOUBLE_EQ(o.GetFreeMovementHeight(), 5.0);
    EXPECT_DOUBLE_EQ(o.GetWaterlineDistance(), 1.0);
    // The default layer is as deep as the cutter can cut.
    EXPECT_DOUBLE_EQ(o.GetRoughingLayer(), cutter.GetCuttingLength());
    int method;
    double sx, sy, ex, ey;
    // Border method 1 gives half the cutter's diameter, here 3 mm, on the sides that are checked.
    o.GetBordersize(&method, &sx, &sy, &ex, &ey);
    EXPECT_EQ(method, 1);
    EXPECT_DOUBLE_EQ(sx, 3.0);
    EXPECT_DOUBLE_EQ(ey, 3.0);
}

TEST_F(OperationTest, PrecisionChangesOnlyBeyondTheToleranceAndNeedsAFactorOfOne)
{
    Operation& o = *op();
    // Read back instead of written as a constant, because the differences tested below are close
    // to the tolerance and have to be measured from the stored value.
    const double step = o.GetToolpathStepsize(false);
    o.SetSaved(true);
    // A difference of 0.0005 is treated as no change and the stored step is kept. The next call is
    // therefore measured from the old step again, and its 0.001 is enough to count.
    o.SetPrecision(step + 0.0005, step, 1);
    EXPECT_FALSE(o.IsModified());
    EXPECT_DOUBLE_EQ(o.GetToolpathStepsize(false), step);
    o.SetPrecision(step + 0.001, step, 1);
    EXPECT_TRUE(o.IsModified());
    EXPECT_DOUBLE_EQ(o.GetToolpathStepsize(false), step + 0.001);

    // A sub-sampling factor below 1 would divide by zero and index before the
    // simulation table: it is refused and nothing changes.
    o.SetSaved(true);
    // The step of 0.5 would be valid on its own. The factor has to be checked before anything is
    // stored, otherwise the step would change although the call returns false.
    EXPECT_FALSE(o.SetPrecision(0.5, 0.5, 0));
    EXPECT_FALSE(o.SetPrecision(0.5, 0.5, -2));
    EXPECT_FALSE(o.IsModified());
    EXPECT_EQ(o.GetToolpathSubSamplingFactor(), 1);
    EXPECT_DOUBLE_EQ(o.GetToolpathStepsize(false), step + 0.001);
    EXPECT_GE(o.GetSimulationSubSampling(), 1);
}

// The simulation's sub-sampling depends on both the detail method and the toolpath's own factor: a
// toolpath grid that is already finer needs less extra division. The expected values are odd and
// never below 1.
TEST_F(OperationTest, SimulationSubSamplingFollowsFactorAndMethod)
{
    Operation& o = *op();
    // Indexed by detail method, for factor 1.
    const int byMethodFactor1[5] = {1, 3, 5, 9, 13};
    // The same methods at factor 4: methods 1 to 3 fall from 3, 5 and 9 to 1, and method 4 falls
    // from 13 to 3.
    const int byMethodFactor4[5] = {1, 1, 1, 1, 3};
    for (int method = 0; method < 5; ++method) {
        o.SetSimulationDetailMethod(method);
        o.SetPrecision(1, 1, 1);
        EXPECT_EQ(o.GetSimulationSubSampling(), byMethodFactor1[method]) << method;
        // Only the factor differs from the call before, so this also shows that a new factor takes
        // effect when step and distance stay the same.
        o.SetPrecision(1, 1, 4);
        EXPECT_EQ(o.GetSimulationSubSampling(), byMethodFactor4[method]) << method;
    }
    // Factor 2 with method 4 gives 9, not half of 13, so the result is not a plain division of the
    // table value.
    o.SetPrecision(1, 1, 2);
    o.SetSimulationDetailMethod(4);
    EXPECT_EQ(o.GetSimulationSubSampling(), 9);
    // A method beyond the five known ones must not index past a table; it gives 1, the same as
    // method 0.
    o.SetSimulationDetailMethod(7);
    EXPECT_EQ(o.GetSimulationSubSampling(), 1);
}

TEST_F(OperationTest, StrategyCodeSelectsTheToolpathClass)
{
    // The position in the table is the strategy code. Neighbouring codes often share a class, so
    // the class alone does not identify the code.
    const std::type_index expected[16] = {
        typeid(Toolpath_Parallel), typeid(Toolpath_Parallel),  typeid(Toolpath_Block),    typeid(Toolpath_Block),
        typeid(Toolpath_Crosswise), typeid(Toolpath_Waterline), typeid(Toolpath_Waterline), typeid(Toolpath_Spiral),
        typeid(Toolpath_Spiral),   typeid(Toolpath_Contour),   typeid(Toolpath_Parallel), typeid(Toolpath_Parallel),
        typeid(Toolpath_Radial),   typeid(Toolpath_Radial),    typeid(Toolpath_Circular), typeid(Toolpath_Circular),
    };
    Operation& o = *op();
    // Counts down because a new operation already has code 0: starting at 15 makes every step a
    // change of code, and the loop ends at code 0, which the checks after it build on.
    for (int code = 15; code >= 0; --code) {
        o.SetStrategy(code);
        // Dereferencing the pointer makes typeid report the class of the object itself, not that
        // of the pointer's declared type.
        EXPECT_EQ(std::type_index(typeid(*o.GetToolpath())), expected[code]) << code;
        EXPECT_EQ(o.GetToolpath()->GetOperation(), &o);
    }
    // The same code keeps the strategy object and what it holds; another
    // code of the same class makes a new, empty one.
    o.GetToolpath()->Invalidate(false);
    // The movement serves as a marker. Codes 0 and 1 both give a parallel toolpath, so only the
    // content can show whether the object was kept (count 1) or replaced (count 0).
    o.GetToolpath()->AddMovement(1, 1, 1, 0);
    o.SetStrategy(0);
    EXPECT_EQ(o.GetToolpath()->GetMovementCount(), 1);
    o.SetStrategy(1);
    EXPECT_EQ(std::type_index(typeid(*o.GetToolpath())), std::type_index(typeid(Toolpath_Parallel)));
    EXPECT_EQ(o.GetToolpath()->GetMovementCount(), 0);

    // Code 1 is a parallel strategy and ignores the spiral setting. With the circular code 14 the
    // same call takes effect.
    o.SetStrategyCircularSpiral(true);
    EXPECT_FALSE(o.GetStrategyCircularSpiral());
    o.SetStrategy(14);
    o.SetStrategyCircularSpiral(true);
    EXPECT_TRUE(o.GetStrategyCircularSpiral());
}

// Two paths set the speeds. UpdateSpeeds keeps them within the machine's limits, while SetCutter
// takes an automatic cutter's values as they are.
TEST_F(OperationTest, SpeedsFromCutterAndMachine)
{
    // In order the lowest, default and highest feed; the next line does the same for the spindle.
    // The checks below meet each of the three.
    machine.SetFeedrates(5, 10, 50);
    machine.SetSpindlespeeds(1000, 8000, 20000);
    Operation& o = *op();

    cutter.SetUseAutoSpeeds(true);
    // Feed 80 is above the machine's 50 and is cut to it, and speed 500 is raised to 1000. The
    // second pair, 2 and 25000, crosses the opposite limits and gives 5 and 20000.
    cutter.SetAutoFeedrate(80);
    cutter.SetAutoSpindlespeed(500);
    o.UpdateSpeeds();
    EXPECT_DOUBLE_EQ(o.GetFeedrate(), 50);
    EXPECT_EQ(o.GetSpindlespeed(), 1000);
    cutter.SetAutoFeedrate(2);
    cutter.SetAutoSpindlespeed(25000);
    o.UpdateSpeeds();
    EXPECT_DOUBLE_EQ(o.GetFeedrate(), 5);
    EXPECT_EQ(o.GetSpindlespeed(), 20000);

    cutter.SetUseAutoSpeeds(false);
    // Without automatic speeds the spindle takes the machine's default of 8000, lowered to the
    // cutter's maximum but never below the machine's 1000. So 30000 gives 8000, 5000 gives 5000,
    // and 500 gives 1000.
    struct { int cutterMaximum; int expected; } rule[] = {{30000, 8000}, {500, 1000}, {5000, 5000}};
    for (const auto& r : rule) {
        cutter.SetMaximumSpindlespeed(r.cutterMaximum);
        o.UpdateSpeeds();
        EXPECT_DOUBLE_EQ(o.GetFeedrate(), 10);
        EXPECT_EQ(o.GetSpindlespeed(), r.expected) << r.cutterMaximum;
    }

    Cutter automatic;
    automatic.SetUseAutoSpeeds(true);
    automatic.SetAutoFeedrate(300);
    automatic.SetAutoSpindlespeed(90000);
    o.SetCutter(&automatic);
    // Both values are far above the machine's 50 and 20000 and still arrive unchanged; limiting
    // them is left to UpdateSpeeds, and validation reports what the machine cannot do.
    EXPECT_DOUBLE_EQ(o.GetFeedrate(), 300);
    EXPECT_EQ(o.GetSpindlespeed(), 90000);
    o.SetSaved(true);
    // Setting the cutter the operation already has succeeds but is no change.
    EXPECT_TRUE(o.SetCutter(&automatic));
    EXPECT_FALSE(o.IsModified());
    // The automatic cutter is a local variable and ends with this test, while the operation lives
    // on in the fixture's project. It must be given back a cutter that outlives it.
    o.SetCutter(&cutter);
}

// The cutter is passed as an argument, so the shapes can be varied without touching the
// operation's own cutter.
TEST_F(OperationTest, CornerRadiusByCutterShape)
{
    Operation& o = *op();
    Cutter c;
    // For a tip wider than the cutter the result is the height of the tip's arc at the cutter's
    // edge: tip 10 has radius 5, the cutter radius 3, so 5 - sqrt(25 - 9) = 1. At tip 6 the same
    // formula gives 3 - 0 = 3. Tip 2 is narrower than the cutter, where the root would be
    // negative, and gives 2.
    struct { int type; double diameter, tip, expected; } cases[] = {
        {CutterType_Flat, 6, 0, 0},
        {CutterType_Ball, 6, 0, 3},
        {CutterType_BallFlatTip, 6, 2, 2},
        {CutterType_BallFlatTip, 6, 6, 3},
        {CutterType_BallFlatTip, 6, 10, 5 - std::sqrt(25.0 - 9.0)},
        {CutterType_Conic, 6, 0, 0},
    };
    for (const auto& k : cases) {
        c.SetShape(k.type, k.diameter, k.tip, 45);
        EXPECT_NEAR(o.GetCutterCornerRadius(&c), k.expected, 1e-12) << k.type << " " << k.tip;
    }
}

// An operation can have one predecessor only, so a copied link would take the successor away from
// the original. The copy therefore starts unlinked and the original keeps its link.
TEST_F(OperationTest, CopyKeepsStepsButNeverTheSuccessor)
{
    part()->AddOperation3D(&cutter);
    Operation& a = *op(0);
    Operation& b = *op(1);
    a.SetStrategy(9);
    a.SetTiltAngle(12);
    a.SetPrecision(0.5, 0.4, 2);
    a.GetNCSteps()->GetPreStep()->UserDefined = "M8";
    a.GetNCSteps()->GetPostStep()->ZMovement = 4;
    ASSERT_TRUE(a.SetChainOperation(&b, true));
    Operation* copy = part()->AddOperation3D(&cutter);
    // A new operation is modified anyway; saving it first makes the check below prove that the
    // copy marks it.
    copy->SetSaved(true);
    copy->CopyFrom(a);
    EXPECT_EQ(copy->GetName(), a.GetName());
    EXPECT_EQ(copy->GetStrategy(), 9);
    EXPECT_DOUBLE_EQ(copy->GetTiltAngle(), 12);
    EXPECT_EQ(copy->GetToolpathSubSamplingFactor(), 2);
    EXPECT_DOUBLE_EQ(copy->GetPrecision(), a.GetPrecision());
    // The NC steps belong to the operation through an object of their own, so their contents need
    // copying as well as the plain settings.
    EXPECT_EQ(copy->GetNCSteps()->GetPreStep()->UserDefined, "M8");
    EXPECT_DOUBLE_EQ(copy->GetNCSteps()->GetPostStep()->ZMovement, 4);
    EXPECT_EQ(copy->GetChainOperation(), nullptr);
    EXPECT_TRUE(copy->IsModified());
    EXPECT_EQ(a.GetChainOperation(), &b);
}

// --- segment and grid ranges

TEST_F(OperationTest, CustomSegmentSnapsToThePartWithinHalfAHundredth)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    Operation& o = *op();
    // The segment's edge is 0.004 outside the part, less than half a hundredth, and is set onto
    // the part's edge at 0. The 0.006 of the next call is beyond that and stays as given.
    o.SetSegmentValues(1, -0.004, 0, 0, 50, 40, 20, 0, 360);
    EXPECT_DOUBLE_EQ(o.GetSegment().minX, 0.0);
    o.SetSegmentValues(1, -0.006, 0, 0, 50, 40, 20, 0, 360);
    EXPECT_DOUBLE_EQ(o.GetSegment().minX, -0.006);
    EXPECT_EQ(o.GetSegmentMethod(), 1);

    o.SetSaved(true);
    // The two calls differ only in the last argument. With false the segment counts as unchanged
    // and nothing happens; with true the call takes effect and drops the Z grid and toolpath.
    EXPECT_FALSE(o.SetSegment(4, nullptr, false));
    EXPECT_FALSE(o.IsModified());
    const Calculated calculated(o);
    EXPECT_TRUE(o.SetSegment(4, nullptr, true));
    EXPECT_TRUE(calculated.zGrid());
    EXPECT_TRUE(calculated.toolpath());

    // A segment with its own limits must survive the reset to the part: maxX stays 2 and the
    // operation stays saved.
    o.SetSegmentValues(3, 1, 1, 1, 2, 2, 2, 0, 360);
    o.SetSaved(true);
    o.ResetSegmentToPart();
    EXPECT_FALSE(o.IsModified());
    EXPECT_DOUBLE_EQ(o.GetSegment().maxX, 2.0);

    // Method 0 takes its limits from the part and ignores the numbers passed, so the zeros become
    // the box of 100 by 40.
    o.SetSegmentValues(0, 0, 0, 0, 0, 0, 0, 0, 360);
    EXPECT_DOUBLE_EQ(o.GetSegment().maxX, 100.0);
    EXPECT_DOUBLE_EQ(o.GetSegment().maxY, 40.0);
}

TEST_F(OperationTest, CutterGridCoversTheCutterInGridCells)
{
    Operation& o = *op();
    o.SetStrategy(2);
    EXPECT_NEAR(o.GetGridDistanceX(), 6.0 / 9, 1e-12);
    EXPECT_NEAR(o.GetGridDistanceY(), 6.0 / 9, 1e-12);
    int columns, rows;
    // The 6 mm cutter at a spacing of 6/9 covers exactly 9 cells. An odd count leaves one cell in
    // the middle for the cutter's axis.
    o.GetCutterGridSize(&columns, &rows);
    EXPECT_EQ(columns, 9);
    EXPECT_EQ(rows, 9);

    // A shaft 1.5 spacings wider: 1 cell, raised to an even 2.
    cutter.SetMultipleDiameter(true);
    // The shaft is 7 mm wide. With the 2 extra cells the grid grows from 9 to 11; adding an even
    // number keeps the count odd and the axis on a cell.
    cutter.SetShaftDiameter(6.0 + 1.5 * 6.0 / 9);
    o.GetCutterGridSize(&columns, &rows);
    EXPECT_EQ(columns, 11);
    EXPECT_EQ(rows, 11);
}

TEST_F(OperationTest, GridSpacingFollowsTheStrategy)
{
    Operation& o = *op();
    o.SetPrecision(0.5, 1.0, 1);
    // Step 0.5 lies along the lines and distance 1.0 between them. Codes 0 and 12 run their lines
    // along X, codes 1 and 15 along Y, so the two spacings trade places before they are fitted to
    // the cutter.
    struct { int code; double dx, dy; } cases[] = {{0, 0.5, 1.0}, {1, 1.0, 0.5}, {12, 0.5, 1.0}, {15, 1.0, 0.5}};
    for (const auto& c : cases) {
        o.SetStrategy(c.code);
        EXPECT_NEAR(o.GetGridDistanceX(), o.FitDistanceToCutter(c.dx), 1e-12) << c.code;
        EXPECT_NEAR(o.GetGridDistanceY(), o.FitDistanceToCutter(c.dy), 1e-12) << c.code;
    }
    // The circular strategy takes its Z grid spacing straight from the precision, without fitting;
    // the waterline strategy below uses the fitted precision.
    o.SetStrategy(14);
    EXPECT_DOUBLE_EQ(o.GetZGridDistanceX(), o.GetPrecision());
    o.SetStrategy(5);
    EXPECT_DOUBLE_EQ(o.GetGridDistanceY(), o.FitDistanceToCutter(o.GetPrecision()));
}

TEST_F(OperationTest, ZGridCoversSegmentAndBorders)
{
    LoadBox(0, 0, 0, 20, 10, 5);
    Operation& o = *op();
    o.SetStrategy(2);
    o.SetPrecision(1, 1, 1);
    // The fitted spacing of a 6 mm cutter for 1 mm is 6/7.
    const double d = 6.0 / 7;
    int c, r;
    o.GetZGridDimensions(&c, &r, false);
    // 20 / 0.857 is 23.3, so 23 whole cells and one more for the closing grid line: 24 columns. In
    // Y, 11.7 gives 12 rows.
    EXPECT_EQ(c, static_cast<int>(20 / d) + 1);
    EXPECT_EQ(r, static_cast<int>(10 / d) + 1);
    int mx, my, px, py;
    o.GetAmbientCells(&mx, &my, &px, &py, false);
    // Cutter 7 x 7 cells: a = 4; border 3 mm on each side.
    EXPECT_EQ(mx, 4 + static_cast<int>(std::ceil(3 / d + 0.5)));
    // Reaches from the segment's start to the far border, less the 24 columns already counted: 4 -
    // 24 + floor(26.83 + 1.5) = 8. On the near side 4 + ceil(3.5 + 0.5) is 8 as well.
    EXPECT_EQ(px, 4 - c + static_cast<int>(std::floor((3 + 20) / d + 1.5)));
    int columns, rows;
    o.GetZGridSize(&columns, &rows, false);
    EXPECT_EQ(columns, c + mx + px);
    EXPECT_EQ(rows, r + my + py);
    // Sizing the grid also stores the column count, so this getter has to be asked after
    // GetZGridSize.
    EXPECT_EQ(o.GetRememberedZGridColumns(), columns);
    int tc, tr;
    o.GetToolCentreGridSize(&tc, &tr);
    // The tool's centre cannot use the outer 4 cells on either side, which hold only the cutter's
    // reach. Of 24 + 8 + 8 = 40 columns, 32 remain.
    EXPECT_EQ(tc, mx + px + c - 8);
    EXPECT_EQ(tr, my + py + r - 8);
}

TEST_F(OperationTest, OutlinesAsText)
{
    Operation& o = *op();
    EXPECT_EQ(o.GetFirstOutlineText(), "END");
    // Outlines need a freeform segment to go into, so one is set before any text is given.
    FreeformSegment record;
    record.SetFreeform(true);
    o.SetSegment(2, &record, false);
    ASSERT_TRUE(o.HasFreeformSegment());
    // A point counts once its closing bar is read. The second point has none, so the outline holds
    // a single point.
    o.SetFirstOutlineText("1;2|3.5;4");
    ASSERT_EQ(o.GetSegment().GetNumPolygons(), 1);
    EXPECT_EQ(o.GetSegment().GetPolygon(0)->GetCount(), 1);
    // Starts over with this outline and drops the earlier one, while AddOutlineText appends. The
    // END text adds no polygon, so two remain.
    o.SetFirstOutlineText("0;0|10;0|10;5|");
    o.AddOutlineText("2;1|3;1|3;2|");
    o.AddOutlineText("END");
    ASSERT_EQ(o.GetSegment().GetNumPolygons(), 2);
    // Reading works like a cursor: the first call starts at the first outline, each further call
    // moves on, and END tells that none is left. Coordinates are written with two decimals.
    EXPECT_EQ(o.GetFirstOutlineText(), "0.00;0.00|10.00;0.00|10.00;5.00|");
    EXPECT_EQ(o.GetNextOutlineText(), "2.00;1.00|3.00;1.00|3.00;2.00|");
    EXPECT_EQ(o.GetNextOutlineText(), "END");
    // The segment's limits follow the outlines, here the 10 of the first one.
    EXPECT_DOUBLE_EQ(o.GetSegment().maxX, 10.0);
}

TEST_F(OperationTest, RotaryAngleStepWithoutRadiusUsesFifty)
{
    Operation& o = *op();
    o.SetStrategy(4);
    const double b = o.GetPrecision();
    // The angle step is the one whose chord at radius 50 is as long as the precision, rounded so
    // that whole steps fill the turn. With 6/9 this gives 471.2, so 472 steps of about 0.763
    // degrees.
    const int n = static_cast<int>(2 * M_PI / (2 * std::atan(b * 0.5 / 50))) + 1;
    EXPECT_DOUBLE_EQ(o.GetRotaryAngleStep(), 360.0 / n);
    EXPECT_EQ(o.GetNumberOfRotarySteps(), n);
}

TEST_F(OperationTest, CornerRuleAndStrategyCentre)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    Operation& o = *op();
    o.SetSegmentValues(3, 10, 10, 0, 30, 30, 20, 0, 360);
    o.SetStrategy(12);
    // The centre lies exactly on the corner of the segment and still counts as inside. At 30.001
    // it is outside, and then the corners have to be machined.
    o.SetStrategyCentre(2, 30, 30);
    EXPECT_FALSE(o.MustMachineCorners());
    o.SetStrategyCentre(2, 30.001, 30);
    EXPECT_TRUE(o.MustMachineCorners());
    // Method 0 places the centre in the middle of the part, whatever numbers are passed. X = 50 is
    // outside the segment, which ends at 30.
    o.SetStrategyCentre(0, 0, 0);
    EXPECT_DOUBLE_EQ(o.GetStrategyCentreX(), 50);
    EXPECT_TRUE(o.MustMachineCorners());
    // Method 1 goes by the segment instead, whose middle in Y is (10 + 30) / 2 = 20, and so never
    // leaves it.
    o.SetStrategyCentre(1, 0, 0);
    EXPECT_DOUBLE_EQ(o.GetStrategyCentreY(), 20);
    EXPECT_FALSE(o.MustMachineCorners());
}

// --- heights

TEST_F(OperationTest, LowestToolZAmbientLevelAndSafeHeight)
{
    LoadBox(0, 0, 0, 100, 40, 20);
    cutter.SetShape(CutterType_Ball, 6, 0, 45);
    Operation& o = *op();
    // The part's bottom at 0 less the ball's radius of 3. With a skin of 0.5 taken into account
    // the tool stays that much higher, at -2.5.
    EXPECT_DOUBLE_EQ(o.GetLowestToolZ(false), -3.0);
    o.SetRoughingSkin(0.5);
    EXPECT_DOUBLE_EQ(o.GetLowestToolZ(true), -2.5);
    EXPECT_DOUBLE_EQ(o.GetAmbientLevel(), -3.0);
    // A custom level below the lowest tool height is raised to it, so -10 gives -3. The 4 set next
    // lies above it and is used as given.
    part()->SetAmbientLevel(2, -10);
    EXPECT_DOUBLE_EQ(o.GetAmbientLevel(), -3.0);
    part()->SetAmbientLevel(2, 4);
    EXPECT_DOUBLE_EQ(o.GetAmbientLevel(), 4.0);
    part()->SetAmbientLevel(1, 0);
    EXPECT_DOUBLE_EQ(o.GetAmbientLevel(), 20.0);

    EXPECT_DOUBLE_EQ(o.GetSegmentTopZ(), 20.0);
    // The safe height is the free movement height of 5 above the higher of the tool's highest
    // centre and the segment's top. 22 gives 27; with 0 the top at 20 decides and gives 25.
    o.SetHighestToolCentreZ(22);
    EXPECT_DOUBLE_EQ(o.GetSafeHeight(), 27.0);
    o.SetHighestToolCentreZ(0);
    EXPECT_DOUBLE_EQ(o.GetSafeHeight(), 25.0);
    EXPECT_DOUBLE_EQ(o.GetTiltClearance(false), 0.0);
}

TEST_F(OperationTest, BorderKindsAndPolarSwitch)
{
    Operation& o = *op();
    // Zero must match exactly, so a border of 0.00005 already counts as custom. The cutter's
    // radius is matched with a tolerance, which is why 3.00005 is still recognised.
    EXPECT_EQ(o.GetBorderSizeKind(0.0), 0);
    EXPECT_EQ(o.GetBorderSizeKind(0.00005), 3);
    EXPECT_EQ(o.GetBorderSizeKind(3.00005), 1);
    EXPECT_EQ(o.GetBorderSizeKind(-3.0), 2);

    o.SetStrategy(1);
    o.SwitchPolarToCrosswise();
    // Switching touches the radial and circular strategies only; the parallel one keeps its code.
    EXPECT_EQ(o.GetStrategy(), 1);
    o.SetStrategy(13);
    o.SwitchPolarToCrosswise();
    EXPECT_EQ(o.GetStrategy(), 4);
    // The switch is temporary: the code 13 it replaced is remembered, and restoring returns it and
    // sets it again.
    EXPECT_EQ(o.RestoreStrategy(), 13);
    EXPECT_EQ(o.GetStrategy(), 13);

    int gridEnd, interEnd, strategyEnd;
    o.SetStrategy(9);
    // The three values are the percentages at which each stage ends, so they must not decrease.
    o.GetProgressPlan(&gridEnd, &interEnd, &strategyEnd);
    EXPECT_EQ(gridEnd, 5);
    EXPECT_EQ(interEnd, 30);
    EXPECT_EQ(strategyEnd, 90);
}

// --- chains

TEST_F(OperationTest, ChainsAcrossParts)
{
    project->AddPart(&machine, &cutter);
    part()->AddOperation3D(&cutter);
    Operation* a = op(0);
    Operation* b = static_cast<Operation*>(project->GetPart(0)->GetOperation(0));
    Operation* c = op(1);
    // A -> B -> C, B in another part.
    ASSERT_TRUE(a->SetChainOperation(b, true));
    ASSERT_TRUE(b->SetChainOperation(c, true));
    for (Operation_Base* member : {static_cast<Operation_Base*>(a), static_cast<Operation_Base*>(b),
                                   static_cast<Operation_Base*>(c)})
        EXPECT_EQ(project->GetChainStart(member), a);
    EXPECT_EQ(project->FindOperationLinkingTo(a), nullptr);
    EXPECT_EQ(project->FindOperationLinkingTo(c), b);
    Operation* loose = part()->AddOperation3D(&cutter);
    // An operation without a link in either direction has no chain start, not itself as start.
    EXPECT_EQ(project->GetChainStart(loose), nullptr);

    // A second link to C takes it away from B.
    loose->SetSaved(true);
    // The returned false does not mean a refusal: the checks below find the link to C in place,
    // B's link gone, and the operation not marked as modified.
    EXPECT_FALSE(loose->SetChainOperation(c, false));
    EXPECT_EQ(b->GetChainOperation(), nullptr);
    EXPECT_EQ(loose->GetChainOperation(), c);
    EXPECT_FALSE(loose->IsModified());

    // Taking B out of A -> B -> C links A to C.
    loose->ResetChain(false, true);
    // Restores A -> B -> C, so that B has a neighbour on both sides when it is removed.
    b->SetChainOperation(c, true);
    b->RemoveFromChain();
    EXPECT_EQ(a->GetChainOperation(), c);
    EXPECT_EQ(b->GetChainOperation(), nullptr);
    EXPECT_EQ(project->FindOperationLinkingTo(b), nullptr);
    // C is the last member, so there is nothing to link on to and A ends without a successor.
    c->RemoveFromChain();
    EXPECT_EQ(a->GetChainOperation(), nullptr);
}

// An operation of another kind inside a chain.
class OtherKindOperation : public Operation_Base {
public:
    // Fills the abstract interface with harmless answers, so that a chain can hold a member that
    // is not an Operation.
    OtherKindOperation(Part* part, Cutter* cutter) : Operation_Base(OperationKind_2D, "contour", part, cutter) {}
    std::string GetValidationMessage(int) const override { return {}; }
    int Validate() override { return 0; }
    void SetFreeMovementHeight(double) override { ++calls; }
    double GetFreeMovementHeight() const override { return 0; }
    std::int64_t GetMovementCount() const override { return 0; }
    Toolpath23D_Base* GetMovementList() const override { return nullptr; }
    bool HasInput() const override { return true; }
    void SetPlungeRate(int) override { ++calls; }
    // The comma counts the call first and then returns true, so a caller sees a successful setter.
    bool SetFeedrateAndSpindlespeed(double, int) override { return ++calls, true; }
    void InvalidateGrids() override {}
    void SetUseRoughingLayers(bool) override { ++calls; }
    void SetRoughingLayer(int, double) override { ++calls; }
    void GetSegmentRelativeToPart(double*, double*, double*, double*) override {}
    // Raised by the setters a chain update could wrongly send here; it must still be 0 afterwards.
    int calls = 0;
};

TEST_F(OperationTest, ApplyChangesToChainCopiesTheChangedGroupsToTheOtherOperations)
{
    Part& p = *part();
    p.AddOperation3D(&cutter);
    p.AddOperation3D(&cutter);
    Operation* a = op(0);
    Operation* b = op(1);
    Operation* c = op(2);
    // A local object linked into the chain by address. It has to leave the chain before the test
    // ends, or an operation would point to an object that is gone.
    OtherKindOperation other(&p, &cutter);
    a->SetChainOperation(b, true);
    b->SetChainOperation(&other, true);
    other.SetChainOperation(c, true);

    Cutter& ball = otherCutter;
    ball.SetShape(CutterType_Ball, 4, 0, 45);
    // From here on the mask holds just the groups this test changes, and these are what gets
    // copied.
    b->ClearChangeMask();
    b->SetCutter(&ball);
    b->SetStrategy(7);
    // Machine corners only exist for the spiral, which the strategy copy
    // made first, so the order of the copies matters.
    b->SetStrategyMachineCorners(true);
    b->SetFreeMovementHeight(9);
    b->SetFeedrateAndSpindlespeed(33, 3333);
    // B's start rate is not changed after its mask was cleared, so A and C have to keep their 77
    // instead of receiving B's value.
    c->SetStartRate(77);
    a->SetStartRate(77);
    b->ApplyChangesToChain();
    EXPECT_EQ(b->GetChangeMask(), 0u);
    // A comes before B in the chain, and C after it behind the foreign operation. The copy must
    // therefore run in both directions and pass over a member it cannot change.
    for (Operation* member : {a, c}) {
        EXPECT_EQ(member->GetCutter(), &ball);
        EXPECT_EQ(member->GetStrategy(), 7);
        EXPECT_TRUE(member->GetStrategyMachineCorners());
        EXPECT_DOUBLE_EQ(member->GetFreeMovementHeight(), 9);
        EXPECT_DOUBLE_EQ(member->GetFeedrate(), 33);
        EXPECT_EQ(member->GetStartRate(), 77);
        // Only the source's mask is cleared; the receivers keep theirs.
        EXPECT_NE(member->GetChangeMask(), 0u);
    }
    // The operation of another kind receives none of these setters.
    EXPECT_EQ(other.calls, 0);
    EXPECT_EQ(other.GetCutter(), &cutter);
    other.RemoveFromChain();
    a->ResetChain(false, false);
    b->ResetChain(false, false);

    // In no chain: nothing is copied and the mask is cleared.
    a->SetStartRate(11);
    a->ApplyChangesToChain();
    EXPECT_EQ(a->GetChangeMask(), 0u);
    EXPECT_EQ(c->GetStartRate(), 77);
    // The operations observe the local cutter: they go first.
    project.reset();
}

// --- validation

TEST_F(OperationTest, ValidationCodesInOrderWithTheirTexts)
{
    // One way to make a valid operation invalid, with the code expected from validation and the
    // number of the text its message starts with.
    struct ValidationCase {
        const char* label;
        std::function<void(Operation&, Cutter&, MillingMachine&)> make;
        int code;
        unsigned text;
    };
    const std::vector<ValidationCase> cases = {
        {"empty name beats everything",
         [](Operation& o, Cutter&, MillingMachine&) {
             // Breaks several rules at once; the code 1 shows that the name is checked before the
             // others.
             o.SetName("");
             o.SetPrecisionValue(-1);
             o.SetWaterlineDistance(0);
             o.SetFeedrateAndSpindlespeed(0, 0);
         },
         1, 331},
        {"precision above the diameter", [](Operation& o, Cutter&, MillingMachine&) { o.SetPrecisionValue(6.01); },
         21, 722},
        {"waterline distance", [](Operation& o, Cutter&, MillingMachine&) { o.SetWaterlineDistance(0); }, 24, 746},
        {"feed 0", [](Operation& o, Cutter&, MillingMachine&) { o.SetFeedrateAndSpindlespeed(0, 1000); }, 5, 337},
        {"spindle 0", [](Operation& o, Cutter&, MillingMachine&) { o.SetFeedrateAndSpindlespeed(10, 0); }, 6, 338},
        {"feed above the machine", [](Operation& o, Cutter&, MillingMachine&) { o.SetFeedrateAndSpindlespeed(100, 1000); },
         7, 334},
        {"cutter slower than the machine",
         [](Operation& o, Cutter& c, MillingMachine& m) {
             // No spindle speed suits both, as the cutter ends at 1500 and the machine begins at
             // 2000. The speed of 100 is also below the machine's range, so code 10 has to be
             // checked before code 8.
             m.SetSpindlespeeds(2000, 3000, 30000);
             c.SetMaximumSpindlespeed(1500);
             o.SetFeedrateAndSpindlespeed(10, 100);
         },
         10, 344},
        {"spindle below the machine",
         [](Operation& o, Cutter&, MillingMachine& m) {
             m.SetSpindlespeeds(2000, 3000, 30000);
             o.SetFeedrateAndSpindlespeed(10, 1000);
         },
         8, 335},
        {"spindle above the cutter",
         [](Operation& o, Cutter& c, MillingMachine&) {
             c.SetMaximumSpindlespeed(5000);
             o.SetFeedrateAndSpindlespeed(10, 6000);
         },
         9, 336},
        {"strategy angle 90", [](Operation& o, Cutter&, MillingMachine&) { o.SetStrategyParallelAngle(90); }, 31,
         152},
        {"segment outside", [](Operation& o, Cutter&, MillingMachine&) { o.SetSegmentValues(3, -0.06, 0, 0, 50, 40, 20, 0, 360); },
         11, 324},
        {"segment reversed", [](Operation& o, Cutter&, MillingMachine&) { o.SetSegmentValues(3, 50, 0, 0, 40, 40, 20, 0, 360); },
         12, 325},
        {"cutter bigger than the segment",
         [](Operation& o, Cutter&, MillingMachine&) {
             o.SetAmbientSize(2, 0, 0, 0, 0);
             o.SetSegmentValues(3, 0, 0, 0, 3, 3, 20, 0, 360);
         },
         14, 343},
        {"roughing layer", [](Operation& o, Cutter&, MillingMachine&) {
             o.SetUseRoughingLayers(true);
             o.SetRoughingLayer(1, 11);
         },
         17, 322},
    };
    for (const ValidationCase& c : cases) {
        // The rows change cutter and machine too, so each gets its own. The project is declared
        // after them and is destroyed first, while the cutter and machine its operations refer to
        // still exist.
        Cutter localCutter;
        MillingMachine localMachine;
        localMachine.SetPostProcessor(&post);
        KxProject local("", "part", "operation", &localMachine, &localCutter, false, nullptr);
        kx::Geometry& mesh = *local.GetGeometry();
        // One slanted facet is enough: its corners span a box of 50 by 40 by 20. The box must be
        // updated afterwards, or the segment would not know these limits.
        mesh.AddFacetByCoordinates(0, 0, 0, 50, 0, 0, 0, 40, 20, 0, 0, 1, true);
        local.GetPart(0)->UpdateBoundingBox(true, true);
        auto& o = *static_cast<Operation*>(local.GetPart(0)->GetOperation(0));
        // The operation has to be valid before the change; only then does the code below come from
        // the change.
        ASSERT_EQ(o.Validate(), 0) << c.label;
        c.make(o, localCutter, localMachine);
        EXPECT_EQ(o.Validate(), c.code) << c.label;
        EXPECT_EQ(o.GetValidationResult(), c.code) << c.label;
        EXPECT_FALSE(o.IsValid()) << c.label;
        const std::string message = o.GetValidationMessage(c.code);
        const std::string text = LoadStr(c.text);
        // Some texts hold places for values, which the message has filled in, so only the
        // beginnings are compared.
        EXPECT_EQ(message.substr(0, 20), text.substr(0, 20)) << c.label;
    }
}

// The radial and circular strategies have the tool-centre grid of their ray
// layout: an operation switched to one of them is valid before it was ever
// calculated, so that it can be calculated at all.
TEST_F(OperationTest, PolarStrategiesValidateBeforeTheirFirstCalculation)
{
    Operation& o = *op();
    LoadBox(0, 0, 0, 50, 40, 20);
    for (int code = Strategy_RadialX; code <= Strategy_CircularY; ++code) {
        o.SetStrategy(code);
        EXPECT_EQ(o.Validate(), 0) << code;
        EXPECT_TRUE(o.IsValid()) << code;
        // Preset to 0, so a call that leaves them unset fails the checks below.
        int columns = 0, rows = 0;
        o.GetToolCentreGridSize(&columns, &rows);
        EXPECT_GT(columns, 0) << code;
        EXPECT_GT(rows, 0) << code;
    }
}

// The radial and circular strategies lay rays on a flat part; on a part that
// turns or tilts (set so by a project file or a script, as the sheet offers
// them only for a flat part) their distances would be written as angles and
// cut through the part: refused by name, whatever else the operation holds.
TEST_F(OperationTest, PolarStrategiesAreRefusedOnAPartThatTurnsOrTilts)
{
    Operation& o = *op();
    LoadBox(-20, -10, -5, 20, 10, 5);
    machine.SetRotationAxis(true, 60.0);
    machine.Set5thAxis(true, 100.0);
    for (int type : {OperationsType_RotationAxis, OperationsType_RotationAnd5thAxis, OperationsType_5thAxis}) {
        part()->SetOperationsType(type);
        for (int code = Strategy_RadialX; code <= Strategy_CircularY; ++code) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(code));
            o.SetStrategy(code);
            EXPECT_EQ(o.Validate(), 34);
            EXPECT_FALSE(o.IsValid());
        }
        // Not compared with 0, since a turning part may object to something else; only the refusal
        // meant for polar strategies must be absent.
        o.SetStrategy(Strategy_ParallelX);
        EXPECT_NE(o.Validate(), 34) << type;
    }
    EXPECT_NE(o.GetValidationMessage(34).find("radial and circular strategies"), std::string::npos);
    // Back on a flat part the strategy is valid again, so the refusal comes from the part's type
    // and nothing of it sticks.
    part()->SetOperationsType(OperationsType_ThreeAxes);
    o.SetStrategy(Strategy_CircularX);
    EXPECT_EQ(o.Validate(), 0);
}

// The contour strategy is not offered to a tilted part: set so by a
// project file or a script it is refused by name, instead of ending in an
// empty toolpath; a part that only turns keeps it.
TEST_F(OperationTest, TheContourIsRefusedOnAPartThatTilts)
{
    Operation& o = *op();
    LoadBox(-20, -10, -5, 20, 10, 5);
    machine.SetRotationAxis(true, 60.0);
    machine.Set5thAxis(true, 100.0);
    o.SetStrategy(Strategy_Contour);
    // The expected code changes as soon as the 5th axis is involved; turning alone is accepted.
    const struct {
        int type;
        int code;
    } cases[] = {
        {OperationsType_ThreeAxes, 0},
        {OperationsType_RotationAxis, 0},
        {OperationsType_RotationAnd5thAxis, 36},
        {OperationsType_5thAxis, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        part()->SetOperationsType(c.type);
        o.SetAmbientSize(0, 0, 0, 0, 0);
        EXPECT_EQ(o.Validate(), c.code);
        EXPECT_EQ(o.IsValid(), c.code == 0);
    }
    o.SetStrategy(Strategy_ParallelX);
    // The part is still of the last type in the table, one that tilts, so this shows that the
    // refusal belongs to the contour and not to the part.
    EXPECT_EQ(o.Validate(), 0);
    EXPECT_NE(o.GetValidationMessage(36).find("contour strategy"), std::string::npos);
}

// A tilted part's heights are measured along the cutter, which stands over
// the part's top only below a quarter turn: a tilt of 90 degrees, or one
// the operation's page does not take, set by a project file or a script,
// is refused by name on a part that tilts, and passes on one that does not.
TEST_F(OperationTest, ATiltOfAQuarterTurnOrOutsideItIsRefusedOnAPartThatTilts)
{
    Operation& o = *op();
    LoadBox(-20, -10, -5, 20, 10, 5);
    machine.SetRotationAxis(true, 60.0);
    machine.Set5thAxis(true, 100.0);
    o.SetStrategy(Strategy_ParallelX);
    // 90 is the first refused angle and 89.99 still passes; a negative tilt is refused as well.
    const struct {
        double tilt;
        bool refused;
    } tilts[] = {{0.0, false}, {35.0, false}, {89.99, false}, {90.0, true}, {120.0, true}, {-5.0, true}};
    for (const int type : {OperationsType_ThreeAxes, OperationsType_RotationAxis, OperationsType_RotationAnd5thAxis,
                           OperationsType_5thAxis}) {
        part()->SetOperationsType(type);
        o.SetAmbientSize(0, 0, 0, 0, 0);
        // Decides which code is expected: a tilt of 120 gives 39 on a part that uses the 5th axis
        // and 0 on one that does not.
        const bool tilts5th = part()->Uses5thAxis();
        for (const auto& t : tilts) {
            SCOPED_TRACE(testing::Message() << "type " << type << " tilt " << t.tilt);
            o.SetTiltAngle(t.tilt);
            EXPECT_EQ(o.Validate(), t.refused && tilts5th ? 39 : 0);
        }
    }
    // The message quotes the operation's current tilt, so it is set again before the text is read.
    o.SetTiltAngle(90.0);
    EXPECT_EQ(o.GetValidationMessage(39),
              "A tilt of 90 degrees cannot be machined: on the 5th axis the part is tilted from 0 up to below 90 "
              "degrees, where the cutter still stands over its top.");
}

// A step or distance finer than the grid can hold over the segment would
// end in a failed allocation after the calculation had taken all memory.
TEST_F(OperationTest, StepsizeAndDistanceBelowWhatTheGridHoldsAreRefused)
{
    Operation& o = *op();
    LoadBox(0, 0, 0, 50, 40, 20);
    // Code 38 stands for the step and 33 for the distance. Very small lengths are shown with six
    // decimals, since two would make 0.00001 look like 0.
    const struct {
        double stepsize, distance;
        int expected;
        const char* shown; // the refused length as the message shows it
    } cases[] = {
        {0.0, 1.0, 38, "(0.00 mm)"},       {1e-300, 1.0, 38, "(0.000000 mm)"}, {-1.0, 1.0, 38, "(-1.00 mm)"},
        {1.0, 0.0, 33, "(0.00 mm)"},       {1.0, 1e-5, 33, "(0.000010 mm)"},   {1e-4, 1e-4, 0, nullptr},
        {1.0, 1.0, 0, nullptr},
    };
    for (const auto& c : cases) {
        // From a plain precision each time: a change below 0.001 is no change.
        ASSERT_TRUE(o.SetPrecision(2.0, 2.0, 1));
        // The setter accepts even zero and negative lengths and returns true; refusing them is
        // left to validation.
        ASSERT_TRUE(o.SetPrecision(c.stepsize, c.distance, 1));
        EXPECT_EQ(o.Validate(), c.expected) << c.stepsize << " " << c.distance;
        if (c.shown) {
            const std::string message = o.GetValidationMessage(c.expected);
            EXPECT_NE(message.find(c.shown), std::string::npos) << message;
            EXPECT_NE(message.find(c.expected == 38 ? "stepsize" : "distance"), std::string::npos) << message;
        }
    }
    // The factor divides the grid spacing: it raises the smallest step.
    ASSERT_TRUE(o.SetPrecision(1e-4, 1e-4, 4));
    // The same lengths pass with factor 1 in the table above. Factor 4 turns 0.0001 into a spacing
    // of 0.000025, too fine for the grid.
    EXPECT_EQ(o.Validate(), 38);
}

TEST_F(OperationTest, ValidationEdgesAndTexts)
{
    Operation& o = *op();
    // Without geometry the operation reports 25 but counts as valid.
    EXPECT_EQ(o.Validate(), 25);
    // Code 25 is the one result besides 0 seen here that leaves the operation valid, so code must
    // ask IsValid and not compare the result with 0.
    EXPECT_TRUE(o.IsValid());
    EXPECT_EQ(o.GetValidationMessage(25), LoadStr(356));

    LoadBox(0, 0, 0, 50, 40, 20);
    // The limits themselves pass: a precision equal to the diameter, an angle of 89.9, and a
    // segment up to 0.05 outside the part. The validation table has the refused neighbours 6.01,
    // 90 and 0.06.
    o.SetPrecisionValue(6.0);
    EXPECT_EQ(o.Validate(), 0);
    o.SetStrategyParallelAngle(89.9);
    EXPECT_EQ(o.Validate(), 0);
    o.SetSegmentValues(3, -0.05, -0.05, 0, 50.05, 40, 20.05, 0, 360);
    EXPECT_EQ(o.Validate(), 0);

    // A postprocessor that writes neither feed nor speed lets 0 pass.
    post.SetFeedrateSettings(false, false, "F", "", 1, 0, 1, 0, 0, 0);
    post.SetSpindlespeedSettings(false, "S", "", 1, 0, 1, 0);
    // Zero is an error only for values that are written out, so with both outputs off it is
    // accepted.
    o.SetFeedrateAndSpindlespeed(0, 0);
    EXPECT_EQ(o.Validate(), 0);

    // A skin of minus the radius, reached through a smaller cutter, leaves
    // the cutter no width: no grid can be laid, so this is reported before
    // the grids are sized.
    o.SetRoughingSkin(-2.9);
    // The skin of -2.9 is allowed for a radius of 3. The smaller cutter has a radius of exactly
    // 2.9, which leaves a width of 0 without the skin's setter being called again.
    cutter.SetShape(CutterType_Flat, 5.8, 0, 45);
    o.SetPrecisionValue(0.5);
    EXPECT_EQ(o.Validate(), 20);
    EXPECT_EQ(o.GetValidationMessage(20),
              "With a negative skin the absolute skin value \nmust be less than half the radius of the cutter, "
              "\nwhich is 0.5 x 5.80 mm .");
    EXPECT_NE(o.GetValidationMessage(21).find("Diameter of cutter is 5.80 mm."), std::string::npos);
    // A code without a text gives an empty message.
    EXPECT_EQ(o.GetValidationMessage(15), "");
    EXPECT_EQ(o.GetValidationMessage(35), "");

    // The cached result stays until a setter changes something.
    o.SetSkipAmbient(1);
    // -1 tells that the operation has to be validated again.
    EXPECT_EQ(o.GetValidationResult(), -1);
}

// The machine's feed range in the message of a feed it cannot take is told
// as the sheets show feeds: in the postprocessor's unit, or in inch per its
// time unit when the session shows inch (as a wizard's calculation tells it).
TEST_F(OperationTest, TheFeedRangeMessageFollowsTheDisplayUnit)
{
    post.SetFeedrateSettings(true, false, "F", "", 1, 0, 1, 0, 0, 1); // mm/min, whole numbers
    // The limits are chosen to be round in both units: 254 mm is 10 inch and 2540 mm is 100 inch.
    machine.SetFeedrates(254.0, 1000.0, 2540.0);
    Operation& o = *op();
    LoadBox(0, 0, 0, 50, 40, 20);
    // 3000 is above the highest feed. The spindle speed is passed back unchanged so that the feed
    // is the only thing wrong.
    o.SetFeedrateAndSpindlespeed(3000.0, o.GetSpindlespeed());
    ASSERT_EQ(o.Validate(), 7);
    Preferences prefs("/nonexistent/");
    // The preferences are a global pointer. The old one is kept and put back at the end, because
    // the local object does not outlive this test.
    Preferences* before = ThePreferences();
    SetThePreferences(&prefs);
    for (const bool inch : {false, true}) {
        // No new validation is needed after the switch, as the unit is looked up when the message
        // is put together.
        prefs.SetUnit(inch);
        EXPECT_EQ(o.GetValidationMessage(7),
                  FormatText(LoadStr(334), {inch ? "10.00" : "254", inch ? "100.00" : "2540"}));
    }
    SetThePreferences(before);
}

} // namespace
} // namespace kx
