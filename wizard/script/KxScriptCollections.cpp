/*
 * Gives scripts the parts of a project and the operations of one part as collections. A name goes
 * through GetIDsOfNames, which returns either a member's id or kElementBase plus an index, and
 * Invoke turns such an id back into the factory's object for that element. The two subclasses
 * supply validity, counts, names and elements from the model, asked afresh on each call. Both
 * entry points test IsValid before anything else, because the subclasses' counting, naming and
 * element methods follow model pointers without a check of their own.
 */
#include "wizard/script/KxScriptCollections.h"

#include "calc/CalculationDriver.h"
#include "kernel/Project.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptOperation.h"
#include "wizard/script/KxScriptPart.h"

namespace kx::KxScript {

namespace {

constexpr int kValuePartCount = 2001;
constexpr int kValueOperationCount = 1006;

} // namespace

constexpr SCRIPTMEMBER CKxScriptCollection::kMembers[] = {
    {"length", 1, nullptr, VT_I4, Handler<&CKxScriptCollection::length>, nullptr, 0},
    {"item", 2, "\x03", VT_DISPATCH, Handler<&CKxScriptCollection::item>, nullptr, 0},
    {"namedItem", 3, "\x0E", VT_DISPATCH, Handler<&CKxScriptCollection::namedItem>, nullptr, 0},
    kEndOfMembers,
};

SCRIPTMEMBERTABLE CKxScriptCollection::MemberTable()
{
    static constexpr int count = CountMembers(kMembers);
    return {kMembers, count};
}

int CKxScriptCollection::FindByName(std::string_view name) const
{
    // The search runs from the last element down, so with duplicates the highest index wins: among
    // "A", "B", "A" the name "A" gives 2. An empty collection starts at -1 and falls through.
    for (int i = Count() - 1; i >= 0; --i)
        if (NameOf(i) == name)
            return i;
    return -1;
}

HRESULT CKxScriptCollection::GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                                           DISPID* ids)
{
    if (!IsValid())
        return DISP_E_BADCALLEE;
    if (count == 0)
        return S_OK;
    if (!names || !ids || !names[0])
        return E_POINTER;
    WaitForCalculationWorkers();
    std::int32_t elements = 0;
    if (const HRESULT hr = CountByValue(elements); FAILED(hr))
        return hr;
    // A number first, also where an element bears digits as its name; then
    // an element's name, which hides a member of the same name.
    std::int32_t number = 0;
    // With three elements "2" becomes id 5002, while "3" fails here with DISP_E_BADINDEX and is
    // not tried as a name. An element whose name is a number is therefore reached by that name
    // through namedItem, not through this path.
    if (SUCCEEDED(VarI4FromStr(names[0], lcid, 0, &number))) {
        if (number < 0 || number >= elements)
            return DISP_E_BADINDEX;
        ids[0] = kElementBase + number;
        return S_OK;
    }
    // Only ids[0] is written on a match; further names in the call are left alone. Names matching
    // no element go to the base class, which knows length, item and namedItem.
    if (const int index = FindByName(names[0]); index >= 0) {
        ids[0] = kElementBase + index;
        return S_OK;
    }
    return CKxScriptModelBase::GetIDsOfNames(iid, names, count, lcid, ids);
}

HRESULT CKxScriptCollection::Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError)
{
    if (!IsValid())
        return DISP_E_BADCALLEE;
    WaitForCalculationWorkers();
    // Ids below kElementBase belong to the member table, so the index computed after this test
    // cannot be negative.
    if (id < kElementBase)
        return CKxScriptModelBase::Invoke(id, iid, lcid, flags, params, result, exception, argumentError);
    // Reading, calling or writing an element id all give the element.
    const int index = id - kElementBase;
    // An id stands for a position, not for an element, and a caller may keep it while the model
    // changes. The range is therefore tested against the present count: id 5002 fails once only
    // two elements are left, and otherwise gives whatever element now has index 2.
    if (index >= Count())
        return DISP_E_BADINDEX;
    if (!result)
        return DISP_E_TYPEMISMATCH;
    // Element ids bypass the base class, so the result is prepared here. VariantInit releases
    // nothing, so any value the caller left in it is overwritten.
    VariantInit(result);
    result->vt = VT_DISPATCH;
    return ReturnObject(result, Element(index));
}

HRESULT CKxScriptCollection::length(DISPPARAMS*, VARIANT* result)
{
    std::int32_t count = 0;
    const HRESULT hr = CountByValue(count);
    return FAILED(hr) ? hr : ReturnLong(result, count);
}

HRESULT CKxScriptCollection::item(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t index = 0;
    // Indexes start at 0. In an empty collection the upper bound is -1, below the lower one, so no
    // index fits.
    if (const HRESULT hr = ConvertedI4Within(Argument(params, 0), 0, Count() - 1, index); FAILED(hr))
        return hr;
    return ReturnObject(result, Element(index));
}

HRESULT CKxScriptCollection::namedItem(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    std::string name;
    if (FAILED(ExactString(Argument(params, 0), name)))
        return DISP_E_TYPEMISMATCH;
    // The argument is taken purely as a name, digits included, and a duplicate name resolves as in
    // FindByName.
    const int index = FindByName(name);
    if (index < 0)
        return DISP_E_UNKNOWNNAME;
    return ReturnObject(result, Element(index));
}

// ----------------------------------------------------------------- parts

CKxScriptPartsCollection::CKxScriptPartsCollection(CKxObjectModelFactory& factory, CProject* project)
    : CKxScriptCollection(factory, project)
{
}

bool CKxScriptPartsCollection::IsValid() const
{
    return project_ && project_->ModelProject();
}

HRESULT CKxScriptPartsCollection::CountByValue(std::int32_t& count) const
{
    // The count comes through the project's value interface, whose error is turned into an
    // HRESULT, whereas Count reads the model directly.
    return HResultFromValueError(project_->GetProjectValueInt(0, 0, kValuePartCount, &count));
}

int CKxScriptPartsCollection::Count() const
{
    return project_->ModelProject()->GetPartCount();
}

const std::string& CKxScriptPartsCollection::NameOf(int index) const
{
    return project_->ModelProject()->GetPart(index)->GetName();
}

IDispatch* CKxScriptPartsCollection::Element(int index)
{
    return factory_.GetPartWrapper(project_->ModelProject()->GetPart(index));
}

// ------------------------------------------------------------ operations

CKxScriptOperationsCollection::CKxScriptOperationsCollection(CKxObjectModelFactory& factory, CProject* project,
                                                             Part* part)
    : CKxScriptCollection(factory, project), partSerial_(part->GetSerial())
{
}

Part* CKxScriptOperationsCollection::LivePart() const
{
    // Only the serial number is kept, never a Part pointer, so a part that has left the project
    // yields null instead of a dangling pointer. Each use looks the part up again.
    return project_ ? PartWithSerial(project_->ModelProject(), partSerial_) : nullptr;
}

bool CKxScriptOperationsCollection::AnswersTo(const Part* part) const
{
    // The serial number alone is not enough: the part must also be the very object this project
    // holds under it. The argument is dereferenced, so it must be null or a living part.
    return part && part->GetSerial() == partSerial_ && LivePart() == part;
}

bool CKxScriptOperationsCollection::IsValid() const
{
    return LivePart() != nullptr;
}

HRESULT CKxScriptOperationsCollection::CountByValue(std::int32_t& count) const
{
    // The value call takes a part by its index, which can shift as parts come and go, so it is
    // worked out from the serial number on each call.
    const int part = project_->ModelProject()->IndexOfPart(LivePart());
    return HResultFromValueError(
        project_->GetProjectValueInt(static_cast<std::int16_t>(part), 0, kValueOperationCount, &count));
}

int CKxScriptOperationsCollection::Count() const
{
    return LivePart()->GetNumberOfOperations();
}

const std::string& CKxScriptOperationsCollection::NameOf(int index) const
{
    return LivePart()->GetOperation(index)->GetName();
}

IDispatch* CKxScriptOperationsCollection::Element(int index)
{
    // One lookup serves both arguments, so the operation is taken from the same part that is
    // handed to the factory.
    Part* part = LivePart();
    return factory_.GetOperationWrapper(part, part->GetOperation(index));
}

} // namespace kx::KxScript
