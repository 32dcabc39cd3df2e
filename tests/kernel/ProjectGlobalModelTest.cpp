// The kernel's global model as the project object builds it: the default
// project stored at the first run and reloaded at every later one, and the
// project files written and read through the project model.
#include "ProjectObjectFixture.h"

#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "kernel/ProjectHost.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"

namespace {

using namespace kx;
using namespace kxtest;

// Notes which dialogs ran; every one ends with OK.
class RecordingDialogs : public IProjectDialogs {
public:
    RecordingDialogs() { SetProjectDialogs(this); }
    ~RecordingDialogs() override { SetProjectDialogs(nullptr); }
    bool Run(int dialogId) override
    {
        ran.push_back(dialogId);
        return true;
    }
    std::vector<int> ran;
};

constexpr int kInitialSettingsDialog = 2001;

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
