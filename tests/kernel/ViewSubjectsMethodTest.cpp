// A view's Subjects through the project object: the dialog works on that
// view of the active part, and after OK calculated results that a part
// failing its validation could not have come from are hidden in that view.
#include "DirectProjectFixture.h"

#include <functional>

#include "kernel/ProjectHost.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "support/TestPictures.h"
#include "support/TempDir.h"

namespace {

using namespace kx;

// The dialog as a user who shows the toolpaths of the first operation.
class SubjectsDialog : public IProjectDialogs {
public:
    SubjectsDialog() { SetProjectDialogs(this); }
    ~SubjectsDialog() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    bool EditViewSubjects(Drawing_Scene& view) override
    {
        edited = &view;
        view.GetOperationDrawing(0).SetVisible(true);
        view.GetOperationDrawing(0).GetToolpathDrawing().SetVisible(true);
        return ok;
    }
    bool ok = true;
    Drawing_Scene* edited = nullptr;
};

class ViewSubjectsMethod : public DirectProject {
protected:
    Part& Active() { return *project->ModelProject()->GetActivePart(); }
    bool ToolpathShown(int view)
    {
        return Active().GetDrawingScene(view)->GetOperationDrawing(0).GetToolpathDrawing().IsVisible();
    }
    SubjectsDialog dialog;
};

TEST_F(ViewSubjectsMethod, OKOnAPartFailingValidationHidesTheResultsOfThatViewOnly)
{
    const struct {
        bool ok, valid;
        bool result, shownAfter, reported;
    } cases[] = {
        {true, false, true, false, true},
        {true, true, true, true, false},
        {false, false, false, true, false},
    };
    LoadCube();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "OK " << c.ok << ", valid " << c.valid);
        ASSERT_TRUE(Active().SetName(c.valid ? "part" : ""));
        Active().GetDrawingScene(2)->GetOperationDrawing(0).GetToolpathDrawing().SetVisible(true);
        dialog.ok = c.ok;
        dialog.edited = nullptr;
        const std::size_t messages = ui.shown().size();
        EXPECT_EQ(project->EditViewSubjectsInDialog(1), c.result);
        EXPECT_EQ(dialog.edited, Active().GetDrawingScene(1));
        EXPECT_EQ(ToolpathShown(1), c.shownAfter);
        EXPECT_TRUE(ToolpathShown(2)) << "another view";
        EXPECT_EQ(ui.shown().size() > messages, c.reported);
    }
}

TEST_F(ViewSubjectsMethod, AViewOutsideTheFourThrowsWithoutADialog)
{
    EXPECT_THROW(project->EditViewSubjectsInDialog(4), std::out_of_range);
    EXPECT_EQ(dialog.edited, nullptr);
}

// No window system: no dialogs are set.
class HeadlessEditing : public DirectProject {};

// Without a window system the editing methods open nothing: each answers
// cancelled and says why, and the project stays as it was (the toolpath of a
// part failing its validation stays shown, nothing counts as modified).
TEST_F(HeadlessEditing, TheEditingMethodsAnswerCancelledAndChangeNothing)
{
    LoadCube();
    Part& part = *project->ModelProject()->GetActivePart();
    const auto bmp = kxtest::MakeGreyBmp(4, 2, {0, 64, 128, 255, 255, 128, 64, 0}, 3937);
    const std::string picture = (folders.dir / "relief.bmp").string();
    kxtest::WriteFileBytes(picture, std::string(bmp.begin(), bmp.end()));
    OperationBitmap* relief = part.AddOperationBitmap(part.GetOperation(0)->GetCutter());
    ASSERT_EQ(relief->LoadBitmap(picture), BitmapLoaded);
    ASSERT_TRUE(part.SetName(""));
    auto toolpathShown = [&] {
        return part.GetDrawingScene(1)->GetOperationDrawing(0).GetToolpathDrawing().IsVisible();
    };
    part.GetDrawingScene(1)->GetOperationDrawing(0).GetToolpathDrawing().SetVisible(true);
    project->ModelProject()->SetSaved(true);
    ASSERT_FALSE(project->IsModified());
    const struct {
        const char* method;
        std::function<bool()> call;
    } cases[] = {
        {"EditOperation", [&] { return project->EditOperation(); }},
        {"EditBitmapSettings", [&] { return project->EditBitmapSettings(); }},
        {"EditViewSubjectsInDialog", [&] { return project->EditViewSubjectsInDialog(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const std::size_t before = ui.shown().size();
        EXPECT_FALSE(c.call());
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_NE(ui.shown().back().text.find(std::string(c.method) + ": the dialog cannot be shown"),
                  std::string::npos)
            << ui.shown().back().text;
        EXPECT_TRUE(toolpathShown());
        EXPECT_FALSE(project->IsModified());
        EXPECT_EQ(part.GetName(), "");
    }
}

} // namespace
