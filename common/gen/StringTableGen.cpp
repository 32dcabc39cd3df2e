// Build step: compiles the string tables given on the command line into a C++
// source holding the built-in table, sorted by id.
//   kx_stringgen <output.cpp> <table.txt>...
// Fails with "<file>:<line>: <what>" on a malformed line or on an id that two
// lines give different texts.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/StringTable.h"

namespace {

std::string CLiteral(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += static_cast<char>(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: kx_stringgen <output.cpp> <table.txt>...\n";
        return 2;
    }
    std::vector<kx::StringTableEntry> entries;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << argv[i] << ": cannot be read\n";
            return 1;
        }
        std::ostringstream content;
        content << in.rdbuf();
        std::string error;
        if (!kx::ParseStringTable(content.str(), argv[i], entries, error)) {
            std::cerr << error << '\n';
            return 1;
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const kx::StringTableEntry& a, const kx::StringTableEntry& b) { return a.id < b.id; });

    std::ostringstream out;
    out << "// Generated from resources/kernel/strings/*.txt; do not edit.\n"
        << "#include \"common/StringTable.h\"\n\nnamespace kx {\nnamespace {\n";
    if (entries.empty()) {
        out << "} // namespace\n\nconst BuiltinString* const kBuiltinStrings = nullptr;\n";
    } else {
        out << "const BuiltinString kTable[] = {\n";
        for (const auto& e : entries)
            out << "    {" << e.id << "u, " << CLiteral(e.text) << ", " << e.text.size() << "},\n";
        out << "};\n} // namespace\n\nconst BuiltinString* const kBuiltinStrings = kTable;\n";
    }
    out << "const std::size_t kBuiltinStringCount = " << entries.size() << ";\n\n} // namespace kx\n";

    const std::string text = out.str();
    {
        std::ifstream old(argv[1], std::ios::binary);
        std::ostringstream existing;
        existing << old.rdbuf();
        if (old && existing.str() == text)
            return 0;
    }
    const std::string temp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush()) {
            std::cerr << temp << ": cannot be written\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[1]) != 0) {
        std::cerr << argv[1] << ": cannot be replaced\n";
        return 1;
    }
    return 0;
}
