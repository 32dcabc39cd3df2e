// Milling machine files (.mch): see ToolFileRoundTrip.h. The machine's
// postprocessor is looked up in an empty library.

#include "ToolFileRoundTrip.h"

#include "files/File_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kx::Library_PostProcessor postProcessors(kxfuzz::PathOf("no-postprocessors"), "none");
    kxfuzz::CheckToolFile("input.mch", data, size, [](const std::string& path) {
        return std::make_unique<kx::File_MillingMachine>(path, new kx::MillingMachine(), postProcessors);
    });
    return 0;
}
