#pragma once

// The help window as the tests of the program meet it: the book is built
// beside the kernel, so a Help button or F1 brings a window, not a message.
#include <functional>

#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/timer.h>

#include "harness/GuiTest.h"

namespace kxtest {

// The help window on screen, or null.
inline wxHtmlHelpFrame* ShownHelp()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(window); frame && frame->IsShown())
            return frame;
    return nullptr;
}

// The title of the page the help window shows once ask has brought it; the
// window is closed again. A timer looks for it, so ask may run a loop of its
// own. Empty when no help window came.
inline wxString HelpTitleAfter(const std::function<void()>& ask)
{
    wxString title;
    bool closed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxHtmlHelpFrame* frame = ShownHelp();
        wxHtmlWindow* page = frame && frame->GetHelpWindow() ? frame->GetHelpWindow()->GetHtmlWindow() : nullptr;
        if (page && !page->GetOpenedPageTitle().empty()) {
            title = page->GetOpenedPageTitle();
            frame->Close();
            closed = true;
            return;
        }
        timer.StartOnce(20);
    });
    // The window the help was asked from takes input once the help is
    // closed, as it did while the help was up.
    wxWindow* under = wxGetActiveWindow();
    timer.StartOnce(20);
    ask();
    WaitFor([&] { return closed && ShownHelp() == nullptr && (!under || under->IsEnabled()); });
    timer.Stop();
    return title;
}

} // namespace kxtest
