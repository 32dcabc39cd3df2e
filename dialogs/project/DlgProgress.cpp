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
    if (GetHandle())
        HideWindow();
}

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
    const std::string name = operation ? operation->GetName() : std::string();
    const std::string part = operation && operation->GetPart() ? operation->GetPart()->GetName() : std::string();
    SetMessage(kind, name, part);
}

void CDlgProgress::SetMessage(int kind, std::string_view text1, std::string_view text2)
{
    OnWindowThread([this, kind, a = std::string(text1), b = std::string(text2)] {
        state_.SetMessage(kind, a, b);
        Sync();
    });
}

void CDlgProgress::SetMessageTexts(std::string_view text1, std::string_view text2)
{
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
    if (wxIsMainThread())
        Pump();
    const ProgressState::Report report = state_.ReportProgress(percent);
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
    return state_.PollCancel() ? 1 : 0;
}

bool CDlgProgress::OnInitDialog()
{
    SetTitle(wxString::FromUTF8(LoadStr(103)));
    Bind(wxEVT_BUTTON, &CDlgProgress::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CDlgProgress::OnCancel, this, XRCID("IDC_PROGRESS_CANCEL"));
    Bind(wxEVT_BUTTON, &CDlgProgress::OnPause, this, XRCID("IDC_PROGRESS_PAUSE"));
    return CKXDialog::OnInitDialog();
}

void CDlgProgress::OnCancel(wxCommandEvent&)
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window takes clicks on the user-interface thread only");
    state_.Cancel(CalculationThreadMode.load() != 0);
    if (!state_.Visible())
        HideWindow();
    Sync();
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
    if (!GetHandle() && !Create(kTemplateName, GetMessageOwnerWindow()))
        return;
    wxWindow* owner = GetParent();
    const bool wasShown = state_.Visible();
    state_.ShowBegin(kind, owner == nullptr || owner->IsEnabled());
    if (!wasShown) {
        if (owner)
            owner->Disable();
        if (!IsShown()) {
            CentreOnParent();
            Show();
        }
        // Only Cancel and Pause may take input while the work runs: no menu
        // command, no second calculation.
        disabler_ = std::make_unique<wxWindowDisabler>(this);
    }
    Sync();
}

void CDlgProgress::HideWindow()
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window is hidden on the user-interface thread only");
    state_.ShowEnd();
    if (!GetHandle() || !IsShown())
        return;
    disabler_.reset();
    Hide();
    if (wxWindow* owner = GetParent()) {
        owner->Enable(!state_.OwnerDisabled());
        owner->Raise();
    }
}

void CDlgProgress::Sync()
{
    wxASSERT_MSG(wxIsMainThread(), "the progress window changes on the user-interface thread only");
    if (!GetHandle())
        return;
    SetLabelIfChanged(FindWindow(XRCID("IDC_PROGRESS_MESSAGE")), state_.Message());
    SetLabelIfChanged(FindWindow(XRCID("IDC_PROGRESS_PERCENT")), state_.PercentText());
    if (auto* bar = dynamic_cast<wxGauge*>(FindWindow(XRCID("IDC_PROGRESS_BAR"))); bar && bar->GetValue() != state_.BarPosition())
        bar->SetValue(state_.BarPosition());
    wxWindow* cancel = FindWindow(wxID_CANCEL);
    wxWindow* cancelBeside = FindWindow(XRCID("IDC_PROGRESS_CANCEL"));
    wxWindow* pause = FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
    SetLabelIfChanged(cancel, state_.CancelText());
    SetLabelIfChanged(pause, state_.PauseText());
    const bool pauseShown = state_.PauseButtonsShown();
    bool relayout = false;
    for (auto [window, shown] : {std::pair{cancel, !pauseShown}, {cancelBeside, pauseShown}, {pause, pauseShown}})
        if (window && window->IsShown() != shown) {
            window->Show(shown);
            relayout = true;
        }
    if (relayout) {
        wxWindow* focus = pauseShown ? pause : cancel;
        if (auto* button = dynamic_cast<wxButton*>(focus)) {
            button->SetDefault();
            button->SetFocus();
        }
        Layout();
    }
    const wxString caption = wxString::FromUTF8(state_.Caption());
    if (GetTitle() != caption)
        SetTitle(caption);
}

void CDlgProgress::Pump()
{
    if (!GetHandle() || !IsShown() || !wxTheApp)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < kPumpInterval)
        return;
    lastPump_ = now;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
}

} // namespace kx
