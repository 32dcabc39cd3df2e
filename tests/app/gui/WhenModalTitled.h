#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "harness/GuiTest.h"

namespace kxtest {

// Runs script once inside the first modal dialog titled title that comes on
// screen, when it has been drawn.
class WhenModalTitled {
public:
    WhenModalTitled(wxString title, std::function<void(wxDialog&)> script)
        : title_(std::move(title)), script_(std::move(script))
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            wxDialog* dialog = ActiveModalDialog();
            if (!dialog || !dialog->IsShown() || dialog->GetTitle() != title_ || ran) {
                timer_.StartOnce(50);
                return;
            }
            ran = true;
            WaitUntilDrawn(dialog);
            script_(*dialog);
        });
        timer_.StartOnce(50);
    }
    bool ran = false;

private:
    wxString title_;
    std::function<void(wxDialog&)> script_;
    wxTimer timer_;
};

} // namespace kxtest
