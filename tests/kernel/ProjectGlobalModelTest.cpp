// The kernel's global model as the project object builds it: the default
// project stored at the first run and reloaded at every later one, and the
// project files written and read through the project model.
#include "ProjectObjectFixture.h"

#include <fstream>

#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "dialogs/project/InitialSettings.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace {

using namespace kx;
using namespace kxtest;

constexpr int kInitialSettingsDialog = 2001;

// Notes which dialogs ran; every one ends with OK. The welcome screen takes
// the choices of its script, one try per OK ("*" stands for the first
// machine offered), and ends with Escape when the script runs out.
class RecordingDialogs : public IProjectDialogs {
public:
    struct Choice {
        std::string machine;
        int unit;
    };
    RecordingDialogs() { SetProjectDialogs(this); }
    ~RecordingDialogs() override { SetProjectDialogs(nullptr); }
    bool Run(int dialogId) override
    {
        ran.push_back(dialogId);
        return true;
    }
    bool ChooseInitialSettings(KxProject** defaultProject, const Library_ToolBase& machines,
                               Preferences& preferences) override
    {
        ran.push_back(kInitialSettingsDialog);
        offered = InitialMachineNames(machines);
        for (const Choice& choice : choices) {
            const std::string machine = choice.machine == "*" && !offered.empty() ? offered.front() : choice.machine;
            if (ApplyInitialSettings(machine, choice.unit, defaultProject, machines, preferences))
                return true;
        }
        return false;
    }
    std::vector<int> ran;
    std::vector<Choice> choices;
    std::vector<std::string> offered;
};

TEST_F(ProjectObject, TheFirstRunAsksForTheSettingsAndStoresTheDefaultMachine)
{
    RecordingDialogs dialogs;
    ASSERT_TRUE(CallBool(29));
    EXPECT_EQ(dialogs.ran, std::vector<int>{kInitialSettingsDialog});
    const std::string machine = TheMachineLibrary->GetDefault()->GetName();
    EXPECT_EQ(KernelProfile().GetString("Part0", "Machine", ""), machine);

    // The first run reported the three generated tools and stored them.
    const std::size_t generated = ui.shown().size();
    EXPECT_EQ(generated, 3u);

    // The next run reloads the stored defaults without asking.
    dialogs.ran.clear();
    Restart();
    ASSERT_TRUE(CallBool(29));
    EXPECT_TRUE(dialogs.ran.empty());
    std::string name;
    EXPECT_EQ(GetString(0, 0, 1002, name), 0);
    EXPECT_EQ(name, machine);
    EXPECT_EQ(ui.shown().size(), generated);
}

TEST_F(ProjectObject, TheWelcomeScreenSaysTheFirstMissingChoiceOnly)
{
    RecordingDialogs dialogs;
    dialogs.choices = {{"", -1}, {"", 1}, {"*", -1}};
    ASSERT_TRUE(CallBool(29));
    std::vector<std::string> said;
    for (const auto& box : ui.shown())
        if (box.caption == "Error")
            said.push_back(box.text);
    EXPECT_EQ(said, (std::vector<std::string>{LoadStr(372), LoadStr(372), LoadStr(418)}));
}

TEST_F(ProjectObject, TheWelcomeScreenSetsMachineUnitAndWizardBlock)
{
    struct Case {
        int unit;
        const char* sizeX;
        const char* sizeY;
    };
    // Two machines; the one chosen sorts after the library's default.
    for (const char* name : {"Generic 3-axis machine", "Zebra mill"})
        std::ofstream(folders.drivers() + name + ".mch")
            << "[Korvantix Machine]\nVersion = 5.0\nName = " << name << "\nWorkingAreaXSize = 300.000000\n";
    for (const Case& c : {Case{1, "25.4", "12.7"}, Case{0, "25", "10"}}) {
        SCOPED_TRACE(c.unit);
        // The unit not chosen was stored, so that the choice is a change.
        KernelProfile().WriteInt("Preferences General", "Unit", 1 - c.unit);
        KernelProfile().WriteString("Part0", "Machine", "");
        Restart();
        RecordingDialogs dialogs;
        dialogs.choices = {{"Zebra mill", c.unit}};
        ASSERT_TRUE(CallBool(29));
        const std::string machine = "Zebra mill";
        EXPECT_EQ(dialogs.ran, std::vector<int>{kInitialSettingsDialog});
        EXPECT_EQ(dialogs.offered, (std::vector<std::string>{"Generic 3-axis machine", machine}));
        EXPECT_NE(TheMachineLibrary->GetDefault()->GetName(), machine);
        EXPECT_EQ(KernelProfile().GetString("Part0", "Machine", ""), machine);
        EXPECT_EQ(KernelProfile().GetInt("Preferences General", "Unit", -1), c.unit);
        EXPECT_EQ(KernelProfile().GetString("Preferences Wizard", "WizardFloatingSizeX", ""), c.sizeX);
        EXPECT_EQ(KernelProfile().GetString("Preferences Wizard", "WizardFloatingSizeY", ""), c.sizeY);
    }
}

// The machine chosen at the first run, and the axes set on the default part,
// are those of every new project and every added part, at this run and at
// the next.
TEST_F(ProjectObject, NewProjectsAndPartsTakeTheDefaultPartsMachineAndAxes)
{
    const std::string rotary = "Rotary mill";
    // The library's default is the other machine, a 3-axis one.
    std::ofstream(folders.drivers() + "mill.mch")
        << "[Korvantix Machine]\nVersion = 5.0\nName = Generic 3-axis machine\nWorkingAreaXSize = 300.000000\n";
    std::ofstream(folders.drivers() + "rotary.mch")
        << "[Korvantix Machine]\nVersion = 5.0\nName = " << rotary
        << "\nWorkingAreaXSize = 300.000000\nHasRotationAxis = 1\nAxisCentreLevel = 60.000000\n";
    RecordingDialogs dialogs;
    dialogs.choices = {{rotary, 0}};
    ASSERT_TRUE(CallBool(29));
    ASSERT_EQ(dialogs.ran, std::vector<int>{kInitialSettingsDialog});
    ASSERT_NE(TheMachineLibrary->GetDefault()->GetName(), rotary);
    auto expectParts = [&](int count, int usesRotationAxis) {
        for (int part = 0; part < count; ++part) {
            SCOPED_TRACE(part);
            std::string machine;
            EXPECT_EQ(GetString(part, 0, 1002, machine), 0);
            EXPECT_EQ(machine, rotary);
            std::int32_t uses = -1;
            EXPECT_EQ(GetInt(part, 0, 1005, uses), 0);
            EXPECT_EQ(uses, usesRotationAxis);
        }
        // The wizards for the rotation axis ask the active part's machine.
        EXPECT_TRUE(CallBool(67));
    };
    EXPECT_EQ(CallInt(147), 1);
    expectParts(2, 0);

    // Options > Default Part Parameters with "Use rotation-axis", then the
    // next run of the program.
    GetDefaultPart(&TheDefaultProject)->SetOperationsType(1);
    ASSERT_TRUE(SaveDefaultProject(&TheDefaultProject));
    Restart();
    ASSERT_TRUE(CallBool(29));
    EXPECT_EQ(dialogs.ran, std::vector<int>{kInitialSettingsDialog});
    EXPECT_EQ(CallInt(147), 1);
    expectParts(2, 1);
    // Made from the defaults, the new project has nothing to save.
    ASSERT_TRUE(CallBool(29));
    EXPECT_FALSE(CallBool(31));
}

TEST_F(ProjectObject, EscapeOnTheWelcomeScreenKeepsTheDefaultsAndSavesThem)
{
    KernelProfile().WriteInt("Preferences General", "Unit", 1);
    Restart();
    RecordingDialogs dialogs;
    ASSERT_TRUE(CallBool(29));
    EXPECT_EQ(dialogs.ran, std::vector<int>{kInitialSettingsDialog});
    EXPECT_EQ(KernelProfile().GetString("Part0", "Machine", ""), TheMachineLibrary->GetDefault()->GetName());
    EXPECT_TRUE(ThePreferences()->IsInch());
}

TEST_F(ProjectObject, AStoredMachineThatIsGoneIsReportedAtTheNextRun)
{
    ASSERT_TRUE(CallBool(29));
    Restart();
    ASSERT_TRUE(KernelProfile().WriteString("Part0", "Machine", "Gone"));
    ASSERT_TRUE(CallBool(29));
    int found = 0;
    for (const auto& box : ui.shown())
        if (box.text == LoadStr(434)) {
            ++found;
            EXPECT_EQ(box.caption, LoadStr(293));
        }
    EXPECT_EQ(found, 1);
    // The machine the reload fell back to is stored for the run after.
    EXPECT_NE(KernelProfile().GetString("Part0", "Machine", ""), "Gone");
}

TEST_F(ProjectObject, ASavedProjectLoadsUnmodified)
{
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("part.stl"))}));
    ASSERT_EQ(SetString(0, 0, 1001, "bracket"), 0);
    EXPECT_TRUE(CallBool(31));
    const std::string path = (folders.dir / "bracket.kxj").string();
    ASSERT_TRUE(CallBool(2, {Str(path)}));
    EXPECT_FALSE(CallBool(31));
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(1, {Str(path)}));
    EXPECT_FALSE(CallBool(31));
    std::string name;
    EXPECT_EQ(GetString(0, 0, 1001, name), 0);
    EXPECT_EQ(name, "bracket");
    // A file that cannot be read leaves the loaded project as it was.
    Quiet();
    EXPECT_FALSE(CallBool(1, {Str((folders.dir / "missing.kxj").string())}));
}

} // namespace
