// Triangle meshes in DXF files: a successful read gives finite vertices, and
// the mesh written as a polyface mesh and as 3DFACEs reads back the same.

#include "FuzzSupport.h"

#include "geometry/File_DXF.h"
#include "geometry/Geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kxfuzz::PutInput("input.dxf", data, size);
    kx::File_DXF file(path, {});
    bool recognised = false;
    file.CheckFormat(recognised);
    kx::Geometry mesh;
    if (file.Read(nullptr, &mesh, nullptr, false) != kx::kGeometryReadDone)
        return 0;
    kxfuzz::CheckFiniteMesh(mesh, "DXF mesh");

    for (const std::int32_t variant : {kx::kTypeDXFPolyface, kx::kTypeDXF3DFace}) {
        const std::string written = kxfuzz::PathOf("written.dxf");
        kx::File_DXF writer(written, {});
        writer.SetTypeCode(variant);
        kxfuzz::Check(writer.Write(nullptr, &mesh, false, false) == kx::kGeometryWriteDone, "DXF mesh: the write failed");
        kx::File_DXF back(written, {});
        kx::Geometry again;
        kxfuzz::Check(back.Read(nullptr, &again, nullptr, false) == kx::kGeometryReadDone,
                      "DXF mesh: the written file does not read back: " + back.GetStopMessage());
        // Coordinates are written with six decimals.
        kxfuzz::CheckSameFacets(mesh, again, 6e-7, 1e-12,
                                variant == kx::kTypeDXFPolyface ? "DXF polyface" : "DXF 3DFACE");
    }
    return 0;
}
