#pragma once

#include <string>

class wxWebView;

namespace kx::KxScript {

class CKxHtmlWizardDlg;

// The host of the wizard window's web view: what the pages may do to the
// program and the program shows of them. No context menu; the reload, open,
// print and new-window keys (F5, Ctrl+O, Ctrl+P, Ctrl+N) are dropped;
// Backspace outside an editable field never navigates back (inside one it
// deletes, so a page's fields can be corrected); alerts and confirms show
// as an error box captioned "Korvantix Wizard" with OK only (a confirm
// answers false); the bridge's prompts are answered by the page bridge when
// the view shows a page that may have window.external.
class CKxCustomControlSite {
public:
    CKxCustomControlSite(CKxHtmlWizardDlg& dialog, wxWebView& view);
    ~CKxCustomControlSite();
    CKxCustomControlSite(const CKxCustomControlSite&) = delete;
    CKxCustomControlSite& operator=(const CKxCustomControlSite&) = delete;

    // The scripts every page load gets at document start: the host's own in
    // every frame, and bridgeScript (when not empty) in the top frame only.
    void SetPageScripts(const std::string& bridgeScript);

    // Runs script in the top frame of the page on display and waits for it
    // (events are handled meanwhile); true when it ran without an exception.
    // result (when not null) is its value as text, or what went wrong.
    // Calls may nest: each waits for its own result.
    bool RunScript(const std::string& script, std::string* result);

    // The address on display, as the view (not the page) tells it.
    std::string CurrentAddress() const;

private:
    CKxHtmlWizardDlg& dialog_;
    wxWebView& view_;
};

} // namespace kx::KxScript
