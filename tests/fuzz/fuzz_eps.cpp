// Paths in PostScript files: a successful read gives shapes and chains of
// finite points.

#include "ReaderChecks.h"

#include "geometry/File_EPS.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxfuzz::CheckDrawingReader<kx::File_EPS>("input.eps", data, size, "EPS");
    return 0;
}
