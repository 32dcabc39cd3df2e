/*
 * Rewrites the keys after a menu text's first tab into the toolkit's spelling. ToolkitMenuText
 * cuts the text there and hands the rest to ToolkitKeys, which strips blanks, peels modifiers off
 * the front and checks that one key remains. An empty answer means unreadable keys, and the tab
 * then goes with them.
 */
#include "app/MenuKeys.h"

#include <array>
#include <cctype>
#include <string_view>

namespace kx::app {

namespace {

// Only text is lowered, so word must already be in lower case.
bool StartsWithWord(std::string_view text, std::string_view word)
{
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

// The modifiers by the names the texts use, misspellings included, with the
// toolkit's name of each.
struct Modifier {
    std::string_view written;
    std::string_view toolkit;
};
constexpr std::array<Modifier, 4> kModifiers = {{
    {"ctrl", "Ctrl"},
    {"crtl", "Ctrl"},
    {"shift", "Shift"},
    {"alt", "Alt"},
}};

// The keys in the toolkit's spelling, empty when they cannot be read.
std::string ToolkitKeys(std::string_view keys)
{
    std::string compact;
    for (const char c : keys)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    std::string_view rest = compact;
    std::string result;
    char separator = 0;
    // Each pass peels one modifier, in whatever order they come: "Crtl+Shift+w" leaves "w" in rest
    // and "Ctrl+Shift+" in result.
    for (bool found = true; found;) {
        found = false;
        for (const Modifier& m : kModifiers) {
            // The size test comes before the look at the separator, which would otherwise read
            // past the end for a bare "Ctrl".
            if (StartsWithWord(rest, m.written) && rest.size() > m.written.size() &&
                (rest[m.written.size()] == '+' || rest[m.written.size()] == '-')) {
                separator = rest[m.written.size()];
                rest.remove_prefix(m.written.size() + 1);
                result.append(m.toolkit).append("+");
                found = true;
                break;
            }
        }
    }
    // "Ctrl +" and "Ctrl -": the key is the sign that looked like the
    // separator.
    if (rest.empty())
        return separator ? result + separator : std::string();
    const bool single = rest.size() == 1 && std::isgraph(static_cast<unsigned char>(rest[0]));
    // F with one or two digits: "F5" and "F12" pass, "Del" and "F123" give empty keys.
    const bool function = (rest[0] == 'F' || rest[0] == 'f') && rest.size() <= 3 && rest.size() >= 2 &&
                          std::isdigit(static_cast<unsigned char>(rest[1])) &&
                          (rest.size() == 2 || std::isdigit(static_cast<unsigned char>(rest[2])));
    if (!single && !function)
        return {};
    std::string key(rest);
    if (single)
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return result + key;
}

} // namespace

std::string ToolkitMenuText(const std::string& text)
{
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return text;
    const std::string keys = ToolkitKeys(std::string_view(text).substr(tab + 1));
    return keys.empty() ? text.substr(0, tab) : text.substr(0, tab + 1) + keys;
}

} // namespace kx::app
