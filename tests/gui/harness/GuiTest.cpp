#include "harness/GuiTest.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/font.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "common/Texts.h"
#include "common/wx/DialogTemplates.h"

// The embedded templates the tests use as the built-in ones.
void KxInitTestTemplates();

namespace kxtest {
namespace {

// Keeps the stack of modal dialogs on screen. Every dialog is let through.
class ModalWatcher : public wxModalDialogHook {
public:
    int Enter(wxDialog* dialog) override
    {
        stack_.push_back(dialog);
        ++entered_;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        for (auto it = stack_.begin(); it != stack_.end(); ++it)
            if (*it == dialog) {
                stack_.erase(it);
                break;
            }
    }
    wxDialog* Top() const { return stack_.empty() ? nullptr : stack_.back(); }
    int Entered() const { return entered_; }

private:
    std::vector<wxDialog*> stack_;
    int entered_ = 0;
};

// Sees every event the application handles and keeps what tells that
// simulated input has arrived: events reach a window only after the X
// server has passed them on, later than the simulator returns.
class InputWatcher : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_UP)
            ++leftUps;
        else if (type == wxEVT_KEY_UP)
            ++keyUps;
        else if (type == wxEVT_MOTION || type == wxEVT_ENTER_WINDOW) {
            if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
                lastPointer = window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
        }
        return Event_Skip;
    }

    int leftUps = 0;
    int keyUps = 0;
    wxPoint lastPointer = wxDefaultPosition;
};

ModalWatcher* g_watcher = nullptr;
InputWatcher g_input;
int g_loggedErrors = 0;

// Writes log messages to standard error and counts errors and warnings.
class RecordingLog : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        if (level <= wxLOG_Warning)
            ++g_loggedErrors;
        std::fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    }
};

// Runs one round of event handling, waiting a little for an event when there
// is nothing to do, so that polling does not spin.
void HandleEvents()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && loop->IsYielding()) {
        // A nested modal loop started from inside a yield: wxYield would
        // refuse to run, so dispatch directly.
        wxTheApp->ProcessPendingEvents();
        loop->DispatchTimeout(10);
        return;
    }
    wxYield();
    if (loop)
        loop->DispatchTimeout(5);
}

class GuiTestApp : public wxApp {
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        delete wxLog::SetActiveTarget(new RecordingLog);
        KxInitTestTemplates();
        watcher_.Register();
        g_watcher = &watcher_;
        wxEvtHandler::AddFilter(&g_input);
        return true;
    }

    // The tests run inside the main loop, started and left through CallAfter.
    int OnRun() override
    {
        CallAfter([this] {
            result_ = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        wxApp::OnRun();
        return result_;
    }

    // A failed wx assertion would otherwise open a box nobody answers.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* function,
                         const wxChar* condition, const wxChar* message) override
    {
        ADD_FAILURE() << "wx assertion failed in " << wxString(function) << " at "
                      << wxString(file) << ":" << line << ": " << wxString(condition) << " "
                      << wxString(message);
    }

    int OnExit() override
    {
        g_watcher = nullptr;
        wxEvtHandler::RemoveFilter(&g_input);
        return wxApp::OnExit();
    }

private:
    ModalWatcher watcher_;
    int result_ = 1;
};

} // namespace

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        HandleEvents();
    }
    return true;
}

int LoggedErrors()
{
    return g_loggedErrors;
}

wxDialog* ActiveModalDialog()
{
    return g_watcher ? g_watcher->Top() : nullptr;
}

int ModalDialogsEntered()
{
    return g_watcher ? g_watcher->Entered() : 0;
}

bool WaitUntilDrawn(wxWindow* window)
{
    bool drawn = false;
    auto mark = [&drawn](wxPaintEvent& event) {
        drawn = true;
        event.Skip();
    };
    window->Bind(wxEVT_PAINT, mark);
    window->Refresh();
    const bool ok = WaitFor([&] { return drawn; }, kDrawWaitMs);
    window->Unbind(wxEVT_PAINT, mark);
    return ok;
}

bool ShowAndWait(wxWindow* window)
{
    window->Show();
    return WaitUntilDrawn(window);
}

int RunModal(const std::function<int()>& showModal, const std::function<void(wxDialog&)>& script)
{
    wxTimer timer;
    bool ran = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = ActiveModalDialog();
        if (!dialog || !dialog->IsShown()) {
            // Looked for as long as the call has not returned: on a loaded
            // machine a dialog may come long after the usual wait, and one
            // that no script answered would never end.
            timer.StartOnce(20);
            return;
        }
        ran = true;
        if (!WaitUntilPlaced(dialog))
            ADD_FAILURE() << "the modal dialog was never placed: " << DescribePointer();
        else if (WaitUntilDrawn(dialog))
            script(*dialog);
        else
            ADD_FAILURE() << "the modal dialog was never drawn";
        if (ActiveModalDialog() == dialog && dialog->IsModal())
            dialog->CallAfter([dialog] {
                if (dialog->IsModal())
                    dialog->EndModal(kLeftRunning);
            });
    });
    timer.StartOnce(20);
    const int result = showModal();
    timer.Stop();
    EXPECT_TRUE(ran) << "no modal dialog came on screen";
    return result;
}

void MoveTo(wxWindow* window, const wxPoint& clientPoint)
{
    const wxPoint target = window->ClientToScreen(clientPoint);
    wxUIActionSimulator sim;
    sim.MouseMove(target);
    EXPECT_TRUE(WaitFor([&] { return wxGetMousePosition() == target; }))
        << "the pointer did not reach " << target.x << "," << target.y;
}

void ClickAt(wxWindow* window, const wxPoint& clientPoint)
{
    MoveTo(window, clientPoint);
    wxUIActionSimulator sim;
    sim.MouseClick();
}

void MoveToAndWait(wxWindow* window, const wxPoint& clientPoint)
{
    const wxPoint target = window->ClientToScreen(clientPoint);
    if (g_input.lastPointer == target)
        return; // already handled there: no move comes
    MoveTo(window, clientPoint);
    EXPECT_TRUE(WaitFor([&] { return g_input.lastPointer == target; }))
        << "the move to " << target.x << "," << target.y << " was never handled: " << DescribePointer();
}

void ClickAtAndWait(wxWindow* window, const wxPoint& clientPoint)
{
    MoveToAndWait(window, clientPoint);
    const int before = g_input.leftUps;
    wxUIActionSimulator sim;
    sim.MouseClick();
    EXPECT_TRUE(WaitFor([&] { return g_input.leftUps > before; }))
        << "the click was never handled: " << DescribePointer();
}

void DragAndWait(wxWindow* window, const wxPoint& from, const wxPoint& to)
{
    MoveToAndWait(window, from);
    wxUIActionSimulator sim;
    sim.MouseDown();
    EXPECT_TRUE(WaitFor([&] { return window->HasCapture(); })) << "the press did not take the mouse";
    MoveTo(window, to);
    sim.MouseUp();
    EXPECT_TRUE(WaitFor([&] { return !window->HasCapture(); })) << "the release did not give the mouse back";
}

void Click(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    ClickAt(window, wxPoint(size.x / 2, size.y / 2));
}

void Press(wxWindow* button)
{
    if (!button) {
        ADD_FAILURE() << "no button to press";
        return;
    }
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

bool ClickAndType(wxTextCtrl* field, const wxString& text)
{
    // The field itself takes the click, not what stood there before: under
    // a window manager the frame of a window just closed may linger.
    const wxSize size = field->GetClientSize();
    ClickAtAndWait(field, wxPoint(size.x / 2, size.y / 2));
    if (!WaitFor([&] { return field->HasFocus(); }))
        return false;
    wxUIActionSimulator sim;
    sim.Text(text.utf8_str());
    return WaitFor([&] { return field->GetValue().EndsWith(text); });
}

void PressKey(int keycode, int modifiers)
{
    wxUIActionSimulator sim;
    sim.Char(keycode, modifiers);
}

void PressKeyAndWait(int keycode, int modifiers)
{
    const int before = g_input.keyUps;
    PressKey(keycode, modifiers);
    EXPECT_TRUE(WaitFor([&] { return g_input.keyUps > before; }))
        << "key " << keycode << " was never handled";
}

wxBookCtrlBase* BookOf(wxWindow* sheet)
{
    for (wxWindow* child : sheet->GetChildren())
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
            return book;
    return nullptr;
}

void ClickTab(wxBookCtrlBase* book, int index)
{
    if (!book) {
        ADD_FAILURE() << "no page book";
        return;
    }
    const wxSize size = book->GetClientSize();
    for (int y = 2; y < size.y; y += 3)
        for (int x = 2; x < size.x; x += 3)
            if (book->HitTest(wxPoint(x, y)) == index) {
                ClickAtAndWait(book, wxPoint(x + 8, y + 6));
                return;
            }
    ADD_FAILURE() << "no tab " << index;
}

std::vector<wxWindow*> WindowsOf(wxWindow* root)
{
    std::vector<wxWindow*> all{root};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (wxWindow* child : all[i]->GetChildren())
            if (!child->IsTopLevel())
                all.push_back(child);
    return all;
}

void ExpectDialogFontEverywhere(wxWindow* root)
{
    const wxFont font = kx::GetDialogFont();
    for (wxWindow* window : WindowsOf(root))
        EXPECT_TRUE(window->GetFont() == font)
            << window->GetClassInfo()->GetClassName() << " '" << window->GetName() << "' has "
            << window->GetFont().GetNativeFontInfoUserDesc() << " instead of "
            << font.GetNativeFontInfoUserDesc();
}

LanguageModuleInUse::LanguageModuleInUse()
{
    std::string error;
    auto module = kx::LanguageModule::Load(KX_GUI_TEST_DATA_DIR "/lang/resourcekernelTestish", error);
    EXPECT_TRUE(module) << error;
    kx::SetLanguageModule(module);
}

LanguageModuleInUse::~LanguageModuleInUse()
{
    kx::SetLanguageModule(nullptr);
}

} // namespace kxtest

int main(int argc, char** argv)
{
    // GLib reads the desktop's data folder once, at its first use, and the
    // toolkit keeps its list of recently used files there. The tests point
    // XDG_DATA_HOME at a folder of each test's own, gone once the test ends:
    // read then, the toolkit's later writes of that list would fail. Read
    // here it stays the folder of the whole run (scripts/run-xvfb gives each
    // run one).
    g_get_user_data_dir();
    // gtest takes its own options first, so wx never sees them.
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new kxtest::GuiTestApp);
    return wxEntry(argc, argv);
}
