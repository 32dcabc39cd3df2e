/*
 * Walks the wizard through its pages and raises the wizard events on two sides, the script host
 * and the page shown. An event method has FireBothSides ask the script first, then the page; if
 * either fails, the error is shown and the method returns false before it changes the page or
 * releases handlers. Otherwise it moves current_ and calls ShowCurrentPage, ends the wizard or
 * offers help. pages_ and current_ are the state these steps share, and the dialog's buttons are
 * refreshed from them after a change.
 */
#include "wizard/html/KxHtmlWizardNavigator.h"

#include "wizard/html/KxHtmlWizardFile.h"
#include "wizard/html/KxHtmlWizardLoader.h"
#include "wizard/script/KxScriptEnabler.h"

namespace kx::KxScript {

namespace {

// Indexed by event number, so the order must match the Wizard_On constants. The same names are
// looked up as script procedures and as page functions.
constexpr const char* kEventNames[kWizardEventCount] = {
    "Wizard_OnClose", "Wizard_OnNext", "Wizard_OnPrevious", "Wizard_OnCancel",
    "Wizard_OnHelp",  "Wizard_OnStart", "Wizard_OnFinish",
};

bool ValidEvent(int event)
{
    return event >= 0 && event < kWizardEventCount;
}

void Store(IDispatch*& slot, IDispatch* object)
{
    // AddRef comes first so that storing the object already in the slot cannot destroy it. The old
    // one is released last, when the slot already holds its successor, in case that release calls
    // back.
    object->AddRef();
    IDispatch* old = slot;
    slot = object;
    if (old)
        old->Release();
}

void ReleaseAll(std::array<IDispatch*, kWizardEventCount>& slots)
{
    // Cleared before the releases: a handler's last release may reach
    // back into the navigator.
    std::array<IDispatch*, kWizardEventCount> old{};
    old.swap(slots);
    for (IDispatch* object : old)
        if (object)
            object->Release();
}

// Calls object's default member as a method; false with error set when it
// failed.
bool CallHandler(IDispatch* object, std::string& error)
{
    // Held for the call: the handler may replace or release its own slot.
    object->AddRef();
    DISPPARAMS none;
    VARIANT result;
    EXCEPINFO exception;
    std::uint32_t argumentError = 0;
    // Dispatch id 0 is the default member, so a function object is called directly, without
    // arguments; its result is dropped.
    const HRESULT hr = object->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &exception, &argumentError);
    VariantClear(&result);
    // The text must be taken before ClearExcepInfo clears the exception it is built from.
    if (FAILED(hr))
        error = DescriptionOfResult(hr, &exception);
    ClearExcepInfo(exception);
    object->Release();
    return SUCCEEDED(hr);
}

} // namespace

const char* WizardEventName(int event)
{
    return ValidEvent(event) ? kEventNames[event] : nullptr;
}

CKxHtmlWizardNavigator::CKxHtmlWizardNavigator() = default;

CKxHtmlWizardNavigator::~CKxHtmlWizardNavigator()
{
    ReleasePageHandlers();
    ReleaseScriptHandlers();
}

void CKxHtmlWizardNavigator::SetDialog(IHtmlWizardDialog* dialog)
{
    if (dialog)
        dialog_ = dialog;
}

void CKxHtmlWizardNavigator::SetScriptEnabler(CKxScriptEnabler* host)
{
    // A null host leaves the present one in place, yet the script handlers go in either case.
    if (host)
        host_ = host;
    ReleaseScriptHandlers();
}

void CKxHtmlWizardNavigator::SetScriptHandler(int event, IDispatch* object)
{
    // A null object is ignored, so a handler can be replaced here but not cleared;
    // ReleaseScriptHandlers clears them all.
    if (ValidEvent(event) && object)
        Store(scriptHandlers_[event], object);
}

void CKxHtmlWizardNavigator::SetPageHandler(int event, IDispatch* object)
{
    if (ValidEvent(event) && object)
        Store(pageHandlers_[event], object);
}

IDispatch* CKxHtmlWizardNavigator::GetScriptHandler(int event) const
{
    // Lent without AddRef: a caller that keeps it must add its own reference.
    return ValidEvent(event) ? scriptHandlers_[event] : nullptr;
}

IDispatch* CKxHtmlWizardNavigator::GetPageHandler(int event) const
{
    return ValidEvent(event) ? pageHandlers_[event] : nullptr;
}

void CKxHtmlWizardNavigator::ReleaseScriptHandlers()
{
    ReleaseAll(scriptHandlers_);
}

void CKxHtmlWizardNavigator::ReleasePageHandlers()
{
    ReleaseAll(pageHandlers_);
}

// ------------------------------------------------------------ page list

const std::string* CKxHtmlWizardNavigator::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? &pages_[static_cast<std::size_t>(index)] : nullptr;
}

void CKxHtmlWizardNavigator::RefreshButtons(int nextState)
{
    if (dialog_)
        dialog_->UpdateButtons(current_, GetPageCount(), nextState);
}

bool CKxHtmlWizardNavigator::AddPage(const std::string& page)
{
    pages_.push_back(page);
    RefreshButtons(IHtmlWizardDialog::kNextUnchanged);
    return true;
}

bool CKxHtmlWizardNavigator::InsertPages(int index, const std::string& page, int copies)
{
    if (index < 0 || copies < 1 || static_cast<long long>(index) + copies > GetPageCount())
        return false;
    pages_.insert(pages_.begin() + index, static_cast<std::size_t>(copies), page);
    // Keeps current_ on the page being shown, so nothing is reloaded: inserting 2 copies at 1
    // while page 1 shows makes it page 3.
    if (current_ >= index)
        current_ += copies;
    RefreshButtons(IHtmlWizardDialog::kNextUnchanged);
    return true;
}

bool CKxHtmlWizardNavigator::RemovePages(int index, int count)
{
    if (index < 0 || count < 0 || static_cast<long long>(index) + count > GetPageCount())
        return false;
    pages_.erase(pages_.begin() + index, pages_.begin() + index + count);
    // A current page before index keeps its place and is not reloaded. One behind the removed
    // range moves down: with current_ 4, removing 2 pages at 1 gives 2.
    if (current_ >= index) {
        if (current_ >= index + count || GetPageCount() < index + count)
            current_ -= count;
        else
            current_ = index;
        ShowCurrentPage();
    }
    RefreshButtons(IHtmlWizardDialog::kNextUnchanged);
    return true;
}

bool CKxHtmlWizardNavigator::RemoveAllPages()
{
    pages_.clear();
    ReleasePageHandlers();
    // With no current page, ShowCurrentPage finds nothing to open, sends the browser to
    // about:blank and disables Next.
    current_ = -1;
    ShowCurrentPage();
    return true;
}

bool CKxHtmlWizardNavigator::SetCurrentPage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return false;
    current_ = index;
    ShowCurrentPage();
    return true;
}

bool CKxHtmlWizardNavigator::LoadWizard(const CKxHtmlWizardLoader& loader, int index)
{
    const HtmlWizardInfo* wizard = loader.GetWizard(index);
    if (!wizard)
        return false;
    // The old pages go once the index is known to be good, so a wrong index leaves the running
    // wizard alone. A wizard without pages fails with the list already emptied.
    RemoveAllPages();
    if (wizard->GetPageCount() == 0)
        return false;
    wizardFiles_.clear();
    // One entry for the wizard file, then one per page in page order.
    wizardFiles_.push_back(std::make_unique<RunInput>(wizard->GetPath()));
    for (const std::string& page : wizard->pages) {
        AddPage(page);
        wizardFiles_.push_back(std::make_unique<RunInput>(page));
    }
    SetCurrentPage(0);
    return true;
}

bool CKxHtmlWizardNavigator::EnableNext(bool enable)
{
    if (!dialog_)
        return false;
    RefreshButtons(enable ? IHtmlWizardDialog::kNextEnabled : IHtmlWizardDialog::kNextDisabled);
    return true;
}

// --------------------------------------------------------------- display

void CKxHtmlWizardNavigator::ShowCurrentPage()
{
    // Released before the browser moves, so that handlers the new page sets while it loads are
    // kept.
    ReleasePageHandlers();
    IHtmlWizardBrowser* browser = Browser();
    bool shown = false;
    if (const std::string* page = GetPage(current_)) {
        std::string problem;
        if (!CheckWizardPage(*page, problem))
            ShowScriptError(problem);
        else
            shown = !browser || browser->Navigate(*page);
        // Also reached without a browser: a page that passes the check then counts as shown and
        // the caption is emptied, so a wizard can run without a view.
        if (shown)
            UpdateCaption();
    }
    if (!shown && browser)
        browser->Navigate("about:blank");
    // Every page starts with Next disabled until its script enables it.
    RefreshButtons(IHtmlWizardDialog::kNextDisabled);
}

void CKxHtmlWizardNavigator::UpdateCaption()
{
    if (!dialog_)
        return;
    IHtmlWizardBrowser* browser = Browser();
    dialog_->SetCaption(browser ? browser->Title() : std::string());
}

// ---------------------------------------------------------------- events

CKxHtmlWizardNavigator::Delivery CKxHtmlWizardNavigator::FireScriptEvent(int event)
{
    // The host is needed even for a handler object, since its error text is preferred. An object
    // set for the event takes precedence over the script's procedure of that name.
    if (!host_ || !ValidEvent(event))
        return Delivery::NotHandled;
    std::string error;
    if (IDispatch* handler = scriptHandlers_[event]) {
        if (CallHandler(handler, error))
            return Delivery::Handled;
        // The host's own text names the script's line.
        const std::string& hostText = host_->GetErrorText();
        ShowScriptError(hostText.empty() ? error : hostText);
        return Delivery::Failed;
    }
    if (!host_->HasProcedure(kEventNames[event]))
        return Delivery::NotHandled;
    if (host_->RunProcedure(kEventNames[event], {}, nullptr))
        return Delivery::Handled;
    ShowScriptError(host_->GetErrorText());
    return Delivery::Failed;
}

CKxHtmlWizardNavigator::Delivery CKxHtmlWizardNavigator::FirePageEvent(int event)
{
    if (!dialog_ || !ValidEvent(event))
        return Delivery::NotHandled;
    std::string error;
    // As on the script side, an object goes first; the page's own function of the event's name is
    // tried when none is set.
    if (IDispatch* handler = pageHandlers_[event]) {
        if (CallHandler(handler, error))
            return Delivery::Handled;
        ShowScriptError(error);
        return Delivery::Failed;
    }
    IHtmlWizardBrowser* browser = Browser();
    if (!browser)
        return Delivery::NotHandled;
    switch (browser->RunPageFunction(kEventNames[event], error)) {
    case IHtmlWizardBrowser::CallResult::Ran: return Delivery::Handled;
    case IHtmlWizardBrowser::CallResult::NotFound: return Delivery::NotHandled;
    case IHtmlWizardBrowser::CallResult::Failed: break;
    }
    ShowScriptError(error);
    return Delivery::Failed;
}

bool CKxHtmlWizardNavigator::FireBothSides(int event, bool* handled)
{
    // A failed script stops here, so the page never hears of the event. On failure *handled is
    // left untouched.
    const Delivery script = FireScriptEvent(event);
    if (script == Delivery::Failed)
        return false;
    const Delivery page = FirePageEvent(event);
    if (page == Delivery::Failed)
        return false;
    if (handled)
        *handled = script == Delivery::Handled || page == Delivery::Handled;
    return true;
}

void CKxHtmlWizardNavigator::CloseDialog()
{
    // The dialog answers WM_CLOSE with the close events, so this comes back into OnClose before it
    // returns.
    if (dialog_)
        dialog_->SendMessage(WM_CLOSE, 0, 0);
}

bool CKxHtmlWizardNavigator::OnStart()
{
    // Raised before the pages are counted, so pages added by a start handler count.
    if (!FireBothSides(Wizard_OnStart))
        return false;
    // One page is not enough for a start: the wizard closes.
    if (GetPageCount() >= 2) {
        current_ = 0;
        ShowCurrentPage();
    } else {
        CloseDialog();
    }
    return true;
}

bool CKxHtmlWizardNavigator::OnNext()
{
    if (!FireBothSides(Wizard_OnNext))
        return false;
    // current_ is read after the events, so a handler that changed the page moves the starting
    // point. With 3 pages, Next goes from 0 to 1 to 2, and from 2 it closes the wizard.
    if (current_ < GetPageCount() - 1) {
        ++current_;
        ShowCurrentPage();
    } else {
        CloseDialog();
    }
    return true;
}

bool CKxHtmlWizardNavigator::OnPrevious()
{
    if (!FireBothSides(Wizard_OnPrevious))
        return false;
    if (current_ > 0) {
        --current_;
        ShowCurrentPage();
    }
    return true;
}

bool CKxHtmlWizardNavigator::OnFinish()
{
    return EndWizard(Wizard_OnFinish);
}

bool CKxHtmlWizardNavigator::OnCancel()
{
    return EndWizard(Wizard_OnCancel);
}

bool CKxHtmlWizardNavigator::EndWizard(int event)
{
    // A failed event keeps the handlers, so finishing or cancelling can be tried again. The dialog
    // is not closed here; that is left to the caller.
    if (!FireBothSides(event))
        return false;
    ReleasePageHandlers();
    ReleaseScriptHandlers();
    return true;
}

bool CKxHtmlWizardNavigator::OnClose()
{
    if (!FireBothSides(Wizard_OnClose))
        return false;
    ReleaseScriptHandlers();
    return true;
}

bool CKxHtmlWizardNavigator::OnHelp()
{
    bool handled = false;
    if (!FireBothSides(Wizard_OnHelp, &handled))
        return false;
    // The built-in topic is a fallback: a handler on either side is enough to suppress it.
    if (!handled && dialog_)
        dialog_->ShowHelpTopic(kHtmlWizardHelpTopic);
    return true;
}

void CKxHtmlWizardNavigator::Copy()
{
    if (IHtmlWizardBrowser* browser = Browser())
        browser->Copy();
}

void CKxHtmlWizardNavigator::Cut()
{
    if (IHtmlWizardBrowser* browser = Browser())
        browser->Cut();
}

void CKxHtmlWizardNavigator::Paste()
{
    if (IHtmlWizardBrowser* browser = Browser())
        browser->Paste();
}

} // namespace kx::KxScript
