#include "wizard/script/vbs/VbsObjects.h"

#include <regex>
#include <vector>

#include "wizard/script/vbs/VbsInterpreter.h"
#include "wizard/script/vbs/VbsSyntax.h"

namespace kx::KxScript::vbs {

namespace {

// Texts as code points for the matcher, so that a pattern's quantifier
// applies to a whole character, and back.
std::wstring Wide(const std::string& text)
{
    const std::u16string units = ToUtf16(text);
    std::wstring wide;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        wide.push_back(static_cast<wchar_t>(code));
    }
    return wide;
}

std::string Narrow(const std::wstring& wide)
{
    std::u16string units;
    for (const wchar_t c : wide) {
        const auto code = static_cast<char32_t>(c);
        if (code >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return FromUtf16(units);
}

// An object with a fixed list of members: dispatch id n is the n-th name,
// 0 the default member (none when DefaultId is 0).
class MemberObject : public ScriptObject {
public:
    HRESULT GetIDsOfNames(const IID&, const char* const* names, std::uint32_t count, LCID, DISPID* ids) override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        const std::string lower = LowerName(names[0]);
        const auto& known = Names();
        for (std::size_t i = 0; i < known.size(); ++i) {
            if (lower == known[i]) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override
    {
        if (result)
            VariantInit(result);
        if (id == 0)
            id = DefaultId();
        if (id < 1 || static_cast<std::size_t>(id) > Names().size())
            return DISP_E_MEMBERNOTFOUND;
        const std::uint32_t count = params && params->rgvarg ? params->cArgs : 0;
        try {
            if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                if (count != 1)
                    return DISP_E_BADPARAMCOUNT;
                return Put(id, FromVariant(params->rgvarg[0])) ? S_OK : DISP_E_MEMBERNOTFOUND;
            }
            std::vector<Value> args;
            for (std::uint32_t i = count; i > 0; --i)
                args.push_back(FromVariant(params->rgvarg[i - 1]));
            const Value value = Get(id, args);
            if (result)
                ToVariant(value, *result);
            return S_OK;
        } catch (const ScriptFault& fault) {
            if (exception) {
                ClearExcepInfo(*exception);
                exception->scode = ResultOfNumber(fault.number);
                exception->bstrDescription = SysAllocString(fault.description);
            }
            return DISP_E_EXCEPTION;
        }
    }

protected:
    virtual const std::vector<const char*>& Names() const = 0;
    virtual DISPID DefaultId() const { return 0; }
    // A call or read of member id; 450 for a wrong count of arguments.
    virtual Value Get(DISPID id, const std::vector<Value>& args) = 0;
    // A write of member id; false when it cannot be written.
    virtual bool Put(DISPID, const Value&) { return false; }

    static void Count(const std::vector<Value>& args, std::size_t count)
    {
        if (args.size() != count)
            Raise(kErrArgumentCount);
    }
};

// SubMatches and Matches: Count and Item, Item the default.
class ListObject : public MemberObject {
public:
    ListObject(std::string name, std::vector<Value> items) : name_(std::move(name)), items_(std::move(items)) {}

    std::string TypeName() const override { return name_; }
    bool Items(std::vector<Value>& items) const override
    {
        items = items_;
        return true;
    }
    Value Item(const Value& at) const
    {
        const std::int32_t index = ToLong(at);
        if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
            Raise(kErrInvalidCall);
        return items_[static_cast<std::size_t>(index)];
    }

protected:
    const std::vector<const char*>& Names() const override
    {
        static const std::vector<const char*> names = {"count", "item"};
        return names;
    }
    DISPID DefaultId() const override { return 2; }
    Value Get(DISPID id, const std::vector<Value>& args) override
    {
        if (id == 1) {
            Count(args, 0);
            return Value::Long(static_cast<std::int32_t>(items_.size()));
        }
        Count(args, 1);
        return Item(args[0]);
    }

private:
    ~ListObject() override = default;

    std::string name_;
    std::vector<Value> items_;
};

class MatchObject final : public MemberObject {
public:
    MatchObject(std::string value, std::int32_t firstIndex, std::vector<Value> subMatches)
        : value_(std::move(value)), firstIndex_(firstIndex), subMatches_(std::move(subMatches))
    {
    }
    std::string TypeName() const override { return "IMatch2"; }

protected:
    const std::vector<const char*>& Names() const override
    {
        static const std::vector<const char*> names = {"value", "firstindex", "length", "submatches"};
        return names;
    }
    DISPID DefaultId() const override { return 1; }
    Value Get(DISPID id, const std::vector<Value>& args) override
    {
        if (id == 4) {
            // SubMatches(i): the list's item at once.
            const DispatchRef list(new ListObject("ISubMatches", subMatches_));
            if (args.size() == 1)
                return static_cast<ListObject*>(list.get())->Item(args[0]);
            Count(args, 0);
            return Value::Object(list.get());
        }
        Count(args, 0);
        switch (id) {
        case 1:
            return Value::String(value_);
        case 2:
            return Value::Long(firstIndex_);
        default:
            return Value::Long(static_cast<std::int32_t>(ToUtf16(value_).size()));
        }
    }

private:
    ~MatchObject() override = default;

    std::string value_;
    std::int32_t firstIndex_;
    std::vector<Value> subMatches_;
};

class RegExpObject final : public MemberObject {
public:
    std::string TypeName() const override { return "IRegExp2"; }

protected:
    enum Member { kPattern = 1, kIgnoreCase, kGlobal, kMultiline, kTest, kReplace, kExecute };
    const std::vector<const char*>& Names() const override
    {
        static const std::vector<const char*> names = {"pattern", "ignorecase", "global",  "multiline",
                                                       "test",    "replace",    "execute"};
        return names;
    }
    Value Get(DISPID id, const std::vector<Value>& args) override
    {
        switch (id) {
        case kPattern:
            Count(args, 0);
            return Value::String(pattern_);
        case kIgnoreCase:
        case kGlobal:
        case kMultiline:
            Count(args, 0);
            return Value::Bool(id == kIgnoreCase ? ignoreCase_ : id == kGlobal ? global_ : multiline_);
        case kTest: {
            Count(args, 1);
            const std::wstring subject = Subject(args[0]);
            return Value::Bool(std::regex_search(subject, Compiled()));
        }
        case kReplace: {
            Count(args, 2);
            const std::wstring subject = Subject(args[0]);
            const std::wstring with = Wide(ToString(args[1]));
            const auto format = global_ ? std::regex_constants::format_default : std::regex_constants::format_first_only;
            return Value::String(Narrow(std::regex_replace(subject, Compiled(), with, format)));
        }
        default:
            Count(args, 1);
            return Execute(Subject(args[0]));
        }
    }
    bool Put(DISPID id, const Value& value) override
    {
        if (id == kPattern) {
            pattern_ = ToString(value);
            if (pattern_.size() > kMaxRegExpPattern)
                Raise(kErrRegExpSyntax);
            return true;
        }
        if (id != kIgnoreCase && id != kGlobal && id != kMultiline)
            return false;
        (id == kIgnoreCase ? ignoreCase_ : id == kGlobal ? global_ : multiline_) = ToBool(value);
        return true;
    }

private:
    ~RegExpObject() override = default;

    static std::wstring Subject(const Value& value)
    {
        std::wstring subject = Wide(ToString(value));
        if (subject.size() > kMaxRegExpSubject)
            Raise(kErrInvalidCall);
        return subject;
    }

    std::wregex Compiled() const
    {
        auto flags = std::regex::ECMAScript;
        if (ignoreCase_)
            flags |= std::regex::icase;
        if (multiline_)
            flags |= std::regex::multiline;
        try {
            return std::wregex(Wide(pattern_), flags);
        } catch (const std::regex_error&) {
            Raise(kErrRegExpSyntax);
        }
    }

    Value Execute(const std::wstring& subject) const
    {
        const std::wregex expression = Compiled();
        std::vector<Value> matches;
        for (auto it = std::wsregex_iterator(subject.begin(), subject.end(), expression);
             it != std::wsregex_iterator(); ++it) {
            const std::wsmatch& match = *it;
            std::vector<Value> groups;
            for (std::size_t g = 1; g < match.size(); ++g)
                groups.push_back(match[g].matched ? Value::String(Narrow(match[g].str())) : Value());
            // Positions count UTF-16 units, as the language's texts do.
            const auto first = static_cast<std::int32_t>(
                ToUtf16(Narrow(subject.substr(0, static_cast<std::size_t>(match.position(0))))).size());
            matches.push_back(
                Value::Object(DispatchRef(new MatchObject(Narrow(match.str(0)), first, std::move(groups))).get()));
            if (!global_)
                break;
        }
        return Value::Object(DispatchRef(new ListObject("IMatchCollection2", std::move(matches))).get());
    }

    std::string pattern_;
    bool ignoreCase_ = false;
    bool global_ = false;
    bool multiline_ = false;
};

} // namespace

bool NewBuiltinObject(const std::string& lower, Value& made)
{
    if (lower != "regexp")
        return false;
    made = Value::Object(DispatchRef(new RegExpObject).get());
    return true;
}

} // namespace kx::KxScript::vbs
