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
    // A second table (the main program's own texts) lives in a namespace of
    // its own beside the kernel's, with the same layout.
    std::string space = "kx";
    if (argc >= 3 && std::string(argv[1]) == "--namespace") {
        space = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::cerr << "usage: kx_stringgen [--namespace NS] <output.cpp> <table.txt>...\n";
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
    out << "// Generated from a folder of string tables; do not edit.\n"
        << "#include \"common/StringTable.h\"\n\nnamespace " << space << " {\n"
        << (space == "kx" ? "" : "using ::kx::BuiltinString;\n")
        << "extern const BuiltinString* const kBuiltinStrings;\n"
        << "extern const std::size_t kBuiltinStringCount;\nnamespace {\n";
    if (entries.empty()) {
        out << "} // namespace\n\nconst BuiltinString* const kBuiltinStrings = nullptr;\n";
    } else {
        out << "const BuiltinString kTable[] = {\n";
        for (const auto& e : entries)
            out << "    {" << e.id << "u, " << CLiteral(e.text) << ", " << e.text.size() << "},\n";
        out << "};\n} // namespace\n\nconst BuiltinString* const kBuiltinStrings = kTable;\n";
    }
    out << "const std::size_t kBuiltinStringCount = " << entries.size() << ";\n\n} // namespace " << space << "\n";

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
