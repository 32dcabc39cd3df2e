/*
 * Turns late-bound calls by name or id into calls of C++ handlers and carries their results and
 * failures back. GetIDsOfNames resolves names against the table the derived class supplies; Invoke
 * finds the record by id, tags the result with the record's type and runs the getter or setter.
 * Handlers read their arguments with the checking and converting functions here and fill the
 * result with the Return functions, which write the value but not the type tag and so rely on
 * Invoke having set it. The lookups by serial number find parts and operations again without a
 * stored pointer.
 */
#include "wizard/script/KxScriptModelBase.h"

#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>

#include "common/AsciiCase.h"
#include "common/MessageTarget.h"
#include "kernel/Project.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptDispatch.h"

namespace kx::KxScript {

namespace {

// What a failed call's exception info names when no handler named a source.
constexpr char kSource[] = "Korvantix HTML Wizard";

// A failure with its description for the script's error message.
HRESULT Describe(EXCEPINFO* exception, HRESULT hr, const char* what)
{
    // The caller may pass no exception info; the code is then all that comes back. The source is
    // left to Invoke, which fills it in after the handler has failed.
    if (exception) {
        ClearExcepInfo(*exception);
        exception->scode = hr;
        exception->bstrDescription = SysAllocString(what);
    }
    return hr;
}

} // namespace

HRESULT HResultFromValueError(int error)
{
    if (error == 0)
        return S_OK;
    // Error 3 gives E_INVALIDARG, while 9 or a negative code gives E_FAIL.
    return error >= 1 && error <= 8 ? E_INVALIDARG : E_FAIL;
}

HRESULT RefuseValues(CProject& project, const Part* part, std::initializer_list<std::pair<int, double>> values)
{
    return HResultFromValueError(project.RefuseValues(part, values));
}

Part* PartWithSerial(const KxProject* project, std::uint64_t serial)
{
    if (!project)
        return nullptr;
    // Walks the parts as they are now, so a part that has been removed yields null rather than a
    // dangling pointer.
    for (int i = 0; i < project->GetPartCount(); ++i)
        if (Part* part = project->GetPart(i); part->GetSerial() == serial)
            return part;
    return nullptr;
}

Operation_Base* OperationWithSerial(const Part* part, std::uint64_t serial)
{
    if (!part)
        return nullptr;
    for (int i = 0; i < part->GetNumberOfOperations(); ++i)
        if (Operation_Base* operation = part->GetOperation(i); operation->GetSerial() == serial)
            return operation;
    return nullptr;
}

PageMemberKind PageMemberKindOf(const SCRIPTMEMBER& record)
{
    // The action flag is tested first, because such a member has no parameters and would otherwise
    // count as a value to be read at once.
    if (record.action)
        return PageMemberKind::Method;
    if (!record.parameters || !*record.parameters)
        return PageMemberKind::Value;
    // One required parameter is enough for a method. Codes 0x83 alone with an object result make a
    // callable object; 0x03 followed by 0x83 make a method, since the first lacks the kOptional
    // bit.
    for (const char* code = record.parameters; *code; ++code)
        if (!(static_cast<unsigned char>(*code) & kOptional))
            return PageMemberKind::Method;
    return record.result == VT_DISPATCH ? PageMemberKind::CallableObject : PageMemberKind::Method;
}

// ----------------------------------------------------------- arguments

std::uint32_t ArgumentCount(const DISPPARAMS* params)
{
    return params && params->rgvarg ? params->cArgs : 0;
}

const VARIANT& Argument(const DISPPARAMS* params, std::uint32_t i)
{
    // The array holds the arguments last first: with three of them, argument 0 is rgvarg[2] and
    // argument 2 is rgvarg[0]. The index is not checked, so i must be below ArgumentCount.
    return params->rgvarg[params->cArgs - 1 - i];
}

HRESULT ExactBool(const VARIANT& v, bool& value)
{
    if (v.vt != VT_BOOL)
        return DISP_E_TYPEMISMATCH;
    value = v.boolVal == VARIANT_TRUE;
    return S_OK;
}

HRESULT ExactString(const VARIANT& v, std::string& value)
{
    if (v.vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    value = BstrView(v.bstrVal);
    return S_OK;
}

HRESULT ExactI4(const VARIANT& v, std::int32_t& value)
{
    if (v.vt != VT_I4)
        return DISP_E_TYPEMISMATCH;
    value = v.lVal;
    return S_OK;
}

HRESULT ExactDispatch(const VARIANT& v, IDispatch*& value)
{
    if (v.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    // The pointer is borrowed from the variant without a reference of its own; a caller that keeps
    // it beyond the call must add one.
    value = v.pdispVal;
    return S_OK;
}

HRESULT NumberArg(const VARIANT& v, double& value)
{
    long double number = 0;
    bool real = false;
    if (!VariantNumber(v, number, real))
        return DISP_E_TYPEMISMATCH;
    // A 64-bit whole number beyond 2^53 may be rounded here, as a double cannot hold each of them
    // exactly.
    value = static_cast<double>(number);
    return S_OK;
}

HRESULT NumberArg(const VARIANT& v, std::int32_t& value)
{
    long double number = 0;
    bool real = false;
    if (!VariantNumber(v, number, real))
        return DISP_E_TYPEMISMATCH;
    // A real is truncated toward zero; what is left must fit.
    const long double whole = real ? std::trunc(number) : number;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The truncation comes first, so 2147483647.9 still fits as 2147483647, while
    // 2147483648 overflows.
    if (!(whole >= -2147483648.0L && whole <= 2147483647.0L))
        return DISP_E_OVERFLOW;
    value = static_cast<std::int32_t>(whole);
    return S_OK;
}

HRESULT ConvertedI4(const VARIANT& v, std::int32_t& value)
{
    VARIANT converted;
    if (FAILED(VariantChangeType(&converted, &v, VT_I4)))
        return DISP_E_TYPEMISMATCH;
    value = converted.lVal;
    return S_OK;
}

HRESULT ConvertedI4Within(const VARIANT& v, std::int32_t low, std::int32_t high, std::int32_t& value)
{
    if (FAILED(ConvertedI4(v, value)))
        return DISP_E_TYPEMISMATCH;
    // The value is stored even when it is out of range: 5 for a range of 0 to 4 leaves 5 in value
    // and returns DISP_E_BADINDEX, so callers must test the result before using it.
    return value < low || value > high ? DISP_E_BADINDEX : S_OK;
}

// ----------------------------------------------------------- IDispatch

HRESULT CKxScriptModelBase::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIID_ScriptModelObject) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t CKxScriptModelBase::AddRef()
{
    return static_cast<std::uint32_t>(++references_);
}

std::uint32_t CKxScriptModelBase::Release()
{
    return static_cast<std::uint32_t>(--references_);
}

HRESULT CKxScriptModelBase::GetTypeInfoCount(std::uint32_t* count)
{
    // No type information: the layer's convention is a count of 0.
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

DISPID CKxScriptModelBase::MemberIdFromName(const SCRIPTMEMBERTABLE& table, const char* name)
{
    if (!name)
        return DISPID_UNKNOWN;
    for (int i = 0; i < table.count; ++i) {
        const SCRIPTMEMBER& record = table.entries[i];
        // An alias names the member it stands for; skipping it makes the name lead to the real
        // record, which has the handlers.
        if (record.result == kValueAlias)
            continue;
        // An automatic id is the position counted from 1, so the record at index 4 answers 5.
        // Moving such a record changes its id.
        if (EqualsIgnoringCase(record.name, name))
            return record.id == kAutomaticId ? i + 1 : record.id;
    }
    return DISPID_UNKNOWN;
}

const SCRIPTMEMBER* CKxScriptModelBase::FindEntry(DISPID id) const
{
    const SCRIPTMEMBERTABLE table = GetDispatchTable();
    // Id 0 asks for the default member. The first alias record redirects it, either by its own id
    // or, when that is automatic, by looking its name up among the real records; without an alias,
    // 0 is searched for like other ids.
    if (id == 0) {
        const SCRIPTMEMBER* alias = nullptr;
        for (int i = 0; i < table.count && !alias; ++i)
            if (table.entries[i].result == kValueAlias)
                alias = &table.entries[i];
        if (alias) {
            id = alias->id == kAutomaticId ? MemberIdFromName(table, alias->name) : alias->id;
            if (id == DISPID_UNKNOWN)
                return nullptr;
        }
    }
    // The low 16 bits are tried as a position first, which avoids a search in tables numbered in
    // order. The record there must carry the full id or an automatic one, so an id that merely
    // shares the low bits of a numbered record is not mistaken for it.
    const int k = id & 0xFFFF;
    if (id > 0 && k >= 1 && k <= table.count &&
        (table.entries[k - 1].id == id || table.entries[k - 1].id == kAutomaticId))
        return &table.entries[k - 1];
    // Ids that do not match their position, such as 70 in a table of 13 records, are found by this
    // search.
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].id == id)
            return &table.entries[i];
    return nullptr;
}

const SCRIPTMEMBER* CKxScriptModelBase::FindMember(IDispatch* object, const char* name)
{
    const CKxScriptModelBase* model = OwnObject<CKxScriptModelBase>(object, kIID_ScriptModelObject);
    if (!model)
        return nullptr;
    const DISPID id = MemberIdFromName(model->GetDispatchTable(), name);
    return id == DISPID_UNKNOWN ? nullptr : model->FindEntry(id);
}

HRESULT CKxScriptModelBase::GetIDsOfNames(const IID& /*iid*/, const char* const* names, std::uint32_t count,
                                          LCID /*lcid*/, DISPID* ids)
{
    if (count > 0 && (!names || !ids))
        return E_POINTER;
    const SCRIPTMEMBERTABLE table = GetDispatchTable();
    HRESULT hr = S_OK;
    for (std::uint32_t i = 0; i < count; ++i) {
        // An unknown name does not stop the loop: the remaining names still get their ids, and the
        // one failure code covers the whole call.
        ids[i] = MemberIdFromName(table, names[i]);
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CKxScriptModelBase::Invoke(DISPID id, const IID& iid, LCID /*lcid*/, std::uint16_t flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   std::uint32_t* argumentError)
{
    // Emptied before anything can fail, so that a caller never finds an old value in the result of
    // a refused call.
    if (result)
        VariantInit(result);
    if (argumentError)
        *argumentError = 0;
    HRESULT hr = DISP_E_TYPEMISMATCH;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (!(iid == IID_NULL)) {
        hr = DISP_E_UNKNOWNINTERFACE;
    } else if (const SCRIPTMEMBER* record = FindEntry(id); !record) {
        hr = DISP_E_MEMBERNOTFOUND;
    } else if (put && record->getter && !record->setter) {
        // A write to a read-only member is told apart from an unknown member, which was answered
        // just above.
        hr = DISP_E_TYPEMISMATCH;
    } else {
        // Every C++ exception stops at this boundary: a script sees a
        // failed call, never an unwinding through its engine.
        try {
            // The getter serves both calls and reads. A pure read with nowhere to put the value
            // runs nothing and keeps the initial DISP_E_TYPEMISMATCH. When the flags ask for a
            // call and a write together, the getter wins.
            if (record->getter &&
                ((flags & DISPATCH_METHOD) || ((flags & DISPATCH_PROPERTYGET) && result))) {
                // The tag must be in place before the handler runs, because the Return functions
                // fill only the value field that belongs to it.
                if (result)
                    result->vt = record->result;
                hr = record->getter(*this, params, result);
            } else if (put && record->setter) {
                hr = record->setter(*this, params, result);
            }
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (const std::invalid_argument& e) {
            // A value the member refuses, with its reason.
            hr = Describe(exception, E_INVALIDARG, e.what());
        } catch (const std::exception& e) {
            hr = Describe(exception, E_UNEXPECTED, e.what());
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        // A failed handler leaves no half-made result behind.
        if (FAILED(hr) && result)
            VariantClear(result);
    }
    // A source that is already set is kept; the general name fills only an empty one.
    if (FAILED(hr) && exception && !exception->bstrSource)
        exception->bstrSource = SysAllocString(kSource);
    return hr;
}

// -------------------------------------------------------------- results

HRESULT CKxScriptModelBase::ReturnBool(VARIANT* result, bool flag)
{
    if (result)
        result->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CKxScriptModelBase::ReturnBstr(VARIANT* result, BSTR text)
{
    // Ownership passes in either case: without a result to hold the text it is freed here, or it
    // would leak.
    if (result)
        result->bstrVal = text;
    else
        SysFreeString(text);
    return S_OK;
}

HRESULT CKxScriptModelBase::ReturnString(VARIANT* result, const std::string& text)
{
    // No text is allocated when nobody wants it.
    return ReturnBstr(result, result ? SysAllocString(text) : nullptr);
}

HRESULT CKxScriptModelBase::ReturnDispatch(VARIANT* result, IDispatch* object)
{
    if (result) {
        if (object)
            object->AddRef();
        result->pdispVal = object;
    }
    return S_OK;
}

HRESULT CKxScriptModelBase::ReturnDouble(VARIANT* result, double value)
{
    if (result)
        result->dblVal = value;
    return S_OK;
}

HRESULT CKxScriptModelBase::ReturnLong(VARIANT* result, std::int32_t value)
{
    if (result)
        result->lVal = value;
    return S_OK;
}

HRESULT CKxScriptModelBase::ReturnObject(VARIANT* result, IDispatch* object)
{
    // The raw object is exchanged for the factory's handle before it is returned, so object
    // members should use this rather than ReturnDispatch. A null object becomes a null object
    // result, not a failure.
    return ReturnDispatch(result, object ? factory_.Dispatch(object) : nullptr);
}

std::int64_t CKxScriptModelBase::Send(IMessageTarget* window, std::uint32_t message, std::uint64_t wParam)
{
    return window ? window->SendMessage(message, wParam, 0) : 0;
}

} // namespace kx::KxScript
