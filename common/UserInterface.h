#pragma once

#include <cstdint>
#include <string>

// How the core reaches the user: message boxes, questions with buttons, the
// box with a don't-show-again check box, and the screen size. The GUI installs
// its implementation with SetUserInterface; until then, and in headless runs,
// a default answers every question with its default button and writes the
// text to standard error. Tests install scripted answers.
namespace kx {

// Message-box style: one button set, optionally one icon, a default button
// and the foreground flag, combined with |.
enum MessageStyle : unsigned {
    kMsgOk = 0x0,
    kMsgOkCancel = 0x1,
    kMsgAbortRetryIgnore = 0x2,
    kMsgYesNoCancel = 0x3,
    kMsgYesNo = 0x4,
    kMsgRetryCancel = 0x5,
    kMsgButtonsMask = 0xF,

    kMsgIconError = 0x10,
    kMsgIconQuestion = 0x20,
    kMsgIconWarning = 0x30,
    kMsgIconInformation = 0x40,
    kMsgIconMask = 0xF0,

    kMsgDefaultButton2 = 0x100, // the second button of the set is the default
    kMsgDefaultButton3 = 0x200, // the third
    kMsgDefaultMask = 0xF00,

    kMsgSetForeground = 0x10000,
};

// The button that closed a message box.
enum MessageButton : int {
    kButtonOk = 1,
    kButtonCancel = 2,
    kButtonAbort = 3,
    kButtonRetry = 4,
    kButtonIgnore = 5,
    kButtonYes = 6,
    kButtonNo = 7,
};

// The default button of a style: the first button of its set unless a
// default-button flag names the second or third (a flag past the end of the
// set means the first).
int DefaultButton(unsigned style);

// The size of the screen's work area and the width of a window's sizing
// frame, in pixels; all 0 when there is no screen.
struct ScreenMetrics {
    int width = 0;
    int height = 0;
    int frameWidth = 0;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Shows text with caption and returns the button that closed the box.
    virtual int ShowMessage(const std::string& text, const std::string& caption,
                            unsigned style) = 0;
    // As ShowMessage, with a check box labelled checkText below the text.
    // checked sets the box on entry and holds its last state on return.
    virtual int MessageBoxWithDontShowAgain(const std::string& text, const std::string& caption,
                                            unsigned style, bool& checked,
                                            const std::string& checkText) = 0;
    virtual ScreenMetrics GetScreenMetrics() = 0;
    // Carries out what worker threads have handed to this thread (their
    // questions and progress reports). A thread that blocks waiting for a
    // worker calls it now and then, so that a worker waiting for an answer
    // from this thread is not left waiting for ever. Nothing by default:
    // without a user-interface thread nothing is handed over.
    virtual void ProcessPendingRequests() {}
    // While a simulation is paused (running false) the main window is
    // usable for viewing and its machining menus are greyed; running true
    // undoes that. Carried out on the user-interface thread: a worker's
    // call is handed to it. Nothing without a main window.
    virtual void EnableMainWindow(bool running) { (void)running; }
    // A message its caller keeps to itself instead of showing it (a quiet
    // caller reads it back later). Nothing by default; a batch run writes
    // it where its other messages go.
    virtual void KeepMessage(const std::string& text, const std::string& caption)
    {
        (void)text;
        (void)caption;
    }
    // Lets milliseconds pass on the calling thread before it goes on (a
    // script's pause). Without a user-interface thread a plain sleep.
    virtual void Wait(std::uint32_t milliseconds);
    // Asks for one line of text under prompt: text holds the proposed
    // answer on entry and the user's on return; false when the user
    // cancelled. Without a user: the proposed answer, as if confirmed.
    virtual bool AskText(const std::string& prompt, const std::string& caption, std::string& text)
    {
        (void)prompt;
        (void)caption;
        (void)text;
        return true;
    }
};

// The headless answer: the default button; the check box keeps its state;
// no screen.
class HeadlessUserInterface : public UserInterface {
public:
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;
    int MessageBoxWithDontShowAgain(const std::string& text, const std::string& caption,
                                    unsigned style, bool& checked,
                                    const std::string& checkText) override;
    ScreenMetrics GetScreenMetrics() override;
};

// The safe answer of a style, for a run nobody can answer: Cancel when the
// set has it, else No, else Abort, else OK. It never says yes to a question
// that goes on with something the user did not ask for.
int SafeButton(unsigned style);

// The batch run's answer: every message, the kept ones included, goes to
// standard error; every question takes its safe answer.
class BatchUserInterface : public HeadlessUserInterface {
public:
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;
    void KeepMessage(const std::string& text, const std::string& caption) override;
};

// Installs the implementation every message goes through (not owned; it must
// outlive its installation). Null reinstalls the headless default. It also
// routes the registry store's notices to ShowMessage.
void SetUserInterface(UserInterface* ui);
UserInterface& CurrentUserInterface();

// Shortcuts to the installed implementation.
int ShowMessage(const std::string& text, const std::string& caption, unsigned style);
int MessageBoxWithDontShowAgain(const std::string& text, const std::string& caption,
                                unsigned style, bool& checked, const std::string& checkText);
bool AskText(const std::string& prompt, const std::string& caption, std::string& text);

// Don't-show-again flags: DWORD values named by the caller under
// HKEY_CURRENT_USER "Software\Morvelle\KxKernel 5.0\Checkbox". A flag is set
// only when its value is exactly 1.
bool GetCheckboxFlag(const std::string& name);
// Writes the value (creating the key); the result is WriteRegistryDword's.
int SetCheckboxFlag(const std::string& name, int value);

} // namespace kx
