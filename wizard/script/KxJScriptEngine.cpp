#include "wizard/script/KxJScriptEngine.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

#include "duktape.h"
#include "wizard/script/KxScriptDispatch.h"
#include "wizard/script/KxScriptHeapLimit.h"
#include "wizard/script/KxScriptValues.h"

// Set by the compiled-in Duktape while a read at a call site (o.m(...))
// runs; the get trap of a Proxy takes it (and so clears it) first thing.
extern "C" duk_bool_t duk_kx_take_call_site(void);

namespace kx::KxScript {

namespace {

// Hidden keys (Duktape's hidden symbols, which scripts cannot spell).
constexpr char kDispatchKey[] = "\xFF" "kxDispatch";
constexpr char kTargetKey[] = "\xFF" "kxTarget";
constexpr char kMemberKey[] = "\xFF" "kxMember";
constexpr char kHandlerKey[] = "kxProxyHandler";
constexpr char kFunctionsKey[] = "kxFunctions";

constexpr DISPID kDispidPropertyPut = -3;
constexpr HRESULT kCannotCreateObject = MakeHResult(0x800A01AD);

// A chunk of added code, kept for the text of an error's line.
struct Chunk {
    std::string source;
    std::string code;
};

// One Duktape heap and what belongs to it. Functions handed out as
// dispatch objects share it: after Reset (alive false) they answer
// DISP_E_BADCALLEE. The heap itself is destroyed only when no call into it
// is on the stack.
struct DukHeap : std::enable_shared_from_this<DukHeap> {
    duk_context* ctx = nullptr;
    bool alive = true;
    int calls = 0;
    CKxObjectModelFactory* factory = nullptr;
    ScriptError error;
    std::vector<Chunk> chunks;
    std::vector<std::string> procedures;
    // The objects wrapped by live Proxies, with a count each: a pointer a
    // script forged into a hidden key is never taken for one.
    std::unordered_map<IDispatch*, int> wrapped;
    std::uint64_t nextFunction = 1;
    // The bytes the heap holds and the most it may.
    std::size_t used = 0;
    std::size_t limit = 0;
    bool limitReached = false;

    ~DukHeap() { Destroy(); }
    void Destroy()
    {
        if (ctx) {
            duk_context* dying = ctx;
            duk_destroy_heap(dying);
            ctx = nullptr;
        }
    }
    // The text of a line of a chunk, for an error.
    std::string LineText(const std::string& source, int line) const
    {
        for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) {
            if (chunk->source != source)
                continue;
            std::size_t at = 0;
            for (int n = 1; n < line && at != std::string::npos; ++n) {
                at = chunk->code.find('\n', at);
                if (at != std::string::npos)
                    ++at;
            }
            if (at == std::string::npos || line < 1)
                return {};
            std::string text = chunk->code.substr(at, chunk->code.find('\n', at) - at);
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            return text;
        }
        return {};
    }
};

DukHeap& HeapOf(duk_context* ctx)
{
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return *static_cast<DukHeap*>(functions.udata);
}

// A call into a heap: keeps the heap and the factory's objects until it
// returns.
class HeapCall {
public:
    explicit HeapCall(std::shared_ptr<DukHeap> heap) : heap_(std::move(heap)), scope_(heap_->factory)
    {
        // A limit reached and handled by an earlier script names no later
        // error.
        if (heap_->calls++ == 0)
            heap_->limitReached = false;
    }
    ~HeapCall()
    {
        if (--heap_->calls == 0 && !heap_->alive)
            heap_->Destroy();
    }
    HeapCall(const HeapCall&) = delete;
    HeapCall& operator=(const HeapCall&) = delete;

private:
    std::shared_ptr<DukHeap> heap_;
    ScriptCallScope scope_;
    ScriptRunScope run_;
};

} // namespace
} // namespace kx::KxScript

// The engine's execution-timeout check: the script ends while it answers
// true.
extern "C" duk_bool_t duk_kx_interrupted(void*)
{
    return kx::KxScript::ScriptInterrupt::Interrupted() ? 1 : 0;
}

namespace kx::KxScript {
namespace {

// The heap's allocation functions: each block carries its size, so that
// the heap's bytes are counted and held under its limit.
struct alignas(std::max_align_t) BlockHead {
    std::size_t size;
};

void FreeBlock(void* udata, void* pointer)
{
    if (!pointer)
        return;
    BlockHead* head = static_cast<BlockHead*>(pointer) - 1;
    static_cast<DukHeap*>(udata)->used -= head->size;
    std::free(head);
}

void* ResizeBlock(void* udata, void* pointer, duk_size_t size)
{
    auto& heap = *static_cast<DukHeap*>(udata);
    if (size == 0) {
        FreeBlock(udata, pointer);
        return nullptr;
    }
    BlockHead* head = pointer ? static_cast<BlockHead*>(pointer) - 1 : nullptr;
    const std::size_t old = head ? head->size : 0;
    if (size > old && heap.used - old + size > heap.limit) {
        heap.limitReached = true;
        return nullptr;
    }
    auto* moved = static_cast<BlockHead*>(std::realloc(head, sizeof(BlockHead) + size));
    if (!moved)
        return nullptr;
    moved->size = size;
    heap.used = heap.used - old + size;
    return moved + 1;
}

void* AllocateBlock(void* udata, duk_size_t size)
{
    return ResizeBlock(udata, nullptr, size);
}

[[noreturn]] void FatalError(void*, const char* message)
{
    // Only reached on a fault of the engine itself: every script call is a
    // protected one.
    std::fprintf(stderr, "JScript engine: %s\n", message ? message : "fatal error");
    std::abort();
}

// ------------------------------------------------------------ functions

constexpr IID kIID_JScriptFunction = MakeGuid("{3F6E2A91-5C0D-4B7E-A8D4-91C2E7B05A63}");

HRESULT VariantFromValue(duk_context* ctx, duk_idx_t index, VARIANT* value);
HRESULT PushVariant(duk_context* ctx, const VARIANT& value);
void ErrorFromTop(duk_context* ctx, ScriptError& error);

// A script function handed to the kernel (an event handler): dispid 0
// calls it. It names the function by an id in the heap's stash.
class JScriptFunction final : public CKxScriptDispatch {
public:
    JScriptFunction(std::shared_ptr<DukHeap> heap, std::uint64_t id)
        : CKxScriptDispatch(kIID_JScriptFunction), heap_(std::move(heap)), id_(id)
    {
    }

    bool BelongsTo(const DukHeap* heap) const { return heap_.get() == heap && heap_->alive; }
    std::uint64_t Id() const { return id_; }

    HRESULT GetIDsOfNames(const IID&, const char* const*, std::uint32_t count, LCID, DISPID* ids) override
    {
        for (std::uint32_t i = 0; ids && i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return heap_->alive ? DISP_E_UNKNOWNNAME : DISP_E_BADCALLEE;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override;

private:
    ~JScriptFunction() override
    {
        if (heap_->alive && heap_->ctx)
            Forget();
    }
    void Forget();

    std::shared_ptr<DukHeap> heap_;
    std::uint64_t id_;
};

void PushFunctionKey(duk_context* ctx, std::uint64_t id)
{
    duk_push_string(ctx, std::to_string(id).c_str());
}

duk_ret_t ForgetFunction(duk_context* ctx, void* udata)
{
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kFunctionsKey);
    PushFunctionKey(ctx, *static_cast<std::uint64_t*>(udata));
    duk_del_prop(ctx, -2);
    return 0;
}

void JScriptFunction::Forget()
{
    std::uint64_t id = id_;
    duk_safe_call(heap_->ctx, ForgetFunction, &id, 0, 1);
    duk_pop(heap_->ctx);
}

// The arguments of a call, in script order, and where the result goes.
struct CallState {
    const VARIANT* arguments = nullptr;
    std::uint32_t count = 0;
    bool reversed = false; // as DISPPARAMS holds them
    VARIANT* result = nullptr;
    HRESULT hr = S_OK;
};

// [function] -> [result]: calls the function on the stack's top with the
// state's arguments.
duk_ret_t CallWithArguments(duk_context* ctx, void* udata)
{
    auto* state = static_cast<CallState*>(udata);
    for (std::uint32_t i = 0; i < state->count; ++i) {
        const VARIANT& argument = state->arguments[state->reversed ? state->count - 1 - i : i];
        state->hr = PushVariant(ctx, argument);
        if (FAILED(state->hr))
            return duk_type_error(ctx, "argument %u cannot be passed to a script", static_cast<unsigned>(i + 1));
    }
    duk_call(ctx, static_cast<duk_idx_t>(state->count));
    if (state->result) {
        VariantInit(state->result);
        // A value a caller cannot take (a plain object) leaves the result
        // empty: the call itself succeeded.
        if (FAILED(VariantFromValue(ctx, -1, state->result)))
            VariantClear(state->result);
    }
    return 1;
}

duk_ret_t PushStoredFunction(duk_context* ctx, void* udata)
{
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kFunctionsKey);
    PushFunctionKey(ctx, *static_cast<std::uint64_t*>(udata));
    duk_get_prop(ctx, -2);
    return 1;
}

HRESULT JScriptFunction::Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* exception, std::uint32_t*)
{
    if (result)
        VariantInit(result);
    if (!heap_->alive || !heap_->ctx)
        return DISP_E_BADCALLEE;
    if (id != 0)
        return DISP_E_MEMBERNOTFOUND;
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
        return DISP_E_MEMBERNOTFOUND;
    HeapCall call(heap_);
    duk_context* ctx = heap_->ctx;
    std::uint64_t key = id_;
    duk_safe_call(ctx, PushStoredFunction, &key, 0, 1);
    CallState state;
    state.arguments = params ? params->rgvarg : nullptr;
    state.count = params && params->rgvarg ? params->cArgs : 0;
    state.reversed = true;
    state.result = result;
    if (duk_safe_call(ctx, CallWithArguments, &state, 1, 1) == DUK_EXEC_SUCCESS) {
        duk_pop(ctx);
        return S_OK;
    }
    ErrorFromTop(ctx, heap_->error);
    duk_pop(ctx);
    if (exception) {
        ClearExcepInfo(*exception);
        exception->scode = heap_->error.number;
        exception->bstrSource = SysAllocString("JScript");
        exception->bstrDescription = SysAllocString(heap_->error.description);
    }
    return DISP_E_EXCEPTION;
}

// --------------------------------------------------------------- values

// The object a Proxy of ours wraps, or null for any other value.
IDispatch* WrappedDispatch(duk_context* ctx, duk_idx_t index)
{
    if (!duk_is_object(ctx, index))
        return nullptr;
    duk_get_prop_string(ctx, index, kDispatchKey);
    auto* object = duk_is_pointer(ctx, -1) ? static_cast<IDispatch*>(duk_get_pointer(ctx, -1)) : nullptr;
    duk_pop(ctx);
    const DukHeap& heap = HeapOf(ctx);
    return object && heap.wrapped.count(object) ? object : nullptr;
}

duk_ret_t FinalizeTarget(duk_context* ctx)
{
    duk_get_prop_string(ctx, 0, kDispatchKey);
    auto* object = duk_is_pointer(ctx, -1) ? static_cast<IDispatch*>(duk_get_pointer(ctx, -1)) : nullptr;
    duk_pop(ctx);
    DukHeap& heap = HeapOf(ctx);
    if (const auto known = object ? heap.wrapped.find(object) : heap.wrapped.end(); known != heap.wrapped.end()) {
        if (--known->second == 0)
            heap.wrapped.erase(known);
        duk_del_prop_string(ctx, 0, kDispatchKey);
        object->Release();
    }
    return 0;
}

// Pushes a Proxy over object (which gains a reference).
void PushProxy(duk_context* ctx, IDispatch* object)
{
    duk_push_object(ctx);
    object->AddRef();
    ++HeapOf(ctx).wrapped[object];
    duk_push_pointer(ctx, object);
    duk_put_prop_string(ctx, -2, kDispatchKey);
    duk_push_c_function(ctx, FinalizeTarget, 1);
    duk_set_finalizer(ctx, -2);
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kHandlerKey);
    duk_remove(ctx, -2);
    duk_push_proxy(ctx, 0);
}

HRESULT VariantFromValue(duk_context* ctx, duk_idx_t index, VARIANT* value)
{
    VariantInit(value);
    switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED:
        return S_OK;
    case DUK_TYPE_NULL:
        value->vt = VT_NULL;
        return S_OK;
    case DUK_TYPE_BOOLEAN:
        value->vt = VT_BOOL;
        value->boolVal = duk_get_boolean(ctx, index) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case DUK_TYPE_NUMBER:
        VariantFromNumber(duk_get_number(ctx, index), value);
        return S_OK;
    case DUK_TYPE_STRING: {
        if (duk_is_symbol(ctx, index))
            return DISP_E_TYPEMISMATCH;
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(std::string_view(text, length));
        return S_OK;
    }
    case DUK_TYPE_OBJECT:
    case DUK_TYPE_LIGHTFUNC: {
        if (IDispatch* object = WrappedDispatch(ctx, index)) {
            object->AddRef();
            value->vt = VT_DISPATCH;
            value->pdispVal = object;
            return S_OK;
        }
        if (!duk_is_callable(ctx, index))
            return DISP_E_TYPEMISMATCH;
        DukHeap& heap = HeapOf(ctx);
        const std::uint64_t id = heap.nextFunction++;
        const duk_idx_t function = duk_normalize_index(ctx, index);
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kFunctionsKey);
        PushFunctionKey(ctx, id);
        duk_dup(ctx, function);
        duk_put_prop(ctx, -3);
        duk_pop_2(ctx);
        auto* handler = new JScriptFunction(heap.shared_from_this(), id);
        handler->AddRef();
        value->vt = VT_DISPATCH;
        value->pdispVal = handler;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}


HRESULT PushVariant(duk_context* ctx, const VARIANT& value)
{
    ScriptValue seen;
    if (const HRESULT hr = ScriptValueOf(value, seen); FAILED(hr))
        return hr;
    switch (seen.kind) {
    case ScriptValue::Kind::Undefined:
        duk_push_undefined(ctx);
        return S_OK;
    case ScriptValue::Kind::Null:
        duk_push_null(ctx);
        return S_OK;
    case ScriptValue::Kind::Number:
        duk_push_number(ctx, seen.number);
        return S_OK;
    case ScriptValue::Kind::Boolean:
        duk_push_boolean(ctx, seen.boolean);
        return S_OK;
    case ScriptValue::Kind::String:
        duk_push_lstring(ctx, seen.text.data(), seen.text.size());
        return S_OK;
    case ScriptValue::Kind::Object:
        break;
    }
    // A function of this heap comes back as itself.
    if (const auto* function = OwnObject<JScriptFunction>(seen.object, kIID_JScriptFunction)) {
        std::uint64_t id = function->Id();
        if (function->BelongsTo(&HeapOf(ctx))) {
            PushStoredFunction(ctx, &id);
            duk_remove(ctx, -2);
            duk_remove(ctx, -2);
            return S_OK;
        }
    }
    PushProxy(ctx, seen.object);
    return S_OK;
}

// ---------------------------------------------------------------- errors

// The line of the innermost script frame (not of a native function) and
// the source it was compiled from.
int CallerLine(duk_context* ctx, std::string& source)
{
    for (duk_int_t level = -1; level > -64; --level) {
        duk_inspect_callstack_entry(ctx, level);
        if (duk_is_undefined(ctx, -1)) {
            duk_pop(ctx);
            break;
        }
        duk_get_prop_string(ctx, -1, "lineNumber");
        const int line = duk_get_int(ctx, -1);
        duk_pop(ctx);
        if (line > 0) {
            duk_get_prop_string(ctx, -1, "function");
            duk_get_prop_string(ctx, -1, "fileName");
            if (duk_is_string(ctx, -1))
                source = duk_get_string(ctx, -1);
            duk_pop_3(ctx);
            return line;
        }
        duk_pop(ctx);
    }
    return 0;
}

// Pushes the Error a failed call of the kernel becomes: `number` the
// signed result code, `description` and `message` its text, and the line
// and source of the script frame that made the call.
void PushFailure(duk_context* ctx, HRESULT hr, const EXCEPINFO* exception)
{
    const std::string description = DescriptionOfResult(hr, exception);
    std::string source;
    const int line = CallerLine(ctx, source);
    duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", description.c_str());
    duk_push_int(ctx, hr);
    duk_put_prop_string(ctx, -2, "number");
    duk_push_string(ctx, description.c_str());
    duk_put_prop_string(ctx, -2, "description");
    const duk_uint_t own = DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE;
    duk_push_string(ctx, "lineNumber");
    duk_push_int(ctx, line);
    duk_def_prop(ctx, -3, own);
    duk_push_string(ctx, "fileName");
    duk_push_string(ctx, source.c_str());
    duk_def_prop(ctx, -3, own);
}

struct ErrorRead {
    ScriptError* error;
    std::string* source;
};

// [error] -> [undefined]: reads what a thrown value says. Protected: a
// thrown object's getters are the script's own and may throw again.
duk_ret_t ReadError(duk_context* ctx, void* udata)
{
    auto* read = static_cast<ErrorRead*>(udata);
    if (!duk_is_object(ctx, -1))
        return 0;
    duk_get_prop_string(ctx, -1, "number");
    if (duk_is_number(ctx, -1))
        read->error->number = static_cast<HRESULT>(duk_get_int(ctx, -1));
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "description");
    if (!duk_is_string(ctx, -1)) {
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "message");
    }
    if (duk_is_string(ctx, -1))
        read->error->description = duk_get_string(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "lineNumber");
    read->error->line = duk_get_int(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "fileName");
    if (duk_is_string(ctx, -1))
        *read->source = duk_get_string(ctx, -1);
    duk_pop(ctx);
    return 0;
}

// What the error on the stack's top says.
void ErrorFromTop(duk_context* ctx, ScriptError& error)
{
    error = ScriptError{};
    error.set = true;
    error.number = E_FAIL;
    std::string source;
    ErrorRead read{&error, &source};
    duk_dup_top(ctx);
    duk_safe_call(ctx, ReadError, &read, 1, 1);
    duk_pop(ctx);
    if (error.description.empty()) {
        // A thrown value other than an Error: its text.
        duk_dup_top(ctx);
        error.description = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
    }
    error.text = HeapOf(ctx).LineText(source, error.line);
    // The engine's own words for these speak of a timeout and a failed
    // allocation.
    DukHeap& heap = HeapOf(ctx);
    if (ScriptInterrupt::Stopping())
        error.description = ScriptInterrupt::kStoppedMessage;
    else if (heap.limitReached)
        error.description = "Out of memory";
    heap.limitReached = false;
}

// ----------------------------------------------------------------- traps

// The object behind a trap's target (argument 0).
IDispatch* TargetObject(duk_context* ctx)
{
    return WrappedDispatch(ctx, 0);
}

// The member name a trap is asked for (argument 1): a string, or a number
// as its text (parts[1]); null for a symbol.
const char* TrapKey(duk_context* ctx)
{
    if (duk_is_number(ctx, 1))
        duk_to_string(ctx, 1);
    return duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1) ? duk_get_string(ctx, 1) : nullptr;
}

// Calls member id of object and pushes its result; false with the failure
// pushed instead.
bool InvokeAndPush(duk_context* ctx, IDispatch* object, DISPID id, std::uint16_t flags, std::vector<VARIANT>& arguments,
                   bool put)
{
    DISPID named = kDispidPropertyPut;
    DISPPARAMS params{arguments.data(), put ? &named : nullptr, static_cast<std::uint32_t>(arguments.size()),
                      put ? 1u : 0u};
    VARIANT result;
    EXCEPINFO exception;
    std::uint32_t argumentError = 0;
    const HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, put ? nullptr : &result, &exception,
                                      &argumentError);
    for (VARIANT& argument : arguments)
        VariantClear(&argument);
    HRESULT pushed = hr;
    if (FAILED(hr))
        PushFailure(ctx, hr, &exception);
    else if (put)
        duk_push_true(ctx);
    else if (pushed = PushVariant(ctx, result); FAILED(pushed))
        PushFailure(ctx, pushed, nullptr);
    ClearExcepInfo(exception);
    VariantClear(&result);
    return SUCCEEDED(pushed);
}

// The id of a member name, or false with the failure pushed.
bool MemberId(duk_context* ctx, IDispatch* object, const char* name, DISPID& id)
{
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
    if (SUCCEEDED(hr))
        return true;
    PushFailure(ctx, hr, nullptr);
    return false;
}

// The bodies push their answer or a failure and tell which; the traps
// throw only after every C++ object of a body is gone (Duktape's throw is a
// long jump).
bool ThunkBody(duk_context* ctx)
{
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kTargetKey);
    IDispatch* object = WrappedDispatch(ctx, -1);
    duk_get_prop_string(ctx, -2, kMemberKey);
    const DISPID id = duk_get_int(ctx, -1);
    duk_pop_3(ctx);
    if (!object) {
        PushFailure(ctx, DISP_E_BADCALLEE, nullptr);
        return false;
    }
    const duk_idx_t count = duk_get_top(ctx);
    std::vector<VARIANT> arguments(static_cast<std::size_t>(count));
    // DISPPARAMS holds the last argument first.
    for (duk_idx_t i = 0; i < count; ++i) {
        if (const HRESULT hr = VariantFromValue(ctx, i, &arguments[count - 1 - i]); FAILED(hr)) {
            for (VARIANT& argument : arguments)
                VariantClear(&argument);
            PushFailure(ctx, hr, nullptr);
            return false;
        }
    }
    return InvokeAndPush(ctx, object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, false);
}

duk_ret_t Thunk(duk_context* ctx)
{
    if (!ThunkBody(ctx))
        return duk_throw(ctx);
    return 1;
}

bool GetBody(duk_context* ctx, bool callSite)
{
    IDispatch* object = TargetObject(ctx);
    const char* name = TrapKey(ctx);
    if (!object || !name) {
        duk_push_undefined(ctx);
        return true;
    }
    DISPID id = 0;
    if (!MemberId(ctx, object, name, id))
        return false;
    if (callSite) {
        // The call's arguments reach the member through this function.
        duk_push_c_function(ctx, Thunk, DUK_VARARGS);
        duk_dup(ctx, 0);
        duk_put_prop_string(ctx, -2, kTargetKey);
        duk_push_int(ctx, id);
        duk_put_prop_string(ctx, -2, kMemberKey);
        return true;
    }
    std::vector<VARIANT> none;
    return InvokeAndPush(ctx, object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, false);
}

duk_ret_t GetTrap(duk_context* ctx)
{
    const bool callSite = duk_kx_take_call_site();
    if (!GetBody(ctx, callSite))
        return duk_throw(ctx);
    return 1;
}

bool SetBody(duk_context* ctx)
{
    IDispatch* object = TargetObject(ctx);
    const char* name = TrapKey(ctx);
    if (!object || !name) {
        duk_push_false(ctx);
        return true;
    }
    DISPID id = 0;
    if (!MemberId(ctx, object, name, id))
        return false;
    std::vector<VARIANT> arguments(1);
    if (const HRESULT hr = VariantFromValue(ctx, 2, &arguments[0]); FAILED(hr)) {
        PushFailure(ctx, hr, nullptr);
        return false;
    }
    return InvokeAndPush(ctx, object, id, DISPATCH_PROPERTYPUT, arguments, true);
}

duk_ret_t SetTrap(duk_context* ctx)
{
    if (!SetBody(ctx))
        return duk_throw(ctx);
    return 1;
}

duk_ret_t HasTrap(duk_context* ctx)
{
    IDispatch* object = TargetObject(ctx);
    DISPID id = 0;
    const char* name = TrapKey(ctx);
    duk_push_boolean(ctx, object && name && SUCCEEDED(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)));
    return 1;
}

// ---------------------------------------------------------------- shims

duk_ret_t ScriptEngineName(duk_context* ctx)
{
    duk_push_string(ctx, "JScript");
    return 1;
}

duk_ret_t ScriptEngineVersion(duk_context* ctx)
{
    duk_push_int(ctx, duk_get_current_magic(ctx));
    return 1;
}

// Scripts create no object from outside the model the kernel gives them.
duk_ret_t CannotCreateObject(duk_context* ctx)
{
    PushFailure(ctx, kCannotCreateObject, nullptr);
    return duk_throw(ctx);
}

duk_ret_t SetUpHeap(duk_context* ctx, void*)
{
    duk_push_global_stash(ctx);
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, kFunctionsKey);
    duk_push_object(ctx);
    duk_push_c_function(ctx, GetTrap, 3);
    duk_put_prop_string(ctx, -2, "get");
    duk_push_c_function(ctx, SetTrap, 4);
    duk_put_prop_string(ctx, -2, "set");
    duk_push_c_function(ctx, HasTrap, 2);
    duk_put_prop_string(ctx, -2, "has");
    duk_put_prop_string(ctx, -2, kHandlerKey);
    duk_pop(ctx);

    duk_push_global_object(ctx);
    // The engine's own object reaches its internals (pointers, buffers,
    // finalizers): scripts get the language alone.
    duk_del_prop_string(ctx, -1, "Duktape");
    duk_push_c_function(ctx, ScriptEngineName, 0);
    duk_put_prop_string(ctx, -2, "ScriptEngine");
    const struct {
        const char* name;
        int value;
    } versions[] = {{"ScriptEngineMajorVersion", 5}, {"ScriptEngineMinorVersion", 8}, {"ScriptEngineBuildVersion", 1}};
    for (const auto& version : versions) {
        duk_push_c_function(ctx, ScriptEngineVersion, 0);
        duk_set_magic(ctx, -1, version.value);
        duk_put_prop_string(ctx, -2, version.name);
    }
    for (const char* name : {"ActiveXObject", "GetObject"}) {
        duk_push_c_function(ctx, CannotCreateObject, DUK_VARARGS);
        duk_put_prop_string(ctx, -2, name);
    }
    duk_pop(ctx);
    return 0;
}

std::shared_ptr<DukHeap> MakeHeap(CKxObjectModelFactory* factory)
{
    auto heap = std::make_shared<DukHeap>();
    heap->factory = factory;
    heap->limit = ScriptHeapLimit();
    heap->ctx = duk_create_heap(AllocateBlock, ResizeBlock, FreeBlock, heap.get(), FatalError);
    if (!heap->ctx)
        return nullptr;
    if (duk_safe_call(heap->ctx, SetUpHeap, nullptr, 0, 1) != DUK_EXEC_SUCCESS)
        return nullptr;
    duk_pop(heap->ctx);
    return heap;
}

// --------------------------------------------------------------- engine

struct NamedItem {
    const char* name;
    IDispatch* object;
};

duk_ret_t AddNamedItemBody(duk_context* ctx, void* udata)
{
    const auto* item = static_cast<const NamedItem*>(udata);
    duk_push_global_object(ctx);
    PushProxy(ctx, item->object);
    duk_put_prop_string(ctx, -2, item->name);
    return 0;
}

struct RunState {
    const char* name;
    CallState call;
};

duk_ret_t RunBody(duk_context* ctx, void* udata)
{
    auto* state = static_cast<RunState*>(udata);
    duk_get_global_string(ctx, state->name);
    return CallWithArguments(ctx, &state->call);
}

class JScriptEngine final : public IScriptEngine {
public:
    explicit JScriptEngine(CKxObjectModelFactory* factory, std::shared_ptr<DukHeap> heap)
        : factory_(factory), heap_(std::move(heap))
    {
    }
    ~JScriptEngine() override { Retire(); }

    const char* Language() const override { return "JScript"; }

    void Reset() override
    {
        Retire();
        heap_ = MakeHeap(factory_);
        if (!heap_)
            heap_ = Unusable();
    }

    bool AddNamedItem(const std::string& name, IDispatch* object) override
    {
        if (!heap_->ctx || !object)
            return false;
        HeapCall call(heap_);
        NamedItem item{name.c_str(), object};
        const bool added = duk_safe_call(heap_->ctx, AddNamedItemBody, &item, 0, 1) == DUK_EXEC_SUCCESS;
        duk_pop(heap_->ctx);
        return added;
    }

    bool AddCode(const std::string& code, const std::string& source) override
    {
        if (!heap_->ctx)
            return Unavailable();
        // The heap may be reset under the call; this one stays until it ends.
        std::shared_ptr<DukHeap> heap = heap_;
        HeapCall call(heap);
        duk_context* ctx = heap->ctx;
        heap->chunks.push_back({source, code});
        duk_push_string(ctx, source.c_str());
        if (duk_pcompile_lstring_filename(ctx, 0, code.data(), code.size()) != 0) {
            ErrorFromTop(ctx, heap->error);
            duk_pop(ctx);
            return false;
        }
        for (std::string& name : DeclaredFunctions(code))
            if (std::find(heap->procedures.begin(), heap->procedures.end(), name) == heap->procedures.end())
                heap->procedures.push_back(std::move(name));
        const bool ran = duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
        if (!ran)
            ErrorFromTop(ctx, heap->error);
        duk_pop(ctx);
        return ran;
    }

    std::vector<std::string> Procedures() const override { return heap_->procedures; }

    bool Run(const std::string& name, const std::vector<VARIANT>& arguments, VARIANT* result) override
    {
        if (result)
            VariantInit(result);
        if (!heap_->ctx ||
            std::find(heap_->procedures.begin(), heap_->procedures.end(), name) == heap_->procedures.end())
            return false;
        std::shared_ptr<DukHeap> heap = heap_;
        HeapCall call(heap);
        RunState state{name.c_str(), {}};
        state.call.arguments = arguments.data();
        state.call.count = static_cast<std::uint32_t>(arguments.size());
        state.call.result = result;
        const bool ran = duk_safe_call(heap->ctx, RunBody, &state, 0, 1) == DUK_EXEC_SUCCESS;
        if (!ran)
            ErrorFromTop(heap->ctx, heap->error);
        duk_pop(heap->ctx);
        return ran;
    }

    const ScriptError& LastError() const override { return heap_->error; }
    void ClearError() override { heap_->error = {}; }

    // A heap that could not be made: every call fails with this error.
    static std::shared_ptr<DukHeap> Unusable()
    {
        auto heap = std::make_shared<DukHeap>();
        heap->error = ScriptError{E_OUTOFMEMORY, "The JScript engine cannot be started", {}, 0, true};
        return heap;
    }

private:
    bool Unavailable()
    {
        heap_->error = Unusable()->error;
        return false;
    }
    void Retire()
    {
        heap_->alive = false;
        if (heap_->calls == 0)
            heap_->Destroy();
    }

    CKxObjectModelFactory* factory_;
    std::shared_ptr<DukHeap> heap_;
};

bool IsNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

std::vector<std::string> DeclaredFunctions(const std::string& code)
{
    std::vector<std::string> names;
    int depth = 0;
    // The last significant character before the current place, for telling
    // a statement's start and a regular expression from a division.
    char last = ';';
    const std::size_t n = code.size();
    for (std::size_t i = 0; i < n;) {
        const char c = code[i];
        if (c == '/' && i + 1 < n && code[i + 1] == '/') {
            i = code.find('\n', i);
            i = i == std::string::npos ? n : i;
        } else if (c == '/' && i + 1 < n && code[i + 1] == '*') {
            i = code.find("*/", i + 2);
            i = i == std::string::npos ? n : i + 2;
        } else if (c == '"' || c == '\'' ||
                   (c == '/' && std::strchr("(,=:[!&|?{};+-*%<>~^", last) != nullptr)) {
            // A string or a regular expression: up to its unescaped end.
            bool inClass = false;
            for (++i; i < n && code[i] != '\n'; ++i) {
                if (code[i] == '\\') {
                    ++i;
                } else if (c == '/' && code[i] == '[') {
                    inClass = true;
                } else if (c == '/' && code[i] == ']') {
                    inClass = false;
                } else if (code[i] == c && !inClass) {
                    ++i;
                    break;
                }
            }
            last = 'x';
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (IsNameCharacter(c)) {
            std::size_t end = i;
            while (end < n && IsNameCharacter(code[end]))
                ++end;
            const bool statementStart = last == ';' || last == '}' || last == '{';
            if (depth == 0 && statementStart && code.compare(i, end - i, "function") == 0) {
                std::size_t at = end;
                while (at < n && std::isspace(static_cast<unsigned char>(code[at])))
                    ++at;
                std::size_t nameEnd = at;
                while (nameEnd < n && IsNameCharacter(code[nameEnd]))
                    ++nameEnd;
                if (nameEnd > at && !std::isdigit(static_cast<unsigned char>(code[at])))
                    names.push_back(code.substr(at, nameEnd - at));
            }
            // A keyword after which an expression starts leaves the regular
            // expression test as after an operator.
            const std::string word = code.substr(i, end - i);
            last = word == "return" || word == "typeof" || word == "case" ? '=' : 'x';
            i = end;
        } else {
            if (c == '{')
                ++depth;
            else if (c == '}' && depth > 0)
                --depth;
            last = c;
            ++i;
        }
    }
    return names;
}

std::unique_ptr<IScriptEngine> MakeJScriptEngine(CKxObjectModelFactory* factory)
{
    std::shared_ptr<DukHeap> heap = MakeHeap(factory);
    return std::make_unique<JScriptEngine>(factory, heap ? heap : JScriptEngine::Unusable());
}

} // namespace kx::KxScript
