/*
 * Carries reads, writes and calls from a wizard page's script to automation objects, and calls
 * from the program back to functions of the page. A message enters through Answer, which checks
 * the load's token; Carry then finds the object by its handle, Decode turns JSON into variants,
 * Invoke makes the call and Encode turns the result into the reply. Objects that go to the page
 * are entered in a handle table, while page functions that come in are wrapped as PageFunction
 * objects, which fire through Impl::Fire. BeginPage and EndPage empty the table and raise the
 * generation, so that handles and functions of an earlier load stop working. BeginPage has to come
 * before InjectedScript and Answer, as both depend on the token it makes.
 */
#include "wizard/html/KxPageBridge.h"

#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "common/Json.h"
#include "wizard/script/KxScriptDispatch.h"
#include "wizard/script/KxScriptEnabler.h"
#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/KxScriptModelBase.h"
#include "wizard/script/KxScriptValues.h"

namespace kx::KxScript {

std::string GuardedPageCall(const std::string& call)
{
    return "(function () {\n"
           "  try { " + call + "; return 'ran'; }\n"
           "  catch (e) {\n"
           "    var where = e && e.line ? ' (line ' + e.line + (e.sourceURL ? ' of ' + e.sourceURL : '') + ')' : '';\n"
           "    return 'failed' + String(e && e.message !== undefined ? e.message : e) + where;\n"
           "  }\n"
           "})()";
}

bool PageCallFailed(const std::string& result, std::string& error)
{
    // Whatever does not begin with "failed" counts as success, an empty text included, and error
    // then keeps its former value.
    if (result.rfind("failed", 0) != 0)
        return false;
    // The 6 is the length of "failed"; it must change together with the word in GuardedPageCall.
    error = result.substr(6);
    return true;
}

// resources/kernel/wizard/PageBridge.js, embedded by the build: a function
// expression of the token and the prompt prefix.
extern const char kPageBridgeScript[];

namespace {

constexpr HRESULT kAccessDenied = MakeHResult(0x80070005);
constexpr DISPID kDispidPropertyPut = -3;
// The mark by which Encode recognizes a PageFunction among the objects it is given.
constexpr IID kIID_PageFunction = MakeGuid("{2E9C4A17-B0D3-4F86-8E52-7A1D3C9F6B04}");

// A message is a few names and values; anything longer or deeper than this
// is no message of the page script.
constexpr JsonLimits kMessageLimits{1u << 20, 8};

// 128 random bits as hex; empty when the system gives no randomness.
std::string NewToken()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may give fewer bytes than asked for or be interrupted by a signal, so the loop
        // goes on from got and gives up only on another error.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    // The fallback fills the whole buffer anew, so bytes already won from getrandom are
    // overwritten and the count starts again.
    if (got < sizeof bytes) {
        std::FILE* random = std::fopen("/dev/urandom", "rb");
        got = random ? std::fread(bytes, 1, sizeof bytes, random) : 0;
        if (random)
            std::fclose(random);
        if (got < sizeof bytes)
            return {};
    }
    std::string token;
    // Two digits and the terminating null; byte 10 becomes "0a", so 16 bytes always give 32
    // characters.
    char hex[3];
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    return token;
}

// Compares without stopping at the first difference: the time of a refusal
// tells nothing of the token.
bool SameToken(const std::string& a, const std::string& b)
{
    // Leaving early here reveals only the length, which is 32 for each token NewToken makes.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// A whole number 0 .. 2^53 in a message; false for anything else.
bool WholeNumber(const JsonValue* value, std::int64_t& number)
{
    // Null is allowed, so that the result of Find can be passed in unchecked.
    if (!value || !value->IsNumber())
        return false;
    const double d = value->GetNumber();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Up to
    // 2^53 a double holds each whole number exactly, so the cast below loses nothing.
    if (!(d >= 0 && d <= 9007199254740992.0) || std::trunc(d) != d)
        return false;
    number = static_cast<std::int64_t>(d);
    return true;
}

// Wraps what plain JSON cannot express in an object of one member, such as {"object": 3} or
// {"number": "NaN"}. Decode relies on there being exactly one member.
JsonValue Tagged(const char* tag, JsonValue value)
{
    return JsonValue::Object({{tag, std::move(value)}});
}

JsonValue Failure(HRESULT hr, const std::string& description)
{
    // The cast to a signed 32-bit number gives the page the usual negative form: 0x80070005 is
    // sent as -2147024891.
    return JsonValue::Object({{"ok", JsonValue::Boolean(false)},
                              {"number", JsonValue::Number(static_cast<std::int32_t>(hr))},
                              {"description", JsonValue::String(description)}});
}

JsonValue Failure(HRESULT hr)
{
    return Failure(hr, DescriptionOfResult(hr, nullptr));
}

JsonValue Success()
{
    return JsonValue::Object({{"ok", JsonValue::Boolean(true)}});
}

// A reply without "ok" counts as failed.
bool Succeeded(const JsonValue& reply)
{
    const JsonValue* ok = reply.Find("ok");
    return ok && ok->GetBoolean();
}

// The variants of one call, cleared at its end.
struct Variants {
    // In DISPPARAMS order, the last argument first. The variants own their strings and object
    // references, so early returns release them as well.
    std::vector<VARIANT> items;
    ~Variants()
    {
        for (VARIANT& item : items)
            VariantClear(&item);
    }
};

// The bridge as its page functions see it.
class PageSide {
public:
    // Which page load is on display.
    virtual std::uint64_t Generation() const = 0;
    // Fires the page's function number with the arguments.
    virtual HRESULT Fire(std::int64_t number, const DISPPARAMS* params, EXCEPINFO* exception) = 0;

protected:
    // Protected and not virtual: nobody can delete the bridge through this interface.
    ~PageSide() = default;
};

// What page functions and posted firings reach the bridge through: cleared
// when the bridge goes.
struct BridgeLink {
    // Users share the link and not the bridge, so they may outlive it; they must test this for
    // null at each use.
    PageSide* side = nullptr;
};

} // namespace

struct CKxPageBridge::Impl final : PageSide {
    Impl(IDispatch* rootObject, IPageScriptRunner& pageRunner)
        : root(rootObject), runner(pageRunner), link(std::make_shared<BridgeLink>())
    {
        link->side = this;
        if (root)
            root->AddRef();
    }

    std::uint64_t Generation() const override { return generation; }
    HRESULT Fire(std::int64_t number, const DISPPARAMS* params, EXCEPINFO* exception) override;

    // One entry of the table. It holds one reference to the object however often the object was
    // handed out; uses counts the times, and each "release" message takes one off.
    struct Handle {
        IDispatch* object;
        std::uint64_t uses;
    };

    void DropPage();
    IDispatch* Lookup(std::int64_t id) const;
    std::int64_t HandOut(IDispatch* object);
    HRESULT Encode(const VARIANT& value, JsonValue& out);
    HRESULT Decode(const JsonValue& value, VARIANT& out);
    JsonValue Carry(const JsonValue& message);
    JsonValue Get(IDispatch* object, const std::string& name);
    JsonValue Invoke(IDispatch* object, const std::string& name, std::uint16_t flags, Variants& arguments);

    IDispatch* root;
    IPageScriptRunner& runner;
    std::shared_ptr<BridgeLink> link;
    // Empty means that the page has no bridge: no script is injected and Answer refuses each
    // message.
    std::string token;
    // Which page load the handles and functions belong to.
    std::uint64_t generation = 0;
    // A depth and not a flag, since answers can nest; Fire may run page code directly only at 0.
    int answering = 0;
    std::map<std::int64_t, Handle> handles;
    // The way back from object to handle number. It must hold the same entries as handles, or an
    // object would get a second number or a number without an entry.
    std::unordered_map<IDispatch*, std::int64_t> ids;
    // Starts at 1 because handle 0 stands for the root, which is never in the table.
    std::int64_t nextId = 1;
};

namespace {

// A function of the page handed to the program (an event handler): calling
// its default member fires it in the page, as long as that page is on
// display.
class PageFunction final : public CKxScriptDispatch {
public:
    PageFunction(std::shared_ptr<BridgeLink> link, std::uint64_t generation, std::int64_t number)
        : CKxScriptDispatch(kIID_PageFunction), link_(std::move(link)), generation_(generation), number_(number)
    {
    }

    // The page's number of the function when it belongs to the page on
    // display of this bridge, else 0.
    std::int64_t NumberFor(const BridgeLink* link, std::uint64_t generation) const
    {
        return link_.get() == link && generation_ == generation ? number_ : 0;
    }

    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override;

    // A page function has no named members; it can be reached only through its default member.
    HRESULT GetIDsOfNames(const IID&, const char* const*, std::uint32_t count, LCID, DISPID* ids) override
    {
        for (std::uint32_t i = 0; ids && i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

private:
    ~PageFunction() override = default;

    std::shared_ptr<BridgeLink> link_;
    std::uint64_t generation_;
    std::int64_t number_;
};

HRESULT PageFunction::Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* exception, std::uint32_t*)
{
    // Set before the checks, so the caller finds an empty variant on failure too. It stays empty
    // on success: what the page's function returns is not passed on.
    if (result)
        VariantInit(result);
    PageSide* side = link_->side;
    // The null test has to come first. A function kept from an earlier page load fails here, which
    // matters because its number may mean another function in the present page.
    if (!side || side->Generation() != generation_)
        return DISP_E_BADCALLEE;
    // Id 0 is the default member. A property read is accepted as well as a method call, because
    // callers often combine both flags for a default member.
    if (id != 0 || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
        return DISP_E_MEMBERNOTFOUND;
    return side->Fire(number_, params, exception);
}

} // namespace

// Turns the arguments into a JSON list and calls the page's dispatcher with the function's number.
// Outside an answer the script runs at once and a throw comes back as DISP_E_EXCEPTION; during an
// answer it is posted and S_OK says only that it was queued.
HRESULT CKxPageBridge::Impl::Fire(std::int64_t number, const DISPPARAMS* params, EXCEPINFO* exception)
{
    JsonValue arguments = JsonValue::Array();
    const std::uint32_t count = params && params->rgvarg ? params->cArgs : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        JsonValue argument;
        // DISPPARAMS holds the last argument first, so with three arguments index 2 is read first
        // and the page gets them in written order.
        if (const HRESULT hr = Encode(params->rgvarg[count - 1 - i], argument); FAILED(hr))
            return hr;
        arguments.Add(std::move(argument));
    }
    std::string script = GuardedPageCall("window.kxPageBridgeFire(" +
                                         WriteJson(JsonValue::Number(static_cast<double>(number))) + "," +
                                         WriteJson(arguments) + ")");
    if (answering == 0) {
        // A handler that throws fails the event, which then goes no further.
        std::string error;
        if (!PageCallFailed(runner.RunScript(script), error))
            return S_OK;
        if (exception) {
            // Whatever the caller's record held is cleared before the page's error text is put in;
            // the caller then owns that string.
            ClearExcepInfo(*exception);
            exception->scode = E_FAIL;
            exception->bstrDescription = SysAllocString(error);
        }
        return DISP_E_EXCEPTION;
    }
    // The page waits for the answer being made; a script run now would wait
    // for the page, for ever. It runs once the answer has gone out, if the
    // page is still the one on display; the event has gone on by then, so a
    // failure can only be shown.
    runner.Post([link = link, generation = generation, script = std::move(script)] {
        std::string error;
        if (auto* live = static_cast<Impl*>(link->side); live && live->generation == generation &&
                                                         PageCallFailed(live->runner.RunScript(script), error))
            ShowScriptError(error);
    });
    return S_OK;
}

// ------------------------------------------------------------------ table

void CKxPageBridge::Impl::DropPage()
{
    // Raised before anything is released, so that a page function called during the releases
    // already counts as belonging to an old page.
    ++generation;
    std::map<std::int64_t, Handle> old;
    old.swap(handles);
    ids.clear();
    nextId = 1;
    // Released after the table is empty: a last release may reach back.
    for (auto& [id, entry] : old)
        entry.object->Release();
}

// Adds no reference. Callers that run foreign code with the object must take their own, since that
// code may empty the table. Null means an unknown number, or 0 when the bridge has no root.
IDispatch* CKxPageBridge::Impl::Lookup(std::int64_t id) const
{
    if (id == 0)
        return root;
    const auto found = handles.find(id);
    return found == handles.end() ? nullptr : found->second.object;
}

std::int64_t CKxPageBridge::Impl::HandOut(IDispatch* object)
{
    // The root is held for the bridge's whole life, so it is not counted, and Carry ignores a
    // release of handle 0.
    if (object == root)
        return 0;
    // An object handed out twice keeps its number, which lets the page recognize it. Its uses are
    // then 2, and it takes two release messages to drop the entry.
    if (const auto known = ids.find(object); known != ids.end()) {
        ++handles[known->second].uses;
        return known->second;
    }
    const std::int64_t id = nextId++;
    object->AddRef();
    handles[id] = Handle{object, 1};
    ids[object] = id;
    return id;
}

// --------------------------------------------------------------- values

HRESULT CKxPageBridge::Impl::Encode(const VARIANT& value, JsonValue& out)
{
    // Sorts the variant into the kinds a script knows. What ScriptValueOf cannot place fails here,
    // before anything is entered in the table.
    ScriptValue seen;
    if (const HRESULT hr = ScriptValueOf(value, seen); FAILED(hr))
        return hr;
    switch (seen.kind) {
    case ScriptValue::Kind::Undefined:
        out = Tagged("undefined", JsonValue::Boolean(true));
        return S_OK;
    case ScriptValue::Kind::Null:
        out = JsonValue();
        return S_OK;
    case ScriptValue::Kind::Boolean:
        out = JsonValue::Boolean(seen.boolean);
        return S_OK;
    case ScriptValue::Kind::String:
        out = JsonValue::String(std::string(seen.text));
        return S_OK;
    case ScriptValue::Kind::Number:
        // JSON holds finite numbers only, and its readers drop the sign of
        // a zero.
        if (std::isnan(seen.number))
            out = Tagged("number", JsonValue::String("NaN"));
        else if (std::isinf(seen.number))
            out = Tagged("number", JsonValue::String(seen.number > 0 ? "Infinity" : "-Infinity"));
        else if (seen.number == 0 && std::signbit(seen.number))
            out = Tagged("number", JsonValue::String("-0"));
        else
            out = JsonValue::Number(seen.number);
        return S_OK;
    case ScriptValue::Kind::Object:
        break;
    }
    // A function of the page on display comes back as itself.
    if (const auto* function = OwnObject<PageFunction>(seen.object, kIID_PageFunction))
        if (const std::int64_t number = function->NumberFor(link.get(), generation); number != 0) {
            out = Tagged("function", JsonValue::Number(static_cast<double>(number)));
            return S_OK;
        }
    // A page function of an earlier load also ends up here and travels as an ordinary object. Each
    // pass through this line adds one use that the page has to release.
    out = Tagged("object", JsonValue::Number(static_cast<double>(HandOut(seen.object))));
    return S_OK;
}

// The reverse of Encode. out is initialized first, so it can be cleared after a failure as well;
// on success it owns its string or object reference.
HRESULT CKxPageBridge::Impl::Decode(const JsonValue& value, VARIANT& out)
{
    VariantInit(&out);
    switch (value.GetType()) {
    case JsonValue::Type::Null:
        out.vt = VT_NULL;
        return S_OK;
    case JsonValue::Type::Boolean:
        out.vt = VT_BOOL;
        out.boolVal = value.GetBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case JsonValue::Type::Number:
        VariantFromNumber(value.GetNumber(), &out);
        return S_OK;
    case JsonValue::Type::String:
        out.vt = VT_BSTR;
        out.bstrVal = SysAllocString(value.GetString());
        return S_OK;
    case JsonValue::Type::Array:
        // Lists are accepted only as the "args" of a call, not as a value.
        return DISP_E_TYPEMISMATCH;
    case JsonValue::Type::Object:
        break;
    }
    if (value.GetMembers().size() != 1)
        return DISP_E_TYPEMISMATCH;
    const auto& [tag, inner] = value.GetMembers().front();
    std::int64_t number = 0;
    if (tag == "object" && WholeNumber(&inner, number)) {
        IDispatch* object = Lookup(number);
        if (!object)
            return DISP_E_BADCALLEE;
        // This reference belongs to out and is given back by VariantClear; the table keeps its
        // own, so a release of the handle during the call does no harm to the argument.
        object->AddRef();
        out.vt = VT_DISPATCH;
        out.pdispVal = object;
        return S_OK;
    }
    // Number 0 is refused because NumberFor uses it for "not of this page". Each decoding makes a
    // new object, so the same page function passed twice arrives as two objects.
    if (tag == "function" && WholeNumber(&inner, number) && number > 0) {
        auto* function = new PageFunction(link, generation, number);
        function->AddRef();
        out.vt = VT_DISPATCH;
        out.pdispVal = function;
        return S_OK;
    }
    // The variant is still empty from VariantInit, and that is how undefined is represented.
    if (tag == "undefined" && inner.IsBoolean() && inner.GetBoolean())
        return S_OK;
    if (tag == "number" && inner.IsString()) {
        const std::string& text = inner.GetString();
        double special = 0;
        if (text == "NaN")
            special = std::nan("");
        else if (text == "Infinity" || text == "-Infinity")
            special = text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        else if (text == "-0")
            special = -0.0;
        else
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_R8;
        out.dblVal = special;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// ------------------------------------------------------------- messages

JsonValue CKxPageBridge::Impl::Invoke(IDispatch* object, const std::string& name, std::uint16_t flags,
                                      Variants& arguments)
{
    const char* names[] = {name.c_str()};
    DISPID id = 0;
    // The name is looked up anew for each message; the page never holds member ids.
    if (const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id); FAILED(hr))
        return Failure(hr);
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPID named = kDispidPropertyPut;
    // Automation requires the value of a property put to be a named argument with the id -3;
    // without it many objects would refuse the put.
    DISPPARAMS params{arguments.items.data(), put ? &named : nullptr,
                      static_cast<std::uint32_t>(arguments.items.size()), put ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception;
    ClearExcepInfo(exception);
    std::uint32_t argumentError = 0;
    HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, put ? nullptr : &result, &exception, &argumentError);
    JsonValue reply = Success();
    if (SUCCEEDED(hr) && !put) {
        JsonValue value;
        // The call itself may succeed and its result still have no form for the page; hr then
        // carries that failure, and the reply is replaced below.
        hr = Encode(result, value);
        reply.Add("value", std::move(value));
    }
    // Only after Encode: an object in the result has its table reference by now, so clearing the
    // variant does not end it.
    VariantClear(&result);
    if (FAILED(hr))
        reply = Failure(hr, DescriptionOfResult(hr, &exception));
    // The record's strings are freed only once DescriptionOfResult has read them.
    ClearExcepInfo(exception);
    return reply;
}

JsonValue CKxPageBridge::Impl::Get(IDispatch* object, const std::string& name)
{
    const char* names[] = {name.c_str()};
    DISPID id = 0;
    if (const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id); FAILED(hr))
        return Failure(hr);
    // Objects outside the model (the kernel's library objects) have methods
    // only.
    const SCRIPTMEMBER* record = CKxScriptModelBase::FindMember(object, name.c_str());
    const PageMemberKind kind = record ? PageMemberKindOf(*record) : PageMemberKind::Method;
    // A method is only reported and not run: reading wizard.next, say, must not move the wizard.
    if (kind == PageMemberKind::Method)
        return Success().Add("kind", JsonValue::String("method"));
    Variants none;
    // The value is read at once and sent along with its kind, which spares the page a second
    // message.
    JsonValue reply = Invoke(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none);
    if (Succeeded(reply))
        reply.Add("kind", JsonValue::String(kind == PageMemberKind::Value ? "value" : "object"));
    return reply;
}

// Carries out one message whose token Answer has checked.
// {"op":"call","handle":3,"name":"add","args":[1,2]} calls add on object 3 with the variants 2, 1.
// The operation and handle are checked before the name, because a release needs no name.
JsonValue CKxPageBridge::Impl::Carry(const JsonValue& message)
{
    const JsonValue* op = message.Find("op");
    const JsonValue* name = message.Find("name");
    std::int64_t handle = 0;
    if (!op || !op->IsString() || !WholeNumber(message.Find("handle"), handle))
        return Failure(E_INVALIDARG, "The bridge message lacks its operation or handle");
    const std::string& what = op->GetString();
    IDispatch* object = Lookup(handle);
    if (!object)
        return Failure(DISP_E_BADCALLEE);
    if (what == "release") {
        if (handle != 0) {
            const auto entry = handles.find(handle);
            // uses is at least 1 while an entry exists, so the count cannot pass below zero; a
            // release too many finds no entry and fails at the Lookup above.
            if (--entry->second.uses == 0) {
                // Both tables forget the object before its release, which may be the last one and
                // run code that comes back to the bridge.
                ids.erase(object);
                handles.erase(entry);
                object->Release();
            }
        }
        return Success();
    }
    // The name goes on as a C string, which ends at its first null character: "ab", a null and
    // "cd" would silently reach the member "ab".
    if (!name || !name->IsString() || name->GetString().empty() ||
        name->GetString().find('\0') != std::string::npos)
        return Failure(E_INVALIDARG, "The bridge message lacks a member name");
    const std::string& member = name->GetString();
    // Held for the call: a page load that begins inside it empties the
    // table.
    struct Held {
        IDispatch* object;
        explicit Held(IDispatch* o) : object(o) { object->AddRef(); }
        ~Held() { object->Release(); }
    } held(object);
    if (what == "get")
        return Get(object, member);
    if (what == "has") {
        const char* names[] = {member.c_str()};
        DISPID id = 0;
        return Success().Add("value", JsonValue::Boolean(SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))));
    }
    // Declared after held, so the arguments are cleared before the object's reference is given
    // back.
    Variants arguments;
    if (what == "set") {
        const JsonValue* value = message.Find("value");
        if (!value)
            return Failure(E_INVALIDARG, "The bridge message lacks the value to set");
        arguments.items.resize(1);
        if (const HRESULT hr = Decode(*value, arguments.items[0]); FAILED(hr))
            return Failure(hr);
        return Invoke(object, member, DISPATCH_PROPERTYPUT, arguments);
    }
    if (what == "call") {
        const JsonValue* args = message.Find("args");
        if (args && !args->IsArray())
            return Failure(E_INVALIDARG, "The bridge message's arguments are not a list");
        const std::size_t count = args ? args->Items().size() : 0;
        // New elements are zeroed, which is an empty variant, so a Decode that fails halfway
        // leaves nothing undefined for the destructor to clear.
        arguments.items.resize(count);
        // DISPPARAMS holds the last argument first.
        for (std::size_t i = 0; i < count; ++i)
            if (const HRESULT hr = Decode(args->Items()[i], arguments.items[count - 1 - i]); FAILED(hr))
                return Failure(hr);
        return Invoke(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments);
    }
    return Failure(E_INVALIDARG, "The bridge message's operation is unknown");
}

// --------------------------------------------------------------- bridge

CKxPageBridge::CKxPageBridge(IDispatch* root, IPageScriptRunner& runner)
    : impl_(std::make_unique<Impl>(root, runner))
{
}

// The link is cut before the table is released: a page function called by one of those releases
// finds no bridge and fails instead of reaching a half-destroyed one.
CKxPageBridge::~CKxPageBridge()
{
    impl_->link->side = nullptr;
    impl_->DropPage();
    if (impl_->root)
        impl_->root->Release();
}

void CKxPageBridge::BeginPage()
{
    impl_->DropPage();
    // Without randomness the token is empty, and the page then has no bridge, just as after
    // EndPage.
    impl_->token = NewToken();
}

void CKxPageBridge::EndPage()
{
    impl_->DropPage();
    impl_->token.clear();
}

std::string CKxPageBridge::InjectedScript() const
{
    if (impl_->token.empty())
        return {};
    // The embedded script is a function expression, so adding the arguments in parentheses calls
    // it. WriteJson quotes both texts, which also escapes the control character in the prefix.
    return std::string(kPageBridgeScript) + "(" + WriteJson(JsonValue::String(impl_->token)) + "," +
           WriteJson(JsonValue::String(std::string(kPageBridgePrefix))) + ");\n";
}

std::string CKxPageBridge::Answer(std::string_view message)
{
    // Counts the depth up and, on each way out, down again, so an exception cannot leave Fire
    // posting for ever.
    struct Answering {
        int& depth;
        explicit Answering(int& d) : depth(++d) {}
        ~Answering() { --depth; }
    } answering(impl_->answering);
    // The model's objects stay while the call runs, whatever it brings
    // about (a shutdown of the model waits for its end).
    const CKxScriptModelBase* model = OwnObject<CKxScriptModelBase>(impl_->root, kIID_ScriptModelObject);
    ScriptCallScope scope(model ? &model->GetFactory() : nullptr);
    JsonValue reply;
    try {
        std::string error;
        const std::optional<JsonValue> parsed = ParseJson(message, error, kMessageLimits);
        const JsonValue* token = parsed ? parsed->Find("token") : nullptr;
        // The empty token is tested on its own, since a message with an empty token would
        // otherwise equal it after EndPage. The token is checked before the root and the
        // operation, so a refused message learns nothing of either and changes nothing.
        if (!parsed)
            reply = Failure(E_INVALIDARG, "The bridge message is not valid JSON, " + error);
        else if (impl_->token.empty() || !token || !token->IsString() || !SameToken(token->GetString(), impl_->token))
            reply = Failure(kAccessDenied, "The bridge refused a message not made by this page's bridge");
        else if (!impl_->root)
            reply = Failure(DISP_E_BADCALLEE);
        else
            reply = impl_->Carry(*parsed);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failure reply, so the page, which is waiting
        // in its prompt, still gets an answer.
        reply = Failure(E_OUTOFMEMORY);
    }
    return WriteJson(reply);
}

bool CKxPageBridge::IsAnswering() const
{
    return impl_->answering > 0;
}

} // namespace kx::KxScript
