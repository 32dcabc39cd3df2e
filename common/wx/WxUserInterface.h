#pragma once

#include "common/UserInterface.h"

class wxWindow;

// The on-screen user interface: message boxes owned by the main window, the
// message box with a don't-show-again check box, and the screen's metrics.
// Calls from a worker thread are carried out on the UI thread; the worker
// waits there for the answer. Install with SetUserInterface.
namespace kx {

// The owner of every message box: the root owner of the application's top
// window (a tool window such as the splash never owns one), kept once found
// for as long as that window lives; null when there is no window.
wxWindow* GetMessageOwnerWindow();

class WxUserInterface : public UserInterface {
public:
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;
    // The check box lies below the text.
    int MessageBoxWithDontShowAgain(const std::string& text, const std::string& caption,
                                    unsigned style, bool& checked,
                                    const std::string& checkText) override;
    // The main display's work area; the frame width from the desktop, 0 when
    // it does not tell.
    ScreenMetrics GetScreenMetrics() override;
    // Runs the calls that workers have queued for the UI thread; nothing on
    // another thread.
    void ProcessPendingRequests() override;
    // On the UI thread the windows keep painting and timers and the
    // workers' requests are served meanwhile; the user's input waits until
    // the caller goes on, so no command runs under it.
    void Wait(std::uint32_t milliseconds) override;
    // Tells the main window that a simulation paused or goes on; the worker
    // waits until the window has taken it, so that the window is closed
    // again before the run reports anything more.
    void EnableMainWindow(bool running) override;
    // A text-entry box owned by the message owner.
    bool AskText(const std::string& prompt, const std::string& caption, std::string& text) override;
};

} // namespace kx
