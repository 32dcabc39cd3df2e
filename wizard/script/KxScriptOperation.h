#pragma once

#include "wizard/script/KxScriptModelBase.h"

namespace kx {
class CProject;
}

namespace kx::KxScript {

// The script view of one operation of one part: name, cutter, kind,
// precision, speeds, chaining and its drawings in a view. It finds its part
// and operation by their serial numbers at every call, so it never reaches
// an operation that is gone, nor another one made where it was.
class CKxScriptOperation : public CKxScriptModelBase {
public:
    CKxScriptOperation(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, CProject* project, Part* part,
                       Operation_Base* operation);

    HRESULT GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) override;
    SCRIPTMEMBERTABLE GetDispatchTable() const override { return MemberTable(); }
    static SCRIPTMEMBERTABLE MemberTable();

    // The part and operation while both are in the project; null otherwise
    // and for good once the object has detached itself.
    Part* LivePart() const;
    Operation_Base* LiveOperation() const;
    bool AnswersTo(const Part* part, const Operation_Base* operation) const;

private:
    HRESULT showDrawingObject(DISPPARAMS* params, VARIANT* result);
    HRESULT getName(DISPPARAMS* params, VARIANT* result);
    HRESULT setName(DISPPARAMS* params, VARIANT* result);
    HRESULT getCutter(DISPPARAMS* params, VARIANT* result);
    HRESULT setCutter(DISPPARAMS* params, VARIANT* result);
    HRESULT type(DISPPARAMS* params, VARIANT* result);
    HRESULT setToolpathStepsizeDistance(DISPPARAMS* params, VARIANT* result);
    HRESULT toolpathDistance(DISPPARAMS* params, VARIANT* result);
    HRESULT toolpathStepsize(DISPPARAMS* params, VARIANT* result);
    HRESULT setSpeeds(DISPPARAMS* params, VARIANT* result);
    HRESULT feedrate(DISPPARAMS* params, VARIANT* result);
    HRESULT spindleSpeed(DISPPARAMS* params, VARIANT* result);
    HRESULT getNextChainOperation(DISPPARAMS* params, VARIANT* result);
    HRESULT setNextChainOperation(DISPPARAMS* params, VARIANT* result);
    HRESULT setChaining(DISPPARAMS* params, VARIANT* result);
    HRESULT unchainOperation(DISPPARAMS* params, VARIANT* result);

    // The value of one of the operation's value ids through the project.
    HRESULT ReadString(int id, VARIANT* result) const;
    HRESULT WriteString(int id, DISPPARAMS* params, bool refill);

    static const SCRIPTMEMBER kMembers[];

    CProject* project_;
    IMessageTarget* mainWindow_;
    std::uint64_t partSerial_;
    std::uint64_t operationSerial_;
};

} // namespace kx::KxScript
