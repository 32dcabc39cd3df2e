// VRML 1.0 and 2.0 files: a successful read gives finite vertices, and the
// mesh written in the version it was read in reads back the same.

#include "ReaderChecks.h"

#include "geometry/File_VRML.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kx::Geometry mesh;
    const auto file = kxfuzz::ReadMesh<kx::File_VRML>("input.wrl", data, size, mesh, "VRML");
    if (!file)
        return 0;

    const std::string written = kxfuzz::PathOf("written.wrl");
    std::unique_ptr<kx::File_VRML01> writer;
    if (file->GetTypeCode() == kx::kTypeVRML2)
        writer = std::make_unique<kx::File_VRML02>(written, nullptr);
    else
        writer = std::make_unique<kx::File_VRML01>(written, nullptr);
    // Metres with nine decimals.
    const std::int32_t version = file->GetTypeCode();
    kxfuzz::CheckWrittenMeshReadsBack(
        *writer, mesh,
        [version](const std::string& path) {
            auto back = kx::File_VRML::Open(path, {});
            kxfuzz::Check(back->GetTypeCode() == version, "VRML: the written file has another version");
            return back;
        },
        1e-6, 1e-12, "VRML");
    return 0;
}
