#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/MessageTarget.h"
#include "common/RunInputs.h"
#include "platform/Automation.h"

namespace kx::KxScript {

class CKxHtmlWizardLoader;
class CKxScriptEnabler;

// The seven wizard events; each has a handler slot on the script side and
// on the page side, and a function name looked up on both.
enum WizardEvent : int {
    Wizard_OnClose = 0,
    Wizard_OnNext = 1,
    Wizard_OnPrevious = 2,
    Wizard_OnCancel = 3,
    Wizard_OnHelp = 4,
    Wizard_OnStart = 5,
    Wizard_OnFinish = 6,
};
inline constexpr int kWizardEventCount = 7;
// "Wizard_OnClose" ... "Wizard_OnFinish"; null for a number out of range.
const char* WizardEventName(int event);

// The help topic of the wizard window.
inline constexpr int kHtmlWizardHelpTopic = 105;

// The web view of the wizard window as the navigator drives it.
class IHtmlWizardBrowser {
public:
    enum class CallResult { Ran, NotFound, Failed };

    virtual ~IHtmlWizardBrowser() = default;
    // Opens url ("about:blank" for none); false when the view refused it.
    virtual bool Navigate(const std::string& url) = 0;
    // The title of the document on display; empty without one.
    virtual std::string Title() = 0;
    // Runs the page script's function name without arguments; on Failed
    // errorLine tells what went wrong and where.
    virtual CallResult RunPageFunction(const std::string& name, std::string& errorLine) = 0;
    virtual void Copy() = 0;
    virtual void Cut() = 0;
    virtual void Paste() = 0;
};

// The wizard window as the navigator and the script objects drive it.
// WM_CLOSE sent to it raises the close events (through the navigator's
// OnClose) and hides it; posted, the same happens once the caller's event
// is done.
class IHtmlWizardDialog : public IMessageTarget {
public:
    // The Next button's state in UpdateButtons.
    static constexpr int kNextEnabled = -1;
    static constexpr int kNextDisabled = 0;
    static constexpr int kNextUnchanged = -2;

    virtual ~IHtmlWizardDialog() = default;
    // Null when the window has no web view.
    virtual IHtmlWizardBrowser* Browser() = 0;
    // Back, Next (read "Start", "Next >" or "Finish") and OK for page index
    // of count.
    virtual void UpdateButtons(int index, int count, int nextState) = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual bool IsVisible() const = 0;
    // Shows the window; whether it was visible before.
    virtual bool Show() = 0;
    virtual void ShowHelpTopic(int topic) = 0;
};

// The logic of the HTML wizard: the page list, the current page, what the
// window shows and its buttons offer, and the delivery of every button as a
// wizard event, first to the script side (a handler object set through
// htmlWizardDialog, else the script's procedure of the event's name), then
// to the page side (a handler set through wizard, else the page's function
// of that name).
//
// Handlers cannot veto a step; a handler or function that fails is shown in
// an error box and the event goes no further (nothing moves).
class CKxHtmlWizardNavigator {
public:
    // How an event went on one side.
    enum class Delivery { NotHandled, Handled, Failed };

    CKxHtmlWizardNavigator();
    virtual ~CKxHtmlWizardNavigator();
    CKxHtmlWizardNavigator(const CKxHtmlWizardNavigator&) = delete;
    CKxHtmlWizardNavigator& operator=(const CKxHtmlWizardNavigator&) = delete;

    // A null argument is ignored. The host's binding releases the script
    // side's handlers in every case.
    void SetDialog(IHtmlWizardDialog* dialog);
    void SetScriptEnabler(CKxScriptEnabler* host);
    IHtmlWizardDialog* GetDialog() const { return dialog_; }

    // For an event 0 to 6 and an object: the slot holds the object (with a
    // reference) instead of its former one. Anything else keeps the slot.
    void SetScriptHandler(int event, IDispatch* object);
    void SetPageHandler(int event, IDispatch* object);
    // The slot's object (no reference added); null out of range.
    IDispatch* GetScriptHandler(int event) const;
    IDispatch* GetPageHandler(int event) const;
    void ReleaseScriptHandlers();
    void ReleasePageHandlers();

    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    int GetCurrentPage() const { return current_; }
    // Null when index is out of range.
    const std::string* GetPage(int index) const;
    bool AddPage(const std::string& page);
    // Insertion needs index + copies pages to exist already: it never
    // appends (AddPage does) and never inserts into an empty list. The page
    // on display stays. False, nothing changed, for a negative index, fewer
    // than one copy, or too few pages.
    bool InsertPages(int index, const std::string& page, int copies);
    // False, nothing changed, for a negative index or count or too few
    // pages. Removing the current page near the end of the list can leave
    // the current index below -1: "about:blank" is shown and Start offered.
    bool RemovePages(int index, int count);
    bool RemoveAllPages();
    bool SetCurrentPage(int index);
    // The pages of the loader's wizard, page 0 shown; false for no wizard
    // at index or one without pages. From then on, as long as the navigator
    // lives or until the next wizard is loaded, no program written may
    // replace the wizard's file or its pages.
    bool LoadWizard(const CKxHtmlWizardLoader& loader, int index);
    // False without a window.
    bool EnableNext(bool enable);

    void ShowCurrentPage();
    // The window's caption is the title of the document on display.
    void UpdateCaption();

    // The buttons. Each is false when a handler failed and the event
    // stopped there.
    bool OnStart();
    bool OnNext();
    bool OnPrevious();
    bool OnFinish();
    bool OnCancel();
    bool OnClose();
    bool OnHelp();
    Delivery FireScriptEvent(int event);
    Delivery FirePageEvent(int event);

    // The web view's clipboard commands; nothing without one.
    void Copy();
    void Cut();
    void Paste();

private:
    IHtmlWizardBrowser* Browser() const { return dialog_ ? dialog_->Browser() : nullptr; }
    void RefreshButtons(int nextState);
    // Both sides, script first; false after a failure (already shown).
    bool FireBothSides(int event, bool* handled = nullptr);
    // Finish or Cancel, event: once both sides have heard it the wizard is
    // over, and neither side's handlers are kept.
    bool EndWizard(int event);
    void CloseDialog();

    IHtmlWizardDialog* dialog_ = nullptr;
    CKxScriptEnabler* host_ = nullptr;
    int current_ = -1;
    std::vector<std::string> pages_;
    std::vector<std::unique_ptr<RunInput>> wizardFiles_;
    std::array<IDispatch*, kWizardEventCount> scriptHandlers_{};
    std::array<IDispatch*, kWizardEventCount> pageHandlers_{};
};

} // namespace kx::KxScript
