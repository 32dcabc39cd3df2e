// The lengths and feed rates of the tool dialogs in inch (those of the
// operation sheet: OperationSheetStateTest): each shows inch, and a value
// the user leaves alone is written back bit for bit, however the unit and
// its decimals rounded what was shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/tools/CutterSettings.h"
#include "dialogs/tools/MachineSettings.h"
#include "model/Cutter.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"
#include "InchRoundTrip.h"

namespace {

using namespace kx;
using kxtest::Control;
using kxtest::ExpectShownAndUntouched;
using kxtest::kInch;

TEST(InchRoundTrip, CutterSettings)
{
    Preferences prefs("/nonexistent/");
    prefs.SetUnit(true);
    Cutter cutter;
    cutter.SetShape(CutterType_ConicBallTip, 10.0, 2.0000003, 29.999999);
    cutter.SetCuttingLength(25.0000001);
    cutter.SetFreeLength(40.1234567);
    cutter.SetMultipleDiameter(true);
    cutter.SetShaftDiameter(12.7);
    cutter.SetFluteLength(31.4159265);
    cutter.SetSlopeAngle(7.777777);
    const CutterSettingsValues shown = CutterSettingsFrom(cutter, "file", prefs);
    const std::vector<Control> controls = {
        {"cutting diameter", shown.cuttingDiameter, cutter.GetDiameter(), kInch, [&] { return cutter.GetDiameter(); }},
        {"tip diameter", shown.tipDiameter, cutter.GetTipDiameter(), kInch, [&] { return cutter.GetTipDiameter(); }},
        {"cutting length", shown.cuttingLength, cutter.GetCuttingLength(), kInch,
         [&] { return cutter.GetCuttingLength(); }},
        {"free length", shown.freeLength, cutter.GetFreeLength(), kInch, [&] { return cutter.GetFreeLength(); }},
        {"shaft diameter", shown.shaftDiameter, cutter.GetShaftDiameter(), kInch,
         [&] { return cutter.GetShaftDiameter(); }},
        {"flute length", shown.fluteLength, cutter.GetFluteLength(), kInch, [&] { return cutter.GetFluteLength(); }},
        {"tip angle", shown.tipAngle, cutter.GetAngle(), 1.0, [&] { return cutter.GetAngle(); }},
        {"slope angle", shown.slopeAngle, cutter.GetSlopeAngle(), 1.0, [&] { return cutter.GetSlopeAngle(); }},
    };
    WriteCutterSettings(shown, shown, prefs.GetUnitFactor(), cutter);
    ExpectShownAndUntouched(controls);
    // A value typed is taken as typed.
    CutterSettingsValues typed = shown;
    typed.cuttingDiameter = "0.5";
    WriteCutterSettings(typed, shown, prefs.GetUnitFactor(), cutter);
    EXPECT_DOUBLE_EQ(cutter.GetDiameter(), 12.7);
}

TEST(InchRoundTrip, MachineSettings)
{
    Preferences prefs("/nonexistent/");
    prefs.SetUnit(true);
    PostProcessor post;
    MillingMachine machine;
    machine.SetPostProcessor(&post);
    machine.SetWorkingArea(300.0000001, 200.123, 99.9999);
    machine.SetColletDiameter(6.35);
    machine.SetFeedrates(10.123456, 1000.0, 3333.3333);
    machine.SetRotationAxis(true, 50.0000002);
    machine.Set5thAxis(true, 12.3456789);
    const MachineSettingsValues shown = MachineSettingsFrom(machine, "mill", "Post", prefs);
    EXPECT_EQ(FeedUnitText(post, true).substr(0, 5), "inch/");
    const FeedUnit feed = FeedUnitOf(&post, true);
    const std::vector<Control> controls = {
        {"area X", shown.areaX, machine.GetWorkingAreaXSize(), kInch, [&] { return machine.GetWorkingAreaXSize(); }},
        {"area Y", shown.areaY, machine.GetWorkingAreaYSize(), kInch, [&] { return machine.GetWorkingAreaYSize(); }},
        {"area Z", shown.areaZ, machine.GetWorkingAreaZSize(), kInch, [&] { return machine.GetWorkingAreaZSize(); }},
        {"collet", shown.collet, machine.GetColletDiameter(), kInch, [&] { return machine.GetColletDiameter(); }},
        {"minimum feed", shown.feedMinimum, machine.GetMinimumFeedrate(), feed.factor,
         [&] { return machine.GetMinimumFeedrate(); }},
        {"default feed", shown.feedDefault, machine.GetDefaultFeedrate(), feed.factor,
         [&] { return machine.GetDefaultFeedrate(); }},
        {"maximum feed", shown.feedMaximum, machine.GetMaximumFeedrate(), feed.factor,
         [&] { return machine.GetMaximumFeedrate(); }},
        {"table distance", shown.tableDistance, machine.GetAxisCentreLevel(), kInch,
         [&] { return machine.GetAxisCentreLevel(); }},
        {"axis distance", shown.axisDistance, machine.GetDist5thTo4thAxis(), kInch,
         [&] { return machine.GetDist5thTo4thAxis(); }},
    };
    WriteMachineSettings(shown, shown, &post, prefs.GetUnitFactor(), true, machine);
    ExpectShownAndUntouched(controls);
    EXPECT_NEAR(feed.factor * 25.4, 1.0, 1e-12) << "a metric feed unit is shown in inch";
}

} // namespace
