#pragma once

#include "wizard/script/KxScriptModelBase.h"

namespace kx::KxScript {

// The root of the object model: the named item "Korvantix" of scripts, or
// the external object of wizard pages (page root). Everything else is
// reached from it.
class CKxScriptModel : public CKxScriptModelBase {
public:
    CKxScriptModel(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, bool pageRoot);

    SCRIPTMEMBERTABLE GetDispatchTable() const override { return MemberTable(); }
    static SCRIPTMEMBERTABLE MemberTable();

private:
    HRESULT isKxHtmlWizard(DISPPARAMS* params, VARIANT* result);
    HRESULT exit(DISPPARAMS* params, VARIANT* result);
    HRESULT wizard(DISPPARAMS* params, VARIANT* result);
    HRESULT project(DISPPARAMS* params, VARIANT* result);
    HRESULT htmlWizardDialog(DISPPARAMS* params, VARIANT* result);
    HRESULT libraryCutter(DISPPARAMS* params, VARIANT* result);
    HRESULT preferenceSet(DISPPARAMS* params, VARIANT* result);
    HRESULT libraryMillingMachine(DISPPARAMS* params, VARIANT* result);
    HRESULT sleep(DISPPARAMS* params, VARIANT* result);

    static const SCRIPTMEMBER kMembers[];

    IMessageTarget* mainWindow_;
    bool pageRoot_;
};

} // namespace kx::KxScript
