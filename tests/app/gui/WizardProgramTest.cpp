// The step-by-step wizard from the running program, page by page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <wx/display.h>
#include <wx/xrc/xmlres.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "ScreenInput.h"
#include "common/UserInterface.h"

namespace {

using kxtest::ProgramWithKernel;

wxWindow* Button(wxDialog& dialog, int id)
{
    return dialog.FindWindow(id);
}

wxWindow* Control(wxDialog& dialog, const char* name)
{
    return dialog.FindWindow(XRCID(name));
}

// Clicks Next and waits for the page titled title.
void NextTo(wxDialog& dialog, const wxString& title)
{
    wxWindow* next = Button(dialog, wxID_FORWARD);
    ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsShown() && next->IsEnabled(); })) << dialog.GetTitle();
    kxtest::Click(next);
    ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() == title; })) << dialog.GetTitle();
}

TEST_F(ProgramWithKernel, TheWizardLeadsFromALoadedMeshThroughPlacementSegmentAndCutterToTheCalculation)
{
    wxPoint position;
    int result = 0;
    kxtest::RunModal(
        [&] {
            result = app->project.runWizard(false);
            return 0;
        },
        [&](wxDialog& dialog) {
            ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetTitle() == "Korvantix Wizard - Welcome"; }));
            ASSERT_TRUE(kxtest::WaitFor([&] { return dialog.GetPosition().x == 0; }));
            position = dialog.GetPosition();
            NextTo(dialog, "Korvantix Wizard - Loading your Geometry");
            // The mesh is there already: nothing to load.
            wxWindow* next = Button(dialog, wxID_FORWARD);
            ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsEnabled(); }));
            EXPECT_FALSE(Control(dialog, "IDC_LOAD_GEOMETRY")->IsEnabled());
            NextTo(dialog, "Korvantix Wizard - Rotating the geometry");
            NextTo(dialog, "Korvantix Wizard - Scaling your geometry");
            NextTo(dialog, "Korvantix Wizard - Segmenting your geometry");
            NextTo(dialog, "Korvantix Wizard - Choosing the cutter");
            NextTo(dialog, "Korvantix Wizard - Calculating the toolpaths");
            // Cancel keeps the steps done.
            kxtest::Click(Button(dialog, wxID_CANCEL));
            kxtest::WaitFor([&] { return !dialog.IsModal(); });
        });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(position, wxPoint(0, wxDisplay(0u).GetGeometry().GetHeight() / 4));
}

} // namespace
