#pragma once

// Steps of a walk through the wizard's window in the running program: the
// page's controls, its action buttons and the job chosen on Welcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include <wx/bookctrl.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include "harness/GuiTest.h"

#include "ScreenInput.h"

namespace kxtest {

// The control of the page shown: pages of several jobs share names.
inline wxWindow* WizardControl(wxDialog& dialog, const char* name)
{
    wxBookCtrlBase* book = BookOf(&dialog);
    wxWindow* page = book ? book->GetCurrentPage() : nullptr;
    return page ? page->FindWindow(XRCID(name)) : nullptr;
}

// Presses the page's action button and waits until the way on (Next, or
// Finish on the last page) comes on.
inline void WizardStep(wxDialog& dialog, const char* button, int onward = wxID_FORWARD)
{
    wxWindow* action = WizardControl(dialog, button);
    ASSERT_NE(action, nullptr) << button;
    ASSERT_TRUE(WaitFor([&] { return action->IsShownOnScreen() && action->IsEnabled(); })) << button;
    Press(action);
    wxWindow* next = dialog.FindWindow(onward);
    ASSERT_TRUE(WaitFor([&] { return next->IsShown() && next->IsEnabled(); })) << button;
}

// Waits for the Welcome page and chooses its job radio by its event, as a
// click would.
inline void ChooseWizardJob(wxDialog& dialog, const char* radio)
{
    ASSERT_TRUE(WaitFor([&] { return dialog.GetTitle() == "Korvantix Wizard - Welcome"; })) << dialog.GetTitle();
    auto* job = dynamic_cast<wxRadioButton*>(WizardControl(dialog, radio));
    ASSERT_NE(job, nullptr) << radio;
    ASSERT_TRUE(WaitFor([&] { return job->IsShownOnScreen() && job->IsEnabled(); })) << radio << " is not offered";
    job->SetValue(true);
    wxCommandEvent choose(wxEVT_RADIOBUTTON, job->GetId());
    choose.SetEventObject(job);
    choose.SetInt(1);
    job->GetEventHandler()->ProcessEvent(choose);
}

// Starts the step-by-step wizard of project as File > Start Wizard does
// and runs script in its window; what the wizard answered.
template <class Project>
int RunStepWizard(Project& project, const std::function<void(wxDialog&)>& script)
{
    int result = 0;
    RunModal([&] { result = project.runWizard(false); return 0; }, script);
    return result;
}

// The dots of the steps below the page's picture as they show on screen:
// how many are filled and how many there are. Without a window manager the
// main window, handed the focus by a step of a page, may lie over the
// wizard: the wizard comes to the front first, as a desktop keeps it.
inline std::pair<int, int> StripDots(wxWindow* strip);
inline std::pair<int, int> WizardStepDots(wxDialog& dialog)
{
    wxWindow* strip = WizardControl(dialog, "IDC_WIZARD_PICTURE");
    if (!strip)
        return {-1, -1};
    dialog.Raise();
    std::pair<int, int> dots{-1, -1};
    WaitFor([&] { return WaitUntilDrawn(strip) && (dots = StripDots(strip)).second > 1; });
    return dots;
}

inline std::pair<int, int> StripDots(wxWindow* strip)
{
    const wxImage image = ScreenImage(strip);
    // Along the row of the dots' centres: white ones filled, grey ones
    // open, on the picture's dark foot.
    constexpr int kRow = 262;
    int filled = 0, open = 0;
    bool inDot = false;
    for (int x = 0; x < image.GetWidth(); ++x) {
        const int r = image.GetRed(x, kRow), g = image.GetGreen(x, kRow), b = image.GetBlue(x, kRow);
        const bool white = r > 235 && g > 235 && b > 235;
        const bool grey = std::abs(r - 150) < 20 && std::abs(g - 165) < 20 && std::abs(b - 185) < 20;
        if ((white || grey) && !inDot)
            ++(white ? filled : open);
        inDot = white || grey;
    }
    return {filled, filled + open};
}

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kxtest
