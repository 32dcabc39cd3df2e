// STL files in both forms: a successful read gives finite vertices, and the
// mesh written in the form it was read in reads back the same.

#include "ReaderChecks.h"

#include "geometry/File_STL.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kx::Geometry mesh;
    const auto file = kxfuzz::ReadMesh<kx::File_STL>("input.stl", data, size, mesh, "STL");
    // A binary file none of whose records is kept reads as complete, with
    // nothing to write.
    if (!file || mesh.GetNumberOfFacets() == 0)
        return 0;

    // Read back by the form's own reader: a text file whose name puts a
    // fitting count at bytes 80 to 83 passes the size test of the binary
    // form. A triangle whose normal in the file contradicts its corners in
    // one component and agrees in another is turned over by each read.
    const std::string written = kxfuzz::PathOf("written.stl");
    if (file->GetTypeCode() == kx::kTypeSTLBinary) {
        // Binary records hold floats, which survive exactly.
        kx::File_STLBinary writer(written, {});
        kxfuzz::CheckWrittenMeshReadsBack(
            writer, mesh, [](const std::string& path) { return std::make_unique<kx::File_STLBinary>(path, nullptr); },
            0.0, 0.0, "binary STL", true);
    } else {
        // Text holds "%e".
        kx::File_STLAscii writer(written, {});
        kxfuzz::CheckWrittenMeshReadsBack(
            writer, mesh, [](const std::string& path) { return std::make_unique<kx::File_STLAscii>(path, nullptr); },
            1e-300, 1e-6, "text STL", true);
    }
    return 0;
}
