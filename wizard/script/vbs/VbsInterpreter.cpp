/*
 * Runs parsed VBScript by walking its tree. Outside calls such as AddCode and Run open an
 * OutsideCall, a Frame is pushed for the code that runs, and ExecBlock, Exec, Eval and Assign then
 * call one another over statements and expressions. Names are looked up in the frame's locals,
 * then in the fields of Me, then in the globals. Script errors travel as ScriptFault until a frame
 * with On Error Resume Next takes them or Reporting stores them for the host. Host objects are
 * reached through IDispatch, and the script's own objects and procedures are offered outside the
 * same way.
 */
#include "wizard/script/vbs/VbsInterpreter.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>

#include <pthread.h>

#include "wizard/script/KxScriptDispatch.h"
#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/vbs/VbsBuiltins.h"
#include "wizard/script/vbs/VbsObjects.h"

namespace kx::KxScript::vbs {

namespace {

// Procedure frames and nested Eval or Execute texts are added up against this limit. CheckStack is
// still needed beside it, as a single frame can hold deeply nested expressions.
constexpr std::size_t kMaxCallDepth = 200;
// The id by which IDispatch names the argument that holds a property's new value;
// Interpreter::Invoke passes it along with each assignment.
constexpr DISPID kDispidPropertyPut = -3;

// Thrown when a caller's statement budget runs out: no handler of the
// script catches it.
struct BudgetExhausted {};
// Thrown when the user stops the script, caught by no handler alike.
struct Stopped {};

constexpr IID kIID_VbsErr = MakeGuid("{B4E1C0A7-2F58-4D93-9E61-7A0C3D5F82B4}");
constexpr IID kIID_VbsProcedure = MakeGuid("{5C8A2E1F-9B34-4F07-A6D2-E3B1704C9A58}");

// The Err object: the last error a handler caught, and Raise.
class ErrObject final : public CKxScriptDispatch {
public:
    ErrObject() : CKxScriptDispatch(kIID_VbsErr) {}

    // SetErr writes these three directly, while scripts reach them through Invoke as ids 0, 1 and
    // 2.
    std::int32_t number = 0;
    std::string description;
    std::string source;

    void Clear()
    {
        number = 0;
        description.clear();
        source.clear();
    }

    HRESULT GetIDsOfNames(const IID&, const char* const* names, std::uint32_t count, LCID, DISPID* ids) override
    {
        // The order must match the ids Invoke switches on: number is 0, description 1, source 2,
        // clear 3 and raise 4.
        static const char* const kNames[] = {"number", "description", "source", "clear", "raise"};
        return IdOfMemberName(kNames, 0, names, count, ids);
    }

    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override
    {
        if (result)
            VariantInit(result);
        const std::uint32_t count = params ? params->cArgs : 0;
        // The arguments in script order (DISPPARAMS holds the last first).
        auto argument = [&](std::uint32_t i) -> Value { return FromVariant(params->rgvarg[count - 1 - i]); };
        try {
            if (flags & DISPATCH_PROPERTYPUT) {
                if (id > 2 || count != 1)
                    return DISP_E_MEMBERNOTFOUND;
                const Value value = FromVariant(params->rgvarg[0]);
                if (id == 0)
                    number = ToLong(value);
                else
                    (id == 1 ? description : source) = ToString(value);
                return S_OK;
            }
            switch (id) {
            case 0:
            case 1:
            case 2: {
                if (count != 0)
                    return DISP_E_BADPARAMCOUNT;
                if (result)
                    ToVariant(id == 0   ? Value::Long(number)
                              : id == 1 ? Value::String(description)
                                        : Value::String(source),
                              *result);
                return S_OK;
            }
            case 3:
                Clear();
                return S_OK;
            case 4: {
                if (count < 1 || count > 5)
                    return DISP_E_BADPARAMCOUNT;
                std::int32_t raised = ToLong(argument(0));
                if (raised == 0)
                    raised = kErrInvalidCall; // no error is not one to raise
                std::string raisedSource = count > 1 && !argument(1).IsEmpty() ? ToString(argument(1)) : "";
                std::string raisedText = count > 2 && !argument(2).IsEmpty() ? ToString(argument(2)) : "";
                // A raise without a text of its own gets the standard one for its number.
                if (raisedText.empty())
                    raisedText = ErrorDescription(raised);
                // Raise does not throw here: it fills EXCEPINFO as a host object would, and
                // Interpreter::Invoke turns the failed result into a ScriptFault at the calling
                // statement.
                if (exception) {
                    ClearExcepInfo(*exception);
                    exception->scode = ResultOfNumber(raised);
                    exception->bstrSource = SysAllocString(raisedSource);
                    exception->bstrDescription = SysAllocString(raisedText);
                }
                return DISP_E_EXCEPTION;
            }
            default:
                return DISP_E_MEMBERNOTFOUND;
            }
        } catch (const ScriptFault& fault) {
            // A C++ exception must not cross the IDispatch boundary, so a failed conversion of an
            // argument leaves as a result code.
            return fault.number == kErrOverflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
    }

private:
    // Private, so the object cannot be deleted or placed on the stack by its users; its life is
    // left to the reference count.
    ~ErrObject() override = default;
};

// A procedure handed out by GetRef: dispid 0 runs it.
class ProcedureRef final : public CKxScriptDispatch {
public:
    ProcedureRef(std::shared_ptr<Interpreter> interpreter, std::shared_ptr<Procedure> procedure)
        : CKxScriptDispatch(kIID_VbsProcedure), interpreter_(std::move(interpreter)), procedure_(std::move(procedure))
    {
    }

    HRESULT GetIDsOfNames(const IID&, const char* const*, std::uint32_t count, LCID, DISPID* ids) override
    {
        // A procedure object has no named members, so each name asked for comes back unknown; it
        // is run through id 0 alone.
        for (std::uint32_t i = 0; ids && i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return interpreter_->Alive() ? DISP_E_UNKNOWNNAME : DISP_E_BADCALLEE;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override
    {
        if (result)
            VariantInit(result);
        // The object can outlast the script's reset, since whoever received it may still hold it;
        // its calls are then refused.
        if (!interpreter_->Alive())
            return DISP_E_BADCALLEE;
        if (id != 0 || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
            return DISP_E_MEMBERNOTFOUND;
        return interpreter_->CallFromOutside(procedure_, params, result, exception);
    }

private:
    ~ProcedureRef() override = default;

    // A strong reference: a script variable holding this object and the interpreter keep each
    // other alive until Shutdown empties the globals.
    std::shared_ptr<Interpreter> interpreter_;
    std::shared_ptr<Procedure> procedure_;
};

// Where nesting (parentheses in parentheses, calls in calls) must stop on
// this thread: a quarter of its stack stays for what the deepest statement
// still calls (a member of the host, the parser of Eval). The frames of a
// build with sanitizers are larger, and its scripts stop shallower.
std::uintptr_t StackLimit()
{
    // Each thread has a stack of its own, so the limit is worked out once per thread. The stack
    // grows down from high addresses: with 8 MB starting at low, the limit is low plus 2 MB. If
    // the attributes cannot be read, low and size stay 0 and CheckStack never raises.
    thread_local const std::uintptr_t limit = [] {
        pthread_attr_t attributes;
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstack(&attributes, &low, &size);
            pthread_attr_destroy(&attributes);
        }
        return reinterpret_cast<std::uintptr_t>(low) + size / 4;
    }();
    return limit;
}

// Raises "Out of stack space" once the stack reaches its limit.
void CheckStack()
{
    // The address of this very frame stands for the current depth; below the limit, less than a
    // quarter of the stack is left.
    if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < StackLimit())
        Raise(kErrOutOfStack);
}

ErrObject& ErrOf(const DispatchRef& err)
{
    // The cast holds because the constructor of Interpreter puts an ErrObject into err_.
    return *static_cast<ErrObject*>(err.get());
}

// The VARIANTs of a dispatch call, cleared however the call ends.
struct VariantList {
    std::vector<VARIANT> items;
    ~VariantList()
    {
        for (VARIANT& item : items)
            VariantClear(&item);
    }
};

} // namespace

ScriptObject* AsScriptObject(const Value& value)
{
    // A value that is no object gives null, and a dynamic_cast of null is null again, so callers
    // can narrow the result to ClassInstance in one step.
    return value.IsObject() ? OwnObject<ScriptObject>(value.object.get(), kIID_VbsObject) : nullptr;
}

// An object of a script's class: its variables, and its class's procedures
// run with it as Me. Its Class_Terminate runs when the last reference goes.
class ClassInstance final : public ScriptObject {
public:
    // Raises "Out of memory" when the object would pass the heap's limit.
    ClassInstance(std::weak_ptr<Interpreter> interpreter, std::shared_ptr<ClassDef> definition)
        : held_(Bytes(*definition)), interpreter_(std::move(interpreter)), definition_(std::move(definition))
    {
    }

    std::string TypeName() const override { return definition_->name; }
    const ClassDef& Definition() const { return *definition_; }

    std::uint32_t Release() override
    {
        // The count is still one here, so the object is whole while Class_Terminate runs. If that
        // procedure stores Me somewhere, the object lives on after this Release, and the flag set
        // beforehand keeps the procedure from running a second time.
        if (References() == 1 && !terminated_) {
            terminated_ = true;
            if (std::shared_ptr<Interpreter> interpreter = interpreter_.lock())
                interpreter->Terminate(*this);
        }
        return CKxScriptDispatch::Release();
    }
    // Terminate never runs: the object never lived.
    void Unborn() { terminated_ = true; }
    // Drops the object's variables (and what they hold).
    void ClearFields()
    {
        // The map is emptied before its values go: releasing one may run code that reaches this
        // object again, and it then finds no fields instead of a map half destroyed.
        auto fields = std::move(fields_);
        fields_.clear();
        fields.clear();
    }

    // A variable of the object; a private one only from inside.
    Interpreter::VariablePtr Field(const std::string& lower, bool inside) const
    {
        // A private variable asked for from outside looks the same as a missing one. The shared
        // pointer handed out keeps the variable alive even if the object goes meanwhile.
        const auto found = fields_.find(lower);
        if (found == fields_.end() || !(inside || found->second.isPublic))
            return nullptr;
        return found->second.variable;
    }
    void AddField(const std::string& lower, bool isPublic, Value value)
    {
        auto variable = std::make_shared<Interpreter::Variable>();
        variable->value = std::move(value);
        fields_[lower] = {std::move(variable), isPublic};
    }
    // The procedure of the name and one of the kinds; a private one only
    // from inside.
    std::shared_ptr<Procedure> Member(const std::string& lower, std::initializer_list<Procedure::Kind> kinds,
                                      bool inside) const
    {
        // The kind is part of the search because a Property Get, Let and Set may share one name.
        for (const auto& member : definition_->members)
            if (member->lower == lower && (inside || member->isPublic) &&
                std::find(kinds.begin(), kinds.end(), member->kind) != kinds.end())
                return member;
        return nullptr;
    }
    std::shared_ptr<Procedure> DefaultMember() const
    {
        for (const auto& member : definition_->members)
            if (member->isDefault)
                return member;
        return nullptr;
    }
    // Whether any public procedure or variable has the name.
    bool HasPublic(const std::string& lower) const
    {
        if (Field(lower, false))
            return true;
        for (const auto& member : definition_->members)
            if (member->lower == lower && member->isPublic)
                return true;
        return false;
    }

    // Dispatch ids for outside callers: the position of the name among
    // the class's variables, then among its procedures.
    HRESULT GetIDsOfNames(const IID&, const char* const* names, std::uint32_t count, LCID, DISPID* ids) override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        // Only the first name is resolved; any further names, which would be those of arguments,
        // are left alone.
        const std::string lower = LowerName(names[0]);
        ids[0] = DISPID_UNKNOWN;
        if (!HasPublic(lower))
            return DISP_E_UNKNOWNNAME;
        // HasPublic has just found the name among the object's fields or members, and NameIds
        // numbers both from the definition, so at finds it.
        ids[0] = static_cast<DISPID>(NameIds().at(lower));
        return S_OK;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override
    {
        if (result)
            VariantInit(result);
        // The object holds the interpreter weakly and may outlive it, so each outside call must
        // first see whether it is still there and running.
        std::shared_ptr<Interpreter> interpreter = interpreter_.lock();
        if (!interpreter || !interpreter->Alive())
            return DISP_E_BADCALLEE;
        return interpreter->InvokeInstance(*this, id, flags, params, result, exception);
    }
    // The name of a dispatch id; empty for 0 (the default member) and for
    // an unknown id.
    std::string NameOfId(DISPID id) const
    {
        for (const auto& [lower, known] : NameIds())
            if (static_cast<DISPID>(known) == id)
                return lower;
        return {};
    }

private:
    ~ClassInstance() override
    {
        if (std::shared_ptr<Interpreter> interpreter = interpreter_.lock())
            interpreter->Forget(this);
        // What the variables hold goes after this object, not inside it.
        std::vector<Value> values;
        // A variable shared elsewhere, say as a by-reference argument of a running call, keeps its
        // value. The others are handed over, since a long chain of objects would otherwise be
        // destroyed by destructors nested as deep as the chain.
        for (auto& [lower, slot] : fields_)
            if (slot.variable.use_count() == 1)
                values.push_back(std::move(slot.variable->value));
        ReleaseLater(std::move(values));
    }

    // About what an object of the class takes: itself, its place among the
    // interpreter's objects, and a variable with its slot per field.
    static std::size_t Bytes(const ClassDef& definition)
    {
        // The fields' variables count themselves.
        constexpr std::size_t kPerField = sizeof(std::string) + sizeof(Slot) + 64;
        return sizeof(ClassInstance) + 64 + definition.fields.size() * kPerField;
    }

    // Numbers start at 1, leaving 0 to the default member. A repeated name is not inserted again
    // and uses up no number: fields x and y, then Property Get z, Property Let z and Sub w give 1,
    // 2, 3, 3 and 4. The order comes from the definition, so an id stays the same from call to
    // call.
    std::map<std::string, int> NameIds() const
    {
        std::map<std::string, int> ids;
        for (const auto& field : definition_->fields)
            ids.emplace(field.lower, static_cast<int>(ids.size()) + 1);
        for (const auto& member : definition_->members)
            ids.emplace(member->lower, static_cast<int>(ids.size()) + 1);
        return ids;
    }

    struct Slot {
        Interpreter::VariablePtr variable;
        bool isPublic = true;
    };
    // Must stay the first member: members are initialised in this order, and Bytes reads the
    // constructor's definition before definition_ moves it away.
    HeapCharge held_;
    std::weak_ptr<Interpreter> interpreter_;
    std::shared_ptr<ClassDef> definition_;
    std::unordered_map<std::string, Slot> fields_;
    bool terminated_ = false;
};

// A call from outside (AddCode, Run, a GetRef procedure): the interpreter
// and the caller's guard stay until it returns; the budget starts anew at
// the outermost one.
class Interpreter::OutsideCall {
public:
    explicit OutsideCall(Interpreter& interpreter)
        : keep_(interpreter.shared_from_this()), guard_(interpreter.guard_ ? interpreter.guard_() : nullptr)
    {
        // A nested outside call, for example a host object calling back into the script, goes on
        // counting against the budget of the outermost one.
        if (keep_->calls_++ == 0)
            keep_->steps_ = 0;
    }
    ~OutsideCall()
    {
        // A Shutdown asked for while calls were running has only cleared alive_; the last call to
        // end does the emptying.
        if (--keep_->calls_ == 0 && !keep_->alive_)
            keep_->Shutdown();
    }
    OutsideCall(const OutsideCall&) = delete;
    OutsideCall& operator=(const OutsideCall&) = delete;

private:
    std::shared_ptr<Interpreter> keep_;
    std::shared_ptr<void> guard_;
};

class Interpreter::FramePush {
public:
    FramePush(Interpreter& interpreter, Frame& frame) : interpreter_(interpreter)
    {
        // With 150 frames and 50 nested texts the next call raises. A throw here leaves the list
        // unchanged, because the destructor of a half-built object does not run and so pops
        // nothing.
        if (interpreter_.frames_.size() + interpreter_.textNesting_ >= kMaxCallDepth)
            Raise(kErrOutOfStack);
        // The list keeps a plain pointer, so the frame must outlive this object; callers declare
        // the frame first.
        interpreter_.frames_.push_back(&frame);
    }
    ~FramePush() { interpreter_.frames_.pop_back(); }
    FramePush(const FramePush&) = delete;
    FramePush& operator=(const FramePush&) = delete;

private:
    Interpreter& interpreter_;
};

// Eval and Execute recurse in the program's own stack (a text that evaluates
// itself never calls a procedure), so they count against the same depth as
// calls do.
class Interpreter::TextNesting {
public:
    explicit TextNesting(Interpreter& interpreter) : interpreter_(interpreter)
    {
        if (interpreter_.frames_.size() + interpreter_.textNesting_ >= kMaxCallDepth)
            Raise(kErrOutOfStack);
        ++interpreter_.textNesting_;
    }
    ~TextNesting() { --interpreter_.textNesting_; }
    TextNesting(const TextNesting&) = delete;
    TextNesting& operator=(const TextNesting&) = delete;

private:
    Interpreter& interpreter_;
};

Interpreter::Interpreter()
{
    auto* err = new ErrObject;
    err_ = DispatchRef(err);
}

Interpreter::~Interpreter() = default;

void Interpreter::Shutdown()
{
    alive_ = false;
    // Running code still uses the maps below, so they stay until the last OutsideCall ends and
    // calls this again.
    if (calls_ > 0)
        return;
    // Variables may hold GetRef objects that hold this interpreter, and
    // objects that hold each other.
    auto globals = std::move(globals_);
    // The globals now sit in a local map and the member is emptied first, so code reached by a
    // dying value sees no half-destroyed map.
    globals_.clear();
    globals.clear();
    // These references hold all instances through the loop, because clearing the fields of one may
    // drop the last other reference to the next. As alive_ is false by now, Terminate returns at
    // once and no Class_Terminate runs.
    std::vector<DispatchRef> objects;
    for (ClassInstance* object : instances_)
        objects.emplace_back(object);
    for (const DispatchRef& object : objects)
        static_cast<ClassInstance*>(object.get())->ClearFields();
    objects.clear();
    instances_.clear();
    procedures_.clear();
    classes_.clear();
    procedureNames_.clear();
    chunks_.clear();
}

bool Interpreter::AddNamedItem(const std::string& name, IDispatch* object)
{
    if (!alive_ || !object || name.empty())
        return false;
    auto variable = std::make_shared<Variable>();
    variable->value = Value::Object(object);
    // Marked constant, so Assign refuses to put anything else under the host's name. Adding a name
    // again replaces the earlier item.
    variable->constant = true;
    globals_[LowerName(name)] = std::move(variable);
    return true;
}

std::vector<std::string> Interpreter::Procedures() const
{
    return procedureNames_;
}

std::shared_ptr<Procedure> Interpreter::FindProcedure(const std::string& lower) const
{
    const auto found = procedures_.find(lower);
    return found == procedures_.end() ? nullptr : found->second;
}

std::string Interpreter::LineText(int chunk, int line) const
{
    // Chunks count from 0 and lines from 1; an unknown chunk or line gives an empty text instead
    // of an error.
    if (chunk < 0 || chunk >= static_cast<int>(chunks_.size()) || line < 1)
        return {};
    const std::string& code = chunks_[chunk].code;
    std::size_t at = 0;
    for (int n = 1; n < line && at != std::string::npos; ++n) {
        at = code.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    if (at == std::string::npos)
        return {};
    // On a last line without a newline, find gives npos; npos - at is then a huge count, which
    // substr cuts to the end of the code.
    std::string text = code.substr(at, code.find('\n', at) - at);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

void Interpreter::SetError(const ScriptFault& fault)
{
    error_ = ScriptError{};
    error_.set = true;
    error_.number = ResultOfNumber(fault.number);
    error_.description = fault.description + (fault.detail.empty() ? "" : ": " + fault.detail);
    error_.line = fault.line;
    // A negative chunk means that the fault brought its line's text along, because ExecuteText was
    // about to drop the chunk it came from.
    error_.text = fault.chunk < 0 ? fault.lineText : LineText(fault.chunk, fault.line);
}

void Interpreter::SetErr(const ScriptFault& fault)
{
    ErrObject& err = ErrOf(err_);
    // Err gets the plain error number and a description without the detail, while SetError stores
    // the result code and adds the detail after a colon.
    err.number = fault.number;
    err.description = fault.description;
    err.source = fault.source.empty() ? "VBScript runtime error" : fault.source;
}

// Runs body at the border to the host. A ScriptFault, an exhausted budget, a stop and a lack of
// memory each end up in error_ and give false; other exceptions pass through.
template <class Body>
bool Interpreter::Reporting(Body&& body)
{
    try {
        body();
        return true;
    } catch (const ScriptFault& fault) {
        SetError(fault);
    } catch (const BudgetExhausted&) {
        SetError(ScriptFault(kErrStepBudget, ErrorDescription(kErrStepBudget)));
    } catch (const Stopped&) {
        SetError(ScriptFault(kErrStopped, ScriptInterrupt::kStoppedMessage));
    } catch (const std::bad_alloc&) {
        SetError(ScriptFault(kErrOutOfMemory, ErrorDescription(kErrOutOfMemory)));
    }
    return false;
}

int Interpreter::AddChunk(const std::string& code, const std::string& source, std::shared_ptr<Program> program)
{
    // A chunk's number is its place in chunks_. Procedures and frames carry it, so that a fault
    // can find its line's text later.
    const int chunk = static_cast<int>(chunks_.size());
    chunks_.push_back({source, code, program, HeapCharge(code.size())});
    // The option is turned on here and not off, so a later text without it runs under it as well.
    if (program->optionExplicit)
        optionExplicit_ = true;
    for (const auto& procedure : program->procedures) {
        procedure->chunk = chunk;
        // Run compares names letter by letter, so the list must hold the current spelling.
        // Declaring "FOO" after "Foo" puts "FOO" in the old place and leaves a single entry.
        if (!procedures_.count(procedure->lower) ||
            std::find(procedureNames_.begin(), procedureNames_.end(), procedure->name) == procedureNames_.end()) {
            // A name declared again keeps its place; its spelling is the new one.
            auto same = std::find_if(procedureNames_.begin(), procedureNames_.end(),
                                     [&](const std::string& n) { return LowerName(n) == procedure->lower; });
            if (same == procedureNames_.end())
                procedureNames_.push_back(procedure->name);
            else
                *same = procedure->name;
        }
        procedures_[procedure->lower] = procedure;
    }
    for (const auto& definition : program->classes) {
        definition->chunk = chunk;
        for (const auto& member : definition->members)
            member->chunk = chunk;
        // A class declared again serves new objects only; those already made hold their old
        // definition by shared pointer.
        classes_[definition->lower] = definition;
    }
    return chunk;
}

bool Interpreter::AddCode(const std::string& code, const std::string& source)
{
    if (!alive_) {
        error_ = ScriptError{E_UNEXPECTED, "The VBScript engine has been reset", {}, 0, true};
        return false;
    }
    OutsideCall call(*this);
    std::shared_ptr<Program> program;
    const int chunk = static_cast<int>(chunks_.size());
    try {
        program = Parse(code);
        AddChunk(code, source, program);
    } catch (const SyntaxError& error) {
        // Parse threw before AddChunk could add anything, so this entry takes the number counted
        // above and LineText can show the faulty line. The braces of error_ are filled only after
        // this push.
        chunks_.push_back({source, code, nullptr, {}});
        error_ = ScriptError{ResultOfNumber(error.number), error.what(), LineText(chunk, error.line), error.line, true};
        return false;
    } catch (const ScriptFault& fault) {
        SetError(fault);
        return false;
    } catch (const std::bad_alloc&) {
        error_ = ScriptError{ResultOfNumber(kErrOutOfMemory), ErrorDescription(kErrOutOfMemory), {}, 0, true};
        return false;
    }
    Frame frame;
    frame.chunk = chunk;
    return Reporting([&] {
        FramePush push(*this, frame);
        // Hoisting comes first, so a name whose Dim stands further down exists from the first
        // statement on. The frame names no procedure, which sends its declarations to the globals.
        Hoist(program->global, globals_);
        ExecBlock(program->global);
    });
}

// A procedure called from outside with arguments in script order; its value
// into result unless it is an array, which has no VARIANT here.
bool Interpreter::CallWithVariants(const Procedure& procedure, const VARIANT* arguments, std::uint32_t count,
                                   bool reversed, VARIANT* result)
{
    return Reporting([&] {
        std::vector<Argument> values;
        // With three reversed arguments the first one read is arguments[2]. They go in as plain
        // values without a variable, so an assignment to a by-reference parameter does not reach
        // the caller's VARIANT.
        for (std::uint32_t i = 0; i < count; ++i)
            values.push_back({nullptr, FromVariant(arguments[reversed ? count - 1 - i : i]), nullptr, 0, nullptr});
        const Value value = CallProcedure(procedure, std::move(values));
        if (result && !value.IsArray())
            ToVariant(value, *result);
    });
}

bool Interpreter::Run(const std::string& name, const std::vector<VARIANT>& arguments, VARIANT* result)
{
    if (result)
        VariantInit(result);
    // The spelling must match exactly here, although FindProcedure ignores case. A name that is
    // not found returns false and leaves error_ as it was.
    if (!alive_ || std::find(procedureNames_.begin(), procedureNames_.end(), name) == procedureNames_.end())
        return false;
    // Held by shared pointer, since the running script may declare the procedure anew with Execute
    // and so replace the entry in the map.
    std::shared_ptr<Procedure> procedure = FindProcedure(LowerName(name));
    if (!procedure)
        return false;
    OutsideCall call(*this);
    return CallWithVariants(*procedure, arguments.data(), static_cast<std::uint32_t>(arguments.size()), false, result);
}

HRESULT Interpreter::FailedOutsideCall(EXCEPINFO* exception) const
{
    // To be called right after Reporting returned false, while error_ still holds this call's
    // error.
    if (exception) {
        ClearExcepInfo(*exception);
        exception->scode = error_.number;
        exception->bstrSource = SysAllocString("VBScript");
        exception->bstrDescription = SysAllocString(error_.description);
    }
    return DISP_E_EXCEPTION;
}

HRESULT Interpreter::CallFromOutside(const std::shared_ptr<Procedure>& procedure, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception)
{
    OutsideCall call(*this);
    if (CallWithVariants(*procedure, params ? params->rgvarg : nullptr, params && params->rgvarg ? params->cArgs : 0,
                         true, result))
        return S_OK;
    return FailedOutsideCall(exception);
}

HRESULT Interpreter::InvokeInstance(ClassInstance& object, DISPID id, std::uint16_t flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception)
{
    const std::string lower = id == 0 ? std::string() : object.NameOfId(id);
    if (id != 0 && lower.empty())
        return DISP_E_MEMBERNOTFOUND;
    // Id 0 stands for the default member, which can be read or called but not assigned through
    // this entry.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put && id == 0)
        return DISP_E_MEMBERNOTFOUND;
    OutsideCall call(*this);
    // The outside caller's reference may go while the object's code runs, so one is held here
    // until the call is over.
    const Value keep = Value::Object(&object);
    const bool ran = Reporting([&] {
        // The arguments in script order, by value; a put's value comes first
        // in the list and last to the procedure.
        const std::uint32_t count = params && params->rgvarg ? params->cArgs : 0;
        const std::uint32_t first = put ? 1 : 0;
        if (put && count == 0)
            Raise(kErrArgumentCount);
        // The values are wrapped as literal expressions, so outside calls share MemberPut, Apply
        // and MemberGet with the script. As literals they are passed by value.
        std::vector<ExprPtr> args;
        // DISPPARAMS lists the last argument first. A put with a count of 3 reads rgvarg[2], then
        // rgvarg[1], and leaves rgvarg[0], the new value, to MemberPut.
        for (std::uint32_t i = count; i > first; --i) {
            auto literal = std::make_unique<Expr>();
            literal->value = FromVariant(params->rgvarg[i - 1]);
            args.push_back(std::move(literal));
        }
        if (put) {
            MemberPut(object, lower, lower, args, FromVariant(params->rgvarg[0]),
                      (flags & DISPATCH_PROPERTYPUTREF) != 0);
            return;
        }
        const Value value = id == 0 ? Apply(keep, args, {}) : MemberGet(object, lower, lower, args);
        if (result)
            ToVariant(value, *result);
    });
    return ran ? S_OK : FailedOutsideCall(exception);
}

Value Interpreter::GetRef(const std::string& name)
{
    // The procedure is looked up once, now: declaring the name again later does not change what
    // this reference runs.
    std::shared_ptr<Procedure> procedure = FindProcedure(LowerName(name));
    if (!procedure)
        Raise(kErrInvalidCall, "'GetRef'");
    return Value::Object(DispatchRef(new ProcedureRef(shared_from_this(), procedure)).get());
}

// ---------------------------------------------------------------- calls

Value Interpreter::CallProcedure(const Procedure& procedure, std::vector<Argument> arguments, ClassInstance* me)
{
    // The counts must match exactly. For a property assignment the new value counts as the last
    // argument.
    if (arguments.size() != procedure.parameters.size())
        Raise(kErrArgumentCount, "'" + procedure.name + "'");
    // Checked before the frame is made, so the error is raised in the caller's statement.
    CheckStack();
    // The object stays while its procedure runs, even if the procedure lets
    // go of the script's last reference to it.
    const DispatchRef keep(me);
    Frame frame;
    frame.procedure = &procedure;
    frame.chunk = procedure.chunk;
    frame.instance = me;
    FramePush push(*this, frame);
    // The locals go while the frame still counts: a Class_Terminate they
    // run is a call inside this one, held to the same depth.
    struct ReleaseLocals {
        Frame& frame;
        ~ReleaseLocals()
        {
            // This guard is declared after push and so runs before it when the call ends, by a
            // throw as well. The map is emptied first, so that a Class_Terminate does not meet
            // locals being destroyed.
            const auto locals = std::move(frame.locals);
            frame.locals.clear();
        }
    } releaseLocals{frame};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Parameter& parameter = procedure.parameters[i];
        // A by-reference parameter shares the caller's Variable itself, so assignments inside show
        // outside at once. A ByVal parameter, or an argument that is no variable, gets a new
        // variable with a copy.
        if (!parameter.byVal && arguments[i].variable) {
            frame.locals[parameter.lower] = arguments[i].variable;
        } else {
            auto variable = std::make_shared<Variable>();
            variable->value = Copied(arguments[i].variable ? arguments[i].variable->value : arguments[i].value);
            frame.locals[parameter.lower] = std::move(variable);
        }
    }
    // A function returns by assigning its own name, so that name becomes a local standing for the
    // result. A Sub gets no such local and gives Empty.
    auto resultVariable = std::make_shared<Variable>();
    if (procedure.isFunction)
        frame.locals[procedure.lower] = resultVariable;
    // Comes after the parameters, because Hoist leaves existing names alone: a Dim that repeats a
    // parameter's name then keeps the argument.
    Hoist(procedure.body, frame.locals);
    ExecBlock(procedure.body);
    return procedure.isFunction ? resultVariable->value : Value();
}

Value Interpreter::CallWithExprs(const std::shared_ptr<Procedure>& procedure, const std::vector<ExprPtr>& args,
                                 ClassInstance* me, const Value* assigned)
{
    std::vector<Argument> arguments;
    arguments.reserve(args.size() + 1);
    for (const ExprPtr& arg : args) {
        Argument argument;
        // A bare name is passed as the variable itself; whether that counts is settled by the
        // parameter's byVal in CallProcedure.
        if (arg->kind == Expr::kName && !arg->hasArgs) {
            VariablePtr variable = FindVariable(arg->lower);
            // A name that means nothing yet is declared in the caller, so that the procedure can
            // fill it: after Fill x, with x never seen before, x holds what Fill assigned. Option
            // Explicit rules this out, and the evaluation below then raises the error.
            if (!variable && !FindProcedure(arg->lower) && !IsBuiltin(arg->lower) && !optionExplicit_ &&
                !(Me() && Me()->Member(arg->lower, {Procedure::kFunction, Procedure::kSub, Procedure::kPropertyGet},
                                       true))) {
                Value constant;
                if (!BuiltinConstant(arg->lower, constant) && arg->lower != "err" && arg->lower != "me")
                    variable = Declare(arg->lower);
            }
            // A constant falls through to Eval and goes by value, so the procedure cannot change
            // it.
            if (variable && !variable->constant) {
                argument.variable = std::move(variable);
                arguments.push_back(std::move(argument));
                continue;
            }
        }
        if (arg->kind == Expr::kName && arg->hasArgs) {
            // An element of an array variable goes by reference too: its
            // value comes back into the element when the call returns.
            VariablePtr variable = FindVariable(arg->lower);
            if (variable && variable->value.IsArray()) {
                // holder remembers the variable, array the storage the element was read from and
                // element its place; the stand-alone variable carries the value through the call.
                argument.holder = variable;
                argument.array = variable->value.array;
                argument.element = ElementIndex(*argument.array, arg->args);
                argument.variable = std::make_shared<Variable>();
                argument.variable->value = argument.array->data[argument.element];
                arguments.push_back(std::move(argument));
                continue;
            }
        }
        argument.value = Eval(*arg);
        arguments.push_back(std::move(argument));
    }
    // A Property Let or Set receives the assigned value after the written arguments: p(3) = 7
    // calls it with 3 and 7.
    if (assigned)
        arguments.push_back({nullptr, *assigned, nullptr, 0, nullptr});
    // The elements to write back, held apart: the call takes the list.
    std::vector<Argument> elements;
    for (const Argument& argument : arguments)
        if (argument.array)
            elements.push_back(argument);
    // If the call throws, the lines below are skipped and the elements keep the values they had
    // before.
    Value result = CallProcedure(*procedure, std::move(arguments), me);
    // An element comes back into its variable's array unless the variable
    // was dimensioned anew meanwhile; the arrays held here let go first, so
    // that only a copy the call shared is copied again.
    std::vector<char> current;
    // Compared for all elements before any pointer is let go, since afterwards nothing is left to
    // compare with. A procedure that ran ReDim on the variable makes this 0, and its value for the
    // element is dropped.
    for (const Argument& element : elements)
        current.push_back(element.holder->value.array == element.array);
    for (Argument& element : elements)
        element.array.reset();
    // Writing one element releases its old value, which may run script code, so the array and its
    // size are looked at again for each.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Value& holder = elements[i].holder->value;
        if (current[i] && holder.IsArray() && elements[i].element < holder.array->data.size())
            Unshared(holder).data[elements[i].element] = elements[i].variable->value;
    }
    return result;
}

DISPID Interpreter::MemberId(IDispatch* object, const std::string& name)
{
    DISPID id = DISPID_UNKNOWN;
    const char* names[] = {name.c_str()};
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
        // The name is put into the fault here because a failed lookup brings no text from the
        // object.
        ScriptFault fault = FaultOfResult(hr, nullptr);
        fault.detail = "'" + name + "'";
        throw fault;
    }
    return id;
}

Value Interpreter::Invoke(IDispatch* object, DISPID id, std::uint16_t flags, const std::vector<ExprPtr>& args,
                          const Value* assigned, const std::string& name)
{
    const std::size_t count = args.size();
    const std::size_t offset = assigned ? 1 : 0;
    VariantList list;
    // The new entries start out empty, so the list can be cleared as a whole even when evaluating
    // an argument throws halfway.
    list.items.resize(count + offset);
    // The referenced values of variables passed by reference, and where
    // they come back to.
    std::vector<VARIANT> referenced(count);
    std::vector<VariablePtr> variables(count);
    struct ClearReferenced {
        std::vector<VARIANT>& items;
        ~ClearReferenced()
        {
            // Clearing a VT_BYREF slot does not free what it points to, so the referenced values
            // need a clearing of their own.
            for (VARIANT& item : items)
                VariantClear(&item);
        }
    } clearReferenced{referenced};
    for (std::size_t i = 0; i < count; ++i) {
        // Arguments go in backwards, after the assigned value if there is one. With two arguments
        // and a value, argument 0 lands in items[2], argument 1 in items[1] and the value in
        // items[0].
        VARIANT& slot = list.items[offset + count - 1 - i];
        const Expr& arg = *args[i];
        if (arg.kind == Expr::kName && !arg.hasArgs) {
            VariablePtr variable = FindVariable(arg.lower);
            if (variable && !variable->constant && !variable->value.IsArray()) {
                ToVariant(variable->value, referenced[i]);
                slot.vt = VT_BYREF | VT_VARIANT;
                // The vector got its full size before the loop, so this address stays valid until
                // the object has returned.
                slot.pvarVal = &referenced[i];
                variables[i] = std::move(variable);
                continue;
            }
        }
        ToVariant(Eval(arg), slot);
    }
    if (assigned)
        ToVariant(*assigned, list.items[0]);
    DISPID named = kDispidPropertyPut;
    DISPPARAMS params{list.items.data(), assigned ? &named : nullptr, static_cast<std::uint32_t>(list.items.size()),
                      assigned ? 1u : 0u};
    VARIANT result;
    EXCEPINFO exception;
    std::uint32_t argumentError = 0;
    // An assignment has no result, so a null pointer is passed and result is not looked at
    // afterwards.
    const HRESULT hr =
        object->Invoke(id, IID_NULL, 0, flags, &params, assigned ? nullptr : &result, &exception, &argumentError);
    if (FAILED(hr)) {
        ScriptFault fault = FaultOfResult(hr, &exception);
        ClearExcepInfo(exception);
        // The name helps only where the member itself is in question; for other errors the
        // object's own text is left to speak.
        if (!name.empty() && (fault.number == kErrNoSuchMember || fault.number == kErrTypeMismatch))
            fault.detail = "'" + name + "'";
        throw fault;
    }
    ClearExcepInfo(exception);
    // Reached only after success, so a failed call changes no variable. Write is used, not a plain
    // assignment, because an append in progress may still need the old text.
    for (std::size_t i = 0; i < count; ++i)
        if (variables[i])
            Write(*variables[i], FromVariant(referenced[i]));
    if (assigned)
        return {};
    struct ClearResult {
        VARIANT& v;
        ~ClearResult() { VariantClear(&v); }
    } clearResult{result};
    return FromVariant(result);
}

Value Interpreter::DefaultValue(const Value& value)
{
    // Anything but an object comes back unchanged, and Nothing raises. The default member's result
    // is not unwrapped again, so it may itself be an object.
    if (!value.IsObject())
        return value;
    if (!value.object.get())
        Raise(kErrObjectNotSet);
    static const std::vector<ExprPtr> none;
    // value may be an array's element or a variable that the default member
    // itself assigns: the object stays until its call returns.
    const DispatchRef keep = value.object;
    if (auto* instance = dynamic_cast<ClassInstance*>(AsScriptObject(value))) {
        std::shared_ptr<Procedure> member = instance->DefaultMember();
        if (!member)
            Raise(kErrNoSuchMember);
        return CallWithExprs(member, none, instance);
    }
    // A host object that has no default member gives the same plain fault as a class without one;
    // its other errors pass unchanged.
    try {
        return Invoke(keep.get(), 0, DISPATCH_PROPERTYGET, none, nullptr, {});
    } catch (const ScriptFault& fault) {
        if (fault.number == kErrNoSuchMember)
            Raise(kErrNoSuchMember);
        throw;
    }
}

// ------------------------------------------------------------ variables

Interpreter::VariablePtr Interpreter::FindVariable(const std::string& lower)
{
    // Top-level code runs in a frame without a procedure, so the locals are passed over and its
    // names are globals.
    if (!frames_.empty() && Current().procedure) {
        const auto local = Current().locals.find(lower);
        if (local != Current().locals.end())
            return local->second;
    }
    // Fields are searched with inside set, as code running with Me may use the private ones too.
    if (ClassInstance* me = Me())
        if (VariablePtr field = me->Field(lower, true))
            return field;
    const auto global = globals_.find(lower);
    return global == globals_.end() ? nullptr : global->second;
}

Interpreter::VariablePtr Interpreter::Declare(const std::string& lower)
{
    // Inside a procedure this makes a local even if a global has the name, which is what Dim
    // needs. Code that only wants to use a name must call FindVariable first.
    auto& scope = !frames_.empty() && Current().procedure ? Current().locals : globals_;
    VariablePtr& variable = scope[lower];
    if (!variable)
        variable = std::make_shared<Variable>();
    return variable;
}

void Interpreter::Hoist(const Block& block, std::unordered_map<std::string, VariablePtr>& scope)
{
    for (const StmtPtr& stmt : block) {
        // Only Dim names are made beforehand, and as Empty; ExecDim gives an array its size when
        // the statement runs. A name already in the scope keeps its variable and value.
        if (stmt->kind == Stmt::kDim)
            for (const Declared& declared : stmt->names)
                if (!scope.count(declared.lower))
                    scope[declared.lower] = std::make_shared<Variable>();
        // Blocks have no scope of their own: a Dim inside an If or a loop belongs to the whole
        // procedure or text.
        for (const Block& inner : stmt->blocks)
            Hoist(inner, scope);
        Hoist(stmt->otherwise, scope);
    }
}

std::size_t Interpreter::ElementIndex(const Array& array, const std::vector<ExprPtr>& args)
{
    // A dynamic array that has no size yet has no counts, so indexing it raises the subscript
    // error.
    if (args.size() != array.counts.size())
        Raise(kErrSubscript);
    std::size_t index = 0;
    std::size_t stride = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::int32_t at = ToLong(DefaultValue(Eval(*args[i])));
        if (at < 0 || at >= array.counts[i])
            Raise(kErrSubscript);
        // The first index runs fastest. With counts 3 and 4, the element (2, 1) gives 2, then 2 +
        // 3 * 1 = 5.
        index += stride * static_cast<std::size_t>(at);
        stride *= static_cast<std::size_t>(array.counts[i]);
    }
    return index;
}

Value& Interpreter::Element(Array& array, const std::vector<ExprPtr>& args)
{
    const std::size_t index = ElementIndex(array, args);
    // The indexes may have dimensioned the array anew.
    return array.data.at(index);
}

void Interpreter::SetElement(Value& holder, const std::vector<ExprPtr>& args, Value value)
{
    // The inner block ends before Unshared is called: the reference held in it would make the
    // array look shared and cause a needless copy.
    std::size_t index = 0;
    {
        // The indexes may dimension the variable anew or share its array.
        const std::shared_ptr<Array> array = holder.array;
        index = ElementIndex(*array, args);
        if (holder.array != array)
            return; // the element went with the array it was in
    }
    // The old element goes once the array is whole again (Value's
    // assignment): its Class_Terminate may assign the variable.
    Unshared(holder).data[index] = std::move(value);
}

std::vector<Value> Interpreter::EvalArgs(const std::vector<ExprPtr>& args)
{
    std::vector<Value> values;
    values.reserve(args.size());
    for (const ExprPtr& arg : args)
        values.push_back(Eval(*arg));
    return values;
}

// ------------------------------------------------------------- classes

ClassInstance* Interpreter::Me()
{
    // Null in top-level code and in procedures that belong to no class.
    return frames_.empty() ? nullptr : Current().instance;
}

Value Interpreter::NewObject(const Expr& expr)
{
    // The script's own classes come first, so one of them may take the name of a built-in class.
    const auto found = classes_.find(expr.lower);
    if (found == classes_.end()) {
        Value made;
        // The object reports its work here so that it counts against the budget. The reference is
        // weak because a strong one would tie the interpreter to an object that its own variables
        // hold.
        auto work = [self = weak_from_this()] {
            if (auto interpreter = self.lock())
                interpreter->CountWork();
        };
        if (NewBuiltinObject(expr.lower, std::move(work), made))
            return made;
        Raise(kErrClassNotDefined, "'" + expr.name + "'");
    }
    const DispatchRef object(new ClassInstance(weak_from_this(), found->second));
    auto* instance = static_cast<ClassInstance*>(object.get());
    // Shutdown reaches the object through this set, which is how it frees objects that refer to
    // each other.
    instances_.insert(instance);
    try {
        for (const Field& field : found->second->fields) {
            Value value;
            // Bounds are evaluated anew for each object. An array declared without bounds stays
            // dynamic, so ReDim may size it later; one with bounds is fixed.
            if (field.isArray) {
                std::vector<std::int32_t> bounds;
                for (const ExprPtr& bound : field.bounds)
                    bounds.push_back(ToLong(DefaultValue(Eval(*bound))));
                auto array = MakeArray(bounds);
                array->fixed = !bounds.empty();
                value = Value::OfArray(std::move(array));
            }
            instance->AddField(field.lower, field.isPublic, std::move(value));
        }
        // Runs after all fields exist, so the procedure can use them. If it throws, Unborn keeps
        // the dying object from running Class_Terminate.
        if (std::shared_ptr<Procedure> initialize = instance->Member("class_initialize", {Procedure::kSub}, true))
            CallProcedure(*initialize, {}, instance);
    } catch (...) {
        instance->Unborn();
        throw;
    }
    return Value::Object(object.get());
}

void Interpreter::Terminate(ClassInstance& object)
{
    if (!alive_)
        return;
    // Searched with inside set, so a Class_Terminate declared Private runs as well.
    std::shared_ptr<Procedure> terminate = object.Member("class_terminate", {Procedure::kSub}, true);
    if (!terminate)
        return;
    // The last reference may go while an error is on its way or in a
    // destructor: nothing the procedure does may leave it.
    try {
        // Keeps the interpreter while the procedure runs. Inside a running script the step count
        // is not reset, so a budget used up in here, though swallowed, ends the script at its next
        // statement.
        OutsideCall call(*this);
        CallProcedure(*terminate, {}, &object);
    } catch (...) {
    }
}

Value Interpreter::MemberGet(ClassInstance& object, const std::string& lower, const std::string& name,
                             const std::vector<ExprPtr>& args)
{
    // Private members belong to the object and not to the class: another object of the same class
    // counts as outside.
    const bool inside = Me() == &object;
    if (VariablePtr field = object.Field(lower, inside)) {
        // Copied before the arguments are evaluated, since they may assign the field or drop the
        // object that holds it.
        const Value value = field->value;
        return args.empty() ? value : Apply(value, args, name);
    }
    // A Sub is accepted too and simply gives Empty.
    if (std::shared_ptr<Procedure> member =
            object.Member(lower, {Procedure::kFunction, Procedure::kSub, Procedure::kPropertyGet}, inside))
        return CallWithExprs(member, args, &object);
    Raise(kErrNoSuchMember, "'" + name + "'");
}

void Interpreter::MemberPut(ClassInstance& object, const std::string& lower, const std::string& name,
                            const std::vector<ExprPtr>& args, const Value& value, bool isSet)
{
    const bool inside = Me() == &object;
    if (VariablePtr field = object.Field(lower, inside)) {
        if (args.empty()) {
            Write(*field, Copied(value));
            return;
        }
        // A field with arguments must hold an array, as in o.list(2) = 5; a default member of an
        // object in the field is not tried.
        if (!field->value.IsArray())
            Raise(kErrTypeMismatch, "'" + name + "'");
        SetElement(field->value, args, Copied(value));
        return;
    }
    // Set looks for a Property Set and a plain assignment for a Property Let; neither stands in
    // for the other.
    if (std::shared_ptr<Procedure> member =
            object.Member(lower, {isSet ? Procedure::kPropertySet : Procedure::kPropertyLet}, inside)) {
        CallWithExprs(member, args, &object, &value);
        return;
    }
    Raise(kErrNoSuchMember, "'" + name + "'");
}

// ---------------------------------------------------- Eval and Execute

Value Interpreter::EvalText(const std::string& text)
{
    TextNesting nesting(*this);
    ExpressionText parsed;
    try {
        parsed = ParseExpressionText(text);
    } catch (const SyntaxError& error) {
        // Rethrown as a ScriptFault, so that On Error Resume Next can take it. Its line is still
        // 0, and ExecBlock fills in the line of the statement that called Eval.
        throw ScriptFault(error.number, error.what());
    }
    return Eval(*parsed.expr);
}

void Interpreter::ExecuteText(const std::string& text, bool global)
{
    TextNesting nesting(*this);
    std::shared_ptr<Program> program;
    try {
        program = Parse(text);
    } catch (const SyntaxError& error) {
        throw ScriptFault(error.number, error.what());
    }
    const int chunk = AddChunk(text, "Execute", program);
    // A text that declares no procedure or class is done with once its
    // statements have run: a loop of Executes holds one text at a time.
    // An error on its way out takes its line's text along.
    struct LetGo {
        Interpreter& interpreter;
        int chunk;
        bool passing;
        ~LetGo()
        {
            if (passing)
                interpreter.DropChunk(chunk);
        }
    } letGo{*this, chunk, program->procedures.empty() && program->classes.empty()};
    try {
        // At global scope the text gets a frame of its own without a procedure, so its variables
        // become globals and it does not see the locals or the Me of the code that ran it.
        if (global || frames_.empty() || !Current().procedure) {
            Frame frame;
            frame.chunk = chunk;
            FramePush push(*this, frame);
            Hoist(program->global, globals_);
            ExecBlock(program->global);
            return;
        }
        // The statements run as the procedure's own, with its variables.
        Frame& frame = Current();
        struct Restore {
            Frame& frame;
            int chunk;
            ~Restore() { frame.chunk = chunk; }
        } restore{frame, frame.chunk};
        // While the text runs, the procedure's frame names the text's chunk, so that a fault in it
        // points to the right source; Restore puts the old number back even after a throw.
        frame.chunk = chunk;
        Hoist(program->global, frame.locals);
        // The flow is not passed on, so an Exit statement in the text ends the text and not the
        // procedure around it.
        ExecBlock(program->global);
    } catch (ScriptFault& fault) {
        // The handler runs before letGo drops the chunk, which is the last moment to read the
        // line. The -1 tells SetError to use the text carried along.
        if (letGo.passing && fault.chunk == chunk) {
            fault.lineText = LineText(chunk, fault.line);
            fault.chunk = -1;
        }
        throw;
    }
}

void Interpreter::DropChunk(int chunk)
{
    if (chunk >= static_cast<int>(chunks_.size()))
        return;
    chunks_[chunk] = Chunk{};
    chunks_[chunk].dropped = true;
    // Numbers are places in the list, so only entries at its end can be taken out. With chunks 0,
    // 1 and 2, dropping 1 leaves an empty slot, and dropping 2 then removes both.
    while (!chunks_.empty() && chunks_.back().dropped)
        chunks_.pop_back();
}

// ---------------------------------------------------------- expressions

Value Interpreter::Eval(const Expr& expr)
{
    // Nested expressions recurse through here without adding a frame, so the depth limit alone
    // would not stop them.
    CheckStack();
    switch (expr.kind) {
    case Expr::kLiteral:
        return expr.value;
    // Nothing is an object value with a null pointer, which differs from Empty: Set accepts it,
    // and using it raises "not set" rather than "object required".
    case Expr::kNothing:
        return Value::Object(nullptr);
    case Expr::kNew:
        return NewObject(expr);
    // A parenthesised argument has this kind and not kName, so CallWithExprs passes its value: f
    // (x) cannot change x.
    case Expr::kParen:
        return Eval(*expr.object);
    case Expr::kUnary:
        return Unary(expr.op, DefaultValue(Eval(*expr.object)));
    case Expr::kBinary:
        return EvalBinary(expr);
    case Expr::kName:
        return EvalName(expr);
    case Expr::kMember:
    case Expr::kIndex:
        return EvalPostfixes(expr);
    }
    Raise(kErrTypeMismatch);
}

// The left-hand nodes of a chain, outermost first, on the interpreter's
// list for the time of one evaluation.
class Interpreter::Spine {
public:
    // All evaluations share one list as a stack. base_ marks where this one starts, and the
    // destructor cuts the list back to it, so nested evaluations leave the outer entries as they
    // were.
    Spine(Interpreter& interpreter, const Expr& top, bool (*inChain)(const Expr&))
        : nodes_(interpreter.spine_), base_(nodes_.size())
    {
        const Expr* node = &top;
        while (inChain(*node)) {
            nodes_.push_back(node);
            node = node->object.get();
        }
        bottom_ = node;
    }
    ~Spine() { nodes_.resize(base_); }
    Spine(const Spine&) = delete;
    Spine& operator=(const Spine&) = delete;

    const Expr& Bottom() const { return *bottom_; }
    // The nodes from the innermost out; the list may grow meanwhile.
    template <class Visit>
    void Upwards(Visit&& visit)
    {
        // Works by index because visit may evaluate further chains, and their entries can make the
        // vector move its storage. With base 4 and size 7 it visits 6, 5 and 4.
        for (std::size_t i = nodes_.size(); i-- > base_;)
            visit(*nodes_[i]);
    }

private:
    std::vector<const Expr*>& nodes_;
    std::size_t base_;
    const Expr* bottom_ = nullptr;
};

// An operator chain leans left, 1 + 2 + 3 being (1 + 2) + 3: its left
// operands are walked down in a loop and its values folded back up, so
// the stack does not grow with the chain's length.
Value Interpreter::EvalBinary(const Expr& expr)
{
    // For 1 - 2 - 3 the list holds the outer minus and then the inner one, and the bottom is 1.
    // Folding back gives 1 - 2 = -1 and then -1 - 3 = -4.
    Spine spine(*this, expr, [](const Expr& node) { return node.kind == Expr::kBinary; });
    Value value = Eval(spine.Bottom());
    spine.Upwards([&](const Expr& node) {
        // The right operand is evaluated before the operator is looked at, so no operator here
        // skips it. Is compares the objects themselves; the others work on default values.
        const Value right = Eval(*node.right);
        value = node.op == Op::Is ? Binary(node.op, value, right)
                                  : Binary(node.op, DefaultValue(value), DefaultValue(right));
    });
    return value;
}

// Members and argument lists, y.a.a and y(0)(0), lean left as operators
// do.
Value Interpreter::EvalPostfixes(const Expr& expr)
{
    // The walk stops at a member written without an object, as in .Name inside a With block, since
    // there is nothing further to the left.
    Spine spine(*this, expr, [](const Expr& node) {
        return (node.kind == Expr::kIndex || node.kind == Expr::kMember) && node.object;
    });
    const Expr& bottom = spine.Bottom();
    // A member without an object is one of the With object.
    Value value = bottom.kind == Expr::kMember ? MemberOf(bottom, ObjectOf(nullptr, bottom.name)) : Eval(bottom);
    spine.Upwards([&](const Expr& node) {
        value = node.kind == Expr::kIndex ? Apply(value, node.args, {})
                                          : MemberOf(node, RequireObject(std::move(value), node.object.get()));
    });
    return value;
}

// A value called or indexed with arguments.
Value Interpreter::Apply(const Value& callee, const std::vector<ExprPtr>& args, const std::string& name)
{
    if (callee.IsArray()) {
        // Callers hand over a value of their own, so the array stays alive even if an index
        // expression gives the variable another one.
        return Element(*callee.array, args);
    }
    if (callee.IsObject()) {
        if (!callee.object.get())
            Raise(kErrObjectNotSet, name.empty() ? "" : "'" + name + "'");
        if (auto* instance = dynamic_cast<ClassInstance*>(AsScriptObject(callee))) {
            std::shared_ptr<Procedure> member = instance->DefaultMember();
            if (!member)
                Raise(kErrNoSuchMember, name.empty() ? "" : "'" + name + "'");
            return CallWithExprs(member, args, instance);
        }
        // The script's syntax does not tell a method from a property read, so both flags are
        // passed and the object decides.
        return Invoke(callee.object.get(), 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr, name);
    }
    Raise(kErrTypeMismatch, name.empty() ? "" : "'" + name + "'");
}

Value Interpreter::EvalName(const Expr& expr)
{
    ClassInstance* me = Me();
    if (me && expr.lower == "me") {
        const Value object = Value::Object(me);
        return expr.hasArgs ? Apply(object, expr.args, expr.name) : object;
    }
    // Variables are tried before procedures, constants and built-ins, so a script's own variable
    // hides any of these.
    if (VariablePtr variable = FindVariable(expr.lower)) {
        // Inside a function its name is its result, and with arguments a
        // call of itself.
        const Procedure* running = frames_.empty() ? nullptr : Current().procedure;
        // In n * f(n - 1) the f has arguments and calls the function again, while a bare f inside
        // f reads the result so far.
        if (expr.hasArgs && running && running->isFunction && running->lower == expr.lower) {
            // A class's function or Property Get is its object's member.
            if (me)
                return MemberGet(*me, expr.lower, expr.name, expr.args);
            if (std::shared_ptr<Procedure> self = FindProcedure(expr.lower))
                return CallWithExprs(self, expr.args);
        }
        // A copy: the arguments may assign the variable meanwhile.
        const Value callee = variable->value;
        if (!expr.hasArgs)
            return callee;
        return Apply(callee, expr.args, expr.name);
    }
    if (me) {
        // The class's own procedures come before those of the file.
        const Value keep = Value::Object(me);
        // Property Let and Set are searched as well, so that a write-only property is found here
        // and makes MemberGet raise, instead of a procedure or built-in of that name being used.
        if (me->Member(expr.lower, {Procedure::kFunction, Procedure::kSub, Procedure::kPropertyGet, Procedure::kPropertyLet,
                                    Procedure::kPropertySet},
                       true))
            return MemberGet(*me, expr.lower, expr.name, expr.args);
    }
    if (std::shared_ptr<Procedure> procedure = FindProcedure(expr.lower))
        return CallWithExprs(procedure, expr.args);
    if (expr.lower == "err") {
        Value err = Value::Object(err_.get());
        return expr.hasArgs ? Apply(err, expr.args, expr.name) : err;
    }
    Value constant;
    if (BuiltinConstant(expr.lower, constant)) {
        if (expr.hasArgs)
            Raise(kErrTypeMismatch, "'" + expr.name + "'");
        return constant;
    }
    if (IsBuiltin(expr.lower)) {
        // Built-ins take evaluated values and not variables, so they cannot change an argument
        // variable of the script.
        std::vector<Value> args = EvalArgs(expr.args);
        Value result;
        try {
            CallBuiltin(*this, expr.lower, args, result);
        } catch (ScriptFault& fault) {
            // An error of a statement Execute ran names its own line; the
            // user's Stop is no error of the function it came in.
            if (fault.detail.empty() && fault.line == 0 && fault.number != kErrStopped)
                fault.detail = "'" + expr.name + "'";
            throw;
        }
        return result;
    }
    if (LeftOutFeature(expr.lower))
        throw ScriptFault(kErrUnsupported, ErrorDescription(kErrUnsupported),
                          "'" + expr.name + "' is not supported by this VBScript engine");
    if (optionExplicit_)
        Raise(kErrUndefined, "'" + expr.name + "'");
    // An unknown name with arguments is not declared by its use, as a new empty variable could be
    // neither called nor indexed.
    if (expr.hasArgs)
        Raise(kErrTypeMismatch, "'" + expr.name + "'");
    // A variable used before any assignment: declared by its use.
    return Declare(expr.lower)->value;
}

Value Interpreter::ObjectOf(const Expr* objectExpr, const std::string& name)
{
    if (objectExpr)
        return RequireObject(Eval(*objectExpr), objectExpr);
    // Without an object the innermost With of the current frame is meant. Each frame has its own
    // list, so a called procedure does not see its caller's With.
    if (frames_.empty() || Current().with.empty())
        Raise(kErrObjectRequired, "'" + name + "'");
    return RequireObject(Current().with.back(), nullptr);
}

Value Interpreter::RequireObject(Value object, const Expr* objectExpr)
{
    if (!object.IsObject())
        Raise(kErrObjectRequired, objectExpr && objectExpr->kind == Expr::kName ? "'" + objectExpr->name + "'" : "");
    if (!object.object.get())
        Raise(kErrObjectNotSet);
    return object;
}

Value Interpreter::MemberOf(const Expr& expr, const Value& object)
{
    // Objects of the script's classes are served directly, which keeps by-reference arguments and
    // access to private members from inside; a call through IDispatch would lose both.
    if (auto* instance = dynamic_cast<ClassInstance*>(AsScriptObject(object)))
        return MemberGet(*instance, expr.lower, expr.name, expr.args);
    IDispatch* dispatch = object.object.get();
    const DISPID id = MemberId(dispatch, expr.name);
    return Invoke(dispatch, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, expr.args, nullptr, expr.name);
}

void Interpreter::Assign(const Expr& target, Value value, bool isSet)
{
    // Set needs an object and stores the reference. A plain assignment of an object stores its
    // default value instead.
    if (isSet) {
        if (!value.IsObject())
            Raise(kErrObjectRequired);
    } else if (value.IsObject()) {
        value = DefaultValue(value);
    }
    switch (target.kind) {
    case Expr::kName: {
        VariablePtr variable = FindVariable(target.lower);
        ClassInstance* me = Me();
        // All kinds of members are searched, so assigning to a name that is only a function or a
        // read-only property raises in MemberPut instead of quietly making a local variable.
        if (!variable && me &&
            me->Member(target.lower, {Procedure::kPropertyLet, Procedure::kPropertySet, Procedure::kPropertyGet,
                                      Procedure::kFunction, Procedure::kSub},
                       true)) {
            const Value keep = Value::Object(me);
            MemberPut(*me, target.lower, target.name, target.args, value, isSet);
            return;
        }
        if (!variable) {
            Value constant;
            if (BuiltinConstant(target.lower, constant) || FindProcedure(target.lower) || IsBuiltin(target.lower) ||
                target.lower == "err")
                Raise(kErrIllegalAssignment, "'" + target.name + "'");
            if (optionExplicit_)
                Raise(kErrUndefined, "'" + target.name + "'");
            variable = Declare(target.lower);
        }
        // Covers names made by Const and the host's named items.
        if (variable->constant)
            Raise(kErrIllegalAssignment, "'" + target.name + "'");
        if (!target.hasArgs) {
            Write(*variable, Copied(value));
            return;
        }
        if (variable->value.IsArray()) {
            SetElement(variable->value, target.args, Copied(value));
            return;
        }
        if (variable->value.IsObject() && variable->value.object.get()) {
            // The call may assign the variable and drop its reference, so the object is held here
            // until it returns.
            const DispatchRef object = variable->value.object;
            Invoke(object.get(), 0, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                   target.args, &value, target.name);
            return;
        }
        Raise(kErrTypeMismatch, "'" + target.name + "'");
    }
    case Expr::kMember: {
        const Value object = ObjectOf(target.object.get(), target.name);
        if (auto* instance = dynamic_cast<ClassInstance*>(AsScriptObject(object))) {
            MemberPut(*instance, target.lower, target.name, target.args, value, isSet);
            return;
        }
        IDispatch* dispatch = object.object.get();
        const DISPID id = MemberId(dispatch, target.name);
        Invoke(dispatch, id, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, target.args, &value, target.name);
        return;
    }
    case Expr::kIndex: {
        // The callee is evaluated to a value and not to a place, so only an object, which is
        // shared by reference, can take the assignment.
        const Value callee = Eval(*target.object);
        if (callee.IsObject() && callee.object.get()) {
            Invoke(callee.object.get(), 0, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, target.args,
                   &value, {});
            return;
        }
        Raise(kErrIllegalAssignment);
    }
    default:
        Raise(kErrIllegalAssignment);
    }
}

// ----------------------------------------------------------- statements

void Interpreter::Step()
{
    // A negative budget means no limit. With a budget of 100 the hundredth step still runs and the
    // next one throws. The check for a stop is made only at each 256th step, to keep statements
    // cheap.
    if (budget_ >= 0 && ++steps_ > budget_)
        throw BudgetExhausted{};
    // Every statement passes here, loop back-edges and procedure bodies
    // included; no handler of the script catches the stop.
    if ((++interruptChecks_ & 255) == 0 && ScriptInterrupt::Interrupted())
        throw Stopped{};
}

void Interpreter::CountWork()
{
    // Called from inside an object's work, where the fault travels like an ordinary script error;
    // ExecBlock knows these two numbers and does not let On Error Resume Next take them.
    try {
        Step();
    } catch (const BudgetExhausted&) {
        Raise(kErrStepBudget);
    } catch (const Stopped&) {
        Raise(kErrStopped);
    }
}

bool Interpreter::Condition(const Expr& expr)
{
    // Null counts as false here, without an attempt to convert it.
    const Value value = DefaultValue(Eval(expr));
    return !value.IsNull() && ToBool(value);
}

Interpreter::Flow Interpreter::ExecBlock(const Block& block)
{
    for (const StmtPtr& stmt : block) {
        Step();
        try {
            const Flow flow = Exec(*stmt);
            if (flow != Flow::kNormal)
                return flow;
        } catch (ScriptFault& fault) {
            // The innermost statement fills in the place, and blocks further out find the line set
            // and leave it, so the error names the statement that really failed.
            if (fault.line == 0) {
                fault.line = stmt->line;
                fault.chunk = Current().chunk;
            }
            // The budget and Stop, raised by an object's work, end the
            // script past its handlers as they do between statements.
            if (!Current().resumeNext || fault.number == kErrStepBudget || fault.number == kErrStopped)
                throw;
            // The flag belongs to the frame. A fault in a procedure without a handler ends that
            // procedure, and the caller's block, if it resumes, goes on after the calling
            // statement. If the condition of an If fails, the whole If is passed over.
            SetErr(fault);
        } catch (const std::bad_alloc&) {
            // A lack of memory becomes an ordinary script error with its line, so that On Error
            // Resume Next can take it like the others.
            ScriptFault fault(kErrOutOfMemory, ErrorDescription(kErrOutOfMemory));
            fault.line = stmt->line;
            fault.chunk = Current().chunk;
            if (!Current().resumeNext)
                throw fault;
            SetErr(fault);
        }
    }
    return Flow::kNormal;
}

void Interpreter::KeepBeforeWrite(const Variable& variable, std::size_t pending)
{
    // pending is the number of entries to look at, counted from the outermost. The old value is
    // copied on the first write only, as a later one would save text the statement never read.
    for (std::size_t i = 0; i < pending; ++i) {
        PendingAppend& append = appends_[i];
        if (append.variable == &variable && !append.written) {
            append.before = variable.value;
            append.written = true;
        }
    }
}

void Interpreter::Write(Variable& variable, Value value)
{
    // Assigning value directly would pass by the appends in progress that still need the text from
    // before.
    KeepBeforeWrite(variable, appends_.size());
    variable.value = std::move(value);
}

bool Interpreter::AppendInPlace(const Stmt& stmt)
{
    // Handles s = s & a & b by adding to s where it stands, since copying a growing text at each
    // turn of a loop would cost more and more. All returns of false come before an operand is
    // evaluated, so the ordinary path in Exec evaluates nothing twice.
    const Expr& target = *stmt.target;
    if (target.kind != Expr::kName || target.hasArgs || stmt.value->kind != Expr::kBinary ||
        stmt.value->op != Op::Concat)
        return false;
    Spine spine(*this, *stmt.value,
                [](const Expr& node) { return node.kind == Expr::kBinary && node.op == Op::Concat; });
    const Expr& first = spine.Bottom();
    if (first.kind != Expr::kName || first.hasArgs || first.lower != target.lower)
        return false;
    const VariablePtr variable = FindVariable(target.lower);
    // The variable must already hold a string; an Empty or a number takes the ordinary path, which
    // converts it.
    if (!variable || variable->constant || !variable->value.IsString())
        return false;
    // What the right-hand operands run may write the variable: Write keeps
    // the text it held before, which the statement then joins to.
    appends_.push_back({variable.get(), {}, false});
    struct Pop {
        std::vector<PendingAppend>& appends;
        ~Pop() { appends.pop_back(); }
    } pop{appends_};
    std::string tail;
    spine.Upwards([&](const Expr& node) {
        const Value right = DefaultValue(Eval(*node.right));
        // Null adds nothing to the text. The pieces are collected apart in tail, so a fault in a
        // later operand leaves the variable unchanged.
        if (!right.IsNull())
            tail += ToString(right);
        if (tail.size() > kMaxStringBytes)
            Raise(kErrOutOfMemory);
    });
    // Taken only now: operands may have pushed entries of their own, which can move the vector's
    // storage, and they have popped them again.
    PendingAppend& append = appends_.back();
    // An operand may also have declared a new local of this name through Execute, so the name must
    // still lead to the same variable before it is changed in place.
    if (!append.written && FindVariable(target.lower) == variable) {
        // An append around this one may be growing the same variable.
        KeepBeforeWrite(*variable, appends_.size() - 1);
        variable->value.Append(tail);
        return true;
    }
    // Say s holds "ab" and the operand f() sets s to "x" and returns "c": before holds "ab", so s
    // becomes "abc", as if the left side had been read first.
    Value joined = append.written ? std::move(append.before) : variable->value;
    joined.Append(tail);
    Assign(target, std::move(joined), false);
    return true;
}

Interpreter::Flow Interpreter::Exec(const Stmt& stmt)
{
    switch (stmt.kind) {
    case Stmt::kAssign:
        if (!AppendInPlace(stmt))
            Assign(*stmt.target, Eval(*stmt.value), false);
        return Flow::kNormal;
    case Stmt::kSet:
        Assign(*stmt.target, Eval(*stmt.value), true);
        return Flow::kNormal;
    case Stmt::kCall: {
        const Expr& target = *stmt.target;
        // A procedure of the running object's class comes first (EvalName).
        if (target.kind == Expr::kName && !FindVariable(target.lower) &&
            !(Me() && Me()->Member(target.lower, {Procedure::kSub, Procedure::kFunction, Procedure::kPropertyGet}, true))) {
            if (std::shared_ptr<Procedure> procedure = FindProcedure(target.lower)) {
                CallWithExprs(procedure, target.args);
                return Flow::kNormal;
            }
        }
        Eval(target);
        return Flow::kNormal;
    }
    case Stmt::kDim:
        ExecDim(stmt);
        return Flow::kNormal;
    case Stmt::kReDim:
        ExecReDim(stmt);
        return Flow::kNormal;
    case Stmt::kConst:
        // Hoist makes no constants, so the name gets its value and its protection only when this
        // statement runs.
        for (const Declared& declared : stmt.names) {
            Value value = DefaultValue(Eval(*declared.value));
            VariablePtr variable = Declare(declared.lower);
            Write(*variable, std::move(value));
            variable->constant = true;
        }
        return Flow::kNormal;
    case Stmt::kErase:
        for (const Declared& declared : stmt.names) {
            VariablePtr variable = FindVariable(declared.lower);
            if (!variable || !variable->value.IsArray())
                Raise(kErrTypeMismatch, "'Erase'");
            // A fixed array keeps its size and gets empty elements; a dynamic one loses its
            // storage and needs a ReDim before its next use.
            if (variable->value.array->fixed) {
                std::vector<Value> erased(variable->value.array->data.size());
                Unshared(variable->value).data.swap(erased);
                // The old elements go here, once nothing reads the array: a
                // Class_Terminate they run may assign the variable.
            } else {
                variable->value = Value::OfArray(MakeArray({}));
            }
        }
        return Flow::kNormal;
    case Stmt::kIf:
        // Conditions are evaluated in order up to the first true one, so an ElseIf after it does
        // not run its expression.
        for (std::size_t i = 0; i < stmt.conditions.size(); ++i)
            if (Condition(*stmt.conditions[i]))
                return ExecBlock(stmt.blocks[i]);
        return stmt.hasOtherwise ? ExecBlock(stmt.otherwise) : Flow::kNormal;
    case Stmt::kSelect: {
        // The tested value is evaluated once. Candidates are evaluated one by one until one is
        // equal, and the rest are left alone.
        const Value test = DefaultValue(Eval(*stmt.target));
        for (std::size_t i = 0; i < stmt.cases.size(); ++i) {
            for (const ExprPtr& candidate : stmt.cases[i]) {
                int order = 0;
                if (Compare(test, DefaultValue(Eval(*candidate)), false, order) && order == 0)
                    return ExecBlock(stmt.blocks[i]);
            }
        }
        return stmt.hasOtherwise ? ExecBlock(stmt.otherwise) : Flow::kNormal;
    }
    case Stmt::kFor:
        return ExecFor(stmt);
    case Stmt::kForEach:
        return ExecForEach(stmt);
    case Stmt::kDo:
        return ExecDo(stmt);
    case Stmt::kExit:
        switch (stmt.exit) {
        case Stmt::kExitDo:
            return Flow::kExitDo;
        case Stmt::kExitFor:
            return Flow::kExitFor;
        default:
            // Leaving a procedure by an Exit statement clears Err; running to its end does not.
            ErrOf(err_).Clear();
            return Flow::kExitProcedure;
        }
    case Stmt::kWith: {
        const Value object = Eval(*stmt.target);
        if (!object.IsObject())
            Raise(kErrObjectRequired);
        // The object is evaluated once and held for the whole block. Pop takes it off again on
        // every way out, including a fault or an Exit.
        Current().with.push_back(object);
        struct Pop {
            std::vector<Value>& with;
            ~Pop() { with.pop_back(); }
        } pop{Current().with};
        return ExecBlock(stmt.otherwise);
    }
    case Stmt::kOnErrorResumeNext:
        // Set on the current frame only, so it ends with the procedure and does not reach into
        // procedures called from it.
        Current().resumeNext = true;
        ErrOf(err_).Clear();
        return Flow::kNormal;
    case Stmt::kOnErrorGoto0:
        // Err keeps its last error here, unlike at On Error Resume Next.
        Current().resumeNext = false;
        return Flow::kNormal;
    }
    return Flow::kNormal;
}

void Interpreter::ExecDim(const Stmt& stmt)
{
    for (const Declared& declared : stmt.names) {
        // Hoist has usually made the variable already, so for a plain name nothing is left to do:
        // a Dim inside a loop does not reset its value.
        VariablePtr variable = Declare(declared.lower);
        if (!declared.isArray)
            continue;
        // Running the Dim again keeps a fixed array with its elements, while a dynamic one is made
        // anew and empty.
        if (variable->value.IsArray() && variable->value.array->fixed)
            continue;
        std::vector<std::int32_t> bounds;
        for (const ExprPtr& bound : declared.bounds)
            bounds.push_back(ToLong(DefaultValue(Eval(*bound))));
        auto array = MakeArray(bounds);
        array->fixed = !bounds.empty();
        Write(*variable, Value::OfArray(std::move(array)));
    }
}

void Interpreter::ExecReDim(const Stmt& stmt)
{
    for (const Declared& declared : stmt.names) {
        VariablePtr variable = FindVariable(declared.lower);
        if (!variable) {
            if (optionExplicit_)
                Raise(kErrUndefined, "'" + declared.lower + "'");
            variable = Declare(declared.lower);
        }
        if (variable->constant)
            Raise(kErrIllegalAssignment);
        // Only an array declared without bounds may change its size.
        if (variable->value.IsArray() && variable->value.array->fixed)
            Raise(kErrFixedArray);
        std::vector<std::int32_t> bounds;
        for (const ExprPtr& bound : declared.bounds)
            bounds.push_back(ToLong(DefaultValue(Eval(*bound))));
        auto array = MakeArray(bounds);
        // Preserve may change the last dimension only: counts of 3 and 4 may become 3 and 6, but 4
        // and 4 raises. The test for empty counts also keeps end() - 1 valid below.
        if (stmt.preserve && variable->value.IsArray() && !variable->value.array->counts.empty()) {
            Array& old = *variable->value.array;
            if (old.counts.size() != array->counts.size() ||
                !std::equal(old.counts.begin(), old.counts.end() - 1, array->counts.begin()))
                Raise(kErrSubscript);
            // The first index runs fastest: the kept elements are a prefix,
            // taken from an array nothing else shares, copied from another.
            const std::size_t kept = std::min(old.data.size(), array->data.size());
            // Shrinking cuts from the end: going from 3 by 4 to 3 by 2 keeps the first 6 of 12
            // elements, which are those whose last index is 0 or 1.
            const auto end = old.data.begin() + static_cast<std::ptrdiff_t>(kept);
            if (variable->value.array.use_count() == 1)
                std::move(old.data.begin(), end, array->data.begin());
            else
                std::copy(old.data.begin(), end, array->data.begin());
        }
        Write(*variable, Value::OfArray(std::move(array)));
    }
}

Interpreter::Flow Interpreter::ExecFor(const Stmt& stmt)
{
    // Start, end and step are evaluated once, so changing their variables in the body does not
    // move the limit.
    const Value start = DefaultValue(Eval(*stmt.target));
    const Value end = DefaultValue(Eval(*stmt.value));
    const Value step = stmt.step ? DefaultValue(Eval(*stmt.step)) : Value::Integer(1);
    for (const Value* value : {&start, &end, &step})
        ToDouble(*value); // each must be a number
    // A step of 0 counts as upward: unless start lies past the end, such a loop runs until
    // something in the body ends it.
    const bool down = ToDouble(step) < 0;
    // The counter is wrapped as a name expression, so that Assign applies its usual rules on
    // constants, Option Explicit and members of Me.
    Expr counter;
    counter.kind = Expr::kName;
    counter.lower = stmt.variable;
    counter.name = stmt.variable;
    Assign(counter, start, false);
    for (;;) {
        // Looked up again at each turn, because the body may assign the counter and the loop goes
        // on from that value.
        VariablePtr variable = FindVariable(stmt.variable);
        const Value current = variable ? variable->value : Value();
        int order = 0;
        Compare(current, end, false, order);
        // For i = 1 To 3 the body runs with 1, 2 and 3, and i is 4 afterwards.
        if (down ? order < 0 : order > 0)
            return Flow::kNormal;
        const Flow flow = ExecBlock(stmt.otherwise);
        if (flow == Flow::kExitFor)
            return Flow::kNormal;
        // Exit Do and Exit Sub are meant for something further out, so they end this loop and are
        // passed on.
        if (flow != Flow::kNormal)
            return flow;
        Step();
        variable = FindVariable(stmt.variable);
        Assign(counter, Binary(Op::Add, variable ? variable->value : Value(), step), false);
    }
}

Interpreter::Flow Interpreter::ExecForEach(const Stmt& stmt)
{
    // The elements are copied before the first turn, so the body may change the array or
    // collection without disturbing the loop.
    const Value group = Eval(*stmt.target);
    std::vector<Value> elements;
    // Besides arrays, only script objects that can list their items are accepted; an object known
    // through IDispatch alone raises.
    const ScriptObject* own = AsScriptObject(group);
    if (group.IsArray())
        elements = group.array->data;
    else if (!own || !own->Items(elements))
        Raise(kErrNotCollection);
    Expr counter;
    counter.kind = Expr::kName;
    counter.lower = stmt.variable;
    counter.name = stmt.variable;
    for (const Value& element : elements) {
        // An object is assigned as by Set, since a plain assignment would store its default value.
        // If there are no elements, the variable is not touched.
        Assign(counter, element, element.IsObject());
        const Flow flow = ExecBlock(stmt.otherwise);
        if (flow == Flow::kExitFor)
            return Flow::kNormal;
        if (flow != Flow::kNormal)
            return flow;
    }
    return Flow::kNormal;
}

Interpreter::Flow Interpreter::ExecDo(const Stmt& stmt)
{
    const Expr* condition = stmt.conditions.empty() ? nullptr : stmt.conditions[0].get();
    // until turns the test round: Do While goes on when the condition is true and Do Until when it
    // is false. Without a condition only an exit or a fault ends the loop.
    auto goOn = [&] { return condition ? Condition(*condition) != stmt.until : true; };
    for (;;) {
        if (stmt.testFirst && !goOn())
            return Flow::kNormal;
        const Flow flow = ExecBlock(stmt.otherwise);
        // A While ... Wend loop does not take Exit Do for itself and passes it to the Do loop
        // around it.
        if (flow == Flow::kExitDo && !stmt.wend)
            return Flow::kNormal;
        if (flow != Flow::kNormal)
            return flow;
        Step();
        // With the test at the end, the body has run once before the condition is first evaluated.
        if (!stmt.testFirst && !goOn())
            return Flow::kNormal;
    }
}

} // namespace kx::KxScript::vbs
