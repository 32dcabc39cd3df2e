#pragma once

// What the window tests of long work do at its progress window: click its
// buttons, read its percentage, and start a simulation that shows one.
#include <gtest/gtest.h>

#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "ProgramWithKernel.h"
#include "harness/GuiTest.h"

namespace kxtest {

// Clicks the button as a user does and waits for its label to read label.
inline bool ClickToLabel(wxWindow* button, const wxString& label)
{
    const wxSize size = button->GetClientSize();
    ClickAtAndWait(button, wxPoint(size.x / 2, size.y / 2));
    return WaitFor([&] { return button->GetLabel() == label; });
}

inline int PercentShown(wxTopLevelWindow* progress)
{
    wxWindow* percent = progress ? progress->FindWindow(XRCID("IDC_PROGRESS_PERCENT")) : nullptr;
    return percent ? wxAtoi(percent->GetLabel()) : -1;
}

// Waits for the progress window titled title to show a percentage above 0,
// and for the window manager to have put it on screen: until then a click
// meant for its buttons finds no window there.
inline bool WaitForProgress(const wxString& title, wxWeakRef<wxTopLevelWindow>& progress)
{
    return WaitFor([&] {
        progress = ShownWindowTitled(title);
        return progress && PercentShown(progress) > 0;
    }, 120000) && WaitUntilPlaced(progress);
}

// Calculates the toolpath on a coarse grid, then starts its simulation on a
// grid of precision and waits for the simulation's progress window. A
// simulation that ends before the window manager has placed its window
// leaves no button to click: then a finer one, which lasts longer, is
// started in its place.
inline void StartSimulation(kx::app::CKxApp& app, ScriptedUserInterface& ui, double precision,
                            wxWeakRef<wxTopLevelWindow>& progress)
{
    app.project.OperationSetPrecision(0.2, 0.2);
    app.MainFrame()->RunCommand(32821);
    ASSERT_TRUE(WaitFor([&] { return !app.project.IsCalculating(); }, 120000));
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt, precision *= 0.7) {
        app.project.OperationSetPrecision(precision, precision);
        app.MainFrame()->RunCommand(32870);
        if (WaitForProgress("Calculating simulation...", progress))
            return;
        ASSERT_TRUE(WaitFor([&] { return !app.project.IsCalculating(); }, 120000))
            << "a simulation whose window was never placed";
        ASSERT_LT(attempt, kAttempts) << "each simulation ended before its window was placed; messages "
                                      << ui.shown().size();
    }
}

} // namespace kxtest
