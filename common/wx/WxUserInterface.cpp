#include "common/wx/WxUserInterface.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <thread>
#include <type_traits>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/richmsgdlg.h>
#include <wx/settings.h>
#include <wx/textdlg.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include "common/Texts.h"
#include "common/wx/MessageTargetLink.h"

namespace kx {
namespace {

// Runs f on the UI thread and returns its result; a worker thread waits.
template <class F>
auto OnUiThread(F f) -> std::invoke_result_t<F>
{
    using Result = std::invoke_result_t<F>;
    if (wxIsMainThread() || !wxTheApp)
        return f();
    std::promise<Result> done;
    std::future<Result> answer = done.get_future();
    wxTheApp->CallAfter([&done, &f] {
        try {
            done.set_value(f());
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    return answer.get();
}

// One button of a box: the wx id it answers with and the button it stands
// for.
struct Choice {
    int wxId;
    int button;
};

// How a button set of the style is shown with the buttons wx offers.
struct ButtonSet {
    long flags;
    Choice choices[3];
    // The answer when the box was closed in a way none of its buttons
    // stands for (Escape or the close box on a box without Cancel).
    int otherwise;
};

ButtonSet ButtonsOf(unsigned style)
{
    switch (style & kMsgButtonsMask) {
    case kMsgOkCancel:
        return {wxOK | wxCANCEL, {{wxID_OK, kButtonOk}, {wxID_CANCEL, kButtonCancel}, {}}, kButtonCancel};
    case kMsgAbortRetryIgnore:
        return {wxYES_NO | wxCANCEL,
                {{wxID_YES, kButtonAbort}, {wxID_NO, kButtonRetry}, {wxID_CANCEL, kButtonIgnore}},
                kButtonIgnore};
    case kMsgYesNoCancel:
        return {wxYES_NO | wxCANCEL,
                {{wxID_YES, kButtonYes}, {wxID_NO, kButtonNo}, {wxID_CANCEL, kButtonCancel}},
                kButtonCancel};
    case kMsgYesNo:
        return {wxYES_NO, {{wxID_YES, kButtonYes}, {wxID_NO, kButtonNo}, {}}, kButtonNo};
    case kMsgRetryCancel:
        return {wxOK | wxCANCEL, {{wxID_OK, kButtonRetry}, {wxID_CANCEL, kButtonCancel}, {}}, kButtonCancel};
    default:
        return {wxOK, {{wxID_OK, kButtonOk}, {}, {}}, kButtonOk};
    }
}

long IconOf(unsigned style)
{
    switch (style & kMsgIconMask) {
    case kMsgIconError:
        return wxICON_ERROR;
    case kMsgIconQuestion:
        return wxICON_QUESTION;
    case kMsgIconWarning:
        return wxICON_WARNING;
    case kMsgIconInformation:
        return wxICON_INFORMATION;
    default:
        return wxICON_NONE;
    }
}

long DefaultFlagOf(const ButtonSet& set, unsigned style)
{
    const int button = DefaultButton(style);
    for (const Choice& choice : set.choices) {
        if (choice.button != button)
            continue;
        switch (choice.wxId) {
        case wxID_NO:
            return wxNO_DEFAULT;
        case wxID_CANCEL:
            return wxCANCEL_DEFAULT;
        default:
            return 0; // OK and Yes are wx's own defaults
        }
    }
    return 0;
}

// Texts of the buttons wx has no stock label for.
constexpr unsigned kAbortText = 2600;
constexpr unsigned kRetryText = 2601;
constexpr unsigned kIgnoreText = 2602;

wxString Text(unsigned id)
{
    return wxString::FromUTF8(LoadStr(id));
}

// The toolkit's message box asks the desktop for no place of its own, and a
// desktop that places new windows by free room puts it in the screen's
// corner. While a box runs, every box window shown asks to stand centred
// over the window it belongs to.
class CentredBoxes {
public:
    CentredBoxes()
        : signal_(g_signal_lookup("show", GTK_TYPE_WIDGET)),
          hook_(g_signal_add_emission_hook(signal_, 0, &CentredBoxes::OnShow, nullptr, nullptr))
    {
    }
    ~CentredBoxes() { g_signal_remove_emission_hook(signal_, hook_); }
    CentredBoxes(const CentredBoxes&) = delete;
    CentredBoxes& operator=(const CentredBoxes&) = delete;

private:
    static gboolean OnShow(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
    {
        auto* shown = count > 0 ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
        if (shown && GTK_IS_DIALOG(shown))
            CentreOverOwner(GTK_WINDOW(shown));
        return TRUE; // stay for the next box
    }

    // A position asked for by the program itself, which desktops keep.
    static void CentreOverOwner(GtkWindow* box)
    {
        GtkWindow* owner = gtk_window_get_transient_for(box);
        GdkWindow* ownerWindow = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
        if (!ownerWindow || !gtk_widget_get_mapped(GTK_WIDGET(owner)))
            return;
        GdkRectangle frame{};
        gdk_window_get_frame_extents(ownerWindow, &frame);
        GtkRequisition size{};
        gtk_widget_get_preferred_size(GTK_WIDGET(box), nullptr, &size);
        gtk_window_move(box, frame.x + (frame.width - size.width) / 2, frame.y + (frame.height - size.height) / 2);
    }

    guint signal_;
    gulong hook_;
};

// Runs box (a wxMessageDialog or a wxRichMessageDialog made with
// WxFlags(style)) and returns the button it was closed with.
int RunBox(wxMessageDialogBase& box, unsigned style)
{
    const ButtonSet set = ButtonsOf(style);
    switch (style & kMsgButtonsMask) {
    case kMsgAbortRetryIgnore:
        box.SetYesNoCancelLabels(Text(kAbortText), Text(kRetryText), Text(kIgnoreText));
        break;
    case kMsgRetryCancel:
        box.SetOKCancelLabels(Text(kRetryText), wxMessageDialogBase::ButtonLabel(wxID_CANCEL));
        break;
    default:
        break;
    }
    int result;
    {
        const CentredBoxes centred;
        result = box.ShowModal();
    }
    for (const Choice& choice : set.choices)
        if (choice.button != 0 && choice.wxId == result)
            return choice.button;
    return set.otherwise;
}

long WxFlags(unsigned style)
{
    const ButtonSet set = ButtonsOf(style);
    return set.flags | IconOf(style) | DefaultFlagOf(set, style) | wxCENTRE;
}

// The check-box box is wx's own drawing, which shows no icon when it is
// given none (and rejects wxICON_NONE).
long RichFlags(unsigned style)
{
    return WxFlags(style) & ~wxICON_NONE;
}

// A tool window (the splash) goes away on its own time, also while a box it
// owned is on screen, and would leave that box with a freed owner; so do the
// windows it holds, such as a progress window made while it was on top. A
// hidden dialog (the progress window between two works) may be replaced at
// any time, and a box it owned would not be seen anyway.
bool CanOwnBoxes(const wxWindow* window)
{
    if (dynamic_cast<const wxDialog*>(window) && !window->IsShown())
        return false;
    for (const wxWindow* w = window; w; w = w->GetParent()) {
        const auto* frame = dynamic_cast<const wxFrame*>(w);
        if (w->IsBeingDeleted() || (frame && frame->HasFlag(wxFRAME_TOOL_WINDOW)))
            return false;
    }
    return true;
}

wxWindow* MainWindow()
{
    if (!wxTheApp)
        return nullptr;
    wxWindow* top = wxTheApp->GetTopWindow();
    if (top && CanOwnBoxes(top))
        return top;
    for (wxWindow* window : wxTopLevelWindows)
        if (CanOwnBoxes(window))
            return window;
    return nullptr;
}

} // namespace

wxWindow* GetMessageOwnerWindow()
{
    static wxWeakRef<wxWindow> owner;
    if (owner)
        return owner;
    wxWindow* main = MainWindow();
    if (!main)
        return nullptr;
    wxWindow* root = wxGetTopLevelParent(main);
    while (root && root->GetParent())
        root = wxGetTopLevelParent(root->GetParent());
    owner = root;
    return root;
}

int WxUserInterface::ShowMessage(const std::string& text, const std::string& caption,
                                 unsigned style)
{
    return OnUiThread([&] {
        wxMessageDialog box(GetMessageOwnerWindow(), wxString::FromUTF8(text),
                            wxString::FromUTF8(caption), WxFlags(style));
        return RunBox(box, style);
    });
}

int WxUserInterface::MessageBoxWithDontShowAgain(const std::string& text,
                                                 const std::string& caption, unsigned style,
                                                 bool& checked, const std::string& checkText)
{
    return OnUiThread([&] {
        wxRichMessageDialog box(GetMessageOwnerWindow(), wxString::FromUTF8(text),
                                wxString::FromUTF8(caption), RichFlags(style));
        box.ShowCheckBox(wxString::FromUTF8(checkText), checked);
        const int button = RunBox(box, style);
        checked = box.IsCheckBoxChecked();
        return button;
    });
}

bool WxUserInterface::AskText(const std::string& prompt, const std::string& caption, std::string& text)
{
    return OnUiThread([&] {
        wxTextEntryDialog box(GetMessageOwnerWindow(), wxString::FromUTF8(prompt), wxString::FromUTF8(caption),
                              wxString::FromUTF8(text));
        if (box.ShowModal() != wxID_OK)
            return false;
        text = box.GetValue().utf8_string();
        return true;
    });
}

void WxUserInterface::EnableMainWindow(bool running)
{
    OnUiThread([running] {
        if (IMessageTarget* target = LinkedMessageTarget(GetMessageOwnerWindow()))
            target->SendMessage(kMsgSimulationPaused, running ? 0 : 1, 0);
        return 0;
    });
}

ScreenMetrics WxUserInterface::GetScreenMetrics()
{
    return OnUiThread([] {
        ScreenMetrics metrics;
        if (wxDisplay::GetCount() == 0)
            return metrics;
        const wxRect area = wxDisplay(0u).GetClientArea();
        metrics.width = area.GetWidth();
        metrics.height = area.GetHeight();
        // The desktop tells a frame's width only for a window it decorates.
        metrics.frameWidth =
            std::max(0, wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_X, GetMessageOwnerWindow()));
        return metrics;
    });
}

void WxUserInterface::ProcessPendingRequests()
{
    if (wxTheApp && wxIsMainThread())
        wxTheApp->ProcessPendingEvents();
}

void WxUserInterface::Wait(std::uint32_t milliseconds)
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!wxTheApp || !wxIsMainThread() || !loop) {
        UserInterface::Wait(milliseconds);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_TIMER | wxEVT_CATEGORY_THREAD | wxEVT_CATEGORY_SOCKET);
        const Clock::time_point now = Clock::now();
        if (now >= end)
            break;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
}

} // namespace kx
