// The rotation-axis and N-sided jobs in the wizard's own window: Welcome
// offers them on a machine with a rotation axis, and Next leads through
// their pages to the calculation without an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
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

class WizardRotaryPages : public kxtest::WizardSheetFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        WizardSheetFixture::SetUp();
        GetDefaultPart(&TheDefaultProject)->GetMachine()->SetRotationAxis(true, 0.0);
        static_cast<CProject*>(object)->ModelProject()->GetActivePart()->GetMachine()->SetRotationAxis(true, 0.0);
    }
};

TEST_P(WizardRotaryPages, NextLeadsThroughEveryPageToTheCalculation)
{
    CProject* project = static_cast<CProject*>(object);
    std::vector<wxString> titles;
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
                ASSERT_TRUE(kxtest::WaitFor([&] { return wizard.GetTitle() != title; })) << title;
            }
            kxtest::Press(wizard.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard.IsModal(); }));
        });
    ASSERT_FALSE(titles.empty());
    EXPECT_TRUE(titles.back().Contains("Calculating")) << titles.back();
    for (std::size_t i = before; i < ui.shown().size(); ++i)
        ADD_FAILURE() << "message: " << ui.shown()[i].text;
    EXPECT_EQ(titles.size(), 10u) << "Welcome and the job's nine pages up to the calculation";
}

INSTANTIATE_TEST_SUITE_P(Jobs, WizardRotaryPages,
                         ::testing::Values("IDC_WIZARD_ROTATION_AXIS", "IDC_WIZARD_N_SIDED"));

} // namespace
