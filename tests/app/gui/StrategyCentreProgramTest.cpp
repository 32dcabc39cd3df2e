// The centre of a radial operation picked with the mouse from the running
// program: the operation's sheet, its Strategy page, "Set...", a click in the
// top view and OK in both dialogs move the operation's centre.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"
#include "TreeClicks.h"
#include "ScreenInput.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"

namespace {

using kxtest::ProgramWithKernel;

// The shown window of that XRC name within root: the sheet's round-strategy
// panels each have a "Set..." button, only the current one is on screen.
wxWindow* ShownNamed(wxWindow& root, const char* name)
{
    // The id alone does not decide, since several panels use the same name. IsShownOnScreen also
    // asks the parents, so a window on a hidden panel is passed over.
    if (root.GetId() == XRCID(name) && root.IsShownOnScreen())
        return &root;
    // Searches depth first and returns the first match, or null when no window of that name is on
    // screen.
    for (wxWindow* child : root.GetChildren())
        if (wxWindow* found = ShownNamed(*child, name))
            return found;
    return nullptr;
}

class StrategyCentreProgram : public ProgramWithKernel {
protected:
    // Reads a value of the first operation as the project holds it now. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    double Centre(int id)
    {
        double value = 0;
        EXPECT_EQ(app->project.GetProjectValueDouble(0, 0, id, &value), 0) << id;
        return value;
    }
    // A failed call is not reported here and leaves the text empty.
    std::string Name(int id = 70)
    {
        std::string text;
        app->project.GetProjectValueString(0, 0, id, &text);
        return text;
    }
    // Opens the sheet as a user does, by a double click on the tree item that bears the
    // operation's name.
    void OpenSheetOfFirstOperation()
    {
        kxtest::DoubleClickItemAndWait(*main->LeftPane()->GetTreeView()->Tree(), Name());
    }
};

TEST_F(StrategyCentreProgram, AClickInTheTopViewMovesTheCentreOfARadialOperation)
{
    // Both values are set before the sheet opens, so that it comes up with the panel of a radial
    // operation and its centre can be edited.
    ASSERT_EQ(app->project.SetProjectValueInt(0, 0, 45, 12), 0) << "radial";
    ASSERT_EQ(app->project.SetProjectValueInt(0, 0, 110, 2), 0) << "a centre of its own";
    const double x = Centre(111), y = Centre(112);
    wxString title, shownX, sheetX;
    // Two dialogs are nested here: the outer handler works in the sheet and runs the centre dialog
    // from within it.
    kxtest::RunModal([&] { OpenSheetOfFirstOperation(); return 0; }, [&](wxDialog& sheet) {
        wxBookCtrlBase* book = nullptr;
        for (wxWindow* child : sheet.GetChildren())
            if (auto* b = dynamic_cast<wxBookCtrlBase*>(child))
                book = b;
        ASSERT_TRUE(book);
        // Pages count from 0, so this is the second one.
        book->SetSelection(1);
        wxWindow* set = nullptr;
        // The panel appears only after the page has changed. The pointer is set in the condition
        // itself, so it is valid once the wait succeeds.
        ASSERT_TRUE(kxtest::WaitFor([&] { return (set = ShownNamed(sheet, "IDC_SET_CENTRE")) != nullptr; }));
        ASSERT_TRUE(set->IsEnabled()) << "the centre editor is installed";
        kxtest::RunModal(
            [&] {
                kxtest::Press(set);
                return 0;
            },
            [&](wxDialog& dialog) {
                title = dialog.GetTitle();
                wxWindow* view = wxWindow::FindWindowByName("SetCentreView", &dialog);
                ASSERT_TRUE(view);
                ASSERT_TRUE(kxtest::WaitUntilDrawn(view));
                auto* fieldX = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID("IDC_CENTRE_X")));
                ASSERT_TRUE(fieldX);
                const wxString before = fieldX->GetValue();
                const wxSize size = view->GetClientSize();
                // Off the middle in both directions, so that both coordinates of the centre have
                // to change.
                kxtest::ClickAtAndWait(view, wxPoint(size.x / 2 + 25, size.y / 2 - 20));
                ASSERT_TRUE(kxtest::WaitFor([&] { return fieldX->GetValue() != before; }));
                shownX = fieldX->GetValue();
                kxtest::Click(dialog.FindWindow(wxID_OK));
                // The centre dialog must have ended before the sheet below it can be used again.
                EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); }));
            });
        // Looked up by what is on screen, as a search by id could return the field of a hidden
        // panel.
        auto* field = dynamic_cast<wxTextCtrl*>(ShownNamed(sheet, "IDC_CENTRE_X"));
        ASSERT_TRUE(field);
        // Copied before OK, as the field goes away with the sheet.
        sheetX = field->GetValue();
        kxtest::Click(sheet.FindWindow(wxID_OK));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    });
    // The sheet edits a copy of the part, which the title names.
    EXPECT_EQ(title.ToStdString(wxConvUTF8), "Set Centre Of Operation '" + Name() + "' Of Part 'temp'");
    EXPECT_EQ(sheetX, shownX) << "the sheet shows the centre picked";
    EXPECT_NE(Centre(111), x);
    EXPECT_NE(Centre(112), y) << "a click in the top view sets both";
    double typed = 0;
    // Reads the number with a decimal point whatever the locale is.
    EXPECT_TRUE(shownX.ToCDouble(&typed)) << shownX;
    // The field shows a rounded number, so the comparison has a tolerance of just over half of
    // 0.01: a centre of 12.3449 shown as 12.34 is off by 0.0049 and passes.
    EXPECT_NEAR(Centre(111), typed, 0.006);
}

} // namespace
