// The wizard's two-sided job from the running program: a model machined from
// both sides, with the report that tells how to turn the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "ScreenInput.h"
#include "WizardWalk.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "files/Rs274Check.h"

namespace {

using namespace kxtest;

// Presses Next and waits for the page titled title. The button is pressed
// by its event: without a window manager the main window, handed the focus
// by a step of a page, may come over the wizard.
void NextTo(wxDialog& dialog, const wxString& title)
{
    wxWindow* next = dialog.FindWindow(wxID_FORWARD);
    ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsShown() && next->IsEnabled(); })) << dialog.GetTitle();
    kxtest::Press(next);
    // The title is the only sign that the page has changed. It suffices because no two pages in a
    // row share a title, though "Calculating the toolpaths" and "Writing the NC program file" each
    // come twice in the walk.
    ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() == "Korvantix Wizard - " + title; }))
        << dialog.GetTitle();
}

// Collects the labels depth first: an item's own label, then those of each child's whole subtree.
// An invalid item gives an empty list, so a tree without a root is no special case.
std::vector<std::string> TreeLabels(wxTreeCtrl& tree, wxTreeItemId item)
{
    std::vector<std::string> labels;
    if (!item.IsOk())
        return labels;
    labels.push_back(tree.GetItemText(item).ToStdString(wxConvUTF8));
    // The cookie holds the place in this item's list of children, so each level of the recursion
    // needs its own.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie))
        for (const std::string& label : TreeLabels(tree, child))
            labels.push_back(label);
    return labels;
}

class WizardTwoSidedProgram : public ProgramWithKernel {
protected:
    void SetUp() override
    {
        ProgramWithKernel::SetUp();
        // The desktop's opener, in its place: it notes what it was asked
        // to open.
        const std::filesystem::path bin = dir / "bin";
        std::filesystem::create_directory(bin);
        // printf '%s' adds no newline, so the file holds exactly the first argument and can be
        // compared with the report's path as it is.
        kxtest::WriteFileBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\n");
        // A search along PATH passes over a file that may not be executed.
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied before setenv, which may invalidate the pointer from getenv; a null one must not
        // reach std::string.
        oldPath = path ? path : "";
        setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        ProgramWithKernel::TearDown();
    }
    // Reads a number of the part, counted from 0. A failed read is reported with its id and the
    // test goes on, since ASSERT cannot be used in a function that returns a value.
    double PartValue(int part, int id)
    {
        double value = 0.0;
        EXPECT_EQ(app->project.GetProjectValueDouble(static_cast<std::int16_t>(part), 0, id, &value), 0) << id;
        return value;
    }

    std::filesystem::path opened = dir / "opened";
    std::string oldPath;
};

TEST_F(WizardTwoSidedProgram, AModelIsMachinedFromBothSidesAndTheReportSaysHow)
{
    const std::filesystem::path side1 = dir / "side1.nc";
    const std::filesystem::path side2 = dir / "side2.nc";
    const std::filesystem::path report = dir / "wizardlog.txt";
    // Every page shows the job's 13 steps, its own and those before it
    // filled.
    std::vector<std::pair<int, int>> dots;
    // Hides the free function of the same name, hence the :: inside, and reads the dots after each
    // page change. Welcome is left by the first call, so its own dots are not recorded.
    const auto NextTo = [&](wxDialog& dialog, const wxString& title) {
        ::NextTo(dialog, title);
        dots.push_back(WizardStepDots(dialog));
    };
    const int result = kxtest::RunStepWizard(app->project, [&](wxDialog& dialog) {
        ChooseWizardJob(dialog, "IDC_WIZARD_TWO_SIDED");
        // An ASSERT that fails in a helper returns from that helper only; the script has to stop
        // itself.
        if (HasFatalFailure())
            return;
        NextTo(dialog, "Loading your Geometry");
        NextTo(dialog, "Rotating the geometry");
        NextTo(dialog, "Scaling your geometry");
        NextTo(dialog, "Choosing the cutter");
        NextTo(dialog, "Adding Support Blocks");
        WizardStep(dialog, "IDC_SUPPORT_BLOCKS");
        ASSERT_NE(WizardControl(dialog, "IDC_SUPPORT_BLOCKS"), nullptr);
        EXPECT_EQ(WizardControl(dialog, "IDC_SUPPORT_BLOCKS")->GetLabel(), "Remove Support Blocks");
        NextTo(dialog, "Dimensions of your material");
        auto* material = dynamic_cast<wxTextCtrl*>(WizardControl(dialog, "IDC_MATERIAL_HEIGHT"));
        ASSERT_NE(material, nullptr);
        // std::stod throws on an empty text, so the page must have filled in its proposal first.
        ASSERT_TRUE(kxtest::WaitFor([&] { return !material->GetValue().empty(); }));
        const double model = std::stod(material->GetValue().ToStdString());
        // Lower than the model the block cannot hold it.
        material->SetValue(wxString::FromCDouble(model - 1.0, 2));
        wxWindow* next = dialog.FindWindow(wxID_FORWARD);
        // The refusal is waited for before the height is raised again. With a proposal of 20 the
        // field goes to 19.00, which turns Next off, then to 24.00, which lets NextTo find it on
        // again.
        ASSERT_TRUE(kxtest::WaitFor([&] { return !next->IsEnabled(); }));
        EXPECT_EQ(WizardControl(dialog, "IDC_SAW_Z")->GetLabel(), "Too small !");
        material->SetValue(wxString::FromCDouble(model + 4.0, 2));
        NextTo(dialog, "Calculating the toolpaths");
        WizardStep(dialog, "IDC_CALCULATE");
        NextTo(dialog, "Writing the NC program file");
        {
            kxtest::FileDialogAnswer answer(side1.string());
            WizardStep(dialog, "IDC_WRITE_NC");
        }
        EXPECT_FALSE(dialog.FindWindow(wxID_BACKWARD)->IsEnabled());
        NextTo(dialog, "Creating the Second Part");
        WizardStep(dialog, "IDC_COPY_PART");
        // Same title and control names as for the first side; WizardControl searches the current
        // page only, so it finds this page's button.
        NextTo(dialog, "Calculating the toolpaths");
        WizardStep(dialog, "IDC_CALCULATE");
        NextTo(dialog, "Writing the NC program file");
        {
            kxtest::FileDialogAnswer answer(side2.string());
            WizardStep(dialog, "IDC_WRITE_NC");
        }
        NextTo(dialog, "All done !");
        // The NC files are written: the job may end without a report.
        wxWindow* finish = dialog.FindWindow(wxID_OK);
        ASSERT_TRUE(kxtest::WaitFor([&] { return finish->IsShown(); }));
        EXPECT_TRUE(finish->IsEnabled());
        {
            kxtest::FileDialogAnswer answer(report.string());
            // Pressed without WizardStep, whose wait for the way on would end at once as Finish is
            // already on. The report's appearance on disk shows that the press took effect.
            kxtest::Press(WizardControl(dialog, "IDC_CREATE_REPORT"));
            ASSERT_TRUE(kxtest::WaitFor([&] { return std::filesystem::exists(report); }));
        }
        ASSERT_TRUE(kxtest::WaitFor([&] { return finish->IsEnabled(); }));
        kxtest::Press(finish);
        kxtest::WaitFor([&] { return !dialog.IsModal(); });
    });
    EXPECT_EQ(result, 1);
    for (const auto& notice : boxes.notices)
        ADD_FAILURE() << notice.caption << ": " << notice.text;
    // Twelve page changes lead from step 2, the geometry, to step 13, the last page: (2, 13), (3,
    // 13) up to (13, 13).
    std::vector<std::pair<int, int>> wantDots;
    for (int step = 2; step <= 13; ++step)
        wantDots.emplace_back(step, 13);
    EXPECT_EQ(dots, wantDots);

    kxtest::WriteFileBytes(dir / "tools.tbl", "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n");
    for (const auto& nc : {side1, side2}) {
        SCOPED_TRACE(nc.string());
        ASSERT_TRUE(std::filesystem::exists(nc));
        const kxtest::ProcessResult check = kxtest::RunRs274((dir / "tools.tbl").string(), nc.string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
        // A program without a single cut could also be read without error, so at least one feed
        // move is asked for.
        EXPECT_NE(check.output.find("STRAIGHT_FEED("), std::string::npos);
    }

    const std::string text = ReadWholeFile(report);
    // Both programs stand on lines of their own, one right after the other and the first side
    // first.
    EXPECT_NE(text.find(side1.string() + "\r\n" + side2.string() + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("turn it upside down"), std::string::npos);
    // The desktop was asked to open the report itself.
    ASSERT_TRUE(kxtest::WaitFor([&] { return std::filesystem::exists(opened); }));
    EXPECT_EQ(ReadWholeFile(opened), report.string());

    std::vector<std::string> labels = TreeLabels(*main->LeftPane()->GetTreeView()->Tree(),
                                                 main->LeftPane()->GetTreeView()->Tree()->GetRootItem());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Part set by wizard"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Part (2) set by wizard"), labels.end());

    // Part 2 is part 1 turned upside down about X: the same box, turned
    // 180 degrees.
    for (int id : {1150, 1151, 1152})
        EXPECT_NEAR(PartValue(1, id), PartValue(0, id), 1e-6) << id;
    // std::remainder brings the difference into -180 to 180 and fabs drops the sign, so a turn
    // stored as 180, -180 or 540 degrees passes alike.
    EXPECT_NEAR(std::fabs(std::remainder(PartValue(1, 1020) - PartValue(0, 1020), 360.0)), 180.0, 1e-6);
    EXPECT_NEAR(PartValue(1, 1021), PartValue(0, 1021), 1e-6);
    EXPECT_NEAR(PartValue(1, 1022), PartValue(0, 1022), 1e-6);
}

} // namespace
