/*
 * Parses one string table line by line, checking the id, resolving the escapes and appending the
 * result to entries. An index from id to position finds repeated ids, also across tables when the
 * caller passes the same entries again. The first bad line ends the parse, and entries appended
 * before it stay.
 */
#include "common/StringTable.h"

#include <algorithm>
#include <unordered_map>

namespace kx {

namespace {

std::string Where(const std::string& file, std::size_t line)
{
    return file + ":" + std::to_string(line) + ": ";
}

} // namespace

bool ParseStringTable(std::string_view content, const std::string& fileName,
                      std::vector<StringTableEntry>& entries, std::string& error)
{
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    std::unordered_map<unsigned, std::size_t> known;
    // Entries of earlier tables are indexed too, so a clash between two files is found and can
    // name the place of the first text.
    for (std::size_t i = 0; i < entries.size(); ++i)
        known.emplace(entries[i].id, i);

    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        // On a last line without a line feed this lies past the end of content, which ends the
        // loop.
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;

        const std::size_t tab = line.find('\t');
        const std::string_view number = line.substr(0, tab);
        if (tab == std::string_view::npos || number.empty() ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            error = Where(fileName, lineNumber) + "expected <decimal id><TAB><text>";
            return false;
        }
        unsigned long long id = 0;
        // Capped at one above the largest 32-bit id after every digit, so a long number cannot
        // wrap around to a valid id. 4294967295 passes, while 4294967296 and anything longer
        // without leading zeros end at the cap and are refused below.
        for (char c : number)
            id = std::min(id * 10 + static_cast<unsigned>(c - '0'), 0x100000000ull);
        if (id > 0xFFFFFFFFull) {
            error = Where(fileName, lineNumber) + "id " + std::string(number) + " is too large";
            return false;
        }

        std::string text;
        const std::string_view raw = line.substr(tab + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                text += raw[i];
                continue;
            }
            // Steps onto the character after the backslash; the loop's own increment then passes
            // it.
            if (++i == raw.size()) {
                error = Where(fileName, lineNumber) + "the text ends with a lone backslash";
                return false;
            }
            switch (raw[i]) {
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case '\\': text += '\\'; break;
            case '"': text += '"'; break;
            default:
                error = Where(fileName, lineNumber) + "unknown escape \\" + std::string(1, raw[i]);
                return false;
            }
        }

        const auto it = known.find(static_cast<unsigned>(id));
        if (it != known.end()) {
            const StringTableEntry& first = entries[it->second];
            if (first.text == text)
                continue;
            error = Where(fileName, lineNumber) + "id " + std::to_string(id) +
                    " already has another text at " + first.file + ":" + std::to_string(first.line);
            return false;
        }
        // The position is taken before the entry is appended, so it is the index the new entry
        // will have.
        known.emplace(static_cast<unsigned>(id), entries.size());
        entries.push_back({static_cast<unsigned>(id), std::move(text), fileName, lineNumber});
    }
    return true;
}

} // namespace kx
