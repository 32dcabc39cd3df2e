// A view's Subjects in the program on the kernel built beside it: the lamps
// and boxes as the user clicks them, what the view then draws, and where the
// dialog opens the next time.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "ScreenInput.h"

#include <wx/checkbox.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/vlbox.h>
#include <wx/xrc/xmlres.h>

#include "app/DrawFrame.h"
#include "app/DrawView.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/MessageTarget.h"

namespace {

using kxtest::ProgramWithKernel;

constexpr int kSubjects = 32778;

class ViewSubjectsDialog : public ProgramWithKernel {
protected:
    void SetUp() override
    {
        ProgramWithKernel::SetUp();
        if (HasFatalFailure())
            return;
        // Two operations, so that the boxes can disagree.
        ASSERT_GE(app->project.AddOperation(0, 1), 0);
        main->SendMessage(kx::WM_APP + 3, 0, 0);
        frame = main->DrawFrame();
        frame->SetViewLayout(1);
        ASSERT_TRUE(kxtest::WaitFor([&] { return frame->View(3)->IsShownOnScreen(); }));
        frame->RedrawViews();
    }

    wxColour Background()
    {
        const std::int32_t colour = app->preferenceSet.BackgroundColor();
        return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    // How many pixels of view i show something other than the background.
    int Drawn(int i)
    {
        const wxImage image = kxtest::ScreenImage(frame->View(i));
        const wxColour background = Background();
        int drawn = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                drawn += wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) != background;
        return drawn;
    }
    static bool SameImage(const wxImage& a, const wxImage& b)
    {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    }
    // What the four views show once a look half a second later finds them
    // all as they were: the new layout's sizes take a few draws to arrive.
    bool SettledViews(wxImage (&images)[4])
    {
        for (int tries = 0; tries < 40; ++tries) {
            wxImage earlier[4];
            for (int i = 0; i < 4; ++i)
                earlier[i] = kxtest::ScreenImage(frame->View(i));
            kxtest::WaitFor([] { return false; }, 500);
            bool same = true;
            for (int i = 0; i < 4; ++i) {
                images[i] = kxtest::ScreenImage(frame->View(i));
                same = same && SameImage(images[i], earlier[i]);
            }
            if (same)
                return true;
        }
        return false;
    }
    void OpenSubjects(int view)
    {
        wxCommandEvent command(wxEVT_MENU, kSubjects);
        command.SetEventObject(frame->View(view));
        frame->View(view)->GetEventHandler()->ProcessEvent(command);
    }
    static wxVListBox* OperationList(wxDialog& dialog)
    {
        for (wxWindow* window : kxtest::WindowsOf(&dialog))
            if (auto* list = dynamic_cast<wxVListBox*>(window))
                return list;
        return nullptr;
    }
    static wxPoint Lamp(wxVListBox* list, int item)
    {
        const wxRect row = list->GetItemRect(item);
        return {row.x + 8, row.y + row.height / 2};
    }
    static wxPoint Text(wxVListBox* list, int item)
    {
        const wxRect row = list->GetItemRect(item);
        return {row.x + 40, row.y + row.height / 2};
    }

    kx::app::CKxDrawFrame* frame = nullptr;
};

TEST_F(ViewSubjectsDialog, LampsAndBoxesChangeWhatThatViewDraws)
{
    ASSERT_TRUE(kxtest::WaitFor([&] { return Drawn(1) > 500; }, kxtest::kDrawWaitMs)) << Drawn(1);
    wxImage before[4];
    ASSERT_TRUE(SettledViews(before));
    const int drawnBefore = Drawn(1);

    int items = 0, selectedAtStart = 0;
    wxColour lampBefore, lampAfter;
    bool selectionKept = false;
    wxCheckBoxState mixed = wxCHK_UNCHECKED, firstClick = wxCHK_UNDETERMINED, secondClick = wxCHK_UNDETERMINED;
    bool contoursEnabled = true, downwardEnabledAfter = true;
    kxtest::WhenModalTitled dialog("Subjects In View", [&](wxDialog& d) {
        d.Move(40, 50);
        wxVListBox* list = OperationList(d);
        ASSERT_NE(list, nullptr);
        items = static_cast<int>(list->GetItemCount());
        selectedAtStart = static_cast<int>(list->GetSelectedCount());
        ASSERT_EQ(items, 2);

        // The lamp of the first operation goes out, the selection stays.
        lampBefore = kxtest::ScreenPixel(list, Lamp(list, 0));
        kxtest::ClickAt(list, Lamp(list, 0));
        ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::ScreenPixel(list, Lamp(list, 0)) != lampBefore; }));
        lampAfter = kxtest::ScreenPixel(list, Lamp(list, 0));
        selectionKept = list->GetSelectedCount() == 2;

        // Z-grids on for the first operation alone, then both selected:
        // they disagree.
        auto* zGrids = XRCCTRL(d, "IDC_SUBJECTS_ZGRIDS", wxCheckBox);
        ASSERT_NE(zGrids, nullptr);
        kxtest::ClickAt(list, Text(list, 0));
        ASSERT_TRUE(kxtest::WaitFor([&] { return list->GetSelectedCount() == 1 && list->IsSelected(0); }));
        kxtest::Click(zGrids);
        ASSERT_TRUE(kxtest::WaitFor([&] { return zGrids->Get3StateValue() == wxCHK_CHECKED; }));
        wxUIActionSimulator sim;
        sim.KeyDown(WXK_CONTROL);
        kxtest::ClickAt(list, Text(list, 1));
        sim.KeyUp(WXK_CONTROL);
        ASSERT_TRUE(kxtest::WaitFor([&] { return list->GetSelectedCount() == 2; }));
        mixed = zGrids->Get3StateValue();
        contoursEnabled = d.FindWindow(XRCID("IDC_SUBJECTS_2D_CONTOURS"))->IsEnabled();
        // A click on the mixed box unticks both, the next ticks both, a
        // third unticks them again.
        kxtest::Click(zGrids);
        ASSERT_TRUE(kxtest::WaitFor([&] { return zGrids->Get3StateValue() != mixed; }));
        firstClick = zGrids->Get3StateValue();
        kxtest::Click(zGrids);
        ASSERT_TRUE(kxtest::WaitFor([&] { return zGrids->Get3StateValue() != firstClick; }));
        secondClick = zGrids->Get3StateValue();
        kxtest::Click(zGrids);
        ASSERT_TRUE(kxtest::WaitFor([&] { return zGrids->Get3StateValue() == wxCHK_UNCHECKED; }));

        // The rendered geometry off; its downward faces can no longer be
        // chosen.
        auto* rendered = XRCCTRL(d, "IDC_SUBJECTS_RENDERED", wxCheckBox);
        ASSERT_TRUE(rendered && rendered->GetValue());
        kxtest::Click(rendered);
        ASSERT_TRUE(kxtest::WaitFor([&] { return !rendered->GetValue(); }));
        downwardEnabledAfter = d.FindWindow(XRCID("IDC_SUBJECTS_DOWNWARD"))->IsEnabled();
        kxtest::Click(d.FindWindow(wxID_OK));
        kxtest::WaitFor([&] { return !d.IsModal(); });
    });
    OpenSubjects(1);
    ASSERT_TRUE(dialog.ran);
    EXPECT_EQ(selectedAtStart, items) << "every operation starts selected";
    EXPECT_NE(lampBefore, lampAfter);
    EXPECT_TRUE(selectionKept);
    EXPECT_EQ(mixed, wxCHK_UNDETERMINED);
    EXPECT_EQ(firstClick, wxCHK_UNCHECKED);
    EXPECT_EQ(secondClick, wxCHK_CHECKED);
    EXPECT_FALSE(contoursEnabled) << "no 2D operation selected";
    EXPECT_FALSE(downwardEnabledAfter);

    // View 1 lost its geometry; the others draw as before.
    EXPECT_TRUE(kxtest::WaitFor([&] { return Drawn(1) < drawnBefore / 4; }, kxtest::kDrawWaitMs))
        << Drawn(1) << " of " << drawnBefore;
    for (int i : {0, 2, 3})
        EXPECT_TRUE(kxtest::WaitFor([&] { return SameImage(kxtest::ScreenImage(frame->View(i)), before[i]); },
                                     kxtest::kDrawWaitMs))
            << "view " << i;

    // The tree shows the first operation hidden in that view.
    wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
    std::vector<wxTreeItemId> rows;
    for (wxTreeItemId item = tree.GetRootItem(); item.IsOk(); item = tree.GetNextVisible(item))
        rows.push_back(item);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(tree.GetItemState(rows[2]) == 1 || tree.GetItemState(rows[2]) == 7) << tree.GetItemState(rows[2]);

    // The next one opens where this one was left, and Cancel changes
    // nothing.
    wxPoint reopened;
    kxtest::WhenModalTitled again("Subjects In View", [&](wxDialog& d) {
        reopened = d.GetScreenPosition();
        auto* rendered = XRCCTRL(d, "IDC_SUBJECTS_RENDERED", wxCheckBox);
        ASSERT_TRUE(rendered && !rendered->GetValue());
        kxtest::Click(rendered);
        ASSERT_TRUE(kxtest::WaitFor([&] { return rendered->GetValue(); }));
        kxtest::Click(d.FindWindow(wxID_CANCEL));
        kxtest::WaitFor([&] { return !d.IsModal(); });
    });
    OpenSubjects(1);
    ASSERT_TRUE(again.ran);
    EXPECT_EQ(reopened, wxPoint(40, 50));
    frame->RedrawViews();
    EXPECT_FALSE(kxtest::WaitFor([&] { return Drawn(1) > drawnBefore / 2; }, 1000));
}

} // namespace
