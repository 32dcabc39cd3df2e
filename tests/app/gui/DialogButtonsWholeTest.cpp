// The dialogs that once laid out their buttons lower than the toolkit draws
// a button (their window grew only after the dialog font took effect on
// screen, or not at all as a notice appeared), opened from the program under
// a window manager: every button stands at its full height, at first and
// after the send dialog shows its notice. A button squeezed on the way, even
// for a moment, shows as the toolkit's complaint on the error output, which
// fails this test's run.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"
#include "ScreenInput.h"
#include "TreeClicks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtk/gtk.h>
#include <wx/anybutton.h>
#include <wx/bookctrl.h>
#include <wx/dnd.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/RegistryHelpers.h"
#include "support/PtyPair.h"

namespace {

using namespace kx;

constexpr int kPartParameters = 32811;
constexpr int kSendNCProgram = 32825;
constexpr int kSendToolpaths = 32879;

// The shown buttons of dialog laid out lower than the toolkit needs for
// their frame and label, in the layout as given and as the toolkit carried
// it out, each with its height and the least it needs; empty when there is
// none.
std::string SqueezedButtons(wxDialog& dialog)
{
    std::string squeezed;
    for (wxWindow* window : kxtest::WindowsOf(&dialog)) {
        auto* button = dynamic_cast<wxAnyButton*>(window);
        if (!button || !button->IsShownOnScreen())
            continue;
        auto* widget = static_cast<GtkWidget*>(button->GetHandle());
        GtkAllocation given;
        gtk_widget_get_allocation(widget, &given);
        // The least the toolkit would give the button itself: wx asks
        // for the size it lays the button out at.
        int askedWidth = -1, askedHeight = -1, least = 0;
        gtk_widget_get_size_request(widget, &askedWidth, &askedHeight);
        gtk_widget_set_size_request(widget, -1, -1);
        gtk_widget_get_preferred_height(widget, &least, nullptr);
        gtk_widget_set_size_request(widget, askedWidth, askedHeight);
        const int height = std::min(button->GetSize().y, given.height);
        if (height < least)
            squeezed += "'" + button->GetLabel().utf8_string() + "' (" + button->GetName().utf8_string() + ") " +
                        std::to_string(height) + " px of " + std::to_string(least) + "; ";
    }
    return squeezed;
}

// Expects the buttons of dialog whole once it stands placed on screen: at
// once, not after a later layout has mended them.
void ExpectButtonsWhole(wxDialog& dialog)
{
    SCOPED_TRACE(dialog.GetTitle().utf8_string());
    ASSERT_TRUE(kxtest::WaitUntilPlaced(&dialog));
    EXPECT_EQ(SqueezedButtons(dialog), "");
}

// The program with its NC output going to a pseudo-terminal, so that the
// send dialogs open.
class DialogButtonsWhole : public kxtest::ProgramWithKernel {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pty.path().empty());
        KernelProfile().WriteString("Preferences General", "NCOutputDevice", pty.path());
        ProgramWithKernel::SetUp();
    }

    std::string OperationName()
    {
        std::string text;
        app->project.GetProjectValueString(0, 0, 70, &text);
        return text;
    }

    // Presses button of a modal sheet and checks the dialog it opens.
    void ExpectOpenedDialogWhole(wxWindow* button)
    {
        ASSERT_TRUE(button && button->IsEnabled());
        kxtest::RunModal(
            [&] {
                kxtest::Press(button);
                return 0;
            },
            [&](wxDialog& dialog) {
                ExpectButtonsWhole(dialog);
                kxtest::Click(dialog.FindWindow(wxID_CANCEL));
            });
    }

    kxtest::PtyPair pty;
};

TEST_F(DialogButtonsWhole, TheSegmentDialogsShowTheirButtonsWhole)
{
    // The part's segment drawn from the project's method.
    kxtest::RunModal(
        [&] {
            app->project.PartSetGraphicaly();
            return 0;
        },
        [&](wxDialog& dialog) {
            ExpectButtonsWhole(dialog);
            kxtest::Click(dialog.FindWindow(wxID_CANCEL));
        });
    // From the part sheet's segment page.
    kxtest::RunModal([&] { return main->RunCommand(kPartParameters) ? 0 : 1; },
                     [&](wxDialog& sheet) {
                         kxtest::ClickTab(kxtest::BookOf(&sheet), 3);
                         wxWindow* set = sheet.FindWindow(XRCID("IDC_SET_GRAPHICALLY"));
                         ASSERT_TRUE(kxtest::WaitFor([&] { return set && set->IsShownOnScreen(); }));
                         ExpectOpenedDialogWhole(set);
                         kxtest::Click(sheet.FindWindow(wxID_CANCEL));
                     });
    // The freeform editor of the operation sheet's segment page.
    kxtest::RunModal(
        [&] {
            kxtest::DoubleClickItemAndWait(*main->LeftPane()->GetTreeView()->Tree(), OperationName());
            return 0;
        },
        [&](wxDialog& sheet) {
            kxtest::ClickTab(kxtest::BookOf(&sheet), 3);
            wxWindow* set = sheet.FindWindow(XRCID("IDC_SET_FREEFORMED"));
            ASSERT_TRUE(kxtest::WaitFor([&] { return set && set->IsShownOnScreen(); }));
            ExpectOpenedDialogWhole(set);
            kxtest::Click(sheet.FindWindow(wxID_CANCEL));
        });
}

TEST_F(DialogButtonsWhole, TheSendDialogsShowTheirButtonsWholeAlsoWithTheNotice)
{
    const std::filesystem::path file = dir / "program.nc";
    std::ofstream(file) << "%\nG0 X1\n";
    kxtest::RunModal([&] { return main->RunCommand(kSendNCProgram) ? 0 : 1; },
                     [&](wxDialog& dialog) {
                         ExpectButtonsWhole(dialog);
                         // A name dropped on the name box shows the notice under it.
                         wxWindow* notice = dialog.FindWindow(XRCID("IDC_SEND_NOTICE"));
                         ASSERT_TRUE(notice);
                         wxFileDropTarget* target = nullptr;
                         for (wxWindow* window : kxtest::WindowsOf(&dialog))
                             if (auto* name = dynamic_cast<wxTextCtrl*>(window))
                                 target = dynamic_cast<wxFileDropTarget*>(name->GetDropTarget());
                         ASSERT_TRUE(target);
                         wxArrayString files;
                         files.Add(wxString::FromUTF8(file.string()));
                         target->OnDropFiles(10, 10, files);
                         ASSERT_TRUE(kxtest::WaitFor([&] { return notice->IsShownOnScreen(); }));
                         ExpectButtonsWhole(dialog);
                         kxtest::Click(dialog.FindWindow(wxID_CANCEL));
                     });
    kxtest::RunModal([&] { return main->RunCommand(kSendToolpaths) ? 0 : 1; },
                     [&](wxDialog& dialog) {
                         ExpectButtonsWhole(dialog);
                         kxtest::Click(dialog.FindWindow(wxID_CANCEL));
                     });
    EXPECT_EQ(pty.Drain(), "") << "Cancel sends nothing";
}

} // namespace
