#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxBookCtrlBase;
class wxDialog;
class wxTextCtrl;
class wxWindow;

// The GUI test harness. Every GUI test executable runs its tests inside the
// main loop of a test application on an X server of its own; mouse and
// keyboard go through the X server (wxUIActionSimulator), so the events take
// the same way as a user's. Nothing here sleeps for a fixed time: every wait
// polls its condition until a generous time limit.
namespace kxtest {

inline constexpr int kWaitMs = 20000;
// For what the program draws: a scene drawn without a graphics card, on a
// machine busy with other work, may take far longer than an answer to input.
inline constexpr int kDrawWaitMs = 60000;

// Handles events until done() holds or timeoutMs passed; true when it holds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs);

// For the message of a wait for input that failed: the window the X server
// holds under the pointer, and every mapped window from the bottom of the
// stack up, with its title and whether it takes input.
std::string DescribePointer();

// Builds every top-level dialog and page of the templates in folder; what
// the toolkit logged while building each (none when all is well), and in
// built how many were built.
std::vector<std::string> TemplateComplaints(const std::filesystem::path& folder, int& built);

// Errors and warnings logged through wxLog so far. The test application
// writes them to standard error instead of showing message boxes.
int LoggedErrors();

// The innermost modal dialog on screen (entered and not yet left), or null.
wxDialog* ActiveModalDialog();
// How many modal dialogs have been entered since the program started
// (message boxes included).
int ModalDialogsEntered();

// Calls showModal, which runs a modal dialog, and runs script inside that
// dialog's modal loop once the dialog has been placed and drawn on screen
// (a one-shot timer armed before the dialog opens). When the script leaves
// the dialog running, it is ended with kLeftRunning through CallAfter, so a
// failed check never leaves a loop behind. Returns what showModal returned; a
// dialog that never came on screen fails the test.
inline constexpr int kLeftRunning = wxID_ABORT;
int RunModal(const std::function<int()>& showModal, const std::function<void(wxDialog&)>& script);

// Shows a window and waits until it has been drawn.
bool ShowAndWait(wxWindow* window);
// Waits until the window has been drawn (again).
bool WaitUntilDrawn(wxWindow* window);
// Waits until the top-level window top stands where the program believes:
// shown, framed by the window manager where one runs, and at the place and
// size the X server gives it. A window manager places and sizes a window
// some time after it is shown or moved; a pointer position taken before
// would miss.
bool WaitUntilPlaced(wxWindow* top);
// Whether the X server shows no window over window's area above the window
// manager's frame of top (window's top-level window): a picture of the
// screen there shows window alone.
bool NothingOver(wxWindow* window, wxWindow* top);

// Moves the pointer to a point of window (client coordinates) and waits
// until it is there.
void MoveTo(wxWindow* window, const wxPoint& clientPoint);
// Moves the pointer there and clicks the left button.
void ClickAt(wxWindow* window, const wxPoint& clientPoint);
// As MoveTo and ClickAt, for a point where a window of ours takes the move
// or the release itself (not a native popup holding the pointer): they also
// wait until it has been handled, so a check right after sees the effect, or
// that there is none.
void MoveToAndWait(wxWindow* window, const wxPoint& clientPoint);
void ClickAtAndWait(wxWindow* window, const wxPoint& clientPoint);
// Drags with the left button from one point of window to another (client
// coordinates), for a window that holds the mouse while the button is down:
// waits until it has taken the mouse, the pointer has reached to and the
// window has let the mouse go again.
void DragAndWait(wxWindow* window, const wxPoint& from, const wxPoint& to);
// Clicks the middle of window.
void Click(wxWindow* window);
// Presses a button as a click presses it, by its event. A dialog the button
// opens runs its loop right here; opened from a click, its loop would run
// inside the wait for the pointer, where under load its answer may never be
// taken.
void Press(wxWindow* button);
// Clicks the middle of the field, waits for it to take the focus and types
// text; true when the field then ends with text.
bool ClickAndType(wxTextCtrl* field, const wxString& text);
// Presses and releases a key (wxKeyCode or a character) with modifiers.
void PressKey(int keycode, int modifiers = wxMOD_NONE);
// As PressKey, for a key that goes to a window of ours: waits until the
// release has been handled.
void PressKeyAndWait(int keycode, int modifiers = wxMOD_NONE);

// The page book of a property sheet, or null.
wxBookCtrlBase* BookOf(wxWindow* sheet);
// Clicks the tab of page index, as a user changes pages.
void ClickTab(wxBookCtrlBase* book, int index);

// root and every window inside it, owned top-level windows aside.
std::vector<wxWindow*> WindowsOf(wxWindow* root);
// Fails the test for every window of WindowsOf(root) not in the dialog font.
void ExpectDialogFontEverywhere(wxWindow* root);

// Makes the test language module (tests/data/gui/lang) the current one
// while it lives.
class LanguageModuleInUse {
public:
    LanguageModuleInUse();
    ~LanguageModuleInUse();
    LanguageModuleInUse(const LanguageModuleInUse&) = delete;
    LanguageModuleInUse& operator=(const LanguageModuleInUse&) = delete;
};

} // namespace kxtest
