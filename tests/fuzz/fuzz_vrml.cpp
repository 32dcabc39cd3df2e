// VRML 1.0 and 2.0 files: a successful read gives finite vertices, and the
// mesh written in the version it was read in reads back the same.

#include "ReaderChecks.h"

#include "geometry/File_VRML.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = kx::File_VRML::Open(kxfuzz::PutInput("input.wrl", data, size), {});
    kx::Geometry mesh;
    if (file->Read(nullptr, &mesh, nullptr, false) != kx::kGeometryReadDone)
        return 0;
    kxfuzz::CheckFiniteMesh(mesh, "VRML");

    const std::string written = kxfuzz::PathOf("written.wrl");
    std::unique_ptr<kx::File_VRML01> writer;
    if (file->GetTypeCode() == kx::kTypeVRML2)
        writer = std::make_unique<kx::File_VRML02>(written, kx::PartPlacement{});
    else
        writer = std::make_unique<kx::File_VRML01>(written, kx::PartPlacement{});
    // Metres with nine decimals.
    kxfuzz::CheckWrittenMeshReadsBack<kx::File_VRML>(*writer, mesh, file->GetTypeCode(), 1e-6, 1e-12, "VRML");
    return 0;
}
