#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text format of string tables, shared by the build step that compiles
// the built-in English table and by the loader of language modules:
// one "<decimal id><TAB><text>" per line, the text with the escapes \n, \r, \t,
// \\ and \"; lines starting with '#' and empty lines are skipped; CR LF line
// ends and a UTF-8 byte-order mark are accepted.
namespace kx {

struct StringTableEntry {
    unsigned id = 0;
    std::string text;
    std::string file;
    std::size_t line = 0;
};

// Appends the entries of one table to entries. An id that is already there
// with the same text is skipped; with another text, or any malformed line,
// the result is false and error says "<file>:<line>: <what>".
bool ParseStringTable(std::string_view content, const std::string& fileName,
                      std::vector<StringTableEntry>& entries, std::string& error);

// One text of the built-in table; the generated table is sorted by id.
struct BuiltinString {
    unsigned id;
    const char* text;
    std::size_t size;
};
extern const BuiltinString* const kBuiltinStrings;
extern const std::size_t kBuiltinStringCount;

// The built-in text of the id, or null.
const BuiltinString* FindBuiltinString(unsigned id);

} // namespace kx
