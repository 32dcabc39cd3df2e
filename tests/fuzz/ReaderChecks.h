#pragma once

// The checks that targets of readers of one kind share.

#include "FuzzSupport.h"

#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"
#include "geometry/Plot_Data.h"

#include <string>

namespace kxfuzz {

// A 2D reader (File_DXF2D, File_EPS) on the input: a read that succeeds gives
// finite points.
template <class Reader>
void CheckDrawingReader(std::string_view name, const std::uint8_t* data, std::size_t size, std::string_view format)
{
    Reader file(PutInput(name, data, size));
    bool recognised = false;
    file.CheckFormat(recognised);
    kx::Plot_Data drawing;
    if (file.Read(nullptr, &drawing, false) == kx::kGeometryReadDone)
        CheckFiniteDrawing(drawing, format);
}

// Reads the input as the file name through the dispatcher (File_STL,
// File_VRML) into the mesh: the file object when the read succeeded, its
// vertices checked to be finite; null otherwise.
template <class Dispatcher>
auto ReadMesh(std::string_view name, const std::uint8_t* data, std::size_t size, kx::Geometry& mesh,
              std::string_view format)
{
    auto file = Dispatcher::Open(PutInput(name, data, size), {});
    if (file->Read(nullptr, &mesh, nullptr, false) != kx::kGeometryReadDone)
        file.reset();
    else
        CheckFiniteMesh(mesh, format);
    return file;
}

// Writes the mesh through writer, and reads the file back through the file
// object open(path) makes, which must give the same triangles.
template <class Open>
void CheckWrittenMeshReadsBack(kx::File_Geometry& writer, kx::Geometry& mesh, Open open, double absolute,
                               double relative, const std::string& format, bool eitherTurn = false)
{
    Check(writer.Write(nullptr, &mesh, false, false) == kx::kGeometryWriteDone, format + ": the write failed");
    const auto back = open(writer.GetFilePath());
    kx::Geometry again;
    Check(back->Read(nullptr, &again, nullptr, false) == kx::kGeometryReadDone,
          format + ": the written file does not read back: " + back->GetStopMessage());
    CheckSameFacets(mesh, again, absolute, relative, format, eitherTurn);
}

} // namespace kxfuzz
