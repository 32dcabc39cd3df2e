// Export Z-grid and Export Simulation through the project object: the
// dialog opens on the active part with the kind asked for when there is a
// mesh or a loaded bitmap, and the user is told when there is neither.
#include "ProjectObjectFixture.h"

#include <string>
#include <vector>

#include "kernel/ProjectHost.h"
#include "model/Part.h"

namespace {

using namespace kx;
using namespace kxtest;

class GridDialogs : public IProjectDialogs {
public:
    GridDialogs() { SetProjectDialogs(this); }
    ~GridDialogs() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    bool ExportGrid(Part& part, int simulation) override
    {
        opened.push_back({part.GetName(), simulation});
        return answer;
    }
    std::vector<std::pair<std::string, int>> opened;
    bool answer = true;
};

using SaveGrid = ProjectObject;

TEST_F(SaveGrid, OpensTheDialogOnAMeshOrALoadedBitmapOnly)
{
    GridDialogs dialogs;
    ASSERT_TRUE(CallBool(29));
    const std::size_t before = ui.shown().size();
    EXPECT_FALSE(CallBool(126, {I4(0)}));
    EXPECT_TRUE(dialogs.opened.empty());
    ASSERT_EQ(ui.shown().size(), before + 1);
    EXPECT_EQ(ui.shown()[before].text.rfind("No geometry loaded.", 0), 0u) << ui.shown()[before].text;

    // A bitmap operation with its picture and no mesh.
    const int picture = CallInt(148, {I4(0), I4(2)});
    ASSERT_GE(picture, 0);
    ASSERT_EQ(SetString(0, picture, 200, std::string(KX_SOURCE_DIR) + "/tests/data/pictures/bmp-4000ppm.bmp"), 0);
    EXPECT_TRUE(CallBool(126, {I4(1)}));
    dialogs.answer = false;
    EXPECT_FALSE(CallBool(126, {I4(0)})) << "the dialog's Cancel";
    ASSERT_EQ(dialogs.opened.size(), 2u);
    EXPECT_FALSE(dialogs.opened[0].first.empty()) << "the active part";
    EXPECT_EQ(dialogs.opened[0], (std::pair<std::string, int>{dialogs.opened[1].first, 1}));
    EXPECT_EQ(dialogs.opened[1].second, 0);
}

TEST_F(SaveGrid, WithoutWindowsNothingIsExported)
{
    NewProjectOnRamp();
    EXPECT_FALSE(CallBool(126, {I4(0)}));
}

} // namespace
