/*
 * Shows the progress of running work and takes its Cancel and Pause clicks, whether the work runs
 * on the user-interface thread or another one. The work calls Begin, reports and polls, then calls
 * End; state_ holds what was reported and clicked. Window changes go through OnWindowThread, and
 * Sync brings the controls in line with state_. Work on the user-interface thread blocks the event
 * loop, so its polls call Pump to let clicks in. The window is hidden between runs and used again.
 */
#include "dialogs/project/DlgProgress.h"

#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "calc/CalculationDriver.h"
#include "common/Texts.h"
#include "common/wx/WxUserInterface.h"
#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

namespace {

// Often enough for a click to feel answered, seldom enough that work
// reporting in a tight loop spends its time working.
constexpr auto kPumpInterval = std::chrono::milliseconds(30);

// Comparing first spares a repaint when the text is the same; a null window is accepted.
void SetLabelIfChanged(wxWindow* window, const std::string& text)
{
    const wxString label = wxString::FromUTF8(text);
    if (window && window->GetLabel() != label)
        window->SetLabel(label);
}

} // namespace

CDlgProgress::CDlgProgress() = default;

CDlgProgress::~CDlgProgress()
{
    // Hiding first enables the other windows again. Destroy is used instead of delete because a
    // top-level window may still have events waiting.
    if (CKXDialog* window = window_.get()) {
        HideWindow();
        window->Destroy();
    }
}

// On another thread this returns before f has run, so f must own copies of what it uses and the
// caller cannot count on its effect yet.
template <class F>
void CDlgProgress::OnWindowThread(F f)
{
    if (wxIsMainThread())
        f();
    else
        CallAfter(std::move(f));
}

void CDlgProgress::Begin(int kind, bool pausable)
{
    // Set at once on the calling thread, so the state is ready for reports that come before the
    // window is shown. Pause needs both the caller's consent and a CalculationThreadMode other
    // than 0.
    state_.BeginWork(pausable && CalculationThreadMode.load() != 0);
    OnWindowThread([this, kind] { ShowWindow(kind); });
}

void CDlgProgress::End()
{
    state_.EndWork();
    OnWindowThread([this] { HideWindow(); });
}

void CDlgProgress::SetOperationMessage(int kind, Operation_Base* operation)
{
    // The names are read here, on the caller's thread, so that the queued call never touches the
    // operation. A null operation, or one without a part, gives empty texts.
    const std::string name = operation ? operation->GetName() : std::string();
    const std::string part = operation && operation->GetPart() ? operation->GetPart()->GetName() : std::string();
    SetMessage(kind, name, part);
}

void CDlgProgress::SetMessage(int kind, std::string_view text1, std::string_view text2)
{
    // The views are copied into strings because the caller's text may be gone when a queued call
    // runs.
    OnWindowThread([this, kind, a = std::string(text1), b = std::string(text2)] {
        state_.SetMessage(kind, a, b);
        Sync();
    });
}

void CDlgProgress::SetMessageTexts(std::string_view text1, std::string_view text2)
{
    // Without a Sync here the new texts wait for the next one, such as that of a rising percentage
    // or of ShowMessage.
    OnWindowThread(
        [this, a = std::string(text1), b = std::string(text2)] { state_.SetMessageTexts(a, b); });
}

void CDlgProgress::ShowMessage(int kind)
{
    OnWindowThread([this, kind] {
        state_.ShowMessage(kind);
        Sync();
    });
}

bool CDlgProgress::SetProgress(int percent)
{
    // Comes before the report, so that a Cancel click handled here already counts in it.
    if (wxIsMainThread())
        Pump();
    const ProgressState::Report report = state_.ReportProgress(percent);
    // Both outcomes take the window away, but only a cancel returns false and tells the work to
    // stop; finishing returns true. A report with any result other than these and kRose touches no
    // control.
    if (report == ProgressState::Report::kCancelled || report == ProgressState::Report::kFinished)
        OnWindowThread([this] {
            Sync();
            HideWindow();
        });
    else if (report == ProgressState::Report::kRose)
        OnWindowThread([this] { Sync(); });
    return report != ProgressState::Report::kCancelled;
}

bool CDlgProgress::IsPaused()
{
    if (wxIsMainThread())
        Pump();
    return state_.IsPaused();
}

int CDlgProgress::PollCancel()
{
    if (wxIsMainThread())
        Pump();
    // The sense is the opposite of SetProgress: here 1 means stop, there false does.
    return state_.PollCancel() ? 1 : 0;
}

void CDlgProgress::WaitWhilePaused(std::chrono::milliseconds limit)
{
    // The user-interface thread never sleeps here: it takes the clicks that
    // end a pause. Work on it is never offered Pause anyway.
    if (wxIsMainThread()) {
        Pump();
        return;
    }
    state_.WaitWhilePaused(limit);
}

void CDlgProgress::OnCancel(wxCommandEvent&)
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window takes clicks on the user-interface thread only");
    // Whether the work has a thread mode is passed along for the state to decide with; if the
    // window is no longer to be seen afterwards, it is hidden at once.
    state_.Cancel(CalculationThreadMode.load() != 0);
    if (!state_.Visible())
        HideWindow();
    Sync();
}

void CDlgProgress::OnClose(wxCloseEvent& event)
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window is closed on the user-interface thread only");
    // Unlike the button, closing twice never withdraws the cancel. The
    // window stays until the work takes the cancel at its next report.
    if (!state_.CancelPending())
        state_.Cancel(CalculationThreadMode.load() != 0);
    // A close that cannot be vetoed hides the window at once instead of waiting for the work.
    if (!state_.Visible() || !event.CanVeto())
        HideWindow();
    else
        Sync();
    // Tells whoever asked that the window was not destroyed; ShowWindow can use it again.
    if (event.CanVeto())
        event.Veto();
}

void CDlgProgress::OnWindowDestroyed(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events travel up from child controls too, and those must not end the display.
    if (event.GetEventObject() != window_.get())
        return;
    state_.ShowEnd();
    // If the window goes away by another route than HideWindow, the other windows would stay
    // disabled without this.
    disabler_.reset();
}

void CDlgProgress::OnPause(wxCommandEvent&)
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window takes clicks on the user-interface thread only");
    state_.Pause();
    Sync();
}

void CDlgProgress::ShowWindow(int kind)
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window is shown on the user-interface thread only");
    wxWindow* messageOwner = GetMessageOwnerWindow();
    // The window made while the splash window owned the messages goes with
    // it: a hidden one follows the owner of the time.
    if (window_ && !window_->IsShown() && window_->GetParent() != messageOwner) {
        window_->Destroy();
        window_ = nullptr;
    }
    if (!window_) {
        auto* window = new CKXDialog;
        // If the template cannot be created, window_ stays null: Sync, HideWindow and Pump then do
        // nothing and the work runs on without a window.
        if (!window->Create(kTemplateName, messageOwner)) {
            delete window;
            return;
        }
        window->SetTitle(wxString::FromUTF8(LoadStr(103)));
        window->Bind(wxEVT_BUTTON, &CDlgProgress::OnCancel, this, wxID_CANCEL);
        window->Bind(wxEVT_BUTTON, &CDlgProgress::OnCancel, this, XRCID("IDC_PROGRESS_CANCEL"));
        window->Bind(wxEVT_BUTTON, &CDlgProgress::OnPause, this, XRCID("IDC_PROGRESS_PAUSE"));
        window->Bind(wxEVT_CLOSE_WINDOW, &CDlgProgress::OnClose, this);
        window->Bind(wxEVT_DESTROY, &CDlgProgress::OnWindowDestroyed, this);
        window_ = window;
        // A new window starts hidden, whatever the state says.
        state_.ShowEnd();
    }
    CKXDialog* window = window_.get();
    wxWindow* owner = window->GetParent();
    // Read before ShowBegin, which changes the state. A Begin while the window is up thus neither
    // centres it again nor renews the disabler.
    const bool wasShown = state_.Visible();
    // The owner is asked before the disabler below switches it off; having no owner counts as
    // enabled.
    state_.ShowBegin(kind, owner == nullptr || owner->IsEnabled());
    if (!wasShown) {
        if (!window->IsShown()) {
            window->CentreOnParent();
            window->Show();
        }
        // Only Cancel and Pause may take input while the work runs: no menu
        // command, no second calculation. The owner is one of the windows
        // disabled, unless it was disabled already.
        disabler_.reset();
        // The old disabler had to go first: a new one remembers windows already disabled and
        // leaves them so, and would have taken the old one's windows for such.
        disabler_ = std::make_unique<wxWindowDisabler>(window);
    }
    Sync();
}

void CDlgProgress::HideWindow()
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window is hidden on the user-interface thread only");
    state_.ShowEnd();
    // Given back first, also when something else hid or closed the window.
    const bool heldOthers = disabler_ != nullptr;
    // Done before the window is hidden, as a disabled owner could not become active and another
    // program's window might come to the front.
    disabler_.reset();
    CKXDialog* window = window_.get();
    if (!window)
        return;
    if (window->IsShown())
        window->Hide();
    // Only a window that held the others disabled raises its owner, so a second call, such as End
    // after a finished report, does not pull it forward again.
    if (wxWindow* owner = window->GetParent(); owner && heldOthers)
        owner->Raise();
}

void CDlgProgress::Sync()
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window changes on the user-interface thread only");
    CKXDialog* window = window_.get();
    if (!window)
        return;
    SetLabelIfChanged(window->FindWindow(XRCID("IDC_PROGRESS_MESSAGE")), state_.Message());
    SetLabelIfChanged(window->FindWindow(XRCID("IDC_PROGRESS_PERCENT")), state_.PercentText());
    if (auto* bar = dynamic_cast<wxGauge*>(window->FindWindow(XRCID("IDC_PROGRESS_BAR")));
        bar && bar->GetValue() != state_.BarPosition())
        bar->SetValue(state_.BarPosition());
    wxWindow* cancel = window->FindWindow(wxID_CANCEL);
    wxWindow* cancelBeside = window->FindWindow(XRCID("IDC_PROGRESS_CANCEL"));
    wxWindow* pause = window->FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
    SetLabelIfChanged(cancel, state_.CancelText());
    SetLabelIfChanged(pause, state_.PauseText());
    const bool pauseShown = state_.PauseButtonsShown();
    bool relayout = false;
    // With Pause on offer, the plain Cancel is hidden and the pair of Cancel and Pause is shown;
    // otherwise it is the other way round.
    for (auto [control, shown] : {std::pair{cancel, !pauseShown}, {cancelBeside, pauseShown}, {pause, pauseShown}})
        if (control && control->IsShown() != shown) {
            control->Show(shown);
            relayout = true;
        }
    // Only a change of buttons gets here, so an ordinary report never moves the focus away from
    // the button the user is on.
    if (relayout) {
        // Escape presses the Cancel on show.
        window->SetEscapeId(pauseShown ? XRCID("IDC_PROGRESS_CANCEL") : wxID_CANCEL);
        // The focus may have been on a button that is now hidden, so it moves to one on show.
        wxWindow* focus = pauseShown ? pause : cancel;
        if (auto* button = dynamic_cast<wxButton*>(focus)) {
            button->SetDefault();
            button->SetFocus();
        }
        window->Layout();
    }
    const wxString caption = wxString::FromUTF8(state_.Caption());
    if (window->GetTitle() != caption)
        window->SetTitle(caption);
}

void CDlgProgress::Pump()
{
    if (!window_ || !window_->IsShown())
        return;
    const auto now = std::chrono::steady_clock::now();
    // With reports 10 ms apart, about every third one handles events; the others return here.
    if (now - lastPump_ < kPumpInterval)
        return;
    // Set before yielding, so that a handler which gets back here from inside the yield is held
    // off by the interval.
    lastPump_ = now;
    // Handles only window and input events; other categories, such as timers, stay queued, so
    // their handlers do not run in the middle of the work.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
}

} // namespace kx
