#pragma once

// Answers to the modal dialogs a command opens, given before the command
// runs, as a user at the screen gives them.
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "ScreenInput.h"
#include "harness/GuiTest.h"

#include <X11/keysym.h>

namespace kxtest {

// Answers the next file dialog as a user does: types the name, presses
// Return. What the dialog offered is kept. A dialog still open half a second
// after the key took it before it was ready for keys, or lost the name to
// its own late start, as a user sees it: the name is typed and the key
// pressed again.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::string path) : path_(std::move(path))
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            auto* dialog = dynamic_cast<wxFileDialog*>(kxtest::ActiveModalDialog());
            if (dialog && dialog->IsShown() && answered_ == nullptr) {
                answered_ = dialog;
                directory = dialog->GetDirectory();
                filterIndex = dialog->GetFilterIndex();
                title = dialog->GetMessage();
                dialog->SetPath(wxString::FromUTF8(path_));
                kxtest::StrikeKeyIn(dialog, XK_Return);
            } else if (dialog && dialog == answered_ && dialog->IsShown() && ++waits_ % 10 == 0) {
                // The chooser may still have been loading the folder it
                // opened in, which then took the place of the one set.
                dialog->SetPath(wxString::FromUTF8(path_));
                kxtest::StrikeKeyIn(dialog, XK_Return);
            }
            timer_.StartOnce(50);
        });
        timer_.StartOnce(50);
    }

    int filterIndex = -1;
    wxString title;
    wxString directory; // the folder the dialog started in

private:
    std::string path_;
    wxTimer timer_;
    const wxFileDialog* answered_ = nullptr;
    int waits_ = 0;
};

// Closes the next file dialog with Escape, as a user who changed his mind.
class FileDialogCancel {
public:
    FileDialogCancel()
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            auto* dialog = dynamic_cast<wxFileDialog*>(kxtest::ActiveModalDialog());
            if (dialog && dialog->IsShown() && ++waits_ % 5 == 1) {
                if (!seen)
                    directory = dialog->GetDirectory();
                seen = true;
                kxtest::StrikeKeyIn(dialog, XK_Escape);
            }
            timer_.StartOnce(100);
        });
        timer_.StartOnce(100);
    }
    bool seen = false;
    wxString directory; // the folder the dialog started in

private:
    wxTimer timer_;
    int waits_ = 0;
};

// Runs script once inside the first modal dialog titled title that comes on
// screen. A dialog a failed check leaves running is ended with kLeftRunning,
// so the failure is reported instead of waiting forever.
class WhenModalTitled {
public:
    WhenModalTitled(wxString title, std::function<void(wxDialog&)> script)
        : title_(std::move(title)), script_(std::move(script))
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            wxDialog* dialog = kxtest::ActiveModalDialog();
            if (!dialog || !dialog->IsShown() || dialog->GetTitle() != title_ || ran) {
                timer_.StartOnce(50);
                return;
            }
            ran = true;
            kxtest::WaitUntilDrawn(dialog);
            script_(*dialog);
            if (!::testing::Test::HasFailure())
                return;
            wxWeakRef<wxDialog> left(dialog);
            dialog->CallAfter([left] {
                if (left && left->IsModal())
                    left->EndModal(kxtest::kLeftRunning);
            });
        });
        timer_.StartOnce(50);
    }
    bool ran = false;

private:
    wxString title_;
    std::function<void(wxDialog&)> script_;
    wxTimer timer_;
};

// Clicks window until done holds, as a user clicks again when the first
// click came while the desktop was still handing the pointer or the
// keyboard on (a dialog just closed, a field taking the focus); true once
// it holds.
inline bool ClickUntil(wxWindow* window, const std::function<bool()>& done)
{
    auto clicked = std::chrono::steady_clock::now();
    kxtest::Click(window);
    return kxtest::WaitFor([&] {
        if (!done() && std::chrono::steady_clock::now() - clicked > std::chrono::seconds(1)) {
            clicked = std::chrono::steady_clock::now();
            kxtest::Click(window);
        }
        return done();
    });
}

// Clicks into field until it has the focus; true once it has it.
inline bool ClickIntoField(wxWindow* field)
{
    return ClickUntil(field, [field] { return field->HasFocus(); });
}

} // namespace kxtest
