#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wizard/html/KxHtmlWizardNavigator.h"
#include "wizard/html/KxPageBridge.h"

class wxButton;
class wxDialog;
class wxWebView;
class wxWindow;

namespace kx::KxScript {

class CKxCustomControlSite;
class CKxObjectModelFactory;

// The HTML wizard's window: a web view above the buttons Back, Next, OK,
// Cancel and Help. It only forwards: the buttons go to the navigator, which
// raises the wizard events and changes the page; the view's events keep the
// caption in step or stop the wizard when a page cannot be opened.
//
// The object is the factory's; its window is owned by the main window, is
// hidden when a wizard ends and shown again by the next one. The main window
// may take the window with it when it goes first: the object then stays
// without a window and does nothing.
class CKxHtmlWizardDlg : public IHtmlWizardDialog, public IHtmlWizardBrowser, public IPageScriptRunner {
public:
    static constexpr int kTemplateId = 2800;
    static constexpr const char* kTemplateName = "IDD_HTML_WIZARD";

    CKxHtmlWizardDlg(CKxHtmlWizardNavigator& navigator, CKxObjectModelFactory& factory);
    ~CKxHtmlWizardDlg() override;

    // Makes the window, visible, owned by owner; false when the template or
    // the web view is missing.
    bool Create(wxWindow* owner);
    wxDialog* Window() const { return window_; }

    // The folder of the wizard file whose pages are shown: its pages and
    // those below it get window.external. Empty for none.
    void SetWizardFolder(const std::string& folder) { wizardFolder_ = folder; }
    // Whether the page at uri may have window.external: a local file under
    // the wizard file's folder or under the folder of a local page in the
    // navigator's list.
    bool IsAllowedPage(const std::string& uri) const;

    // WM_CLOSE: the close events, then the wizard ends; WM_COMMAND with
    // wxID_CANCEL as the Cancel button.
    std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;
    void PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;

    IHtmlWizardBrowser* Browser() override;
    void UpdateButtons(int index, int count, int nextState) override;
    void SetCaption(const std::string& text) override;
    bool IsVisible() const override;
    bool Show() override;
    void ShowHelpTopic(int topic) override;

    bool Navigate(const std::string& url) override;
    std::string Title() override;
    CallResult RunPageFunction(const std::string& name, std::string& errorLine) override;
    void Copy() override;
    void Cut() override;
    void Paste() override;

    // The buttons and the window's events.
    void OnNext();
    void OnBack();
    void OnHelp();
    void OnClose();
    void OnOK();
    void OnCancel();
    void OnShowWindow(bool shown);
    void OnNavigateComplete();
    void OnNavigateError();
    // The top frame starts loading a page, and has committed to the page
    // at uri.
    void OnPageStarts();
    void OnPageCommitted(const std::string& uri);
    // A bridge prompt's text (without its prefix): the bridge's reply when
    // the page the view shows (never what the page says it is) may have the
    // bridge, else empty. The bridge itself checks the page load's token.
    std::string AnswerPagePrompt(std::string_view message);

    // The page bridge's way into the page.
    std::string RunScript(const std::string& script) override;
    void Post(std::function<void()> task) override;

private:

    // Runs task now, or after the answer to the page's call has gone out
    // when one is being made (the page waits for it and runs nothing else).
    void RunWhenPageIsFree(std::function<void()> task);
    // The folders whose pages may have window.external.
    std::vector<std::filesystem::path> AllowedFolders() const;
    // A script expression, true on a page of those folders.
    std::string PageGuard() const;
    bool RunPageScript(const std::string& script, std::string* result);
    CallResult CallPageFunction(const std::string& name, std::string& errorLine);
    // Hides the window: the wizard has ended.
    void End();

    CKxHtmlWizardNavigator& navigator_;
    CKxObjectModelFactory& factory_;
    wxDialog* window_ = nullptr;
    wxWebView* view_ = nullptr;
    wxButton* back_ = nullptr;
    wxButton* next_ = nullptr;
    wxButton* ok_ = nullptr;
    std::unique_ptr<CKxPageBridge> bridge_;
    std::unique_ptr<CKxCustomControlSite> site_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string wizardFolder_;
    // Scripts of ours running in the page, and what was posted meanwhile.
    int scriptDepth_ = 0;
    std::vector<std::function<void()>> deferred_;
    bool onLastPage_ = false;
    bool beforeFirstPage_ = false;
    bool closed_ = false;
};

// Installs the window above as the factory's wizard window.
void InstallHtmlWizardWindow(CKxObjectModelFactory& factory);

} // namespace kx::KxScript
