// Default View from the program's menu with the kernel built beside it: the
// warning first, then the dialog on the default part, whose rotation buttons
// and dependent boxes work as the user clicks them.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {

using kxtest::ProgramWithKernel;

// Menu command number that RunCommand takes; the call returns after the modal dialog has closed.
constexpr int kDefaultView = 32835;

TEST_F(ProgramWithKernel, DefaultViewWarnsThenEditsTheDefaultPartsViews)
{
    // These angles differ from the built-in -75, 30 and 7.6, so a copy of the active view can be
    // told from the defaults set before it.
    ASSERT_TRUE(app->project.SetViewpointRotation(0, 11.0, 22.0, 33.0, 10));
    wxString defaults[3], copied[3];
    // Both flags start at the opposite of what the end expects, so a callback that stops early at
    // a failed ASSERT cannot pass the last two checks.
    bool hiddenLinesBefore = false, hiddenLinesAfter = true;
    // The answer has to be in place before RunCommand, which blocks while the dialog is open; the
    // callback works the dialog from inside that call.
    kxtest::WhenModalTitled dialog("Default View", [&](wxDialog& d) {
        auto text = [&](const char* name) { return XRCCTRL(d, name, wxTextCtrl); };
        const char* rotation[] = {"IDC_DEFVIEW_ROTATION_X", "IDC_DEFVIEW_ROTATION_Y", "IDC_DEFVIEW_ROTATION_Z"};
        for (const char* name : rotation)
            ASSERT_NE(text(name), nullptr);
        kxtest::Click(d.FindWindow(XRCID("IDC_DEFVIEW_KX_DEFAULTS")));
        ASSERT_TRUE(kxtest::WaitFor([&] { return text(rotation[0])->GetValue() == "-75.00"; }));
        for (int i = 0; i < 3; ++i)
            defaults[i] = text(rotation[i])->GetValue();
        kxtest::Click(d.FindWindow(XRCID("IDC_DEFVIEW_ACTIVE_VIEW")));
        // Waiting for a change is enough here: the X box holds -75.00 from the step before, and
        // the active view's 11.00 differs from it.
        ASSERT_TRUE(kxtest::WaitFor([&] { return text(rotation[0])->GetValue() != "-75.00"; }));
        for (int i = 0; i < 3; ++i)
            copied[i] = text(rotation[i])->GetValue();
        auto* wireframe = XRCCTRL(d, "IDC_DEFVIEW_WIREFRAME", wxCheckBox);
        wxWindow* hiddenLines = d.FindWindow(XRCID("IDC_DEFVIEW_HIDDEN_LINES"));
        ASSERT_TRUE(wireframe && hiddenLines);
        // The box may open in either state. It is ticked first, so that the next click surely
        // unticks it and the dependent box is seen both enabled and disabled.
        if (!wireframe->GetValue()) {
            kxtest::Click(wireframe);
            ASSERT_TRUE(kxtest::WaitFor([&] { return wireframe->GetValue(); }));
        }
        hiddenLinesBefore = hiddenLines->IsEnabled();
        kxtest::Click(wireframe);
        ASSERT_TRUE(kxtest::WaitFor([&] { return !wireframe->GetValue(); }));
        ASSERT_TRUE(kxtest::WaitFor([&] { return !hiddenLines->IsEnabled(); }));
        hiddenLinesAfter = hiddenLines->IsEnabled();
        kxtest::Click(d.FindWindow(wxID_CANCEL));
    });
    main->RunCommand(kDefaultView);
    // A failed ASSERT inside the callback leaves just the callback, so the test checks here that
    // the dialog was met at all.
    ASSERT_TRUE(dialog.ran);
    ASSERT_FALSE(boxes.notices.empty());
    // rfind with position 0 matches at the very start alone, so this compares the beginning of the
    // warning and leaves the rest of its text open.
    EXPECT_EQ(boxes.notices[0].text.rfind("You're about to change the settings for the default view.", 0), 0u);
    EXPECT_EQ(defaults[0], "-75.00");
    EXPECT_EQ(defaults[1], "30.00");
    EXPECT_EQ(defaults[2], "7.60");
    EXPECT_EQ(copied[0], "11.00");
    EXPECT_EQ(copied[1], "22.00");
    EXPECT_EQ(copied[2], "33.00");
    EXPECT_TRUE(hiddenLinesBefore);
    EXPECT_FALSE(hiddenLinesAfter);
}

} // namespace
