#pragma once

#include <chrono>
#include <memory>

#include <wx/dialog.h>
#include <wx/weakref.h>

class wxWindowDisabler;

namespace kx {

// The window of a running script: its Stop button ends the script, as
// Escape does from the script's first moment on, in whichever window of the
// program has the keyboard. It comes up once a script has run for half a
// second and goes when the script returns; meanwhile every other window is
// disabled, so that Stop is the only input taken (no menu command, no second
// script) while the program keeps repainting. One lives as long as the
// kernel's window side.
class CScriptStopWindow {
public:
    static constexpr const char* kTemplateName = "IDD_SCRIPT_STOP";

    CScriptStopWindow();
    ~CScriptStopWindow();
    CScriptStopWindow(const CScriptStopWindow&) = delete;
    CScriptStopWindow& operator=(const CScriptStopWindow&) = delete;

private:
    void Pump(bool ended);
    void Show();

    bool running_ = false;
    std::chrono::steady_clock::time_point started_;
    wxWeakRef<wxDialog> window_;
    std::unique_ptr<wxWindowDisabler> disabler_;
};

} // namespace kx
