/*
 * Serves the starting point from which scripts and wizard pages reach the rest of the object
 * model. A call arrives through the base class's Invoke, which finds the record in kMembers and
 * runs its handler. Handlers that give an object fetch it from the factory and pass it through
 * ReturnObject, so the script receives a factory handle. The pageRoot_ flag, fixed at
 * construction, decides which of wizard and htmlWizardDialog answers; the other reports that the
 * member does not exist.
 */
#include "wizard/script/KxScriptModel.h"

#include "common/MessageTarget.h"
#include "common/UserInterface.h"
#include "wizard/html/KxScriptHtmlWizard.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptProject.h"

namespace kx::KxScript {

// The ids run from 1 in table order, so FindEntry reaches each record directly by its position; a
// record inserted in the middle needs the later ids renumbered to keep that. Without kActs on
// exit, PageMemberKindOf would class it as a plain value, and a page merely reading it would post
// the close.
constexpr SCRIPTMEMBER CKxScriptModel::kMembers[] = {
    {"isKxHtmlWizard", 1, nullptr, VT_BOOL, Handler<&CKxScriptModel::isKxHtmlWizard>, nullptr, 0},
    {"exit", 2, nullptr, VT_BOOL, Handler<&CKxScriptModel::exit>, nullptr, 0, kActs},
    {"wizard", 3, nullptr, VT_DISPATCH, Handler<&CKxScriptModel::wizard>, nullptr, 0},
    {"project", 4, nullptr, VT_DISPATCH, Handler<&CKxScriptModel::project>, nullptr, 0},
    {"htmlWizardDialog", 5, nullptr, VT_DISPATCH, Handler<&CKxScriptModel::htmlWizardDialog>, nullptr, 0},
    {"libraryCutter", 6, nullptr, VT_DISPATCH, Handler<&CKxScriptModel::libraryCutter>, nullptr, 0},
    {"preferenceSet", 7, nullptr, VT_DISPATCH, Handler<&CKxScriptModel::preferenceSet>, nullptr, 0},
    {"libraryMillingMachine", 8, nullptr, VT_DISPATCH, Handler<&CKxScriptModel::libraryMillingMachine>, nullptr, 0},
    {"sleep", 9, "\x13", VT_EMPTY, Handler<&CKxScriptModel::sleep>, nullptr, 0},
    kEndOfMembers,
};

SCRIPTMEMBERTABLE CKxScriptModel::MemberTable()
{
    static constexpr int count = CountMembers(kMembers);
    return {kMembers, count};
}

CKxScriptModel::CKxScriptModel(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, bool pageRoot)
    : CKxScriptModelBase(factory), mainWindow_(mainWindow), pageRoot_(pageRoot)
{
}

HRESULT CKxScriptModel::isKxHtmlWizard(DISPPARAMS*, VARIANT* result)
{
    return ReturnBool(result, pageRoot_);
}

HRESULT CKxScriptModel::exit(DISPPARAMS*, VARIANT* result)
{
    if (!mainWindow_)
        return DISP_E_BADCALLEE;
    // Posted, not sent: the close shuts the object model down, which must
    // not happen under the script that asked for it.
    mainWindow_->PostMessage(WM_CLOSE, 0, 0);
    return ReturnBool(result, true);
}

HRESULT CKxScriptModel::wizard(DISPPARAMS*, VARIANT* result)
{
    if (!pageRoot_)
        return DISP_E_MEMBERNOTFOUND;
    return ReturnObject(result, factory_.GetWizard());
}

HRESULT CKxScriptModel::project(DISPPARAMS*, VARIANT* result)
{
    return ReturnObject(result, factory_.GetProjectWrapper());
}

HRESULT CKxScriptModel::htmlWizardDialog(DISPPARAMS*, VARIANT* result)
{
    if (pageRoot_)
        return DISP_E_MEMBERNOTFOUND;
    return ReturnObject(result, factory_.GetHtmlWizard());
}

HRESULT CKxScriptModel::libraryCutter(DISPPARAMS*, VARIANT* result)
{
    return ReturnObject(result, factory_.GetLibraryCutter());
}

HRESULT CKxScriptModel::preferenceSet(DISPPARAMS*, VARIANT* result)
{
    return ReturnObject(result, factory_.GetPreferenceSet());
}

HRESULT CKxScriptModel::libraryMillingMachine(DISPPARAMS*, VARIANT* result)
{
    return ReturnObject(result, factory_.GetLibraryMillingMachine());
}

HRESULT CKxScriptModel::sleep(DISPPARAMS* params, VARIANT*)
{
    // Any other number of arguments waits for nothing and still succeeds.
    if (ArgumentCount(params) != 1)
        return S_OK;
    VARIANT milliseconds;
    // A value that does not convert skips the wait, and the caller gets the conversion's failure.
    const HRESULT hr = VariantChangeType(&milliseconds, &Argument(params, 0), VT_UI4);
    if (SUCCEEDED(hr))
        CurrentUserInterface().Wait(milliseconds.ulVal);
    return hr;
}

} // namespace kx::KxScript
