/*
 * Turns JSON text into a tree of JsonValue nodes, and such a tree back into text. ParseJson gives
 * the text to a Reader, a recursive descent parser whose Value picks a method by the next
 * character and whose Items runs the loop that objects and arrays share. These methods work on one
 * cursor and one error string, from which Document forms the result. WriteJson walks the tree and
 * appends to a single string. Both directions use Utf8Length: the reader refuses a malformed
 * sequence, the writer replaces it.
 */
#include "common/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <unordered_set>

namespace kx {

// Each factory sets the type and the one field that goes with it; the other fields keep their
// defaults. The getters don't look at the type, so GetNumber on a string made here answers 0.
JsonValue JsonValue::Boolean(bool value)
{
    JsonValue v;
    v.type_ = Type::Boolean;
    v.boolean_ = value;
    return v;
}

JsonValue JsonValue::Number(double value)
{
    JsonValue v;
    v.type_ = Type::Number;
    v.number_ = value;
    return v;
}

JsonValue JsonValue::String(std::string text)
{
    JsonValue v;
    v.type_ = Type::String;
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::Array(std::vector<JsonValue> items)
{
    JsonValue v;
    v.type_ = Type::Array;
    v.items_ = std::move(items);
    return v;
}

JsonValue JsonValue::Object(Members members)
{
    JsonValue v;
    v.type_ = Type::Object;
    v.members_ = std::move(members);
    return v;
}

// Answers the first match. The pointer leads into members_, so adding a member later may move the
// vector's storage and leave it dangling.
const JsonValue* JsonValue::Find(std::string_view name) const
{
    for (const auto& [key, value] : members_)
        if (key == name)
            return &value;
    return nullptr;
}

JsonValue& JsonValue::Add(JsonValue item)
{
    items_.push_back(std::move(item));
    return *this;
}

// Doesn't check that the name is new. With a duplicate, Find would answer the earlier member and
// Write would put out both, a text that Reader refuses.
JsonValue& JsonValue::Add(std::string name, JsonValue value)
{
    members_.emplace_back(std::move(name), std::move(value));
    return *this;
}

// --------------------------------------------------------------- reading

namespace {

// The length of the UTF-8 sequence at text[at] (1 to 4), or 0 when it is
// malformed: overlong, a surrogate, beyond U+10FFFF or cut short.
std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    // C0 and C1 could only begin overlong forms, and F5 upward lies beyond U+10FFFF, so the ranges
    // leave them out together with the continuation bytes 80 to BF.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code = first & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // These cases pass the test of the first byte and show only in the decoded number: E0 80 80
    // gives 0, which is below 0x800, and ED A0 80 gives 0xD800.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Checks nothing: the caller must pass a code point up to 0x10FFFF that is not a surrogate. 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Good for one text, since at_ is not reset. A parsing method that returns false has recorded the
// reason through Fail, and its callers return false in turn without moving the cursor.
class Reader {
public:
    Reader(std::string_view text, const JsonLimits& limits) : text_(text), limits_(limits) {}

    // The size is tested first, so a text that is too long isn't parsed at all and is reported at
    // byte 0. The comma expressions skip the spaces on both sides of the value; a cursor short of
    // the end then means trailing text. On success error is left untouched.
    std::optional<JsonValue> Document(std::string& error)
    {
        JsonValue value;
        if (text_.size() > limits_.maxBytes)
            Fail("the text is longer than " + std::to_string(limits_.maxBytes) + " bytes");
        else if (SkipSpace(), Value(value, 0) && (SkipSpace(), at_ != text_.size()))
            Fail("text after the value");
        if (!error_.empty()) {
            error = "at byte " + std::to_string(at_) + ": " + error_;
            return std::nullopt;
        }
        return value;
    }

private:
    // Keeps the first reason. The place is not stored with it: Document takes it from at_, so the
    // cursor must be left where the error should be reported.
    bool Fail(std::string what)
    {
        if (error_.empty())
            error_ = std::move(what);
        return false;
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    // The '\0' at the end equals none of the characters the grammar looks for, so callers can
    // compare without a bounds test. A real zero byte looks the same, which is why Value asks
    // AtEnd before choosing its message.
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    void SkipSpace()
    {
        while (!AtEnd() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Compares a prefix only: in "truex" the word is accepted, and the x is refused afterwards by
    // Document or Items.
    bool Literal(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word)
            return Fail("an unknown word");
        at_ += word.size();
        return true;
    }

    // Expects the cursor on the first character of the value, spaces already skipped. depth counts
    // the containers around the value, so an object or array found here stands one level deeper.
    bool Value(JsonValue& value, int depth)
    {
        switch (Peek()) {
        case '{':
            return Object(value, depth + 1);
        case '[':
            return Array(value, depth + 1);
        case '"': {
            std::string text;
            if (!String(text))
                return false;
            value = JsonValue::String(std::move(text));
            return true;
        }
        case 't':
            value = JsonValue::Boolean(true);
            return Literal("true");
        case 'f':
            value = JsonValue::Boolean(false);
            return Literal("false");
        case 'n':
            value = JsonValue();
            return Literal("null");
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9'))
                return Number(value);
            return Fail(AtEnd() ? "the text ends where a value should be" : "no value here");
        }
    }

    // The items of an object or array, each read by item, up to close.
    template <class ReadItem>
    bool Items(int depth, char close, ReadItem item)
    {
        // Bounds the recursion through Value, Object, Array and Items, and with it the stack a
        // text can use. With maxDepth 16, sixteen nested brackets are read and the seventeenth is
        // refused.
        if (depth > limits_.maxDepth)
            return Fail("nested deeper than " + std::to_string(limits_.maxDepth));
        ++at_;
        SkipSpace();
        // Only here may the closing character come without an item before it. After a comma the
        // loop goes straight to item, so "[1,]" is refused at the bracket.
        if (Peek() == close) {
            ++at_;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (!item())
                return false;
            SkipSpace();
            if (Peek() == close) {
                ++at_;
                return true;
            }
            if (Peek() != ',')
                return Fail(std::string("',' or '") + close + "' should be here");
            ++at_;
        }
    }

    bool Object(JsonValue& value, int depth)
    {
        value = JsonValue::Object();
        std::unordered_set<std::string> names;
        return Items(depth, '}', [&] {
            if (Peek() != '"')
                return Fail("a member name should be here");
            std::string name;
            if (!String(name))
                return false;
            if (!names.insert(name).second)
                return Fail("a name twice in one object");
            SkipSpace();
            if (Peek() != ':')
                return Fail("':' should be here");
            ++at_;
            SkipSpace();
            JsonValue member;
            if (!Value(member, depth))
                return false;
            value.Add(std::move(name), std::move(member));
            return true;
        });
    }

    bool Array(JsonValue& value, int depth)
    {
        value = JsonValue::Array();
        return Items(depth, ']', [&] {
            JsonValue item;
            if (!Value(item, depth))
                return false;
            value.Add(std::move(item));
            return true;
        });
    }

    // The cursor passes accepted digits only, so a failure is reported at the first wrong
    // character.
    bool Hex4(std::uint32_t& code)
    {
        code = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            const char c = Peek();
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return Fail("a \\u escape needs four hex digits");
            code = code << 4 | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool String(std::string& out)
    {
        ++at_;
        for (;;) {
            if (AtEnd())
                return Fail("the text ends inside a string");
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character inside a string");
            if (c != '\\') {
                const std::size_t length = Utf8Length(text_, at_);
                if (length == 0)
                    return Fail("not UTF-8");
                out.append(text_.substr(at_, length));
                at_ += length;
                continue;
            }
            ++at_;
            const char escaped = Peek();
            ++at_;
            switch (escaped) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code = 0;
                if (!Hex4(code))
                    return false;
                // A high surrogate may be the first half of a pair: D83D and DE00 give 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600.
                if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
                    const std::size_t back = at_;
                    at_ += 2;
                    std::uint32_t low = 0;
                    if (!Hex4(low))
                        return false;
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        at_ = back;
                }
                // A lone surrogate (which a script's string may hold) has no
                // UTF-8: it reads as the replacement character.
                AppendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
                break;
            }
            default:
                // Steps back onto the character after the backslash, or to the end of the text
                // when the backslash was last, so that the error names that place.
                --at_;
                return Fail("an unknown escape");
            }
        }
    }

    // Walks the grammar itself before converting, because from_chars alone would also take "01",
    // ".5" or "inf".
    bool Number(JsonValue& value)
    {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (Peek() >= '0' && Peek() <= '9')
                ++at_;
            return at_ > from;
        };
        if (Peek() == '-')
            ++at_;
        // A leading zero stands alone: in "01" the number ends after the 0, and the caller refuses
        // the 1.
        if (Peek() == '0')
            ++at_;
        else if (!digits())
            return Fail("a number needs digits");
        if (Peek() == '.') {
            ++at_;
            if (!digits())
                return Fail("a number needs digits after '.'");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-')
                ++at_;
            if (!digits())
                return Fail("a number needs digits in its exponent");
        }
        double number = 0;
        const char* first = text_.data() + start;
        const char* last = text_.data() + at_;
        const auto [end, ec] = std::from_chars(first, last, number);
        // The syntax is already known to be good, so what fails here is the magnitude, as in
        // 1e400. The cursor goes back to report the start of the number.
        if (ec != std::errc() || end != last) {
            at_ = start;
            return Fail("a number beyond the range of a double");
        }
        value = JsonValue::Number(number);
        return true;
    }

    std::string_view text_;
    JsonLimits limits_;
    std::size_t at_ = 0;
    std::string error_;
};

// --------------------------------------------------------------- writing

void WriteString(std::string_view text, std::string& out)
{
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            static constexpr char kShort[] = "btn\0fr";
            char escape[8];
            if (c >= '\b' && c <= '\r' && kShort[c - '\b'] != '\0')
                std::snprintf(escape, sizeof escape, "\\%c", kShort[c - '\b']);
            else
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++at;
        } else if (const std::size_t length = Utf8Length(text, at); length == 0) {
            // One byte is replaced at a time, so the cut sequence E2 82 becomes two replacement
            // characters, and a good character right after a bad byte is kept.
            out += "\xEF\xBF\xBD";
            ++at;
        } else if (length == 3 && text.substr(at, 2) == "\xE2\x80" && (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
            // The line and paragraph separators end a string of older
            // script engines: the text stays a script literal too.
            out += text[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            at += 3;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    out += '"';
}

// Recurses once per level with no limit of its own: a tree deeper than the reader's maxDepth is
// still written. Items and members go out in the order they were added.
void Write(const JsonValue& value, std::string& out)
{
    switch (value.GetType()) {
    case JsonValue::Type::Null:
        out += "null";
        break;
    case JsonValue::Type::Boolean:
        out += value.GetBoolean() ? "true" : "false";
        break;
    case JsonValue::Type::Number: {
        const double number = value.GetNumber();
        if (!std::isfinite(number)) {
            out += "null";
            break;
        }
        // The shortest text that reads back as the same double.
        char text[32];
        // The buffer is large enough for any finite double: -1.7976931348623157e+308 takes 24
        // characters.
        const auto [end, ec] = std::to_chars(text, text + sizeof text, number);
        out.append(text, ec == std::errc() ? end : text);
        break;
    }
    case JsonValue::Type::String:
        WriteString(value.GetString(), out);
        break;
    case JsonValue::Type::Array: {
        out += '[';
        bool first = true;
        for (const JsonValue& item : value.Items()) {
            if (!first)
                out += ',';
            first = false;
            Write(item, out);
        }
        out += ']';
        break;
    }
    case JsonValue::Type::Object: {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.GetMembers()) {
            if (!first)
                out += ',';
            first = false;
            WriteString(name, out);
            out += ':';
            Write(member, out);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

std::optional<JsonValue> ParseJson(std::string_view text, std::string& error, const JsonLimits& limits)
{
    return Reader(text, limits).Document(error);
}

std::string WriteJson(const JsonValue& value)
{
    std::string out;
    Write(value, out);
    return out;
}

} // namespace kx
