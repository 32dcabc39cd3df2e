#pragma once

#include <chrono>
#include <memory>

#include <wx/event.h>
#include <wx/weakref.h>

#include "common/ProgressObserver.h"
#include "common/ProgressState.h"
#include "common/wx/KXDialog.h"

class wxWindowDisabler;

namespace kx {

// The progress window of long work: caption and message of the work, a bar
// with its percentage, Cancel and, for work that offers it, Pause. While it
// is shown every other window is disabled, so only its buttons take input.
//
// The reports come from the thread the work runs on. Its window lives on the
// user-interface thread: a worker's Begin, End and texts reach it there
// without the worker waiting, and SetProgress, IsPaused and PollCancel
// answer from the state's atomics. Work on the user-interface thread lets
// the window take its clicks at each report.
//
// The window belongs to the message owner window of the time it is made and
// goes with it (the splash window owns the first one); the next Begin makes
// a new one.
class CDlgProgress : public wxEvtHandler, public IProgressObserver {
public:
    static constexpr int kTemplateId = 102;
    static constexpr const char* kTemplateName = "IDD_PROGRESS";

    CDlgProgress();
    ~CDlgProgress() override;

    void Begin(int kind, bool pausable) override;
    void End() override;
    void SetOperationMessage(int kind, Operation_Base* operation) override;
    void SetMessage(int kind, std::string_view text1, std::string_view text2) override;
    void SetMessageTexts(std::string_view text1, std::string_view text2) override;
    void ShowMessage(int kind) override;
    bool SetProgress(int percent) override;
    bool IsPaused() override;
    int PollCancel() override;
    void WaitWhilePaused(std::chrono::milliseconds limit) override;

    const ProgressState& State() const { return state_; }
    // The window while it exists, else null.
    CKXDialog* Window() const { return window_.get(); }

private:
    void OnCancel(wxCommandEvent& event);
    void OnPause(wxCommandEvent& event);
    // The window manager's close (the title bar's close box) is Cancel.
    void OnClose(wxCloseEvent& event);
    void OnWindowDestroyed(wxWindowDestroyEvent& event);
    // Runs f at once on the user-interface thread, else queues it there.
    template <class F>
    void OnWindowThread(F f);
    void ShowWindow(int kind);
    // Hides the window and gives the other windows back their input,
    // whatever hid the window before.
    void HideWindow();
    // Mirrors the state onto the controls.
    void Sync();
    // On the user-interface thread: handles the clicks waiting for the
    // window, at a bounded rate.
    void Pump();

    ProgressState state_;
    wxWeakRef<CKXDialog> window_;
    // While the window is shown: every other shown window disabled. Its
    // end enables again the windows it disabled, its owner among them, and
    // no other.
    std::unique_ptr<wxWindowDisabler> disabler_;
    std::chrono::steady_clock::time_point lastPump_{};
};

} // namespace kx
