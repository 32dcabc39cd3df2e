/*
 * Checks two helpers that work on the default project: one turns the result bits of a load into
 * warnings for the user, the other gives the project a machine. Both take the address of a project
 * pointer and are run on the fixture's project, while a scripted user interface collects the
 * messages.
 */
#include <gtest/gtest.h>

#include "ProjectFixture.h"
#include "files/File_KxProject.h"
#include "model/DefaultProject.h"
#include "support/ScriptedUserInterface.h"

namespace kx {
namespace {

class DefaultProjectTest : public kxtest::ProjectFixture {};

TEST_F(DefaultProjectTest, ReloadWarningsNameTheMissingMachineAndCutter)
{
    kxtest::ScriptedUserInterface ui;
    KxProject* defaults = project.get();
    part()->GetOperation(0)->SetMissingCutterName("Ball 3");
    struct Case {
        int bits;
        std::vector<std::string> texts;
    };
    const std::string machineText = "The machine can't be found. The first machine in the list is chosen instead.";
    const std::string cutterText = "The current default cutter \"Ball 3\" cannot be found.\nPlease edit the Default "
                                   "Operation parameters (Options menu) and choose\na correct cutter there.";
    // The last case also sets NewerVersion, which adds no text, and it fixes the order: machine
    // first, then cutter.
    for (const Case& c : {Case{0, {}}, Case{MachineNotFound, {machineText}}, Case{CutterNotFound, {cutterText}},
                          Case{MachineNotFound | CutterNotFound | NewerVersion, {machineText, cutterText}}}) {
        // The list of shown messages grows over all cases, so each case looks only at what came
        // after this count.
        const std::size_t before = ui.shown().size();
        ReportDefaultProjectWarnings(&defaults, c.bits);
        const auto shown = ui.shown();
        ASSERT_EQ(shown.size() - before, c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(shown[before + i].text, c.texts[i]);
            EXPECT_EQ(shown[before + i].caption, "Validation of default settings");
        }
    }
}

TEST_F(DefaultProjectTest, MachineGivesItsSpeedsToTheDefaultOperation)
{
    MillingMachine other;
    other.SetFeedrates(10.0, 1234.0, 5000.0);
    other.SetSpindlespeeds(100, 9000, 30000);
    KxProject* defaults = project.get();
    SetDefaultProjectMachine(&defaults, &other);
    EXPECT_EQ(part()->GetMachine(), &other);
    // The operation takes the middle values, the defaults, not the limits around them.
    EXPECT_EQ(part()->GetOperation(0)->GetFeedrate(), 1234.0);
    EXPECT_EQ(part()->GetOperation(0)->GetSpindlespeed(), 9000);
    // The project must not outlive the machine its part observes.
    project.reset();
}

} // namespace
} // namespace kx
