// Cutter files (.ctr): see ToolFileRoundTrip.h.

#include "ToolFileRoundTrip.h"

#include "files/File_Cutter.h"
#include "model/Cutter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The lambda runs again for the second read, so each file object starts with a new Cutter.
    kxfuzz::CheckToolFile("input.ctr", data, size, [](const std::string& path) {
        return std::make_unique<kx::File_Cutter>(path, new kx::Cutter(), kx::File_Cutter::kEnglish);
    });
    return 0;
}
