// Paths in PostScript files: a successful read gives shapes and chains of
// finite points.

#include "FuzzSupport.h"

#include "geometry/File_EPS.h"
#include "geometry/Plot_Data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kx::File_EPS file(kxfuzz::PutInput("input.eps", data, size));
    bool recognised = false;
    file.CheckFormat(recognised);
    kx::Plot_Data drawing;
    if (file.Read(nullptr, &drawing, false) == kx::kGeometryReadDone)
        kxfuzz::CheckFiniteDrawing(drawing, "EPS");
    return 0;
}
