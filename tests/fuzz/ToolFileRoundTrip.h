#pragma once

// The check the three tool file targets share: a file that reads is written,
// and the written file reads and writes again to the very same bytes.

#include "FuzzSupport.h"

#include "files/File_ToolBase.h"

#include <memory>

namespace kxfuzz {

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
    const std::string written = ReadWhole(path);

    std::unique_ptr<kx::File_ToolBase> again = open(path);
    Check(readable(again->Read(nullptr)),
          std::string(name) + ": the written file does not read back: " + again->GetReadError());
    Check(again->Write(nullptr), std::string(name) + ": the tool read back cannot be written");
    Check(ReadWhole(path) == written, std::string(name) + ": the file read back is written differently");
}

} // namespace kxfuzz
