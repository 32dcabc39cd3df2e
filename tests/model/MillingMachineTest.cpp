/*
 * Checks how a MillingMachine stores its settings, how it puts limits in order, and which changes
 * reach its observers. As with other marked objects, a new machine starts out modified, so tests
 * that look at the mark clear it first. Expected values are worked out from the defaults, which
 * the first test pins down. Marking and notifying are separate: many setters mark the machine
 * without calling any observer.
 */
#include "model/MillingMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/Observers.h"
#include "model/PostProcessor.h"

namespace kx {
namespace {

// Writes down one word per callback in the order of arrival, so that a test can compare the whole
// sequence with a list.
class RecordingMachineObserver : public Observer_MillingMachine {
public:
    void OptimizeCurvesChanged() override { events.push_back("curves"); }
    void RotationAxisExceeds360Changed() override { events.push_back("exceeds360"); }
    void Dist5thTo4thAxisChanged() override { events.push_back("dist5th"); }
    void AxisCentreLevelChanged() override { events.push_back("centre"); }
    std::vector<std::string> events;
};

TEST(MillingMachine, NewMachineHasItsDefaults)
{
    MillingMachine machine;
    EXPECT_EQ(machine.GetName(), "nameless machine");
    EXPECT_EQ(machine.GetPostProcessor(), nullptr);
    EXPECT_TRUE(machine.IsPostProcessorFound()) << "found, though none is set yet";
    EXPECT_EQ(machine.GetMissingPostProcessorName(), "");
    EXPECT_EQ(machine.GetNumberOfTools(), 1);
    EXPECT_EQ(machine.GetWorkingAreaXSize(), 150.0);
    EXPECT_EQ(machine.GetWorkingAreaYSize(), 150.0);
    EXPECT_EQ(machine.GetWorkingAreaZSize(), 100.0);
    EXPECT_EQ(machine.GetColletDiameter(), 10.0);
    EXPECT_EQ(machine.GetMinimumFeedrate(), 0.0);
    EXPECT_EQ(machine.GetDefaultFeedrate(), 10.0);
    EXPECT_EQ(machine.GetMaximumFeedrate(), 99.0);
    EXPECT_EQ(machine.GetMinimumSpindlespeed(), 0);
    EXPECT_EQ(machine.GetDefaultSpindlespeed(), 1000);
    EXPECT_EQ(machine.GetMaximumSpindlespeed(), 30000);
    EXPECT_EQ(machine.GetMillingTimeCorrectionFactor(), 1.0);
    EXPECT_FALSE(machine.GetRotationAxisExceeds360());
    EXPECT_FALSE(machine.HasRotationAxis());
    EXPECT_EQ(machine.GetAxisCentreLevel(), 50.0);
    EXPECT_FALSE(machine.GetHas5thAxis());
    EXPECT_EQ(machine.GetDist5thTo4thAxis(), 0.0);
    EXPECT_TRUE(machine.GetOptimizeCurvesAtConstantZ());
    EXPECT_TRUE(machine.IsModified());

    // SetDefaults on its own leaves the postprocessor not found.
    machine.SetDefaults();
    // The postprocessor is null here as it was after construction, yet the flag differs. The flag
    // therefore cannot be derived from the pointer alone.
    EXPECT_FALSE(machine.IsPostProcessorFound());
}

// Inputs in the order in which the setter takes them, then the three values expected in the
// machine.
struct LimitsCase {
    double min, def, max;
    double storedMin, storedDef, storedMax;
};

TEST(MillingMachine, FeedratesAreNormalised)
{
    // The limits are put in order first and the default is then moved into the range. For 50, 5,
    // 20 the limits become 20 and 50, and the default 5 is raised to 20. The last row shows the
    // same with negative values: -20 lies below -10 and becomes -10.
    const LimitsCase cases[] = {
        {50, 5, 20, 20, 20, 50},  // reversed limits, default below
        {0, 200, 99, 0, 99, 99},  // default above
        {5, 5, 5, 5, 5, 5},       // all equal
        {1, 10, 100, 1, 10, 100}, // already in order
        {-10, -20, -5, -10, -10, -5},
    };
    for (const LimitsCase& c : cases) {
        MillingMachine machine;
        machine.SetFeedrates(c.min, c.def, c.max);
        EXPECT_EQ(machine.GetMinimumFeedrate(), c.storedMin) << c.min << " " << c.def << " " << c.max;
        EXPECT_EQ(machine.GetDefaultFeedrate(), c.storedDef) << c.min << " " << c.def << " " << c.max;
        EXPECT_EQ(machine.GetMaximumFeedrate(), c.storedMax) << c.min << " " << c.def << " " << c.max;
    }
}

TEST(MillingMachine, SpindlespeedsAreNormalised)
{
    // The same rules for whole numbers. In the second row only the limits are exchanged, since
    // 1000 already lies between 0 and 30000.
    const struct {
        int min, def, max, storedMin, storedDef, storedMax;
    } cases[] = {
        {0, 40000, 30000, 0, 30000, 30000},
        {30000, 1000, 0, 0, 1000, 30000},
        {5000, 100, 24000, 5000, 5000, 24000},
    };
    for (const auto& c : cases) {
        MillingMachine machine;
        machine.SetSpindlespeeds(c.min, c.def, c.max);
        EXPECT_EQ(machine.GetMinimumSpindlespeed(), c.storedMin);
        EXPECT_EQ(machine.GetDefaultSpindlespeed(), c.storedDef);
        EXPECT_EQ(machine.GetMaximumSpindlespeed(), c.storedMax);
    }

    // Values that normalise to the stored ones are no change.
    MillingMachine machine;
    machine.ClearModified();
    // Reversed limits that come out as 0, 1000, 30000, exactly the defaults. The comparison has to
    // be made after the values are put in order, or this call would mark the machine.
    machine.SetSpindlespeeds(30000, 1000, 0);
    EXPECT_FALSE(machine.IsModified());
    // Likewise ends up as the default feed rates 0, 10, 99. The mark is still clear from above, so
    // it needs no second ClearModified.
    machine.SetFeedrates(99, 10, 0);
    EXPECT_FALSE(machine.IsModified());
}

TEST(MillingMachine, WorkingAreaChangesAsAWhole)
{
    MillingMachine machine;
    machine.ClearModified();
    machine.SetWorkingArea(150.0, 150.0, 100.0);
    EXPECT_FALSE(machine.IsModified());
    // Only the Z size differs from the stored area. One changed size is enough to mark the
    // machine, and the other two must come through intact.
    machine.SetWorkingArea(150.0, 150.0, 60.0);
    EXPECT_TRUE(machine.IsModified());
    EXPECT_EQ(machine.GetWorkingAreaXSize(), 150.0);
    EXPECT_EQ(machine.GetWorkingAreaYSize(), 150.0);
    EXPECT_EQ(machine.GetWorkingAreaZSize(), 60.0);
    machine.SetWorkingArea(400.0, 300.0, 80.0);
    EXPECT_EQ(machine.GetWorkingAreaXSize(), 400.0);
    EXPECT_EQ(machine.GetWorkingAreaYSize(), 300.0);
    EXPECT_EQ(machine.GetWorkingAreaZSize(), 80.0);
}

struct MachineSetterCase {
    const char* what;
    std::function<void(MillingMachine&)> set;
    // The complete expected sequence of events; an empty list means that no observer is called.
    std::vector<std::string> notifications;
};

TEST(MillingMachine, SettersNotifyTheirParts)
{
    using Events = std::vector<std::string>;
    // Each row runs on a machine with default values. The centre level starts at 50, so turning
    // the axis on with 50 tells nobody, while 80 gives one event. The distance starts at 0, so 12
    // is announced even with the 5th axis off. The last four rows do change a value but have no
    // callback.
    const MachineSetterCase cases[] = {
        {"axis on with a new level", [](auto& m) { m.SetRotationAxis(true, 80.0); }, Events{"centre"}},
        {"axis on, same level", [](auto& m) { m.SetRotationAxis(true, 50.0); }, Events{}},
        {"axis off: the level is not taken", [](auto& m) { m.SetRotationAxis(false, 80.0); }, Events{}},
        {"exceeds 360", [](auto& m) { m.SetRotationAxisExceeds360(true); }, Events{"exceeds360"}},
        {"5th axis off still takes the distance", [](auto& m) { m.Set5thAxis(false, 12.0); },
         Events{"dist5th"}},
        {"5th axis on, same distance", [](auto& m) { m.Set5thAxis(true, 0.0); }, Events{}},
        {"curves", [](auto& m) { m.SetOptimizeCurvesAtConstantZ(false); }, Events{"curves"}},
        {"collet", [](auto& m) { m.SetColletDiameter(6.0); }, Events{}},
        {"tools", [](auto& m) { m.SetNumberOfTools(8); }, Events{}},
        {"time factor", [](auto& m) { m.SetMillingTimeCorrectionFactor(1.5); }, Events{}},
        {"feed rates", [](auto& m) { m.SetFeedrates(1.0, 20.0, 50.0); }, Events{}},
    };
    for (const MachineSetterCase& c : cases) {
        MillingMachine machine;
        // Two observers, so that a notification which stops after the first entry would show up.
        RecordingMachineObserver first, second;
        machine.AddObserver(&first);
        machine.AddObserver(&second);
        c.set(machine);
        EXPECT_EQ(first.events, c.notifications) << c.what;
        EXPECT_EQ(second.events, c.notifications) << c.what;
    }
}

TEST(MillingMachine, AxisSettersStoreAsTheirRulesSay)
{
    MillingMachine machine;
    machine.SetRotationAxis(false, 80.0);
    EXPECT_FALSE(machine.HasRotationAxis());
    // With the axis off the given level 80 is dropped and the default 50 stays.
    EXPECT_EQ(machine.GetAxisCentreLevel(), 50.0);
    machine.SetRotationAxis(true, 80.0);
    EXPECT_TRUE(machine.HasRotationAxis());
    EXPECT_EQ(machine.GetAxisCentreLevel(), 80.0);

    machine.Set5thAxis(false, 12.0);
    EXPECT_FALSE(machine.GetHas5thAxis());
    // Unlike the centre level, the distance is stored even though the axis it belongs to is off.
    EXPECT_EQ(machine.GetDist5thTo4thAxis(), 12.0);

    // Switching the axis alone marks the machine but tells nobody.
    RecordingMachineObserver observer;
    machine.AddObserver(&observer);
    machine.ClearModified();
    // The distance 12 is already stored, so the axis switch is the only difference in this call.
    machine.Set5thAxis(true, 12.0);
    EXPECT_TRUE(machine.GetHas5thAxis());
    EXPECT_TRUE(machine.IsModified());
    EXPECT_TRUE(observer.events.empty());
}

TEST(MillingMachine, SetPostProcessor)
{
    MillingMachine machine;
    machine.ClearModified();
    machine.SetPostProcessor(nullptr);
    EXPECT_FALSE(machine.IsModified()) << "null for null is no change";
    // Setting null clears the found flag even though the call counts as no change. The flag was
    // true after construction.
    EXPECT_FALSE(machine.IsPostProcessorFound());

    // Declared after the machine and so destroyed before it. The last SetPostProcessor call below
    // has already put the machine's pointer back to null by then.
    PostProcessor pp;
    machine.SetPostProcessor(&pp);
    EXPECT_EQ(machine.GetPostProcessor(), &pp);
    EXPECT_TRUE(machine.IsPostProcessorFound());
    EXPECT_TRUE(machine.IsModified());

    // Every postprocessor carries the changed flag from its construction, so
    // taking it again marks the machine.
    machine.ClearModified();
    machine.SetPostProcessor(&pp);
    EXPECT_TRUE(machine.IsModified());

    machine.ClearModified();
    // Going from a postprocessor to null is a real change, unlike null for null above.
    machine.SetPostProcessor(nullptr);
    EXPECT_EQ(machine.GetPostProcessor(), nullptr);
    EXPECT_TRUE(machine.IsModified());
    EXPECT_FALSE(machine.IsPostProcessorFound());
}

TEST(MillingMachine, CopyFromTakesSettingsButNotObservers)
{
    // Declared before both machines, which hold its address, so it is destroyed after them.
    PostProcessor pp;
    MillingMachine source;
    // The values from here on differ from the defaults, so a setting that CopyFrom leaves out
    // shows up as a default in the target.
    source.SetName("Mill 3");
    source.SetPostProcessor(&pp);
    source.SetWorkingArea(300, 200, 90);
    source.SetColletDiameter(8);
    source.SetFeedrates(1, 15, 60);
    source.SetSpindlespeeds(100, 2000, 24000);
    source.SetNumberOfTools(6);
    source.SetMillingTimeCorrectionFactor(1.25);
    source.SetRotationAxis(true, 70);
    source.SetRotationAxisExceeds360(true);
    source.Set5thAxis(true, 30);
    source.SetOptimizeCurvesAtConstantZ(false);

    MillingMachine target;
    RecordingMachineObserver observer;
    target.AddObserver(&observer);
    // Clears the mark from construction, so the mark checked at the end must come from CopyFrom.
    target.ClearModified();
    target.CopyFrom(source);

    EXPECT_EQ(target.GetName(), "Mill 3");
    // The copy shares the postprocessor: the address is the same, not just the content.
    EXPECT_EQ(target.GetPostProcessor(), &pp);
    EXPECT_TRUE(target.IsPostProcessorFound());
    EXPECT_EQ(target.GetWorkingAreaXSize(), 300);
    EXPECT_EQ(target.GetWorkingAreaYSize(), 200);
    EXPECT_EQ(target.GetWorkingAreaZSize(), 90);
    EXPECT_EQ(target.GetColletDiameter(), 8);
    EXPECT_EQ(target.GetMinimumFeedrate(), 1);
    EXPECT_EQ(target.GetDefaultFeedrate(), 15);
    EXPECT_EQ(target.GetMaximumFeedrate(), 60);
    EXPECT_EQ(target.GetMinimumSpindlespeed(), 100);
    EXPECT_EQ(target.GetDefaultSpindlespeed(), 2000);
    EXPECT_EQ(target.GetMaximumSpindlespeed(), 24000);
    EXPECT_EQ(target.GetNumberOfTools(), 6);
    EXPECT_EQ(target.GetMillingTimeCorrectionFactor(), 1.25);
    EXPECT_TRUE(target.HasRotationAxis());
    EXPECT_EQ(target.GetAxisCentreLevel(), 70);
    EXPECT_TRUE(target.GetRotationAxisExceeds360());
    EXPECT_TRUE(target.GetHas5thAxis());
    EXPECT_EQ(target.GetDist5thTo4thAxis(), 30);
    EXPECT_FALSE(target.GetOptimizeCurvesAtConstantZ());
    EXPECT_TRUE(target.IsModified());
    EXPECT_TRUE(observer.events.empty()) << "copying tells nobody";

    // Switches the value back from the copied false, which is a change and so must send one event.
    target.SetOptimizeCurvesAtConstantZ(true);
    EXPECT_EQ(observer.events.size(), 1u) << "the target keeps its own observer";
}

} // namespace
} // namespace kx
