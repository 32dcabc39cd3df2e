#pragma once

// The check the three tool file targets share: a file that reads is written,
// and the written file reads and writes again to the very same lines. Blank
// lines may differ: a section without a name that loses its keys in the
// first write is written as a blank line.

#include "FuzzSupport.h"

#include "files/File_ToolBase.h"

#include <memory>

namespace kxfuzz {

inline std::string WithoutBlankLines(const std::string& text)
{
    return KeepLines(text, [](std::string_view line) { return line.find_first_not_of("\r\n") != std::string_view::npos; });
}

// open(path) makes a file object of the kind on the path, with a fresh tool.
template <class Open>
void CheckToolFile(std::string_view name, const std::uint8_t* data, std::size_t size, Open open)
{
    const std::string path = PutInput(name, data, size);
    const auto readable = [](int result) { return result == kx::ToolFile_Read || result == kx::ToolFile_ReadNewer; };
    std::unique_ptr<kx::File_ToolBase> file = open(path);
    if (!readable(file->Read(nullptr)))
        return;
    Check(file->Write(nullptr), std::string(name) + ": the tool read from the file cannot be written");
    const std::string written = WithoutBlankLines(ReadWhole(path));

    std::unique_ptr<kx::File_ToolBase> again = open(path);
    Check(readable(again->Read(nullptr)),
          std::string(name) + ": the written file does not read back: " + again->GetReadError());
    Check(again->Write(nullptr), std::string(name) + ": the tool read back cannot be written");
    Check(WithoutBlankLines(ReadWhole(path)) == written, std::string(name) + ": the file read back is written differently");
}

} // namespace kxfuzz
