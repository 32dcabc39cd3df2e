// The rotation-axis and N-sided jobs in the wizard's own window: Welcome
// offers them on a machine with a rotation axis, Next leads through their
// pages to the calculation without an error, and Back to Welcome starts the
// N-sided job afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "WizardSheetFixture.h"
#include "harness/GuiTest.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"

namespace {

using namespace kx;

// The parameter is the resource name of the radio button that picks the job. Only the TEST_P body
// may call GetParam; the TEST_F body shares the set-up but has no parameter.
class WizardRotaryPages : public kxtest::WizardSheetFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        WizardSheetFixture::SetUp();
        // The base SetUp has already made the project, so the axis is set on its active part's
        // machine as well as on the default project's.
        GetDefaultPart(&TheDefaultProject)->GetMachine()->SetRotationAxis(true, 0.0);
        static_cast<CProject*>(object)->ModelProject()->GetActivePart()->GetMachine()->SetRotationAxis(true, 0.0);
    }
};

TEST_P(WizardRotaryPages, NextLeadsThroughEveryPageToTheCalculation)
{
    CProject* project = static_cast<CProject*>(object);
    std::vector<wxString> titles;
    // Messages shown before the wizard opens are not counted against it.
    const std::size_t before = ui.shown().size();
    kxtest::RunModal(
        [&] {
            int type = -1, script = -1;
            return WindowProjectDialogs().RunWizard(*project, false, type, script);
        },
        [&](wxDialog& wizard) {
            auto* radio = dynamic_cast<wxRadioButton*>(wizard.FindWindow(XRCID(GetParam())));
            ASSERT_NE(radio, nullptr);
            ASSERT_TRUE(radio->IsEnabled()) << "the machine has a rotation axis";
            radio->SetValue(true);
            // SetValue changes the button without sending an event, so the event of a user's click
            // is built and processed by hand.
            wxCommandEvent picked(wxEVT_RADIOBUTTON, radio->GetId());
            picked.SetEventObject(radio);
            picked.SetInt(1);
            radio->GetEventHandler()->ProcessEvent(picked);
            // Every page up to Calculate takes the values it was shown with.
            for (int page = 0; page < 12; ++page) {
                const wxString title = wizard.GetTitle();
                titles.push_back(title);
                if (title.Contains("Calculating"))
                    break;
                wxWindow* next = wizard.FindWindow(wxID_FORWARD);
                ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsShown() && next->IsEnabled(); })) << title;
                kxtest::Press(next);
                // A changed title is the sign that the page has turned. A page that refuses its
                // values keeps its title, and the wait fails.
                ASSERT_TRUE(kxtest::WaitFor([&] { return wizard.GetTitle() != title; })) << title;
            }
            kxtest::Press(wizard.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard.IsModal(); }));
        });
    ASSERT_FALSE(titles.empty());
    EXPECT_TRUE(titles.back().Contains("Calculating")) << titles.back();
    // Each message shown during the run is a failure of its own, reported with its text.
    for (std::size_t i = before; i < ui.shown().size(); ++i)
        ADD_FAILURE() << "message: " << ui.shown()[i].text;
    EXPECT_EQ(titles.size(), 10u) << "Welcome and the job's nine pages up to the calculation";
}

TEST_F(WizardRotaryPages, BackToWelcomeAndAgainTakesTheNewSides)
{
    CProject* project = static_cast<CProject*>(object);
    const auto parts = [&] { return project->ModelProject()->GetPartCount(); };
    // These lists get one entry each time the Bridges page is reached: first with four sides, then
    // with three.
    std::vector<std::size_t> pagesAtBridges;
    std::vector<int> bridgesIndex;
    int selectionBack = -1;
    wxString titleBack;
    std::vector<int> partsAtBridges;
    kxtest::RunModal(
        [&] {
            int type = -1, script = -1;
            return WindowProjectDialogs().RunWizard(*project, false, type, script);
        },
        [&](wxDialog& wizard) {
            wxBookCtrlBase* book = kxtest::BookOf(&wizard);
            ASSERT_NE(book, nullptr);
            const auto choose = [&] {
                auto* radio = dynamic_cast<wxRadioButton*>(wizard.FindWindow(XRCID("IDC_WIZARD_N_SIDED")));
                ASSERT_NE(radio, nullptr);
                radio->SetValue(true);
                wxCommandEvent picked(wxEVT_RADIOBUTTON, radio->GetId());
                picked.SetEventObject(radio);
                picked.SetInt(1);
                radio->GetEventHandler()->ProcessEvent(picked);
            };
            // Works for Next and Back alike. Its ASSERTs leave only the lambda, so the loops that
            // call it need their own limit.
            const auto press = [&](int id) {
                const wxString title = wizard.GetTitle();
                wxWindow* button = wizard.FindWindow(id);
                ASSERT_TRUE(kxtest::WaitFor([&] { return button->IsShown() && button->IsEnabled(); })) << title;
                kxtest::Press(button);
                ASSERT_TRUE(kxtest::WaitFor([&] { return wizard.GetTitle() != title; })) << title;
            };
            // Forward to Bridges with sides sides.
            const auto toBridges = [&](const wxString& sides) {
                // Steps on until the wanted title shows, and fills in the number of sides when it
                // passes that page.
                for (int page = 0; page < 12 && !wizard.GetTitle().EndsWith("Adding Support Blocks"); ++page) {
                    if (wizard.GetTitle().EndsWith("Setting the number of sides")) {
                        // The search starts at the current page because the book holds the job's
                        // pages twice after the second choice, and a search from the wizard could
                        // find the field of a hidden copy.
                        wxWindow* current = book->GetCurrentPage();
                        auto* field = dynamic_cast<wxTextCtrl*>(current->FindWindow(XRCID("IDC_SIDES")));
                        ASSERT_NE(field, nullptr);
                        field->SetValue(sides);
                    }
                    press(wxID_FORWARD);
                }
                ASSERT_TRUE(wizard.GetTitle().EndsWith("Adding Support Blocks")) << wizard.GetTitle();
                partsAtBridges.push_back(parts());
                pagesAtBridges.push_back(book->GetPageCount());
                bridgesIndex.push_back(book->GetSelection());
            };
            choose();
            toBridges("4");
            // Goes back page by page, so Welcome is reached with the job's pages still in the
            // book.
            for (int page = 0; page < 12 && !wizard.GetTitle().EndsWith("Welcome"); ++page)
                press(wxID_BACKWARD);
            titleBack = wizard.GetTitle();
            selectionBack = book->GetSelection();
            choose();
            toBridges("3");
            kxtest::Press(wizard.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard.IsModal(); }));
        });
    EXPECT_EQ(titleBack, "Korvantix Wizard - Welcome");
    EXPECT_EQ(selectionBack, 0);
    // The job chosen again appends its pages once more, but the sheet walks
    // the pages appended first.
    ASSERT_EQ(pagesAtBridges.size(), 2u);
    // Welcome is there once and the job's pages twice: with nine job pages the counts are 10 and
    // then 2 * 10 - 1 = 19.
    EXPECT_EQ(pagesAtBridges[1], 2 * pagesAtBridges[0] - 1);
    ASSERT_EQ(bridgesIndex.size(), 2u);
    // The same index on both visits shows that the second walk uses the first set of pages; in the
    // appended set it would be higher.
    EXPECT_EQ(bridgesIndex[1], bridgesIndex[0]);
    // One part for each side. The second run replaces the parts of the first; adding to them would
    // give 7.
    EXPECT_EQ(partsAtBridges, (std::vector<int>{4, 3}));
}

// Runs the TEST_P body once for each name; the TEST_F is not repeated.
INSTANTIATE_TEST_SUITE_P(Jobs, WizardRotaryPages,
                         ::testing::Values("IDC_WIZARD_ROTATION_AXIS", "IDC_WIZARD_N_SIDED"));

} // namespace
