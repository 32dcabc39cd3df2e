// The program's own windows around the main window: the splash picture of
// the start-up and the timers and click that take it away, the About box,
// and the views layout dialog behind "&Layout...".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <gdk/gdk.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/radiobut.h>
#include <wx/regex.h>
#include <wx/stattext.h>

#include "RecordedApp.h"
#include "RecordingKernel.h"
#include "app/AboutDlg.h"
#include "app/AppTexts.h"
#include "app/DlgWindowLayout.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/DrawFrame.h"
#include "app/SplashWnd.h"
#include "harness/GuiTest.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;
using kxtest::KernelCall;

// The dispatch id of a CProject call, used both to make the recording kernel refuse it and to look
// for it among the recorded calls.
constexpr int kUpdateTreeItemStates = 10;

// The main program started against a recording kernel, from a program
// folder that holds the splash picture or not.
class Program : public testing::Test, protected kxtest::RecordedProgram {
protected:
    // Starts the program in the temporary folder. The picture has to be there first, because the
    // splash is shown during the start-up. A failed ASSERT leaves only this method, so the tests
    // call it within ASSERT_NO_FATAL_FAILURE.
    void Start(bool withPicture)
    {
        if (withPicture) {
            std::filesystem::create_directories(folder.path() / "bitmaps");
            std::filesystem::copy_file(CSplashWnd::PicturePath(KX_PROGRAM_FOLDER),
                                       CSplashWnd::PicturePath(folder.path().string()));
        }
        app = kxtest::MakeAppOnRecordingKernel(folder.path().string(), kernel);
        ASSERT_TRUE(app->StartWithKernel({}));
        frame = app->MainFrame();
        ASSERT_NE(frame, nullptr);
        // Drops the calls made by the start-up, so Called answers only for what the test does
        // afterwards.
        kernel.calls.clear();
    }

    // The splash is reached through static calls and not through the app, so it is hidden even
    // when the test never called Start. One left over would make the next ShowSplash return null.
    // The main window is destroyed while the app still exists.
    void TearDown() override
    {
        CSplashWnd::HideSplash();
        if (app && app->MainFrame())
            app->MainFrame()->Destroy();
        app.reset();
    }

    // True when the kernel has received that CProject call at least once since Start cleared the
    // record.
    bool Called(int dispid) const { return Calls("CProject", dispid) > 0; }

    // Null until Start has succeeded; TearDown destroys the window through the app.
    CKxMainFrame* frame = nullptr;
};

// Whether the screen shows colour anywhere in the rectangle, read back from
// the X server after everything drawn so far has reached it.
bool ScreenShows(const wxRect& rect, const wxColour& colour)
{
    // Drawing requests are queued on their way to the X server. Without waiting for them here, the
    // picture read next could be older than what the program has drawn.
    gdk_display_sync(gdk_display_get_default());
    // Reads the root window, so rect is in screen coordinates and whatever covers the splash would
    // be read in its place.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.GetLeft(), rect.GetTop(),
                                                 rect.GetWidth(), rect.GetHeight());
    if (!shot)
        return false;
    // A pixel may have three or four bytes and a row may be padded, so both steps are asked for.
    // With 3 channels, a width of 151 and a stride of 456, the pixel at x 2, y 1 starts at byte
    // 456 + 6 = 462, not at 459.
    const int channels = gdk_pixbuf_get_n_channels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    bool found = false;
    for (int y = 0; y < gdk_pixbuf_get_height(shot) && !found; ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(shot) && !found; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            // The match is exact and ignores alpha. Blended edges of letters do not count, but one
            // pixel in the full colour is enough.
            found = p[0] == colour.Red() && p[1] == colour.Green() && p[2] == colour.Blue();
        }
    // The pixbuf belongs to the caller. The loops end through found and not by a return, so this
    // line is always reached.
    g_object_unref(shot);
    return found;
}

TEST_F(Program, TheSplashIsOnScreenPaintedWhileTheStartUpGoesOn)
{
    // Before any event of the main loop is handled, the screen already
    // shows the version in its colour where the picture has none.
    CSplashWnd::EnableSplash(true);
    // Shown without Start, so there is no main window and the splash stands alone on the screen.
    CSplashWnd* splash = CSplashWnd::ShowSplash(KX_PROGRAM_FOLDER);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->IsShown());
    // Screen coordinates of the part of the picture from x 247 to 397 and y 213 to 332, counted
    // from the splash's corner.
    const wxRect version(splash->GetScreenPosition() + wxPoint(247, 213), wxSize(151, 120));
    EXPECT_TRUE(ScreenShows(version, wxColour(0, 56, 136)));
    // A second request returns null and must leave the first splash as the current one.
    EXPECT_EQ(CSplashWnd::ShowSplash(KX_PROGRAM_FOLDER), nullptr) << "one splash at a time";
    EXPECT_EQ(CSplashWnd::Current(), splash);
}

struct TimerCase {
    const char* what;
    // Whether the test makes further close requests on top of the one from the start-up.
    bool closeRequested;
    bool fireLifeTimer; // else the close timer
};

// googletest finds this by the type of its argument and uses it to describe the case in its
// messages, which would otherwise show the bytes of the struct.
void PrintTo(const TimerCase& c, std::ostream* os)
{
    *os << c.what;
}

class SplashTimers : public Program, public testing::WithParamInterface<TimerCase> {};

TEST_P(SplashTimers, TakeTheSplashAway)
{
    const TimerCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true));
    // The pointer is used again after Current() has become null, so the window may be hidden in
    // the timer's handler but not deleted there.
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr) << "the start-up shows the splash";
    EXPECT_TRUE(splash->LifeTimer().IsRunning());
    EXPECT_TRUE(splash->LifeTimer().IsOneShot());
    EXPECT_EQ(splash->LifeTimer().GetInterval(), 15000);
    // The start-up asked it to close already.
    EXPECT_TRUE(splash->CloseTimer().IsRunning());
    EXPECT_TRUE(splash->CloseTimer().IsOneShot());
    EXPECT_EQ(splash->CloseTimer().GetInterval(), 2000);
    if (c.closeRequested) {
        // Whatever delay a later request names, the splash goes 2000 ms
        // after it.
        CSplashWnd::CloseSplashLater(500);
        // The start-up had already set 2000, so this request for 500 must not shorten it, nor the
        // next one for 60000 lengthen it.
        EXPECT_EQ(splash->CloseTimer().GetInterval(), 2000);
        CSplashWnd::CloseSplashLater(60000);
        EXPECT_EQ(splash->CloseTimer().GetInterval(), 2000);
    }
    (c.fireLifeTimer ? splash->LifeTimer() : splash->CloseTimer()).Notify();
    // Notify runs the timer's handler directly, so the test need not wait 2 or 15 seconds and the
    // splash must be gone as soon as it returns.
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(splash->IsShown());
    EXPECT_TRUE(frame->IsShown());
}

// In the last case the life timer fires while the close timer is still running, so either one
// alone must be able to take the splash away.
INSTANTIATE_TEST_SUITE_P(Splash, SplashTimers,
                         testing::Values(TimerCase{"close timer after the start-up's request", false, false},
                                         TimerCase{"close timer after another request", true, false},
                                         TimerCase{"at the latest 15 s after it appeared", false, true}));

TEST_F(Program, AClickOnTheSplashTakesItAwayAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start(true));
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    // A click goes to whatever window the screen has under the pointer, so the splash must really
    // be there first.
    ASSERT_TRUE(kxtest::WaitUntilDrawn(splash));
    kxtest::ClickAt(splash, wxPoint(100, 300));
    // The click arrives as an event from the X server, and it is handled only while WaitFor lets
    // events through.
    EXPECT_TRUE(kxtest::WaitFor([] { return CSplashWnd::Current() == nullptr; }));
    EXPECT_FALSE(splash->IsShown());
}

// A window opened over the main window while the splash lasted, modal or
// not (a sheet, the progress of a calculation), stays above it when the
// splash goes: without a window manager the main window raised over it hid
// the window, and every click meant for it went to the main window.
class WindowWhileTheSplashLasts : public Program, public testing::WithParamInterface<bool> {};

TEST_P(WindowWhileTheSplashLasts, StaysAboveTheMainWindowWhenTheSplashGoes)
{
    const bool modal = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    ASSERT_TRUE(kxtest::WaitUntilDrawn(frame));
    // A child of the main window, made while the splash is still up, which is the order of events
    // the test is about.
    auto* window = new wxDialog(frame, wxID_ANY, "Over the main window", wxDefaultPosition, wxSize(300, 200));
    auto* button = new wxButton(window, wxID_ANY, "Take", wxPoint(100, 80), wxSize(100, 40));
    int clicks = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    // Shared by both cases: the modal one runs it from within the dialog's own event loop, the
    // other one directly.
    auto goAndClick = [&] {
        ASSERT_TRUE(kxtest::WaitUntilDrawn(window));
        // Fires the close timer by hand, so the splash goes at a known moment, after the window
        // has been drawn.
        CSplashWnd::Current()->CloseTimer().Notify();
        ASSERT_EQ(CSplashWnd::Current(), nullptr);
        // Lets the main window come up and be redrawn before the click. Its result does not
        // matter; a click sent too early could still hit the button although the window was about
        // to be hidden.
        kxtest::WaitUntilDrawn(frame);
        // The middle of the button of 100 by 40.
        kxtest::ClickAtAndWait(button, wxPoint(50, 20));
        EXPECT_TRUE(kxtest::WaitFor([&] { return clicks > 0; }, 3000)) << "the click went to the main window";
    };
    // Puts the window over the main window, so that a raised main window would cover it.
    window->CentreOnParent();
    if (modal) {
        kxtest::RunModal([&] { return window->ShowModal(); }, [&](wxDialog&) { goAndClick(); });
    } else {
        window->Show();
        goAndClick();
    }
    // Closing or hiding a dialog made with new does not delete it. Its button, whose handler
    // refers to clicks, goes with it while clicks still exists.
    window->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Splash, WindowWhileTheSplashLasts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Modal" : "NotModal"; });

TEST_F(Program, ADisabledSplashIsNotShown)
{
    CSplashWnd::EnableSplash(false);
    EXPECT_EQ(CSplashWnd::ShowSplash(KX_PROGRAM_FOLDER), nullptr);
    // With no splash on screen, a request to close it must have no effect.
    CSplashWnd::CloseSplashLater(2000);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

struct PictureCase {
    const char* what;
    // Written to the file as it stands, so the picture exists but cannot be loaded.
    const char* bytes; // null: no picture file at all
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.what;
}

class WithoutPicture : public Program, public testing::WithParamInterface<PictureCase> {};

TEST_P(WithoutPicture, NoSplashAndTheStartUpGoesOn)
{
    const PictureCase& c = GetParam();
    // The test writes the bad picture itself and then calls Start(false), as Start(true) would
    // copy the real one there.
    if (c.bytes) {
        std::filesystem::create_directories(folder.path() / "bitmaps");
        kxtest::WriteFileBytes(CSplashWnd::PicturePath(folder.path().string()), c.bytes);
    }
    // Both are running counts, so they are read before the start-up and compared afterwards: a
    // picture that fails to load must neither log an error nor bring up a message.
    const int errors = kxtest::LoggedErrors();
    const int modals = kxtest::ModalDialogsEntered();
    ASSERT_NO_FATAL_FAILURE(Start(false));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), "untitled - Korvantix");
    EXPECT_EQ(kxtest::LoggedErrors(), errors);
    EXPECT_EQ(kxtest::ModalDialogsEntered(), modals);
}

INSTANTIATE_TEST_SUITE_P(Splash, WithoutPicture,
                         testing::Values(PictureCase{"missing", nullptr},
                                         PictureCase{"not a picture", "GIF89a but not really\n"},
                                         PictureCase{"a PNG signature alone", "\x89PNG\r\n\x1a\n"}));

// Returns a marker text when the control is missing or is no static text, so that a comparison
// fails with a readable message instead of a null pointer being followed.
wxString Label(wxWindow& dialog, int id)
{
    auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(id));
    return text ? text->GetLabel() : wxString("(no text)");
}

TEST(AboutBox, BuildDateFromTheCompilersDate)
{
    // The compiler pads a day below 10 with a space and not with a zero: "Dec  5 2026" has two
    // spaces and must still become "2026-12-05".
    const std::pair<const char*, const char*> cases[] = {
        {"Aug 22 2011", "2011-08-22"}, {"Dec  5 2026", "2026-12-05"}, {"Jan 31 2030", "2030-01-31"}};
    for (const auto& [compiler, expected] : cases)
        EXPECT_EQ(CAboutDlg::BuildDate(compiler), expected) << compiler;
}

TEST_F(Program, TheAboutCommandShowsVersionAndDescription)
{
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // Set by the handler, so the test also fails when the command returns without having shown a
    // dialog.
    bool shown = false;
    kxtest::RunModal(
        [&] {
            EXPECT_TRUE(frame->RunCommand(57664));
            return 0;
        },
        [&](wxDialog& dialog) {
            shown = true;
            EXPECT_EQ(dialog.GetTitle(), "About Korvantix");
            // The program's version as its users name it, and the day it was built.
            EXPECT_TRUE(wxRegEx("^Version 5\\.0 64 bits \\(build date 20[0-9]{2}-[01][0-9]-[0-3][0-9]\\)$")
                            .Matches(Label(dialog, 1017)))
                << Label(dialog, 1017);
            // Wrapping breaks the description into lines at its spaces.
            wxString description = Label(dialog, 1167);
            description.Replace("\n", " ");
            // This compares the dialog with the program's own text table. The next check holds the
            // first 41 characters against a literal, which ends inside a word, so a wrong entry in
            // the table is noticed too.
            EXPECT_EQ(description.utf8_string(), AppStr(106));
            EXPECT_EQ(description.substr(0, 41), "Korvantix is a 3D CAM software package fo");
            // The label follows the clock at run time, not the build date shown in the version
            // line.
            EXPECT_EQ(Label(dialog, 1018), wxString::Format("%d", wxDateTime::Now().GetYear()));
            // The control has to exist and be hidden; without this check a missing one would be a
            // null pointer in the next line.
            ASSERT_NE(dialog.FindWindow(1019), nullptr);
            EXPECT_FALSE(dialog.FindWindow(1019)->IsShown());
            for (int link : {1150, 1151})
                EXPECT_EQ(dialog.FindWindow(link)->GetForegroundColour(), wxColour(0, 0, 128)) << link;
            EXPECT_EQ(dialog.FindWindow(1167)->GetForegroundColour(), wxColour(180, 180, 180));
            EXPECT_EQ(dialog.GetBackgroundColour(), *wxWHITE);
            kxtest::Click(dialog.FindWindow(wxID_OK));
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(kxtest::ActiveModalDialog(), nullptr);
}

// Null when the id is missing or belongs to another kind of control.
wxRadioButton* Radio(wxWindow& dialog, int id)
{
    return dynamic_cast<wxRadioButton*>(dialog.FindWindow(id));
}

// The radio buttons 1115 to 1122 stand for the layouts 0 to 7.
int SelectedLayout(wxWindow& dialog)
{
    // Returns -1 when no button is set. With only button 1121 set it returns 1121 - 1115 = 6.
    int selected = -1;
    for (int code = 0; code < 8; ++code) {
        wxRadioButton* radio = Radio(dialog, 1115 + code);
        if (!radio) {
            // Records the failure and goes on, so one run names all missing buttons.
            ADD_FAILURE() << "no radio button " << 1115 + code;
            continue;
        }
        if (radio->GetValue()) {
            // A second button that is set is reported here, and the higher code is then returned.
            EXPECT_EQ(selected, -1) << "two layouts selected";
            selected = code;
        }
    }
    return selected;
}

// Clicks the middle of the picture with the mouse, so the test covers the way from the pointer to
// the selection and not just a handler.
void ClickPicture(wxWindow& dialog, int picture)
{
    wxWindow* window = dialog.FindWindow(picture);
    ASSERT_NE(window, nullptr) << "picture " << picture;
    kxtest::ClickAtAndWait(window, wxPoint(window->GetSize().GetWidth() / 2, window->GetSize().GetHeight() / 2));
}

struct LayoutCase {
    const char* what;
    // The layout code the dialog is opened with, which must be the one selected at first.
    int opened;
    int picture; // 0: none clicked
    // Both the button clicked and the result expected from DoModal.
    int button;
    // The code expected in the dialog afterwards; after Cancel it is the one the dialog was opened
    // with.
    int chosen;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.what;
}

class LayoutDialog : public Program, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutDialog, ShowsTheLayoutAndGivesTheChosenOne)
{
    const LayoutCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(false));
    CDlgWindowLayout dialog(frame, c.opened);
    const int result = kxtest::RunModal([&] { return dialog.DoModal(); },
                                        [&](wxDialog& shown) {
                                            EXPECT_EQ(shown.GetTitle(), "Views Layout");
                                            EXPECT_EQ(SelectedLayout(shown), c.opened);
                                            if (c.picture)
                                                ClickPicture(shown, c.picture);
                                            kxtest::Click(shown.FindWindow(c.button));
                                        });
    EXPECT_EQ(result, c.button);
    // Read after the dialog has closed. Picture 1015 stands for layout 6: opened with 2, OK leaves
    // 6 here and Cancel leaves 2.
    EXPECT_EQ(dialog.layoutCode, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutDialog,
    testing::Values(LayoutCase{"picture 1015 in layout 2, OK", 2, 1015, wxID_OK, 6},
                    LayoutCase{"picture 1015 in layout 2, Cancel", 2, 1015, wxID_CANCEL, 2},
                    LayoutCase{"nothing clicked, OK", 7, 0, wxID_OK, 7},
                    LayoutCase{"picture 1009 in layout 6, OK", 6, 1009, wxID_OK, 0},
                    LayoutCase{"picture 1011 in layout 0, OK", 0, 1011, wxID_OK, 5}));

TEST_F(Program, EachPictureSelectsItsLayout)
{
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The pictures do not follow the order of the codes: 1010 stands for layout 3 and 1013 for
    // layout 1, so a code cannot be computed from a picture's id.
    const std::pair<int, int> pictures[] = {{1009, 0}, {1010, 3}, {1011, 5}, {1012, 4},
                                            {1013, 1}, {1014, 2}, {1015, 6}, {1016, 7}};
    CDlgWindowLayout dialog(frame, 0);
    kxtest::RunModal([&] { return dialog.DoModal(); },
                     [&](wxDialog& shown) {
                         for (const auto& [picture, code] : pictures) {
                             ClickPicture(shown, picture);
                             EXPECT_EQ(SelectedLayout(shown), code) << "picture " << picture;
                         }
                         // A release beside the pictures changes nothing.
                         kxtest::ClickAtAndWait(&shown, wxPoint(2, 2));
                         // Still 7, from the last picture clicked, 1016.
                         EXPECT_EQ(SelectedLayout(shown), 7);
                         kxtest::Click(shown.FindWindow(wxID_CANCEL));
                     });
}

struct CommandCase {
    const char* what;
    int button;
    int layout;
    // Whether the call for the tree states must be seen; false means that it is not checked.
    bool treeStates;
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.what;
}

class LayoutCommand : public Program, public testing::WithParamInterface<CommandCase> {};

TEST_P(LayoutCommand, GivesTheChosenLayoutToTheDrawFrame)
{
    const CommandCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The kernel has no tree states yet: no message for that.
    kernel.Fail("CProject", kUpdateTreeItemStates, E_NOTIMPL);
    // Gives the dialog a known layout to open with, one that differs from the layout 1 chosen
    // below.
    frame->DrawFrame()->SetViewLayout(0);
    kxtest::RunModal(
        [&] {
            EXPECT_TRUE(frame->RunCommand(32777));
            return 0;
        },
        [&](wxDialog& shown) {
            EXPECT_EQ(SelectedLayout(shown), 0);
            // Picture 1013 stands for layout 1, which must reach the draw frame with OK and must
            // not with Cancel.
            ClickPicture(shown, 1013);
            kxtest::Click(shown.FindWindow(c.button));
        });
    EXPECT_EQ(frame->DrawFrame()->GetViewLayout(), c.layout);
    // The views' redraws ask for the tree states as well, so a Cancel cannot
    // show that the command left them alone.
    if (c.treeStates)
        EXPECT_TRUE(Called(kUpdateTreeItemStates));
    EXPECT_TRUE(ui.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutCommand,
                         testing::Values(CommandCase{"OK", wxID_OK, 1, true},
                                         CommandCase{"Cancel", wxID_CANCEL, 0, false}));

TEST(LayoutPictures, EachLayoutHasAPictureOfItsOwn)
{
    // Codes 6 and 7 share their arrangement with 1 and 2 but name the fixed
    // viewpoints, so no two pictures are alike.
    std::vector<wxImage> pictures;
    for (int code = 0; code < 8; ++code) {
        const wxBitmap picture = CDlgWindowLayout::LayoutPicture(code);
        ASSERT_TRUE(picture.IsOk()) << code;
        pictures.push_back(picture.ConvertToImage());
    }
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b) {
            const wxImage& x = pictures[a];
            const wxImage& y = pictures[b];
            // Three bytes for each pixel, red, green and blue. The count comes from x alone and as
            // many bytes are read from y, so the pictures must all have the same size.
            const std::size_t bytes = static_cast<std::size_t>(x.GetWidth()) * x.GetHeight() * 3;
            EXPECT_FALSE(std::equal(x.GetData(), x.GetData() + bytes, y.GetData())) << a << " and " << b;
        }
}

} // namespace
