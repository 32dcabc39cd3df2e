// Postprocessor files (.ppr): see ToolFileRoundTrip.h.

#include "ToolFileRoundTrip.h"

#include "files/File_PostProcessor.h"
#include "model/PostProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The check gets a factory instead of one reader, so a reader made for a path starts with a
    // PostProcessor of its own.
    kxfuzz::CheckToolFile("input.ppr", data, size, [](const std::string& path) {
        return std::make_unique<kx::File_PostProcessor>(path, new kx::PostProcessor());
    });
    return 0;
}
