#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/Automation.h"

namespace kx {
class CProject;
class IMessageTarget;
class KxProject;
class Operation_Base;
class Part;
} // namespace kx

// The late-bound objects that scripts and wizard pages drive the kernel
// through. Each class has one constant member table; names resolve to
// dispatch ids through it, and Invoke calls the handler a record names.
// The objects belong to the object model factory, which hands scripts a
// handle for each (KxObjectModelFactory.h), never the object itself: their
// reference counts never end their lives.
namespace kx::KxScript {

class CKxObjectModelFactory;
class CKxScriptModelBase;

// A handler: the object, the call's arguments (argument 0 is the last one
// written) and the result variant, whose type tag Invoke has already set,
// or null.
using ScriptHandler = HRESULT (*)(CKxScriptModelBase& object, DISPPARAMS* params, VARIANT* result);

// Parameter codes of the member records: one per parameter in script order,
// with kOptional added for an optional one. They describe the member; each
// handler checks its own arguments.
inline constexpr unsigned char kParamI2 = 0x02;
inline constexpr unsigned char kParamI4 = 0x03;
inline constexpr unsigned char kParamR8 = 0x05;
inline constexpr unsigned char kParamBool = 0x0B;
inline constexpr unsigned char kParamString = 0x0E;
inline constexpr unsigned char kParamUI4 = 0x13;
inline constexpr unsigned char kOptional = 0x80;

// QueryInterface of a model object, or of a factory handle of one while it
// reaches it, for this id answers the object itself (an IDispatch pointer
// to the CKxScriptModelBase).
inline constexpr IID kIID_ScriptModelObject = MakeGuid("{B84F1D27-6A3C-4E05-9D71-2C8E5F0A4B96}");

// The result type that marks a record as an alias of the default member.
inline constexpr VARTYPE kValueAlias = 0xFFF;
// A dispatch id that stands for the record's 1-based position.
inline constexpr DISPID kAutomaticId = -1;

// The action flag of a record: a member without parameters that does
// something rather than tell a value. A wizard page's script cannot tell a
// call of a member from a read of it, so the page bridge hands such a member
// out as a function to call instead of calling it on a mere read.
inline constexpr bool kActs = true;

struct SCRIPTMEMBER {
    const char* name;        // null in the end record
    DISPID id;               // kAutomaticId: the record's position
    const char* parameters;  // zero-terminated codes, null for none
    VARTYPE result;          // the result variant's type tag
    ScriptHandler getter;    // method call or property read
    ScriptHandler setter;    // property write, null for read-only
    std::uintptr_t endMarker; // all bits set in the end record only
    bool action = false;     // kActs: see above
};

// What a wizard page's read of a member gives.
enum class PageMemberKind {
    Value,          // the member's value, read at once
    Method,         // a function that calls the member with its arguments
    CallableObject, // the value (an object) at once, which called calls the
                    // member with the arguments (parts(0), operations(1))
};
// Acting members and members with parameters are methods, except those
// whose parameters are all optional and whose result is an object: the
// collections, read as themselves and called for one item.
PageMemberKind PageMemberKindOf(const SCRIPTMEMBER& record);

inline constexpr SCRIPTMEMBER kEndOfMembers{nullptr, -1, nullptr, VT_VOID, nullptr, nullptr, ~std::uintptr_t{0}};

struct SCRIPTMEMBERTABLE {
    const SCRIPTMEMBER* entries;
    int count; // records before the end record
};

// The records before the end record of a table.
constexpr int CountMembers(const SCRIPTMEMBER* entries)
{
    int n = 0;
    while (entries[n].endMarker != ~std::uintptr_t{0})
        ++n;
    return n;
}

template <auto Method>
struct HandlerOf;
template <class T, HRESULT (T::*Method)(DISPPARAMS*, VARIANT*)>
struct HandlerOf<Method> {
    static HRESULT Call(CKxScriptModelBase& object, DISPPARAMS* params, VARIANT* result)
    {
        return (static_cast<T&>(object).*Method)(params, result);
    }
};
// A member operation of a script class as the table stores it.
template <auto Method>
inline constexpr ScriptHandler Handler = &HandlerOf<Method>::Call;

// 0 S_OK, 1 to 8 E_INVALIDARG, any other error code of the project's value
// methods E_FAIL.
HRESULT HResultFromValueError(int error);

// The numbers a member is to set, each with the value id that sets the same
// quantity, checked as the value ids check them (the project names the
// first it refuses): the failure of the first refused, S_OK when all are
// taken.
HRESULT RefuseValues(CProject& project, const Part* part, std::initializer_list<std::pair<int, double>> values);

// The part (of the project) or operation (of the part) with a serial
// number, or null when it has left; either argument may be null.
Part* PartWithSerial(const KxProject* project, std::uint64_t serial);
Operation_Base* OperationWithSerial(const Part* part, std::uint64_t serial);

// ----------------------------------------------------------- arguments
// The number of arguments, 0 without DISPPARAMS.
std::uint32_t ArgumentCount(const DISPPARAMS* params);
// Argument i in script order.
const VARIANT& Argument(const DISPPARAMS* params, std::uint32_t i);

// Exact: the type tag alone decides; a by-reference variant is refused.
// A BOOL is true only at VARIANT_TRUE.
HRESULT ExactBool(const VARIANT& v, bool& value);
HRESULT ExactString(const VARIANT& v, std::string& value);
HRESULT ExactI4(const VARIANT& v, std::int32_t& value);
HRESULT ExactDispatch(const VARIANT& v, IDispatch*& value);
// Number: any whole or real type a script engine passes (I1 to UI8, INT,
// UINT, R4, R8), by value or by reference; a real wanted as an integer is
// truncated toward zero, and a number outside the wanted type's range is
// DISP_E_OVERFLOW.
HRESULT NumberArg(const VARIANT& v, double& value);
HRESULT NumberArg(const VARIANT& v, std::int32_t& value);
// Converted: VariantChangeType to I4; any failure is DISP_E_TYPEMISMATCH.
HRESULT ConvertedI4(const VARIANT& v, std::int32_t& value);
// Converted, for a member that picks by number (an index, a method, a
// side): a value outside low to high, both included, is DISP_E_BADINDEX.
HRESULT ConvertedI4Within(const VARIANT& v, std::int32_t low, std::int32_t high, std::int32_t& value);

class CKxScriptModelBase : public IDispatch {
public:
    CKxScriptModelBase(const CKxScriptModelBase&) = delete;
    CKxScriptModelBase& operator=(const CKxScriptModelBase&) = delete;
    virtual ~CKxScriptModelBase() = default;

    HRESULT QueryInterface(const IID& iid, void** object) final;
    // The count never ends the object's life, whatever it reaches.
    std::uint32_t AddRef() final;
    std::uint32_t Release() final;
    HRESULT GetTypeInfoCount(std::uint32_t* count) final;
    HRESULT GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) override;

    virtual SCRIPTMEMBERTABLE GetDispatchTable() const = 0;

    // The id of a name (ASCII case ignored), or DISPID_UNKNOWN.
    static DISPID MemberIdFromName(const SCRIPTMEMBERTABLE& table, const char* name);
    // The record of a dispatch id in this object's table, or null.
    const SCRIPTMEMBER* FindEntry(DISPID id) const;
    // The record of a name on object, a model object or a factory handle of
    // one; null for an unknown name or any other object.
    static const SCRIPTMEMBER* FindMember(IDispatch* object, const char* name);

    std::int32_t ReferenceCount() const { return references_; }
    // The factory that owns the object.
    CKxObjectModelFactory& GetFactory() const { return factory_; }

    static HRESULT ReturnBool(VARIANT* result, bool flag);
    // The result takes the text over.
    static HRESULT ReturnBstr(VARIANT* result, BSTR text);
    static HRESULT ReturnString(VARIANT* result, const std::string& text);
    // Adds the reference the caller receives; null stays null.
    static HRESULT ReturnDispatch(VARIANT* result, IDispatch* object);
    static HRESULT ReturnDouble(VARIANT* result, double value);
    static HRESULT ReturnLong(VARIANT* result, std::int32_t value);

protected:
    explicit CKxScriptModelBase(CKxObjectModelFactory& factory) : factory_(factory) {}

    // The factory's handle of one of its objects, as a result.
    HRESULT ReturnObject(VARIANT* result, IDispatch* object);
    // Sends a message to the main window when there is one; its answer.
    static std::int64_t Send(IMessageTarget* window, std::uint32_t message, std::uint64_t wParam = 0);

    CKxObjectModelFactory& factory_;

private:
    std::int32_t references_ = 0;
};

} // namespace kx::KxScript
