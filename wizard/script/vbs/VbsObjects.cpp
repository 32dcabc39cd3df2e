/*
 * Gives scripts a regular expression object and the collections and matches its searches return.
 * NewBuiltinObject makes the expression; from then on a script reaches it by name through
 * GetIDsOfNames, which turns the name into a number, and Invoke, which hands that number to the
 * class's Get or Put. Writes to the pattern or a flag drop the compiled program, and the next
 * search builds it again. Execute collects its results into new objects that hold copies, so later
 * writes to the expression leave them as they are.
 */
#include "wizard/script/vbs/VbsObjects.h"

#include <memory>
#include <vector>

#include "wizard/script/vbs/VbsInterpreter.h"
#include "wizard/script/vbs/VbsRegExp.h"
#include "wizard/script/vbs/VbsSyntax.h"

namespace kx::KxScript::vbs {

namespace {

// An object with a fixed list of members: dispatch id n is the n-th name,
// 0 the default member (none when DefaultId is 0).
class MemberObject : public ScriptObject {
public:
    HRESULT GetIDsOfNames(const IID&, const char* const* names, std::uint32_t count, LCID, DISPID* ids) override
    {
        // Ids start at 1 because 0 is kept for the default member, which Invoke replaces by
        // DefaultId.
        return IdOfMemberName(Names(), 1, names, count, ids);
    }

    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override
    {
        // Done before any early return, so a caller that gets an error code still finds an empty
        // result.
        if (result)
            VariantInit(result);
        if (id == 0)
            id = DefaultId();
        // Where DefaultId is 0, a call of the default member stays at id 0 and ends here. Get and
        // Put can therefore rely on an id between 1 and the number of names.
        if (id < 1 || static_cast<std::size_t>(id) > Names().size())
            return DISP_E_MEMBERNOTFOUND;
        const std::uint32_t count = params && params->rgvarg ? params->cArgs : 0;
        try {
            if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                if (count != 1)
                    return DISP_E_BADPARAMCOUNT;
                // The conversion and Put run inside the try, so a value of the wrong kind comes
                // back as an exception record, while a member that refuses writes gives
                // DISP_E_MEMBERNOTFOUND.
                return Put(id, FromVariant(params->rgvarg[0])) ? S_OK : DISP_E_MEMBERNOTFOUND;
            }
            // A dispatch call carries its arguments last first, so the loop runs backwards: for
            // Replace(a, b), rgvarg holds b, a and args becomes a, b.
            std::vector<Value> args;
            for (std::uint32_t i = count; i > 0; --i)
                args.push_back(FromVariant(params->rgvarg[i - 1]));
            const Value value = Get(id, args);
            if (result)
                ToVariant(value, *result);
            return S_OK;
        } catch (const ScriptFault& fault) {
            // The record is optional. Without it the caller still gets DISP_E_EXCEPTION, but
            // neither the error's number nor its text.
            if (exception) {
                ClearExcepInfo(*exception);
                exception->scode = ResultOfNumber(fault.number);
                exception->bstrDescription = SysAllocString(fault.description);
            }
            return DISP_E_EXCEPTION;
        }
    }

protected:
    // The names must be in lower case, since IdOfMemberName lowers only the name asked for. Their
    // order fixes the ids that Get and Put switch on, so a new name belongs at the end.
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
    // Hands out a copy of the list, so the caller's walk does not depend on this object's own
    // vector.
    bool Items(std::vector<Value>& items) const override
    {
        items = items_;
        return true;
    }
    // Indexes start at 0: with three items, 0 to 2 are valid, and -1 or 3 raises an invalid call
    // error.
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
    // Private, so the object can be neither put on the stack nor deleted by a holder; it goes by
    // its reference count.
    ~ListObject() override = default;

    std::string name_;
    std::vector<Value> items_;
};

// One match as it was found: its text, its place in the subject and its groups. It inherits the
// Put that refuses, so a script can only read it.
class MatchObject final : public MemberObject {
public:
    // Counted against the heap's limit with its place in the collection:
    // a global search may find millions.
    MatchObject(std::string value, std::int32_t firstIndex, std::vector<Value> subMatches)
        : held_(sizeof(MatchObject) + sizeof(Value) + value.size() + subMatches.size() * sizeof(Value)),
          value_(std::move(value)), firstIndex_(firstIndex), subMatches_(std::move(subMatches))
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
        // Each read builds a new list from the stored groups. With one argument the item is taken
        // from that list while the local reference keeps it alive; with none the list itself is
        // returned.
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
            // The text is held as UTF-8 but its length counts UTF-16 units: a single character
            // above U+FFFF gives 2, not 1 or 4.
            return Value::Long(static_cast<std::int32_t>(ToUtf16(value_).size()));
        }
    }

private:
    ~MatchObject() override = default;

    // Must stay the first member: members are initialised in the order of declaration, and the
    // charge reads the sizes of value and subMatches before they are moved away.
    HeapCharge held_;
    std::string value_;
    std::int32_t firstIndex_;
    std::vector<Value> subMatches_;
};

class RegExpObject final : public MemberObject {
public:
    // Counted against the heap's limit with its pattern and its compiled
    // expression: a script may keep hundreds of thousands.
    explicit RegExpObject(std::function<void()> work) : held_(sizeof(RegExpObject)), work_(std::move(work)) {}
    std::string TypeName() const override { return "IRegExp2"; }

protected:
    // Each number is the name's place in Names() plus 1, so the two lists must keep the same
    // order.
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
        // Searches from the start at each call and ignores Global; no position is remembered
        // between calls.
        case kTest: {
            Count(args, 1);
            const std::u32string subject = Subject(args[0]);
            std::vector<std::uint32_t> captures;
            return Value::Bool(RegExpMatcher(Program(), subject, work_).Search(0, captures));
        }
        case kReplace: {
            Count(args, 2);
            const std::u32string subject = Subject(args[0]);
            const std::u32string with = CodePoints(ToString(args[1]));
            std::u32string replaced;
            // The end of the last match, up to which the subject has been copied. Replacing b by X
            // in "abcabc" with Global: the match at 1 to 2 adds "a" and "X", the one at 4 to 5
            // adds "ca" and "X", and the rest adds "c", giving "aXcaXc".
            std::size_t kept = 0;
            EachMatch(subject, [&](const std::vector<std::uint32_t>& captures) {
                replaced.append(subject, kept, captures[0] - kept);
                replaced += ExpandReplacement(with, subject, captures);
                kept = captures[1];
            });
            replaced.append(subject, kept);
            return Value::String(Utf8Text(replaced));
        }
        default:
            Count(args, 1);
            return Execute(Subject(args[0]));
        }
    }
    bool Put(DISPID id, const Value& value) override
    {
        if (id == kPattern) {
            std::string pattern = ToString(value);
            // Checked before anything changes, so a pattern that is too long leaves the old one
            // and its program in use. The limit here counts bytes, while the one in Subject counts
            // code points.
            if (pattern.size() > kMaxRegExpPattern)
                Raise(kErrRegExpSyntax);
            program_.reset();
            held_.Resize(sizeof(RegExpObject) + pattern.size());
            pattern_ = std::move(pattern);
            return true;
        }
        if (id != kIgnoreCase && id != kGlobal && id != kMultiline)
            return false;
        (id == kIgnoreCase ? ignoreCase_ : id == kGlobal ? global_ : multiline_) = ToBool(value);
        // The flags are compiled into the program, so one built under the old settings must not be
        // used again. The charge falls back to the object and its pattern until the next search.
        program_.reset();
        held_.Resize(sizeof(RegExpObject) + pattern_.size());
        return true;
    }

private:
    ~RegExpObject() override = default;

    static std::u32string Subject(const Value& value)
    {
        std::u32string subject = CodePoints(ToString(value));
        if (subject.size() > kMaxRegExpSubject)
            Raise(kErrInvalidCall);
        return subject;
    }

    // Compiled once per pattern and flags; a pattern that is no regular
    // expression raises its error at each use.
    const RegExpProgram& Program()
    {
        if (!program_) {
            // Held in a local until it is compiled and charged. If the constructor raises,
            // program_ stays null and the next use tries again.
            auto program = std::make_unique<RegExpProgram>(CodePoints(pattern_), ignoreCase_, multiline_);
            held_.Resize(sizeof(RegExpObject) + pattern_.size() + program->Bytes());
            program_ = std::move(program);
        }
        return *program_;
    }

    // The first match, or with Global every one: after an empty match the
    // search goes on one character further.
    template <class Found>
    void EachMatch(const std::u32string& subject, Found&& found)
    {
        RegExpMatcher matcher(Program(), subject, work_);
        std::vector<std::uint32_t> captures;
        // The bound includes the subject's end, where an empty match may still lie. With Global,
        // x* on "ab" matches empty at 0, 1 and 2; then from is 3 and the loop stops.
        for (std::size_t from = 0; from <= subject.size() && matcher.Search(from, captures);) {
            found(captures);
            if (!global_)
                break;
            from = captures[1] == captures[0] ? captures[1] + 1 : captures[1];
        }
    }

    Value Execute(const std::u32string& subject)
    {
        std::vector<Value> matches;
        // Positions count UTF-16 units, as the language's texts do.
        std::size_t point = 0, unit = 0;
        EachMatch(subject, [&](const std::vector<std::uint32_t>& captures) {
            // Both counters carry on from the previous match, so the subject is walked once
            // however many matches there are. This relies on matches coming in rising order. If
            // one character above U+FFFF precedes a match, point is 1 and unit is 2, and
            // FirstIndex is 2.
            for (; point < captures[0]; ++point)
                unit += subject[point] >= 0x10000 ? 2 : 1;
            std::vector<Value> groups;
            // Captures come in pairs of start and end. Pair 0 is the whole match, so groups begin
            // at index 2. A group that took no part keeps its place as a default Value, so the
            // later groups keep their numbers.
            for (std::size_t g = 2; g < captures.size(); g += 2)
                groups.push_back(captures[g] == RegExpProgram::kUnset || captures[g + 1] == RegExpProgram::kUnset
                                     ? Value()
                                     : Value::String(Utf8Text(std::u32string_view(subject).substr(
                                           captures[g], captures[g + 1] - captures[g]))));
            const std::string value =
                Utf8Text(std::u32string_view(subject).substr(captures[0], captures[1] - captures[0]));
            matches.push_back(Value::Object(
                DispatchRef(new MatchObject(value, static_cast<std::int32_t>(unit), std::move(groups))).get()));
        });
        return Value::Object(DispatchRef(new ListObject("IMatchCollection2", std::move(matches))).get());
    }

    HeapCharge held_;
    std::function<void()> work_;
    std::string pattern_;
    bool ignoreCase_ = false;
    bool global_ = false;
    bool multiline_ = false;
    std::unique_ptr<RegExpProgram> program_;
};

} // namespace

// Looks up only names[0], whatever count says, and fills only ids[0]. With first 1, "Global" in
// the expression's list is at index 2 and gets id 3. An unknown name sets DISPID_UNKNOWN as well
// as returning the error.
HRESULT IdOfMemberName(std::span<const char* const> known, DISPID first, const char* const* names,
                       std::uint32_t count, DISPID* ids)
{
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    const std::string lower = LowerName(names[0]);
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (lower == known[i]) {
            ids[0] = first + static_cast<DISPID>(i);
            return S_OK;
        }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

// The name must already be in lower case. For any other name it returns false and leaves made
// untouched. The work callback is kept by the object and passed to each matcher it creates.
bool NewBuiltinObject(const std::string& lower, std::function<void()> work, Value& made)
{
    if (lower != "regexp")
        return false;
    made = Value::Object(DispatchRef(new RegExpObject(std::move(work))).get());
    return true;
}

} // namespace kx::KxScript::vbs
