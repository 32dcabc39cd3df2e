/*
 * Feeds a table of menu command numbers to RunsWhileSimulationPaused and compares each answer with
 * the expected one. The rule is tested as a plain function of the number, without a window or a
 * kernel.
 */
#include <gtest/gtest.h>

#include "app/PausedSimulation.h"

namespace {

using kx::app::RunsWhileSimulationPaused;

// While a simulation is paused only what changes the look of the window
// runs: whatever would close, replace, edit or recalculate the project the
// run reads, take its progress window or end the program waits.
TEST(PausedSimulation, OnlyViewingCommandsRun)
{
    // The answer does not follow from a range of numbers: 32900 waits while its neighbour 32901
    // runs, and 32865 runs while 32869 waits. A label that sounds harmless is no guide either,
    // since Copy and All operations visible both wait. A new command therefore needs its own row
    // here.
    const struct {
        int command;
        const char* name;
        bool runs;
    } cases[] = {
        {32780, "Top View", true},
        {32786, "Isometric View", true},
        {32779, "Custom Viewpoint", true},
        {32800, "Zoom In", true},
        {32802, "Zoom All", true},
        {32805, "Mouse Rotation", true},
        {32778, "View Subjects", true},
        {32777, "Views Layout", true},
        {32776, "Project Tree", true},
        {32901, "Thumbwheels", true},
        {32865, "Help Topics", true},
        {57600, "New", false},
        {57601, "Open", false},
        {57603, "Save", false},
        {57665, "Exit", false},
        {32856, "Wizard", false},
        {32877, "Run Script", false},
        {32772, "Load Geometry", false},
        {32810, "Project Parameters", false},
        {32811, "Part Parameters", false},
        {32812, "Operation Parameters", false},
        {32821, "Calculate Toolpaths", false},
        {32820, "Calculate Z-grids", false},
        {32869, "Calculate all Toolpaths", false},
        {32870, "Calculate Simulation", false},
        {32823, "Write NC-program", false},
        {32825, "Send NC-program", false},
        {32900, "Export Simulation", false},
        {32830, "Machine Library", false},
        {32832, "Cutter Library", false},
        {32836, "Preferences", false},
        {33301, "Properties", false},
        {33303, "Remove tree item", false},
        {33305, "Rename tree item", false},
        {33304, "Activate tree item", false},
        {32871, "All operations visible", false},
        {57634, "Copy", false},
        {57637, "Paste", false},
    };
    // EXPECT_EQ goes on after a mismatch, so one run lists by name every command that is answered
    // wrongly.
    for (const auto& c : cases)
        EXPECT_EQ(RunsWhileSimulationPaused(c.command), c.runs) << c.name;
}

} // namespace
