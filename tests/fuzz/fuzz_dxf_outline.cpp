// 2D outlines in DXF files: a successful read gives shapes and chains of
// finite points.

#include "FuzzSupport.h"

#include "geometry/File_DXF2D.h"
#include "geometry/Plot_Data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kx::File_DXF2D file(kxfuzz::PutInput("input.dxf", data, size));
    bool recognised = false;
    file.CheckFormat(recognised);
    kx::Plot_Data drawing;
    if (file.Read(nullptr, &drawing, false) == kx::kGeometryReadDone)
        kxfuzz::CheckFiniteDrawing(drawing, "DXF outline");
    return 0;
}
