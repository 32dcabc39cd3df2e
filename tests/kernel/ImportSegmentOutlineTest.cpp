// A 2D outline imported into an operation's freeform segment with no file
// named: the file comes from the file dialog of 2D drawings.
#include "ProjectObjectFixture.h"

#include "common/Texts.h"
#include "kernel/ProjectHost.h"

namespace {

using namespace kx;
using namespace kxtest;

// Imports an outline with an empty file name and checks that the project dialogs are then asked
// for the file. OutlineFileDialog stands in for those dialogs while it lives, counts and records
// each request, and answers with file, where an empty file means Cancel.
class OutlineFileDialog : public IProjectDialogs {
public:
    OutlineFileDialog() { SetProjectDialogs(this); }
    ~OutlineFileDialog() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    bool ChooseFile(bool save, const std::string&, const std::string& filterText, int&, std::string& path) override
    {
        ++asked;
        saving = save;
        offered = filterText;
        if (file.empty())
            return false;
        path = file;
        return true;
    }
    int asked = 0;
    // Starts as true, so finding false shows that the dialog was opened for loading.
    bool saving = true;
    std::string offered, file;
};

class ImportSegmentOutline : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        NewProjectOnRamp();
    }
    // Constructed with the fixture, so it is already registered when SetUp makes the project.
    OutlineFileDialog dialogs;
};

TEST_F(ImportSegmentOutline, WithoutANameTheFileDialogOffersThe2DFiles)
{
    dialogs.file = KX_SOURCE_DIR "/tests/data/geometry2d/circle_and_square.dxf";
    EXPECT_EQ(SetString(0, 0, 24, ""), 0);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_FALSE(dialogs.saving);
    EXPECT_EQ(dialogs.offered, LoadStr(821));
    EXPECT_EQ(dialogs.offered.rfind("All Supported 2D files", 0), 0u);
}

TEST_F(ImportSegmentOutline, CancelInTheFileDialogImportsNothing)
{
    // file was left empty, so ChooseFile returns false and the call reports a nonzero code.
    EXPECT_NE(SetString(0, 0, 24, ""), 0);
    EXPECT_EQ(dialogs.asked, 1);
}

} // namespace
