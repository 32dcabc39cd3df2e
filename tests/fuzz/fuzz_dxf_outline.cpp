// 2D outlines in DXF files: a successful read gives shapes and chains of
// finite points.

#include "ReaderChecks.h"

#include "geometry/File_DXF2D.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxfuzz::CheckDrawingReader<kx::File_DXF2D>("input.dxf", data, size, "DXF outline");
    return 0;
}
