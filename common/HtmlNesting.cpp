#include "common/HtmlNesting.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/AsciiCase.h"

namespace kx {

namespace {

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One tag of the text in order: an opening tag (pair: its closing tag was
// found) or a closing tag that closed an opening one.
struct Tag {
    bool closing = false;
    bool paired = false;
};

// The end of the tag that starts at at ('<'): past its '>', quoted values
// skipped; the text's end when it has none.
std::size_t TagEnd(std::string_view html, std::size_t at)
{
    char quote = 0;
    for (std::size_t i = at + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return html.size();
}

} // namespace

std::size_t HtmlNestingDepth(std::string_view html)
{
    std::vector<Tag> tags;
    // The opening tags not yet closed, as indexes into tags, and where each
    // name stands among them, so that a closing tag finds its opening tag
    // at once however many unclosed ones lie between.
    std::vector<std::pair<std::size_t, std::size_t>> open; // tag, name's number
    std::unordered_map<std::string, std::size_t> names;
    std::vector<std::vector<std::size_t>> openByName;
    std::string name;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.substr(at, 4) == "<!--") {
            const std::size_t end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const std::size_t nameBegin = at + (closing ? 2 : 1);
        std::size_t nameEnd = nameBegin;
        if (nameEnd < html.size() && IsLetter(html[nameEnd]))
            while (nameEnd < html.size() && IsNameChar(html[nameEnd]))
                ++nameEnd;
        const std::size_t end = TagEnd(html, at);
        if (nameEnd == nameBegin) {
            // "<!DOCTYPE ...>" and "<?...>" are skipped whole; any other '<'
            // is one of the text.
            const char next = nameBegin < html.size() ? html[nameBegin] : '\0';
            at = next == '!' || next == '?' ? end : at + 1;
            continue;
        }
        name.assign(html.substr(nameBegin, nameEnd - nameBegin));
        for (char& c : name)
            c = AsciiLower(c);
        const bool selfClosed = end >= 2 && html[end - 1] == '>' && html[end - 2] == '/';
        at = end;
        if (!closing) {
            if (selfClosed)
                continue;
            const std::size_t number = names.try_emplace(name, names.size()).first->second;
            if (number == openByName.size())
                openByName.emplace_back();
            tags.push_back({});
            openByName[number].push_back(open.size());
            open.emplace_back(tags.size() - 1, number);
            continue;
        }
        const auto found = names.find(name);
        if (found == names.end() || openByName[found->second].empty())
            continue;
        const std::size_t position = openByName[found->second].back();
        tags[open[position].first].paired = true;
        while (open.size() > position) {
            openByName[open.back().second].pop_back();
            open.pop_back();
        }
        tags.push_back({true, true});
    }
    std::size_t depth = 0, deepest = 0;
    for (const Tag& tag : tags) {
        if (!tag.paired)
            continue;
        if (tag.closing) {
            --depth;
        } else {
            deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

} // namespace kx
