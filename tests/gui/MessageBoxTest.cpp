// The on-screen user interface: how message-box styles become buttons and
// answers, the don't-show-again box, calls from worker threads, the owner of
// message boxes and the screen metrics.
#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>
#include <wx/thread.h>

#include "common/UserInterface.h"
#include "common/wx/WxUserInterface.h"
#include "harness/GuiTest.h"
#include "support/ScopedRegistry.h"

namespace {

using namespace kx;
using kxtest::WaitFor;

// Answers message boxes without showing them and records what they would
// have shown.
class AnsweringHook : public wxModalDialogHook {
public:
    struct Seen {
        long style = 0;
        wxString message, caption, yes, no, ok, cancel;
        wxWindow* parent = nullptr;
        bool onMainThread = false;
    };

    // Registered for as long as the object lives, so a hook in an inner block stops answering at
    // the block's end. The answers are used up from the front, one for each box.
    explicit AnsweringHook(std::deque<int> answers) : answers_(std::move(answers)) { Register(); }
    ~AnsweringHook() override { Unregister(); }

    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        // wxID_NONE lets wx show the dialog as usual. That happens for dialogs that are not
        // message boxes and for a message box once the answers have run out.
        if (!box || answers_.empty())
            return wxID_NONE;
        // Everything is copied now, because the dialog may be gone by the time the test looks at
        // what was recorded.
        Seen s;
        s.style = box->GetMessageDialogStyle();
        s.message = box->GetMessage();
        s.caption = box->GetTitle();
        s.yes = box->GetYesLabel();
        s.no = box->GetNoLabel();
        s.ok = box->GetOKLabel();
        s.cancel = box->GetCancelLabel();
        s.parent = box->GetParent();
        s.onMainThread = wxIsMainThread();
        seen.push_back(s);
        const int answer = answers_.front();
        answers_.pop_front();
        // A value other than wxID_NONE becomes the result of ShowModal, and the box never appears.
        return answer;
    }

    std::vector<Seen> seen;

private:
    std::deque<int> answers_;
};

// A label without its mnemonic mark, which wx spells '&' and GTK '_'.
wxString Plain(wxString label)
{
    // Both "&Abort" and "_Abort" come out as "Abort", so labels can be compared whichever way the
    // mark is written.
    label.Replace("&", "");
    label.Replace("_", "");
    return label;
}

wxString Label(int id)
{
    // Abort, Retry and Ignore have their texts spelled out here, while the labels of all other ids
    // come from the wx stock list.
    switch (id) {
    case wxID_ABORT:
        return "&Abort";
    case wxID_RETRY:
        return "&Retry";
    case wxID_IGNORE:
        return "&Ignore";
    default:
        return wxGetStockLabel(id, wxSTOCK_WITH_MNEMONIC);
    }
}

// One message style with the wx box it should become and the way back. The caller's button can
// differ from the wx one: Abort, Retry and Ignore are shown on the Yes, No and Cancel buttons, so
// closing with wxID_YES must be reported as kButtonAbort.
struct StyleCase {
    const char* what;
    unsigned style;
    int answer;   // the wx id the box is closed with
    int expected; // the button the caller receives
    long buttons; // the wx buttons shown
    long defaultFlag;
    long icon;
    int labelId[3]; // stock labels of the first, second, third button; 0: wx's own
};

void PrintTo(const StyleCase& c, std::ostream* os)
{
    *os << c.what;
}

class MessageStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(MessageStyles, BecomeWxButtonsAndAnswers)
{
    const StyleCase& c = GetParam();
    WxUserInterface ui;
    AnsweringHook hook({c.answer});
    EXPECT_EQ(ui.ShowMessage("Text", "Caption", c.style), c.expected);
    // Asserted before the first entry is used. It also shows that the style led to exactly one
    // box.
    ASSERT_EQ(hook.seen.size(), 1u);
    const AnsweringHook::Seen& seen = hook.seen[0];
    EXPECT_EQ(seen.message, "Text");
    EXPECT_EQ(seen.caption, "Caption");
    // The wx style holds buttons, default button and icon in one number, so each group is masked
    // out and compared on its own. wxYES_NO covers two bits, one for each button.
    EXPECT_EQ(seen.style & (wxOK | wxCANCEL | wxYES_NO), c.buttons);
    EXPECT_EQ(seen.style & (wxNO_DEFAULT | wxCANCEL_DEFAULT), c.defaultFlag);
    EXPECT_EQ(seen.style & wxICON_MASK, c.icon);
    // In a box with Yes and No, these are the first and second buttons and Cancel is the third.
    // Otherwise the first is OK and the second Cancel, and there is no third.
    const bool yesNo = (c.buttons & wxYES_NO) != 0;
    const wxString first = yesNo ? seen.yes : seen.ok;
    const wxString second = yesNo ? seen.no : seen.cancel;
    // An id of 0 means that wx keeps its own label there, so nothing is compared.
    // RetryCancelRetry, for example, checks only the first button.
    if (c.labelId[0]) {
        EXPECT_EQ(Plain(first), Plain(Label(c.labelId[0])));
    }
    if (c.labelId[1]) {
        EXPECT_EQ(Plain(second), Plain(Label(c.labelId[1])));
    }
    if (c.labelId[2]) {
        EXPECT_EQ(Plain(seen.cancel), Plain(Label(c.labelId[2])));
    }
}

// The default flag counts positions, not names: the second button is Cancel in an OK/Cancel box
// but No in a box with Yes and No, so the same flag gives wxCANCEL_DEFAULT in one and wxNO_DEFAULT
// in the other. The first button needs no flag, hence 0.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageStyles,
    testing::Values(
        StyleCase{"OkPressed", kMsgOk, wxID_OK, kButtonOk, wxOK, 0, wxICON_NONE, {}},
        // A box with only OK answers OK however it is closed.
        StyleCase{"OkEscaped", kMsgOk | kMsgIconError, wxID_CANCEL, kButtonOk, wxOK, 0, wxICON_ERROR, {}},
        StyleCase{"OkCancelSecondDefault", kMsgOkCancel | kMsgDefaultButton2 | kMsgIconWarning,
                  wxID_CANCEL, kButtonCancel, wxOK | wxCANCEL, wxCANCEL_DEFAULT, wxICON_WARNING, {}},
        StyleCase{"AbortRetryIgnoreAbort", kMsgAbortRetryIgnore, wxID_YES, kButtonAbort,
                  wxYES_NO | wxCANCEL, 0, wxICON_NONE, {wxID_ABORT, wxID_RETRY, wxID_IGNORE}},
        StyleCase{"AbortRetryIgnoreRetry", kMsgAbortRetryIgnore | kMsgDefaultButton2, wxID_NO,
                  kButtonRetry, wxYES_NO | wxCANCEL, wxNO_DEFAULT, wxICON_NONE,
                  {wxID_ABORT, wxID_RETRY, wxID_IGNORE}},
        StyleCase{"AbortRetryIgnoreIgnore", kMsgAbortRetryIgnore | kMsgDefaultButton3, wxID_CANCEL,
                  kButtonIgnore, wxYES_NO | wxCANCEL, wxCANCEL_DEFAULT, wxICON_NONE,
                  {wxID_ABORT, wxID_RETRY, wxID_IGNORE}},
        StyleCase{"YesNoCancelThirdDefault", kMsgYesNoCancel | kMsgDefaultButton3 | kMsgIconQuestion,
                  wxID_CANCEL, kButtonCancel, wxYES_NO | wxCANCEL, wxCANCEL_DEFAULT,
                  wxICON_QUESTION, {}},
        StyleCase{"YesNoCancelNo", kMsgYesNoCancel, wxID_NO, kButtonNo, wxYES_NO | wxCANCEL, 0,
                  wxICON_NONE, {}},
        StyleCase{"YesNoYes", kMsgYesNo | kMsgIconInformation, wxID_YES, kButtonYes, wxYES_NO, 0,
                  wxICON_INFORMATION, {}},
        // Closed without an answer: No, never Yes.
        StyleCase{"YesNoClosed", kMsgYesNo | kMsgDefaultButton2, wxID_CANCEL, kButtonNo, wxYES_NO,
                  wxNO_DEFAULT, wxICON_NONE, {}},
        StyleCase{"RetryCancelRetry", kMsgRetryCancel, wxID_OK, kButtonRetry, wxOK | wxCANCEL, 0,
                  wxICON_NONE, {wxID_RETRY, 0, 0}},
        // A default flag past the end of the set leaves the first button.
        StyleCase{"OkCancelThirdDefault", kMsgOkCancel | kMsgDefaultButton3, wxID_OK, kButtonOk,
                  wxOK | wxCANCEL, 0, wxICON_NONE, {}}),
    [](const testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// The don't-show-again box, used the way its callers use it.

const char kFlag[] = "RotationAxis";
const char kCheckText[] = "Don't show this message again.";

// The caller's pattern: no box once the flag is set; the final check state
// is written whatever button closed the box.
int WarnUnlessSuppressed(unsigned style)
{
    // The result 0 tells the tests that no box was shown.
    if (GetCheckboxFlag(kFlag))
        return 0;
    bool checked = false;
    const int button = MessageBoxWithDontShowAgain("The rotation axis is switched on.", "Warning",
                                                   style, checked, kCheckText);
    // Reached after every button, Cancel included. An unticked box therefore writes 0 and does not
    // leave the flag as it was.
    SetCheckboxFlag(kFlag, checked ? 1 : 0);
    return button;
}

// Searches depth first through all levels, since the controls may sit inside nested windows. The
// result is null if there is no check box.
wxCheckBox* CheckBoxOf(wxWindow* box)
{
    for (wxWindow* window : box->GetChildren()) {
        if (auto* check = dynamic_cast<wxCheckBox*>(window))
            return check;
        if (wxWindow* inner = CheckBoxOf(window))
            return static_cast<wxCheckBox*>(inner);
    }
    return nullptr;
}

// The label must match the whole text, so text that had been broken into several lines would not
// be found.
wxStaticText* TextOf(wxWindow* box, const wxString& text)
{
    for (wxWindow* window : box->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(window); label && label->GetLabel() == text)
            return label;
        if (wxStaticText* inner = TextOf(window, text))
            return inner;
    }
    return nullptr;
}

// The free functions reach the user interface through a global pointer, set here to a member of
// the fixture. TearDown clears it before that member is destroyed, so the pointer never outlives
// its object.
class DontShowAgain : public testing::Test {
protected:
    void SetUp() override { SetUserInterface(&ui_); }
    void TearDown() override { SetUserInterface(nullptr); }

    kxtest::ScopedRegistry registry_;
    WxUserInterface ui_;
};

TEST_F(DontShowAgain, TickingTheBoxWritesTheFlagAndTheFlagSuppressesTheBox)
{
    // The second callable works the box while the first is still blocked inside it. Clicking OK
    // lets WarnUnlessSuppressed go on, write the flag and return the button.
    const int button = kxtest::RunModal(
        [] { return WarnUnlessSuppressed(kMsgOkCancel | kMsgIconInformation); },
        [](wxDialog& box) {
            wxCheckBox* check = CheckBoxOf(&box);
            // Inside the callback a failed assertion leaves only the callback, not the test, so
            // the checks after RunModal still run.
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->GetLabel(), kCheckText);
            EXPECT_FALSE(check->IsChecked());
            wxStaticText* text = TextOf(&box, "The rotation axis is switched on.");
            ASSERT_NE(text, nullptr);
            EXPECT_GE(check->GetScreenPosition().y,
                      text->GetScreenPosition().y + text->GetSize().y)
                << "the check box lies below the text";
            kxtest::Click(check);
            // A click travels through the event queue, so the tick has to arrive before OK is
            // clicked. Otherwise the box could close with the old state.
            ASSERT_TRUE(WaitFor([&] { return check->IsChecked(); }));
            kxtest::Click(box.FindWindow(wxID_OK));
            EXPECT_TRUE(WaitFor([&] { return !box.IsModal(); }));
        });
    EXPECT_EQ(button, kButtonOk);
    EXPECT_TRUE(GetCheckboxFlag(kFlag));

    // The count is taken after the first box has closed, so any increase could come only from the
    // second call.
    const int modalsBefore = kxtest::ModalDialogsEntered();
    EXPECT_EQ(WarnUnlessSuppressed(kMsgOkCancel), 0);
    EXPECT_EQ(kxtest::ModalDialogsEntered(), modalsBefore) << "a set flag shows no box";
}

TEST_F(DontShowAgain, CancelledUntickedBoxLeavesTheFlagClear)
{
    const int button = kxtest::RunModal([] { return WarnUnlessSuppressed(kMsgOkCancel); },
                                        [](wxDialog& box) {
                                            kxtest::Click(box.FindWindow(wxID_CANCEL));
                                            EXPECT_TRUE(WaitFor([&] { return !box.IsModal(); }));
                                        });
    EXPECT_EQ(button, kButtonCancel);
    // Nothing was ticked, so the state written after Cancel is 0.
    EXPECT_FALSE(GetCheckboxFlag(kFlag));
}

TEST_F(DontShowAgain, TheBoxStartsFromTheCallersStateAndReportsTheLast)
{
    // Starts as true to show that the variable works in both directions: the box opens ticked, the
    // click clears it, and false comes back even though the box is closed with No.
    bool checked = true;
    const int button = kxtest::RunModal(
        [&] {
            return MessageBoxWithDontShowAgain("A file is missing.", "Question", kMsgYesNo, checked,
                                               "Apply to all files in this project.");
        },
        [](wxDialog& box) {
            wxCheckBox* check = CheckBoxOf(&box);
            ASSERT_NE(check, nullptr);
            EXPECT_TRUE(check->IsChecked());
            kxtest::Click(check);
            ASSERT_TRUE(WaitFor([&] { return !check->IsChecked(); }));
            kxtest::Click(box.FindWindow(wxID_NO));
            EXPECT_TRUE(WaitFor([&] { return !box.IsModal(); }));
        });
    EXPECT_EQ(button, kButtonNo);
    EXPECT_FALSE(checked);
}

// ---------------------------------------------------------------------------

TEST(WorkerThreads, ShowTheirBoxesOnTheUiThreadAndWaitForTheAnswer)
{
    WxUserInterface ui;
    // Both calls come from the same worker, one after the other, so the first box gets No and the
    // second gets Yes.
    AnsweringHook hook({wxID_NO, wxID_YES});
    // Atomic because the UI thread polls it while the worker is still running.
    std::atomic<bool> done{false};
    int answer = 0;
    int checkedAnswer = 0;
    bool checked = false;
    ScreenMetrics metrics;
    std::thread worker([&] {
        answer = ui.ShowMessage("From a worker", "Worker", kMsgYesNo);
        checkedAnswer = ui.MessageBoxWithDontShowAgain("Again", "Worker", kMsgYesNo, checked, "Tick");
        metrics = ui.GetScreenMetrics();
        done = true;
    });
    // The wait comes before the join. The boxes are handled on the UI thread, so a join here would
    // block the very thread the worker is waiting for, and neither would get any further.
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    // The answers and metrics are plain variables written by the worker. They may be read only
    // after the join, which puts those writes before the reads.
    worker.join();
    EXPECT_EQ(answer, kButtonNo);
    EXPECT_EQ(checkedAnswer, kButtonYes);
    ASSERT_EQ(hook.seen.size(), 2u);
    EXPECT_TRUE(hook.seen[0].onMainThread);
    EXPECT_TRUE(hook.seen[1].onMainThread);
    // The worker must receive the same width that the UI thread sees when it asks directly.
    EXPECT_EQ(metrics.width, ui.GetScreenMetrics().width);
    EXPECT_GT(metrics.width, 0);
    EXPECT_GT(metrics.height, 0);
    EXPECT_GE(metrics.frameWidth, 0);
}

TEST(MessageOwner, IsTheRootOwnerOfTheMainWindowWhileItLives)
{
    auto* main = new wxFrame(nullptr, wxID_ANY, "Main");
    auto* child = new wxFrame(main, wxID_ANY, "Child");
    // Only a window on screen can own a box.
    ASSERT_TRUE(kxtest::ShowAndWait(main));
    // The application names the child as its top window, so the owner has to be found by going up
    // from there to the frame without a parent.
    wxTheApp->SetTopWindow(child);
    EXPECT_EQ(GetMessageOwnerWindow(), main);

    WxUserInterface ui;
    {
        AnsweringHook hook({wxID_OK});
        ui.ShowMessage("Owned", "Owner", kMsgOk);
        // The hook in this block sees the parent of the box, which shows that the window found is
        // really passed on and not just returned.
        ASSERT_EQ(hook.seen.size(), 1u);
        EXPECT_EQ(hook.seen[0].parent, main);
    }

    // Kept once found, even when the application's top window changes.
    auto* other = new wxFrame(nullptr, wxID_ANY, "Other");
    wxTheApp->SetTopWindow(other);
    EXPECT_EQ(GetMessageOwnerWindow(), main);

    // Forgotten when it goes: then the next main window is found.
    delete main;
    EXPECT_EQ(GetMessageOwnerWindow(), other);
    // Frames are deleted directly and not through Destroy, which would put the deletion off to
    // idle time and leave the frame in existence for the next check.
    delete other;
    EXPECT_EQ(GetMessageOwnerWindow(), nullptr);
}

TEST(MessageOwner, IsNeverAToolWindowThatGoesOnItsOwn)
{
    // A splash-like window shown before the main window.
    auto* splash = new wxFrame(nullptr, wxID_ANY, "Splash", wxDefaultPosition, wxDefaultSize,
                               wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW);
    // The splash window is on screen before it is asked about, so being hidden cannot be the
    // reason it is passed over.
    ASSERT_TRUE(kxtest::ShowAndWait(splash));
    EXPECT_EQ(GetMessageOwnerWindow(), nullptr) << "no main window yet";
    auto* main = new wxFrame(nullptr, wxID_ANY, "Main");
    // This frame has not been shown, yet it is found at once. The earlier null answer was not
    // remembered.
    EXPECT_EQ(GetMessageOwnerWindow(), main);
    delete splash;
    // The tool window goes on its own and the owner stays, so no box is left belonging to a window
    // that has disappeared.
    EXPECT_EQ(GetMessageOwnerWindow(), main);
    delete main;
}

} // namespace
