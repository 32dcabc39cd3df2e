// The machine settings without a window: checks in their order with the
// field each blames, the feed unit texts and the write-back.
#include <gtest/gtest.h>

#include <functional>

#include "dialogs/tools/MachineSettings.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace {

using namespace kx;

// A baseline that passes CheckMachineSettings, so a test changes one value and knows what caused
// the refusal. Table distance 0 and axis distance -5 are out of range on purpose: they count only
// once the rotation axis or the fifth axis is switched on.
MachineSettingsValues Sound()
{
    MachineSettingsValues v;
    v.name = "Mill";
    v.fileName = "mill";
    v.postProcessor = "Post";
    v.areaX = "400";
    v.areaY = "300";
    v.areaZ = "100";
    v.collet = "10";
    v.feedMinimum = "10";
    v.feedDefault = "50";
    v.feedMaximum = "100";
    v.spindleMinimum = "1000";
    v.spindleDefault = "10000";
    v.spindleMaximum = "20000";
    v.tools = "1";
    v.correction = "1.00";
    v.tableDistance = "0";
    v.axisDistance = "-5";
    return v;
}

// Two cases carry a second fault to pin the order: an empty name is blamed before an empty file
// name, and Y at 0 before Z at -1. Moving a check in CheckMachineSettings changes which field gets
// the blame.
TEST(MachineSettings, ChecksInTheirOrder)
{
    // Message 0 with control 0 stands for values that pass. Several cases share a message and
    // differ only in the control: a default feed of 5 under the minimum of 10 blames the minimum,
    // 200 over the maximum of 100 blames the maximum, and 0 blames the default itself even when
    // the minimum is 0 too.
    const struct {
        const char* what;
        std::function<void(MachineSettingsValues&)> change;
        unsigned message;
        int control;
    } cases[] = {
        {"sound, with the advanced values off and out of range", [](auto&) {}, 0, 0},
        {"no name, no file", [](auto& v) { v.name = "", v.fileName = ""; }, 372, kMachineName},
        {"no file", [](auto& v) { v.fileName = ""; }, 373, kMachineFileName},
        {"a:b", [](auto& v) { v.fileName = "a:b"; }, 374, kMachineFileName},
        {"a?b", [](auto& v) { v.fileName = "a?b"; }, 410, kMachineFileName},
        {"$a", [](auto& v) { v.fileName = "$a"; }, 410, kMachineFileName},
        {"no postprocessor", [](auto& v) { v.postProcessor = ""; }, 377, kMachinePostProcessor},
        {"Y 0", [](auto& v) { v.areaY = "0", v.areaZ = "-1"; }, kStrWorkingAreaNotPositive, kMachineAreaY},
        {"default 5, minimum 10", [](auto& v) { v.feedDefault = "5"; }, 380, kMachineFeedMinimum},
        {"default 200, maximum 100", [](auto& v) { v.feedDefault = "200"; }, 380, kMachineFeedMaximum},
        {"default 0", [](auto& v) { v.feedDefault = "0", v.feedMinimum = "0"; }, 380, kMachineFeedDefault},
        {"minimum below 0", [](auto& v) { v.feedMinimum = "-1"; }, 380, kMachineFeedMinimum},
        {"spindle default 0", [](auto& v) { v.spindleDefault = "0"; }, 381, kMachineSpindleDefault},
        {"spindle above maximum", [](auto& v) { v.spindleDefault = "30000"; }, 381, kMachineSpindleMaximum},
        {"no tools", [](auto& v) { v.tools = "0"; }, 382, kMachineTools},
        {"rotation axis at Z", [](auto& v) { v.rotationAxis = true, v.tableDistance = "100"; }, 387,
         kMachineAdvancedButton},
        {"5th axis below 0", [](auto& v) { v.fifthAxis = true; }, 522, kMachineAdvancedButton},
        {"collet 0", [](auto& v) { v.collet = "0"; }, 379, kMachineCollet},
        {"correction 0.5", [](auto& v) { v.correction = "0.5"; }, 852, kMachineNoControl},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so no change leaks into the next one.
        MachineSettingsValues v = Sound();
        c.change(v);
        const MachineCheck check = CheckMachineSettings(v);
        EXPECT_EQ(check.message, c.message) << c.what;
        EXPECT_EQ(check.control, c.control) << c.what;
    }
    MachineSettingsValues v = Sound();
    v.rotationAxis = true;
    // 120 lies above the Z size of 100, and the check hands back that limit as text to be put into
    // the message.
    v.tableDistance = "120";
    EXPECT_EQ(CheckMachineSettings(v).argument, "100") << "387 names the Z size";
}

// Unlike CheckMachineSettings, this check looks at both distances whatever the axis switches say.
// The table distance comes first and has to lie between 0 and the Z size with both ends refused: 0
// fails here, 100 fails in the test above, 99.9 passes.
TEST(MachineSettings, TheAdvancedDialogChecksBothDistancesWithItsBoxesOff)
{
    MachineSettingsValues v = Sound();
    EXPECT_EQ(CheckAdvancedMachineSettings(v).message, 387u);
    EXPECT_EQ(CheckAdvancedMachineSettings(v).control, kMachineTableDistance);
    v.tableDistance = "99.9";
    EXPECT_EQ(CheckAdvancedMachineSettings(v).message, 522u);
    EXPECT_EQ(CheckAdvancedMachineSettings(v).control, kMachineAxisDistance);
    // The limit named for the axis distance is the X size, 400. The lower end is allowed, as 0
    // passes below.
    EXPECT_EQ(CheckAdvancedMachineSettings(v).argument, "400");
    v.axisDistance = "0";
    EXPECT_TRUE(CheckAdvancedMachineSettings(v).Passes());
}

TEST(MachineSettings, FeedTextsAndUnits)
{
    Preferences prefs("/nonexistent/");
    PostProcessor post;
    MillingMachine machine;
    machine.SetPostProcessor(&post);
    machine.SetFeedrates(0, 12.5, 1000);
    // The distance and time codes choose the unit text and the number of decimals, but the feed
    // itself is not converted: 12.5 reads "12" per minute in mm or inch and "12.500" in m/sec.
    const struct {
        int distance, time;
        const char* unit;
        const char* feed;
    } cases[] = {{0, 1, "mm/min", "12"}, {3, 1, "inch/min", "12"}, {2, 0, "m/sec", "12.500"},
                 {4, 1, "ft/min", "12.5"}, {1, 2, "cm/hr", "12"}};
    for (const auto& c : cases) {
        post.SetFeedrateSettings(true, false, "F", "", 8, 0, 1, 0, c.distance, c.time);
        EXPECT_EQ(FeedUnitText(post, false), c.unit);
        // Only the first six characters are compared, which is as long as the longest expected
        // text.
        EXPECT_EQ(MachineSettingsFrom(machine, "f", "Post", prefs).feedDefault.substr(0, 6), c.feed) << c.unit;
    }
}

TEST(MachineSettings, OkWritesLengthsBackThroughTheUnit)
{
    Preferences prefs("/nonexistent/");
    prefs.SetUnit(true);
    PostProcessor post;
    MillingMachine machine;
    MachineSettingsValues v = Sound();
    v.areaZ = "4.0000";
    v.rotationAxis = true;
    v.tableDistance = "1.0000";
    v.exceeds360 = true;
    WriteMachineSettings(v, MachineSettingsValues{}, &post, prefs.GetUnitFactor(), true, machine);
    EXPECT_EQ(machine.GetPostProcessor(), &post);
    EXPECT_NEAR(machine.GetWorkingAreaZSize(), 101.6, 1e-9);
    EXPECT_NEAR(machine.GetAxisCentreLevel(), 25.4, 1e-9);
    EXPECT_NEAR(machine.GetDefaultFeedrate(), 50 * 25.4, 1e-9) << "typed in inch per time, kept in mm";
    EXPECT_TRUE(machine.HasRotationAxis());
    EXPECT_TRUE(machine.GetRotationAxisExceeds360());
    // Reading the machine again has to give the typed texts back, four decimals included, or
    // opening and confirming the dialog would change the machine.
    const MachineSettingsValues back = MachineSettingsFrom(machine, "mill", "Post", prefs);
    EXPECT_EQ(back.areaZ, "4.0000");
    EXPECT_EQ(back.tableDistance, "1.0000");
}

} // namespace
