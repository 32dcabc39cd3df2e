// STL files in both forms: a successful read gives finite vertices, and the
// mesh written in the form it was read in reads back the same.

#include "FuzzSupport.h"

#include "geometry/File_STL.h"
#include "geometry/Geometry.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kxfuzz::PutInput("input.stl", data, size);
    const auto file = kx::File_STL::Open(path, {});
    kx::Geometry mesh;
    if (file->Read(nullptr, &mesh, nullptr, false) != kx::kGeometryReadDone)
        return 0;
    kxfuzz::CheckFiniteMesh(mesh, "STL");

    const bool binary = file->GetTypeCode() == kx::kTypeSTLBinary;
    const std::string written = kxfuzz::PathOf("written.stl");
    std::unique_ptr<kx::File_Geometry> writer;
    if (binary)
        writer = std::make_unique<kx::File_STLBinary>(written, kx::PartPlacement{});
    else
        writer = std::make_unique<kx::File_STLAscii>(written, kx::PartPlacement{});
    kxfuzz::Check(writer->Write(nullptr, &mesh, false, false) == kx::kGeometryWriteDone, "STL: the write failed");
    const auto back = kx::File_STL::Open(written, {});
    kxfuzz::Check(back->GetTypeCode() == file->GetTypeCode(), "STL: the written file is read as the other form");
    kx::Geometry again;
    kxfuzz::Check(back->Read(nullptr, &again, nullptr, false) == kx::kGeometryReadDone,
                  "STL: the written file does not read back: " + back->GetStopMessage());
    // Binary records hold floats that survive exactly; text holds "%e".
    if (binary)
        kxfuzz::CheckSameFacets(mesh, again, 0.0, 0.0, "binary STL");
    else
        kxfuzz::CheckSameFacets(mesh, again, 1e-300, 1e-6, "text STL");
    return 0;
}
