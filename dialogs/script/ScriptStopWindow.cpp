#include "dialogs/script/ScriptStopWindow.h"

#include <vector>

#include <gdk/gdk.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include "common/wx/KXDialog.h"
#include "common/wx/WxUserInterface.h"
#include "wizard/script/KxScriptEngine.h"

namespace kx {

namespace {

// Takes an Escape press out of the input waiting for the program, leaving
// the rest in its order. The input of a window other than the Stop window
// waits until the script has ended (a click must not start a command under
// it), so Escape is looked for there as well: it stops the script from its
// first moment on, before the Stop window comes, and whichever window has
// the keyboard.
bool TakeEscapePress()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    bool escape = false;
    std::vector<GdkEvent*> others;
    while (GdkEvent* event = gdk_display_get_event(display)) {
        if (event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape) {
            escape = true;
            gdk_event_free(event);
        } else {
            others.push_back(event);
        }
    }
    for (GdkEvent* event : others) {
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
    return escape;
}

} // namespace

CScriptStopWindow::CScriptStopWindow()
{
    KxScript::ScriptInterrupt::SetPump([this](bool ended) { Pump(ended); });
}

CScriptStopWindow::~CScriptStopWindow()
{
    KxScript::ScriptInterrupt::SetPump({});
    disabler_.reset();
    if (window_)
        window_->Destroy();
}

void CScriptStopWindow::Pump(bool ended)
{
    const auto now = std::chrono::steady_clock::now();
    if (ended) {
        running_ = false;
        disabler_.reset();
        if (window_)
            window_->Destroy();
        return;
    }
    if (!running_) {
        running_ = true;
        started_ = now;
    }
    if (!wxTheApp || !wxIsMainThread())
        return;
    if (TakeEscapePress()) {
        KxScript::ScriptInterrupt::RequestStop();
        return;
    }
    // A short script shows no window.
    if (!window_ && now - started_ >= std::chrono::milliseconds(500))
        Show();
    // A script named on the command line runs before the program's main
    // loop: without a loop of its own nothing would paint, the Stop window
    // would never be laid out and a closed dialog would stay on screen.
    wxEventLoopGuarantor loop;
    // Input is taken only while every window but this one is disabled.
    wxEventLoopBase::GetActive()->YieldFor(window_ ? wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT : wxEVT_CATEGORY_UI);
}

void CScriptStopWindow::Show()
{
    auto* window = new CKXDialog();
    if (!window->Create(kTemplateName, GetMessageOwnerWindow())) {
        // Without its window the script still stops at Escape.
        delete window;
        return;
    }
    window->SetEscapeId(wxID_CANCEL);
    window->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { KxScript::ScriptInterrupt::RequestStop(); }, wxID_CANCEL);
    // The close box stops the script as well, and leaves the window to its end.
    window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
        KxScript::ScriptInterrupt::RequestStop();
        event.Veto();
    });
    window->CentreOnParent();
    window->Show();
    if (wxWindow* stop = window->FindWindow(wxID_CANCEL))
        stop->SetFocus();
    window_ = window;
    disabler_ = std::make_unique<wxWindowDisabler>(window);
}

} // namespace kx
