/*
 * Lets scripts drive an HTML wizard through two objects: one for script files, which creates the
 * window and manages its page list, and one for the pages shown in it. A call from a script
 * reaches its handler through the object's member table; the handler tests its arguments and
 * mostly passes the work to the navigator, whose answer goes back as the script's result. Both
 * objects offer the same event properties but keep the handlers on separate sides of the
 * navigator. On the script-file object, create has to succeed before the page members or show
 * work; until then they answer DISP_E_BADCALLEE.
 */
#include "wizard/html/KxScriptHtmlWizard.h"

#include "wizard/html/KxHtmlWizardFile.h"
#include "wizard/html/KxHtmlWizardNavigator.h"
#include "wizard/script/KxObjectModelFactory.h"

namespace kx::KxScript {

namespace {

// An index or count as these members take it: I4 or INT, nothing else.
bool IsWholeNumber(const VARIANT& v)
{
    // Callers read lVal for both types. Nothing is converted, so a VT_R8 holding 2.0 or a string
    // "2" fails the test.
    return v.vt == VT_I4 || v.vt == VT_INT;
}

} // namespace

// The event is a template argument because a table entry holds a handler with no room for one;
// each event property gets its own instantiation.
template <int Event>
HRESULT CKxScriptWizardEvents::getHandler(DISPPARAMS*, VARIANT* result)
{
    if (!navigator_)
        return DISP_E_BADCALLEE;
    // The side is fixed at construction, so a script file reads the script slot and a page reads
    // the page slot for the same event.
    return ReturnDispatch(result, scriptSide_ ? navigator_->GetScriptHandler(Event) : navigator_->GetPageHandler(Event));
}

template <int Event>
HRESULT CKxScriptWizardEvents::setHandler(DISPPARAMS* params, VARIANT*)
{
    if (!navigator_)
        return DISP_E_BADCALLEE;
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    IDispatch* object = nullptr;
    // The slot is touched only after the argument has passed as an object, so a failed assignment
    // leaves the earlier handler in place.
    if (const HRESULT hr = ExactDispatch(Argument(params, 0), object); FAILED(hr))
        return hr;
    if (scriptSide_)
        navigator_->SetScriptHandler(Event, object);
    else
        navigator_->SetPageHandler(Event, object);
    return S_OK;
}

// --------------------------------------------------------- htmlWizardDialog

#define KX_EVENT_MEMBER(name, id, event)                                                                               \
    {name, id, nullptr, VT_DISPATCH, Handler<&CKxScriptWizardEvents::getHandler<event>>,                               \
     Handler<&CKxScriptWizardEvents::setHandler<event>>, 0}

// The first handler of an entry serves calls and reads, the second assignments; a null second one
// means there is no setter. Handlers still check argument counts and types themselves. Ids need to
// be unique within this table only: the page object numbers the same events from 101.
constexpr SCRIPTMEMBER CKxScriptHtmlWizard::kMembers[] = {
    {"create", 1, nullptr, VT_BOOL, Handler<&CKxScriptHtmlWizard::create>, nullptr, 0},
    {"show", 2, nullptr, VT_BOOL, Handler<&CKxScriptHtmlWizard::show>, nullptr, 0},
    {"removeAllPages", 3, nullptr, VT_BOOL, Handler<&CKxScriptHtmlWizard::removeAllPages>, nullptr, 0},
    {"addPage", 4, "\x0E", VT_BOOL, Handler<&CKxScriptHtmlWizard::addPage>, nullptr, 0},
    {"insertPage", 5, "\x03\x0E\x83", VT_BOOL, Handler<&CKxScriptHtmlWizard::insertPage>, nullptr, 0},
    {"removePage", 6, "\x03\x83", VT_BOOL, Handler<&CKxScriptHtmlWizard::removePage>, nullptr, 0},
    {"getPage", 7, "\x03", VT_BSTR, Handler<&CKxScriptHtmlWizard::getPage>, nullptr, 0},
    {"currentPage", 8, nullptr, VT_I4, Handler<&CKxScriptHtmlWizard::getCurrentPage>,
     Handler<&CKxScriptHtmlWizard::setCurrentPage>, 0},
    {"pageCount", 9, nullptr, VT_I4, Handler<&CKxScriptHtmlWizard::pageCount>, nullptr, 0},
    KX_EVENT_MEMBER("onclose", 10, Wizard_OnClose),
    KX_EVENT_MEMBER("onnext", 11, Wizard_OnNext),
    KX_EVENT_MEMBER("onprevious", 12, Wizard_OnPrevious),
    KX_EVENT_MEMBER("oncancel", 13, Wizard_OnCancel),
    KX_EVENT_MEMBER("onhelp", 14, Wizard_OnHelp),
    KX_EVENT_MEMBER("onstart", 15, Wizard_OnStart),
    KX_EVENT_MEMBER("onfinish", 16, Wizard_OnFinish),
    kEndOfMembers,
};

SCRIPTMEMBERTABLE CKxScriptHtmlWizard::MemberTable()
{
    // Counted at compile time, which needs the complete array, so this function has to stay below
    // the table's definition; the header declares the array without a size.
    static constexpr int count = CountMembers(kMembers);
    return {kMembers, count};
}

CKxScriptHtmlWizard::CKxScriptHtmlWizard(CKxObjectModelFactory& factory, IMessageTarget* mainWindow,
                                         CKxHtmlWizardNavigator* navigator)
    : CKxScriptWizardEvents(factory, navigator, true), mainWindow_(mainWindow)
{
}

HRESULT CKxScriptHtmlWizard::NeedsDialog() const
{
    // A navigator alone is not enough: the constructor may be given one while dialog_ stays null
    // until create.
    return dialog_ && navigator_ ? S_OK : DISP_E_BADCALLEE;
}

std::string CKxScriptHtmlWizard::PagePath(const std::string& page) const
{
    const std::string& folder = factory_.GetScriptFolder();
    // Without a script folder the name is used as given. Otherwise the folder gets a closing slash
    // first: folder "wiz" and page "a.htm" are resolved as "wiz/" and "a.htm".
    return folder.empty() ? page : ResolveWizardPage(folder + "/", page);
}

HRESULT CKxScriptHtmlWizard::create(DISPPARAMS*, VARIANT* result)
{
    // A repeated create keeps the window and navigator it already has.
    if (!dialog_)
        dialog_ = factory_.GetHtmlWizardDialog();
    if (dialog_) {
        if (!navigator_)
            navigator_ = factory_.GetNavigator();
        // Runs on each successful create, so a script that calls it again starts from an empty
        // page list.
        navigator_->RemoveAllPages();
    }
    // A missing window is reported as false, not as an error code, so the script can test for it.
    return ReturnBool(result, dialog_ != nullptr);
}

HRESULT CKxScriptHtmlWizard::show(DISPPARAMS*, VARIANT* result)
{
    // Only the window is needed here, so this does not go through NeedsDialog.
    if (!dialog_)
        return DISP_E_BADCALLEE;
    return ReturnBool(result, dialog_->Show());
}

HRESULT CKxScriptHtmlWizard::removeAllPages(DISPPARAMS*, VARIANT* result)
{
    if (const HRESULT hr = NeedsDialog(); FAILED(hr))
        return hr;
    return ReturnBool(result, navigator_->RemoveAllPages());
}

HRESULT CKxScriptHtmlWizard::addPage(DISPPARAMS* params, VARIANT* result)
{
    if (const HRESULT hr = NeedsDialog(); FAILED(hr))
        return hr;
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    std::string page;
    if (const HRESULT hr = ExactString(Argument(params, 0), page); FAILED(hr))
        return hr;
    // The path is resolved before the navigator sees it, as in insertPage, so both hand over the
    // same form of path.
    return ReturnBool(result, navigator_->AddPage(PagePath(page)));
}

HRESULT CKxScriptHtmlWizard::insertPage(DISPPARAMS* params, VARIANT* result)
{
    if (const HRESULT hr = NeedsDialog(); FAILED(hr))
        return hr;
    const std::uint32_t count = ArgumentCount(params);
    if (count != 2 && count != 3)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& index = Argument(params, 0);
    std::string page;
    // Argument 2 is looked at only when three were passed. Any mismatch gives the one type error,
    // whatever code ExactString returned.
    if (!IsWholeNumber(index) || (count == 3 && !IsWholeNumber(Argument(params, 2))) ||
        FAILED(ExactString(Argument(params, 1), page)))
        return DISP_E_TYPEMISMATCH;
    // Without a third argument one copy goes in: insertPage(2, "a.htm") passes 2 and 1,
    // insertPage(2, "a.htm", 3) passes 2 and 3.
    const std::int32_t copies = count == 3 ? Argument(params, 2).lVal : 1;
    // The list would take these as positions outside itself.
    if (index.lVal < 0 || copies < 1)
        return E_INVALIDARG;
    return ReturnBool(result, navigator_->InsertPages(index.lVal, PagePath(page), copies));
}

HRESULT CKxScriptHtmlWizard::removePage(DISPPARAMS* params, VARIANT* result)
{
    if (const HRESULT hr = NeedsDialog(); FAILED(hr))
        return hr;
    const std::uint32_t count = ArgumentCount(params);
    if (count != 1 && count != 2)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& index = Argument(params, 0);
    // Comparing with the type of the index, already known to be whole, proves the second argument
    // whole too. It also refuses a mix of VT_I4 and VT_INT, which insertPage accepts.
    if (!IsWholeNumber(index) || (count == 2 && Argument(params, 1).vt != index.vt))
        return DISP_E_TYPEMISMATCH;
    const std::int32_t pages = count == 2 ? Argument(params, 1).lVal : 1;
    // A count of 0 passes and goes to the navigator, unlike in insertPage, where at least one copy
    // is required.
    if (index.lVal < 0 || pages < 0)
        return E_INVALIDARG;
    return ReturnBool(result, navigator_->RemovePages(index.lVal, pages));
}

HRESULT CKxScriptHtmlWizard::getPage(DISPPARAMS* params, VARIANT* result)
{
    if (const HRESULT hr = NeedsDialog(); FAILED(hr))
        return hr;
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& index = Argument(params, 0);
    if (!IsWholeNumber(index))
        return DISP_E_TYPEMISMATCH;
    if (index.lVal < 0)
        return E_INVALIDARG;
    const std::string* page = navigator_->GetPage(index.lVal);
    // The string is allocated only when there is a result to take it. When the navigator has no
    // such page, the script gets a null string.
    return ReturnBstr(result, page && result ? SysAllocString(*page) : nullptr);
}

HRESULT CKxScriptHtmlWizard::getCurrentPage(DISPPARAMS*, VARIANT* result)
{
    if (const HRESULT hr = NeedsDialog(); FAILED(hr))
        return hr;
    return ReturnLong(result, navigator_->GetCurrentPage());
}

HRESULT CKxScriptHtmlWizard::setCurrentPage(DISPPARAMS* params, VARIANT*)
{
    if (const HRESULT hr = NeedsDialog(); FAILED(hr))
        return hr;
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& index = Argument(params, 0);
    if (!IsWholeNumber(index))
        return DISP_E_TYPEMISMATCH;
    // S_FALSE is a success code: a page the navigator refuses raises no script error, and
    // currentPage has to be read back to notice it.
    return navigator_->SetCurrentPage(index.lVal) ? S_OK : S_FALSE;
}

HRESULT CKxScriptHtmlWizard::pageCount(DISPPARAMS*, VARIANT* result)
{
    if (const HRESULT hr = NeedsDialog(); FAILED(hr))
        return hr;
    return ReturnLong(result, navigator_->GetPageCount());
}


// ------------------------------------------------------------------ wizard

constexpr SCRIPTMEMBER CKxScriptWizard::kMembers[] = {
    {"close", 1, nullptr, VT_BOOL, Handler<&CKxScriptWizard::close>, nullptr, 0, kActs},
    {"showNext", 2, "\x0B", VT_BOOL, Handler<&CKxScriptWizard::showNext>, nullptr, 0},
    {"setSessionVarString", 3, "\x0E\x0E", VT_BOOL, Handler<&CKxScriptWizard::setSessionVarString>, nullptr, 0},
    {"getSessionVarString", 4, "\x0E", VT_BSTR, Handler<&CKxScriptWizard::getSessionVarString>, nullptr, 0},
    KX_EVENT_MEMBER("onclose", 101, Wizard_OnClose),
    KX_EVENT_MEMBER("onnext", 102, Wizard_OnNext),
    KX_EVENT_MEMBER("onprevious", 103, Wizard_OnPrevious),
    KX_EVENT_MEMBER("oncancel", 104, Wizard_OnCancel),
    KX_EVENT_MEMBER("onhelp", 105, Wizard_OnHelp),
    KX_EVENT_MEMBER("onstart", 106, Wizard_OnStart),
    KX_EVENT_MEMBER("onfinish", 107, Wizard_OnFinish),
    kEndOfMembers,
};

#undef KX_EVENT_MEMBER

SCRIPTMEMBERTABLE CKxScriptWizard::MemberTable()
{
    static constexpr int count = CountMembers(kMembers);
    return {kMembers, count};
}

// Passing false puts this object's event properties on the page side of the navigator.
CKxScriptWizard::CKxScriptWizard(CKxObjectModelFactory& factory, IMessageTarget* window,
                                 CKxHtmlWizardNavigator* navigator)
    : CKxScriptWizardEvents(factory, navigator, false), window_(window)
{
}

HRESULT CKxScriptWizard::close(DISPPARAMS*, VARIANT* result)
{
    if (!window_)
        return DISP_E_BADCALLEE;
    // Posted, not sent: the close events would otherwise run inside the
    // page's own call, into the page and the navigator it is using.
    window_->PostMessage(WM_CLOSE, 0, 0);
    // True says only that the message was posted; the window has not handled it yet.
    return ReturnBool(result, true);
}

HRESULT CKxScriptWizard::showNext(DISPPARAMS* params, VARIANT* result)
{
    if (!navigator_)
        return DISP_E_BADCALLEE;
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& show = Argument(params, 0);
    if (show.vt != VT_BOOL)
        return DISP_E_TYPEMISMATCH;
    // Only VARIANT_TRUE, which is -1, enables Next; a VT_BOOL holding 1 counts as false. A number
    // never gets here, because showNext(1) fails the type test above.
    return ReturnBool(result, navigator_->EnableNext(show.boolVal == VARIANT_TRUE));
}

HRESULT CKxScriptWizard::setSessionVarString(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& name = Argument(params, 0);
    const VARIANT& value = Argument(params, 1);
    if (name.vt != VT_BSTR || value.vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    if (!name.bstrVal)
        return DISP_E_BADVARTYPE;
    const std::string key(BstrView(name.bstrVal));
    // Names are compared exactly, so "Step" and "step" are two variables. Overwriting a match in
    // place keeps each name in the list once.
    for (std::size_t i = 0; i < sessionNames_.size(); ++i)
        if (sessionNames_[i] == key) {
            sessionValues_[i] = BstrView(value.bstrVal);
            return ReturnBool(result, true);
        }
    // Name and value are paired by index alone, so both vectors have to grow together and keep the
    // same order.
    sessionNames_.push_back(key);
    sessionValues_.emplace_back(BstrView(value.bstrVal));
    return ReturnBool(result, true);
}

HRESULT CKxScriptWizard::getSessionVarString(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& name = Argument(params, 0);
    if (name.vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    if (!name.bstrVal)
        return DISP_E_BADVARTYPE;
    for (std::size_t i = 0; i < sessionNames_.size(); ++i)
        if (sessionNames_[i] == BstrView(name.bstrVal))
            return ReturnString(result, sessionValues_[i]);
    // An unknown name gets a null string, not one of the error codes above, so a page may ask for
    // a variable that was never set.
    return ReturnBstr(result, nullptr);
}


} // namespace kx::KxScript
