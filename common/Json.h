#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A strict JSON reader and writer for short messages from untrusted senders
// (a web page's script): RFC 8259 text in UTF-8 and nothing more, within
// limits of size and nesting, so that any text is either read whole or
// refused with the place and reason.
namespace kx {

class JsonValue {
public:
    enum class Type { Null, Boolean, Number, String, Array, Object };
    using Members = std::vector<std::pair<std::string, JsonValue>>;

    JsonValue() = default;
    static JsonValue Boolean(bool value);
    static JsonValue Number(double value);
    static JsonValue String(std::string text);
    static JsonValue Array(std::vector<JsonValue> items = {});
    static JsonValue Object(Members members = {});

    Type GetType() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    bool IsBoolean() const { return type_ == Type::Boolean; }
    bool IsNumber() const { return type_ == Type::Number; }
    bool IsString() const { return type_ == Type::String; }
    bool IsArray() const { return type_ == Type::Array; }
    bool IsObject() const { return type_ == Type::Object; }

    bool GetBoolean() const { return boolean_; }
    double GetNumber() const { return number_; }
    const std::string& GetString() const { return text_; }
    const std::vector<JsonValue>& Items() const { return items_; }
    const Members& GetMembers() const { return members_; }
    // The member of an object by name; null when absent or not an object.
    const JsonValue* Find(std::string_view name) const;

    // Adds to an array, or a member to an object (the name must be new).
    JsonValue& Add(JsonValue item);
    JsonValue& Add(std::string name, JsonValue value);

private:
    Type type_ = Type::Null;
    bool boolean_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    Members members_;
};

struct JsonLimits {
    std::size_t maxBytes = 4u << 20;
    int maxDepth = 16;
};

// The value of text; std::nullopt with error set ("at byte N: what") for
// anything else: bad syntax or UTF-8, a name twice in one object, a number
// outside the range of a double, text beyond the limits.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error, const JsonLimits& limits = {});

// The text of a value, without spaces. Strings are written as valid UTF-8
// (a malformed sequence becomes U+FFFD) with every control character
// escaped; a number that is not finite, which JSON cannot hold, is written
// as null.
std::string WriteJson(const JsonValue& value);

} // namespace kx
