/*
 * Stands in for the kernel's objects and keeps a log of what is asked of them. Make and
 * MakeByProgId look a class up in the automation table and hand out a RecordingObject, which
 * passes its calls on to RecordingKernel::Invoke. There a call is logged, checked against the
 * table, then answered by a script or by the default for its result type. The objects share the
 * kernel's log and live count by reference, so the kernel must outlive them.
 */
#include "RecordingKernel.h"

#include "DispatchObject.h"

namespace kxtest {

using namespace kx;

class RecordingObject : public DispatchObject {
public:
    RecordingObject(RecordingKernel& kernel, const AutomationClass& cls) : kernel_(kernel), cls_(cls)
    {
        ++kernel_.alive;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        return kernel_.Invoke(cls_.className, cls_, id, params, result);
    }

private:
    void Released() override
    {
        kernel_.calls.push_back({cls_.className, kReleased});
        --kernel_.alive;
    }
    RecordingKernel& kernel_;
    const AutomationClass& cls_;
};

IDispatch* RecordingKernel::Make(const std::string& className)
{
    for (const AutomationClass& cls : AutomationClasses())
        if (className == cls.className) {
            IDispatch* object = new RecordingObject(*this, cls);
            // This is the one reference the caller owns and has to release.
            object->AddRef();
            return object;
        }
    return nullptr;
}

IDispatch* RecordingKernel::MakeByProgId(const std::string& progId)
{
    for (const AutomationClass& cls : AutomationClasses())
        if (progId == cls.progId)
            return Make(cls.className);
    return nullptr;
}

void RecordingKernel::AnswerBool(const std::string& object, int dispid, bool value)
{
    Script(object, dispid, [value](DISPPARAMS*, VARIANT* result) {
        result->vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so the bool is translated and not just assigned.
        result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

void RecordingKernel::Fail(const std::string& object, int dispid, HRESULT hr)
{
    Script(object, dispid, [hr](DISPPARAMS*, VARIANT*) { return hr; });
}

HRESULT RecordingKernel::Invoke(const std::string& object, const AutomationClass& cls, int dispid,
                                DISPPARAMS* params, VARIANT* result)
{
    // Logged before the checks, so refused calls count too.
    calls.push_back({object, dispid});
    // Dispatch ids start at 1: id 48 is methods[47]. The range is tested first because the index
    // would otherwise run outside the table.
    if (dispid < 1 || static_cast<std::size_t>(dispid) > cls.methods.size() || cls.methods[dispid - 1].IsReserved())
        return DISP_E_MEMBERNOTFOUND;
    const AutomationMethod& method = cls.methods[dispid - 1];
    // Comes before the scripts, so an answer can rely on the argument count.
    if (params->cArgs != method.argumentCount)
        return DISP_E_BADPARAMCOUNT;
    if (const auto it = answers_.find({object, dispid}); it != answers_.end())
        return it->second(params, result);
    switch (method.result) {
    case AutoType::Bool: result->vt = VT_BOOL, result->boolVal = VARIANT_FALSE; break;
    case AutoType::I2: result->vt = VT_I2, result->iVal = 0; break;
    case AutoType::I4: result->vt = VT_I4, result->lVal = 0; break;
    case AutoType::UI4: result->vt = VT_UI4, result->ulVal = 0; break;
    case AutoType::I8: result->vt = VT_I8, result->llVal = 0; break;
    case AutoType::R8: result->vt = VT_R8, result->dblVal = 0; break;
    // The string is newly allocated and passes to the caller with the result.
    case AutoType::Bstr: result->vt = VT_BSTR, result->bstrVal = SysAllocString(""); break;
    default: break;
    }
    return S_OK;
}

} // namespace kxtest
