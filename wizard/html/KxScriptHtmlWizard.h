#pragma once

#include <string>
#include <vector>

#include "wizard/script/KxScriptModelBase.h"

namespace kx::KxScript {

class CKxHtmlWizardNavigator;
class IHtmlWizardDialog;

// What both wizard objects share: the navigator and the seven event
// properties, each on its own side of the navigator's handler slots.
class CKxScriptWizardEvents : public CKxScriptModelBase {
public:
    // Both are member-table handlers, named by the derived classes' tables.
    // The handler of the event on this object's side; null without one.
    template <int Event>
    HRESULT getHandler(DISPPARAMS* params, VARIANT* result);
    // A null object leaves the slot as it was.
    template <int Event>
    HRESULT setHandler(DISPPARAMS* params, VARIANT* result);

protected:
    CKxScriptWizardEvents(CKxObjectModelFactory& factory, CKxHtmlWizardNavigator* navigator, bool scriptSide)
        : CKxScriptModelBase(factory), navigator_(navigator), scriptSide_(scriptSide)
    {
    }

    CKxHtmlWizardNavigator* navigator_;

private:
    bool scriptSide_;
};

// htmlWizardDialog of script files: a script builds its own wizard with it
// (creates the window, fills the page list, moves between pages, shows the
// window) and sets the script side's event handlers.
class CKxScriptHtmlWizard : public CKxScriptWizardEvents {
public:
    CKxScriptHtmlWizard(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, CKxHtmlWizardNavigator* navigator);

    SCRIPTMEMBERTABLE GetDispatchTable() const override { return MemberTable(); }
    static SCRIPTMEMBERTABLE MemberTable();

private:
    // DISP_E_BADCALLEE unless this object has a window and a navigator.
    HRESULT NeedsDialog() const;
    // A page the script names, found beside the script as the wizard
    // file's pages are found beside it.
    std::string PagePath(const std::string& page) const;

    HRESULT create(DISPPARAMS* params, VARIANT* result);
    HRESULT show(DISPPARAMS* params, VARIANT* result);
    HRESULT removeAllPages(DISPPARAMS* params, VARIANT* result);
    HRESULT addPage(DISPPARAMS* params, VARIANT* result);
    HRESULT insertPage(DISPPARAMS* params, VARIANT* result);
    HRESULT removePage(DISPPARAMS* params, VARIANT* result);
    HRESULT getPage(DISPPARAMS* params, VARIANT* result);
    HRESULT getCurrentPage(DISPPARAMS* params, VARIANT* result);
    HRESULT setCurrentPage(DISPPARAMS* params, VARIANT* result);
    HRESULT pageCount(DISPPARAMS* params, VARIANT* result);

    static const SCRIPTMEMBER kMembers[];

    IMessageTarget* mainWindow_;
    IHtmlWizardDialog* dialog_ = nullptr;
};

// wizard of wizard pages: a page enables Next, closes the wizard, sets the
// page side's event handlers and keeps named texts (session variables) for
// later pages; they last as long as the object, across pages and wizards.
class CKxScriptWizard : public CKxScriptWizardEvents {
public:
    CKxScriptWizard(CKxObjectModelFactory& factory, IMessageTarget* window, CKxHtmlWizardNavigator* navigator);

    SCRIPTMEMBERTABLE GetDispatchTable() const override { return MemberTable(); }
    static SCRIPTMEMBERTABLE MemberTable();

private:
    HRESULT close(DISPPARAMS* params, VARIANT* result);
    HRESULT showNext(DISPPARAMS* params, VARIANT* result);
    HRESULT setSessionVarString(DISPPARAMS* params, VARIANT* result);
    HRESULT getSessionVarString(DISPPARAMS* params, VARIANT* result);

    static const SCRIPTMEMBER kMembers[];

    IMessageTarget* window_;
    std::vector<std::string> sessionNames_;
    std::vector<std::string> sessionValues_;
};

} // namespace kx::KxScript
