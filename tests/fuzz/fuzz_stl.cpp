// STL files in both forms: a successful read gives finite vertices, and the
// mesh written in the form it was read in reads back the same.

#include "ReaderChecks.h"

#include "geometry/File_STL.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = kx::File_STL::Open(kxfuzz::PutInput("input.stl", data, size), {});
    kx::Geometry mesh;
    if (file->Read(nullptr, &mesh, nullptr, false) != kx::kGeometryReadDone)
        return 0;
    kxfuzz::CheckFiniteMesh(mesh, "STL");

    const std::string written = kxfuzz::PathOf("written.stl");
    if (file->GetTypeCode() == kx::kTypeSTLBinary) {
        // Binary records hold floats, which survive exactly.
        kx::File_STLBinary writer(written, {});
        kxfuzz::CheckWrittenMeshReadsBack<kx::File_STL>(writer, mesh, kx::kTypeSTLBinary, 0.0, 0.0, "binary STL");
    } else {
        // Text holds "%e".
        kx::File_STLAscii writer(written, {});
        kxfuzz::CheckWrittenMeshReadsBack<kx::File_STL>(writer, mesh, kx::kTypeSTLAscii, 1e-300, 1e-6, "text STL");
    }
    return 0;
}
